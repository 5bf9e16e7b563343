import { describe, expect, it } from "vitest";
import { deferred } from "../testing/fake_bridge";
import type { AiChoice, ChatMessage, ChatPrepared, ChunkHit } from "./chat_logic";
import { type ChatDeps, chat_session_new } from "./session";

const hit = (n: number): ChunkHit => ({ n, chunk_id: 10 + n, path: `p${n}.md`, title: `T${n}`, heading: null, text: `t${n}` });
const LOCAL: AiChoice = { kind: "local", id: "ollama", model: "llama3.2:3b" };
const GROQ: AiChoice = { kind: "external", id: "groq", model: "m" };
const prep = (provider: AiChoice | null, sources = [hit(1), hit(2)], providerError: string | null = null): ChatPrepared => ({
  sources,
  provider,
  providerError,
});

type Reply = unknown | ((args: Record<string, unknown>) => unknown);

/** A session over scripted command answers; a thrown value or an Error refuses the call. */
function session(replies: Record<string, Reply>, more: Partial<ChatDeps> = {}) {
  const calls: Array<{ cmd: string; args: Record<string, unknown> }> = [];
  const routes: string[] = [];
  const s = chat_session_new({
    call: async (cmd, args) => {
      calls.push({ cmd, args });
      const r = replies[cmd];
      const v = typeof r === "function" ? (r as (a: Record<string, unknown>) => unknown)(args) : r;
      if (v instanceof Error) throw v.message;
      return v;
    },
    navigate: (to) => routes.push(to),
    ...more,
  });
  return { s, calls, routes };
}

/** The conversation written compactly, one line per message. */
const lines = (ms: ChatMessage[]) =>
  ms.map((m) => {
    switch (m.kind) {
      case "user":
      case "thinking":
        return `${m.kind}: ${m.text}`;
      case "notice":
        return `notice: ${m.text}${m.sources ? ` [${m.sources.map((x) => x.n).join(",")}]` : ""}`;
      case "answer":
        return `answer: ${m.text} [${m.sources.map((x) => x.n).join(",")}] ${m.provider.kind}`;
      case "consent":
        return `consent: ${m.question} [${m.prep.sources.length}]`;
      case "actions":
        return `actions: ${m.question}`;
      case "client":
        return `client: ${m.missing.typed} [${m.missing.close.map((c) => c.id).join(",")}]`;
    }
  });

describe("sending a question", () => {
  const cases: Array<[string, Record<string, Reply>, string[]]> = [
    [
      "no AI: the back end's reason, with the notes found",
      { chat_prepare: prep(null, [hit(1)], "Nenhuma IA configurada. Escolha um modelo local ou um provedor em Configurações > IA e privacidade.") },
      ["user: preço?", "notice: Nenhuma IA configurada. Escolha um modelo local ou um provedor em Configurações > IA e privacidade. [1]"],
    ],
    ["no AI and no reason", { chat_prepare: prep(null, [], null) }, ["user: preço?", "notice: Nenhuma IA configurada. []"]],
    ["a local AI answers with the sources", { chat_prepare: prep(LOCAL), chat_send: "É 100 [1]." }, ["user: preço?", "answer: É 100 [1]. [1,2] local"]],
    ["preparing fails", { chat_prepare: new Error("banco indisponível") }, ["user: preço?", "notice: banco indisponível"]],
    [
      "answering fails: the message with every source found",
      { chat_prepare: prep(LOCAL), chat_send: new Error("Ollama: erro 500. falhou") },
      ["user: preço?", "notice: Ollama: erro 500. falhou [1,2]"],
    ],
    ["an external AI waits for consent", { chat_prepare: prep(GROQ) }, ["user: preço?", "consent: preço? [2]"]],
  ];
  it.each(cases)("%s", async (_, replies, want) => {
    const { s } = session(replies);
    await s.send("preço?", "ask");
    expect(lines(s.messages())).toEqual(want);
  });

  it("the notice of no AI offers the way to Configurações; other notices do not", async () => {
    const none = session({ chat_prepare: prep(null, []) });
    await none.s.send("preço?", "ask");
    expect(none.s.messages().at(-1)).toMatchObject({ kind: "notice", settings: true });
    const failed = session({ chat_prepare: new Error("banco indisponível") });
    await failed.s.send("preço?", "ask");
    expect(failed.s.messages().at(-1)).not.toHaveProperty("settings");
  });

  it("shows the search, then the local waiting text, while the commands run", async () => {
    const prepared = deferred<ChatPrepared>();
    const sent = deferred<string>();
    const { s, calls } = session({ chat_prepare: () => prepared.promise, chat_send: () => sent.promise });
    const done = s.send("preço?", "auto");
    await Promise.resolve();
    expect(lines(s.messages())).toEqual(["user: preço?", "thinking: Procurando nas suas notas…"]);
    prepared.resolve(prep(LOCAL));
    await new Promise((r) => setTimeout(r));
    expect(lines(s.messages())).toEqual(["user: preço?", "thinking: Pensando no seu computador… (modelos locais podem levar um minuto)"]);
    sent.resolve("ok");
    await done;
    expect(lines(s.messages())).toEqual(["user: preço?", "answer: ok [1,2] local"]);
    expect(calls[1]).toEqual({ cmd: "chat_send", args: { question: "preço?", chunkIds: [11, 12], history: [], consent: true } });
  });

  it("message ids only grow, also past removed ones", async () => {
    const { s } = session({ chat_prepare: prep(LOCAL), chat_send: "a" });
    await s.send("um", "ask");
    await s.send("dois", "ask");
    // user, searching, thinking, answer; twice: the two waiting messages used their ids.
    expect(s.messages().map((m) => m.id)).toEqual([1, 4, 5, 8]);
  });

  it("retry adds no user message", async () => {
    const { s } = session({ chat_prepare: prep(null, []) });
    await s.send("x", "retry");
    expect(lines(s.messages())).toEqual(["notice: Nenhuma IA configurada. []"]);
  });

  it("the seventh question carries exactly the last six pairs", async () => {
    const { s, calls } = session({ chat_prepare: prep(LOCAL), chat_send: (a: Record<string, unknown>) => `r:${a.question}` });
    for (let i = 1; i <= 8; i++) await s.send(`q${i}`, "ask");
    const histories = calls.filter((c) => c.cmd === "chat_send").map((c) => c.args.history as string[][]);
    expect(histories[6]).toEqual([1, 2, 3, 4, 5, 6].map((i) => [`q${i}`, `r:q${i}`]));
    expect(histories[7]).toEqual([2, 3, 4, 5, 6, 7].map((i) => [`q${i}`, `r:q${i}`]));
  });

  it("a failed answer adds nothing to the history", async () => {
    let fail = true;
    const { s, calls } = session({ chat_prepare: prep(LOCAL), chat_send: () => (fail ? new Error("x") : "ok") });
    await s.send("q1", "ask");
    fail = false;
    await s.send("q2", "ask");
    expect(calls.filter((c) => c.cmd === "chat_send").map((c) => c.args.history)).toEqual([[], []]);
  });
});

describe("the consent card", () => {
  const card = (s: ReturnType<typeof session>["s"]) => s.messages().find((m) => m.kind === "consent")!.id;

  it.each([
    ["send: the sources go", "send", [11, 12], ["user: q", "answer: ok [1,2] external"]],
    ["only the question: no sources", "question", [], ["user: q", "answer: ok [] external"]],
  ] as const)("%s", async (_, choice, ids, want) => {
    const { s, calls } = session({ chat_prepare: prep(GROQ), chat_send: "ok" });
    await s.send("q", "ask");
    await s.consent(card(s), choice, false);
    expect(lines(s.messages())).toEqual(want);
    expect(calls[1].args).toEqual({ question: "q", chunkIds: ids, history: [], consent: true });
  });

  it("cancel sends nothing and says so, with the sources", async () => {
    const { s, calls } = session({ chat_prepare: prep(GROQ) });
    await s.send("q", "ask");
    await s.consent(card(s), "cancel", true);
    expect(lines(s.messages())).toEqual(["user: q", "notice: Envio cancelado. Nada saiu do computador. [1,2]"]);
    expect(calls.map((c) => c.cmd)).toEqual(["chat_prepare"]);
    // A ticked box on cancel remembers nothing.
    await s.send("q2", "ask");
    expect(s.messages().at(-1)?.kind).toBe("consent");
  });

  it("sending with the box ticked skips the card afterwards", async () => {
    const { s } = session({ chat_prepare: prep(GROQ), chat_send: "ok" });
    await s.send("q1", "ask");
    await s.consent(card(s), "send", true);
    await s.send("q2", "ask");
    expect(lines(s.messages()).slice(2)).toEqual(["user: q2", "answer: ok [1,2] external"]);
  });

  it("without the box the card comes back", async () => {
    const { s } = session({ chat_prepare: prep(GROQ), chat_send: "ok" });
    await s.send("q1", "ask");
    await s.consent(card(s), "send", false);
    await s.send("q2", "ask");
    expect(s.messages().at(-1)?.kind).toBe("consent");
  });

  it("an answer for a card already gone does nothing", async () => {
    const { s, calls } = session({ chat_prepare: prep(GROQ), chat_send: "ok" });
    await s.send("q", "ask");
    const id = card(s);
    await s.consent(id, "send", false);
    await s.consent(id, "send", false);
    expect(calls.filter((c) => c.cmd === "chat_send")).toHaveLength(1);
  });
});

describe("orders and opening", () => {
  it("in mode auto, orders read from the text stop before the question", async () => {
    const { s, calls } = session({}, { orders: async () => ({ actions: [{ kind: "tx" }], ctx: {} }) });
    await s.send("despesa 110 Figma", "auto");
    expect(lines(s.messages())).toEqual(["user: despesa 110 Figma", "actions: despesa 110 Figma"]);
    expect(calls).toEqual([]);
  });

  it.each([
    ["ask never reads orders", "ask", async () => ({ actions: [1], ctx: null })],
    ["nothing understood", "auto", async () => ({ actions: [], ctx: null })],
    ["a failing reader", "auto", async () => Promise.reject(new Error("x"))],
  ] as const)("%s: it is a question", async (_, mode, orders) => {
    const { s, calls } = session({ chat_prepare: prep(null, []) }, { orders });
    await s.send("x", mode);
    expect(calls.map((c) => c.cmd)).toEqual(["chat_prepare"]);
  });

  it("a follow-up for a client the CRM lacks says so, and a close name becomes the order's card", async () => {
    const serra = { id: 21, name: "Café Serra Azul Ltda", scope: "personal" };
    const missing = { typed: "Café Serra Azul", close: [serra], date: "2026-01-16", time: "09:00" };
    const ctx = { companies: [serra] };
    const { s, calls } = session({}, { orders: async () => ({ actions: [], ctx, missing }) });
    await s.send("follow-up Café Serra Azul amanhã 9h", "auto");
    expect(lines(s.messages())).toEqual(["user: follow-up Café Serra Azul amanhã 9h", "client: Café Serra Azul [21]"]);
    expect(calls).toEqual([]);
    const card = s.messages()[1];
    s.client(card.id, 21);
    expect(lines(s.messages())).toEqual(["user: follow-up Café Serra Azul amanhã 9h", "actions: follow-up Café Serra Azul amanhã 9h"]);
    const actions = s.messages()[1];
    expect(actions.kind === "actions" && actions.actions).toEqual([
      { kind: "followup", companyId: 21, title: "Falar com Café Serra Azul Ltda", date: "2026-01-16", time: "09:00" },
    ]);
    expect(actions.kind === "actions" && actions.ctx).toBe(ctx);
  });

  it("opening a source goes to its note", () => {
    const { s, routes } = session({});
    s.open({ ...hit(1), path: "pasta/preço.md" });
    expect(routes).toEqual(["/cerebro?nota=pasta%2Fpre%C3%A7o.md"]);
  });
});

describe("outcomes of an actions card", () => {
  const orders = async () => ({ actions: [{ kind: "task" }], ctx: {} });
  it.each([
    ["done shows the summary and where it is", { kind: "done", text: "Feito: Tarefa: X." }, ['notice: Feito: Tarefa: X. Está em "Feito pelo Chat", com Desfazer.']],
    ["cancel writes nothing", { kind: "cancel" }, ["notice: Cancelado. Nada foi gravado."]],
  ] as const)("%s", async (_, outcome, want) => {
    const { s, calls } = session({}, { orders });
    await s.send("tarefa x", "auto");
    const card = s.messages().find((m) => m.kind === "actions");
    await s.actions(card!.id, outcome);
    expect(lines(s.messages())).toEqual(["user: tarefa x", ...want]);
    expect(calls).toEqual([]);
  });

  it("asking instead sends the same text as a question without a second bubble", async () => {
    const { s, calls } = session({ chat_prepare: prep(null, []) }, { orders });
    await s.send("tarefa x", "auto");
    await s.actions(s.messages()[1].id, { kind: "ask" });
    expect(calls.map((c) => c.cmd)).toEqual(["chat_prepare"]);
    expect(s.messages().filter((m) => m.kind === "user")).toHaveLength(1);
    expect(s.messages().some((m) => m.kind === "actions")).toBe(false);
  });
});
