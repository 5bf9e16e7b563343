import { type PageSnapshot, setting_text } from "../store/page_store";

/** What the layout shows in place of, or as, the frame. */
export type LayoutView = "load-failed" | "nothing" | "first-opening" | "chooser" | "frame";

/**
 * Decides the layout's content on every render. A store whose settings never loaded (a failed
 * seed or first load) shows its error with a retry: empty settings must not pass for a new
 * workspace, so neither the first-opening screen nor the model chooser can write over it.
 */
export function layout_view(store: PageSnapshot, freshInstall: boolean | null, chosen: boolean): LayoutView {
  if (!store.ready) return "frame";
  if (!store.loaded && store.error !== null) return "load-failed";
  if (freshInstall === null) return "nothing";
  const s = store.settings;
  if (!chosen && (freshInstall || (setting_text(s, "vault.path") === "" && s["onboarding.skipped"] !== true)))
    return "first-opening";
  if (setting_text(s, "ui.segment") === "") return "chooser";
  return "frame";
}

/**
 * The local model the installer chose, when it must become the chosen local model: the settings
 * are loaded and `ai.localModel` is absent or empty. Null when nothing is to be written.
 */
export function install_model_write(store: PageSnapshot, installModel: string | null): string | null {
  if (!store.ready || !store.loaded || !installModel) return null;
  return setting_text(store.settings, "ai.localModel") === "" ? installModel : null;
}

/** What `app_mode` answers. */
export interface AppMode {
  test: boolean;
  dataDir: string;
  freshInstall: boolean;
  installModel: string | null;
}
