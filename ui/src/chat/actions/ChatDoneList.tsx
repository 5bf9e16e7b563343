import { useState } from "react";
import { error_text } from "../../bridge/command";
import { usePageStore } from "../../store/page_store";
import type { Call } from "./parse";
import { CHAT_LOG_SETTING, log_today, log_undo, setting_store } from "./run";

export const DONE_FOOTNOTE = "Nada é gravado sem você confirmar. Apagar e mandar mensagem para fora nunca são pelo Chat.";

/** The clock time of an entry, on the local clock. */
export function entry_time(at: string): string {
  const t = new Date(at);
  if (Number.isNaN(t.getTime())) return "";
  return `${String(t.getHours()).padStart(2, "0")}:${String(t.getMinutes()).padStart(2, "0")}`;
}

/** What the chat did today, newest first, with a way back for each entry. */
export function ChatDoneList({ call, navigate, title = "Feito pelo Chat · hoje" }: { call: Call; navigate: (to: string) => void; title?: string }) {
  // Drawn again whenever the log's setting changes in the page store.
  const stored = usePageStore().settings[CHAT_LOG_SETTING];
  const entries = log_today({ read: () => stored, write: () => {} });
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  if (entries.length === 0) return null;

  async function undo(i: number) {
    setBusy(true);
    setError(null);
    try {
      await log_undo(i, call, setting_store());
    } catch (e) {
      setError(error_text(e));
    }
    setBusy(false);
  }

  return (
    <section aria-label={title} className="mt-1 rounded-lg border border-line bg-raised/40 px-3 py-2.5 text-[12.5px]">
      <p className="mb-1 text-[11.5px] font-medium tracking-wide text-faint uppercase">{title}</p>
      <ul className="flex flex-col">
        {entries.map((e, i) => (
          <li key={`${e.at}-${i}`} className="flex items-baseline gap-2 py-1">
            <span className="shrink-0 font-mono text-[11px] text-faint">{entry_time(e.at)}</span>
            <span className={`min-w-0 flex-1 break-words ${e.undone ? "text-muted line-through" : ""}`}>{e.text}</span>
            {e.undone ? (
              <span className="shrink-0 text-[11.5px] text-faint">desfeito</span>
            ) : (
              <span className="flex shrink-0 gap-1">
                {e.open !== "" && (
                  <button type="button" onClick={() => navigate(e.open)} className="rounded px-1.5 py-0.5 text-link hover:bg-hover">
                    Abrir
                  </button>
                )}
                {e.undo.length > 0 && (
                  <button type="button" disabled={busy} onClick={() => void undo(i)} className="rounded px-1.5 py-0.5 text-link hover:bg-hover disabled:opacity-50">
                    Desfazer
                  </button>
                )}
              </span>
            )}
          </li>
        ))}
      </ul>
      {error !== null && (
        <p role="alert" className="mt-1 text-error">
          {error}
        </p>
      )}
      <p className="mt-1.5 text-[11.5px] text-faint">{DONE_FOOTNOTE}</p>
    </section>
  );
}
