// What the Relatórios screen computes before a report is stored: the period, the content of a
// project report or a monthly statement from tasks, hours and documents, the draft that keeps an
// earlier draft's id and number, the statement month, the file name and the package fields.
import { money_text_parse, today_text } from "../../kit/format";
import { TextOrder } from "../../kit/order";
import {
  type ClientReport,
  type ExcessRule,
  type PackageTerms,
  type Payment,
  type ReportContent,
  type Sections,
  type StepMinutes,
  content_empty,
  month_label,
  period_text,
} from "./document";

// --- what the other commands answer, as far as the reports read it ---

export interface BoardColumn {
  id: number;
  done: boolean;
}
export interface BoardTask {
  title: string;
  columnId: number | null;
  due: string | null;
  ord: number;
  doneAt: string | null;
}
export interface Board {
  columns: BoardColumn[];
  tasks: BoardTask[];
}
export interface TimeEntry {
  projectId: number | null;
  companyId: number | null;
  minutes: number;
  billable: boolean;
  rate: number | null;
  runningSince?: string | null;
  task: string | null;
  project: string | null;
  title: string;
}
export interface DocInstallment {
  n: number;
  due: string;
  amount: number;
  financeTx: number | null;
  paidAt: string | null;
}
export interface ReportDoc {
  companyId: number | null;
  status: string;
  title: string;
  installments: DocInstallment[];
}
export interface Package {
  companyId: number;
  name: string;
  minutes: number;
  fee: number;
}

// --- the period ---

export type PeriodKey = "mes" | "anterior" | "quinze" | "tudo";
export const PERIODS: { key: PeriodKey; label: string }[] = [
  { key: "mes", label: "Este mês" },
  { key: "anterior", label: "Mês passado" },
  { key: "quinze", label: "Últimos 15 dias" },
  { key: "tudo", label: "Desde o início" },
];

export interface Range {
  from: string;
  to: string;
}

/** The first and last day of a project report's period choice, on the local calendar. */
export function periodRange(key: PeriodKey, now: Date = new Date()): Range {
  const today = today_text(now);
  if (key === "anterior")
    return {
      from: today_text(new Date(now.getFullYear(), now.getMonth() - 1, 1)),
      to: today_text(new Date(now.getFullYear(), now.getMonth(), 0)),
    };
  if (key === "quinze") return { from: today_text(new Date(now.getTime() - 14 * 24 * 3600 * 1000)), to: today };
  if (key === "tudo") return { from: "2000-01-01", to: today };
  return { from: today_text(new Date(now.getFullYear(), now.getMonth(), 1)), to: today };
}

export interface Month {
  year: number;
  month: number; // 0 to 11
}

/** The statement month the screen opens on: the previous month until the 10th, then this one. */
export function statement_month_initial(now: Date = new Date()): Month {
  const d = now.getDate() < 10 ? new Date(now.getFullYear(), now.getMonth() - 1, 1) : now;
  return { year: d.getFullYear(), month: d.getMonth() };
}

export function month_step(m: Month, n: number): Month {
  const d = new Date(m.year, m.month + n, 1);
  return { year: d.getFullYear(), month: d.getMonth() };
}

export function month_range(m: Month): Range {
  return { from: today_text(new Date(m.year, m.month, 1)), to: today_text(new Date(m.year, m.month + 1, 0)) };
}

// --- grouping and sums ---

type Group = { name: string; minutes: number };

/**
 * Sums minutes per key in first-seen order, one lookup per entry. Texts are looked up in an object
 * without prototype rather than a Map: the engine keeps its keys as unique texts, so a repeated
 * name costs one table look-up instead of a comparison of characters.
 */
class GroupSums {
  private by_text: Record<string, Group> = Object.create(null);
  private others: Map<unknown, Group> | null = null;
  private list: Group[] = [];
  add(name: string, minutes: number) {
    const g = typeof name === "string" ? this.by_text[name] : this.other(name);
    if (g !== undefined) {
      g.minutes += minutes;
      return;
    }
    const n = { name, minutes };
    if (typeof name === "string") this.by_text[name] = n;
    else (this.others as Map<unknown, Group>).set(name, n);
    this.list.push(n);
  }
  // A key that is not a text (a malformed entry) keeps its own group, as a Map would.
  private other(name: unknown): Group | undefined {
    if (this.others === null) this.others = new Map();
    return this.others.get(name);
  }
  /** Largest first (the sort is stable, so ties keep first-seen order); past six, five and "Outras (n)". */
  groups(): StepMinutes[] {
    const groups = this.list.sort((a, b) => b.minutes - a.minutes);
    if (groups.length <= 6) return groups;
    const rest = groups.slice(5);
    return [...groups.slice(0, 5), { name: `Outras (${rest.length})`, minutes: rest.reduce((s, g) => s + g.minutes, 0) }];
  }
}

/**
 * Minutes per group, largest first; equal sums keep the order their keys first occur in. More
 * than six groups keep five and join the rest as "Outras (n)".
 */
export function minutesByGroup<E extends { minutes: number }>(entries: E[], key: (e: E) => string): StepMinutes[] {
  const sums = new GroupSums();
  for (const e of entries) sums.add(key(e), e.minutes);
  return sums.groups();
}

/** What the kept entries of a report add up to, in one pass. */
interface EntrySums {
  minutes: number;
  value: number; // billable minutes × rate / 60, each entry rounded to a whole cent
  rated_minutes: number;
  rated_sum: number; // rate × minutes over the entries with a rate
  groups: StepMinutes[];
}

// The two ways a report keeps and groups entries; written out rather than passed as callbacks,
// because this loop runs over every entry of the period.
type EntryRule = "project_by_task" | "company_by_project";

function entries_sum(entries: TimeEntry[], rule: EntryRule, id: number | null): EntrySums {
  const sums = new GroupSums();
  let minutes = 0;
  let value = 0;
  let rated_minutes = 0;
  let rated_sum = 0;
  // One loop per rule, so that the scope's id is the first thing read and no branch on the rule
  // runs per entry; most entries belong to another scope.
  if (rule === "project_by_task") {
    for (let k = 0; k < entries.length; k++) {
      const e = entries[k];
      if (e.projectId !== id || e.runningSince) continue;
      const m = e.minutes;
      minutes += m;
      const rate = e.rate;
      if (rate) {
        if (e.billable) value += Math.round((m * rate) / 60);
        rated_sum += rate * m;
        rated_minutes += m;
      }
      sums.add(e.task ?? e.title, m);
    }
  } else {
    for (let k = 0; k < entries.length; k++) {
      const e = entries[k];
      if (e.companyId !== id || e.runningSince) continue;
      const m = e.minutes;
      minutes += m;
      const rate = e.rate;
      if (rate) {
        if (e.billable) value += Math.round((m * rate) / 60);
        rated_sum += rate * m;
        rated_minutes += m;
      }
      sums.add(e.project ?? e.title, m);
    }
  }
  return { minutes, value, rated_minutes, rated_sum, groups: sums.groups() };
}

// A day or time stamp (AAAA-MM-DD first) within the range, both ends included, without cutting
// it: every text that begins with the last day counts as that day. It reads as `day <= to + "\uffff"`
// would, without comparing against a two-byte text, which is several times slower.
function upto(day: string, to: string): boolean {
  if (day <= to) return true;
  if (!day.startsWith(to)) return false;
  const next = day.charCodeAt(to.length);
  return next !== 0xffff || day.length === to.length + 1;
}
const in_range = (day: string | null | undefined, from: string, to: string) => typeof day === "string" && day !== "" && day >= from && upto(day, to);

/** The installments of the company's accepted or signed documents that concern the period. */
export function reportPaymentsGather(docs: ReportDoc[], company: number | null, range: Range): Payment[] {
  if (company === null) return [];
  const { from, to } = range;
  const out: Payment[] = [];
  const by_due = new TextOrder<Payment>();
  let all_text = true;
  for (const d of docs) {
    if (d.companyId !== company || (d.status !== "aceita" && d.status !== "assinado")) continue;
    for (const i of d.installments) {
      if (i.financeTx === null || i.financeTx === undefined) continue;
      const unpaid_due = !i.paidAt && typeof i.due === "string" && upto(i.due, to);
      if (!in_range(i.due, from, to) && !in_range(i.paidAt, from, to) && !unpaid_due) continue;
      const p = { label: `${d.title} · parcela ${i.n}/${d.installments.length}`, amount: i.amount, due: i.due, paidAt: i.paidAt ?? null };
      out.push(p);
      if (typeof i.due === "string") by_due.add(i.due, p);
      else all_text = false;
    }
  }
  // Few distinct due days: ordered without a comparison callback, unless a malformed due day
  // needs the comparison of any values.
  return all_text ? by_due.sorted() : out.sort((a, b) => (a.due < b.due ? -1 : a.due > b.due ? 1 : 0));
}

export interface ProjectInput {
  projectId: number;
  company: number | null;
  client: string;
  range: Range;
  sections: Sections;
}

// The open tasks shown, first by due day (a missing one as 9999), then by position.
const NEXT_SHOWN = 6;

/** The content of a project report from the board, the scope's entries and documents. */
export function projectReportGather(board: Board, entries: TimeEntry[], docs: ReportDoc[], input: ProjectInput): ReportContent {
  // A board has a handful of columns: a scan of the done ones is cheaper than a set lookup.
  const done_columns: number[] = [];
  for (const c of board.columns) if (c.done) done_columns.push(c.id);
  const ndone = done_columns.length;
  const from = input.range.from;
  const to = input.range.to;
  const tasks = board.tasks;
  // Titles of the tasks finished in the period, by the time they were finished.
  const finished = new TextOrder<string>();
  // Only the first six open tasks are shown: kept in order as they come, not sorted whole, with
  // their due days beside them; `last_due` and `last_ord` are the sixth's, to come before to get in.
  const next: BoardTask[] = [];
  const next_due: string[] = [];
  let last_due = "";
  let last_ord = 0;
  let done_total = 0;
  for (let k = 0; k < tasks.length; k++) {
    const t = tasks[k];
    const done_at = t.doneAt;
    let done = !!done_at;
    const column = t.columnId;
    if (!done && column !== null) for (let i = 0; i < ndone; i++) if (done_columns[i] === column) done = true;
    if (done) {
      done_total++;
      if (done_at && done_at >= from && upto(done_at, to)) finished.add(done_at, t.title);
      continue;
    }
    const due = t.due ?? "9999";
    const ord = t.ord;
    // Most tasks come after the sixth: one comparison of texts turns them away.
    if (next.length === NEXT_SHOWN && (due > last_due || (due === last_due && ord >= last_ord))) continue;
    let at = next.length;
    while (at > 0) {
      const d = next_due[at - 1];
      if (!(due < d || (due === d && ord < next[at - 1].ord))) break;
      at--;
    }
    next.splice(at, 0, t);
    next_due.splice(at, 0, due);
    if (next.length > NEXT_SHOWN) {
      next.pop();
      next_due.pop();
    }
    last_due = next_due[next.length - 1];
    last_ord = next[next.length - 1].ord;
  }
  const sums = entries_sum(entries, "project_by_task", input.projectId);
  return {
    ...content_empty(),
    client: input.client,
    sections: { ...input.sections },
    progress: board.tasks.length ? done_total / board.tasks.length : null,
    total: board.tasks.length,
    doneCount: finished.size,
    done: finished.sorted(),
    next: next.map((t) => ({ title: t.title, due: t.due ?? null })),
    minutes: sums.minutes,
    byStep: sums.groups,
    value: sums.value,
    payments: reportPaymentsGather(docs, input.company, input.range),
  };
}

export interface StatementInput {
  company: number;
  client: string;
  range: Range;
  pkg: PackageTerms | null;
  rule: ExcessRule;
  sections: Sections;
}

/** The content of a monthly statement of one company against its hour package. */
export function statementGather(entries: TimeEntry[], docs: ReportDoc[], input: StatementInput): ReportContent {
  const sums = entries_sum(entries, "company_by_project", input.company);
  const excess = input.pkg && sums.minutes > input.pkg.minutes ? sums.minutes - input.pkg.minutes : 0;
  const average = sums.rated_minutes ? sums.rated_sum / sums.rated_minutes : 0;
  return {
    ...content_empty(),
    client: input.client,
    sections: { ...input.sections },
    minutes: sums.minutes,
    byStep: sums.groups,
    value: sums.value,
    payments: reportPaymentsGather(docs, input.company, input.range),
    pkg: input.pkg ? { minutes: input.pkg.minutes, fee: input.pkg.fee } : null,
    excess,
    excessValue: Math.round((excess * average) / 60),
    rule: input.rule,
  };
}

// --- the draft ---

/** The title of a project report: "Site novo · março de 2025", or the period for 15 days and all. */
export function project_title(name: string, period: PeriodKey, range: Range): string {
  return `${name} · ${period === "mes" || period === "anterior" ? month_label(range.from) : period_text(range.from, range.to)}`;
}

export function statement_title(name: string, range: Range): string {
  return `${name} · extrato de ${month_label(range.from)}`;
}

export interface DraftInput {
  scope: string;
  kind: "projeto" | "extrato";
  projectId: number | null;
  companyId: number | null;
  title: string;
  range: Range;
  note: string;
  contact: string;
  content: ReportContent;
}

/**
 * The draft on show. It keeps the previous draft's id and number when that was a report of the
 * same kind on the same project (project report) or the same company and first day (statement).
 */
export function draft_build(previous: ClientReport | null, d: DraftInput): ClientReport {
  const same =
    previous !== null &&
    previous.sentAt === null &&
    previous.kind === d.kind &&
    (d.kind === "projeto"
      ? previous.projectId === d.projectId
      : previous.companyId === d.companyId && previous.periodFrom === d.range.from);
  return {
    id: same ? previous.id : null,
    scope: d.scope,
    kind: d.kind,
    number: same ? previous.number : 0,
    projectId: d.kind === "projeto" ? d.projectId : null,
    companyId: d.companyId,
    title: d.title,
    periodFrom: d.range.from,
    periodTo: d.range.to,
    note: d.note,
    data: { ...d.content, contact: d.contact },
    sentAt: null,
    channel: "",
  };
}

/** The name the save dialog proposes: the title with each run of forbidden characters as "-". */
export function report_file_name(title: string): string {
  return `${[...title.replace(/[\\/:*?"<>|]+/g, "-")].slice(0, 80).join("")}.html`;
}

// --- the package editor's fields ---

export const HOURS_REFUSED = "horas por mês do pacote, por exemplo 20";
export const FEE_REFUSED = "mensalidade como 2.000,00";

/** The leading decimal number of the hours field, its first comma read as the decimal point. */
export function package_hours_read(text: string): number {
  return Number.parseFloat(text.replace(",", "."));
}

/** The fee in cents: 0 for a blank field, null when it does not read as money. */
export function package_fee_read(text: string): number | null {
  return text.trim() === "" ? 0 : money_text_parse(text);
}

/** What "Salvar pacote" (or "Tirar pacote") sends, or the message that stops it. */
export function package_args(
  hours: string,
  fee: string,
  removing: boolean,
): { minutes: number | null; fee: number } | { error: string } {
  const h = package_hours_read(hours);
  if (!removing && !(h > 0)) return { error: HOURS_REFUSED };
  const cents = package_fee_read(fee);
  if (cents === null) return { error: FEE_REFUSED };
  return { minutes: removing ? null : Math.round(h * 60), fee: cents };
}

const fee_format = new Intl.NumberFormat("pt-BR", { minimumFractionDigits: 2, maximumFractionDigits: 2 });

/** The editor's fields filled from a package: hours with a decimal comma, the fee or empty. */
export function package_fields(p: Package | null): { hours: string; fee: string } {
  if (!p) return { hours: "", fee: "" };
  return { hours: String(p.minutes / 60).replace(".", ","), fee: p.fee > 0 ? fee_format.format(p.fee / 100) : "" };
}
