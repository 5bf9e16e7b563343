// The home screen's widgets and the 12-column grid they are placed on.
import { setting_write } from "../store/page_store";

export interface WidgetDef {
  id: string;
  name: string;
  about: string;
  /** Route path of the module the widget belongs to; its visibility decides whether it shows. */
  module: string;
  w: number;
  h: number;
}

const w = (id: string, name: string, about: string, module: string, width: number, height: number): WidgetDef => ({
  id,
  name,
  about,
  module,
  w: width,
  h: height,
});

/** Every widget, in the order the editor lists them. */
export const WidgetCatalogue: WidgetDef[] = [
  w("tarefas", "Tarefas abertas", "As próximas por prazo", "/projetos", 4, 2),
  w("quadro", "Quadro resumido", "Quantas tarefas em cada coluna", "/projetos", 6, 2),
  w("agenda", "Agenda de hoje", "Tarefas com horário hoje", "/calendario", 4, 2),
  w("receita", "Receita do mês", "Recebido e previsto", "/financas", 4, 2),
  w("contas", "Contas a pagar", "Despesas do mês em aberto", "/financas", 4, 1),
  w("lancamentos", "Lançamentos recentes", "Últimas receitas e despesas", "/financas", 6, 2),
  w("cobrancas", "Cobranças da semana", "Atrasadas e as que vencem", "/cobranca", 4, 1),
  w("horas", "Horas da semana", "Total e por dia", "/horas", 4, 1),
  w("funil", "Funil comercial", "Oportunidades por estágio", "/crm", 6, 2),
  w("followups", "Próximos follow-ups", "Quem chamar hoje e nos próximos dias", "/crm", 4, 2),
  w("leads", "Leads novos da prospecção", "Para triar, pela nota ICP", "/prospeccao", 4, 2),
  w("posts", "Posts da semana", "O que sai nos próximos 7 dias", "/social", 6, 1),
  w("cerebro", "Conhecimento", "Notas no índice", "/cerebro", 3, 1),
  w("atalhos", "Atalhos", "Criar tarefa, lançamento, oportunidade…", "/", 5, 1),
];

export function widget_def(id: string): WidgetDef | null {
  return WidgetCatalogue.find((d) => d.id === id) ?? null;
}

/** One widget on a panel: first column and row (from 0) and its size in columns and rows. */
export interface WidgetPlacement {
  id: string;
  x: number;
  y: number;
  w: number;
  h: number;
}

export interface SavedPanel {
  id: string;
  name: string;
  widgets: WidgetPlacement[];
}

/** The stored value of `ui.home`. */
export interface HomeLayout {
  current: string;
  boards: SavedPanel[];
}

export const GRID_COLUMNS = 12;

export function grid_overlaps(a: WidgetPlacement, b: WidgetPlacement): boolean {
  return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

/** The first free position for a widget of this size: rows from the top, columns from the left. */
function first_free(placed: WidgetPlacement[], id: string, width: number, height: number): WidgetPlacement {
  for (let y = 0; ; y++) {
    for (let x = 0; x <= GRID_COLUMNS - width; x++) {
      const p = { id, x, y, w: width, h: height };
      if (!placed.some((q) => grid_overlaps(p, q))) return p;
    }
  }
}

/** Places the widgets in order at their catalogue sizes; ids the catalogue lacks are skipped. */
export function grid_place_all(ids: readonly string[]): WidgetPlacement[] {
  const placed: WidgetPlacement[] = [];
  for (const id of ids) {
    const def = widget_def(id);
    if (def) placed.push(first_free(placed, id, def.w, def.h));
  }
  return placed;
}

/** The home screen's own widgets when no operation model gives any. */
export const HOME_DEFAULT_WIDGETS = ["tarefas", "receita", "cobrancas", "funil", "followups", "cerebro"];

/** The narrowest a widget may be: the knowledge figure fits in two columns, the rest need three. */
export function widget_min_width(id: string): number {
  return id === "cerebro" ? 2 : 3;
}

export const GRID_MAX_HEIGHT = 4;

function whole(v: unknown, fallback: number): number {
  return typeof v === "number" && Number.isFinite(v) ? Math.trunc(v) : fallback;
}

/** Size limited to the widget's bounds first, then the position kept inside the grid. */
export function grid_clamp(p: WidgetPlacement): WidgetPlacement {
  const w = Math.min(GRID_COLUMNS, Math.max(widget_min_width(p.id), whole(p.w, 0)));
  const h = Math.min(GRID_MAX_HEIGHT, Math.max(1, whole(p.h, 1)));
  const x = Math.min(GRID_COLUMNS - w, Math.max(0, whole(p.x, 0)));
  const y = Math.max(0, whole(p.y, 0));
  return { id: p.id, x, y, w, h };
}

/**
 * Resolves overlaps and closes gaps: the pinned widget keeps its place while the others are pushed
 * down below whatever they overlap, then every widget rises as far as free space allows.
 */
export function grid_pack(list: readonly WidgetPlacement[], pinned: string | null = null): WidgetPlacement[] {
  const all = list.map(grid_clamp);
  const pin = pinned === null ? -1 : all.findIndex((p) => p.id === pinned);
  const by_row = (a: WidgetPlacement, b: WidgetPlacement) => a.y - b.y || a.x - b.x;
  const pushed: WidgetPlacement[] = pin >= 0 ? [all[pin]] : [];
  for (const p of all.filter((_, i) => i !== pin).sort(by_row)) {
    const q = { ...p };
    while (pushed.some((o) => grid_overlaps(q, o))) q.y++;
    pushed.push(q);
  }
  const pinned_one = pin >= 0 ? pushed[0] : null;
  const order = [...pushed].sort((a, b) => {
    if (a.y !== b.y) return a.y - b.y;
    if (a === pinned_one) return -1;
    if (b === pinned_one) return 1;
    return a.x - b.x;
  });
  const taken: WidgetPlacement[] = [];
  for (const p of order) {
    const q = { ...p };
    while (q.y > 0 && !taken.some((o) => grid_overlaps({ ...q, y: q.y - 1 }, o))) q.y--;
    taken.push(q);
  }
  return taken;
}

/** Adds the widget at its catalogue size at the first free position; unknown or present: unchanged. */
export function grid_add(list: readonly WidgetPlacement[], id: string): WidgetPlacement[] {
  const def = widget_def(id);
  if (!def || list.some((p) => p.id === id)) return [...list];
  return [...list, first_free(list as WidgetPlacement[], id, def.w, def.h)];
}

function is_record(v: unknown): v is Record<string, unknown> {
  return v !== null && typeof v === "object" && !Array.isArray(v);
}

/** A stored placement as the grid reads it; ids outside the catalogue give none. */
function placement_read(v: unknown): WidgetPlacement | null {
  if (!is_record(v) || typeof v.id !== "string" || !widget_def(v.id)) return null;
  return { id: v.id, x: whole(v.x, 0), y: whole(v.y, 0), w: whole(v.w, 0), h: whole(v.h, 1) };
}

/**
 * The layout the home works with, from the stored `ui.home` and the default for the operation
 * model: the default when nothing usable is stored, else every panel with its widgets packed.
 */
export function home_layout_read(stored: unknown, fallback: HomeLayout): HomeLayout {
  if (!is_record(stored) || !Array.isArray(stored.boards) || stored.boards.length === 0) return fallback;
  const boards: SavedPanel[] = stored.boards.map((raw) => {
    const b = is_record(raw) ? raw : {};
    const widgets = (Array.isArray(b.widgets) ? b.widgets : []).map(placement_read).filter((p) => p !== null);
    return { ...b, id: String(b.id ?? ""), name: typeof b.name === "string" ? b.name : "", widgets: grid_pack(widgets) };
  });
  const current = boards.some((b) => b.id === stored.current) ? (stored.current as string) : boards[0].id;
  return { current, boards };
}

/** Stores the layout; completes when stored and fails as the settings write does. */
export function home_layout_save(layout: HomeLayout): Promise<void> {
  return setting_write("ui.home", layout);
}

/** The panel the home opens on: the one `current` names, else the first. */
export function home_panel(layout: HomeLayout): SavedPanel {
  return layout.boards.find((b) => b.id === layout.current) ?? layout.boards[0];
}

/** What the viewing grid draws: the current panel's widgets whose module is in the menu, packed again. */
export function home_shown(layout: HomeLayout, visible: (path: string) => boolean): WidgetPlacement[] {
  const panel = home_panel(layout);
  return grid_pack(panel.widgets.filter((p) => visible(widget_def(p.id)?.module ?? "")));
}

/** Rows the grid draws: the lowest bottom edge, at least two, and two more while editing. */
export function grid_rows(shown: readonly WidgetPlacement[], editing = false): number {
  const bottom = Math.max(2, ...shown.map((p) => p.y + p.h));
  return editing ? bottom + 2 : bottom;
}
