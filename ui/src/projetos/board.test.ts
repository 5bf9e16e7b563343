import { describe, expect, it } from "vitest";
import { board_group, column_step, count_text, drop_place, drop_ord, list_order, wip_over } from "./board";
import { type Column, type Task, task_blank } from "./task";

const col = (id: number, name: string, wip: number | null = null, done = false): Column => ({ id, name, color: null, wip, done });
const task = (id: number, columnId: number | null, ord: number): Task => ({ ...task_blank(1, columnId, `t${id}`), id, ord });

const COLUMNS = [col(1, "A fazer"), col(2, "Fazendo", 3), col(3, "Feito", 1, true)];

describe("WIP marks", () => {
  it.each([
    ["under the limit", col(2, "Fazendo", 3), 2, false, "2/3"],
    ["at the limit", col(2, "Fazendo", 3), 3, false, "3/3"],
    ["one over", col(2, "Fazendo", 3), 4, true, "4/3"],
    ["no limit", col(1, "A fazer"), 40, false, "40"],
    ["a done column is never marked", col(3, "Feito", 1, true), 5, false, "5/1"],
    ["a limit of 0 counts as none", col(4, "X", 0), 2, false, "2"],
  ])("%s", (_, c, n, over, text) => {
    expect(wip_over(c, n)).toBe(over);
    expect(count_text(c, n)).toBe(text);
  });
});

describe("grouping by column", () => {
  it("keeps the column order, sorts by ord and counts", () => {
    const g = board_group(COLUMNS, [task(1, 2, 3), task(2, 1, 1), task(3, 2, 1), task(4, 2, 2), task(5, 2, 0.5)]);
    expect(g.map((x) => x.column.name)).toEqual(["A fazer", "Fazendo", "Feito"]);
    expect(g[1].tasks.map((t) => t.id)).toEqual([5, 3, 4, 1]);
    expect(g[1].count).toBe("4/3");
    expect(g[1].over).toBe(true);
    expect(g[2].tasks).toEqual([]);
  });

  it("puts tasks of no column or of an unknown column in the first column", () => {
    const g = board_group(COLUMNS, [task(1, null, 5), task(2, 99, 1), task(3, 1, 2)]);
    expect(g[0].tasks.map((t) => t.id)).toEqual([2, 3, 1]);
  });

  it("drops everything when there is no column", () => {
    expect(board_group([], [task(1, 1, 1)])).toEqual([]);
  });
});

describe("list order", () => {
  it("is column order, then ord, then as read; no column last", () => {
    const rows = list_order(COLUMNS, [task(1, 3, 1), task(2, 1, 2), task(3, null, 0), task(4, 1, 1), task(5, 2, 1), task(6, 1, 2)]);
    expect(rows.map((t) => t.id)).toEqual([4, 2, 6, 5, 1, 3]);
  });
});

describe("drop position", () => {
  const others = [task(1, 1, 1), task(2, 1, 2), task(3, 1, 4)];
  it.each([
    ["empty column", [], 0, 1],
    ["top", others, 0, 0],
    ["between the first two", others, 1, 1.5],
    ["between 2 and 4", others, 2, 3],
    ["end", others, 3, 5],
    ["past the end", others, 9, 5],
  ])("%s", (_, list, index, want) => {
    expect(drop_ord(list as Task[], index)).toBe(want);
  });

  const groups = board_group(COLUMNS, [task(1, 1, 1), task(2, 1, 2), task(3, 1, 3), task(4, 2, 1), task(5, 2, 2)]);
  it.each([
    ["down onto the last card of its column goes after it", 1, { kind: "task", id: 3 }, { columnId: 1, ord: 4 }],
    ["down onto the middle card goes after it", 1, { kind: "task", id: 2 }, { columnId: 1, ord: 2.5 }],
    ["up onto the first card goes before it", 3, { kind: "task", id: 1 }, { columnId: 1, ord: 0 }],
    ["onto a card of another column goes before it", 1, { kind: "task", id: 5 }, { columnId: 2, ord: 1.5 }],
    ["onto the first card of another column", 1, { kind: "task", id: 4 }, { columnId: 2, ord: 0 }],
    ["onto another column goes to its end", 1, { kind: "column", id: 2 }, { columnId: 2, ord: 3 }],
    ["onto an empty column", 4, { kind: "column", id: 3 }, { columnId: 3, ord: 1 }],
    ["onto its own column from the middle goes to the end", 2, { kind: "column", id: 1 }, { columnId: 1, ord: 4 }],
    ["onto its own column when already last stays", 3, { kind: "column", id: 1 }, null],
    ["onto itself stays", 2, { kind: "task", id: 2 }, null],
    ["an unknown card stays", 42, { kind: "column", id: 2 }, null],
  ] as const)("%s", (_, id, target, want) => {
    expect(drop_place(groups, id, target)).toEqual(want);
  });
});

describe("an arrow key's column", () => {
  // Three columns of 290 px with gaps of 16, given out of order.
  const spans = [
    { key: "col:3", left: 612, right: 902 },
    { key: "col:1", left: 0, right: 290 },
    { key: "col:2", left: 306, right: 596 },
  ];
  const cases: Array<[string, number, 1 | -1, string | null]> = [
    ["right of the first", 145, 1, "col:2"],
    ["right of the middle", 451, 1, "col:3"],
    ["right of the last", 757, 1, null],
    ["left of the last", 757, -1, "col:2"],
    ["left of the first", 145, -1, null],
    ["from a gap, the nearest column counts", 300, 1, "col:3"],
    ["from past the board's end", 2000, -1, "col:2"],
  ];
  it.each(cases)("%s", (_name, x, step, want) => {
    expect(column_step(spans, x, step)?.key ?? null).toBe(want);
  });
  it("answers null on a board without columns", () => {
    expect(column_step([], 10, 1)).toBeNull();
  });
});
