import { CalendarDays, Check, Clock, Plus, X } from "lucide-react";
import { useEffect, useMemo, useState } from "react";
import { Link } from "react-router";
import { error_text } from "../bridge/command";
import { Button } from "../kit/Button";
import { Notice } from "../kit/Notice";
import { Field, icon_button, input_class } from "../projetos/parts";
import { projects_list, task_save, task_schedule } from "../projetos/api";
import { type Project, task_blank } from "../projetos/task";
import { type CalendarTask, blocks_place, due_by_day, span_text, weekday_of } from "./calendar";
import type { OpenTask } from "./types";

const DAYS_LONG = ["domingo", "segunda-feira", "terça-feira", "quarta-feira", "quinta-feira", "sexta-feira", "sábado"];

/** One day at a glance: its due tasks, its blocks with their minutes, and a new task due that day. */
export function DaySummary({
  day,
  items,
  reload,
  onOpen,
  onClose,
}: {
  day: string;
  items: CalendarTask[];
  reload: () => Promise<void>;
  onOpen: OpenTask;
  onClose: () => void;
}) {
  const due = useMemo(() => due_by_day(items, [day]).get(day) ?? [], [items, day]);
  const blocks = useMemo(() => blocks_place(items, [day]).get(day) ?? [], [items, day]);
  const date = new Date(Number(day.slice(0, 4)), Number(day.slice(5, 7)) - 1, Number(day.slice(8, 10)), 12);

  useEffect(() => {
    const key = (e: KeyboardEvent) => e.key === "Escape" && onClose();
    window.addEventListener("keydown", key);
    return () => window.removeEventListener("keydown", key);
  }, [onClose]);

  return (
    <aside
      aria-label={`Resumo de ${weekday_of(day)} ${day.slice(8, 10)}`}
      className="side-panel anim-slide-in absolute inset-y-0 right-0 z-30 flex w-[400px] max-w-full flex-col border-l border-line bg-panel shadow-[-12px_0_32px_-16px_rgb(0_0_0/0.25)]"
    >
      <div className="flex h-12 shrink-0 items-center justify-between border-b border-line px-4">
        <p className="font-serif text-[15px] first-letter:uppercase">
          {DAYS_LONG[date.getDay()]}, {date.toLocaleDateString("pt-BR")}
        </p>
        <button type="button" onClick={onClose} aria-label="Fechar resumo" title="Fechar" className={icon_button}>
          <X size={16} aria-hidden />
        </button>
      </div>
      <div className="flex min-h-0 flex-1 flex-col gap-5 overflow-y-auto p-4">
        <section aria-label="Prazos do dia" className="flex flex-col gap-2">
          <h3 className="flex items-center gap-2 text-[14px] font-semibold">
            <CalendarDays size={15} aria-hidden />
            Prazos
          </h3>
          {due.length === 0 && <p className="text-[13px] text-muted">Nenhuma tarefa vence neste dia.</p>}
          {due.map((i) => (
            <button
              key={i.task.id}
              type="button"
              onClick={() => onOpen({ id: i.task.id ?? 0, projectId: i.task.projectId })}
              className="flex items-center gap-2 rounded-md border border-line bg-card px-3 py-2 text-left text-[13.5px] hover:border-line-strong"
            >
              {i.done && <Check size={13} aria-label="Feita" className="shrink-0 text-ok" />}
              <span className={`min-w-0 flex-1 truncate ${i.done ? "text-muted line-through" : ""}`}>{i.task.title}</span>
              <span className="shrink-0 text-[12px] text-muted">{i.project}</span>
            </button>
          ))}
        </section>
        <section aria-label="Blocos do dia" className="flex flex-col gap-2">
          <h3 className="flex items-center gap-2 text-[14px] font-semibold">
            <Clock size={15} aria-hidden />
            Blocos de horário
          </h3>
          {blocks.length === 0 && <p className="text-[13px] text-muted">Nenhum bloco marcado neste dia.</p>}
          {blocks.map((p) => (
            <BlockRow key={p.item.task.id} item={p.item} span={span_text(p.top, p.bottom)} reload={reload} onOpen={onOpen} />
          ))}
        </section>
        <NewDueTask day={day} reload={reload} />
      </div>
    </aside>
  );
}

function BlockRow({ item, span, reload, onOpen }: { item: CalendarTask; span: string; reload: () => Promise<void>; onOpen: OpenTask }) {
  const t = item.task;
  const [minutes, setMinutes] = useState(String(t.schedMin ?? 60));
  const [outcome, setOutcome] = useState<{ tone: "ok" | "error"; text: string } | null>(null);
  const save = async () => {
    const n = Number(minutes.trim());
    if (minutes.trim() === "" || !Number.isInteger(n)) {
      setOutcome({ tone: "error", text: "Digite a duração em minutos inteiros." });
      return;
    }
    try {
      await task_schedule(t.id ?? 0, t.schedStart, n);
      setOutcome({ tone: "ok", text: "Duração mudada." });
      await reload();
    } catch (e) {
      setOutcome({ tone: "error", text: error_text(e) });
    }
  };
  return (
    <form
      aria-label={`Duração de ${t.title}`}
      className="flex flex-col gap-2 rounded-md border border-line bg-card px-3 py-2"
      onSubmit={(e) => {
        e.preventDefault();
        void save();
      }}
    >
      <div className="flex items-baseline gap-2">
        <button type="button" onClick={() => onOpen({ id: t.id ?? 0, projectId: t.projectId })} className="min-w-0 flex-1 truncate text-left text-[13.5px] font-medium hover:underline">
          {t.title}
        </button>
        <span className="shrink-0 font-mono text-[12px] text-muted">{span}</span>
      </div>
      <div className="flex items-center gap-2">
        <input
          type="number"
          aria-label="Minutos"
          className="h-9 w-24 rounded-md border border-line-strong bg-card px-3 text-[14px] focus:border-accent"
          value={minutes}
          onChange={(e) => setMinutes(e.target.value)}
        />
        <span className="text-[13px] text-muted">min</span>
        <button type="submit" className="ml-auto rounded-sm px-2.5 py-1 text-[13px] font-medium text-link hover:bg-raised">
          Mudar duração
        </button>
      </div>
      {outcome && <Notice tone={outcome.tone}>{outcome.text}</Notice>}
    </form>
  );
}

function NewDueTask({ day, reload }: { day: string; reload: () => Promise<void> }) {
  const [projects, setProjects] = useState<Project[] | null>(null);
  const [projectId, setProjectId] = useState<number | null>(null);
  const [title, setTitle] = useState("");
  const [outcome, setOutcome] = useState<{ tone: "ok" | "error"; text: string } | null>(null);

  useEffect(() => {
    projects_list().then(
      (list) => {
        const open = list.filter((p) => !p.archived);
        setProjects(open);
        setProjectId(open[0]?.id ?? null);
      },
      (e) => setOutcome({ tone: "error", text: error_text(e) }),
    );
  }, []);

  const create = async () => {
    if (projectId === null) return;
    try {
      await task_save({ ...task_blank(projectId, null, title), due: day });
      setTitle("");
      setOutcome({ tone: "ok", text: "Tarefa criada." });
      await reload();
    } catch (e) {
      setOutcome({ tone: "error", text: error_text(e) });
    }
  };

  return (
    <section aria-label="Nova tarefa com prazo" className="flex flex-col gap-2 border-t border-line pt-4">
      <h3 className="flex items-center gap-2 text-[14px] font-semibold">
        <Plus size={15} aria-hidden />
        Nova tarefa com prazo neste dia
      </h3>
      {projects !== null && projects.length === 0 ? (
        <p className="text-[13px] text-muted">
          Crie um projeto antes, em{" "}
          <Link to="/projetos" className="text-link hover:underline">
            Projetos
          </Link>
          .
        </p>
      ) : (
        <form
          className="flex flex-col gap-2"
          onSubmit={(e) => {
            e.preventDefault();
            void create();
          }}
        >
          <Field label="Título">
            <input className={input_class} value={title} onChange={(e) => setTitle(e.target.value)} />
          </Field>
          <Field label="Projeto">
            <select className={input_class} value={projectId ?? ""} onChange={(e) => setProjectId(Number(e.target.value))}>
              {(projects ?? []).map((p) => (
                <option key={p.id} value={p.id}>
                  {p.name}
                </option>
              ))}
            </select>
          </Field>
          <div>
            <Button type="submit" icon={Plus} disabled={projectId === null}>
              Criar tarefa
            </Button>
          </div>
        </form>
      )}
      {outcome && <Notice tone={outcome.tone}>{outcome.text}</Notice>}
    </section>
  );
}
