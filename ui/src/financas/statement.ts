// Bank statements read in the page: OFX and CSV files turned into signed rows with stable keys,
// and the proposals that pair each row with an expected transaction it may settle.
import { day_distance, day_read } from "../kit/days";
import { date_text_parse, money_plain_cents, money_text_parse } from "../kit/format";

export { date_text_parse, money_text_parse };

export interface StatementRow {
  date: string;
  description: string;
  amount: number;
  key: string;
}

export interface StatementRead {
  rows: StatementRow[];
  unreadable: number;
  format: "ofx" | "csv";
}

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

const is_digit = (c: number) => c >= 48 && c <= 57;

/**
 * The common "DD/MM/AAAA" start of text.slice(from, to), with no digit right after it, as the
 * number AAAAMMDD; -1 when it is not there.
 */
function br_day_at(t: string, from: number, to: number): number {
  if (to - from < 10 || t.charCodeAt(from + 2) !== 47 || t.charCodeAt(from + 5) !== 47) return -1;
  if (to - from > 10 && is_digit(t.charCodeAt(from + 10))) return -1;
  const d0 = t.charCodeAt(from) - 48;
  const d1 = t.charCodeAt(from + 1) - 48;
  const m0 = t.charCodeAt(from + 3) - 48;
  const m1 = t.charCodeAt(from + 4) - 48;
  const y0 = t.charCodeAt(from + 6) - 48;
  const y1 = t.charCodeAt(from + 7) - 48;
  const y2 = t.charCodeAt(from + 8) - 48;
  const y3 = t.charCodeAt(from + 9) - 48;
  // A code below "0" turns into a large unsigned number.
  if ((d0 >>> 0) > 9 || (d1 >>> 0) > 9 || (m0 >>> 0) > 9 || (m1 >>> 0) > 9) return -1;
  if ((y0 >>> 0) > 9 || (y1 >>> 0) > 9 || (y2 >>> 0) > 9 || (y3 >>> 0) > 9) return -1;
  return (((y0 * 10 + y1) * 10 + y2) * 10 + y3) * 10000 + (m0 * 10 + m1) * 100 + d0 * 10 + d1;
}

/** "AAAA-MM-DD" of the "DD/MM/AAAA" at `from`, as one string made from the codes. */
function br_day_text(t: string, from: number): string {
  return String.fromCharCode(
    t.charCodeAt(from + 6),
    t.charCodeAt(from + 7),
    t.charCodeAt(from + 8),
    t.charCodeAt(from + 9),
    45,
    t.charCodeAt(from + 3),
    t.charCodeAt(from + 4),
    45,
    t.charCodeAt(from),
    t.charCodeAt(from + 1),
  );
}

/** White space as `\s` and `trim` see it. */
function is_space(c: number): boolean {
  if (c === 32 || (c >= 9 && c <= 13)) return true;
  if (c < 0xa0) return false;
  return c === 0xa0 || c === 0x1680 || (c >= 0x2000 && c <= 0x200a) || c === 0x2028 || c === 0x2029 || c === 0x202f || c === 0x205f || c === 0x3000 || c === 0xfeff;
}

/**
 * date_text_parse of text.slice(from, to), reading the common "DD/MM/AAAA" in place; a statement
 * has few distinct days, so each one's text is made once and kept in `days`.
 */
function date_text_at(text: string, from: number, to: number, days: Map<number, string | null>): string | null {
  const n = br_day_at(text, from, to);
  if (n < 0) return date_text_parse(text.slice(from, to));
  let day = days.get(n);
  if (day === undefined) {
    day = day_read(br_day_text(text, from));
    days.set(n, day);
  }
  return day;
}

/** money_text_parse of text.slice(from, to), reading the plain shapes in place. */
function money_text_at(text: string, from: number, to: number): number | null {
  return money_plain_cents(text, from, to) ?? money_text_parse(text.slice(from, to));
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

/** The entries of an OFX text, SGML or XML form, in one walk over the text. */
export function ofx_statement_read(text: string): StatementRead {
  const lower = text.toLowerCase();
  const rows: StatementRow[] = [];
  let unreadable = 0;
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
    const entry = text.slice(start, end);
    const entry_lower = lower.slice(start, end);
    const posted = tag_value(entry, entry_lower, "dtposted").slice(0, 8);
    const amount = money_text_parse(tag_value(entry, entry_lower, "trnamt").replace(",", "."));
    const memo = tag_value(entry, entry_lower, "memo");
    const description = spaces(memo !== "" ? memo : tag_value(entry, entry_lower, "name"));
    const date = day_read(`${posted.slice(0, 4)}-${posted.slice(4, 6)}-${posted.slice(6, 8)}`);
    if (!/^\d{8}$/.test(posted) || date === null || amount === null || amount === 0 || description === "") {
      unreadable++;
    } else {
      const fitid = tag_value(entry, entry_lower, "fitid");
      rows.push({ date, description, amount, key: `ofx:${fitid !== "" ? fitid : `${date}|${description}|${amount}`}` });
    }
    open = next;
  }
  return { rows, unreadable, format: "ofx" };
}

/** One CSV line's cells: quotes group, a doubled quote inside them is a literal one; cells trimmed. */
export function csv_line_split(line: string, separator: string): string[] {
  if (!line.includes('"')) return line.split(separator).map((c) => c.trim());
  const cells: string[] = [];
  let cell = "";
  let quoted = false;
  let i = 0;
  // Jumps from one quote or separator to the next instead of walking every character.
  for (;;) {
    if (quoted) {
      const q = line.indexOf('"', i);
      if (q < 0) {
        cell += line.slice(i);
        break;
      }
      cell += line.slice(i, q);
      if (line.charCodeAt(q + 1) === 34) {
        cell += '"';
        i = q + 2;
      } else {
        quoted = false;
        i = q + 1;
      }
      continue;
    }
    const q = line.indexOf('"', i);
    const sep = line.indexOf(separator, i);
    if (sep >= 0 && (q < 0 || sep < q)) {
      cells.push((cell + line.slice(i, sep)).trim());
      cell = "";
      i = sep + 1;
    } else if (q >= 0) {
      cell += line.slice(i, q);
      quoted = true;
      i = q + 1;
    } else {
      cell += line.slice(i);
      break;
    }
  }
  cells.push(cell.trim());
  return cells;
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

/** The rows of a CSV statement; with the card-bill flag, purchases listed as positive become money out. */
export function csv_statement_read(text: string, card_bill: boolean): StatementRead {
  // One walk over the text by line feeds (a carriage return before one is dropped); lines of
  // white space alone are skipped. Cells are read in place, and only the columns used.
  const lines = new LineWalk(text);
  if (!lines.next()) return { rows: [], unreadable: 0, format: "csv" };
  const first = text.slice(lines.from, lines.to);
  const semis = first.split(";").length - 1;
  const commas = first.split(",").length - 1;
  const sep = semis > commas ? ";" : ",";
  const header = csv_line_split(first, sep).map(header_fold);
  const date_col = column_find(header, CSV_COLUMNS.date);
  const amount_col = column_find(header, CSV_COLUMNS.amount);
  const desc_col = column_find(header, CSV_COLUMNS.description);
  const id_col = column_find(header, CSV_COLUMNS.identifier);
  if (date_col === null || amount_col === null) {
    let count = 0;
    while (lines.next()) count++;
    return { rows: [], unreadable: count, format: "csv" };
  }
  const last_col = Math.max(date_col, amount_col, desc_col ?? -1, id_col ?? -1);
  const cells = new CellWalk(text, sep);
  const days = new Map<number, string | null>();
  const rows: StatementRow[] = [];
  let unreadable = 0;
  while (lines.next()) {
    cells.line(lines.from, lines.to);
    // A missing cell reads as an empty one; date and amount are read in place when they can be.
    let date: string | null = null;
    let amount: number | null = null;
    let date_read = false;
    let amount_read = false;
    let desc_cell = "";
    let id_cell = "";
    for (let col = 0; col <= last_col && cells.more; col++) {
      if (col === date_col) {
        date = cells.place() ? date_text_at(text, cells.from, cells.to, days) : date_text_parse(cells.take());
        date_read = true;
      } else if (col === amount_col) {
        amount = cells.place() ? money_text_at(text, cells.from, cells.to) : money_text_parse(cells.take());
        amount_read = true;
      } else if (col === desc_col) desc_cell = cells.take();
      else if (col === id_col) id_cell = cells.take();
      else cells.skip();
    }
    if (!date_read) date = date_text_parse("");
    if (!amount_read) amount = money_text_parse("");
    if (date === null || amount === null || amount === 0) {
      unreadable++;
      continue;
    }
    if (card_bill) amount = -amount;
    const described = desc_col === null ? "" : spaces(desc_cell);
    const description = described !== "" ? described : "Sem descrição";
    const id = id_col === null ? "" : id_cell;
    rows.push({ date, description, amount, key: `csv:${id !== "" ? id : `${date}|${description}|${amount}`}` });
  }
  return { rows, unreadable, format: "csv" };
}

/** The lines of a text that hold more than white space, as bounds without a line's carriage return. */
class LineWalk {
  from = 0;
  to = 0;
  private at = 0;
  constructor(private readonly text: string) {}

  next(): boolean {
    const text = this.text;
    const len = text.length;
    while (this.at <= len) {
      let end = text.indexOf("\n", this.at);
      if (end < 0) end = len;
      const from = this.at;
      const to = end > from && text.charCodeAt(end - 1) === 13 ? end - 1 : end;
      this.at = end + 1;
      for (let k = from; k < to; k++) {
        if (!is_space(text.charCodeAt(k))) {
          this.from = from;
          this.to = to;
          return true;
        }
      }
    }
    return false;
  }
}

/**
 * The cells of one line at a time, read as csv_line_split reads them, in place: a cell of one
 * piece is a slice of the text. The next quote and separator are looked for again only once passed.
 */
class CellWalk {
  more = false;
  from = 0;
  to = 0;
  private at = 0;
  private end = 0;
  private quote_at = -2;
  private sep_at = -2;
  constructor(
    private readonly text: string,
    private readonly sep: string,
  ) {}

  line(from: number, to: number) {
    this.at = from;
    this.end = to;
    this.more = true;
  }

  private quote_from(i: number): number {
    if (this.quote_at !== -1 && this.quote_at < i) this.quote_at = this.text.indexOf('"', i);
    return this.quote_at < this.end ? this.quote_at : -1;
  }

  private sep_from(i: number): number {
    if (this.sep_at !== -1 && this.sep_at < i) this.sep_at = this.text.indexOf(this.sep, i);
    return this.sep_at < this.end ? this.sep_at : -1;
  }

  /** Passes the next cell. */
  skip() {
    if (!this.place()) this.take();
  }

  /**
   * The next cell's trimmed bounds in `from` and `to` when it holds no quote, so it can be read
   * in place; false, having read nothing, when it does.
   */
  place(): boolean {
    const i = this.at;
    const s = this.sep_from(i);
    const q = this.quote_from(i);
    if (q >= 0 && (s < 0 || q < s)) return false;
    const text = this.text;
    let from = i;
    let to = s < 0 ? this.end : s;
    this.at = to + 1;
    this.more = s >= 0;
    while (from < to && is_space(text.charCodeAt(from))) from++;
    while (to > from && is_space(text.charCodeAt(to - 1))) to--;
    this.from = from;
    this.to = to;
    return true;
  }

  /** The next cell, trimmed. */
  take(): string {
    if (this.place()) return this.text.slice(this.from, this.to);
    const text = this.text;
    let i = this.at;
    const q = this.quote_from(i);
    // Quotes group, a doubled quote inside them is a literal one.
    let cell = text.slice(i, q);
    let quoted = true;
    i = q + 1;
    for (;;) {
      if (quoted) {
        const close = this.quote_from(i);
        if (close < 0) {
          cell += text.slice(i, this.end);
          this.more = false;
          break;
        }
        cell += text.slice(i, close);
        if (close + 1 < this.end && text.charCodeAt(close + 1) === 34) {
          cell += '"';
          i = close + 2;
        } else {
          quoted = false;
          i = close + 1;
        }
        continue;
      }
      const sep = this.sep_from(i);
      const open = this.quote_from(i);
      if (sep >= 0 && (open < 0 || sep < open)) {
        cell += text.slice(i, sep);
        i = sep + 1;
        break;
      } else if (open >= 0) {
        cell += text.slice(i, open);
        quoted = true;
        i = open + 1;
      } else {
        cell += text.slice(i, this.end);
        this.more = false;
        break;
      }
    }
    this.at = i;
    return cell.trim();
  }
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
