import { Plus, Receipt } from "lucide-react";
import { useEffect, useRef, useState } from "react";
import { Button } from "../kit/Button";
import { money_text, today_text } from "../kit/format";
import { input_class } from "../kit/forms";
import { day_short } from "../kit/days";
import { hours_cell } from "./api";
import {
  type TimesheetRow,
  cell_leave,
  clock_text,
  entry_template,
  hm_text,
  timesheet_foot,
  timesheet_rows,
  week_cards,
  week_days,
  weekday_short,
} from "./hours";
import type { RunningEntry } from "./running_timer";
import { LinkChoices } from "./TimerBar";
import type { Entry, HoursData } from "./types";

/** The week as a timesheet: rows of client and task, a typed cell per day, the week's totals. */
export function WeekView({
  scope,
  monday,
  data,
  running,
  onError,
  act,
  onBill,
}: {
  scope: string;
  monday: string;
  data: HoursData;
  running: RunningEntry | null;
  onError: (m: string | null) => void;
  act: (action: () => Promise<unknown>) => Promise<void>;
  onBill: (ids: number[]) => void;
}) {
  const [added, setAdded] = useState<Entry[]>([]);
  const [adding, setAdding] = useState<Entry | null>(null);
  const days = week_days(monday);
  const rows = timesheet_rows(data.week, added, monday, running);
  const foot = timesheet_foot(rows);
  const cards = week_cards(data.week, running);
  const today = today_text();

  return (
    <div className="flex flex-col gap-5">
      {/* The week fits its width: the days narrow and the first column cuts its names, never a sideways scroll. */}
      <div className="@container rounded-[14px] border border-line bg-card">
        <table aria-label="Semana" className="w-full table-fixed border-collapse text-[14px]">
          <thead>
            <tr className="border-b border-line text-left text-[12px] text-muted">
              <th className="px-3 py-2.5 font-medium @3xl:px-4">Cliente e tarefa</th>
              {days.map((d) => (
                <th key={d} className={`w-10 px-0 py-2.5 text-center font-medium @3xl:w-[76px] @3xl:px-1 ${d === today ? "text-link" : ""}`}>
                  <span className="block">{weekday_short(d)}</span>
                  <span className="block font-mono text-[11.5px] text-faint">{day_short(d)}</span>
                </th>
              ))}
              <th className="w-14 px-1 py-2.5 text-right font-medium @3xl:w-[72px] @3xl:px-2">Total</th>
              <th className="w-[116px] px-2 py-2.5 text-right font-medium @3xl:w-[128px] @3xl:px-4">Valor</th>
            </tr>
          </thead>
          <tbody>
            {rows.length === 0 && (
              <tr>
                <td colSpan={10} className="px-4 py-6 text-center text-muted">
                  Nenhuma hora nesta semana.
                </td>
              </tr>
            )}
            {rows.map((r) => (
              <tr key={r.key} className="border-b border-line" data-row={r.title}>
                <td className="px-3 py-2 @3xl:px-4">
                  <span className="block truncate font-medium" title={r.title}>
                    {r.title}
                  </span>
                  <span className="block truncate text-[12px] text-faint" title={r.rateText}>
                    {r.rateText}
                  </span>
                </td>
                {days.map((d, i) => (
                  <td key={d} className="px-0 py-1.5 @3xl:px-1">
                    <Cell row={r} day={d} minutes={r.cells[i]} onError={onError} act={act} />
                  </td>
                ))}
                <td className="px-1 py-2 text-right font-mono text-[13px] @3xl:px-2 @3xl:text-[14px]">{clock_text(r.minutes)}</td>
                <td className="px-2 py-2 text-right font-mono text-[13px] whitespace-nowrap @3xl:px-4 @3xl:text-[14px]">{r.billable ? money_text(r.value) : "—"}</td>
              </tr>
            ))}
          </tbody>
          <tfoot>
            <tr className="bg-raised text-[13.5px]">
              <td className="px-3 py-2.5 font-medium @3xl:px-4">Total do dia</td>
              {foot.days.map((m, i) => (
                <td key={days[i]} className="px-0 py-2.5 text-center font-mono text-[12.5px] @3xl:px-1 @3xl:text-[13.5px]">
                  {m > 0 ? clock_text(m) : "–"}
                </td>
              ))}
              <td className="px-1 py-2.5 text-right font-mono font-medium @3xl:px-2">{clock_text(foot.minutes)}</td>
              <td className="px-2 py-2.5 text-right font-mono text-[13px] font-medium whitespace-nowrap @3xl:px-4 @3xl:text-[13.5px]">{money_text(foot.value)}</td>
            </tr>
          </tfoot>
        </table>
      </div>
      {adding ? (
        <AddRow
          entry={adding}
          companies={data.companies}
          projects={data.projects}
          onChange={(p) => setAdding((e) => (e ? { ...e, ...p } : e))}
          onAdd={() => {
            setAdded((list) => [...list, { ...adding, title: adding.title.trim() }]);
            setAdding(null);
          }}
          onCancel={() => setAdding(null)}
        />
      ) : (
        <div>
          <Button icon={Plus} onClick={() => setAdding(entry_template(scope, monday))}>
            Adicionar linha (cliente e tarefa)
          </Button>
        </div>
      )}
      <p className="text-[13px] text-faint">
        Digite 1:30, 1h30 ou 1,5 e saia da célula. O que veio do cronômetro ou já foi faturado fica guardado; a célula muda só o que foi lançado à mão.
      </p>
      <div className="grid grid-cols-1 gap-3 md:grid-cols-3">
        <div className="flex flex-col gap-1.5 rounded-[14px] border border-line bg-card p-5" aria-label="Cobrável">
          <span className="text-[13px] font-medium text-muted">Cobrável</span>
          <span className="font-serif text-[26px] leading-tight">{hm_text(cards.billable)}</span>
          <span className="text-[13px] text-faint">de {hm_text(cards.total)}</span>
        </div>
        <div className="flex flex-col gap-1.5 rounded-[14px] border border-line bg-card p-5" aria-label="Já faturado">
          <span className="text-[13px] font-medium text-muted">Já faturado</span>
          <span className="font-serif text-[26px] leading-tight">{money_text(cards.billed)}</span>
        </div>
        <div className="flex flex-col gap-1.5 rounded-[14px] border border-line bg-card p-5" aria-label="A faturar na semana">
          <span className="text-[13px] font-medium text-muted">A faturar na semana</span>
          <span className="font-serif text-[26px] leading-tight">{money_text(cards.toBill)}</span>
          <div className="mt-1">
            <Button variant="primary" icon={Receipt} disabled={cards.toBillIds.length === 0} onClick={() => onBill(cards.toBillIds)}>
              Faturar a semana
            </Button>
          </div>
        </div>
      </div>
    </div>
  );
}

/** One typed cell: read on leaving, Enter leaves, Escape restores. */
function Cell({ row, day, minutes, onError, act }: { row: TimesheetRow; day: string; minutes: number; onError: (m: string | null) => void; act: (a: () => Promise<unknown>) => Promise<void> }) {
  const shown = minutes > 0 ? clock_text(minutes) : "";
  const [text, setText] = useState(shown);
  const skip = useRef(false);
  useEffect(() => setText(shown), [shown]);

  const leave = async () => {
    if (skip.current) {
      skip.current = false;
      return;
    }
    const what = cell_leave(text.trim(), shown, minutes);
    if (what.kind === "none") {
      setText(shown);
      return;
    }
    if (what.kind === "error") {
      onError(what.message);
      setText(shown);
      return;
    }
    let failed = false;
    await act(async () => {
      try {
        await hours_cell(row.entry, day, what.minutes);
      } catch (e) {
        failed = true;
        throw e;
      }
    });
    if (failed) setText(shown);
  };

  return (
    <input
      aria-label={`${row.title} ${day_short(day)}`}
      placeholder="–"
      value={text}
      onChange={(e) => setText(e.target.value)}
      onBlur={() => void leave()}
      onKeyDown={(e) => {
        if (e.key === "Enter") e.currentTarget.blur();
        if (e.key === "Escape") {
          skip.current = true;
          setText(shown);
          e.currentTarget.blur();
        }
      }}
      className="h-9 w-full rounded-md border border-transparent bg-transparent px-0.5 text-center font-mono text-[13px] text-fg @3xl:px-1 @3xl:text-[14px] placeholder:text-faint hover:border-line focus:border-accent focus:bg-card"
    />
  );
}

function AddRow({
  entry,
  companies,
  projects,
  onChange,
  onAdd,
  onCancel,
}: {
  entry: Entry;
  companies: HoursData["companies"];
  projects: HoursData["projects"];
  onChange: (p: Partial<Entry>) => void;
  onAdd: () => void;
  onCancel: () => void;
}) {
  const ok = entry.title.trim() !== "";
  return (
    <section aria-label="Nova linha" className="flex flex-wrap items-center gap-3 rounded-[14px] border border-line bg-card p-4">
      <input
        aria-label="Tarefa ou descrição"
        placeholder="Tarefa ou descrição"
        autoFocus
        className={`${input_class} min-w-[220px] flex-1`}
        value={entry.title}
        onChange={(e) => onChange({ title: e.target.value })}
        onKeyDown={(e) => e.key === "Enter" && ok && onAdd()}
      />
      <LinkChoices entry={entry} companies={companies} projects={projects} onChange={onChange} />
      <label className="flex items-center gap-2 text-[14px] text-muted">
        <input type="checkbox" checked={entry.billable} onChange={(e) => onChange({ billable: e.target.checked })} />
        Cobrável
      </label>
      <Button variant="primary" disabled={!ok} onClick={onAdd}>
        Adicionar linha
      </Button>
      <Button variant="ghost" onClick={onCancel}>
        Cancelar
      </Button>
    </section>
  );
}
