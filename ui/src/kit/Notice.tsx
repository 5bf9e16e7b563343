import type { ReactNode } from "react";
import { Button } from "./Button";
import { sentence_text } from "./format";

export type NoticeTone = "muted" | "error" | "ok";

const tones: Record<NoticeTone, string> = {
  muted: "text-muted",
  // The fixed error red, which the dark theme lightens so it reads on its dark cards.
  error: "text-error",
  ok: "text-ok",
};

export function Notice({ tone = "muted", children }: { tone?: NoticeTone; children: ReactNode }) {
  return (
    <p className={`text-[13.5px] ${tones[tone]}`} role={tone === "error" ? "alert" : undefined}>
      {children}
    </p>
  );
}

const banner_tones = {
  error: { role: "alert", className: "bg-card text-error" },
  ok: { role: "status", className: "bg-ok-bg text-ok" },
} as const;

/** A screen's message line under its header, closed by its "OK" button; nothing while `text` is null. */
export function DismissibleNotice({ tone, text, onDismiss }: { tone: "error" | "ok"; text: string | null; onDismiss: () => void }) {
  if (!text) return null;
  const t = banner_tones[tone];
  return (
    <div role={t.role} className={`flex items-center justify-between gap-3 rounded-lg border border-line px-4 py-3 text-[14px] ${t.className}`}>
      <span>{sentence_text(text)}</span>
      <Button variant="ghost" onClick={onDismiss}>
        OK
      </Button>
    </div>
  );
}
