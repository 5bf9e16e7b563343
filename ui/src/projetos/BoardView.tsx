import {
  type Announcements,
  DndContext,
  type DragEndEvent,
  DragOverlay,
  type DragStartEvent,
  type KeyboardCoordinateGetter,
  KeyboardSensor,
  PointerSensor,
  closestCorners,
  useDroppable,
  useSensor,
  useSensors,
} from "@dnd-kit/core";
import { SortableContext, sortableKeyboardCoordinates, useSortable, verticalListSortingStrategy } from "@dnd-kit/sortable";
import { CSS } from "@dnd-kit/utilities";
import { AlertTriangle, CalendarDays, CheckSquare, Flag, Plus } from "lucide-react";
import { useMemo, useState } from "react";
import { error_text } from "../bridge/command";
import { Notice } from "../kit/Notice";
import { ShowMore, count_filling, useFirstRoom, useShown } from "../kit/ShowMore";
import { task_move, task_save } from "./api";
import { type ColumnGroup, type DropTarget, board_group, column_step, drop_place } from "./board";
import { Swatch, icon_button } from "./parts";
import { task_title_check } from "./projects";
import { PRIORITIES, type Task, checklist_progress, task_blank } from "./task";
import type { ViewProps } from "./types";

const task_key = (id: number) => `task:${id}`;
// Cards a column draws at first and at each "Mostrar mais".
const CARDS_STEP = 40;
// No card is shorter than this, and none with a line of marks under its title shorter than the
// two together, each with the gap before the next: the first drawing holds as many as the rest of
// the window's height shows.
const CARD_MIN_PX = 40;
const MARKS_MIN_PX = 20;
const CARD_GAP_PX = 8;

/** The least height a card takes in its column. */
function card_least_px(t: Task): number {
  const marks = t.priority > 0 || t.due !== null || t.labels.length > 0 || t.checklist.length > 0;
  return CARD_MIN_PX + (marks ? MARKS_MIN_PX : 0) + CARD_GAP_PX;
}
const column_key = (id: number) => `col:${id}`;

function target_of(key: string): DropTarget | null {
  const [kind, id] = key.split(":");
  if (kind === "task") return { kind: "task", id: Number(id) };
  if (kind === "col") return { kind: "column", id: Number(id) };
  return null;
}

/** Left and right move a lifted card to the top of the next column; up and down move it among the cards. */
const board_keys: KeyboardCoordinateGetter = (event, args) => {
  const step = event.code === "ArrowRight" ? 1 : event.code === "ArrowLeft" ? -1 : 0;
  if (step === 0) return sortableKeyboardCoordinates(event, args);
  event.preventDefault();
  const { collisionRect, droppableRects, droppableContainers } = args.context;
  if (!collisionRect) return;
  const spans = droppableContainers
    .getEnabled()
    .filter((c) => String(c.id).startsWith("col:"))
    .flatMap((c) => {
      const r = droppableRects.get(c.id);
      return r ? [{ key: String(c.id), left: r.left, right: r.left + r.width, top: r.top }] : [];
    });
  const next = column_step(spans, collisionRect.left + collisionRect.width / 2, step);
  const to = spans.find((s) => s.key === next?.key);
  if (!to) return;
  return { x: to.left + (to.right - to.left - collisionRect.width) / 2, y: to.top };
};

const instructions = {
  draggable: "Para mover o cartão, aperte espaço ou Enter, use as setas e aperte espaço ou Enter de novo. Esc cancela.",
};

/** The Kanban board: columns in order, cards by position, drag and drop between and within columns. */
export function BoardView({ project, board, reload, onOpenTask, top = 0 }: ViewProps) {
  // A dropped card stays where it was put until the board is read again.
  const [moved, setMoved] = useState<{ board: typeof board; id: number; columnId: number; ord: number } | null>(null);
  const tasks = useMemo(() => {
    if (!moved || moved.board !== board) return board.tasks;
    return board.tasks.map((t) => (t.id === moved.id ? { ...t, columnId: moved.columnId, ord: moved.ord } : t));
  }, [board, moved]);
  const groups = useMemo(() => board_group(board.columns, tasks), [board.columns, tasks]);
  const [active, setActive] = useState<Task | null>(null);
  const [error, setError] = useState<string | null>(null);
  const title_of = (key: unknown) => {
    const t = target_of(String(key));
    if (!t) return "";
    if (t.kind === "column") return `a coluna ${board.columns.find((c) => c.id === t.id)?.name ?? ""}`;
    return tasks.find((x) => x.id === t.id)?.title ?? "";
  };
  const announcements: Announcements = {
    onDragStart: ({ active }) => `${title_of(active.id)} pego para mover.`,
    onDragOver: ({ active, over }) => (over ? `${title_of(active.id)} sobre ${title_of(over.id)}.` : undefined),
    onDragEnd: ({ active, over }) => (over ? `${title_of(active.id)} solto sobre ${title_of(over.id)}.` : `${title_of(active.id)} solto.`),
    onDragCancel: ({ active }) => `Movimento de ${title_of(active.id)} cancelado.`,
  };
  const sensors = useSensors(
    useSensor(PointerSensor, { activationConstraint: { distance: 5 } }),
    useSensor(KeyboardSensor, { coordinateGetter: board_keys }),
  );

  const start = (e: DragStartEvent) => {
    const t = target_of(String(e.active.id));
    setActive(t?.kind === "task" ? (tasks.find((x) => x.id === t.id) ?? null) : null);
  };
  const end = async (e: DragEndEvent) => {
    setActive(null);
    const from = target_of(String(e.active.id));
    const over = e.over ? target_of(String(e.over.id)) : null;
    if (!from || from.kind !== "task" || !over) return;
    const place = drop_place(groups, from.id, over);
    if (!place) return;
    setMoved({ board, id: from.id, ...place });
    try {
      await task_move(from.id, place.columnId, place.ord);
      setError(null);
    } catch (err) {
      setError(error_text(err));
    }
    await reload();
  };

  if (board.columns.length === 0) return <Notice>Este quadro ainda não tem colunas. Crie uma em Configurar.</Notice>;

  return (
    <div className="flex flex-col gap-3">
      {error && <Notice tone="error">{error}</Notice>}
      <DndContext
        sensors={sensors}
        collisionDetection={closestCorners}
        onDragStart={start}
        onDragEnd={(e) => void end(e)}
        onDragCancel={() => setActive(null)}
        accessibility={{ announcements, screenReaderInstructions: instructions }}
      >
        <div className="flex items-start gap-4 overflow-x-auto pb-4">
          {groups.map((g, i) => (
            <BoardColumn key={g.column.id} group={g} index={i} projectId={project.id} top={top} reload={reload} onOpenTask={onOpenTask} />
          ))}
        </div>
        <DragOverlay dropAnimation={null}>{active && <CardBody task={active} lifted />}</DragOverlay>
      </DndContext>
    </div>
  );
}

function BoardColumn({
  group,
  index,
  projectId,
  top,
  reload,
  onOpenTask,
}: {
  group: ColumnGroup;
  index: number;
  projectId: number;
  top: number;
  reload: () => Promise<void>;
  onOpenTask: (id: number) => void;
}) {
  const { column, tasks, count, over } = group;
  const id = column.id ?? 0;
  const { setNodeRef, isOver } = useDroppable({ id: column_key(id) });
  const [adding, setAdding] = useState(false);
  const cards = useShown(CARDS_STEP, String(id));
  const room = useFirstRoom(tasks.length > 0, top, CARD_MIN_PX, 2 + index);
  const limit = Math.min(cards.count, count_filling(room, Math.min(tasks.length, cards.count), (i) => card_least_px(tasks[i])));
  const drawn = tasks.length > limit ? tasks.slice(0, limit) : tasks;
  return (
    <section
      aria-label={column.name}
      data-over-limit={over ? "" : undefined}
      className={`flex max-w-[320px] min-w-[240px] flex-1 flex-col rounded-lg border bg-raised/60 ${
        over ? "border-[color-mix(in_srgb,var(--q-error)_55%,transparent)]" : "border-line"
      }`}
    >
      <header className="flex items-center gap-2 px-3 pt-3 pb-2">
        <Swatch color={column.color} />
        <h3 className="min-w-0 flex-1 truncate text-[14px] font-semibold">{column.name}</h3>
        <span
          className={`rounded-sm px-1.5 py-0.5 font-mono text-[12px] ${over ? "bg-[color-mix(in_srgb,var(--q-error)_14%,transparent)] text-error" : "text-muted"}`}
          aria-label={over ? `${count}, acima do limite` : count}
          title={over ? "Acima do limite de tarefas em andamento" : undefined}
        >
          {over && <AlertTriangle size={12} aria-hidden className="mr-1 inline-block align-[-1px]" />}
          {count}
        </span>
        <button type="button" className={icon_button} aria-label={`Nova tarefa em ${column.name}`} title="Nova tarefa" onClick={() => setAdding(true)}>
          <Plus size={16} aria-hidden />
        </button>
      </header>
      <div ref={setNodeRef} className={`flex min-h-[72px] flex-col gap-2 px-2 pb-2 ${isOver ? "rounded-md bg-hover/50" : ""}`}>
        <SortableContext items={drawn.map((t) => task_key(t.id ?? 0))} strategy={verticalListSortingStrategy}>
          {drawn.map((t) => (
            <Card key={t.id} task={t} done={column.done} onOpen={() => t.id !== null && onOpenTask(t.id)} />
          ))}
        </SortableContext>
        {limit >= cards.count && <ShowMore shown={drawn.length} total={tasks.length} step={CARDS_STEP} onMore={cards.more} />}
        {tasks.length === 0 && !adding && <p className="px-2 py-4 text-center text-[12.5px] text-faint">Solte cartões aqui</p>}
        {adding && <NewTask projectId={projectId} columnId={id} reload={reload} onDone={() => setAdding(false)} />}
      </div>
    </section>
  );
}

/** The "+" of a column: a typed title becomes a task at the column's end. */
function NewTask({ projectId, columnId, reload, onDone }: { projectId: number; columnId: number; reload: () => Promise<void>; onDone: () => void }) {
  const [title, setTitle] = useState("");
  const [error, setError] = useState<string | null>(null);
  const create = async () => {
    const refused = task_title_check(title);
    if (refused) return setError(refused);
    try {
      await task_save(task_blank(projectId, columnId, title));
      setTitle("");
      setError(null);
      await reload();
    } catch (e) {
      setError(error_text(e));
    }
  };
  return (
    <form
      className="flex flex-col gap-1.5 rounded-md border border-line-strong bg-card p-2"
      onSubmit={(e) => {
        e.preventDefault();
        void create();
      }}
    >
      <input
        autoFocus
        aria-label="Título da nova tarefa"
        placeholder="Título da tarefa"
        className="h-9 w-full rounded-sm bg-transparent px-1.5 text-[14px] placeholder:text-faint"
        value={title}
        onChange={(e) => setTitle(e.target.value)}
        onKeyDown={(e) => e.key === "Escape" && onDone()}
      />
      {error && <Notice tone="error">{error}</Notice>}
      <div className="flex justify-end gap-1.5">
        <button type="button" className="rounded-sm px-2.5 py-1 text-[13px] text-muted hover:bg-raised" onClick={onDone}>
          Cancelar
        </button>
        <button type="submit" className="rounded-sm bg-accent px-2.5 py-1 text-[13px] font-medium text-on-accent hover:bg-accent-strong">
          Adicionar
        </button>
      </div>
    </form>
  );
}

function Card({ task, done, onOpen }: { task: Task; done: boolean; onOpen: () => void }) {
  const { attributes, listeners, setNodeRef, transform, transition, isDragging } = useSortable({ id: task_key(task.id ?? 0) });
  return (
    <div
      ref={setNodeRef}
      style={{ transform: CSS.Translate.toString(transform), transition }}
      className={isDragging ? "opacity-40" : ""}
      data-task={task.id ?? undefined}
      {...attributes}
      {...listeners}
      aria-label={task.title}
    >
      <CardBody task={task} done={done} onOpen={onOpen} />
    </div>
  );
}

const PRIORITY_TONE = ["", "text-muted", "text-link", "text-amber-fg", "text-error"];

export function CardBody({ task, done, onOpen, lifted }: { task: Task; done?: boolean; onOpen?: () => void; lifted?: boolean }) {
  const check = checklist_progress(task.checklist);
  return (
    <div className={`flex flex-col gap-1.5 rounded-md border border-line bg-card px-3 py-2.5 ${lifted ? "rotate-1 shadow-lg" : "hover:border-line-strong"}`}>
      {/* A long title takes three lines at most; the whole of it shows on hover and in the panel. */}
      <button
        type="button"
        onClick={onOpen}
        title={task.title}
        className={`text-left text-[14px] leading-snug break-words hover:underline ${done ? "text-muted line-through" : ""}`}
      >
        <span className="line-clamp-3">{task.title}</span>
      </button>
      <div className="flex flex-wrap items-center gap-x-3 gap-y-1 text-[12px] text-muted empty:hidden">
        {task.priority > 0 && (
          <span className={`inline-flex items-center gap-1 ${PRIORITY_TONE[task.priority] ?? ""}`}>
            <Flag size={12} aria-hidden />
            {PRIORITIES[task.priority]}
          </span>
        )}
        {task.due && (
          <span className="inline-flex items-center gap-1">
            <CalendarDays size={12} aria-hidden />
            {task.due.slice(8, 10)}/{task.due.slice(5, 7)}
          </span>
        )}
        {check.total > 0 && (
          <span className="inline-flex items-center gap-1" title="Checklist">
            <CheckSquare size={12} aria-hidden />
            {check.done}/{check.total}
          </span>
        )}
        {task.labels.map((l) => (
          <span key={l} className="rounded-sm bg-accent-soft px-1.5 py-px text-[11.5px] text-link">
            {l}
          </span>
        ))}
      </div>
    </div>
  );
}
