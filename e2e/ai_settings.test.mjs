// Browser tests of the "Conhecimento" and "IA e privacidade" settings cards against the real back
// end in test mode, with a fake local AI server on 127.0.0.1: the folder check, the external
// provider's settings and key (in the keyring wrapper's own keyring), the server off, and a model
// download streamed by the fake.
//
//   node --test e2e/ai_settings.test.mjs     (the executable must embed the built page)
//
// With SETTINGS_SHOTS=<folder> it also writes screenshots of the two cards (1440×900, both themes).
import assert from "node:assert/strict";
import fs from "node:fs";
import http from "node:http";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { local_ai_start } from "./fake_ai.mjs";
import { browser_start, door_start, eventually, invoke, shot_taker, tab_opener, workspace_new, workspace_past_first_run } from "./page.mjs";

let browser;
let open_tab;
const shot = shot_taker("SETTINGS_SHOTS");

before(async () => {
  browser = await browser_start();
  open_tab = tab_opener(browser);
});

after(async () => {
  await browser?.close();
});

const card = (page, name) => page.getByRole("region", { name, exact: true });
const model_row = (page, name) => card(page, "IA e privacidade").getByRole("list", { name: "Modelos para baixar" }).getByRole("listitem", { name, exact: true });

async function tab(door, theme = "light") {
  const t = await open_tab(door, "/configuracoes", theme);
  await t.page.getByRole("heading", { level: 1, name: "Configurações" }).waitFor();
  return t;
}

/** A free loopback port with nothing behind it: the local server is off. */
async function closed_port() {
  const s = http.createServer();
  await new Promise((r) => s.listen(0, "127.0.0.1", r));
  const { port } = s.address();
  await new Promise((r) => s.close(r));
  return port;
}

const GIB = 1024 ** 3;

describe("the AI settings with the local server on", () => {
  let ws;
  let ai;
  let door;
  let t;
  let big;

  before(async () => {
    ws = workspace_new({ testMode: true });
    // A notes folder past the count's cap, kept by an Obsidian vault. Written before the fake and
    // the door start: the writes block this process, which also answers for the fake server.
    big = path.join(ws.data, "cofre");
    fs.mkdirSync(path.join(big, ".obsidian"), { recursive: true });
    for (let i = 0; i < 50_001; i++) fs.writeFileSync(path.join(big, `n${i}.md`), "");
    workspace_past_first_run(ws, "freela");
    ai = await local_ai_start(["llama3.2:3b", { name: "bge-m3:567m", family: "bert", capabilities: ["embedding"] }]);
    door = await door_start(ws, { env: { QUORVELLE_TEST_OLLAMA_URL: ai.url } });
    t = await tab(door);
  });

  after(async () => {
    await t?.close();
    await door?.stop();
    await ai?.stop();
    ws?.remove();
  });

  test("the notes folder: the check, typing, unsaved changes and an empty save", async () => {
    const { page, writes } = t;
    const c = card(page, "Conhecimento");
    await c.getByText("Não definido").waitFor();
    const field = c.getByLabel("Pasta da base de conhecimento");
    assert.equal(await field.getAttribute("placeholder"), "/home/voce/Documentos/notas");

    await field.fill(big);
    await c.getByRole("button", { name: "Verificar" }).click();
    await c.getByText("Mais de 50.000 notas .md · veio do Obsidian", { exact: true }).waitFor({ timeout: 30_000 });
    await c.scrollIntoViewIfNeeded();
    await shot(page, "settings-knowledge-light");
    await field.press("End");
    await field.press("Backspace");
    assert.equal(await c.getByText("Mais de 50.000 notas .md · veio do Obsidian").count(), 0);
    await c.getByRole("button", { name: "Verificar" }).click();
    await c.getByText("Pasta não encontrada.", { exact: true }).waitFor();

    await field.fill(`  ${big}  `);
    await c.getByRole("button", { name: "Salvar" }).click();
    await c.getByText("Definido", { exact: true }).waitFor();
    assert.deepEqual(writes.at(-1), { key: "vault.path", value: big });
    assert.equal((await invoke(page, "settings_all"))["vault.path"], big);

    await field.fill(path.join(ws.data, "outra"));
    await c.getByText("Alteração não salva.", { exact: true }).waitFor();
    await field.fill("");
    await c.getByRole("button", { name: "Salvar" }).click();
    await c.getByText("Não definido", { exact: true }).waitFor();
    assert.equal((await invoke(page, "settings_all"))["vault.path"], "");
    assert.equal(await c.getByText("Alteração não salva.").count(), 0);

    // The box follows the stored value, so it turns only once the write is in.
    const sensitive = c.getByRole("checkbox", { name: /Incluir pastas sensíveis/ });
    await sensitive.click();
    await eventually(() => sensitive.isChecked());
    assert.equal(await sensitive.isChecked(), true);
    await eventually(async () => (await invoke(page, "settings_all"))["vault.sensitive"] === true);
    assert.equal((await invoke(page, "settings_all"))["vault.sensitive"], true);
  });

  test("the server and its models: badge, chat model choice, rows by memory and the footer", async () => {
    const { page } = t;
    const c = card(page, "IA e privacidade");
    await c.getByText("Ollama ligado", { exact: true }).waitFor();
    // bge-m3 under another tag counts for the search but not as the catalogue's row.
    await c.getByText("0 de 0 trechos com vetor (bge-m3, local).", { exact: true }).waitFor();
    assert.equal(await c.getByRole("button", { name: "Gerar agora" }).count(), 0);
    const local = c.getByRole("combobox", { name: "Modelo local (Ollama)" });
    assert.deepEqual(await local.locator("option").allTextContents(), ["Escolha um modelo", "llama3.2:3b"]);
    await local.selectOption("llama3.2:3b");
    await eventually(async () => (await invoke(page, "settings_all"))["ai.localModel"] === "llama3.2:3b");
    assert.equal((await invoke(page, "settings_all"))["ai.localModel"], "llama3.2:3b");

    const memory = await invoke(page, "ai_ram");
    const rows = c.getByRole("list", { name: "Modelos para baixar" }).getByRole("listitem");
    await eventually(async () => (await rows.count()) === (memory >= 16 ? 7 : 4));
    assert.equal(await rows.count(), memory >= 16 ? 7 : 4);
    if (memory > 0) await c.getByText(`· este computador tem ${memory} GB de memória`).waitFor();
    await model_row(page, "Llama 3.2 3B").getByText("instalado").waitFor();
    assert.equal(await model_row(page, "bge-m3").getByRole("button", { name: "Baixar" }).isEnabled(), true);
    await c.getByText("Nomes e tamanhos do catálogo do Ollama (7 modelos; os maiores só aparecem com 16 GB ou mais).").waitFor();
    await shot(page, "settings-ai-light");
  });

  test("a download moves the bar with the core's progress, then the row reads instalado", async () => {
    const { page } = t;
    const c = card(page, "IA e privacidade");
    const total = Math.round(1.2 * GIB);
    const layer = (completed) => ({ status: "pulling bge", digest: "sha256:bge", total, completed });
    // The core reports at most every 250 ms, so the fake waits longer between lines.
    ai.pull([{ status: "pulling manifest" }, layer(0), { wait: 400 }, layer(Math.round(total / 2)), { wait: 400 }, layer(Math.round(total / 2)), "hold", layer(total)], {
      install: "bge-m3:latest",
    });
    const row = model_row(page, "bge-m3");
    await row.getByRole("button", { name: "Baixar" }).click();
    await row.getByText("0,6 de 1,2 GB", { exact: true }).waitFor({ timeout: 15_000 });
    assert.equal(await row.getByRole("button", { name: "Baixando…" }).isDisabled(), true);
    assert.equal(await model_row(page, "Qwen3.5 4B").getByRole("button", { name: "Baixar" }).isDisabled(), true);
    assert.equal(await row.getByRole("progressbar").getAttribute("aria-valuenow"), "50");
    await shot(page, "settings-ai-download-light");
    ai.release();
    await row.getByText("instalado").waitFor({ timeout: 15_000 });
    assert.equal(await row.getByRole("progressbar").count(), 0);
    const pulls = ai.requests.filter((r) => r.path === "/api/pull");
    assert.deepEqual(pulls.at(-1).body, { model: "bge-m3", stream: true });
    assert.ok((await invoke(page, "ai_status")).models.some((m) => m.name === "bge-m3:latest"));
  });

  test("a stream that stops early names the model under the list and frees the button", async () => {
    const { page } = t;
    const c = card(page, "IA e privacidade");
    ai.pull([{ status: "pulling manifest" }, { status: "pulling phi", digest: "sha256:phi", total: 2 * GIB, completed: GIB }], { end: "cut" });
    const row = model_row(page, "Phi-4-mini (3,8B)");
    await row.getByRole("button", { name: "Baixar" }).click();
    await c.getByText("phi4-mini: o download não terminou", { exact: true }).waitFor({ timeout: 15_000 });
    assert.equal(await row.getByRole("button", { name: "Baixar" }).isEnabled(), true);
  });

  test("providers: Gemini fills its model and warns; Outro keeps the model and asks for the address", async () => {
    const { page, writes } = t;
    const c = card(page, "IA e privacidade");
    const provider = c.getByRole("combobox", { name: "Provedor externo" });
    assert.equal(await provider.inputValue(), "groq");
    assert.equal(await c.getByText(/Atenção: a política deste provedor/).count(), 0);
    const before = writes.length;
    await provider.selectOption({ label: "Google Gemini" });
    await c.getByText(/^Atenção: a política deste provedor permite registrar/).waitFor();
    await eventually(async () => (await invoke(page, "settings_all"))["ai.externalModel"] === "gemini-2.0-flash");
    const stored = await invoke(page, "settings_all");
    assert.equal(stored["ai.provider"], "gemini");
    assert.equal(stored["ai.externalModel"], "gemini-2.0-flash");
    assert.deepEqual(
      writes.slice(before).map((w) => w.key).sort(),
      ["ai.externalModel", "ai.provider"],
    );
    await c.getByText("Sugestão; confira o nome atual no site do provedor. Chave em aistudio.google.com/app/apikey.").waitFor();

    await provider.selectOption({ label: "Outro (compatível com OpenAI)" });
    const base = c.getByRole("textbox", { name: "Endereço da API (https)" });
    await base.waitFor();
    await base.fill("https://api.exemplo.com.br/v1");
    await eventually(async () => (await invoke(page, "settings_all"))["ai.externalBase"] === "https://api.exemplo.com.br/v1");
    const after_custom = await invoke(page, "settings_all");
    assert.equal(after_custom["ai.provider"], "custom");
    assert.equal(after_custom["ai.externalModel"], "gemini-2.0-flash");
    assert.equal(after_custom["ai.externalBase"], "https://api.exemplo.com.br/v1");
    assert.equal(await c.getByRole("textbox", { name: "Modelo" }).inputValue(), "gemini-2.0-flash");
    await provider.selectOption("groq");
    await eventually(async () => (await invoke(page, "settings_all"))["ai.provider"] === "groq");
  });

  test("the key: an empty one is refused, a stored one is told and removable, and mode local keeps it", async () => {
    const { page } = t;
    const c = card(page, "IA e privacidade");
    await c.getByRole("button", { name: "Guardar chave" }).click();
    await c.getByText("chave vazia ou longa demais", { exact: true }).waitFor();

    const key = c.getByLabel("Chave da API");
    await key.fill("gsk_teste_segredo");
    await c.getByRole("button", { name: "Guardar chave" }).click();
    await c.getByText("Chave guardada no chaveiro do sistema.", { exact: true }).waitFor();
    await c.getByText("Chave guardada no chaveiro do sistema. Ela nunca fica no banco do Quorvelle nem aparece de novo na tela.").waitFor();
    assert.equal(await key.inputValue(), "");
    assert.equal(await key.getAttribute("placeholder"), "Chave guardada (digite para trocar)");
    assert.equal(await c.getByRole("button", { name: "Remover" }).isVisible(), true);
    assert.equal((await invoke(page, "ai_status")).keys.groq, true);
    await c.getByText("Chave guardada no chaveiro do sistema.", { exact: true }).scrollIntoViewIfNeeded();
    await shot(page, "settings-ai-key-light");

    await c.getByRole("combobox", { name: "Quem responde no chat" }).selectOption("local");
    await c.getByRole("combobox", { name: "Provedor externo" }).waitFor({ state: "detached" });
    assert.equal(await c.getByLabel("Chave da API").count(), 0);
    assert.equal((await invoke(page, "ai_status")).keys.groq, true);

    await c.getByRole("combobox", { name: "Quem responde no chat" }).selectOption("external");
    await c.getByRole("combobox", { name: "Provedor externo" }).waitFor();
    assert.equal(await c.getByText("Modelos para baixar").count(), 0);
    await c.getByRole("button", { name: "Remover" }).click();
    await c.getByText("Sem chave, o provedor externo não é usado.").waitFor();
    assert.equal((await invoke(page, "ai_status")).keys.groq, false);
    await c.getByRole("combobox", { name: "Quem responde no chat" }).selectOption("auto");
    assert.deepEqual(t.errors, []);
  });

  test("the dark theme", async () => {
    const d = await tab(door, "dark");
    try {
      const c = card(d.page, "IA e privacidade");
      await c.getByText("Ollama ligado").waitFor();
      await c.scrollIntoViewIfNeeded();
      await shot(d.page, "settings-ai-dark");
      await card(d.page, "Conhecimento").scrollIntoViewIfNeeded();
      await shot(d.page, "settings-knowledge-dark");
      assert.deepEqual(d.errors, []);
    } finally {
      await d.close();
    }
  });
});

describe("the AI settings with the local server off", () => {
  let ws;
  let door;
  let t;

  before(async () => {
    ws = workspace_new({ testMode: true });
    workspace_past_first_run(ws, "freela");
    door = await door_start(ws, { env: { QUORVELLE_TEST_OLLAMA_URL: `http://127.0.0.1:${await closed_port()}` } });
    t = await tab(door);
  });

  after(async () => {
    await t?.close();
    await door?.stop();
    ws?.remove();
  });

  test("the badge, the hints and every Baixar disabled", async () => {
    const { page } = t;
    const c = card(page, "IA e privacidade");
    await c.getByText("Para buscar por significado, abra o Ollama (a IA local) e baixe nele o modelo de busca bge-m3.").waitFor({ timeout: 15_000 });
    assert.equal(await c.getByText("Ollama desligado", { exact: true }).isVisible(), true);
    await c.getByText("Nenhum modelo de conversa instalado. Para 8 GB de memória, baixe um modelo de 3B em “Modelos para baixar”, logo abaixo.").waitFor();
    assert.equal(await c.getByText(/ollama pull|não foi possível conectar|127\.0\.0\.1/).count(), 0);
    await c.getByText(/não está rodando\. Abra o Ollama ou instale-o pela página de download do Ollama/).waitFor();
    const downloads = c.getByRole("button", { name: "Baixar" });
    assert.ok((await downloads.count()) >= 4);
    for (const b of await downloads.all()) assert.equal(await b.isDisabled(), true);
    const asked = (await invoke(page, "ai_status")).ollama;
    assert.equal(asked, false);
    await c.getByRole("button", { name: "Verificar de novo" }).click();
    await c.getByText("Ollama desligado", { exact: true }).waitFor();
    await c.scrollIntoViewIfNeeded();
    await shot(page, "settings-ai-off-light");
    assert.deepEqual(t.errors, []);
  });
});
