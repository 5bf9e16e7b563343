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

/**
 * A line of the file that is no statement row, as the file writes it, and why it was left out;
 * with its day and amount as read, where they could be, for showing it as any row is shown.
 */
export interface LeftOut {
  day: string;
  description: string;
  amount: string;
  reason: string;
  date: string | null;
  cents: number | null;
}

/** A column that tells money in from money out, and the cells of it that say neither. */
export interface SignTrouble {
  /** The column's name as the file writes it. */
  column: string;
  /** Each cell that could not be read, once, in file order; "" for a blank one. */
  values: string[];
}

export interface StatementRead {
  rows: StatementRow[];
  /** Entries or lines that could not be read (every left-out line but the balance lines). */
  unreadable: number;
  leftOut: LeftOut[];
  format: "ofx" | "csv";
  /** The sign column, when some of its cells could not be read and their lines were left out. */
  signs: SignTrouble | null;
}

export const BALANCE_LINE = "linha de saldo";
export const TOTAL_LINE = "linha de total";
const BAD_DAY = "data inválida";
const BAD_AMOUNT = "valor ilegível";
const DOUBTFUL_AMOUNT = "valor ambíguo";
const ZERO_AMOUNT = "valor zero";
const NO_DESCRIPTION = "sem descrição";
const BAD_SIGN = "sinal ilegível";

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
  const dashed = /^(\d{1,2})-(\d{1,2})-(\d{4})(?!\d)/.exec(cell);
  if (dashed) return day_read(`${dashed[3]}-${dashed[2].padStart(2, "0")}-${dashed[1].padStart(2, "0")}`);
  const day = date_text_parse(cell);
  if (day === null || day_read(day) === null || /^(\d{1,2}\/\d{1,2}\/\d{5}|\d{5})/.test(cell)) return null;
  return day;
}

/**
 * A balance the bank prints among the entries ("Saldo anterior", "SALDO DO DIA", "S A L D O",
 * "SDO CTA/APL AUTOMATICAS"): the word saldo or its abbreviation sdo, in any case and spaced or
 * not, starting the text as a word of its own.
 */
export function is_balance_line(text: string): boolean {
  // Most descriptions are passed over at their first letter, before any folding.
  let at = 0;
  while (at < text.length && is_space(text.charCodeAt(at))) at++;
  if ((text.charCodeAt(at) | 32) !== 115) return false;
  const folded = text.trim().toLowerCase().normalize("NFD").replace(/[\u0300-\u036f]/g, "");
  return /^s\s*(?:a\s*l\s*)?d\s*o(?![a-z0-9])/.test(folded);
}

/** The bank's sum of the entries above ("Total", "TOTAL GERAL", "Totais:"), no entry of its own. */
function is_total_line(day_cell: string, text: string, has_day: boolean): boolean {
  // Most lines are passed over at their first letter, before any folding.
  const starts_t = (s: string) => {
    let at = 0;
    while (at < s.length && is_space(s.charCodeAt(at))) at++;
    return (s.charCodeAt(at) | 32) === 116;
  };
  const total = /^tota(?:l|is)(?![a-z0-9])/;
  const label = /^tota(?:l|is)(?:\s+(?:geral|do dia|do mes|do periodo|dos lancamentos|de creditos|de debitos))?\s*:?$/;
  if (starts_t(text)) {
    const folded = header_fold(text.trim());
    if (label.test(folded) || (!has_day && total.test(folded))) return true;
  }
  return !has_day && starts_t(day_cell) && total.test(header_fold(day_cell.trim()));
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

/**
 * The key of a row the bank gives no identifier, made of its own values. Rows alike in all of them
 * are rows of their own (three rides of one price on one day): the first keeps the plain key, as
 * files imported before stored it, and each later one carries its place among the equal rows, so
 * a later file holding the same rows adds only those it has beyond them.
 */
function content_key(seen: Map<string, number>, key: string): string {
  const n = (seen.get(key) ?? 0) + 1;
  seen.set(key, n);
  return n === 1 ? key : `${key}#${n}`;
}

/**
 * The key of an entry the bank gave an identifier. Some banks give one identifier ("0") to every
 * entry of a day or a file: the first entry keeps the bank's key, as files imported before stored
 * it, and a later one that differs in day, amount or memo adds its own values to it. An entry
 * equal in all of them is the same entry listed again, and keeps the same key.
 */
function fitid_key(firsts: Map<string, string>, fitid: string, facts: string): string {
  const first = firsts.get(fitid);
  if (first === undefined) firsts.set(fitid, facts);
  return first === undefined || first === facts ? `ofx:${fitid}` : `ofx:${fitid}|${facts}`;
}

/** The entries of an OFX text, SGML or XML form, in one walk over the text. */
export function ofx_statement_read(text: string): StatementRead {
  const lower = text.toLowerCase();
  const rows: StatementRow[] = [];
  const leftOut: LeftOut[] = [];
  const alike = new Map<string, number>();
  const fitids = new Map<string, string>();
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
      const cents = typeof amount === "number" ? amount : amount.reason === ZERO_AMOUNT ? 0 : null;
      leftOut.push({ day: posted, description, amount: amount_text, reason: reason ?? BAD_AMOUNT, date: day_read(date), cents });
      continue;
    }
    const fitid = xml_text(tag_value(entry, entry_lower, "fitid"));
    const facts = `${date}|${description}|${amount}`;
    rows.push({ date, description, amount, key: fitid !== "" ? fitid_key(fitids, fitid, facts) : content_key(alike, `ofx:${facts}`) });
  }
  return { rows, unreadable: leftOut.filter((l) => l.reason !== BALANCE_LINE).length, leftOut, format: "ofx", signs: null };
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
  description: ["descri", "historico", "title", "titulo", "estabelecimento", "lancamento", "transaction_type"],
  amount: ["valor", "amount", "value", "quantia"],
  credit: ["credito", "credit"],
  debit: ["debito", "debit"],
  identifier: ["identificador", "id", "documento"],
};

// Columns that hold figures but never the entry's amount: a running balance, another currency, a rate.
const NOT_AMOUNT = ["saldo", "balance", "us$", "u$", "usd", "eur", "€", "euro", "dolar", "gbp", "£", "cotacao", "cambio", "taxa", "rate"];
const IN_REAIS = ["r$", "brl", "reais"];

/** Where a statement's header puts each thing; the amount is one column or a credit and a debit one. */
export interface StatementColumns {
  date: number;
  amount: number | null;
  credit: number | null;
  debit: number | null;
  description: number | null;
  /** The bank's kind of entry, written before the description where a file has both (Inter). */
  history: number | null;
  identifier: number | null;
  /** The running balance, shown for a balance line that leaves its amount cells empty. */
  balance: number | null;
  /** A card bill's installment ("2 de 10"), the purchase's day repeated on every month's bill. */
  installment: number | null;
  /** A column telling money in from money out ("D/C", "Tipo"); `sign_only` when its name says nothing else. */
  sign: number | null;
  sign_only: boolean;
}

// Names of a column that holds only the sign of each amount, written with "/", "-" or "_".
const SIGN_HEADER = /^(?:d\/?c|c\/?d|deb\/cred|cred\/deb|debito\/credito|credito\/debito|entrada\/saida|e\/s|natureza|sinal)$/;
const SIGN_IN = new Set(["c", "cr", "cred", "credito", "credit", "entrada", "receita", "+"]);
const SIGN_OUT = new Set(["d", "db", "deb", "debito", "debit", "saida", "despesa", "-"]);

/** 1 for a sign cell that says money in, -1 for money out, null for any other text. */
function sign_read(cell: string): 1 | -1 | null {
  const word = header_fold(cell.trim()).replace(/\.$/, "");
  return SIGN_IN.has(word) ? 1 : SIGN_OUT.has(word) ? -1 : null;
}

/**
 * The cents of an amount cell whose number is followed by D or C for debit or credit ("45,90 D",
 * "1.500,00C"), which sets the sign whatever the number's own; null for any other cell.
 */
function lettered_amount(cell: string): number | null {
  const m = /^(.*[\d)])\s*([cd])$/i.exec(cell.trim());
  const cents = m === null ? null : money_text_parse(m[1]);
  return cents === null ? null : (m?.[2] === "d" || m?.[2] === "D" ? -1 : 1) * Math.abs(cents);
}

/**
 * The columns of a folded header, or null without a date and an amount (or credit and debit).
 * With several amount columns the one in reais is the amount; a description is never the date.
 */
export function statement_columns(header: string[]): StatementColumns | null {
  const date = column_find(header, CSV_COLUMNS.date);
  if (date === null) return null;
  const figures = header.map((cell, i) => (i !== date && !NOT_AMOUNT.some((w) => cell.includes(w)) ? cell : ""));
  const amounts = figures.map((cell, i) => [cell, i] as const).filter(([cell]) => CSV_COLUMNS.amount.some((w) => cell.includes(w)));
  const amount = (amounts.find(([cell]) => IN_REAIS.some((w) => cell.includes(w))) ?? amounts[0])?.[1] ?? null;
  const credit = amount === null ? column_find(figures, CSV_COLUMNS.credit) : null;
  const debit = amount === null ? column_find(figures, CSV_COLUMNS.debit) : null;
  if (amount === null && (credit === null || debit === null || credit === debit)) return null;
  const used = new Set([date, amount, credit, debit]);
  const free = header.map((cell, i) => (used.has(i) ? "" : cell));
  let description = column_find(free, CSV_COLUMNS.description);
  let history: number | null = null;
  const described = column_find(free, ["descri"]);
  const told = column_find(free, ["historico"]);
  if (described !== null && told !== null && described !== told) [description, history] = [described, told];
  if (description !== null) used.add(description);
  if (history !== null) used.add(history);
  const installment = column_find(
    header.map((cell, i) => (used.has(i) ? "" : cell)),
    ["parcela"],
  );
  used.add(installment);
  const identifier = column_find(
    header.map((cell, i) => (used.has(i) || NOT_AMOUNT.some((w) => cell.includes(w)) ? "" : cell)),
    CSV_COLUMNS.identifier,
  );
  const balance = column_find(
    header.map((cell, i) => (i === date ? "" : cell)),
    ["saldo", "balance"],
  );
  used.add(identifier);
  used.add(balance);
  const left = header.map((cell, i) => (used.has(i) ? "" : cell));
  const named = left.findIndex((cell) => cell !== "" && SIGN_HEADER.test(cell.replace(/[\s.]/g, "").replace(/[-_]/g, "/")));
  const sign = named >= 0 ? named : column_find(left, ["tipo"]);
  return { date, amount, credit, debit, description, history, identifier, balance, installment, sign, sign_only: named >= 0 };
}

/**
 * A card bill's installment cell as the description's end ("Parcela 2 de 10") and whether it is
 * the first; null for a purchase in one payment ("Única", "-", "1/1") or a cell that names none.
 */
function installment_read(cell: string): { text: string; first: boolean } | null {
  const text = spaces(cell).trim();
  const m = /^(?:parc(?:ela)?\.?\s*)?0*(\d{1,3})\s*(?:de|\/)\s*0*(\d{1,3})$/i.exec(text);
  if (!m || Number(m[2]) < 2) return null;
  return { text: /^parc/i.test(text) ? text : `Parcela ${text}`, first: Number(m[1]) === 1 };
}

// A bank may put its name, the account and the period above the header.
const HEADER_LINES = 20;

/** Where the header starts in the text: the first of its first lines that names the columns, else 0. */
function header_at(text: string): number {
  let at = text.charCodeAt(0) === 0xfeff ? 1 : 0;
  for (let n = 0; n < HEADER_LINES && at < text.length; ) {
    let end = at;
    while (end < text.length && text.charCodeAt(end) !== 10 && text.charCodeAt(end) !== 13) end++;
    const line = text.slice(at, end);
    if (line.trim() !== "") {
      if (statement_columns(readCsv(line).head.map(header_fold)) !== null) return at;
      n++;
    }
    at = end + (text.charCodeAt(end) === 13 && text.charCodeAt(end + 1) === 10 ? 2 : 1);
  }
  return 0;
}

// Where a line of day;text;amount puts each thing.
const BY_PLACE: StatementColumns = {
  date: 0,
  description: 1,
  amount: 2,
  credit: null,
  debit: null,
  history: null,
  identifier: null,
  balance: null,
  installment: null,
  sign: null,
  sign_only: false,
};

/** A line of a file without a header that is a day, a text and an amount, in that order. */
function placed_line(cells: string[]): boolean {
  return cells.length === 3 && statement_day(cells[0]) !== null && cells[1] !== "" && (money_text_parse(cells[2]) ?? lettered_amount(cells[2])) !== null;
}

/**
 * The rows of a CSV statement, read by the page's one table reader from its header on; with the
 * card-bill flag, purchases listed as positive become money out. Balance and totals lines, and
 * lines without a day that exists or a readable amount other than zero, are left out.
 */
export function csv_statement_read(text: string, card_bill: boolean, budget = new ReadBudget()): StatementRead {
  const from = header_at(text);
  const table = readCsv(from === 0 ? text : text.slice(from), "", budget);
  let cols = statement_columns(table.head.map(header_fold));
  let lines = table.rows;
  if (cols === null) {
    // A file without a header whose every line is day;text;amount (Itaú's TXT) is read by place.
    lines = [table.head, ...table.rows];
    if (table.head.length === 0 || !lines.every(placed_line)) return { rows: [], unreadable: table.rows.length, leftOut: [], format: "csv", signs: null };
    cols = BY_PLACE;
  }
  const rows: StatementRow[] = [];
  const leftOut: LeftOut[] = [];
  const alike = new Map<string, number>();
  let unreadable = 0;
  // A missing cell reads as an empty one.
  const described_of = (cells: string[]) => {
    const told = cols.history === null ? "" : spaces(cells[cols.history] ?? "");
    const own = cols.description === null ? "" : spaces(cells[cols.description] ?? "");
    return told !== "" && own !== "" && told !== own ? `${told} - ${own}` : own || told;
  };
  const sign_at = sign_column(lines, cols, described_of);
  const unsigned = new Set<string>();
  // The row or left-out line the previous line gave, which a line of text under it carries on.
  let above: { description: string } | null = null;
  // A statement has few distinct days: each one's cell is read once.
  const days = new Map<string, string | null>();
  for (const cells of lines) {
    const day_cell = cells[cols.date] ?? "";
    const described = described_of(cells);
    const bare = described !== "" ? described : "Sem descrição";
    const part = cols.installment === null ? null : installment_read(cells[cols.installment] ?? "");
    const description = part === null ? bare : `${bare} - ${part.text}`;
    let date = days.get(day_cell);
    if (date === undefined) {
      date = statement_day(day_cell);
      days.set(day_cell, date);
    }
    let amount_cell: string;
    let amount: number | null;
    let lettered = false;
    if (cols.amount !== null) {
      amount_cell = cells[cols.amount] ?? "";
      amount = money_text_parse(amount_cell);
      if (amount === null) {
        amount = lettered_amount(amount_cell);
        lettered = amount !== null;
      }
    } else {
      // Money in and out in columns of their own: one signed amount, whichever sign the debit has.
      const credit_cell = cells[cols.credit ?? -1] ?? "";
      const debit_cell = cells[cols.debit ?? -1] ?? "";
      amount_cell = [credit_cell, debit_cell].filter((c) => c !== "").join(" ");
      const credit = credit_cell === "" ? 0 : money_text_parse(credit_cell);
      const debit = debit_cell === "" ? 0 : money_text_parse(debit_cell);
      amount = amount_cell === "" || credit === null || debit === null ? null : credit - Math.abs(debit);
    }
    const sign = sign_at === null ? 1 : sign_read(cells[sign_at] ?? "");
    if (sign !== null && sign_at !== null && amount !== null) amount = sign * Math.abs(amount);
    const reason = is_balance_line(described)
      ? BALANCE_LINE
      : is_total_line(day_cell, described, date !== null)
        ? TOTAL_LINE
        : date === null
          ? BAD_DAY
          : amount === null
            ? BAD_AMOUNT
            : amount === 0
              ? ZERO_AMOUNT
              : sign === null
                ? BAD_SIGN
                : null;
    // A line with neither day nor amount is no entry: text under an entry carries on its
    // description ("REM: ANA LIMA"); a section's title or the header written again is passed over.
    if (date === null && reason !== BALANCE_LINE && reason !== TOTAL_LINE) {
      if (amount_cell === "" && day_cell === "" && described !== "" && above !== null) {
        above.description = `${above.description} - ${described}`;
        continue;
      }
      const title = amount_cell === "" && cells.every((c, i) => (i === 0) === (c !== ""));
      if (title || statement_columns(cells.map(header_fold)) !== null) {
        above = null;
        continue;
      }
    }
    if (reason === BALANCE_LINE && amount_cell === "" && cols.balance !== null) {
      amount_cell = cells[cols.balance] ?? "";
      amount = money_text_parse(amount_cell);
    }
    if (reason !== null || date === null || amount === null) {
      if (reason !== BALANCE_LINE && reason !== TOTAL_LINE) unreadable++;
      if (reason === BAD_SIGN) unsigned.add((cells[sign_at ?? -1] ?? "").trim());
      const out: LeftOut = { day: day_cell, description, amount: amount_cell, reason: reason ?? BAD_AMOUNT, date, cents: amount };
      leftOut.push(out);
      above = out;
      continue;
    }
    // A sign the bank wrote in letters or in a column of its own is money in or out as it says.
    if (card_bill && !lettered && sign_at === null) amount = -amount;
    const id = cols.identifier === null ? "" : (cells[cols.identifier] ?? "");
    // Each month's bill repeats the purchase's day and amount, so the installment tells them apart;
    // the first keeps the key bills imported before gave it.
    const keyed = part?.first ? bare : description;
    const row = { date, description, amount, key: id !== "" ? `csv:${id}` : content_key(alike, `csv:${date}|${keyed}|${amount}`) };
    rows.push(row);
    above = row;
  }
  const signs = sign_at !== null && unsigned.size > 0 ? { column: table.head[sign_at].trim(), values: [...unsigned] } : null;
  return { rows, unreadable, leftOut, format: "csv", signs };
}

/**
 * The column that sets each amount's sign, or null. It does only when no amount carries a sign of
 * its own (a file that signs its amounts reads as it always did) and, for a column merely named
 * "Tipo", when some of its cells say in or out, so a type column of "Pix" and "Boleto" is no sign.
 */
function sign_column(table: string[][], cols: StatementColumns, described_of: (cells: string[]) => string): number | null {
  const at = cols.sign;
  const amount = cols.amount;
  if (at === null || amount === null) return null;
  const signed = table.some((cells) => {
    const cell = cells[amount] ?? "";
    const cents = money_text_parse(cell);
    return (cents !== null ? cents < 0 : lettered_amount(cell) !== null) && !is_balance_line(described_of(cells));
  });
  if (signed) return null;
  return cols.sign_only || table.some((cells) => sign_read(cells[at] ?? "") !== null) ? at : null;
}

/** What the dialog says of a sign column whose cells it could not read, before anything is imported. */
export function sign_notice(s: SignTrouble): string {
  const shown = s.values.slice(0, 3);
  const rest = s.values.length - shown.length;
  const said = shown.filter((v) => v !== "").map((v) => `"${v}"`);
  if (rest > 0) said.push(rest === 1 ? "outro valor" : `outros ${rest} valores`);
  const parts: string[] = [];
  if (shown.includes("")) parts.push("está em branco");
  if (said.length > 0) parts.push(`diz ${said.length === 1 ? said[0] : `${said.slice(0, -1).join(", ")} ou ${said[said.length - 1]}`}`);
  return `Não sei se é entrada ou saída quando a coluna "${s.column}" ${parts.join(" ou ")}: essas linhas ficam de fora; se precisar delas, lance-as à mão.`;
}

/**
 * For each row the open transaction of its kind and near amount it may settle, paired over the
 * whole file: the nearest day first, then the nearest amount, then the earlier row and the earlier
 * candidate, so a statement listed newest first pairs as one listed oldest first. Each is taken once.
 */
export function open_item_match<T extends OpenItem>(rows: StatementRow[], open: T[]): (T | null)[] {
  const pairs: { row: number; item: number; dist: number; diff: number }[] = [];
  rows.forEach((row, r) => {
    const kind = row.amount > 0 ? "in" : "out";
    const abs = Math.abs(row.amount);
    open.forEach((item, i) => {
      if (item.paidAt !== null || item.kind !== kind) return;
      const diff = Math.abs(item.amount - abs);
      if (diff > item.amount * 0.02) return;
      const dist = Math.abs(day_distance(item.due, row.date));
      if (dist <= 7) pairs.push({ row: r, item: i, dist, diff });
    });
  });
  pairs.sort((a, b) => a.dist - b.dist || a.diff - b.diff || a.row - b.row || a.item - b.item);
  return pairs_take(pairs, rows.length, open);
}

/** Takes sorted (row, item) pairs in order, each row and each item at most once. */
function pairs_take<T>(pairs: { row: number; item: number }[], rows: number, open: T[]): (T | null)[] {
  const out: (T | null)[] = Array.from({ length: rows }, () => null);
  const taken = new Set<number>();
  for (const p of pairs) {
    if (out[p.row] !== null || taken.has(p.item)) continue;
    out[p.row] = open[p.item];
    taken.add(p.item);
  }
  return out;
}

/**
 * For the rows `proposed` left without a match: an open receivable of exactly the row's amount
 * whose due day lies outside the week (a client paying early or late), each receivable offered to
 * one row at most, the nearest due day first. An offer is never taken unless the user says so.
 */
export function far_receivable_offers<T extends OpenItem>(rows: StatementRow[], open: T[], proposed: (T | null)[]): (T | null)[] {
  const used = new Set(proposed.filter((p): p is T => p !== null).map((p) => p.id));
  const pairs: { row: number; item: number; dist: number }[] = [];
  rows.forEach((row, r) => {
    if (proposed[r] !== null || row.amount <= 0) return;
    open.forEach((item, i) => {
      if (item.paidAt !== null || item.kind !== "in" || item.amount !== row.amount || used.has(item.id)) return;
      pairs.push({ row: r, item: i, dist: Math.abs(day_distance(item.due, row.date)) });
    });
  });
  pairs.sort((a, b) => a.dist - b.dist || a.row - b.row || a.item - b.item);
  return pairs_take(pairs, rows.length, open);
}

/**
 * What the import will do with one row, as finance_import_preview answers: "imported" (its key is
 * already in the scope), "repeated" (an earlier row of the file has its key), "entered" (it stands
 * for `txId`, already marked paid by hand, and only lends it its key), "skipped" (unusable) or
 * "new" (it settles its match or comes in).
 */
export interface RowOutlook {
  state: "skipped" | "imported" | "repeated" | "entered" | "new";
  txId: number | null;
}

export interface StatementPreview<T> {
  /** The transaction already entered by hand for each row, or null. */
  entered: (T | null)[];
  /** Rows that are already in the ledger and will not come in again. */
  already: boolean[];
  /** Rows that an earlier row of the same file stands for. */
  repeated: boolean[];
  proposals: (T | null)[];
  /** A receivable of the row's exact amount due outside the week, offered but not chosen. */
  offers: (T | null)[];
}

/**
 * Each row's fate before importing: rows already in the ledger (imported before or entered by
 * hand) or repeated in the file get no proposal; the others are matched against the listed open
 * transactions.
 */
export function statement_preview<T extends OpenItem>(rows: StatementRow[], outlook: RowOutlook[], listed: T[]): StatementPreview<T> {
  const state = (i: number) => outlook[i]?.state ?? "new";
  const repeated = rows.map((_, i) => state(i) === "repeated");
  const already = rows.map((_, i) => state(i) !== "new" && !repeated[i]);
  const entered = rows.map((_, i) => (outlook[i]?.state === "entered" ? (listed.find((t) => t.id === outlook[i].txId) ?? null) : null));
  const open = listed.filter((t) => t.paidAt === null);
  const fresh = rows.map((r, i) => [r, i] as const).filter(([, i]) => state(i) === "new");
  const matched = open_item_match(fresh.map(([r]) => r), open);
  const far = far_receivable_offers(fresh.map(([r]) => r), open, matched);
  const proposals: (T | null)[] = rows.map(() => null);
  const offers: (T | null)[] = rows.map(() => null);
  fresh.forEach(([, i], k) => {
    proposals[i] = matched[k];
    offers[i] = far[k];
  });
  return { entered, already, repeated, proposals, offers };
}

const plural = (n: number, word: string) => (n === 1 ? word : `${word}s`);

/**
 * What the dialog says of a file before importing; `already` rows are in the ledger before it,
 * `repeated` ones repeat an earlier row of the file.
 */
export function statement_summary(rows: number, unreadable: number, proposals: number, already = 0, repeated = 0, offers = 0): string {
  let text = `${rows} ${plural(rows, "lançamento")} ${plural(rows, "lido")}`;
  if (unreadable > 0) text += `, ${unreadable} ${plural(unreadable, "linha")} ${plural(unreadable, "ignorada")}`;
  text += ". ";
  const kept = already + repeated;
  if (proposals > 0)
    text += `${proposals} ${proposals === 1 ? "parece" : "parecem"} ser ${plural(proposals, "conta")} que você já tinha prevista. Confira: confirmar marca o previsto como realizado, sem lançar duas vezes. `;
  if (offers > 0)
    text +=
      offers === 1
        ? '1 tem o valor de uma conta a receber que vence em outro dia (pagamento adiantado ou atrasado?). Se for ela, marque "É esta"; senão, entra como novo. '
        : `${offers} têm o valor de contas a receber que vencem em outro dia (pagamento adiantado ou atrasado?). Se for uma delas, marque "É esta"; senão, entram como novos. `;
  if (proposals === 0 && offers === 0) {
    if (kept === 0) text += "Nenhum bate com um previsto; todos entram como novos. ";
    else if (kept < rows) text += "Nenhum bate com um previsto; os outros entram como novos. ";
  }
  if (already > 0) text += `${already} já ${already === 1 ? "está" : "estão"} em Finanças e não ${already === 1 ? "entra" : "entram"} de novo. `;
  if (repeated > 0)
    text += repeated === 1 ? "1 repete um lançamento do próprio arquivo e não entra de novo. " : `${repeated} repetem lançamentos do próprio arquivo e não entram de novo. `;
  return `${text}Os já importados antes são ignorados.`;
}

/** The dialog's footer: what comes in new, what settles an expected one, what was there already. */
export function import_footer(rows: number, accepted: number, already: number, repeated = 0): string {
  let text = `${rows - accepted - already - repeated} novo(s) · ${accepted} conciliado(s)`;
  if (already > 0) text += ` · ${already} já existia(m)`;
  if (repeated > 0) text += ` · ${repeated} repetido(s) no arquivo`;
  return text;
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

/** Why a file gave no rows, as the dialog says it: the lines left out tell the columns were found. */
export function statement_empty_text(read: StatementRead): string {
  if (read.signs !== null) return sign_notice(read.signs);
  if (read.format === "ofx") return OFX_EMPTY;
  if (read.leftOut.length === 0) return CSV_NO_COLUMNS;
  const found = "Achei as colunas de data e valor, mas";
  if (read.leftOut.some((l) => l.reason === BAD_AMOUNT || l.reason === DOUBTFUL_AMOUNT)) return `${found} não consegui ler os valores. Eles precisam estar escritos como 1.234,56 ou -45,90.`;
  if (read.leftOut.some((l) => l.reason === BAD_DAY)) return `${found} não consegui ler as datas. Elas precisam estar escritas como 05/03/2024.`;
  return `${found} o arquivo só tem linhas de saldo, de total ou de valor zero.`;
}
