// Page events: named events dispatched synchronously on the page's window, so that screens
// mounted at the same time tell each other about changes. Only `quorvelle:ask` carries a detail.

export const PAGE_EVENTS = [
  "quorvelle:ask",
  "quorvelle:chat-done",
  "quorvelle:cloud",
  "quorvelle:sync",
  "quorvelle:sync-data",
  "quorvelle:novidades",
  "quorvelle:timer-changed",
  "quorvelle:timer-focus",
] as const;

export type PageEvent = (typeof PAGE_EVENTS)[number];

/** The detail of `quorvelle:ask`: the question, trimmed and not empty, and whether to only answer. */
export interface AskDetail {
  text: string;
  onlyAsk: boolean;
}

// When each event was last sent. A screen's code arrives in a chunk of its own, so a request sent
// just before its chunk is loaded has had no listener; the screen asks here once it mounts.
const sent_at = new Map<PageEvent, number>();

/** Sends an event without detail. */
export function page_event_send(name: Exclude<PageEvent, "quorvelle:ask">): void {
  sent_at.set(name, Date.now());
  window.dispatchEvent(new CustomEvent(name));
}

/** Whether the event was sent within the last `ms` milliseconds. */
export function page_event_sent_within(name: PageEvent, ms: number): boolean {
  const at = sent_at.get(name);
  return at !== undefined && Date.now() - at < ms;
}

/** Sends a question to the chat; an empty question sends nothing. Answers whether it was sent. */
export function ask_send(text: string, onlyAsk = false): boolean {
  const t = text.trim();
  if (t === "") return false;
  window.dispatchEvent(new CustomEvent<AskDetail>("quorvelle:ask", { detail: { text: t, onlyAsk } }));
  return true;
}

/** The chat mode a question asks for: only answering, or letting the chat act. */
export function ask_mode(detail: Partial<AskDetail> | null | undefined): "ask" | "auto" {
  return detail?.onlyAsk === true ? "ask" : "auto";
}

/** Listens while mounted; answers the function that stops listening. */
export function page_event_listen(name: PageEvent, handler: (detail: unknown) => void): () => void {
  const l = (e: Event) => handler((e as CustomEvent).detail);
  window.addEventListener(name, l);
  return () => window.removeEventListener(name, l);
}

/** The back-end events the page listens to through the shell, with their payloads. */
export interface ShellEvents {
  "seguranca-travou": null;
  "sync-changed": { action: string; conflicts: unknown; mergedAuto: unknown; from: string };
  "update-progress": { done: number; total: number };
  "ai-pull": { model: string; pct: number; detail: string };
  "automacoes-rodaram": number;
  "captura-abrir": null;
}
