import { cleanup, render } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { markdown_render } from "./markdown";

afterEach(cleanup);

function column(text: string) {
  const { container } = render(<>{markdown_render(text)}</>);
  return container.firstElementChild as HTMLElement;
}

/** Each block as its tag and text. */
const shape = (text: string) => [...column(text).children].map((b) => [b.tagName.toLowerCase(), b.textContent]);

describe("render, what ordinary vault notes write", () => {
  it.each<[string, string, string[][]]>([
    ["struck text", "um ~~tachado~~ dois", [["", "um "], ["s", "tachado"], ["", " dois"]]],
    ["struck text formatted inside", "~~**forte**~~", [["s", "forte"]]],
    ["an unclosed pair stays text", "~~abre", [["", "~~abre"]]],
    ["a single tilde stays text", "~aprox~ 3", [["", "~aprox~ 3"]]],
  ])("%s", (_, text, expected) => {
    const pieces = [...column(text).children[0].childNodes].map((n) =>
      n.nodeType === Node.TEXT_NODE ? ["", n.textContent ?? ""] : [(n as HTMLElement).tagName.toLowerCase(), n.textContent ?? ""],
    );
    expect(pieces).toEqual(expected);
  });

  it.each<[string, string, string[][]]>([
    ["a block id after a paragraph's text", "Frase final. ^b15695", [["p", "Frase final."]]],
    ["on the paragraph's last line of its own", "Texto\n^abc-1", [["p", "Texto"]]],
    ["after a list item", "- item ^id1\n- outro", [["ul", "itemoutro"]]],
    ["alone after a list", "- a\n\n^lista", [["ul", "a"]]],
    ["in a quote", "> citação ^q1", [["blockquote", "citação"]]],
    ["a caret inside the text stays", "x ^2 e mais", [["p", "x ^2 e mais"]]],
    ["a caret joined to a word stays", "x^2", [["p", "x^2"]]],
    ["in code it stays", "`valor ^a`", [["p", "valor ^a"]]],
    ["a footnote reference stays as written", "texto[^1]\n\n[^1]: a nota", [["p", "texto[^1]"], ["p", "[^1]: a nota"]]],
    ["math stays as written", "$$x^2$$ e $y_1$", [["p", "$$x^2$$ e $y_1$"]]],
  ])("%s", (_, text, expected) => {
    expect(shape(text)).toEqual(expected);
  });

  it.each<[string, string, string, string[]]>([
    ["a folded callout with a title", "> [!tip]- Título\n> O corpo.", "tip", ["Título", "O corpo."]],
    ["an open one", "> [!warning]+ Cuidado\n> Texto", "warning", ["Cuidado", "Texto"]],
    ["no title: its kind", "> [!NOTE]\n> texto aqui", "note", ["Note", "texto aqui"]],
    ["a title alone", "> [!info] Só título", "info", ["Só título"]],
    ["a title keeps its formatting, the body its blocks", "> [!tip] **Forte**\n> - um\n> - dois", "tip", ["Forte", "umdois"]],
  ])("%s", (_, text, kind, parts) => {
    const quote = column(text).children[0] as HTMLElement;
    expect(quote.tagName).toBe("BLOCKQUOTE");
    expect(quote.dataset.callout).toBe(kind);
    expect([...quote.children].map((c) => c.textContent)).toEqual(parts);
    expect(quote.textContent).not.toContain("[!");
  });

  it("the title's formatting is kept", () => {
    expect(column("> [!tip] **Forte**\n> corpo").querySelector("blockquote > div > strong")?.textContent).toBe("Forte");
  });

  it.each([
    ["a quote that is no callout", "> [não] é aviso"],
    ["a marker later in the quote", "> texto\n> [!tip] não"],
  ])("%s stays a plain quote", (_, text) => {
    const quote = column(text).children[0] as HTMLElement;
    expect(quote.dataset.callout).toBeUndefined();
    expect(quote.children[0].tagName).toBe("P");
  });
});
