// The page-wide running-timer store: the time entry whose timer runs, or nothing. The sidebar's
// timer card, the layout's timer shortcut and the hours screen share it.
import { useSyncExternalStore } from "react";
import { command_call } from "../bridge/command";
import { page_event_send } from "../events/page_events";
import { holder_new } from "../store/holder";
import type { Entry } from "./types";

/** The entry whose timer runs: it always has its id and its start time. */
export type RunningEntry = Entry & { id: number; runningSince: string };

const holder = holder_new<RunningEntry | null>(null);
let first_load_started = false;

function first_load(): void {
  if (first_load_started) return;
  first_load_started = true;
  void timer_reload();
}

/** The local date and time as "AAAA-MM-DDTHH:MM:SS". */
export function local_now_text(now: Date = new Date()): string {
  const two = (n: number) => String(n).padStart(2, "0");
  return `${now.getFullYear()}-${two(now.getMonth() + 1)}-${two(now.getDate())}T${two(now.getHours())}:${two(now.getMinutes())}:${two(now.getSeconds())}`;
}

/** Asks `hours_running`; its answer, or nothing when it fails, replaces the held entry. */
export async function timer_reload(): Promise<void> {
  first_load_started = true;
  let entry: RunningEntry | null = null;
  try {
    const r = await command_call<RunningEntry | null>("hours_running");
    entry = r && typeof r === "object" ? r : null;
  } catch {
    entry = null;
  }
  holder.set(entry);
  page_event_send("quorvelle:timer-changed");
}

/** Starts a timer for `entry`; a failing command is passed on and nothing is reloaded. */
export async function timer_start(entry: Entry): Promise<void> {
  await command_call("hours_start", { entry, now: local_now_text() });
  await timer_reload();
}

/** Said after a stop that booked nothing, the computer's clock standing behind the timer's start. */
export const TIMER_STOPPED_UNTIMED =
  "O cronômetro parou sem registrar minutos: o relógio do computador está antes do início dele. Digite a duração desse registro à mão.";

/** What the page says about what `hours_stop` answered: nothing when the stop booked its minutes. */
export function timer_stop_note(stopped: Entry | null): string | null {
  return stopped && stopped.source === "timer" && stopped.minutes === 0 ? TIMER_STOPPED_UNTIMED : null;
}

/** Stops the running timer and answers what `hours_stop` answered. */
export async function timer_stop(): Promise<Entry | null> {
  const r = await command_call<Entry | null>("hours_stop", { now: local_now_text() });
  await timer_reload();
  return r;
}

export const RunningTimer = {
  /** The running entry; the first read anywhere in the page starts the first load. */
  get(): RunningEntry | null {
    first_load();
    return holder.get();
  },
  subscribe(listener: (v: RunningEntry | null) => void): () => void {
    first_load();
    return holder.subscribe(listener);
  },
};

export function useRunningTimer(): RunningEntry | null {
  return useSyncExternalStore(RunningTimer.subscribe, RunningTimer.get, RunningTimer.get);
}

/** Whole seconds from a local "AAAA-MM-DDTHH:MM:SS" to `now`, never below 0; 0 when unreadable. */
export function running_seconds(since: string | null | undefined, now: Date = new Date()): number {
  const m = /^(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2})(?::(\d{2}))?/.exec(since ?? "");
  const start = m ? new Date(+m[1], +m[2] - 1, +m[3], +m[4], +m[5], +(m[6] ?? 0)).getTime() : NaN;
  return Number.isNaN(start) ? 0 : Math.max(0, Math.floor((now.getTime() - start) / 1000));
}

/** Whole seconds from `since` to `now`, never below 0, as "HH:MM:SS". */
export function elapsed_text(since: string, now: Date = new Date()): string {
  const secs = running_seconds(since, now);
  const two = (n: number) => String(n).padStart(2, "0");
  return `${two(Math.floor(secs / 3600))}:${two(Math.floor((secs % 3600) / 60))}:${two(secs % 60)}`;
}
