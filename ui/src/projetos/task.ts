// The records of projects, boards and tasks as the work-management commands carry them.

/** One checklist item as the page writes it. */
export interface CheckItem {
  text: string;
  done: boolean;
}

/** A task with all 31 members, in the order the back end writes them. */
export interface Task {
  id: number | null;
  projectId: number;
  columnId: number | null;
  title: string;
  notes: string;
  priority: number;
  due: string | null;
  estimateMin: number | null;
  labels: string[];
  checklist: unknown[];
  notePath: string | null;
  ord: number;
  doneAt: string | null;
  createdAt: string | null;
  quadrant: number | null;
  focusDay: string | null;
  focusSlot: number | null;
  spentMin: number;
  schedStart: string | null;
  schedMin: number | null;
  milestone: boolean;
  gtdList: string | null;
  context: string | null;
  energy: number | null;
  waitingFor: string | null;
  waitingSince: string | null;
  points: number | null;
  sprintId: number | null;
  krId: number | null;
  scopeId: number | null;
  prio: string | null;
}

/** A new task of a project: the given column and title, every other member at its empty value. */
export function task_blank(projectId: number, columnId: number | null, title: string): Task {
  return {
    id: null,
    projectId,
    columnId,
    title,
    notes: "",
    priority: 0,
    due: null,
    estimateMin: null,
    labels: [],
    checklist: [],
    notePath: null,
    ord: 0,
    doneAt: null,
    createdAt: null,
    quadrant: null,
    focusDay: null,
    focusSlot: null,
    spentMin: 0,
    schedStart: null,
    schedMin: null,
    milestone: false,
    gtdList: null,
    context: null,
    energy: null,
    waitingFor: null,
    waitingSince: null,
    points: null,
    sprintId: null,
    krId: null,
    scopeId: null,
    prio: null,
  };
}

/** The members the task panel lets the user change and sends back through `task_save`. */
export const TASK_EDITABLE = [
  "title",
  "notes",
  "priority",
  "due",
  "estimateMin",
  "labels",
  "checklist",
  "notePath",
  "milestone",
  "columnId",
  "points",
  "sprintId",
  "krId",
  "scopeId",
  "quadrant",
  "gtdList",
  "context",
  "energy",
  "waitingFor",
  "waitingSince",
  "prio",
] as const satisfies readonly (keyof Task)[];

export type TaskEdit = Pick<Task, (typeof TASK_EDITABLE)[number]>;

function same(a: unknown, b: unknown): boolean {
  return JSON.stringify(a) === JSON.stringify(b);
}

/**
 * The record to save: the task as last read from the board with only the members the user changed
 * (draft differs from what the panel opened with) taken from the draft. Every other member, focus
 * place and column included, stays as the back end last answered it, so a save never clears what
 * the panel does not show.
 */
export function task_apply(latest: Task, opened: TaskEdit, draft: TaskEdit): Task {
  const out: Task = { ...latest };
  for (const key of TASK_EDITABLE) {
    if (!same(opened[key], draft[key])) (out as unknown as Record<string, unknown>)[key] = draft[key];
  }
  return out;
}

/** The part of a task the panel edits. */
export function task_edit_of(t: Task): TaskEdit {
  const e = {} as Record<string, unknown>;
  for (const key of TASK_EDITABLE) e[key] = t[key];
  return e as unknown as TaskEdit;
}

/** A checklist element as the panel shows it; elements of another shape read as empty items. */
export function check_item(v: unknown): CheckItem {
  if (v !== null && typeof v === "object") {
    const o = v as { text?: unknown; done?: unknown };
    return { text: typeof o.text === "string" ? o.text : "", done: o.done === true };
  }
  return { text: typeof v === "string" ? v : "", done: false };
}

/** Done and total items of a checklist. */
export function checklist_progress(list: readonly unknown[]): { done: number; total: number } {
  let done = 0;
  for (const v of list) if (check_item(v).done) done++;
  return { done, total: list.length };
}

/** A board column as `board_get` answers it and `columns_save` takes it. */
export interface Column {
  id: number | null;
  name: string;
  color: string | null;
  wip: number | null;
  done: boolean;
}

export interface Board {
  columns: Column[];
  tasks: Task[];
}

export type MethodId =
  | "kanban"
  | "lista"
  | "foco"
  | "eisenhower"
  | "gtd"
  | "scrum"
  | "okr"
  | "shapeup"
  | "cronograma"
  | "priorizacao";

export type FocusRule = "mit3" | "135" | "ivy";
export type ParaKind = "project" | "area" | "resource";

export interface Project {
  id: number;
  scope: string;
  name: string;
  description: string;
  archived: boolean;
  open: number;
  done: number;
  methods: string[];
  preset: string | null;
  focusRule: string;
  reviewDay: number | null;
  reviewAt: string | null;
  paraKind: string;
  brainPath: string | null;
}

export interface MethodSetup {
  methods: string[];
  preset?: string | null;
  focusRule?: string | null;
  reviewDay?: number | null;
  /** A new project's board; without it the project gets the default columns. */
  columns?: Column[];
}

/** The ten methods in the order the back end lists them, with the names the page shows. */
export const METHODS: ReadonlyArray<{ id: MethodId; label: string }> = [
  { id: "kanban", label: "Quadro (Kanban)" },
  { id: "lista", label: "Lista" },
  { id: "foco", label: "Foco do dia" },
  { id: "eisenhower", label: "Eisenhower" },
  { id: "gtd", label: "GTD" },
  { id: "scrum", label: "Sprints (Scrum)" },
  { id: "okr", label: "OKR" },
  { id: "shapeup", label: "Shape Up" },
  { id: "cronograma", label: "Cronograma" },
  { id: "priorizacao", label: "Priorização" },
];

/** A new project's methods: the table default. */
export const METHODS_DEFAULT: MethodId[] = ["kanban", "lista"];

export const FOCUS_RULES: ReadonlyArray<{ id: FocusRule; label: string }> = [
  { id: "mit3", label: "3 mais importantes (MIT)" },
  { id: "135", label: "1-3-5" },
  { id: "ivy", label: "Ivy Lee (6 em ordem)" },
];

export const WEEKDAYS = ["domingo", "segunda-feira", "terça-feira", "quarta-feira", "quinta-feira", "sexta-feira", "sábado"];

export const PRIORITIES = ["Nenhuma", "Baixa", "Média", "Alta", "Urgente"];
