// What each home widget shows, as plain functions from a command's result to rows, figures and
// texts, and the call each widget makes. The components only draw these.
import { OPEN_STAGES, stage_label } from "../crm/stages";
import { day_add, day_short, day_today, month_first, month_last, week_monday } from "../kit/days";
import { money_text } from "../kit/format";
import type { IndexState } from "../store/page_store";

/** One line of a widget list: optional left cell, the middle text, an optional right cell. */
export interface Row {
  left?: string;
  middle: string;
  right?: string;
  /** The right cell in the success colour (income). */
  ok?: boolean;
  /** The right cell is an amount: it keeps its whole width where a name would give way. */
  figure?: boolean;
}

export interface Bar {
  label: string;
  count: number;
}

/** A figure with the text beside or under it; `warn` draws the text in the warning colour. */
export interface FigureLine {
  figure: string;
  text: string;
  warn: boolean;
}

/** A command call and the inputs whose change makes the widget load again. */
export interface WidgetCall {
  command: string;
  args: Record<string, unknown>;
  inputs: unknown[];
}

/** Texts a reply may hold in any member; anything else reads as empty or as null. */
const text = (v: unknown): string => (typeof v === "string" ? v : "");
const maybe = (v: unknown): string | null => (typeof v === "string" && v !== "" ? v : null);
const cents = (v: unknown): number => (typeof v === "number" && Number.isFinite(v) ? v : 0);
const list = (v: unknown): Array<Record<string, unknown>> =>
  Array.isArray(v) ? v.filter((r) => r !== null && typeof r === "object") : [];
const task_of = (row: Record<string, unknown>): Record<string, unknown> =>
  row.task !== null && typeof row.task === "object" ? (row.task as Record<string, unknown>) : {};

/** The call of each widget that asks the back end; none for `cerebro` and `atalhos`. */
export function widget_call(id: string, scope: string, now: Date = new Date()): WidgetCall | null {
  const today = day_today(now);
  const month = { scope, from: month_first(now), to: month_last(now) };
  switch (id) {
    case "tarefas":
      return { command: "tasks_open", args: { limit: 8, scope }, inputs: [scope] };
    case "quadro":
      return { command: "tasks_open", args: { limit: 500, scope }, inputs: [scope] };
    case "agenda":
      return { command: "calendar_range", args: { from: today, to: today, scope }, inputs: [scope, today] };
    case "receita":
    case "contas":
      return { command: "finance_list", args: month, inputs: [scope, month.from] };
    case "lancamentos":
      return {
        command: "finance_list",
        args: { scope, from: day_add(today, -45), to: day_add(today, 15) },
        inputs: [scope, today],
      };
    case "cobrancas": {
      const week_end = day_add(today, 7);
      const last = month_last(now);
      return {
        command: "charge_items",
        args: { scope, from: month_first(now), to: week_end > last ? week_end : last },
        inputs: [scope, today],
      };
    }
    case "horas": {
      const monday = week_monday(now);
      return { command: "hours_list", args: { scope, from: monday, to: day_add(monday, 6) }, inputs: [scope, monday] };
    }
    case "funil":
    case "followups":
      return { command: "crm_opportunities", args: { scope }, inputs: [scope] };
    case "leads":
      return { command: "prospect_leads", args: { scope, campaignId: null, status: ["new"], brief: true }, inputs: [scope] };
    case "posts":
      return { command: "social_posts", args: { scope }, inputs: [scope] };
    default:
      return null;
  }
}

// Core widgets.

export function tarefas_rows(result: unknown): Row[] {
  return list(result)
    .slice(0, 8)
    .map((r) => {
      const t = task_of(r);
      const due = maybe(t.due);
      return { middle: text(t.title), right: due ? day_short(due) : text(r.project) };
    });
}

export function quadro_bars(result: unknown): Bar[] {
  const counts = new Map<string, number>();
  for (const r of list(result).slice(0, 500)) {
    const name = text(r.column) === "" ? "Sem coluna" : text(r.column);
    counts.set(name, (counts.get(name) ?? 0) + 1);
  }
  // A stable sort keeps names of equal count in the order they first came.
  return [...counts]
    .map(([label, count]) => ({ label, count }))
    .sort((a, b) => b.count - a.count)
    .slice(0, 6);
}

export function agenda_rows(result: unknown): Row[] {
  return list(result)
    .filter((r) => r.done !== true)
    .map((r) => ({ r, slot: maybe(task_of(r).schedStart) }))
    .sort((a, b) => {
      const x = a.slot ?? "99";
      const y = b.slot ?? "99";
      return x < y ? -1 : x > y ? 1 : 0;
    })
    .map(({ r, slot }) => ({ left: slot ? slot.slice(11, 16) : "dia", middle: text(task_of(r).title), right: text(r.project) }));
}

export interface Receita {
  received: string;
  line: string;
  empty: boolean;
}

export function receita_view(result: unknown): Receita {
  const income = list(result).filter((r) => r.kind === "in");
  const received = income.filter((r) => maybe(r.paidAt)).reduce((s, r) => s + cents(r.amount), 0);
  const expected = income.filter((r) => !maybe(r.paidAt)).reduce((s, r) => s + cents(r.amount), 0);
  return {
    received: money_text(received),
    line: `recebido neste mês · ${money_text(expected)} ainda previsto`,
    empty: income.length === 0,
  };
}

export function contas_view(result: unknown, now: Date = new Date()): FigureLine {
  const today = day_today(now);
  const first = month_first(now);
  // An unpaid bill that fell due in an earlier month is not this month's.
  const open = list(result).filter((r) => r.kind === "out" && !maybe(r.paidAt) && text(r.due) >= first);
  const overdue = open.filter((r) => text(r.due) < today).length;
  const sum = open.reduce((s, r) => s + cents(r.amount), 0);
  const words = open.length === 0 ? "nada a pagar" : `${open.length} em aberto${overdue > 0 ? ` · ${overdue} vencida(s)` : ""}`;
  return { figure: money_text(sum), text: words, warn: overdue > 0 };
}

export function lancamentos_rows(result: unknown): Row[] {
  return list(result)
    .map((r) => ({ r, day: maybe(r.paidAt) ?? text(r.due) }))
    .sort((a, b) => (a.day > b.day ? -1 : a.day < b.day ? 1 : 0))
    .slice(0, 8)
    .map(({ r, day }) => {
      const income = r.kind === "in";
      return {
        left: day_short(day),
        middle: text(r.description),
        right: `${income ? "+ " : "\u2212 "}${money_text(cents(r.amount))}${maybe(r.paidAt) ? "" : " · previsto"}`,
        ok: income,
        figure: true,
      };
    });
}

/** The knowledge figure: the indexed notes, "—" before the first pass; null with no notes folder. */
export function cerebro_figure(settings: Record<string, unknown>, index: IndexState): string | null {
  const folder = settings["vault.path"];
  if (typeof folder !== "string" || folder === "") return null;
  const notes = index.last?.notes;
  return typeof notes === "number" ? String(notes) : "—";
}

export interface QuickLink {
  label: string;
  path: string;
  /** The glyph's name in the icon set. */
  icon: string;
}

export const QuickCreateLinks: QuickLink[] = [
  { label: "Tarefa", path: "/projetos", icon: "square-check" },
  { label: "Lançamento", path: "/financas", icon: "wallet" },
  { label: "Oportunidade", path: "/crm", icon: "user-plus" },
  { label: "Contrato", path: "/contratos", icon: "file-pen" },
  { label: "Nota", path: "/cerebro", icon: "brain" },
];

export function atalhos_links(visible: (path: string) => boolean): QuickLink[] {
  return QuickCreateLinks.filter((l) => visible(l.path));
}

// Business widgets.

export function cobrancas_view(result: unknown, now: Date = new Date()): FigureLine {
  const today = day_today(now);
  const week_end = day_add(today, 7);
  const due = list(result).filter((r) => !maybe(r.paidAt) && text(r.due) <= week_end);
  const late = due.filter((r) => text(r.due) < today).length;
  const sum = due.reduce((s, r) => s + cents(r.amount), 0);
  const words =
    due.length === 0 ? "nada a cobrar" : `${late > 0 ? `${late} atrasada(s) · ` : ""}${due.length - late} na semana`;
  return { figure: money_text(sum), text: words, warn: late > 0 };
}

export const WEEKDAYS = ["seg", "ter", "qua", "qui", "sex", "sáb", "dom"];

export interface HourBar {
  day: string;
  /** Height as a percentage of the strip. */
  height: number;
  tone: "today" | "some" | "none";
  tooltip: string;
}

/** Whole hours and, when not 0, the minutes left over as two digits: "7h 05", "12h". */
export function hours_text(minutes: number): string {
  const h = Math.floor(minutes / 60);
  const m = minutes % 60;
  return m === 0 ? `${h}h` : `${h}h ${String(m).padStart(2, "0")}`;
}

export function horas_view(result: unknown, now: Date = new Date()): { total: string; bars: HourBar[] } {
  const monday = week_monday(now);
  const today = day_today(now);
  const days = WEEKDAYS.map((_, i) => day_add(monday, i));
  const minutes = days.map((d) => list(result).reduce((s, r) => s + (text(r.day) === d ? cents(r.minutes) : 0), 0));
  const scale = Math.max(60, ...minutes);
  const bars = days.map((d, i) => ({
    day: d,
    height: Math.max(8, (minutes[i] / scale) * 100),
    tone: d === today ? ("today" as const) : minutes[i] > 0 ? ("some" as const) : ("none" as const),
    tooltip: `${WEEKDAYS[i]}: ${(Math.floor(minutes[i] / 6 + 0.5) / 10).toFixed(1)} h`,
  }));
  return { total: hours_text(minutes.reduce((s, m) => s + m, 0)), bars };
}

/** The open stages with their counts, the first five always; null when nothing is open. */
export function funil_bars(result: unknown, vocab: unknown): Bar[] | null {
  const rows = list(result);
  const counts = OPEN_STAGES.map((key) => rows.filter((r) => r.stage === key).length);
  if (counts.every((c) => c === 0)) return null;
  return OPEN_STAGES.map((key, i) => ({ label: stage_label(vocab, key), count: counts[i] })).filter(
    (b, i) => b.count > 0 || i < 5,
  );
}

export function followups_rows(result: unknown, now: Date = new Date()): Row[] {
  const today = day_today(now);
  const limit = day_add(today, 3);
  return list(result)
    .map((r) => ({ r, at: maybe(r.followUpAt) }))
    .filter(({ r, at }) => at !== null && r.stage !== "ganho" && r.stage !== "perdido" && at.slice(0, 10) <= limit)
    .sort((a, b) => (a.at! < b.at! ? -1 : a.at! > b.at! ? 1 : 0))
    .slice(0, 8)
    .map(({ r, at }) => {
      const day = at!.slice(0, 10);
      const note = text(r.followUp);
      return {
        left: day < today ? "atras." : day === today ? "hoje" : day_short(day),
        middle: `${text(r.company)}${note !== "" ? ` · ${note}` : ""}`,
        right: money_text(cents(r.value)),
        figure: true,
      };
    });
}

export function leads_view(result: unknown): { line: string; rows: Row[] } | null {
  const rows = list(result);
  if (rows.length === 0) return null;
  const best = rows
    .map((r) => ({ r, score: cents(r.score) }))
    .sort((a, b) => b.score - a.score)
    .slice(0, 6);
  return {
    line: `${rows.length} para triar, os melhores pela nota:`,
    rows: best.map(({ r, score }) => ({ left: String(score), middle: text(r.name), right: text(r.city) })),
  };
}

export function posts_chips(result: unknown, now: Date = new Date()): string[] {
  const today = day_today(now);
  const end = day_add(today, 7);
  return list(result)
    .map((r) => ({ r, at: maybe(r.scheduledAt) }))
    .filter(({ r, at }) => at !== null && at.slice(0, 10) >= today && at.slice(0, 10) <= end && r.status !== "publicado")
    .sort((a, b) => (a.at! < b.at! ? -1 : a.at! > b.at! ? 1 : 0))
    .slice(0, 6)
    .map(({ r, at }) => `${day_short(at!)} · ${text(r.title).trim() === "" ? "Sem título" : text(r.title)}`);
}
