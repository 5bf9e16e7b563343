// The Eisenhower matrix: the open tasks by quadrant (1 do, 2 schedule, 3 delegate, 4 eliminate),
// the ones without a quadrant in the tray.
import type { Task } from "../task";
import { task_is_done } from "./columns";

export const QUADRANTS: ReadonlyArray<{ id: 1 | 2 | 3 | 4; label: string; hint: string }> = [
  { id: 1, label: "Fazer", hint: "Urgente e importante" },
  { id: 2, label: "Agendar", hint: "Importante, não urgente" },
  { id: 3, label: "Delegar", hint: "Urgente, não importante" },
  { id: 4, label: "Eliminar", hint: "Nem urgente nem importante" },
];

export interface Matrix {
  /** Index 0 is the tray ("Sem quadrante"), 1 to 4 the quadrants; each in the order given. */
  lists: [Task[], Task[], Task[], Task[], Task[]];
}

export function matrix_group(tasks: readonly Task[], done: ReadonlySet<number>): Matrix {
  const lists: Matrix["lists"] = [[], [], [], [], []];
  for (const t of tasks) {
    if (task_is_done(t, done)) continue;
    const q = t.quadrant;
    lists[q !== null && q >= 1 && q <= 4 ? q : 0].push(t);
  }
  return { lists };
}

/**
 * The quadrant a drop gives: the quadrant dropped on, null for the tray or for a drop outside the
 * matrix; `undefined` when the task already is there and nothing is to be saved.
 */
export function matrix_drop(t: Task, over: number | "tray" | null): number | null | undefined {
  const to = over === null || over === "tray" ? null : over;
  const from = t.quadrant !== null && t.quadrant >= 1 && t.quadrant <= 4 ? t.quadrant : null;
  return to === from ? undefined : to;
}
