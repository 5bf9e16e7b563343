// The page-side interface that both doors of the program (the desktop window and the loopback
// door) install on `window.__QUORVELLE__` before any page script runs. The page reaches the
// back end and the shell only through it.

export type Unlisten = () => void;

/** Window operations; the desktop window gives all of them, the loopback door may give fewer. */
export interface ShellWindow {
  /** The window's label: `main` or `captura` (a text, or a function answering one). */
  label?: string | (() => string | Promise<string>);
  minimize?: () => unknown;
  toggleMaximize?: () => unknown;
  close?: () => unknown;
  /** Hides the window without closing it (the capture window between uses). */
  hide?: () => unknown;
  startDragging?: () => unknown;
  isMaximized?: () => boolean | Promise<boolean>;
  onResized?: (handler: () => void) => Unlisten;
  onCloseRequested?: (handler: (event: unknown) => unknown) => Unlisten;
}

/** The standard folders and path joining of the shell, used by the first opening. */
export interface ShellPaths {
  documentDir?: () => string | Promise<string>;
  join?: (...parts: string[]) => string | Promise<string>;
}

export interface ShellBridge {
  /** Resolves with the command's JSON value; rejects with the message text exactly as answered. */
  invoke: (cmd: string, args: Record<string, unknown>) => Promise<unknown>;
  /** Calls `handler` with each event's payload; answers the function that stops listening. */
  listen: (event: string, handler: (payload: unknown) => void) => Unlisten | Promise<Unlisten>;
  window?: ShellWindow;
  paths?: ShellPaths;
  version?: string;
  /** Which door installed the bridge, when it says so. */
  door?: "window" | "serve";
}

declare global {
  interface Window {
    __QUORVELLE__?: ShellBridge;
  }
}

/** The message every call fails with when the page runs outside both doors. */
export const NO_BRIDGE = "o Quorvelle não encontrou a ponte com o programa: abra esta página pelo aplicativo ou por `quorvelle serve`";

/** The installed bridge, or nothing when the page was opened outside the program. */
export function shell_bridge(): ShellBridge | undefined {
  if (typeof window === "undefined") return undefined;
  const b = window.__QUORVELLE__;
  return b && typeof b.invoke === "function" ? b : undefined;
}

/**
 * True when the page runs in the program's own window rather than in a browser through the
 * loopback door: the door says so, or else the page was served from the window's own scheme.
 */
export function in_shell(): boolean {
  const b = shell_bridge();
  if (b?.door) return b.door === "window";
  if (!b) return false;
  const p = window.location.protocol;
  return p !== "http:" && p !== "https:";
}

/** The label of the window the page runs in; `main` when the shell does not say. */
export async function window_label(): Promise<string> {
  const label = shell_bridge()?.window?.label;
  if (typeof label === "string") return label;
  if (typeof label === "function") {
    try {
      return String(await label());
    } catch {
      return "main";
    }
  }
  return "main";
}

/**
 * Listens to a back-end event while the caller is mounted. Answers a function that stops
 * listening, also when the shell's own answer arrives later or the bridge is missing.
 */
export function shell_listen(event: string, handler: (payload: unknown) => void): Unlisten {
  const b = shell_bridge();
  if (!b || typeof b.listen !== "function") return () => {};
  let stopped = false;
  let stop: Unlisten | undefined;
  try {
    const r = b.listen(event, handler);
    if (typeof r === "function") stop = r;
    else
      Promise.resolve(r).then(
        (fn) => {
          if (stopped) fn?.();
          else stop = fn;
        },
        () => {},
      );
  } catch {
    return () => {};
  }
  return () => {
    stopped = true;
    stop?.();
  };
}

/** The running version as the shell reports it; empty when unknown. */
export function shell_version(): string {
  return shell_bridge()?.version ?? "";
}
