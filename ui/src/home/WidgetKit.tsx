// The pieces every home widget draws with.
import type { ReactNode } from "react";
import type { Bar, Row } from "./bodies";
import type { WidgetQuery } from "./widget_query";

export { WARN_CLASS } from "../kit/tones";

export function WidgetNote({ children }: { children: ReactNode }) {
  return <p className="text-[13px] leading-relaxed text-muted">{children}</p>;
}

export function WidgetFigure({ children }: { children: ReactNode }) {
  return <span className="font-serif text-[24px] leading-[1.1]">{children}</span>;
}

export function WidgetRow({ row }: { row: Row }) {
  return (
    <li className="flex items-baseline gap-2 py-1.5 text-[13px]">
      {row.left !== undefined && <span className="w-[44px] shrink-0 font-mono text-[12px] text-muted">{row.left}</span>}
      <span className="min-w-0 flex-auto truncate" title={row.middle}>{row.middle}</span>
      {/* A name beside the text gives way first, down to a few letters; an amount shows whole. */}
      {row.right !== undefined && (
        <span
          className={`text-[12px] ${row.figure ? "shrink-0" : "min-w-12 shrink-[1000] truncate text-right"} ${row.ok ? "text-ok" : "text-muted"}`}
          title={row.figure ? undefined : row.right}
        >
          {row.right}
        </span>
      )}
    </li>
  );
}

export function WidgetList({ rows }: { rows: Row[] }) {
  return (
    <ul className="divide-y divide-line">
      {rows.map((r, i) => (
        <WidgetRow key={i} row={r} />
      ))}
    </ul>
  );
}

export function WidgetBars({ bars, labelWidth }: { bars: Bar[]; labelWidth: number }) {
  const top = Math.max(1, ...bars.map((b) => b.count));
  return (
    <ul className="flex flex-col gap-1.5">
      {bars.map((b) => (
        <li key={b.label} className="flex items-center gap-3 text-[13px]">
          <span className="w-full shrink-0 truncate text-muted" style={{ maxWidth: labelWidth, width: labelWidth }}>
            {b.label}
          </span>
          <span className="h-[10px] flex-1 overflow-hidden rounded-full bg-raised">
            <span className="block h-full rounded-full bg-accent" style={{ width: `${(b.count / top) * 100}%` }} />
          </span>
          <span className="w-8 shrink-0 text-right font-mono text-[12px]">{b.count}</span>
        </li>
      ))}
    </ul>
  );
}

/** A widget's states in order: the failure note, then "Carregando…" until data arrives, then the content. */
export function WidgetState<T>({ query, children }: { query: WidgetQuery<T>; children: (data: T) => ReactNode }) {
  if (query.error) return <WidgetNote>Não deu para ler agora.</WidgetNote>;
  if (query.data === null) return <p className="text-[13px] text-faint">Carregando…</p>;
  return <>{children(query.data)}</>;
}
