// The five sources the import screen reads: which one a file is, and its reading into one record
// that the screen shows and the plan builder maps. Only what depends on the file is decided here;
// the user's choices (a table's destination, a list's column, archived notes) stay open.
import { ReadBudget, ReadBudgetSpent, type SheetTable, decodeText, findColumn, nameKey, readCsv, readFileText, readVcf, readXlsx, readZip } from "./files";

export type TableDest = "tarefas" | "crm" | "financas" | "fora";
export type ListColumn = "todo" | "doing" | "done" | "out";
export type TableSource = "notion" | "financas" | "contatos";
export type SourceId = "notion" | "trello" | "keep" | "financas" | "contatos";

export interface ImportTable extends SheetTable {
  dest: TableDest;
}

export interface TrelloList {
  id: string;
  name: string;
  cards: number;
  col: ListColumn;
}

export interface TrelloTask {
  listId: string;
  title: string;
  notes: string;
  due: string | null;
  priority: number;
  labels: string[];
  checklist: { text: string; done: boolean }[];
  column: "todo";
}

export interface KeepNote {
  name: string;
  title: string;
  content: string;
  archived: boolean;
  pinned: boolean;
  labels: string[];
  checklist: number;
}

export type ImportRead =
  | { kind: "tables"; source: TableSource; file: string; tables: ImportTable[]; loosePages: number }
  | { kind: "trello"; file: string; board: string; lists: TrelloList[]; tasks: TrelloTask[]; archived: number }
  | { kind: "keep"; file: string; notes: KeepNote[]; trashed: number; attachments: number };

/** What the screen hands over of a picked or dropped file. */
export interface PickedFile {
  name: string;
  arrayBuffer(): Promise<ArrayBuffer>;
}

export const UNKNOWN_FORMAT = "Formato não reconhecido. Use .zip do Notion ou do Google Keep, .json do Trello, .csv, .xlsx ou .vcf.";
export const EMPTY_SHEET = "A planilha está vazia ou sem cabeçalho na primeira linha.";
const NOTION_EMPTY = 'Não achei bancos de dados nem páginas na exportação. No Notion, exporte em "Markdown & CSV".';
const NOT_JSON = "O arquivo não é um JSON válido.";
const NOT_TRELLO = "Não parece a exportação de um quadro do Trello (faltam listas e cartões).";
const NO_KEEP = "Não achei notas do Keep. No Google Takeout, marque só o Keep e baixe o .zip.";

/** Reads a file by the end of its name; the chosen source only tells a spreadsheet's kind. */
export async function readImportFile(file: PickedFile, chosen: SourceId | null): Promise<ImportRead> {
  const lower = file.name.toLowerCase();
  if (lower.endsWith(".zip")) {
    const bytes = new Uint8Array(await file.arrayBuffer());
    const names = readZip(bytes).map((e) => e.name);
    return hasKeepNotes(names) ? readKeepZip(bytes, file.name) : readNotionZip(bytes, file.name);
  }
  if (lower.endsWith(".json")) {
    const text = await readFileText(file);
    let value: unknown;
    try {
      value = JSON.parse(text);
    } catch {
      return readTrelloBoard(text, file.name);
    }
    return isKeepNote(value) ? readKeepNotes([value], file.name) : readTrelloBoard(text, file.name);
  }
  if (lower.endsWith(".vcf")) return readSheetFile(file, "contatos");
  if (lower.endsWith(".csv") || lower.endsWith(".xlsx") || lower.endsWith(".txt")) {
    if (chosen === "financas" || chosen === "contatos") return readSheetFile(file, chosen);
    const read = await readSheetFile(file, "contatos");
    if (read.kind === "tables" && guessDest(read.tables[0]) === "financas") {
      return { ...read, source: "financas", tables: [{ ...read.tables[0], dest: "financas" }] };
    }
    return read;
  }
  throw new Error(UNKNOWN_FORMAT);
}

/** A spreadsheet, text table or vCard file as one table of the given source. */
export async function readSheetFile(file: PickedFile, source: "financas" | "contatos"): Promise<ImportRead> {
  const name = file.name.replace(/\.(csv|xlsx|txt|vcf)$/i, "");
  let table: SheetTable;
  if (/\.xlsx$/i.test(file.name)) table = await readXlsx(new Uint8Array(await file.arrayBuffer()), name);
  else {
    const text = await readFileText(file);
    table = /begin:vcard/i.test(text) ? readVcf(text, name) : readCsv(text, name);
  }
  if (table.rows.length === 0) throw new Error(EMPTY_SHEET);
  const dest: TableDest = source === "financas" ? "financas" : "crm";
  return { kind: "tables", source, file: file.name, tables: [{ ...table, dest }], loosePages: 0 };
}

// --- Notion ---

/** A Notion database's name from its entry path: no folder, extension, "_all" or page id. */
export function notionTableName(path: string): string {
  return path
    .slice(path.lastIndexOf("/") + 1)
    .replace(/\.(csv|md)$/i, "")
    .replace(/_all$/, "")
    .replace(/\s+[0-9a-f]{32}$/i, "")
    .trim();
}

/** A Notion "Markdown & CSV" export: one table per database, the full "_all" file preferred. */
export async function readNotionZip(bytes: Uint8Array, file: string): Promise<ImportRead> {
  // One budget for the archive and the archives inside it.
  const budget = new ReadBudget();
  let entries = readZip(bytes, budget);
  const has = (ext: string) => entries.some((e) => e.name.endsWith(ext));
  if (has(".zip") && !has(".csv") && !has(".md")) {
    const inner = [];
    for (const e of entries.filter((e) => e.name.endsWith(".zip"))) inner.push(...readZip(await e.read(), budget));
    entries = inner;
  }
  const names = new Set(entries.map((e) => e.name));
  const taken = entries.filter(
    (e) => e.name.endsWith(".csv") && (e.name.endsWith("_all.csv") || !names.has(`${e.name.slice(0, -4)}_all.csv`)),
  );
  const folders = taken.map((e) => `${e.name.endsWith("_all.csv") ? e.name.slice(0, -8) : e.name.slice(0, -4)}/`);
  const loosePages = entries.filter((e) => e.name.endsWith(".md") && !folders.some((f) => e.name.startsWith(f))).length;
  if (taken.length === 0 && loosePages === 0) throw new Error(NOTION_EMPTY);
  const tables: ImportTable[] = [];
  for (const e of taken) {
    const table = readCsv(decodeText(await e.read()), notionTableName(e.name), budget);
    if (table.rows.length > 0) tables.push({ ...table, dest: guessDest(table) });
  }
  return { kind: "tables", source: "notion", file, tables, loosePages };
}

// --- Trello ---

type Json = Record<string, unknown>;
const obj = (v: unknown): Json => (typeof v === "object" && v !== null && !Array.isArray(v) ? (v as Json) : {});
const arr = (v: unknown): unknown[] => (Array.isArray(v) ? v : []);
const str = (v: unknown): string => (typeof v === "string" ? v : "");

/** A Trello board's JSON export: its open lists and the open cards in them as tasks. */
export function readTrelloBoard(text: string, file: string): ImportRead {
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch {
    throw new Error(NOT_JSON);
  }
  const board = obj(parsed);
  if (!Array.isArray(board.lists) || !Array.isArray(board.cards)) throw new Error(NOT_TRELLO);
  const checklists = new Map<string, unknown[]>();
  for (const c of arr(board.checklists)) checklists.set(str(obj(c).id), arr(obj(c).checkItems));
  const cards = board.cards.map(obj);
  const open_cards = cards.filter((c) => c.closed !== true);
  const lists: TrelloList[] = board.lists
    .map(obj)
    .filter((l) => l.closed !== true)
    .map((l) => ({
      id: str(l.id),
      name: str(l.name),
      cards: open_cards.filter((c) => c.idList === l.id).length,
      col: guessColumn(str(l.name)),
    }));
  const open_lists = new Set(lists.map((l) => l.id));
  const tasks: TrelloTask[] = open_cards
    .filter((c) => typeof c.idList === "string" && open_lists.has(c.idList))
    .map((c) => {
      const labels = arr(c.labels).map(obj);
      const priority = Math.max(0, ...labels.map((l) => Math.max(guessPriority(str(l.name)), l.color === "red" ? 3 : 0)));
      const due = str(c.due);
      return {
        listId: str(c.idList),
        title: str(c.name),
        notes: str(c.desc),
        due: due === "" ? null : due.slice(0, 10),
        priority,
        labels: labels.map((l) => str(l.name).trim()).filter((l) => l !== ""),
        checklist: arr(c.idChecklists).flatMap((id) =>
          (checklists.get(str(id)) ?? []).map(obj).map((item) => ({ text: str(item.name), done: item.state === "complete" })),
        ),
        column: "todo" as const,
      };
    });
  const name = str(board.name).trim();
  return {
    kind: "trello",
    file,
    board: name !== "" ? name : file.replace(/\.json$/i, ""),
    lists,
    tasks,
    archived: cards.length - tasks.length,
  };
}

// --- Google Keep ---

/** A value that looks like one note of a Google Takeout Keep export. */
export function isKeepNote(value: unknown): boolean {
  if (typeof value !== "object" || value === null || Array.isArray(value)) return false;
  return ("textContent" in value || "listContent" in value) && ("userEditedTimestampUsec" in value || "isTrashed" in value);
}

const KEEP_ENTRY = /(^|\/)keep\/[^/]*\.json$/i;

/** Whether some entry of an archive is a note file inside a folder named Keep. */
export function hasKeepNotes(names: string[]): boolean {
  return names.some((n) => KEEP_ENTRY.test(n));
}

/** A Takeout archive's Keep notes; an entry that is not JSON is not a note. */
export async function readKeepZip(bytes: Uint8Array, file: string): Promise<ImportRead> {
  const values: unknown[] = [];
  for (const e of readZip(bytes).filter((e) => KEEP_ENTRY.test(e.name))) {
    try {
      values.push(JSON.parse(decodeText(await e.read())));
    } catch (err) {
      // A spent budget ends the whole read; anything else is not a note.
      if (err instanceof ReadBudgetSpent) throw err;
    }
  }
  return readKeepNotes(values, file);
}

/** The Keep notes among `values`, trashed ones counted and dropped, pinned ones first. */
export function readKeepNotes(values: unknown[], file: string): ImportRead {
  const found = values.filter(isKeepNote).map(obj);
  if (found.length === 0) throw new Error(NO_KEEP);
  const kept = found.filter((n) => n.isTrashed !== true);
  const notes = kept.map(keepNoteMarkdown);
  return {
    kind: "keep",
    file,
    notes: [...notes.filter((n) => n.pinned), ...notes.filter((n) => !n.pinned)],
    trashed: found.length - kept.length,
    attachments: kept.reduce((sum, n) => sum + arr(n.attachments).length, 0),
  };
}

/** A Keep label as a tag: no leading "#", runs of spaces or commas as "-", only letters, digits, "_", "/", "-". */
export function keepTag(label: string): string {
  return label
    .trim()
    .replace(/^#+/, "")
    .replace(/[\s,]+/gu, "-")
    .replace(/[^\p{L}\p{N}_/-]/gu, "");
}

/** The UTC day of a timestamp in microseconds, or an empty text. */
export function usecToDay(value: unknown): string {
  if (typeof value !== "number" || !(value > 0)) return "";
  const d = new Date(Math.floor(value / 1000));
  return Number.isNaN(d.getTime()) ? "" : d.toISOString().slice(0, 10);
}

/** One Keep note as a Markdown file: front matter with its dates and tags, then title, text, list, links. */
export function keepNoteMarkdown(note: Record<string, unknown>): KeepNote {
  const title = str(note.title).trim();
  const text = str(note.textContent).replace(/\r\n/g, "\n").trim();
  const items = arr(note.listContent)
    .map(obj)
    .filter((i) => str(i.text).trim() !== "");
  const tags = arr(note.labels)
    .map((l) => keepTag(str(obj(l).name)))
    .filter((t) => t !== "");
  const links = arr(note.annotations)
    .map(obj)
    .filter((a) => /^https?:\/\//i.test(str(a.url)));
  const created = usecToDay(note.createdTimestampUsec);
  const edited = usecToDay(note.userEditedTimestampUsec);
  const attachments = arr(note.attachments).length;
  const first = (text !== "" ? text : str(items[0]?.text)).split("\n")[0].trim().slice(0, 60);
  const name = title || first || `Nota do Keep ${edited || created}`.trim();
  const front = ["---", `titulo: ${JSON.stringify(title || first || "Nota do Keep")}`, 'origem: "Google Keep"'];
  if (created) front.push(`criado: ${created}`);
  if (edited) front.push(`editado: ${edited}`);
  if (tags.length > 0) front.push(`tags: [${tags.map((t) => JSON.stringify(t)).join(", ")}]`);
  if (note.isPinned === true) front.push("fixada: true");
  if (note.isArchived === true) front.push("arquivada: true");
  front.push("---", "");
  const blocks: string[] = [];
  if (title) blocks.push(`# ${title}`);
  if (text) blocks.push(text);
  if (items.length > 0) {
    blocks.push(items.map((i) => `- ${i.isChecked === true ? "[x]" : "[ ]"} ${str(i.text).trim().replace(/\n+/g, " ")}`).join("\n"));
  }
  if (links.length > 0) {
    const lines = links.map((a) => `- [${(str(a.title) || str(a.url)).replace(/[[\]]/g, "")}](${str(a.url)})`);
    blocks.push(["## Links", ...lines].join("\n"));
  }
  if (attachments > 0) {
    const what = attachments === 1 ? "1 anexo (imagem ou áudio) ficou" : `${attachments} anexos (imagens ou áudios) ficaram`;
    blocks.push(`> ${what} no Google Takeout: o Quorvelle importa só o texto.`);
  }
  return {
    name,
    title: title || first,
    content: `${front.join("\n")}${blocks.join("\n\n")}\n`,
    archived: note.isArchived === true,
    pinned: note.isPinned === true,
    labels: tags,
    checklist: items.length,
  };
}

// --- guesses ---

function guess<T>(text: string, groups: [string[], T][], none: T): T {
  const key = nameKey(text);
  for (const [fragments, result] of groups) if (fragments.some((f) => key.includes(f))) return result;
  return none;
}

const COLUMN_GROUPS: [string[], ListColumn][] = [
  [["arquiv", "archiv", "cancel", "descart"], "out"],
  [["conclu", "feito", "done", "pronto", "entregue", "finaliz", "complete", "fechad"], "done"],
  [["andamento", "fazendo", "doing", "progress", "revis", "aprova", "teste", "execu", "bloque", "aguard"], "doing"],
];

const PRIORITY_GROUPS: [string[], number][] = [
  [["urgent"], 4],
  [["alta", "high", "importante"], 3],
  [["media", "medium"], 2],
  [["baixa", "low"], 1],
];

/** Where a list or status name's tasks go on the board; "out" leaves them out. */
export function guessColumn(text: string): ListColumn {
  return guess(text, COLUMN_GROUPS, "todo");
}

/** A priority from 0 (none) to 4 (urgent) by a label or cell's words. */
export function guessPriority(text: string): number {
  return guess(text, PRIORITY_GROUPS, 0);
}

// The columns of the cash-flow table as "Exportar tudo" writes it: amounts in whole cents, the
// direction apart, the due day and the paid day (none while planned).
const OWN_TX_HEAD = ["kind", "description", "amount", "due", "paid_at"];

/** Whether a table is our own export's transactions.csv: its columns by their exact names. */
export function isOwnTransactions(head: string[]): boolean {
  const names = head.map((h) => h.trim());
  return OWN_TX_HEAD.every((n) => names.includes(n));
}

/** Where a table goes by default, by its headers. */
export function guessDest(table: SheetTable): TableDest {
  if (isOwnTransactions(table.head)) return "financas";
  const has = (keys: string[]) => findColumn(table.head, keys) >= 0;
  if (has(["e-mail", "email", "telefone", "celular", "whatsapp", "cnpj", "empresa", "company"]) && !has(["valor", "amount"])) return "crm";
  if (has(["valor", "amount", "quantia"]) && has(["data", "date"])) return "financas";
  if (has(["status", "prazo", "entrega", "due", "tarefa", "task", "concluid", "responsavel"])) return "tarefas";
  return "fora";
}
