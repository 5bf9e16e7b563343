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
  const routes: string[] = [];
  const picked: unknown[][] = [];
  render(
    <ChatPanel
      messages={messages}
      onClose={() => {}}
      onSend={(t) => sent.push(t)}
      onConsent={(...a) => consents.push(a)}
      onOpen={(s) => opened.push(s)}
      onClient={(...a) => picked.push(a)}
      navigate={(to) => routes.push(to)}
    />,
  );
  const input = screen.getByPlaceholderText("Pergunte ou peça: crie, lance, mova…") as HTMLTextAreaElement;
  return { sent, opened, consents, input, routes, picked };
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

  const card: ChatMessage = {
    id: 3,
    kind: "actions",
    question: "tarefa x",
    actions: [{ kind: "task", projectId: null, title: "X", date: "", time: "", tags: [], priority: 0 }],
    ctx: { projects: [], companies: [], today: "2026-01-15", boards: new Map(), call: async () => null },
  };
  const consent: ChatMessage = { id: 4, kind: "consent", question: "q", prep: { sources: [], provider: null, providerError: null } };
  it.each([
    ["a card waiting for confirmation", card, "Confirme ou cancele o cartão acima antes de mandar outra mensagem."],
    ["the consent card", consent, "Responda ao aviso acima (Enviar ou Cancelar) antes de mandar outra mensagem."],
    ["an answer on its way", thinking, "Espere esta resposta terminar para mandar outra mensagem."],
  ] as Array<[string, ChatMessage, string]>)("a text refused while %s says why", (_, waiting, why) => {
    const { sent, input } = mount([waiting]);
    expect(screen.queryByText(why)).toBeNull();
    fireEvent.change(input, { target: { value: "outra coisa" } });
    fireEvent.keyDown(input, { key: "Enter" });
    expect(sent).toEqual([]);
    expect(screen.getByText(why)).toBeTruthy();
  });

  it("the input has the focus as the panel opens", () => {
    const { input } = mount([]);
    expect(document.activeElement).toBe(input);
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

  it("the notice of no AI opens Configurações", () => {
    const { routes } = mount([{ id: 1, kind: "notice", text: "Nenhuma IA configurada.", settings: true }]);
    fireEvent.click(screen.getByRole("button", { name: "Abrir Configurações" }));
    expect(routes).toEqual(["/configuracoes"]);
  });

  it("a client not found: the close names to pick, or the way to the CRM", () => {
    const serra = { id: 21, name: "Café Serra Azul Ltda", scope: "personal" };
    const { picked, routes } = mount([
      { id: 5, kind: "client", question: "q", ctx: {}, missing: { typed: "Café Serra Azul", close: [serra], date: "2026-01-16", time: "" } },
      { id: 6, kind: "client", question: "q2", ctx: {}, missing: { typed: "Joana", close: [], date: "2026-01-16", time: "" } },
    ]);
    expect(screen.getByText('Não achei "Café Serra Azul" entre os clientes do CRM. Era um destes?')).toBeTruthy();
    expect(screen.getByText('Não achei "Joana" entre os clientes do CRM. Confira o nome ou cadastre o cliente em CRM e Funil.')).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Café Serra Azul Ltda" }));
    expect(picked).toEqual([[5, 21]]);
    fireEvent.click(screen.getAllByRole("button", { name: "Abrir o CRM" })[1]);
    expect(routes).toEqual(["/crm"]);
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
