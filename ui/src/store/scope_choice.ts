// The scope chosen in the sidebar. Every screen's own scope picker starts on it, and a new choice
// moves the screens there too, so what the user creates next lands in the scope the sidebar shows.
// It is kept in browser storage: it outlives the sidebar, a lock and a restart.
import { useEffect, useRef } from "react";
import { STORAGE_KEYS, screen_scope_keys, storage_read, storage_write } from "../events/storage";
import { holder_new, useHolder } from "./holder";

export const ScopeChoice = holder_new<string>(storage_read(STORAGE_KEYS.scope, "personal"));

/**
 * The sidebar's choice: stored, written over every screen's remembered scope (a screen opened
 * later starts on it), then told to the screens on view.
 */
export function scope_choose(id: string): void {
  storage_write(STORAGE_KEYS.scope, id);
  for (const key of screen_scope_keys()) storage_write(key, id);
  ScopeChoice.set(id);
}

/** The sidebar's choice in a component. */
export function useScopeChoice(): string {
  return useHolder(ScopeChoice);
}

/** Calls `follow` with each new choice of the sidebar while the component is on screen. */
export function useScopeFollow(follow: (id: string) => void): void {
  const latest = useRef(follow);
  latest.current = follow;
  useEffect(() => ScopeChoice.subscribe((id) => latest.current(id)), []);
}
