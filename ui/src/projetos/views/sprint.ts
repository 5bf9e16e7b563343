// Sprint logic: points of a sprint, the daily chart of remaining points, the closing report and
// the retrospective as stored. Plain functions over `sprints_list` and `board_get`.
import type { Column, Task } from "../task";
import type { Sprint } from "./api";
import { day_add, day_distance } from "../../kit/days";
import { local_day } from "./days";

export const OUTCOMES: ReadonlyArray<{ id: "hit" | "partial" | "miss"; label: string }> = [
  { id: "hit", label: "Meta atingida" },
  { id: "partial", label: "Meta atingida em parte" },
  { id: "miss", label: "Meta não atingida" },
];

export function outcome_label(outcome: string | null): string {
  return OUTCOMES.find((o) => o.id === outcome)?.label ?? "Sem resultado marcado";
}

/** The ids of the done columns of a board. */
export function done_columns(columns: readonly Column[]): Set<number> {
  const out = new Set<number>();
  for (const c of columns) if (c.done && c.id !== null) out.add(c.id);
  return out;
}

export function is_done(task: Task, done: ReadonlySet<number>): boolean {
  return task.columnId !== null && done.has(task.columnId);
}

/** The project's open sprint (at most one), or null. */
export function open_sprint(sprints: readonly Sprint[]): Sprint | null {
  return sprints.find((s) => s.closedAt === null) ?? null;
}

/** Closed sprints, the latest closing first. */
export function closed_sprints(sprints: readonly Sprint[]): Sprint[] {
  return sprints.filter((s) => s.closedAt !== null).reverse();
}

/** Planned and done points of a sprint's tasks; a task without points counts 0. */
export function sprint_points(tasks: readonly Task[], sprintId: number, done: ReadonlySet<number>): { planned: number; done: number } {
  let planned = 0;
  let got = 0;
  for (const t of tasks) {
    if (t.sprintId !== sprintId) continue;
    const p = t.points ?? 0;
    planned += p;
    if (is_done(t, done)) got += p;
  }
  return { planned, done: got };
}

export interface BurnDay {
  day: string;
  /** Points not yet finished at the end of the day. */
  remaining: number;
  /** The straight line from all points on the first day to none on the last. */
  ideal: number;
}

/**
 * Remaining points for each day of the sprint: all its points, less those of the tasks finished on
 * or before that day (a task counts from the local day of its `doneAt`; one without points counts 0).
 * A sprint whose last day comes before its first has no days.
 */
export function burndown(sprint: Pick<Sprint, "id" | "startDay" | "endDay">, tasks: readonly Task[]): BurnDay[] {
  const n = day_distance(sprint.startDay, sprint.endDay) + 1;
  if (!(n > 0)) return [];
  // Points finished on each day index; done before the start counts on the first day, after the end never.
  const finished = new Float64Array(n);
  let planned = 0;
  // The date library counts each distinct day once; a sprint's tasks end on few days.
  const index = new Map<string, number>();
  for (const t of tasks) {
    if (t.sprintId !== sprint.id) continue;
    const p = t.points ?? 0;
    planned += p;
    if (t.doneAt === null || p === 0) continue;
    const day = local_day(t.doneAt);
    let i = index.get(day);
    if (i === undefined) index.set(day, (i = day_distance(sprint.startDay, day)));
    if (i < n) finished[Math.max(0, i)] += p;
  }
  const out: BurnDay[] = new Array(n);
  let left = planned;
  for (let i = 0; i < n; i++) {
    left -= finished[i];
    out[i] = { day: day_add(sprint.startDay, i), remaining: left, ideal: n === 1 ? 0 : planned - (planned * i) / (n - 1) };
  }
  return out;
}

/** The stored closing report; null when the text is not one. */
export interface SprintReport {
  delivered: string[];
  done: number;
  krs: string[];
  planned: number;
  returned: string[];
}

function strings(v: unknown): string[] {
  return Array.isArray(v) ? v.filter((x): x is string => typeof x === "string") : [];
}

export function report_parse(text: string): SprintReport | null {
  try {
    const o = JSON.parse(text) as Record<string, unknown>;
    if (o === null || typeof o !== "object") return null;
    return {
      delivered: strings(o.delivered),
      done: typeof o.done === "number" ? o.done : 0,
      krs: strings(o.krs),
      planned: typeof o.planned === "number" ? o.planned : 0,
      returned: strings(o.returned),
    };
  } catch {
    return null;
  }
}

export interface Retro {
  bom: string;
  melhorar: string;
  acao: string;
}

/** The retrospective as the page sends it. */
export function retro_text(r: Retro): string {
  return JSON.stringify({ bom: r.bom.trim(), melhorar: r.melhorar.trim(), acao: r.acao.trim() });
}

/** A stored retrospective; a text of another form shows whole under "bom". */
export function retro_parse(text: string): Retro {
  try {
    const o = JSON.parse(text) as Record<string, unknown>;
    if (o !== null && typeof o === "object" && !Array.isArray(o)) {
      const s = (v: unknown) => (typeof v === "string" ? v : "");
      return { bom: s(o.bom), melhorar: s(o.melhorar), acao: s(o.acao) };
    }
  } catch {
    // not JSON: shown as it is
  }
  return { bom: text, melhorar: "", acao: "" };
}

/** The open tasks of no sprint, by position. */
export function backlog(tasks: readonly Task[], done: ReadonlySet<number>): Task[] {
  return tasks.filter((t) => t.sprintId === null && !is_done(t, done)).sort((a, b) => a.ord - b.ord);
}

/** Typed points: empty is none; else a whole number from 0 to 100, NaN otherwise. */
export function points_parse(text: string): number | null {
  const t = text.trim();
  if (t === "") return null;
  if (!/^\d+$/.test(t)) return NaN;
  const n = Number(t);
  return n <= 100 ? n : NaN;
}
