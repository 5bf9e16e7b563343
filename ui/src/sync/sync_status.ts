// The page's one reader of `sync_status`. The sidebar, the frame's watcher and the settings cards
// all show the same answer, so they share it: one read when the first of them mounts, one per
// interval while any is mounted (every minute, every 30 s while the sync card asks for it), and
// one on each `quorvelle:sync`, however many are listening.
import { useEffect, useState } from "react";
import { command_call } from "../bridge/command";
import { page_event_listen } from "../events/page_events";

export const SYNC_POLL_MS = 60_000;

type Listener = (answer: unknown) => void;

const listeners = new Map<Listener, number>();
let last: unknown = null;
let inflight: Promise<unknown> | null = null;
let queued: Promise<unknown> | null = null;
let stop_event: (() => void) | null = null;
let timer: number | undefined;
let timer_period = 0;

function read_now(): Promise<unknown> {
  const p = command_call<unknown>("sync_status").then((answer) => {
    // An answer that arrives after everyone left is not kept for whoever comes next.
    if (listeners.size > 0) last = answer;
    for (const l of [...listeners.keys()]) l(answer);
    return answer;
  });
  inflight = p.finally(() => {
    inflight = null;
  });
  return inflight;
}

/**
 * Asks `sync_status` and tells every subscriber the answer. While a read is on its way, a second
 * call shares one more read that starts when it ends (the first may have left before a change),
 * and any further calls share that one. A failed read rejects and keeps the last answer.
 */
export function sync_status_refresh(): Promise<unknown> {
  if (!inflight) return read_now();
  queued ??= inflight
    .catch(() => undefined)
    .then(() => {
      queued = null;
      return read_now();
    });
  return queued;
}

/** The read on its way when there is one, else a new read: for a caller that needs an answer, not a newer one. */
export function sync_status_ask(): Promise<unknown> {
  return queued ?? inflight ?? read_now();
}

/** The last answer, or null before the first and while nobody listens. */
export function sync_status_last(): unknown {
  return last;
}

/**
 * Subscribes `listener` to every answer, starting with the last one when there is one; it asks
 * for a read at least every `every` ms (the shortest wish of all subscribers is the interval).
 * The first subscriber starts the page event and a read; the last one to leave stops them and
 * forgets the answer.
 */
export function sync_status_subscribe(listener: Listener, every: number = SYNC_POLL_MS): () => void {
  listeners.set(listener, every);
  if (last !== null) listener(last);
  if (!stop_event) {
    stop_event = page_event_listen("quorvelle:sync", poll);
    poll();
  }
  timer_set();
  return () => {
    listeners.delete(listener);
    timer_set();
    if (listeners.size > 0 || !stop_event) return;
    stop_event();
    stop_event = null;
    last = null;
  };
}

function poll() {
  void sync_status_refresh().catch(() => {});
}

// One interval for all subscribers, at the shortest period any of them asked for.
function timer_set() {
  const period = listeners.size === 0 ? 0 : Math.min(...listeners.values());
  if (period === timer_period) return;
  window.clearInterval(timer);
  timer_period = period;
  timer = period > 0 ? window.setInterval(poll, period) : undefined;
}

/** The last `sync_status` answer as it came (null before the first), shared with every other user. */
export function useSyncStatus(): unknown {
  const [answer, setAnswer] = useState<unknown>(sync_status_last);
  useEffect(() => {
    return sync_status_subscribe(setAnswer);
  }, []);
  return answer;
}
