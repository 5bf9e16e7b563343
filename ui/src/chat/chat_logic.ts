// The chat's decisions as plain functions: what a message is, when the input may send, which
// exchanges go along as history, how an answer's citations become buttons, and the texts of the
// consent card.
import type { ClientMissing } from "./actions/parse";
import { AI_PROVIDERS } from "../settings/ai_logic";

/** One passage found in the notes, numbered from 1 as the answer cites it. */
export interface ChunkHit {
  n: number;
  chunk_id: number;
  path: string;
  title: string;
  heading: string | null;
  text: string;
}

/** The AI that answers one question. */
export interface AiChoice {
  kind: "local" | "external";
  id: string;
  model: string;
}

/** What `chat_prepare` answers: the passages, and the AI or why there is none. */
export interface ChatPrepared {
  sources: ChunkHit[];
  provider: AiChoice | null;
  providerError: string | null;
}

/** An earlier question and the answer given to it. */
export type HistoryPair = [string, string];

export type ChatMode = "auto" | "ask" | "retry";

/** One item of the conversation; `id` only grows. */
export type ChatMessage =
  | { id: number; kind: "user"; text: string }
  | { id: number; kind: "thinking"; text: string }
  | { id: number; kind: "consent"; question: string; prep: ChatPrepared }
  // `settings`: the notice says no AI can answer, and offers the way to choose one.
  | { id: number; kind: "notice"; text: string; sources?: ChunkHit[]; settings?: true }
  | { id: number; kind: "answer"; text: string; sources: ChunkHit[]; provider: AiChoice }
  // Proposed orders waiting for confirmation; their parser and card arrive with the chat's orders.
  | { id: number; kind: "actions"; question: string; actions: unknown[]; ctx: unknown }
  // A follow-up order naming a client the CRM does not have, with the close names to pick from.
  | { id: number; kind: "client"; question: string; missing: ClientMissing; ctx: unknown };

/** The user's answer on the consent card. */
export type ConsentChoice = "send" | "question" | "cancel";

export const HISTORY_KEPT = 6;

export const TEXT_SEARCHING = "Procurando nas suas notas…";
export const TEXT_THINKING_LOCAL = "Pensando no seu computador… (modelos locais podem levar um minuto)";
export const TEXT_THINKING = "Pensando…";
export const TEXT_NO_AI = "Nenhuma IA configurada.";
export const TEXT_CANCELLED = "Envio cancelado. Nada saiu do computador.";

/** The history after one more exchange: the last six pairs, oldest first. */
export function history_push(history: HistoryPair[], question: string, answer: string): HistoryPair[] {
  return [...history, [question, answer] as HistoryPair].slice(-HISTORY_KEPT);
}

/** What the chat says of a follow-up whose client it did not find. */
export function client_missing_text(m: ClientMissing): string {
  const said = `Não achei "${m.typed}" entre os clientes do CRM.`;
  return m.close.length > 0 ? `${said} Era um destes?` : `${said} Confira o nome ou cadastre o cliente em CRM e Funil.`;
}

/** Why the input cannot send what it holds now, or null when nothing stands in the way. */
export function send_refusal(input: string, messages: ChatMessage[]): string | null {
  if (input.trim() === "") return null;
  if (messages.some((m) => m.kind === "actions")) return "Confirme ou cancele o cartão acima antes de mandar outra mensagem.";
  if (messages.some((m) => m.kind === "consent")) return "Responda ao aviso acima (Enviar ou Cancelar) antes de mandar outra mensagem.";
  if (messages.some((m) => m.kind === "thinking")) return "Espere esta resposta terminar para mandar outra mensagem.";
  return null;
}

/** The text the input would send, or null while it may not: blank, or the chat waits on something. */
export function send_text(input: string, messages: ChatMessage[]): string | null {
  const text = input.trim();
  if (text === "") return null;
  if (messages.some((m) => m.kind === "thinking" || m.kind === "consent" || m.kind === "actions")) return null;
  return text;
}

/** The waiting text while an AI writes the answer. */
export function thinking_text(provider: AiChoice): string {
  return provider.kind === "local" ? TEXT_THINKING_LOCAL : TEXT_THINKING;
}

/** The notice when no AI can answer. */
export function no_provider_text(prep: ChatPrepared): string {
  return prep.providerError ?? TEXT_NO_AI;
}

/** Whether the question must wait for the user's consent before it leaves the computer. */
export function consent_needed(provider: AiChoice, remembered: boolean): boolean {
  return provider.kind === "external" && !remembered;
}

/** The provider's name as the consent card shows it; an unknown id is shown as it is. */
export function provider_name(id: string): string {
  return AI_PROVIDERS.find((p) => p.id === id)?.name ?? id;
}

/** The consent card's sentence and whether it offers "Só a pergunta". */
export function consent_texts(prep: ChatPrepared): { to: string; what: string; questionOnly: boolean } {
  const p = prep.provider;
  const to = p ? `Para ${provider_name(p.id)} (${p.model}): a pergunta e ` : "";
  const n = prep.sources.length;
  return {
    to,
    what: n > 0 ? `${n} trecho(s) destas notas:` : "nenhuma nota (nada relevante encontrado).",
    questionOnly: n > 0,
  };
}

/** A passage as the consent card lists it: the path and, when present, " › " and the heading. */
export function source_place(s: ChunkHit): string {
  return s.heading ? `${s.path} › ${s.heading}` : s.path;
}

/** A passage as the sources lists show it: the title and a heading that differs from it. */
export function source_label(s: ChunkHit): string {
  return s.heading && s.heading !== s.title ? `${s.title} · ${s.heading}` : s.title;
}

/** The line under an answer naming the AI that wrote it. */
export function provider_line(p: AiChoice): string {
  return `${p.kind === "local" ? "Local" : "Externo"} · ${p.model}`;
}

/** The Conhecimento route that opens a note. */
export function source_route(path: string): string {
  return `/cerebro?nota=${encodeURIComponent(path)}`;
}

export type AnswerPiece = { kind: "text"; text: string } | { kind: "cite"; source: ChunkHit };

export interface AnswerParagraph {
  inference: boolean;
  pieces: AnswerPiece[];
}

const INFERENCE = /^\s*(\*\*)?infer[eê]ncia/iu;

/**
 * The answer cut into paragraphs at runs of line feeds. A paragraph that opens with
 * "inferência" is the answer's own deduction. "[n]" of a source that was sent becomes a citation;
 * everything else is text without "**".
 */
export function answer_paragraphs(text: string, sources: ChunkHit[]): AnswerParagraph[] {
  const byN = new Map(sources.map((s) => [s.n, s]));
  return text
    .split(/\n+/)
    .filter((p) => p.trim() !== "")
    .map((p) => {
      const pieces: AnswerPiece[] = [];
      let plain = "";
      let at = 0;
      for (const m of p.matchAll(/\[(\d+)\]/g)) {
        const source = byN.get(Number(m[1]));
        if (!source) continue;
        plain += p.slice(at, m.index);
        if (plain !== "") pieces.push({ kind: "text", text: plain.replaceAll("**", "") });
        plain = "";
        pieces.push({ kind: "cite", source });
        at = m.index + m[0].length;
      }
      plain += p.slice(at);
      if (plain !== "") pieces.push({ kind: "text", text: plain.replaceAll("**", "") });
      return { inference: INFERENCE.test(p), pieces: pieces.filter((x) => x.kind === "cite" || x.text !== "") };
    });
}
