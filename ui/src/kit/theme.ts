import { STORAGE_KEYS, storage_read_choice, storage_write } from "../events/storage";
import { holder_new, useHolder } from "../store/holder";

export type Theme = "light" | "dark";

/** The stored theme: `dark` only when the key holds exactly that, otherwise `light`. */
export function theme_stored(): Theme {
  const t = STORAGE_KEYS.theme;
  return storage_read_choice(t.key, t.values, t.fallback);
}

/** Mirrors the theme in the root element's attribute and the web view's own colour scheme. */
export function theme_apply(theme: Theme, root: HTMLElement = document.documentElement): void {
  root.setAttribute("data-theme", theme);
  root.style.colorScheme = theme;
}

/** The current theme, page-wide; read before the first render. */
export const ThemeState = holder_new<Theme>("light");

/** Applies the stored theme; called once, before anything is rendered. */
export function theme_init(): Theme {
  const t = theme_stored();
  ThemeState.set(t);
  theme_apply(t);
  return t;
}

/** Switches to the other theme, writes the attribute and the key, and tells every user. */
export function theme_toggle(): Theme {
  const next: Theme = ThemeState.get() === "dark" ? "light" : "dark";
  theme_apply(next);
  storage_write(STORAGE_KEYS.theme.key, next);
  ThemeState.set(next);
  return next;
}

export function useTheme(): Theme {
  return useHolder(ThemeState);
}
