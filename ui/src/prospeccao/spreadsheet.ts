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
  let quoted = false;
  let pending = false;
  const end_row = () => {
    row.push(cell);
    if (row.some((c) => c.trim() !== "")) rows.push(row);
    row = [];
    cell = "";
    pending = false;
  };
  for (let i = 0; i < text.length; i++) {
    const c = text[i];
    if (quoted) {
      if (c === '"') {
        if (text[i + 1] === '"') {
          cell += '"';
          i++;
        } else quoted = false;
      } else cell += c;
      continue;
    }
    if (c === '"') {
      quoted = true;
      pending = true;
    } else if (c === delimiter) {
      row.push(cell);
      cell = "";
      pending = true;
    } else if (c === "\n") end_row();
    else if (c !== "\r") {
      cell += c;
      pending = true;
    }
  }
  if (pending || cell !== "" || row.length > 0) end_row();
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

const INSTAGRAM_LINK = /instagram\.com\//i;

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
  const rows: LeadIn[] = [];
  for (let r = 1; r < table.length; r++) {
    const cells = table[r];
    const cell = (f: LeadField) => {
      const at = column.get(f);
      return at === undefined ? "" : (cells[at] ?? "").trim();
    };
    const name = cell("name");
    if (name === "") continue;
    const site_cell = cell("site");
    const insta_cell = cell("instagram");
    const site_is_insta = INSTAGRAM_LINK.test(site_cell);
    const rating = cellNumber(cell("rating"));
    rows.push({
      name,
      category: cell("category"),
      city: cell("city") || city,
      district: cell("district"),
      address: cell("address"),
      phone: cell("phone"),
      email: cell("email").split(/[,;]/)[0].trim(),
      site: site_is_insta ? "" : site_cell,
      instagram: site_is_insta && insta_cell === "" ? site_cell : insta_cell,
      rating: rating !== null && rating > 0 ? rating : null,
      reviews: round_or_null(cellNumber(cell("reviews"))),
      employees: round_or_null(cellNumber(cell("employees"))),
      sourceRef: cell("sourceRef"),
    });
  }
  return { rows, mapped, missingName: false };
}
