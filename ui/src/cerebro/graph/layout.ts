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
  for (const [a, b] of edges) {
    if (a >= count || b >= count || a < 0 || b < 0) continue;
    degree[a] += 1;
    degree[b] += 1;
  }
  return degree;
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
  let kept: Uint32Array;
  if (n > cap) {
    const order = Array.from({ length: n }, (_, i) => i);
    order.sort((a, b) => all[b] - all[a] || a - b);
    kept = Uint32Array.from(order.slice(0, cap)).sort();
  } else {
    kept = new Uint32Array(n);
    for (let i = 0; i < n; i++) kept[i] = i;
  }
  const place = new Int32Array(n).fill(-1);
  for (let i = 0; i < kept.length; i++) place[kept[i]] = i;
  const out: number[] = [];
  const seen = new Set<number>();
  for (const [a, b] of graph.edges) {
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
  /** Scratch of the repulsion: node numbers by x, and positions and pushes in that order. */
  order: Uint32Array;
  sorted: Float64Array;
  spush: Float64Array;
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
    order: new Uint32Array(count),
    sorted: new Float64Array(2 * count),
    spush: new Float64Array(2 * count),
  };
}

/**
 * Adds the repulsion of every pair closer than 4 k to the pushes. The nodes are swept in order of
 * x, so the pairs already 4 k apart along x alone are never visited; a pair is taken with the
 * node of smaller x (the lower number on a tie) as its first.
 */
function repel(l: Layout, far: number, k2: number): void {
  const { pos, push, order, sorted, spush } = l;
  const n = order.length;
  for (let i = 0; i < n; i++) order[i] = i;
  order.sort((a, b) => pos[2 * a] - pos[2 * b] || a - b);
  for (let i = 0; i < n; i++) {
    sorted[2 * i] = pos[2 * order[i]];
    sorted[2 * i + 1] = pos[2 * order[i] + 1];
  }
  spush.fill(0);
  for (let i = 0; i < n; i++) {
    const ax = sorted[2 * i];
    const ay = sorted[2 * i + 1];
    let pxa = 0;
    let pya = 0;
    for (let j = i + 1; j < n; j++) {
      let dx = ax - sorted[2 * j];
      if (dx * dx > far) break;
      let dy = ay - sorted[2 * j + 1];
      let q = dx * dx + dy * dy;
      if (q > far) continue;
      if (q < 0.01) {
        dx = 0.1;
        dy = 0.1;
        q = 0.02;
      }
      const f = k2 / q;
      pxa += dx * f;
      pya += dy * f;
      spush[2 * j] -= dx * f;
      spush[2 * j + 1] -= dy * f;
    }
    spush[2 * i] += pxa;
    spush[2 * i + 1] += pya;
  }
  for (let i = 0; i < n; i++) {
    push[2 * order[i]] += spush[2 * i];
    push[2 * order[i] + 1] += spush[2 * i + 1];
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
