import { Pencil, Plus, Receipt, Trash2 } from "lucide-react";
import { useEffect, useState } from "react";
import { Button } from "../kit/Button";
import { money_text } from "../kit/format";
import { icon_button } from "../kit/forms";
import {
  day_br,
  day_entries,
  entry_badge,
  entry_editable,
  entry_sub_text,
  entry_time_text,
  entry_title_text,
  hm_text,
  is_running,
  unbilled_summary,
  week_by_client,
  weekday_short,
} from "./hours";
import { type RunningEntry, running_seconds } from "./running_timer";
import type { Entry, HoursData } from "./types";

/** A clock that ticks every second while `on`. */
export function useTicking(on: boolean): Date {
  const [now, setNow] = useState(() => new Date());
  useEffect(() => {
    if (!on) return;
    const t = window.setInterval(() => setNow(new Date()), 1000);
    return () => window.clearInterval(t);
  }, [on]);
  return now;
}

const BADGE_TONE: Record<string, string> = {
  Rodando: "bg-accent text-on-accent",
  "A faturar": "bg-accent-soft text-link",
  "Não cobrável": "bg-raised text-muted",
};

export function HoursBadge({ text }: { text: string }) {
  return <span className={`inline-block shrink-0 rounded-sm px-2 py-0.5 text-[12.5px] font-medium ${BADGE_TONE[text] ?? "bg-ok-bg text-ok"}`}>{text}</span>;
}

/** The selected day's entries, with the week by client and what waits to be billed beside them. */
export function DayView({
  day,
  data,
  running,
  onEdit,
  onDelete,
  onNew,
  onBill,
}: {
  day: string;
  data: HoursData;
  running: RunningEntry | null;
  onEdit: (e: Entry) => void;
  onDelete: (id: number) => void;
  onNew: () => void;
  onBill: () => void;
}) {
  const now = useTicking(running !== null);
  const { entries, minutes } = day_entries(data.week, day);
  const by_client = week_by_client(data.week, running, now);
  const unbilled = unbilled_summary(data.unbilled);
  return (
    <div className="grid grid-cols-1 gap-5 @4xl:grid-cols-[minmax(0,1fr)_340px]">
      <section aria-label="Horas do dia" className="flex flex-col gap-3">
        <div className="flex items-baseline justify-between gap-3">
          <h3 className="font-mono text-[11px] tracking-[0.16em] text-muted uppercase">
            {weekday_short(day)} {day_br(day)}
          </h3>
          <span className="font-mono text-[14px]" aria-label="Total do dia">
            {hm_text(minutes)}
          </span>
        </div>
        {entries.length === 0 ? (
          <p className="rounded-[14px] border border-dashed border-line-strong px-5 py-8 text-center text-[14px] text-muted">
            Nenhuma hora neste dia. Ligue o cronômetro acima ou lance à mão.
          </p>
        ) : (
          <ul aria-label="Registros" className="flex flex-col divide-y divide-line rounded-[14px] border border-line bg-card">
            {entries.map((e) => {
              const live = is_running(e, running);
              const shown = live ? Math.floor(running_seconds(e.runningSince, now) / 60) : e.minutes;
              return (
                <li key={e.id} data-entry={e.id ?? undefined} className="flex items-center gap-4 px-5 py-3">
                  <span className="w-28 shrink-0 font-mono text-[12.5px] text-faint">{entry_time_text(e, live)}</span>
                  <span className="flex min-w-0 flex-1 flex-col">
                    <span className="truncate text-[14.5px] font-medium">{entry_title_text(e)}</span>
                    <span className="truncate text-[12.5px] text-faint">{entry_sub_text(e)}</span>
                  </span>
                  <HoursBadge text={entry_badge(e, live)} />
                  <span className="w-16 shrink-0 text-right font-mono text-[14px]">{hm_text(shown)}</span>
                  <span className="flex w-16 shrink-0 justify-end gap-1">
                    {entry_editable(e, live) && (
                      <>
                        <button type="button" className={icon_button} aria-label={`Editar ${e.title}`} title="Editar" onClick={() => onEdit(e)}>
                          <Pencil size={15} aria-hidden />
                        </button>
                        <button type="button" className={icon_button} aria-label={`Apagar ${e.title}`} title="Apagar" onClick={() => e.id !== null && onDelete(e.id)}>
                          <Trash2 size={15} aria-hidden />
                        </button>
                      </>
                    )}
                  </span>
                </li>
              );
            })}
          </ul>
        )}
        <div>
          <Button icon={Plus} onClick={onNew}>
            Lançar horas à mão
          </Button>
        </div>
      </section>
      <aside className="flex flex-col gap-4">
        <section aria-label="Semana por cliente" className="rounded-[14px] border border-line bg-card p-5">
          <div className="mb-3 flex items-baseline justify-between">
            <h3 className="font-mono text-[11px] tracking-[0.16em] text-muted uppercase">Semana por cliente</h3>
            {by_client.total > 0 && <span className="font-mono text-[13px]">{hm_text(by_client.total)}</span>}
          </div>
          {by_client.groups.length === 0 ? (
            <p className="text-[13.5px] text-muted">Nenhuma hora nesta semana.</p>
          ) : (
            <ul className="flex flex-col gap-2.5">
              {by_client.groups.map((g) => (
                <li key={g.key} className="flex flex-col gap-1">
                  <span className="flex justify-between gap-2 text-[13.5px]">
                    <span className="truncate">{g.name}</span>
                    <span className="font-mono text-muted">{hm_text(g.minutes)}</span>
                  </span>
                  <span className="h-1.5 overflow-hidden rounded-full bg-raised">
                    <span className="block h-full bg-accent" style={{ width: `${g.width}%` }} />
                  </span>
                </li>
              ))}
            </ul>
          )}
        </section>
        <section aria-label="A faturar" className="flex flex-col gap-2 rounded-[14px] border border-line bg-card p-5">
          <h3 className="font-mono text-[11px] tracking-[0.16em] text-muted uppercase">A faturar</h3>
          <span className="font-serif text-[26px] leading-tight">{money_text(unbilled.amount)}</span>
          <span className="text-[13px] text-faint">{unbilled.line}</span>
          <div className="mt-1">
            <Button variant="primary" icon={Receipt} onClick={onBill} disabled={data.unbilled.length === 0}>
              Faturar horas
            </Button>
          </div>
        </section>
      </aside>
    </div>
  );
}
