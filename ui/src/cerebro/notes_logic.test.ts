import { describe, expect, it } from "vitest";
import {
  type NoteItem,
  completion_index,
  completion_insert,
  completion_link,
  completion_options,
  completion_query,
  count_text,
  daily_label,
  day_list,
  first_note,
  folder_color,
  folder_label,
  folder_prefixes,
  folder_tree,
  name_path,
  new_note,
  option_step,
  plugins_notice,
  snippet_text,
  top_folders,
  tree_rows,
} from "./notes_logic";

const notes = (...paths: string[]): NoteItem[] => paths.map((path) => ({ path, title: path.replace(/^.*\//, "").replace(/\.md$/, "") }));

describe("folder tree", () => {
  const items = notes("Zeta.md", "projetos/site/overview.md", "projetos/Árvore.md", "clientes/aurora/overview.md", "projetos/alfa.md", "abc.md", "projetos/site/b.MD");
  const root = folder_tree(items);

  it("sorts folders and notes with the Portuguese collation, root notes after the root's folders", () => {
    const rows = tree_rows(root, new Set(["clientes", "clientes/aurora", "projetos", "projetos/site"]));
    expect(rows.map((r) => (r.kind === "folder" ? `${r.depth}:${r.folder.name}/${r.folder.count}` : `${r.depth}:${r.note.path}`))).toEqual([
      "0:clientes/1",
      "1:aurora/1",
      "2:clientes/aurora/overview.md",
      "0:projetos/4",
      "1:site/2",
      "2:projetos/site/b.MD",
      "2:projetos/site/overview.md",
      "1:projetos/alfa.md",
      "1:projetos/Árvore.md",
      "0:abc.md",
      "0:Zeta.md",
    ]);
    expect(root.count).toBe(7);
  });

  it("closed folders hide what is below them", () => {
    expect(tree_rows(root, new Set()).map((r) => (r.kind === "folder" ? r.folder.path : r.note.path))).toEqual(["clientes", "projetos", "abc.md", "Zeta.md"]);
  });

  it("folder paths are the components so far", () => {
    expect(root.folders[1].folders[0].path).toBe("projetos/site");
  });
});

describe("small rules", () => {
  it.each([
    ["LEIA-ME in another case wins", notes("a/b.md", "x.md", "Leia-Me.md"), "Leia-Me.md"],
    ["else the first at the root", notes("a/b.md", "x.md", "y.md"), "x.md"],
    ["else the first", notes("a/b.md", "c/d.md"), "a/b.md"],
    ["nothing for no notes", [], null],
  ])("first note: %s", (_, items, expected) => {
    expect(first_note(items)).toBe(expected);
  });

  it.each([
    ["a/b/c.md", "a / b", ["a", "a/b"]],
    ["c.md", "raiz", []],
  ])("the folders of %s", (path, label, prefixes) => {
    expect(folder_label(path)).toBe(label);
    expect(folder_prefixes(path)).toEqual(prefixes);
  });

  it("the day list: only diario/AAAA-MM-DD.md, newest first, dates in Portuguese", () => {
    const days = day_list(notes("diario/2026-03-05.md", "diario/nota.md", "diario/2026-03-15.md", "x/diario/2026-01-01.md", "diario/2026-13-45.md"));
    expect(days.map((d) => d.path)).toEqual(["diario/2026-13-45.md", "diario/2026-03-15.md", "diario/2026-03-05.md"]);
    expect(days[1].label).toMatch(/^dom\.?, 15 de mar\.? de 2026$/);
    expect(days[0].label).toBe("2026-13-45");
  });

  it("the daily button and the footer count", () => {
    expect(daily_label(new Date(2026, 2, 5))).toBe("Nota do dia · 05/03");
    expect(count_text(1234, "/home/ana/Base")).toBe("1.234 notas · /home/ana/Base");
  });

  it.each([
    [{ notes: ["a.md"], canvas: 1 }, "Veio do Obsidian: 1 nota(s) têm blocos de plugin, que aparecem como texto; 1 arquivo(s) .canvas ficam de fora. O arquivo não muda."],
    [{ notes: ["a.md", "b.md"], canvas: 0 }, "Veio do Obsidian: 2 nota(s) têm blocos de plugin, que aparecem como texto. O arquivo não muda."],
    [{ notes: [], canvas: 3 }, "Veio do Obsidian: 3 arquivo(s) .canvas ficam de fora. O arquivo não muda."],
    [{ notes: [], canvas: 0 }, null],
    [null, null],
  ])("the plugin notice for %j", (plugins, expected) => {
    expect(plugins_notice(plugins)).toBe(expected);
  });

  it("snippets lose the match markers and the Markdown", () => {
    expect(snippet_text("…a **\u0002reunião\u0003** com [[pessoas/ana|Ana]]…")).toBe("…a reunião com Ana…");
  });

  it("folder colours: by the top folder's place, the last colour at the root or outside the list", () => {
    const folders = top_folders({ nodes: [["b/x.md", ""], ["a/y.md", ""], ["r.md", ""], ["c/1.md", ""], ["d/1.md", ""], ["e/1.md", ""], ["f/1.md", ""], ["g/1.md", ""]], edges: [] });
    expect(folders).toEqual(["a", "b", "c", "d", "e", "f", "g"]);
    expect(folder_color("a/z.md", folders)).toBe("#2238C4");
    expect(folder_color("g/z.md", folders)).toBe("#2238C4");
    expect(folder_color("r.md", folders)).toBe("#6A7499");
    expect(folder_color("zz/r.md", folders)).toBe("#6A7499");
  });
});

describe("new-note names", () => {
  it.each([
    ["plano/ano: novo?", "inbox/plano ano novo.md"],
    ['a\\b*c"d<e>f|g#h^i[j]k', "inbox/a b c d e f g h i j k.md"],
    ["  ...oculta  ", "inbox/oculta.md"],
    ["///", null],
    [" ?: ", null],
    ["x".repeat(130), `inbox/${"x".repeat(120)}.md`],
    // 119 letters and then an emoji (two code units): the emoji is kept whole.
    ["a".repeat(119) + "😀b", `inbox/${"a".repeat(119)}😀.md`],
    // A name that opens: no part made of dots, no space at either end, no ".." anywhere.
    ["../../../etc/passwd", "inbox/etc passwd.md"],
    ["Reunião 28/12", "inbox/Reunião 28 12.md"],
    [". ..nota", "inbox/nota.md"],
    ["Ideias... soltas", "inbox/Ideias. soltas.md"],
    ["fim. . .", "inbox/fim.md"],
    ["a..b", "inbox/a.b.md"],
    [".. / ..", null],
    // The cut at 120 leaves neither a space nor a dot at the end.
    ["x".repeat(119) + " y", `inbox/${"x".repeat(119)}.md`],
    // A path holds 240 bytes: 120 characters of four bytes are cut between characters.
    ["😀".repeat(120), `inbox/${"😀".repeat(57)}.md`],
  ])("%s becomes %s", (name, path) => {
    expect(name_path(name)).toBe(path);
  });

  it("creates with the name as heading, or opens a listed note in another case, or nothing", () => {
    expect(new_note("plano/ano: novo?", [])).toEqual({ kind: "create", path: "inbox/plano ano novo.md", content: "# plano/ano: novo?\n\n" });
    // The heading keeps what the user typed; only the file name is cleaned.
    expect(new_note("  Reunião 28/12 ", [])).toEqual({ kind: "create", path: "inbox/Reunião 28 12.md", content: "# Reunião 28/12\n\n" });
    expect(new_note("Plano", notes("Inbox/plano.md"))).toEqual({ kind: "existing", path: "Inbox/plano.md" });
    expect(new_note("///", [])).toEqual({ kind: "none" });
  });
});

describe("wiki-link completion", () => {
  it.each([
    ["texto [[ove", { start: 6, query: "ove" }],
    ["[[a]] e [[", { start: 8, query: "" }],
    ["sem link", null],
    ["[[a]] fechado", null],
    ["[[duas\nlinhas", null],
    [`[[${"x".repeat(80)}`, { start: 0, query: "x".repeat(80) }],
    [`[[${"x".repeat(81)}`, null],
  ])("the query of %j", (before, expected) => {
    expect(completion_query(before)).toEqual(expected);
  });

  const items: NoteItem[] = [
    { path: "LEIA-ME.md", title: "Leia-me" },
    { path: "arquivo/grove.md", title: "Grove" },
    { path: "projetos/site/overview.md", title: "Site" },
    { path: "clientes/aurora/overview.md", title: "Aurora" },
    { path: "ovelhas/tudo.md", title: "Tudo" },
    { path: "Ovo frito.md", title: "Receita" },
    { path: "Reunião.md", title: "Notas de reunião" },
  ];
  const index = completion_index(items);

  it("ranks beginnings over containing over the path, shorter names first", () => {
    expect(completion_options(index, "ove").map((n) => n.path)).toEqual([
      "projetos/site/overview.md",
      "clientes/aurora/overview.md",
      "arquivo/grove.md",
      "ovelhas/tudo.md",
    ]);
    expect(completion_options(index, "OVO").map((n) => n.path)).toEqual(["Ovo frito.md"]);
  });

  it("folds accents and case, and finds by title", () => {
    expect(completion_options(index, "reuniao").map((n) => n.path)).toEqual(["Reunião.md"]);
    expect(completion_options(index, "auro").map((n) => n.path)).toEqual(["clientes/aurora/overview.md"]);
  });

  it("an empty query gives every note, seven at most, shorter names first", () => {
    const got = completion_options(index, "");
    expect(got).toHaveLength(7);
    expect(got.slice(0, 4).map((n) => n.path)).toEqual(["ovelhas/tudo.md", "arquivo/grove.md", "LEIA-ME.md", "Reunião.md"]);
    const many = completion_index(notes(...Array.from({ length: 20 }, (_, i) => `n${String(i).padStart(2, "0")}.md`)));
    expect(completion_options(many, "n").map((n) => n.path)).toEqual(["n00.md", "n01.md", "n02.md", "n03.md", "n04.md", "n05.md", "n06.md"]);
  });

  it("links by name when the name is unique, else by path without .md", () => {
    expect(completion_link(index, items[2])).toBe("projetos/site/overview");
    expect(completion_link(index, items[5])).toBe("Ovo frito");
    expect(completion_link(completion_index(notes("a/Nota.md", "b/nota.md")), { path: "a/Nota.md", title: "" })).toBe("a/Nota");
  });

  it.each([
    ["ver [[ove e mais", 9, 4, "projetos/site/overview", "ver [[projetos/site/overview]] e mais", 30],
    ["ver [[ove]] e mais", 9, 4, "x", "ver [[x]] e mais", 9],
    ["[[", 2, 0, "Nota", "[[Nota]]", 8],
  ])("inserting into %j", (text, caret, start, link, expected, at) => {
    expect(completion_insert(text, caret, start, link)).toEqual({ text: expected, caret: at });
  });

  it.each([
    [0, 3, 1, 1],
    [2, 3, 1, 0],
    [0, 3, -1, 2],
    [0, 0, 1, 0],
  ] as const)("the selection %i of %i moved by %i is %i", (from, count, step, to) => {
    expect(option_step(from, count, step)).toBe(to);
  });
});
