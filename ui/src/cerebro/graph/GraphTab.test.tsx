import { act, cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { RouterProvider, createMemoryRouter } from "react-router";
import { afterEach, describe, expect, it } from "vitest";
import { type Handler, answer, bridge_install, bridge_remove, deferred } from "../../testing/fake_bridge";
import type { NoteGraph } from "../notes_logic";
import { Workspace } from "../Workspace";

afterEach(() => {
  cleanup();
  bridge_remove();
});

// Five notes, four links and one note alone.
const FIVE: NoteGraph = {
  nodes: [["LEIA-ME.md", "Leia-me"], ["projetos/site.md", "Site"], ["projetos/marca.md", "Marca"], ["clientes/aurora.md", "Aurora"], ["solta.md", "Solta"]],
  edges: [[0, 1], [1, 2], [2, 3], [3, 0]],
};

function start(graph: Handler) {
  const bridge = bridge_install({
    notes_list: answer(FIVE.nodes.map(([path, title]) => ({ path, title, mtime: 1 }))),
    notes_graph: graph,
    notes_plugins: answer({ notes: [], canvas: 0 }),
    note_links: answer([]),
    brain_read: ({ path }) => ({ path, title: FIVE.nodes.find(([p]) => p === path)?.[1] ?? "?", content: `texto de ${path}`, backlinks: [], mtime: 1 }),
  });
  const router = createMemoryRouter([{ path: "/cerebro", element: <Workspace vault="/base" /> }], { initialEntries: ["/cerebro"] });
  render(<RouterProvider router={router} />);
  return bridge;
}

const grafo = async () => fireEvent.click(await screen.findByRole("tab", { name: "Grafo" }));

describe("the Grafo tab", () => {
  it("says it is building before the graph arrives, and no notes for an empty one", async () => {
    const later = deferred<NoteGraph>();
    start(() => later.promise);
    await grafo();
    expect(screen.getByText("Montando o grafo…")).toBeTruthy();
    await act(async () => later.resolve({ nodes: [], edges: [] }));
    expect(await screen.findByText("Nenhuma nota ainda.")).toBeTruthy();
  });

  it("draws every note sized by its links, counts the loose ones, and a click opens the note in Notas", async () => {
    start(answer(FIVE));
    await screen.findByRole("heading", { name: "Leia-me", level: 1 });
    await grafo();
    expect(await screen.findByText("5 notas · 4 ligações · 1 soltas")).toBeTruthy();
    const drawing = await screen.findByRole("img", { name: "Grafo das notas" });
    const dot = (name: string) => within(drawing).getByRole("button", { name });
    expect(Number(dot("solta").getAttribute("r"))).toBeCloseTo(3, 9);
    expect(Number(dot("site").getAttribute("r"))).toBeCloseTo(3 + 1.6 * Math.SQRT2, 9);
    // The open note wears the accent colour; at most 60 notes, every one is labelled.
    expect(dot("LEIA-ME").getAttribute("fill")).toBe("var(--color-accent)");
    expect(dot("solta").getAttribute("fill")).toBe("#6A7499");
    await waitFor(() => expect(drawing.querySelectorAll("text")).toHaveLength(5));
    const legend = screen.getByRole("complementary", { name: "Legenda" });
    expect(within(legend).getByText("clientes")).toBeTruthy();
    expect(within(legend).queryByText(/Mostrando as/)).toBeNull();

    // Hovering dims the rest and lights the node with its neighbours.
    fireEvent.pointerOver(dot("marca"));
    const lit = drawing.querySelector("[data-lit]")!;
    expect([...lit.querySelectorAll("[data-lit-node]")].map((c) => c.getAttribute("data-lit-node")).sort()).toEqual(["clientes/aurora.md", "projetos/marca.md", "projetos/site.md"]);
    expect(drawing.querySelector("[data-base]")!.getAttribute("opacity")).toBe("0.25");

    // The wheel zooms; "Centralizar" brings zoom 1 back.
    fireEvent.wheel(drawing, { deltaY: -1 });
    fireEvent.wheel(drawing, { deltaY: -1 });
    expect(screen.getByRole("status", { name: "Zoom" }).textContent).toBe("132%");
    expect(Number(dot("solta").getAttribute("r"))).toBeCloseTo(3 / 1.15, 9);
    fireEvent.click(screen.getByRole("button", { name: "Centralizar" }));
    expect(screen.getByRole("status", { name: "Zoom" }).textContent).toBe("100%");

    fireEvent.click(dot("aurora"));
    expect(await screen.findByRole("heading", { name: "Aurora", level: 1 })).toBeTruthy();
    expect(screen.getByRole("tab", { name: "Notas" }).getAttribute("aria-selected")).toBe("true");
  });
});

describe("the first drawing", () => {
  it("holds the dots alone, the names and lines follow, and only then the tree opens the open note's folder", async () => {
    const notes: NoteGraph = { nodes: [["projetos/site.md", "Site"], ["projetos/marca.md", "Marca"], ["clientes/aurora.md", "Aurora"]], edges: [[0, 1], [1, 2]] };
    const later = deferred<NoteGraph>();
    bridge_install({
      notes_list: answer(notes.nodes.map(([path, title]) => ({ path, title, mtime: 1 }))),
      notes_graph: () => later.promise,
      notes_plugins: answer({ notes: [], canvas: 0 }),
      note_links: answer([]),
      brain_read: ({ path }) => ({ path, title: "?", content: "", backlinks: [], mtime: 1 }),
    });
    const router = createMemoryRouter([{ path: "/cerebro", element: <Workspace vault="/base" /> }], { initialEntries: ["/cerebro"] });
    render(<RouterProvider router={router} />);
    await grafo();
    const tree = screen.getByRole("complementary", { name: "Notas" });
    const folders = await within(tree).findAllByRole("button", { expanded: false });
    expect(folders.map((f) => f.textContent)).toEqual(["clientes1", "projetos2"]);
    // The first note was opened by itself, but its folder waits for the graph.
    await act(async () => new Promise((r) => setTimeout(r, 50)));
    expect(within(tree).queryAllByRole("button", { expanded: true })).toHaveLength(0);

    await act(async () => later.resolve(notes));
    const drawing = await screen.findByRole("img", { name: "Grafo das notas" });
    expect(drawing.querySelectorAll("circle[data-node]")).toHaveLength(3);
    expect(drawing.querySelectorAll("text")).toHaveLength(0);
    expect(drawing.querySelector("[data-base] > path")!.getAttribute("d")).toBe("");
    await waitFor(() => expect(drawing.querySelectorAll("text")).toHaveLength(3));
    expect((drawing.querySelector("[data-base] > path")!.getAttribute("d")!.match(/M/g) ?? []).length).toBe(2);
    await waitFor(() => expect(within(tree).getAllByRole("button", { expanded: true })).toHaveLength(1));
  });
});

describe("a large graph", () => {
  it("with 2,000 notes draws the 1,500 most linked and says so in the legend", async () => {
    // Notes 500 and up form a ring; the first 500 have no link and are left out.
    const nodes: NoteGraph["nodes"] = Array.from({ length: 2000 }, (_, i) => [i === 0 ? "LEIA-ME.md" : `p${i % 7}/n${i}.md`, `N${i}`]);
    const edges: NoteGraph["edges"] = Array.from({ length: 1500 }, (_, i) => [500 + i, 500 + ((i + 1) % 1500)]);
    start(answer({ nodes, edges }));
    await grafo();
    const legend = await screen.findByRole("complementary", { name: "Legenda" }, { timeout: 30_000 });
    expect(within(legend).getByText("Mostrando as 1500 mais ligadas")).toBeTruthy();
    const drawing = screen.getByRole("img", { name: "Grafo das notas" });
    expect(drawing.querySelectorAll("circle[data-node]")).toHaveLength(1500);
    expect(drawing.querySelector('circle[data-path="p1/n1.md"]')).toBeNull();
    expect(screen.getByText("2.000 notas · 1.500 ligações · 500 soltas")).toBeTruthy();
  }, 60_000);
});

/** n notes whose links lean towards the first ones, as real notes gather around a few hubs. */
function hubs(n: number): NoteGraph {
  let seed = 3;
  const rnd = () => (seed = (seed * 16807) % 2147483647) / 2147483647;
  const nodes: NoteGraph["nodes"] = Array.from({ length: n }, (_, i) => [i === 0 ? "LEIA-ME.md" : `p${i % 7}/n${i}.md`, `N${i}`]);
  const edges: NoteGraph["edges"] = [];
  for (let i = 1; i < n; i++) for (let k = 0; k < 3; k++) edges.push([i, Math.floor(rnd() * rnd() * i)]);
  return { nodes, edges };
}

describe("a graph whose layout takes a while", () => {
  it("is drawn at once, busy while its places settle, then finished with few labels; coming back draws the finished one", async () => {
    start(answer(hubs(1500)));
    await screen.findByRole("heading", { name: "Leia-me", level: 1 });
    await grafo();
    const drawing = await screen.findByRole("img", { name: "Grafo das notas" });
    expect(drawing.getAttribute("aria-busy")).toBe("true");
    expect(drawing.querySelectorAll("circle[data-node]")).toHaveLength(1500);
    const spot = (d: Element) => [...d.querySelectorAll("circle[data-node]")].map((c) => `${c.getAttribute("cx")},${c.getAttribute("cy")}`).join(" ");
    const early = spot(drawing);
    await waitFor(() => expect(drawing.getAttribute("aria-busy")).toBeNull(), { timeout: 30_000 });
    const finished = spot(drawing);
    expect(finished).not.toBe(early);
    // Only the 60 most linked are named at zoom 1, and the open note.
    const names = [...drawing.querySelectorAll("text")].map((t) => t.textContent);
    expect(names.length).toBeLessThanOrEqual(61);
    expect(names).toContain("LEIA-ME");

    fireEvent.click(screen.getByRole("tab", { name: "Notas" }));
    await grafo();
    const again = await screen.findByRole("img", { name: "Grafo das notas" });
    expect(again.getAttribute("aria-busy")).toBeNull();
    expect(spot(again)).toBe(finished);
  }, 60_000);
});

describe("the neighbours star", () => {
  it("shows twelve neighbours and how many more; a click opens one", async () => {
    const nodes: NoteGraph["nodes"] = [["LEIA-ME.md", "Leia-me"]];
    const edges: NoteGraph["edges"] = [];
    for (let i = 1; i <= 14; i++) {
      nodes.push([`v/vizinha ${i}.md`, `Vizinha ${i}`]);
      edges.push([0, i]);
    }
    start(answer({ nodes, edges }));
    const star = await screen.findByRole("region", { name: "Vizinhas no grafo" });
    await waitFor(() => expect(within(star).getAllByRole("button")).toHaveLength(12));
    expect(within(star).getByText("e mais 2")).toBeTruthy();
    fireEvent.click(within(star).getByRole("button", { name: "vizinha 3" }));
    expect(await screen.findByRole("heading", { name: "?", level: 1 })).toBeTruthy();
  });

  it.each<[string, NoteGraph, string]>([
    ["a note without links", { nodes: [["LEIA-ME.md", "Leia-me"]], edges: [] }, "Nenhuma ligação ainda. Use [[ para ligar outra nota."],
    ["a note absent from the graph", { nodes: [["outra.md", "Outra"]], edges: [] }, "Esta nota ainda não está no grafo."],
  ])("%s", async (_, graph, text) => {
    start(answer(graph));
    const star = await screen.findByRole("region", { name: "Vizinhas no grafo" });
    expect(await within(star).findByText(text)).toBeTruthy();
  });
});
