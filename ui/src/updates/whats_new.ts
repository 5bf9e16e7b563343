// The release-notes mark: which version's notes were last shown or settled on this computer.
import { shell_version } from "../bridge/shell";
import { STORAGE_KEYS, storage_write } from "../events/storage";

let fresh = false;

/**
 * Settles the running version's notes so that the dialog stays closed: a new installation calls
 * it. Without a known version only the in-memory mark is set.
 */
export function whats_new_mark_seen(): void {
  fresh = true;
  const v = shell_version();
  if (v !== "") storage_write(STORAGE_KEYS.novidadesVista, v);
}

/** Set once `whats_new_mark_seen` ran in this page life. */
export function whats_new_fresh(): boolean {
  return fresh;
}
