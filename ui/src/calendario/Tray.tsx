import { useDraggable, useDroppable } from "@dnd-kit/core";
import { CalendarDays, Clock, Inbox } from "lucide-react";
import { useState } from "react";
import { error_text } from "../bridge/command";
import { day_short_year } from "../kit/days";
import { focus_later } from "../kit/focus";
import { Notice } from "../kit/Notice";
import { today_text } from "../kit/format";
import { Field, icon_button, input_class } from "../projetos/parts";
import { task_schedule } from "../projetos/api";
import { PRIORITIES } from "../projetos/task";
import { type CalendarTask, item_color } from "./calendar";
import type { OpenTask } from "./types";

/** "Sem horário": the open tasks without a block, in the back end's order; each can be dropped on the grid. */
export function Tray({ items, dragging, reload, onOpen }: { items: CalendarTask[]; dragging: boolean; reload: () => Promise<void>; onOpen: OpenTask }) {
  const { setNodeRef, isOver } = useDroppable({ id: "tray" });
  return (
    <aside
      ref={setNodeRef}
      aria-label="Sem horário"
      className={`flex w-[300px] shrink-0 flex-col rounded-lg border bg-raised/60 ${isOver && dragging ? "border-accent" : "border-line"}`}
    >
      <header className="flex items-center gap-2 px-3 pt-3 pb-2">
        <Inbox size={15} aria-hidden className="text-muted" />
        <h3 className="min-w-0 flex-1 text-[14px] font-semibold">Sem horário</h3>
        <span className="font-mono text-[12px] text-muted">{items.length}</span>
      </header>
      <p className="px-3 pb-2 text-[12.5px] text-faint">
        {dragging ? "Solte aqui para tirar o bloco do calendário." : "Arraste para a semana ou use o relógio."}
      </p>
      <ul className="flex max-h-[calc(100vh-330px)] min-h-[120px] flex-col gap-2 overflow-y-auto px-2 pb-3">
        {items.length === 0 && <li className="px-2 py-6 text-center text-[13px] text-muted">Nenhuma tarefa aberta sem horário.</li>}
        {items.map((i) => (
          <li key={i.task.id}>
            <TrayRow item={i} reload={reload} onOpen={onOpen} />
          </li>
        ))}
      </ul>
    </aside>
  );
}

function TrayRow({ item, reload, onOpen }: { item: CalendarTask; reload: () => Promise<void>; onOpen: OpenTask }) {
  const id = item.task.id ?? 0;
  const { attributes, listeners, setNodeRef, isDragging } = useDraggable({ id: `tray:${id}` });
  const [form, setForm] = useState(false);
  return (
    <div data-tray={id} className={isDragging ? "opacity-40" : ""}>
      <div ref={setNodeRef} {...attributes} {...listeners} aria-label={item.task.title} className="cursor-grab touch-none">
        <TrayCard item={item} onOpen={() => onOpen({ id, projectId: item.task.projectId })} onClock={() => setForm((f) => !f)} clockOpen={form} />
      </div>
      {form && <ClockForm item={item} reload={reload} onDone={() => setForm(false)} />}
    </div>
  );
}

export function TrayCard({
  item,
  onOpen,
  onClock,
  clockOpen,
  lifted,
}: {
  item: CalendarTask;
  onOpen?: () => void;
  onClock?: () => void;
  clockOpen?: boolean;
  lifted?: boolean;
}) {
  const t = item.task;
  return (
    <div
      className={`flex items-start gap-2 rounded-md border border-l-[3px] border-line bg-card px-2.5 py-2 ${lifted ? "rotate-1 shadow-lg" : "hover:border-line-strong"}`}
      style={{ borderLeftColor: item_color(item) }}
    >
      <div className="min-w-0 flex-1">
        <button type="button" onClick={onOpen} className="block w-full text-left text-[13.5px] leading-snug break-words hover:underline">
          {t.title}
        </button>
        <p className="mt-0.5 flex flex-wrap items-center gap-x-2 text-[12px] text-muted">
          <span className="min-w-0 truncate">{item.project}</span>
          {t.due && (
            <span className="inline-flex items-center gap-1">
              <CalendarDays size={11} aria-hidden />
              {day_short_year(t.due)}
            </span>
          )}
          {t.priority > 0 && <span>{PRIORITIES[t.priority]}</span>}
        </p>
      </div>
      {onClock && (
        <button
          type="button"
          aria-label={`Marcar horário de ${t.title}`}
          aria-expanded={clockOpen}
          title="Marcar horário"
          onClick={onClock}
          className={`${icon_button} ${clockOpen ? "bg-raised text-fg" : ""}`}
        >
          <Clock size={15} aria-hidden />
        </button>
      )}
    </div>
  );
}

/** Day, hour and minutes typed in; the back end's message is shown as it answers. */
function ClockForm({ item, reload, onDone }: { item: CalendarTask; reload: () => Promise<void>; onDone: () => void }) {
  const [day, setDay] = useState(item.task.due ?? today_text());
  const [hour, setHour] = useState("09:00");
  const [minutes, setMinutes] = useState("60");
  const [error, setError] = useState<string | null>(null);
  const submit = async () => {
    const typed = minutes.trim();
    const n = Number(typed);
    if (typed !== "" && !Number.isInteger(n)) {
      setError("Digite a duração em minutos inteiros.");
      return;
    }
    try {
      await task_schedule(item.task.id ?? 0, `${day}T${hour}`, typed === "" ? null : n);
    } catch (e) {
      setError(error_text(e));
      return;
    }
    onDone();
    await reload();
    // The task left the tray with its form: its new block on the week takes the focus.
    const id = item.task.id ?? 0;
    focus_later(() => document.querySelector<HTMLElement>(`[data-block="${id}"] button`));
  };
  return (
    <form
      aria-label={`Horário de ${item.task.title}`}
      className="mt-1 flex flex-col gap-2 rounded-md border border-line-strong bg-card p-2.5"
      onSubmit={(e) => {
        e.preventDefault();
        void submit();
      }}
    >
      <div className="grid grid-cols-[1fr_112px] gap-2">
        <Field label="Dia">
          <input type="date" className={input_class} value={day} onChange={(e) => setDay(e.target.value)} />
        </Field>
        <Field label="Hora">
          <input type="time" step={900} className={input_class} value={hour} onChange={(e) => setHour(e.target.value)} />
        </Field>
      </div>
      <Field label="Minutos">
        <input type="number" className={input_class} value={minutes} onChange={(e) => setMinutes(e.target.value)} />
      </Field>
      {error && <Notice tone="error">{error}</Notice>}
      <div className="flex justify-end gap-1.5">
        <button type="button" className="rounded-sm px-2.5 py-1 text-[13px] text-muted hover:bg-raised" onClick={onDone}>
          Cancelar
        </button>
        <button type="submit" className="rounded-sm bg-accent px-2.5 py-1 text-[13px] font-medium text-on-accent hover:bg-accent-strong">
          Marcar
        </button>
      </div>
    </form>
  );
}
