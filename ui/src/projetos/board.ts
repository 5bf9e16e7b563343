// Board logic of the projects screen: columns with their tasks, WIP marks, drop positions and the
// list order. Plain functions over the records `board_get` answers.
import type { Column, Task } from "./task";

export interface ColumnGroup {
  column: Column;
  tasks: Task[];
  /** "n/limit" when the column has a limit, else "n". */
  count: string;
  /** Not done and holding more tasks than its limit. */
  over: boolean;
}

/** A column is marked when it is not done and holds more tasks than its limit; it never refuses one. */
export function wip_over(column: Column, count: number): boolean {
  return !column.done && column.wip !== null && column.wip > 0 && count > column.wip;
}

export function count_text(column: Column, count: number): string {
  return column.wip !== null && column.wip > 0 ? `${count}/${column.wip}` : String(count);
}

/**
 * The board's columns in their order (the back end answers them by `ord`), each with its tasks by
 * `ord`. Tasks of no listed column land in the first column, where the next save would put them.
 */
export function board_group(columns: readonly Column[], tasks: readonly Task[]): ColumnGroup[] {
  const index = new Map<number, number>();
  const lists: Task[][] = columns.map(() => []);
  columns.forEach((c, i) => c.id !== null && index.set(c.id, i));
  for (const t of tasks) {
    const i = t.columnId === null ? undefined : index.get(t.columnId);
    if (i !== undefined) lists[i].push(t);
    else if (lists.length > 0) lists[0].push(t);
  }
  return columns.map((column, i) => {
    const list = lists[i];
    if (!sorted_by_ord(list)) list.sort((a, b) => a.ord - b.ord);
    return { column, tasks: list, count: count_text(column, list.length), over: wip_over(column, list.length) };
  });
}

function sorted_by_ord(list: readonly Task[]): boolean {
  for (let i = 1; i < list.length; i++) if (list[i - 1].ord > list[i].ord) return false;
  return true;
}

/** Every task in column order, then `ord`; tasks of no listed column at the end. */
export function list_order(columns: readonly Column[], tasks: readonly Task[]): Task[] {
  const rank = new Map<number, number>();
  columns.forEach((c, i) => c.id !== null && rank.set(c.id, i));
  const none = columns.length;
  const r = (t: Task) => (t.columnId === null ? none : (rank.get(t.columnId) ?? none));
  return tasks
    .map((t, i) => ({ t, c: r(t), i }))
    .sort((a, b) => a.c - b.c || a.t.ord - b.t.ord || a.i - b.i)
    .map((x) => x.t);
}

/**
 * The position of a task put at `index` of a column whose other tasks are `others` (by `ord`,
 * without the moved task): the mean of its two neighbours, the last + 1 at the end, the first − 1
 * at the top, 1 in an empty column.
 */
export function drop_ord(others: readonly Task[], index: number): number {
  if (others.length === 0) return 1;
  if (index <= 0) return others[0].ord - 1;
  if (index >= others.length) return others[others.length - 1].ord + 1;
  return (others[index - 1].ord + others[index].ord) / 2;
}

/** Where a drag ended: over a card or over a column's empty space. */
export type DropTarget = { kind: "task"; id: number } | { kind: "column"; id: number };

export interface DropPlace {
  columnId: number;
  ord: number;
}

/**
 * The column and position for dropping task `activeId` on `target`, or null when the task stays
 * where it is. Over a card of its own column the task takes that card's place (moving down puts it
 * after the card, moving up before it); over a card of another column it goes before that card;
 * over a column it goes to the end.
 */
export function drop_place(groups: readonly ColumnGroup[], activeId: number, target: DropTarget): DropPlace | null {
  const from = groups.find((g) => g.tasks.some((t) => t.id === activeId));
  if (!from) return null;
  const fromIndex = from.tasks.findIndex((t) => t.id === activeId);
  let to: ColumnGroup | undefined;
  let index: number;
  if (target.kind === "column") {
    to = groups.find((g) => g.column.id === target.id);
    if (!to) return null;
    const others = to.tasks.filter((t) => t.id !== activeId);
    if (to === from && fromIndex === from.tasks.length - 1) return null;
    index = others.length;
    return { columnId: target.id, ord: drop_ord(others, index) };
  }
  if (target.id === activeId) return null;
  to = groups.find((g) => g.tasks.some((t) => t.id === target.id));
  if (!to || to.column.id === null) return null;
  const overIndex = to.tasks.findIndex((t) => t.id === target.id);
  const others = to.tasks.filter((t) => t.id !== activeId);
  // Without the moved card, the index of the card it was dropped on is the new place in both
  // cases: in its own column moving down lands after that card and moving up before it.
  index = overIndex;
  return { columnId: to.column.id, ord: drop_ord(others, index) };
}
