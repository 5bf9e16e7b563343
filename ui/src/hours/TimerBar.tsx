import { Play, Square } from "lucide-react";
import { useCallback, useEffect, useRef, useState } from "react";
import { error_text } from "../bridge/command";
import { page_event_listen, page_event_sent_within } from "../events/page_events";
import { focus_later } from "../kit/focus";
import { input_class } from "../kit/forms";
import { IdSelect, task_choices, useProjectTasks } from "./choices";
import { entry_template, timer_line, timer_since_text } from "./hours";
import { type RunningEntry, elapsed_text, running_seconds, timer_start, timer_stop, timer_stop_note } from "./running_timer";
import type { Entry, Named, ProjectRef } from "./types";

const select_class = `${input_class} w-auto min-w-0 max-w-[220px]`;

/** The client and project choices every form of the screen shares. */
export function LinkChoices({
  entry,
  companies,
  projects,
  onChange,
}: {
  entry: Entry;
  companies: Named[];
  projects: ProjectRef[];
  onChange: (patch: Partial<Entry>) => void;
}) {
  return (
    <>
      <IdSelect
        label="Cliente"
        className={select_class}
        value={entry.companyId}
        none="Sem cliente"
        options={companies}
        onPick={(id) => onChange({ companyId: id, company: companies.find((c) => c.id === id)?.name ?? null })}
      />
      <IdSelect
        label="Projeto"
        className={select_class}
        value={entry.projectId}
        none="Sem projeto"
        options={projects}
        onPick={(id) => onChange({ projectId: id, project: projects.find((p) => p.id === id)?.name ?? null, taskId: null, task: null })}
      />
    </>
  );
}

/** The timer: a pending entry to start, or the running one (of any scope) with its stop. */
export function TimerBar({
  scope,
  today,
  running,
  companies,
  projects,
  onError,
}: {
  scope: string;
  today: string;
  running: RunningEntry | null;
  companies: Named[];
  projects: ProjectRef[];
  onError: (message: string | null) => void;
}) {
  // Held here so that the next pending entry, which keeps the client and project, outlives the run.
  const [pending, setPending] = useState(() => entry_template(scope, today));
  // Set by a stop from this bar: the stop button goes away with the run, so the next entry's
  // field takes the focus.
  const stopped = useRef(false);
  const mounted = useCallback(() => (stopped.current = false), []);
  if (running) return <RunningBar entry={running} scope={scope} onError={onError} onStopping={(on) => (stopped.current = on)} />;
  const focus = stopped.current;
  return (
    <PendingBar scope={scope} today={today} entry={pending} setEntry={setPending} companies={companies} projects={projects} onError={onError} focus={focus} onMounted={mounted} />
  );
}

const bar = "flex flex-wrap items-center gap-3 rounded-[14px] border border-line bg-card p-4";
const disc = "flex size-11 shrink-0 items-center justify-center rounded-full bg-accent text-on-accent hover:bg-accent-strong disabled:opacity-50";

function PendingBar({
  scope,
  today,
  entry,
  setEntry,
  companies,
  projects,
  onError,
  focus,
  onMounted,
}: {
  scope: string;
  today: string;
  entry: Entry;
  setEntry: (f: (e: Entry) => Entry) => void;
  companies: Named[];
  projects: ProjectRef[];
  onError: (m: string | null) => void;
  focus: boolean;
  onMounted: () => void;
}) {
  const [busy, setBusy] = useState(false);
  const title = useRef<HTMLInputElement>(null);
  const tasks = useProjectTasks(entry.projectId).filter((t) => !t.doneAt);
  const [focusAtMount] = useState(focus);
  useEffect(() => {
    if (focusAtMount) focus_later(() => title.current);
    onMounted();
  }, [focusAtMount, onMounted]);
  useEffect(() => {
    // The timer key asks for the focus 150 ms after going to this screen; a screen that mounts
    // later than that (its code still loading, a slow first render) takes a request made just before.
    if (page_event_sent_within("quorvelle:timer-focus", 2000)) title.current?.focus();
    return page_event_listen("quorvelle:timer-focus", () => title.current?.focus());
  }, []);
  const patch = (p: Partial<Entry>) => setEntry((e) => ({ ...e, ...p }));

  const start = async () => {
    if (busy) return;
    setBusy(true);
    onError(null);
    try {
      await timer_start({ ...entry, day: today });
      setEntry((e) => ({ ...entry_template(scope, today), companyId: e.companyId, company: e.company, projectId: e.projectId, project: e.project }));
    } catch (e) {
      onError(error_text(e));
    }
    setBusy(false);
  };

  return (
    <section aria-label="Cronômetro" className={bar}>
      <button type="button" className={disc} onClick={() => void start()} disabled={busy} aria-label="Iniciar cronômetro" title="Iniciar cronômetro">
        <Play size={18} fill="currentColor" aria-hidden />
      </button>
      <input
        ref={title}
        aria-label="O que você está fazendo?"
        placeholder="O que você está fazendo?"
        className={`${input_class} min-w-[220px] flex-1`}
        value={entry.title}
        onChange={(e) => patch({ title: e.target.value })}
        onKeyDown={(e) => {
          if (e.key === "Enter") void start();
        }}
      />
      <LinkChoices entry={entry} companies={companies} projects={projects} onChange={patch} />
      {tasks.length > 0 && (
        <IdSelect label="Tarefa" className={select_class} value={entry.taskId} none="Sem tarefa" options={task_choices(tasks)} onPick={(id) => patch({ taskId: id })} />
      )}
      <label className="flex items-center gap-2 text-[14px] text-muted">
        <input type="checkbox" checked={entry.billable} onChange={(e) => patch({ billable: e.target.checked })} />
        Cobrável
      </label>
    </section>
  );
}

function RunningBar({
  entry,
  scope,
  onError,
  onStopping,
}: {
  entry: RunningEntry;
  scope: string;
  onError: (m: string | null) => void;
  onStopping: (on: boolean) => void;
}) {
  const [now, setNow] = useState(() => new Date());
  const [busy, setBusy] = useState(false);
  useEffect(() => {
    const t = window.setInterval(() => setNow(new Date()), 1000);
    return () => window.clearInterval(t);
  }, []);
  const stop = async () => {
    setBusy(true);
    onError(null);
    try {
      onStopping(true);
      onError(timer_stop_note(await timer_stop()));
    } catch (e) {
      onStopping(false);
      onError(error_text(e));
    }
    setBusy(false);
  };
  return (
    <section aria-label="Cronômetro" className={`${bar} border-accent/60`}>
      <button type="button" className={disc} onClick={() => void stop()} disabled={busy} aria-label="Parar cronômetro" title="Parar cronômetro">
        <Square size={16} fill="currentColor" aria-hidden />
      </button>
      <div className="flex min-w-0 flex-1 flex-col">
        <span className="truncate text-[16px] font-medium">{entry.title}</span>
        <span className="truncate text-[13px] text-muted">{timer_line(entry, scope)}</span>
      </div>
      <div className="flex flex-col items-end">
        <span className="font-mono text-[26px] leading-tight tabular-nums" aria-label="Tempo rodando">
          {elapsed_text(entry.runningSince, now)}
        </span>
        <span className="text-[12.5px] text-faint">{timer_since_text(entry, running_seconds(entry.runningSince, now))}</span>
      </div>
    </section>
  );
}
