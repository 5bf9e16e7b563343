// Markdown reduced to one line of plain text for previews and search snippets, and the parts of a
// wiki link's inside that the renderer shows and follows. Pure functions, linear in the text.

/** The label of a wiki link's inside: the alias, else the target's last part before any "#". */
export function wiki_label(inside: string): string {
  const bar = inside.indexOf("|");
  if (bar >= 0) {
    const alias = inside.slice(bar + 1).trim();
    if (alias !== "") return alias;
  }
  const target = bar >= 0 ? inside.slice(0, bar) : inside;
  const page = target.split("#")[0];
  const label = page.slice(page.lastIndexOf("/") + 1).trim();
  return label !== "" ? label : target.trim();
}

/** The target a wiki link's inside hands to the link handler. */
export function wiki_target(inside: string): string {
  const bar = inside.indexOf("|");
  return (bar >= 0 ? inside.slice(0, bar) : inside).split("#")[0].trim();
}

/** Markdown reduced to one line of plain text. */
export function markdown_plain(text: string): string {
  return text
    .replace(/```[\s\S]*?```/g, " ")
    .replace(/\[\[(.*?)\]\]/g, (_, inside: string) => wiki_label(inside))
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
