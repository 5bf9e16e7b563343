// Project logic of the projects screen: scope groups, tabs, PARA drawers, forms and the column
// editor. Plain functions over the records `projects_list` and `board_get` answer.
import type { Column, MethodSetup, Project } from "./task";

export interface ScopeName {
  id: string;
  name: string;
}

export interface ScopeGroup {
  scope: string;
  name: string;
  projects: Project[];
}

/**
 * Projects by scope: "Pessoal", then each organization in the store's order, then scopes the store
 * does not know (named by their key). Inside a group active projects come before archived ones, in
 * the order the back end answers (by name). Scopes without projects are left out.
 */
export function scope_groups(projects: readonly Project[], scopes: readonly ScopeName[]): ScopeGroup[] {
  const by = new Map<string, Project[]>();
  for (const p of projects) {
    const list = by.get(p.scope);
    if (list) list.push(p);
    else by.set(p.scope, [p]);
  }
  const order: ScopeName[] = [{ id: "personal", name: "Pessoal" }, ...scopes.filter((s) => s.id !== "personal")];
  const known = new Set(order.map((s) => s.id));
  for (const key of by.keys()) if (!known.has(key)) order.push({ id: key, name: key.startsWith("org:") ? key.slice(4) : key });
  const out: ScopeGroup[] = [];
  for (const s of order) {
    const list = by.get(s.id);
    if (!list) continue;
    out.push({ scope: s.id, name: s.name, projects: [...list.filter((p) => !p.archived), ...list.filter((p) => p.archived)] });
  }
  return out;
}

/** A tab of a project: one view over its tasks. */
export interface ProjectTab {
  id: string;
  label: string;
}

/**
 * The views this version has, in tab order, with the method that switches each on. A method whose
 * view is not built yet shows no tab; later views add their row here.
 */
export const PROJECT_VIEWS: ReadonlyArray<{ method: string; tab: ProjectTab }> = [
  { method: "kanban", tab: { id: "quadro", label: "Quadro" } },
  { method: "lista", tab: { id: "lista", label: "Lista" } },
  { method: "foco", tab: { id: "foco", label: "Foco do dia" } },
  { method: "eisenhower", tab: { id: "eisenhower", label: "Eisenhower" } },
  { method: "gtd", tab: { id: "gtd", label: "GTD" } },
  { method: "priorizacao", tab: { id: "priorizacao", label: "Priorização" } },
  { method: "scrum", tab: { id: "sprint", label: "Sprint" } },
  { method: "scrum", tab: { id: "backlog", label: "Backlog" } },
  { method: "okr", tab: { id: "okr", label: "OKR" } },
  { method: "shapeup", tab: { id: "morro", label: "Morro" } },
  { method: "cronograma", tab: { id: "cronograma", label: "Cronograma" } },
  // Every project has its reports: "kanban" is always on.
  { method: "kanban", tab: { id: "resumo", label: "Resumo" } },
];

/** The tabs of a project from its normalised methods: "Quadro" always, the others when switched on. */
export function project_tabs(methods: readonly string[]): ProjectTab[] {
  const on = new Set(methods);
  on.add("kanban");
  return PROJECT_VIEWS.filter((v) => on.has(v.method)).map((v) => v.tab);
}

export type ParaGroupId = "project" | "area" | "resource" | "archive";

export const PARA_GROUPS: ReadonlyArray<{ id: ParaGroupId; label: string; hint: string }> = [
  { id: "project", label: "Projetos", hint: "Com objetivo e fim." },
  { id: "area", label: "Áreas", hint: "Responsabilidades contínuas." },
  { id: "resource", label: "Recursos", hint: "Referências e assuntos." },
  { id: "archive", label: "Arquivo", hint: "Projetos arquivados." },
];

/** The PARA drawer a project shows in: "Arquivo" when archived, else its kind ("project" when unknown). */
export function para_group_of(p: Project): ParaGroupId {
  if (p.archived) return "archive";
  return p.paraKind === "area" || p.paraKind === "resource" ? p.paraKind : "project";
}

export function para_groups(projects: readonly Project[]): Array<{ id: ParaGroupId; label: string; hint: string; projects: Project[] }> {
  return PARA_GROUPS.map((g) => ({ ...g, projects: projects.filter((p) => para_group_of(p) === g.id) }));
}

/** One write the PARA view makes when a project is moved to another drawer. */
export type ParaCall =
  | { command: "project_archive"; args: { id: number; archived: boolean } }
  | { command: "project_para"; args: { id: number; kind: string; brainPath: string | null } };

/**
 * The writes that move a project to a drawer: to "Arquivo" it is archived; out of it, restored and,
 * when the drawer is another kind, filed there; between kinds, filed keeping its folder.
 */
export function para_move(p: Project, to: ParaGroupId): ParaCall[] {
  const from = para_group_of(p);
  if (from === to) return [];
  if (to === "archive") return [{ command: "project_archive", args: { id: p.id, archived: true } }];
  const calls: ParaCall[] = [];
  if (from === "archive") calls.push({ command: "project_archive", args: { id: p.id, archived: false } });
  const kind = p.paraKind === "area" || p.paraKind === "resource" ? p.paraKind : "project";
  if (kind !== to) calls.push({ command: "project_para", args: { id: p.id, kind: to, brainPath: p.brainPath } });
  return calls;
}

/** The page's own check before `project_save`, with the back end's message. */
export function project_name_check(name: string): string | null {
  return name.trim() === "" ? "dê um nome ao projeto" : null;
}

/** The page's own check before a new task is saved, with the back end's message. */
export function task_title_check(title: string): string | null {
  return title.trim() === "" ? "dê um título à tarefa" : null;
}

/** The set-up sent with a new project: no columns, so the back end gives the default board. */
export function setup_of(methods: readonly string[], focusRule: string, reviewDay: number | null): MethodSetup {
  return { methods: ["kanban", ...methods.filter((m) => m !== "kanban")], focusRule, reviewDay };
}

/** Switches a method on or off; "kanban" stays on. The order follows the method table. */
export function method_toggle(methods: readonly string[], id: string, order: readonly string[]): string[] {
  if (id === "kanban") return [...methods];
  const on = new Set(methods);
  if (on.has(id)) on.delete(id);
  else on.add(id);
  on.add("kanban");
  return order.filter((m) => on.has(m));
}

// Column editor: the list being edited, sent whole to `columns_save`.

export interface ColumnDraft extends Column {
  /** A key for the editor's rows; new columns have no id yet. */
  key: string;
}

export function columns_draft(columns: readonly Column[]): ColumnDraft[] {
  return columns.map((c) => ({ ...c, key: `c${c.id}` }));
}

let fresh = 0;

export function column_add(list: readonly ColumnDraft[]): ColumnDraft[] {
  fresh += 1;
  return [...list, { id: null, name: "Nova coluna", color: "#8A93B4", wip: null, done: false, key: `n${fresh}` }];
}

export function column_change(list: readonly ColumnDraft[], key: string, change: Partial<Column>): ColumnDraft[] {
  return list.map((c) => (c.key === key ? { ...c, ...change } : c));
}

export function column_remove(list: readonly ColumnDraft[], key: string): ColumnDraft[] {
  return list.filter((c) => c.key !== key);
}

/** Moves a column one place left (-1) or right (+1); at an end nothing moves. */
export function column_shift(list: readonly ColumnDraft[], key: string, by: -1 | 1): ColumnDraft[] {
  const i = list.findIndex((c) => c.key === key);
  const j = i + by;
  if (i < 0 || j < 0 || j >= list.length) return [...list];
  const out = [...list];
  [out[i], out[j]] = [out[j], out[i]];
  return out;
}

/** The columns as `columns_save` takes them; a WIP limit that is not a positive whole number is none. */
export function columns_payload(list: readonly ColumnDraft[]): Column[] {
  return list.map(({ id, name, color, wip, done }) => ({
    id,
    name,
    color,
    wip: wip !== null && Number.isInteger(wip) && wip > 0 ? wip : null,
    done,
  }));
}

/** The WIP field's text as a limit: empty or not a positive whole number is no limit. */
export function wip_parse(text: string): number | null {
  const t = text.trim();
  if (!/^\d+$/.test(t)) return null;
  const n = Number(t);
  return n > 0 ? n : null;
}

/** Labels typed as one text separated by commas; blanks dropped. */
export function labels_parse(text: string): string[] {
  return text
    .split(",")
    .map((l) => l.trim())
    .filter((l) => l !== "");
}

/** A typed whole number of minutes, or null for empty; NaN for anything else. */
export function minutes_parse(text: string): number | null {
  const t = text.trim();
  if (t === "") return null;
  return /^-?\d+$/.test(t) ? Number(t) : NaN;
}

/** The address that opens a linked note in the knowledge base. */
export function note_route(path: string): string {
  return `/cerebro?nota=${encodeURIComponent(path)}`;
}

/** Minutes as "1 h 25 min", "40 min", "0 min". */
export function minutes_text(min: number): string {
  const h = Math.floor(min / 60);
  const m = min % 60;
  if (h === 0) return `${m} min`;
  return m === 0 ? `${h} h` : `${h} h ${m} min`;
}
