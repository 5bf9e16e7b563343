// The revenue summary: where the period's incomes came from, what is still to come, and a text copy.
import { money_text } from "../kit/format";
import { day_add, day_distance, month_range } from "../kit/days";
import { type Tx, day_br, effective_day } from "./ledger";

export type SpanChoice = "mes" | "anterior" | "tres" | "ano" | "datas";

export const SPAN_CHOICES: { id: SpanChoice; label: string }[] = [
  { id: "mes", label: "Mês aberto" },
  { id: "anterior", label: "Mês anterior" },
  { id: "tres", label: "Últimos 3 meses" },
  { id: "ano", label: "Este ano" },
  { id: "datas", label: "Escolher datas" },
];

export interface Span {
  from: string;
  to: string;
}

/** The span of a choice for the month shown (month counted from 0); "datas" keeps the given span. */
export function span_of(choice: SpanChoice, year: number, month: number, custom: Span): Span {
  switch (choice) {
    case "mes":
      return month_range(year, month);
    case "anterior":
      return month_range(month === 0 ? year - 1 : year, (month + 11) % 12);
    case "tres": {
      const start = new Date(Date.UTC(year, month - 2, 1));
      return { from: month_range(start.getUTCFullYear(), start.getUTCMonth()).from, to: month_range(year, month).to };
    }
    case "ano":
      return { from: `${year}-01-01`, to: `${year}-12-31` };
    case "datas":
      return custom;
  }
}

/** The span of the same number of days that ends the day before this one starts. */
export function previous_span(span: Span): Span {
  const days = day_distance(span.from, span.to) + 1;
  const to = day_add(span.from, -1);
  return { from: day_add(to, -(days - 1)), to };
}

export interface RevenueGroup {
  name: string;
  total: number;
  received: number;
  count: number;
  percent: number;
}

export interface RevenueSummary {
  incomes: Tx[];
  received: number;
  toReceive: number;
  toReceiveCount: number;
  late: number;
  lateCount: number;
  total: number;
  receivedPercent: number;
  /** Rounded change against the previous span, or null when nothing was received then. */
  change: number | null;
  byOrigin: RevenueGroup[];
  byCategory: RevenueGroup[];
  byAccount: RevenueGroup[];
  concentration: string | null;
  overdue: Tx[];
}

function groups(list: Tx[], name: (t: Tx) => string, total: number): RevenueGroup[] {
  const map = new Map<string, RevenueGroup>();
  for (const t of list) {
    const n = name(t);
    const g = map.get(n) ?? { name: n, total: 0, received: 0, count: 0, percent: 0 };
    g.total += t.amount;
    if (t.paidAt !== null) g.received += t.amount;
    g.count++;
    map.set(n, g);
  }
  return [...map.values()]
    .map((g) => ({ ...g, percent: total === 0 ? 0 : Math.round((g.total / total) * 100) }))
    .sort((a, b) => b.total - a.total);
}

const within = (t: Tx, s: Span) => effective_day(t) >= s.from && effective_day(t) <= s.to;

/** The summary of the span's incomes out of one list that runs from the previous span's start. */
export function revenue_summary(list: Tx[], span: Span, today: string): RevenueSummary {
  const prev = previous_span(span);
  const incomes = list.filter((t) => t.kind === "in" && within(t, span));
  const before = list.filter((t) => t.kind === "in" && within(t, prev) && t.paidAt !== null).reduce((s, t) => s + t.amount, 0);
  const sum = (l: Tx[]) => l.reduce((s, t) => s + t.amount, 0);
  const paid = incomes.filter((t) => t.paidAt !== null);
  const coming = incomes.filter((t) => t.paidAt === null && t.due >= today);
  const late = incomes.filter((t) => t.paidAt === null && t.due < today);
  const received = sum(paid);
  const total = sum(incomes);
  const byOrigin = groups(incomes, (t) => (t.description.trim() === "" ? "Sem nome" : t.description), total);
  const top = byOrigin[0];
  return {
    incomes,
    received,
    toReceive: sum(coming),
    toReceiveCount: coming.length,
    late: sum(late),
    lateCount: late.length,
    total,
    receivedPercent: total === 0 ? 0 : Math.round((received / total) * 100),
    change: before === 0 ? null : Math.round(((received - before) / before) * 100),
    byOrigin,
    byCategory: groups(incomes, (t) => (t.category === "" ? "Sem categoria" : t.category), total),
    byAccount: groups(paid, (t) => (t.account === "" ? "Sem conta" : t.account), total),
    concentration:
      byOrigin.length > 1 && top.percent >= 50
        ? `${top.name} é ${top.percent}% das receitas do período. Vale ficar de olho na dependência de uma origem só.`
        : null,
    overdue: late,
  };
}

export function change_text(change: number | null): string {
  return change === null ? "sem receitas no período anterior" : `${change >= 0 ? "+" : ""}${change}% sobre o período anterior`;
}

export const span_text = (s: Span) => `${day_br(s.from)} a ${day_br(s.to)}`;

/** The plain-text report that "Copiar como texto" puts on the clipboard. */
export function revenue_text(scope_name: string, span: Span, s: RevenueSummary): string {
  const lines = [`Resumo das receitas · ${scope_name} · ${span_text(span)}`, ""];
  lines.push(`Recebido: ${money_text(s.received)}${s.change === null ? "" : ` (${change_text(s.change)})`}`);
  lines.push(`A receber: ${money_text(s.toReceive)} (${s.toReceiveCount} lançamento(s))`);
  lines.push(`Atrasado: ${money_text(s.late)} (${s.lateCount} lançamento(s))`);
  lines.push(`Total previsto no período: ${money_text(s.total)}`);
  lines.push("", "Por origem:");
  for (const g of s.byOrigin) lines.push(`  ${g.name}: ${money_text(g.total)} (${g.percent}%), recebido ${money_text(g.received)}`);
  lines.push("", "Por categoria:");
  for (const g of s.byCategory) lines.push(`  ${g.name}: ${money_text(g.total)} (${g.percent}%)`);
  if (s.overdue.length > 0) {
    lines.push("", "Atrasados:");
    for (const t of s.overdue) lines.push(`  ${t.description}: ${money_text(t.amount)}, venceu em ${day_br(t.due)}`);
  }
  return lines.join("\n");
}
