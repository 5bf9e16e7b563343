// Tables read from the user's files: the one delimited-text reader of the page, which every
// import uses (statements, leads, CRM companies, the importer), and the budget each read of a
// file draws on.

/** One table read from a file: the first non-blank row and the non-blank rows after it. */
export interface SheetTable {
  name: string;
  head: string[];
  rows: string[][];
}

const READ_BYTES_MAX = 256 * 1024 * 1024;
const READ_CELLS_MAX = 5_000_000;
export const READ_TOO_BIG = "O arquivo passa de 256 MB descompactado; exporte uma parte menor de cada vez.";
export const READ_TOO_MANY_CELLS = "A planilha passa de 5 milhões de células; divida-a em arquivos menores.";

/** The error of a spent budget, which no reader may take for a damaged part. */
export class ReadBudgetSpent extends Error {}

/**
 * What one read of a file may unpack and place in tables. A few kilobytes of packed data can
 * claim gigabytes; the read stops with a message instead of filling the page's memory. A row
 * costs one cell besides its own cells.
 */
export class ReadBudget {
  constructor(
    private bytes = READ_BYTES_MAX,
    private cells = READ_CELLS_MAX,
  ) {}
  takeBytes(n: number): void {
    this.bytes -= n;
    if (this.bytes < 0) throw new ReadBudgetSpent(READ_TOO_BIG);
  }
  takeCells(n: number): void {
    this.cells -= n;
    if (this.cells < 0) throw new ReadBudgetSpent(READ_TOO_MANY_CELLS);
  }
  /** The cells still to be taken. */
  cellsLeft(): number {
    return this.cells;
  }
}

const LF = 10;
const CR = 13;
const QUOTE = 34;

/** The delimiter of a text by its first line: ";" or tab when they outnumber commas, else ",". */
function csv_delimiter(text: string): number {
  let end = text.indexOf("\n");
  if (end < 0) end = text.length;
  else if (end > 0 && text.charCodeAt(end - 1) === CR) end--;
  let semis = 0;
  let commas = 0;
  let tabs = 0;
  for (let i = 0; i < end; i++) {
    const c = text.charCodeAt(i);
    if (c === 59) semis++;
    else if (c === 44) commas++;
    else if (c === 9) tabs++;
  }
  if (semis > commas) return 59;
  if (tabs > commas) return 9;
  return 44;
}

const APOSTROPHE = 39;

/**
 * A cell's text: trimmed, except a cell that a "'" opens before "=", "+", "-", "@", a tab, a
 * carriage return or another "'". The full export writes a text that begins with one of these
 * (which a spreadsheet would run as a formula) behind a "'", and this is the text it wrote.
 */
function asWritten(cell: string): string {
  if (cell.charCodeAt(0) === APOSTROPHE && cell.length > 1 && "=+-@\t\r'".includes(cell[1])) return cell.slice(1);
  return cell.trim();
}

/**
 * Delimited text as a table: the delimiter is ";", tab or "," by the first line; quoted cells may
 * hold delimiters, line breaks and doubled quotes; a leading byte-order mark is dropped; cells are
 * trimmed (or lose the "'" the export wrote before a formula-like text) and blank rows left out. Rows and cells are drawn from `budget` (a new one unless
 * given): past it the read stops with the budget's message.
 */
export function readCsv(text: string, name = "", budget = new ReadBudget()): SheetTable {
  const t = text.charCodeAt(0) === 0xfeff ? text.slice(1) : text;
  const delim = csv_delimiter(t);
  const n = t.length;
  const table: string[][] = [];
  let row: string[] = [];
  let filled = false;
  // A row is paid for once it is kept; while it grows it may not outgrow what is left.
  let room = budget.cellsLeft();
  let i = 0;
  for (;;) {
    // One cell: plain characters are sliced at once; a quote switches to building the cell.
    const start = i;
    let c = 0;
    while (i < n) {
      c = t.charCodeAt(i);
      if (c === delim || c === LF || c === CR || c === QUOTE) break;
      i++;
    }
    let cell: string;
    if (i < n && c === QUOTE) {
      cell = t.slice(start, i);
      let quoted = false;
      for (; i < n; i++) {
        c = t.charCodeAt(i);
        if (quoted) {
          if (c === QUOTE) {
            if (i + 1 < n && t.charCodeAt(i + 1) === QUOTE) {
              cell += '"';
              i++;
            } else quoted = false;
          } else {
            const q = t.indexOf('"', i);
            const to = q < 0 ? n : q;
            cell += t.slice(i, to);
            i = to - 1;
          }
        } else if (c === QUOTE) quoted = true;
        else if (c === delim || c === LF || c === CR) break;
        else cell += t[i];
      }
    } else cell = t.slice(start, i);
    cell = asWritten(cell);
    if (cell !== "") filled = true;
    if (row.push(cell) >= room) budget.takeCells(row.length + 1);
    if (i >= n) break;
    c = t.charCodeAt(i++);
    if (c === delim) continue;
    if (c === CR && i < n && t.charCodeAt(i) === LF) i++;
    if (filled) {
      budget.takeCells(row.length + 1);
      room = budget.cellsLeft();
      table.push(row);
    }
    row = [];
    filled = false;
  }
  if (filled) {
    budget.takeCells(row.length + 1);
    table.push(row);
  }
  return { name, head: table[0] ?? [], rows: table.slice(1) };
}
