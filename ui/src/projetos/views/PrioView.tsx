import { ListOrdered } from "lucide-react";
import { useEffect, useMemo, useRef, useState } from "react";
import { storage_read_choice, storage_write } from "../../events/storage";
import { EmptyState } from "../../kit/EmptyState";
import { Notice } from "../../kit/Notice";
import { task_save } from "../api";
import { list_order } from "../board";
import { field_base } from "../parts";
import type { ViewProps } from "../types";
import type { Task } from "../task";
import { done_columns } from "./columns";
import { MOSCOW, PRIO_FIELDS, PRIO_MODES, PRIO_MODE_KEY, type PrioMode, type PrioRow, prio_number, prio_order, prio_read, prio_set, score_text } from "./prio";
import { NumberCell, TaskTitle, useWrite } from "./parts";

const MODE_IDS = PRIO_MODES.map((m) => m.id);

/** The open tasks ranked by RICE, ICE or MoSCoW; the method chosen is remembered on this computer. */
export function PrioView({ board, reload, onOpenTask }: ViewProps) {
  const [mode, setModeState] = useState<PrioMode>(() => storage_read_choice(PRIO_MODE_KEY, MODE_IDS, "rice"));
  // An edited score ranks at once and stays until a board read carries it, so that a read
  // answered between two quick edits neither shows an older score nor becomes the base of the next.
  const [edited, setEdited] = useState<ReadonlyMap<number, string | null>>(new Map());
  const tasks = useMemo(() => {
    const list = list_order(board.columns, board.tasks);
    if (edited.size === 0) return list;
    return list.map((t) => (t.id !== null && edited.has(t.id) ? { ...t, prio: edited.get(t.id) ?? null } : t));
  }, [board, edited]);
  useEffect(() => {
    setEdited((m) => {
      if (m.size === 0) return m;
      const out = new Map(m);
      for (const t of board.tasks) if (t.id !== null && out.has(t.id) && out.get(t.id) === t.prio) out.delete(t.id);
      return out.size === m.size ? m : out;
    });
  }, [board]);
  // Saves go one after another, in the order made.
  const queue = useRef<Promise<unknown>>(Promise.resolve());
  const done = useMemo(() => done_columns(board.columns), [board.columns]);
  const rows = useMemo(() => prio_order(mode, tasks, done), [mode, tasks, done]);
  const { error, run } = useWrite(reload);

  const setMode = (m: PrioMode) => {
    setModeState(m);
    storage_write(PRIO_MODE_KEY, m);
  };
  const change = (t: Task, key: string | null, value: number | string | null) => {
    const id = t.id;
    if (id === null) return;
    const prio = prio_set(t.prio, mode, key, value);
    if (prio === t.prio) return;
    setEdited((m) => new Map(m).set(id, prio));
    const forget = () =>
      setEdited((m) => {
        const out = new Map(m);
        out.delete(id);
        return out;
      });
    queue.current = queue.current.then(() =>
      run(async () => {
        try {
          await task_save({ ...t, prio });
        } catch (e) {
          forget();
          throw e;
        }
      }),
    );
  };

  return (
    <div className="flex flex-col gap-4">
      <div className="flex flex-wrap items-center justify-between gap-3">
        <div role="radiogroup" aria-label="Método de priorização" className="inline-flex rounded-md border border-line-strong bg-raised p-0.5">
          {PRIO_MODES.map((m) => (
            <button
              key={m.id}
              type="button"
              role="radio"
              aria-checked={mode === m.id}
              onClick={() => setMode(m.id)}
              className={`rounded-[5px] px-4 py-1.5 text-[13.5px] font-medium ${mode === m.id ? "bg-card text-fg shadow-sm" : "text-muted hover:text-fg"}`}
            >
              {m.label}
            </button>
          ))}
        </div>
        <p className="text-[12.5px] text-faint">
          {mode === "rice" ? "RICE = alcance × impacto × confiança ÷ 100 ÷ esforço" : mode === "ice" ? "ICE = impacto × confiança × facilidade" : "Must, Should, Could, Won't — nessa ordem"}
        </p>
      </div>
      {error && <Notice tone="error">{error}</Notice>}
      {rows.length === 0 ? (
        <EmptyState icon={ListOrdered} title="Nenhuma tarefa em aberto" body="Crie tarefas pelo Quadro para priorizá-las aqui." />
      ) : mode === "moscow" ? (
        <Moscow rows={rows} onOpen={onOpenTask} onChange={change} />
      ) : (
        <Scores mode={mode} rows={rows} onOpen={onOpenTask} onChange={change} />
      )}
    </div>
  );
}

function Scores({ mode, rows, onOpen, onChange }: { mode: "rice" | "ice"; rows: PrioRow[]; onOpen: (id: number) => void; onChange: (t: Task, key: string, v: number | null) => void }) {
  const fields = PRIO_FIELDS[mode];
  return (
    <div className="overflow-x-auto rounded-lg border border-line bg-card">
      <table className="w-full text-[14px]">
        <thead className="border-b border-line bg-raised text-left text-[12.5px] text-muted">
          <tr>
            <th className="w-12 px-4 py-2 font-medium">#</th>
            <th className="px-4 py-2 font-medium">Tarefa</th>
            {fields.map((f) => (
              <th key={f.key} className="px-2 py-2 font-medium">
                {f.label}
              </th>
            ))}
            <th className="px-4 py-2 text-right font-medium">Pontuação</th>
          </tr>
        </thead>
        <tbody>
          {rows.map((r, i) => {
            const p = prio_read(r.task.prio);
            return (
              <tr key={r.task.id} data-task={r.task.id ?? undefined} className="border-b border-line last:border-b-0">
                <td className="px-4 py-2 font-mono text-[12.5px] text-muted">{r.score === null ? "—" : i + 1}</td>
                <td className="px-4 py-2">
                  <TaskTitle task={r.task} onOpen={onOpen} />
                </td>
                {fields.map((f) => (
                  <td key={f.key} className="px-2 py-2">
                    <NumberCell
                      label={`${f.label}: ${r.task.title}`}
                      value={prio_number(p, mode, f.key)}
                      min={f.min}
                      max={f.max}
                      step={f.step}
                      onCommit={(v) => onChange(r.task, f.key, v)}
                    />
                  </td>
                ))}
                <td data-score className="px-4 py-2 text-right font-mono text-[14px] font-semibold">
                  {r.score === null ? <span className="font-sans text-[12.5px] font-normal text-faint">sem pontuação</span> : score_text(r.score)}
                </td>
              </tr>
            );
          })}
        </tbody>
      </table>
    </div>
  );
}

function Moscow({ rows, onOpen, onChange }: { rows: PrioRow[]; onOpen: (id: number) => void; onChange: (t: Task, key: null, v: string | null) => void }) {
  const groups = [...MOSCOW.map((m, i) => ({ id: m.id, label: m.label, rows: rows.filter((r) => r.score === i) })), { id: "", label: "Sem classificação", rows: rows.filter((r) => r.score === null) }];
  return (
    <div className="grid items-start gap-4 md:grid-cols-2 xl:grid-cols-5">
      {groups.map((g) => (
        <section key={g.id || "none"} aria-label={g.label} className="flex min-w-0 flex-col gap-2 rounded-lg border border-line bg-raised/60 p-3">
          <header className="flex items-baseline justify-between gap-2 px-1">
            <h3 className="text-[14px] font-semibold">{g.label}</h3>
            <span className="font-mono text-[12px] text-muted">{g.rows.length}</span>
          </header>
          {g.rows.map((r) => (
            <div key={r.task.id} data-task={r.task.id ?? undefined} className="flex flex-col gap-1.5 rounded-md border border-line bg-card px-3 py-2">
              <TaskTitle task={r.task} onOpen={onOpen} />
              <select
                aria-label={`MoSCoW: ${r.task.title}`}
                className={`${field_base} h-8 px-1.5 text-[12.5px]`}
                value={g.id}
                onChange={(e) => onChange(r.task, null, e.target.value === "" ? null : e.target.value)}
              >
                <option value="">Nenhuma</option>
                {MOSCOW.map((m) => (
                  <option key={m.id} value={m.id}>
                    {m.short}
                  </option>
                ))}
              </select>
            </div>
          ))}
          {g.rows.length === 0 && <p className="px-1 py-3 text-center text-[12.5px] text-faint">Vazia</p>}
        </section>
      ))}
    </div>
  );
}
