import { afterEach, beforeEach, describe, expect, test } from "vitest";
import { PAGE_INITIAL, PageStore } from "../../store/page_store";
import { answer, bridge_install, bridge_remove, refuse, settle } from "../../testing/fake_bridge";
import { check_line, connect_label, setup_mode, starter_create, step_chip, step_complete } from "./setup_logic";
import type { StarterAnswers } from "./starter";

const base: StarterAnswers = { name: "Ana Souza", role: "", areas: ["pessoal"], orgs: [], root: "/tmp/base" };

describe("the mode and the steps", () => {
  test.each([
    ["criar", "create"],
    ["conectar", "connect"],
    [null, "choose"],
    ["", "choose"],
    ["CRIAR", "choose"],
  ] as const)("modo %j → %s", (modo, want) => {
    expect(setup_mode(modo)).toBe(want);
  });

  test.each<[number, Partial<StarterAnswers>, boolean]>([
    [0, {}, true],
    [0, { name: "   " }, false],
    [1, { areas: [] }, false],
    [1, { areas: ["estudos"] }, true],
    [2, { orgs: [] }, true],
    [3, { root: "  " }, false],
    [3, { root: "Notas" }, true],
  ])("step %i with %j complete: %s", (step, over, want) => {
    expect(step_complete(step, { ...base, ...over })).toBe(want);
  });

  test("chips: earlier ticked, the current one, later muted", () => {
    expect([0, 1, 2, 3].map((i) => step_chip(i, 2))).toEqual(["done", "done", "current", "later"]);
  });
});

describe("the connect check", () => {
  test.each([
    [{ exists: true, obsidian: true, notes: 3, capped: false }, "3 notas .md · veio do Obsidian", true],
    [{ exists: true, obsidian: false, notes: 12345, capped: false }, "12.345 notas .md", true],
    [{ exists: true, obsidian: false, notes: 50000, capped: true }, "Mais de 50.000 notas .md", true],
    [{ exists: true, obsidian: false, notes: 0, capped: false }, "0 notas .md", true],
    [{ exists: false, obsidian: false, notes: 0, capped: false }, "Pasta não encontrada.", false],
  ])("%j", (check, text, ok) => {
    expect(check_line(check)).toEqual({ text, ok });
  });

  test("only a found folder offers Usar esta pasta", () => {
    expect(connect_label(null)).toBe("Salvar mesmo assim");
    expect(connect_label({ exists: false, obsidian: false, notes: 0, capped: false })).toBe("Salvar mesmo assim");
    expect(connect_label({ exists: true, obsidian: false, notes: 0, capped: false })).toBe("Usar esta pasta");
  });
});

describe("the create sequence", () => {
  beforeEach(() => PageStore.set(PAGE_INITIAL));
  afterEach(() => bridge_remove());

  const ok = {
    brain_check_root: answer(null),
    brain_create: answer({ root: "/tmp/base", dirs: 1, files: 1 }),
    setting_set: answer(null),
    org_save: answer({}),
    orgs_list: answer([]),
    settings_all: answer({ "vault.path": "/tmp/base" }),
    brain_index: answer({ notes: 3 }),
    ai_status: answer({ embedReady: false }),
  };
  const existing = [{ id: "o1", name: "estudio aurora", archived: true, projects: 0 }];

  test("checks, creates, stores the profile, saves new organizations, reloads and indexes, in order", async () => {
    const bridge = bridge_install(ok);
    const failed = await starter_create({ ...base, role: "  Designer  ", orgs: ["Estúdio Aurora", "Beta", "beta"] }, existing, "2026-03-09");
    await settle();
    expect(failed).toBeNull();
    expect(bridge.names().slice(0, 9)).toEqual([
      "brain_check_root",
      "brain_create",
      "setting_set",
      "setting_set",
      "org_save",
      "orgs_list",
      "settings_all",
      "brain_index",
      "ai_status",
    ]);
    const create = bridge.calls[1].args as { root: string; dirs: string[]; files: Array<{ path: string }> };
    expect(create.root).toBe("/tmp/base");
    expect(create.dirs).toContain("financas");
    expect(create.files.map((f) => f.path)).toContain("projetos/beta/overview.md");
    expect(bridge.calls[2].args).toEqual({ key: "profile.name", value: "Ana Souza" });
    expect(bridge.calls[3].args).toEqual({ key: "profile.role", value: "Designer" });
    expect(bridge.calls[4].args).toEqual({ id: null, name: "Beta" });
    expect(PageStore.get().settings["vault.path"]).toBe("/tmp/base");
    expect(PageStore.get().index.last).toEqual({ notes: 3 });
  });

  test("a blank role is not written", async () => {
    const bridge = bridge_install(ok);
    await starter_create({ ...base, role: "   " }, [], "2026-03-09");
    expect(bridge.calls.filter((c) => c.cmd === "setting_set").map((c) => c.args.key)).toEqual(["profile.name"]);
  });

  test.each([
    ["brain_check_root", "a pasta já tem arquivos; escolha uma pasta vazia ou um nome novo", ["brain_check_root"]],
    ["brain_create", "caminho inválido: x", ["brain_check_root", "brain_create"]],
    ["org_save", "banco indisponível", ["brain_check_root", "brain_create", "setting_set", "org_save"]],
  ])("a failing %s stops the sequence with its message", async (cmd, message, calls) => {
    const bridge = bridge_install({ ...ok, [cmd]: refuse(message) });
    expect(await starter_create({ ...base, orgs: ["Beta"] }, [], "2026-03-09")).toBe(message);
    await settle();
    expect(bridge.names()).toEqual(calls);
  });
});
