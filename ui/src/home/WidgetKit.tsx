// The pieces every home widget draws with.
import type { ReactNode } from "react";
import type { Bar, Row } from "./bodies";
import type { WidgetQuery } from "./widget_query";

export { WARN_CLASS } from "../kit/tones";

export function WidgetNote({ children }: { children: ReactNode }) {
  return <p className="text-[13px] leading-relaxed text-muted">{children}</p>;
}

/** A widget's one number: never split over two lines ("7h 05" reads as one value). */
export function WidgetFigure({ children }: { children: ReactNode }) {
  return <span className="font-serif text-[24px] leading-none whitespace-nowrap">{children}</span>;
}

/**
 * The columns of a row: the text keeps its whole width before a name beside it (which gives way,
 * down to a few letters); an amount beside it shows whole and the text gives way.
 */
function row_columns(row: Row): string {
  const cols = row.left !== undefined ? ["44px"] : [];
  if (row.right === undefined) cols.push("minmax(0,1fr)");
  else if (row.figure) cols.push("minmax(0,1fr)", "max-content");
  else cols.push("minmax(0,max-content)", "minmax(3rem,1fr)");
  return cols.join(" ");
}

export function WidgetRow({ row }: { row: Row }) {
  return (
    <li className="grid items-baseline gap-2 py-1.5 text-[13px]" style={{ gridTemplateColumns: row_columns(row) }}>
      {row.left !== undefined && <span className="font-mono text-[12px] text-muted">{row.left}</span>}
      <span className="truncate" title={row.middle}>
        {row.middle}
      </span>
      {row.right !== undefined && (
        <span
          className={`text-right text-[12px] ${row.figure ? "" : "truncate"} ${row.ok ? "text-ok" : "text-muted"}`}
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
