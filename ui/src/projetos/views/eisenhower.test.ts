import { describe, expect, it } from "vitest";
import { matrix_drop, matrix_group } from "./eisenhower";
import { DONE, ids, task } from "./fixtures";

describe("quadrants and the tray", () => {
  it("groups the open tasks; no quadrant goes to the tray; done tasks are left out", () => {
    const m = matrix_group(
      [task(1, { quadrant: 2 }), task(2), task(3, { quadrant: 1 }), task(4, { quadrant: 2, columnId: 3 }), task(5, { quadrant: 4 }), task(6, { columnId: null }), task(7, { quadrant: 2 })],
      DONE,
    );
    expect(m.lists.map(ids)).toEqual([[2, 6], [3], [1, 7], [], [5]]);
  });

  it.each([
    ["tray to Agendar", null, 2, 2],
    ["quadrant to the tray", 3, "tray", null],
    ["a drop outside the matrix returns to the tray", 1, null, null],
    ["a drop on its own quadrant saves nothing", 4, 4, undefined],
    ["the tray dropped outside saves nothing", null, null, undefined],
  ] as const)("%s", (_, from, over, result) => {
    expect(matrix_drop(task(1, { quadrant: from }), over)).toBe(result);
  });
});
