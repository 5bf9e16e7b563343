// The business panel's figures: the period rules, one pass over the ledger, the funnel and the
// client rows, computed in the page from the finance, CRM and hours lists.
import { day_add } from "../kit/days";
import { days_between, today_text } from "../kit/format";

export type PeriodKind = "mes" | "tri" | "ano";

/** A month of the local calendar; `month` counts from 0 as the Date object does. */
export interface Anchor {
  year: number;
  month: number;
}

export interface Period {
  from: string;
  to: string;
  prevFrom: string;
  prevTo: string;
  months: number;
  /** The first day of the 12 months ending with the anchor month. */
  windowFrom: string;
}

export const MONTH_NAMES = ["janeiro", "fevereiro", "março", "abril", "maio", "junho", "julho", "agosto", "setembro", "outubro", "novembro", "dezembro"];
export const MONTH_SHORT = ["jan", "fev", "mar", "abr", "mai", "jun", "jul", "ago", "set", "out", "nov", "dez"];

/** A stored kind other than a month or a quarter means 12 months. */
export function period_kind_of(stored: string): PeriodKind {
  return stored === "mes" || stored === "tri" ? stored : "ano";
}

export function kind_months(kind: PeriodKind): number {
  return kind === "mes" ? 1 : kind === "tri" ? 3 : 12;
}

// Month arithmetic on noon of the day, so no daylight-saving change moves a date.
const first_of = (a: Anchor, shift: number) => today_text(new Date(a.year, a.month + shift, 1, 12));
const last_of = (a: Anchor, shift: number) => today_text(new Date(a.year, a.month + shift + 1, 0, 12));

export function anchor_shift(a: Anchor, n: number): Anchor {
  const d = new Date(a.year, a.month + n, 1, 12);
  return { year: d.getFullYear(), month: d.getMonth() };
}

export function anchor_of(now: Date = new Date()): Anchor {
  return { year: now.getFullYear(), month: now.getMonth() };
}

export const anchor_same = (a: Anchor, b: Anchor) => a.year === b.year && a.month === b.month;

/** The K months ending with the anchor month, the K before them and the 12-month window. */
export function panel_period(kind: PeriodKind, a: Anchor): Period {
  const k = kind_months(kind);
  return {
    from: first_of(a, -k + 1),
    to: last_of(a, 0),
    prevFrom: first_of(a, -2 * k + 1),
    prevTo: last_of(a, -k),
    months: k,
    windowFrom: first_of(a, -11),
  };
}

/** "março de 2026" for a month; "jan/26 a mar/26" for a longer period. */
export function panel_period_label(kind: PeriodKind, a: Anchor): string {
  if (kind === "mes") return `${MONTH_NAMES[a.month]} de ${a.year}`;
  const start = anchor_shift(a, -kind_months(kind) + 1);
  const yy = (y: number) => String(y).slice(-2);
  return `${MONTH_SHORT[start.month]}/${yy(start.year)} a ${MONTH_SHORT[a.month]}/${yy(a.year)}`;
}

// Records as the list commands send them; only the members read here.
export interface PanelTx {
  kind: string;
  amount: number;
  due: string;
  paidAt: string | null;
  description: string;
  notes: string;
}

export interface PanelOpp {
  stage: string;
  createdAt: string;
  lostReason: string;
}

export interface PanelEntry {
  minutes: number;
  company: string | null;
  runningSince: string | null;
}

export interface SeriesMonth {
  name: string;
  current: boolean;
  got: number;
  expected: number;
}

export interface ClientFigures {
  name: string;
  revenue12: number;
  share: number;
  payments: number;
  ticket: number;
  last: string;
  periodRevenue: number;
  minutes: number;
  perHour: number | null;
  overdue: number;
}

export interface FunnelStep {
  name: string;
  count: number;
  rate: number | null;
}

export interface Leak {
  from: string;
  to: string;
  stopped: number;
  of: number;
}

/** The choice a set of figures was computed for; texts about the figures name this one. */
export interface FiguresChoice {
  scope: string;
  kind: PeriodKind;
  anchor: Anchor;
}

export interface BusinessFigures extends FiguresChoice {
  from: string;
  to: string;
  months: number;
  today: string;
  got: number;
  payments: number;
  ticket: number | null;
  prevGot: number;
  expected: number;
  overdue: PanelTx[];
  overdueTotal: number;
  series: SeriesMonth[];
  total12: number;
  clients: ClientFigures[];
  top2Share: number;
  stale: ClientFigures[];
  funnel: FunnelStep[];
  entered: number;
  won: number;
  lost: number;
  lostReason: string | null;
  conversion: number | null;
  leak: Leak | null;
  minutes: number;
  perHour: number | null;
}

export interface PanelInput {
  choice: FiguresChoice;
  today: string;
  txs: readonly PanelTx[];
  /** `finance_overdue`'s answer, both kinds, by due date. */
  overdue: readonly PanelTx[];
  opps: readonly PanelOpp[];
  hours: readonly PanelEntry[];
}

/** Funnel stages in order; `perdido` stands outside it. */
const STAGE_RANK: Record<string, number> = {
  identificado: 0,
  qualificado: 1,
  contato: 2,
  conversa: 3,
  reuniao: 4,
  diagnostico: 5,
  proposta: 6,
  negociacao: 7,
  ganho: 8,
};

const STAGE_COUNT = Object.keys(STAGE_RANK).length;

const FUNNEL_STEPS: { name: string; from: number }[] = [
  { name: "Entraram", from: -1 },
  { name: "Qualificadas", from: STAGE_RANK.qualificado },
  { name: "Em conversa", from: STAGE_RANK.contato },
  { name: "Reunião", from: STAGE_RANK.reuniao },
  { name: "Proposta", from: STAGE_RANK.proposta },
  { name: "Ganhas", from: STAGE_RANK.ganho },
];

export const client_name = (description: string) => (description === "" ? "Sem descrição" : description);


const digit = (s: string, i: number) => s.charCodeAt(i) - 48;
/** Year × 12 + month of an "AAAA-MM-DD" text, read from its digits. */
function month_number(day: string): number {
  return (digit(day, 0) * 1000 + digit(day, 1) * 100 + digit(day, 2) * 10 + digit(day, 3)) * 12 + digit(day, 5) * 10 + digit(day, 6);
}

interface Group {
  name: string;
  revenue12: number;
  payments: number;
  last: string;
  periodRevenue: number;
}

interface LedgerFigures {
  got: number;
  payments: number;
  prevGot: number;
  expected: number;
  total12: number;
  groups: Map<string, Group>;
}

// Each pass over a list is a function of its own: a loop inside one long function is compiled
// on its own mid-call, and that compilation stopped at the first code after the loop each time.

/** Receipts and expected incomes of the 12-month window, by series month and by client. */
function ledger_pass(txs: readonly PanelTx[], p: Period, today: string, series: SeriesMonth[], first_month: number): LedgerFigures {
  let got = 0;
  let payments = 0;
  let prevGot = 0;
  let expected = 0;
  let total12 = 0;
  const groups = new Map<string, Group>();
  // The period lies inside the 12-month window, which ends with it; the previous period may not.
  const { from, to, prevFrom, prevTo, windowFrom } = p;
  for (const t of txs) {
    if (t.kind !== "in") continue;
    const paid = t.paidAt;
    if (paid) {
      if (paid > to) continue;
      if (paid >= prevFrom && paid <= prevTo) prevGot += t.amount;
      if (paid < windowFrom) continue;
      series[month_number(paid) - first_month].got += t.amount;
      total12 += t.amount;
      const name = t.description || "Sem descrição";
      let g = groups.get(name);
      if (!g) {
        g = { name, revenue12: 0, payments: 0, last: "", periodRevenue: 0 };
        groups.set(name, g);
      }
      g.revenue12 += t.amount;
      g.payments += 1;
      if (paid > g.last) g.last = paid;
      if (paid >= from) {
        got += t.amount;
        payments += 1;
        g.periodRevenue += t.amount;
      }
    } else {
      const due = t.due;
      if (due < today || due > to || due < windowFrom) continue;
      series[month_number(due) - first_month].expected += t.amount;
      if (due >= from) expected += t.amount;
    }
  }
  return { got, payments, prevGot, expected, total12, groups };
}

/** Finished time entries: all their minutes, and each company's. */
function hours_pass(hours: readonly PanelEntry[]): { minutes: number; by_company: Map<string, { minutes: number }> } {
  const by_company = new Map<string, { minutes: number }>();
  let minutes = 0;
  for (const h of hours) {
    if (h.runningSince) continue;
    minutes += h.minutes;
    if (h.company) {
      const c = by_company.get(h.company);
      if (c) c.minutes += h.minutes;
      else by_company.set(h.company, { minutes: h.minutes });
    }
  }
  return { minutes, by_company };
}

interface FunnelCounts {
  by_rank: number[];
  entered: number;
  lost: number;
  reasons: Map<string, number>;
}

/** Opportunities created in [start, after_end), by stage, and the reasons of the lost ones. */
function funnel_pass(opps: readonly PanelOpp[], start: string, after_end: string): FunnelCounts {
  const by_rank = new Array<number>(STAGE_COUNT).fill(0);
  let entered = 0;
  let lost = 0;
  const reasons = new Map<string, number>();
  for (const o of opps) {
    const at = o.createdAt;
    if (at < start || at >= after_end) continue;
    entered += 1;
    if (o.stage === "perdido") {
      lost += 1;
      const r = (o.lostReason ?? "").trim();
      if (r !== "") reasons.set(r, (reasons.get(r) ?? 0) + 1);
      continue;
    }
    const rank = STAGE_RANK[o.stage];
    if (rank !== undefined) by_rank[rank] += 1;
  }
  return { by_rank, entered, lost, reasons };
}

const per_hour = (cents: number, min: number) => (cents > 0 && min > 0 ? Math.round((cents * 60) / min) : null);

/** Every figure of the panel, in one pass over each list. */
export function panel_compute(input: PanelInput): BusinessFigures {
  const { choice, today } = input;
  const p = panel_period(choice.kind, choice.anchor);

  // The 12 series months; a day of the window finds its month by arithmetic on its digits.
  const series: SeriesMonth[] = [];
  for (let i = -11; i <= 0; i++) {
    const f = first_of(choice.anchor, i);
    const l = last_of(choice.anchor, i);
    series.push({ name: MONTH_SHORT[Number(f.slice(5, 7)) - 1], current: l >= p.from && f <= p.to, got: 0, expected: 0 });
  }
  const { got, payments, prevGot, expected, total12, groups } = ledger_pass(input.txs, p, today, series, month_number(p.windowFrom));
  const { minutes, by_company } = hours_pass(input.hours);

  const overdue = input.overdue.filter((t) => t.kind === "in");
  let overdueTotal = 0;
  const client_overdue = new Map<string, number>();
  for (const t of overdue) {
    overdueTotal += t.amount;
    const name = client_name(t.description);
    client_overdue.set(name, (client_overdue.get(name) ?? 0) + t.amount);
  }

  // Array sort is stable: equal revenues keep the order in which their names were first met.
  const clients: ClientFigures[] = [];
  for (const g of groups.values()) {
    const min = by_company.get(g.name)?.minutes ?? 0;
    clients.push({
      name: g.name,
      revenue12: g.revenue12,
      share: total12 > 0 ? g.revenue12 / total12 : 0,
      payments: g.payments,
      ticket: Math.round(g.revenue12 / g.payments),
      last: g.last,
      periodRevenue: g.periodRevenue,
      minutes: min,
      perHour: per_hour(g.periodRevenue, min),
      overdue: client_overdue.get(g.name) ?? 0,
    });
  }
  clients.sort((a, b) => b.revenue12 - a.revenue12);
  for (const [name, amount] of client_overdue) {
    if (groups.has(name)) continue;
    clients.push({ name, revenue12: 0, share: 0, payments: 0, ticket: 0, last: "", periodRevenue: 0, minutes: by_company.get(name)?.minutes ?? 0, perHour: null, overdue: amount });
  }

  const top2Share = (clients[0]?.share ?? 0) + (clients[1]?.share ?? 0);
  const stale = clients.filter((c) => c.last !== "" && (days_between(c.last, today) ?? 0) > 90);

  // The funnel window ends on the earlier of the period's end and today and spans 91 days.
  const end = p.to < today ? p.to : today;
  const start = day_add(end, -90);
  // A stamp's first ten characters lie on or before `end` exactly when the stamp sorts before the next day.
  const after_end = day_add(end, 1);
  // Count by stage first; a step counts every stage from its own on.
  const { by_rank, entered, lost, reasons } = funnel_pass(input.opps, start, after_end);
  const counts = FUNNEL_STEPS.map((s, i) => (i === 0 ? entered : by_rank.slice(s.from).reduce((a, b) => a + b, 0)));
  const funnel: FunnelStep[] = FUNNEL_STEPS.map((s, i) => ({
    name: s.name,
    count: counts[i],
    rate: i === 0 || counts[i - 1] === 0 ? null : counts[i] / counts[i - 1],
  }));
  let leak: Leak | null = null;
  for (let i = 1; i + 1 < funnel.length; i++) {
    const a = funnel[i].count;
    const drop = a - funnel[i + 1].count;
    if (a > 0 && drop > 0 && (leak === null || drop > leak.stopped)) {
      leak = { from: funnel[i].name.toLowerCase(), to: funnel[i + 1].name.toLowerCase(), stopped: drop, of: a };
    }
  }
  let lostReason: string | null = null;
  let best = 0;
  for (const [r, n] of reasons) {
    if (n > best) {
      best = n;
      lostReason = r;
    }
  }
  const won = counts[FUNNEL_STEPS.length - 1];

  return {
    ...choice,
    from: p.from,
    to: p.to,
    months: p.months,
    today,
    got,
    payments,
    ticket: payments > 0 ? Math.round(got / payments) : null,
    prevGot,
    expected,
    overdue,
    overdueTotal,
    series,
    total12,
    clients,
    top2Share,
    stale,
    funnel,
    entered,
    won,
    lost,
    lostReason,
    conversion: entered > 0 ? won / entered : null,
    leak,
    minutes,
    perHour: per_hour(got, minutes),
  };
}

export type ClientSort = "revenue" | "perHour" | "overdue";

/** The client table's order; a stable sort, so equal keys keep the figures' order. */
export function clients_sorted(rows: readonly ClientFigures[], key: ClientSort): ClientFigures[] {
  const list = rows.slice();
  if (key === "revenue") return list.sort((a, b) => b.revenue12 - a.revenue12);
  if (key === "overdue") return list.sort((a, b) => b.overdue - a.overdue);
  return list.sort((a, b) => {
    if (a.perHour === null || b.perHour === null) return (a.perHour === null ? 1 : 0) - (b.perHour === null ? 1 : 0);
    return a.perHour - b.perHour;
  });
}

/** The figures' anchor month is the month of the day they were computed on. */
export const figures_in_current_month = (f: BusinessFigures) => f.today.slice(0, 7) === f.to.slice(0, 7);

/** Paying clients: rows with at least one receipt in the 12-month window. */
export const paying_clients = (f: BusinessFigures) => f.clients.filter((c) => c.payments > 0).length;

/** Whole days since the oldest overdue due date, or 0. */
export const oldest_overdue_days = (f: BusinessFigures) => (f.overdue.length > 0 ? (days_between(f.overdue[0].due, f.today) ?? 0) : 0);
