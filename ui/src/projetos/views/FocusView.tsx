import { Plus, Square, Target, Timer, X } from "lucide-react";
import { useEffect, useMemo, useRef, useState } from "react";
import { EmptyState } from "../../kit/EmptyState";
import { HowItWorks } from "../../kit/HowItWorks";
import { Notice } from "../../kit/Notice";
import { today_text } from "../../kit/format";
import type { Guide } from "../../kit/GuideBody";
import { project_methods, task_log_time, task_save } from "../api";
import { list_order } from "../board";
import { field_base, icon_button, input_class } from "../parts";
import { minutes_parse, minutes_text } from "../projects";
import type { ViewProps } from "../types";
import { FOCUS_RULES, type Task } from "../task";
import { type FocusTimerState, countdown_text, focus_left, focus_start, focus_stop, logged_text, useFocusTimer } from "../focus_timer";
import { done_columns } from "./columns";
import { FOCUS_SIZE_TEXT, type FocusSlotView, focus_assign, focus_free_slot, focus_layout } from "./focus";
import { DoneBox, TaskTitle, done_set, useWrite } from "./parts";

const GUIDES: Record<string, Guide> = {
  mit3: {
    how: ["Escolha entre as candidatas as três tarefas mais importantes do dia.", "Faça-as antes de qualquer outra coisa.", "Amanhã, a lista começa vazia."],
    why: "Três tarefas cabem num dia de verdade; o resto pode esperar sem culpa.",
    when: "Dias cheios de pedidos, em que o importante some no meio do urgente.",
  },
  "135": {
    how: ["Um lugar para uma tarefa grande, três para médias e cinco para pequenas.", "Comece pela grande, enquanto a energia está alta.", "As pequenas preenchem os intervalos."],
    why: "Nove tarefas de tamanhos diferentes equilibram avanço e pendências miúdas.",
    when: "Dias com um trabalho de fundo e muitas coisas rápidas.",
  },
  ivy: {
    how: ["Ponha seis tarefas em ordem de importância.", "Trabalhe só na atual, a primeira não concluída, até terminá-la.", "O que sobrar volta para as candidatas do dia seguinte."],
    why: "Uma tarefa por vez evita trocar de contexto a toda hora.",
    when: "Quando é difícil começar ou as tarefas se atropelam.",
  },
};

/** The day's focus list, laid out by the project's rule, with the candidates beside it. */
export function FocusView({ project, board, reload, onOpenTask }: ViewProps) {
  const today = today_text();
  const done = useMemo(() => done_columns(board.columns), [board.columns]);
  const ordered = useMemo(() => list_order(board.columns, board.tasks), [board]);
  const layout = useMemo(() => focus_layout(project.focusRule, ordered, done, today), [project.focusRule, ordered, done, today]);
  const { error, run } = useWrite(reload);
  const free = focus_free_slot(layout.places);
  const rule = FOCUS_RULES.some((r) => r.id === project.focusRule) ? project.focusRule : "mit3";
  const focus = useFocusTimer();
  const now = useSecondTick(focus.running !== null);
  const last = focus.last;
  const reload_now = useRef(reload);
  reload_now.current = reload;
  // The minutes a countdown added show on the task once the board is read again.
  useEffect(() => {
    if (last !== null && last.minutes > 0) void reload_now.current();
  }, [last]);
  const elsewhere = focus.running !== null && !layout.places.some((p) => p.task?.id === focus.running?.taskId) ? focus.running : null;

  const place = (t: Task, slot: number | null) => run(() => task_save(focus_assign(t, today, slot)));
  const setRule = (focusRule: string) =>
    run(() => project_methods(project.id, { methods: project.methods, focusRule, reviewDay: project.reviewDay }));

  return (
    <div className="flex flex-col gap-4">
      <div className="flex flex-wrap items-end justify-between gap-4">
        <div>
          <h2 className="font-serif text-[22px]">Foco do dia</h2>
          <p className="text-[13px] text-muted">{new Date(`${today}T12:00:00`).toLocaleDateString("pt-BR", { weekday: "long", day: "numeric", month: "long" })}</p>
        </div>
        <label className="flex items-center gap-2 text-[13px] font-medium text-muted">
          Regra
          <select aria-label="Regra do foco" className={`${input_class} w-64`} value={rule} onChange={(e) => void setRule(e.target.value)}>
            {FOCUS_RULES.map((r) => (
              <option key={r.id} value={r.id}>
                {r.label}
              </option>
            ))}
          </select>
        </label>
      </div>
      <HowItWorks id={`projetos.foco.${rule}`} title={FOCUS_RULES.find((r) => r.id === rule)?.label ?? ""} guide={GUIDES[rule]} />
      {error && <Notice tone="error">{error}</Notice>}
      {elsewhere && (
        <div role="group" aria-label="Foco em andamento" className="flex items-center gap-3 rounded-md border border-accent bg-accent-soft/40 px-3 py-2 text-[13.5px]">
          <Timer size={16} aria-hidden className="text-link" />
          <span className="min-w-0 flex-1 truncate">
            Foco em andamento: <strong className="font-medium">{elsewhere.title}</strong>
          </span>
          <span role="timer" className="font-mono text-[15px] tabular-nums">
            {countdown_text(focus_left(elsewhere.startedAt, now))}
          </span>
          <button type="button" className="rounded-sm px-2 py-1 font-medium text-link hover:bg-raised" onClick={() => void focus_stop()}>
            Parar
          </button>
        </div>
      )}
      <div className="grid items-start gap-6 lg:grid-cols-[minmax(0,1.4fr)_minmax(0,1fr)]">
        <section aria-label="Lista do dia" className="flex flex-col gap-2">
          {layout.places.map((p) => (
            <div key={p.slot}>
              {rule === "135" && (p.slot === 0 || p.slot === 1 || p.slot === 4) && (
                <h3 className="mt-2 mb-1.5 text-[12px] font-semibold tracking-wide text-muted uppercase">
                  {p.slot === 0 ? "1 grande" : p.slot === 1 ? "3 médias" : "5 pequenas"}
                </h3>
              )}
              <Place place={p} focus={focus} now={now} onOpen={onOpenTask} onOut={(t) => void place(t, null)} onDone={(t, d) => void run(() => done_set(board, t, d))} onMinutes={(t, m) => run(() => task_log_time(t.id ?? 0, m))} />
            </div>
          ))}
        </section>
        <section aria-label="Candidatas" className="flex flex-col gap-2 rounded-lg border border-line bg-raised/60 p-3">
          <h3 className="px-1 text-[14px] font-semibold">
            Candidatas <span className="font-mono text-[12px] font-normal text-muted">{layout.candidates.length}</span>
          </h3>
          {layout.candidates.length === 0 ? (
            <EmptyState icon={Target} title="Nenhuma candidata" body="Toda tarefa em aberto já está no foco de hoje." />
          ) : (
            layout.candidates.map((t) => (
              <div key={t.id} data-candidate={t.id ?? undefined} className="flex items-center gap-2 rounded-md border border-line bg-card px-3 py-2">
                <div className="min-w-0 flex-1">
                  <TaskTitle task={t} onOpen={onOpenTask} />
                  {t.estimateMin !== null && <p className="text-[12px] text-muted">{minutes_text(t.estimateMin)}</p>}
                </div>
                {free !== null && (
                  <button type="button" className="rounded-sm px-2 py-1 text-[12.5px] font-medium text-link hover:bg-raised" onClick={() => void place(t, free)}>
                    Pôr no foco
                  </button>
                )}
                <select
                  aria-label={`Lugar para ${t.title}`}
                  className={`${field_base} h-8 w-24 px-1.5 text-[12.5px]`}
                  value=""
                  onChange={(e) => e.target.value !== "" && void place(t, Number(e.target.value))}
                >
                  <option value="">Lugar…</option>
                  {layout.places.map((p) => (
                    <option key={p.slot} value={p.slot}>
                      Lugar {p.label}
                      {p.task ? ` · no de ${p.task.title}` : ""}
                    </option>
                  ))}
                </select>
              </div>
            ))
          )}
        </section>
      </div>
    </div>
  );
}

/** The current time, read again every second while `on`. */
function useSecondTick(on: boolean): number {
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    if (!on) return;
    setNow(Date.now());
    const id = setInterval(() => setNow(Date.now()), 1000);
    return () => clearInterval(id);
  }, [on]);
  return now;
}

function Place({
  place,
  focus,
  now,
  onOpen,
  onOut,
  onDone,
  onMinutes,
}: {
  place: FocusSlotView;
  focus: FocusTimerState;
  now: number;
  onOpen: (id: number) => void;
  onOut: (t: Task) => void;
  onDone: (t: Task, done: boolean) => void;
  onMinutes: (t: Task, minutes: number) => Promise<void>;
}) {
  const [min, setMin] = useState("");
  const t = place.task;
  const size = place.size ? FOCUS_SIZE_TEXT[place.size] : null;
  const running = t !== null && focus.running?.taskId === t.id ? focus.running : null;
  const logged = t !== null && focus.last?.taskId === t.id ? focus.last : null;
  return (
    <div
      data-slot={place.slot}
      data-current={place.current ? "" : undefined}
      aria-label={`Lugar ${place.label}`}
      role="group"
      className={`flex min-h-[56px] items-center gap-3 rounded-md border px-3 py-2 ${
        t === null ? "border-dashed border-line-strong" : place.current ? "border-accent bg-accent-soft/40" : "border-line bg-card"
      }`}
    >
      <span className="flex size-7 shrink-0 items-center justify-center rounded-full bg-raised font-mono text-[12.5px] text-muted">{place.label}</span>
      {t === null ? (
        <p className="flex-1 text-[13px] text-faint">{size ? `Lugar livre (${size.toLowerCase()})` : "Lugar livre"} — escolha entre as candidatas.</p>
      ) : (
        <>
          <DoneBox task={t} done={place.done} onChange={(d) => onDone(t, d)} />
          <div className="min-w-0 flex-1">
            <TaskTitle task={t} done={place.done} onOpen={onOpen} />
            <p className="text-[12px] text-muted">
              {place.current && <span className="mr-2 font-medium text-link">Agora</span>}
              {size && <span className="mr-2">{size}</span>}
              <span data-spent>{minutes_text(t.spentMin)}</span>
              {t.estimateMin !== null && ` de ${minutes_text(t.estimateMin)}`}
            </p>
            {logged && (
              <p role={logged.error ? "alert" : "status"} className={`text-[12px] ${logged.error ? "text-error" : "text-ok"}`}>
                {logged_text(logged)}
              </p>
            )}
          </div>
          {running ? (
            <span className="flex items-center gap-1.5">
              <span role="timer" aria-label={`Foco em ${t.title}`} className="font-mono text-[15px] font-medium text-link tabular-nums">
                {countdown_text(focus_left(running.startedAt, now))}
              </span>
              <button
                type="button"
                className="inline-flex h-8 items-center gap-1.5 rounded-md border border-line-strong px-2.5 text-[12.5px] font-medium hover:bg-raised"
                onClick={() => void focus_stop()}
              >
                <Square size={12} aria-hidden />
                Parar
              </button>
            </span>
          ) : (
            !place.done && (
              <button
                type="button"
                className="inline-flex h-8 items-center gap-1.5 rounded-md px-2.5 text-[12.5px] font-medium text-link hover:bg-raised disabled:text-faint disabled:hover:bg-transparent"
                disabled={focus.running !== null}
                title={focus.running !== null ? "Um foco por vez: pare o atual antes." : "Contagem de 25 minutos; o tempo vai para a tarefa."}
                aria-label={`Focar 25 min em ${t.title}`}
                onClick={() => t.id !== null && focus_start(t.id, t.title)}
              >
                <Timer size={14} aria-hidden />
                Focar 25 min
              </button>
            )
          )}
          <form
            className="flex items-center gap-1"
            onSubmit={(e) => {
              e.preventDefault();
              const m = minutes_parse(min);
              if (m === null || Number.isNaN(m)) return;
              void onMinutes(t, m).then(() => setMin(""));
            }}
          >
            <input
              type="number"
              aria-label={`Minutos em ${t.title}`}
              placeholder="min"
              className={`${field_base} h-8 w-16 px-2 text-[12.5px]`}
              value={min}
              onChange={(e) => setMin(e.target.value)}
            />
            <button type="submit" className={icon_button} aria-label={`Adicionar minutos a ${t.title}`} title="Adicionar minutos" disabled={min.trim() === ""}>
              <Plus size={15} aria-hidden />
            </button>
          </form>
          <button type="button" className={icon_button} aria-label={`Tirar ${t.title} do foco`} title="Tirar do foco" onClick={() => onOut(t)}>
            <X size={15} aria-hidden />
          </button>
        </>
      )}
    </div>
  );
}
