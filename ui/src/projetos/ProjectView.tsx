import { ArrowLeft, CalendarCheck, Settings2 } from "lucide-react";
import { useCallback, useLayoutEffect, useMemo, useState } from "react";
import { Link } from "react-router";
import { error_text } from "../bridge/command";
import { Badge } from "../kit/Badge";
import { Button } from "../kit/Button";
import { Notice } from "../kit/Notice";
import { useWaitingTop } from "../kit/ShowMore";
import { stamp_parse, today_text } from "../kit/format";
import { board_get, project_review_done } from "./api";
import { BoardView } from "./BoardView";
import { ConfigureDialog } from "./ConfigureDialog";
import { useScopeNames } from "./hooks";
import { ListView } from "./ListView";
import { TaskPanel } from "./TaskPanel";
import { project_tabs } from "./projects";
import { type Board, type Project, WEEKDAYS } from "./task";
import type { ViewProps } from "./types";
import { BacklogView } from "./views/BacklogView";
import { CronogramaView } from "./views/CronogramaView";
import { MorroView } from "./views/MorroView";
import { OkrView } from "./views/OkrView";
import { ResumoView } from "./views/ResumoView";
import { SprintView } from "./views/SprintView";
import { EisenhowerView } from "./views/EisenhowerView";
import { FocusView } from "./views/FocusView";
import { GtdView } from "./views/GtdView";
import { PrioView } from "./views/PrioView";

/** What each tab shows; a later view adds its entry next to its row in `PROJECT_VIEWS`. */
const VIEWS: Record<string, (p: ViewProps) => React.ReactNode> = {
  quadro: (p) => <BoardView {...p} />,
  lista: (p) => <ListView {...p} />,
  foco: (p) => <FocusView {...p} />,
  eisenhower: (p) => <EisenhowerView {...p} />,
  gtd: (p) => <GtdView {...p} />,
  priorizacao: (p) => <PrioView {...p} />,
  sprint: (p) => <SprintView {...p} />,
  backlog: (p) => <BacklogView {...p} />,
  okr: (p) => <OkrView {...p} />,
  morro: (p) => <MorroView {...p} />,
  cronograma: (p) => <CronogramaView {...p} />,
  resumo: (p) => <ResumoView {...p} />,
};

/** One project: its header, weekly review, the tabs of its methods and the task panel. */
export function ProjectView({
  project,
  reloadProjects,
  firstBoard,
}: {
  project: Project;
  reloadProjects: () => Promise<void>;
  /** The board already asked for, when it was (once, for the project it names). */
  firstBoard?: (id: number) => Promise<Board> | undefined;
}) {
  const [board, setBoard] = useState<Board | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [tab, setTab] = useState("quadro");
  const [taskId, setTaskId] = useState<number | null>(null);
  const [configuring, setConfiguring] = useState(false);
  const tabs = useMemo(() => project_tabs(project.methods), [project.methods]);
  const scopeName = useScopeNames().find((s) => s.id === project.scope)?.name ?? project.scope;

  // Every write is followed by a fresh read of the board and of the project counts.
  const reload = useCallback(async () => {
    try {
      setBoard(await board_get(project.id));
      setError(null);
    } catch (e) {
      setError(error_text(e));
    }
    await reloadProjects();
  }, [project.id, reloadProjects]);

  // Asked for before the project's header is painted, not after.
  useLayoutEffect(() => {
    void (firstBoard?.(project.id) ?? board_get(project.id)).then(setBoard, (e) => setError(error_text(e)));
    // The early board is offered once, on opening.
  }, [project.id]);
  // The views' first drawings fill the window from where the board is drawn.
  const waiting = useWaitingTop<HTMLDivElement>(board === null);

  const current = tabs.some((t) => t.id === tab) ? tab : "quadro";
  const task = taskId === null ? undefined : board?.tasks.find((t) => t.id === taskId);

  return (
    <div className="flex min-h-full flex-col">
      <div className="border-b border-line px-8 pt-6">
        <Link to="/projetos" className="inline-flex items-center gap-1.5 text-[13px] text-muted hover:text-fg">
          <ArrowLeft size={14} aria-hidden />
          Projetos
        </Link>
        <div className="mt-2 flex flex-wrap items-start justify-between gap-4">
          <div className="min-w-0">
            <div className="flex flex-wrap items-center gap-3">
              <h1 className="font-serif text-[30px] leading-tight break-words">{project.name}</h1>
              <Badge tone="muted">{scopeName}</Badge>
              {project.archived && <Badge tone="muted">Arquivado</Badge>}
            </div>
            {project.description !== "" && <p className="mt-1 max-w-[48rem] text-[14px] text-muted">{project.description}</p>}
            <p className="mt-1 text-[13px] text-faint">
              {project.open} {project.open === 1 ? "aberta" : "abertas"} · {project.done} {project.done === 1 ? "feita" : "feitas"}
            </p>
          </div>
          <div className="flex flex-wrap items-center gap-2">
            <Review project={project} reload={reloadProjects} />
            <Button icon={Settings2} onClick={() => setConfiguring(true)}>
              Configurar
            </Button>
          </div>
        </div>
        <div role="tablist" aria-label="Visões do projeto" className="mt-4 flex gap-1">
          {tabs.map((t) => (
            <button
              key={t.id}
              type="button"
              role="tab"
              aria-selected={current === t.id}
              onClick={() => setTab(t.id)}
              className={`-mb-px border-b-2 px-3 pb-2.5 text-[14px] font-medium ${
                current === t.id ? "border-accent text-fg" : "border-transparent text-muted hover:text-fg"
              }`}
            >
              {t.label}
            </button>
          ))}
        </div>
      </div>
      <div ref={waiting.ref} role="tabpanel" className="min-w-0 flex-1 px-8 py-6">
        {error && <Notice tone="error">{error}</Notice>}
        {board && VIEWS[current]?.({ project, board, reload, onOpenTask: setTaskId, top: waiting.top })}
      </div>
      {board && task && (
        <TaskPanel
          key={task.id}
          task={task}
          project={project}
          tasks={board.tasks}
          columns={board.columns}
          methods={project.methods}
          reload={reload}
          onClose={() => setTaskId(null)}
        />
      )}
      {configuring && board && (
        <ConfigureDialog project={project} board={board} reload={reload} onClose={() => setConfiguring(false)} />
      )}
    </div>
  );
}

/** The weekly review: its weekday, the last one done and the action that marks it done today. */
function Review({ project, reload }: { project: Project; reload: () => Promise<void> }) {
  const [error, setError] = useState<string | null>(null);
  if (project.reviewDay === null) return null;
  const last = project.reviewAt ? stamp_parse(project.reviewAt).toLocaleDateString("pt-BR") : "nunca";
  const done = async () => {
    try {
      await project_review_done(project.id, today_text());
      setError(null);
      await reload();
    } catch (e) {
      setError(error_text(e));
    }
  };
  return (
    <div className="flex items-center gap-3 rounded-md border border-line bg-card px-3 py-1.5">
      <div className="text-[12.5px] leading-snug">
        <p className="font-medium">Revisão semanal: {WEEKDAYS[project.reviewDay] ?? "?"}</p>
        <p className="text-muted">Última: {last}</p>
        {error && <Notice tone="error">{error}</Notice>}
      </div>
      <Button variant="ghost" icon={CalendarCheck} onClick={() => void done()}>
        Feita hoje
      </Button>
    </div>
  );
}
