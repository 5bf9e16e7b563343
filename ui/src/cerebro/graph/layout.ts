// The note graph's data side: degrees, the choice of the notes drawn, and the force layout that
// places them. Pure functions over typed arrays; nothing random, so one graph always lands the same.
import type { NoteGraph } from "../notes_logic";

/** At most this many notes are drawn; the rest are the least linked. */
export const GRAPH_CAP = 1500;
/** Above this many notes the layout runs fewer passes. */
export const MANY_NODES = 600;
export const AREA_W = 1000;
export const AREA_H = 700;

/** How many edges touch each node; edges naming no node are ignored. */
export function node_degrees(count: number, edges: ReadonlyArray<readonly [number, number]>): Uint32Array {
  const degree = new Uint32Array(count);
  for (let e = 0; e < edges.length; e++) {
    const a = edges[e][0];
    const b = edges[e][1];
    if (a >= count || b >= count || a < 0 || b < 0) continue;
    degree[a] += 1;
    degree[b] += 1;
  }
  return degree;
}

/** Marks the `max` nodes of highest degree, the earlier on a tie, by counting degrees (no sort). */
export function most_linked(degree: Uint32Array, max: number): Uint8Array {
  const n = degree.length;
  const top = new Uint8Array(n);
  if (max <= 0) return top;
  let high = 0;
  for (let i = 0; i < n; i++) if (degree[i] > high) high = degree[i];
  const per = new Uint32Array(high + 1);
  for (let i = 0; i < n; i++) per[degree[i]] += 1;
  // The lowest degree that gets in, and how many of that degree do.
  let left = max;
  let cut = high;
  while (cut > 0 && per[cut] < left) {
    left -= per[cut];
    cut -= 1;
  }
  for (let i = 0; i < n; i++) {
    const d = degree[i];
    if (d > cut) top[i] = 1;
    else if (d === cut && left > 0) {
      top[i] = 1;
      left -= 1;
    }
  }
  return top;
}

/** The notes drawn: their node numbers, the edges between them renumbered, and each one's degree. */
export interface GraphSelection {
  /** Node numbers of the answer, in answer order; drawn node i is `kept[i]`. */
  kept: Uint32Array;
  /** Edges between kept nodes as pairs of drawn positions, flattened: a0, b0, a1, b1, … */
  edges: Uint32Array;
  /** The degree in the whole graph of each drawn node. */
  degree: Uint32Array;
  /** Whether notes were left out. */
  capped: boolean;
}

/**
 * The whole graph, or its `cap` notes of highest degree (ties go to the earlier node) with only
 * the edges between them. Edges naming no node, self-edges and repeated pairs are dropped.
 */
export function graph_select(graph: NoteGraph, cap: number = GRAPH_CAP): GraphSelection {
  const n = graph.nodes.length;
  const all = node_degrees(n, graph.edges);
  const top = n > cap ? most_linked(all, cap) : null;
  const kept = new Uint32Array(Math.min(n, cap));
  for (let i = 0, at = 0; i < n; i++) if (!top || top[i]) kept[at++] = i;
  const place = new Int32Array(n).fill(-1);
  for (let i = 0; i < kept.length; i++) place[kept[i]] = i;
  const out: number[] = [];
  const seen = new Set<number>();
  const edges = graph.edges;
  for (let e = 0; e < edges.length; e++) {
    const a = edges[e][0];
    const b = edges[e][1];
    if (a < 0 || b < 0 || a >= n || b >= n || a === b) continue;
    const pa = place[a];
    const pb = place[b];
    if (pa < 0 || pb < 0) continue;
    const key = Math.min(pa, pb) * n + Math.max(pa, pb);
    if (seen.has(key)) continue;
    seen.add(key);
    out.push(pa, pb);
  }
  const degree = new Uint32Array(kept.length);
  for (let i = 0; i < kept.length; i++) degree[i] = all[kept[i]];
  return { kept, edges: Uint32Array.from(out), degree, capped: n > cap };
}

/** Passes of the layout for a number of drawn notes. */
export function layout_passes(count: number): number {
  return count > MANY_NODES ? 120 : 220;
}

const GOLDEN = 2.399963;

/** A layout in progress: positions, and the passes done of those to run. */
export interface Layout {
  /** x of node i at 2i, y at 2i + 1. */
  pos: Float64Array;
  edges: Uint32Array;
  width: number;
  height: number;
  k: number;
  passes: number;
  done: number;
  push: Float64Array;
  /**
   * Scratch of the repulsion: each node's cell, the nodes in order of cells (`members`; where each
   * cell starts in it), and their positions and pushes in that order.
   */
  xs: Float64Array;
  ys: Float64Array;
  px: Float64Array;
  py: Float64Array;
  cell: Int32Array;
  members: Uint32Array;
  starts: Int32Array;
  filled: Int32Array;
}

/** Start positions on the golden-angle spiral around the centre; no pass run yet. */
export function layout_start(count: number, edges: Uint32Array, width = AREA_W, height = AREA_H, passes = layout_passes(count)): Layout {
  const pos = new Float64Array(2 * count);
  const cx = width / 2;
  const cy = height / 2;
  for (let i = 0; i < count; i++) {
    const r = 18 * Math.sqrt(i + 1);
    const a = i * GOLDEN;
    pos[2 * i] = cx + r * Math.cos(a);
    pos[2 * i + 1] = cy + r * Math.sin(a);
  }
  // One note, or none, stays at its start: there is nothing to balance.
  const run = count < 2 ? 0 : passes;
  const k = count === 0 ? 0 : 0.55 * Math.sqrt((width * height) / count);
  return {
    pos,
    edges,
    width,
    height,
    k,
    passes: run,
    done: 0,
    push: new Float64Array(2 * count),
    xs: new Float64Array(count),
    ys: new Float64Array(count),
    px: new Float64Array(count),
    py: new Float64Array(count),
    cell: new Int32Array(count),
    members: new Uint32Array(count),
    starts: new Int32Array(0),
    filled: new Int32Array(0),
  };
}

/** The grid's cells across at most: past it (a note flung far out) the cells grow. */
const GRID_MAX = 64;

/**
 * Adds the repulsion of every pair closer than 4 k to the pushes. The notes are sorted into square
 * cells at least 4 k wide, so only the pairs in one cell or in two cells side by side are visited,
 * each once. Of a pair on one spot, the note of smaller x (the lower number on a tie) is pushed
 * along (1, 1), the other the opposite way.
 */
function repel(l: Layout, far: number, k2: number): void {
  const { pos, push, xs, ys, px, py, cell, members } = l;
  const n = xs.length;
  let x0 = Infinity;
  let x1 = -Infinity;
  let y0 = Infinity;
  let y1 = -Infinity;
  for (let i = 0; i < n; i++) {
    const x = pos[2 * i];
    const y = pos[2 * i + 1];
    if (x < x0) x0 = x;
    if (x > x1) x1 = x;
    if (y < y0) y0 = y;
    if (y > y1) y1 = y;
  }
  const size = Math.max(Math.sqrt(far), (x1 - x0) / GRID_MAX, (y1 - y0) / GRID_MAX, 1e-9);
  const gw = Math.floor((x1 - x0) / size) + 1;
  const gh = Math.floor((y1 - y0) / size) + 1;
  const cells = gw * gh;
  if (l.starts.length < cells + 1) {
    l.starts = new Int32Array(cells + 1);
    l.filled = new Int32Array(cells);
  }
  const { starts, filled } = l;
  starts.fill(0, 0, cells + 1);
  for (let i = 0; i < n; i++) {
    const c = Math.floor((pos[2 * i + 1] - y0) / size) * gw + Math.floor((pos[2 * i] - x0) / size);
    cell[i] = c;
    starts[c + 1] += 1;
  }
  for (let c = 0; c < cells; c++) starts[c + 1] += starts[c];
  // Counting sort into cells (within a cell the notes stay in number order), the positions copied
  // in that order, so that the pairs below read them side by side.
  filled.fill(0, 0, cells);
  for (let i = 0; i < n; i++) {
    const c = cell[i];
    const at = starts[c] + filled[c];
    filled[c] += 1;
    members[at] = i;
    xs[at] = pos[2 * i];
    ys[at] = pos[2 * i + 1];
  }
  px.fill(0);
  py.fill(0);
  for (let gy = 0; gy < gh; gy++)
    for (let gx = 0; gx < gw; gx++) {
      const c = gy * gw + gx;
      const from = starts[c];
      const to = starts[c + 1];
      if (from === to) continue;
      // This cell with itself, then with the cells right, below left, below and below right.
      for (let t = 0; t < 5; t++) {
        let other = c;
        if (t === 1) {
          if (gx + 1 >= gw) continue;
          other = c + 1;
        } else if (t > 1) {
          if (gy + 1 >= gh) break;
          const ox = gx + t - 3;
          if (ox < 0 || ox >= gw) continue;
          other = c + gw + t - 3;
        }
        const oto = starts[other + 1];
        for (let u = from; u < to; u++) {
          const ax = xs[u];
          const ay = ys[u];
          let pxa = 0;
          let pya = 0;
          for (let v = t === 0 ? u + 1 : starts[other]; v < oto; v++) {
            let dx = ax - xs[v];
            let dy = ay - ys[v];
            let q = dx * dx + dy * dy;
            if (q > far) continue;
            if (q < 0.01) {
              const first = ax < xs[v] || (ax === xs[v] && members[u] < members[v]);
              dx = first ? 0.1 : -0.1;
              dy = dx;
              q = 0.02;
            }
            const f = k2 / q;
            const fx = dx * f;
            const fy = dy * f;
            pxa += fx;
            pya += fy;
            px[v] -= fx;
            py[v] -= fy;
          }
          px[u] += pxa;
          py[u] += pya;
        }
      }
    }
  for (let u = 0; u < n; u++) {
    const i = members[u];
    push[2 * i] += px[u];
    push[2 * i + 1] += py[u];
  }
}

/** Runs up to `steps` more passes; answers whether the layout is finished. */
export function layout_step(l: Layout, steps: number): boolean {
  const { pos, push, edges, k } = l;
  const n = pos.length / 2;
  const k2 = k * k;
  const far = 16 * k2;
  const cx = l.width / 2;
  const cy = l.height / 2;
  const end = Math.min(l.passes, l.done + steps);
  for (let s = l.done; s < end; s++) {
    const c = 1 - s / l.passes;
    push.fill(0);
    repel(l, far, k2);
    // Attraction along every edge.
    for (let e = 0; e < edges.length; e += 2) {
      const a = edges[e];
      const b = edges[e + 1];
      const dx = pos[2 * a] - pos[2 * b];
      const dy = pos[2 * a + 1] - pos[2 * b + 1];
      const f = (Math.sqrt(dx * dx + dy * dy) || 0.1) / k;
      push[2 * a] -= dx * f;
      push[2 * a + 1] -= dy * f;
      push[2 * b] += dx * f;
      push[2 * b + 1] += dy * f;
    }
    const step = 12 * c + 0.5;
    for (let i = 0; i < n; i++) {
      const x = pos[2 * i];
      const y = pos[2 * i + 1];
      const px = push[2 * i] + 0.02 * (cx - x);
      const py = push[2 * i + 1] + 0.02 * (cy - y);
      const len = Math.sqrt(px * px + py * py) || 1;
      const move = Math.min(len, step) / len;
      pos[2 * i] = x + px * move;
      pos[2 * i + 1] = y + py * move;
    }
  }
  l.done = end;
  return l.done >= l.passes;
}

/** The finished layout of `count` nodes, all passes at once. */
export function force_layout(count: number, edges: Uint32Array, width = AREA_W, height = AREA_H, passes = layout_passes(count)): Float64Array {
  const l = layout_start(count, edges, width, height, passes);
  layout_step(l, l.passes);
  return l.pos;
}

/**
 * Positions brought into the area for drawing. The forces can fling a loose note far out (it
 * feels no pull but the weak gravity), so when any note falls outside the area less `margin`, the
 * whole drawing is shrunk about its middle to fit and centred; otherwise it is left as laid out.
 */
export function layout_fit(pos: Float64Array, width = AREA_W, height = AREA_H, margin = 30): Float64Array {
  const n = pos.length / 2;
  if (n === 0) return pos;
  let x0 = Infinity;
  let x1 = -Infinity;
  let y0 = Infinity;
  let y1 = -Infinity;
  for (let i = 0; i < n; i++) {
    x0 = Math.min(x0, pos[2 * i]);
    x1 = Math.max(x1, pos[2 * i]);
    y0 = Math.min(y0, pos[2 * i + 1]);
    y1 = Math.max(y1, pos[2 * i + 1]);
  }
  if (x0 >= margin && x1 <= width - margin && y0 >= margin && y1 <= height - margin) return pos;
  const s = Math.min(1, (width - 2 * margin) / Math.max(x1 - x0, 1e-9), (height - 2 * margin) / Math.max(y1 - y0, 1e-9));
  const mx = (x0 + x1) / 2;
  const my = (y0 + y1) / 2;
  const out = new Float64Array(pos.length);
  for (let i = 0; i < n; i++) {
    out[2 * i] = width / 2 + (pos[2 * i] - mx) * s;
    out[2 * i + 1] = height / 2 + (pos[2 * i + 1] - my) * s;
  }
  return out;
}
