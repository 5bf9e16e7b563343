// What the task-level views share: which tasks are done (their column's flag), and the column and
// position a task gets when one of these views marks it done or undone.
import type { Column, Task } from "../task";

/** The ids of the done columns; a task without a column, or of an unlisted one, is open. */
export function done_columns(columns: readonly Column[]): Set<number> {
  const out = new Set<number>();
  for (const c of columns) if (c.done && c.id !== null) out.add(c.id);
  return out;
}

export function task_is_done(t: Task, done: ReadonlySet<number>): boolean {
  return t.columnId !== null && done.has(t.columnId);
}

/**
 * Where a task goes when marked done (`done` true: the first done column) or undone (the first
 * column that is not done), at the end of that column; null when the board has no such column.
 */
export function done_move(columns: readonly Column[], tasks: readonly Task[], done: boolean): { columnId: number; ord: number } | null {
  const col = columns.find((c) => c.done === done && c.id !== null);
  if (!col || col.id === null) return null;
  let last = 0;
  for (const t of tasks) if (t.columnId === col.id && t.ord > last) last = t.ord;
  return { columnId: col.id, ord: last + 1 };
}

/** The id of the first column that is not done: where a task created by these views is put. */
export function first_open_column(columns: readonly Column[]): number | null {
  return columns.find((c) => !c.done && c.id !== null)?.id ?? null;
}
