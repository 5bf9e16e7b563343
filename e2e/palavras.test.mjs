// Browser test of the words a user reads where the screens used to say the engineer's: each
// screen's texts, read off the real page over the real back end, against what they say now, and
// the errors that must not outlive their cause.
//
//   node --test e2e/palavras.test.mjs     (the executable must embed the built page)
import assert from "node:assert/strict";
import fs from "node:fs";
import http from "node:http";
import os from "node:os";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { call, day_shift, invoke as invoke_in, screen_checks, screen_start, screen_stop } from "./page.mjs";

async function closed_port() {
  const s = http.createServer();
  await new Promise((r) => s.listen(0, "127.0.0.1", r));
  const { port } = s.address();
  await new Promise((r) => s.close(r));
  return port;
}

const today = day_shift(0);
const next_year = String(Number(today.slice(0, 4)) + 1);
const MONTHS = ["janeiro", "fevereiro", "março", "abril", "maio", "junho", "julho", "agosto", "setembro", "outubro", "novembro", "dezembro"];
const this_month = `${MONTHS[Number(today.slice(5, 7)) - 1]} de ${today.slice(0, 4)}`;
const plain = (text) => (text ?? "").replace(/\u00a0/g, " ").replace(/\s+/g, " ").trim();

let s;
let dir;
let picker;
const ids = {};

before(async () => {
  dir = fs.mkdtempSync(path.join(os.tmpdir(), "quorvelle-palavras-"));
  picker = path.join(dir, "picker.json");
  fs.writeFileSync(picker, "[]");
  s = await screen_start("/configuracoes", {
    testMode: true,
    env: { QUORVELLE_TEST_OLLAMA_URL: `http://127.0.0.1:${await closed_port()}`, QUORVELLE_TEST_PICKER: picker },
    seed: (ws) => {
      const company = call(ws, "crm_company_save", { company: { id: null, scope: "personal", name: "Padaria Sol" } });
      ids.company = company;
      call(ws, "crm_opp_save", {
        opp: { id: null, companyId: company, title: "Site novo", value: 0, stage: "conversa", chance: 30, followUpAt: null },
        today,
      });
      ids.campaign = call(ws, "mkt_campaign_save", {
        campaign: { id: null, scope: "personal", name: "Verão", slug: "", channel: "Meta Ads", paid: true, notes: "", archived: false },
      });
      call(ws, "mkt_spend_add", {
        spend: { id: null, campaignId: ids.campaign, day: today, amount: 1_850_000, note: "", financeTx: null },
        toFinance: false,
      });
      const project = call(ws, "project_save", { scope: "personal", name: "Site da Padaria", description: "" });
      call(ws, "task_save", { task: { projectId: project, title: "Renovar o domínio", due: `${next_year}-01-05` } });
    },
  });
});

after(async () => {
  await screen_stop(s);
  fs.rmSync(dir, { recursive: true, force: true });
});

const page = () => s.t.page;
const { until, settled } = screen_checks("PALAVRAS_SHOTS", page);
const card = (name) => page().getByRole("region", { name, exact: true });
const invoke = (cmd, args) => invoke_in(page(), cmd, args);

describe("the words a user reads", () => {
  test("Configurações says each thing as a person would", async () => {
    await settled(async () => (await card("Dados e backups").getByText("Banco em dia").count()) === 1, "the data card");
    await until(async () => (await card("IA externa").getByText(/^Usadas em /).count()) === 1, "the usage line");
    await until(async () => (await card("IA e privacidade").getByText(/abra o Ollama/).count()) === 1, "the AI card with its status");
    const cases = [
      // where, what it read before, what it reads now
      ["the database badge", "Esquema v41", () => card("Dados e backups").getByText("Banco em dia", { exact: true }), "Banco em dia"],
      [
        "the data card's summary",
        "um arquivo SQLite … VACUUM INTO",
        () => card("Dados e backups").getByText(/^Tudo fica/),
        "Tudo fica num único arquivo cifrado no seu computador. Cada backup é uma cópia completa feita pelo próprio banco de dados, inteira mesmo com o Quorvelle em uso.",
      ],
      ["the database size", "572.1 KB", () => card("Dados e backups").locator("dt", { hasText: "Tamanho" }).locator("xpath=following-sibling::dd[1]"), /^\d{1,3}(\.\d{3})*,\d (KB|MB)$/],
      ["the AI usage line", "Usadas em 2026-12: 0.", () => card("IA externa").getByText(/^Usadas em /), `Usadas em ${this_month}: 0.`],
      [
        "the meaning search with the local server closed",
        "Abra o Ollama e instale o modelo de busca: ollama pull bge-m3",
        () => card("IA e privacidade").getByText(/^Para buscar por significado/),
        "Para buscar por significado, abra o Ollama (a IA local) e baixe nele o modelo de busca bge-m3.",
      ],
      [
        "the chat model hint",
        "… um modelo de 3B: ollama pull llama3.2:3b",
        () => card("IA e privacidade").getByText(/^Nenhum modelo de conversa/),
        "Nenhum modelo de conversa instalado. Para 8 GB de memória, baixe um modelo de 3B em “Modelos para baixar”, logo abaixo.",
      ],
    ];
    for (const [where, , locate, now] of cases) {
      const text = plain(await locate().textContent());
      if (now instanceof RegExp) assert.match(text, now, where);
      else assert.equal(text, now, where);
    }
    assert.ok(await card("Conhecimento").getByRole("textbox", { name: "Pasta da base de conhecimento" }).isVisible());

    const main = plain(await page().locator("main").innerText());
    for (const gone of ["Esquema v", "SQLite", "VACUUM INTO", "ollama pull", "127.0.0.1", "não foi possível conectar", "vault"]) {
      assert.ok(!main.includes(gone), `Configurações still says ${gone}`);
    }
    // The local server's refusal, as the chat and the status tell it.
    assert.equal((await invoke("ai_status")).ollamaError, "O Ollama não está aberto neste computador. Abra o Ollama e tente de novo.");

    // A picker that fails keeps its message only until the user goes on: a backup made next
    // says it was made, and the picker's message is gone.
    const exporter = card("Exportar tudo");
    await exporter.getByRole("button", { name: "Exportar para uma pasta" }).click();
    await until(async () => (await exporter.getByRole("alert").count()) === 1, "the picker's refusal");
    assert.match(plain(await exporter.getByRole("alert").textContent()), /^[A-ZÁÉÍÓÚÂÊÔÃÕÇ]/);
    await card("Dados e backups").getByRole("button", { name: "Fazer backup agora" }).click();
    await until(async () => (await card("Dados e backups").getByText(/^Backup criado: /).count()) === 1, "the backup made");
    await until(async () => (await exporter.getByRole("alert").count()) === 0, "the picker's refusal gone");

    const out = path.join(dir, "saida");
    fs.mkdirSync(out);
    fs.writeFileSync(picker, JSON.stringify([out]));
    await card("Exportar tudo").getByRole("button", { name: "Exportar para uma pasta" }).click();
    const line = card("Exportar tudo").getByRole("status");
    await line.waitFor({ timeout: 30_000 });
    assert.match(plain(await line.innerText()), /^Pronto: [\d.]+ registros e 1 projeto exportados para \//);
    assert.deepEqual(s.t.errors, []);
  });

  test("money has its cents and dates their whole year, as everywhere else", async () => {
    await page().goto(s.door.at("/"));
    const hero = page().getByRole("link", { name: /A receber no mês/ });
    await settled(async () => /R\$\s0,00$/.test(plain(await hero.textContent())), "Início's figure in reais and cents");

    await page().goto(s.door.at("/campanhas"));
    const spent = page().locator('[data-mkt-card="Investido"]');
    await settled(async () => plain(await spent.textContent()).startsWith("InvestidoR$ 18.500,00"), "the spend with its cents");

    await page().goto(s.door.at("/calendario"));
    const tray = page().getByRole("complementary", { name: "Sem horário" });
    const item = tray.locator("p", { hasText: "Site da Padaria" });
    await settled(async () => (await item.count()) === 1, "the task in the tray");
    assert.match(plain(await item.textContent()), new RegExp(`05/01/${next_year}$`));

    await page().goto(s.door.at("/contratos"));
    await page().getByRole("button", { name: "Novo", exact: true }).click();
    await page().getByRole("menuitem", { name: "Proposta" }).click();
    await until(async () => (await page().getByRole("button", { name: "Voltar para Contratos" }).count()) === 1, "the editor's way back");
    assert.equal(await page().getByRole("button", { name: "Voltar para Contratos" }).getAttribute("title"), "Voltar para Contratos");
    assert.deepEqual(s.t.errors, []);
  });

  test("a new deal's history names its stage, and a screen's message reads as a sentence closed by OK", async () => {
    const history = await invoke("crm_interactions", { companyId: ids.company });
    assert.deepEqual(
      history.map((h) => h.text),
      ["Oportunidade criada no estágio Em conversa"],
    );

    await page().goto(s.door.at("/campanhas"));
    await page().getByRole("tablist", { name: "Visão" }).getByRole("tab", { name: "Links", exact: true }).click();
    const dest = page().getByLabel("Página de destino");
    await dest.fill("site.com.br");
    await page().getByRole("button", { name: "Salvar e copiar" }).click();
    const alert = page().getByRole("alert").filter({ hasText: "página de destino" });
    await until(async () => (await alert.count()) === 1, "the refusal");
    assert.match(plain(await alert.textContent()), /^A página de destino precisa ser um endereço completo \(https:\/\/…\)OK$/);

    // The mended link saves: the refusal goes and the save says so.
    await dest.fill("https://site.com.br/");
    await page().getByRole("button", { name: "Salvar e copiar" }).click();
    const saved = page().getByRole("region", { name: "Montar link" }).getByRole("status");
    await until(async () => (await saved.count()) === 1, "the saved line");
    assert.match(plain(await saved.textContent()), /^Link salvo/);
    await until(async () => (await alert.count()) === 0, "the refusal gone");
    assert.equal((await invoke("mkt_data", { scope: "personal" })).links.length, 1);
    assert.deepEqual(s.t.errors, []);
  });
});
