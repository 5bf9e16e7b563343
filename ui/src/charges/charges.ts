// The Cobrança screen's logic: the queue's period and groups, the tone a receivable opens in, the
// three messages and the e-mail subject, the lines that name a receivable, and the month calendar.
// Every function takes today as `AAAA-MM-DD`; days count at 12:00 local time (kit/days).
import { day_add, day_date, day_distance, day_short, month_first, month_last, month_name, month_shift as day_month_shift } from "../kit/days";
import { money_text } from "../kit/format";

export { day_distance };

export interface ChargeItem {
  txId: number;
  description: string;
  amount: number;
  due: string;
  paidAt: string | null;
  installmentId: number | null;
  n: number | null;
  of: number | null;
  documentId: number | null;
  docKind: string | null;
  docNumber: number | null;
  docTitle: string | null;
  companyId: number | null;
  client: string;
  contact: string;
  phone: string;
  email: string;
  receiptId: number | null;
  charges: number;
  lastAt: string | null;
  lastChannel: string | null;
  lastTone: string | null;
}

export interface ChargeEvent {
  id: number;
  tone: string;
  channel: string;
  message: string;
  at: string;
}

/** The scope's document brand; only its name and Pix key are read here. */
export interface Brand {
  name?: unknown;
  pix?: unknown;
}

export type Tone = "lembrete" | "venceu" | "segunda";
export type View = "fila" | "calendario";

export const TONES: Tone[] = ["lembrete", "venceu", "segunda"];
export const TONE_LABEL: Record<string, string> = { lembrete: "Lembrete", venceu: "Venceu", segunda: "2ª cobrança" };
export const CHANNEL_LABEL: Record<string, string> = {
  whatsapp: "WhatsApp",
  email: "e-mail",
  copiado: "texto copiado",
  manual: "marcado à mão",
};

const WEEKDAYS = ["dom", "seg", "ter", "qua", "qui", "sex", "sáb"];
export const WEEK_HEADS = ["SEG", "TER", "QUA", "QUI", "SEX", "SÁB", "DOM"];

// --- days and counts ---

export function weekday_short(day: string): string {
  return WEEKDAYS[day_date(day).getDay()];
}

/** "qui, 12/03" */
export function weekday_day(day: string): string {
  return `${weekday_short(day)}, ${day_short(day)}`;
}

/** "1 parcela", "3 parcelas". */
export function count_text(n: number, one: string, many: string): string {
  return `${n} ${n === 1 ? one : many}`;
}

// --- the queue ---

/** From the first of today's month to the later of today + 7 days and the month's last day. */
export function queue_period(today: string): { from: string; to: string } {
  const from = month_first(day_date(today));
  const last = month_last(day_date(today));
  const week = day_add(today, 7);
  return { from, to: week > last ? week : last };
}

export interface Groups {
  paid: ChargeItem[];
  overdue: ChargeItem[];
  week: ChargeItem[];
  later: ChargeItem[];
}

/** Each item into the first group that fits; the paid group keeps what was paid this month. */
export function queue_groups(list: ChargeItem[], today: string): Groups {
  const g: Groups = { paid: [], overdue: [], week: [], later: [] };
  const week_end = day_add(today, 7);
  for (const i of list) {
    if (i.paidAt !== null) g.paid.push(i);
    else if (i.due < today) g.overdue.push(i);
    else if (i.due <= week_end) g.week.push(i);
    else g.later.push(i);
  }
  const first = month_first(day_date(today));
  g.paid = g.paid.filter((i) => (i.paidAt ?? "") >= first);
  return g;
}

export const sum = (items: ChargeItem[]) => items.reduce((s, i) => s + i.amount, 0);

export interface QueueCard {
  title: string;
  value: string;
  hint: string;
  tone: "error" | "warn" | "ok" | "muted";
}

export function queue_cards(g: Groups, today: string): QueueCard[] {
  const oldest = g.overdue[0];
  return [
    {
      title: "Atrasado",
      value: money_text(sum(g.overdue)),
      hint: oldest
        ? `${count_text(g.overdue.length, "parcela", "parcelas")} · a mais antiga há ${count_text(day_distance(oldest.due, today), "dia", "dias")}`
        : "Nada atrasado",
      tone: g.overdue.length ? "error" : "muted",
    },
    {
      title: "Vence nos próximos 7 dias",
      value: money_text(sum(g.week)),
      hint: count_text(g.week.length, "parcela", "parcelas"),
      tone: g.week.length ? "warn" : "muted",
    },
    {
      title: `Recebido em ${month_name(today)}`,
      value: money_text(sum(g.paid)),
      hint: count_text(g.paid.length, "parcela", "parcelas"),
      tone: g.paid.length ? "ok" : "muted",
    },
  ];
}

/** "Depois: 2 parcelas até 01/04, R$ 300,00 · ver" */
export function later_text(later: ChargeItem[], period_end: string, open: boolean): string {
  return `Depois: ${count_text(later.length, "parcela", "parcelas")} até ${day_short(period_end)}, ${money_text(sum(later))} · ${open ? "esconder" : "ver"}`;
}

/** The card's line of charges: "2 cobranças · a última em 05/03 por WhatsApp", or null for none. */
export function charges_line(i: ChargeItem): string | null {
  if (i.charges === 0 || i.lastAt === null) return null;
  return `${count_text(i.charges, "cobrança", "cobranças")} · a última em ${day_short(i.lastAt)} por ${CHANNEL_LABEL[i.lastChannel ?? ""] ?? i.lastChannel}`;
}

/** The day part of a compact line: "pago 05/03", "hoje" or "qui, 12/03". */
export function compact_when(i: ChargeItem, today: string): string {
  if (i.paidAt !== null) return `pago ${day_short(i.paidAt)}`;
  if (i.due === today) return "hoje";
  return weekday_day(i.due);
}

/** The client, else the description. */
export function item_title(i: ChargeItem): string {
  return i.client !== "" ? i.client : i.description;
}

// --- naming a receivable ---

export function origin_line(i: ChargeItem): string {
  if (i.n !== null && i.of !== null && i.docKind !== null) {
    const part = i.of === 1 ? "Parcela única" : `Parcela ${i.n} de ${i.of}`;
    const kind = i.docKind === "contrato" ? "Contrato" : "Proposta";
    return `${part} · ${kind} nº ${String(i.docNumber ?? 0).padStart(4, "0")}`;
  }
  if (i.client !== "") return `${i.description} · Finanças`;
  return "Lançamento de Finanças";
}

export function name_line(i: ChargeItem): string {
  const parts = [i.contact.trim(), i.client.trim()].filter((p) => p !== "");
  return parts.length ? parts.join(" · ") : i.description;
}

/** The panel's state: "paga em 05/03", "venceu há 3 dias", "vence hoje", "vence qui, 12/03". */
export function state_text(i: ChargeItem, today: string): { text: string; late: boolean } {
  if (i.paidAt !== null) return { text: `paga em ${day_short(i.paidAt)}`, late: false };
  if (i.due < today) return { text: `venceu há ${count_text(day_distance(i.due, today), "dia", "dias")}`, late: true };
  if (i.due === today) return { text: "vence hoje", late: false };
  return { text: `vence ${weekday_day(i.due)}`, late: false };
}

// --- the message ---

/** Lembrete before or on the due day; later the second charge from day 7 or after a "Venceu". */
export function tone_initial(i: ChargeItem, today: string): Tone {
  if (i.due >= today) return "lembrete";
  if (day_distance(i.due, today) >= 7 || i.lastTone === "venceu" || i.lastTone === "segunda") return "segunda";
  return "venceu";
}

/** The first word of the contact, else of the client; empty when both are empty. */
export function greet_name(i: ChargeItem): string {
  const from = i.contact.trim() !== "" ? i.contact.trim() : i.client.trim();
  return from === "" ? "" : from.split(/\s+/u)[0];
}

export function what_charged(i: ChargeItem): string {
  if (i.n !== null && i.of !== null && i.docTitle !== null) {
    return i.of > 1 ? `a parcela ${i.n} de ${i.of} de "${i.docTitle}"` : `o pagamento de "${i.docTitle}"`;
  }
  return `"${i.description}"`;
}

/** "a parcela…" → "da parcela…", "o pagamento…" → "do pagamento…", anything else "de …". */
export function with_preposition(what: string): string {
  if (what.startsWith("a ")) return `da ${what.slice(2)}`;
  if (what.startsWith("o ")) return `do ${what.slice(2)}`;
  return `de ${what}`;
}

export function due_word(due: string, today: string): string {
  const d = day_distance(today, due);
  if (d <= 0) return "hoje";
  if (d === 1) return "amanhã";
  return weekday_day(due);
}

const text_of = (v: unknown) => (typeof v === "string" ? v.trim() : "");
export const brand_pix = (b: Brand | null) => text_of(b?.pix);
export const brand_name = (b: Brand | null) => text_of(b?.name);

export function message_text(i: ChargeItem, tone: Tone, brand: Brand | null, pix_on: boolean, today: string): string {
  const name = greet_name(i);
  const greet = name ? `Oi, ${name}! Tudo bem?` : "Oi! Tudo bem?";
  const what = what_charged(i);
  const amount = money_text(i.amount);
  let body: string;
  if (tone === "lembrete") {
    body = `${greet} Passando para lembrar que ${what} (${amount}) vence ${due_word(i.due, today)}.`;
  } else if (tone === "venceu") {
    const upper = what.charAt(0).toUpperCase() + what.slice(1);
    body =
      `${greet} ${upper} (${amount}) venceu em ${day_short(i.due)} e ainda não encontrei o pagamento por aqui.\n\n` +
      "Se já pagou, me manda o comprovante que eu dou baixa. Se precisar de mais uns dias, sem problema, só me avisa.";
  } else {
    body =
      `${name ? `Oi, ${name}.` : "Oi."} Voltando ao assunto ${with_preposition(what)} (${amount}), em aberto desde ${day_short(i.due)}. ` +
      `Consegue pagar até ${weekday_day(day_add(today, 3))}? Se for melhor outra data, me diz qual que eu anoto aqui.`;
  }
  const pix = brand_pix(brand);
  const pix_block = pix_on && pix !== "" ? `\n\nPix: ${pix}` : "";
  const signature = brand_name(brand);
  return `${body}${pix_block}\n\nObrigado!${signature ? `\n${signature}` : ""}`;
}

export function email_subject(i: ChargeItem, tone: Tone): string {
  const label = tone === "lembrete" ? "Lembrete de vencimento" : "Pagamento em aberto";
  let title = i.description;
  if (i.docTitle !== null) {
    title = i.n !== null && i.of !== null && i.of > 1 ? `Parcela ${i.n}/${i.of} · ${i.docTitle}` : i.docTitle;
  }
  return `${label}: ${title} (${money_text(i.amount)})`;
}

// --- the calendar ---

/** The month before or after, counted from 0 ("Mês anterior" from January is December). */
export function month_shift(m: { year: number; month: number }, n: number): { year: number; month: number } {
  const first = day_month_shift(`${String(m.year).padStart(4, "0")}-${String(m.month + 1).padStart(2, "0")}-01`, n);
  return { year: Number(first.slice(0, 4)), month: Number(first.slice(5, 7)) - 1 };
}

export interface MonthTotals {
  expected: number;
  received: number;
  late: number;
}

export function month_totals(list: ChargeItem[], from: string, to: string, today: string): MonthTotals {
  const within = (d: string | null) => d !== null && d >= from && d <= to;
  let expected = 0,
    received = 0,
    late = 0;
  for (const i of list) {
    if (within(i.due)) expected += i.amount;
    if (within(i.paidAt)) received += i.amount;
    if (within(i.due) && i.paidAt === null && i.due < today) late += i.amount;
  }
  return { expected, received, late };
}

export function totals_text(t: MonthTotals): string {
  return `Previsto ${money_text(t.expected)} · recebido ${money_text(t.received)} · atrasado ${money_text(t.late)}`;
}

/** The band of open receivables due before the month, or null when there are none. */
export function before_band(period: ChargeItem[], month_from: string): { text: string; first: ChargeItem } | null {
  const open = period.filter((i) => i.paidAt === null && i.due < month_from);
  if (open.length === 0) return null;
  const shown = open
    .slice(0, 3)
    .map((i) => `${item_title(i)} (${money_text(i.amount)}, ${day_short(i.due)})`)
    .join(", ");
  const more = open.length > 3 ? ` e mais ${open.length - 3}` : "";
  return { text: `Antes deste mês ainda falta: ${shown}${more}.`, first: open[0] };
}

/** Whole weeks from the Monday on or before the 1st through the month's last day; null outside it. */
export function calendar_weeks(year: number, month: number): (string | null)[][] {
  const first = new Date(year, month, 1, 12);
  const from = month_first(first);
  const to = month_last(first);
  let day = day_add(from, -((first.getDay() + 6) % 7));
  const weeks: (string | null)[][] = [];
  while (day <= to) {
    const week: (string | null)[] = [];
    for (let k = 0; k < 7; ++k, day = day_add(day, 1)) week.push(day >= from && day <= to ? day : null);
    weeks.push(week);
  }
  return weeks;
}

/** Items by the day they show on: the paid day when it is in the month, else the due day. */
export function calendar_days(list: ChargeItem[], from: string, to: string): Map<string, ChargeItem[]> {
  const out = new Map<string, ChargeItem[]>();
  for (const i of list) {
    const day = i.paidAt !== null && i.paidAt >= from && i.paidAt <= to ? i.paidAt : i.due;
    const at = out.get(day);
    if (at) at.push(i);
    else out.set(day, [i]);
  }
  return out;
}

/** "R$ 1.500" for R$ 1.500,00; other cents stay. */
export function amount_short(cents: number): string {
  const t = money_text(cents);
  return t.endsWith(",00") ? t.slice(0, -3) : t;
}

export type DayTone = "paid" | "late" | "open";
export function day_tone(i: ChargeItem, today: string): DayTone {
  if (i.paidAt !== null) return "paid";
  return i.due < today ? "late" : "open";
}
