// The frame's two-computer watcher: a notice after a background pass, the dialog while the other
// computer holds the turn or its version is arriving, and a pass of its own once it handed over.
import { useCallback, useEffect, useRef, useState } from "react";
import { command_call } from "../bridge/command";
import { shell_listen } from "../bridge/shell";
import { cloudStatusChanged } from "../cloud/cloud_status";
import { page_event_send } from "../events/page_events";
import { Button } from "../kit/Button";
import { Modal } from "../kit/modal";
import { store_reload } from "../store/page_store";
import {
  type SyncPassResult,
  type SyncStatus,
  WATCH_START,
  type WatchFlags,
  pass_changed_data,
  report_text,
  status_read,
  watch_dialog,
  watch_polls_fast,
  watch_step,
} from "./sync_logic";
import { sync_status_subscribe } from "./sync_status";

const FAST_MS = 15_000;
const NOTICE_MS = 8_000;

export function SyncWatcher() {
  const [status, setStatus] = useState<SyncStatus | null>(null);
  const [flags, setFlags] = useState<WatchFlags>(WATCH_START);
  const [notice, setNotice] = useState<string | null>(null);
  const flagsRef = useRef(flags);
  const running = useRef(false);
  const noticeTimer = useRef<number | undefined>(undefined);
  const live = useRef(true);

  const show = useCallback((text: string) => {
    setNotice(text);
    window.clearTimeout(noticeTimer.current);
    noticeTimer.current = window.setTimeout(() => live.current && setNotice(null), NOTICE_MS);
  }, []);

  const update = useCallback((f: WatchFlags) => {
    flagsRef.current = f;
    setFlags(f);
  }, []);

  const ownPass = useCallback(async () => {
    if (running.current) return;
    running.current = true;
    try {
      const r = await command_call<SyncPassResult>("sync_now");
      if (pass_changed_data(r)) {
        await store_reload();
        cloudStatusChanged();
      }
      if (r.action === "arriving") update({ ...flagsRef.current, arrivalSeen: true });
      page_event_send("quorvelle:sync");
      if (live.current) show(report_text(r));
    } catch {
      // the next status read decides again
    } finally {
      running.current = false;
    }
  }, [show, update]);

  // Every answer of the shared status read, whoever asked for it; a failed read keeps the last.
  const seen = useCallback(
    (answer: unknown) => {
      const s = status_read(answer);
      if (!live.current || !s) return;
      setStatus(s);
      const step = watch_step(s, flagsRef.current);
      if (step.flags !== flagsRef.current) update(step.flags);
      if (step.pass) void ownPass();
    },
    [ownPass, update],
  );

  useEffect(() => {
    live.current = true;
    const stopStatus = sync_status_subscribe(seen);
    const stopShell = shell_listen("sync-changed", (payload) => {
      const r = (payload && typeof payload === "object" ? payload : { action: "" }) as SyncPassResult;
      void store_reload().catch(() => {});
      page_event_send("quorvelle:sync");
      cloudStatusChanged();
      page_event_send("quorvelle:sync-data");
      show(report_text(r));
    });
    return () => {
      live.current = false;
      window.clearTimeout(noticeTimer.current);
      stopStatus();
      stopShell();
    };
  }, [seen, show]);

  const fast = watch_polls_fast(status, flags);
  useEffect(() => {
    if (!fast) return;
    const timer = window.setInterval(() => page_event_send("quorvelle:sync"), FAST_MS);
    return () => window.clearInterval(timer);
  }, [fast]);

  const dialog = watch_dialog(status, flags);
  return (
    <>
      {dialog && (
        // A question that needs one of its answers: Escape leaves it open.
        <Modal label="O outro computador ainda está aberto" onClose={() => {}} className="fixed inset-0 z-50 flex items-start justify-center bg-backdrop py-[12vh]">
          <div
            className="anim-rise mx-6 flex w-full max-w-[480px] flex-col gap-3 rounded-xl border border-line-strong bg-card p-6 shadow-xl"
          >
            <p className="font-mono text-[11px] tracking-[0.18em] text-muted uppercase">Dois computadores</p>
            <h2 className="font-serif text-[20px]">{dialog.title}</h2>
            <p className="text-[14px] text-muted">{dialog.text}</p>
            <div className="flex flex-wrap justify-end gap-2">
              {!dialog.waiting && (
                <Button variant="primary" onClick={() => update({ ...flagsRef.current, answered: true, waiting: true })}>
                  Esperar ele fechar
                </Button>
              )}
              <Button
                variant={dialog.waiting ? "primary" : "secondary"}
                onClick={() => update({ ...flagsRef.current, answered: true, waiting: false })}
              >
                Usar assim mesmo
              </Button>
            </div>
          </div>
        </Modal>
      )}
      {notice && (
        <div
          role="status"
          className="anim-rise fixed bottom-6 left-1/2 z-[60] -translate-x-1/2 rounded-md border border-line-strong bg-card px-4 py-2.5 text-[13.5px] font-medium shadow-lg"
        >
          {notice}
        </div>
      )}
    </>
  );
}
