import {
  type Announcements,
  DndContext,
  type DragEndEvent,
  DragOverlay,
  type DragStartEvent,
  KeyboardSensor,
  PointerSensor,
  pointerWithin,
  useDraggable,
  useDroppable,
  useSensor,
  useSensors,
} from "@dnd-kit/core";
import { useMemo, useState } from "react";
import { Notice } from "../../kit/Notice";
import { task_save } from "../api";
import { list_order } from "../board";
import type { ViewProps } from "../types";
import type { Task } from "../task";
import { done_columns } from "./columns";
import { QUADRANTS, matrix_drop, matrix_group } from "./eisenhower";
import { TaskTitle, useWrite } from "./parts";

const instructions = {
  draggable: "Para mover a tarefa, aperte espaço ou Enter, use as setas e aperte espaço ou Enter de novo. Esc cancela.",
};

const TONES = ["", "border-t-[var(--q-error)]", "border-t-accent", "border-t-[var(--q-amber-fg)]", "border-t-line-strong"];

/** The Eisenhower matrix of the open tasks, with the tray of those without a quadrant. */
export function EisenhowerView({ board, reload, onOpenTask }: ViewProps) {
  // A dropped card stays where it was put until the board is read again.
  const [moved, setMoved] = useState<{ board: typeof board; id: number; quadrant: number | null } | null>(null);
  const tasks = useMemo(() => {
    const list = list_order(board.columns, board.tasks);
    if (!moved || moved.board !== board) return list;
    return list.map((t) => (t.id === moved.id ? { ...t, quadrant: moved.quadrant } : t));
  }, [board, moved]);
  const done = useMemo(() => done_columns(board.columns), [board.columns]);
  const matrix = useMemo(() => matrix_group(tasks, done), [tasks, done]);
  const [active, setActive] = useState<Task | null>(null);
  const { error, run } = useWrite(reload);
  const sensors = useSensors(useSensor(PointerSensor, { activationConstraint: { distance: 5 } }), useSensor(KeyboardSensor));

  const name_of = (id: unknown) => {
    const key = String(id);
    if (key === "tray") return "Sem quadrante";
    if (key.startsWith("quad:")) return QUADRANTS.find((q) => `quad:${q.id}` === key)?.label ?? "";
    return tasks.find((t) => `q:${t.id}` === key)?.title ?? "";
  };
  const announcements: Announcements = {
    onDragStart: ({ active }) => `${name_of(active.id)} pega para mover.`,
    onDragOver: ({ active, over }) => (over ? `${name_of(active.id)} sobre ${name_of(over.id)}.` : undefined),
    onDragEnd: ({ active, over }) => (over ? `${name_of(active.id)} solta em ${name_of(over.id)}.` : `${name_of(active.id)} solta fora da matriz: volta para Sem quadrante.`),
    onDragCancel: ({ active }) => `Movimento de ${name_of(active.id)} cancelado.`,
  };
  const start = (e: DragStartEvent) => setActive(tasks.find((t) => `q:${t.id}` === String(e.active.id)) ?? null);
  const end = (e: DragEndEvent) => {
    setActive(null);
    const t = tasks.find((x) => `q:${x.id}` === String(e.active.id));
    if (!t || t.id === null) return;
    const over = e.over ? String(e.over.id) : null;
    const quadrant = matrix_drop(t, over === null ? null : over === "tray" ? "tray" : Number(over.slice(5)));
    if (quadrant === undefined) return;
    setMoved({ board, id: t.id, quadrant });
    void run(() => task_save({ ...t, quadrant }));
  };

  return (
    <div className="flex flex-col gap-3">
      {error && <Notice tone="error">{error}</Notice>}
      <DndContext sensors={sensors} collisionDetection={pointerWithin} onDragStart={start} onDragEnd={end} onDragCancel={() => setActive(null)}
        accessibility={{ announcements, screenReaderInstructions: instructions }}
      >
        <div className="grid items-start gap-5 lg:grid-cols-[280px_minmax(0,1fr)]">
          <Zone id="tray" label="Sem quadrante" hint="Arraste para um quadrante" tasks={matrix.lists[0]} onOpen={onOpenTask} />
          <div aria-label="Matriz" role="group" className="grid grid-cols-2 gap-4">
            {QUADRANTS.map((q) => (
              <Zone key={q.id} id={`quad:${q.id}`} label={q.label} hint={q.hint} tone={TONES[q.id]} tasks={matrix.lists[q.id]} onOpen={onOpenTask} />
            ))}
          </div>
        </div>
        <DragOverlay dropAnimation={null}>
          {active && <div className="rotate-1 rounded-md border border-line-strong bg-card px-3 py-2 text-[14px] shadow-lg">{active.title}</div>}
        </DragOverlay>
      </DndContext>
      <p className="text-[12.5px] text-faint">Solte uma tarefa fora da matriz para devolvê-la a “Sem quadrante”. Tarefas concluídas não aparecem.</p>
    </div>
  );
}

function Zone({ id, label, hint, tone, tasks, onOpen }: { id: string; label: string; hint: string; tone?: string; tasks: Task[]; onOpen: (id: number) => void }) {
  const { setNodeRef, isOver } = useDroppable({ id });
  return (
    <section
      ref={setNodeRef}
      aria-label={label}
      className={`flex min-h-[180px] flex-col gap-2 rounded-lg border border-line p-3 ${tone ? `border-t-4 ${tone} bg-card` : "bg-raised/60"} ${isOver ? "ring-2 ring-accent/50" : ""}`}
    >
      <header className="flex items-baseline justify-between gap-2 px-1">
        <h3 className="text-[15px] font-semibold">{label}</h3>
        <span className="font-mono text-[12px] text-muted">{tasks.length}</span>
      </header>
      <p className="-mt-1.5 px-1 text-[12px] text-muted">{hint}</p>
      {tasks.map((t) => (
        <Item key={t.id} task={t} onOpen={onOpen} />
      ))}
      {tasks.length === 0 && <p className="px-1 py-3 text-center text-[12.5px] text-faint">Nenhuma tarefa</p>}
    </section>
  );
}

function Item({ task, onOpen }: { task: Task; onOpen: (id: number) => void }) {
  const { attributes, listeners, setNodeRef, isDragging } = useDraggable({ id: `q:${task.id}` });
  return (
    <div
      ref={setNodeRef}
      data-task={task.id ?? undefined}
      {...attributes}
      {...listeners}
      aria-label={task.title}
      className={`rounded-md border border-line bg-card px-3 py-2 hover:border-line-strong ${isDragging ? "opacity-40" : ""}`}
    >
      <TaskTitle task={task} onOpen={onOpen} />
    </div>
  );
}
