import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { PAGE_INITIAL, PageStore } from "../store/page_store";
import { answer, bridge_install, bridge_remove, refuse, settle } from "../testing/fake_bridge";
import { whats_new_fresh } from "../updates/whats_new";
import { first_answer_handle, first_opening_can_skip, first_opening_choices, first_opening_kicker, folder_name } from "./first_opening";

describe("folder_name", () => {
  it.each([
    ["/home/ana/Base de conhecimento", "Base de conhecimento"],
    ["C:\\Users\\ana\\Notas\\", "Notas"],
    ["/home/ana/notas//", "notas"],
    ["Notas", "Notas"],
    ["///", "///"],
  ])("%s gives %s", (vault, want) => {
    expect(folder_name(vault)).toBe(want);
  });
});

describe("the first-opening screen's choices", () => {
  it("without a notes folder: the first opening, create recommended, and the skip", () => {
    expect(first_opening_kicker("")).toBe("PRIMEIRA ABERTURA");
    expect(first_opening_choices("").map((c) => [c.answer, c.title, c.recommended])).toEqual([
      ["create", "Criar minha base de conhecimento", true],
      ["connect", "Conectar uma pasta que já existe", false],
    ]);
    expect(first_opening_can_skip("")).toBe(true);
  });

  it("with a notes folder: a new installation, keep recommended with the folder's name, no skip", () => {
    expect(first_opening_kicker("/n/Minha base")).toBe("NOVA INSTALAÇÃO");
    const choices = first_opening_choices("/n/Minha base");
    expect(choices.map((c) => [c.answer, c.title, c.recommended])).toEqual([
      ["keep", "Continuar com a minha base", true],
      ["create", "Criar uma base nova", false],
      ["connect", "Conectar outra pasta", false],
    ]);
    expect(choices[0].text).toBe("Seus dados e a pasta Minha base continuam aqui.");
    expect(first_opening_can_skip("/n/Minha base")).toBe(false);
  });
});

describe("the answer", () => {
  beforeEach(() => {
    localStorage.clear();
    PageStore.set({ ...PAGE_INITIAL, ready: true, loaded: true });
  });
  afterEach(bridge_remove);

  it.each([
    ["keep", [], null],
    ["create", [], "/cerebro?modo=criar"],
    ["connect", [], "/cerebro?modo=conectar"],
    ["skip", [{ key: "onboarding.skipped", value: true }], null],
  ] as const)("%s on a workspace that is not new", async (a, writes, to) => {
    const fake = bridge_install({ setting_set: answer(null), app_welcome_done: answer(null) });
    const navigate = vi.fn();
    await first_answer_handle(a, false, navigate);
    expect(fake.names()).not.toContain("app_welcome_done");
    expect(fake.calls.filter((c) => c.cmd === "setting_set").map((c) => c.args)).toEqual(writes);
    expect(navigate.mock.calls).toEqual(to === null ? [] : [[to]]);
  });

  it("a new installation removes its marker (a failure ignored) and settles the release notes", async () => {
    const fake = bridge_install({ app_welcome_done: refuse("sem permissão"), setting_set: answer(null) }, { version: "0.3.1" });
    await first_answer_handle("keep", true, vi.fn());
    await settle();
    expect(fake.calls).toEqual([{ cmd: "app_welcome_done", args: {} }]);
    expect(localStorage.getItem("quorvelle.novidades.vista")).toBe("0.3.1");
    expect(whats_new_fresh()).toBe(true);
  });

  it("a failing skip write is swallowed: the screen stays answered", async () => {
    bridge_install({ setting_set: refuse("banco indisponível") });
    await expect(first_answer_handle("skip", false, vi.fn())).resolves.toBeUndefined();
    expect(PageStore.get().settings["onboarding.skipped"]).toBeUndefined();
  });
});
