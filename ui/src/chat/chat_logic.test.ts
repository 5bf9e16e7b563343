import { describe, expect, it } from "vitest";
import {
  type AnswerParagraph,
  type ChatMessage,
  type ChatPrepared,
  type ChunkHit,
  type HistoryPair,
  answer_paragraphs,
  consent_needed,
  consent_texts,
  history_push,
  no_provider_text,
  provider_name,
  send_text,
  source_label,
  source_place,
  source_route,
  thinking_text,
} from "./chat_logic";

const hit = (n: number, over: Partial<ChunkHit> = {}): ChunkHit => ({
  n,
  chunk_id: 100 + n,
  path: `notas/n${n}.md`,
  title: `Nota ${n}`,
  heading: null,
  text: `texto ${n}`,
  ...over,
});

/** A paragraph written compactly: text pieces as they are, citations as "<n>". */
const compact = (ps: AnswerParagraph[]) =>
  ps.map((p) => (p.inference ? "~" : "") + p.pieces.map((x) => (x.kind === "text" ? x.text : `<${x.source.n}>`)).join("|"));

describe("answer_paragraphs", () => {
  const sources = [hit(1), hit(2)];
  const cases: Array<[string, string, string[]]> = [
    ["a cited source becomes a citation", "Preço é 100 [1].", ["Preço é 100 |<1>|."]],
    ["a number without a source stays text", "Ver [9] e [2]", ["Ver [9] e |<2>"]],
    ["paragraphs split at runs of line feeds, empty ones dropped", "um\n\n\ndois\n  \ntrês", ["um", "dois", "três"]],
    ["bold marks are removed from the text", "**Preço**: 100 [1]**", ["Preço: 100 |<1>"]],
    ["adjacent citations", "[1][2]", ["<1>|<2>"]],
    ["only a citation", "[2]", ["<2>"]],
    ["inference with the accent", "Inferência: deve subir.", ["~Inferência: deve subir."]],
    ["inference without the accent, any case, after spaces and bold", "  **INFERENCIA** talvez [1]", ["~  INFERENCIA talvez |<1>"]],
    ["lower-case inference", "inferência: x", ["~inferência: x"]],
    ["the word later in the paragraph is no inference", "Uma inferência: x", ["Uma inferência: x"]],
    ["a single star before the word is no inference", "*Inferência: x", ["*Inferência: x"]],
    ["brackets with other content stay text", "[a] [1x] [ 1]", ["[a] [1x] [ 1]"]],
    ["empty answer", "", []],
  ];
  it.each(cases)("%s", (_, text, want) => {
    expect(compact(answer_paragraphs(text, sources))).toEqual(want);
  });

  it("a citation carries its source, for the title and the opening", () => {
    const [p] = answer_paragraphs("x [2]", sources);
    expect(p.pieces[1]).toEqual({ kind: "cite", source: sources[1] });
  });

  it("with no sources sent every number stays text", () => {
    expect(compact(answer_paragraphs("a [1] b", []))).toEqual(["a [1] b"]);
  });
});

describe("history_push", () => {
  it("keeps the last six pairs, oldest first", () => {
    let h: HistoryPair[] = [];
    for (let i = 1; i <= 8; i++) h = history_push(h, `p${i}`, `r${i}`);
    expect(h).toEqual([3, 4, 5, 6, 7, 8].map((i) => [`p${i}`, `r${i}`]));
  });
  it("leaves the given history unchanged", () => {
    const h: HistoryPair[] = [["a", "b"]];
    expect(history_push(h, "c", "d")).toEqual([["a", "b"], ["c", "d"]]);
    expect(h).toEqual([["a", "b"]]);
  });
});

describe("send_text", () => {
  const user: ChatMessage = { id: 1, kind: "user", text: "oi" };
  const prep: ChatPrepared = { sources: [], provider: null, providerError: null };
  const cases: Array<[string, string, ChatMessage[], string | null]> = [
    ["trimmed text", "  preço?  ", [user], "preço?"],
    ["blank", "   \n ", [], null],
    ["while thinking", "x", [user, { id: 2, kind: "thinking", text: "…" }], null],
    ["while a consent card waits", "x", [{ id: 2, kind: "consent", question: "q", prep }], null],
    ["while an actions card waits", "x", [{ id: 2, kind: "actions", question: "q", actions: [], ctx: null }], null],
    ["after a notice and an answer", "x", [{ id: 2, kind: "notice", text: "n" }], "x"],
  ];
  it.each(cases)("%s", (_, input, messages, want) => {
    expect(send_text(input, messages)).toBe(want);
  });
});

describe("consent", () => {
  const local = { kind: "local", id: "ollama", model: "llama3.2:3b" } as const;
  const external = { kind: "external", id: "groq", model: "llama-3.3-70b-versatile" } as const;

  it.each([
    ["local, not remembered", local, false, false],
    ["external, not remembered", external, false, true],
    ["external, remembered", external, true, false],
  ] as const)("card needed: %s", (_, provider, remembered, want) => {
    expect(consent_needed(provider, remembered)).toBe(want);
  });

  it.each([
    ["groq", "Groq"],
    ["gemini", "Google Gemini"],
    ["openrouter", "OpenRouter"],
    ["custom", "Outro (compatível com OpenAI)"],
    ["outro", "outro"],
    ["Groq", "Groq"],
    ["toString", "toString"],
  ])("provider %s is shown as %s", (id, want) => {
    expect(provider_name(id)).toBe(want);
  });

  it("two sources: the count and the question-only choice", () => {
    expect(consent_texts({ sources: [hit(1), hit(2)], provider: external, providerError: null })).toEqual({
      to: "Para Groq (llama-3.3-70b-versatile): a pergunta e ",
      what: "2 trecho(s) destas notas:",
      questionOnly: true,
    });
  });

  it("no sources: nothing relevant, and no question-only choice", () => {
    expect(consent_texts({ sources: [], provider: { kind: "external", id: "custom", model: "m" }, providerError: null })).toEqual({
      to: "Para Outro (compatível com OpenAI) (m): a pergunta e ",
      what: "nenhuma nota (nada relevante encontrado).",
      questionOnly: false,
    });
  });

  it("waiting texts by the kind of AI", () => {
    expect(thinking_text(local)).toBe("Pensando no seu computador… (modelos locais podem levar um minuto)");
    expect(thinking_text(external)).toBe("Pensando…");
  });

  it("the notice without an AI", () => {
    expect(no_provider_text({ sources: [], provider: null, providerError: "Nenhum modelo local pronto." })).toBe("Nenhum modelo local pronto.");
    expect(no_provider_text({ sources: [], provider: null, providerError: null })).toBe("Nenhuma IA configurada.");
  });
});

describe("sources", () => {
  it.each([
    ["no heading", hit(1), "notas/n1.md", "Nota 1"],
    ["a heading", hit(1, { heading: "Preço" }), "notas/n1.md › Preço", "Nota 1 · Preço"],
    ["a heading equal to the title", hit(1, { heading: "Nota 1" }), "notas/n1.md › Nota 1", "Nota 1"],
  ])("%s", (_, s, place, label) => {
    expect(source_place(s)).toBe(place);
    expect(source_label(s)).toBe(label);
  });

  it.each([
    ["notas/preço.md", "/cerebro?nota=notas%2Fpre%C3%A7o.md"],
    ["a b&c=d#e?.md", "/cerebro?nota=a%20b%26c%3Dd%23e%3F.md"],
  ])("opening %s goes to %s", (path, route) => {
    expect(source_route(path)).toBe(route);
  });
});
