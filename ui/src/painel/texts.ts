// What the business panel writes about its figures: the cards, the chart's texts, the client
// table's cells and the copied summary. Every text names the period the figures were computed for.
import { day_short } from "../kit/days";
import { money_text, money_whole_text } from "../kit/format";
import {
  type BusinessFigures,
  type ClientFigures,
  client_name,
  figures_in_current_month,
  oldest_overdue_days,
  panel_period_label,
  paying_clients,
} from "./panel";

export type Tone = "plain" | "ok" | "error" | "amber";

export interface Card {
  title: string;
  value: string;
  hint: string;
  tone: Tone;
}

export const pct_text = (fraction: number) => `${Math.round(fraction * 100)}%`;

const one_decimal = new Intl.NumberFormat("pt-BR", { maximumFractionDigits: 1 });
/** A fraction as a percentage with at most one decimal: "33,3%". */
export const pct1_text = (fraction: number) => `${one_decimal.format(fraction * 100)}%`;

const plural = (n: number, one: string, many: string) => `${n}${n === 1 ? one : many}`;
const days_text = (n: number) => plural(n, " dia", " dias");

/** "dd/mm", or "—" for an empty date. */
export const date_text = (day: string) => (day === "" ? "—" : day_short(day));

export const figures_label = (f: BusinessFigures) => panel_period_label(f.kind, f.anchor);

/** The overview's five cards. */
export function panel_cards(f: BusinessFigures): Card[] {
  const current = figures_in_current_month(f);
  const compare = f.kind === "mes" ? "o mês anterior" : "o período anterior";
  let got_hint: string;
  let got_tone: Tone = "plain";
  if (current) got_hint = `em andamento · ${compare}: ${money_text(f.prevGot)}`;
  else if (f.prevGot === 0) got_hint = `sem receita ${f.kind === "mes" ? "no mês anterior" : "no período anterior"} para comparar`;
  else {
    const rise = f.got >= f.prevGot;
    got_hint = `${rise ? "+" : "\u2212"}${pct_text(Math.abs(f.got - f.prevGot) / f.prevGot)} sobre ${compare}`;
    got_tone = rise ? "ok" : "error";
  }
  const n_over = f.overdue.length;
  const over_hint =
    n_over === 0 ? "nada atrasado" : `${n_over === 1 ? "1 parcela, vencida" : `${n_over} parcelas, a mais velha vencida`} há ${days_text(oldest_overdue_days(f))}`;
  return [
    { title: `Entrou · ${figures_label(f)}`, value: money_text(f.got), hint: got_hint, tone: got_tone },
    {
      title: current ? "Ainda a receber no período" : "Previsto e não recebido",
      value: money_text(f.expected),
      hint: f.expected > 0 ? "previsto, ainda no prazo" : "nada previsto no prazo",
      tone: "plain",
    },
    {
      title: "Ticket médio",
      value: f.ticket === null ? "—" : money_text(f.ticket),
      hint: f.payments > 0 ? `${plural(f.payments, " pagamento", " pagamentos")} no período` : "sem pagamentos no período",
      tone: "plain",
    },
    {
      title: "Conversão do funil",
      value: f.conversion === null ? "—" : pct1_text(f.conversion),
      hint: f.entered > 0 ? `${plural(f.won, " ganha", " ganhas")} de ${f.entered} em 90 dias` : "nenhuma oportunidade nova em 90 dias",
      tone: "plain",
    },
    { title: "Atrasadas", value: money_text(f.overdueTotal), hint: over_hint, tone: n_over > 0 ? "error" : "plain" },
  ];
}

/** A chart column's tooltip. */
export function series_tooltip(m: BusinessFigures["series"][number]): string {
  const base = `${m.name}: ${money_text(m.got)} recebido`;
  return m.expected > 0 ? `${base} · ${money_text(m.expected)} previsto` : base;
}

export function series_aria(f: BusinessFigures): string {
  return `Receita recebida nos últimos 12 meses: ${f.series.map((m) => `${m.name} ${money_whole_text(m.got)}`).join(", ")}`;
}

/** The largest received plus expected month, at least one cent. */
export const series_largest = (f: BusinessFigures) => Math.max(1, ...f.series.map((m) => m.got + m.expected));

export interface ClientBar {
  name: string;
  revenue: number;
  share: number;
  /** Bar length as a fraction of the full width. */
  width: number;
  others: boolean;
}

/** The overview's client bars: the first five that paid, then "Outros" for the rest. */
export function client_bars(f: BusinessFigures): ClientBar[] {
  const paid = f.clients.filter((c) => c.revenue12 > 0);
  if (paid.length === 0) return [];
  const top = paid[0].revenue12;
  const bars: ClientBar[] = paid.slice(0, 5).map((c) => ({ name: c.name, revenue: c.revenue12, share: c.share, width: Math.max(0.02, c.revenue12 / top), others: false }));
  const rest = paid.slice(5);
  if (rest.length > 0) {
    const sum = rest.reduce((s, c) => s + c.revenue12, 0);
    bars.push({ name: `Outros ${rest.length}`, revenue: sum, share: f.total12 > 0 ? sum / f.total12 : 0, width: Math.min(1, Math.max(0.02, sum / top)), others: true });
  }
  return bars;
}

/** The amber concentration warning of the overview, or null. */
export function concentration_warning(f: BusinessFigures): string | null {
  return f.top2Share >= 0.4 && paying_clients(f) > 2 ? `${pct_text(f.top2Share)} da receita vem de 2 clientes: perder um deles pesa.` : null;
}

export function lost_line(f: BusinessFigures): string | null {
  if (f.lost === 0) return null;
  const base = plural(f.lost, " perdida", " perdidas");
  return f.lostReason === null ? base : `${base} · motivo mais comum: ${f.lostReason}`;
}

/** The height of a funnel block in pixels. */
export const funnel_block_height = (count: number, first: number) => 26 + 50 * (count / Math.max(1, first));

export function overdue_line(t: { due: string; notes: string }, today: string, days: (a: string, b: string) => number | null): string {
  const base = `venceu há ${days_text(days(t.due, today) ?? 0)}`;
  return t.notes ? `${base} · ${t.notes}` : base;
}

/** The client view's three cards. */
export function client_cards(f: BusinessFigures): Card[] {
  const paying = paying_clients(f);
  const measured = paying > 2;
  const high = f.top2Share >= 0.4;
  return [
    measured
      ? {
          title: "Concentração",
          value: `${pct_text(f.top2Share)} em 2 clientes`,
          hint: high ? "acima de 40%: perder um deles pesa" : "receita bem distribuída",
          tone: high ? "amber" : "plain",
        }
      : { title: "Concentração", value: "—", hint: "poucos clientes pagantes para medir", tone: "plain" },
    { title: "Clientes que pagaram em 12 meses", value: String(paying), hint: "pelo nome na receita", tone: "plain" },
    {
      title: "Sem pagar há mais de 90 dias",
      value: String(f.stale.length),
      hint: f.stale.length === 0 ? "todos pagaram nos últimos 90 dias" : f.stale.slice(0, 2).map((c) => `${c.name}, desde ${date_text(c.last)}`).join(" · "),
      tone: "plain",
    },
  ];
}

/** Minutes as hours with one decimal: 90 → "1,5h", 120 → "2h"; "—" for none. */
export function hours_cell(minutes: number): string {
  if (minutes === 0) return "—";
  return `${String(Math.round(minutes / 6) / 10).replace(".", ",")}h`;
}

export const period_word = (f: BusinessFigures) => (f.kind === "mes" ? "no mês" : "no período");

export interface ClientRowCells {
  name: string;
  revenue: string;
  share: string;
  ticket: string;
  last: string;
  lastStale: boolean;
  hours: string;
  perHour: string;
  overdue: string;
}

export function client_cells(c: ClientFigures, today: string, days: (a: string, b: string) => number | null): ClientRowCells {
  return {
    name: c.name,
    revenue: c.revenue12 === 0 ? "—" : money_whole_text(c.revenue12),
    share: c.revenue12 === 0 ? "—" : pct_text(c.share),
    ticket: c.payments === 0 ? "—" : money_whole_text(c.ticket),
    last: date_text(c.last),
    lastStale: c.last !== "" && (days(c.last, today) ?? 0) > 90,
    hours: hours_cell(c.minutes),
    perHour: c.perHour === null ? "—" : money_whole_text(c.perHour),
    overdue: c.overdue === 0 ? "—" : money_whole_text(c.overdue),
  };
}

export interface FooterCells {
  total: string;
  ticket: string;
  hours: string;
  perHour: string;
  overdue: string;
}

export function client_footer(f: BusinessFigures): FooterCells {
  const pays = f.clients.reduce((s, c) => s + c.payments, 0);
  const mins = f.clients.reduce((s, c) => s + c.minutes, 0);
  return {
    total: money_whole_text(f.total12),
    ticket: pays === 0 ? "—" : money_whole_text(Math.round(f.total12 / pays)),
    hours: mins === 0 ? "—" : `${Math.round(mins / 60)}h`,
    perHour: f.perHour === null ? "—" : money_whole_text(f.perHour),
    overdue: f.overdueTotal === 0 ? "—" : money_whole_text(f.overdueTotal),
  };
}

/** The plain-text summary of the period, as copied. */
export function panel_summary(f: BusinessFigures, scope_name: string): string {
  const r = money_whole_text;
  const lines: string[] = [`${scope_name} · ${figures_label(f)}`, ""];

  if (f.got > 0) {
    const others = f.series.slice(0, -1);
    const best = f.kind === "mes" && others.every((m) => m.got < f.got);
    let line = `${best ? "O melhor mês dos últimos 12: " : ""}${r(f.got)} entraram`;
    if (f.prevGot > 0) {
      const rise = f.got >= f.prevGot;
      line += `, ${pct_text(Math.abs(f.got - f.prevGot) / f.prevGot)} ${rise ? "a mais" : "a menos"} que no ${f.kind === "mes" ? "mês" : "período"} anterior`;
    }
    lines.push(`${line}.`);
  } else lines.push("Nada entrou neste período.");

  if (f.payments > 0) {
    let line = `Quem pagou: ${plural(f.payments, " pagamento", " pagamentos")}, ticket médio de ${r(f.ticket ?? 0)}.`;
    let top: ClientFigures | null = null;
    for (const c of f.clients) if (top === null || c.periodRevenue > top.periodRevenue) top = c;
    if (top && top.periodRevenue > 0) line += ` O maior foi ${top.name} (${r(top.periodRevenue)}).`;
    if (f.top2Share >= 0.4 && paying_clients(f) > 2)
      line += ` Nos últimos 12 meses, ${f.clients[0].name} e ${f.clients[1].name} somam ${pct_text(f.top2Share)} da receita.`;
    lines.push(line);
  }

  if (f.entered > 0) {
    let line = `Funil: em 90 dias, ${f.entered === 1 ? "1 oportunidade entrou" : `${f.entered} oportunidades entraram`} e ${
      f.won === 1 ? "1 virou cliente" : `${f.won} viraram clientes`
    } (${pct_text(f.conversion ?? 0)}).`;
    if (f.leak) line += ` O maior vazamento foi entre ${f.leak.from} e ${f.leak.to}: ${f.leak.stopped} de ${f.leak.of} pararam ali.`;
    if (f.lostReason !== null) line += ` Motivo de perda mais comum: ${f.lostReason}.`;
    lines.push(line);
  }

  if (f.overdueTotal > 0) {
    const n = f.overdue.length;
    const what = n === 1 ? `1 parcela atrasada de ${r(f.overdueTotal)}` : `${n} parcelas atrasadas somam ${r(f.overdueTotal)}`;
    lines.push(`A cobrar: ${what}; ${n === 1 ? "venceu" : "a mais antiga venceu"} há ${days_text(oldest_overdue_days(f))}, de ${client_name(f.overdue[0].description)}.`);
  }

  if (f.expected > 0) lines.push(`A receber no período: ${r(f.expected)}.`);

  if (f.minutes > 0) {
    let line = `Tempo: ${Math.round(f.minutes / 60)} h registradas`;
    if (f.perHour !== null && f.perHour > 0) line += `, ${r(f.perHour)} por hora em média`;
    line += ".";
    const rated = f.clients.filter((c) => c.perHour !== null);
    if (rated.length > 1) {
      let low = rated[0];
      for (const c of rated) if ((c.perHour ?? 0) < (low.perHour ?? 0)) low = c;
      line += ` ${low.name} rendeu ${r(low.perHour ?? 0)} por hora, o menor valor entre os clientes.`;
    }
    lines.push(line);
  }

  lines.push("", "Gerado pelo Quorvelle, a partir de Finanças, CRM e Horas.");
  return lines.join("\n");
}
