// The lead spreadsheet reader: a file exported from anywhere becomes lead rows inside the page,
// which the screen then imports with the source "csv". Nothing here touches the back end.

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

export const MISSING_NAME_TEXT =
  'Não achei a coluna do nome da empresa. A planilha precisa de um cabeçalho com "Nome", "Empresa" ou "title".';

/** The bytes as strict UTF-8; a file that is not valid UTF-8 is read as Windows-1252, which maps every byte. */
export function decodeSpreadsheetBytes(bytes: Uint8Array): string {
  try {
    return new TextDecoder("utf-8", { fatal: true }).decode(bytes);
  } catch {
    return new TextDecoder("windows-1252").decode(bytes);
  }
}

export async function readSpreadsheetText(file: Blob): Promise<string> {
  return decodeSpreadsheetBytes(new Uint8Array(await file.arrayBuffer()));
}

/** ";" when the first line holds more semicolons than commas, else ",". */
export function delimiterOf(text: string): ";" | "," {
  const nl = text.indexOf("\n");
  const first = nl < 0 ? text : text.slice(0, nl);
  let semi = 0;
  let comma = 0;
  for (const c of first) {
    if (c === ";") semi++;
    else if (c === ",") comma++;
  }
  return semi > comma ? ";" : ",";
}

/** Rows of cells; quoted parts may hold the delimiter, line breaks and doubled quotes. All-blank rows are dropped. */
export function parseDelimited(text: string, delimiter: string): string[][] {
  const rows: string[][] = [];
  let row: string[] = [];
  let cell = "";
  let pending = false;
  const end_row = () => {
    row.push(cell);
    if (row.some((c) => c.trim() !== "")) rows.push(row);
    row = [];
    cell = "";
    pending = false;
  };
  // Runs of plain characters are cut whole: the scan jumps to the next quote, delimiter or line
  // break, each found with indexOf and looked for again only once passed.
  const n = text.length;
  const next = (c: string, from: number) => {
    const at = text.indexOf(c, from);
    return at < 0 ? n : at;
  };
  let nq = next('"', 0);
  let nd = next(delimiter, 0);
  let nl = next("\n", 0);
  let nr = next("\r", 0);
  let i = 0;
  while (i < n) {
    if (nq < i) nq = next('"', i);
    if (nd < i) nd = next(delimiter, i);
    if (nl < i) nl = next("\n", i);
    if (nr < i) nr = next("\r", i);
    const at = Math.min(nq, nd, nl, nr);
    if (at > i) {
      cell = cell === "" ? text.slice(i, at) : cell + text.slice(i, at);
      pending = true;
    }
    if (at >= n) break;
    i = at + 1;
    if (at === nq) {
      pending = true;
      for (;;) {
        const q = text.indexOf('"', i);
        if (q < 0) {
          cell += text.slice(i);
          i = n;
          break;
        }
        cell += text.slice(i, q);
        if (text.charCodeAt(q + 1) === 34) {
          cell += '"';
          i = q + 2;
        } else {
          i = q + 1;
          break;
        }
      }
    } else if (at === nd) {
      row.push(cell);
      cell = "";
      pending = true;
    } else if (at === nl) end_row();
    // A carriage return outside quotes is dropped.
  }
  if (pending || row.length > 0) end_row();
  return rows;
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

const DECIMAL = /^[+-]?(\d+\.?\d*|\.\d+)(e[+-]?\d+)?$/i;

/** A cell as a number: its first comma made a point; blank or not a finite number gives null. */
export function cellNumber(cell: string): number | null {
  if (cell === "") return null;
  const t = cell.trim().replace(",", ".");
  if (!DECIMAL.test(t)) return null;
  const n = Number(t);
  return Number.isFinite(n) ? n : null;
}

const round_or_null = (n: number | null) => (n === null ? null : Math.round(n));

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

export function leadRowsFromSpreadsheet(text: string, typedCity: string): SpreadsheetRows {
  const none: SpreadsheetRows = { rows: [], mapped: [], missingName: true };
  const body = text.charCodeAt(0) === 0xfeff ? text.slice(1) : text;
  const table = parseDelimited(body, delimiterOf(body));
  if (table.length === 0) return none;
  const header = table[0].map(headerFold);
  const column = new Map<LeadField, number>();
  for (const [field, synonyms] of HEADER_SYNONYMS) {
    const at = header.findIndex((h) => synonyms.includes(h));
    if (at >= 0) column.set(field, at);
  }
  if (!column.has("name")) return none;
  const mapped = HEADER_SYNONYMS.map(([f]) => f).filter((f) => column.has(f));
  const city = cityHead(typedCity);
  const k = (f: LeadField) => column.get(f) ?? -1;
  const [kName, kCategory, kCity, kDistrict, kAddress, kPhone, kEmail, kSite, kInsta, kRating, kReviews, kEmployees, kRef] = HEADER_SYNONYMS.map(([f]) => k(f));
  const rows: LeadIn[] = [];
  for (let r = 1; r < table.length; r++) {
    const cells = table[r];
    const cell = (at: number) => (at < 0 || at >= cells.length ? "" : cells[at].trim());
    const name = cell(kName);
    if (name === "") continue;
    const site_cell = cell(kSite);
    const insta_cell = cell(kInsta);
    const site_is_insta = site_cell !== "" && site_cell.toLowerCase().includes("instagram.com/");
    const rating = cellNumber(cell(kRating));
    rows.push({
      name,
      category: cell(kCategory),
      city: cell(kCity) || city,
      district: cell(kDistrict),
      address: cell(kAddress),
      phone: cell(kPhone),
      email: email_first(cell(kEmail)),
      site: site_is_insta ? "" : site_cell,
      instagram: site_is_insta && insta_cell === "" ? site_cell : insta_cell,
      rating: rating !== null && rating > 0 ? rating : null,
      reviews: round_or_null(cellNumber(cell(kReviews))),
      employees: round_or_null(cellNumber(cell(kEmployees))),
      sourceRef: cell(kRef),
    });
  }
  return { rows, mapped, missingName: false };
}
