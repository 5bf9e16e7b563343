import { act, cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { RouterProvider, createMemoryRouter } from "react-router";
import { afterEach, describe, expect, it } from "vitest";
import { store_patch } from "../store/page_store";
import { type Handler, answer, bridge_install, bridge_remove, deferred, refuse } from "../testing/fake_bridge";
import { Workspace } from "./Workspace";

afterEach(() => {
  cleanup();
  bridge_remove();
  store_patch({ index: { running: false, last: null, error: null } });
});

const NOTES = [
  { path: "LEIA-ME.md", title: "Leia-me", mtime: 1 },
  { path: "projetos/site.md", title: "Site", mtime: 1 },
];

const CONFLICT = "a nota mudou fora do Quorvelle; recarregue antes de salvar para não perder nada";
const GONE = "a nota mudou fora do Quorvelle: foi apagada ou movida";

function start(handlers: Record<string, Handler>, route = "/cerebro") {
  const bridge = bridge_install({
    notes_list: answer(NOTES),
    notes_graph: answer({ nodes: [], edges: [] }),
    notes_plugins: answer({ notes: [], canvas: 0 }),
    note_links: answer([]),
    brain_read: ({ path }) => ({ path, title: path === "LEIA-ME.md" ? "Leia-me" : "Site", content: `texto de ${path}`, backlinks: [], mtime: 100, version: "v100" }),
    ...handlers,
  });
  const router = createMemoryRouter([{ path: "/cerebro", element: <Workspace vault="/base" /> }], { initialEntries: [route] });
  render(<RouterProvider router={router} />);
  return bridge;
}

const args_of = (bridge: ReturnType<typeof bridge_install>, cmd: string) => bridge.calls.filter((c) => c.cmd === cmd).map((c) => c.args);

describe("the workspace's search", () => {
  it.each<[string, Record<string, Handler>, string[], string]>([
    ["the hybrid search answers", { brain_search_hybrid: answer({ hits: [{ path: "a.md", title: "Achada", snippet: "um \u0002trecho\u0003 **forte**" }], semantic: false }) }, ["brain_search_hybrid"], "um trecho forte"],
    [
      "a failed hybrid search falls back to the full-text one",
      { brain_search_hybrid: refuse("sem índice"), brain_search: answer([{ path: "b.md", title: "Outra", heading: null, snippet: "[[x/y|texto]] puro" }]) },
      ["brain_search_hybrid", "brain_search"],
      "texto puro",
    ],
    ["both failing find nothing", { brain_search_hybrid: refuse("x"), brain_search: refuse("y") }, ["brain_search_hybrid", "brain_search"], "Nada encontrado."],
  ])("%s", async (_, handlers, asked, shown) => {
    const bridge = start(handlers);
    fireEvent.change(await screen.findByRole("searchbox", { name: "Buscar nas notas" }), { target: { value: "trecho" } });
    expect(await screen.findByText(shown)).toBeTruthy();
    expect(bridge.names().filter((n) => n.startsWith("brain_search"))).toEqual(asked);
    for (const cmd of asked) expect(args_of(bridge, cmd)).toEqual([{ query: "trecho", limit: 30 }]);
  });

  it("waits for typing to stop, and a late answer for an older text is dropped", async () => {
    const first = deferred();
    let n = 0;
    const bridge = start({
      brain_search_hybrid: ({ query }) => {
        n += 1;
        if (n === 1) return first.promise;
        return { hits: [{ path: "novo.md", title: `para ${String(query)}`, snippet: "" }], semantic: false };
      },
    });
    const box = await screen.findByRole("searchbox", { name: "Buscar nas notas" });
    fireEvent.change(box, { target: { value: "a" } });
    await waitFor(() => expect(n).toBe(1));
    fireEvent.change(box, { target: { value: "ab" } });
    fireEvent.change(box, { target: { value: "abc" } });
    expect(await screen.findByText("para abc")).toBeTruthy();
    await act(async () => first.resolve({ hits: [{ path: "velho.md", title: "resposta velha", snippet: "" }], semantic: false }));
    expect(screen.queryByText("resposta velha")).toBeNull();
    // "ab" was replaced before its 160 ms were up.
    expect(args_of(bridge, "brain_search_hybrid").map((a) => a.query)).toEqual(["a", "abc"]);
  });
});

describe("the workspace's lists and editor", () => {
  it("opens LEIA-ME.md first, and the nota parameter instead when given", async () => {
    start({});
    expect(await screen.findByRole("heading", { name: "Leia-me", level: 1 })).toBeTruthy();
    cleanup();
    bridge_remove();
    start({}, "/cerebro?nota=projetos%2Fsite.md");
    expect(await screen.findByRole("heading", { name: "Site", level: 1 })).toBeTruthy();
  });

  it("names the files the last index pass could not read, beside the plugin notice", async () => {
    start({ notes_plugins: answer({ notes: ["painel.md"], canvas: 0 }) });
    act(() => store_patch({ index: { running: false, last: { notes: 2, unreadable: ["Latim.md", "sub/antiga.md"] }, error: null } }));
    const text = "2 arquivo(s) de nota não puderam ser lidos (não são texto UTF-8 ou não dá para abrir), e o que eles têm agora fica fora das buscas e do grafo. O arquivo não muda.";
    const notice = (await screen.findByText(text)).parentElement as HTMLElement;
    expect(screen.getByText(/blocos de plugin/)).toBeTruthy();
    fireEvent.click(within(notice).getByRole("button", { name: "Ver quais" }));
    expect(within(notice).getByText("sub/antiga.md")).toBeTruthy();
    // They cannot be opened: a name, not a button.
    expect(within(notice).queryByRole("button", { name: "Latim.md" })).toBeNull();
    act(() => store_patch({ index: { running: false, last: { notes: 2, unreadable: [] }, error: null } }));
    await waitFor(() => expect(screen.queryByText(text)).toBeNull());
  });

  it("a failed list shows the empty state without an error", async () => {
    start({ notes_list: refuse("banco indisponível"), notes_plugins: refuse("nenhuma base de conhecimento conectada") });
    expect(await screen.findByText("Nenhuma nota ainda.")).toBeTruthy();
    expect(screen.queryByText(/indisponível|nenhuma base/)).toBeNull();
  });

  it("a save waits for the one under way and then goes with the version the first one wrote", async () => {
    const write = deferred<{ mtime: number; version: string }>();
    const bridge = start({
      note_write: ({ version }) => (version === "v100" ? write.promise : { mtime: 300, version: "v300" }),
    });
    fireEvent.click(await screen.findByRole("button", { name: "Editar" }));
    const area = await screen.findByRole("textbox", { name: "Texto de Leia-me" });
    fireEvent.change(area, { target: { value: "um", selectionStart: 2 } });
    fireEvent.keyDown(area, { key: "s", ctrlKey: true });
    await waitFor(() => expect(args_of(bridge, "note_write")).toHaveLength(1));
    expect(await screen.findByText("salvando…")).toBeTruthy();
    fireEvent.change(area, { target: { value: "um dois", selectionStart: 7 } });
    fireEvent.keyDown(area, { key: "s", ctrlKey: true });
    expect(args_of(bridge, "note_write")).toHaveLength(1);
    await act(async () => write.resolve({ mtime: 100, version: "v200" }));
    await waitFor(() => expect(args_of(bridge, "note_write")).toHaveLength(2));
    expect(args_of(bridge, "note_write")).toEqual([
      { path: "LEIA-ME.md", content: "um", version: "v100" },
      { path: "LEIA-ME.md", content: "um dois", version: "v200" },
    ]);
    expect(await screen.findByText("salvo no arquivo")).toBeTruthy();
  });

  it("after a conflict nothing is saved by itself until Recarregar reads the note again", async () => {
    const bridge = start({ note_write: refuse(CONFLICT) });
    fireEvent.click(await screen.findByRole("button", { name: "Editar" }));
    const area = await screen.findByRole("textbox", { name: "Texto de Leia-me" });
    fireEvent.change(area, { target: { value: "mudado", selectionStart: 6 } });
    fireEvent.blur(area);
    expect(await screen.findByText(CONFLICT)).toBeTruthy();
    fireEvent.change(area, { target: { value: "mudado de novo", selectionStart: 14 } });
    fireEvent.blur(area);
    await new Promise((r) => setTimeout(r, 1100));
    expect(args_of(bridge, "note_write")).toHaveLength(1);
    const reads = args_of(bridge, "brain_read").length;
    fireEvent.click(screen.getByRole("button", { name: "Recarregar" }));
    await waitFor(() => expect(args_of(bridge, "brain_read")).toHaveLength(reads + 1));
    expect(await screen.findByText("salvo no arquivo")).toBeTruthy();
    expect((screen.getByRole("textbox", { name: "Texto de Leia-me" }) as HTMLTextAreaElement).value).toBe("texto de LEIA-ME.md");
  });

  it("a note deleted outside keeps what was typed, and Salvar de novo writes it without a version", async () => {
    let gone = true;
    const bridge = start({ note_write: ({ version }) => (gone && version ? Promise.reject(GONE) : { mtime: 5, version: "novo" }) });
    fireEvent.click(await screen.findByRole("button", { name: "Editar" }));
    const area = await screen.findByRole("textbox", { name: "Texto de Leia-me" });
    fireEvent.change(area, { target: { value: "o que escrevi", selectionStart: 13 } });
    fireEvent.blur(area);
    expect(await screen.findByText(GONE)).toBeTruthy();
    // Reading the note again would show the error in place of the text: not offered.
    expect(screen.queryByRole("button", { name: "Recarregar" })).toBeNull();
    expect((screen.getByRole("textbox", { name: "Texto de Leia-me" }) as HTMLTextAreaElement).value).toBe("o que escrevi");
    gone = false;
    fireEvent.click(screen.getByRole("button", { name: "Salvar de novo" }));
    expect(await screen.findByText("salvo no arquivo")).toBeTruthy();
    expect(args_of(bridge, "note_write")).toEqual([
      { path: "LEIA-ME.md", content: "o que escrevi", version: "v100" },
      { path: "LEIA-ME.md", content: "o que escrevi", version: null },
    ]);
    // The next save goes with the version the new file has.
    fireEvent.change(area, { target: { value: "o que escrevi e mais", selectionStart: 20 } });
    fireEvent.blur(area);
    await waitFor(() => expect(args_of(bridge, "note_write")).toHaveLength(3));
    expect(args_of(bridge, "note_write")[2]).toEqual({ path: "LEIA-ME.md", content: "o que escrevi e mais", version: "novo" });
  });

  it("leaving a note with unsaved text saves it under that note's path", async () => {
    const bridge = start({ note_write: answer({ mtime: 150, version: "v150" }) });
    fireEvent.click(await screen.findByRole("button", { name: "Editar" }));
    fireEvent.change(await screen.findByRole("textbox", { name: "Texto de Leia-me" }), { target: { value: "rascunho", selectionStart: 8 } });
    fireEvent.click(screen.getByRole("button", { name: /^projetos/ }));
    fireEvent.click(await screen.findByRole("button", { name: "site" }));
    await screen.findByRole("heading", { name: "Site", level: 1 });
    await waitFor(() => expect(args_of(bridge, "note_write")).toEqual([{ path: "LEIA-ME.md", content: "rascunho", version: "v100" }]));
  });
});

describe("the folder tree of a large folder", () => {
  // A folder of 250 notes beside LEIA-ME.md: 252 rows once the folder is open.
  const MANY = [{ path: "LEIA-ME.md", title: "Leia-me", mtime: 1 }, ...Array.from({ length: 250 }, (_, i) => ({ path: `grande/nota ${String(i + 1).padStart(3, "0")}.md`, title: `Nota ${i + 1}`, mtime: 1 }))];
  // Queries by role walk every element of the page and work out its name and visibility, which
  // over hundreds of rows takes seconds on a busy machine: the rows are counted from the list itself.
  const rows = () => document.querySelectorAll('ul[aria-label="Pastas e notas"] > li');
  const more_button = () => [...document.querySelectorAll("button")].find((b) => b.textContent?.startsWith("Mostrar mais"));

  it("an open folder draws its first 200 rows, and the rest on request", async () => {
    start({ notes_list: answer(MANY) });
    fireEvent.click(await screen.findByRole("button", { name: /^grande/ }));
    await waitFor(() => expect(rows()).toHaveLength(200));
    expect(rows()[199].textContent).toBe("nota 199");
    expect(more_button()?.textContent).toBe("Mostrar mais 52 (faltam 52)");
    fireEvent.click(more_button()!);
    await waitFor(() => expect(rows()).toHaveLength(252));
    // The open note, last in the tree, is marked once drawn.
    expect(rows()[251].querySelector("button")!.getAttribute("aria-current")).toBe("page");
    expect(more_button()).toBeUndefined();
  });
});

describe("the links of the open note", () => {
  const TEXT = "![[foto.png|300]] [[Alvo\\|apelido]] [[a:b]] [[Nova]]";
  const RESOLVED: Record<string, string | null> = {
    "foto.png": "anexos/foto.png",
    Alvo: "projetos/site.md",
    "a:b": null,
    "a b": "projetos/site.md",
    Nova: null,
  };
  const open_with = (extra: Record<string, Handler> = {}) =>
    start({
      brain_read: ({ path }) => ({ path, title: "Leia-me", content: TEXT, backlinks: [["projetos/site.md", "Site"]], mtime: 100, backlinks_total: 64 }),
      note_links: answer([
        ["foto.png", "anexos/foto.png"],
        ["Alvo", "projetos/site.md"],
        ["a:b", null],
        ["Nova", null],
      ]),
      brain_resolve: ({ target }) => RESOLVED[String(target)] ?? null,
      note_create: answer(null),
      // A note made from a link is indexed at once, so that Início counts it.
      brain_index: answer({ notes: 3 }),
      ai_status: answer({ embedReady: false }),
      ...extra,
    });

  it("a link to an attachment shows the file's name and is no button, nor offered for creation", async () => {
    const bridge = open_with();
    const note = await screen.findByRole("article");
    await waitFor(() => expect(note.querySelector("[data-file]")?.textContent).toBe("foto.png"));
    expect(note.querySelector("[data-file]")?.getAttribute("title")).toBe("anexos/foto.png");
    expect(screen.queryByRole("button", { name: "300" })).toBeNull();
    const links = screen.getByRole("complementary", { name: "Ligações da nota" });
    expect(links.textContent).toContain("anexos/foto.png");
    expect(links.textContent).not.toContain("foto.png · criar");
    expect(args_of(bridge, "note_create")).toEqual([]);
  });

  it("a click on an escaped alias opens its note", async () => {
    const bridge = open_with();
    const note = await screen.findByRole("article");
    fireEvent.click(await within_article(note, "apelido"));
    expect(await screen.findByRole("heading", { name: "Leia-me", level: 1 })).toBeTruthy();
    await waitFor(() => expect(args_of(bridge, "brain_read").map((a) => a.path)).toContain("projetos/site.md"));
    expect(args_of(bridge, "brain_resolve")).toEqual([{ target: "Alvo" }]);
    expect(args_of(bridge, "note_create")).toEqual([]);
  });

  it("a link whose inbox name another note goes by opens that note instead of making one", async () => {
    const bridge = open_with();
    fireEvent.click(await within_article(await screen.findByRole("article"), "a:b"));
    await waitFor(() => expect(args_of(bridge, "brain_read").map((a) => a.path)).toContain("projetos/site.md"));
    expect(args_of(bridge, "brain_resolve").map((a) => a.target)).toEqual(["a:b", "a:b", "a b"]);
    expect(args_of(bridge, "note_create")).toEqual([]);
  });

  it("a link that names nothing creates its note in the inbox", async () => {
    const bridge = open_with();
    fireEvent.click(await within_article(await screen.findByRole("article"), "Nova"));
    await waitFor(() => expect(args_of(bridge, "note_create")).toEqual([{ path: "inbox/Nova.md", content: "# Nova\n\n" }]));
  });

  it("the backlinks header counts every linking note and says how many are not listed", async () => {
    open_with();
    expect(await screen.findByText("Quem aponta para esta nota · 64")).toBeTruthy();
    expect(screen.getByText("e mais 63")).toBeTruthy();
  });
});

/** The wiki-link button of the rendered note with this label. */
async function within_article(note: HTMLElement, label: string): Promise<HTMLElement> {
  await waitFor(() => expect([...note.querySelectorAll("button")].some((b) => b.textContent === label)).toBe(true));
  return [...note.querySelectorAll("button")].find((b) => b.textContent === label) as HTMLElement;
}
