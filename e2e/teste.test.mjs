// Browser tests of the test script `/teste` on the real back end: the warning outside test mode,
// a whole run of the test data seeder in test mode (records checked with `quorvelle --test-mode
// call`, the real workspace left alone), the checklist's toggles, notes and copied report.
//
// With TESTE_SHOTS=<folder> it also writes screenshots (1440×900, both themes).
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { browser_start, call, door_start, eventually, shot_taker, tab_opener, workspace_new, workspace_past_first_run } from "./page.mjs";

const shot = shot_taker("TESTE_SHOTS");
let browser;
let open_tab;

before(async () => {
  browser = await browser_start();
  open_tab = tab_opener(browser);
});

after(async () => {
  await browser?.close();
});

const data_card = (page) => page.getByRole("region", { name: "Dados de teste" });

describe("outside test mode", () => {
  let ws;
  let door;
  before(async () => {
    ws = workspace_new();
    workspace_past_first_run(ws);
    door = await door_start(ws);
  });
  after(async () => {
    await door?.stop();
    ws?.remove();
  });

  test("the card warns in the error colour and offers no button", async () => {
    for (const theme of ["light", "dark"]) {
      const t = await open_tab(door, "/teste", theme);
      try {
        const card = data_card(t.page);
        const warning = card.getByText("Este é o seu banco de verdade.", { exact: false });
        await warning.waitFor();
        assert.equal(await card.getByRole("button", { name: "Criar dados de teste" }).count(), 0);
        const colour = await warning.evaluate((el) => getComputedStyle(el).color);
        assert.equal(colour, theme === "light" ? "rgb(179, 38, 30)" : "rgb(255, 138, 128)");
        await shot(t.page, `teste-real-${theme}`);
        assert.deepEqual(t.errors, []);
      } finally {
        await t.close();
      }
    }
  });
});

describe("in test mode", () => {
  let ws;
  let door;
  let real;
  let t;

  before(async () => {
    ws = workspace_new({ testMode: true });
    // The real workspace of the same user: one organization, no projects.
    real = { ...ws, testMode: false };
    call(real, "org_save", { id: null, name: "Empresa de verdade" });
    workspace_past_first_run(ws);
    door = await door_start(ws);
    t = await open_tab(door, "/teste");
    await t.page.context().grantPermissions(["clipboard-read", "clipboard-write"], { origin: new URL(door.url).origin });
  });
  after(async () => {
    await t?.close();
    await door?.stop();
    ws?.remove();
  });

  test("app_mode names a data folder of its own", () => {
    const mode = call(ws, "app_mode");
    const normal = call(real, "app_mode");
    assert.equal(mode.test, true);
    assert.equal(normal.test, false);
    assert.ok(mode.dataDir.endsWith("dev.quorvelle.app.teste"), mode.dataDir);
    assert.notEqual(mode.dataDir, normal.dataDir);
  });

  test("a whole run of the seeder fills every screen's records", async () => {
    const { page } = t;
    const card = data_card(page);
    await card.getByText("Modo de teste ligado.", { exact: false }).waitFor();
    await card.getByText(call(ws, "app_mode").dataDir, { exact: true }).first().waitFor();
    await card.getByRole("button", { name: "Criar dados de teste" }).click();
    await card.getByRole("button", { name: "Criando…" }).waitFor();
    const log = card.getByRole("list", { name: "Registro dos dados de teste" });
    await log.getByText("Pronto. Abra o roteiro de teste.").waitFor({ timeout: 120_000 });
    await card.getByRole("button", { name: "Criar dados de teste" }).waitFor();
    const lines = await log.locator("li").allTextContents();
    assert.equal(lines[0], "Freelancer: Site da Padaria Sol (Kanban + Foco do dia)");
    assert.equal(lines.length, 12, lines.join("\n"));
    assert.ok(!lines.some((l) => l.startsWith("Erro:")), lines.join("\n"));
    await shot(page, "teste-seeded-light");

    const A = "org:agencia-exemplo";
    const projects = call(ws, "projects_list");
    const names = (scope) => projects.filter((p) => p.scope === scope).map((p) => p.name).sort();
    assert.deepEqual(names(A), ["Campanha de Natal", "Logo antigo da oficina", "Painel interno"]);
    assert.equal(projects.find((p) => p.name === "Logo antigo da oficina").archived, true);
    assert.deepEqual(names("personal"), ["App de agendamento", "Casa e rotina", "Referências de design", "Site da Padaria Sol", "Vida pessoal"]);

    const opps = call(ws, "crm_opportunities", { scope: A });
    assert.equal(opps.length, 10);
    const open = opps.filter((o) => o.stage !== "ganho" && o.stage !== "perdido");
    assert.equal(open.length, 7);
    assert.deepEqual(opps.filter((o) => o.stage === "ganho").map((o) => o.title).sort(), ["Cardápio digital", "Manutenção mensal"]);
    const lost = opps.filter((o) => o.stage === "perdido");
    assert.deepEqual(lost.map((o) => [o.title, o.lostReason]), [["Tráfego pago", "Preço"]]);

    const docs = call(ws, "doc_list", { scope: A });
    const contract = docs.find((d) => d.kind === "contrato");
    assert.equal(contract.status, "assinado");
    assert.ok(contract.installments[0].paidAt, JSON.stringify(contract.installments[0]));
    assert.equal(docs.find((d) => d.kind === "proposta").status, "rascunho");
    const overdue = call(ws, "finance_overdue", { scope: "personal", today: new Date().toISOString().slice(0, 10) });
    assert.ok(overdue.some((tx) => tx.description === "Fatura do cartão"), JSON.stringify(overdue));

    // The real workspace is untouched.
    assert.deepEqual(call(real, "orgs_list").map((o) => o.name), ["Empresa de verdade"]);
    assert.deepEqual(call(real, "projects_list"), []);

    // The frame sees the new organization without a reload.
    await page.goto(door.at("/financas"));
    await page.getByRole("tab", { name: "Agência Exemplo" }).first().waitFor();
  });

  test("a second run lands its agency records in a new organization", async () => {
    const { page } = t;
    await page.goto(door.at("/teste"));
    const card = data_card(page);
    await card.getByRole("button", { name: "Criar dados de teste" }).click();
    await card.getByText("Pronto. Abra o roteiro de teste.").waitFor({ timeout: 120_000 });
    assert.deepEqual(call(ws, "orgs_list").map((o) => o.id).filter((id) => id.startsWith("agencia-exemplo")).sort(), ["agencia-exemplo", "agencia-exemplo-2"]);
    assert.equal(call(ws, "crm_opportunities", { scope: "org:agencia-exemplo-2" }).length, 10);
  });

  test("toggles, notes, the count and the copied report", async () => {
    const { page } = t;
    await page.goto(door.at("/teste"));
    const step = (title) => page.getByRole("article", { name: title, exact: true });
    const count = page.getByText(/\d+ de 16 conferidos/);
    await count.filter({ hasText: "0 de 16 conferidos" }).waitFor();
    const quadro = step("Quadro, Lista e painel da tarefa");
    await quadro.getByRole("button", { name: "Funcionou" }).click();
    await count.filter({ hasText: "1 de 16 conferidos" }).waitFor();
    await quadro.getByRole("button", { name: "Deu problema" }).click();
    assert.equal(await quadro.getByRole("button", { name: "Deu problema" }).getAttribute("aria-pressed"), "true");
    assert.equal(await quadro.getByRole("button", { name: "Funcionou" }).getAttribute("aria-pressed"), "false");
    await count.filter({ hasText: "1 de 16 conferidos" }).waitFor();
    const note = quadro.getByPlaceholder("O que aconteceu? (dá para colar o print no chat depois)");
    await note.fill("o cartão não mexe");
    await quadro.getByRole("button", { name: "Deu problema" }).click();
    await count.filter({ hasText: "0 de 16 conferidos" }).waitFor();
    assert.equal(await note.count(), 0);
    await quadro.getByRole("button", { name: "Deu problema" }).click();
    assert.equal(await note.inputValue(), "o cartão não mexe");
    await step("Galeria de modelos").getByRole("button", { name: "Funcionou" }).click();
    await count.filter({ hasText: "2 de 16 conferidos" }).waitFor();
    await shot(page, "teste-steps-light");

    assert.equal(await step("Visão PARA").getByRole("link", { name: "Ir para a tela →" }).getAttribute("href"), "#/projetos?para=1");

    // The state survives a reload.
    await page.reload();
    await count.filter({ hasText: "2 de 16 conferidos" }).waitFor();

    await page.getByRole("button", { name: "Copiar relatório" }).click();
    await page.getByRole("button", { name: "Copiado" }).waitFor();
    const report = await page.evaluate(() => navigator.clipboard.readText());
    const lines = report.split("\n");
    assert.match(lines[0], /^Teste da fase 4 · \d\d\/\d\d\/\d{4}, \d\d:\d\d:\d\d · 2 de 16 passos$/);
    assert.deepEqual(lines.slice(2, 6), ["[ok] Galeria de modelos", "[ ] Configurar o projeto", "[PROBLEMA] Quadro, Lista e painel da tarefa", "    o cartão não mexe"]);
    await page.getByRole("button", { name: "Copiar relatório" }).waitFor({ timeout: 10_000 });

    // Another tab is another browser profile here: it gets the same state before it reloads.
    const stored = await page.evaluate(() => localStorage.getItem("quorvelle.teste.fase4"));
    const dark = await open_tab(door, "/teste", "dark");
    await dark.page.evaluate((v) => localStorage.setItem("quorvelle.teste.fase4", v), stored);
    await dark.page.reload();
    await dark.page.getByText("2 de 16 conferidos").waitFor();
    await shot(dark.page, "teste-steps-dark");
    await dark.page.getByRole("region", { name: "Relatório" }).scrollIntoViewIfNeeded();
    await shot(dark.page, "teste-report-dark");
    await dark.close();

    await page.getByRole("button", { name: "Recomeçar" }).click();
    await count.filter({ hasText: "0 de 16 conferidos" }).waitFor();
    await eventually(async () => (await page.evaluate(() => localStorage.getItem("quorvelle.teste.fase4"))) === "{}");
    assert.equal(await page.evaluate(() => localStorage.getItem("quorvelle.teste.fase4")), "{}");
  });
});
