// Small pieces the planning views share: a message line, a card, a loader of one command's answer.
import { type ReactNode, useCallback, useLayoutEffect, useState } from "react";
import { error_text } from "../../bridge/command";
import { Notice } from "../../kit/Notice";

export type Outcome = { tone: "error" | "ok"; text: string } | null;

export function Result({ outcome }: { outcome: Outcome }) {
  return outcome ? <Notice tone={outcome.tone}>{outcome.text}</Notice> : null;
}

/** Runs a write and turns its failure into the back end's message; `ok` is shown when it works. */
export async function attempt(set: (o: Outcome) => void, work: () => Promise<unknown>, ok: string | null = null): Promise<boolean> {
  try {
    await work();
    set(ok === null ? null : { tone: "ok", text: ok });
    return true;
  } catch (e) {
    set({ tone: "error", text: error_text(e) });
    return false;
  }
}

export function Card({ children, label, className = "" }: { children: ReactNode; label?: string; className?: string }) {
  return (
    <section aria-label={label} className={`rounded-lg border border-line bg-card p-5 ${className}`}>
      {children}
    </section>
  );
}

/** The answer of `load`, read again by `refresh`; `error` holds the back end's message of a failed read. */
export function useLoaded<T>(load: () => Promise<T>): { data: T | null; error: string | null; refresh: () => Promise<void> } {
  const [data, setData] = useState<T | null>(null);
  const [error, setError] = useState<string | null>(null);
  const refresh = useCallback(async () => {
    try {
      setData(await load());
      setError(null);
    } catch (e) {
      setError(error_text(e));
    }
  }, [load]);
  // Asked for before the view's first drawing is painted, not after.
  useLayoutEffect(() => {
    void refresh();
  }, [refresh]);
  return { data, error, refresh };
}

export const small_button =
  "rounded-md px-2 py-1 text-[12.5px] text-muted hover:bg-raised hover:text-fg disabled:opacity-40 disabled:hover:bg-transparent";
