import { CalendarClock, CalendarRange, Clock, ExternalLink, Plus, Save, Trash2, X } from "lucide-react";
import { useLayoutEffect, useRef, useState } from "react";
import { Link } from "react-router";
import { error_text } from "../bridge/command";
import { Button } from "../kit/Button";
import { Notice } from "../kit/Notice";
import { useUnsaved } from "../kit/unsaved";
import { task_delete, task_log_time, task_save, task_schedule } from "./api";
import { Field, area_class, field_base, icon_button, input_class } from "./parts";
import { labels_parse, minutes_parse, minutes_text, note_route } from "./projects";
import { TaskDescription } from "./TaskDescription";
import { type Column, PRIORITIES, type Project, type Task, type TaskEdit, check_item, task_apply, task_edit_of } from "./task";
import { PlanFields, PlanSchedule } from "./views/PlanFields";
import { TaskMethodFields } from "./views/TaskMethodFields";

type Outcome = { tone: "error" | "ok"; text: string } | null;

function Result({ outcome }: { outcome: Outcome }) {
  return outcome ? <Notice tone={outcome.tone}>{outcome.text}</Notice> : null;
}

/** The task's title, whole: a field of one paragraph that grows with its text, Enter not a line break. */
function TitleField({ value, onChange }: { value: string; onChange: (title: string) => void }) {
  const ref = useRef<HTMLTextAreaElement>(null);
  useLayoutEffect(() => {
    const el = ref.current;
    if (!el) return;
    el.style.height = "auto";
    el.style.height = `${el.scrollHeight + el.offsetHeight - el.clientHeight}px`;
  }, [value]);
  return (
    <textarea
      ref={ref}
      rows={1}
      className={`${area_class} resize-none overflow-hidden`}
      value={value}
      onChange={(e) => onChange(e.target.value.replace(/[\r\n]+/g, " "))}
      onKeyDown={(e) => e.key === "Enter" && e.preventDefault()}
    />
  );
}

/**
 * The panel of one task, sliding in at the right edge. "Salvar" sends the task as last read from
 * the board with the panel's changes applied; time, calendar block and delete write at once.
 */
export function TaskPanel({
  task,
  project,
  tasks,
  columns,
  methods = [],
  reload,
  onClose,
}: {
  task: Task;
  project: Project;
  tasks: Task[];
  columns: Column[];
  methods?: readonly string[];
  reload: () => Promise<void>;
  onClose: () => void;
}) {
  const [opened, setOpened] = useState<TaskEdit>(() => task_edit_of(task));
  const [draft, setDraft] = useState<TaskEdit>(opened);
  const [labels, setLabels] = useState(task.labels.join(", "));
  const [preview, setPreview] = useState(false);
  const [newItem, setNewItem] = useState("");
  const [saved, setSaved] = useState<Outcome>(null);
  const [time, setTime] = useState("");
  const [timed, setTimed] = useState<Outcome>(null);
  const [start, setStart] = useState(task.schedStart ?? "");
  const [blockMin, setBlockMin] = useState(String(task.schedMin ?? 60));
  const [scheduled, setScheduled] = useState<Outcome>(null);
  const [confirming, setConfirming] = useState(false);
  const [deleted, setDeleted] = useState<Outcome>(null);

  const set = (change: Partial<TaskEdit>) => setDraft((d) => ({ ...d, ...change }));
  const items = draft.checklist.map(check_item);
  const setItems = (list: { text: string; done: boolean }[]) => set({ checklist: list });
  const id = task.id ?? 0;

  const save = async (): Promise<boolean> => {
    const record = task_apply(task, opened, draft);
    try {
      await task_save(record);
      setOpened(draft);
      setSaved({ tone: "ok", text: "Salvo." });
      await reload();
      return true;
    } catch (e) {
      setSaved({ tone: "error", text: error_text(e) });
      return false;
    }
  };
  useUnsaved(JSON.stringify(draft) !== JSON.stringify(opened), save);

  const logTime = async () => {
    const minutes = minutes_parse(time);
    if (minutes === null) return;
    try {
      const total = await task_log_time(id, minutes);
      setTime("");
      setTimed({ tone: "ok", text: `Total: ${minutes_text(total)}.` });
      await reload();
    } catch (e) {
      setTimed({ tone: "error", text: error_text(e) });
    }
  };

  const schedule = async (clear: boolean) => {
    const minutes = minutes_parse(blockMin);
    try {
      await task_schedule(id, clear ? null : start, clear || minutes === null || Number.isNaN(minutes) ? null : minutes);
      if (clear) setStart("");
      setScheduled({ tone: "ok", text: clear ? "Tirada do calendário." : "Marcada no calendário." });
      await reload();
    } catch (e) {
      setScheduled({ tone: "error", text: error_text(e) });
    }
  };

  const remove = async () => {
    try {
      await task_delete(id);
      await reload();
      onClose();
    } catch (e) {
      setDeleted({ tone: "error", text: error_text(e) });
    }
  };

  return (
    <aside
      aria-label="Tarefa"
      className="side-panel anim-slide-in absolute inset-y-0 right-0 z-30 flex w-[440px] max-w-full flex-col border-l border-line bg-panel shadow-[-12px_0_32px_-16px_rgb(0_0_0/0.25)]"
    >
      <div className="flex h-12 shrink-0 items-center justify-between border-b border-line px-4">
        <p className="font-serif text-[15px]">Tarefa</p>
        <button type="button" onClick={onClose} aria-label="Fechar tarefa" title="Fechar" className={icon_button}>
          <X size={16} aria-hidden />
        </button>
      </div>
      <div className="flex min-h-0 flex-1 flex-col gap-4 overflow-y-auto p-4">
        <Field label="Título">
          <TitleField value={draft.title} onChange={(title) => set({ title })} />
        </Field>

        <div className="flex flex-col gap-1.5">
          <div className="flex items-center justify-between">
            <span className="text-[13px] font-medium text-muted">Notas</span>
            <button type="button" className="text-[12.5px] text-link hover:underline" onClick={() => setPreview((p) => !p)}>
              {preview ? "Editar" : "Visualizar"}
            </button>
          </div>
          {preview ? (
            <div className="min-h-[96px] rounded-md border border-line bg-card px-3 py-2">
              <TaskDescription text={draft.notes} />
            </div>
          ) : (
            <textarea aria-label="Notas" className={area_class} rows={5} value={draft.notes} onChange={(e) => set({ notes: e.target.value })} />
          )}
        </div>

        <div className="grid grid-cols-2 gap-3">
          <Field label="Coluna">
            <select
              className={input_class}
              value={draft.columnId === null ? "" : String(draft.columnId)}
              onChange={(e) => set({ columnId: e.target.value === "" ? null : Number(e.target.value) })}
            >
              {draft.columnId === null && <option value="">Sem coluna</option>}
              {columns.map((c) => (
                <option key={c.id} value={c.id ?? ""}>
                  {c.name}
                </option>
              ))}
            </select>
          </Field>
          <Field label="Prioridade">
            <select className={input_class} value={draft.priority} onChange={(e) => set({ priority: Number(e.target.value) })}>
              {PRIORITIES.map((p, i) => (
                <option key={i} value={i}>
                  {p}
                </option>
              ))}
            </select>
          </Field>
          <Field label="Prazo">
            <input type="date" className={input_class} value={draft.due ?? ""} onChange={(e) => set({ due: e.target.value === "" ? null : e.target.value })} />
          </Field>
          <Field label="Estimativa (min)">
            <input
              type="number"
              min={0}
              className={input_class}
              value={draft.estimateMin ?? ""}
              onChange={(e) => set({ estimateMin: e.target.value === "" ? null : Math.round(Number(e.target.value)) })}
            />
          </Field>
        </div>

        <TaskMethodFields methods={methods} draft={draft} set={set} />

        <Field label="Etiquetas" hint="Separadas por vírgula.">
          <input
            className={input_class}
            value={labels}
            onChange={(e) => {
              setLabels(e.target.value);
              set({ labels: labels_parse(e.target.value) });
            }}
          />
        </Field>

        <fieldset className="flex flex-col gap-1.5">
          <legend className="mb-1.5 text-[13px] font-medium text-muted">Checklist</legend>
          {items.map((it, i) => (
            <div key={i} className="flex items-center gap-2">
              <input
                type="checkbox"
                aria-label={`Feito: ${it.text}`}
                className="size-4 shrink-0 accent-[var(--t-accent)]"
                checked={it.done}
                onChange={() => setItems(items.map((x, j) => (j === i ? { ...x, done: !x.done } : x)))}
              />
              <input
                aria-label={`Item ${i + 1}`}
                className={`h-8 min-w-0 flex-1 rounded-sm bg-transparent px-1 text-[14px] hover:bg-raised focus:bg-card ${it.done ? "text-muted line-through" : ""}`}
                value={it.text}
                onChange={(e) => setItems(items.map((x, j) => (j === i ? { ...x, text: e.target.value } : x)))}
              />
              <button type="button" className={icon_button} aria-label={`Tirar o item ${it.text}`} onClick={() => setItems(items.filter((_, j) => j !== i))}>
                <X size={14} aria-hidden />
              </button>
            </div>
          ))}
          <form
            className="flex items-center gap-2"
            onSubmit={(e) => {
              e.preventDefault();
              if (newItem.trim() === "") return;
              setItems([...items, { text: newItem.trim(), done: false }]);
              setNewItem("");
            }}
          >
            <input aria-label="Novo item" placeholder="Novo item" className={`${field_base} h-9 w-full`} value={newItem} onChange={(e) => setNewItem(e.target.value)} />
            <button type="submit" className={icon_button} aria-label="Adicionar item">
              <Plus size={16} aria-hidden />
            </button>
          </form>
        </fieldset>

        <Field
          label="Nota ligada"
          hint={
            draft.notePath ? (
              <Link to={note_route(draft.notePath)} className="inline-flex items-center gap-1 text-link hover:underline">
                <ExternalLink size={12} aria-hidden />
                Abrir a nota
              </Link>
            ) : (
              "Caminho da nota dentro da base de conhecimento."
            )
          }
        >
          <input
            className={input_class}
            placeholder="Ex.: Clientes/Padaria.md"
            value={draft.notePath ?? ""}
            onChange={(e) => set({ notePath: e.target.value === "" ? null : e.target.value })}
          />
        </Field>

        <label className="flex items-center gap-2 text-[14px]">
          <input type="checkbox" className="size-4 accent-[var(--t-accent)]" checked={draft.milestone} onChange={(e) => set({ milestone: e.target.checked })} />
          Marco (aparece em destaque no cronograma)
        </label>

        <PlanFields project={project} draft={draft} set={set} />

        <div className="flex flex-wrap items-center gap-3">
          <Button variant="primary" icon={Save} onClick={() => void save()}>
            Salvar
          </Button>
          <Result outcome={saved} />
        </div>

        <section aria-label="Tempo" className="flex flex-col gap-2 border-t border-line pt-4">
          <h3 className="flex items-center gap-2 text-[14px] font-semibold">
            <Clock size={15} aria-hidden />
            Tempo registrado: <span data-spent>{minutes_text(task.spentMin)}</span>
          </h3>
          <form
            className="flex items-center gap-2"
            onSubmit={(e) => {
              e.preventDefault();
              void logTime();
            }}
          >
            <input
              type="number"
              aria-label="Minutos a adicionar"
              placeholder="Minutos"
              className={`${field_base} h-10 w-32`}
              value={time}
              onChange={(e) => setTime(e.target.value)}
            />
            <Button type="submit" disabled={time.trim() === ""}>
              Adicionar minutos
            </Button>
          </form>
          <Result outcome={timed} />
        </section>

        <section aria-label="Calendário" className="flex flex-col gap-2 border-t border-line pt-4">
          <h3 className="flex items-center gap-2 text-[14px] font-semibold">
            <CalendarClock size={15} aria-hidden />
            Bloco no calendário
          </h3>
          <p className="text-[13px] text-muted">
            {task.schedStart
              ? `${task.schedStart.slice(8, 10)}/${task.schedStart.slice(5, 7)} às ${task.schedStart.slice(11, 16)} · ${task.schedMin ?? 60} min`
              : "Sem horário marcado."}
          </p>
          <div className="grid grid-cols-[1fr_110px] gap-2">
            <Field label="Início">
              <input type="datetime-local" className={input_class} value={start} onChange={(e) => setStart(e.target.value)} />
            </Field>
            <Field label="Duração (min)">
              <input type="number" className={input_class} value={blockMin} onChange={(e) => setBlockMin(e.target.value)} />
            </Field>
          </div>
          <div className="flex flex-wrap gap-2">
            <Button onClick={() => void schedule(false)}>Marcar no calendário</Button>
            {task.schedStart && (
              <Button variant="ghost" onClick={() => void schedule(true)}>
                Tirar do calendário
              </Button>
            )}
          </div>
          <Result outcome={scheduled} />
        </section>

        {project.methods.includes("cronograma") && (
          <section aria-label="Cronograma" className="flex flex-col gap-2 border-t border-line pt-4">
            <h3 className="flex items-center gap-2 text-[14px] font-semibold">
              <CalendarRange size={15} aria-hidden />
              Cronograma
            </h3>
            <PlanSchedule project={project} task={task} tasks={tasks} />
          </section>
        )}

        <section aria-label="Excluir" className="flex flex-col gap-2 border-t border-line pt-4">
          {confirming ? (
            <div className="flex flex-wrap items-center gap-2">
              <span className="text-[13.5px]">Excluir esta tarefa de vez?</span>
              <Button variant="primary" onClick={() => void remove()}>
                Excluir
              </Button>
              <Button variant="ghost" onClick={() => setConfirming(false)}>
                Manter
              </Button>
            </div>
          ) : (
            <div>
              <Button variant="ghost" icon={Trash2} onClick={() => setConfirming(true)}>
                Excluir tarefa
              </Button>
            </div>
          )}
          <Result outcome={deleted} />
        </section>
      </div>
    </aside>
  );
}
