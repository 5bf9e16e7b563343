// Markdown reduced to one line of plain text for previews and search snippets, and the parts of a
// wiki link's inside that the renderer shows and follows. Pure functions, linear in the text.

/**
 * A wiki link's inside cut at its alias bar: the part before it and the alias. A bar written
 * "\\|", as a table cell must write it, is the bar all the same.
 */
function wiki_parts(inside: string): { page: string; alias: string | null } {
  const bar = inside.indexOf("|");
  if (bar < 0) return { page: inside, alias: null };
  const before = inside.slice(0, bar);
  return { page: before.endsWith("\\") ? before.slice(0, -1) : before, alias: inside.slice(bar + 1) };
}

/** The size an embedded picture may carry after its bar ("300", "300x200"), which is no alias. */
const EMBED_SIZE = /^\s*\d+(?:x\d+)?\s*$/;

/**
 * The label of a wiki link's inside: the alias, else the target's last part before any "#". For
 * an embed ("![[…]]") a size after the bar is no alias.
 */
export function wiki_label(inside: string, embed = false): string {
  const { page, alias } = wiki_parts(inside);
  if (alias !== null && alias.trim() !== "" && !(embed && EMBED_SIZE.test(alias))) return alias.trim();
  const name = page.split("#")[0];
  const label = name.slice(name.lastIndexOf("/") + 1).trim();
  return label !== "" ? label : page.trim();
}

/** The target a wiki link's inside hands to the link handler. */
export function wiki_target(inside: string): string {
  return wiki_parts(inside).page.split("#")[0].trim();
}

/** The heading a wiki link's inside points at ("Nota#Seção"), or null; a block ("#^id") is none. */
export function wiki_heading(inside: string): string | null {
  const page = wiki_parts(inside).page;
  const hash = page.indexOf("#");
  if (hash < 0) return null;
  const heading = page.slice(hash + 1).trim();
  return heading === "" || heading.startsWith("^") ? null : heading;
}

/** Whether a heading's text is the one a link names: trimmed, in any letter case and normal form. */
export function heading_matches(text: string, wanted: string): boolean {
  const key = (t: string) => t.trim().normalize("NFC").toLocaleLowerCase("pt-BR");
  return key(text) === key(wanted);
}

/**
 * A wiki link cut by the edge of a snippet as its words: a closing half at the start (no "[[" before
 * its "]]") as its label, an opening half at the end (no "]]" after its "[[") as what follows.
 */
function cut_links(text: string): string {
  let out = text;
  const close = out.indexOf("]]");
  if (close >= 0 && !out.slice(0, close).includes("[[")) {
    const lead = /^\s*…?/.exec(out)?.[0] ?? "";
    out = lead + wiki_label(out.slice(lead.length, close)) + out.slice(close + 2);
  }
  const open = out.lastIndexOf("[[");
  if (open >= 0 && !out.slice(open).includes("]]")) {
    const inside = out.slice(open + 2);
    const bar = inside.indexOf("|");
    out = out.slice(0, open) + (bar >= 0 ? inside.slice(bar + 1) : inside);
  }
  return out;
}

/** Markdown reduced to one line of plain text. */
export function markdown_plain(text: string): string {
  return cut_links(text)
    .replace(/```[\s\S]*?```/g, " ")
    .replace(/(!?)\[\[(.*?)\]\]/g, (_, bang: string, inside: string) => wiki_label(inside, bang !== ""))
    .replace(/\[([^\]\n]*)\]\([^\s)]*\)/g, "$1")
    .replace(/^ {0,3}#{1,6}[ \t]+/gm, "")
    .replace(/^> ?/gm, "")
    .replace(/^[ \t]*(?:[-*+]|\d+[.)])[ \t]+(?:\[[ xX]\][ \t]*)?/gm, "")
    .replace(/\*\*|__|==|`/g, "")
    .replace(/(^|\s)([*_])([^*_\s][^*_\n]*?)\2(?=\s|$|[.,;:!?])/g, "$1$3")
    .replace(/\|/g, " ")
    .replace(/\s+/g, " ")
    .trim();
}
