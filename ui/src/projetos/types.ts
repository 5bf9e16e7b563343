// The types the Projetos screen's views share; a view imports them from here, never from the
// screen or the project view that shows it.
import type { Board, Project } from "./task";

/** What every method view of a project is given. */
export interface ViewProps {
  project: Project;
  board: Board;
  reload: () => Promise<void>;
  onOpenTask: (id: number) => void;
  /** Where the view begins in the window (0 when unknown): the first drawing of a long list fills the rest. */
  top?: number;
}
