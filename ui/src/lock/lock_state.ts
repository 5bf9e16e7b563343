import { command_call } from "../bridge/command";
import { holder_new, useHolder } from "../store/holder";

/** The app-lock status as `sec_status` answers it; the frame reads `enabled`, `locked`, `idleMin`. */
export interface LockStatus {
  enabled: boolean;
  locked: boolean;
  idleMin?: number | null;
  stage?: string;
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
