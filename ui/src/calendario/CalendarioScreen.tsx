import { ChevronLeft, ChevronRight } from "lucide-react";
import { useCallback, useEffect, useState } from "react";
import { error_text } from "../bridge/command";
import { Button } from "../kit/Button";
import { Notice } from "../kit/Notice";
import { today_text } from "../kit/format";
import { module_for_location } from "../modules/catalogue";
import { calendar_range, calendar_unscheduled } from "./api";
import { day_add, month_shift } from "../kit/days";
import { type CalendarTask, month_days, month_title, week_days, week_title } from "./calendar";
import { DaySummary } from "./DaySummary";
import { IcsExport } from "./IcsExport";
import { TaskOpen } from "./TaskOpen";
import { Timeline } from "./Timeline";
import { WeekView } from "./WeekView";

type View = "semana" | "linha";

const VIEWS: { id: View; label: string }[] = [
  { id: "semana", label: "Semana" },
  { id: "linha", label: "Linha do tempo" },
];

interface Loaded {
  key: string;
  items: CalendarTask[];
  tray: CalendarTask[];
}

/** The calendar: the week with due days and time blocks beside the tray, or the month as a timeline. */
export function CalendarioScreen() {
  const [view, setView] = useState<View>("semana");
  const [anchor, setAnchor] = useState(() => today_text());
  const [data, setData] = useState<Loaded | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [open, setOpenTask] = useState<{ id: number; projectId: number } | null>(null);
  const [summary, setSummary] = useState<string | null>(null);
  const setOpen = useCallback((t: { id: number; projectId: number }) => {
    setSummary(null);
    setOpenTask(t);
  }, []);
  const openDay = useCallback((day: string) => {
    setOpenTask(null);
    setSummary(day);
  }, []);
  const days = view === "semana" ? week_days(anchor) : month_days(anchor);
  const from = days[0];
  const to = days[days.length - 1];
  const key = `${view}:${from}:${to}`;

  // Both lists are read again after every write, so what shows is what is stored.
  const reload = useCallback(async () => {
    try {
      const [items, tray] = await Promise.all([calendar_range(from, to), view === "semana" ? calendar_unscheduled() : Promise.resolve([])]);
      setData({ key, items, tray });
      setError(null);
    } catch (e) {
      setError(error_text(e));
    }
  }, [from, to, view, key]);

  useEffect(() => {
    void reload();
  }, [reload]);

  const step = (n: number) => {
    setSummary(null);
    setAnchor((a) => (view === "semana" ? day_add(a, 7 * n) : month_shift(a, n)));
  };
  const label = module_for_location("/calendario").label;
  const current = data?.key === key ? data : null;

  return (
    <div className="flex min-h-full flex-col">
      <div className="border-b border-line px-8 pt-6 pb-4">
        <div className="flex flex-wrap items-end justify-between gap-4">
          <div className="min-w-0">
            <h1 className="font-serif text-[30px] leading-tight">{label}</h1>
            <p className="mt-1 text-[13.5px] text-muted">Prazos e blocos de horário das tarefas dos projetos ativos.</p>
          </div>
          <div className="flex flex-wrap items-center gap-2">
            <div role="tablist" aria-label="Visão do calendário" className="flex rounded-md border border-line-strong bg-raised p-0.5">
              {VIEWS.map((v) => (
                <button
                  key={v.id}
                  type="button"
                  role="tab"
                  aria-selected={view === v.id}
                  onClick={() => setView(v.id)}
                  className={`h-8 rounded-[5px] px-3 text-[13.5px] font-medium ${view === v.id ? "bg-card text-fg shadow-sm" : "text-muted hover:text-fg"}`}
                >
                  {v.label}
                </button>
              ))}
            </div>
            <IcsExport />
            <Button icon={ChevronLeft} ariaLabel={view === "semana" ? "Semana anterior" : "Mês anterior"} title="Anterior" onClick={() => step(-1)} />
            <Button
              onClick={() => {
                setSummary(null);
                setAnchor(today_text());
              }}
            >
              Hoje
            </Button>
            <Button icon={ChevronRight} ariaLabel={view === "semana" ? "Próxima semana" : "Próximo mês"} title="Próximo" onClick={() => step(1)} />
          </div>
        </div>
        <h2 data-range className="mt-3 text-[16px] font-medium first-letter:uppercase">
          {view === "semana" ? week_title(days) : month_title(anchor)}
        </h2>
      </div>
      <div className="flex min-h-0 min-w-0 flex-1 flex-col gap-3 px-8 py-5">
        {error && <Notice tone="error">{error}</Notice>}
        {!current && !error && <Notice>Carregando o calendário…</Notice>}
        {current &&
          (view === "semana" ? (
            <WeekView days={days} items={current.items} tray={current.tray} reload={reload} onOpen={setOpen} onDay={openDay} />
          ) : (
            <Timeline days={days} items={current.items} onOpen={setOpen} />
          ))}
      </div>
      {open && <TaskOpen key={open.id} id={open.id} projectId={open.projectId} reloadCalendar={reload} onClose={() => setOpenTask(null)} />}
      {summary && current && view === "semana" && (
        <DaySummary key={summary} day={summary} items={current.items} reload={reload} onOpen={setOpen} onClose={() => setSummary(null)} />
      )}
    </div>
  );
}
