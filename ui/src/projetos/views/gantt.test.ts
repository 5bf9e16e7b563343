import { describe, expect, it } from "vitest";
import type { GanttPlan } from "./api";
import { gantt_conflicts, gantt_push } from "./gantt";

const t = (id: number, due: string | null) => ({ id, due });

describe("gantt_push", () => {
  it.each<[string, ReturnType<typeof t>[], GanttPlan, number, ReturnType<typeof gantt_push>]>([
    [
      "a start on the prerequisite's due day moves to the next day",
      [t(1, "2026-03-04"), t(2, "2026-03-10")],
      { starts: [[2, "2026-03-04"]], deps: [[2, 1]] },
      2,
      [{ id: 2, start: "2026-03-05", due: null }],
    ],
    [
      "the latest of several prerequisites counts",
      [t(1, "2026-03-04"), t(3, "2026-03-07"), t(2, "2026-03-10")],
      { starts: [[2, "2026-03-02"]], deps: [[2, 1], [2, 3]] },
      2,
      [{ id: 2, start: "2026-03-08", due: null }],
    ],
    [
      "a due day that would fall before the new start moves with it, keeping the bar's length",
      [t(4, "2026-03-04"), t(3, "2026-03-03")],
      { starts: [[3, "2026-03-02"]], deps: [[3, 4]] },
      3,
      [{ id: 3, start: "2026-03-05", due: "2026-03-06" }],
    ],
    [
      "a bar without a planned start is its due day alone",
      [t(1, "2026-03-04"), t(2, "2026-03-04")],
      { starts: [], deps: [[2, 1]] },
      2,
      [{ id: 2, start: "2026-03-05", due: "2026-03-05" }],
    ],
    [
      "the tasks that wait on it follow, in turn",
      [t(1, "2026-03-04"), t(2, "2026-03-04"), t(3, "2026-03-05"), t(9, "2026-03-20")],
      { starts: [[2, "2026-03-03"], [3, "2026-03-05"], [9, "2026-03-15"]], deps: [[2, 1], [3, 2], [9, 3]] },
      2,
      [
        { id: 2, start: "2026-03-05", due: "2026-03-06" },
        { id: 3, start: "2026-03-07", due: "2026-03-07" },
      ],
    ],
    ["no conflict, no change", [t(1, "2026-03-04"), t(2, "2026-03-10")], { starts: [[2, "2026-03-05"]], deps: [[2, 1]] }, 2, []],
    ["a prerequisite without a due day holds nothing back", [t(1, null), t(2, "2026-03-10")], { starts: [[2, "2026-03-01"]], deps: [[2, 1]] }, 2, []],
    ["a task with neither day is left alone", [t(1, "2026-03-04"), t(2, null)], { starts: [], deps: [[2, 1]] }, 2, []],
  ])("%s", (_, tasks, plan, id, want) => {
    expect(gantt_push(tasks, plan, id)).toEqual(want);
  });

  it("leaves no conflict behind along the chain", () => {
    const tasks = [t(1, "2026-03-04"), t(2, "2026-03-04"), t(3, "2026-03-05")];
    const plan: GanttPlan = { starts: [[2, "2026-03-03"], [3, "2026-03-05"]], deps: [[2, 1], [3, 2]] };
    const moves = gantt_push(tasks, plan, 2);
    const after_due = new Map(tasks.map((x) => [x.id, x.due]));
    const after_start = new Map(plan.starts);
    for (const m of moves) {
      after_start.set(m.id, m.start);
      if (m.due) after_due.set(m.id, m.due);
    }
    const fixed = tasks.map((x) => ({ id: x.id, due: after_due.get(x.id) ?? null }));
    expect([...gantt_conflicts(fixed, { starts: [...after_start], deps: plan.deps })]).toEqual([]);
  });

  it("ends on a circle of dependencies", () => {
    const tasks = [t(1, "2026-03-04"), t(2, "2026-03-04")];
    const moves = gantt_push(tasks, { starts: [], deps: [[2, 1], [1, 2]] }, 2);
    expect(moves.length).toBeLessThanOrEqual(2);
  });
});
