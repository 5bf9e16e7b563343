import type { ReactNode } from "react";

export type NoticeTone = "muted" | "error" | "ok";

const tones: Record<NoticeTone, string> = {
  muted: "text-muted",
  // The error tone keeps the light theme's red in both themes.
  error: "text-[#B3261E]",
  ok: "text-ok",
};

export function Notice({ tone = "muted", children }: { tone?: NoticeTone; children: ReactNode }) {
  return (
    <p className={`text-[13.5px] ${tones[tone]}`} role={tone === "error" ? "alert" : undefined}>
      {children}
    </p>
  );
}
