// Where the caret of a text area stands, measured with an invisible copy of its text.

const COPIED = [
  "boxSizing",
  "width",
  "fontFamily",
  "fontSize",
  "fontWeight",
  "fontStyle",
  "lineHeight",
  "letterSpacing",
  "tabSize",
  "textIndent",
  "paddingTop",
  "paddingRight",
  "paddingBottom",
  "paddingLeft",
  "borderTopWidth",
  "borderRightWidth",
  "borderBottomWidth",
  "borderLeftWidth",
  "borderStyle",
] as const;

/** The caret's top-left corner inside the text area's visible box, and one line's height. */
export function caret_point(area: HTMLTextAreaElement, position: number): { x: number; y: number; line: number } {
  const style = getComputedStyle(area);
  const copy = document.createElement("div");
  for (const key of COPIED) copy.style[key] = style[key];
  copy.style.position = "absolute";
  copy.style.visibility = "hidden";
  copy.style.top = "0";
  copy.style.left = "-9999px";
  copy.style.whiteSpace = "pre-wrap";
  copy.style.overflowWrap = "break-word";
  copy.style.overflow = "hidden";
  copy.textContent = area.value.slice(0, position);
  const mark = document.createElement("span");
  mark.textContent = area.value.slice(position, position + 1) || ".";
  copy.appendChild(mark);
  document.body.appendChild(copy);
  const line = Number.parseFloat(style.lineHeight) || Number.parseFloat(style.fontSize) * 1.5 || 20;
  const point = { x: mark.offsetLeft - area.scrollLeft, y: mark.offsetTop - area.scrollTop, line };
  copy.remove();
  return point;
}
