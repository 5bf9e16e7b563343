// The confirmation card's decisions: its label, the main button's text and count, the typed money
// of its forms, and the message a finished run reports.
import { KIND_LABELS, type ChatAction, type ChatContext } from "./parse";

export function card_label(actions: readonly ChatAction[], ctx: ChatContext): string {
  if (actions.length > 1) return `${actions.length} ações`;
  const a = actions[0];
  if (a.kind === "sprint") return `Sprint · ${ctx.projects.find((p) => p.id === a.projectId)?.name ?? ""}`;
  return `${KIND_LABELS[a.kind]} · confira`;
}

/** What the main button would do: ticked actions, or for a sprint itself, its ticked items and the review. */
export function card_count(actions: readonly ChatAction[], ticks: readonly boolean[]): number {
  const a = actions[0];
  if (actions.length === 1 && a.kind === "sprint") return 1 + a.items.filter((i) => i.checked).length + (a.review ? 1 : 0);
  return ticks.filter(Boolean).length;
}

export function card_button(actions: readonly ChatAction[], count: number, working: boolean, compact = false): string {
  let text: string;
  if (working) text = "Fazendo…";
  else if (actions.length > 1 || actions[0].kind === "sprint") text = count === 1 ? "Fazer a marcada" : `Fazer as ${count} marcadas`;
  else if (actions[0].kind === "tx") text = "Lançar";
  else if (actions[0].kind === "move") text = "Mover";
  else text = "Criar";
  return compact && !working ? `${text} · Enter` : text;
}

/** Money as the form shows it: two decimals and a decimal comma. */
export function cents_field(cents: number): string {
  return (cents / 100).toFixed(2).replace(".", ",");
}

/** Money as typed in a form: dots dropped, comma as the decimal point; unreadable gives 0. */
export function cents_typed(text: string): number {
  const n = Number(text.replace(/\./g, "").replace(",", ".").trim());
  return Number.isFinite(n) && text.trim() !== "" ? Math.round(n * 100) : 0;
}

export function done_message(texts: readonly string[]): string {
  return texts.length === 1 ? `Feito: ${texts[0]}.` : `Feito: ${texts.length} ações.`;
}
