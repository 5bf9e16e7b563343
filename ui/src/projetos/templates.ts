// The user's board templates and the ready-made layouts of the new-project gallery: the template
// data built from a project, read back from `templates_list`, and what a new project starts with.
import { OPERATION_MODELS, board_columns, board_project } from "../models/models";
import { list_order } from "./board";
import { setup_of } from "./projects";
import { type Board, type Column, type MethodSetup, type Project, type Task, task_blank } from "./task";

/** A template as `templates_list` answers it and `template_save` takes it; `data` is JSON text. */
export interface UserTemplate {
  id: number | null;
  name: string;
  about: string;
  data: string;
  createdAt: string | null;
}

/** What a template holds: the way of working a new project starts with. */
export interface TemplateData {
  columns: Column[];
  methods: string[];
  focusRule: string;
  reviewDay: number | null;
  tasks: string[];
}

/** The four choices of "Salvar como modelo". */
export interface TemplateChoice {
  columns: boolean;
  methods: boolean;
  ritual: boolean;
  tasks: boolean;
}

/** The titles of the project's tasks that are not in a done column, in board order. */
export function open_task_titles(board: Board): string[] {
  const done = new Set(board.columns.filter((c) => c.done && c.id !== null).map((c) => c.id));
  return list_order(board.columns, board.tasks)
    .filter((t) => t.columnId === null || !done.has(t.columnId))
    .map((t) => t.title);
}

/**
 * The template data of a project: each choice that is off leaves its default (no columns, the
 * methods `kanban` and `lista`, no review day, no tasks); the focus rule always goes along.
 */
export function template_data(project: Project, board: Board, choice: TemplateChoice): TemplateData {
  return {
    columns: choice.columns ? board.columns.map(({ name, color, wip, done }) => ({ id: null, name, color, wip, done })) : [],
    methods: choice.methods ? [...project.methods] : ["kanban", "lista"],
    focusRule: project.focusRule,
    reviewDay: choice.ritual ? project.reviewDay : null,
    tasks: choice.tasks ? open_task_titles(board) : [],
  };
}

/** The new template `template_save` is sent: always created, never an update. */
export function template_record(name: string, about: string, data: TemplateData): UserTemplate {
  return { id: null, name, about, data: JSON.stringify(data), createdAt: null };
}

const is_object = (v: unknown): v is Record<string, unknown> => v !== null && typeof v === "object" && !Array.isArray(v);

function column_read(v: unknown): Column {
  const c = is_object(v) ? v : {};
  const wip = c.wip;
  return {
    id: null,
    name: typeof c.name === "string" ? c.name : "",
    color: typeof c.color === "string" ? c.color : null,
    wip: typeof wip === "number" && Number.isInteger(wip) && wip > 0 ? wip : null,
    done: c.done === true,
  };
}

/**
 * A listed template's data, or null when its text does not parse or its `columns` or `methods` is
 * not a list. Missing members take their defaults: rule "mit3", no review day, no tasks.
 */
export function template_read(t: Pick<UserTemplate, "data">): TemplateData | null {
  let v: unknown;
  try {
    v = JSON.parse(t.data);
  } catch {
    return null;
  }
  if (!is_object(v) || !Array.isArray(v.columns) || !Array.isArray(v.methods)) return null;
  const day = v.reviewDay;
  return {
    columns: v.columns.map(column_read),
    methods: v.methods.filter((m): m is string => typeof m === "string"),
    focusRule: typeof v.focusRule === "string" ? v.focusRule : "mit3",
    reviewDay: typeof day === "number" && Number.isInteger(day) && day >= 0 && day <= 6 ? day : null,
    tasks: Array.isArray(v.tasks) ? v.tasks.filter((x): x is string => typeof x === "string" && x.trim() !== "") : [],
  };
}

const METHOD_NAMES: Record<string, string> = {
  kanban: "Kanban",
  lista: "Lista",
  foco: "Foco do dia",
  eisenhower: "Eisenhower",
  gtd: "GTD",
  para: "PARA",
  scrum: "Scrum",
  shapeup: "Shape Up",
  okr: "OKR",
  calendario: "Calendário",
  timeblocking: "Blocos de tempo",
  priorizacao: "Priorização",
  cronograma: "Cronograma",
};

/** The methods other than the list, by name, joined with " + "; "Kanban" when none is left. */
export function methods_text(methods: readonly string[]): string {
  const shown = methods.filter((m) => m !== "lista").map((m) => METHOD_NAMES[m] ?? m);
  return shown.length === 0 ? "Kanban" : shown.join(" + ");
}

const REVIEW_DAYS = ["domingo", "segunda", "terça", "quarta", "quinta", "sexta", "sábado"];

export function ritual_text(reviewDay: number | null): string {
  return reviewDay === null ? "Nenhum" : `Revisão toda ${REVIEW_DAYS[reviewDay] ?? reviewDay}`;
}

/** One choice of the new-project gallery: a ready-made layout or one of the user's templates. */
export interface GalleryLayout {
  /** "branco", "modelo:<operation model>" or "meu:<template id>". */
  key: string;
  name: string;
  about: string;
  /** Empty: the back end's default board. */
  columns: Column[];
  methods: string[];
  focusRule: string;
  reviewDay: number | null;
  tasks: string[];
  templateId: number | null;
}

/** The board a project gets when it is sent no columns. */
export const DEFAULT_BOARD: Column[] = [
  { id: null, name: "A fazer", color: "#8A93B4", wip: null, done: false },
  { id: null, name: "Fazendo", color: "#E0A800", wip: 3, done: false },
  { id: null, name: "Feito", color: "#1D6B45", wip: null, done: true },
];

/** The ready-made layouts: a plain board, then each operation model's board. */
export function ready_layouts(): GalleryLayout[] {
  const plain: GalleryLayout = {
    key: "branco",
    name: "Quadro simples",
    about: "A fazer, fazendo e feito. Ligue os métodos que quiser.",
    columns: [],
    methods: ["kanban", "lista"],
    focusRule: "mit3",
    reviewDay: null,
    tasks: [],
    templateId: null,
  };
  return [
    plain,
    ...OPERATION_MODELS.map((m) => ({
      key: `modelo:${m.id}`,
      name: m.board,
      about: `O quadro de ${m.name}: ${m.about.charAt(0).toLowerCase()}${m.about.slice(1)}.`,
      columns: board_columns(m.columns),
      methods: [...board_project(m).setup.methods],
      focusRule: "mit3",
      reviewDay: null,
      tasks: [],
      templateId: null,
    })),
  ];
}

/** The user's templates that can be read, in the listed order; the others are left out. */
export function user_layouts(list: readonly UserTemplate[]): GalleryLayout[] {
  const out: GalleryLayout[] = [];
  for (const t of list) {
    const data = template_read(t);
    if (!data || t.id === null) continue;
    out.push({ key: `meu:${t.id}`, name: t.name, about: t.about === "" ? "Modelo salvo por você." : t.about, ...data, templateId: t.id });
  }
  return out;
}

/** The columns the preview shows: the layout's own, or the default board's. */
export function layout_columns(layout: GalleryLayout): Column[] {
  return layout.columns.length === 0 ? DEFAULT_BOARD : layout.columns;
}

/** "3 colunas · 4 tarefas". */
export function layout_counts(layout: Pick<GalleryLayout, "columns" | "tasks">): string {
  const c = layout.columns.length === 0 ? DEFAULT_BOARD.length : layout.columns.length;
  const t = layout.tasks.length;
  return `${c} ${c === 1 ? "coluna" : "colunas"} · ${t} ${t === 1 ? "tarefa" : "tarefas"}`;
}

/**
 * The set-up a new project is saved with: the chosen methods and rules, and the layout's columns
 * (none for the default board). "kanban" always leads the methods.
 */
export function layout_setup(layout: GalleryLayout, methods: readonly string[], focusRule: string, reviewDay: number | null): MethodSetup {
  const setup = setup_of(methods, focusRule, reviewDay);
  if (layout.columns.length > 0) setup.columns = layout.columns.map((c) => ({ ...c, id: null }));
  return setup;
}

/** The starting tasks of a new project, in order, in its first column that is not done. */
export function starting_tasks(projectId: number, board: Board, titles: readonly string[]): Task[] {
  const column = board.columns.find((c) => !c.done && c.id !== null) ?? board.columns.find((c) => c.id !== null);
  return titles.map((title, i) => ({ ...task_blank(projectId, column?.id ?? null, title), ord: i + 1 }));
}
