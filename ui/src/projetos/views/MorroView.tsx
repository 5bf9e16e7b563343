import { Flag, Mountain, Pencil, Plus, Trash2 } from "lucide-react";
import { useCallback, useRef, useState } from "react";
import { Badge } from "../../kit/Badge";
import { Button } from "../../kit/Button";
import { EmptyState } from "../../kit/EmptyState";
import { today_text } from "../../kit/format";
import { Notice } from "../../kit/Notice";
import { Dialog, Field, area_class, field_base, icon_button, input_class } from "../parts";
import type { ViewProps } from "../types";
import type { Task } from "../task";
import { type Cycle, type Scope, cycle_close, cycle_save, cycles_list, scope_delete, scope_move, scope_save, scopes_list } from "./api";
import { day_distance } from "../../kit/days";
import { day_br, day_short } from "./days";
import { HILL, hill_path, hill_phase, hill_point, hill_position, scope_stale } from "./hill";
import { Card, type Outcome, Result, attempt, useLoaded } from "./kit";

/** Shape Up: the running cycle with its scopes on the hill, and the closed cycles. */
export function MorroView({ project, board, onOpenTask }: ViewProps) {
  const load = useCallback(() => cycles_list(project.id), [project.id]);
  const { data: cycles, error, refresh } = useLoaded(load);
  const [editing, setEditing] = useState<Cycle | null>(null);
  const [outcome, setOutcome] = useState<Outcome>(null);
  const today = today_text();
  if (error) return <Notice tone="error">{error}</Notice>;
  if (!cycles) return null;
  const open = cycles.find((c) => c.closedAt === null) ?? null;
  const closed = cycles.filter((c) => c.closedAt !== null).reverse();
  const fresh: Cycle = { id: null, projectId: project.id, name: `Ciclo ${cycles.length + 1}`, bet: "", appetiteWeeks: 6, startDay: today, closedAt: null };

  const finish = async (c: Cycle) => {
    if (await attempt(setOutcome, () => cycle_close(c.id as number, today), `“${c.name}” encerrado hoje.`)) await refresh();
  };

  return (
    <div className="flex flex-col gap-5">
      <div className="flex flex-wrap items-center justify-between gap-3">
        <h2 className="font-serif text-[22px]">Morro</h2>
        <Button icon={Plus} onClick={() => setEditing(fresh)}>
          Novo ciclo
        </Button>
      </div>
      <Result outcome={outcome} />
      {open ? (
        <Card label="Ciclo em andamento">
          <CycleHead cycle={open} today={today} onEdit={() => setEditing(open)} onClose={() => void finish(open)} />
          <Scopes key={open.id} cycle={open} tasks={board.tasks} today={today} onOpenTask={onOpenTask} />
        </Card>
      ) : (
        <EmptyState icon={Mountain} title="Nenhum ciclo em andamento" body="Um ciclo é uma aposta com apetite em semanas; as frentes dele sobem e descem o morro." />
      )}
      {closed.length > 0 && (
        <section aria-label="Ciclos encerrados" className="flex flex-col gap-2">
          <h3 className="text-[15px] font-semibold">Ciclos encerrados</h3>
          {closed.map((c) => (
            <Card key={c.id} label={c.name}>
              <CycleHead cycle={c} today={today} onEdit={() => setEditing(c)} />
            </Card>
          ))}
        </section>
      )}
      {editing && (
        <CycleForm
          cycle={editing}
          onClose={() => setEditing(null)}
          onSaved={async () => {
            setEditing(null);
            await refresh();
          }}
        />
      )}
    </div>
  );
}

function CycleHead({ cycle, today, onEdit, onClose }: { cycle: Cycle; today: string; onEdit: () => void; onClose?: () => void }) {
  const week = Math.floor(day_distance(cycle.startDay, today) / 7) + 1;
  const when =
    cycle.closedAt !== null
      ? `encerrado em ${day_br(cycle.closedAt)}`
      : week < 1
        ? `começa em ${day_br(cycle.startDay)}`
        : `semana ${week} de ${cycle.appetiteWeeks}`;
  return (
    <div className="flex flex-wrap items-start justify-between gap-3">
      <div className="min-w-0">
        <div className="flex flex-wrap items-center gap-2">
          <h3 className="text-[17px] font-semibold break-words">{cycle.name}</h3>
          <Badge tone="muted">
            apetite de {cycle.appetiteWeeks} {cycle.appetiteWeeks === 1 ? "semana" : "semanas"}
          </Badge>
        </div>
        {cycle.bet !== "" && <p className="mt-0.5 text-[14px] break-words">Aposta: {cycle.bet}</p>}
        <p className="mt-0.5 text-[13px] text-muted">
          Início em {day_br(cycle.startDay)} · {when}
          {cycle.closedAt === null && week > cycle.appetiteWeeks && " · apetite esgotado"}
        </p>
      </div>
      <div className="flex gap-2">
        <Button variant="ghost" icon={Pencil} onClick={onEdit} ariaLabel={`Editar ${cycle.name}`}>
          Editar
        </Button>
        {onClose && (
          <Button variant="primary" icon={Flag} onClick={onClose}>
            Encerrar hoje
          </Button>
        )}
      </div>
    </div>
  );
}

function Scopes({ cycle, tasks, today, onOpenTask }: { cycle: Cycle; tasks: Task[]; today: string; onOpenTask: (id: number) => void }) {
  const load = useCallback(() => scopes_list(cycle.id as number), [cycle.id]);
  const { data: scopes, error, refresh } = useLoaded(load);
  const [title, setTitle] = useState("");
  const [outcome, setOutcome] = useState<Outcome>(null);
  if (error) return <Notice tone="error">{error}</Notice>;
  if (!scopes) return null;

  const move = async (s: Scope, hill: number) => {
    if (await attempt(setOutcome, () => scope_move(s.id as number, hill, today))) await refresh();
  };
  const add = async () => {
    if (await attempt(setOutcome, () => scope_save({ id: null, cycleId: cycle.id as number, title, hill: 0, hillAt: null }))) {
      setTitle("");
      await refresh();
    }
  };

  return (
    <div className="mt-4 flex flex-col gap-4">
      <Hill scopes={scopes} onMove={(s, h) => void move(s, h)} />
      <Result outcome={outcome} />
      <ul className="flex flex-col gap-2">
        {scopes.map((s) => (
          <ScopeRow
            key={`${s.id}:${s.title}`}
            scope={s}
            tasks={tasks.filter((t) => t.scopeId === s.id)}
            today={today}
            refresh={refresh}
            onOpenTask={onOpenTask}
          />
        ))}
      </ul>
      <form
        className="flex items-center gap-2"
        onSubmit={(e) => {
          e.preventDefault();
          void add();
        }}
      >
        <input aria-label="Nova frente" placeholder="Nova frente" className={`${field_base} h-10 w-80`} value={title} onChange={(e) => setTitle(e.target.value)} />
        <Button type="submit" icon={Plus}>
          Adicionar frente
        </Button>
      </form>
    </div>
  );
}

const DOT_COLORS = ["#5B7FD6", "#D6735B", "#4FA37A", "#B36BC2", "#C9A23A", "#4A9DB0", "#D65B8C", "#7A8A3A"];

/** The hill with one draggable point per scope; arrows move a focused point by 5. */
function Hill({ scopes, onMove }: { scopes: Scope[]; onMove: (s: Scope, hill: number) => void }) {
  const svg = useRef<SVGSVGElement>(null);
  const [drag, setDrag] = useState<{ id: number; pos: number } | null>(null);
  const at = (clientX: number) => {
    const r = svg.current?.getBoundingClientRect();
    if (!r || r.width === 0) return 0;
    return hill_position(((clientX - r.left) * HILL.width) / r.width);
  };
  const base = HILL.height - 30;
  return (
    <svg
      ref={svg}
      viewBox={`0 0 ${HILL.width} ${HILL.height}`}
      className="h-auto w-full max-w-[820px] touch-none select-none"
      role="group"
      aria-label="Morro das frentes"
      onPointerMove={(e) => drag && setDrag({ id: drag.id, pos: at(e.clientX) })}
      onPointerUp={() => {
        if (!drag) return;
        const s = scopes.find((x) => x.id === drag.id);
        setDrag(null);
        if (s && s.hill !== drag.pos) onMove(s, drag.pos);
      }}
      onPointerLeave={() => setDrag(null)}
    >
      <line x1={HILL.width / 2} y1={20} x2={HILL.width / 2} y2={base} stroke="var(--t-line-strong)" strokeDasharray="3 4" />
      <path d={hill_path()} fill="none" stroke="var(--t-line-strong)" strokeWidth={2} />
      <line x1={HILL.pad} y1={base} x2={HILL.width - HILL.pad} y2={base} stroke="var(--t-line)" />
      <text x={HILL.width / 4} y={HILL.height - 8} textAnchor="middle" fontSize="12" fill="var(--t-muted)">
        Subindo: descobrindo o que fazer
      </text>
      <text x={(HILL.width * 3) / 4} y={HILL.height - 8} textAnchor="middle" fontSize="12" fill="var(--t-muted)">
        Descendo: fazendo
      </text>
      {scopes.map((s, i) => {
        const pos = drag?.id === s.id ? drag.pos : s.hill;
        const p = hill_point(pos);
        const color = DOT_COLORS[i % DOT_COLORS.length];
        return (
          <g
            key={s.id}
            data-scope={s.id}
            data-hill={pos}
            role="slider"
            tabIndex={0}
            aria-label={s.title}
            aria-valuemin={0}
            aria-valuemax={100}
            aria-valuenow={pos}
            className="cursor-grab outline-none focus-visible:[&>circle]:stroke-[var(--t-fg)]"
            onPointerDown={(e) => {
              (e.currentTarget.ownerSVGElement ?? e.currentTarget).setPointerCapture?.(e.pointerId);
              setDrag({ id: s.id as number, pos: s.hill });
            }}
            onKeyDown={(e) => {
              const by = e.key === "ArrowRight" || e.key === "ArrowUp" ? 5 : e.key === "ArrowLeft" || e.key === "ArrowDown" ? -5 : 0;
              if (by === 0) return;
              e.preventDefault();
              onMove(s, Math.min(100, Math.max(0, s.hill + by)));
            }}
          >
            <circle cx={p.x} cy={p.y} r={9} fill={color} stroke="var(--t-card)" strokeWidth={2.5} />
            <text x={p.x} y={p.y - 15} textAnchor="middle" fontSize="12" fill="var(--t-fg)" className="pointer-events-none">
              {s.title.length > 28 ? `${s.title.slice(0, 27)}…` : s.title}
            </text>
          </g>
        );
      })}
    </svg>
  );
}

function ScopeRow({ scope, tasks, today, refresh, onOpenTask }: { scope: Scope; tasks: Task[]; today: string; refresh: () => Promise<void>; onOpenTask: (id: number) => void }) {
  const [renaming, setRenaming] = useState<string | null>(null);
  const [outcome, setOutcome] = useState<Outcome>(null);
  const stale = scope_stale(scope, today);
  const rename = async () => {
    if (renaming === null) return;
    if (await attempt(setOutcome, () => scope_save({ ...scope, title: renaming }))) {
      setRenaming(null);
      await refresh();
    }
  };
  const remove = async () => {
    if (await attempt(setOutcome, () => scope_delete(scope.id as number))) await refresh();
  };
  return (
    <li data-scope-row={scope.id} className="rounded-md border border-line px-4 py-2.5">
      <div className="flex flex-wrap items-center justify-between gap-3">
        {renaming === null ? (
          <div className="min-w-0">
            <p className="text-[14.5px] font-medium break-words">{scope.title}</p>
            <p className="text-[12.5px] text-muted">
              {scope.hill} · {hill_phase(scope.hill)}
              {scope.hillAt && ` · movida em ${day_short(scope.hillAt)}`}
            </p>
          </div>
        ) : (
          <form
            className="flex flex-1 items-center gap-2"
            onSubmit={(e) => {
              e.preventDefault();
              void rename();
            }}
          >
            <input aria-label="Nome da frente" className={`${field_base} h-9 flex-1`} value={renaming} onChange={(e) => setRenaming(e.target.value)} />
            <Button type="submit" variant="primary">
              Salvar
            </Button>
            <Button variant="ghost" onClick={() => setRenaming(null)}>
              Cancelar
            </Button>
          </form>
        )}
        <div className="flex items-center gap-2">
          {stale !== null && <Badge tone="accent">parada há {stale} dias</Badge>}
          <button type="button" className={icon_button} aria-label={`Renomear ${scope.title}`} title="Renomear" onClick={() => setRenaming(scope.title)}>
            <Pencil size={15} aria-hidden />
          </button>
          <button type="button" className={icon_button} aria-label={`Excluir ${scope.title}`} title="Excluir" onClick={() => void remove()}>
            <Trash2 size={15} aria-hidden />
          </button>
        </div>
      </div>
      {tasks.length > 0 && (
        <ul className="mt-1.5 flex flex-wrap gap-x-4 gap-y-1 text-[13px]">
          {tasks.map((t) => (
            <li key={t.id}>
              <button type="button" className="text-link hover:underline" onClick={() => t.id !== null && onOpenTask(t.id)}>
                {t.title}
              </button>
            </li>
          ))}
        </ul>
      )}
      <Result outcome={outcome} />
    </li>
  );
}

function CycleForm({ cycle, onClose, onSaved }: { cycle: Cycle; onClose: () => void; onSaved: () => Promise<void> }) {
  const [draft, setDraft] = useState(cycle);
  const [outcome, setOutcome] = useState<Outcome>(null);
  const set = (c: Partial<Cycle>) => setDraft((d) => ({ ...d, ...c }));
  const save = async () => {
    if (await attempt(setOutcome, () => cycle_save(draft))) await onSaved();
  };
  return (
    <Dialog label={cycle.id === null ? "Novo ciclo" : "Editar ciclo"} onClose={onClose}>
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
        <Field label="Aposta" hint="O que o ciclo vai entregar.">
          <textarea className={area_class} rows={2} value={draft.bet} onChange={(e) => set({ bet: e.target.value })} />
        </Field>
        <div className="grid grid-cols-2 gap-3">
          <Field label="Apetite (semanas)">
            <input
              type="number"
              className={input_class}
              value={draft.appetiteWeeks}
              onChange={(e) => set({ appetiteWeeks: Math.round(Number(e.target.value)) })}
            />
          </Field>
          <Field label="Início">
            <input type="date" className={input_class} value={draft.startDay} onChange={(e) => set({ startDay: e.target.value })} />
          </Field>
        </div>
        <Result outcome={outcome} />
        <div className="flex justify-end gap-2">
          <Button variant="ghost" onClick={onClose}>
            Cancelar
          </Button>
          <Button type="submit" variant="primary">
            Salvar ciclo
          </Button>
        </div>
      </form>
    </Dialog>
  );
}
