// Browser tests of the chat panel against the real back end in test mode, with a notes folder, a
// fake local AI server and a fake external provider over HTTPS.
//
// With CHAT_SHOTS=<folder> it also writes screenshots (1440×900, both themes).
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { local_ai_start, provider_start } from "./fake_ai.mjs";
import { browser_start, call, door_start, eventually, invoke, shot_taker, tab_opener, workspace_new, workspace_past_first_run } from "./page.mjs";

let browser;
let tab;
let ws;
let door;
let local;
let provider;
const shot = shot_taker("CHAT_SHOTS");

const NOTES = {
  "Projetos/Site.md": "# Site da Padaria\n\nO orçamento do site ficou em 4800 reais, com o preço dividido em três parcelas.\n",
  "Reunioes/Kickoff.md": "# Kickoff\n\nNa reunião decidimos que o preço inclui a hospedagem do primeiro ano.\n",
  "Receitas/Bolo.md": "# Bolo de fubá\n\nTrês ovos, farinha e leite.\n",
};

before(async () => {
  browser = await browser_start();
  tab = tab_opener(browser);
  ws = workspace_new({ testMode: true });
  local = await local_ai_start(["llama3.2:3b"]);
  provider = await provider_start();
  const notes = path.join(ws.data, "..", "notas");
  for (const [name, text] of Object.entries(NOTES)) {
    fs.mkdirSync(path.dirname(path.join(notes, name)), { recursive: true });
    fs.writeFileSync(path.join(notes, name), text);
  }
  workspace_past_first_run(ws);
  call(ws, "setting_set", { key: "vault.path", value: notes });
  call(ws, "brain_index");
  door = await door_start(ws, {
    testMode: true,
    env: {
      QUORVELLE_TEST_OLLAMA_URL: local.url,
      QUORVELLE_TEST_EXTERNAL_BASE: provider.base,
      QUORVELLE_TEST_EXTERNAL_CA_FILE: provider.ca,
    },
  });
});

after(async () => {
  await door?.stop();
  await browser?.close();
  await local?.stop();
  await provider?.stop();
  ws?.remove();
});

const panel = (page) => page.getByRole("region", { name: "Quorvelle Chat" });
const input = (page) => page.getByPlaceholder("Pergunte ou peça: crie, lance, mova…");
const log = (page) => page.getByRole("log", { name: "Conversa" });

/** A tab with the frame shown and the chat open, the AI settings as given. */
async function chat_tab(settings, theme = "light") {
  const t = await tab(door, "/", theme);
  await t.page.getByLabel("Abrir Quorvelle Chat (Ctrl+J)").waitFor();
  for (const [key, value] of Object.entries(settings)) await invoke(t.page, "setting_set", { key, value });
  await t.page.getByLabel("Abrir Quorvelle Chat (Ctrl+J)").click();
  await panel(t.page).waitFor();
  return t;
}

async function ask(page, text) {
  await input(page).fill(text);
  await input(page).press("Enter");
}

/** The arguments of every chat_send the page sends, in order. */
function sends_of(page) {
  const sent = [];
  page.on("request", (req) => {
    if (req.method() !== "POST" || !req.url().endsWith("/invoke")) return;
    const body = JSON.parse(req.postData() || "{}");
    if (body.cmd === "chat_send" || body.cmd === "chat_prepare") sent.push({ cmd: body.cmd, ...body.args });
  });
  return sent;
}

const LOCAL = { "ai.mode": "auto", "ai.localModel": "llama3.2:3b" };
const NONE = { "ai.mode": "auto", "ai.localModel": "" };
const EXTERNAL = { "ai.mode": "external", "ai.provider": "groq", "ai.externalModel": "" };

describe("the chat panel", () => {
  test("with no AI configured, the notice names the way and lists the notes found", async () => {
    const t = await chat_tab(NONE);
    try {
      await shot(t.page, "chat-empty-light");
      await ask(t.page, "preço site");
      const notice = log(t.page).locator('[data-kind="notice"]');
      await notice.waitFor();
      assert.match(
        await notice.innerText(),
        /^Nenhuma IA configurada\. Escolha um modelo local ou um provedor em Configurações > IA e privacidade\./,
      );
      assert.match(await notice.innerText(), /NOTAS QUE ENCONTREI/i);
      assert.match(await notice.innerText(), /Site da Padaria/);
      await shot(t.page, "chat-notice-light");
      assert.deepEqual(t.errors, []);
    } finally {
      await t.close();
    }
  });

  for (const theme of ["light", "dark"]) {
    test(`a local answer cites its sources and opens them (${theme})`, async () => {
      const t = await chat_tab(LOCAL, theme);
      try {
        local.reply("O site custa 4800 reais **em três parcelas** [1]. Ver também [9].\n\nInferência: a hospedagem deve vir junto [2].", 1500);
        await ask(t.page, "preço");
        await t.page.getByText("Pensando no seu computador… (modelos locais podem levar um minuto)").waitFor();
        const answer = log(t.page).locator('[data-kind="answer"]');
        await answer.waitFor({ timeout: 15_000 });
        assert.match(await answer.innerText(), /FONTES/i);
        assert.match(await answer.innerText(), /Local · llama3\.2:3b/);
        assert.equal(await answer.getByRole("button", { name: "9", exact: true }).count(), 0);
        assert.match(await answer.innerText(), /Ver também \[9\]/);
        assert.doesNotMatch(await answer.innerText(), /\*\*/);
        const inference = answer.locator("p[data-inference]");
        assert.match(await inference.innerText(), /^Inferência: a hospedagem/);
        const style = await inference.evaluate((el) => ({ font: getComputedStyle(el).fontStyle, rule: getComputedStyle(el).borderLeftWidth }));
        assert.deepEqual(style, { font: "italic", rule: "2px" });
        await shot(t.page, `chat-answer-${theme}`);

        const prepared = await invoke(t.page, "chat_prepare", { question: "preço" });
        const cite = answer.getByRole("button", { name: "1", exact: true });
        assert.equal(await cite.getAttribute("title"), prepared.sources[0].title);
        await cite.click();
        await eventually(async () => t.page.url().includes("#/cerebro?nota="));
        const url = new URL(t.page.url());
        assert.equal(url.hash, `#/cerebro?nota=${encodeURIComponent(prepared.sources[0].path)}`);
        // The frame stays: the conversation is still there on the new screen.
        assert.equal(await log(t.page).locator('[data-kind="answer"]').count(), 1);
        assert.deepEqual(t.errors, []);
      } finally {
        await t.close();
      }
    });
  }

  test("a failing local server gives its message and the next question is answered", async () => {
    const t = await chat_tab(LOCAL);
    try {
      local.fail(500, "o modelo caiu");
      await ask(t.page, "preço");
      const notice = log(t.page).locator('[data-kind="notice"]');
      await notice.waitFor({ timeout: 15_000 });
      assert.match(await notice.innerText(), /^Ollama: erro 500\. o modelo caiu/);
      local.reply("Custa 4800 [1].");
      await ask(t.page, "e o preço?");
      await log(t.page).locator('[data-kind="answer"]').waitFor({ timeout: 15_000 });
      assert.match(await log(t.page).locator('[data-kind="answer"]').innerText(), /Custa 4800/);
    } finally {
      await t.close();
    }
  });

  test("the eighth question carries only the last six exchanges", async () => {
    const t = await chat_tab(LOCAL);
    const sent = sends_of(t.page);
    try {
      for (let i = 1; i <= 8; i++) {
        local.reply(`resposta ${i}`);
        await ask(t.page, `pergunta ${i} sobre o preço`);
        await eventually(async () => (await log(t.page).locator('[data-kind="answer"]').count()) === i, 15_000);
      }
      // The list follows the conversation to its end.
      const at_end = () => log(t.page).evaluate((el) => el.scrollTop + el.clientHeight >= el.scrollHeight - 2);
      await eventually(at_end);
      assert.equal(await at_end(), true);
      await shot(t.page, "chat-long-light");
      const sends = sent.filter((s) => s.cmd === "chat_send");
      assert.equal(sends.length, 8);
      const pairs = (from, to) => Array.from({ length: to - from + 1 }, (_, k) => [`pergunta ${from + k} sobre o preço`, `resposta ${from + k}`]);
      assert.deepEqual(sends[6].history, pairs(1, 6));
      assert.deepEqual(sends[7].history, pairs(2, 7));
      assert.equal(sends[7].consent, true);
    } finally {
      await t.close();
    }
  });

  test("Enter on a blank input, or while the chat thinks, sends nothing", async () => {
    const t = await chat_tab(LOCAL);
    const sent = sends_of(t.page);
    try {
      await input(t.page).fill("   ");
      await input(t.page).press("Enter");
      await t.page.waitForTimeout(300);
      assert.equal(await log(t.page).locator("p.self-end").count(), 0);

      local.reply("Custa 4800 [1].", 2500);
      await ask(t.page, "preço");
      await t.page.getByText("Pensando no seu computador…", { exact: false }).waitFor();
      await input(t.page).fill("outra pergunta");
      await input(t.page).press("Enter");
      assert.equal(await input(t.page).inputValue(), "outra pergunta");
      await log(t.page).locator('[data-kind="answer"]').waitFor({ timeout: 15_000 });
      assert.deepEqual(
        sent.map((s) => s.cmd),
        ["chat_prepare", "chat_send"],
      );
    } finally {
      await t.close();
    }
  });

  test("a question asked from another screen opens the panel and is answered; closing keeps it", async () => {
    const t = await tab(door, "/");
    try {
      await t.page.getByLabel("Abrir Quorvelle Chat (Ctrl+J)").waitFor();
      for (const [key, value] of Object.entries(LOCAL)) await invoke(t.page, "setting_set", { key, value });
      assert.equal(await panel(t.page).count(), 0);
      local.reply("O site custa 4800 reais [1].");
      await t.page.evaluate(() =>
        window.dispatchEvent(new CustomEvent("quorvelle:ask", { detail: { text: "despesa 110 Figma", onlyAsk: true } })),
      );
      await panel(t.page).waitFor();
      await log(t.page).locator('[data-kind="answer"]').waitFor({ timeout: 15_000 });
      await panel(t.page).getByLabel("Fechar chat").click();
      assert.equal(await panel(t.page).count(), 0);
      await t.page.keyboard.press("Control+J");
      await panel(t.page).waitFor();
      assert.match(await log(t.page).innerText(), /despesa 110 Figma[\s\S]*O site custa 4800 reais/);
    } finally {
      await t.close();
    }
  });

  for (const theme of ["light", "dark"]) {
    test(`an external provider waits for consent; cancel sends nothing (${theme})`, async () => {
      const t = await chat_tab(EXTERNAL, theme);
      try {
        await invoke(t.page, "ai_key_set", { provider: "groq", key: "gsk-teste-123" });
        const before = provider.requests.length;
        await ask(t.page, "preço");
        const card = log(t.page).getByRole("region", { name: "Isto vai sair do seu computador" });
        await card.waitFor({ timeout: 15_000 });
        const prepared = await invoke(t.page, "chat_prepare", { question: "preço" });
        assert.equal(prepared.sources.length, 2);
        assert.match(await card.innerText(), /Para Groq \(llama-3\.3-70b-versatile\): a pergunta e 2 trecho\(s\) destas notas:/);
        assert.match(await card.innerText(), /Projetos\/Site\.md/);
        assert.equal(await card.getByRole("button", { name: "Só a pergunta" }).count(), 1);
        await shot(t.page, `chat-consent-${theme}`);
        await card.getByRole("button", { name: "Cancelar" }).click();
        assert.equal(await card.count(), 0);
        await t.page.getByText("Envio cancelado. Nada saiu do computador.").waitFor();
        assert.equal(provider.requests.length, before);

        await ask(t.page, "quasar nebulosa");
        await card.waitFor({ timeout: 15_000 });
        assert.match(await card.innerText(), /a pergunta e nenhuma nota \(nada relevante encontrado\)\./);
        assert.deepEqual(await card.getByRole("button").allInnerTexts(), ["Enviar", "Cancelar"]);
        await card.getByRole("button", { name: "Cancelar" }).click();
        assert.equal(provider.requests.length, before);
      } finally {
        await t.close();
      }
    });
  }

  test("ticking the box and sending skips the card for the next question", async () => {
    const t = await chat_tab(EXTERNAL);
    try {
      await invoke(t.page, "ai_key_set", { provider: "groq", key: "gsk-teste-123" });
      const before = provider.requests.length;
      provider.reply("O preço é 4800 [1], com hospedagem [2].");
      await ask(t.page, "preço");
      const card = log(t.page).getByRole("region", { name: "Isto vai sair do seu computador" });
      await card.waitFor({ timeout: 15_000 });
      await card.getByLabel("Não perguntar de novo até fechar o app").check();
      await card.getByRole("button", { name: "Enviar" }).click();
      const answers = log(t.page).locator('[data-kind="answer"]');
      await answers.first().waitFor({ timeout: 15_000 });
      assert.match(await answers.first().innerText(), /Externo · llama-3\.3-70b-versatile/);
      assert.equal(provider.requests.length, before + 1);
      assert.equal(provider.requests.at(-1).authorization, "Bearer gsk-teste-123");
      assert.match(provider.requests.at(-1).body.messages.at(-1).content, /Site da Padaria/);

      provider.reply("Sem parcelas extras.");
      await ask(t.page, "e as parcelas?");
      await eventually(async () => (await answers.count()) === 2, 15_000);
      assert.equal(await card.count(), 0);
      assert.equal(provider.requests.length, before + 2);
    } finally {
      await t.close();
    }
  });
});
