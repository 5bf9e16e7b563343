// Page benchmark of the note graph: choosing the notes drawn and laying them out, beside a bare
// loop over the same pairs and passes, measured in the same run: `cd ui && npm run bench`.
//   layout:  2,000 notes and 8,000 links, the choice plus 120 passes within 3× of the bare loop
import { bench, describe } from "vitest";
import { force_layout, graph_select, layout_start } from "../../ui/src/cerebro/graph/layout";
import type { NoteGraph } from "../../ui/src/cerebro/notes_logic";

/** A fixed pseudo-random sequence (32-bit integer steps, so it never loses precision). */
function random(seed: number) {
  let s = seed >>> 0;
  return () => {
    s = (s + 0x6d2b79f5) >>> 0;
    let t = Math.imul(s ^ (s >>> 15), 1 | s);
    t ^= t + Math.imul(t ^ (t >>> 7), 61 | t);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

const rnd = random(11);
const NODES = 2000;
const GRAPH: NoteGraph = { nodes: Array.from({ length: NODES }, (_, i) => [`pasta ${i % 9}/nota ${i}.md`, `Nota ${i}`]), edges: [] };
const seen = new Set<number>();
while (GRAPH.edges.length < 8000) {
  // Links lean towards the first notes, as real notes gather around a few hubs.
  const a = Math.floor(rnd() * rnd() * NODES);
  const b = Math.floor(rnd() * NODES);
  const key = Math.min(a, b) * NODES + Math.max(a, b);
  if (a === b || seen.has(key)) continue;
  seen.add(key);
  GRAPH.edges.push([a, b]);
}

const KEPT = graph_select(GRAPH).kept.length;
const START = layout_start(KEPT, new Uint32Array(0));
const PASSES = 120;
const OPTIONS = { iterations: 5, warmupIterations: 1 };

describe("laying out 2,000 notes and 8,000 links", () => {
  bench(
    "baseline: squared distances of every pair, 120 passes, typed arrays",
    () => {
      const x = new Float64Array(KEPT);
      const y = new Float64Array(KEPT);
      for (let i = 0; i < KEPT; i++) {
        x[i] = START.pos[2 * i];
        y[i] = START.pos[2 * i + 1];
      }
      let sum = 0;
      for (let s = 0; s < PASSES; s++)
        for (let a = 0; a < KEPT; a++) {
          const ax = x[a];
          const ay = y[a];
          for (let b = a + 1; b < KEPT; b++) {
            const dx = ax - x[b];
            const dy = ay - y[b];
            sum += dx * dx + dy * dy;
          }
        }
      if (sum < 0) throw new Error("unreachable");
    },
    OPTIONS,
  );
  bench(
    "graph_select and force_layout",
    () => {
      const sel = graph_select(GRAPH);
      force_layout(sel.kept.length, sel.edges);
    },
    OPTIONS,
  );
});
