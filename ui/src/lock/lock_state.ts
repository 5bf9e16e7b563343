import { command_call } from "../bridge/command";
import { holder_new, useHolder } from "../store/holder";

/** The app-lock status as `sec_status` answers it; the frame reads `enabled`, `locked`, `idleMin`. */
export interface LockStatus {
  enabled: boolean;
  locked: boolean;
  idleMin?: number | null;
  stage?: string;
  /** Automatic cloud backups are on: the lock screen says they go on meanwhile. */
  cloudBackup?: boolean;
  [member: string]: unknown;
}

/** The last app-lock status, or nothing before the first answer. */
export const LockState = holder_new<LockStatus | null>(null);

export function useLockState(): LockStatus | null {
  return useHolder(LockState);
}

/** Asks `sec_status`, keeps the answer in `LockState` and completes with it. */
export async function lock_refresh(): Promise<LockStatus> {
  const s = await command_call<LockStatus>("sec_status");
  LockState.set(s);
  return s;
}

// The first status question, when the page asked it before its first render.
let early: Promise<LockStatus> | null = null;

/** Asks the first status before the page renders, so that the answer is on its way meanwhile. */
export function lock_ask_early(): void {
  early = lock_refresh();
  early.catch(() => {});
}

/** The gate's first question: the one asked early when there is one (taken once), else a new one. */
export function lock_first(): Promise<LockStatus> {
  const asked = early ?? lock_refresh();
  early = null;
  return asked;
}

/** Calls an app-lock command whose result is the new status; a failure leaves `LockState` alone. */
export async function lock_call(name: string, args: Record<string, unknown> = {}): Promise<LockStatus> {
  const s = await command_call<LockStatus>(name, args);
  LockState.set(s);
  return s;
}

/** Why the app was locked: the sidebar's button, the lock shortcut, or the idle check. */
export type LockReason = "botao" | "atalho" | "parado";

export function lock_now(reason: LockReason = "botao"): Promise<LockStatus> {
  return lock_call("sec_lock", { reason });
}
