import { describe, expect, it } from "vitest";
import { done_columns, done_move, first_open_column } from "./columns";
import { COLUMNS, col, task } from "./fixtures";

describe("done and undone moves", () => {
  const tasks = [task(1, { columnId: 3, ord: 4 }), task(2, { columnId: 3, ord: 9 }), task(3, { columnId: 1, ord: 2 })];
  it.each([
    ["done goes to the end of the first done column", COLUMNS, true, { columnId: 3, ord: 10 }],
    ["undone goes to the end of the first open column", COLUMNS, false, { columnId: 1, ord: 3 }],
    ["an empty target column starts at 1", [col(5, "Feito", true), col(1, "A fazer")], true, { columnId: 5, ord: 1 }],
    ["a board without a done column cannot mark done", [col(1, "A fazer")], true, null],
  ])("%s", (_, columns, done, place) => {
    expect(done_move(columns, tasks, done)).toEqual(place);
  });

  it("knows the done columns and the first open one", () => {
    expect([...done_columns(COLUMNS)]).toEqual([3, 4]);
    expect(first_open_column([col(3, "Feito", true), col(7, "Ideias")])).toBe(7);
    expect(first_open_column([col(3, "Feito", true)])).toBeNull();
  });
});
