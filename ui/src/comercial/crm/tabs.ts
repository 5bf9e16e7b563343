// The rules of the companies, follow-ups and reports tabs as plain functions over the three lists.
import { OPEN_STAGES, STAGE_COLORS, stage_known } from "../../crm/stages";
import { day_add } from "../../kit/days";
import { readCsv } from "../../kit/tables";
import {
  COOLING_DAYS,
  type Vocab,
  WON_CODE,
  companies_list,
  cooling_days,
  day_number,
  days_from,
  followup_status,
  stage_code,
  stage_name,
} from "./funnel";
import type { Company, Contact, Opportunity } from "./records";

// ---- companies

/** The companies whose name, city, segment and contact names hold the typed text, ignoring case. */
export function company_filter(companies: readonly Company[], contacts: readonly Contact[], typed: string): Company[] {
  const q = typed.trim().toLowerCase();
  if (q === "") return [...companies];
  const names = new Map<number, string[]>();
  for (const c of contacts) {
    const list = names.get(c.companyId);
    if (list) list.push(c.name);
    else names.set(c.companyId, [c.name]);
  }
  return companies.filter((c) =>
    [c.name, c.city, c.segment, ...(names.get(c.id ?? -1) ?? [])].join(" ").toLowerCase().includes(q),
  );
}

export interface Pill {
  label: string;
  color: string | null;
}

export const CLIENT_COLOR = "#1D6B45";
export const LOST_COLOR = "#8A93B4";

/**
 * Each company's pill: its most advanced open stage; else "Cliente" with a won deal; else
 * "Perdido" with any deal. A company missing from the map has none ("—").
 */
export function company_pills(opps: readonly Opportunity[], vocab: Vocab): Map<number, Pill> {
  const best = new Map<number, number>();
  for (const o of opps) {
    const rank = o.stage === "ganho" ? -1 : o.stage === "perdido" ? -2 : OPEN_STAGES.indexOf(stage_known(o.stage));
    const was = best.get(o.companyId);
    if (was === undefined || rank > was) best.set(o.companyId, rank);
  }
  const pills = new Map<number, Pill>();
  for (const [id, rank] of best) {
    if (rank >= 0) pills.set(id, { label: stage_name(vocab, OPEN_STAGES[rank]), color: STAGE_COLORS[OPEN_STAGES[rank]] });
    else pills.set(id, rank === -1 ? { label: "Cliente", color: CLIENT_COLOR } : { label: "Perdido", color: LOST_COLOR });
  }
  return pills;
}

export const NO_PILL: Pill = { label: "—", color: null };

/** "nunca", "hoje" or "há {n} d"; red above 14 days while the company has open deals. */
export function last_contact(c: Pick<Company, "lastContact" | "openCount">, today: string): { text: string; red: boolean } {
  if (!c.lastContact) return { text: "nunca", red: false };
  const n = days_from(c.lastContact, today);
  if (n <= 0) return { text: "hoje", red: false };
  return { text: `há ${n} d`, red: n > COOLING_DAYS && c.openCount > 0 };
}

/** The export's proposed file name: "dados-" and the name as a slug. */
export function export_name(name: string): string {
  const slug = name
    .normalize("NFD")
    .replace(/\p{M}/gu, "")
    .replace(/[^A-Za-z0-9_]+/g, "-")
    .toLowerCase();
  return `dados-${slug}.json`;
}

// ---- follow-ups

export interface Section {
  key: string;
  title: string;
  opps: Opportunity[];
  /** What shows when the section is empty; null hides it then. */
  empty: string | null;
}

const by_follow_up = (a: Opportunity, b: Opportunity) => ((a.followUpAt ?? "") < (b.followUpAt ?? "") ? -1 : (a.followUpAt ?? "") > (b.followUpAt ?? "") ? 1 : 0);

/** The five sections of the follow-ups tab over the open deals. */
export function followup_sections(opps: readonly Opportunity[], companies: Map<number, Company>, today: string): Section[] {
  const late: Opportunity[] = [];
  const now: Opportunity[] = [];
  const soon: Opportunity[] = [];
  const none: Opportunity[] = [];
  const cooling: Array<[Opportunity, number]> = [];
  const week = day_add(today, 7);
  for (const o of opps) {
    if (o.stage === "ganho" || o.stage === "perdido") continue;
    const s = followup_status(o, today);
    if (s === "late") late.push(o);
    else if (s === "today") now.push(o);
    else if (s === "none") none.push(o);
    else if ((o.followUpAt ?? "").slice(0, 10) <= week) soon.push(o);
    const days = cooling_days(o, companies.get(o.companyId), today);
    if (days !== null) cooling.push([o, days]);
  }
  cooling.sort((a, b) => b[1] - a[1]);
  const sections: Section[] = [
    { key: "late", title: "Atrasados", opps: late.sort(by_follow_up), empty: null },
    { key: "today", title: "Hoje", opps: now.sort(by_follow_up), empty: "Nada para hoje." },
    { key: "soon", title: "Próximos 7 dias", opps: soon.sort(by_follow_up), empty: null },
    { key: "none", title: "Sem próximo passo", opps: none, empty: "Toda oportunidade aberta tem um próximo passo. Ótimo." },
    { key: "cooling", title: `Esfriando · sem contato há ${COOLING_DAYS} dias ou mais`, opps: cooling.map(([o]) => o), empty: null },
  ];
  return sections;
}

// ---- reports

export type Period = "30" | "90" | "365" | "tudo";
export const PERIODS: ReadonlyArray<readonly [Period, string]> = [
  ["30", "30 dias"],
  ["90", "90 dias"],
  ["365", "12 meses"],
  ["tudo", "Tudo"],
];

export interface CountRow {
  label: string;
  count: number;
}

export interface ReachRow {
  stage: string;
  name: string;
  color: string;
  count: number;
  /** The count over the largest count, 0 to 1. */
  ratio: number;
  text: string;
}

export interface Report {
  won: number;
  lost: number;
  /** Won over closed, in whole percent; null when nothing closed. */
  rate: number | null;
  wonValue: number;
  monthly: number;
  /** Mean days from creation to the win, rounded; null without wins. */
  cycle: number | null;
  /** Mean won value in cents, rounded; null without wins. */
  ticket: number | null;
  reach: ReachRow[];
  losses: CountRow[];
  sources: CountRow[];
}

/** Counts largest first; equal counts keep the order in which their first deal came. */
function counted(counts: Map<string, CountRow>): CountRow[] {
  return [...counts.values()].sort((a, b) => b.count - a.count);
}

/**
 * The closing figures of the deals closed in the period (`closedAt` on or after today minus its
 * days; every closed one for "tudo"), and how far the deals of every period got.
 */
export function report_build(opps: readonly Opportunity[], companies: Map<number, Company>, period: Period, today: string, vocab: Vocab): Report {
  const every = period === "tudo";
  const from = every ? "" : day_add(today, -Number(period));
  const at_stage = [0, 0, 0, 0, 0, 0, 0, 0];
  let won_all = 0;
  let won = 0;
  let lost = 0;
  let won_value = 0;
  let monthly = 0;
  let cycle_days = 0;
  // Imports read once: a module loader may hand each read of an imported name through an
  // accessor of the module's object, which costs more than the rest of a deal's work.
  const code_of = stage_code;
  const day_of = day_number;
  const won_code = WON_CODE;
  const by_id = companies_list(companies);
  // Each label's row is counted in place: one lookup per deal, and the rows are the answer.
  const losses = new Map<string, CountRow>();
  const sources = new Map<string, CountRow>();
  for (let i = 0; i < opps.length; i++) {
    const o = opps[i];
    const code = code_of(o.stage);
    if (code < won_code) {
      at_stage[code]++;
      continue;
    }
    const closed = o.closedAt;
    if (code === won_code) {
      won_all++;
      if (!every && (closed === null || closed < from)) continue;
      won++;
      won_value += o.value;
      if (o.monthly) monthly++;
      const created = o.createdAt;
      if (closed !== null && created.length >= 10) cycle_days += Math.max(0, day_of(closed) - day_of(created));
      const source = (by_id === null ? companies.get(o.companyId) : by_id[o.companyId])?.source || "Não informado";
      const row = sources.get(source);
      if (row) row.count++;
      else sources.set(source, { label: source, count: 1 });
    } else {
      if (!every && (closed === null || closed < from)) continue;
      lost++;
      const reason = o.lostReason || "Sem motivo";
      const row = losses.get(reason);
      if (row) row.count++;
      else losses.set(reason, { label: reason, count: 1 });
    }
  }
  // Reaching a stage: won, or open at that stage or a later one.
  const reached: number[] = [];
  let running = won_all;
  for (let i = OPEN_STAGES.length - 1; i >= 0; i--) {
    running += at_stage[i];
    reached[i] = running;
  }
  const largest = Math.max(0, ...reached);
  const reach = OPEN_STAGES.map((s, i) => {
    let text = String(reached[i]);
    if (i > 0 && reached[i - 1] !== 0) text += ` · ${Math.round((reached[i] / reached[i - 1]) * 100)}%`;
    if (at_stage[i] > 0) text += ` · ${at_stage[i]} aqui`;
    return { stage: s, name: stage_name(vocab, s), color: STAGE_COLORS[s], count: reached[i], ratio: largest === 0 ? 0 : reached[i] / largest, text };
  });
  const closed = won + lost;
  return {
    won,
    lost,
    rate: closed === 0 ? null : Math.round((won / closed) * 100),
    wonValue: won_value,
    monthly,
    cycle: won === 0 ? null : Math.round(cycle_days / won),
    ticket: won === 0 ? null : Math.round(won_value / won),
    reach,
    losses: counted(losses),
    sources: counted(sources),
  };
}

export function rate_text(r: Pick<Report, "rate">): string {
  return r.rate === null ? "—" : `${r.rate}%`;
}

export function closed_line(r: Pick<Report, "won" | "lost">): string {
  return `${r.won} ganho(s) de ${r.won + r.lost} fechada(s)`;
}

export function cycle_text(r: Pick<Report, "cycle">): string {
  return r.cycle === null ? "—" : `${r.cycle} dias`;
}

// ---- CSV import

export const CSV_TOO_SHORT = "A planilha precisa de uma linha de títulos e pelo menos uma empresa.";
export const CSV_NO_NAME = 'Não achei a coluna do nome. Use um título como "Empresa" ou "Nome".';

const COLUMN_WORDS = {
  name: ["empresa", "nome", "name", "razao"],
  segment: ["segmento", "categoria", "category"],
  city: ["cidade", "city", "municipio"],
  phone: ["telefone", "phone", "whatsapp", "celular"],
  site: ["site", "website"],
  instagram: ["instagram"],
} as const;

type ColumnKey = keyof typeof COLUMN_WORDS;

/** A title as the columns are matched: lower case, accents removed, trimmed. */
export function title_key(title: string): string {
  return title.toLowerCase().normalize("NFD").replace(/\p{M}/gu, "").trim();
}

export interface ImportRow {
  name: string;
  segment: string;
  city: string;
  phone: string;
  site: string;
  instagram: string;
}

/**
 * The new companies of a CSV text, read by the page's one table reader: named rows whose lower-cased name is neither an existing
 * company's in the scope nor one taken from an earlier row. A failure is the dialog's message.
 */
export function csv_companies(text: string, existing: readonly Company[]): { rows: ImportRow[] } | { error: string } {
  const table = readCsv(text);
  const rows = [table.head, ...table.rows];
  if (rows.length < 2) return { error: CSV_TOO_SHORT };
  const titles = rows[0].map(title_key);
  const column = {} as Record<ColumnKey, number>;
  for (const key of Object.keys(COLUMN_WORDS) as ColumnKey[])
    column[key] = titles.findIndex((t) => COLUMN_WORDS[key].some((w) => t.includes(w)));
  if (column.name < 0) return { error: CSV_NO_NAME };
  const taken = new Set<string>();
  for (const c of existing) taken.add(c.name.toLowerCase());
  const cell = (row: string[], key: ColumnKey) => (column[key] < 0 ? "" : (row[column[key]] ?? "").trim());
  const out: ImportRow[] = [];
  for (let r = 1; r < rows.length; r++) {
    const row = rows[r];
    const name = cell(row, "name");
    if (name === "") continue;
    const key = name.toLowerCase();
    if (taken.has(key)) continue;
    taken.add(key);
    out.push({ name, segment: cell(row, "segment"), city: cell(row, "city"), phone: cell(row, "phone"), site: cell(row, "site"), instagram: cell(row, "instagram") });
  }
  return { rows: out };
}

export const IMPORT_LIST_LIMIT = 200;

export function import_row_line(r: ImportRow): string {
  return [r.segment, r.city, r.phone].filter((x) => x !== "").join(" · ");
}
