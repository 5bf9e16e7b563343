// What the graph tab and the neighbours star compute for drawing: the view's zoom and offset, the
// sizes at a zoom, which labels show, the header's counts and the star's places. Pure functions.
import { type NoteGraph, FOLDER_PALETTE, folder_color, note_name } from "../notes_logic";
import { most_linked, node_degrees } from "./layout";

export const ZOOM_MIN = 0.3;
export const ZOOM_MAX = 6;
export const ZOOM_STEP = 1.15;

/** Zoom factor and the drawing's offset, in area units before the zoom. */
export interface GraphViewState {
  zoom: number;
  dx: number;
  dy: number;
}

export const VIEW_HOME: GraphViewState = { zoom: 1, dx: 0, dy: 0 };

/** One wheel step: towards the user (negative delta) zooms in, away zooms out; within 0.3 to 6. */
export function zoom_wheel(zoom: number, delta: number): number {
  if (delta === 0) return zoom;
  const next = delta < 0 ? zoom * ZOOM_STEP : zoom / ZOOM_STEP;
  return Math.min(ZOOM_MAX, Math.max(ZOOM_MIN, next));
}

/** The view moved by a drag of (mx, my) area units on the screen; the offset is kept unzoomed. */
export function view_drag(v: GraphViewState, mx: number, my: number): GraphViewState {
  return { zoom: v.zoom, dx: v.dx + mx / v.zoom, dy: v.dy + my / v.zoom };
}

/** Where a drawing point lands on the area: scaled about the area's middle, after the offset. */
export function view_point(v: GraphViewState, x: number, y: number, cx: number, cy: number): [number, number] {
  return [cx + (x - cx + v.dx) * v.zoom, cy + (y - cy + v.dy) * v.zoom];
}

/** The same as an SVG transform. */
export function view_transform(v: GraphViewState, cx: number, cy: number): string {
  return `translate(${cx} ${cy}) scale(${v.zoom}) translate(${v.dx - cx} ${v.dy - cy})`;
}

/** A node's radius in drawing units: bigger with more links, thinner as the view zooms in. */
export function node_radius(degree: number, zoom: number): number {
  return (3 + 1.6 * Math.sqrt(degree)) / Math.sqrt(zoom);
}

export function line_width(zoom: number): number {
  return 1 / Math.sqrt(zoom);
}

export function label_size(zoom: number): number {
  return 11 / Math.sqrt(zoom);
}

/** The first `count` characters of a text, never splitting a character outside the basic plane. */
export function text_head(text: string, count: number): string {
  // No more code units than `count`, so no more characters either.
  if (text.length <= count) return text;
  const chars = Array.from(text);
  return chars.length <= count ? text : chars.slice(0, count).join("");
}

export function node_label(path: string): string {
  return text_head(note_name(path), 28);
}

export interface LabelCase {
  /** How many nodes are drawn. */
  count: number;
  zoom: number;
  degree: number;
  hovered: boolean;
  /** Joined by an edge to the hovered node. */
  adjacent: boolean;
  open: boolean;
}

export function label_shown(c: LabelCase): boolean {
  return c.count <= 60 || c.zoom > 1.6 || c.degree >= 4 || c.hovered || c.adjacent || c.open;
}

/** At zoom 1 a large graph names only this many of its notes linked enough for a label. */
export const LABEL_MAX = 60;

/**
 * Whether a drawn node carries a label: as `label_shown` says, except that in a graph of many
 * notes, until the zoom shows every label, a node is named for its links only when it is among
 * the `LABEL_MAX` most linked (`top`).
 */
export function label_drawn(c: LabelCase, top: boolean): boolean {
  if (!label_shown(c)) return false;
  return top || c.count <= 60 || c.zoom > 1.6 || c.hovered || c.adjacent || c.open;
}

/** The `LABEL_MAX` most linked of the drawn nodes, the earlier on a tie. */
export function label_top(degree: Uint32Array): Uint8Array {
  return most_linked(degree, LABEL_MAX);
}

/** Each drawn node's neighbours, from edges flattened as pairs of positions. */
export function adjacency(count: number, edges: Uint32Array): number[][] {
  const near: number[][] = Array.from({ length: count }, () => []);
  for (let e = 0; e < edges.length; e += 2) {
    near[edges[e]].push(edges[e + 1]);
    near[edges[e + 1]].push(edges[e]);
  }
  return near;
}

const COUNT = new Intl.NumberFormat("pt-BR");

/** "12 notas · 30 ligações", with " · 2 soltas" when some notes have no link. */
export function graph_counts(graph: NoteGraph): string {
  const degree = node_degrees(graph.nodes.length, graph.edges);
  let alone = 0;
  for (const d of degree) if (d === 0) alone += 1;
  const text = `${COUNT.format(graph.nodes.length)} notas · ${COUNT.format(graph.edges.length)} ligações`;
  return alone > 0 ? `${text} · ${COUNT.format(alone)} soltas` : text;
}

/** The legend's folders: the first six with their colours. */
export function legend_folders(folders: readonly string[]): Array<{ name: string; color: string }> {
  return folders.slice(0, 6).map((name, i) => ({ name, color: FOLDER_PALETTE[i] }));
}

export const STAR_W = 260;
export const STAR_H = 200;
export const STAR_MAX = 12;
/** The ellipse is narrow so that the names beside it have room up to the drawing's edges. */
const STAR_RX = 40;
const STAR_RY = 70;
export const STAR_FONT = 10.5;
export const STAR_CENTRE_FONT = 11;
/** The gap between a dot's edge and its name. */
const STAR_GAP = 9;
const STAR_NAME = 16;

/** A text's width in drawing units at a font size; bold for the open note's name. */
export type TextWidth = (text: string, size: number, bold: boolean) => number;

/** A width a little above most sans-serif fonts', for where nothing can measure. */
export const width_estimate: TextWidth = (text, size, bold) => Array.from(text).length * size * (bold ? 0.64 : 0.6);

/** A box in drawing units. */
export interface Box {
  x0: number;
  y0: number;
  x1: number;
  y1: number;
}

export function boxes_overlap(a: Box, b: Box): boolean {
  return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1;
}

export interface StarLabel {
  text: string;
  x: number;
  /** The text's baseline. */
  y: number;
  anchor: "start" | "middle" | "end";
  box: Box;
}

export interface StarDot {
  path: string;
  name: string;
  color: string;
  x: number;
  y: number;
  label: StarLabel;
}

export type Star =
  | { kind: "absent" }
  | { kind: "alone" }
  | { kind: "star"; centre: { path: string; name: string; x: number; y: number; label: StarLabel }; dots: StarDot[]; more: number };

/** `text` cut with "…" until its width fits `room` (the whole text when it does). */
function text_fit(text: string, room: number, size: number, bold: boolean, width: TextWidth): string {
  if (width(text, size, bold) <= room) return text;
  const chars = Array.from(text);
  for (let n = chars.length - 1; n > 0; n--) {
    const cut = `${chars.slice(0, n).join("").trimEnd()}…`;
    if (width(cut, size, bold) <= room) return cut;
  }
  return "…";
}

// A line of text's height above and below its baseline, in ems, a little above most fonts'.
const ASCENT = 0.95;
const DESCENT = 0.25;

/** A label's box from its baseline: the ascent and descent of a line of text at the size. */
function label_box(x: number, y: number, w: number, anchor: StarLabel["anchor"], size: number): Box {
  const x0 = anchor === "start" ? x : anchor === "end" ? x - w : x - w / 2;
  return { x0, y0: y - size * ASCENT, x1: x0 + w, y1: y + size * DESCENT };
}

/**
 * The open note and up to twelve of its neighbours (an edge in either direction, in the order the
 * edges come) on an ellipse around the drawing's middle, the first at the top, going clockwise.
 * Each name stands outside its dot (above the top one, below the bottom one, beside the others,
 * away from the middle) and is cut to the room left to the drawing's edge, so no two names meet;
 * the open note's name goes above or below its dot, where it has more room among the others.
 */
export function star_layout(graph: NoteGraph, path: string, folders: readonly string[], width: TextWidth = width_estimate): Star {
  const at = graph.nodes.findIndex(([p]) => p === path);
  if (at < 0) return { kind: "absent" };
  const seen = new Set<number>();
  for (const [a, b] of graph.edges) {
    const other = a === at ? b : b === at ? a : -1;
    if (other >= 0 && other !== at && other < graph.nodes.length) seen.add(other);
  }
  if (seen.size === 0) return { kind: "alone" };
  const near = [...seen];
  const shown = near.slice(0, STAR_MAX);
  const cx = STAR_W / 2;
  const cy = STAR_H / 2;
  const size = STAR_FONT;
  const dots = shown.map((n, i): StarDot => {
    const angle = -Math.PI / 2 + (2 * Math.PI * i) / shown.length;
    const cos = Math.cos(angle);
    const sin = Math.sin(angle);
    const x = cx + STAR_RX * cos;
    const y = cy + STAR_RY * sin;
    const p = graph.nodes[n][0];
    const name = text_head(note_name(p), STAR_NAME);
    let label: StarLabel;
    if (Math.abs(cos) < 0.2) {
      const text = text_fit(name, STAR_W - 4, size, false, width);
      const ly = sin < 0 ? y - 7 - size * DESCENT : y + 7 + size * ASCENT;
      label = { text, x, y: ly, anchor: "middle", box: label_box(x, ly, width(text, size, false), "middle", size) };
    } else {
      const right = cos > 0;
      const lx = right ? x + STAR_GAP : x - STAR_GAP;
      const text = text_fit(name, right ? STAR_W - 2 - lx : lx - 2, size, false, width);
      const ly = y + size * 0.35;
      const anchor = right ? "start" : "end";
      label = { text, x: lx, y: ly, anchor, box: label_box(lx, ly, width(text, size, false), anchor, size) };
    }
    return { path: p, name, color: folder_color(p, folders), x, y, label };
  });

  // The open note's name: above or below its dot, as wide as the dots and names beside it allow.
  const csize = STAR_CENTRE_FONT;
  const obstacles: Box[] = dots.flatMap((d) => [d.label.box, { x0: d.x - 7, y0: d.y - 7, x1: d.x + 7, y1: d.y + 7 }]);
  const place = (ly: number) => {
    const band = { y0: ly - csize * ASCENT, y1: ly + csize * DESCENT };
    let half = STAR_W / 2 - 2;
    for (const b of obstacles) {
      if (b.y0 >= band.y1 || band.y0 >= b.y1) continue;
      if (b.x0 >= cx) half = Math.min(half, b.x0 - cx - 2);
      else if (b.x1 <= cx) half = Math.min(half, cx - b.x1 - 2);
      else half = 0;
    }
    return { ly, half };
  };
  const below = place(cy + 20);
  const above = place(cy - 13);
  const best = above.half > below.half ? above : below;
  const cname = text_head(note_name(path), STAR_NAME);
  const ctext = best.half > 0 ? text_fit(cname, 2 * best.half, csize, true, width) : "";
  const clabel: StarLabel = { text: ctext, x: cx, y: best.ly, anchor: "middle", box: label_box(cx, best.ly, width(ctext, csize, true), "middle", csize) };
  return { kind: "star", centre: { path, name: cname, x: cx, y: cy, label: clabel }, dots, more: near.length - shown.length };
}
