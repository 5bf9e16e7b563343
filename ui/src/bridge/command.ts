import { NO_BRIDGE, shell_bridge } from "./shell";

/**
 * The page's one road to the back end: one call through the shell's bridge with the command's
 * name and its camel-case arguments. Completes with the command's JSON result; fails with exactly
 * the value the shell delivered (for the program's commands, the back end's message as text).
 * Wraps, adds and retries nothing, and has no time-out of its own.
 */
export function command_call<T = unknown>(name: string, args: Record<string, unknown> = {}): Promise<T> {
  const b = shell_bridge();
  if (!b) return Promise.reject(NO_BRIDGE);
  try {
    return b.invoke(name, args) as Promise<T>;
  } catch (e) {
    return Promise.reject(e);
  }
}

/** The text shown for any failure: an error object's message, any other value converted to text. */
export function error_text(e: unknown): string {
  if (e instanceof Error) return e.message;
  if (e !== null && typeof e === "object" && typeof (e as { message?: unknown }).message === "string")
    return (e as { message: string }).message;
  return String(e);
}
