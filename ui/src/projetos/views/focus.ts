// The day-focus list: the places the project's rule gives, today's tasks in them by slot, the
// candidates, and which place is current.
import type { Task } from "../task";
import { task_is_done } from "./columns";

export type FocusSize = "big" | "medium" | "small" | null;

export interface FocusPlace {
  slot: number;
  /** The place's name as shown: "1", "2", ... */
  label: string;
  /** For the 1-3-5 rule, the size of task the place is for. */
  size: FocusSize;
}

export interface FocusSlotView extends FocusPlace {
  task: Task | null;
  done: boolean;
  /** Ivy Lee: only the first unfinished place is worked on. */
  current: boolean;
}

/** The places of a rule: "mit3" three, "135" one big, three medium and five small, "ivy" six in order. */
export function focus_places(rule: string): FocusPlace[] {
  if (rule === "135") {
    return Array.from({ length: 9 }, (_, slot) => ({
      slot,
      label: String(slot + 1),
      size: slot === 0 ? "big" : slot <= 3 ? "medium" : "small",
    }));
  }
  const n = rule === "ivy" ? 6 : 3;
  return Array.from({ length: n }, (_, slot) => ({ slot, label: String(slot + 1), size: null }));
}

export interface FocusLayout {
  places: FocusSlotView[];
  /** Open tasks not in a place of today's list, in the board's order. */
  candidates: Task[];
}

/**
 * Today's list laid out by the rule, and the candidates. A task of today in a slot the rule does
 * not show (after a change of rule) counts as a candidate; a done task is never one.
 */
export function focus_layout(rule: string, tasks: readonly Task[], done: ReadonlySet<number>, today: string): FocusLayout {
  const places = focus_places(rule);
  const held: Array<Task | null> = places.map(() => null);
  const candidates: Task[] = [];
  for (const t of tasks) {
    const slot = t.focusDay === today ? t.focusSlot : null;
    if (slot !== null && slot >= 0 && slot < places.length && held[slot] === null) {
      held[slot] = t;
      continue;
    }
    if (!task_is_done(t, done)) candidates.push(t);
  }
  let current = rule === "ivy" ? held.findIndex((t) => t !== null && !task_is_done(t, done)) : -1;
  if (current < 0) current = -1;
  return {
    places: places.map((p, i) => {
      const t = held[i];
      return { ...p, task: t, done: t !== null && task_is_done(t, done), current: i === current };
    }),
    candidates,
  };
}

/** The first place without a task, or null when the list is full. */
export function focus_free_slot(places: readonly FocusSlotView[]): number | null {
  return places.find((p) => p.task === null)?.slot ?? null;
}

/** The task saved into a place of today's list, or taken out (`slot` null). */
export function focus_assign(t: Task, today: string, slot: number | null): Task {
  return slot === null ? { ...t, focusDay: null, focusSlot: null } : { ...t, focusDay: today, focusSlot: slot };
}

export const FOCUS_SIZE_TEXT: Record<Exclude<FocusSize, null>, string> = {
  big: "Grande",
  medium: "Média",
  small: "Pequena",
};
