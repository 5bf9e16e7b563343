import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { answer, bridge_install, bridge_remove, deferred, refuse, settle } from "../testing/fake_bridge";
import {
  EMBED_MODEL_MISSING,
  PAGE_INITIAL,
  PageStore,
  type PageSnapshot,
  embed_catch_up,
  notes_index_run,
  scope_options,
  setting_write,
  store_patch,
  store_reload,
} from "./page_store";

const ORGS = [
  { id: "acme", name: "Acme", archived: false, projects: 2 },
  { id: "velha", name: "Velha", archived: true, projects: 0 },
];

beforeEach(() => PageStore.set(PAGE_INITIAL));
afterEach(bridge_remove);

describe("store_patch", () => {
  it("replaces the snapshot whole and notifies every subscriber synchronously, in subscription order", () => {
    const seen: string[] = [];
    const first = PageStore.get();
    const a = PageStore.subscribe((s) => seen.push(`a:${s.error}`));
    const b = PageStore.subscribe((s) => seen.push(`b:${s.error}`));
    store_patch({ error: "x" });
    expect(seen).toEqual(["a:x", "b:x"]);
    expect(PageStore.get()).not.toBe(first);
    expect(first.error).toBeNull();
    a();
    store_patch({ error: "y" });
    expect(seen).toEqual(["a:x", "b:x", "b:y"]);
    b();
  });

  it("keeps the members it was not given", () => {
    store_patch({ orgs: ORGS });
    store_patch({ error: "falhou" });
    expect(PageStore.get().orgs).toBe(ORGS);
  });
});

describe("store_reload", () => {
  it("loads organizations and settings together", async () => {
    const fake = bridge_install({ orgs_list: answer(ORGS), settings_all: answer({ "ui.segment": "tudo" }) });
    store_patch({ error: "antigo" });
    await store_reload();
    expect(fake.names().sort()).toEqual(["orgs_list", "settings_all"]);
    expect(fake.calls.every((c) => Object.keys(c.args).length === 0)).toBe(true);
    const s = PageStore.get();
    expect(s).toMatchObject({ ready: true, loaded: true, orgs: ORGS, settings: { "ui.segment": "tudo" }, error: null });
  });

  it("starts both commands before either answers", async () => {
    const orgs = deferred();
    const settings = deferred();
    const fake = bridge_install({ orgs_list: () => orgs.promise, settings_all: () => settings.promise });
    const done = store_reload();
    await settle();
    expect(fake.names().sort()).toEqual(["orgs_list", "settings_all"]);
    orgs.resolve([]);
    settings.resolve({});
    await done;
  });

  it("orgs_list failing while settings_all succeeds: ready, the message, nothing replaced", async () => {
    store_patch({ orgs: ORGS, settings: { a: 1 } });
    bridge_install({ orgs_list: refuse("banco indisponível"), settings_all: answer({ b: 2 }) });
    await store_reload();
    expect(PageStore.get()).toMatchObject({ ready: true, loaded: false, orgs: ORGS, settings: { a: 1 }, error: "banco indisponível" });
  });

  it("settings_all failing keeps the earlier load", async () => {
    bridge_install({ orgs_list: answer(ORGS), settings_all: answer({ a: 1 }) });
    await store_reload();
    bridge_install({ orgs_list: answer([]), settings_all: refuse(new Error("disco cheio")) });
    await store_reload();
    expect(PageStore.get()).toMatchObject({ loaded: true, orgs: ORGS, settings: { a: 1 }, error: "disco cheio" });
  });

  it("never fails, even without the bridge", async () => {
    await expect(store_reload()).resolves.toBeUndefined();
    expect(PageStore.get().ready).toBe(true);
    expect(PageStore.get().error).toMatch(/ponte/);
  });
});

describe("setting_write", () => {
  it("stores the value unchanged and mirrors it without a reload", async () => {
    const fake = bridge_install({ setting_set: answer(null) });
    store_patch({ settings: { "ui.segment": "tudo" } });
    await setting_write("ui.home", { panels: [1, 2] });
    expect(fake.calls).toEqual([{ cmd: "setting_set", args: { key: "ui.home", value: { panels: [1, 2] } } }]);
    expect(PageStore.get().settings).toEqual({ "ui.segment": "tudo", "ui.home": { panels: [1, 2] } });
  });

  it("fails with the command's error and leaves the store alone", async () => {
    bridge_install({ setting_set: refuse("configuração desconhecida: nada") });
    const before = PageStore.get();
    await expect(setting_write("nada", 1)).rejects.toBe("configuração desconhecida: nada");
    expect(PageStore.get()).toBe(before);
  });

  it("a key other than the two notes keys never touches the index", async () => {
    const fake = bridge_install({ setting_set: answer(null) });
    const index = { running: false, last: { notes: 3 }, error: "velho" };
    store_patch({ index, settings: { "vault.path": "/notas" } });
    await setting_write("profile.name", "Ana");
    await settle();
    expect(PageStore.get().index).toBe(index);
    expect(fake.names()).toEqual(["setting_set"]);
  });

  it.each(["vault.path", "vault.sensitive"])("%s resets the index and starts a pass, even while one runs", async (key) => {
    const pass = deferred();
    const fake = bridge_install({ setting_set: answer(null), brain_index: () => pass.promise, ai_status: refuse("off") });
    store_patch({ settings: { "vault.path": "/antes" }, index: { running: true, last: { notes: 9 }, error: null } });
    await setting_write(key, key === "vault.path" ? "/notas" : ["segredo"]);
    expect(fake.names()).toEqual(["setting_set", "brain_index"]);
    expect(PageStore.get().index).toEqual({ running: true, last: null, error: null });
    pass.resolve({ notes: 4 });
    await settle();
    expect(PageStore.get().index).toEqual({ running: false, last: { notes: 4 }, error: null });
  });

  it("an empty notes folder counts as none: the index is reset and no pass starts", async () => {
    const fake = bridge_install({ setting_set: answer(null) });
    store_patch({ settings: { "vault.path": "/notas" }, index: { running: false, last: { notes: 2 }, error: null } });
    await setting_write("vault.path", "");
    await settle();
    expect(fake.names()).toEqual(["setting_set"]);
    expect(PageStore.get().index).toEqual({ running: false, last: null, error: null });
  });
});

describe("notes_index_run", () => {
  it("returns at once while a pass runs", async () => {
    const fake = bridge_install({});
    store_patch({ index: { running: true, last: null, error: null } });
    await notes_index_run();
    expect(fake.names()).toEqual([]);
  });

  it("a good pass keeps its result and starts the vectors catch-up", async () => {
    const fake = bridge_install({
      brain_index: answer({ notes: 12 }),
      ai_status: answer({ embedReady: true, vectorsDone: 5, vectorsTotal: 5 }),
    });
    store_patch({ index: { running: false, last: null, error: "antes" } });
    await notes_index_run();
    await settle();
    expect(PageStore.get().index).toEqual({ running: false, last: { notes: 12 }, error: null });
    expect(fake.names()).toEqual(["brain_index", "ai_status"]);
  });

  it("a failed pass keeps the last good result and the message", async () => {
    const fake = bridge_install({ brain_index: refuse("pasta de notas sumiu") });
    store_patch({ index: { running: false, last: { notes: 3 }, error: null } });
    await notes_index_run();
    await settle();
    expect(PageStore.get().index).toEqual({ running: false, last: { notes: 3 }, error: "pasta de notas sumiu" });
    expect(fake.names()).toEqual(["brain_index"]);
  });
});

describe("embed_catch_up", () => {
  const embed = () => PageStore.get().embed;

  it("a failed status request leaves the store untouched", async () => {
    bridge_install({ ai_status: refuse("sem servidor") });
    const before = PageStore.get();
    await embed_catch_up();
    expect(PageStore.get()).toBe(before);
  });

  it("without the embedding model and without a message: the fixed reason, no step", async () => {
    const fake = bridge_install({ ai_status: answer({ embedReady: false, vectorsDone: 0, vectorsTotal: 8 }) });
    await embed_catch_up();
    expect(embed()).toEqual({ running: false, done: 0, total: 8, error: EMBED_MODEL_MISSING });
    expect(fake.names()).toEqual(["ai_status"]);
  });

  it("with the local server's message, that message instead", async () => {
    bridge_install({ ai_status: answer({ embedReady: false, vectorsDone: 0, vectorsTotal: 8, ollamaError: "Ollama não responde" }) });
    await embed_catch_up();
    expect(embed().error).toBe("Ollama não responde");
  });

  it.each([
    [5, 5],
    [0, 0],
  ])("all passages have vectors (%d of %d): the status is stored, no step", async (done, total) => {
    const fake = bridge_install({ ai_status: answer({ embedReady: true, vectorsDone: done, vectorsTotal: total }) });
    store_patch({ embed: { running: false, done: 1, total: 1, error: "velho" } });
    await embed_catch_up();
    expect(embed()).toEqual({ running: false, done, total, error: null });
    expect(fake.names()).toEqual(["ai_status"]);
  });

  it("steps until every passage has a vector", async () => {
    const steps = [
      { embedded: 4, done: 4, total: 10 },
      { embedded: 4, done: 8, total: 10 },
      { embedded: 2, done: 10, total: 10 },
    ];
    const seen: boolean[] = [];
    const fake = bridge_install({
      ai_status: answer({ embedReady: true, vectorsDone: 0, vectorsTotal: 10 }),
      brain_embed_step: () => {
        seen.push(PageStore.get().embed.running);
        return steps.shift();
      },
    });
    await embed_catch_up();
    expect(fake.names()).toEqual(["ai_status", "brain_embed_step", "brain_embed_step", "brain_embed_step"]);
    expect(seen).toEqual([true, true, true]);
    expect(embed()).toEqual({ running: false, done: 10, total: 10, error: null });
  });

  it("a step that embeds nothing while passages remain ends the loop with no error", async () => {
    const fake = bridge_install({
      ai_status: answer({ embedReady: true, vectorsDone: 2, vectorsTotal: 10 }),
      brain_embed_step: answer({ embedded: 0, done: 2, total: 10 }),
    });
    await embed_catch_up();
    expect(fake.names()).toEqual(["ai_status", "brain_embed_step"]);
    expect(embed()).toEqual({ running: false, done: 2, total: 10, error: null });
  });

  it("a failed step ends the loop with its message and the last figures", async () => {
    let n = 0;
    bridge_install({
      ai_status: answer({ embedReady: true, vectorsDone: 0, vectorsTotal: 10 }),
      brain_embed_step: () => (n++ === 0 ? { embedded: 3, done: 3, total: 10 } : Promise.reject("Ollama caiu")),
    });
    await embed_catch_up();
    expect(embed()).toEqual({ running: false, done: 3, total: 10, error: "Ollama caiu" });
  });

  it("one loop at a time, from its status request on", async () => {
    const status = deferred();
    const fake = bridge_install({ ai_status: () => status.promise });
    const first = embed_catch_up();
    await embed_catch_up();
    status.resolve({ embedReady: true, vectorsDone: 1, vectorsTotal: 1 });
    await first;
    expect(fake.names()).toEqual(["ai_status"]);
    // Once the first has ended, a new catch-up may start.
    await embed_catch_up();
    expect(fake.names()).toEqual(["ai_status", "ai_status"]);
  });
});

describe("scope_options", () => {
  const cases: Array<[string, PageSnapshot["orgs"], Array<{ id: string; name: string }>]> = [
    ["no organizations", [], [{ id: "personal", name: "Pessoal" }]],
    [
      "archived ones left out, store order kept",
      [{ id: "b", name: "Beta", archived: false, projects: 0 }, ...ORGS],
      [
        { id: "personal", name: "Pessoal" },
        { id: "org:b", name: "Beta" },
        { id: "org:acme", name: "Acme" },
      ],
    ],
    [
      "every organization archived",
      ORGS.map((o) => ({ ...o, archived: true })),
      [{ id: "personal", name: "Pessoal" }],
    ],
  ];
  it.each(cases)("%s", (_name, orgs, want) => {
    expect(scope_options(orgs)).toEqual(want);
  });

  it("reads the current snapshot by default; an archived organization stays in the store", () => {
    store_patch({ orgs: ORGS });
    expect(scope_options().map((o) => o.id)).toEqual(["personal", "org:acme"]);
    expect(PageStore.get().orgs).toHaveLength(2);
  });
});
