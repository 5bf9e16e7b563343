// The main window's application shortcuts: the action table, the combination text of a key press
// and the effective map that the stored setting `shortcuts` overrides.
import { holder_new } from "../store/holder";

export type ShortcutId = "palette" | "chat" | "sidebar" | "theme" | "home" | "brain" | "guide" | "settings" | "timer" | "lock";

export interface ShortcutAction {
  id: ShortcutId;
  label: string;
  hint: string;
  default: string;
}

/** In this order: the order of the shortcuts page and the order a key press is matched in. */
export const ShortcutActions: ShortcutAction[] = [
  { id: "palette", label: "Buscar", hint: "Abre a busca de módulos e notas", default: "Ctrl+K" },
  { id: "chat", label: "Quorvelle Chat", hint: "Abre e fecha o painel do chat", default: "Ctrl+J" },
  { id: "sidebar", label: "Recolher menu", hint: "Recolhe e expande a barra lateral", default: "Ctrl+B" },
  { id: "theme", label: "Tema claro ou escuro", hint: "Alterna o tema", default: "Ctrl+Shift+L" },
  { id: "home", label: "Ir para o Início", hint: "", default: "Alt+1" },
  { id: "brain", label: "Ir para o Conhecimento", hint: "", default: "Alt+2" },
  { id: "guide", label: "Abrir o Guia", hint: "", default: "Alt+3" },
  { id: "settings", label: "Abrir Configurações", hint: "", default: "Ctrl+," },
  {
    id: "timer",
    label: "Cronômetro de horas",
    hint: "Para o cronômetro; parado, abre Horas para iniciar",
    default: "Ctrl+Shift+H",
  },
  { id: "lock", label: "Travar agora", hint: "Com a segurança ligada (Configurações › Segurança)", default: "Ctrl+L" },
];

/** The members of a key event that a combination is made of. */
export interface KeyPress {
  key: string;
  code: string;
  ctrlKey: boolean;
  altKey: boolean;
  shiftKey: boolean;
  metaKey: boolean;
}

const MODIFIER_KEYS = new Set(["Control", "Shift", "Alt", "Meta", "AltGraph", "CapsLock"]);

const NAMED_KEYS: Record<string, string> = {
  " ": "Espaço",
  arrowup: "↑",
  arrowdown: "↓",
  arrowleft: "←",
  arrowright: "→",
  escape: "Esc",
  enter: "Enter",
  backspace: "Backspace",
  delete: "Delete",
  tab: "Tab",
};

function key_name(e: KeyPress): string {
  const letter = /^Key([A-Z])$/.exec(e.code);
  if (letter) return letter[1];
  const digit = /^Digit([0-9])$/.exec(e.code);
  if (digit) return digit[1];
  const named = NAMED_KEYS[e.key.toLowerCase()];
  if (named) return named;
  return [...e.key].length === 1 ? e.key.toUpperCase() : e.key;
}

/** The combination text of a key press ("Ctrl+Shift+L", "Alt+1", "F5"), or null for none. */
export function combo_of_key(e: KeyPress): string | null {
  if (MODIFIER_KEYS.has(e.key)) return null;
  const fkey = /^F[0-9]{1,2}$/.test(e.key);
  const ctrl = e.ctrlKey || e.metaKey;
  if (!ctrl && !e.altKey && !fkey) return null;
  const parts: string[] = [];
  if (ctrl) parts.push("Ctrl");
  if (e.altKey) parts.push("Alt");
  if (e.shiftKey) parts.push("Shift");
  parts.push(fkey ? e.key : key_name(e));
  return parts.join("+");
}

export type ShortcutMap = Record<ShortcutId, string>;

/** Every action's combination: the stored one when present and not null, else the default. */
export function shortcuts_effective(settings: Record<string, unknown>): ShortcutMap {
  const obj = shortcuts_stored(settings);
  const map = {} as ShortcutMap;
  for (const a of ShortcutActions) {
    const v = obj[a.id];
    map[a.id] = v === undefined || v === null ? a.default : String(v);
  }
  return map;
}

/** The first action, in table order, whose combination is exactly `combo`. */
export function shortcut_for(combo: string, map: ShortcutMap): ShortcutId | null {
  return ShortcutActions.find((a) => map[a.id] === combo)?.id ?? null;
}

/** True while the shortcuts page waits for a new combination: no shortcut runs then. */
export const shortcut_capture = holder_new<boolean>(false);

/** Combinations the system or text editing owns; never offered to an action. */
export const ReservedCombos: readonly string[] = [
  "Ctrl+C",
  "Ctrl+V",
  "Ctrl+X",
  "Ctrl+Z",
  "Ctrl+Y",
  "Ctrl+A",
  "Ctrl+Shift+Z",
  "Ctrl+R",
  "Ctrl+W",
  "Alt+F4",
  "Ctrl+Tab",
  "Ctrl+Shift+Tab",
];

/** The stored `shortcuts` object as the page reads it: anything else counts as empty. */
export function shortcuts_stored(settings: Record<string, unknown>): Record<string, unknown> {
  const v = settings.shortcuts;
  return v !== null && typeof v === "object" && !Array.isArray(v) ? (v as Record<string, unknown>) : {};
}

/** What a key press does while the shortcuts page waits for `action`'s new combination. */
export type CaptureOutcome =
  | { kind: "cancel" }
  | { kind: "message"; text: string }
  | { kind: "store"; stored: Record<string, unknown> };

export const NO_COMBO_MESSAGE = "Use Ctrl ou Alt junto com uma tecla (ou F1 a F12).";

export function capture_decide(action: ShortcutId, press: KeyPress, stored: Record<string, unknown>, map: ShortcutMap): CaptureOutcome {
  if (press.key === "Escape") return { kind: "cancel" };
  const combo = combo_of_key(press);
  if (combo === null) return { kind: "message", text: NO_COMBO_MESSAGE };
  if (ReservedCombos.includes(combo)) return { kind: "message", text: `${combo} é do sistema ou da edição de texto.` };
  const other = ShortcutActions.find((a) => a.id !== action && map[a.id] === combo);
  if (other) return { kind: "message", text: `${combo} já abre "${other.label}". Troque aquele antes.` };
  const next = { ...stored };
  delete next[action];
  if (combo !== ShortcutActions.find((a) => a.id === action)!.default) next[action] = combo;
  return { kind: "store", stored: next };
}

/** The stored object with `action` back at its default. */
export function shortcut_restored(stored: Record<string, unknown>, action: ShortcutId): Record<string, unknown> {
  const next = { ...stored };
  delete next[action];
  return next;
}

/** True when the action has a stored value worth restoring: a text that is not empty. */
export function shortcut_overridden(stored: Record<string, unknown>, action: ShortcutId): boolean {
  const v = stored[action];
  return typeof v === "string" && v !== "";
}

/** The badge of the page: the count of stored keys, any key, or null when none. */
export function shortcuts_badge(stored: Record<string, unknown>): string | null {
  const n = Object.keys(stored).length;
  if (n === 0) return null;
  return `${n} personalizado${n > 1 ? "s" : ""}`;
}

/** The key caps of a combination: its parts between "+", a "+" key kept as a cap of its own. */
export function combo_caps(combo: string): string[] {
  if (combo === "") return [];
  const parts = combo.split("+");
  const caps: string[] = [];
  for (let i = 0; i < parts.length; i++) {
    if (parts[i] !== "") caps.push(parts[i]);
    else if (i === parts.length - 1 || parts[i + 1] === "") {
      caps.push("+");
      i++;
    }
  }
  return caps;
}
