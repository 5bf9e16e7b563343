import { Plus } from "lucide-react";
import { useMemo, useState } from "react";
import { Button } from "../../kit/Button";
import { Notice } from "../../kit/Notice";
import { today_text } from "../../kit/format";
import { task_save } from "../api";
import { list_order } from "../board";
import { field_base, input_class } from "../parts";
import { minutes_text, task_title_check } from "../projects";
import type { ViewProps } from "../types";
import { type Task, task_blank } from "../task";
import { done_columns, first_open_column, task_is_done } from "./columns";
import { ENERGIES, GTD_LISTS, type GtdFilter, type GtdList, TIME_LIMITS, gtd_contexts, gtd_group, gtd_list_of, gtd_process, WAITING_CHASE_DAYS, waiting_days, waiting_text } from "./gtd";
import { DoneBox, TaskTitle, done_set, useWrite } from "./parts";

/** The four GTD lists of the project's open tasks; the next actions filter by context and time. */
export function GtdView({ project, board, reload, onOpenTask }: ViewProps) {
  const today = today_text();
  const [filter, setFilter] = useState<GtdFilter>({ context: null, maxMin: null });
  // Tasks marked done here stay, struck, so that a slip can be undone.
  const [keep, setKeep] = useState<ReadonlySet<number>>(new Set());
  const done = useMemo(() => done_columns(board.columns), [board.columns]);
  const ordered = useMemo(() => list_order(board.columns, board.tasks), [board]);
  const lists = useMemo(() => gtd_group(ordered, done, filter, keep), [ordered, done, filter, keep]);
  const contexts = useMemo(() => gtd_contexts(ordered, done), [ordered, done]);
  const { error, run } = useWrite(reload);

  const toggle = (t: Task, d: boolean) => {
    if (t.id !== null && d) setKeep((k) => new Set(k).add(t.id as number));
    return run(() => done_set(board, t, d));
  };
  const move = (t: Task, to: GtdList, ask: Parameters<typeof gtd_process>[2]) => run(() => task_save(gtd_process(t, to, ask)));

  return (
    <div className="flex flex-col gap-3">
      {error && <Notice tone="error">{error}</Notice>}
      <datalist id="gtd-contexts">
        {contexts.map((c) => (
          <option key={c} value={`@${c}`} />
        ))}
      </datalist>
      <div className="grid items-start gap-4 md:grid-cols-2 xl:grid-cols-4">
        {GTD_LISTS.map((l) => (
          <section key={l.id} aria-label={l.label} className="flex min-w-0 flex-col gap-2 rounded-lg border border-line bg-raised/60 p-3">
            <header className="flex items-center gap-2 px-1">
              <h3 className="min-w-0 flex-1 text-[14px] font-semibold">{l.label}</h3>
              <span className="font-mono text-[12px] text-muted">{lists[l.id].length}</span>
            </header>
            {l.id === "inbox" && <Capture projectId={project.id} columnId={first_open_column(board.columns)} reload={reload} />}
            {l.id === "next" && <Filters contexts={contexts} filter={filter} onChange={setFilter} />}
            {lists[l.id].map((t) => (
              <Item
                key={t.id}
                task={t}
                list={l.id}
                done={task_is_done(t, done)}
                today={today}
                onOpen={onOpenTask}
                onDone={(d) => void toggle(t, d)}
                onMove={(to, ask) => move(t, to, ask)}
              />
            ))}
            {lists[l.id].length === 0 && <p className="px-1 py-3 text-center text-[12.5px] text-faint">{l.id === "next" && (filter.context || filter.maxMin) ? "Nada com esses filtros" : "Vazia"}</p>}
          </section>
        ))}
      </div>
    </div>
  );
}

/** The inbox's "+": a typed title becomes a task in the inbox. */
function Capture({ projectId, columnId, reload }: { projectId: number; columnId: number | null; reload: () => Promise<void> }) {
  const [open, setOpen] = useState(false);
  const [title, setTitle] = useState("");
  const { error, run, setError } = useWrite(reload);
  if (!open)
    return (
      <button type="button" onClick={() => setOpen(true)} className="flex items-center gap-1.5 rounded-md px-2 py-1.5 text-[13px] text-link hover:bg-card">
        <Plus size={15} aria-hidden />
        Capturar
      </button>
    );
  return (
    <form
      className="flex flex-col gap-1.5 rounded-md border border-line-strong bg-card p-2"
      onSubmit={(e) => {
        e.preventDefault();
        const refused = task_title_check(title);
        if (refused) return setError(refused);
        void run(() => task_save({ ...task_blank(projectId, columnId, title), gtdList: "inbox" })).then(() => setTitle(""));
      }}
    >
      <input
        autoFocus
        aria-label="Título do novo item"
        placeholder="O que chegou?"
        className="h-9 w-full rounded-sm bg-transparent px-1.5 text-[14px] placeholder:text-faint"
        value={title}
        onChange={(e) => setTitle(e.target.value)}
        onKeyDown={(e) => e.key === "Escape" && setOpen(false)}
      />
      {error && <Notice tone="error">{error}</Notice>}
      <div className="flex justify-end gap-1.5">
        <button type="button" className="rounded-sm px-2.5 py-1 text-[13px] text-muted hover:bg-raised" onClick={() => setOpen(false)}>
          Cancelar
        </button>
        <button type="submit" className="rounded-sm bg-accent px-2.5 py-1 text-[13px] font-medium text-on-accent hover:bg-accent-strong">
          Adicionar
        </button>
      </div>
    </form>
  );
}

function Filters({ contexts, filter, onChange }: { contexts: string[]; filter: GtdFilter; onChange: (f: GtdFilter) => void }) {
  return (
    <div className="flex flex-col gap-1.5">
      <select
        aria-label="Contexto"
        className={`${field_base} h-8 px-1.5 text-[12.5px]`}
        value={filter.context ?? ""}
        onChange={(e) => onChange({ ...filter, context: e.target.value === "" ? null : e.target.value })}
      >
        <option value="">Todos os contextos</option>
        {contexts.map((c) => (
          <option key={c} value={c}>
            @{c}
          </option>
        ))}
      </select>
      <select
        aria-label="Tempo"
        className={`${field_base} h-8 px-1.5 text-[12.5px]`}
        value={filter.maxMin ?? ""}
        onChange={(e) => onChange({ ...filter, maxMin: e.target.value === "" ? null : Number(e.target.value) })}
      >
        {TIME_LIMITS.map((t) => (
          <option key={t.label} value={t.id ?? ""}>
            {t.label}
          </option>
        ))}
      </select>
    </div>
  );
}

function Item({
  task,
  list,
  done,
  today,
  onOpen,
  onDone,
  onMove,
}: {
  task: Task;
  list: GtdList;
  done: boolean;
  today: string;
  onOpen: (id: number) => void;
  onDone: (done: boolean) => void;
  onMove: (to: GtdList, ask: Parameters<typeof gtd_process>[2]) => Promise<void>;
}) {
  const [processing, setProcessing] = useState(false);
  const facts: string[] = [];
  if (list === "next" && task.context) facts.push(`@${task.context}`);
  if (list === "next" && task.energy) facts.push(`energia ${ENERGIES.find((e) => e.id === task.energy)?.label.toLowerCase() ?? ""}`);
  if (task.estimateMin !== null) facts.push(minutes_text(task.estimateMin));
  return (
    <div data-task={task.id ?? undefined} className="flex flex-col gap-1.5 rounded-md border border-line bg-card px-3 py-2">
      <div className="flex items-start gap-2">
        <span className="pt-0.5">
          <DoneBox task={task} done={done} onChange={onDone} />
        </span>
        <div className="min-w-0 flex-1">
          <TaskTitle task={task} done={done} onOpen={onOpen} />
          {list === "waiting" && (
            <p className={`text-[12px] ${(waiting_days(task, today) ?? 0) >= WAITING_CHASE_DAYS ? "font-medium text-amber-fg" : "text-muted"}`}>{waiting_text(task, today)}</p>
          )}
          {facts.length > 0 && <p className="text-[12px] text-muted">{facts.join(" · ")}</p>}
        </div>
        {!done && (
          <button type="button" className="shrink-0 rounded-sm px-1.5 py-0.5 text-[12.5px] text-link hover:bg-raised" onClick={() => setProcessing((p) => !p)} aria-expanded={processing}>
            {list === "inbox" ? "Processar" : "Mover"}
          </button>
        )}
      </div>
      {processing && (
        <Process
          task={task}
          from={gtd_list_of(task)}
          today={today}
          onMove={(to, ask) => void onMove(to, ask).then(() => setProcessing(false))}
        />
      )}
    </div>
  );
}

/** Where an item goes; "Aguardando" asks whom and since when, "Próximas ações" a context and energy. */
function Process({ task, from, today, onMove }: { task: Task; from: GtdList; today: string; onMove: (to: GtdList, ask: Parameters<typeof gtd_process>[2]) => void }) {
  const [to, setTo] = useState<GtdList | null>(null);
  const [who, setWho] = useState(task.waitingFor ?? "");
  const [since, setSince] = useState(task.waitingSince ?? today);
  const [context, setContext] = useState(task.context ? `@${task.context}` : "");
  const [energy, setEnergy] = useState<number | null>(task.energy);
  const targets = GTD_LISTS.filter((l) => l.id !== from);
  return (
    <div className="flex flex-col gap-2 border-t border-line pt-2">
      <div className="flex flex-wrap gap-1">
        {targets.map((l) => (
          <button
            key={l.id}
            type="button"
            aria-pressed={to === l.id}
            onClick={() => (l.id === "waiting" || l.id === "next" ? setTo(l.id) : onMove(l.id, {}))}
            className={`rounded-sm border px-2 py-1 text-[12.5px] ${to === l.id ? "border-accent bg-accent-soft text-link" : "border-line-strong hover:bg-raised"}`}
          >
            {l.label}
          </button>
        ))}
      </div>
      {to === "waiting" && (
        <div className="flex flex-col gap-1.5">
          <input aria-label="Aguardando quem" placeholder="Quem?" className={`${input_class} h-9`} value={who} onChange={(e) => setWho(e.target.value)} />
          <input type="date" aria-label="Desde" className={`${input_class} h-9`} value={since} onChange={(e) => setSince(e.target.value)} />
          <Button variant="primary" onClick={() => onMove("waiting", { waitingFor: who, waitingSince: since === "" ? undefined : since })}>
            Mover para Aguardando
          </Button>
        </div>
      )}
      {to === "next" && (
        <div className="flex flex-col gap-1.5">
          <input aria-label="Contexto da ação" list="gtd-contexts" placeholder="@contexto" className={`${input_class} h-9`} value={context} onChange={(e) => setContext(e.target.value)} />
          <select aria-label="Energia" className={`${input_class} h-9`} value={energy ?? ""} onChange={(e) => setEnergy(e.target.value === "" ? null : Number(e.target.value))}>
            <option value="">Energia…</option>
            {ENERGIES.map((en) => (
              <option key={en.id} value={en.id}>
                Energia {en.label.toLowerCase()}
              </option>
            ))}
          </select>
          <Button variant="primary" onClick={() => onMove("next", { context, energy })}>
            Mover para Próximas ações
          </Button>
        </div>
      )}
    </div>
  );
}
