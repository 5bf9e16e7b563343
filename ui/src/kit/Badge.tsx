import type { ReactNode } from "react";

export type BadgeTone = "accent" | "ok" | "muted" | "amber" | "error";

const tones: Record<BadgeTone, string> = {
  accent: "bg-accent-soft text-link",
  ok: "bg-ok-bg text-ok",
  muted: "bg-raised text-muted",
  amber: "bg-amber-bg text-amber-fg",
  error: "bg-[#FBE9E7] text-error dark:bg-[#3A1A17]",
};

export function Badge({ children, tone = "accent" }: { children: ReactNode; tone?: BadgeTone }) {
  return <span className={`inline-block rounded-sm px-2 py-0.5 text-[12.5px] font-medium ${tones[tone]}`}>{children}</span>;
}
