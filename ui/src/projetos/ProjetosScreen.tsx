import { Archive, FolderKanban, LayoutGrid, Plus } from "lucide-react";
import { useCallback, useLayoutEffect, useMemo, useRef, useState } from "react";
import { Link, useSearchParams } from "react-router";
import { error_text } from "../bridge/command";
import { Badge } from "../kit/Badge";
import { Button } from "../kit/Button";
import { EmptyState } from "../kit/EmptyState";
import { Notice } from "../kit/Notice";
import { ModuleHeader } from "../modules/ModuleHeader";
import { module_for_location } from "../modules/catalogue";
import { board_get, projects_list } from "./api";
import { useScopeNames } from "./hooks";
import { NewProjectDialog } from "./NewProjectDialog";
import { ParaView } from "./ParaView";
import { ProjectView } from "./ProjectView";
import { scope_groups } from "./projects";
import type { Board, Project } from "./task";

/** `/projetos`: the projects of every scope; `?p=<id>` opens one, `?para=1` shows the PARA drawers. */
export function ProjetosScreen() {
  const [params, setParams] = useSearchParams();
  const [projects, setProjects] = useState<Project[] | null>(null);
  const [error, setError] = useState<string | null>(null);

  const reload = useCallback(async () => {
    try {
      setProjects(await projects_list());
      setError(null);
    } catch (e) {
      setError(error_text(e));
    }
  }, []);

  const pick = params.get("p");
  // A project named in the address has its board asked for beside the list, not after it.
  const early = useRef<{ id: number; board: Promise<Board> } | null>(null);
  useLayoutEffect(() => {
    if (pick !== null && /^\d+$/.test(pick) && early.current === null) {
      const board = board_get(Number(pick));
      // A project that is gone answers an error nobody waits for.
      board.catch(() => {});
      early.current = { id: Number(pick), board };
    }
    void reload();
    // Only on opening: `reload` never changes, and `pick` is read then.
  }, [reload]);
  // The project's view takes the early board as it mounts (its effects run before these); one
  // not taken then is never taken later.
  useLayoutEffect(() => {
    if (projects !== null) early.current = null;
  }, [projects]);
  /** The board read beside the list, once, for the project it was read for. */
  const first_board = (id: number) => {
    const e = early.current;
    early.current = null;
    return e && e.id === id ? e.board : undefined;
  };

  const para = params.get("para") === "1";
  const open = (id: number) => setParams({ p: String(id) });

  if (projects === null) {
    return (
      <Frame>
        {error ? <Notice tone="error">{error}</Notice> : <Notice>Carregando projetos…</Notice>}
      </Frame>
    );
  }
  if (para) return <ParaView projects={projects} reload={reload} onOpen={open} />;
  if (pick !== null) {
    const project = projects.find((p) => String(p.id) === pick);
    if (!project)
      return (
        <Frame>
          <EmptyState icon={FolderKanban} title="Projeto não encontrado" body="Ele pode ter sido apagado em outro computador.">
            <Link to="/projetos" className="text-[14px] text-link hover:underline">
              Ver todos os projetos
            </Link>
          </EmptyState>
        </Frame>
      );
    return <ProjectView key={project.id} project={project} reloadProjects={reload} firstBoard={first_board} />;
  }
  return <ProjectsHome projects={projects} error={error} onOpen={open} reload={reload} />;
}

function Frame({ children }: { children: React.ReactNode }) {
  return (
    <div>
      <ModuleHeader module={module_for_location("/projetos")} />
      <div className="mx-auto flex max-w-[1200px] flex-col gap-4 px-8 py-8">{children}</div>
    </div>
  );
}

function ProjectsHome({
  projects,
  error,
  onOpen,
  reload,
}: {
  projects: Project[];
  error: string | null;
  onOpen: (id: number) => void;
  reload: () => Promise<void>;
}) {
  const scopes = useScopeNames();
  const groups = useMemo(() => scope_groups(projects, scopes), [projects, scopes]);
  const [creating, setCreating] = useState(false);

  return (
    <Frame>
      <div className="flex flex-wrap items-center justify-between gap-3">
        <p className="text-[14px] text-muted">
          {projects.length === 0 ? "Nenhum projeto ainda." : `${projects.length} ${projects.length === 1 ? "projeto" : "projetos"}`}
        </p>
        <div className="flex flex-wrap gap-2">
          <Link
            to="/projetos?para=1"
            className="inline-flex h-10 items-center gap-2 rounded-md border border-line-strong bg-raised px-4 text-[14px] font-medium hover:bg-hover"
          >
            <LayoutGrid size={16} strokeWidth={1.8} aria-hidden />
            Visão PARA
          </Link>
          <Button variant="primary" icon={Plus} onClick={() => setCreating(true)}>
            Novo projeto
          </Button>
        </div>
      </div>
      {error && <Notice tone="error">{error}</Notice>}
      {groups.length === 0 && (
        <EmptyState icon={FolderKanban} title="Comece pelo primeiro projeto" body="Cada projeto tem seu quadro, sua lista de tarefas e os métodos que você escolher.">
          <Button variant="primary" icon={Plus} onClick={() => setCreating(true)}>
            Novo projeto
          </Button>
        </EmptyState>
      )}
      {groups.map((g) => (
        <section key={g.scope} aria-label={g.name} className="flex flex-col gap-3">
          <h2 className="mt-2 font-mono text-[11px] tracking-[0.18em] text-muted uppercase">{g.name}</h2>
          <div className="grid grid-cols-[repeat(auto-fill,minmax(260px,1fr))] gap-3">
            {g.projects.map((p) => (
              <ProjectCard key={p.id} project={p} onOpen={() => onOpen(p.id)} />
            ))}
          </div>
        </section>
      ))}
      {creating && (
        <NewProjectDialog
          onClose={() => setCreating(false)}
          onCreated={async (id) => {
            setCreating(false);
            await reload();
            onOpen(id);
          }}
        />
      )}
    </Frame>
  );
}

export function ProjectCard({ project: p, onOpen }: { project: Project; onOpen: () => void }) {
  return (
    <button
      type="button"
      onClick={onOpen}
      className={`flex min-w-0 flex-col gap-2 rounded-lg border border-line bg-card p-4 text-left transition-colors hover:border-line-strong hover:bg-raised ${
        p.archived ? "opacity-75" : ""
      }`}
    >
      <span className="flex items-start justify-between gap-2">
        <span className="min-w-0 text-[15px] font-medium break-words">{p.name}</span>
        {p.archived && (
          <span className="flex shrink-0 items-center gap-1">
            <Archive size={13} aria-hidden className="text-muted" />
            <Badge tone="muted">Arquivado</Badge>
          </span>
        )}
      </span>
      {p.description !== "" && <span className="line-clamp-2 text-[13px] text-muted">{p.description}</span>}
      <span className="text-[12.5px] text-faint">
        {p.open} {p.open === 1 ? "aberta" : "abertas"} · {p.done} {p.done === 1 ? "feita" : "feitas"}
      </span>
    </button>
  );
}
