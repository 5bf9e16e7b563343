import type { ReactNode } from "react";

export type BadgeTone = "accent" | "ok" | "muted";

const tones: Record<BadgeTone, string> = {
  accent: "bg-accent-soft text-link",
  ok: "bg-ok-bg text-ok",
  muted: "bg-raised text-muted",
};

export function Badge({ children, tone = "accent" }: { children: ReactNode; tone?: BadgeTone }) {
  return <span className={`inline-block rounded-sm px-2 py-0.5 text-[12.5px] font-medium ${tones[tone]}`}>{children}</span>;
}
