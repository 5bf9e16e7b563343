// The bottom layer of the importer: bytes into text, ZIP archives listed and unpacked, delimited
// text, the first worksheet of a workbook and vCards turned into one table of trimmed text cells,
// and the small cell readers that the source readers share. Nothing here knows Notion, Trello or
// Google Keep.
import { date_text_parse, file_text_read, text_decode } from "../kit/format";
import { ReadBudget, ReadBudgetSpent, type SheetTable } from "../kit/tables";

/** The one table reader of the page and the budget every read of a file draws on. */
export { READ_TOO_BIG, READ_TOO_MANY_CELLS, ReadBudget, ReadBudgetSpent, type SheetTable, readCsv } from "../kit/tables";

/** One file inside an archive; its bytes are located and unpacked on every call of `read`. */
export interface ZipEntry {
  name: string;
  /** The unpacked size its directory declares; a read never gives more. */
  size: number;
  read: () => Promise<Uint8Array>;
}


/** A file's bytes as text: strict UTF-8 (byte-order mark dropped), else Windows-1252. */
export const decodeText: (bytes: ArrayBuffer | Uint8Array) => string = text_decode;

/** A picked or dropped file's whole content as text, decoded as `decodeText` does. */
export const readFileText: (file: { arrayBuffer(): Promise<ArrayBuffer> }) => Promise<string> = file_text_read;

/** The day readers shared with the statement import. */
export { date_text_parse as parseDay, money_text_parse as parseAmount } from "../kit/format";

/** The comparison key of a name or header: lower case, accents removed, trimmed. */
export function nameKey(text: string): string {
  return text.toLowerCase().normalize("NFD").replace(/[\u0300-\u036f]/g, "").trim();
}

// --- ZIP ---

const ZIP_INVALID = "O arquivo não é um .zip válido.";
const ZIP_CUT = "O .zip está incompleto: um cabeçalho passa do fim do arquivo.";
const INFLATE_FAILED = "Não deu para descompactar o arquivo: os dados estão corrompidos.";

function u16(b: Uint8Array, at: number): number {
  if (at < 0 || at + 2 > b.length) throw new Error(ZIP_CUT);
  return b[at] | (b[at + 1] << 8);
}

function u32(b: Uint8Array, at: number): number {
  if (at < 0 || at + 4 > b.length) throw new Error(ZIP_CUT);
  return (b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (b[at + 3] << 24)) >>> 0;
}

/** A 64-bit field as a number; one past 2^53 lies past any file the page can hold anyway. */
function u64(b: Uint8Array, at: number): number {
  return u32(b, at) + u32(b, at + 4) * 0x1_0000_0000;
}

const ZIP64_BROKEN =
  "O .zip usa a extensão ZIP64 (para mais de 65.535 arquivos ou mais de 4 GB), mas o registro dela está danificado: não dá para saber quais arquivos ele tem.";
const ZIP_MORE_THAN_TOLD =
  "O .zip tem mais arquivos do que o índice dele declara (passa de 65.535 sem a extensão ZIP64): ler só uma parte deixaria notas de fora. Compacte a pasta de novo com outro programa.";

/** Where the ZIP64 end record puts the directory, or nothing when the archive has none. */
function zip64_directory(bytes: Uint8Array, end: number): { total: number; at: number } | null {
  const locator = end - 20;
  if (locator < 0 || u32(bytes, locator) !== 0x07064b50) return null;
  const record = u64(bytes, locator + 8);
  if (record + 56 > bytes.length || u32(bytes, record) !== 0x06064b50) throw new Error(ZIP64_BROKEN);
  return { total: u64(bytes, record + 32), at: u64(bytes, record + 48) };
}

/** The 64-bit sizes and offset of the ZIP64 extra field, each only where its 32-bit one is full. */
function zip64_fields(bytes: Uint8Array, from: number, to: number, e: { size: number; declared: number; local: number }): void {
  const full = 0xffff_ffff;
  if (e.size !== full && e.declared !== full && e.local !== full) return;
  for (let at = from; at + 4 <= to; ) {
    const id = u16(bytes, at);
    const length = u16(bytes, at + 2);
    if (id === 0x0001) {
      let field = at + 4;
      const take = () => {
        if (field + 8 > at + 4 + length) throw new Error(ZIP64_BROKEN);
        const v = u64(bytes, field);
        field += 8;
        return v;
      };
      if (e.declared === full) e.declared = take();
      if (e.size === full) e.size = take();
      if (e.local === full) e.local = take();
      return;
    }
    at += 4 + length;
  }
}

const utf8_loose = new TextDecoder("utf-8");

/**
 * The entries of a whole archive, folders left out, in the order of its central directory; the
 * ZIP64 end record and extra fields are read where the archive has them. Fails when no end record
 * lies in the last 65,557 bytes, when a header field lies past the end, when the ZIP64 record is
 * damaged, and when more entries follow the count the end record gives.
 * A deflated entry gives at most the unpacked size its directory declares; all reads of the
 * entries draw on one budget (a new one unless given).
 */
export function readZip(bytes: Uint8Array, budget = new ReadBudget()): ZipEntry[] {
  const n = bytes.length;
  let end = -1;
  for (let at = n - 22; at >= Math.max(0, n - 65_557); at--) {
    if (bytes[at] === 0x50 && bytes[at + 1] === 0x4b && bytes[at + 2] === 0x05 && bytes[at + 3] === 0x06) {
      end = at;
      break;
    }
  }
  if (end < 0) throw new Error(ZIP_INVALID);
  const zip64 = zip64_directory(bytes, end);
  const total = zip64 ? zip64.total : u16(bytes, end + 10);
  let at = zip64 ? zip64.at : u32(bytes, end + 16);
  const out: ZipEntry[] = [];
  let i = 0;
  for (; i < total && at + 4 <= n && u32(bytes, at) === 0x02014b50; i++) {
    const method = u16(bytes, at + 10);
    const place = { size: u32(bytes, at + 20), declared: u32(bytes, at + 24), local: u32(bytes, at + 42) };
    const name_len = u16(bytes, at + 28);
    const extra_len = u16(bytes, at + 30);
    const comment_len = u16(bytes, at + 32);
    const name = utf8_loose.decode(bytes.subarray(at + 46, Math.min(n, at + 46 + name_len)));
    zip64_fields(bytes, at + 46 + name_len, Math.min(n, at + 46 + name_len + extra_len), place);
    const { size, declared, local } = place;
    at += 46 + name_len + extra_len + comment_len;
    if (name.endsWith("/")) continue;
    out.push({ name, size: method === 0 ? size : declared, read: () => zip_entry_read(bytes, { name, method, size, declared, local }, budget) });
  }
  // A 16-bit count that wrapped: entries go on past it, and stopping there would import a part.
  if (i === total && at + 4 <= n && u32(bytes, at) === 0x02014b50) throw new Error(ZIP_MORE_THAN_TOLD);
  return out;
}

interface EntryPlace {
  name: string;
  method: number;
  size: number;
  declared: number;
  local: number;
}

async function zip_entry_read(bytes: Uint8Array, e: EntryPlace, budget: ReadBudget): Promise<Uint8Array> {
  if (e.method !== 0 && e.method !== 8) throw new Error(`Compressão não suportada em ${e.name}.`);
  const from = Math.min(bytes.length, e.local + 30 + u16(bytes, e.local + 26) + u16(bytes, e.local + 28));
  const data = bytes.subarray(from, Math.min(bytes.length, from + e.size));
  if (e.method === 8) return inflateRaw(data, e.declared, budget);
  budget.takeBytes(data.length);
  return data.slice();
}

// Packed data go to the decompressor this much at a time, so that a read can stop soon after its
// limit: deflate unpacks at most about 1,032 bytes per byte.
const INFLATE_STEP = 16 * 1024;

/**
 * Raw deflate data (no zlib or gzip wrapper) unpacked by the web view's decompression stream: at
 * most `limit` bytes, the rest never unpacked, each part drawn from `budget` when one is given.
 */
export async function inflateRaw(bytes: Uint8Array, limit = Infinity, budget?: ReadBudget): Promise<Uint8Array> {
  let fed = 0;
  const packed = new ReadableStream<Uint8Array<ArrayBuffer>>(
    {
      pull(ctrl) {
        if (fed >= bytes.length) return ctrl.close();
        ctrl.enqueue(bytes.slice(fed, fed + INFLATE_STEP));
        fed += INFLATE_STEP;
      },
    },
    { highWaterMark: 0 },
  );
  const reader = packed.pipeThrough(new DecompressionStream("deflate-raw")).getReader();
  const parts: Uint8Array[] = [];
  let length = 0;
  for (;;) {
    let step: ReadableStreamReadResult<Uint8Array>;
    try {
      step = await reader.read();
    } catch {
      throw new Error(INFLATE_FAILED);
    }
    if (step.done) break;
    const part = step.value.subarray(0, Math.max(0, limit - length));
    try {
      budget?.takeBytes(part.length);
    } catch (e) {
      reader.cancel().catch(() => {});
      throw e;
    }
    parts.push(part);
    length += part.length;
    if (length >= limit) {
      reader.cancel().catch(() => {});
      break;
    }
  }
  if (parts.length === 1) return parts[0];
  const out = new Uint8Array(length);
  let at = 0;
  for (const p of parts) {
    out.set(p, at);
    at += p.length;
  }
  return out;
}

// --- workbooks ---

/** The zero-based column of a cell reference: A1 is 0, Z9 25, AA10 26. */
export function cellColumn(ref: string): number {
  let value = 0;
  for (const ch of ref.replace(/[0-9]/g, "")) value = value * 26 + (ch.charCodeAt(0) - 64);
  return value - 1;
}

// The last column a spreadsheet program can write (XFD); a reference past it is not a cell.
const LAST_COLUMN = 16_383;

function xml_read(text: string): Document | null {
  const doc = new DOMParser().parseFromString(text, "application/xml");
  // A parser reports bad XML with a parsererror element: as the root, or first inside the root.
  const root = doc.documentElement;
  if (!root || root.tagName === "parsererror" || root.firstElementChild?.tagName === "parsererror") return null;
  return doc;
}

/**
 * The elements named `tag` anywhere below `root`, in document order, as getElementsByTagName finds
 * them; walked by hand because a large sheet makes the live collections of some DOMs crawl.
 */
function elements_by_tag(root: Element | Document, tag: string, first_only = false): Element[] {
  const out: Element[] = [];
  let el = root.firstElementChild;
  while (el) {
    if (el.tagName === tag) {
      out.push(el);
      if (first_only) return out;
    }
    if (el.firstElementChild) {
      el = el.firstElementChild;
      continue;
    }
    let up: Element | null = el;
    while (up && !up.nextElementSibling) up = up.parentElement === root ? null : up.parentElement;
    el = up ? up.nextElementSibling : null;
  }
  return out;
}

function texts_of(el: Element): string {
  let out = "";
  for (const t of elements_by_tag(el, "t")) out += t.textContent ?? "";
  return out;
}

function first_text(el: Element, tag: string): string | null {
  const found = elements_by_tag(el, tag, true);
  return found.length > 0 ? (found[0].textContent ?? "") : null;
}

/** The sheet part that the workbook names first, or "xl/worksheets/sheet1.xml". */
async function sheet_part(parts: Map<string, ZipEntry>): Promise<string> {
  const fallback = "xl/worksheets/sheet1.xml";
  const book = parts.get("xl/workbook.xml");
  const rels = parts.get("xl/_rels/workbook.xml.rels");
  if (!book || !rels) return fallback;
  const book_doc = xml_read(decodeText(await book.read()));
  const sheet = book_doc ? elements_by_tag(book_doc, "sheet", true)[0] : undefined;
  const id = sheet?.getAttribute("r:id");
  if (!id) return fallback;
  const rels_doc = xml_read(decodeText(await rels.read()));
  const links = rels_doc ? elements_by_tag(rels_doc, "Relationship") : [];
  for (let i = 0; i < links.length; i++) {
    if (links[i].getAttribute("Id") !== id) continue;
    const target = links[i].getAttribute("Target");
    if (target === null) return fallback;
    if (target.startsWith("/")) return target.slice(1);
    return `xl/${target.startsWith("./") ? target.slice(2) : target}`;
  }
  return fallback;
}

// The XML parser builds the whole part before a cell can be counted, at many times its size:
// a part larger than this is refused before it is unpacked.
const XML_PART_MAX = 50 * 1024 * 1024;
export const SHEET_TOO_BIG = "A planilha passa de 50 MB descompactada; divida-a em arquivos menores ou salve-a como CSV.";

function xml_size_check(part: ZipEntry): void {
  if (part.size > XML_PART_MAX) throw new ReadBudgetSpent(SHEET_TOO_BIG);
}

/** The first worksheet of a workbook as a table; numbers and dates stay as the workbook stores them. */
export async function readXlsx(bytes: Uint8Array, name = "", budget = new ReadBudget()): Promise<SheetTable> {
  const parts = new Map(readZip(bytes, budget).map((e) => [e.name, e]));
  const shared: string[] = [];
  const strings = parts.get("xl/sharedStrings.xml");
  if (strings) {
    xml_size_check(strings);
    const doc = xml_read(decodeText(await strings.read()));
    if (doc) for (const si of elements_by_tag(doc, "si")) shared.push(texts_of(si));
  }
  const sheet = parts.get(await sheet_part(parts));
  if (!sheet) throw new Error("Não achei a planilha dentro do .xlsx.");
  xml_size_check(sheet);
  const doc = xml_read(decodeText(await sheet.read()));
  const table: string[][] = [];
  const rows = doc ? elements_by_tag(doc, "row") : [];
  for (let r = 0; r < rows.length; r++) {
    const row: string[] = [];
    let filled = false;
    let next = 0;
    for (const cell of elements_by_tag(rows[r], "c")) {
      const ref = cell.getAttribute("r");
      const col = ref === null ? next : cellColumn(ref);
      next = col + 1;
      if (col < 0 || col > LAST_COLUMN) continue;
      const type = cell.getAttribute("t");
      let value: string;
      if (type === "s") {
        const index = first_text(cell, "v");
        value = index !== null && /^\s*\d+\s*$/.test(index) ? (shared[Number(index)] ?? "") : "";
      } else if (type === "inlineStr") value = texts_of(cell);
      else value = first_text(cell, "v") ?? "";
      value = value.trim();
      // An empty cell fills no hole: a far reference alone must not widen the row.
      if (value === "" && col > row.length) continue;
      budget.takeCells(Math.max(0, col + 1 - row.length));
      while (row.length < col) row.push("");
      row[col] = value;
      if (value !== "") filled = true;
    }
    if (filled) table.push(row);
  }
  return { name, head: table[0] ?? [], rows: table.slice(1) };
}

// --- vCards ---

/** Bytes written as quoted-printable ("=C3=A7"), read in the card's charset (UTF-8 unless named). */
function quoted_printable(value: string, charset: string): string {
  const bytes: number[] = [];
  const utf8 = new TextEncoder();
  for (let i = 0; i < value.length; i++) {
    const c = value.charCodeAt(i);
    if (c === 61 && /^[0-9A-Fa-f]{2}$/.test(value.slice(i + 1, i + 3))) {
      bytes.push(parseInt(value.slice(i + 1, i + 3), 16));
      i += 2;
    } else if (c < 128) bytes.push(c);
    else bytes.push(...utf8.encode(value[i]));
  }
  let decoder: TextDecoder;
  try {
    decoder = new TextDecoder(charset || "utf-8");
  } catch {
    decoder = new TextDecoder("utf-8");
  }
  return decoder.decode(new Uint8Array(bytes));
}

/** A value's components, split at each ";" that no backslash escapes. */
function vcf_components(value: string): string[] {
  const out: string[] = [];
  let from = 0;
  for (let i = 0; i < value.length; i++) {
    const c = value[i];
    if (c === "\\") i++;
    else if (c === ";") {
      out.push(value.slice(from, i));
      from = i + 1;
    }
  }
  out.push(value.slice(from));
  return out;
}

/** A text value with the backslash escapes of the vCard standards read: \, \; \\ and \n. */
function vcf_unescape(value: string): string {
  return value.replace(/\\([\\,;nN])/g, (_, c: string) => (c === "n" || c === "N" ? "\n" : c));
}

// X-ABSHOWAS is the iPhone's mark of a company's card ("COMPANY").
const VCF_SINGLE = ["FN", "ORG", "TITLE", "NOTE", "X-ABSHOWAS"];

/**
 * A TEL or EMAIL of a card: its raw value, its type words (CELL, WORK, ...) upper case, and the
 * label the user gave it (an iPhone's X-ABLabel of the same group), or "".
 */
interface VcfItem {
  value: string;
  types: string[];
  label: string;
  group: string;
}

/** One card's raw values: the first line of each of VCF_SINGLE, every TEL and EMAIL; group prefixes (item1.) read. */
function vcf_values(card: string): { single: string[]; tel: VcfItem[]; email: VcfItem[] } {
  const single: (string | undefined)[] = VCF_SINGLE.map(() => undefined);
  const tel: VcfItem[] = [];
  const email: VcfItem[] = [];
  const labels = new Map<string, string>();
  const lines = card.split(/\r\n|\r|\n/);
  for (let k = 0; k < lines.length; k++) {
    let line = lines[k];
    const colon = line.indexOf(":");
    if (colon < 0) continue;
    const params = line.slice(0, colon).split(";");
    const group = params[0].slice(0, Math.max(0, params[0].lastIndexOf("."))).trim().toUpperCase();
    const prop = params[0].slice(params[0].lastIndexOf(".") + 1).trim().toUpperCase();
    if (prop === "X-ABLABEL" && group !== "") labels.set(group, line.slice(colon + 1));
    const wanted = VCF_SINGLE.indexOf(prop);
    const upper = params.slice(1).map((p) => p.trim().toUpperCase());
    const qp = upper.some((p) => p === "QUOTED-PRINTABLE" || p === "ENCODING=QUOTED-PRINTABLE");
    // A quoted-printable line that ends in "=" goes on in the next line (vCard 2.1).
    while (qp && line.endsWith("=") && k + 1 < lines.length) line = line.slice(0, -1) + lines[++k];
    const many = prop === "TEL" ? tel : prop === "EMAIL" ? email : null;
    if (many === null && (wanted < 0 || single[wanted] !== undefined)) continue;
    let value = line.slice(colon + 1);
    if (qp) {
      const charset = upper.find((p) => p.startsWith("CHARSET="))?.slice(8) ?? "";
      value = quoted_printable(value, charset.toLowerCase());
    }
    if (many === null) single[wanted] = value;
    else {
      // TYPE=CELL,VOICE and type=cell;type=pref (3.0 and 4.0) and the bare CELL of 2.1 alike.
      const types = upper.filter((p) => !p.includes("=") || p.startsWith("TYPE=")).flatMap((p) => p.replace(/^TYPE=/, "").replace(/"/g, "").split(","));
      many.push({ value, types: types.map((t) => t.trim()).filter((t) => t !== ""), label: "", group });
    }
  }
  for (const item of [...tel, ...email]) {
    const label = item.group === "" ? undefined : labels.get(item.group);
    if (label === undefined) continue;
    // The iPhone's own labels ("_$!<Mobile>!$_") are type words; the others are the user's text.
    const own = /^_\$!<(.+)>!\$_$/.exec(label.trim());
    if (own) item.types.push(own[1].toUpperCase());
    else item.label = vcf_unescape(label).trim();
  }
  return { single: single.map((v) => v ?? ""), tel, email };
}

// Type words that say nothing about whose number or address it is.
const VCF_PLAIN_TYPES = ["VOICE", "PREF", "INTERNET", "X400", "MSG"];

/** The card's number or address as a line of the contact's notes: "Telefone (work): ...", "Telefone (Escritório): ...". */
function vcf_note_line(what: string, item: VcfItem, text: string): string {
  const types = item.types.filter((t) => !VCF_PLAIN_TYPES.includes(t) && !t.startsWith("X-"));
  const label = item.label !== "" ? item.label : types.join(", ").toLowerCase();
  return `${what}${label !== "" ? ` (${label})` : ""}: ${text}`;
}

/** The header of the column that holds, for each card, the numbers and addresses beyond its first. */
export const VCF_MORE = "Notas do contato";

/**
 * The contacts of a vCard file (3.0 and 4.0, and 2.1 with its quoted-printable values) as rows of
 * name, company, role, e-mail and phone. The phone is the card's first mobile (else its first
 * number), the e-mail its first address; the card's note, then its other numbers and addresses
 * with their labels, one a line, go in a sixth column `VCF_MORE`, present only when some card
 * needs it. A company's card (an iPhone's X-ABShowAs:COMPANY) has no person's name. Each card is
 * drawn from `budget` (a new one unless given).
 */
export function readVcf(text: string, name = "", budget = new ReadBudget()): SheetTable {
  const unfolded = text.replace(/\r?\n[ \t]/g, "");
  const text_of = (v: string) => vcf_unescape(v).trim();
  let more = false;
  const rows = unfolded
    .split(/BEGIN:VCARD/i)
    .slice(1)
    .map((card) => {
      // The row's six cells.
      budget.takeCells(6);
      const { single, tel, email } = vcf_values(card);
      const [fn, org, title, note, show_as] = single;
      const tels = tel.filter((t) => text_of(t.value) !== "");
      const emails = email.filter((e) => text_of(e.value) !== "");
      const mobile = tels.find((t) => t.types.some((w) => ["CELL", "MOBILE", "IPHONE"].includes(w))) ?? tels.find((t) => !t.types.includes("FAX")) ?? tels[0];
      const lines = [
        ...(text_of(note) !== "" ? [text_of(note)] : []),
        ...tels.filter((t) => t !== mobile).map((t) => vcf_note_line("Telefone", t, text_of(t.value))),
        ...emails.slice(1).map((e) => vcf_note_line("E-mail", e, text_of(e.value))),
      ];
      if (lines.length > 0) more = true;
      const company_card = show_as.trim().toUpperCase() === "COMPANY";
      return [company_card ? "" : text_of(fn), text_of(vcf_components(org)[0]), text_of(title), emails.length > 0 ? text_of(emails[0].value) : "", mobile ? text_of(mobile.value) : "", lines.join("\n")];
    });
  const head = ["Nome", "Empresa", "Cargo", "E-mail", "Telefone"];
  if (more) return { name, head: [...head, VCF_MORE], rows };
  return { name, head, rows: rows.map((r) => r.slice(0, 5)) };
}

// --- cells ---

/** The words of a header or key: its runs of letters and digits. */
export function keyWords(key: string): string[] {
  return key.split(/[^\p{L}\p{N}]+/u).filter((w) => w !== "");
}

// Words that make a header describe another column's value (its label or type, a record's id, how
// a name is pronounced, how an address is shown): such a column never holds the value itself,
// unless the key asks for that very word.
const NOT_A_VALUE = new Set(["label", "labels", "type", "tipo", "rotulo", "id", "phonetic", "yomi", "display", "exibicao"]);

/** Whether the header's words hold the key's words in a row, each as a whole word or its plural. */
function words_hold(header: string[], key: string[]): boolean {
  const same = (h: string, k: string) => h === k || h === `${k}s` || h === `${k}es`;
  for (let i = 0; i + key.length <= header.length; i++) if (key.every((k, j) => same(header[i + j], k))) return true;
  return false;
}

/** How well a header key matches a column key: 3 the whole name, 2 a contained word, 1 a contained text, 0 not. */
export function columnMatch(headerKey: string, key: string): number {
  if (headerKey === key) return 3;
  const header = keyWords(headerKey);
  const wanted = keyWords(key);
  if (header.some((w) => NOT_A_VALUE.has(w)) && !wanted.some((w) => NOT_A_VALUE.has(w))) return 0;
  if (words_hold(header, wanted)) return 2;
  return headerKey.includes(key) ? 1 : 0;
}

/**
 * The column for `keys`: a header whose whole name is a key (the earlier key first), else the first
 * header from the left holding a key as a word, else the first holding a key as text; a header
 * that labels or types another column is never taken for a value. -1 when none matches.
 */
export function findColumn(head: string[], keys: string[]): number {
  const whole = findExactColumn(head, keys);
  if (whole >= 0) return whole;
  const header_keys = head.map(nameKey);
  for (const level of [2, 1]) {
    const at = header_keys.findIndex((h) => keys.some((k) => columnMatch(h, k) === level));
    if (at >= 0) return at;
  }
  return -1;
}

/** Every column whose header is a key or holds one as a word, in column order; else `findColumn`'s one. */
export function findColumns(head: string[], keys: string[]): number[] {
  const header_keys = head.map(nameKey);
  const found = header_keys.flatMap((h, i) => (keys.some((k) => columnMatch(h, k) >= 2) ? [i] : []));
  if (found.length > 0) return found;
  const one = findColumn(head, keys);
  return one >= 0 ? [one] : [];
}

/** The column of a whole header name among `keys` (the earlier key first); -1 when none is. */
export function findExactColumn(head: string[], keys: string[]): number {
  const header_keys = head.map(nameKey);
  for (const k of keys) {
    const at = header_keys.indexOf(k);
    if (at >= 0) return at;
  }
  return -1;
}

/** A cell's day: a written date, or a spreadsheet serial day between 20000 and 80000; else null. */
export function readDay(cell: string): string | null {
  const text = cell.trim();
  const day = date_text_parse(text);
  if (day !== null) return day;
  if (!/^[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?$/.test(text)) return null;
  const serial = Number(text);
  if (!Number.isFinite(serial) || serial <= 20_000 || serial >= 80_000) return null;
  return new Date(Math.round((serial - 25_569) * 86_400_000)).toISOString().slice(0, 10);
}
