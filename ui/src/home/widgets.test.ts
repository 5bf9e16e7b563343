import { afterEach, describe, expect, it } from "vitest";
import { PAGE_INITIAL, PageStore } from "../store/page_store";
import { answer, bridge_install, refuse } from "../testing/fake_bridge";
import { menu_default, menu_view, menu_with_hidden } from "../menu/menu";
import { model_find, model_home } from "../models/models";
import {
  type HomeLayout,
  type WidgetPlacement,
  grid_add,
  grid_clamp,
  grid_pack,
  grid_rows,
  home_layout_read,
  home_layout_save,
  home_shown,
  widget_min_width,
} from "./widgets";

/** Placements written as "id x,y w×h", in a stable order for comparing. */
const text = (list: WidgetPlacement[]) =>
  list
    .map((p) => `${p.id} ${p.x},${p.y} ${p.w}×${p.h}`)
    .sort()
    .join("; ");
const parse = (s: string): WidgetPlacement[] =>
  s.split("; ").map((t) => {
    const [id, xy, wh] = t.split(" ");
    const [x, y] = xy.split(",").map(Number);
    const [w, h] = wh.split("×").map(Number);
    return { id, x, y, w, h };
  });

const general = model_home(null);
const panel = (widgets: unknown[], extra: Record<string, unknown> = {}) => ({
  current: "dia",
  boards: [{ id: "dia", name: "Dia a dia", widgets }],
  ...extra,
});

describe("the default layout of each operation model", () => {
  it.each([
    ["tudo", "tarefas 0,0 4×2; receita 4,0 4×2; cobrancas 8,0 4×1; funil 0,2 6×2; followups 8,1 4×2; cerebro 6,3 3×1"],
    ["clinica", "agenda 0,0 4×2; cobrancas 4,0 4×1; followups 8,0 4×2; quadro 0,2 6×2; posts 6,2 6×1"],
    ["sites", "leads 0,0 4×2; funil 4,0 6×2; quadro 0,2 6×2; cobrancas 6,2 4×1; receita 6,3 4×2"],
    ["agencia", "posts 0,0 6×1; quadro 6,0 6×2; horas 0,1 4×1; cobrancas 0,2 4×1; funil 4,2 6×2"],
    ["freela", "tarefas 0,0 4×2; horas 4,0 4×1; cobrancas 8,0 4×1; receita 4,1 4×2; agenda 8,1 4×2"],
    ["consultor", "agenda 0,0 4×2; followups 4,0 4×2; quadro 0,2 6×2; horas 8,0 4×1; cobrancas 8,1 4×1"],
    ["conteudo", "posts 0,0 6×1; quadro 6,0 6×2; receita 0,1 4×2; followups 4,2 4×2"],
    ["b2b", "followups 0,0 4×2; funil 4,0 6×2; leads 0,2 4×2; receita 4,2 4×2"],
    ["pessoal", "tarefas 0,0 4×2; agenda 4,0 4×2; contas 8,0 4×1; cerebro 8,1 3×1"],
  ])("%s", (segment, want) => {
    const layout = model_home(model_find(segment));
    expect(layout.current).toBe("dia");
    expect(layout.boards.map((b) => [b.id, b.name])).toEqual([["dia", "Dia a dia"]]);
    expect(text(layout.boards[0].widgets)).toBe(text(parse(want)));
    // Read back from storage, a default layout is already packed: nothing moves.
    expect(text(home_layout_read(layout, general).boards[0].widgets)).toBe(text(parse(want)));
  });
});

describe("what the viewing grid shows", () => {
  const hiding = (...paths: string[]) => {
    let config = menu_default();
    for (const p of paths) config = menu_with_hidden(config, p, true);
    return menu_view(config).visible;
  };

  it.each([
    ["every module", [], "tarefas 0,0 4×2; receita 4,0 4×2; cobrancas 8,0 4×1; funil 0,2 6×2; followups 8,1 4×2; cerebro 6,3 3×1"],
    // cerebro rises from the fourth row to the third, still at column 7.
    ["CRM hidden", ["/crm"], "tarefas 0,0 4×2; receita 4,0 4×2; cobrancas 8,0 4×1; cerebro 6,2 3×1"],
    // Nothing below receita can rise into its cells.
    ["Finanças hidden", ["/financas"], "tarefas 0,0 4×2; cobrancas 8,0 4×1; funil 0,2 6×2; followups 8,1 4×2; cerebro 6,3 3×1"],
  ])("%s", (_, hidden, want) => {
    const layout = home_layout_read(undefined, general);
    expect(text(home_shown(layout, hiding(...hidden)))).toBe(text(parse(want)));
    // The layout itself keeps the hidden widgets.
    expect(layout.boards[0].widgets).toHaveLength(6);
  });

  it("shows the current panel, or the first when current names none", () => {
    const two = {
      current: "b",
      boards: [
        { id: "a", name: "Um", widgets: [{ id: "tarefas", x: 0, y: 0, w: 4, h: 2 }] },
        { id: "b", name: "Dois", widgets: [{ id: "agenda", x: 5, y: 3, w: 4, h: 2 }] },
      ],
    };
    expect(text(home_shown(home_layout_read(two, general), () => true))).toBe("agenda 5,0 4×2");
    const lost = home_layout_read({ ...two, current: "zz" }, general);
    expect(lost.current).toBe("a");
    expect(text(home_shown(lost, () => true))).toBe("tarefas 0,0 4×2");
  });

  it.each([
    [[], 2],
    [[{ id: "contas", x: 0, y: 0, w: 4, h: 1 }], 2],
    [parse("tarefas 0,0 4×2; cerebro 6,3 3×1"), 4],
  ])("draws the lowest bottom edge, at least two rows (%#)", (shown, rows) => {
    expect(grid_rows(shown)).toBe(rows);
    expect(grid_rows(shown, true)).toBe(rows + 2);
  });
});

describe("reading a stored ui.home", () => {
  it.each([
    ["absent", undefined],
    ["null", null],
    ["a text", "dia"],
    ["an array", [1, 2]],
    ["no boards", { current: "dia" }],
    ["boards not a list", { current: "dia", boards: {} }],
    ["empty boards", { current: "dia", boards: [] }],
  ])("%s gives the default", (_, stored) => {
    expect(home_layout_read(stored, general)).toBe(general);
  });

  it.each([
    ["x 11 w 4 shows at x 8", [{ id: "horas", x: 11, y: 0, w: 4, h: 1 }], "horas 8,0 4×1"],
    [
      "two on the same cells show one under the other",
      [
        { id: "tarefas", x: 2, y: 0, w: 4, h: 2 },
        { id: "agenda", x: 2, y: 0, w: 4, h: 2 },
      ],
      "agenda 2,2 4×2; tarefas 2,0 4×2",
    ],
    ["unknown ids are dropped", [{ id: "tarefas", x: 0, y: 0, w: 4, h: 2 }, { id: "clima", x: 4, y: 0, w: 4, h: 2 }, "x"], "tarefas 0,0 4×2"],
    ["a gap above is closed", [{ id: "contas", x: 3, y: 5, w: 4, h: 1 }], "contas 3,0 4×1"],
    ["too small and too tall are clamped", [{ id: "posts", x: -2, y: -1, w: 1, h: 9 }], "posts 0,0 3×4"],
    ["a missing widget list counts as empty", "none", ""],
  ])("%s", (_, widgets, want) => {
    const stored =
      widgets === "none" ? { current: "dia", boards: [{ id: "dia", name: "Dia a dia" }] } : panel(widgets as unknown[]);
    const read = home_layout_read(stored, general);
    expect(text(read.boards[0].widgets)).toBe(want);
  });

  it("keeps each panel's other members and names", () => {
    const read = home_layout_read({ current: "p1", boards: [{ id: "p1", name: "Vendas", widgets: [], note: 1 }] }, general);
    expect(read).toEqual({ current: "p1", boards: [{ id: "p1", name: "Vendas", widgets: [], note: 1 }] });
  });
});

describe("grid_clamp and widget_min_width", () => {
  it.each([
    [{ id: "cerebro", x: 0, y: 0, w: 1, h: 1 }, { id: "cerebro", x: 0, y: 0, w: 2, h: 1 }],
    [{ id: "tarefas", x: 0, y: 0, w: 2, h: 0 }, { id: "tarefas", x: 0, y: 0, w: 3, h: 1 }],
    [{ id: "tarefas", x: 5, y: 2, w: 14, h: 5 }, { id: "tarefas", x: 0, y: 2, w: 12, h: 4 }],
    [{ id: "quadro", x: 9, y: 0, w: 6, h: 2 }, { id: "quadro", x: 6, y: 0, w: 6, h: 2 }],
  ])("%o → %o", (p, want) => {
    expect(grid_clamp(p)).toEqual(want);
  });

  it("gives two columns to cerebro and three to the others", () => {
    expect(widget_min_width("cerebro")).toBe(2);
    expect(widget_min_width("funil")).toBe(3);
  });
});

describe("grid_pack with a pinned widget", () => {
  it("keeps the pinned widget's place and pushes the other down", () => {
    const list = parse("tarefas 0,0 4×2; agenda 0,1 4×2");
    expect(text(grid_pack(list, "agenda"))).toBe("agenda 0,0 4×2; tarefas 0,2 4×2");
    // Without a pin the earlier row wins.
    expect(text(grid_pack(list))).toBe("agenda 0,2 4×2; tarefas 0,0 4×2");
  });

  it("lets the pinned widget rise into free space too", () => {
    expect(text(grid_pack(parse("contas 4,3 4×1"), "contas"))).toBe("contas 4,0 4×1");
  });
});

describe("grid_add", () => {
  const base = parse("tarefas 0,0 4×2; receita 4,0 4×2");
  it.each([
    ["the first free place", "contas", "contas 8,0 4×1; receita 4,0 4×2; tarefas 0,0 4×2"],
    ["unknown id: unchanged", "clima", "receita 4,0 4×2; tarefas 0,0 4×2"],
    ["already there: unchanged", "tarefas", "receita 4,0 4×2; tarefas 0,0 4×2"],
    ["wide widget goes below", "lancamentos", "lancamentos 0,2 6×2; receita 4,0 4×2; tarefas 0,0 4×2"],
  ])("%s", (_, id, want) => {
    expect(text(grid_add(base, id))).toBe(want);
  });
});

describe("home_layout_save", () => {
  afterEach(() => PageStore.set(PAGE_INITIAL));

  it("writes ui.home through the settings write and mirrors it in the store", async () => {
    const bridge = bridge_install({ setting_set: answer(null) });
    const layout: HomeLayout = { current: "p1", boards: [{ id: "p1", name: "Vendas", widgets: [] }] };
    await home_layout_save(layout);
    expect(bridge.calls).toEqual([{ cmd: "setting_set", args: { key: "ui.home", value: layout } }]);
    expect(PageStore.get().settings["ui.home"]).toEqual(layout);
  });

  it("changes nothing in the store when the write fails", async () => {
    bridge_install({ setting_set: refuse("banco indisponível") });
    await expect(home_layout_save(general)).rejects.toBe("banco indisponível");
    expect(PageStore.get().settings["ui.home"]).toBeUndefined();
  });
});
