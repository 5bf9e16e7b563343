import { CalendarDays, ChevronsRight, ExternalLink, Link2, Trash2, X } from "lucide-react";
import { useCallback, useEffect, useMemo, useState } from "react";
import { Button } from "../../kit/Button";
import { EmptyState } from "../../kit/EmptyState";
import { today_text } from "../../kit/format";
import { Notice } from "../../kit/Notice";
import { ShowMore, useFirstScreen, useShown } from "../../kit/ShowMore";
import { PillTabs } from "../../kit/Tabs";
import { STORAGE_KEYS, storage_read_choice, storage_write } from "../../events/storage";
import { task_save } from "../api";
import { list_order } from "../board";
import { Field, field_base, icon_button, input_class } from "../parts";
import type { ViewProps } from "../types";
import type { Task } from "../task";
import { type GanttPlan, gantt_dep_add, gantt_dep_remove, gantt_plan, gantt_start } from "./api";
import { day_add, day_distance } from "../../kit/days";
import { day_br } from "./days";
import { DAY_W, ROW_H, deps_of, gantt_layout, gantt_push } from "./gantt";
import { Card, type Outcome, Result, attempt, useLoaded } from "./kit";
import { done_columns, is_done } from "./sprint";

const HEAD = 40;
// Rows of bars, and tasks without a due day, drawn at first and at each "Mostrar mais".
const ROWS_STEP = 60;
const UNDATED_STEP = 100;

type Mode = "bloqueios" | "livre";
const MODES: readonly Mode[] = ["bloqueios", "livre"];
const mode_read = () => storage_read_choice(STORAGE_KEYS.cronogramaModo.key, MODES, "bloqueios");

const MONTHS = ["jan", "fev", "mar", "abr", "mai", "jun", "jul", "ago", "set", "out", "nov", "dez"];

/** The schedule: bars from the planned start to the due day, milestones, dependencies and their conflicts. */
export function CronogramaView({ project, board, reload, onOpenTask, top = 0 }: ViewProps) {
  const load = useCallback(() => gantt_plan(project.id), [project.id]);
  const { data: plan, error, refresh } = useLoaded(load);
  const [selected, setSelected] = useState<number | null>(null);
  const [mode, setMode] = useState<Mode>(mode_read);
  const [pushed, setPushed] = useState<Outcome>(null);
  // "livre" draws the same bars and lines without the conflict marks.
  const marks = mode === "bloqueios";
  const tasks = useMemo(() => list_order(board.columns, board.tasks), [board]);
  const done = useMemo(() => done_columns(board.columns), [board.columns]);
  const layout = useMemo(() => (plan ? gantt_layout(tasks, plan) : null), [tasks, plan]);
  const rows = useShown(ROWS_STEP, String(project.id));
  const loose = useShown(UNDATED_STEP, String(project.id));
  // The first drawing holds the rows a screen shows, in both lists; the rest follow it.
  const first = useFirstScreen(ROW_H, layout !== null, top);
  const count = Math.min(rows.count, first);
  // The first rows and the lines between two of them.
  const drawn = useMemo(() => {
    if (!layout || layout.bars.length <= count) return layout;
    const bars = layout.bars.slice(0, count);
    return { bars, lines: layout.lines.filter((l) => l.last < bars.length), height: bars.length * ROW_H };
  }, [layout, count]);
  const today = today_text();
  // The days of the header, counted once per layout.
  const days = useMemo(() => (layout ? header_days(layout.from, layout.days) : []), [layout]);
  // The first drawing holds the days a window's width can show; the svg keeps its whole width.
  const shown = first === Infinity ? days.length : Math.min(days.length, Math.ceil(window.innerWidth / DAY_W));
  const height = drawn?.height ?? 0;
  const head = useMemo(
    () =>
      days.slice(0, shown).map(({ day, weekend }, i) => (
        <g key={day}>
          {weekend && <rect x={i * DAY_W} y={HEAD} width={DAY_W} height={height} fill="var(--t-raised)" />}
          {((i === 0 && Number(day.slice(8, 10)) <= 25) || day.endsWith("-01")) && (
            <text x={i * DAY_W + 3} y={14} fontSize="10.5" fontWeight="600" fill="var(--t-fg)">
              {`${MONTHS[Number(day.slice(5, 7)) - 1]} ${day.slice(0, 4)}`}
            </text>
          )}
          <text x={i * DAY_W + DAY_W / 2} y={32} textAnchor="middle" fontSize="10.5" fill={day === today ? "var(--t-accent)" : "var(--t-muted)"}>
            {day.slice(8, 10)}
          </text>
        </g>
      )),
    [days, shown, height, today],
  );
  if (error) return <Notice tone="error">{error}</Notice>;
  if (!plan || !layout || !drawn) return null;
  const undated = layout.undated.length > Math.min(loose.count, first) ? layout.undated.slice(0, Math.min(loose.count, first)) : layout.undated;
  const chosen = selected === null ? undefined : tasks.find((t) => t.id === selected);
  const todayX = layout.days > 0 ? day_distance(layout.from, today) : -1;
  const conflicts = marks ? layout.bars.filter((b) => b.conflict).length : 0;
  const choose_mode = (m: Mode) => {
    setMode(m);
    storage_write(STORAGE_KEYS.cronogramaModo.key, m);
  };
  // Each change is written in turn; the bars are read again even when one is refused.
  const push = async (id: number) => {
    const moves = gantt_push(tasks, plan, id);
    const title = tasks.find((t) => t.id === id)?.title ?? "";
    const ok = await attempt(setPushed, async () => {
      for (const m of moves) {
        await gantt_start(m.id, m.start);
        const task = tasks.find((t) => t.id === m.id);
        if (m.due !== null && task) await task_save({ ...task, due: m.due });
      }
    });
    if (ok && moves.length > 0) {
      const others = moves.length - 1;
      setPushed({
        tone: "ok",
        text: `${title} agora começa em ${day_br(moves[0].start)}${others > 0 ? ` e ${others === 1 ? "1 tarefa que espera por ela andou" : `${others} tarefas que esperam por ela andaram`} junto` : ""}.`,
      });
    }
    await refresh();
    await reload();
  };

  return (
    <div className="flex flex-col gap-5">
      <div className="flex flex-wrap items-end justify-between gap-3">
        <div>
          <h2 className="font-serif text-[22px]">Cronograma</h2>
          <p className="text-[13px] text-muted">
            Cada barra vai do início planejado ao prazo. Clique numa tarefa para planejar o início e o que ela espera.
          </p>
        </div>
        <PillTabs<Mode>
          label="Modo do cronograma"
          options={[
            { id: "bloqueios", label: "Bloqueios" },
            { id: "livre", label: "Livre" },
          ]}
          value={mode}
          onChange={choose_mode}
        />
      </div>
      {conflicts > 0 && (
        <Notice tone="error">
          {conflicts === 1 ? "1 tarefa começa" : `${conflicts} tarefas começam`} antes de terminar o que espera{conflicts === 1 ? "" : "m"}. Use “Empurrar” para
          passar o início para depois.
        </Notice>
      )}
      <Result outcome={pushed} />
      {layout.bars.length === 0 ? (
        <EmptyState icon={CalendarDays} title="Nenhuma tarefa com prazo" body="Dê um prazo às tarefas no painel da tarefa; a barra vai do início planejado até ele." />
      ) : (
        <div className="flex flex-col gap-2">
          <div className="flex overflow-hidden rounded-lg border border-line bg-card">
            <ul className="w-64 shrink-0 border-r border-line" aria-label="Tarefas do cronograma" style={{ paddingTop: HEAD }}>
              {drawn.bars.map((b) => (
                <li key={b.task.id} style={{ height: ROW_H }} className={`flex items-center border-t border-line px-3 ${b.task.id === selected ? "bg-accent-soft" : ""}`}>
                  <button
                    type="button"
                    className={`truncate text-left text-[13.5px] hover:underline ${is_done(b.task, done) ? "text-muted line-through" : ""}`}
                    title={b.task.title}
                    onClick={() => setSelected(b.task.id)}
                  >
                    {b.milestone && <span aria-hidden>◆ </span>}
                    {b.task.title}
                  </button>
                  {marks && b.conflict && (
                    <button
                      type="button"
                      className="ml-auto inline-flex shrink-0 items-center gap-1 rounded-sm px-1.5 py-0.5 text-[12px] font-medium text-error hover:bg-raised"
                      aria-label={`Empurrar ${b.task.title}`}
                      title="Passar o início para o dia seguinte ao prazo do que ela espera"
                      onClick={() => void push(b.task.id as number)}
                    >
                      <ChevronsRight size={13} aria-hidden />
                      Empurrar
                    </button>
                  )}
                </li>
              ))}
            </ul>
            <div className="min-w-0 flex-1 overflow-x-auto">
              <svg width={layout.width} height={drawn.height + HEAD} role="img" aria-label="Barras do cronograma" className="block">
                <defs>
                  <marker id="gantt-arrow" viewBox="0 0 8 8" refX="7" refY="4" markerWidth="7" markerHeight="7" orient="auto">
                    <path d="M0,0 L8,4 L0,8 z" fill="var(--t-muted)" />
                  </marker>
                  <marker id="gantt-arrow-bad" viewBox="0 0 8 8" refX="7" refY="4" markerWidth="7" markerHeight="7" orient="auto">
                    <path d="M0,0 L8,4 L0,8 z" fill="var(--q-error)" />
                  </marker>
                </defs>
                {head}
                <line x1={0} y1={HEAD - 0.5} x2={layout.width} y2={HEAD - 0.5} stroke="var(--t-line)" />
                {todayX >= 0 && todayX < layout.days && (
                  <line x1={todayX * DAY_W + DAY_W / 2} y1={HEAD} x2={todayX * DAY_W + DAY_W / 2} y2={HEAD + drawn.height} stroke="var(--t-accent)" strokeDasharray="3 3" />
                )}
                <g transform={`translate(0 ${HEAD})`}>
                  {drawn.bars.map((b) => (
                    <line key={`r${b.row}`} x1={0} y1={b.row * ROW_H} x2={layout.width} y2={b.row * ROW_H} stroke="var(--t-line)" />
                  ))}
                  {drawn.lines.map((l) => (
                    <path
                      key={`${l.waiting}-${l.on}`}
                      data-dep={`${l.waiting}-${l.on}`}
                      d={l.path}
                      fill="none"
                      stroke={marks && l.conflict ? "var(--q-error)" : "var(--t-muted)"}
                      strokeWidth={1.5}
                      markerEnd={`url(#${marks && l.conflict ? "gantt-arrow-bad" : "gantt-arrow"})`}
                    />
                  ))}
                  {drawn.bars.map((b) => {
                    const y = b.row * ROW_H;
                    const finished = is_done(b.task, done);
                    const pick = () => setSelected(b.task.id);
                    if (b.milestone) {
                      const cx = b.x + b.width - DAY_W / 2;
                      const cy = y + ROW_H / 2;
                      return (
                        <g key={b.task.id} data-bar={b.task.id} data-conflict={marks && b.conflict ? "" : undefined} onClick={pick} className="cursor-pointer">
                          {b.width > DAY_W && <rect x={b.x + 2} y={cy - 2} width={b.width - DAY_W} height={4} rx={2} fill="var(--t-line-strong)" />}
                          <path
                            data-milestone
                            d={`M${cx},${cy - 10} L${cx + 10},${cy} L${cx},${cy + 10} L${cx - 10},${cy} Z`}
                            fill={finished ? "var(--t-faint)" : "var(--t-accent-strong)"}
                            stroke={marks && b.conflict ? "var(--q-error)" : "var(--t-card)"}
                            strokeWidth={2}
                          >
                            <title>{`${b.task.title} · marco em ${day_br(b.to)}`}</title>
                          </path>
                        </g>
                      );
                    }
                    return (
                      <g key={b.task.id} data-bar={b.task.id} data-conflict={marks && b.conflict ? "" : undefined} onClick={pick} className="cursor-pointer">
                        <rect
                          x={b.x + 2}
                          y={y + 8}
                          width={b.width - 4}
                          height={ROW_H - 16}
                          rx={4}
                          fill={finished ? "var(--t-faint)" : b.started ? "var(--t-accent)" : "var(--t-accent-soft)"}
                          stroke={marks && b.conflict ? "var(--q-error)" : b.task.id === selected ? "var(--t-fg)" : "none"}
                          strokeWidth={2}
                        >
                          <title>{`${b.task.title} · ${day_br(b.from)} a ${day_br(b.to)}${marks && b.conflict ? " · começa antes do que espera terminar" : ""}`}</title>
                        </rect>
                        {marks && b.conflict && (
                          <text x={b.x + b.width + 4} y={y + ROW_H / 2 + 4} fontSize="13" fontWeight="700" fill="var(--q-error)">
                            !
                          </text>
                        )}
                      </g>
                    );
                  })}
                </g>
              </svg>
            </div>
          </div>
          <ShowMore shown={drawn.bars.length} total={layout.bars.length} step={ROWS_STEP} onMore={rows.more} />
        </div>
      )}
      {layout.undated.length > 0 && (
        <section aria-label="Sem prazo" className="flex flex-col gap-1.5">
          <h3 className="text-[14px] font-semibold">Sem prazo</h3>
          <ul className="flex flex-wrap gap-2">
            {undated.map((t) => (
              <li key={t.id}>
                <button
                  type="button"
                  className={`rounded-md border border-line px-2.5 py-1 text-[13px] hover:bg-raised ${t.id === selected ? "bg-accent-soft" : "bg-card"}`}
                  onClick={() => setSelected(t.id)}
                >
                  {t.title}
                </button>
              </li>
            ))}
          </ul>
          <ShowMore shown={undated.length} total={layout.undated.length} step={UNDATED_STEP} onMore={loose.more} />
        </section>
      )}
      {chosen && (
        <PlanEditor
          key={chosen.id}
          task={chosen}
          tasks={tasks}
          plan={plan}
          refresh={refresh}
          onOpenTask={onOpenTask}
          onClose={() => setSelected(null)}
          onPush={marks && layout.bars.some((b) => b.task.id === chosen.id && b.conflict) ? () => void push(chosen.id as number) : undefined}
        />
      )}
    </div>
  );
}

/** Each day of the header from `from` on, and whether it falls on a Saturday or a Sunday. */
function header_days(from: string, count: number): Array<{ day: string; weekend: boolean }> {
  const out: Array<{ day: string; weekend: boolean }> = [];
  for (let i = 0; i < count; i++) {
    const day = day_add(from, i);
    const wd = new Date(`${day}T12:00:00Z`).getUTCDay();
    out.push({ day, weekend: wd === 0 || wd === 6 });
  }
  return out;
}

/** The planned start of one task and the tasks it waits for. */
export function PlanEditor({
  task,
  tasks,
  plan,
  refresh,
  onOpenTask,
  onClose,
  onPush,
  narrow = false,
}: {
  task: Task;
  tasks: Task[];
  plan: GanttPlan;
  refresh: () => Promise<void>;
  onOpenTask?: (id: number) => void;
  onClose?: () => void;
  /** Offered while the task begins before what it waits for has finished. */
  onPush?: () => void;
  /** One column, for the task panel. */
  narrow?: boolean;
}) {
  const id = task.id as number;
  const start = plan.starts.find(([t]) => t === id)?.[1] ?? null;
  const [day, setDay] = useState(start ?? "");
  // A start moved elsewhere (Empurrar, the task panel) shows here; the editor stays mounted, so
  // the outcome of its own last action stays on screen after the reload.
  useEffect(() => setDay(start ?? ""), [start]);
  const [on, setOn] = useState("");
  const [outcome, setOutcome] = useState<Outcome>(null);
  const { on: waits, waitedBy } = deps_of(plan, id);
  const title = (x: number) => tasks.find((t) => t.id === x)?.title ?? `#${x}`;
  const others = tasks.filter((t) => t.id !== null && t.id !== id && !waits.includes(t.id));

  const setStart = async (value: string | null) => {
    if (await attempt(setOutcome, () => gantt_start(id, value), value === null ? "Início tirado." : "Início planejado.")) {
      if (value === null) setDay("");
      await refresh();
    }
  };
  const add = async () => {
    if (on === "") return;
    if (await attempt(setOutcome, () => gantt_dep_add(id, Number(on)))) {
      setOn("");
      await refresh();
    }
  };
  const remove = async (x: number) => {
    if (await attempt(setOutcome, () => gantt_dep_remove(id, x))) await refresh();
  };

  return (
    <Card label="Planejamento da tarefa">
      <div className="flex flex-wrap items-start justify-between gap-3">
        <div className="min-w-0">
          <h3 className="text-[15px] font-semibold break-words">{task.title}</h3>
          <p className="text-[12.5px] text-muted">
            {start ? `Início ${day_br(start)}` : "Sem início planejado"} · {task.due ? `prazo ${day_br(task.due)}` : "sem prazo"}
          </p>
        </div>
        <div className="flex gap-1">
          {onPush && (
            <Button icon={ChevronsRight} onClick={onPush}>
              Empurrar
            </Button>
          )}
          {onOpenTask && (
            <Button variant="ghost" icon={ExternalLink} onClick={() => onOpenTask(id)}>
              Abrir tarefa
            </Button>
          )}
          {onClose && (
            <button type="button" className={icon_button} aria-label="Fechar planejamento" title="Fechar" onClick={onClose}>
              <X size={16} aria-hidden />
            </button>
          )}
        </div>
      </div>
      {/* Columns no wider than the card: a long task name in the select would widen an auto column past it. */}
      <div className={`mt-3 grid grid-cols-[minmax(0,1fr)] gap-5 ${narrow ? "" : "md:grid-cols-[repeat(2,minmax(0,1fr))]"}`}>
        <div className="flex flex-col gap-2">
          <Field label="Início planejado">
            <input type="date" className={input_class} value={day} onChange={(e) => setDay(e.target.value)} />
          </Field>
          <div className="flex gap-2">
            <Button disabled={day === ""} onClick={() => void setStart(day)}>
              Planejar início
            </Button>
            {start && (
              <Button variant="ghost" onClick={() => void setStart(null)}>
                Tirar início
              </Button>
            )}
          </div>
        </div>
        <div className="flex flex-col gap-2">
          <span className="text-[13px] font-medium text-muted">Espera terminar</span>
          {waits.length === 0 && <p className="text-[13px] text-faint">Nenhuma tarefa.</p>}
          <ul className="flex flex-col gap-1">
            {waits.map((x) => (
              <li key={x} className="flex items-center justify-between gap-2 text-[13.5px]">
                <span className="flex min-w-0 items-center gap-1.5 break-words">
                  <Link2 size={13} aria-hidden className="shrink-0 text-muted" />
                  {title(x)}
                </span>
                <button type="button" className={icon_button} aria-label={`Deixar de esperar ${title(x)}`} title="Tirar" onClick={() => void remove(x)}>
                  <Trash2 size={14} aria-hidden />
                </button>
              </li>
            ))}
          </ul>
          <div className="flex gap-2">
            <select aria-label="Tarefa que esta espera" className={`${field_base} h-10 min-w-0 flex-1`} value={on} onChange={(e) => setOn(e.target.value)}>
              <option value="">Escolha uma tarefa…</option>
              {others.map((t) => (
                <option key={t.id} value={t.id ?? ""}>
                  {t.title}
                </option>
              ))}
            </select>
            <Button disabled={on === ""} onClick={() => void add()}>
              Esperar
            </Button>
          </div>
          {waitedBy.length > 0 && <p className="text-[12.5px] text-muted">Esperam por ela: {waitedBy.map(title).join(", ")}</p>}
        </div>
      </div>
      <Result outcome={outcome} />
    </Card>
  );
}
