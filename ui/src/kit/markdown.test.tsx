import { cleanup, fireEvent, render } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { type MarkdownOptions, markdown_plain, markdown_render } from "./markdown";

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
    ["carriage returns are removed", "linha um\r\nlinha dois\r\n", [["p", "linha um linha dois"]]],
    ["blank lines separate paragraphs", "a\nb\n\n  \nc", [["p", "a b"], ["p", "c"]]],
    ["a fenced block is verbatim", "```js\nconst a = **b**;\n  <x>\n```\ndepois", [["pre", "const a = **b**;\n  <x>"], ["p", "depois"]]],
    ["an indented fence opens too, and an unclosed one runs to the end", "  ```\num\ndois", [["pre", "um\ndois"]]],
    ["headings go one level lower", "# Um\n###### Seis", [["h2", "Um"], ["h6", "Seis"]]],
    ["a hash without a space is text", "#tag e mais", [["p", "#tag e mais"]]],
    ["rules, spaces around allowed", "---\n ***  \n___", [["hr", ""], ["hr", ""], ["hr", ""]]],
    ["spaced stars are a list item, not a rule", "* * *", [["ul", "* *"]]],
    ["consecutive quote lines join", "> um\n>dois\n> três", [["blockquote", "um dois três"]]],
    ["a table with its separator", "| a | b |\n|:--|--:|\n| 1 | 2 |\n|3|4|\nfim", [["div", "ab1234"], ["p", "fim"]]],
    ["a separator without outer pipes counts", "| a | b |\n--- | ---\n| 1 | 2 |", [["div", "ab12"]]],
    ["a table without its separator is a paragraph of pipes", "| a | b |\n| 1 | 2 |", [["p", "| a | b | | 1 | 2 |"]]],
    ["a paragraph stops at a heading, fence, quote or list", "texto\n# T\ntexto\n```\nc\n```\ntexto\n> q\ntexto\n- i", [
      ["p", "texto"], ["h2", "T"], ["p", "texto"], ["pre", "c"], ["p", "texto"], ["blockquote", "q"], ["p", "texto"], ["ul", "i"],
    ]],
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

  it("lists: ordered by the first marker, levels of 16 px, tasks and empty items", () => {
    const { blocks } = view("1. um\n  - dois\n\t\t* três\n- [x] feito\n- [ ] falta\n- ");
    expect(blocks).toHaveLength(1);
    const list = blocks[0];
    expect(list.tagName).toBe("OL");
    const items = [...list.children] as HTMLElement[];
    expect(items.map((li) => li.style.marginLeft)).toEqual(["", "16px", "32px", "", "", ""]);
    const boxes = list.querySelectorAll<HTMLInputElement>("input[type=checkbox]");
    expect([...boxes].map((b) => b.checked)).toEqual([true, false]);
    expect(items[3].querySelector(".line-through")?.textContent).toBe("feito");
    expect(items[4].querySelector(".line-through")).toBeNull();
    expect(items[5].textContent).toBe("vazio");
  });

  it("a bullet list is unordered; a bare box without text is no task", () => {
    const { blocks } = view("+ a\n- [ ]\n3) c");
    expect(blocks[0].tagName).toBe("UL");
    expect(blocks[0].querySelectorAll("input")).toHaveLength(0);
    expect(blocks[0].children[1].textContent).toBe("[ ]");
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
    ["the earliest form wins", "*a `b* c`", [["em", "a `b"], ["", " c`"]]],
    ["a markdown link is coloured text", "veja [site](https://x.com/a) já", [["", "veja "], ["span", "site"], ["", " já"]]],
    ["an address with a space is no link", "[a](b c)", [["", "[a](b c)"]]],
    ["a wiki link without a handler is coloured text", "[[pessoas/ana|Ana]]", [["span", "Ana"]]],
    ["a wiki link shows its last part before the heading", "[[projetos/site#Decisões]]", [["span", "site"]]],
    ["an empty wiki link is text", "[[]]", [["", "[[]]"]]],
  ])("%s", (_, text, expected) => {
    expect(pieces(text)).toEqual(expected);
  });

  it("a markdown link keeps its address as title and is not a working link", () => {
    const { column } = view("[site](javascript:alert(1))");
    expect(column.querySelector("a")).toBeNull();
    expect(column.querySelector("span[title]")?.getAttribute("title")).toBe("javascript:alert(1");
  });

  it.each([
    ["[[pessoas/ana|Ana]]", "Ana", "pessoas/ana"],
    ["[[projetos/site#Decisões]]", "site", "projetos/site"],
    ["[[ Plano de vendas ]]", "Plano de vendas", "Plano de vendas"],
  ])("the wiki link %s shows %s and calls the handler with %s", (text, label, target) => {
    const onLink = vi.fn();
    const { column } = view(`antes ${text} depois`, { onLink });
    const button = column.querySelector("button") as HTMLButtonElement;
    expect(button.textContent).toBe(label);
    fireEvent.click(button);
    expect(onLink).toHaveBeenCalledWith(target);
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
