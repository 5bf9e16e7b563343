// The GTD lists: inbox, next actions (tasks outside GTD count as next actions), waiting and some
// day, with the next actions' filters by context and by time.
import type { Task } from "../task";
import { days_between } from "../../kit/format";
import { task_is_done } from "./columns";

export type GtdList = "inbox" | "next" | "waiting" | "someday";

export const GTD_LISTS: ReadonlyArray<{ id: GtdList; label: string }> = [
  { id: "inbox", label: "Caixa de entrada" },
  { id: "next", label: "Próximas ações" },
  { id: "waiting", label: "Aguardando" },
  { id: "someday", label: "Algum dia" },
];

export const ENERGIES: ReadonlyArray<{ id: 1 | 2 | 3; label: string }> = [
  { id: 1, label: "Baixa" },
  { id: 2, label: "Média" },
  { id: 3, label: "Alta" },
];

/** The time filter's choices: any, or an estimate up to 15, 30 or 60 minutes. */
export const TIME_LIMITS: ReadonlyArray<{ id: number | null; label: string }> = [
  { id: null, label: "Qualquer tempo" },
  { id: 15, label: "até 15 min" },
  { id: 30, label: "até 30 min" },
  { id: 60, label: "até 60 min" },
];

export function gtd_list_of(t: Task): GtdList {
  const l = t.gtdList;
  return l === "inbox" || l === "waiting" || l === "someday" ? l : "next";
}

export interface GtdFilter {
  /** A stored context (without "@"), or null for every one. */
  context: string | null;
  /** Most minutes of estimate, or null for any; a task without an estimate does not fit a limit. */
  maxMin: number | null;
}

export type GtdLists = Record<GtdList, Task[]>;

/**
 * The open tasks by list, in the order given; the filter narrows the next actions only. `keep`
 * holds tasks marked done here, which stay in place (struck) so that they can be undone.
 */
export function gtd_group(tasks: readonly Task[], done: ReadonlySet<number>, filter: GtdFilter, keep: ReadonlySet<number> = new Set()): GtdLists {
  const out: GtdLists = { inbox: [], next: [], waiting: [], someday: [] };
  for (const t of tasks) {
    if (task_is_done(t, done) && !(t.id !== null && keep.has(t.id))) continue;
    const list = gtd_list_of(t);
    if (list === "next") {
      if (filter.context !== null && t.context !== filter.context) continue;
      if (filter.maxMin !== null && (t.estimateMin === null || t.estimateMin > filter.maxMin)) continue;
    }
    out[list].push(t);
  }
  return out;
}

/** The distinct stored contexts of the open tasks, sorted, for the context filter. */
export function gtd_contexts(tasks: readonly Task[], done: ReadonlySet<number>): string[] {
  const seen = new Set<string>();
  for (const t of tasks) if (t.context !== null && t.context !== "" && !task_is_done(t, done)) seen.add(t.context);
  return [...seen].sort((a, b) => a.localeCompare(b, "pt-BR"));
}

/** A context as typed, the way the back end stores it: trimmed, no leading "@", lower case. */
export function context_normal(typed: string): string | null {
  const t = typed.trim();
  return t === "" ? null : t.replace(/^@+/, "").toLocaleLowerCase("pt-BR");
}

/** The task moved to a list, with what that list asks: whom and since when, or context and energy. */
export function gtd_process(
  t: Task,
  to: GtdList,
  ask: { waitingFor?: string; waitingSince?: string; context?: string; energy?: number | null } = {},
): Task {
  const out: Task = { ...t, gtdList: to };
  if (to === "waiting") {
    out.waitingFor = ask.waitingFor?.trim() ? ask.waitingFor.trim() : null;
    out.waitingSince = ask.waitingSince ?? null;
  }
  if (to === "next") {
    if (ask.context !== undefined) out.context = ask.context.trim() === "" ? null : ask.context;
    if (ask.energy !== undefined) out.energy = ask.energy;
  }
  return out;
}

/** Days a waiting item has waited, from `waitingSince` to today; null without a day. */
export function waiting_days(t: Task, today: string): number | null {
  return t.waitingSince === null ? null : days_between(t.waitingSince, today);
}

/** A week of waiting makes an item worth chasing. */
export const WAITING_CHASE_DAYS = 7;

export function waiting_text(t: Task, today: string): string {
  const days = waiting_days(t, today);
  const who = t.waitingFor ? `Aguardando ${t.waitingFor}` : "Aguardando";
  if (days === null) return who;
  const since = days <= 0 ? "desde hoje" : days === 1 ? "há 1 dia" : `há ${days} dias`;
  return `${who} ${since}${days >= WAITING_CHASE_DAYS ? " · vale cobrar" : ""}`;
}
