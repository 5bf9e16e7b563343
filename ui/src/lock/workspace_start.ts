import { command_call, error_text } from "../bridge/command";
import { log_move_from_browser } from "../chat/actions/run";
import { dest_move_from_browser } from "../marketing/campanhas/links";
import { PageStore, notes_index_run, setting_text, store_patch, store_reload } from "../store/page_store";

/** The page's built-in workspace seed: no organizations, no owner name. */
export const WORKSPACE_SEED: { owner: string; orgs: Array<{ id: string; name: string; projects: string[] }> } = {
  owner: "",
  orgs: [],
};

/**
 * The start-up chain, once per page life: the seed, then the store, then (with a notes folder)
 * the index pass without waiting. A failed seed leaves its message in the store and stops.
 */
export async function workspace_start(): Promise<void> {
  try {
    await command_call("workspace_seed", { orgs: WORKSPACE_SEED.orgs });
  } catch (e) {
    store_patch({ ready: true, error: error_text(e) });
    return;
  }
  await store_reload();
  // User text an earlier version kept in the web view's storage (the chat's day log, the links'
  // destinations) moves to the database; the browser keeps only choices.
  if (PageStore.get().loaded) {
    log_move_from_browser();
    dest_move_from_browser();
  }
  if (PageStore.get().loaded && setting_text(PageStore.get().settings, "vault.path") !== "") void notes_index_run();
}
