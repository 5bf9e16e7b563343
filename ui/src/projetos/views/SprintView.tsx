import { CalendarRange, Flag, Pencil, Plus, Trash2 } from "lucide-react";
import { useCallback, useMemo, useState } from "react";
import { Badge } from "../../kit/Badge";
import { Button } from "../../kit/Button";
import { EmptyState } from "../../kit/EmptyState";
import { today_text } from "../../kit/format";
import { Notice } from "../../kit/Notice";
import { Dialog, Field, area_class, input_class } from "../parts";
import type { ViewProps } from "../types";
import type { Task } from "../task";
import { type Sprint, sprint_close, sprint_delete, sprint_save, sprints_list } from "./api";
import { BurnChart } from "./BurnChart";
import { day_add, day_distance } from "../../kit/days";
import { day_br } from "./days";
import { Card, type Outcome, Result, attempt, useLoaded } from "./kit";
import {
  OUTCOMES,
  burndown,
  closed_sprints,
  done_columns,
  open_sprint,
  outcome_label,
  report_parse,
  retro_parse,
  retro_text,
  sprint_points,
} from "./sprint";

/** The open sprint with its chart, tasks and closing; the closed ones below with their reports. */
export function SprintView({ project, board, reload, onOpenTask }: ViewProps) {
  const load = useCallback(() => sprints_list(project.id), [project.id]);
  const { data: sprints, error, refresh } = useLoaded(load);
  const [editing, setEditing] = useState<Sprint | null>(null);
  const [closing, setClosing] = useState<Sprint | null>(null);
  const [outcome, setOutcome] = useState<Outcome>(null);
  const done = useMemo(() => done_columns(board.columns), [board.columns]);
  const today = today_text();
  if (error) return <Notice tone="error">{error}</Notice>;
  if (!sprints) return null;
  const open = open_sprint(sprints);

  const fresh = (): Sprint => ({
    id: null,
    projectId: project.id,
    name: `Sprint ${sprints.length + 1}`,
    goal: "",
    startDay: today,
    endDay: day_add(today, 13),
    closedAt: null,
    retro: "",
    report: "",
    outcome: null,
  });

  const remove = async (s: Sprint) => {
    if (s.id === null) return;
    if (await attempt(setOutcome, () => sprint_delete(s.id as number), `Sprint “${s.name}” desfeita; as tarefas voltaram ao backlog.`)) {
      await refresh();
      await reload();
    }
  };

  return (
    <div className="flex flex-col gap-5">
      <div className="flex flex-wrap items-center justify-between gap-3">
        <h2 className="font-serif text-[22px]">Sprint</h2>
        <Button icon={Plus} onClick={() => setEditing(fresh())}>
          Nova sprint
        </Button>
      </div>
      <Result outcome={outcome} />
      {open ? (
        <OpenSprint
          sprint={open}
          tasks={board.tasks}
          columns={board.columns}
          done={done}
          today={today}
          onOpenTask={onOpenTask}
          onEdit={() => setEditing(open)}
          onClose={() => setClosing(open)}
          onDelete={() => void remove(open)}
        />
      ) : (
        <EmptyState
          icon={CalendarRange}
          title="Nenhuma sprint em andamento"
          body="Comece uma sprint, dê pontos às tarefas no Backlog e mande para ela o que cabe no período."
        />
      )}
      <ClosedSprints sprints={sprints} onEdit={setEditing} onDelete={(s) => void remove(s)} />
      {editing && (
        <SprintForm
          sprint={editing}
          onClose={() => setEditing(null)}
          onSaved={async () => {
            setEditing(null);
            await refresh();
          }}
        />
      )}
      {closing && (
        <CloseForm
          sprint={closing}
          today={today}
          onClose={() => setClosing(null)}
          onClosed={async (back) => {
            setClosing(null);
            setOutcome({
              tone: "ok",
              text: `Sprint “${closing.name}” encerrada. ${back === 1 ? "1 tarefa voltou" : `${back} tarefas voltaram`} ao backlog.`,
            });
            await refresh();
            await reload();
          }}
        />
      )}
    </div>
  );
}

function OpenSprint(p: {
  sprint: Sprint;
  tasks: Task[];
  columns: ViewProps["board"]["columns"];
  done: ReadonlySet<number>;
  today: string;
  onOpenTask: (id: number) => void;
  onEdit: () => void;
  onClose: () => void;
  onDelete: () => void;
}) {
  const s = p.sprint;
  const id = s.id as number;
  const points = sprint_points(p.tasks, id, p.done);
  const days = burndown(s, p.tasks);
  const length = day_distance(s.startDay, s.endDay) + 1;
  const day = day_distance(s.startDay, p.today) + 1;
  const when = day < 1 ? `começa em ${day_br(s.startDay)}` : day > length ? "prazo encerrado" : `dia ${day} de ${length}`;
  const mine = p.tasks.filter((t) => t.sprintId === id);
  const pct = points.planned === 0 ? 0 : Math.round((points.done / points.planned) * 100);
  return (
    <Card label="Sprint em andamento">
      <div className="flex flex-wrap items-start justify-between gap-3">
        <div className="min-w-0">
          <h3 className="text-[18px] font-semibold break-words">{s.name}</h3>
          {s.goal !== "" && <p className="mt-0.5 text-[14px] break-words">Meta: {s.goal}</p>}
          <p className="mt-0.5 text-[13px] text-muted">
            {day_br(s.startDay)} a {day_br(s.endDay)} · {when}
          </p>
        </div>
        <div className="flex flex-wrap gap-2">
          <Button variant="ghost" icon={Pencil} onClick={p.onEdit}>
            Editar
          </Button>
          <Button variant="ghost" icon={Trash2} onClick={p.onDelete}>
            Desfazer sprint
          </Button>
          <Button variant="primary" icon={Flag} onClick={p.onClose}>
            Encerrar sprint
          </Button>
        </div>
      </div>
      <div className="mt-4">
        <div className="flex items-center justify-between text-[13px]">
          <span className="font-medium">Pontos feitos</span>
          <span data-points className="text-muted">
            {points.done} de {points.planned} ({pct}%)
          </span>
        </div>
        <div className="mt-1.5 h-2.5 overflow-hidden rounded-full bg-raised" aria-hidden>
          <div className="h-full rounded-full bg-accent" style={{ width: `${pct}%` }} />
        </div>
      </div>
      <div className="mt-5 grid gap-6 xl:grid-cols-[minmax(0,640px)_1fr]">
        <div>
          <h4 className="mb-2 text-[13px] font-medium text-muted">Pontos restantes por dia</h4>
          <BurnChart days={days} today={p.today} />
        </div>
        <div className="flex flex-col gap-3">
          {mine.length === 0 && <p className="text-[14px] text-muted">Nenhuma tarefa nesta sprint. Mande tarefas pelo Backlog.</p>}
          {p.columns.map((c) => {
            const list = mine.filter((t) => t.columnId === c.id).sort((a, b) => a.ord - b.ord);
            if (list.length === 0) return null;
            return (
              <div key={c.id} role="group" aria-label={`Na sprint: ${c.name}`}>
                <h4 className="text-[12.5px] font-medium tracking-wide text-muted uppercase">
                  {c.name} · {list.length}
                </h4>
                <ul className="mt-1 flex flex-col">
                  {list.map((t) => (
                    <li key={t.id} className="flex items-center justify-between gap-3 border-b border-line py-1.5 last:border-b-0">
                      <button
                        type="button"
                        className={`min-w-0 text-left text-[14px] break-words hover:underline ${c.done ? "text-muted line-through" : ""}`}
                        onClick={() => t.id !== null && p.onOpenTask(t.id)}
                      >
                        {t.title}
                      </button>
                      <span className="shrink-0 text-[12.5px] text-muted">{t.points ?? 0} pts</span>
                    </li>
                  ))}
                </ul>
              </div>
            );
          })}
        </div>
      </div>
    </Card>
  );
}

/** Closed sprints with their stored closing report and retrospective, the latest first. */
export function ClosedSprints({ sprints, onEdit, onDelete }: { sprints: Sprint[]; onEdit?: (s: Sprint) => void; onDelete?: (s: Sprint) => void }) {
  const closed = closed_sprints(sprints);
  if (closed.length === 0) return null;
  return (
    <section aria-label="Sprints encerradas" className="flex flex-col gap-3">
      <h3 className="text-[15px] font-semibold">Sprints encerradas</h3>
      {closed.map((s) => {
        const r = report_parse(s.report);
        const retro = retro_parse(s.retro);
        return (
          <Card key={s.id} label={s.name}>
            <div className="flex flex-wrap items-start justify-between gap-3">
              <div className="min-w-0">
                <h4 className="text-[15px] font-semibold break-words">{s.name}</h4>
                {s.goal !== "" && <p className="text-[13.5px] break-words">Meta: {s.goal}</p>}
                <p className="text-[12.5px] text-muted">
                  {day_br(s.startDay)} a {day_br(s.endDay)} · encerrada em {day_br(s.closedAt as string)}
                </p>
              </div>
              <div className="flex flex-wrap items-center gap-2">
                <Badge tone={s.outcome === "hit" ? "ok" : s.outcome === null ? "muted" : "accent"}>{outcome_label(s.outcome)}</Badge>
                {onEdit && (
                  <Button variant="ghost" icon={Pencil} ariaLabel={`Editar ${s.name}`} title="Editar" onClick={() => onEdit(s)} />
                )}
                {onDelete && (
                  <Button variant="ghost" icon={Trash2} ariaLabel={`Desfazer ${s.name}`} title="Desfazer" onClick={() => onDelete(s)} />
                )}
              </div>
            </div>
            {r ? (
              <div className="mt-3 grid gap-4 text-[13.5px] md:grid-cols-3">
                <div>
                  <p className="font-medium" data-report-points>
                    {r.done} de {r.planned} pontos
                  </p>
                  <p className="mt-2 text-[12.5px] font-medium text-muted">Entregue</p>
                  <ItemList items={r.delivered} empty="Nada entregue." />
                </div>
                <div>
                  <p className="text-[12.5px] font-medium text-muted">Voltou ao backlog</p>
                  <ItemList items={r.returned} empty="Nada voltou." />
                </div>
                <div>
                  <p className="text-[12.5px] font-medium text-muted">Resultados-chave movidos</p>
                  <ItemList items={r.krs} empty="Nenhum." />
                </div>
              </div>
            ) : (
              <p className="mt-3 text-[13px] text-muted">Sem relatório guardado.</p>
            )}
            {(retro.bom || retro.melhorar || retro.acao) && (
              <dl className="mt-3 grid gap-3 border-t border-line pt-3 text-[13.5px] md:grid-cols-3">
                {(
                  [
                    ["O que foi bem", retro.bom],
                    ["O que melhorar", retro.melhorar],
                    ["Ação para a próxima", retro.acao],
                  ] as const
                ).map(([label, text]) => (
                  <div key={label}>
                    <dt className="text-[12.5px] font-medium text-muted">{label}</dt>
                    <dd className="whitespace-pre-wrap break-words">{text || "—"}</dd>
                  </div>
                ))}
              </dl>
            )}
          </Card>
        );
      })}
    </section>
  );
}

function ItemList({ items, empty }: { items: string[]; empty: string }) {
  if (items.length === 0) return <p className="text-muted">{empty}</p>;
  return (
    <ul className="mt-0.5 list-disc pl-5">
      {items.map((x, i) => (
        <li key={i} className="break-words">
          {x}
        </li>
      ))}
    </ul>
  );
}

function SprintForm({ sprint, onClose, onSaved }: { sprint: Sprint; onClose: () => void; onSaved: () => Promise<void> }) {
  const [draft, setDraft] = useState(sprint);
  const [outcome, setOutcome] = useState<Outcome>(null);
  const set = (c: Partial<Sprint>) => setDraft((d) => ({ ...d, ...c }));
  const save = async () => {
    if (await attempt(setOutcome, () => sprint_save(draft))) await onSaved();
  };
  return (
    <Dialog label={sprint.id === null ? "Nova sprint" : "Editar sprint"} onClose={onClose}>
      <form
        className="flex flex-col gap-4 px-6 py-5"
        onSubmit={(e) => {
          e.preventDefault();
          void save();
        }}
      >
        <Field label="Nome">
          <input className={input_class} value={draft.name} onChange={(e) => set({ name: e.target.value })} />
        </Field>
        <Field label="Meta da sprint">
          <input className={input_class} value={draft.goal} onChange={(e) => set({ goal: e.target.value })} />
        </Field>
        <div className="grid grid-cols-2 gap-3">
          <Field label="Primeiro dia">
            <input type="date" className={input_class} value={draft.startDay} onChange={(e) => set({ startDay: e.target.value })} />
          </Field>
          <Field label="Último dia">
            <input type="date" className={input_class} value={draft.endDay} onChange={(e) => set({ endDay: e.target.value })} />
          </Field>
        </div>
        <Result outcome={outcome} />
        <div className="flex justify-end gap-2">
          <Button variant="ghost" onClick={onClose}>
            Cancelar
          </Button>
          <Button type="submit" variant="primary">
            Salvar sprint
          </Button>
        </div>
      </form>
    </Dialog>
  );
}

function CloseForm({ sprint, today, onClose, onClosed }: { sprint: Sprint; today: string; onClose: () => void; onClosed: (back: number) => Promise<void> }) {
  const [day, setDay] = useState(today);
  const [retro, setRetro] = useState({ bom: "", melhorar: "", acao: "" });
  const [result, setResult] = useState<string>("");
  const [outcome, setOutcome] = useState<Outcome>(null);
  const close = async () => {
    let back = 0;
    const ok = await attempt(setOutcome, async () => {
      back = await sprint_close(sprint.id as number, day, retro_text(retro), result === "" ? null : result);
    });
    if (ok) await onClosed(back);
  };
  return (
    <Dialog label={`Encerrar ${sprint.name}`} onClose={onClose}>
      <form
        className="flex flex-col gap-4 px-6 py-5"
        onSubmit={(e) => {
          e.preventDefault();
          void close();
        }}
      >
        <Field label="Dia do encerramento">
          <input type="date" className={input_class} value={day} onChange={(e) => setDay(e.target.value)} />
        </Field>
        <fieldset className="flex flex-col gap-1.5">
          <legend className="mb-1.5 text-[13px] font-medium text-muted">A meta foi atingida?</legend>
          <div className="flex flex-wrap gap-x-4 gap-y-1.5 text-[14px]">
            {[...OUTCOMES, { id: "", label: "Não marcar" }].map((o) => (
              <label key={o.id} className="flex items-center gap-2">
                <input type="radio" name="outcome" className="accent-[var(--t-accent)]" checked={result === o.id} onChange={() => setResult(o.id)} />
                {o.label}
              </label>
            ))}
          </div>
        </fieldset>
        <p className="text-[13px] font-medium">Retrospectiva</p>
        <Field label="O que foi bem">
          <textarea className={area_class} rows={2} value={retro.bom} onChange={(e) => setRetro({ ...retro, bom: e.target.value })} />
        </Field>
        <Field label="O que melhorar">
          <textarea className={area_class} rows={2} value={retro.melhorar} onChange={(e) => setRetro({ ...retro, melhorar: e.target.value })} />
        </Field>
        <Field label="Uma ação para a próxima sprint">
          <textarea className={area_class} rows={2} value={retro.acao} onChange={(e) => setRetro({ ...retro, acao: e.target.value })} />
        </Field>
        <p className="text-[12.5px] text-faint">As tarefas que não estiverem numa coluna de feitas voltam ao backlog.</p>
        <Result outcome={outcome} />
        <div className="flex justify-end gap-2">
          <Button variant="ghost" onClick={onClose}>
            Cancelar
          </Button>
          <Button type="submit" variant="primary">
            Encerrar sprint
          </Button>
        </div>
      </form>
    </Dialog>
  );
}
