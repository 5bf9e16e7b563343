// The page's side of updating: the last check's result, the download and installation shared by
// the banner and the card, and the close handler that installs a kept update when the window goes.
import { command_call, error_text } from "../bridge/command";
import { type ShellBridge, shell_bridge, shell_listen } from "../bridge/shell";
import { page_event_send } from "../events/page_events";
import { holder_new } from "../store/holder";

export interface UpdateAvailable {
  version: string;
  current: string;
  notes: string | null;
  todos: string[];
  seguranca: boolean;
}

export interface UpdateCheck {
  channel: string;
  available: UpdateAvailable | null;
}

export interface UpdateProgress {
  done: number;
  total: number;
}

export interface InstallState {
  progress: UpdateProgress | null;
  armed: boolean;
  error: string;
}

/** The last successful check; nothing before the first. */
export const UpdateStatus = holder_new<UpdateCheck | null>(null);

export const INSTALL_INITIAL: InstallState = { progress: null, armed: false, error: "" };
export const UpdateInstallState = holder_new<InstallState>(INSTALL_INITIAL);

const install_patch = (p: Partial<InstallState>) => UpdateInstallState.set({ ...UpdateInstallState.get(), ...p });

export type Call = (command: string, args: Record<string, unknown>) => Promise<unknown>;

/** The download's percentage, halves up; null while the total is unknown. */
export function progress_percent(p: UpdateProgress): number | null {
  return p.total > 0 ? Math.floor((p.done / p.total) * 100 + 0.5) : null;
}

function check_read(v: unknown): UpdateCheck {
  const r = (v ?? {}) as Partial<UpdateCheck>;
  const a = r.available as Partial<UpdateAvailable> | null | undefined;
  return {
    channel: typeof r.channel === "string" ? r.channel : "oficial",
    available:
      a && typeof a === "object" && typeof a.version === "string"
        ? {
            version: a.version,
            current: typeof a.current === "string" ? a.current : "",
            notes: typeof a.notes === "string" && a.notes !== "" ? a.notes : null,
            todos: Array.isArray(a.todos) ? a.todos.filter((t): t is string => typeof t === "string" && t !== "") : [],
            seguranca: a.seguranca === true,
          }
        : null,
  };
}

/** A real check; its result replaces the status. A failure throws its message and keeps the status. */
export async function update_check_run(call: Call = command_call): Promise<UpdateCheck> {
  let answer: unknown;
  try {
    answer = await call("update_check", {});
  } catch (e) {
    throw error_text(e);
  }
  const r = check_read(answer);
  UpdateStatus.set(r);
  return r;
}

/** Only the channel, without asking the update service. */
export async function update_probe(call: Call = command_call): Promise<string> {
  return check_read(await call("update_check", { probe: true })).channel;
}

let close_armed = false;

/**
 * Registers, once per page load, the handler that installs a kept update when the main window is
 * asked to close: the shell waits for it and then closes the window for good.
 */
export function close_install_arm(shell: ShellBridge | undefined = shell_bridge(), call: Call = command_call): void {
  if (close_armed) return;
  const on_close = shell?.window?.onCloseRequested;
  if (typeof on_close !== "function") return;
  close_armed = true;
  on_close(async () => {
    try {
      await call("update_install", { when: "fechando" });
    } catch {
      // Whatever happened, the window closes.
    }
  });
}

/**
 * Downloads, verifies and installs now ("agora", the back end then ends the program) or keeps the
 * installer for the close ("ao-fechar"). Progress events update the shared state meanwhile.
 */
export async function update_install_run(
  when: "agora" | "ao-fechar",
  deps: { call?: Call; listen?: typeof shell_listen; arm?: () => void } = {},
): Promise<void> {
  const call = deps.call ?? command_call;
  const listen = deps.listen ?? shell_listen;
  const arm = deps.arm ?? (() => close_install_arm());
  install_patch({ error: "", progress: { done: 0, total: 0 } });
  const stop = listen("update-progress", (payload) => {
    const p = payload as Partial<UpdateProgress> | null;
    if (UpdateInstallState.get().progress === null) return;
    install_patch({ progress: { done: Number(p?.done) || 0, total: Number(p?.total) || 0 } });
  });
  try {
    await call("update_install", { when });
    if (when === "ao-fechar") {
      arm();
      install_patch({ armed: true, progress: null });
    }
  } catch (e) {
    install_patch({ error: error_text(e), progress: null });
  } finally {
    stop();
  }
}

/** Asks the release-notes dialog to show the running version's notes. */
export function whats_new_open(): void {
  page_event_send("quorvelle:novidades");
}

/** Automatic checks wait this long after their conditions start to hold. */
export const AUTO_CHECK_DELAY_MS = 8_000;

/** Whether the banner checks by itself: the store ready, `update.auto` not false, not in test mode. */
export function auto_check_applies(ready: boolean, auto: unknown, testMode: boolean): boolean {
  return ready && auto !== false && !testMode;
}
