import { describe, expect, it } from "vitest";
import { DONE, task } from "./fixtures";
import { ice_score, moscow_rank, prio_order, prio_read, prio_set, rice_score, score_text } from "./prio";

const p = (o: unknown) => JSON.stringify(o);

describe("scores", () => {
  it.each([
    ["RICE 100 × 2 × 80 ÷ 100 ÷ 2", p({ rice: { r: 100, i: 2, c: 80, e: 2 } }), 80, null],
    ["RICE with effort 0 is no score", p({ rice: { r: 100, i: 2, c: 80, e: 0 } }), null, null],
    ["RICE missing a member", p({ rice: { r: 100, i: 2, c: 80 } }), null, null],
    ["ICE 8 × 7 × 5", p({ ice: { i: 8, c: 7, e: 5 } }), null, 280],
    ["a number sent as text is no score", p({ ice: { i: "8", c: 7, e: 5 } }), null, null],
    ["an array is no score", "[1,2]", null, null],
    ["plain words are no score", "muito", null, null],
    ["null", null, null, null],
  ])("%s", (_, text, rice, ice) => {
    expect(rice_score(prio_read(text))).toBe(rice);
    expect(ice_score(prio_read(text))).toBe(ice);
  });

  it.each([
    ["must", 0],
    ["wont", 3],
    ["maybe", null],
  ])("MoSCoW %s", (m, rank) => {
    expect(moscow_rank(prio_read(p({ moscow: m })))).toBe(rank);
  });
});

describe("order", () => {
  const tasks = [
    task(1, { prio: p({ rice: { r: 50, i: 1, c: 80, e: 1 }, moscow: "could" }) }),
    task(2),
    task(3, { prio: p({ rice: { r: 100, i: 2, c: 80, e: 2 }, ice: { i: 8, c: 7, e: 5 }, moscow: "must" }) }),
    task(4, { prio: p({ rice: { r: 50, i: 1, c: 80, e: 1 }, ice: { i: 9, c: 9, e: 9 } }) }),
    task(5, { prio: "not json" }),
    task(6, { prio: p({ rice: { r: 999, i: 3, c: 100, e: 1 }, moscow: "must" }), columnId: 3 }),
    task(7, { prio: p({ moscow: "wont" }) }),
  ];
  it.each([
    ["rice", [3, 1, 4, 2, 5, 7], [80, 40, 40, null, null, null]],
    ["ice", [4, 3, 1, 2, 5, 7], [729, 280, null, null, null, null]],
    ["moscow", [3, 1, 7, 2, 4, 5], [0, 2, 3, null, null, null]],
  ] as const)("%s: highest first, ties in board order, no score last, done left out", (mode, order, scores) => {
    const rows = prio_order(mode, tasks, DONE);
    expect(rows.map((r) => r.task.id)).toEqual(order);
    expect(rows.map((r) => r.score)).toEqual(scores);
  });

  it("lowering a number reorders", () => {
    const lowered = tasks.map((t) => (t.id === 3 ? { ...t, prio: prio_set(t.prio, "rice", "r", 10) } : t));
    expect(prio_order("rice", lowered, DONE).map((r) => r.task.id)).toEqual([1, 4, 3, 2, 5, 7]);
  });
});

describe("editing one member", () => {
  it.each([
    ["keeps the other members and methods", p({ rice: { r: 1, i: 2 }, moscow: "must", x: 1 }), "rice", "i", 3, p({ rice: { r: 1, i: 3 }, moscow: "must", x: 1 })],
    ["starts an object from nothing", null, "ice", "c", 7, p({ ice: { c: 7 } })],
    ["starts over from a text that is not an object", "[1]", "rice", "r", 10, p({ rice: { r: 10 } })],
    ["clearing the last member leaves no score", p({ ice: { c: 7 } }), "ice", "c", null, null],
    ["MoSCoW sets the class", p({ rice: { r: 1 } }), "moscow", null, "should", p({ rice: { r: 1 }, moscow: "should" })],
    ["MoSCoW cleared", p({ moscow: "must" }), "moscow", null, "", null],
  ] as const)("%s", (_, text, mode, key, value, out) => {
    expect(prio_set(text, mode, key, value)).toBe(out);
  });

  it.each([
    [80, "80"],
    [2.5, "2,50"],
    [1234, "1.234"],
  ])("score %d reads %s", (n, s) => {
    expect(score_text(n)).toBe(s);
  });
});
