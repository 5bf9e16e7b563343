// The Social screen's two views: the month calendar and the production board. Chips and cards are
// draggable ("post-" + id); day cells ("day-" + day) and columns ("col-" + status) take the drops.
import { useDraggable, useDroppable } from "@dnd-kit/core";
import { Plus } from "lucide-react";
import {
  type Post,
  POST_STATUSES,
  type StatusInfo,
  chip_text,
  chip_tooltip,
  column_drop_id,
  day_chips,
  day_drop_id,
  network_info,
  new_post_label,
  post_drag_id,
  posts_on,
  reach_text,
  schedule_text,
  status_info,
} from "./social";

const WEEK_HEADS = ["seg", "ter", "qua", "qui", "sex", "sáb", "dom"];

/** One line in the tone of the post's status; a click opens it, a drag moves it. */
export function CalendarChip({ post, onOpen }: { post: Post; onOpen: (p: Post) => void }) {
  const { attributes, listeners, setNodeRef, isDragging } = useDraggable({ id: post_drag_id(post.id ?? 0) });
  return (
    <button
      ref={setNodeRef}
      {...attributes}
      {...listeners}
      type="button"
      data-post={post.id ?? undefined}
      title={chip_tooltip(post)}
      onClick={() => onOpen(post)}
      className={`block w-full min-w-0 cursor-grab touch-none truncate rounded px-1.5 py-0.5 text-left text-[11.5px] leading-tight ${status_info(post.status).tone} ${
        isDragging ? "opacity-40" : ""
      }`}
    >
      {chip_text(post)}
    </button>
  );
}

/** The chip drawn under the pointer while a post is dragged. */
export function LiftedChip({ post }: { post: Post }) {
  return (
    <div className={`w-[150px] truncate rounded px-1.5 py-0.5 text-[11.5px] leading-tight shadow-lg ${status_info(post.status).tone}`}>{chip_text(post)}</div>
  );
}

function DayCell({
  day,
  inMonth,
  today,
  posts,
  onOpen,
  onNew,
}: {
  day: string;
  inMonth: boolean;
  today: boolean;
  posts: Post[];
  onOpen: (p: Post) => void;
  onNew: (day: string) => void;
}) {
  const { setNodeRef, isOver } = useDroppable({ id: day_drop_id(day) });
  const { shown, more } = day_chips(posts);
  return (
    <div
      ref={setNodeRef}
      data-day={day}
      className={`group relative min-h-[96px] min-w-0 border-r border-b border-line p-1.5 [&:nth-child(7n)]:border-r-0 ${inMonth ? "bg-card" : ""} ${
        isOver ? "bg-accent-soft/60 outline-2 -outline-offset-2 outline-accent" : ""
      }`}
    >
      <div className="mb-1 flex items-center justify-between">
        <button
          type="button"
          aria-label={new_post_label(day)}
          title={new_post_label(day)}
          onClick={() => onNew(day)}
          className="flex size-5 items-center justify-center rounded text-muted opacity-0 group-hover:opacity-100 hover:bg-raised hover:text-fg focus-visible:opacity-100"
        >
          <Plus size={13} aria-hidden />
        </button>
        <span className={`font-mono text-[11.5px] ${today ? "font-bold text-link" : inMonth ? "text-muted" : "text-faint"}`}>{Number(day.slice(8, 10))}</span>
      </div>
      <div className="flex flex-col gap-1">
        {shown.map((p) => (
          <CalendarChip key={p.id} post={p} onOpen={onOpen} />
        ))}
        {more > 0 && <span className="px-1 text-[11.5px] text-muted">+{more}</span>}
      </div>
    </div>
  );
}

function Swatch({ status }: { status: StatusInfo }) {
  return (
    <span className="inline-flex items-center gap-1.5">
      <span className={`inline-block size-3 rounded-sm ${status.tone}`} />
      {status.label.toLowerCase()}
    </span>
  );
}

export function CalendarView({
  days,
  month,
  today,
  visible,
  undated,
  onOpen,
  onNew,
}: {
  days: string[];
  /** "AAAA-MM" of the shown month. */
  month: string;
  today: string;
  visible: Post[];
  undated: Post[];
  onOpen: (p: Post) => void;
  onNew: (day?: string) => void;
}) {
  return (
    <div className="flex flex-col gap-4 lg:flex-row lg:items-start">
      <section aria-label="Calendário" className="min-w-0 flex-1">
        <div className="overflow-hidden rounded-[14px] border border-line bg-raised/40">
          <div className="grid grid-cols-7 border-b border-line bg-card" data-social-weekdays="">
            {WEEK_HEADS.map((h) => (
              <div key={h} className="px-2 py-2 text-center font-mono text-[11px] tracking-[0.14em] text-muted">
                {h}
              </div>
            ))}
          </div>
          <div className="grid grid-cols-7 [&>*:nth-last-child(-n+7)]:border-b-0">
            {days.map((d) => (
              <DayCell key={d} day={d} inMonth={d.startsWith(month)} today={d === today} posts={posts_on(visible, d)} onOpen={onOpen} onNew={onNew} />
            ))}
          </div>
        </div>
        <div className="mt-3 flex flex-wrap items-center gap-x-4 gap-y-2 text-[12.5px] text-muted" data-social-legend="">
          {POST_STATUSES.map((s) => (
            <Swatch key={s.key} status={s} />
          ))}
          <span>· arraste um post para outro dia</span>
        </div>
      </section>
      <aside aria-label="Posts sem data" className="flex w-full shrink-0 flex-col gap-2 rounded-[14px] border border-line bg-card p-4 lg:w-[260px]">
        <h2 className="font-serif text-[17px]">Sem data</h2>
        <p className="text-[12.5px] text-faint">Arraste para um dia para agendar.</p>
        {undated.length === 0 ? (
          <p className="py-4 text-center text-[13px] text-muted">Nenhuma ideia solta.</p>
        ) : (
          <div className="flex flex-col gap-1.5">
            {undated.map((p) => (
              <CalendarChip key={p.id} post={p} onOpen={onOpen} />
            ))}
          </div>
        )}
      </aside>
    </div>
  );
}

function CardBody({ post }: { post: Post }) {
  return (
    <>
      <span className="flex flex-wrap items-center gap-1 text-[11px]">
        {post.networks.map((k) => (
          <span key={k} className="rounded-sm bg-raised px-1 font-mono text-[10.5px] text-muted">
            {network_info(k)?.short ?? k}
          </span>
        ))}
        <span className="ml-auto text-faint">{schedule_text(post.scheduledAt)}</span>
      </span>
      <span className="text-[13px] leading-snug font-semibold break-words">{post.title}</span>
      {post.status === "aprovacao" && post.approvalNote !== "" && <span className="line-clamp-2 text-[12px] text-muted">{post.approvalNote}</span>}
      {post.status === "publicado" && (
        <span className={`text-[12px] ${typeof post.metrics?.alcance === "number" ? "text-ok" : "text-muted"}`}>{reach_text(post)}</span>
      )}
    </>
  );
}

/** The production card: networks and schedule, the title, and the approval note or the reach. */
export function ProductionCard({ post, onOpen }: { post: Post; onOpen: (p: Post) => void }) {
  const { attributes, listeners, setNodeRef, isDragging } = useDraggable({ id: post_drag_id(post.id ?? 0) });
  return (
    <button
      ref={setNodeRef}
      {...attributes}
      {...listeners}
      type="button"
      data-post={post.id ?? undefined}
      onClick={() => onOpen(post)}
      className={`flex w-full cursor-grab touch-none flex-col gap-1 rounded-md border border-line bg-card px-2.5 py-2 text-left hover:border-line-strong ${
        isDragging ? "opacity-40" : ""
      }`}
    >
      <CardBody post={post} />
    </button>
  );
}

/** The card drawn under the pointer while a post is dragged. */
export function LiftedCard({ post }: { post: Post }) {
  return (
    <div className="flex w-[190px] rotate-2 flex-col gap-1 rounded-md border border-line-strong bg-card px-2.5 py-2 shadow-xl">
      <CardBody post={post} />
    </div>
  );
}

function StatusColumn({ status, posts, onOpen, onNew }: { status: StatusInfo; posts: Post[]; onOpen: (p: Post) => void; onNew: () => void }) {
  const { setNodeRef, isOver } = useDroppable({ id: column_drop_id(status.key) });
  return (
    <section
      ref={setNodeRef}
      aria-label={status.label}
      data-status={status.key}
      className={`flex min-h-[380px] min-w-[200px] flex-1 flex-col gap-2 rounded-lg border p-2 ${isOver ? "border-accent bg-accent-soft/40" : "border-line bg-raised/60"}`}
    >
      <header className="flex flex-col gap-1 px-1 pt-1">
        <span className={`self-start rounded-xl px-2 py-0.5 text-[12px] font-semibold ${status.tone}`}>{status.label}</span>
        <span className="px-1 text-[12px] text-faint">{status.hint}</span>
      </header>
      {posts.map((p) => (
        <ProductionCard key={p.id} post={p} onOpen={onOpen} />
      ))}
      {status.key === "ideia" && (
        <button
          type="button"
          onClick={onNew}
          className="flex items-center justify-center gap-1.5 rounded-md border border-dashed border-line-strong px-2 py-2 text-[13px] text-muted hover:bg-card hover:text-fg"
        >
          <Plus size={14} aria-hidden />
          Nova ideia
        </button>
      )}
    </section>
  );
}

export function BoardView({ visible, onOpen, onNew }: { visible: Post[]; onOpen: (p: Post) => void; onNew: () => void }) {
  return (
    <div className="flex gap-3 overflow-x-auto pb-3" aria-label="Produção">
      {POST_STATUSES.map((s) => (
        <StatusColumn key={s.key} status={s} posts={visible.filter((p) => status_info(p.status).key === s.key)} onOpen={onOpen} onNew={onNew} />
      ))}
    </div>
  );
}
