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
 * For each task the index of its column in `columns`, or `columns.length` when its column is none
 * or not listed; and how many tasks each of those places gets.
 */
function column_places(columns: readonly Column[], tasks: readonly Task[]): { where: Int32Array; sizes: Int32Array } {
  // A board has a handful of columns: a scan of their ids is cheaper than a map lookup.
  const ids = columns.map((c) => c.id);
  const none = ids.length;
  const where = new Int32Array(tasks.length);
  const sizes = new Int32Array(none + 1);
  for (let k = 0; k < tasks.length; k++) {
    const c = tasks[k].columnId;
    let b = none;
    if (c !== null) {
      for (let i = 0; i < none; i++)
        if (ids[i] === c) {
          b = i;
          break;
        }
    }
    where[k] = b;
    sizes[b]++;
  }
  return { where, sizes };
}

/**
 * The tasks of each column in column order, plus one last list of tasks of no listed column. The
 * back end answers tasks by `ord`, so a list is sorted only when filling it met a position out of
 * order.
 */
function buckets(columns: readonly Column[], tasks: readonly Task[]): Task[][] {
  const { where, sizes } = column_places(columns, tasks);
  const none = columns.length;
  const lists: Task[][] = [];
  for (let i = 0; i <= none; i++) lists.push(new Array<Task>(sizes[i]));
  const fill = new Int32Array(none + 1);
  const last = new Float64Array(none + 1).fill(-Infinity);
  const unsorted = new Uint8Array(none + 1);
  for (let k = 0; k < tasks.length; k++) {
    const t = tasks[k];
    const b = where[k];
    lists[b][fill[b]++] = t;
    if (t.ord < last[b]) unsorted[b] = 1;
    last[b] = t.ord;
  }
  for (let i = 0; i <= none; i++) if (unsorted[i]) lists[i].sort((a, b) => a.ord - b.ord);
  return lists;
}

function sorted_by_ord(list: readonly Task[]): boolean {
  for (let i = 1; i < list.length; i++) if (list[i - 1].ord > list[i].ord) return false;
  return true;
}

/**
 * The board's columns in their order (the back end answers them by `ord`), each with its tasks by
 * `ord`. Tasks of no listed column show in the first column, where the next save would put them.
 */
export function board_group(columns: readonly Column[], tasks: readonly Task[]): ColumnGroup[] {
  if (columns.length === 0) return [];
  const lists = buckets(columns, tasks);
  const stray = lists[columns.length];
  if (stray.length > 0) {
    lists[0] = [...lists[0], ...stray];
    if (!sorted_by_ord(lists[0])) lists[0].sort((a, b) => a.ord - b.ord);
  }
  return columns.map((column, i) => {
    const list = lists[i];
    return { column, tasks: list, count: count_text(column, list.length), over: wip_over(column, list.length) };
  });
}

/** Every task in column order, then `ord` (ties as read); tasks of no listed column at the end. */
export function list_order(columns: readonly Column[], tasks: readonly Task[]): Task[] {
  const { where, sizes } = column_places(columns, tasks);
  const none = columns.length;
  // Each column's tasks go straight to their stretch of the answer.
  const start = new Int32Array(none + 2);
  for (let i = 0; i <= none; i++) start[i + 1] = start[i] + sizes[i];
  const fill = start.slice(0, none + 1);
  const last = new Float64Array(none + 1).fill(-Infinity);
  const unsorted = new Uint8Array(none + 1);
  const out = new Array<Task>(tasks.length);
  for (let k = 0; k < tasks.length; k++) {
    const t = tasks[k];
    const b = where[k];
    out[fill[b]++] = t;
    if (t.ord < last[b]) unsorted[b] = 1;
    last[b] = t.ord;
  }
  for (let i = 0; i <= none; i++) {
    if (!unsorted[i]) continue;
    const part = out.slice(start[i], start[i + 1]).sort((a, b) => a.ord - b.ord);
    for (let j = 0; j < part.length; j++) out[start[i] + j] = part[j];
  }
  return out;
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

/** A column's place across the board on screen, by the key it is dropped on under. */
export interface ColumnSpan {
  key: string;
  left: number;
  right: number;
}

/**
 * The column one step to the right (`step` 1) or to the left (-1) of the column under `x` (else the
 * nearest one), or null past the board's edge: an arrow key moves a lifted card one column, never
 * onto a card of the column it is in.
 */
export function column_step(spans: readonly ColumnSpan[], x: number, step: 1 | -1): ColumnSpan | null {
  const sorted = [...spans].sort((a, b) => a.left - b.left);
  if (sorted.length === 0) return null;
  const gap = (s: ColumnSpan) => (x < s.left ? s.left - x : x > s.right ? x - s.right : 0);
  let at = 0;
  for (let i = 1; i < sorted.length; i++) if (gap(sorted[i]) < gap(sorted[at])) at = i;
  return sorted[at + step] ?? null;
}
