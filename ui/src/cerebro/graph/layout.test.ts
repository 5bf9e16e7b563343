import { describe, expect, it } from "vitest";
import type { NoteGraph } from "../notes_logic";
import { GRAPH_CAP, force_layout, graph_select, layout_fit, layout_passes, layout_start, layout_step, most_linked, node_degrees } from "./layout";

const nodes = (n: number): NoteGraph["nodes"] => Array.from({ length: n }, (_, i) => [`n${i}.md`, `N${i}`]);
const pairs = (p: Float64Array, i: number): [number, number] => [p[2 * i], p[2 * i + 1]];
const dist = (p: Float64Array, a: number, b: number) => Math.hypot(p[2 * a] - p[2 * b], p[2 * a + 1] - p[2 * b + 1]);

describe("degrees and the notes drawn", () => {
  it.each<[string, number, Array<[number, number]>, number[]]>([
    ["no edges", 3, [], [0, 0, 0]],
    ["a star", 4, [[0, 1], [0, 2], [3, 0]], [3, 1, 1, 1]],
    ["an edge naming no node is ignored", 2, [[0, 1], [1, 5]], [1, 1]],
  ])("%s", (_, n, edges, want) => {
    expect(Array.from(node_degrees(n, edges))).toEqual(want);
  });

  it("keeps every note of a graph under the cap, in answer order, with each edge once", () => {
    const sel = graph_select({ nodes: nodes(4), edges: [[0, 1], [1, 0], [2, 2], [3, 1], [1, 9]] });
    expect(Array.from(sel.kept)).toEqual([0, 1, 2, 3]);
    expect(Array.from(sel.edges)).toEqual([0, 1, 3, 1]);
    expect(sel.capped).toBe(false);
  });

  it("above the cap keeps the most linked notes (the earlier on a tie) and only the edges between them", () => {
    // Degrees: 0:1, 1:3, 2:2, 3:1, 4:1 → kept 1, 2 and then 0 (the earliest of the ones).
    const graph: NoteGraph = { nodes: nodes(5), edges: [[0, 1], [1, 2], [2, 3], [4, 1]] };
    const sel = graph_select(graph, 3);
    expect(Array.from(sel.kept)).toEqual([0, 1, 2]);
    expect(Array.from(sel.edges)).toEqual([0, 1, 1, 2]);
    // The size shows every link of the note, also those to notes left out.
    expect(Array.from(sel.degree)).toEqual([1, 3, 2]);
    expect(sel.capped).toBe(true);
  });

  it("with 2,000 notes keeps the 1,500 of highest degree", () => {
    const n = 2000;
    // Notes 500 and up are linked in a ring; 0 to 499 have no link.
    const edges: Array<[number, number]> = [];
    for (let i = 500; i < n; i++) edges.push([i, i + 1 < n ? i + 1 : 500]);
    const sel = graph_select({ nodes: nodes(n), edges });
    expect(sel.kept.length).toBe(GRAPH_CAP);
    expect(sel.kept[0]).toBe(500);
    expect(sel.capped).toBe(true);
    expect(sel.edges.length / 2).toBe(1500);
  });

  it.each<[string, number[], number, number[]]>([
    ["the highest degrees", [1, 5, 3, 9, 2], 2, [0, 1, 0, 1, 0]],
    ["a tie goes to the earlier", [4, 7, 4, 4, 1], 3, [1, 1, 1, 0, 0]],
    ["fewer nodes than the limit: all", [0, 2, 0], 5, [1, 1, 1]],
    ["nodes without links fill up last", [0, 3, 0, 0], 2, [1, 1, 0, 0]],
    ["a limit of none", [2, 3], 0, [0, 0]],
  ])("the most linked: %s", (_, degree, max, want) => {
    expect(Array.from(most_linked(Uint32Array.from(degree), max))).toEqual(want);
  });

  it.each([
    [0, 220],
    [600, 220],
    [601, 120],
    [1500, 120],
  ])("%i notes run %i passes", (n, want) => {
    expect(layout_passes(n)).toBe(want);
  });
});

describe("the force layout", () => {
  it("starts node i on the golden-angle spiral, 18 √(i + 1) from the centre", () => {
    const l = layout_start(5, new Uint32Array(0));
    for (let i = 0; i < 5; i++) {
      const [x, y] = pairs(l.pos, i);
      expect(Math.hypot(x - 500, y - 350)).toBeCloseTo(18 * Math.sqrt(i + 1), 9);
      const angle = Math.atan2(y - 350, x - 500);
      const want = Math.atan2(Math.sin(i * 2.399963), Math.cos(i * 2.399963));
      expect(angle).toBeCloseTo(want, 9);
    }
    expect(l.k).toBeCloseTo(0.55 * Math.sqrt(700000 / 5), 9);
    expect(l.passes).toBe(220);
  });

  it.each([0, 1])("with %i notes runs no pass", (n) => {
    const l = layout_start(n, new Uint32Array(0));
    expect(l.passes).toBe(0);
    expect(layout_step(l, 10)).toBe(true);
    if (n === 1) expect(Array.from(l.pos)).toEqual([518, 350]);
  });

  // One pass by hand, on a 100 × 100 area with two notes (k = 0.55 √5000 ≈ 38.9, so 4 k ≈ 155.6).
  it.each<[string, number[], number[], number[]]>([
    // Farther apart than 4 k and not linked: only gravity, 0.02 × 100 = 2 towards the centre.
    ["far apart, only gravity", [-50, 50, 150, 50], [], [-48, 50, 148, 50]],
    // Linked: the pull (200 / k) × 200 ≈ 1028 is capped to the first pass's step of 12.5.
    ["linked, the step is capped at 12.5", [-50, 50, 150, 50], [0, 1], [-37.5, 50, 137.5, 50]],
    // On one spot: d is taken as (0.1, 0.1), and both leave the centre along the diagonal.
    ["on one spot", [50, 50, 50, 50], [], [50 + 12.5 / Math.SQRT2, 50 + 12.5 / Math.SQRT2, 50 - 12.5 / Math.SQRT2, 50 - 12.5 / Math.SQRT2]],
  ])("%s", (_, start, edges, want) => {
    const l = layout_start(2, Uint32Array.from(edges), 100, 100, 1);
    l.pos.set(start);
    expect(layout_step(l, 1)).toBe(true);
    Array.from(l.pos).forEach((v, i) => expect(v).toBeCloseTo(want[i], 9));
  });

  it("the step shrinks pass by pass: 12 × (1 − s / R) + 0.5", () => {
    // Linked and far apart, each pass moves the maximum step while the pull stays larger.
    const l = layout_start(2, Uint32Array.from([0, 1]), 100, 100, 4);
    l.pos.set([-950, 50, 1050, 50]);
    const moved: number[] = [];
    for (let s = 0; s < 4; s++) {
      const x = l.pos[0];
      layout_step(l, 1);
      moved.push(l.pos[0] - x);
    }
    moved.forEach((m, s) => expect(m).toBeCloseTo(12 * (1 - s / 4) + 0.5, 9));
  });

  it("one pass matches the plain sum over every pair, edge and gravity", () => {
    // Random spots in a small area, so many pairs are closer than 4 k and some share an x.
    let seed = 5;
    const rnd = () => (seed = (seed * 16807) % 2147483647) / 2147483647;
    const n = 60;
    const edges = Uint32Array.from(Array.from({ length: 80 }, () => Math.floor(rnd() * n)));
    const l = layout_start(n, edges, 300, 200, 10);
    for (let i = 0; i < 2 * n; i++) l.pos[i] = Math.round(rnd() * 300);
    l.pos[2] = l.pos[0];
    const x = Array.from(l.pos);
    const push = new Array(2 * n).fill(0);
    const k2 = l.k * l.k;
    for (let a = 0; a < n; a++)
      for (let b = a + 1; b < n; b++) {
        let dx = x[2 * a] - x[2 * b];
        let dy = x[2 * a + 1] - x[2 * b + 1];
        let q = dx * dx + dy * dy;
        if (q < 0.01) [dx, dy, q] = x[2 * a] === x[2 * b] || x[2 * a] < x[2 * b] ? [0.1, 0.1, 0.02] : [-0.1, -0.1, 0.02];
        if (q > 16 * k2) continue;
        push[2 * a] += (dx * k2) / q;
        push[2 * a + 1] += (dy * k2) / q;
        push[2 * b] -= (dx * k2) / q;
        push[2 * b + 1] -= (dy * k2) / q;
      }
    for (let e = 0; e < edges.length; e += 2) {
      const [a, b] = [edges[e], edges[e + 1]];
      const dx = x[2 * a] - x[2 * b];
      const dy = x[2 * a + 1] - x[2 * b + 1];
      const f = (Math.hypot(dx, dy) || 0.1) / l.k;
      push[2 * a] -= dx * f;
      push[2 * a + 1] -= dy * f;
      push[2 * b] += dx * f;
      push[2 * b + 1] += dy * f;
    }
    const want = x.slice();
    for (let i = 0; i < n; i++) {
      const px = push[2 * i] + 0.02 * (150 - x[2 * i]);
      const py = push[2 * i + 1] + 0.02 * (100 - x[2 * i + 1]);
      const len = Math.hypot(px, py) || 1;
      want[2 * i] += (px / len) * Math.min(len, 12.5);
      want[2 * i + 1] += (py / len) * Math.min(len, 12.5);
    }
    layout_step(l, 1);
    Array.from(l.pos).forEach((v, i) => expect(v).toBeCloseTo(want[i], 6));
  });

  it("is the same every time, in one go or in slices", () => {
    const sel = graph_select(ring(120));
    const once = force_layout(sel.kept.length, sel.edges);
    expect(force_layout(sel.kept.length, sel.edges)).toEqual(once);
    const l = layout_start(sel.kept.length, sel.edges);
    let done = false;
    let slices = 0;
    while (!done) {
      done = layout_step(l, 7);
      slices++;
    }
    expect(slices).toBe(Math.ceil(220 / 7));
    expect(l.pos).toEqual(once);
  });

  it("settles: the last passes barely move, linked notes end close and the drawing stays near the area", () => {
    const graph = ring(80);
    // A second group, a triangle apart from the ring.
    graph.nodes.push(["t/a.md", "a"], ["t/b.md", "b"], ["t/c.md", "c"]);
    graph.edges.push([80, 81], [81, 82], [82, 80]);
    const sel = graph_select(graph);
    const l = layout_start(sel.kept.length, sel.edges);
    layout_step(l, l.passes - 1);
    const before = Float64Array.from(l.pos);
    layout_step(l, 1);
    let most = 0;
    for (let i = 0; i < before.length / 2; i++) most = Math.max(most, Math.hypot(l.pos[2 * i] - before[2 * i], l.pos[2 * i + 1] - before[2 * i + 1]));
    expect(most).toBeLessThanOrEqual(12 / l.passes + 0.5 + 1e-9);
    const n = sel.kept.length;
    let linked = 0;
    for (let e = 0; e < sel.edges.length; e += 2) linked += dist(l.pos, sel.edges[e], sel.edges[e + 1]);
    linked /= sel.edges.length / 2;
    let any = 0;
    let count = 0;
    for (let a = 0; a < n; a++)
      for (let b = a + 1; b < n; b++) {
        any += dist(l.pos, a, b);
        count++;
      }
    expect(linked).toBeLessThan(any / count / 2);
    for (let i = 0; i < n; i++) {
      const [x, y] = pairs(l.pos, i);
      expect(x).toBeGreaterThan(-500);
      expect(x).toBeLessThan(1500);
      expect(y).toBeGreaterThan(-500);
      expect(y).toBeLessThan(1200);
    }
  });
});

/** n notes in folders of ten, each linked to the next, the last to the first. */
function ring(n: number): NoteGraph {
  return {
    nodes: Array.from({ length: n }, (_, i) => [`p${Math.floor(i / 10)}/n${i}.md`, `N${i}`]),
    edges: Array.from({ length: n }, (_, i) => [i, (i + 1) % n]),
  };
}

describe("fitting the drawing into the area", () => {
  it.each<[string, number[], number[]]>([
    ["inside the margins it is left alone", [518, 350, 100, 100], [518, 350, 100, 100]],
    ["a note flung out shrinks the whole about its middle", [0, 350, 1880, 350], [30, 350, 970, 350]],
    ["a drawing only off to one side is centred without growing", [-100, 350, -50, 360], [475, 345, 525, 355]],
    ["too tall: the height sets the scale", [500, -300, 500, 1000], [500, 30, 500, 670]],
  ])("%s", (_, pos, want) => {
    Array.from(layout_fit(Float64Array.from(pos))).forEach((v, i) => expect(v).toBeCloseTo(want[i], 9));
  });

  it("a laid-out graph with a loose note lands inside", () => {
    const graph = ring(4);
    graph.nodes.push(["solta.md", "Solta"]);
    const sel = graph_select(graph);
    const pos = layout_fit(force_layout(sel.kept.length, sel.edges));
    for (let i = 0; i < 5; i++) {
      const [x, y] = pairs(pos, i);
      expect(x >= 30 - 1e-9 && x <= 970 + 1e-9 && y >= 30 - 1e-9 && y <= 670 + 1e-9).toBe(true);
    }
  });
});
