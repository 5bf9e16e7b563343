import { Check } from "lucide-react";
import { useMemo } from "react";
import { today_text } from "../kit/format";
import { day_date } from "../kit/days";
import { type CalendarTask, item_color, timeline_days, weekday_of } from "./calendar";
import type { OpenTask } from "./types";
import { item_style } from "./WeekView";

/** The month in view as a strip of days: each task on its day, milestones as diamonds. */
export function Timeline({ days, items, onOpen }: { days: string[]; items: CalendarTask[]; onOpen: OpenTask }) {
  const byDay = useMemo(() => timeline_days(items, days), [items, days]);
  const today = today_text();
  const count = [...byDay.values()].reduce((n, l) => n + l.length, 0);
  return (
    <section aria-label="Linha do tempo" className="rounded-lg border border-line bg-card px-5 py-4">
      {count === 0 && <p className="pb-3 text-[13.5px] text-muted">Nenhuma tarefa com prazo ou horário neste mês.</p>}
      <ol className="relative">
        <span aria-hidden className="absolute top-2 bottom-2 left-[83px] w-px bg-line-strong" />
        {days.map((d) => {
          const list = byDay.get(d) ?? [];
          const weekend = [0, 6].includes(day_date(d).getDay());
          return (
            <li key={d} data-day={d} aria-label={`${weekday_of(d)} ${d.slice(8, 10)}`} className={`relative flex gap-4 ${list.length ? "py-2" : "py-0.5"}`}>
              <p
                className={`w-[64px] shrink-0 text-right leading-6 ${weekend ? "text-faint" : "text-muted"} ${d === today ? "font-semibold text-link" : ""}`}
                aria-current={d === today ? "date" : undefined}
              >
                <span className="font-mono text-[11px] uppercase">{weekday_of(d)}</span> <span className="text-[14px]">{Number(d.slice(8, 10))}</span>
              </p>
              <span
                aria-hidden
                className={`relative z-10 mt-2.5 size-2 shrink-0 rounded-full ${d === today ? "bg-accent" : list.length ? "bg-line-strong" : "bg-line"}`}
              />
              <div className="flex min-w-0 flex-1 flex-wrap gap-2">
                {list.map((i) => (i.task.milestone ? <Milestone key={i.task.id} item={i} onOpen={onOpen} /> : <Entry key={i.task.id} item={i} onOpen={onOpen} />))}
              </div>
            </li>
          );
        })}
      </ol>
    </section>
  );
}

function Entry({ item, onOpen }: { item: CalendarTask; onOpen: OpenTask }) {
  const t = item.task;
  return (
    <button
      type="button"
      data-entry={t.id ?? undefined}
      data-done={item.done ? "" : undefined}
      onClick={() => onOpen({ id: t.id ?? 0, projectId: t.projectId })}
      style={item_style(item)}
      className="flex max-w-[360px] min-w-0 items-center gap-1.5 rounded-md border border-l-[3px] border-line px-2 py-1 text-left text-[13px] hover:brightness-95"
    >
      {item.done && <Check size={13} aria-label="Feita" className="shrink-0 text-ok" />}
      <span className={`min-w-0 truncate ${item.done ? "text-muted line-through" : ""}`}>{t.title}</span>
      <span className="shrink-0 text-[12px] text-muted">· {item.project}</span>
      {t.due === null && t.schedStart && <span className="shrink-0 font-mono text-[11px] text-faint">{t.schedStart.slice(11, 16)}</span>}
    </button>
  );
}

function Milestone({ item, onOpen }: { item: CalendarTask; onOpen: OpenTask }) {
  const t = item.task;
  const color = item_color(item);
  return (
    <button
      type="button"
      data-milestone={t.id ?? undefined}
      data-done={item.done ? "" : undefined}
      onClick={() => onOpen({ id: t.id ?? 0, projectId: t.projectId })}
      className="flex max-w-[420px] min-w-0 items-center gap-2 rounded-md px-1 py-1 text-left hover:bg-raised"
    >
      <span
        role="img"
        aria-label={item.done ? "Marco feito" : "Marco"}
        data-diamond
        className="ml-1 size-3.5 shrink-0 rotate-45 rounded-[2px] border-2"
        style={{ borderColor: color, background: item.done ? "var(--t-card)" : color }}
      />
      <span className={`min-w-0 truncate text-[14px] font-semibold ${item.done ? "text-muted line-through" : ""}`}>{t.title}</span>
      <span className="shrink-0 text-[12px] text-muted">· {item.project}</span>
      {item.done && <Check size={13} aria-label="Feita" className="shrink-0 text-ok" />}
    </button>
  );
}
