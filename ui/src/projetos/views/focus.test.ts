import { describe, expect, it } from "vitest";
import { DONE, ids, task } from "./fixtures";
import { focus_assign, focus_free_slot, focus_layout, focus_places } from "./focus";

const TODAY = "2025-03-10";

describe("places by rule", () => {
  it.each([
    ["mit3", 3, [null, null, null]],
    ["ivy", 6, [null, null, null, null, null, null]],
    ["135", 9, ["big", "medium", "medium", "medium", "small", "small", "small", "small", "small"]],
    ["an unknown rule reads as mit3", 3, [null, null, null]],
  ])("%s", (rule, n, sizes) => {
    const p = focus_places(rule);
    expect(p).toHaveLength(n);
    expect(p.map((x) => x.slot)).toEqual([...Array(n).keys()]);
    expect(p.map((x) => x.size)).toEqual(sizes);
  });
});

describe("today's list and the candidates", () => {
  const tasks = [
    task(1, { focusDay: TODAY, focusSlot: 2 }),
    task(2, { focusDay: TODAY, focusSlot: 0, columnId: 3 }),
    task(3, { focusDay: "2025-03-09", focusSlot: 1 }),
    task(4),
    task(5, { columnId: 4 }),
    task(6, { focusDay: TODAY, focusSlot: 5 }),
    task(7, { columnId: null }),
  ];

  it.each([
    ["mit3", [2, null, 1], [3, 4, 6, 7]],
    ["ivy", [2, null, 1, null, null, 6], [3, 4, 7]],
    ["135", [2, null, 1, null, null, 6, null, null, null], [3, 4, 7]],
  ])("%s lays the day out by slot", (rule, held, candidates) => {
    const l = focus_layout(rule, tasks, DONE, TODAY);
    expect(l.places.map((p) => p.task?.id ?? null)).toEqual(held);
    expect(ids(l.candidates)).toEqual(candidates);
  });

  it("a done task keeps its place, struck, and is never a candidate", () => {
    const l = focus_layout("mit3", tasks, DONE, TODAY);
    expect(l.places[0].done).toBe(true);
    expect(ids(l.candidates)).not.toContain(5);
    expect(ids(l.candidates)).not.toContain(2);
  });

  it.each([
    ["ivy: the first unfinished place is current", "ivy", [false, false, true, false, false, false]],
    ["mit3 has no current place", "mit3", [false, false, false]],
  ])("%s", (_, rule, current) => {
    expect(focus_layout(rule, tasks, DONE, TODAY).places.map((p) => p.current)).toEqual(current);
  });

  it("ivy with everything done has no current place", () => {
    const l = focus_layout("ivy", [task(1, { focusDay: TODAY, focusSlot: 0, columnId: 3 })], DONE, TODAY);
    expect(l.places.some((p) => p.current)).toBe(false);
  });

  it("finds the first free place, or none", () => {
    expect(focus_free_slot(focus_layout("mit3", tasks, DONE, TODAY).places)).toBe(1);
    const full = [0, 1, 2].map((s) => task(10 + s, { focusDay: TODAY, focusSlot: s }));
    expect(focus_free_slot(focus_layout("mit3", full, DONE, TODAY).places)).toBeNull();
  });

  it("placing sets both members, taking out clears both", () => {
    const t = task(4, { quadrant: 2 });
    expect(focus_assign(t, TODAY, 1)).toMatchObject({ focusDay: TODAY, focusSlot: 1, quadrant: 2 });
    expect(focus_assign(focus_assign(t, TODAY, 1), TODAY, null)).toMatchObject({ focusDay: null, focusSlot: null, quadrant: 2 });
  });
});
