import { command_call } from "../bridge/command";

/**
 * Errors of the page go to the back end's log (`app_page_error`), so that a screen that fails to
 * draw, or an error nobody caught, leaves a trace a user can send. Only the error's own message
 * and stack go, never the data on the screen; the back end cuts and cleans both again.
 */

/** Reports sent per page load at most: an error that repeats on every frame must not fill the log. */
export const PAGE_ERRORS_MAX = 20;

let sent = 0;

/** The message and stack of whatever was thrown: an Error's own, else its text. */
export function error_parts(e: unknown): { message: string; stack: string } {
  if (e instanceof Error) return { message: `${e.name}: ${e.message}`, stack: e.stack ?? "" };
  if (typeof e === "string") return { message: e, stack: "" };
  try {
    return { message: JSON.stringify(e) ?? String(e), stack: "" };
  } catch {
    return { message: String(e), stack: "" };
  }
}

/** The route shown now ("/financas" for "#/financas?x=1"), "/" at the start. */
export function route_now(hash = window.location.hash): string {
  const path = hash.replace(/^#/, "").split(/[?&]/)[0];
  return path.startsWith("/") ? path : "/";
}

/** Sends one error to the log, with `more` (React's component stack) after its stack. */
export function page_error_report(e: unknown, screen: string = route_now(), more = ""): void {
  if (sent >= PAGE_ERRORS_MAX) return;
  sent += 1;
  const { message, stack } = error_parts(e);
  const whole = more.trim() === "" ? stack : `${stack}\n${more.trim()}`;
  // A log that cannot be written has nobody left to tell.
  command_call("app_page_error", { screen, message, stack: whole }).catch(() => {});
}

/** From now on, errors and rejections that nothing caught go to the log too. */
export function page_errors_watch(target: Window = window): void {
  target.addEventListener("error", (event: ErrorEvent) => page_error_report(event.error ?? event.message));
  target.addEventListener("unhandledrejection", (event: PromiseRejectionEvent) => page_error_report(event.reason));
}

/** For tests: the count of reports starts again. */
export function page_errors_reset(): void {
  sent = 0;
}
