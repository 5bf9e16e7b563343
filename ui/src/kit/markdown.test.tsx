import { cleanup, fireEvent, render } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { type MarkdownOptions, markdown_render } from "./markdown";
import { markdown_plain } from "./markdown_plain";

afterEach(cleanup);

function view(text: string, options: MarkdownOptions = {}) {
  const { container } = render(<>{markdown_render(text, options)}</>);
  const column = container.firstElementChild as HTMLElement;
  return { column, blocks: [...column.children] as HTMLElement[] };
}

/** Each block as its tag and text, the shape most cases compare. */
const shape = (text: string, options?: MarkdownOptions) => view(text, options).blocks.map((b) => [b.tagName.toLowerCase(), b.textContent]);

describe("render, blocks", () => {
  it.each<[string, string, Array<[string, string]>]>([
    ["front matter is dropped", "---\ntags: [a]\nid: 3\n---\nPrimeira linha", [["p", "Primeira linha"]]],
    ["front matter that never closes stays", "---\nsem fim", [["hr", ""], ["p", "sem fim"]]],
    ["a byte-order mark before front matter", "\uFEFF---\ntags: [a]\n---\nPrimeira linha", [["p", "Primeira linha"]]],
    ["carriage returns are removed", "linha um\r\nlinha dois\r\n", [["p", "linha um linha dois"]]],
    ["blank lines separate paragraphs", "a\nb\n\n  \nc", [["p", "a b"], ["p", "c"]]],
    ["a fenced block is verbatim", "```js\nconst a = **b**;\n  <x>\n```\ndepois", [["pre", "const a = **b**;\n  <x>"], ["p", "depois"]]],
    ["an indented fence opens too, and an unclosed one runs to the end", "  ```\num\ndois", [["pre", "um\ndois"]]],
    ["headings go one level lower", "# Um\n###### Seis", [["h2", "Um"], ["h6", "Seis"]]],
    ["a hash without a space is text", "#tag e mais", [["p", "#tag e mais"]]],
    ["rules, spaces around allowed", "---\n ***  \n___", [["hr", ""], ["hr", ""], ["hr", ""]]],
    ["spaced stars are a rule", "* * *", [["hr", ""]]],
    ["consecutive quote lines join", "> um\n>dois\n> três", [["blockquote", "um dois três"]]],
    ["a table with its separator ends at a blank line", "| a | b |\n|:--|--:|\n| 1 | 2 |\n|3|4|\n\nfim", [["div", "ab1234"], ["p", "fim"]]],
    ["a separator without outer pipes counts", "| a | b |\n--- | ---\n| 1 | 2 |", [["div", "ab12"]]],
    ["a table without its separator is a paragraph of pipes", "| a | b |\n| 1 | 2 |", [["p", "| a | b | | 1 | 2 |"]]],
    ["a paragraph stops at a heading, fence, list or quote", "texto\n# T\ntexto\n```\nc\n```\ntexto\n- i\n\ntexto\n> q", [
      ["p", "texto"], ["h2", "T"], ["p", "texto"], ["pre", "c"], ["p", "texto"], ["ul", "i"], ["p", "texto"], ["blockquote", "q"],
    ]],
    ["a line after a quote continues it", "> q\ntexto", [["blockquote", "q texto"]]],
    ["a paragraph stops at a table", "texto\n| a |\n| -- |", [["p", "texto"], ["div", "a"]]],
  ])("%s", (_, text, expected) => {
    expect(shape(text)).toEqual(expected);
  });

  it("sizes headings by their marks", () => {
    const sizes = view("# a\n## b\n### c\n#### d\n##### e\n###### f").blocks.map((b) => b.style.fontSize);
    expect(sizes).toEqual(["24px", "20px", "17px", "15.5px", "15px", "14.5px"]);
  });

  it.each<[string, string | undefined, Array<[string, string]>]>([
    ["the level-one heading equal to the title is hidden", "Plano", [["h3", "Plano"]]],
    ["compared trimmed", "  Plano ", [["h3", "Plano"]]],
    ["another title keeps it", "Outro", [["h2", "Plano"], ["h3", "Plano"]]],
    ["no title keeps it", undefined, [["h2", "Plano"], ["h3", "Plano"]]],
  ])("%s", (_, title, expected) => {
    expect(shape("#  Plano \n## Plano", { hideTitle: title })).toEqual(expected);
  });

  it.each<[string, string, Array<[string, string]>]>([
    ["a heading further down equal to the title stays in its place", "Introdução\n\n# Plano\ntexto", [["p", "Introdução"], ["h2", "Plano"], ["p", "texto"]]],
    ["only the opening heading is hidden", "# Plano\n\n# Plano", [["h2", "Plano"]]],
    ["after front matter and a byte-order mark it still opens the note", "\uFEFF---\na: 1\n---\n\n# Plano\nx", [["p", "x"]]],
  ])("%s", (_, text, expected) => {
    expect(shape(text, { hideTitle: "Plano" })).toEqual(expected);
  });

  it("lists nest by the indentation of their item's text; tasks and empty items", () => {
    const { blocks } = view("1. um\n   - dois\n     * três\n2. [x] feito\n3. [ ] falta\n4.\n");
    expect(blocks).toHaveLength(1);
    const list = blocks[0];
    expect(list.tagName).toBe("OL");
    const items = [...list.children] as HTMLElement[];
    expect(items).toHaveLength(4);
    expect(items[0].querySelector(":scope > ul > li")?.firstChild?.textContent).toBe("dois");
    expect(items[0].querySelector(":scope > ul > li > ul > li")?.textContent).toBe("três");
    const boxes = list.querySelectorAll<HTMLInputElement>("input[type=checkbox]");
    expect([...boxes].map((b) => b.checked)).toEqual([true, false]);
    expect(items[1].querySelector(".line-through")?.textContent).toBe("feito");
    expect(items[2].querySelector(".line-through")).toBeNull();
    expect(items[3].textContent).toBe("vazio");
  });

  it.each<[string, string, string[]]>([
    ["another bullet starts another list", "+ a\n- b", ["UL", "UL"]],
    ["an ordered list keeps its first number", "3) c\n4) d", ["OL"]],
    ["a loose list keeps its paragraphs", "- a\n\n- b", ["UL"]],
  ])("%s", (_, text, tags) => {
    expect(view(text).blocks.map((b) => b.tagName)).toEqual(tags);
  });

  it("an ordered list starting past one says so; a loose item holds paragraphs", () => {
    expect(view("3) c\n4) d").blocks[0].getAttribute("start")).toBe("3");
    expect(view("- a\n\n- b").blocks[0].querySelectorAll("li > p")).toHaveLength(2);
  });

  it("a bare box without text is no task; a task may hold a list", () => {
    const { blocks } = view("- [ ]\n- [x] pai\n  - [ ] filho");
    const items = [...blocks[0].children] as HTMLElement[];
    expect(items[0].textContent).toBe("[ ]");
    expect(items[0].querySelector("input")).toBeNull();
    expect([...blocks[0].querySelectorAll<HTMLInputElement>("input")].map((b) => b.checked)).toEqual([true, false]);
    expect(items[1].querySelector(":scope ul li .line-through")).toBeNull();
  });

  it.each([
    ["- [ ] **forte**", false, "forte"],
    ["- [ ] `código`", false, "código"],
    ["- [ ] [[nota]]", false, "nota"],
    ["- [x] *ênfase* e mais", true, "ênfase e mais"],
  ])("a task whose text begins with a mark keeps its box: %s", (source, done, text) => {
    const box = view(source).blocks[0].querySelector("input");
    expect(box?.checked).toBe(done);
    expect(box?.closest("li")?.textContent).toBe(text);
  });
});

describe("render, the CommonMark a notes vault meets", () => {
  it.each<[string, string, Array<[string, string]>]>([
    ["a setext heading", "Título\n===\ntexto", [["h2", "Título"], ["p", "texto"]]],
    ["an indented code block", "texto\n\n    const x = *y*;\n    z", [["p", "texto"], ["pre", "const x = *y*;\nz"]]],
    ["a tilde fence", "~~~\n# não é título\n~~~", [["pre", "# não é título"]]],
    ["a fence with backticks inside", "````md\n```\ndentro\n```\n````", [["pre", "```\ndentro\n```"]]],
    ["a quote holds blocks", "> # T\n> - a\n>\n> p", [["blockquote", "Tap"]]],
    ["a list interrupts a paragraph", "texto\n- a", [["p", "texto"], ["ul", "a"]]],
    ["an escaped pipe stays in its cell", "| a \\| b | c |\n|---|---|\n| 1 | 2 |", [["div", "a | bc12"]]],
  ])("%s", (_, text, expected) => {
    expect(shape(text)).toEqual(expected);
  });
});

describe("render, inline", () => {
  /** The inline pieces of a one-paragraph note as [tag, text]; plain text as ["", text]. */
  const pieces = (text: string, options?: MarkdownOptions) =>
    [...view(text, options).blocks[0].childNodes].map((n) =>
      n.nodeType === Node.TEXT_NODE ? ["", n.textContent] : [(n as HTMLElement).tagName.toLowerCase(), n.textContent],
    );

  it.each<[string, string, string[][]]>([
    ["code has no inner formatting", "a `**b**` c", [["", "a "], ["code", "**b**"], ["", " c"]]],
    ["strong, formatted inside", "**forte _ênfase_**", [["strong", "forte ênfase"]]],
    ["strong with underscores", "__x__", [["strong", "x"]]],
    ["highlight has no inner formatting", "==*marcado*==", [["mark", "*marcado*"]]],
    ["emphasis", "um *dois* _três_", [["", "um "], ["em", "dois"], ["", " "], ["em", "três"]]],
    ["an emphasis opener before a space is text", "2 * 3 * 4", [["", "2 * 3 * 4"]]],
    ["an unclosed marker is text", "**abre e não fecha", [["", "**abre e não fecha"]]],
    ["a code span binds tighter than emphasis", "*a `b* c`", [["", "*a "], ["code", "b* c"]]],
    ["emphasis inside a word with underscores stays text", "file_name_here e snake_case_x", [["", "file_name_here e snake_case_x"]]],
    ["stars inside a word are emphasis", "in*ter*no", [["", "in"], ["em", "ter"], ["", "no"]]],
    ["escaped markers are text", "\\*não\\* \\_é\\_ \\[[x]] \\`c\\`", [["", "*não* _é_ [[x]] `c`"]]],
    ["a code span with a backtick inside", "``a`b`` e ` `` `", [["code", "a`b"], ["", " e "], ["code", "``"]]],
    ["a wiki link inside code is code", "use `[[nome da nota]]` assim", [["", "use "], ["code", "[[nome da nota]]"], ["", " assim"]]],
    ["a link with a title", 'veja [o site](https://x.com/a "Página de A")', [["", "veja "], ["span", "o site"]]],
    ["a link label keeps its formatting", "[**forte**](x)", [["span", "forte"]]],
    ["an address in angle brackets may hold spaces", "[a](<b c>)", [["span", "a"]]],
    ["an image is its alternative text", "antes ![um gato](x.png) depois", [["", "antes "], ["span", "um gato"], ["", " depois"]]],
    ["an autolink is coloured text", "<https://x.com>", [["span", "https://x.com"]]],
    ["a line ending in two spaces breaks", "a  \nb", [["", "a"], ["br", ""], ["", "b"]]],
    ["a wiki link with alias and heading", "[[projetos/site#Decisões|as decisões]]", [["span", "as decisões"]]],
    ["a markdown link is coloured text", "veja [site](https://x.com/a) já", [["", "veja "], ["span", "site"], ["", " já"]]],
    ["an address with a space is no link", "[a](b c)", [["", "[a](b c)"]]],
    ["a wiki link without a handler is coloured text", "[[pessoas/ana|Ana]]", [["span", "Ana"]]],
    ["a wiki link shows its last part before the heading", "[[projetos/site#Decisões]]", [["span", "site"]]],
    ["an empty wiki link is text", "[[]]", [["", "[[]]"]]],
  ])("%s", (_, text, expected) => {
    expect(pieces(text)).toEqual(expected);
  });

  it.each([
    ["[site](javascript:alert(1))", "javascript:alert(1)"],
    ['[site](https://x.com/a "Página de A")', "Página de A\nhttps://x.com/a"],
    ["[site](<a b>)", "a b"],
    ["![gato](fotos/gato.png)", "fotos/gato.png"],
  ])("%s is no working link nor a loaded picture; its hover text is %j", (text, title) => {
    const { column } = view(text);
    expect(column.querySelector("a, img")).toBeNull();
    expect(column.querySelector("span[title]")?.getAttribute("title")).toBe(title);
  });

  it.each([
    ["inline code", "`[[nome da nota]]`"],
    ["a fenced block", "```\n[[nome da nota]]\n```"],
    ["an indented block", "    [[nome da nota]]"],
  ])("a wiki link in %s is no link", (_, text) => {
    const { column } = view(text, { onLink: vi.fn() });
    expect(column.querySelector("button, [data-wiki]")).toBeNull();
    expect(column.textContent).toBe("[[nome da nota]]");
  });

  it.each<[string, string, string, string | null]>([
    ["[[pessoas/ana|Ana]]", "Ana", "pessoas/ana", null],
    ["[[projetos/site#Decisões]]", "site", "projetos/site", "Decisões"],
    ["[[projetos/site# Decisões |as decisões]]", "as decisões", "projetos/site", "Decisões"],
    ["[[Nota#^b15695]]", "Nota", "Nota", null],
    ["[[ Plano de vendas ]]", "Plano de vendas", "Plano de vendas", null],
    ["[[Alvo\\|apelido]]", "apelido", "Alvo", null],
    ["![[foto.png|300]]", "foto.png", "foto.png", null],
    ["![[foto.png|300x200]]", "foto.png", "foto.png", null],
    ["![[foto.png|um gato]]", "um gato", "foto.png", null],
    ["[[foto.png|300]]", "300", "foto.png", null],
  ])("the wiki link %s shows %s and calls the handler with %s and the heading %s", (text, label, target, heading) => {
    const onLink = vi.fn();
    const { column } = view(`antes ${text} depois`, { onLink });
    const button = column.querySelector("button") as HTMLButtonElement;
    expect(button.textContent).toBe(label);
    fireEvent.click(button);
    expect(onLink).toHaveBeenCalledWith(target, heading);
  });

  it("an alias bar escaped in a table cell is the alias bar, in the header and the body", () => {
    const onLink = vi.fn();
    const { column } = view("| [[Alvo\\|apelido]] | b |\n|---|---|\n| [[Nota\\|outra]] | x |", { onLink });
    const buttons = [...column.querySelectorAll("td button, th button")] as HTMLButtonElement[];
    expect(buttons.map((b) => b.textContent)).toEqual(["apelido", "outra"]);
    for (const b of buttons) fireEvent.click(b);
    expect(onLink.mock.calls).toEqual([
      ["Alvo", null],
      ["Nota", null],
    ]);
  });

  it("an embed shows its name without the exclamation mark that makes it one", () => {
    const { column } = view("antes ![[big-omega-example.png]] e ![[Nota]] depois", { onLink: vi.fn() });
    expect(column.textContent).toBe("antes big-omega-example.png e Nota depois");
    expect(view("um grito! [[Nota]]", { onLink: vi.fn() }).column.textContent).toBe("um grito! Nota");
  });

  it("a link to a file that is no note is no button: its label, with the file's path as hover text", () => {
    const onLink = vi.fn();
    const fileOf = (t: string) => (t === "foto.png" ? "anexos/foto.png" : null);
    const { column } = view("![[foto.png|300]] e [[Nota]]", { onLink, fileOf });
    const file = column.querySelector("[data-file]") as HTMLElement;
    expect([file.tagName, file.textContent, file.title]).toEqual(["SPAN", "foto.png", "anexos/foto.png"]);
    expect([...column.querySelectorAll("button")].map((b) => b.textContent)).toEqual(["Nota"]);
  });

  it("a link to a heading alone has no target to follow", () => {
    const { column } = view("[[#Seção]]", { onLink: vi.fn() });
    expect(column.querySelector("button")).toBeNull();
    expect(column.textContent).toBe("#Seção");
  });

  it.each([
    '<img src=x onerror="window.__hit=1">',
    "<script>window.__hit=1</script>",
    "**<b>negrito</b>** [x](<i>)",
  ])("markup in a note stays text: %s", (text) => {
    const { column } = view(text);
    expect(column.querySelector("img, script, b, i")).toBeNull();
    expect(column.textContent).toContain("<");
  });
});

describe("plain text", () => {
  it.each([
    ["the heading, task list item with bold and aliased link", "## Título\n- [ ] **comprar** [[mercado/lista|lista]]", "Título comprar lista"],
    ["fenced code becomes a space", "antes\n```\ncódigo\n```\ndepois", "antes depois"],
    ["a wiki link without alias", "ver [[projetos/site#Decisões]] hoje", "ver site hoje"],
    ["an embed's size is no alias, and its mark is no text", "![[foto.png|300]] e [[Alvo\\|apelido]]", "foto.png e apelido"],
    ["a snippet cut inside a link keeps its words, not its marks", "…site/overview|o site]] e [[pessoas/a…", "…o site e pessoas/a…"],
    ["a snippet cut inside an alias-less link", "…overview]] e [[Nota", "…overview e Nota"],
    ["a markdown link becomes its label", "[o site](https://x.com) novo", "o site novo"],
    ["quotes and ordered markers", "> citação\n1. um\n2) dois\n   ### três", "citação um dois três"],
    ["highlight and code marks", "==alto== e `x`", "alto e x"],
    ["single emphasis around words", "é *muito* bom, _mesmo_! e *isto*.", "é muito bom, mesmo! e isto."],
    ["a lone star stays", "2 * 3 = 6", "2 * 3 = 6"],
    ["snake_case stays", "arquivo nome_do_arquivo.md", "arquivo nome_do_arquivo.md"],
    ["pipes become spaces", "| a | b |\n|---|---|", "a b --- ---"],
    ["white space collapses", "  um \n\n\t dois  ", "um dois"],
    ["empty", "", ""],
  ])("%s", (_, text, expected) => {
    expect(markdown_plain(text)).toBe(expected);
  });
});
