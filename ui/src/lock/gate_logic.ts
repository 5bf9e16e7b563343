import type { LockStatus } from "./lock_state";

/** What the lock gate shows. */
export type GateView = "failed" | "asking" | "locked" | "open";

export function gate_view(status: LockStatus | null, failure: string | null): GateView {
  if (failure !== null) return "failed";
  if (status === null) return "asking";
  return status.enabled && status.locked ? "locked" : "open";
}

/** What the gate starts when the status's `locked` member takes a new value. */
export type GateStart = "workspace_start" | "store_reload" | null;

/**
 * Decides, for a new status, whether the start-up chain (the first time the app is seen open) or
 * a reload of the store (every later time) must start. `previous_locked` is the `locked` value of
 * the last status seen, undefined before the first one; `started` says whether the chain has run.
 */
export function gate_start(previous_locked: boolean | undefined, status: LockStatus, started: boolean): GateStart {
  const locked = status.enabled && status.locked;
  if (previous_locked !== undefined && previous_locked === locked) return null;
  if (locked) return null;
  return started ? "store_reload" : "workspace_start";
}

/** Idle-lock watch settings, or nothing when no watch must run. */
export function idle_minutes(status: LockStatus | null): number | null {
  if (!status || !status.enabled || status.locked) return null;
  const m = typeof status.idleMin === "number" ? status.idleMin : 0;
  return m > 0 ? m : null;
}

/** True when at least `minutes` have passed since the latest activity. */
export function idle_due(last_activity_ms: number, now_ms: number, minutes: number): boolean {
  return now_ms - last_activity_ms >= minutes * 60_000;
}

/** The page events that count as the user's activity for the idle lock. */
export const ACTIVITY_EVENTS = ["mousemove", "mousedown", "keydown", "wheel", "touchstart"] as const;

/** How often the idle check runs. */
export const IDLE_CHECK_MS = 15_000;
