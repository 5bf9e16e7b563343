import { STORAGE_KEYS, storage_read, storage_write } from "../events/storage";

/** The key that remembers that a screen's explanation box opened by itself. */
export function help_key(id: string): string {
  return STORAGE_KEYS.helpPrefix + id;
}

/** Whether the screen's box already opened once; an unreadable key counts as not seen. */
export function help_is_seen(id: string): boolean {
  return storage_read(help_key(id), "") === "1";
}

/** Marks the screen as seen; a failed write is ignored (the box then opens again later). */
export function help_mark_seen(id: string): void {
  storage_write(help_key(id), "1");
}
