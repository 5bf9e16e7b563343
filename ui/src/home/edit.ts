// The home panel's editing mode as plain functions: the working copy, drag and keyboard math,
// adding, removing and restoring widgets, and the saved panels.
import {
  type HomeLayout,
  type SavedPanel,
  type WidgetPlacement,
  WidgetCatalogue,
  grid_add,
  grid_pack,
  home_panel,
  widget_def,
} from "./widgets";

export const ROW_STEP_PX = 104;
/** The grid's width before it has been measured. */
export const GRID_WIDTH_UNMEASURED = 1200;

type Visible = (path: string) => boolean;
const shown_only = (list: readonly WidgetPlacement[], visible: Visible) =>
  list.filter((p) => visible(widget_def(p.id)?.module ?? ""));

/** Every panel reduced to the widgets whose module is in the menu, then packed. */
export function working_copy_make(layout: HomeLayout, visible: Visible): HomeLayout {
  return {
    ...layout,
    boards: layout.boards.map((b) => ({ ...b, widgets: grid_pack(shown_only(b.widgets, visible)) })),
  };
}

/** One column and its gap, from the measured grid width (0 or less: not measured). */
export function column_step(grid_width: number): number {
  const width = grid_width > 0 ? grid_width : GRID_WIDTH_UNMEASURED;
  return (width - 11 * 12) / 12 + 12;
}

/** Nearest whole number, halves upwards (also for negative movements). */
export function round_half_up(v: number): number {
  return Math.floor(v + 0.5);
}

export interface DragStart {
  id: string;
  mode: "move" | "resize";
  /** The current panel's placements when the drag began. */
  list: WidgetPlacement[];
  /** The dragged widget's placement when the drag began. */
  start: WidgetPlacement;
}

/** The panel's placements for a pointer movement of dx, dy pixels. */
export function drag_layout(drag: DragStart, dx: number, dy: number, grid_width: number): WidgetPlacement[] {
  const n = round_half_up(dx / column_step(grid_width));
  const r = round_half_up(dy / ROW_STEP_PX);
  const s = drag.start;
  const moved =
    drag.mode === "move" ? { ...s, x: s.x + n, y: s.y + r } : { ...s, w: s.w + n, h: s.h + r };
  return grid_pack(
    drag.list.map((p) => (p.id === drag.id ? moved : p)),
    drag.id,
  );
}

/** Arrow keys move the widget one cell; with Shift they resize it. Null for any other key. */
export function key_layout(list: readonly WidgetPlacement[], id: string, key: string, shift: boolean): WidgetPlacement[] | null {
  const d = { ArrowLeft: [-1, 0], ArrowRight: [1, 0], ArrowUp: [0, -1], ArrowDown: [0, 1] }[key];
  const p = list.find((q) => q.id === id);
  if (!d || !p) return null;
  const next = shift ? { ...p, w: p.w + d[0], h: p.h + d[1] } : { ...p, x: p.x + d[0], y: p.y + d[1] };
  return grid_pack(
    list.map((q) => (q.id === id ? next : q)),
    id,
  );
}

/** The layout with the current panel's placements replaced. */
export function current_set(layout: HomeLayout, widgets: WidgetPlacement[]): HomeLayout {
  const id = home_panel(layout).id;
  return { ...layout, boards: layout.boards.map((b) => (b.id === id ? { ...b, widgets } : b)) };
}

export function widget_remove(list: readonly WidgetPlacement[], id: string): WidgetPlacement[] {
  return grid_pack(list.filter((p) => p.id !== id));
}

export function widget_add(list: readonly WidgetPlacement[], id: string): WidgetPlacement[] {
  return grid_add(list, id);
}

/** The default's first panel, reduced to visible widgets and kept where the default puts them. */
export function default_restore(fallback: HomeLayout, visible: Visible): WidgetPlacement[] {
  return shown_only(fallback.boards[0]?.widgets ?? [], visible).map((p) => ({ ...p }));
}

/** Appends an empty panel named by the count after the addition and makes it current. */
export function panel_new(layout: HomeLayout, now_ms: number): HomeLayout {
  const panel: SavedPanel = { id: `p${now_ms.toString(36)}`, name: `Painel ${layout.boards.length + 1}`, widgets: [] };
  return { current: panel.id, boards: [...layout.boards, panel] };
}

/** Removes the current panel; the first remaining becomes current. The last one stays. */
export function panel_delete(layout: HomeLayout): HomeLayout {
  if (layout.boards.length < 2) return layout;
  const id = home_panel(layout).id;
  const boards = layout.boards.filter((b) => b.id !== id);
  return { current: boards[0].id, boards };
}

export function panel_rename(layout: HomeLayout, name: string): HomeLayout {
  const id = home_panel(layout).id;
  return { ...layout, boards: layout.boards.map((b) => (b.id === id ? { ...b, name } : b)) };
}

/** Catalogue widgets of visible modules whose name and about contain the search, any case. */
export function widget_search(search: string, visible: Visible) {
  const s = search.toLocaleLowerCase("pt-BR");
  return WidgetCatalogue.filter(
    (d) => visible(d.module) && `${d.name} ${d.about}`.toLocaleLowerCase("pt-BR").includes(s),
  );
}
