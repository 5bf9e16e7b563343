import {
  type Announcements,
  type CollisionDetection,
  DndContext,
  type DragEndEvent,
  DragOverlay,
  type DragStartEvent,
  type KeyboardCoordinateGetter,
  KeyboardSensor,
  PointerSensor,
  pointerWithin,
  rectIntersection,
  useDraggable,
  useDroppable,
  useSensor,
  useSensors,
} from "@dnd-kit/core";
import { Check, Diamond, X } from "lucide-react";
import { useEffect, useMemo, useRef, useState } from "react";
import { error_text } from "../bridge/command";
import { Notice } from "../kit/Notice";
import { today_text } from "../kit/format";
import { task_schedule } from "../projetos/api";
import {
  type CalendarTask,
  DAY_MIN,
  HOUR_PX,
  type Placed,
  STEP_MIN,
  blocks_place,
  drop_start,
  due_by_day,
  item_color,
  min_to_px,
  span_text,
  weekday_of,
} from "./calendar";
import { Tray, TrayCard } from "./Tray";
import type { OpenTask } from "./types";

const FIRST_HOUR_SHOWN = 7;
const STEP_PX = min_to_px(STEP_MIN);

const instructions = {
  draggable:
    "Para mover o bloco, aperte espaço ou Enter, use as setas (para cima e para baixo, 15 minutos; para os lados, um dia) e aperte espaço ou Enter de novo. Esc cancela.",
};

const collisions: CollisionDetection = (args) => {
  const hit = pointerWithin(args);
  return hit.length > 0 ? hit : rectIntersection(args);
};

/** The tint of an item: its colour mixed into the card, stronger in the left edge. */
export function item_style(item: CalendarTask): React.CSSProperties {
  const c = item_color(item);
  return {
    borderLeftColor: c,
    background: `color-mix(in srgb, ${c} ${item.done ? 7 : 14}%, var(--t-card))`,
  };
}

/** The week: a row of due tasks per day above an hour grid of time blocks, with the tray beside it. */
export function WeekView({
  days,
  items,
  tray,
  reload,
  onOpen,
  onDay,
}: {
  days: string[];
  items: CalendarTask[];
  tray: CalendarTask[];
  reload: () => Promise<void>;
  onOpen: OpenTask;
  onDay: (day: string) => void;
}) {
  // A dropped block stays where it was put until the lists are read again.
  const [moved, setMoved] = useState<{ items: CalendarTask[]; id: number; start: string } | null>(null);
  const shown = useMemo(() => {
    if (!moved || moved.items !== items) return items;
    return items.map((i) => (i.task.id === moved.id ? { ...i, task: { ...i.task, schedStart: moved.start } } : i));
  }, [items, moved]);
  const placed = useMemo(() => blocks_place(shown, days), [shown, days]);
  const due = useMemo(() => due_by_day(items, days), [items, days]);
  const [active, setActive] = useState<CalendarTask | null>(null);
  const [lifted, setLifted] = useState<{ width: number; height: number } | null>(null);
  const [error, setError] = useState<string | null>(null);
  const scroller = useRef<HTMLDivElement>(null);
  const colWidth = useRef(140);
  const today = today_text();

  useEffect(() => {
    if (scroller.current) scroller.current.scrollTop = FIRST_HOUR_SHOWN * HOUR_PX - 12;
  }, []);

  const find = (key: string): CalendarTask | undefined => {
    const [kind, id] = key.split(":");
    const list = kind === "tray" ? tray : items;
    return list.find((i) => String(i.task.id) === id);
  };
  const name_of = (key: unknown) => {
    const k = String(key);
    if (k.startsWith("day:")) return `${weekday_of(k.slice(4))} ${k.slice(12, 14)}`;
    if (k === "tray") return "Sem horário";
    return find(k)?.task.title ?? "";
  };
  const announcements: Announcements = {
    onDragStart: ({ active }) => `${name_of(active.id)} pego para mover.`,
    onDragOver: ({ active, over }) => (over ? `${name_of(active.id)} sobre ${name_of(over.id)}.` : undefined),
    onDragEnd: ({ active, over }) => (over ? `${name_of(active.id)} solto em ${name_of(over.id)}.` : `${name_of(active.id)} solto.`),
    onDragCancel: ({ active }) => `Movimento de ${name_of(active.id)} cancelado.`,
  };

  // Arrows move a block by one step of the grid: 15 minutes up and down, a day to the sides.
  const keys: KeyboardCoordinateGetter = (event, { currentCoordinates: c }) => {
    const moves: Record<string, [number, number]> = {
      ArrowUp: [0, -STEP_PX],
      ArrowDown: [0, STEP_PX],
      ArrowLeft: [-colWidth.current, 0],
      ArrowRight: [colWidth.current, 0],
    };
    const m = moves[event.code];
    if (!m) return undefined;
    event.preventDefault();
    return { x: c.x + m[0], y: c.y + m[1] };
  };
  const sensors = useSensors(
    useSensor(PointerSensor, { activationConstraint: { distance: 5 } }),
    useSensor(KeyboardSensor, { coordinateGetter: keys }),
  );

  const write = async (id: number, start: string | null, minutes: number | null) => {
    try {
      await task_schedule(id, start, minutes);
      setError(null);
    } catch (e) {
      setError(error_text(e));
    }
    await reload();
  };

  // Where the pointer is, read from the page itself: the drag's own delta also counts the grid's
  // scrolling, which a task coming from the tray never took part in.
  const pointerY = useRef<number | null>(null);
  const [{ follow, unfollow }] = useState(() => {
    const follow = (ev: PointerEvent) => {
      pointerY.current = ev.clientY;
    };
    return {
      follow,
      unfollow: () => {
        window.removeEventListener("pointermove", follow);
        pointerY.current = null;
      },
    };
  });
  useEffect(() => unfollow, [unfollow]);

  const start = (e: DragStartEvent) => {
    if (e.activatorEvent instanceof MouseEvent) {
      pointerY.current = e.activatorEvent.clientY;
      window.addEventListener("pointermove", follow);
    }
    const col = scroller.current?.querySelector("[data-day-col]");
    if (col) colWidth.current = col.getBoundingClientRect().width;
    const item = find(String(e.active.id)) ?? null;
    const node = item && String(e.active.id).startsWith("block:") ? scroller.current?.querySelector(`[data-block="${item.task.id}"]`) : null;
    const box = node?.getBoundingClientRect();
    setLifted(box ? { width: box.width, height: box.height } : null);
    setActive(item);
  };

  const end = async (e: DragEndEvent) => {
    const pointer = pointerY.current;
    unfollow();
    setActive(null);
    const key = String(e.active.id);
    const item = find(key);
    const over = e.over ? String(e.over.id) : null;
    if (!item || item.task.id === null || over === null) return;
    const id = item.task.id;
    const fromTray = key.startsWith("tray:");
    if (over === "tray") {
      if (!fromTray) await write(id, null, null);
      return;
    }
    if (!over.startsWith("day:")) return;
    const day = over.slice(4);
    const col = scroller.current?.querySelector(`[data-day-col="${day}"]`);
    if (!col) return;
    const colTop = col.getBoundingClientRect().top;
    // A block keeps where it was grabbed; a task from the tray starts where the pointer lets it go.
    const top = fromTray && pointer !== null ? pointer : e.active.rect.current.translated?.top;
    if (top === undefined) return;
    const at = drop_start(day, top - colTop);
    if (fromTray) {
      await write(id, at, null);
      return;
    }
    if (at === item.task.schedStart) return;
    setMoved({ items, id, start: at });
    await write(id, at, item.task.schedMin);
  };

  return (
    <DndContext
      sensors={sensors}
      collisionDetection={collisions}
      onDragStart={start}
      onDragEnd={(e) => void end(e)}
      onDragCancel={() => {
        unfollow();
        setActive(null);
      }}
      accessibility={{ announcements, screenReaderInstructions: instructions }}
    >
      {error && <Notice tone="error">{error}</Notice>}
      <div className="flex min-h-0 items-start gap-4">
        <section aria-label="Semana" className="flex min-w-0 flex-1 flex-col overflow-hidden rounded-lg border border-line bg-card">
          <div className="grid grid-cols-[56px_repeat(7,minmax(0,1fr))] border-b border-line">
            <div />
            {days.map((d) => (
              <button
                key={d}
                type="button"
                onClick={() => onDay(d)}
                title="Resumo do dia"
                aria-label={`Resumo de ${weekday_of(d)} ${d.slice(8, 10)}`}
                aria-current={d === today ? "date" : undefined}
                className="border-l border-line px-2 py-2 text-center hover:bg-raised"
              >
                <span className="block font-mono text-[11px] tracking-[0.14em] text-muted uppercase">{weekday_of(d)}</span>
                <span
                  className={`mx-auto mt-0.5 flex size-8 items-center justify-center rounded-full text-[16px] font-medium ${
                    d === today ? "bg-accent text-on-accent" : ""
                  }`}
                >
                  {Number(d.slice(8, 10))}
                </span>
              </button>
            ))}
          </div>
          <div className="grid grid-cols-[56px_repeat(7,minmax(0,1fr))] border-b border-line bg-raised/40">
            <p className="px-2 py-2 text-right text-[11.5px] text-faint">Prazo</p>
            {days.map((d) => (
              <ul key={d} aria-label={`Prazos de ${weekday_of(d)} ${d.slice(8, 10)}`} data-due-day={d} className="flex max-h-[84px] min-h-[40px] flex-col gap-1 overflow-y-auto border-l border-line p-1.5">
                {(due.get(d) ?? []).map((i) => (
                  <li key={i.task.id}>
                    <DueChip item={i} onOpen={onOpen} />
                  </li>
                ))}
              </ul>
            ))}
          </div>
          <div ref={scroller} className="h-[max(320px,calc(100vh-370px))] overflow-y-auto">
            <div className="relative grid grid-cols-[56px_repeat(7,minmax(0,1fr))]" style={{ height: min_to_px(DAY_MIN) }}>
              <div className="relative">
                {Array.from({ length: 24 }, (_, h) => (
                  <span key={h} className="absolute right-2 -translate-y-1/2 font-mono text-[11px] text-faint" style={{ top: h * HOUR_PX }}>
                    {h === 0 ? "" : `${String(h).padStart(2, "0")}:00`}
                  </span>
                ))}
              </div>
              {days.map((d) => (
                <DayColumn key={d} day={d} today={d === today} blocks={placed.get(d) ?? []} onOpen={onOpen} onRemove={(id) => void write(id, null, null)} />
              ))}
            </div>
          </div>
        </section>
        <Tray items={tray} dragging={active !== null && active.task.schedStart !== null} reload={reload} onOpen={onOpen} />
      </div>
      <DragOverlay dropAnimation={null}>
        {active &&
          (active.task.schedStart === null ? (
            <TrayCard item={active} lifted />
          ) : (
            lifted && (
              <div
                className="overflow-hidden rounded-md border border-l-[3px] border-line px-1.5 py-0.5 text-[12px] leading-tight shadow-lg"
                style={{ ...item_style(active), width: lifted.width, height: lifted.height }}
              >
                <p className="truncate font-medium">{active.task.title}</p>
                {lifted.height >= 34 && <p className="truncate text-muted">{active.project}</p>}
              </div>
            )
          ))}
      </DragOverlay>
    </DndContext>
  );
}

function DueChip({ item, onOpen }: { item: CalendarTask; onOpen: OpenTask }) {
  const t = item.task;
  return (
    <button
      type="button"
      data-due={t.id ?? undefined}
      data-done={item.done ? "" : undefined}
      title={`${t.title} · ${item.project}`}
      onClick={() => onOpen({ id: t.id ?? 0, projectId: t.projectId })}
      style={item_style(item)}
      className="flex w-full min-w-0 items-center gap-1 rounded-sm border-l-[3px] px-1.5 py-0.5 text-left text-[12px] leading-snug hover:brightness-95"
    >
      {item.done ? <Check size={12} aria-label="Feita" className="shrink-0 text-ok" /> : t.milestone && <Diamond size={11} aria-label="Marco" className="shrink-0" />}
      <span className={`min-w-0 truncate ${item.done ? "text-muted line-through" : ""}`}>{t.title}</span>
    </button>
  );
}

function DayColumn({
  day,
  today,
  blocks,
  onOpen,
  onRemove,
}: {
  day: string;
  today: boolean;
  blocks: Placed[];
  onOpen: OpenTask;
  onRemove: (id: number) => void;
}) {
  const { setNodeRef, isOver } = useDroppable({ id: `day:${day}` });
  return (
    <div
      ref={setNodeRef}
      data-day-col={day}
      aria-label={`Horários de ${weekday_of(day)} ${day.slice(8, 10)}`}
      role="group"
      className={`relative border-l border-line ${today ? "bg-accent-soft/35" : ""} ${isOver ? "bg-raised/70" : ""}`}
      style={{
        backgroundImage: `repeating-linear-gradient(to bottom, var(--t-line) 0 1px, transparent 1px ${HOUR_PX}px)`,
      }}
    >
      {blocks.map((p) => (
        <Block key={p.item.task.id} placed={p} onOpen={onOpen} onRemove={onRemove} />
      ))}
    </div>
  );
}

function Block({ placed, onOpen, onRemove }: { placed: Placed; onOpen: OpenTask; onRemove: (id: number) => void }) {
  const { item, top, bottom, lane, lanes } = placed;
  const t = item.task;
  const id = t.id ?? 0;
  const { attributes, listeners, setNodeRef, isDragging } = useDraggable({ id: `block:${id}` });
  const height = Math.max(min_to_px(bottom - top), 20);
  const two = height >= 34;
  const three = height >= 52;
  return (
    <div
      ref={setNodeRef}
      data-block={id}
      data-done={item.done ? "" : undefined}
      {...attributes}
      {...listeners}
      aria-label={`${t.title}, ${span_text(top, bottom)}`}
      title={`${t.title} · ${item.project} · ${span_text(top, bottom)}`}
      className={`group absolute overflow-hidden rounded-md border border-l-[3px] border-line px-1.5 py-0.5 text-[12px] leading-tight shadow-sm ${
        isDragging ? "z-10 opacity-40" : "z-10"
      } cursor-grab touch-none`}
      style={{
        ...item_style(item),
        top: min_to_px(top),
        height,
        left: `calc(${(lane / lanes) * 100}% + 2px)`,
        width: `calc(${100 / lanes}% - 4px)`,
      }}
    >
      <div className="flex items-start gap-1">
        {item.done && <Check size={12} aria-label="Feita" className="mt-px shrink-0 text-ok" />}
        <button
          type="button"
          onClick={() => onOpen({ id, projectId: t.projectId })}
          className={`min-w-0 flex-1 truncate text-left font-medium hover:underline ${item.done ? "text-muted line-through" : ""}`}
        >
          {t.title}
        </button>
        <button
          type="button"
          aria-label={`Tirar ${t.title} do calendário`}
          title="Tirar do calendário"
          onClick={() => onRemove(id)}
          className="hidden shrink-0 rounded-sm text-muted group-hover:block group-focus-within:block hover:text-fg"
        >
          <X size={12} aria-hidden />
        </button>
      </div>
      {two && <p className="truncate text-muted">{item.project}</p>}
      {three && <p className="truncate font-mono text-[11px] text-faint">{span_text(top, bottom)}</p>}
    </div>
  );
}
