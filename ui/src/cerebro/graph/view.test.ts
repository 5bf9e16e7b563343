import { describe, expect, it } from "vitest";
import { type NoteGraph, top_folders } from "../notes_logic";
import {
  VIEW_HOME,
  adjacency,
  graph_counts,
  label_drawn,
  label_shown,
  label_size,
  label_top,
  legend_folders,
  line_width,
  node_label,
  node_radius,
  star_layout,
  STAR_H,
  STAR_W,
  type Box,
  boxes_overlap,
  view_drag,
  view_point,
  zoom_wheel,
} from "./view";

describe("the view's zoom and drag", () => {
  it.each<[string, number, number, number]>([
    ["a step towards the user zooms in", 1, -100, 1.15],
    ["a step away zooms out", 1, 3, 1 / 1.15],
    ["no delta keeps the zoom", 2, 0, 2],
    ["never above 6", 5.9, -1, 6],
    ["never below 0.3", 0.31, 1, 0.3],
  ])("%s", (_, zoom, delta, want) => {
    expect(zoom_wheel(zoom, delta)).toBeCloseTo(want, 12);
  });

  it("thirty steps each way end at the bounds", () => {
    let z = 1;
    for (let i = 0; i < 30; i++) z = zoom_wheel(z, -1);
    expect(z).toBe(6);
    for (let i = 0; i < 30; i++) z = zoom_wheel(z, 1);
    expect(z).toBe(0.3);
  });

  it("zooms about the middle of the area, which stays put also after a drag", () => {
    const z2 = { ...VIEW_HOME, zoom: 2 };
    expect(view_point(VIEW_HOME, 600, 400, 500, 350)).toEqual([600, 400]);
    expect(view_point(z2, 500, 350, 500, 350)).toEqual([500, 350]);
    expect(view_point(z2, 600, 400, 500, 350)).toEqual([700, 450]);
    // A drag of 100 area units moves every point by 100 on the screen, at any zoom.
    const moved = view_drag(z2, 100, -40);
    const [x, y] = view_point(moved, 600, 400, 500, 350);
    expect([x, y]).toEqual([800, 410]);
    // The point now at the middle stays there while zooming further.
    const centre = [500 - moved.dx, 350 - moved.dy];
    expect(view_point({ ...moved, zoom: 4 }, centre[0], centre[1], 500, 350)).toEqual([500, 350]);
  });

  it.each<[number, number, number]>([
    [0, 1, 3],
    [4, 1, 6.2],
    [0, 4, 1.5],
    [9, 0.25, 15.6],
  ])("a node of degree %i at zoom %f has radius %f", (degree, zoom, want) => {
    expect(node_radius(degree, zoom)).toBeCloseTo(want, 9);
  });

  it("lines and labels thin as the view zooms in", () => {
    expect([line_width(1), line_width(4)]).toEqual([1, 0.5]);
    expect([label_size(1), label_size(4)]).toEqual([11, 5.5]);
  });
});

describe("labels", () => {
  const plain = { count: 61, zoom: 1, degree: 3, hovered: false, adjacent: false, open: false };
  it.each<[string, Partial<typeof plain>, boolean]>([
    ["a node among many, little linked, at zoom 1", {}, false],
    ["at most 60 nodes", { count: 60 }, true],
    ["zoom above 1.6", { zoom: 1.61 }, true],
    ["zoom of exactly 1.6", { zoom: 1.6 }, false],
    ["degree 4", { degree: 4 }, true],
    ["hovered", { hovered: true }, true],
    ["next to the hovered node", { adjacent: true }, true],
    ["the open note", { open: true }, true],
  ])("%s: %s", (_, change, want) => {
    expect(label_shown({ ...plain, ...change })).toBe(want);
  });

  // Of many notes at zoom 1, one linked enough is named only among the most linked.
  it.each<[string, Partial<typeof plain>, boolean, boolean]>([
    ["degree 4 among the most linked", { degree: 4 }, true, true],
    ["degree 4 past the most linked", { degree: 4 }, false, false],
    ["little linked, even among the most linked", {}, true, false],
    ["past the most linked, at most 60 nodes", { degree: 4, count: 60 }, false, true],
    ["past the most linked, zoom above 1.6", { degree: 4, zoom: 1.61 }, false, true],
    ["past the most linked, hovered", { degree: 4, hovered: true }, false, true],
    ["past the most linked, next to the hovered node", { adjacent: true }, false, true],
    ["past the most linked, the open note", { open: true }, false, true],
  ])("drawn: %s", (_, change, top, want) => {
    expect(label_drawn({ ...plain, ...change }, top)).toBe(want);
  });

  it("the labelled are the 60 most linked", () => {
    const degree = Uint32Array.from({ length: 1500 }, (_, i) => i % 13);
    const top = label_top(degree);
    expect(top.reduce((s, x) => s + x, 0)).toBe(60);
    // Degree 12 falls on 115 nodes: the first 60 of them.
    for (let i = 0; i < 1500; i++) expect(top[i]).toBe(i % 13 === 12 && i < 13 * 60 ? 1 : 0);
  });

  it.each([
    ["projetos/Reunião de planejamento do trimestre.md", "Reunião de planejamento do t"],
    ["curta.MD", "curta"],
    ["a/😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀.md", "😀".repeat(28)],
  ])("the label of %s is %s", (path, want) => {
    expect(node_label(path)).toBe(want);
  });
});

describe("the header and the legend", () => {
  const five: NoteGraph = {
    nodes: [["a.md", "A"], ["b/b.md", "B"], ["b/c.md", "C"], ["d/d.md", "D"], ["solta.md", "Solta"]],
    edges: [[0, 1], [1, 2], [2, 3], [3, 0]],
  };
  it.each<[string, NoteGraph, string]>([
    ["no notes", { nodes: [], edges: [] }, "0 notas · 0 ligações"],
    ["five notes, four links, one alone", five, "5 notas · 4 ligações · 1 soltas"],
    ["every note linked", { nodes: five.nodes.slice(0, 4), edges: five.edges }, "4 notas · 4 ligações"],
    ["numbers in Brazilian form", { nodes: Array.from({ length: 1234 }, (_, i) => [`${i}.md`, ""] as [string, string]), edges: [] }, "1.234 notas · 0 ligações · 1.234 soltas"],
  ])("%s", (_, graph, want) => {
    expect(graph_counts(graph)).toBe(want);
  });

  it("the legend lists the first six folders in their palette colours", () => {
    const folders = ["a", "b", "c", "d", "e", "f", "g"];
    expect(legend_folders(folders)).toEqual([
      { name: "a", color: "#2238C4" },
      { name: "b", color: "#C98A00" },
      { name: "c", color: "#1D8A5B" },
      { name: "d", color: "#8A4FD6" },
      { name: "e", color: "#C2412D" },
      { name: "f", color: "#0F8BA8" },
    ]);
  });

  it("each node's neighbours, both ways", () => {
    expect(adjacency(4, Uint32Array.from([0, 1, 2, 0]))).toEqual([[1, 2], [0], [0], []]);
  });
});

describe("the neighbours star", () => {
  /** A note at the centre linked with `count` others, half of the links coming to it. */
  function hub(count: number): NoteGraph {
    const nodes: NoteGraph["nodes"] = [["centro.md", "Centro"]];
    const edges: NoteGraph["edges"] = [];
    for (let i = 1; i <= count; i++) {
      nodes.push([`${i % 2 ? "a" : "b"}/vizinha numero ${String(i).padStart(2, "0")} longa.md`, `V${i}`]);
      edges.push(i % 2 ? [0, i] : [i, 0]);
    }
    nodes.push(["longe.md", "Longe"]);
    return { nodes, edges };
  }

  it.each<[string, NoteGraph, string, string]>([
    ["a note not in the graph", hub(2), "outra.md", "absent"],
    ["a note without links", hub(2), "longe.md", "alone"],
    ["an empty graph", { nodes: [], edges: [] }, "x.md", "absent"],
  ])("%s", (_, graph, path, kind) => {
    expect(star_layout(graph, path, top_folders(graph)).kind).toBe(kind);
  });

  it("14 neighbours show 12 on the ellipse from the top, clockwise, and two more", () => {
    const graph = hub(14);
    const star = star_layout(graph, "centro.md", top_folders(graph));
    if (star.kind !== "star") throw new Error(star.kind);
    expect(star.more).toBe(2);
    expect(star.dots).toHaveLength(12);
    expect(star.centre).toMatchObject({ x: 130, y: 100, name: "centro" });
    const at = (i: number) => [star.dots[i].x, star.dots[i].y].map((v) => Math.round(v * 1e6) / 1e6);
    expect(at(0)).toEqual([130, 30]);
    expect(at(3)).toEqual([170, 100]);
    expect(at(6)).toEqual([130, 170]);
    expect(at(9)).toEqual([90, 100]);
    expect(star.dots[0]).toMatchObject({ path: "a/vizinha numero 01 longa.md", name: "vizinha numero 0", color: "#2238C4" });
    expect(star.dots[1]).toMatchObject({ path: "b/vizinha numero 02 longa.md", color: "#C98A00" });
  });

  it.each(Array.from({ length: 12 }, (_, i) => i + 1))("with %i neighbours no two names meet and all stay in the drawing", (count) => {
    const graph = hub(count);
    graph.nodes[0][0] = "uma nota central de nome comprido.md";
    const star = star_layout(graph, graph.nodes[0][0], top_folders(graph));
    if (star.kind !== "star") throw new Error(star.kind);
    const labels = [star.centre.label, ...star.dots.map((d) => d.label)];
    const dots: Box[] = [star.centre, ...star.dots].map((d) => ({ x0: d.x - 5.5, y0: d.y - 5.5, x1: d.x + 5.5, y1: d.y + 5.5 }));
    for (const [i, a] of labels.entries()) {
      expect(a.text.length).toBeGreaterThan(3);
      expect(a.box.x0).toBeGreaterThanOrEqual(0);
      expect(a.box.x1).toBeLessThanOrEqual(STAR_W);
      expect(a.box.y0).toBeGreaterThanOrEqual(0);
      expect(a.box.y1).toBeLessThanOrEqual(STAR_H);
      for (const b of labels.slice(i + 1)) expect(boxes_overlap(a.box, b.box), `${a.text} / ${b.text}`).toBe(false);
      for (const d of dots) expect(boxes_overlap(a.box, d), a.text).toBe(false);
    }
  });

  it("a name too long for its room is cut with an ellipsis; a short one is whole", () => {
    const graph: NoteGraph = {
      nodes: [["c.md", "C"], ["curta.md", "A"], ["uma vizinha de nome bem longo.md", "B"], ["x.md", "X"], ["y.md", "Y"]],
      edges: [[0, 1], [0, 2], [0, 3], [0, 4]],
    };
    const star = star_layout(graph, "c.md", top_folders(graph), (t, size) => t.length * size * 0.6);
    if (star.kind !== "star") throw new Error(star.kind);
    expect(star.dots[0].label).toMatchObject({ text: "curta", anchor: "middle" });
    expect(star.dots[1].label.anchor).toBe("start");
    expect(star.dots[1].label.text).toMatch(/^uma vizinha.*…$/);
    expect(star.dots[1].name).toBe("uma vizinha de n");
    expect(star.dots[3].label.anchor).toBe("end");
  });

  it("a neighbour reached by two links counts once; a root neighbour gets the last colour", () => {
    const graph: NoteGraph = { nodes: [["x/a.md", "A"], ["b.md", "B"]], edges: [[0, 1], [1, 0]] };
    const star = star_layout(graph, "x/a.md", top_folders(graph));
    if (star.kind !== "star") throw new Error(star.kind);
    expect(star.dots.map((d) => [d.path, d.color])).toEqual([["b.md", "#6A7499"]]);
    expect(star.more).toBe(0);
    expect([star.dots[0].x, star.dots[0].y]).toEqual([130, 30]);
  });
});
