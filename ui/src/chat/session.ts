// The conversation of the chat panel. The frame holds one for as long as it is mounted, so
// closing and reopening the panel keeps it; nothing of it is ever stored.
import { useSyncExternalStore } from "react";
import { error_text } from "../bridge/command";
import { type ClientMissing, followup_for } from "./actions/parse";
import {
  type ChatMessage,
  type ChatMode,
  type ChatPrepared,
  type ChunkHit,
  type ConsentChoice,
  type HistoryPair,
  TEXT_CANCELLED,
  TEXT_SEARCHING,
  consent_needed,
  history_push,
  no_provider_text,
  source_route,
  thinking_text,
} from "./chat_logic";

type Call = (name: string, args: Record<string, unknown>) => Promise<unknown>;

/** What the session needs from outside: the command bridge and the router. */
export interface ChatDeps {
  call: Call;
  navigate: (to: string) => void;
  /**
   * Reads a text as orders for other screens. Empty means "a question". Until the chat learns
   * orders there is none, and every text in mode "auto" is a question.
   */
  orders?: (text: string) => Promise<{ actions: unknown[]; ctx: unknown; missing?: ClientMissing | null }>;
}

type Distribute<M> = M extends ChatMessage ? Omit<M, "id"> : never;
type NewMessage = Distribute<ChatMessage>;

export interface ChatSession {
  messages(): ChatMessage[];
  subscribe(listener: () => void): () => void;
  /** Sends a text: "ask" only answers, "auto" may read it as an order, "retry" adds no user message. */
  send(text: string, mode: ChatMode): Promise<void>;
  /** The user's answer on the consent card `id`; `remember` skips the card for later questions. */
  consent(id: number, choice: ConsentChoice, remember: boolean): Promise<void>;
  /** Opens a cited note on the Conhecimento screen. */
  open(source: ChunkHit): void;
  /** The user picked the client `companyId` on the card `id` of a client not found: its order's card follows. */
  client(id: number, companyId: number): void;
  /** What became of the actions card `id`: done with its summary, cancelled, or asked instead. */
  actions(id: number, outcome: ActionsOutcome): Promise<void>;
}

export type ActionsOutcome = { kind: "done"; text: string } | { kind: "cancel" } | { kind: "ask" };

export const TEXT_ORDERS_CANCELLED = "Cancelado. Nada foi gravado.";

/** The notice after a confirmed card: its summary and where to find it. */
export function done_notice(summary: string): string {
  return `${summary} Está em "Feito pelo Chat", com Desfazer.`;
}

export function chat_session_new(deps: ChatDeps): ChatSession {
  let messages: ChatMessage[] = [];
  let history: HistoryPair[] = [];
  let remembered = false;
  let next = 1;
  const listeners = new Set<() => void>();

  const set = (m: ChatMessage[]) => {
    messages = m;
    for (const l of listeners) l();
  };
  const add = (m: NewMessage): number => {
    const id = next++;
    set([...messages, { ...m, id } as ChatMessage]);
    return id;
  };
  const remove = (id: number) => set(messages.filter((m) => m.id !== id));

  async function answer(question: string, prep: ChatPrepared, withSources: boolean) {
    const provider = prep.provider;
    if (!provider) return;
    const sent = withSources ? prep.sources : [];
    const thinking = add({ kind: "thinking", text: thinking_text(provider) });
    try {
      const text = await deps.call("chat_send", {
        question,
        chunkIds: sent.map((s) => s.chunk_id),
        history,
        consent: true,
      });
      const said = typeof text === "string" ? text : "";
      remove(thinking);
      history = history_push(history, question, said);
      add({ kind: "answer", text: said, sources: sent, provider });
    } catch (e) {
      remove(thinking);
      add({ kind: "notice", text: error_text(e), sources: prep.sources });
    }
  }

  const session: ChatSession = {
    messages: () => messages,
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },

    async send(text, mode) {
      if (mode !== "retry") add({ kind: "user", text });
      if (mode === "auto" && deps.orders) {
        try {
          const read = await deps.orders(text);
          if (read.actions.length > 0) {
            add({ kind: "actions", question: text, actions: read.actions, ctx: read.ctx });
            return;
          }
          // An order after all, only its client is unknown: saying so beats an answer from the notes.
          if (read.missing) {
            add({ kind: "client", question: text, missing: read.missing, ctx: read.ctx });
            return;
          }
        } catch {
          // Not understood as an order: it is a question.
        }
      }
      const searching = add({ kind: "thinking", text: TEXT_SEARCHING });
      let prep: ChatPrepared;
      try {
        prep = (await deps.call("chat_prepare", { question: text })) as ChatPrepared;
      } catch (e) {
        remove(searching);
        add({ kind: "notice", text: error_text(e) });
        return;
      }
      remove(searching);
      const sources = Array.isArray(prep?.sources) ? prep.sources : [];
      prep = { sources, provider: prep?.provider ?? null, providerError: prep?.providerError ?? null };
      if (prep.provider === null) {
        add({ kind: "notice", text: no_provider_text(prep), sources, settings: true });
        return;
      }
      if (consent_needed(prep.provider, remembered)) {
        add({ kind: "consent", question: text, prep });
        return;
      }
      await answer(text, prep, true);
    },

    async consent(id, choice, remember) {
      const card = messages.find((m) => m.id === id);
      if (card?.kind !== "consent") return;
      remove(id);
      if (choice === "cancel") {
        add({ kind: "notice", text: TEXT_CANCELLED, sources: card.prep.sources });
        return;
      }
      if (remember) remembered = true;
      await answer(card.question, card.prep, choice === "send");
    },

    open(source) {
      deps.navigate(source_route(source.path));
    },

    client(id, companyId) {
      const card = messages.find((m) => m.id === id);
      if (card?.kind !== "client") return;
      const company = card.missing.close.find((c) => c.id === companyId);
      if (!company) return;
      remove(id);
      add({ kind: "actions", question: card.question, actions: [followup_for(card.missing, company)], ctx: card.ctx });
    },

    async actions(id, outcome) {
      const card = messages.find((m) => m.id === id);
      if (card?.kind !== "actions") return;
      remove(id);
      if (outcome.kind === "done") add({ kind: "notice", text: done_notice(outcome.text) });
      else if (outcome.kind === "cancel") add({ kind: "notice", text: TEXT_ORDERS_CANCELLED });
      else await session.send(card.question, "retry");
    },
  };
  return session;
}

/** The session's messages, re-rendering on every change. */
export function useChatMessages(session: ChatSession): ChatMessage[] {
  return useSyncExternalStore(session.subscribe, session.messages);
}
