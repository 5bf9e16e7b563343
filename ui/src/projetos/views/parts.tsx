// Pieces the task-level views share: a write followed by a fresh read, the done box and a title
// that opens the task panel.
import { useState } from "react";
import { error_text } from "../../bridge/command";
import { task_move } from "../api";
import { field_base } from "../parts";
import type { Board, Task } from "../task";
import { done_move } from "./columns";

/** Runs one write, then reloads the board; the write's failure is kept to be shown as received. */
export function useWrite(reload: () => Promise<void>) {
  const [error, setError] = useState<string | null>(null);
  const run = async (write: () => Promise<unknown>) => {
    try {
      await write();
      setError(null);
    } catch (e) {
      setError(error_text(e));
    }
    await reload();
  };
  return { error, run, setError };
}

export const NO_DONE_COLUMN = "O quadro não tem coluna de concluídas. Marque uma em Configurar.";
export const NO_OPEN_COLUMN = "O quadro não tem coluna em aberto. Crie uma em Configurar.";

/** Marks a task done (to the end of the first done column) or undone (to the first open one). */
export async function done_set(board: Board, t: Task, done: boolean): Promise<void> {
  const place = done_move(board.columns, board.tasks, done);
  if (!place) throw new Error(done ? NO_DONE_COLUMN : NO_OPEN_COLUMN);
  if (t.id !== null) await task_move(t.id, place.columnId, place.ord);
}

export function DoneBox({ task, done, onChange }: { task: Task; done: boolean; onChange: (done: boolean) => void }) {
  return (
    <input
      type="checkbox"
      aria-label={`Feita: ${task.title}`}
      className="size-4 shrink-0 accent-[var(--t-accent)]"
      checked={done}
      onChange={(e) => onChange(e.target.checked)}
    />
  );
}

export function TaskTitle({ task, done, onOpen }: { task: Task; done?: boolean; onOpen: (id: number) => void }) {
  return (
    <button
      type="button"
      onClick={() => task.id !== null && onOpen(task.id)}
      className={`min-w-0 text-left text-[14px] leading-snug break-words hover:underline ${done ? "text-muted line-through" : ""}`}
    >
      {task.title}
    </button>
  );
}

/** A number typed in place, sent when the field is left or Enter is pressed; empty removes it. */
export function NumberCell({ label, value, min, max, step, onCommit, wide, placeholder }: { wide?: boolean; placeholder?: string; label: string; value: number | null; min: number; max?: number; step: number; onCommit: (v: number | null) => void }) {
  const shown = value === null ? "" : String(value);
  const [text, setText] = useState(shown);
  const [was, setWas] = useState(shown);
  if (was !== shown) {
    setWas(shown);
    setText(shown);
  }
  const commit = () => {
    const t = text.trim().replace(",", ".");
    if (t === "") return onCommit(null);
    const n = Number(t);
    if (Number.isFinite(n)) onCommit(n);
    else setText(shown);
  };
  return (
    <input
      type="number"
      aria-label={label}
      title={label}
      placeholder={placeholder}
      min={min}
      max={max}
      step={step}
      className={`${field_base} h-8 ${wide ? "w-full" : "w-24"} px-2 text-[13px]`}
      value={text}
      onChange={(e) => setText(e.target.value)}
      onBlur={commit}
      onKeyDown={(e) => e.key === "Enter" && commit()}
    />
  );
}

