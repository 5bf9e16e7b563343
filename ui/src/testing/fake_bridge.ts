// A scripted stand-in for the shell's bridge: each command answers through a handler, and every
// call is recorded in order. A command with no handler fails the test that sent it (see
// `unscripted_check`), so a misspelt command name cannot pass as an ordinary refusal.
import type { ShellBridge } from "../bridge/shell";

let unscripted: string[] = [];

/** Fails with the commands sent since the last check that no handler answered, and forgets them. */
export function unscripted_check(): void {
  const sent = unscripted;
  unscripted = [];
  if (sent.length > 0) throw new Error(`comando sem resposta no teste: ${[...new Set(sent)].join(", ")}`);
}

export type Handler = (args: Record<string, unknown>) => unknown | Promise<unknown>;

export interface FakeBridge {
  calls: Array<{ cmd: string; args: Record<string, unknown> }>;
  names(): string[];
  /** Emits a back-end event to the page's listeners. */
  emit(event: string, payload?: unknown): void;
}

/** Resolves with the value. */
export const answer = (value: unknown): Handler => () => value;
/** Rejects with the value, as the shell delivers a failed command. */
export const refuse = (value: unknown): Handler => () => Promise.reject(value);

export function bridge_install(handlers: Record<string, Handler>, extra: Partial<ShellBridge> = {}): FakeBridge {
  const calls: FakeBridge["calls"] = [];
  const listeners = new Map<string, Array<(p: unknown) => void>>();
  window.__QUORVELLE__ = {
    invoke(cmd, args) {
      calls.push({ cmd, args });
      const h = handlers[cmd];
      if (!h) {
        unscripted.push(cmd);
        return Promise.reject(`comando sem resposta no teste: ${cmd}`);
      }
      try {
        return Promise.resolve(h(args));
      } catch (e) {
        return Promise.reject(e);
      }
    },
    listen(event, handler) {
      listeners.set(event, [...(listeners.get(event) ?? []), handler]);
      return () => listeners.set(event, (listeners.get(event) ?? []).filter((h) => h !== handler));
    },
    ...extra,
  };
  return {
    calls,
    names: () => calls.map((c) => c.cmd),
    emit(event, payload = null) {
      for (const h of listeners.get(event) ?? []) h(payload);
    },
  };
}

export function bridge_remove(): void {
  delete window.__QUORVELLE__;
}

/** Lets every pending promise callback run. */
export async function settle(rounds = 10): Promise<void> {
  for (let i = 0; i < rounds; i++) await Promise.resolve();
}

/** A promise with its resolve and reject at hand, for answers that arrive when a test says. */
export function deferred<T = unknown>() {
  let resolve!: (v: T) => void;
  let reject!: (e: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}
