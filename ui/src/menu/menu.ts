// The user's arrangement of the sidebar: which modules show, in which sections and order, and
// under which names. One setting, `ui.menu`, holds it; every reader and writer normalises it, so
// modules of a later version appear and values stored by older versions keep working.
import { ALL_MODULES, type Module, SETTINGS_MODULE } from "../modules/catalogue";
import { setting_write } from "../store/page_store";

export interface MenuSection {
  label: string;
  items: string[];
}

export interface MenuConfig {
  sections: MenuSection[];
  hidden: string[];
  /** Path to the user's label; copied as stored, so a value may be anything. */
  names: Record<string, unknown>;
}

/** Every module but the settings module, in catalogue order. */
export const MENU_MODULES: Module[] = ALL_MODULES.filter((m) => m.path !== SETTINGS_MODULE.path);

const MENU_PATHS = new Set(MENU_MODULES.map((m) => m.path));

export function is_menu_path(path: unknown): path is string {
  return typeof path === "string" && MENU_PATHS.has(path);
}

/** The title of the section that collects modules no section names. */
export const OTHERS_LABEL = "Outros";

const DEFAULT_SECTIONS: Array<[string, string[]]> = [
  ["", ["/", "/painel", "/chat", "/cerebro"]],
  ["Trabalho", ["/projetos", "/horas", "/relatorios", "/calendario", "/financas", "/cobranca"]],
  ["Comercial", ["/crm", "/briefing", "/prospeccao", "/contratos", "/modelos"]],
  ["Marketing", ["/campanhas", "/social"]],
  ["Assistentes", ["/bots", "/automacoes"]],
  ["Aprender", ["/tutorial"]],
  ["Sistema", ["/importar"]],
];

/** The menu of a user who never arranged it: every module shown, no custom names. */
export function menu_default(): MenuConfig {
  return { sections: DEFAULT_SECTIONS.map(([label, items]) => ({ label, items: [...items] })), hidden: [], names: {} };
}

function is_record(v: unknown): v is Record<string, unknown> {
  return v !== null && typeof v === "object" && !Array.isArray(v);
}

/** A `MenuConfig` from any stored value; see the invariants on `MenuConfig`'s readers. */
export function menu_normalise(value: unknown): MenuConfig {
  const given = is_record(value) && Array.isArray(value.sections);
  const src: Record<string, unknown> = given ? value : (menu_default() as unknown as Record<string, unknown>);
  const kept = new Set<string>();
  const sections: MenuSection[] = (src.sections as unknown[]).map((raw) => {
    const s = is_record(raw) ? raw : {};
    const label = typeof s.label === "string" ? s.label : "";
    const items: string[] = [];
    for (const p of Array.isArray(s.items) ? s.items : []) {
      if (is_menu_path(p) && !kept.has(p)) {
        kept.add(p);
        items.push(p);
      }
    }
    return { label, items };
  });
  const missing = MENU_MODULES.map((m) => m.path).filter((p) => !kept.has(p));
  if (missing.length > 0) {
    let others = sections.find((s) => s.label === OTHERS_LABEL);
    if (!others) {
      others = { label: OTHERS_LABEL, items: [] };
      sections.push(others);
    }
    others.items.push(...missing);
  }
  const hidden: string[] = [];
  const stored_hidden = Array.isArray(src.hidden) ? src.hidden : [];
  for (const p of [...stored_hidden, ...(given ? missing : [])]) {
    if (is_menu_path(p) && p !== "/" && !hidden.includes(p)) hidden.push(p);
  }
  const names = is_record(src.names) ? { ...src.names } : {};
  return { sections, hidden, names };
}

/** The module's label in the menu: the user's name when it is a text that is not blank. */
export function menu_label(config: MenuConfig, mod: Module): string {
  const n = config.names[mod.path];
  return typeof n === "string" && n.trim() !== "" ? n.trim() : mod.label;
}

/** A module as the menu shows it: its shown label, and the catalogue's beside it. */
export interface MenuItem extends Module {
  catalogueLabel: string;
}

export interface MenuView {
  config: MenuConfig;
  sections: Array<{ label: string; items: MenuItem[] }>;
  more: MenuItem[];
  visible: (path: string) => boolean;
}

const BY_PATH = new Map(MENU_MODULES.map((m) => [m.path, m]));

function menu_item(config: MenuConfig, path: string): MenuItem {
  const mod = BY_PATH.get(path)!;
  return { ...mod, label: menu_label(config, mod), catalogueLabel: mod.label };
}

/** What the sidebar, the home screen and the palette read of the stored menu. */
export function menu_view(stored: unknown): MenuView {
  const config = menu_normalise(stored);
  const hidden = new Set(config.hidden);
  const sections = config.sections
    .map((s) => ({ label: s.label, items: s.items.filter((p) => !hidden.has(p)).map((p) => menu_item(config, p)) }))
    .filter((s) => s.items.length > 0);
  const more = config.sections.flatMap((s) => s.items.filter((p) => hidden.has(p)).map((p) => menu_item(config, p)));
  return { config, sections, more, visible: (path) => path === "/" || !hidden.has(path) };
}

// Pure changes of a configuration; each answers a new value and leaves its input alone.

export function menu_with_hidden(config: MenuConfig, path: string, hide: boolean): MenuConfig {
  if (hide) {
    if (path === "/" || config.hidden.includes(path)) return config;
    return { ...config, hidden: [...config.hidden, path] };
  }
  return { ...config, hidden: config.hidden.filter((p) => p !== path) };
}

/** The custom name after a rename: trimmed; removed when blank or the catalogue's own label. */
export function menu_with_name(config: MenuConfig, path: string, name: string): MenuConfig {
  const t = name.trim();
  const names = { ...config.names };
  const mod = BY_PATH.get(path);
  if (t === "" || (mod && t === mod.label)) delete names[path];
  else names[path] = t;
  return { ...config, names };
}

export function section_add(config: MenuConfig, label = "Nova seção"): MenuConfig {
  return { ...config, sections: [...config.sections, { label, items: [] }] };
}

/** Swaps the section with its neighbour above (-1) or below (+1); unchanged at either end. */
export function section_move(config: MenuConfig, index: number, delta: -1 | 1): MenuConfig {
  const to = index + delta;
  if (index < 0 || to < 0 || index >= config.sections.length || to >= config.sections.length) return config;
  const sections = [...config.sections];
  [sections[index], sections[to]] = [sections[to], sections[index]];
  return { ...config, sections };
}

/** Removes a section, only when it holds no module. */
export function section_remove(config: MenuConfig, index: number): MenuConfig {
  if (config.sections[index]?.items.length !== 0) return config;
  return { ...config, sections: config.sections.filter((_, i) => i !== index) };
}

export function section_rename(config: MenuConfig, index: number, label: string): MenuConfig {
  return { ...config, sections: config.sections.map((s, i) => (i === index ? { ...s, label: label.trim() } : s)) };
}

/** Takes the module out of its section and appends it to the end of section `to`. */
export function item_to_section(config: MenuConfig, path: string, to: number): MenuConfig {
  if (to < 0 || to >= config.sections.length) return config;
  const from = config.sections.findIndex((s) => s.items.includes(path));
  if (from === to) return config;
  const sections = config.sections.map((s, i) => {
    const items = s.items.filter((p) => p !== path);
    return i === to ? { ...s, items: [...items, path] } : { ...s, items };
  });
  return { ...config, sections };
}

/** Moves `path` to the position of `onto` within their section; unchanged across sections. */
export function item_reorder(config: MenuConfig, path: string, onto: string): MenuConfig {
  const index = config.sections.findIndex((s) => s.items.includes(path));
  if (index < 0 || path === onto || !config.sections[index].items.includes(onto)) return config;
  const items = [...config.sections[index].items];
  const from = items.indexOf(path);
  const to = items.indexOf(onto);
  items.splice(from, 1);
  items.splice(to, 0, path);
  return { ...config, sections: config.sections.map((s, i) => (i === index ? { ...s, items } : s)) };
}

/**
 * What leaving a module's name field does: the configuration to save (null when the custom name
 * does not change) and the text the field then shows.
 */
export function name_field_leave(config: MenuConfig, path: string, text: string): { save: MenuConfig | null; field: string } {
  const mod = BY_PATH.get(path);
  const catalogue = mod?.label ?? "";
  const next = menu_with_name(config, path, text);
  const t = text.trim();
  const field = t === "" ? catalogue : t;
  const before = Object.prototype.hasOwnProperty.call(config.names, path) ? config.names[path] : undefined;
  const after = Object.prototype.hasOwnProperty.call(next.names, path) ? next.names[path] : undefined;
  return { save: before === after ? null : next, field };
}

// Saving: every change is written at once through the one settings write.

/** Writes `ui.menu` with the normalised configuration; fails as the settings write does. */
export function menu_save(config: MenuConfig): Promise<void> {
  return setting_write("ui.menu", menu_normalise(config));
}

export function menu_hide(config: MenuConfig, path: string): Promise<void> {
  if (path === "/") return Promise.resolve();
  return menu_save(menu_with_hidden(config, path, true));
}

export function menu_show(config: MenuConfig, path: string): Promise<void> {
  return menu_save(menu_with_hidden(config, path, false));
}

export function menu_rename(config: MenuConfig, path: string, name: string): Promise<void> {
  return menu_save(menu_with_name(config, path, name));
}
