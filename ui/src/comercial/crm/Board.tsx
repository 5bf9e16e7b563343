import {
  DndContext,
  type DragEndEvent,
  DragOverlay,
  type DragStartEvent,
  KeyboardSensor,
  PointerSensor,
  pointerWithin,
  rectIntersection,
  type CollisionDetection,
  useDraggable,
  useDroppable,
  useSensor,
  useSensors,
} from "@dnd-kit/core";
import { Clock, EyeOff, Pencil, ThumbsDown, Trophy } from "lucide-react";
import { useState } from "react";
import type { StageKey } from "../../crm/stages";
import { ColorPill } from "../../kit/ColorPill";
import { icon_button } from "../../kit/forms";
import { money_text } from "../../kit/format";
import { ShowMore, useFirstScreen, useShown } from "../../kit/ShowMore";
import {
  type Board as BoardData,
  type Card,
  COOLING_TONE,
  type Column,
  drag_announcements,
  FOLLOW_TONE,
  followup_label,
  followup_status,
  stage_days,
  stage_name,
  type Vocab,
  value_text,
} from "./funnel";
import type { Opportunity } from "./records";

const card_key = (id: number) => `opp:${id}`;
// Cards a stage draws at first and at each "Mostrar mais".
const CARDS_STEP = 30;
// No card is shorter than this: the first drawing holds as many as the window's height shows.
const CARD_MIN_PX = 80;
/** A column's width with the gap after it (w-[188px], gap-3). */
const COLUMN_PX = 200;
const area_key = (stage: StageKey) => `stage:${stage}`;

// The pointer over a column wins; the keyboard (no pointer) falls back to the rectangles.
const collisions: CollisionDetection = (args) => {
  const within = pointerWithin(args);
  return within.length > 0 ? within : rectIntersection(args);
};

// Scrolling starts only right at the edges: the board is wider than the screen, and a wide margin
// would carry a card past the column it was meant for.
const AUTO_SCROLL = { threshold: { x: 0.08, y: 0.05 } };

const instructions = {
  draggable: "Para mover o cartão, aperte espaço ou Enter, use as setas e aperte espaço ou Enter de novo. Esc cancela.",
};

export interface BoardProps {
  board: BoardData;
  vocab: Vocab;
  today: string;
  /** Where the board begins in the window (0 when unknown): its first drawing fills the rest. */
  top?: number;
  selected: number | null;
  onOpen: (id: number) => void;
  onDrop: (opp: Opportunity, stage: StageKey) => void;
  onRename: (stage: StageKey, change: { name?: string; hidden?: boolean }) => void;
}

/** The funnel board: a column per open stage and the two closing areas, with drag and drop. */
export function Board({ board, vocab, today, top = 0, selected, onOpen, onDrop, onRename }: BoardProps) {
  const sensors = useSensors(useSensor(PointerSensor, { activationConstraint: { distance: 6 } }), useSensor(KeyboardSensor));
  const [active, setActive] = useState<Opportunity | null>(null);
  const find = (key: string): Opportunity | null => {
    for (const col of board.columns) for (const c of col.cards) if (card_key(c.opp.id ?? 0) === key) return c.opp;
    return null;
  };
  const announcements = drag_announcements({
    card: (key) => find(key)?.title ?? key,
    stage: (key) => stage_name(vocab, key),
  });
  const start = (e: DragStartEvent) => setActive(find(String(e.active.id)));
  const end = (e: DragEndEvent) => {
    setActive(null);
    const opp = find(String(e.active.id));
    const over = e.over ? String(e.over.id) : "";
    if (!opp || !over.startsWith("stage:")) return;
    onDrop(opp, over.slice(6) as StageKey);
  };
  return (
    <DndContext
      sensors={sensors}
      collisionDetection={collisions}
      autoScroll={AUTO_SCROLL}
      onDragStart={start}
      onDragEnd={end}
      onDragCancel={() => setActive(null)}
      accessibility={{ screenReaderInstructions: instructions, announcements }}
    >
      <div className="flex gap-3 overflow-x-auto pb-3" aria-label="Quadro do funil">
        {board.columns.map((col, i) => (
          <StageColumn key={col.stage} column={col} index={i} today={today} top={top} selected={selected} onOpen={onOpen} onRename={onRename} />
        ))}
      </div>
      <div className="grid grid-cols-1 gap-3 md:grid-cols-2">
        <CloseArea
          stage="ganho"
          title={`${stage_name(vocab, "ganho")} · ${board.won.count}`}
          text={`${money_text(board.won.monthValue)} no mês. Solte aqui o que fechou: vira receita prevista em Finanças.`}
          won
        />
        <CloseArea
          stage="perdido"
          title={`${stage_name(vocab, "perdido")} · ${board.lost.count}`}
          text="Solte aqui o que não fechou. O app pergunta o motivo, para o relatório."
        />
      </div>
      <DragOverlay dropAnimation={null}>
        {active && (
          <div className="w-[176px] rotate-3 rounded-md border border-line-strong bg-card px-3 py-2 shadow-xl">
            <div className="truncate text-[13px] font-semibold">{active.company}</div>
            <div className="truncate text-[12.5px] text-muted">{active.title}</div>
          </div>
        )}
      </DragOverlay>
    </DndContext>
  );
}

function StageColumn({
  column,
  index,
  today,
  top,
  selected,
  onOpen,
  onRename,
}: {
  column: Column;
  index: number;
  today: string;
  top: number;
  selected: number | null;
  onOpen: (id: number) => void;
  onRename: BoardProps["onRename"];
}) {
  const { setNodeRef, isOver } = useDroppable({ id: area_key(column.stage) });
  const [editing, setEditing] = useState<string | null>(null);
  const cards = useShown(CARDS_STEP, column.stage);
  const first = useFirstScreen(CARD_MIN_PX, column.cards.length > 0, top, 2 + index);
  // A column past the window's right edge draws its cards with the rest, after the first drawing.
  const past = first !== Infinity && index * COLUMN_PX >= window.innerWidth;
  const limit = past ? 0 : Math.min(cards.count, first);
  const drawn = column.cards.length > limit ? column.cards.slice(0, limit) : column.cards;
  return (
    <section
      ref={setNodeRef}
      aria-label={column.name}
      data-stage={column.stage}
      className={`flex min-h-[380px] w-[188px] shrink-0 flex-col gap-2 rounded-lg border p-2 ${
        isOver ? "border-accent bg-accent-soft/40" : "border-line bg-raised/60"
      }`}
    >
      {editing === null ? (
        <header className="flex flex-col gap-1 px-1 pt-1">
          <div className="flex items-center gap-1">
            <ColorPill color={column.color} title={column.name} count={`\u00a0· ${column.cards.length}`} className="flex-1">
              {column.name}
            </ColorPill>
            {column.hidden && (
              <span title="Estágio escondido: aparece enquanto tiver algo dentro" aria-label="Estágio escondido: aparece enquanto tiver algo dentro" className="text-faint">
                <EyeOff size={14} aria-hidden />
              </span>
            )}
            <button
              type="button"
              className={`${icon_button} size-6`}
              title="Renomear ou esconder"
              aria-label={`Renomear ou esconder ${column.name}`}
              onClick={() => setEditing(column.name)}
            >
              <Pencil size={13} aria-hidden />
            </button>
          </div>
          <span className="px-1 font-mono text-[12px] text-muted">{column.total === 0 ? "—" : money_text(column.total)}</span>
        </header>
      ) : (
        <form
          className="flex flex-col gap-1.5 px-0.5 pt-0.5"
          onSubmit={(e) => {
            e.preventDefault();
            onRename(column.stage, { name: editing });
            setEditing(null);
          }}
        >
          <input
            autoFocus
            aria-label="Nome do estágio"
            maxLength={40}
            value={editing}
            onChange={(e) => setEditing(e.target.value)}
            onKeyDown={(e) => {
              if (e.key === "Escape") {
                e.stopPropagation();
                setEditing(null);
              }
            }}
            className="h-8 w-full rounded-md border border-line-strong bg-card px-2 text-[13px]"
          />
          <div className="flex flex-wrap gap-1">
            <button type="submit" className="rounded-sm bg-accent px-2 py-0.5 text-[12px] font-medium text-on-accent">
              Salvar
            </button>
            <button
              type="button"
              className="rounded-sm border border-line-strong px-2 py-0.5 text-[12px]"
              onClick={() => {
                onRename(column.stage, { hidden: true });
                setEditing(null);
              }}
            >
              Esconder
            </button>
            <button type="button" className="rounded-sm px-2 py-0.5 text-[12px] text-muted" onClick={() => setEditing(null)}>
              Cancelar
            </button>
          </div>
        </form>
      )}
      {drawn.map((c) => (
        <DealCard key={c.opp.id} card={c} today={today} selected={selected === c.opp.id} onOpen={onOpen} />
      ))}
      {limit >= cards.count && <ShowMore shown={drawn.length} total={column.cards.length} step={CARDS_STEP} onMore={cards.more} />}
    </section>
  );
}

function DealCard({ card, today, selected, onOpen }: { card: Card; today: string; selected: boolean; onOpen: (id: number) => void }) {
  const o = card.opp;
  const { attributes, listeners, setNodeRef, setActivatorNodeRef, isDragging } = useDraggable({ id: card_key(o.id ?? 0) });
  const status = followup_status(o, today);
  // The card itself is the keyboard handle: Enter on the button inside opens the panel, not a drag.
  const handle = (el: HTMLDivElement | null) => {
    setNodeRef(el);
    setActivatorNodeRef(el);
  };
  return (
    <div
      ref={handle}
      {...attributes}
      {...listeners}
      data-opp={o.id ?? undefined}
      aria-label={`${o.company}: ${o.title}`}
      className={`flex flex-col gap-1 rounded-md border bg-card px-2.5 py-2 text-left ${isDragging ? "opacity-40" : ""} ${
        selected ? "border-accent ring-2 ring-accent" : "border-line hover:border-line-strong"
      }`}
    >
      <button type="button" onClick={() => o.id !== null && onOpen(o.id)} className="flex flex-col text-left">
        <span className="text-[13px] leading-snug font-semibold break-words">{o.company}</span>
        <span className="text-[12.5px] leading-snug break-words text-muted">{o.title}</span>
      </button>
      <div className="flex items-center justify-between gap-2 text-[12px]">
        <span className="font-mono">{o.value === 0 ? <span className="text-faint">sem valor</span> : value_text(o)}</span>
        <span className="text-faint" title="dias neste estágio">
          {stage_days(o, today)} d
        </span>
      </div>
      <span className={`inline-flex items-center gap-1 text-[12px] ${FOLLOW_TONE[status]}`}>
        <Clock size={12} aria-hidden />
        {followup_label(o, today)}
      </span>
      {card.cooling !== null && (
        <span className={`text-[12px] ${COOLING_TONE}`} title="Sem contato registrado nem mudança de estágio">
          esfriando há {card.cooling} d
        </span>
      )}
    </div>
  );
}

function CloseArea({ stage, title, text, won }: { stage: StageKey; title: string; text: string; won?: boolean }) {
  const { setNodeRef, isOver } = useDroppable({ id: area_key(stage) });
  const Icon = won ? Trophy : ThumbsDown;
  return (
    <section
      ref={setNodeRef}
      aria-label={won ? "Área de ganho" : "Área de perdido"}
      data-stage={stage}
      className={`flex items-start gap-3 rounded-lg border-2 border-dashed px-4 py-3 ${
        isOver ? (won ? "border-ok bg-ok-bg" : "border-line-strong bg-raised") : "border-line"
      }`}
    >
      <Icon size={18} aria-hidden className={won ? "mt-0.5 text-ok" : "mt-0.5 text-muted"} />
      <div className="min-w-0">
        <h3 className={`text-[14px] font-semibold ${won ? "text-ok" : ""}`}>{title}</h3>
        <p className="text-[13px] text-muted">{text}</p>
      </div>
    </section>
  );
}
