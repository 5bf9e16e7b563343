import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import type { ChatMessage, ChunkHit } from "./chat_logic";
import { ChatPanel, EMPTY_TEXT } from "./ChatPanel";

afterEach(cleanup);

const hit = (n: number): ChunkHit => ({ n, chunk_id: n, path: `p${n}.md`, title: `Título ${n}`, heading: null, text: `t${n}` });

function mount(messages: ChatMessage[]) {
  const sent: string[] = [];
  const opened: ChunkHit[] = [];
  const consents: unknown[][] = [];
  render(
    <ChatPanel
      messages={messages}
      onClose={() => {}}
      onSend={(t) => sent.push(t)}
      onConsent={(...a) => consents.push(a)}
      onOpen={(s) => opened.push(s)}
    />,
  );
  const input = screen.getByPlaceholderText("Pergunte ou peça: crie, lance, mova…") as HTMLTextAreaElement;
  return { sent, opened, consents, input };
}

describe("ChatPanel input", () => {
  const thinking: ChatMessage = { id: 2, kind: "thinking", text: "Pensando…" };
  it.each([
    ["a text is sent trimmed and cleared", [], "  preço?  ", ["preço?"], ""],
    ["blank sends nothing", [], "   ", [], "   "],
    ["nothing while thinking", [thinking], "preço?", [], "preço?"],
  ] as Array<[string, ChatMessage[], string, string[], string]>)("%s", (_, messages, text, want, left) => {
    const { sent, input } = mount(messages);
    fireEvent.change(input, { target: { value: text } });
    fireEvent.keyDown(input, { key: "Enter" });
    expect(sent).toEqual(want);
    expect(input.value).toBe(left);
  });

  it("Shift+Enter keeps writing; the button sends", () => {
    const { sent, input } = mount([]);
    fireEvent.change(input, { target: { value: "um" } });
    fireEvent.keyDown(input, { key: "Enter", shiftKey: true });
    expect(sent).toEqual([]);
    fireEvent.click(screen.getByLabelText("Enviar mensagem"));
    expect(sent).toEqual(["um"]);
  });

  it("an empty conversation shows the invitation", () => {
    mount([]);
    expect(screen.getByText(EMPTY_TEXT)).toBeTruthy();
  });
});

describe("ChatPanel messages", () => {
  it("an answer: citations of sent sources are buttons that open them, the inference is marked", () => {
    const { opened } = mount([
      {
        id: 1,
        kind: "answer",
        text: "Preço é 100 [1], ver [9].\n\nInferência: deve subir.",
        sources: [hit(1)],
        provider: { kind: "local", id: "ollama", model: "llama3.2:3b" },
      },
    ]);
    const cite = screen.getByRole("button", { name: "1" });
    expect(cite.getAttribute("title")).toBe("Título 1");
    fireEvent.click(cite);
    expect(opened.map((s) => s.n)).toEqual([1]);
    expect(screen.queryByRole("button", { name: "9" })).toBeNull();
    expect(screen.getByText("Inferência: deve subir.").closest("p")?.dataset.inference).toBe("true");
    expect(screen.getByText("Fontes")).toBeTruthy();
    expect(screen.getByText("Local · llama3.2:3b")).toBeTruthy();
  });

  it("the consent card hands the choice and the box", () => {
    const { consents } = mount([
      {
        id: 7,
        kind: "consent",
        question: "q",
        prep: { sources: [], provider: { kind: "external", id: "gemini", model: "g" }, providerError: null },
      },
    ]);
    expect(screen.getByText("Para Google Gemini (g): a pergunta e nenhuma nota (nada relevante encontrado).")).toBeTruthy();
    expect(screen.queryByText("Só a pergunta")).toBeNull();
    fireEvent.click(screen.getByLabelText("Não perguntar de novo até fechar o app"));
    fireEvent.click(screen.getByText("Enviar"));
    expect(consents).toEqual([[7, "send", true]]);
  });
});
