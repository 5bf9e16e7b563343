// The funnel screen's rules as plain functions: the vocabulary, dates and money, follow-up status
// and cooling, the four figures, the board's columns and the drop of a card.
import { fold_keep } from "../../kit/fold";
import {
  OPEN_STAGES,
  STAGE_CHANCES,
  STAGE_COLORS,
  STAGE_DEFAULT_NAMES,
  type StageKey,
  stage_known,
  stage_label,
  stage_open,
} from "../../crm/stages";
import { day_add } from "../../kit/days";
import { money_text } from "../../kit/format";
import type { Company, Contact, Opportunity } from "./records";

export type Vocab = Record<string, unknown>;

const object_of = (v: unknown): Record<string, unknown> =>
  v !== null && typeof v === "object" && !Array.isArray(v) ? (v as Record<string, unknown>) : {};

/** The vocabulary `ui.vocab` of the settings store; absent or not an object means all defaults. */
export function vocab_of(settings: Record<string, unknown>): Vocab {
  return object_of(settings["ui.vocab"]);
}

export type TermKey = "empresa" | "empresas" | "oportunidade" | "oportunidades" | "projeto" | "proposta";

/** The user's word for `key`: the trimmed text under `terms` when not blank, else the key itself. */
export function term(vocab: Vocab, key: TermKey): string {
  const t = object_of(vocab.terms)[key];
  return typeof t === "string" && t.trim() !== "" ? t.trim() : key;
}

export function capitalised(text: string): string {
  return text === "" ? text : text[0].toUpperCase() + text.slice(1);
}

/**
 * "Nova" before a feminine term, else "Novo": "Nova oportunidade", "Nova proposta", "Novo negócio".
 * A term ending in "a" is feminine, and so are the endings "ade" and "ção", which the default
 * term "oportunidade" needs.
 */
export function new_title(word: string): string {
  return `${/(a|ade|ção)$/iu.test(word) ? "Nova" : "Novo"} ${word}`;
}

export function stage_name(vocab: Vocab, stage: string): string {
  return stage_label(vocab, stage_known(stage));
}

export function stage_color(stage: string): string {
  return STAGE_COLORS[stage_known(stage)];
}

export function stage_hidden(vocab: Vocab, stage: StageKey): boolean {
  return object_of(object_of(vocab.stages)[stage]).hidden === true;
}

/** The open stages the vocabulary hides, in funnel order. */
export function hidden_stages(vocab: Vocab): StageKey[] {
  return OPEN_STAGES.filter((s) => stage_hidden(vocab, s));
}

export const DEFAULT_LOSS_REASONS = ["Preço", "Sem resposta", "Fechou com outro", "Sem orçamento agora", "Não era o perfil", "Desistiu do projeto"];

/** The loss reasons offered: the vocabulary's visible, named entries of `lost` when it has that list. */
export function loss_reasons(vocab: Vocab): string[] {
  if (!Array.isArray(vocab.lost)) return DEFAULT_LOSS_REASONS;
  const out: string[] = [];
  for (const entry of vocab.lost) {
    const e = object_of(entry);
    if (e.hidden === true || typeof e.name !== "string" || e.name.trim() === "") continue;
    out.push(e.name.trim());
  }
  return out;
}

/**
 * The whole vocabulary after a change of one stage: a `name` that is blank or the default name
 * removes the override; `hidden` is set as given. The stage's other keys and the rest stay.
 */
export function vocab_stage_write(vocab: Vocab, stage: StageKey, change: { name?: string; hidden?: boolean }): Vocab {
  const stages = { ...object_of(vocab.stages) };
  const entry = { ...object_of(stages[stage]) };
  if (change.name !== undefined) {
    const name = change.name.trim();
    if (name === "" || name === STAGE_DEFAULT_NAMES[stage]) delete entry.name;
    else entry.name = name;
  }
  if (change.hidden !== undefined) entry.hidden = change.hidden;
  if (Object.keys(entry).length === 0) delete stages[stage];
  else stages[stage] = entry;
  return { ...vocab, stages };
}

export const INTERACTION_KINDS: ReadonlyArray<readonly [string, string]> = [
  ["whatsapp", "WhatsApp"],
  ["ligacao", "Ligação"],
  ["email", "E-mail"],
  ["reuniao", "Reunião"],
  ["visita", "Visita"],
  ["nota", "Anotação"],
];

export function kind_label(kind: string): string {
  if (kind === "estagio") return "Funil";
  return INTERACTION_KINDS.find(([k]) => k === kind)?.[1] ?? kind;
}

export const SOURCES = ["Indicação", "Prospecção", "Instagram", "Google", "Site", "Evento", "Cliente antigo"];
export const IMPORT_SOURCE = "Planilha";
export const LEGAL_BASES: ReadonlyArray<readonly [string, string]> = [
  ["", "Não informada"],
  ["Cliente (execução de contrato)", "Cliente (execução de contrato)"],
  ["Legítimo interesse (prospecção)", "Legítimo interesse (prospecção)"],
  ["Consentimento", "Consentimento"],
];

// ---- dates and money

/** Days of the civil calendar for year `y`, month `m` (1 to 12) and day `d`, with March as the first month of the year. */
function civil_days(y: number, m: number, d: number): number {
  if (m <= 2) y--;
  const era = Math.floor(y / 400);
  const yoe = y - era * 400;
  const doy = (((153 * (m > 2 ? m - 3 : m + 9) + 2) / 5) | 0) + d - 1;
  return era * 146097 + yoe * 365 + ((yoe / 4) | 0) - ((yoe / 100) | 0) + doy;
}

// The day number before the first of each month of these years, so that a day of them costs one
// read of the table: the loops over every deal count days for most of the cards.
const TABLE_FIRST = 1970;
const TABLE_YEARS = 160;
const MONTH_STARTS = new Int32Array(TABLE_YEARS * 12);
for (let y = 0; y < TABLE_YEARS; y++) for (let m = 0; m < 12; m++) MONTH_STARTS[y * 12 + m] = civil_days(TABLE_FIRST + y, m + 1, 0);

/**
 * The calendar day number of a text's first ten characters ("AAAA-MM-DD"), counted in whole
 * days. Two local noons are always a whole number of days apart give or take a daylight-saving
 * hour, so rounding their difference gives exactly the difference of these numbers.
 */
export function day_number(text: string): number {
  // The digits' character codes in one sum each: 53328 is "0000" and 528 is "00" read that way.
  const y = text.charCodeAt(0) * 1000 + text.charCodeAt(1) * 100 + text.charCodeAt(2) * 10 + text.charCodeAt(3) - 53328;
  const m = text.charCodeAt(5) * 10 + text.charCodeAt(6) - 528;
  const d = text.charCodeAt(8) * 10 + text.charCodeAt(9) - 528;
  const row = y - TABLE_FIRST;
  if (row >= 0 && row < TABLE_YEARS && m >= 1 && m <= 12) return MONTH_STARTS[row * 12 + m - 1] + d;
  return civil_days(y, m, d);
}

/** Days from `a` to `b` by their first ten characters, both at local noon, rounded. */
export function days_from(a: string, b: string): number {
  return day_number(b) - day_number(a);
}

/** The current local time as "HH:MM". */
export function clock_now(now: Date = new Date()): string {
  return `${String(now.getHours()).padStart(2, "0")}:${String(now.getMinutes()).padStart(2, "0")}`;
}

const day_month = new Intl.DateTimeFormat("pt-BR", { day: "numeric", month: "short" });

/** "5 de mar", and ", 14:30" after it when the value carries a time. */
export function date_text(value: string): string {
  const d = new Date(Number(value.slice(0, 4)), Number(value.slice(5, 7)) - 1, Number(value.slice(8, 10)), 12);
  if (Number.isNaN(d.getTime())) return value;
  const date = day_month.format(d).replace(/\.$/, "");
  const time = value.slice(11, 16);
  return /^\d{2}:\d{2}$/.test(time) ? `${date}, ${time}` : date;
}

/** A deal's value as money, with "/mês" for a monthly one. */
export function value_text(o: Pick<Opportunity, "value" | "monthly">): string {
  return money_text(o.value) + (o.monthly ? "/mês" : "");
}

/** Cents as the value field shows them: Brazilian notation with two decimals, empty for 0. */
export function value_field(cents: number): string {
  if (cents === 0) return "";
  return new Intl.NumberFormat("pt-BR", { minimumFractionDigits: 2, maximumFractionDigits: 2 }).format(cents / 100);
}

/**
 * Typed money as cents: "R", "$" and white space dropped; empty is null; a leading minus or
 * enclosing parentheses make it negative; with both "," and "." the later one is the decimal
 * mark; a "," alone marks decimals at its first place; two or more "." alone, or one followed by
 * exactly three digits, are thousands separators (a Brazilian "1.500" is R$ 1.500,00, as Finanças
 * reads it). Not a number: undefined.
 */
export function money_read(typed: string): number | null | undefined {
  let t = typed.replace(/[R$\s]/gu, "");
  if (t === "") return null;
  let negative = false;
  if (t.startsWith("(") && t.endsWith(")")) {
    negative = true;
    t = t.slice(1, -1);
  } else if (t.startsWith("-")) {
    negative = true;
    t = t.slice(1);
  }
  const comma = t.lastIndexOf(",");
  const dot = t.lastIndexOf(".");
  if (comma >= 0 && dot >= 0) {
    t = comma > dot ? t.replaceAll(".", "").replace(",", ".") : t.replaceAll(",", "");
  } else if (comma >= 0) {
    t = t.replace(",", ".");
  } else if (t.split(".").length > 2 || /^\d+\.\d{3}$/.test(t)) {
    t = t.replaceAll(".", "");
  }
  if (!/^(\d+\.?\d*|\.\d+)$/.test(t)) return undefined;
  const cents = Math.round(Number(t) * 100);
  if (!Number.isSafeInteger(cents)) return undefined;
  return negative && cents !== 0 ? -cents : cents;
}

/** The value field read for a save: empty is 0; unreadable or negative is null. */
export function value_read(typed: string): number | null {
  const v = money_read(typed);
  if (v === undefined || (v !== null && v < 0)) return null;
  return v ?? 0;
}

export const VALUE_INVALID = "Valor inválido. Use, por exemplo, 4.800,00.";

// ---- follow-ups and cooling

export type FollowStatus = "none" | "late" | "today" | "soon";

export function followup_status(o: Pick<Opportunity, "followUpAt">, today: string): FollowStatus {
  if (!o.followUpAt) return "none";
  const day = o.followUpAt.slice(0, 10);
  if (day < today) return "late";
  return day === today ? "today" : "soon";
}

export function followup_label(o: Pick<Opportunity, "followUpAt">, today: string): string {
  const status = followup_status(o, today);
  if (status === "none" || !o.followUpAt) return "sem follow-up";
  const at = o.followUpAt;
  if (status === "late") return `atrasado ${days_from(at, today)} d`;
  const time = at.length > 10 ? `, ${at.slice(11, 16)}` : "";
  if (status === "today") return `hoje${time}`;
  if (at.slice(0, 10) === day_add(today, 1)) return `amanhã${time}`;
  return date_text(at);
}

/** The colour classes of each follow-up status. */
export const FOLLOW_TONE: Record<FollowStatus, string> = {
  late: "font-semibold text-[#B3261E] dark:text-[#FF8A80]",
  today: "font-semibold text-[#8A5A00] dark:text-[#F2C94C]",
  soon: "text-muted",
  none: "text-faint",
};

export const COOLING_DAYS = 14;

/** Texts below this one begin with a day at least 14 days before today. */
function cooling_cut(today: string): string {
  return day_add(today, 1 - COOLING_DAYS);
}
export const COOLING_TONE = "text-[#2E6DB4] dark:text-[#8EC5FF]";

/**
 * Days without contact or change of stage of an open deal, when 14 or more; null otherwise. The
 * later of the company's last contact and the stage day counts.
 */
export function cooling_days(o: Opportunity, company: Company | undefined, today: string): number | null {
  if (!stage_open(o.stage)) return null;
  return cooling_at(o, company, today, cooling_cut(today));
}

// The later of the two days by text (the first ten characters decide), then a text comparison
// with the last day that counts as cooling; only a cooling deal has its days counted.
function cooling_at(o: Opportunity, company: Company | undefined, today: string, cut: string): number | null {
  const contact = company?.lastContact ?? "";
  const last = contact > o.stageAt ? contact : o.stageAt;
  if (last.length < 10 || last >= cut) return null;
  return days_from(last, today);
}

/** Days at the current stage, never below 0. */
export function stage_days(o: Pick<Opportunity, "stageAt">, today: string): number {
  return o.stageAt ? Math.max(0, days_from(o.stageAt, today)) : 0;
}

/**
 * The follow-up date moved by `n` days: from the current date when that lies after today, else
 * from today; the time stays.
 */
export function followup_shift(at: string | null, n: number, today: string): string {
  const day = at ? at.slice(0, 10) : "";
  const from = day > today ? day : today;
  return day_add(from, n) + (at && at.length > 10 ? at.slice(10) : "");
}

/** The follow-up after "Feito, registrar" or "Adiar": today + 2, keeping its time. */
export function followup_after_done(at: string | null, today: string): string {
  return day_add(today, 2) + (at && at.length > 10 ? at.slice(10) : "");
}

/** The follow-up from the panel's date and time fields: null without a date. */
export function followup_join(date: string, time: string): string | null {
  if (date === "") return null;
  return time === "" ? date : `${date}T${time}`;
}

export function contact_label(c: Contact): string {
  return c.name + (c.role ? ` · ${c.role}` : "") + (c.decides ? " (decide)" : "");
}

// ---- figures and board

export interface FunnelFigures {
  open: number;
  openCount: number;
  weighted: number;
  due: number;
  late: number;
  none: number;
  wonMonth: number;
  wonCount: number;
  closedCount: number;
}

export function funnel_figures(opps: readonly Opportunity[], today: string): FunnelFigures {
  return board_build(opps, new Map(), {}, today).figures;
}

export function won_month_line(f: FunnelFigures): string {
  if (f.closedCount === 0) return "nenhum fechamento ainda";
  return `${f.wonCount} ganho(s) de ${f.closedCount} fechada(s) · ${Math.round((f.wonCount / f.closedCount) * 100)}%`;
}

export interface Card {
  opp: Opportunity;
  cooling: number | null;
}

export interface Column {
  stage: StageKey;
  name: string;
  color: string;
  hidden: boolean;
  cards: Card[];
  total: number;
}

export interface Board {
  columns: Column[];
  figures: FunnelFigures;
  won: { count: number; monthValue: number };
  lost: { count: number };
}

/**
 * The companies by id. While their ids are small whole numbers it also holds them in a list
 * indexed by id, built in the same pass: the loops over every deal then read the list instead of
 * the map. Any change to the map drops the list.
 */
export class CompaniesById extends Map<number, Company> {
  #list: Company[] | null = null;

  constructor(companies: readonly Company[]) {
    super();
    let top = 0;
    let dense = true;
    for (const c of companies) {
      const id = c.id;
      if (id === null) continue;
      super.set(id, c);
      if (!Number.isSafeInteger(id) || id < 0) dense = false;
      else if (id > top) top = id;
    }
    if (!dense || this.size === 0 || top > 8 * this.size + 1024) return;
    const list = new Array<Company>(top + 1);
    for (const c of companies) if (c.id !== null) list[c.id] = c;
    this.#list = list;
  }

  /** The companies indexed by id, or null when their ids are not small whole numbers. */
  get list(): readonly (Company | undefined)[] | null {
    return this.#list;
  }

  override set(id: number, c: Company): this {
    this.#list = null;
    return super.set(id, c);
  }

  override delete(id: number): boolean {
    this.#list = null;
    return super.delete(id);
  }

  override clear(): void {
    this.#list = null;
    super.clear();
  }
}

/** A map of the companies by id, for lookups per card. */
export function companies_by_id(companies: readonly Company[]): CompaniesById {
  return new CompaniesById(companies);
}

/** The companies as a list indexed by id when the map keeps one; null otherwise. */
export function companies_list(companies: Map<number, Company>): readonly (Company | undefined)[] | null {
  return companies instanceof CompaniesById ? companies.list : null;
}

/** The code of a won deal's stage in `stage_code`. */
export const WON_CODE = 8;
/** The code of a lost deal's stage in `stage_code`. */
export const LOST_CODE = 9;

/**
 * A stage as a small number: an open stage's place in the funnel (an unknown key is the first
 * stage), else `WON_CODE` or `LOST_CODE`. The loops over every deal read it once per deal: the
 * text's length and first letter leave at most one key to compare, which beats both a chain of
 * comparisons and a keyed lookup.
 */
export function stage_code(stage: string): number {
  switch (stage.length) {
    case 5:
      return stage === "ganho" ? WON_CODE : 0;
    case 7: {
      const c = stage.charCodeAt(0);
      if (c === 99) return stage === "contato" ? 2 : 0;
      if (c === 114) return stage === "reuniao" ? 4 : 0;
      return c === 112 && stage === "perdido" ? LOST_CODE : 0;
    }
    case 8: {
      const c = stage.charCodeAt(0);
      if (c === 99) return stage === "conversa" ? 3 : 0;
      return c === 112 && stage === "proposta" ? 6 : 0;
    }
    case 10:
      return stage === "negociacao" ? 7 : 0;
    case 11: {
      const c = stage.charCodeAt(0);
      if (c === 113) return stage === "qualificado" ? 1 : 0;
      return c === 100 && stage === "diagnostico" ? 5 : 0;
    }
    default:
      return 0;
  }
}

/** Whether `text` begins with `month`, read from its last character, where months differ. */
function same_month(text: string, month: string): boolean {
  if (text.length < month.length) return false;
  for (let i = month.length - 1; i >= 0; i--) if (text.charCodeAt(i) !== month.charCodeAt(i)) return false;
  return true;
}

/** An open stage's place in the funnel; an unknown key is the first stage. */
export function open_place(stage: string): number {
  const code = stage_code(stage);
  return code >= WON_CODE ? 0 : code;
}

/**
 * The companies in a list indexed by id: the one a map from `companies_by_id` keeps, else one
 * built when their ids are small whole numbers and the deals to look up outnumber them (one walk
 * of the map then makes each look-up a read of the list).
 */
function companies_dense(companies: Map<number, Company>, lookups: number): readonly (Company | undefined)[] | null {
  if (companies instanceof CompaniesById) return companies.list;
  if (companies.size === 0 || companies.size > lookups) return null;
  let top = 0;
  let dense = true;
  companies.forEach((_, id) => {
    if (!Number.isSafeInteger(id) || id < 0) dense = false;
    else if (id > top) top = id;
  });
  if (!dense || top > 8 * companies.size + 1024) return null;
  const list = new Array<Company>(top + 1);
  companies.forEach((c, id) => {
    list[id] = c;
  });
  return list;
}

/**
 * The board: one column per open stage in funnel order, cards in list order, a hidden stage only
 * while it holds a card; and the counts of the won and lost areas.
 */
export function board_build(opps: readonly Opportunity[], companies: Map<number, Company>, vocab: Vocab, today: string): Board {
  const cards: Card[][] = [[], [], [], [], [], [], [], []];
  const totals = [0, 0, 0, 0, 0, 0, 0, 0];
  const month = today.slice(0, 7);
  const now = day_number(today);
  // Texts compare by their first ten characters here: one below `today` begins with an earlier
  // day, one below `tomorrow` with today at the latest, one below `cut` with a cooling day.
  const tomorrow = day_add(today, 1);
  const cut = cooling_cut(today);
  // Counted in locals: number members of an object updated in a loop cost an allocation each.
  let open = 0;
  let open_count = 0;
  let weighted = 0;
  let due = 0;
  let late = 0;
  let none = 0;
  let won_month = 0;
  let won_count = 0;
  let closed_count = 0;
  let won_all = 0;
  let lost_all = 0;
  const by_id = companies_dense(companies, opps.length);
  for (let i = 0; i < opps.length; i++) {
    const o = opps[i];
    const code = stage_code(o.stage);
    const value = o.value;
    if (code >= WON_CODE) {
      const closed = o.closedAt;
      const in_month = closed !== null && same_month(closed, month);
      if (code === WON_CODE) {
        won_all++;
        if (in_month) {
          won_month += value;
          won_count++;
        }
      } else lost_all++;
      if (in_month) closed_count++;
      continue;
    }
    open += value;
    open_count++;
    weighted += Math.round((value * o.chance) / 100);
    const at = o.followUpAt;
    if (!at) none++;
    else if (at < today) {
      late++;
      due++;
    } else if (at < tomorrow) due++;
    // The later of the stage day and the company's last contact, by text, is cooling below
    // `cut`; a stage day at or after `cut` settles it without the company, and a later contact
    // is the only text left to compare.
    const stage_at = o.stageAt;
    let cooling: number | null = null;
    if (stage_at < cut) {
      const contact = (by_id === null ? companies.get(o.companyId) : by_id[o.companyId])?.lastContact;
      if (contact && contact > stage_at) {
        if (contact.length >= 10 && contact < cut) cooling = now - day_number(contact);
      } else if (stage_at.length >= 10) cooling = now - day_number(stage_at);
    }
    cards[code].push({ opp: o, cooling });
    totals[code] += value;
  }
  const figures: FunnelFigures = {
    open,
    openCount: open_count,
    weighted,
    due,
    late,
    none,
    wonMonth: won_month,
    wonCount: won_count,
    closedCount: closed_count,
  };
  const board: Board = { columns: [], figures, won: { count: won_all, monthValue: won_month }, lost: { count: lost_all } };
  for (let i = 0; i < OPEN_STAGES.length; i++) {
    const s = OPEN_STAGES[i];
    const hidden = stage_hidden(vocab, s);
    if (hidden && cards[i].length === 0) continue;
    board.columns.push({ stage: s, name: stage_label(vocab, s), color: STAGE_COLORS[s], hidden, cards: cards[i], total: totals[i] });
  }
  return board;
}

export type Drop = { kind: "none" } | { kind: "win" } | { kind: "lose" } | { kind: "move"; stage: StageKey; ord: number };

/**
 * What releasing a card over stage `target` does: the win or lose dialog for a closing stage,
 * nothing on its own stage, else a move to the end of that stage (ord one past the greatest there,
 * 1 when none is above 0).
 */
export function drop_action(opp: Opportunity, target: StageKey, opps: readonly Opportunity[]): Drop {
  if (target === "ganho") return { kind: "win" };
  if (target === "perdido") return { kind: "lose" };
  if (stage_known(opp.stage) === target) return { kind: "none" };
  let top = 0;
  for (const o of opps) if (o.stage === target && o.ord > top) top = o.ord;
  return { kind: "move", stage: target, ord: top + 1 };
}

/** The list with one card shown at its new stage before the back end answers. */
export function opps_moved(opps: readonly Opportunity[], id: number, stage: string): Opportunity[] {
  return opps.map((o) => (o.id === id ? { ...o, stage } : o));
}

// ---- panel

/** The copy after a click on a stage segment: the stage's chance, or the original one on its own stage. */
export function stage_pick(copy: Opportunity, stage: StageKey, original: Opportunity): Opportunity {
  return { ...copy, stage, chance: stage === original.stage ? original.chance : STAGE_CHANCES[stage] };
}

/** The chance field's text as a number kept between 0 and 100. */
export function chance_read(typed: string): number {
  const n = Math.round(Number(typed));
  if (!Number.isFinite(n) || n < 0) return 0;
  return Math.min(100, n);
}

/** The status line under the stage bar. */
export function panel_status(copy: Opportunity, original: Opportunity, vocab: Vocab, today: string): string {
  if (copy.stage === "ganho" || copy.stage === "perdido") {
    const head = copy.stage === "ganho" ? "Ganho" : `Perdido: ${copy.lostReason}`;
    return `${head} em ${copy.closedAt ? date_text(copy.closedAt) : "—"}`;
  }
  const key = stage_known(copy.stage);
  const head = `Estágio ${OPEN_STAGES.indexOf(key) + 1} de 10: ${stage_name(vocab, key)}`;
  if (copy.stage !== original.stage) return `${head} (salve para mover)`;
  return `${head} · há ${stage_days(copy, today)} dia(s)`;
}

/** The new-deal dialog's line under the company field. */
export function company_hint(typed: string, companies: readonly Company[]): string {
  const t = typed.trim();
  if (t === "") return "Escolha uma já cadastrada ou escreva uma nova.";
  return company_match(t, companies) ? "Empresa já cadastrada." : "Empresa nova: será criada.";
}

/** The company whose name equals the trimmed text ignoring case. */
export function company_match(typed: string, companies: readonly Company[]): Company | undefined {
  const t = typed.trim().toLowerCase();
  return companies.find((c) => c.name.toLowerCase() === t);
}

/** The company's contact named as typed (trimmed, any case): a deal takes it instead of a second one. */
export function contact_match(typed: string, companyId: number, contacts: readonly Contact[]): Contact | undefined {
  const t = typed.trim().toLowerCase();
  return contacts.find((c) => c.companyId === companyId && c.name.trim().toLowerCase() === t);
}

/** What the contact typed in a new deal is: nothing, a contact the company has, or a name it does not
 *  have, with the company's contacts whose name (or a word of it) starts as typed; for a company not
 *  made yet, a new contact. */
export type ContactPick =
  | { kind: "none"; suggestions: Contact[] }
  | { kind: "known"; contact: Contact; suggestions: Contact[] }
  | { kind: "typed"; suggestions: Contact[] }
  | { kind: "new"; suggestions: Contact[] };

const SUGGESTED_CONTACTS = 5;

export function contact_pick(typed: string, companyId: number | null, contacts: readonly Contact[]): ContactPick {
  const t = fold_keep(typed.trim());
  if (t === "") return { kind: "none", suggestions: [] };
  if (companyId === null) return { kind: "new", suggestions: [] };
  const known = contact_match(typed, companyId, contacts);
  if (known) return { kind: "known", contact: known, suggestions: [] };
  const own = contacts.filter((c) => c.companyId === companyId);
  const starts = own.filter((c) => fold_keep(c.name.trim()).startsWith(t));
  const words = own.filter((c) => !starts.includes(c) && fold_keep(c.name).split(/\s+/).some((w) => w.startsWith(t)));
  return { kind: "typed", suggestions: [...starts, ...words].slice(0, SUGGESTED_CONTACTS) };
}

/** The refusal of a deal whose typed contact the company lacks and the user did not ask to add. */
export const contact_unchosen_text = (typed: string, company: string) =>
  `"${typed.trim()}" não é um contato de ${company}: escolha um dos contatos abaixo ou marque a caixa para cadastrá-lo.`;

/** The task box's first title: the follow-up text (or "Follow-up") and the company. */
export function task_title_start(o: Pick<Opportunity, "followUp" | "company">): string {
  return `${o.followUp.trim() || "Follow-up"}: ${o.company}`;
}

export const HISTORY_LIMIT = 30;

/** What a screen reader hears while a card is dragged: the card by its title and the stages by their names. */
export interface DragWords {
  card: (key: string) => string;
  stage: (key: string) => string;
}

export function drag_announcements(words: DragWords) {
  const over_text = (over: { id: string | number } | null) => (over && String(over.id).startsWith("stage:") ? words.stage(String(over.id).slice(6)) : "");
  return {
    onDragStart: ({ active }: { active: { id: string | number } }) => `Cartão ${words.card(String(active.id))} pego.`,
    onDragOver: ({ active, over }: { active: { id: string | number }; over: { id: string | number } | null }) => {
      const stage = over_text(over);
      return stage ? `Cartão ${words.card(String(active.id))} sobre ${stage}.` : `Cartão ${words.card(String(active.id))} fora dos estágios.`;
    },
    onDragEnd: ({ active, over }: { active: { id: string | number }; over: { id: string | number } | null }) => {
      const stage = over_text(over);
      return stage ? `Cartão ${words.card(String(active.id))} solto em ${stage}.` : `Cartão ${words.card(String(active.id))} solto fora dos estágios.`;
    },
    onDragCancel: ({ active }: { active: { id: string | number } }) => `Movimento cancelado. ${words.card(String(active.id))} ficou onde estava.`,
  };
}
