// Browser tests of the business models screen against the real back end: the gallery of built-in
// packages and the user's models with their figures, the editor, `.modelo` files through the
// scripted save dialog and the page's file input, models made from projects, and deleting.
//
//   node --test e2e/modelos.test.mjs     (the executable must embed the built page)
//
// With MODELOS_SHOTS=<folder> it also writes screenshots (1440×900, light and dark).
import assert from "node:assert/strict";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { day_shift, invoke as invoke_in, invoke_log, screen_checks, screen_start, screen_stop, tab_opener } from "./page.mjs";

let browser;
let ws;
let door;
let t;
let dir;
let picker;
let sent;

before(async () => {
  dir = fs.mkdtempSync(path.join(os.tmpdir(), "quorvelle-modelos-"));
  picker = path.join(dir, "picker.json");
  fs.writeFileSync(picker, "[]");
  ({ browser, ws, door, t } = await screen_start("/modelos", { testMode: true, env: { QUORVELLE_TEST_PICKER: picker } }));
  sent = invoke_log(t.page);
});

after(async () => {
  await screen_stop({ t, browser, door, ws });
  if (dir) fs.rmSync(dir, { recursive: true, force: true });
});

const page = () => t.page;
const invoke = (cmd, args = {}) => invoke_in(t.page, cmd, args);
const checks = screen_checks("MODELOS_SHOTS", page);
const { until, settled } = checks;
/** Both themes' pictures, scrolled to the gallery's tabs or to the editor. */
async function shots(name) {
  const top = (await editor().count()) ? editor() : page().getByRole("tablist", { name: "Áreas" });
  await top.evaluate((el) => el.scrollIntoView({ block: "start" }));
  await checks.shots(name);
}
const today = day_shift(0);

const tab = (name) => page().getByRole("tablist", { name: "Áreas" }).getByRole("tab", { name });
const cards = () => page().getByRole("list", { name: "Modelos" });
const card = (name) => cards().getByRole("listitem", { name, exact: true });
const editor = () => page().getByRole("region", { name: "Editor do modelo" });
const panel = () => page().getByRole("complementary", { name: "Usar o pacote" });
const panel_text = async () => (await panel().innerText()).replace(/\u00a0/g, " ");
const notice = () => page().getByRole("status");
const alert = () => page().getByRole("alert");
const body_has = async (text) => (await page().locator("body").innerText()).includes(text);
const models = () => invoke("models_list", { scope: "personal" });
const model_named = async (name) => (await models()).find((m) => m.name === name);

/** Opens the screen afresh, on `tab` when given, and waits for the lists. */
async function go(which) {
  await page().goto(door.at("/modelos"));
  if (which) await page().evaluate((v) => localStorage.setItem("quorvelle.models.tab", v), which);
  await page().reload();
  await settled(async () => (await page().getByRole("tab", { name: /^Meus modelos · / }).count()) === 1, "tabs shown");
}

/** Stores a user model of the personal scope; its id. */
function model_stored(name, data = {}, extra = {}) {
  const stages = [{ name: "Etapa 1", tasks: [{ title: "Primeira tarefa", min: 60 }] }];
  return invoke("model_save", {
    model: { id: null, scope: "personal", area: "design", name, origin: "zero", data: { kind: "fechado", weeks: 2, pay: [], stages, extras: [], name, ...data }, ...extra },
  });
}

describe("the gallery", () => {
  test("a first visit shows the design tab with Identidade visual selected and its panel", async () => {
    // A browser of its own: nothing remembered yet.
    const main = t;
    t = await tab_opener(browser)(door, "/modelos");
    try {
      await first_visit();
    } finally {
      await t.close();
      t = main;
    }
  });

  async function first_visit() {
    await settled(async () => (await page().getByRole("tab", { name: /^Meus modelos · / }).count()) === 1, "tabs shown");
    const labels = await page().getByRole("tablist", { name: "Áreas" }).getByRole("tab").allInnerTexts();
    assert.deepEqual(labels, ["Design · 4", "Consultoria · 3", "Desenvolvimento · 4", "Social media · 3", "Meus modelos · 0"]);
    assert.equal(await tab("Design · 4").getAttribute("aria-selected"), "true");
    await until(() => page().getByRole("region", { name: "Como funciona: Modelos de negócio" }).isVisible(), "how it works open");
    const first = card("Identidade visual");
    assert.equal(await first.getAttribute("aria-current"), "true");
    const text = await first.innerText();
    for (const part of ["Projeto fechado · 3 semanas", "5 etapas · 16 tarefas · 26h", "Proposta", "Contrato", "2 parcelas"])
      assert.ok(text.includes(part) || text.toLowerCase().includes(part.toLowerCase()), part);
    assert.ok((await card("Site institucional").innerText()).includes("6 etapas · 15 tarefas · 30h"));
    assert.ok((await card("Site institucional").innerText()).includes("3 parcelas"));
    const demanda = await card("Design sob demanda").innerText();
    for (const part of ["2 etapas · 3 tarefas · 18h", "Cobrança todo dia 5"]) assert.ok(demanda.includes(part), part);
    assert.match(demanda, /mensal · 3 meses/i);
    assert.equal(await card("Identidade visual").getByRole("button", { name: "Editar", exact: true }).count(), 0);
    assert.ok(await panel().getByRole("heading", { name: "Identidade visual" }).isVisible());
    await shots("galeria");

    await card("Site institucional").getByRole("button").first().click();
    await until(async () => (await card("Site institucional").getAttribute("aria-current")) === "true", "site selected");
    await until(() => panel().getByRole("heading", { name: "Site institucional" }).isVisible(), "panel follows");

    await tab("Desenvolvimento · 4").click();
    await until(async () => (await page().evaluate(() => localStorage.getItem("quorvelle.models.tab"))) === "dev", "tab stored");
    assert.ok((await card("Sistema sob medida (MVP)").innerText()).includes("4 etapas · 11 tarefas · 91h"));
    assert.equal(await card("Landing page").getAttribute("aria-current"), "true");
  }

  test("Meus modelos without models shows the empty text, the two buttons and no panel", async () => {
    await go("meus");
    await until(() => page().getByText("Nenhum modelo seu ainda. Duplique um pacote pronto, crie do zero, importe um arquivo ou salve um projeto como modelo (abaixo).").isVisible(), "empty text");
    assert.ok(await page().getByRole("button", { name: "Criar do zero" }).isVisible());
    assert.ok(await page().getByRole("button", { name: "Importar arquivo .modelo" }).isVisible());
    assert.equal(await panel().count(), 0);
    assert.ok(await page().getByRole("option", { name: "Nenhum projeto neste espaço" }).count());
    assert.ok(await page().getByRole("button", { name: "Salvar como modelo" }).isDisabled());
  });
});

describe("the editor", () => {
  test("a model from zero stores the typed hours as minutes and is selected in Meus modelos", async () => {
    await go("meus");
    await page().getByRole("button", { name: "Criar do zero" }).click();
    await until(() => editor().isVisible(), "editor open");
    assert.equal(await editor().getByLabel("Nome do modelo").inputValue(), "Novo modelo");
    assert.equal(await editor().getByLabel("Área").inputValue(), "outro");
    assert.equal(await editor().getByRole("button", { name: /^Tirar a etapa/ }).count(), 0);
    await editor().getByLabel("Horas de Primeira tarefa").fill("1.25");
    await editor().getByRole("region", { name: "Etapas (sempre entram)" }).getByRole("button", { name: "+ etapa" }).click();
    await until(async () => (await editor().getByRole("button", { name: "Tirar a etapa Etapa 1" }).count()) === 1, "two stages removable");
    await editor().getByRole("button", { name: "Tirar a etapa Etapa 2" }).click();
    await until(async () => (await editor().getByRole("button", { name: /^Tirar a etapa/ }).count()) === 0, "last stage kept");
    await until(() => editor().getByText("Total das etapas: 1,3h.", { exact: false }).isVisible(), "total");
    await shots("editor-etapas");

    await editor().getByRole("tab", { name: "Preço e parcelas" }).click();
    const add = editor().getByRole("button", { name: "Parcela", exact: true });
    for (let n = 3; n <= 6; n++) {
      await add.click();
      await until(async () => (await editor().getByLabel(`Parcela ${n}, porcentagem`).count()) === 1, `share ${n}`);
    }
    assert.equal(await add.count(), 0);
    await until(() => editor().getByText("As porcentagens somam 140%; o valor é dividido na proporção.").isVisible(), "sum warning");
    await editor().getByLabel("Duração (semanas)").fill("500");
    assert.equal(await editor().getByLabel("Duração (semanas)").inputValue(), "104");
    await shots("editor-preco");
    await editor().getByRole("button", { name: "Tirar a parcela 6" }).click();

    await editor().getByRole("button", { name: "Salvar" }).click();
    await until(async () => (await notice().allInnerTexts()).some((s) => s.includes('Modelo "Novo modelo" salvo em Meus modelos.')), "saved notice");
    const saved = await model_named("Novo modelo");
    assert.equal(saved.origin, "zero");
    assert.equal(saved.area, "outro");
    assert.equal(saved.data.stages[0].tasks[0].min, 75);
    assert.equal(saved.data.weeks, 104);
    assert.equal(saved.data.pay.length, 5);
    assert.equal(await tab("Meus modelos · 1").getAttribute("aria-selected"), "true");
    assert.equal(await card("Novo modelo").getAttribute("aria-current"), "true");
    assert.ok((await card("Novo modelo").innerText()).toLowerCase().includes("outra área"));
    await invoke("model_delete", { id: saved.id });
  });

  test("a duplicated monthly package switched to a fixed project gets half and half and keeps its contract", async () => {
    await go("design");
    await card("Design sob demanda").getByRole("button").first().click();
    await panel().getByRole("button", { name: "Duplicar e editar" }).click();
    await until(() => editor().isVisible(), "editor open");
    assert.equal(await editor().getByLabel("Nome do modelo").inputValue(), "Design sob demanda · do meu jeito");
    await editor().getByRole("tab", { name: "Contrato" }).click();
    const contract = await editor().getByLabel("Texto do contrato").inputValue();
    assert.match(contract, /todo mês, os serviços abaixo/);
    await editor().getByRole("tab", { name: "Preço e parcelas" }).click();
    assert.equal(await editor().getByLabel("Meses do contrato").inputValue(), "3");
    await editor().getByLabel("Projeto fechado").check();
    await until(async () => (await editor().getByLabel("Parcela 2, quando").count()) === 1, "two shares");
    assert.equal(await editor().getByLabel("Parcela 1, porcentagem").inputValue(), "50");
    assert.equal(await editor().getByLabel("Parcela 1, quando").inputValue(), "inicio");
    assert.equal(await editor().getByLabel("Parcela 2, porcentagem").inputValue(), "50");
    assert.equal(await editor().getByLabel("Parcela 2, quando").inputValue(), "fim");
    assert.equal(await editor().getByLabel("Parcela 2, quando").locator("option:checked").innerText(), "na entrega");
    await editor().getByRole("tab", { name: "Contrato" }).click();
    assert.equal(await editor().getByLabel("Texto do contrato").inputValue(), contract);

    await editor().getByRole("button", { name: "Salvar" }).click();
    await until(async () => (await notice().allInnerTexts()).some((s) => s.includes('Modelo "Design sob demanda · do meu jeito" salvo em Meus modelos.')), "saved");
    const saved = await model_named("Design sob demanda · do meu jeito");
    assert.equal(saved.origin, "copia");
    assert.equal(saved.data.key, undefined);
    assert.equal(saved.data.kind, "fechado");
    assert.equal(await card("Design sob demanda · do meu jeito").getAttribute("aria-current"), "true");
    await invoke("model_delete", { id: saved.id });
  });

  test("a model used on a finished project shows its figures and rescales its times", async () => {
    const id = await model_stored("Pacote medido", { stages: [{ name: "Etapa", tasks: [{ title: "Longa", min: 60 }, { title: "Média", min: 30 }, { title: "Curta", min: 10 }] }] });
    const company = await invoke("crm_company_save", { company: { id: null, scope: "personal", name: "Padaria Sol" } });
    const stored = await model_named("Pacote medido");
    const applied = await invoke("model_apply", {
      input: {
        scope: "personal",
        modelKey: `u:${id}`,
        modelName: "Pacote medido",
        data: stored.data,
        companyId: company,
        projectName: "Pacote medido · Padaria Sol",
        tasks: [{ title: "Tudo", stage: "Etapa", estimateMin: 600, due: null }],
        proposal: { kind: "proposta", title: "Proposta", items: [{ name: "Etapa", qty: 1, value: 0 }], issuedAt: today },
        today,
      },
    });
    const board = await invoke("board_get", { projectId: applied.projectId });
    const done = board.columns.find((c) => c.done).id;
    await invoke("task_move", { id: board.tasks[0].id, columnId: done, ord: 1 });
    await invoke("hours_save", {
      entry: { id: null, scope: "personal", companyId: company, projectId: applied.projectId, taskId: board.tasks[0].id, title: "Tudo", day: today, minutes: 750, billable: true, rate: null },
    });

    await go("meus");
    await until(async () => (await card("Pacote medido").innerText()).includes("Usado 1 vez · nos terminados: 12,5h de fato, 10h previstas"), "usage line");
    await card("Pacote medido").getByRole("button", { name: "Editar", exact: true }).click();
    const box = editor().getByRole("note", { name: "Comparado ao que aconteceu" });
    await until(() => box.isVisible(), "comparison box");
    assert.ok((await box.innerText()).includes("nos 1 projeto terminado, 12,5h em média, contra 10h previstas."));
    await shots("editor-comparacao");
    await box.getByRole("button", { name: "Ajustar os tempos em +25%" }).click();
    await until(async () => (await editor().getByLabel("Horas de Curta").inputValue()) === "0.25", "rescaled");
    assert.equal(await editor().getByLabel("Horas de Longa").inputValue(), "1.25");
    assert.equal(await editor().getByLabel("Horas de Média").inputValue(), "0.75");
    await editor().getByRole("button", { name: "Cancelar" }).click();
    await until(async () => (await editor().count()) === 0, "editor closed");
    assert.equal((await model_named("Pacote medido")).data.stages[0].tasks[0].min, 60);
    await invoke("model_delete", { id });
  });
});

describe("files, projects and deleting", () => {
  const shown = () =>
    fs
      .readFileSync(picker + ".shown", "utf8")
      .trim()
      .split("\n")
      .map((l) => JSON.parse(l));

  test("exporting proposes a cleaned file name and writes the indented file", async () => {
    const id = await model_stored("Site/Loja");
    const target = path.join(dir, "Site Loja.modelo");
    fs.writeFileSync(picker, JSON.stringify([target]));
    await go("meus");
    await card("Site/Loja").getByRole("button", { name: "Exportar", exact: true }).click();
    await until(
      async () => (await notice().allInnerTexts()).some((s) => s.includes(`Modelo exportado para ${target}. Em outro computador, use "Importar arquivo .modelo".`)),
      "exported notice",
    );
    const last = shown().at(-1);
    assert.equal(last.suggestedName, "Site Loja.modelo");
    assert.equal(last.title, "Exportar modelo");
    assert.equal(last.filterLabel, "Modelo do Quorvelle");
    const text = fs.readFileSync(target, "utf8");
    assert.ok(text.startsWith('{\n  "quorvelle": "modelo",\n  "v": 1,\n'));
    assert.equal(JSON.parse(text).model.name, "Site/Loja");

    // A cancelled dialog says nothing.
    fs.writeFileSync(picker, JSON.stringify([null]));
    await card("Site/Loja").getByRole("button", { name: "Exportar", exact: true }).click();
    await until(async () => shown().length === 2, "second dialog");
    // The page has the empty answer before anything it would say about it.
    await until(async () => sent.filter((e) => e.cmd === "pick_save" && e.answered !== null).length === 2, "second dialog answered");
    assert.equal(await alert().count(), 0);
    await invoke("model_delete", { id });
  });

  test("importing refuses a wrong marker and opens a file without a name under the file's name", async () => {
    await go("meus");
    const input = page().getByLabel("Arquivo .modelo");
    await input.setInputFiles({ name: "errado.modelo", mimeType: "application/json", buffer: Buffer.from(JSON.stringify({ quorvelle: "Modelo", model: { stages: [] } })) });
    await until(async () => (await alert().allInnerTexts()).some((s) => s.includes("Arquivo inválido: não é um modelo do Quorvelle")), "invalid file");
    assert.equal(await input.inputValue(), "");

    const file = { quorvelle: "modelo", v: 1, model: { name: "", area: "marketing", stages: [{ name: "Roteiro", tasks: [{ title: "Escrever", min: 90 }] }] } };
    await input.setInputFiles({ name: "meu-pacote.modelo", mimeType: "application/json", buffer: Buffer.from(JSON.stringify(file)) });
    await until(() => editor().isVisible(), "editor open");
    assert.equal(await alert().count(), 0);
    assert.equal(await editor().getByLabel("Nome do modelo").inputValue(), "meu-pacote");
    assert.equal(await editor().getByLabel("Área").inputValue(), "outro");
    await editor().getByRole("tab", { name: "Proposta" }).click();
    assert.match(await editor().getByLabel("Texto da proposta").inputValue(), /^Olá, \{\{contato\.nome\}\}\./);
    await editor().getByRole("button", { name: "Salvar" }).click();
    await until(async () => (await notice().allInnerTexts()).some((s) => s.includes('Modelo "meu-pacote" salvo em Meus modelos.')), "saved");
    const saved = await model_named("meu-pacote");
    assert.deepEqual([saved.origin, saved.area, saved.data.kind, saved.data.stages[0].tasks[0].min], ["arquivo", "outro", "fechado", 90]);
    await invoke("model_delete", { id: saved.id });
  });

  test("a project becomes a model with its hours in the description", async () => {
    const project = await invoke("project_save", { scope: "personal", name: "Site da Padaria", description: "" });
    const board = await invoke("board_get", { projectId: project });
    await invoke("task_save", { task: { projectId: project, title: "Layout", columnId: board.columns[0].id, estimateMin: 90 } });
    await invoke("project_save", { scope: "personal", name: "Vazio", description: "" });
    await go("meus");
    const strip = page().getByRole("region", { name: "Salvar um projeto como modelo" });
    await strip.getByLabel("Projeto").selectOption({ label: "Vazio" });
    await strip.getByRole("button", { name: "Salvar como modelo" }).click();
    await until(async () => (await alert().allInnerTexts()).some((s) => s.includes("O projeto não tem tarefas para virar modelo")), "no tasks");
    await strip.getByLabel("Projeto").selectOption({ label: "Site da Padaria" });
    await strip.getByRole("button", { name: "Salvar como modelo" }).click();
    await until(() => editor().isVisible(), "editor open");
    assert.equal(await editor().getByLabel("Descrição curta (aparece no cartão)").inputValue(), 'Feito a partir do projeto "Site da Padaria" (1,5h no total).');
    assert.equal(await editor().getByLabel("Nome do modelo").inputValue(), "Site da Padaria");
    assert.equal(await editor().getByLabel("Horas de Layout").inputValue(), "1.5");
    await editor().getByRole("button", { name: "Salvar" }).click();
    await until(async () => (await notice().allInnerTexts()).some((s) => s.includes('Modelo "Site da Padaria" salvo em Meus modelos.')), "saved");
    const saved = await model_named("Site da Padaria");
    assert.equal(saved.origin, "projeto");
    assert.equal(saved.data.fromProject, undefined);
    await invoke("model_delete", { id: saved.id });
  });

  test("deleting asks first: dismissed nothing changes, accepted the card goes", async () => {
    await model_stored("Para apagar");
    await go("meus");
    const deletes = () => sent.filter((e) => e.cmd === "model_delete").length;
    const deletes_before = deletes();
    const apagar = card("Para apagar").getByRole("button", { name: "Apagar", exact: true });
    const question = page().getByRole("dialog", { name: "Apagar o modelo" });
    await apagar.click();
    await question.waitFor();
    assert.equal(
      await question.locator("p").innerText(),
      'Apagar o modelo "Para apagar"? Projetos, propostas e contratos criados com ele continuam.',
    );
    await page().keyboard.press("Escape");
    await question.waitFor({ state: "detached" });
    await until(async () => (await page().evaluate(() => document.activeElement?.textContent)) === "Apagar", "the focus back on Apagar");
    assert.equal(deletes(), deletes_before);
    assert.equal((await models()).length, 1);
    assert.equal(await card("Para apagar").count(), 1);

    await apagar.click();
    await question.getByRole("button", { name: "Apagar", exact: true }).click();
    await until(async () => (await notice().allInnerTexts()).some((s) => s.includes("Modelo apagado.")), "deleted notice");
    await until(async () => (await card("Para apagar").count()) === 0, "card gone");
    assert.equal((await models()).length, 0);
    assert.ok(await body_has("Meus modelos · 0"));
  });
});

describe("the application panel", () => {
  test("without a client nothing can be created, and the CRM is one link away", async () => {
    await go("design");
    await until(() => panel().isVisible(), "panel");
    assert.ok(await panel().getByRole("button", { name: "Criar tudo como rascunho" }).isDisabled());
    assert.ok((await panel_text()).includes("Escolha o cliente para criar. Cliente novo? Cadastre antes em CRM e Funil."));
    assert.equal(await panel().getByRole("link", { name: "CRM e Funil" }).getAttribute("href"), "#/crm");
    assert.ok((await panel_text()).includes("Oportunidade no CRM do cliente escolhido"));
  });

  test("a package applied for a client with a rate in Horas creates the project, the drafts and the deal", async () => {
    const client = await invoke("crm_company_save", { company: { id: null, scope: "personal", name: "Café Lua" } });
    await invoke("crm_contact_save", { contact: { id: null, companyId: client, name: "Rui", role: "", phone: "", email: "", decides: false, notes: "" } });
    const decider = await invoke("crm_contact_save", { contact: { id: null, companyId: client, name: "Lia", role: "", phone: "", email: "", decides: true, notes: "" } });
    await invoke("hours_rate_set", { kind: "company", id: client, rate: 10000 });
    await go("design");
    await panel().getByLabel("Cliente (do CRM)").selectOption({ label: "Café Lua" });
    await until(async () => (await panel().getByLabel("Valor por hora (R$)").inputValue()) === "100,00", "rate suggested");
    await until(async () => (await panel_text()).includes("26h × R$ 100,00 = R$ 2.600,00, o valor deste cliente em Horas"), "calculation line");
    await panel().getByLabel("Começa em").fill("2026-03-02");
    await until(
      async () => (await panel_text()).includes('Projeto "Identidade visual · Café Lua" com 16 tarefas em "A fazer", de 02/03/2026 a 22/03/2026'),
      "project line",
    );
    assert.ok((await panel_text()).includes("2 parcelas: R$ 1.300,00 em 02/03 · R$ 1.300,00 em 22/03"));

    await panel().getByLabel("Valor total (R$)").fill("1.000,00");
    await until(() => panel().getByRole("button", { name: "voltar ao calculado" }).isVisible(), "typed total");
    await panel().getByRole("button", { name: "voltar ao calculado" }).click();
    await until(async () => (await panel().getByLabel("Valor total (R$)").inputValue()) === "2.600,00", "computed again");
    await shots("painel");
    await panel().getByRole("button", { name: "Criar tudo como rascunho" }).evaluate((el) => el.scrollIntoView({ block: "end" }));
    await checks.shots("painel-fim");

    await panel().getByRole("button", { name: "Criar tudo como rascunho" }).click();
    const message = "Criado: projeto com 16 tarefas, proposta e contrato em rascunho e oportunidade nova no CRM.";
    await until(async () => (await notice().allInnerTexts()).some((s) => s.includes(message)), "result notice");
    await checks.shots("resultado");

    const project = (await invoke("projects_list")).find((p) => p.name === "Identidade visual · Café Lua");
    assert.ok(project);
    const [y, m, d] = today.split("-");
    assert.equal(project.description, `Criado do modelo "Identidade visual" em ${d}/${m}/${y}. Prazo: 3 semanas, de 02/03/2026 a 22/03/2026.`);
    const board = await invoke("board_get", { projectId: project.id });
    const todo = board.columns.find((c) => c.name === "A fazer").id;
    assert.equal(board.tasks.filter((k) => k.columnId === todo).length, 16);
    const docs = (await invoke("doc_list", { scope: "personal" })).filter((d) => d.companyId === client);
    assert.deepEqual(docs.map((d) => [d.kind, d.status]).sort(), [["contrato", "rascunho"], ["proposta", "rascunho"]]);
    for (const d of docs) {
      assert.ok(d.body.includes("• Briefing e pesquisa: reunião de briefing, pesquisa de referências e concorrentes, painel de referências"), d.kind);
      assert.ok(d.body.includes("{{cliente.nome}}"), d.kind);
      assert.equal(d.contactId, decider);
    }
    const [deal] = (await invoke("crm_opportunities", { scope: "personal" })).filter((o) => o.companyId === client);
    assert.deepEqual([deal.value, deal.stage], [260000, "diagnostico"]);
    const stats = await invoke("model_stats", { scope: "personal" });
    assert.equal(stats.find((x) => x.modelKey === "p:design-identidade").uses, 1);

    await page().getByRole("button", { name: "Abrir o projeto" }).click();
    await until(async () => page().url().includes(`/projetos?p=${project.id}`), "project opened");
  });

  test("a client with an open deal starts linked to it", async () => {
    const client = await invoke("crm_company_save", { company: { id: null, scope: "personal", name: "Loja Sol" } });
    await invoke("crm_opp_save", {
      opp: { id: null, companyId: client, title: "Rótulo novo", value: 0, stage: "identificado", chance: 5, followUpAt: null },
      today,
    });
    await go("design");
    await panel().getByLabel("Cliente (do CRM)").selectOption({ label: "Loja Sol" });
    await until(async () => (await panel_text()).includes('Ligado à oportunidade "Rótulo novo"'), "linked");
    assert.equal(await panel().getByLabel("Oportunidade").locator("option:checked").innerText(), "Rótulo novo (aberta)");
    await until(async () => (await panel_text()).includes(" · sem valor por hora em Horas: digite o seu") || (await panel_text()).includes("sua média em Horas"), "rate line");

    // A typed rate gives way to the next client's suggestion.
    await panel().getByLabel("Valor por hora (R$)").fill("50,00");
    await panel().getByLabel("Cliente (do CRM)").selectOption({ label: "Café Lua" });
    await until(async () => (await panel().getByLabel("Valor por hora (R$)").inputValue()) === "100,00", "rate replaced");
    // Its deal from the application before is open.
    assert.equal(await panel().getByLabel("Oportunidade").locator("option:checked").innerText(), "Identidade visual · Café Lua (aberta)");

    await card("Design sob demanda").getByRole("button").first().click();
    await until(() => panel().getByLabel("Valor dos 3 meses (R$)").isVisible(), "monthly total field");
    assert.equal(await panel().getByLabel("Cliente (do CRM)").inputValue(), "");
  });
});
