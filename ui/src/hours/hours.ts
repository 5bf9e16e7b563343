// The Horas screen's arithmetic and texts: entries, durations, the day and week sums and the
// timesheet rows. Pure; the screen only renders what these answer.
import { day_add, day_short } from "../kit/days";
import { days_between, money_parse, money_text } from "../kit/format";
import { running_seconds } from "./running_timer";
import type { Entry } from "./types";

/** A new entry of the scope on the day: one billable hour, nothing linked. */
export function entry_template(scope: string, day: string): Entry {
  return { id: null, scope, companyId: null, projectId: null, taskId: null, title: "", day, start: null, minutes: 60, billable: true, rate: null };
}

/** The entry's worth in cents: billable minutes at its rate, to the nearest cent. */
export function entry_amount(e: Pick<Entry, "billable" | "minutes" | "rate">): number {
  if (!e.billable) return 0;
  return Math.round((e.minutes * (e.rate ?? 0)) / 60);
}

const two = (n: number) => String(n).padStart(2, "0");

/** "1h 30": totals of days and weeks. */
export function hm_text(minutes: number): string {
  return `${Math.floor(minutes / 60)}h ${two(minutes % 60)}`;
}

/** "1:30": the timesheet's and the entry dialog's form. */
export function clock_text(minutes: number): string {
  return `${Math.floor(minutes / 60)}:${two(minutes % 60)}`;
}

/** A typed duration in minutes, or null when it cannot be read. */
export function duration_text_parse(text: string): number | null {
  const t = text.toLowerCase().replace(/\s+/g, "");
  if (t === "" || t === "-" || t === "–") return 0;
  const clock = /^(\d{1,2})[:h](\d{1,2})?(?:min|m)?$/.exec(t);
  if (clock) return Number(clock[1]) * 60 + Number(clock[2] ?? 0);
  const mins = /^(\d{1,4})(?:min|m)$/.exec(t);
  if (mins) return Number(mins[1]);
  const hours = /^(\d{1,2})(?:[,.](\d{1,2}))?h?$/.exec(t);
  if (hours) {
    const hundredths = Number(hours[1]) * 100 + Number((hours[2] ?? "").padEnd(2, "0"));
    return Math.floor((hundredths * 60 + 50) / 100);
  }
  return null;
}

/** Money per hour, or what stands for it: "R$ 120,00/h", "sem valor/hora", "não cobrável". */
export function rate_text(e: Pick<Entry, "billable" | "rate">): string {
  if (!e.billable) return "não cobrável";
  return e.rate ? `${money_text(e.rate)}/h` : "sem valor/hora";
}

/** The timer bar's line under a running entry's title. */
export function timer_line(e: Entry, screen_scope: string): string {
  const parts = [e.company || "sem cliente", e.project, e.task, rate_text(e)].filter((p): p is string => !!p);
  return parts.join(" · ") + (e.scope !== screen_scope ? " · em outro escopo" : "");
}

/** "desde 09:00", with the value so far when the entry is billable at a rate. */
export function timer_since_text(e: Entry, seconds: number): string {
  const since = `desde ${e.start ?? (e.runningSince ?? "").slice(11, 16)}`;
  if (!e.billable || !e.rate) return since;
  return `${since} · ${money_text(Math.round((seconds / 3600) * e.rate))} até agora`;
}

/** "09:00 · 10:30", "09:00 · agora", "sem horário". */
export function entry_time_text(e: Entry, running: boolean): string {
  if (!e.start) return "sem horário";
  if (running) return `${e.start} · agora`;
  const [h, m] = e.start.split(":").map(Number);
  const end = (h * 60 + m + e.minutes) % 1440;
  return `${e.start} · ${two(Math.floor(end / 60))}:${two(end % 60)}`;
}

export function entry_title_text(e: Entry): string {
  return e.source === "manual" ? `${e.title} · à mão` : e.title;
}

export function entry_sub_text(e: Entry): string {
  return [e.company || "sem cliente", e.project, e.task].filter((p): p is string => !!p).join(" · ");
}

export type EntryBadge = "Rodando" | "A faturar" | "Não cobrável" | string;

export function entry_badge(e: Entry, running: boolean): EntryBadge {
  if (running) return "Rodando";
  if (e.billed) return e.document ?? "Faturada";
  return e.billable ? "A faturar" : "Não cobrável";
}

/** Edit and delete are offered only for entries that neither run nor are billed. */
export function entry_editable(e: Entry, running: boolean): boolean {
  return !running && !e.billed;
}

export function is_running(e: Entry, running: Entry | null | undefined): boolean {
  return running !== null && running !== undefined && e.id !== null && e.id === running.id;
}

/** The day's entries in list order and their minutes (a running entry adds 0). */
export function day_entries(week: Entry[], day: string): { entries: Entry[]; minutes: number } {
  const entries = week.filter((e) => e.day === day);
  return { entries, minutes: entries.reduce((s, e) => s + (e.runningSince ? 0 : e.minutes), 0) };
}

/** The seven days of the week starting on `monday`. */
export function week_days(monday: string): string[] {
  return Array.from({ length: 7 }, (_, i) => day_add(monday, i));
}

/** The Monday on or before `day`. */
export function monday_of(day: string): string {
  const [y, m, d] = day.split("-").map(Number);
  const weekday = (new Date(y, m - 1, d, 12).getDay() + 6) % 7;
  return day_add(day, -weekday);
}

export interface ClientShare {
  key: string;
  name: string;
  minutes: number;
  /** The bar's width in percent, never under 3. */
  width: number;
}

/** "Semana por cliente": minutes per company, largest first; a running entry counts its running minutes. */
export function week_by_client(week: Entry[], running: Entry | null, now: Date): { groups: ClientShare[]; total: number } {
  const map = new Map<string, { name: string; minutes: number }>();
  for (const e of week) {
    const key = e.companyId === null ? "none" : String(e.companyId);
    const g = map.get(key) ?? { name: e.companyId === null ? "Sem cliente" : (e.company ?? "Sem cliente"), minutes: 0 };
    g.minutes += is_running(e, running) || e.runningSince ? Math.floor(running_seconds(e.runningSince, now) / 60) : e.minutes;
    map.set(key, g);
  }
  const list = [...map.entries()].map(([key, g]) => ({ key, ...g }));
  list.sort((a, b) => b.minutes - a.minutes);
  const total = list.reduce((s, g) => s + g.minutes, 0);
  return { groups: list.map((g) => ({ ...g, width: Math.max(3, total > 0 ? (g.minutes / total) * 100 : 0) })), total };
}

/** The "A faturar" figure and its line over the scope's unbilled entries. */
export function unbilled_summary(unbilled: Entry[]): { amount: number; line: string } {
  if (unbilled.length === 0) return { amount: 0, line: "nenhuma hora cobrável esperando" };
  const amount = unbilled.reduce((s, e) => s + entry_amount(e), 0);
  const minutes = unbilled.reduce((s, e) => s + e.minutes, 0);
  const companies = new Set(unbilled.map((e) => e.companyId ?? "none")).size;
  const first = unbilled.reduce((d, e) => (e.day < d ? e.day : d), unbilled[0].day);
  return { amount, line: `${hm_text(minutes)} em ${companies} cliente(s), desde ${day_short(first)}` };
}

export interface TimesheetRow {
  key: string;
  /** A copy of the row's first entry, with no id and no minutes: what `hours_cell` gets. */
  entry: Entry;
  title: string;
  rateText: string;
  cells: number[];
  minutes: number;
  value: number;
  billable: boolean;
}

export function row_key(e: Entry): string {
  return [e.companyId ?? "", e.projectId ?? "", e.taskId ?? "", e.title, e.billable].join("|");
}

/** The week as rows of client, project, task, title and billing, with a cell per day. */
export function timesheet_rows(week: Entry[], added: Entry[], monday: string, running: Entry | null): TimesheetRow[] {
  const days = week_days(monday);
  const rows = new Map<string, TimesheetRow>();
  for (const e of [...week, ...added]) {
    const key = row_key(e);
    let row = rows.get(key);
    if (!row) {
      row = { key, entry: { ...e, id: null, minutes: 0 }, title: e.title, rateText: "", cells: days.map(() => 0), minutes: 0, value: 0, billable: e.billable };
      rows.set(key, row);
    }
    // A row added on the page has no rate yet; the stored entries' rate text stands over it.
    if (e.id !== null || row.rateText === "") row.rateText = [e.company || "sem cliente", e.project, rate_text(e)].filter((p): p is string => !!p).join(" · ");
    if (e.id === null || is_running(e, running) || e.runningSince) continue;
    const i = days.indexOf(e.day);
    if (i >= 0) row.cells[i] += e.minutes;
    row.minutes += e.minutes;
    row.value += entry_amount(e);
  }
  return [...rows.values()];
}

/** The foot line: each day's total, the week's total and the rows' value. */
export function timesheet_foot(rows: TimesheetRow[]): { days: number[]; minutes: number; value: number } {
  const days = Array.from({ length: 7 }, (_, i) => rows.reduce((s, r) => s + r.cells[i], 0));
  return { days, minutes: rows.reduce((s, r) => s + r.minutes, 0), value: rows.reduce((s, r) => s + r.value, 0) };
}

/** The three cards under the timesheet, and the entries "Faturar a semana" preselects. */
export function week_cards(week: Entry[], running: Entry | null) {
  const stopped = week.filter((e) => !(is_running(e, running) || e.runningSince));
  const total = stopped.reduce((s, e) => s + e.minutes, 0);
  const billable = stopped.filter((e) => e.billable).reduce((s, e) => s + e.minutes, 0);
  const billed = week.filter((e) => e.billed).reduce((s, e) => s + entry_amount(e), 0);
  const to_bill = stopped.filter((e) => e.billable && !e.billed && e.minutes > 0);
  return {
    billable,
    total,
    billed,
    toBill: to_bill.reduce((s, e) => s + entry_amount(e), 0),
    toBillIds: to_bill.map((e) => e.id).filter((id): id is number => id !== null),
  };
}

/** The cell's message for a text it cannot read. */
export function cell_unread_text(typed: string): string {
  return `não entendi "${typed}": use 1:30, 1h30 ou 1,5`;
}

/** What leaving a cell does: nothing, a message, or `hours_cell` with these minutes. */
export function cell_leave(typed: string, shown: string, current: number): { kind: "none" } | { kind: "error"; message: string } | { kind: "send"; minutes: number } {
  if (typed === shown) return { kind: "none" };
  const minutes = duration_text_parse(typed);
  if (minutes === null) return { kind: "error", message: cell_unread_text(typed) };
  if (minutes === current) return { kind: "none" };
  return { kind: "send", minutes };
}

const rate_format = new Intl.NumberFormat("pt-BR", { minimumFractionDigits: 2, maximumFractionDigits: 2 });

/** Cents per hour as typed reais: 12000 → "120,00"; nothing for null. */
export function rate_input_text(rate: number | null | undefined): string {
  return rate === null || rate === undefined ? "" : rate_format.format(rate / 100);
}

/** The day as DD/MM/AAAA. */
export function day_br(day: string): string {
  return `${day.slice(8, 10)}/${day.slice(5, 7)}/${day.slice(0, 4)}`;
}

const WEEKDAYS = ["dom", "seg", "ter", "qua", "qui", "sex", "sáb"];

const WEEKDAYS_LONG = ["domingo", "segunda-feira", "terça-feira", "quarta-feira", "quinta-feira", "sexta-feira", "sábado"];

function weekday_index(day: string): number {
  const [y, m, d] = day.split("-").map(Number);
  return new Date(y, m - 1, d, 12).getDay();
}

export function weekday_short(day: string): string {
  return WEEKDAYS[weekday_index(day)];
}

/** "domingo, 27/12/2026": the day view's title. */
export function day_title(day: string): string {
  return `${WEEKDAYS_LONG[weekday_index(day)]}, ${day_br(day)}`;
}

/** Whole days from `from` to `to`; 0 when unreadable. */
export function days_from(from: string, to: string): number {
  return days_between(from, to) ?? 0;
}

/** The entry dialog's checks; the entry to send, or the message. */
export function entry_form_read(
  entry: Entry,
  duration: string,
  rate: string,
  start: string,
  money_read: (t: string) => number | null,
): { entry: Entry } | { error: string } {
  const minutes = duration_text_parse(duration);
  if (minutes === null || minutes === 0) return { error: "duração como 1:30, 1h30 ou 1,5" };
  let cents: number | null = null;
  if (rate.trim() !== "") {
    cents = money_read(rate.trim());
    if (cents === null) return { error: "valor por hora como 120,00" };
  }
  return { entry: { ...entry, minutes, rate: cents, start: start === "" ? null : start } };
}

/** What leaving a rate field of the rates dialog sends: nothing, a message, or the rate (null removes it). */
export function rate_leave(typed: string, started: string, name: string): { kind: "none" } | { kind: "error"; message: string } | { kind: "send"; rate: number | null } {
  if (typed === started) return { kind: "none" };
  const t = typed.trim();
  if (t === "") return { kind: "send", rate: null };
  const cents = money_parse(t);
  if (cents === null) return { kind: "error", message: `valor de "${name}" como 120,00` };
  return { kind: "send", rate: cents };
}

