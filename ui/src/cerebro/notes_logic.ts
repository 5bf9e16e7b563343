// What the notes workspace computes from the back end's answers: the folder tree, the day list,
// the new-note path rule, the wiki-link completion and the footer's texts. Pure functions only.
import { markdown_plain } from "../kit/markdown_plain";

/** One entry of `notes_list`. */
export interface NoteItem {
  path: string;
  title: string;
  mtime?: number;
}

/** What `notes_plugins` answers. */
export interface PluginReport {
  notes: string[];
  canvas: number;
}

/** What `notes_graph` answers: nodes as [path, title], edges as pairs of node positions. */
export interface NoteGraph {
  nodes: Array<[string, string]>;
  edges: Array<[number, number]>;
}

/** A note's name: its last path component without a final ".md" in any letter case. */
export function note_name(path: string): string {
  return path.slice(path.lastIndexOf("/") + 1).replace(/\.md$/i, "");
}

/** True for the path of a note; a link may also resolve to another file of the folder (an attachment). */
export function is_note_path(path: string): boolean {
  return /\.md$/i.test(path);
}

/** The backlinks header: every linking note is counted, also those past the listed ones. */
export function backlinks_more(listed: number, total: number | undefined): number {
  return typeof total === "number" && total > listed ? total - listed : 0;
}

/** The folders of a path joined with " / ", or "raiz" at the root. */
export function folder_label(path: string): string {
  const parts = path.split("/").slice(0, -1);
  return parts.length === 0 ? "raiz" : parts.join(" / ");
}

/** Every folder on a path: "a", "a/b" for "a/b/c.md". */
export function folder_prefixes(path: string): string[] {
  const parts = path.split("/").slice(0, -1);
  return parts.map((_, i) => parts.slice(0, i + 1).join("/"));
}

export interface TreeFolder {
  name: string;
  path: string;
  folders: TreeFolder[];
  notes: NoteItem[];
  count: number;
}

export const COLLATOR = new Intl.Collator("pt-BR");

/**
 * The folder tree of a list of notes, sorted by name with the Portuguese collation at every
 * level. `count` holds the notes at any depth below a folder; the root's is every note.
 */
export function folder_tree(items: readonly NoteItem[], collator: Intl.Collator = COLLATOR): TreeFolder {
  const root: TreeFolder = { name: "", path: "", folders: [], notes: [], count: 0 };
  const children = new Map<TreeFolder, Map<string, TreeFolder>>();
  const names = new Map<NoteItem, string>();
  for (const item of items) {
    let node = root;
    root.count += 1;
    let start = 0;
    for (let slash = item.path.indexOf("/"); slash >= 0; slash = item.path.indexOf("/", start)) {
      const name = item.path.slice(start, slash);
      let kids = children.get(node);
      if (!kids) children.set(node, (kids = new Map()));
      let next = kids.get(name);
      if (!next) {
        next = { name, path: item.path.slice(0, slash), folders: [], notes: [], count: 0 };
        kids.set(name, next);
        node.folders.push(next);
      }
      next.count += 1;
      node = next;
      start = slash + 1;
    }
    node.notes.push(item);
    names.set(item, note_name(item.path));
  }
  const compare = collator.compare;
  const by_name = (a: NoteItem, b: NoteItem) => compare(names.get(a)!, names.get(b)!);
  const sort = (f: TreeFolder) => {
    if (f.folders.length > 1) f.folders.sort((a, b) => compare(a.name, b.name));
    if (f.notes.length > 1) f.notes.sort(by_name);
    for (const sub of f.folders) sort(sub);
  };
  sort(root);
  return root;
}

/** A tree row: a folder (with its depth) or a note, in display order. */
export type TreeRow = { kind: "folder"; folder: TreeFolder; depth: number } | { kind: "note"; note: NoteItem; depth: number };

/** The rows shown for a tree with the given folders open: folders first, then the notes. */
export function tree_rows(root: TreeFolder, expanded: ReadonlySet<string>): TreeRow[] {
  const rows: TreeRow[] = [];
  const walk = (f: TreeFolder, depth: number) => {
    for (const sub of f.folders) {
      rows.push({ kind: "folder", folder: sub, depth });
      if (expanded.has(sub.path)) walk(sub, depth + 1);
    }
    for (const note of f.notes) rows.push({ kind: "note", note, depth });
  };
  walk(root, 0);
  return rows;
}

const DAY_PATH = /^diario\/(\d{4})-(\d{2})-(\d{2})\.md$/;
const DAY_FORMAT = new Intl.DateTimeFormat("pt-BR", { weekday: "short", day: "2-digit", month: "short", year: "numeric" });

/** The daily notes, newest first, each with its date in Portuguese. */
export function day_list(items: readonly NoteItem[]): Array<{ path: string; label: string }> {
  const days: Array<{ path: string; label: string }> = [];
  for (const item of items) {
    const m = DAY_PATH.exec(item.path);
    if (!m) continue;
    const [y, mo, d] = [Number(m[1]), Number(m[2]), Number(m[3])];
    const date = new Date(y, mo - 1, d);
    // A name such as 2026-13-45 is no calendar day: it shows as written.
    const real = date.getFullYear() === y && date.getMonth() === mo - 1 && date.getDate() === d;
    days.push({ path: item.path, label: real ? DAY_FORMAT.format(date) : `${m[1]}-${m[2]}-${m[3]}` });
  }
  return days.sort((a, b) => (a.path < b.path ? 1 : a.path > b.path ? -1 : 0));
}

/** The note a workspace opens by itself: LEIA-ME.md in any case, else the first at the root, else the first. */
export function first_note(items: readonly NoteItem[]): string | null {
  if (items.length === 0) return null;
  const readme = items.find((n) => n.path.toLowerCase() === "leia-me.md");
  if (readme) return readme.path;
  return (items.find((n) => !n.path.includes("/")) ?? items[0]).path;
}

const NAME_REFUSED = /[\\/:*?"<>|#^[\]\p{Cc}]/gu;
/** The back end takes a path of at most 240 bytes: "inbox/", the stem and ".md". */
const STEM_BYTES = 240 - "inbox/".length - ".md".length;
const utf8 = new TextEncoder();

/**
 * The inbox path of a typed note name, or null when nothing is left of it: the one place a name
 * becomes a file name. Refused characters become spaces; a part made only of dots goes and a run
 * of dots becomes one, so nothing climbs folders or hides the file. The stem keeps its first 120
 * characters (code points, never split) within the path's byte limit, and has no space or dot at
 * either end.
 */
export function name_path(name: string): string | null {
  const words = name
    .replace(NAME_REFUSED, " ")
    .split(/\s+/)
    .filter((w) => !/^\.*$/.test(w))
    .map((w) => w.replace(/\.{2,}/g, "."));
  const ends = (t: string) => t.replace(/^[\s.]+|[\s.]+$/g, "");
  let stem = ends(words.join(" "));
  if (stem === "") return null;
  const kept: string[] = [];
  let bytes = 0;
  for (const ch of Array.from(stem).slice(0, 120)) {
    bytes += utf8.encode(ch).length;
    if (bytes > STEM_BYTES) break;
    kept.push(ch);
  }
  stem = ends(kept.join(""));
  return stem === "" ? null : `inbox/${stem}.md`;
}

/** What creating a note by name does: open a listed note of that path, create one, or nothing. */
export type NewNote = { kind: "none" } | { kind: "existing"; path: string } | { kind: "create"; path: string; content: string };

export function new_note(name: string, items: readonly NoteItem[]): NewNote {
  const path = name_path(name);
  if (path === null) return { kind: "none" };
  const lower = path.toLowerCase();
  const listed = items.find((n) => n.path.toLowerCase() === lower);
  if (listed) return { kind: "existing", path: listed.path };
  // The heading is the name as typed: only the file name had to give way.
  return { kind: "create", path, content: `# ${name.trim()}\n\n` };
}

/** Folded for comparison: decomposed, combining marks removed, lower case. */
export function fold(text: string): string {
  return text.normalize("NFD").replace(/\p{M}/gu, "").toLowerCase();
}

/** The text after the last "[[" before the caret, when the caret stands in a link being typed. */
export function completion_query(before: string): { start: number; query: string } | null {
  const at = before.lastIndexOf("[[");
  if (at < 0) return null;
  const query = before.slice(at + 2);
  if (query.includes("]]") || query.includes("\n") || Array.from(query).length > 80) return null;
  return { start: at, query };
}

interface IndexedNote {
  item: NoteItem;
  name: string;
  fname: string;
  ftitle: string;
  fpath: string;
}

/** The notes folded once per list, for every keystroke of the completion. */
export interface CompletionIndex {
  notes: IndexedNote[];
  /** How many listed notes carry each name, in lower case. */
  names: Map<string, number>;
  /** Every note's folded title and path in one text, so one search skips the notes without the query. */
  hay: string;
  /** Where each note's part of `hay` starts. */
  starts: number[];
}

const NOTE_GAP = "\u0001";

export function completion_index(items: readonly NoteItem[]): CompletionIndex {
  const names = new Map<string, number>();
  const parts: string[] = [];
  const starts: number[] = [];
  let at = 0;
  const notes = items.map((item) => {
    const name = note_name(item.path);
    const lower = name.toLowerCase();
    names.set(lower, (names.get(lower) ?? 0) + 1);
    const ftitle = fold(item.title);
    const fpath = fold(item.path);
    // The name is the path's last part, so title and path hold everything a query can match.
    const part = `${ftitle}\n${fpath}${NOTE_GAP}`;
    starts.push(at);
    parts.push(part);
    at += part.length;
    return { item, name, fname: fold(name), ftitle, fpath };
  });
  return { notes, names, hay: parts.join(""), starts };
}

export const COMPLETION_COUNT = 7;

/**
 * At most seven notes for a query: 3 when the name or title begins with it, 2 when either
 * contains it, 1 when the path does; best first, then the shorter name, then list order.
 */
export function completion_options(index: CompletionIndex, query: string): NoteItem[] {
  const q = fold(query);
  const best: Array<{ score: number; len: number; at: number }> = [];
  const notes = index.notes;
  // `in_title`: the query was found in the title; otherwise it is known to be in the path.
  const consider = (at: number, in_title: boolean) => {
    const n = notes[at];
    const len = n.name.length;
    const full = best.length === COMPLETION_COUNT;
    // With seven best matches in hand, a longer name cannot beat the last of them.
    if (full && best[COMPLETION_COUNT - 1].score === 3 && len >= best[COMPLETION_COUNT - 1].len) return;
    let score = 1;
    if (q !== "") {
      if (n.fname.startsWith(q) || n.ftitle.startsWith(q)) score = 3;
      else if (in_title || n.fname.includes(q)) score = 2;
    }
    if (full) {
      const last = best[COMPLETION_COUNT - 1];
      if (score < last.score || (score === last.score && len >= last.len)) return;
      best.pop();
    }
    let i = best.length;
    while (i > 0 && (best[i - 1].score < score || (best[i - 1].score === score && best[i - 1].len > len))) i--;
    best.splice(i, 0, { score, len, at });
  };
  if (q === "" || q.includes(NOTE_GAP) || q.includes("\n")) {
    for (let at = 0; at < notes.length; at++) {
      const n = notes[at];
      if (q === "" || n.ftitle.includes(q)) consider(at, true);
      else if (n.fpath.includes(q)) consider(at, false);
    }
  } else {
    // Jumps from one note holding the query to the next, in list order.
    const { hay, starts } = index;
    let at = 0;
    for (let from = hay.indexOf(q); from >= 0; ) {
      while (at + 1 < starts.length && starts[at + 1] <= from) at++;
      consider(at, from < starts[at] + notes[at].ftitle.length);
      if (at + 1 >= notes.length) break;
      from = hay.indexOf(q, starts[++at]);
    }
  }
  return best.map((b) => notes[b.at].item);
}

/** The link text for a chosen note: its name when no other note shares it, else its path without ".md". */
export function completion_link(index: CompletionIndex, item: NoteItem): string {
  const name = note_name(item.path);
  return index.names.get(name.toLowerCase()) === 1 ? name : item.path.replace(/\.md$/i, "");
}

/** The text with "[[" + query replaced by a whole link; the caret after its "]]". */
export function completion_insert(text: string, caret: number, start: number, link: string): { text: string; caret: number } {
  const after = text.slice(caret);
  const closed = after.startsWith("]]");
  const inserted = `[[${link}]]`;
  return {
    text: text.slice(0, start) + inserted + (closed ? after.slice(2) : after),
    caret: start + inserted.length,
  };
}

/** The caret's place in the list: one step down or up, wrapping around. */
export function option_step(selected: number, count: number, step: 1 | -1): number {
  if (count === 0) return 0;
  return (selected + step + count) % count;
}

/** A search snippet as plain text, without the full-text match markers. */
export function snippet_text(snippet: string): string {
  return markdown_plain(snippet.replace(/[\u0002\u0003]/g, ""));
}

/** The notice about content from Obsidian, or null when there is none. */
export function plugins_notice(plugins: PluginReport | null): string | null {
  if (!plugins || (plugins.notes.length === 0 && plugins.canvas === 0)) return null;
  const parts: string[] = [];
  if (plugins.notes.length > 0) parts.push(`${plugins.notes.length} nota(s) têm blocos de plugin, que aparecem como texto`);
  if (plugins.canvas > 0) parts.push(`${plugins.canvas} arquivo(s) .canvas ficam de fora`);
  return `Veio do Obsidian: ${parts.join("; ")}. O arquivo não muda.`;
}

/** The notice of the note files the last index pass could not read, from its `unreadable` list. */
export function unreadable_notice(unreadable: unknown): string | null {
  const n = Array.isArray(unreadable) ? unreadable.length : 0;
  if (n === 0) return null;
  return `${n} arquivo(s) de nota não puderam ser lidos (não são texto UTF-8 ou não dá para abrir), e o que eles têm agora fica fora das buscas e do grafo. O arquivo não muda.`;
}

const COUNT_FORMAT = new Intl.NumberFormat("pt-BR");

/** "1.234 notas · /caminho/da/base". */
export function count_text(count: number, folder: string): string {
  return `${COUNT_FORMAT.format(count)} notas · ${folder}`;
}

/** The daily-note button: "Nota do dia · 05/03". */
export function daily_label(now: Date): string {
  return `Nota do dia · ${String(now.getDate()).padStart(2, "0")}/${String(now.getMonth() + 1).padStart(2, "0")}`;
}

export const FOLDER_PALETTE = ["#2238C4", "#C98A00", "#1D8A5B", "#8A4FD6", "#C2412D", "#0F8BA8", "#6A7499"];

/** The sorted distinct top folders of the graph's notes. */
export function top_folders(graph: NoteGraph, collator: Intl.Collator = COLLATOR): string[] {
  const set = new Set<string>();
  for (const [path] of graph.nodes) {
    const slash = path.indexOf("/");
    if (slash >= 0) set.add(path.slice(0, slash));
  }
  return [...set].sort(collator.compare);
}

/** A note's folder colour: the last palette colour at the root or for an unknown folder. */
export function folder_color(path: string, folders: readonly string[]): string {
  const slash = path.indexOf("/");
  const at = slash < 0 ? -1 : folders.indexOf(path.slice(0, slash));
  return at < 0 ? FOLDER_PALETTE[6] : FOLDER_PALETTE[at % 6];
}

/** Whether a save failure is the conflict of a note changed outside the program. */
export function is_conflict(message: string): boolean {
  return message.includes("mudou fora");
}

/** A conflict because the note's file is not there any more: deleted or moved outside. */
export function is_gone(message: string): boolean {
  return is_conflict(message) && message.includes("apagada ou movida");
}
