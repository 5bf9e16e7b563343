// What the home's header shows: greeting, date, the summary card's figures, and the quick ask's
// keys, parse scheduling and status line.
import type { ChatAction, ChatContext } from "../chat/actions/parse";
import { month_first, month_last } from "../kit/days";

/** "Bom dia" before noon, "Boa tarde" before six, "Boa noite" after; the name when there is one. */
export function greeting_text(now: Date, name: unknown): string {
  const h = now.getHours();
  const hello = h < 12 ? "Bom dia" : h < 18 ? "Boa tarde" : "Boa noite";
  const n = typeof name === "string" ? name.trim() : "";
  return n === "" ? hello : `${hello}, ${n}`;
}

/** "Terça-feira, 15 de dezembro". */
export function today_long(now: Date): string {
  const t = now.toLocaleDateString("pt-BR", { weekday: "long", day: "2-digit", month: "long" });
  return t.charAt(0).toLocaleUpperCase("pt-BR") + t.slice(1);
}

const text = (v: unknown) => (typeof v === "string" ? v : "");

/** The AI row: the local model unless the mode is external, else the external provider. */
export function ai_row(settings: Record<string, unknown>): string | null {
  const mode = text(settings["ai.mode"]) || "auto";
  const local = text(settings["ai.localModel"]);
  const external = text(settings["ai.externalModel"]);
  if (mode !== "external" && local !== "") return `Local · ${local}`;
  if (mode !== "local" && external !== "") return `Externo · ${text(settings["ai.provider"])}`;
  return null;
}

const rows = (v: unknown): Array<Record<string, unknown>> =>
  Array.isArray(v) ? v.filter((r) => r !== null && typeof r === "object") : [];
const cents = (v: unknown) => (typeof v === "number" && Number.isFinite(v) ? v : 0);

/** Incoming money not paid yet that falls due this month. */
export function receivable_month(result: unknown, now: Date): number {
  const from = month_first(now);
  const to = month_last(now);
  return rows(result)
    .filter((r) => r.kind === "in" && !r.paidAt && text(r.due) >= from && text(r.due) <= to)
    .reduce((s, r) => s + cents(r.amount), 0);
}

/** The values of the deals neither won nor lost. */
export function pipeline_open(result: unknown): number {
  return rows(result)
    .filter((r) => r.stage !== "ganho" && r.stage !== "perdido")
    .reduce((s, r) => s + cents(r.value), 0);
}

/** Open tasks as the card counts them: at most the 50 asked for. */
export function open_count(result: unknown): number {
  return Math.min(50, rows(result).length);
}

export const ASK_EXAMPLES = [
  "despesa 110 software Figma",
  "follow-up Joana amanhã 9h",
  "2h no projeto Site, ontem",
  "tarefa revisar contrato sexta 10h",
];

export const PARSE_DELAY_MS = 250;
export const DONE_SHOWN_MS = 6000;

/** The status line after the chat's card carried actions out. */
export function done_line(message: string): string {
  return `${message} Está em "Feito pelo Chat", com Desfazer.`;
}

/** What a key in the box does: confirm the card, send to the chat, turn proposals down, or nothing. */
export function ask_key(key: string, shift: boolean, proposing: boolean): "confirm" | "send" | "dismiss" | null {
  if (key === "Enter" && !shift) return proposing ? "confirm" : "send";
  if (key === "Escape" && proposing) return "dismiss";
  return null;
}

type Parse = (text: string, context: ChatContext) => Promise<ChatAction[]>;

/**
 * The parse after a pause in typing: each update cancels the pending one; blank, dismissed or
 * context-less text gives no proposals at once. A late answer of a cancelled parse is dropped.
 */
export function parse_scheduler(parse: Parse, onProposals: (actions: ChatAction[]) => void) {
  let timer: ReturnType<typeof setTimeout> | null = null;
  let turn = 0;
  const cancel = () => {
    turn++;
    if (timer !== null) clearTimeout(timer);
    timer = null;
  };
  return {
    update(typed: string, context: ChatContext | null, dismissed: string) {
      cancel();
      if (context === null || typed.trim() === "" || typed === dismissed) {
        onProposals([]);
        return;
      }
      const mine = turn;
      timer = setTimeout(() => {
        timer = null;
        parse(typed.trim(), { ...context, boards: new Map() }).then(
          (actions) => mine === turn && onProposals(actions),
          () => mine === turn && onProposals([]),
        );
      }, PARSE_DELAY_MS);
    },
    cancel,
  };
}
