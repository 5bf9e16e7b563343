import {
  type CollisionDetection,
  DndContext,
  type DragEndEvent,
  DragOverlay,
  type DragStartEvent,
  PointerSensor,
  pointerWithin,
  rectIntersection,
  useSensor,
  useSensors,
} from "@dnd-kit/core";
import { ChevronLeft, ChevronRight, Plus } from "lucide-react";
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { error_text } from "../../bridge/command";
import { scope_read, scope_write } from "../../events/storage";
import { Button } from "../../kit/Button";
import { HowItWorks } from "../../kit/HowItWorks";
import { DismissibleNotice } from "../../kit/Notice";
import { ScopeTabs } from "../../kit/ScopeTabs";
import { PillTabs } from "../../kit/Tabs";
import { ModuleHeader } from "../../modules/ModuleHeader";
import { module_for_location } from "../../modules/catalogue";
import { useScopeOptions } from "../../store/page_store";
import { useScopeFollow } from "../../store/scope_choice";
import { social_post_move, social_post_reschedule, social_posts } from "./api";
import { PostStudio } from "./PostStudio";
import {
  NETWORKS,
  type Post,
  drop_decision,
  localDay,
  localNow,
  month_grid,
  month_shift,
  month_start,
  month_title,
  newPost,
  post_drag_id,
  undated_posts,
  visible_posts,
  week_count,
  week_count_text,
} from "./social";
import { BoardView, CalendarView, LiftedCard, LiftedChip } from "./Views";

export const SOCIAL_GUIDE = {
  how: [
    "Anote ideias na aba Produção. Elas ficam sem data até você decidir.",
    "Abra um post para escrever a legenda, escolher as redes e ver a prévia de cada uma, com o limite de caracteres.",
    "Mande para aprovação quando o post for de cliente. Registre o que ele aprovou ou pediu para mudar.",
    "Agende com dia e hora. No calendário, arraste o post para outro dia.",
    'Na hora, "Publicar" copia a legenda e abre a rede. Você posta, marca como publicado e, depois, anota as métricas.',
  ],
  why: "O Quorvelle não posta sozinho: sem API oficial conectada, quem publica é você, com tudo pronto. Assim nada sai sem você ver, e nenhuma senha de rede social fica no app.",
  when: "Para planejar o conteúdo do mês, seu ou de clientes, e não perder o ritmo de publicação.",
};

type View = "calendario" | "producao";
const VIEWS: ReadonlyArray<{ id: View; label: string }> = [
  { id: "calendario", label: "Calendário" },
  { id: "producao", label: "Produção" },
];

// The cell or column under the pointer wins; the rectangles decide only when the pointer is over none.
const collisions: CollisionDetection = (args) => {
  const within = pointerWithin(args);
  return within.length > 0 ? within : rectIntersection(args);
};

// Scrolling starts only right at the edges, so a chip is not carried past the day it was meant for.
const AUTO_SCROLL = { threshold: { x: 0.05, y: 0.05 } };

const toggle = (pressed: boolean) =>
  `h-8 rounded-md border px-3 text-[13px] font-medium ${pressed ? "border-accent bg-accent-soft text-link" : "border-line bg-card text-muted hover:text-fg"}`;

/** `/social`: the posts of one scope on a month calendar and a production board, and the studio. */
export function SocialScreen() {
  const scopes = useScopeOptions();
  // A stored scope that is no longer offered still lists its posts; it just selects no tab.
  const [scope, setScope] = useState(() => scope_read("social"));
  const scope_name = scopes.find((s) => s.id === scope)?.name ?? "Pessoal";
  const [view, setView] = useState<View>("calendario");
  const [posts, setPosts] = useState<Post[]>([]);
  const [month, setMonth] = useState(() => month_start(new Date()));
  const [network, setNetwork] = useState<string | null>(null);
  const [open, setOpen] = useState<{ post: Post; key: number } | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [dragged, setDragged] = useState<Post | null>(null);
  const opened = useRef(0);

  const latest = useRef(0);
  const load = useCallback(async () => {
    const mine = ++latest.current;
    try {
      const list = await social_posts(scope);
      if (mine === latest.current) setPosts(list);
    } catch (e) {
      if (mine === latest.current) setError(error_text(e));
    }
  }, [scope]);
  useEffect(() => {
    void load();
  }, [load]);

  const visible = useMemo(() => visible_posts(posts, network), [posts, network]);
  const days = useMemo(() => month_grid(month), [month]);
  const today = localDay();
  const title = month_title(month);

  const choose_scope = (id: string) => {
    setScope(id);
    scope_write("social", id);
  };
  useScopeFollow(choose_scope);
  const studio = (post: Post) => setOpen({ post, key: ++opened.current });
  const create = (day?: string) => studio(newPost(scope, day));

  // Pointer only: Enter on a chip or card opens the post, and the studio's fields do by keyboard what a drag does.
  const sensors = useSensors(useSensor(PointerSensor, { activationConstraint: { distance: 6 } }));
  const find = (id: string) => posts.find((p) => p.id !== null && post_drag_id(p.id) === id) ?? null;
  const start = (e: DragStartEvent) => setDragged(find(String(e.active.id)));
  const end = async (e: DragEndEvent) => {
    setDragged(null);
    const decision = drop_decision(posts, String(e.active.id), e.over ? String(e.over.id) : null);
    if (!decision) return;
    const c = decision.call;
    try {
      if (c?.command === "social_post_reschedule") await social_post_reschedule(c.id, c.day);
      else if (c?.command === "social_post_move") await social_post_move(c.id, c.status, localNow());
    } catch (err) {
      setError(error_text(err));
    }
    await load();
  };

  const error_line = <DismissibleNotice tone="error" text={error} onDismiss={() => setError(null)} />;

  return (
    <div>
      <ModuleHeader
        module={module_for_location("/social")}
        kicker={`Social · ${scope_name}`}
        title={
          view === "calendario" ? (
            <>
              {title.name} <span className="text-link">{title.year}</span>
            </>
          ) : (
            <>
              Da <span className="text-link">ideia</span> ao post publicado
            </>
          )
        }
      />
      <div className="mx-auto flex max-w-[1320px] flex-col gap-5 px-8 py-8">
        {open === null && error_line}
        <div className="flex flex-wrap items-center gap-3">
          <ScopeTabs scopes={scopes} value={scope} onChange={choose_scope} />
          <span className="flex-1" />
          {view === "calendario" && (
            <div className="flex items-center gap-1 rounded-lg border border-line bg-raised p-1">
              <button
                type="button"
                aria-label="Mês anterior"
                title="Mês anterior"
                onClick={() => setMonth((m) => month_shift(m, -1))}
                className="flex h-8 items-center rounded-md px-2 text-muted hover:text-fg"
              >
                <ChevronLeft size={16} aria-hidden />
              </button>
              <button type="button" onClick={() => setMonth(month_start(new Date()))} className="h-8 rounded-md px-3 text-[13.5px] font-medium text-muted hover:text-fg">
                Hoje
              </button>
              <button
                type="button"
                aria-label="Próximo mês"
                title="Próximo mês"
                onClick={() => setMonth((m) => month_shift(m, 1))}
                className="flex h-8 items-center rounded-md px-2 text-muted hover:text-fg"
              >
                <ChevronRight size={16} aria-hidden />
              </button>
            </div>
          )}
          <PillTabs label="Visão" options={VIEWS} value={view} onChange={setView} />
          <Button variant="primary" icon={Plus} onClick={() => create()}>
            Novo post
          </Button>
        </div>
        <HowItWorks id="social" title="Social Media" guide={SOCIAL_GUIDE} />
        <div className="flex flex-wrap items-center gap-2" role="group" aria-label="Redes">
          <button type="button" aria-pressed={network === null} className={toggle(network === null)} onClick={() => setNetwork(null)}>
            Todas as redes
          </button>
          {NETWORKS.map((n) => (
            <button key={n.key} type="button" aria-pressed={network === n.key} className={toggle(network === n.key)} onClick={() => setNetwork(n.key)}>
              {n.name}
            </button>
          ))}
          <span className="ml-auto text-[13px] text-muted" data-social-week="">
            {week_count_text(week_count(posts))}
          </span>
        </div>
        <DndContext
          sensors={sensors}
          collisionDetection={collisions}
          autoScroll={AUTO_SCROLL}
          onDragStart={start}
          onDragEnd={(e) => void end(e)}
          onDragCancel={() => setDragged(null)}
        >
          {view === "calendario" ? (
            <CalendarView
              days={days}
              month={localDay(month).slice(0, 7)}
              today={today}
              visible={visible}
              undated={undated_posts(visible)}
              onOpen={studio}
              onNew={create}
            />
          ) : (
            <BoardView visible={visible} onOpen={studio} onNew={() => create()} />
          )}
          <DragOverlay dropAnimation={null}>
            {dragged && (view === "calendario" ? <LiftedChip post={dragged} /> : <LiftedCard post={dragged} />)}
          </DragOverlay>
        </DndContext>
      </div>
      {open && (
        <PostStudio
          key={open.key}
          start={open.post}
          // Inside the studio's layer: the page behind a modal is covered and inert.
          notice={error && <div className="fixed bottom-6 left-1/2 z-[60] w-[min(720px,90vw)] -translate-x-1/2 shadow-xl">{error_line}</div>}
          onSaved={() => void load()}
          onError={setError}
          onClose={() => {
            setOpen(null);
            void load();
          }}
        />
      )}
    </div>
  );
}
