import { command_call, error_text } from "../bridge/command";
import { useMemo } from "react";
import { holder_new, useHolder } from "./holder";

/** An organization as `orgs_list` answers it. */
export interface Org {
  id: string;
  name: string;
  archived: boolean;
  projects: number;
}

/** The result of a successful `brain_index`; `notes` is the number of indexed notes. */
export interface IndexResult {
  notes: number;
  [member: string]: unknown;
}

export interface IndexState {
  running: boolean;
  last: IndexResult | null;
  error: string | null;
}

export interface EmbedState {
  running: boolean;
  done: number;
  total: number;
  error: string | null;
}

/** The shared snapshot of the back end's state that several screens read. */
export interface PageSnapshot {
  /** A seed or load attempt has ended, successfully or not. */
  ready: boolean;
  /** A load of organizations and settings has succeeded at least once in this page life. */
  loaded: boolean;
  orgs: Org[];
  settings: Record<string, unknown>;
  /** Message of the last failed seed or load; the next successful load clears it. */
  error: string | null;
  index: IndexState;
  embed: EmbedState;
}

export const PAGE_INITIAL: PageSnapshot = {
  ready: false,
  loaded: false,
  orgs: [],
  settings: {},
  error: null,
  index: { running: false, last: null, error: null },
  embed: { running: false, done: 0, total: 0, error: null },
};

/** The one store of the page, created when the script loads and never reset. */
export const PageStore = holder_new<PageSnapshot>(PAGE_INITIAL);

/** The current snapshot in a component. */
export function usePageStore(): PageSnapshot {
  return useHolder(PageStore);
}

/** Replaces the given top-level members with a new snapshot and notifies every subscriber. */
export function store_patch(members: Partial<PageSnapshot>): void {
  PageStore.set({ ...PageStore.get(), ...members });
}

/** Loads organizations and settings together; completes when both answers are in; never fails. */
export async function store_reload(): Promise<void> {
  const [orgs, settings] = await Promise.allSettled([
    command_call<Org[]>("orgs_list"),
    command_call<Record<string, unknown>>("settings_all"),
  ]);
  if (orgs.status === "fulfilled" && settings.status === "fulfilled") {
    store_patch({
      ready: true,
      loaded: true,
      orgs: Array.isArray(orgs.value) ? orgs.value : [],
      settings: settings.value && typeof settings.value === "object" ? settings.value : {},
      error: null,
    });
    return;
  }
  const failed = orgs.status === "rejected" ? orgs.reason : (settings as PromiseRejectedResult).reason;
  store_patch({ ready: true, error: error_text(failed) });
}

/** A setting that holds a non-empty text; anything else counts as unset. */
export function setting_text(settings: Record<string, unknown>, key: string): string {
  const v = settings[key];
  return typeof v === "string" ? v : "";
}

/** One pass of the notes index at a time; callers do not wait; the outcome lands in `index`. */
export async function notes_index_run(): Promise<void> {
  if (PageStore.get().index.running) return;
  store_patch({ index: { ...PageStore.get().index, running: true, error: null } });
  try {
    const last = await command_call<IndexResult>("brain_index");
    store_patch({ index: { running: false, last, error: null } });
    void embed_catch_up();
  } catch (e) {
    store_patch({ index: { ...PageStore.get().index, running: false, error: error_text(e) } });
  }
}

/** What `ai_status` answers that the catch-up reads. */
interface AiStatus {
  embedReady?: boolean;
  vectorsDone?: number;
  vectorsTotal?: number;
  ollamaError?: string | null;
}

/** What one `brain_embed_step` answers. */
interface EmbedStep {
  embedded: number;
  done: number;
  total: number;
}

export const EMBED_MODEL_MISSING = "o modelo bge-m3 não está instalado no Ollama";

let catching_up = false;

/**
 * Asks for vectors until every indexed passage has one or a step makes no progress. One loop at a
 * time; never fails; the outcome lands in `embed`.
 */
export async function embed_catch_up(): Promise<void> {
  if (catching_up) return;
  catching_up = true;
  try {
    let status: AiStatus;
    try {
      status = await command_call<AiStatus>("ai_status");
    } catch {
      return;
    }
    const done = status.vectorsDone ?? 0;
    const total = status.vectorsTotal ?? 0;
    const ready = status.embedReady === true;
    store_patch({
      embed: {
        running: false,
        done,
        total,
        error: ready ? null : status.ollamaError ? status.ollamaError : EMBED_MODEL_MISSING,
      },
    });
    if (!ready || done >= total) return;
    store_patch({ embed: { ...PageStore.get().embed, running: true } });
    for (;;) {
      let step: EmbedStep;
      try {
        step = await command_call<EmbedStep>("brain_embed_step");
      } catch (e) {
        store_patch({ embed: { ...PageStore.get().embed, running: false, error: error_text(e) } });
        return;
      }
      store_patch({ embed: { running: true, done: step.done, total: step.total, error: null } });
      if (step.embedded === 0 || step.done >= step.total) break;
    }
    store_patch({ embed: { ...PageStore.get().embed, running: false } });
  } finally {
    catching_up = false;
  }
}

/**
 * Stores one setting and mirrors it in the store (no reload). Fails with the command's error and
 * leaves the store unchanged. A new notes folder or sensitivity rule restarts the index pass.
 */
export async function setting_write(key: string, value: unknown): Promise<void> {
  await command_call("setting_set", { key, value });
  store_patch({ settings: { ...PageStore.get().settings, [key]: value } });
  if (key === "vault.path" || key === "vault.sensitive") {
    store_patch({ index: { running: false, last: null, error: null } });
    // An empty notes folder counts as none: there is nothing to index.
    if (setting_text(PageStore.get().settings, "vault.path") !== "") void notes_index_run();
  }
}

export interface ScopeOption {
  id: string;
  name: string;
}

/** "Pessoal" first, then every organization that is not archived, in store order. */
export function scope_options(orgs: readonly Org[] = PageStore.get().orgs): ScopeOption[] {
  return [
    { id: "personal", name: "Pessoal" },
    ...orgs.filter((o) => !o.archived).map((o) => ({ id: `org:${o.id}`, name: o.name })),
  ];
}

/** The scope choices in a component, recomputed whenever the store's organizations change. */
export function useScopeOptions(): ScopeOption[] {
  const orgs = usePageStore().orgs;
  return useMemo(() => scope_options(orgs), [orgs]);
}
