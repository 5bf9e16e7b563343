// The lead spreadsheet reader: a file exported from anywhere becomes lead rows inside the page,
// which the screen then imports with the source "csv". Nothing here touches the back end.
import { text_decode } from "../kit/format";
import { readCsv } from "../kit/tables";

/** One lead as the import takes it (object form). */
export interface LeadIn {
  name: string;
  category: string;
  city: string;
  district: string;
  address: string;
  phone: string;
  email: string;
  site: string;
  instagram: string;
  rating: number | null;
  reviews: number | null;
  employees: number | null;
  sourceRef: string;
}

export type LeadField = keyof LeadIn;

export interface SpreadsheetRows {
  rows: LeadIn[];
  mapped: LeadField[];
  /** The headers of the columns no field took, as written in the sheet, in their order. */
  ignored: string[];
  missingName: boolean;
}

/** Folded header synonyms per field, in the order the columns are looked for. */
export const HEADER_SYNONYMS: ReadonlyArray<[LeadField, readonly string[]]> = [
  ["name", ["title", "nome", "name", "empresa", "razao social", "nome fantasia"]],
  ["category", ["category", "categoria", "segmento", "ramo"]],
  ["city", ["city", "cidade", "municipio"]],
  ["district", ["bairro", "district", "borough"]],
  ["address", ["address", "endereco"]],
  ["phone", ["phone", "telefone", "celular", "whatsapp", "fone"]],
  ["email", ["email", "emails", "e mail"]],
  ["site", ["website", "site", "url"]],
  ["instagram", ["instagram", "insta"]],
  ["rating", ["review rating", "rating", "nota", "avaliacao"]],
  ["reviews", ["review count", "reviews", "avaliacoes", "qtd avaliacoes"]],
  ["employees", ["funcionarios", "employees", "colaboradores"]],
  ["sourceRef", ["link", "maps", "place id"]],
];

// Words that only say where a rating or a count comes from ("Nota Google", "Nota média (Maps)"),
// and, for counts alone, words that say it is a count ("Nº de avaliações"). A header that is one of
// the field's synonyms once they are taken out is read as that field when no column matched exactly.
const SOURCE_WORDS = new Set(["google", "maps", "media", "geral", "no", "na", "do", "da", "de", "em"]);
const COUNT_WORDS = new Set(["qtd", "qtde", "quantidade", "numero", "n", "num", "total"]);

function header_variant(field: LeadField, folded: string, synonyms: readonly string[]): boolean {
  if (field !== "rating" && field !== "reviews") return false;
  const kept = folded.split(" ").filter((w) => !SOURCE_WORDS.has(w) && !(field === "reviews" && COUNT_WORDS.has(w)));
  return kept.length > 0 && synonyms.includes(kept.join(" "));
}

/** The column of each field (-1 when none): an exact synonym first, else a variant, never a column twice. */
function field_columns(header: readonly string[]): number[] {
  const ks = HEADER_SYNONYMS.map(([, synonyms]) => header.findIndex((h) => synonyms.includes(h)));
  const taken = new Set(ks);
  HEADER_SYNONYMS.forEach(([field, synonyms], i) => {
    if (ks[i] >= 0) return;
    const at = header.findIndex((h, c) => !taken.has(c) && header_variant(field, h, synonyms));
    if (at >= 0) (ks[i] = at), taken.add(at);
  });
  return ks;
}

/** What the import notice calls the sheet: how many columns were read, and the headers left out by name. */
export function sheetLabel(sheet: Pick<SpreadsheetRows, "mapped" | "ignored">): string {
  const n = sheet.mapped.length;
  const read = n === 1 ? "1 coluna reconhecida" : `${n} colunas reconhecidas`;
  if (sheet.ignored.length === 0) return `Planilha (${read})`;
  const names = sheet.ignored.map((h) => `"${h}"`).join(", ");
  return `Planilha (${read}; ${sheet.ignored.length === 1 ? "ignorada" : "ignoradas"}: ${names})`;
}

export const MISSING_NAME_TEXT =
  'Não achei a coluna do nome da empresa. A planilha precisa de um cabeçalho com "Nome", "Empresa" ou "title".';

export const NOT_TEXT_SHEET =
  'Esse arquivo não é uma planilha em texto (CSV): parece um arquivo do Excel ou de outro programa. Salve-o como CSV, ou traga-o por "Importar dados", que lê planilhas do Excel.';

/**
 * True for bytes that no CSV export writes: a ZIP (an .xlsx or .ods workbook), an old Excel
 * compound file, or zero bytes near the start. Read as text they would only lack a name column.
 */
export function notTextSheet(bytes: Uint8Array): boolean {
  const starts = (sig: number[]) => sig.every((b, i) => bytes[i] === b);
  if (starts([0x50, 0x4b, 0x03, 0x04]) || starts([0xd0, 0xcf, 0x11, 0xe0, 0xa1, 0xb1, 0x1a, 0xe1])) return true;
  return bytes.subarray(0, 4096).includes(0);
}

export async function readSpreadsheetText(file: Blob): Promise<string> {
  return text_decode(new Uint8Array(await file.arrayBuffer()));
}

/** The picked file's text, or null when it is not text at all (`notTextSheet`). */
export async function readSpreadsheetFile(file: Blob): Promise<string | null> {
  const bytes = new Uint8Array(await file.arrayBuffer());
  return notTextSheet(bytes) ? null : text_decode(bytes);
}

/** Lower case, marks removed, runs of other characters than a-z and 0-9 made one space, trimmed. */
export function headerFold(text: string): string {
  return text
    .toLowerCase()
    .normalize("NFD")
    .replace(/[\u0300-\u036f]/g, "")
    .replace(/[^a-z0-9]+/g, " ")
    .trim();
}

const is_digit = (c: number) => c >= 48 && c <= 57;

/** Whether `t` is a plain decimal: a sign, digits with at most one point, an exponent; no other character. */
function decimal_form(t: string): boolean {
  const n = t.length;
  let i = 0;
  let c = t.charCodeAt(0);
  if (c === 43 || c === 45) i++;
  let digits = 0;
  while (i < n && is_digit(t.charCodeAt(i))) (i++, digits++);
  if (i < n && t.charCodeAt(i) === 46) {
    i++;
    while (i < n && is_digit(t.charCodeAt(i))) (i++, digits++);
  }
  if (digits === 0) return false;
  if (i < n && (t.charCodeAt(i) | 32) === 101) {
    i++;
    c = t.charCodeAt(i);
    if (c === 43 || c === 45) i++;
    const from = i;
    while (i < n && is_digit(t.charCodeAt(i))) i++;
    if (i === from) return false;
  }
  return i === n;
}

/** A cell as a number: its first comma made a point; blank or not a finite number gives null. */
export function cellNumber(cell: string): number | null {
  if (cell === "") return null;
  const quick = plain_number(cell);
  if (!Number.isNaN(quick)) return quick;
  let t = cell.trim();
  const comma = t.indexOf(",");
  if (comma >= 0) t = `${t.slice(0, comma)}.${t.slice(comma + 1)}`;
  if (!decimal_form(t)) return null;
  const n = Number(t);
  return Number.isFinite(n) ? n : null;
}

const TENS = [1, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15];

/** The common cell read without a string built or a conversion called: a sign, at most 15 digits
 *  with one point or comma, nothing else. Both operands of the division are exact, so it rounds as
 *  the conversion would. Any other cell gives NaN and takes the general way. */
function plain_number(t: string): number {
  const n = t.length;
  let i = 0;
  let c = t.charCodeAt(0);
  const negative = c === 45;
  if (negative || c === 43) i++;
  let m = 0;
  let digits = 0;
  let point = -1;
  for (; i < n; i++) {
    c = t.charCodeAt(i);
    if (c >= 48 && c <= 57) {
      m = m * 10 + (c - 48);
      digits++;
    } else if ((c === 46 || c === 44) && point < 0) point = digits;
    else return NaN;
  }
  if (digits === 0 || digits > 15) return NaN;
  const v = point < 0 ? m : m / TENS[digits - point];
  return negative ? -v : v;
}

const round_or_null = (n: number | null) => (n === null ? null : Math.round(n));

// A whole number written with one kind of thousands separator: "1.204", "1,204", "1 204";
// and the Brazilian form with a decimal part, "1.204,0".
const GROUPED = /^[+-]?\d{1,3}([.,\u00a0\u202f ])\d{3}(?:\1\d{3})*$/;
const GROUPED_DECIMAL = /^[+-]?\d{1,3}(?:\.\d{3})+,\d{1,2}$/;

/** A count cell (reviews, employees): thousands separators read as such, since a count has no
 *  decimals worth a comma; anything else as `cellNumber`, rounded. */
export function countNumber(cell: string): number | null {
  const t = cell.trim();
  if (GROUPED.test(t)) return Number(t.replace(/[.,\u00a0\u202f ]/g, ""));
  if (GROUPED_DECIMAL.test(t)) return Math.round(Number(t.replace(/\./g, "").replace(",", ".")));
  return round_or_null(cellNumber(cell));
}

/** The city typed in the search form up to its first comma ("Americana, SP" gives "Americana"). */
export function cityHead(city: string): string {
  const comma = city.indexOf(",");
  return (comma < 0 ? city : city.slice(0, comma)).trim();
}

/** The first address of a cell that may list several, cut at a comma or a semicolon. */
function email_first(cell: string): string {
  const comma = cell.indexOf(",");
  const semi = cell.indexOf(";");
  const cut = comma < 0 ? semi : semi < 0 ? comma : Math.min(comma, semi);
  return cut < 0 ? cell : cell.slice(0, cut).trim();
}

const cell_at = (cells: readonly string[], at: number) => (at < 0 ? "" : (cells[at] ?? ""));
const INSTAGRAM_LINK = /instagram\.com\//i;

// Rows are made by `new`, not by an object literal: the engine may start placing a literal whose
// objects keep surviving straight in the old generation, and from then on every minor collection
// copies all the rows' texts again. Objects made by `new` always start young. The prototype is
// Object's, so each row is still a plain object.
function lead_row(
  this: LeadIn,
  name: string,
  category: string,
  city: string,
  district: string,
  address: string,
  phone: string,
  email: string,
  site: string,
  instagram: string,
  rating: number | null,
  reviews: number | null,
  employees: number | null,
  sourceRef: string,
) {
  this.name = name;
  this.category = category;
  this.city = city;
  this.district = district;
  this.address = address;
  this.phone = phone;
  this.email = email;
  this.site = site;
  this.instagram = instagram;
  this.rating = rating;
  this.reviews = reviews;
  this.employees = employees;
  this.sourceRef = sourceRef;
}
lead_row.prototype = Object.prototype;
const LeadRow = lead_row as unknown as new (...fields: Parameters<typeof lead_row>) => LeadIn;

/** The leads of a spreadsheet's text, read by the page's one table reader; rows without a name are left out. */
export function leadRowsFromSpreadsheet(text: string, typedCity: string): SpreadsheetRows {
  const table = readCsv(text);
  const city = cityHead(typedCity);
  const header = table.head.map(headerFold);
  const ks = field_columns(header);
  if (table.head.length === 0 || ks[0] < 0) return { rows: [], mapped: [], ignored: [], missingName: true };
  const mapped = HEADER_SYNONYMS.filter((_, i) => ks[i] >= 0).map(([f]) => f);
  const used = new Set(ks);
  const ignored = table.head.map((h) => h.trim()).filter((h, c) => h !== "" && !used.has(c));
  const [kName, kCategory, kCity, kDistrict, kAddress, kPhone, kEmail, kSite, kInsta, kRating, kReviews, kEmployees, kRef] = ks;
  const rows: LeadIn[] = [];
  for (const cells of table.rows) {
    const name = cell_at(cells, kName);
    if (name === "") continue;
    const site_cell = cell_at(cells, kSite);
    const insta_cell = cell_at(cells, kInsta);
    const site_is_insta = site_cell !== "" && INSTAGRAM_LINK.test(site_cell);
    const rating = cellNumber(cell_at(cells, kRating));
    rows.push(
      new LeadRow(
        name,
        cell_at(cells, kCategory),
        cell_at(cells, kCity) || city,
        cell_at(cells, kDistrict),
        cell_at(cells, kAddress),
        cell_at(cells, kPhone),
        email_first(cell_at(cells, kEmail)),
        site_is_insta ? "" : site_cell,
        site_is_insta && insta_cell === "" ? site_cell : insta_cell,
        rating !== null && rating > 0 ? rating : null,
        countNumber(cell_at(cells, kReviews)),
        countNumber(cell_at(cells, kEmployees)),
        cell_at(cells, kRef),
      ),
    );
  }
  return { rows, mapped, ignored, missingName: false };
}
