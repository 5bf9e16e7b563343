// The page-wide focus countdown of "Foco do dia": one task at a time, 25 minutes, kept while the
// user leaves the screen. On stop, or when the time is up, the whole minutes spent go to the task
// with `task_log_time`.
import { useSyncExternalStore } from "react";
import { error_text } from "../bridge/command";
import { holder_new } from "../store/holder";
import { task_log_time } from "./api";

export const FOCUS_MINUTES = 25;
const FOCUS_MS = FOCUS_MINUTES * 60_000;

export interface FocusRun {
  taskId: number;
  title: string;
  /** When the countdown started, in milliseconds since the epoch. */
  startedAt: number;
}

/** How the last countdown ended: the minutes added to the task, or the refusal. */
export interface FocusLogged {
  taskId: number;
  minutes: number;
  error: string | null;
}

export interface FocusTimerState {
  running: FocusRun | null;
  last: FocusLogged | null;
}

/** The whole minutes spent since `startedAt`, never below 0 nor above the countdown's 25. */
export function focus_minutes(startedAt: number, now: number): number {
  return Math.min(FOCUS_MINUTES, Math.max(0, Math.floor((now - startedAt) / 60_000)));
}

/** The whole seconds left, between 0 and the countdown's 25 minutes (a clock set back shows no more). */
export function focus_left(startedAt: number, now: number): number {
  return Math.min(FOCUS_MS / 1000, Math.max(0, Math.ceil((startedAt + FOCUS_MS - now) / 1000)));
}

/** Seconds as "MM:SS". */
export function countdown_text(seconds: number): string {
  const two = (n: number) => String(n).padStart(2, "0");
  return `${two(Math.floor(seconds / 60))}:${two(seconds % 60)}`;
}

/** What the line under a stopped countdown says. */
export function logged_text(l: FocusLogged): string {
  if (l.error !== null) return l.error;
  if (l.minutes === 0) return "Menos de 1 minuto: nada anotado.";
  return `${l.minutes} min ${l.minutes === 1 ? "anotado" : "anotados"} na tarefa.`;
}

const holder = holder_new<FocusTimerState>({ running: null, last: null });
let end_timer: ReturnType<typeof setTimeout> | null = null;

export const FocusTimer = {
  get: holder.get,
  subscribe: holder.subscribe,
};

export function useFocusTimer(): FocusTimerState {
  return useSyncExternalStore(holder.subscribe, holder.get, holder.get);
}

/** Starts the countdown for a task; refused (false) while another one runs. */
export function focus_start(taskId: number, title: string, now: number = Date.now()): boolean {
  if (holder.get().running !== null) return false;
  holder.set({ running: { taskId, title, startedAt: now }, last: null });
  end_timer = setTimeout(() => void focus_stop(), FOCUS_MS);
  return true;
}

/**
 * Stops the countdown and adds its whole minutes to the task (nothing under one minute). Never
 * fails: a refusal of the back end lands in `last`.
 */
export async function focus_stop(now: number = Date.now()): Promise<void> {
  const run = holder.get().running;
  if (run === null) return;
  if (end_timer !== null) clearTimeout(end_timer);
  end_timer = null;
  const minutes = focus_minutes(run.startedAt, now);
  holder.set({ running: null, last: null });
  let error: string | null = null;
  if (minutes > 0) {
    try {
      await task_log_time(run.taskId, minutes);
    } catch (e) {
      error = error_text(e);
    }
  }
  holder.set({ ...holder.get(), last: { taskId: run.taskId, minutes, error } });
}
