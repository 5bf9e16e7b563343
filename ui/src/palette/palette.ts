// The search palette's logic: its entries, the plain substring match and the moves of the
// selection. Pure, so the dialog only renders and wires events.
import { ALL_MODULES, type Module } from "../modules/catalogue";
import { type MenuConfig, menu_label } from "../menu/menu";

/** One row the palette can show: a module with the name the menu gives it. */
export interface PaletteEntry {
  module: Module;
  name: string;
  /** Shown name, catalogue label and summary, lower-cased once: what a query is matched in. */
  haystack: string;
  /** Shown name and catalogue label alone, lower-cased: a match here ranks first. */
  names: string;
}

/** Every module in catalogue order, hidden ones and Início too, then Configurações. */
export function palette_entries(config: MenuConfig): PaletteEntry[] {
  return ALL_MODULES.map((module) => {
    const name = menu_label(config, module);
    const names = `${name} ${module.label}`.toLowerCase();
    return { module, name, names, haystack: `${names} ${module.summary.toLowerCase()}` };
  });
}

/**
 * The entries whose text holds the query as typed (not trimmed, accents kept): first those whose
 * name holds it, then those found by their summary only, each group in catalogue order. So
 * "finan" + Enter opens Finanças, not the module whose summary mentions it.
 */
export function palette_match(entries: PaletteEntry[], query: string): PaletteEntry[] {
  const q = query.toLowerCase();
  const kept = entries.filter((e) => e.haystack.includes(q));
  return [...kept.filter((e) => e.names.includes(q)), ...kept.filter((e) => !e.names.includes(q))];
}

/** The selected row after an arrow key: one step, stopping at either end. */
export function palette_step(selected: number, count: number, key: "ArrowDown" | "ArrowUp"): number {
  if (count === 0) return selected;
  return key === "ArrowDown" ? Math.min(selected + 1, count - 1) : Math.max(selected - 1, 0);
}

/** The entry Enter opens, or null when the selection names no row. */
export function palette_chosen(rows: PaletteEntry[], selected: number): PaletteEntry | null {
  return rows[selected] ?? null;
}
