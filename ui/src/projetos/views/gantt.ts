// Schedule logic: bars from the planned start to the due day, milestones, the lines between a task
// and the tasks it waits for, and the marks of a task planned to start before those have finished.
import type { Task } from "../task";
import type { GanttPlan } from "./api";
import { day_add, day_distance, days_between } from "../../kit/days";

export const DAY_W = 28;
export const ROW_H = 34;

/** The day a task's bar starts: its planned start, else its due day; null without either. */
function begin_of(due: string | null, start: string | undefined): string | null {
  if (start !== undefined) return due !== null && start > due ? due : start;
  return due;
}

/**
 * The tasks that wait for a task whose due day is on or after their own start (the planned start,
 * else the due day): they would begin before what they wait for has finished. Prerequisites
 * without a due day, and waiting tasks with neither day, mark nothing.
 */
export function gantt_conflicts(
  tasks: readonly Pick<Task, "id" | "due">[],
  plan: GanttPlan,
): Set<number> {
  const due = new Map<number, string | null>();
  for (const t of tasks) if (t.id !== null) due.set(t.id, t.due);
  const starts = new Map<number, string>(plan.starts);
  const out = new Set<number>();
  for (const [waiting, on] of plan.deps) {
    const before = due.get(on);
    if (before === undefined || before === null) continue;
    const own = due.get(waiting);
    const begin = begin_of(own === undefined ? null : own, starts.get(waiting));
    if (begin !== null && begin <= before) out.add(waiting);
  }
  return out;
}

export interface GanttBar {
  task: Task;
  row: number;
  from: string;
  to: string;
  x: number;
  width: number;
  /** The planned start was set (a bar without one is the due day alone). */
  started: boolean;
  milestone: boolean;
  conflict: boolean;
}

export interface GanttLine {
  waiting: number;
  on: number;
  path: string;
  conflict: boolean;
  /** The lower of its two bars' rows: the line is drawn once the rows up to it are. */
  last: number;
}

export interface GanttLayout {
  from: string;
  days: number;
  width: number;
  height: number;
  bars: GanttBar[];
  lines: GanttLine[];
  /** Tasks without a due day: no bar, listed apart. */
  undated: Task[];
}

/** Bars in task order, one row each; the days run from two before the first bar to two after the last. */
export function gantt_layout(tasks: readonly Task[], plan: GanttPlan): GanttLayout {
  const starts = new Map<number, string>(plan.starts);
  const conflicts = gantt_conflicts(tasks, plan);
  const dated: Array<{ task: Task; from: string; to: string; started: boolean }> = [];
  const undated: Task[] = [];
  for (const t of tasks) {
    if (t.due === null) {
      undated.push(t);
      continue;
    }
    const s = t.id === null ? undefined : starts.get(t.id);
    dated.push({ task: t, from: begin_of(t.due, s) ?? t.due, to: t.due, started: s !== undefined });
  }
  if (dated.length === 0) return { from: "", days: 0, width: 0, height: 0, bars: [], lines: [], undated };
  let lo = dated[0].from;
  let hi = dated[0].to;
  for (const d of dated) {
    if (d.from < lo) lo = d.from;
    if (d.to > hi) hi = d.to;
  }
  const from = day_add(lo, -2);
  const days = day_distance(from, hi) + 3;
  // Thousands of bars share a few hundred days: each day is counted from `from` once, and a
  // distance between two days is the difference of their counts.
  const counted = new Map<string, number | null>();
  const offset = (day: string): number | null => {
    let n = counted.get(day);
    if (n === undefined) {
      n = days_between(from, day);
      counted.set(day, n);
    }
    return n;
  };
  const distance = (a: string, b: string): number => {
    const x = offset(a);
    const y = offset(b);
    return x === null || y === null ? day_distance(a, b) : y - x;
  };
  const bars: GanttBar[] = dated.map((d, row) => ({
    task: d.task,
    from: d.from,
    to: d.to,
    started: d.started,
    row,
    x: (offset(d.from) ?? 0) * DAY_W,
    width: (distance(d.from, d.to) + 1) * DAY_W,
    milestone: d.task.milestone,
    conflict: d.task.id !== null && conflicts.has(d.task.id),
  }));
  const by = new Map<number, GanttBar>();
  for (const b of bars) if (b.task.id !== null) by.set(b.task.id, b);
  const lines: GanttLine[] = [];
  for (const [waiting, on] of plan.deps) {
    const a = by.get(on);
    const b = by.get(waiting);
    if (!a || !b) continue;
    const x1 = a.x + a.width;
    const y1 = a.row * ROW_H + ROW_H / 2;
    const x2 = b.x;
    const y2 = b.row * ROW_H + ROW_H / 2;
    const bend = x1 + 8;
    lines.push({ waiting, on, path: `M${x1},${y1} H${bend} V${y2} H${x2}`, conflict: conflicts.has(waiting), last: Math.max(a.row, b.row) });
  }
  return { from, days, width: days * DAY_W, height: bars.length * ROW_H, bars, lines, undated };
}

/** What a task waits for and what waits for it, by id. */
export function deps_of(plan: GanttPlan, id: number): { on: number[]; waitedBy: number[] } {
  return {
    on: plan.deps.filter(([w]) => w === id).map(([, o]) => o),
    waitedBy: plan.deps.filter(([, o]) => o === id).map(([w]) => w),
  };
}

/** One change "Empurrar" makes: the task's new planned start and, when it had to move, its new due day. */
export interface GanttPush {
  id: number;
  start: string;
  due: string | null;
}

/**
 * "Empurrar" on a task: when it would begin on or before the latest due day of the tasks it waits
 * for, its planned start moves to the day after; a due day that would then fall before the start
 * moves with it, keeping the bar's length. Then the same for the tasks that wait on it, in turn.
 * Answers the changes in the order they are to be written; nothing when the task has no conflict.
 */
export function gantt_push(tasks: readonly Pick<Task, "id" | "due">[], plan: GanttPlan, id: number): GanttPush[] {
  const due = new Map<number, string | null>();
  for (const t of tasks) if (t.id !== null) due.set(t.id, t.due);
  const starts = new Map<number, string>(plan.starts);
  const moves = new Map<number, GanttPush>();
  const queue = [id];
  // Dependencies should form no circle; a bound on the passes keeps a bad one from looping.
  let passes = (tasks.length + 1) * (plan.deps.length + 1);
  while (queue.length > 0 && passes-- > 0) {
    const x = queue.shift() as number;
    let latest: string | null = null;
    for (const [w, on] of plan.deps) {
      const d = w === x ? due.get(on) : undefined;
      if (d !== undefined && d !== null && (latest === null || d > latest)) latest = d;
    }
    if (latest === null) continue;
    const own = due.get(x) ?? null;
    const begin = begin_of(own, starts.get(x));
    if (begin === null || begin > latest) continue;
    const start = day_add(latest, 1);
    starts.set(x, start);
    let moved: string | null = null;
    if (own !== null && own < start) {
      moved = day_add(start, day_distance(begin, own));
      due.set(x, moved);
    }
    const before = moves.get(x);
    moves.delete(x);
    moves.set(x, { id: x, start, due: moved ?? before?.due ?? null });
    for (const [w, on] of plan.deps) if (on === x) queue.push(w);
  }
  return [...moves.values()];
}
