// Folding for comparisons that must also cut the typed text: each character folds on its own, so
// the folded text keeps the typed text's positions and a span found in one can be cut from the other.

/** Decomposed, combining marks removed, lower case; one character in, one character out. */
export function fold_keep(text: string): string {
  let out = "";
  for (let i = 0; i < text.length; i++) {
    const c = text[i];
    const f = c.normalize("NFD").replace(/\p{M}/gu, "").toLowerCase();
    out += f.length === 1 ? f : c.length === 1 && c.toLowerCase().length === 1 ? c.toLowerCase() : c;
  }
  return out;
}
