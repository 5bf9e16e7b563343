import { describe, expect, it } from "vitest";
import { model_home } from "../models/models";
import {
  column_step,
  default_restore,
  drag_layout,
  key_layout,
  panel_delete,
  panel_new,
  panel_rename,
  round_half_up,
  widget_add,
  widget_remove,
  widget_search,
  working_copy_make,
} from "./edit";
import type { HomeLayout, WidgetPlacement } from "./widgets";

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
const all = () => true;
const no_crm = (path: string) => path !== "/crm";

// Unmeasured grid: one column step is (1200 − 132) / 12 + 12 = 101 px, a row step 104 px.
const STEP = 101;
const ROW = 104;
const START = "tarefas 0,0 4×2; receita 4,0 4×2; cobrancas 8,0 4×1; cerebro 8,1 3×1";

describe("drag steps", () => {
  it.each([
    [0, 101],
    [1200, 101],
    [1332, 112],
  ])("grid %i px wide gives a %i px column step", (width, step) => expect(column_step(width)).toBe(step));

  it.each([
    [0.5, 1],
    [0.49, 0],
    [-0.5, 0],
    [-0.51, -1],
    [2.5, 3],
  ])("%f rounds to %i", (v, r) => expect(round_half_up(v)).toBe(r));
});

describe("dragging", () => {
  const drag = (id: string, mode: "move" | "resize", list = parse(START)) => ({
    id,
    mode,
    list,
    start: list.find((p) => p.id === id)!,
  });
  it.each([
    ["move to the right edge stops at x 8", "tarefas", "move", 20 * STEP, 0, "tarefas 8,0 4×2"],
    ["half a column rounds up", "tarefas", "move", STEP / 2, 0, "tarefas 1,0 4×2"],
    ["just under half stays", "tarefas", "move", STEP / 2 - 1, 0, "tarefas 0,0 4×2"],
    ["cerebro narrower stops at 2", "cerebro", "resize", -5 * STEP, 0, "cerebro 8,1 2×1"],
    ["another widget narrower stops at 3", "tarefas", "resize", -5 * STEP, 0, "tarefas 0,0 3×2"],
    ["heights stop at 4", "tarefas", "resize", 0, 9 * ROW, "tarefas 0,0 4×4"],
    ["far below rises to the first row where it fits", "cerebro", "move", -8 * STEP, 20 * ROW, "cerebro 0,2 3×1"],
  ] as const)("%s", (_, id, mode, dx, dy, expected) => {
    const out = drag_layout(drag(id, mode), dx, dy, 0);
    expect(text(out.filter((p) => p.id === id))).toBe(expected);
  });

  it("dropping onto another widget pushes it down", () => {
    const out = drag_layout(drag("cobrancas", "move"), -8 * STEP, 0, 0);
    expect(text(out)).toBe(text(parse("cobrancas 0,0 4×1; tarefas 0,1 4×2; receita 4,0 4×2; cerebro 8,0 3×1")));
  });

  it("uses the measured width", () => {
    // 1332 px: a 112 px step, so 101 px is less than one column.
    expect(drag_layout(drag("tarefas", "move"), 101, 0, 1332).find((p) => p.id === "tarefas")!.x).toBe(1);
    expect(drag_layout(drag("tarefas", "move"), 55, 0, 1332).find((p) => p.id === "tarefas")!.x).toBe(0);
  });
});

describe("keyboard moves on the grip", () => {
  it.each([
    ["Right moves one column", "tarefas 0,0 4×2", "tarefas", "ArrowRight", false, "tarefas 1,0 4×2"],
    ["Left at the edge changes nothing", "tarefas 0,0 4×2", "tarefas", "ArrowLeft", false, "tarefas 0,0 4×2"],
    ["Up in the top row changes nothing", "tarefas 0,0 4×2", "tarefas", "ArrowUp", false, "tarefas 0,0 4×2"],
    ["Down alone rises back", "tarefas 0,0 4×2", "tarefas", "ArrowDown", false, "tarefas 0,0 4×2"],
    ["Shift+Right widens", "tarefas 0,0 4×2", "tarefas", "ArrowRight", true, "tarefas 0,0 5×2"],
    ["Shift+Right at 12 columns changes nothing", "posts 0,0 12×1", "posts", "ArrowRight", true, "posts 0,0 12×1"],
    ["Shift+Up lowers the height", "tarefas 0,0 4×2", "tarefas", "ArrowUp", true, "tarefas 0,0 4×1"],
    ["Shift+Down stops at 4", "tarefas 0,0 4×4", "tarefas", "ArrowDown", true, "tarefas 0,0 4×4"],
  ] as const)("%s", (_, start, id, key, shift, expected) => {
    expect(text(key_layout(parse(start), id, key, shift)!)).toBe(expected);
  });

  it("Up under a taller widget takes its place above", () => {
    const out = key_layout(parse("tarefas 0,0 4×2; horas 0,2 4×1"), "horas", "ArrowUp", false)!;
    expect(text(out)).toBe(text(parse("horas 0,0 4×1; tarefas 0,1 4×2")));
  });

  it("other keys and unknown widgets give nothing", () => {
    expect(key_layout(parse(START), "tarefas", "Enter", false)).toBeNull();
    expect(key_layout(parse(START), "posts", "ArrowLeft", false)).toBeNull();
  });
});

describe("adding and removing", () => {
  it("adding takes the first free position without moving the others", () => {
    const list = parse("tarefas 0,0 4×2; receita 8,0 4×2");
    expect(text(widget_add(list, "horas"))).toBe(text(parse("tarefas 0,0 4×2; receita 8,0 4×2; horas 4,0 4×1")));
  });

  it("removing lets the widgets below rise", () => {
    expect(text(widget_remove(parse("tarefas 0,0 4×2; horas 0,2 4×1"), "tarefas"))).toBe("horas 0,0 4×1");
  });
});

describe("the working copy", () => {
  const layout: HomeLayout = {
    current: "a",
    boards: [
      { id: "a", name: "A", widgets: parse("funil 0,0 6×2; tarefas 0,2 4×2") },
      { id: "b", name: "B", widgets: parse("followups 0,0 4×2; horas 4,3 4×1") },
    ],
  };

  it("reduces every panel to visible widgets and packs it", () => {
    const copy = working_copy_make(layout, no_crm);
    expect(copy.boards.map((b) => text(b.widgets))).toEqual(["tarefas 0,0 4×2", "horas 4,0 4×1"]);
    expect(copy.current).toBe("a");
  });

  it("restoring the default keeps its positions and drops hidden modules", () => {
    const def = model_home(null);
    const restored = default_restore(def, no_crm);
    expect(restored.map((p) => p.id)).toEqual(["tarefas", "receita", "cobrancas", "cerebro"]);
    expect(text(restored)).toBe(text(def.boards[0].widgets.filter((p) => p.id !== "funil" && p.id !== "followups")));
  });

  it("a new panel is named by the count, empty and current", () => {
    const next = panel_new(layout, 1_700_000_000_000);
    expect(next.boards[2]).toEqual({ id: `p${(1_700_000_000_000).toString(36)}`, name: "Painel 3", widgets: [] });
    expect(next.current).toBe(next.boards[2].id);
  });

  it.each([
    ["the current of two leaves the other current", "a", ["b"], "b"],
    ["another current keeps the first", "b", ["a"], "a"],
  ])("deleting %s", (_, current, ids, now) => {
    const next = panel_delete({ ...layout, current });
    expect(next.boards.map((b) => b.id)).toEqual(ids);
    expect(next.current).toBe(now);
  });

  it("the only panel cannot be deleted; renaming touches the current one", () => {
    const one = { current: "a", boards: [layout.boards[0]] };
    expect(panel_delete(one)).toBe(one);
    expect(panel_rename(layout, "").boards.map((b) => b.name)).toEqual(["", "B"]);
  });
});

describe("the catalogue search", () => {
  it.each([
    ["TAREFAS", all, ["tarefas", "quadro", "agenda"]],
    ["próximos follow", all, ["followups"]],
    ["follow-ups", no_crm, []],
    ["zzz", all, []],
  ] as const)("%s", (search, visible, ids) => {
    expect(widget_search(search, visible).map((d) => d.id)).toEqual(ids);
  });
});
