// Small pieces the CRM tabs share: the stage pill, a figure card and a list of counts with bars.
import type { ReactNode } from "react";
import { ColorPill } from "../../kit/ColorPill";
import type { CountRow } from "./tabs";

export function StagePill({ label, color }: { label: string; color: string | null }) {
  if (color === null) return <span className="text-[13px] text-faint">{label}</span>;
  return (
    <ColorPill color={color} title={label}>
      {label}
    </ColorPill>
  );
}

export function Figure({ label, value, line, red }: { label: string; value: string; line: string; red?: boolean }) {
  return (
    <div className="flex h-full flex-col gap-1.5 rounded-[14px] border border-line bg-card p-5" aria-label={label}>
      <span className="text-[13px] font-medium text-muted">{label}</span>
      <span className={`font-serif text-[26px] leading-tight ${red ? "text-[#B3261E] dark:text-[#FF8A80]" : ""}`}>{value}</span>
      <span className="text-[13px] text-faint">{line}</span>
    </div>
  );
}

export function Block({ title, children, aside }: { title: string; children: ReactNode; aside?: ReactNode }) {
  return (
    <section aria-label={title} className="flex flex-col gap-3 rounded-[14px] border border-line bg-card p-5">
      <header className="flex items-center justify-between gap-3">
        <h3 className="font-mono text-[11px] tracking-[0.16em] text-muted uppercase">{title}</h3>
        {aside}
      </header>
      {children}
    </section>
  );
}

/** Counts as rows with bars in one colour; "Nada no período." without rows. */
export function CountBars({ rows, color, limit }: { rows: CountRow[]; color: string; limit?: number }) {
  const shown = limit === undefined ? rows : rows.slice(0, limit);
  if (shown.length === 0) return <p className="text-[13.5px] text-faint">Nada no período.</p>;
  const largest = Math.max(...shown.map((r) => r.count));
  return (
    <ul className="flex flex-col gap-2">
      {shown.map((r) => (
        <li key={r.label} className="grid grid-cols-[minmax(0,10rem)_1fr_3rem] items-center gap-3 text-[13.5px]">
          <span className="truncate" title={r.label}>
            {r.label}
          </span>
          <span className="h-2 overflow-hidden rounded-full bg-raised">
            <span className="block h-full rounded-full" style={{ width: `${(r.count / largest) * 100}%`, background: color }} />
          </span>
          <span className="text-right font-mono text-[13px]">{r.count}</span>
        </li>
      ))}
    </ul>
  );
}
