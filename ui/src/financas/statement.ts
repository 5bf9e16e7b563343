// Bank statements read in the page: OFX and CSV files turned into signed rows with stable keys,
// and the proposals that pair each row with an expected transaction it may settle.
import { date_text_parse, money_text_parse } from "../kit/format";
import { day_distance, day_read } from "../kit/days";
import { ReadBudget, readCsv } from "../kit/tables";

export { date_text_parse, money_text_parse };

export interface StatementRow {
  date: string;
  description: string;
  amount: number;
  key: string;
}

/** A line of the file that is no statement row, as the file writes it, and why it was left out. */
export interface LeftOut {
  day: string;
  description: string;
  amount: string;
  reason: string;
}

export interface StatementRead {
  rows: StatementRow[];
  /** Entries or lines that could not be read (every left-out line but the balance lines). */
  unreadable: number;
  leftOut: LeftOut[];
  format: "ofx" | "csv";
}

export const BALANCE_LINE = "linha de saldo";
const BAD_DAY = "data inválida";
const BAD_AMOUNT = "valor ilegível";
const DOUBTFUL_AMOUNT = "valor ambíguo";
const ZERO_AMOUNT = "valor zero";
const NO_DESCRIPTION = "sem descrição";

/** An open transaction as matching needs it. */
export interface OpenItem {
  id: number | null;
  kind: "in" | "out";
  amount: number;
  due: string;
  paidAt: string | null;
}

// The file reader moved to the kit, which the CRM import shares.
export { file_text_read } from "../kit/format";

/** OFX when the text says so in any letter case, else CSV with the card-bill flag. */
export function statement_read(text: string, card_bill: boolean): StatementRead {
  const lower = text.toLowerCase();
  if (lower.includes("<ofx>") || lower.includes("ofxheader")) return ofx_statement_read(text);
  return csv_statement_read(text, card_bill);
}

/** White space as `\s` and `trim` see it. */
function is_space(c: number): boolean {
  if (c === 32 || (c >= 9 && c <= 13)) return true;
  if (c < 0xa0) return false;
  return c === 0xa0 || c === 0x1680 || (c >= 0x2000 && c <= 0x200a) || c === 0x2028 || c === 0x2029 || c === 0x202f || c === 0x205f || c === 0x3000 || c === 0xfeff;
}

/** The day of a statement cell, or null when it is none or does not exist (31/02, a five-digit year). */
function statement_day(cell: string): string | null {
  const day = date_text_parse(cell);
  if (day === null || day_read(day) === null || /^(\d{1,2}\/\d{1,2}\/\d{5}|\d{5})/.test(cell)) return null;
  return day;
}

/**
 * A balance the bank prints among the entries ("Saldo anterior", "SALDO DO DIA", "S A L D O"):
 * the word saldo, in any case and spaced or not, starting the text as a word of its own.
 */
export function is_balance_line(text: string): boolean {
  // Most descriptions are passed over at their first letter, before any folding.
  let at = 0;
  while (at < text.length && is_space(text.charCodeAt(at))) at++;
  if ((text.charCodeAt(at) | 32) !== 115) return false;
  const folded = text.trim().toLowerCase().normalize("NFD").replace(/[\u0300-\u036f]/g, "");
  return /^s\s*a\s*l\s*d\s*o(?![a-z0-9])/.test(folded);
}

/** Runs of white space as one plain space; the text itself when it has none to fold. */
function spaces(s: string): string {
  let prev = false;
  for (let i = 0; i < s.length; i++) {
    const c = s.charCodeAt(i);
    const space = is_space(c);
    if (space && (prev || c !== 32)) return s.replace(/\s+/g, " ");
    prev = space;
  }
  return s;
}

function tag_value(entry: string, lower: string, tag: string): string {
  const open = `<${tag}>`;
  const at = lower.indexOf(open);
  if (at < 0) return "";
  const from = at + open.length;
  let end = entry.length;
  for (const stop of ["<", "\r", "\n"]) {
    const i = entry.indexOf(stop, from);
    if (i >= 0 && i < end) end = i;
  }
  return entry.slice(from, end).trim();
}

const XML_ENTITIES: Record<string, string> = { amp: "&", lt: "<", gt: ">", quot: '"', apos: "'", nbsp: "\u00a0" };

/** An OFX text with its entities and numeric references decoded; an unknown one stays as written. */
function xml_text(text: string): string {
  if (!text.includes("&")) return text;
  return text.replace(/&(?:#(\d{1,7})|#[xX]([0-9a-fA-F]{1,6})|([a-zA-Z]+));/g, (all, dec?: string, hex?: string, name?: string) => {
    if (name !== undefined) return XML_ENTITIES[name.toLowerCase()] ?? all;
    const code = dec !== undefined ? Number(dec) : parseInt(hex ?? "", 16);
    return code > 0 && code <= 0x10ffff && (code < 0xd800 || code > 0xdfff) ? String.fromCodePoint(code) : all;
  });
}

/** `digits` grouped by `mark` in threes after a first group of one to three digits. */
function thousands(digits: string, mark: string): boolean {
  const groups = digits.split(mark);
  return /^\d{1,3}$/.test(groups[0]) && groups.slice(1).every((g) => /^\d{3}$/.test(g));
}

/**
 * An OFX amount in cents. Banks write the decimal mark as "," or "." and may group thousands with
 * the other: when both occur the last one is the decimal mark. A single mark before exactly three
 * digits (1.200, 1,200) could be either, and is refused; so is a grouping that is not in threes.
 */
export function ofx_amount_read(text: string): number | { reason: string } {
  const m = /^([+-]?)([\d.,]*\d[\d.,]*)$/.exec(text.trim());
  if (!m) return { reason: BAD_AMOUNT };
  const body = m[2];
  const dot = body.lastIndexOf(".");
  const comma = body.lastIndexOf(",");
  let whole = body;
  let frac = "";
  if (dot >= 0 && comma >= 0) {
    const at = Math.max(dot, comma);
    const group = at === dot ? "," : ".";
    whole = body.slice(0, at);
    frac = body.slice(at + 1);
    if (!/^\d*$/.test(frac) || !thousands(whole, group)) return { reason: BAD_AMOUNT };
    whole = whole.split(group).join("");
  } else if (dot >= 0 || comma >= 0) {
    const mark = dot >= 0 ? "." : ",";
    const parts = body.split(mark);
    if (parts.length > 2) {
      if (!thousands(body, mark)) return { reason: BAD_AMOUNT };
      whole = parts.join("");
    } else {
      [whole, frac] = parts;
      if (frac.length === 3 && /^[1-9]\d{0,2}$/.test(whole)) return { reason: DOUBTFUL_AMOUNT };
    }
  }
  const cents = money_text_parse(`${m[1] === "-" ? "-" : ""}${whole || "0"}.${frac}`);
  if (cents === null) return { reason: BAD_AMOUNT };
  return cents === 0 ? { reason: ZERO_AMOUNT } : cents;
}

/** The entries of an OFX text, SGML or XML form, in one walk over the text. */
export function ofx_statement_read(text: string): StatementRead {
  const lower = text.toLowerCase();
  const rows: StatementRow[] = [];
  const leftOut: LeftOut[] = [];
  // The next closing tags are kept and looked for again only once passed, so the walk stays linear.
  let close = -2;
  let list_end = -2;
  let open = lower.indexOf("<stmttrn>");
  while (open >= 0) {
    const start = open + "<stmttrn>".length;
    const next = lower.indexOf("<stmttrn>", start);
    if (close !== -1 && close < start) close = lower.indexOf("</stmttrn>", start);
    if (list_end !== -1 && list_end < start) list_end = lower.indexOf("</banktranlist>", start);
    let end = -1;
    for (const c of [close, next, list_end]) if (c >= 0 && (end < 0 || c < end)) end = c;
    if (end < 0) break;
    open = next;
    const entry = text.slice(start, end);
    const entry_lower = lower.slice(start, end);
    const posted = tag_value(entry, entry_lower, "dtposted").slice(0, 8);
    const amount_text = tag_value(entry, entry_lower, "trnamt");
    const memo = tag_value(entry, entry_lower, "memo");
    const description = spaces(xml_text(memo !== "" ? memo : tag_value(entry, entry_lower, "name"))).trim();
    const date = /^\d{8}$/.test(posted) ? `${posted.slice(0, 4)}-${posted.slice(4, 6)}-${posted.slice(6, 8)}` : "";
    const amount = ofx_amount_read(amount_text);
    let reason: string | null = null;
    if (is_balance_line(description)) reason = BALANCE_LINE;
    else if (day_read(date) === null) reason = BAD_DAY;
    else if (typeof amount !== "number") reason = amount.reason;
    else if (description === "") reason = NO_DESCRIPTION;
    if (reason !== null || typeof amount !== "number") {
      leftOut.push({ day: posted, description, amount: amount_text, reason: reason ?? BAD_AMOUNT });
      continue;
    }
    const fitid = xml_text(tag_value(entry, entry_lower, "fitid"));
    rows.push({ date, description, amount, key: `ofx:${fitid !== "" ? fitid : `${date}|${description}|${amount}`}` });
  }
  return { rows, unreadable: leftOut.filter((l) => l.reason !== BALANCE_LINE).length, leftOut, format: "ofx" };
}

/** The first header cell from the left that holds any of the words. */
export function column_find(header: string[], words: string[]): number | null {
  const i = header.findIndex((cell) => words.some((w) => cell.includes(w)));
  return i < 0 ? null : i;
}

function header_fold(cell: string): string {
  return cell.toLowerCase().normalize("NFD").replace(/[\u0300-\u036f]/g, "");
}

export const CSV_COLUMNS = {
  date: ["data", "date"],
  description: ["descri", "historico", "title", "titulo", "estabelecimento", "lancamento"],
  amount: ["valor", "amount", "value", "quantia"],
  identifier: ["identificador", "id", "documento"],
};

/**
 * The rows of a CSV statement, read by the page's one table reader; with the card-bill flag,
 * purchases listed as positive become money out. Balance lines, and lines without a day that
 * exists or a readable amount other than zero, are left out.
 */
export function csv_statement_read(text: string, card_bill: boolean, budget = new ReadBudget()): StatementRead {
  const table = readCsv(text, "", budget);
  const header = table.head.map(header_fold);
  const date_col = column_find(header, CSV_COLUMNS.date);
  const amount_col = column_find(header, CSV_COLUMNS.amount);
  const desc_col = column_find(header, CSV_COLUMNS.description);
  const id_col = column_find(header, CSV_COLUMNS.identifier);
  if (date_col === null || amount_col === null) return { rows: [], unreadable: table.rows.length, leftOut: [], format: "csv" };
  const rows: StatementRow[] = [];
  const leftOut: LeftOut[] = [];
  let unreadable = 0;
  // A statement has few distinct days: each one's cell is read once.
  const days = new Map<string, string | null>();
  for (const cells of table.rows) {
    // A missing cell reads as an empty one.
    const day_cell = cells[date_col] ?? "";
    const amount_cell = cells[amount_col] ?? "";
    const described = desc_col === null ? "" : spaces(cells[desc_col] ?? "");
    const description = described !== "" ? described : "Sem descrição";
    let date = days.get(day_cell);
    if (date === undefined) {
      date = statement_day(day_cell);
      days.set(day_cell, date);
    }
    let amount = money_text_parse(amount_cell);
    const reason = is_balance_line(described) ? BALANCE_LINE : date === null ? BAD_DAY : amount === null ? BAD_AMOUNT : amount === 0 ? ZERO_AMOUNT : null;
    if (reason !== null || date === null || amount === null) {
      if (reason !== BALANCE_LINE) unreadable++;
      leftOut.push({ day: day_cell, description, amount: amount_cell, reason: reason ?? BAD_AMOUNT });
      continue;
    }
    if (card_bill) amount = -amount;
    const id = id_col === null ? "" : (cells[id_col] ?? "");
    rows.push({ date, description, amount, key: `csv:${id !== "" ? id : `${date}|${description}|${amount}`}` });
  }
  return { rows, unreadable, leftOut, format: "csv" };
}

/** For each row in file order, the nearest open transaction of its kind and amount, taken once. */
export function open_item_match<T extends OpenItem>(rows: StatementRow[], open: T[]): (T | null)[] {
  const taken = new Set<T>();
  return rows.map((row) => {
    const kind = row.amount > 0 ? "in" : "out";
    const abs = Math.abs(row.amount);
    let best: { item: T; dist: number; diff: number } | null = null;
    for (const item of open) {
      if (taken.has(item) || item.paidAt !== null || item.kind !== kind) continue;
      const diff = Math.abs(item.amount - abs);
      if (diff > item.amount * 0.02) continue;
      const dist = Math.abs(day_distance(item.due, row.date));
      if (dist > 7) continue;
      if (!best || dist < best.dist || (dist === best.dist && diff < best.diff)) best = { item, dist, diff };
    }
    if (!best) return null;
    taken.add(best.item);
    return best.item;
  });
}

/**
 * What the import will do with one row, as finance_import_preview answers: "imported" (its key is
 * already in the scope), "entered" (it stands for `txId`, already marked paid by hand, and only
 * lends it its key), "skipped" (unusable) or "new" (it settles its match or comes in).
 */
export interface RowOutlook {
  state: "skipped" | "imported" | "entered" | "new";
  txId: number | null;
}

export interface StatementPreview<T> {
  /** The transaction already entered by hand for each row, or null. */
  entered: (T | null)[];
  /** Rows that are already in the ledger and will not come in again. */
  already: boolean[];
  proposals: (T | null)[];
}

/**
 * Each row's fate before importing: rows already in the ledger (imported before or entered by
 * hand) get no proposal; the others are matched against the listed open transactions.
 */
export function statement_preview<T extends OpenItem>(rows: StatementRow[], outlook: RowOutlook[], listed: T[]): StatementPreview<T> {
  const already = rows.map((_, i) => (outlook[i]?.state ?? "new") !== "new");
  const entered = rows.map((_, i) => (outlook[i]?.state === "entered" ? (listed.find((t) => t.id === outlook[i].txId) ?? null) : null));
  const open = listed.filter((t) => t.paidAt === null);
  const fresh = rows.map((r, i) => [r, i] as const).filter(([, i]) => !already[i]);
  const matched = open_item_match(fresh.map(([r]) => r), open);
  const proposals: (T | null)[] = rows.map(() => null);
  fresh.forEach(([, i], k) => (proposals[i] = matched[k]));
  return { entered, already, proposals };
}

const plural = (n: number, word: string) => (n === 1 ? word : `${word}s`);

/** What the dialog says of a file before importing; `already` rows are in the ledger before it. */
export function statement_summary(rows: number, unreadable: number, proposals: number, already = 0): string {
  let text = `${rows} ${plural(rows, "lançamento")} ${plural(rows, "lido")}`;
  if (unreadable > 0) text += `, ${unreadable} ${plural(unreadable, "linha")} ${plural(unreadable, "ignorada")}`;
  text += ". ";
  if (proposals > 0)
    text += `${proposals} ${proposals === 1 ? "parece" : "parecem"} ser ${plural(proposals, "conta")} que você já tinha prevista. Confira: confirmar marca o previsto como realizado, sem lançar duas vezes. `;
  else if (already === 0) text += "Nenhum bate com um previsto; todos entram como novos. ";
  else if (already < rows) text += "Nenhum bate com um previsto; os outros entram como novos. ";
  if (already > 0) text += `${already} já ${already === 1 ? "está" : "estão"} em Finanças e não ${already === 1 ? "entra" : "entram"} de novo. `;
  return `${text}Os já importados antes são ignorados.`;
}

/** The dialog's footer: what comes in new, what settles an expected one, what was there already. */
export function import_footer(rows: number, accepted: number, already: number): string {
  const text = `${rows - accepted - already} novo(s) · ${accepted} conciliado(s)`;
  return already > 0 ? `${text} · ${already} já existia(m)` : text;
}

export interface ImportSummary {
  inserted: number;
  matched: number;
  skipped: number;
}

/** The notice the Finanças screen shows after an import. */
export function import_notice(s: ImportSummary): string {
  let text = `Extrato importado: ${s.inserted} novo(s), ${s.matched} conciliado(s) com previstos`;
  if (s.skipped !== 0) text += `, ${s.skipped} já existia(m) ou não deu para ler`;
  return `${text}.`;
}

export const CSV_NO_COLUMNS = 'Não achei as colunas de data e valor. O CSV precisa de um cabeçalho com "Data" e "Valor".';
export const OFX_EMPTY = "Nenhum lançamento encontrado no arquivo.";
