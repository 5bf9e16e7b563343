import { useSyncExternalStore } from "react";

/**
 * A page-wide holder of one record. `set` replaces the record whole and then calls every
 * subscriber synchronously, in the order in which they subscribed. A subscriber added or removed
 * during a notification takes effect from the next one.
 */
export interface Holder<T> {
  get(): T;
  set(next: T): void;
  /** Answers the function that unsubscribes. */
  subscribe(listener: (value: T) => void): () => void;
}

export function holder_new<T>(initial: T): Holder<T> {
  let value = initial;
  let listeners: Array<(value: T) => void> = [];
  return {
    get: () => value,
    set(next) {
      value = next;
      for (const l of listeners.slice()) l(next);
    },
    subscribe(listener) {
      const entry = (v: T) => listener(v);
      listeners = [...listeners, entry];
      return () => {
        listeners = listeners.filter((x) => x !== entry);
      };
    },
  };
}

/** The holder's current record in a component; re-renders only when the record is a new one. */
export function useHolder<T>(h: Holder<T>): T {
  return useSyncExternalStore(h.subscribe, h.get, h.get);
}
