import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { MENU_MODULES, menu_normalise, menu_view } from "../menu/menu";
import { PAGE_INITIAL, PageStore, store_patch } from "../store/page_store";
import { answer, bridge_install, bridge_remove, refuse } from "../testing/fake_bridge";
import {
  OPERATION_MODELS,
  board_columns,
  model_find,
  model_home,
  model_menu,
  model_preview,
  segment_apply,
  segment_cancel,
  segment_keep,
  segment_previous,
  segment_reopen,
} from "./models";

const model = (id: string) => model_find(id)!;

describe("the eight models", () => {
  it("come in order, each with a board, columns and known widgets", () => {
    expect(OPERATION_MODELS.map((m) => m.id)).toEqual(["clinica", "sites", "agencia", "freela", "consultor", "conteudo", "b2b", "pessoal"]);
    const modules = new Set(MENU_MODULES.map((m) => m.path));
    for (const m of OPERATION_MODELS) {
      expect(m.sections[0][0], m.id).toBe("");
      for (const [, items] of m.sections) for (const p of items) expect(modules.has(p), `${m.id} ${p}`).toBe(true);
    }
  });

  it.each([
    ["clinica", "clínica ou estúdio"],
    ["tudo", null],
    ["", null],
    ["outro", null],
    [undefined, null],
  ])("model_find(%s)", (id, short) => {
    expect(model_find(id)?.short ?? null).toBe(short);
  });
});

describe("model_menu", () => {
  it.each([
    ["clinica", 9, 12],
    ["sites", 14, 7],
    ["agencia", 12, 9],
    ["freela", 10, 11],
    ["consultor", 11, 10],
    ["conteudo", 10, 11],
    ["b2b", 13, 8],
    ["pessoal", 6, 15],
  ])("%s shows %i modules and keeps %i in Mais módulos", (id, shown, hidden) => {
    const p = model_preview(model(id));
    expect([p.shown.length, p.hiddenCount]).toEqual([shown, hidden]);
    expect(p.line).toBe(`${shown} módulos no menu · ${hidden} guardados em Mais módulos`);
  });

  it("pessoal: Início, Chat and Conhecimento untitled on top, Dia a dia below, the rest hidden in Outros", () => {
    const menu = model_menu(model("pessoal"));
    expect(menu.sections).toEqual([
      { label: "", items: ["/", "/chat", "/cerebro"] },
      { label: "Dia a dia", items: ["/projetos", "/calendario", "/financas"] },
      { label: "Outros", items: menu.hidden },
    ]);
    expect(menu.hidden).toEqual(
      ["/painel", "/tutorial", "/bots", "/horas", "/relatorios", "/crm", "/briefing", "/modelos", "/prospeccao", "/contratos", "/campanhas", "/social", "/cobranca", "/importar", "/automacoes"],
    );
    expect(menu_view(menu).sections.map((s) => s.label)).toEqual(["", "Dia a dia"]);
    expect(menu_normalise(menu)).toEqual(menu);
  });

  it("clinica carries its own names for modules", () => {
    const v = menu_view(model_menu(model("clinica")));
    expect(v.sections[1]).toMatchObject({ label: "Atender" });
    expect(v.sections[1].items.map((m) => m.label)).toEqual(["Agenda", "Pacientes", "Atendimentos"]);
  });
});

describe("model_home", () => {
  const placed = (w: Array<{ id: string; x: number; y: number; w: number; h: number }>) =>
    w.map((p) => `${p.id} ${p.x},${p.y} ${p.w}x${p.h}`).join("; ");
  it.each([
    [null, "tarefas 0,0 4x2; receita 4,0 4x2; cobrancas 8,0 4x1; funil 0,2 6x2; followups 8,1 4x2; cerebro 6,3 3x1"],
    ["clinica", "agenda 0,0 4x2; cobrancas 4,0 4x1; followups 8,0 4x2; quadro 0,2 6x2; posts 6,2 6x1"],
    ["sites", "leads 0,0 4x2; funil 4,0 6x2; quadro 0,2 6x2; cobrancas 6,2 4x1; receita 6,3 4x2"],
    ["agencia", "posts 0,0 6x1; quadro 6,0 6x2; horas 0,1 4x1; cobrancas 0,2 4x1; funil 4,2 6x2"],
    ["freela", "tarefas 0,0 4x2; horas 4,0 4x1; cobrancas 8,0 4x1; receita 4,1 4x2; agenda 8,1 4x2"],
    ["consultor", "agenda 0,0 4x2; followups 4,0 4x2; quadro 0,2 6x2; horas 8,0 4x1; cobrancas 8,1 4x1"],
    ["conteudo", "posts 0,0 6x1; quadro 6,0 6x2; receita 0,1 4x2; followups 4,2 4x2"],
    ["b2b", "followups 0,0 4x2; funil 4,0 6x2; leads 0,2 4x2; receita 4,2 4x2"],
    ["pessoal", "tarefas 0,0 4x2; agenda 4,0 4x2; contas 8,0 4x1; cerebro 8,1 3x1"],
  ])("%s", (id, want) => {
    const home = model_home(id === null ? null : model(id));
    expect(home.current).toBe("dia");
    expect(home.boards.map((b) => [b.id, b.name])).toEqual([["dia", "Dia a dia"]]);
    expect(placed(home.boards[0].widgets)).toBe(want);
  });
});

describe("board_columns", () => {
  it("the first grey, the last the green done column, the others amber", () => {
    expect(board_columns(model("pessoal").columns)).toEqual([
      { id: null, name: "Caixa de entrada", color: "#8A93B4", wip: null, done: false },
      { id: null, name: "Próximas ações", color: "#E0A800", wip: null, done: false },
      { id: null, name: "Esperando", color: "#E0A800", wip: null, done: false },
      { id: null, name: "Feito", color: "#1D6B45", wip: null, done: true },
    ]);
  });
});

describe("segment_apply", () => {
  beforeEach(() => PageStore.set({ ...PAGE_INITIAL, ready: true, loaded: true }));
  afterEach(bridge_remove);

  const keys = (fake: ReturnType<typeof bridge_install>) =>
    fake.calls.map((c) => (c.cmd === "setting_set" ? `set ${c.args.key}` : c.cmd));

  it("creates the board, then writes menu, home, banner and, last, the segment", async () => {
    const fake = bridge_install({ projects_list: answer([{ id: 1, name: "Outro" }]), project_save: answer(2), setting_set: answer(null) });
    await segment_apply(model("pessoal"), true);
    expect(keys(fake)).toEqual(["projects_list", "project_save", "set ui.menu", "set ui.home", "set ui.banner.closed", "set ui.segment"]);
    expect(fake.calls[1].args).toEqual({
      id: null,
      scope: "personal",
      name: "Minhas coisas",
      description: "Quadro montado para a vida pessoal.",
      setup: { methods: ["kanban"], preset: null, focusRule: null, reviewDay: null, columns: board_columns(model("pessoal").columns) },
    });
    const s = PageStore.get().settings;
    expect(s["ui.menu"]).toEqual(model_menu(model("pessoal")));
    expect(s["ui.home"]).toEqual(model_home(model("pessoal")));
    expect([s["ui.banner.closed"], s["ui.segment"]]).toEqual([false, "pessoal"]);
  });

  it.each([
    ["same name", "Atendimentos"],
    ["other letter case and spaces", "  atendimentos "],
  ])("a project of the board's name (%s) prevents a second board", async (_n, name) => {
    const fake = bridge_install({ projects_list: answer([{ id: 4, name, archived: true, scope: "org:x" }]), setting_set: answer(null) });
    await segment_apply(model("clinica"), true);
    expect(fake.names()).not.toContain("project_save");
    expect(PageStore.get().settings["ui.segment"]).toBe("clinica");
  });

  it("a failing projects_list counts as no project: the board is created", async () => {
    const fake = bridge_install({ projects_list: refuse("banco ocupado"), project_save: answer(9), setting_set: answer(null) });
    await segment_apply(model("sites"), true);
    expect(fake.names()).toContain("project_save");
  });

  it("a failing project_save stops before any setting", async () => {
    const fake = bridge_install({ projects_list: answer([]), project_save: refuse("dê um nome ao projeto"), setting_set: answer(null) });
    await expect(segment_apply(model("sites"), true)).rejects.toBe("dê um nome ao projeto");
    expect(fake.names()).not.toContain("setting_set");
  });

  it("a failing settings write stops the apply; what was written stays and ui.segment is not written", async () => {
    let n = 0;
    const fake = bridge_install({ setting_set: () => (++n === 2 ? Promise.reject("banco indisponível") : null) });
    await expect(segment_apply(model("freela"), false)).rejects.toBe("banco indisponível");
    expect(keys(fake)).toEqual(["set ui.menu", "set ui.home"]);
    expect(PageStore.get().settings["ui.menu"]).toEqual(model_menu(model("freela")));
    expect(PageStore.get().settings["ui.segment"]).toBeUndefined();
  });

  it("with the checkbox cleared no project is asked for or created", async () => {
    const fake = bridge_install({ setting_set: answer(null) });
    await segment_apply(model("b2b"), false);
    expect(keys(fake)).toEqual(["set ui.menu", "set ui.home", "set ui.banner.closed", "set ui.segment"]);
  });
});

describe("keeping, reopening and cancelling", () => {
  beforeEach(() => {
    localStorage.clear();
    PageStore.set({ ...PAGE_INITIAL, ready: true, loaded: true });
  });
  afterEach(bridge_remove);

  it("segment_keep writes tudo and nothing else", async () => {
    const fake = bridge_install({ setting_set: answer(null) });
    await segment_keep();
    expect(fake.calls.map((c) => c.args)).toEqual([{ key: "ui.segment", value: "tudo" }]);
  });

  it("reopening remembers the model; cancelling restores it without touching menu or home", async () => {
    const fake = bridge_install({ setting_set: answer(null) });
    store_patch({ settings: { "ui.segment": "clinica", "ui.menu": { x: 1 } } });
    await segment_reopen();
    expect(segment_previous()).toBe("clinica");
    expect(PageStore.get().settings["ui.segment"]).toBe("");
    await segment_cancel(segment_previous());
    expect(segment_previous()).toBe("");
    expect(fake.calls.map((c) => c.args)).toEqual([
      { key: "ui.segment", value: "" },
      { key: "ui.segment", value: "clinica" },
    ]);
    expect(PageStore.get().settings["ui.menu"]).toEqual({ x: 1 });
  });

  it("reopening without a segment remembers the empty text", async () => {
    bridge_install({ setting_set: answer(null) });
    await segment_reopen();
    expect(localStorage.getItem("quorvelle.segment.prev")).toBe("");
    expect(segment_previous()).toBe("");
  });
});
