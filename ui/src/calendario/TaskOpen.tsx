import { useCallback, useEffect, useState } from "react";
import { error_text } from "../bridge/command";
import { Notice } from "../kit/Notice";
import { board_get, projects_list } from "../projetos/api";
import { TaskPanel } from "../projetos/TaskPanel";
import type { Board, Project } from "../projetos/task";

/**
 * The projects screen's task panel over the calendar: the panel edits the task as its board holds
 * it, so the board of the task's project is read first and again after every write.
 */
export function TaskOpen({ id, projectId, reloadCalendar, onClose }: { id: number; projectId: number; reloadCalendar: () => Promise<void>; onClose: () => void }) {
  const [board, setBoard] = useState<Board | null>(null);
  const [project, setProject] = useState<Project | null>(null);
  const [error, setError] = useState<string | null>(null);

  const reload = useCallback(async () => {
    try {
      setBoard(await board_get(projectId));
      setError(null);
    } catch (e) {
      setError(error_text(e));
    }
    await reloadCalendar();
  }, [projectId, reloadCalendar]);

  useEffect(() => {
    void board_get(projectId).then(setBoard, (e) => setError(error_text(e)));
    // The panel shows the fields of the project's methods.
    void projects_list().then(
      (all) => {
        const found = all.find((p) => p.id === projectId);
        if (found) setProject(found);
        else setError("Esse projeto não existe mais.");
      },
      (e) => setError(error_text(e)),
    );
  }, [projectId]);

  useEffect(() => {
    const key = (e: KeyboardEvent) => e.key === "Escape" && onClose();
    window.addEventListener("keydown", key);
    return () => window.removeEventListener("keydown", key);
  }, [onClose]);

  const task = board?.tasks.find((t) => t.id === id);
  if (error || (board && !task))
    return (
      <div role="status" className="absolute right-4 bottom-4 z-30 flex items-center gap-3 rounded-md border border-line bg-card px-4 py-3 shadow-lg">
        <Notice tone="error">{error ?? "Essa tarefa não existe mais."}</Notice>
        <button type="button" className="text-[13px] text-link hover:underline" onClick={onClose}>
          Fechar
        </button>
      </div>
    );
  if (!board || !task || !project) return null;
  return (
    <TaskPanel
      task={task}
      project={project}
      tasks={board.tasks}
      columns={board.columns}
      methods={project.methods}
      reload={reload}
      onClose={onClose}
    />
  );
}
