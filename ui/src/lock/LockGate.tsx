import { LoaderCircle } from "lucide-react";
import { type ReactNode, useEffect, useRef, useState } from "react";
import { error_text } from "../bridge/command";
import { shell_listen } from "../bridge/shell";
import { store_reload } from "../store/page_store";
import { ACTIVITY_EVENTS, IDLE_CHECK_MS, gate_start, gate_view, idle_due, idle_minutes } from "./gate_logic";
import { LockScreen } from "./LockScreen";
import { lock_first, lock_now, lock_refresh, useLockState } from "./lock_state";
import { workspace_start } from "./workspace_start";

// Page-life state of the gate: it outlives any one mounting.
let chain_started = false;
let last_locked: boolean | undefined;

/** Between the title bar and the router: asks the app-lock status and lets the router through. */
export function LockGate({ children }: { children: ReactNode }) {
  const status = useLockState();
  const [failure, setFailure] = useState<string | null>(null);
  const asked = useRef(false);

  useEffect(() => {
    if (asked.current) return;
    asked.current = true;
    lock_first().catch((e) => setFailure(error_text(e)));
  }, []);

  useEffect(() => {
    if (!status) return;
    const start = gate_start(last_locked, status, chain_started);
    last_locked = status.enabled && status.locked;
    if (start === "workspace_start") {
      chain_started = true;
      void workspace_start();
    } else if (start === "store_reload") {
      void store_reload();
    }
  }, [status]);

  useEffect(() => shell_listen("seguranca-travou", () => void lock_refresh().catch(() => {})), []);

  const minutes = idle_minutes(status);
  useEffect(() => {
    if (minutes === null) return;
    let last = Date.now();
    const seen = () => {
      last = Date.now();
    };
    for (const ev of ACTIVITY_EVENTS) window.addEventListener(ev, seen, { passive: true });
    const timer = window.setInterval(() => {
      if (idle_due(last, Date.now(), minutes)) void lock_now("parado").catch(() => {});
    }, IDLE_CHECK_MS);
    return () => {
      window.clearInterval(timer);
      for (const ev of ACTIVITY_EVENTS) window.removeEventListener(ev, seen);
    };
  }, [minutes, status?.enabled, status?.locked]);

  switch (gate_view(status, failure)) {
    case "failed":
      return (
        <div className="flex h-full items-center justify-center p-6 text-center text-[14px] text-[var(--t-muted)]">
          <p role="alert">Não deu para abrir a trava do app: {failure}</p>
        </div>
      );
    case "asking":
      return (
        <div className="flex h-full items-center justify-center" aria-busy="true">
          <LoaderCircle className="size-6 animate-spin text-[var(--t-faint)]" aria-label="Carregando" />
        </div>
      );
    case "locked":
      return <LockScreen status={status!} />;
    default:
      return <>{children}</>;
  }
}
