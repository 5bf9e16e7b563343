// Browser tests of the CRM's companies, follow-ups and reports tabs against the real back end,
// seeded with `quorvelle call`: the companies list and sheet (contacts, deletion, the data export
// and anonymisation), the CSV import, the follow-up sections and the closing reports.
//
//   node --test e2e/crm_tabs.test.mjs     (the executable must embed the built page)
//
// With CRM_SHOTS=<folder> it also writes screenshots (1440×900, light and dark).
import assert from "node:assert/strict";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { call, day_shift as shift, invoke as invoke_in, screen_checks, screen_start, screen_stop } from "./page.mjs";

let browser;
let ws;
let door;
let t;
let dir;
let picker;
let anonymised = "Padaria Sol"; // the company's name once the sheet anonymised it

const today = shift(0);

const company = (name, extra = {}, scope = "personal") => call(ws, "crm_company_save", { company: { id: null, scope, name, ...extra } });
const deal = (companyId, title, extra = {}, day = today) =>
  call(ws, "crm_opp_save", { opp: { id: null, companyId, title, value: 0, stage: "identificado", chance: 5, followUpAt: null, ...extra }, today: day });
const contacted = (companyId, day) =>
  call(ws, "crm_interaction_add", { interaction: { id: null, companyId, opportunityId: null, kind: "ligacao", text: "Ligação de acompanhamento", at: `${day}T10:00` } });

before(async () => {
  dir = fs.mkdtempSync(path.join(os.tmpdir(), "quorvelle-crm-"));
  picker = path.join(dir, "picker.json");
  fs.writeFileSync(picker, JSON.stringify([path.join(dir, "dados-padaria-sol.json")]));
  ({ browser, ws, door, t } = await screen_start("/crm", { testMode: true, env: { QUORVELLE_TEST_PICKER: picker } }));
});

after(async () => {
  await screen_stop({ t, browser, door, ws });
  if (dir) fs.rmSync(dir, { recursive: true, force: true });
});

const page = () => t.page;
const invoke = (cmd, args = {}) => invoke_in(t.page, cmd, args);
const { until, settled, shots } = screen_checks("CRM_SHOTS", page);
/** Opens the screen on a tab, after a reload that reads the lists and settings again. */
async function go(tab) {
  await page().goto(door.at("/crm"));
  await page().evaluate((v) => localStorage.setItem("quorvelle.crm.view", v), tab);
  await page().reload();
  const loaded = async () => (await page().locator("[data-crm-loading]").count()) === 0 && (await page().getByRole("tab", { name: /^Funil/ }).count()) === 1;
  await settled(loaded, "loaded");
}
const body_has = async (text) => (await page().locator("body").innerText()).includes(text);
const row = (name) => page().getByRole("list", { name: "Empresas" }).getByRole("button").filter({ hasText: name });
const sheet = () => page().getByRole("complementary").filter({ has: page().getByLabel("Fechar ficha") });
const section = (title) => page().getByRole("region", { name: title, exact: true });
const opps = (scope = "personal") => invoke("crm_opportunities", { scope });

describe("the follow-ups tab", () => {
  test("says so when nothing is due today and every open deal has a next step", async () => {
    const c = company("Barbearia Navalha");
    deal(c, "Site", { followUpAt: shift(3) });
    await go("followups");
    await until(() => body_has("Quem procurar e o que fazer."), "follow-ups tab");
    assert.ok(await body_has("CRM / Follow-ups"));
    assert.ok(await body_has("Nada para hoje."));
    assert.ok(await body_has("Toda oportunidade aberta tem um próximo passo. Ótimo."));
    assert.equal(await section("Atrasados").count(), 0);
    assert.match(await section("Próximos 7 dias").innerText(), /Próximos 7 dias · 1[\s\S]*Barbearia Navalha/);
  });

  test("lists late deals under Atrasados; Adiar moves the follow-up to today + 2 keeping its time", async () => {
    const c = company("Café Central");
    const late = deal(c, "Cardápio", { followUpAt: `${shift(-2)}T15:30`, followUp: "Mandar proposta" });
    deal(c, "Logo", { followUpAt: `${today}T09:00` });
    deal(c, "Fotos");
    await go("followups");
    await until(() => section("Atrasados").isVisible(), "late section");
    assert.match(await section("Atrasados").innerText(), /Atrasados · 1[\s\S]*Café Central[\s\S]*Mandar proposta[\s\S]*atrasado 2 d/);
    assert.match(await section("Hoje").innerText(), /Hoje · 1[\s\S]*hoje, 09:00/);
    assert.match(await section("Sem próximo passo").innerText(), /Fotos/);
    assert.match(await page().getByRole("tab", { name: /^Follow-ups/ }).innerText(), /Follow-ups\s*2/);
    await shots("crm-followups");
    await section("Atrasados").getByRole("button", { name: "Adiar" }).click();
    await until(async () => (await opps()).find((o) => o.id === late).followUpAt === `${shift(2)}T15:30`, "snoozed");
    await until(async () => (await section("Atrasados").count()) === 0, "late gone");
    await section("Hoje").getByRole("button", { name: "Registrar" }).click();
    await until(() => page().getByRole("complementary", { name: "Oportunidade" }).isVisible(), "panel from a row");
    assert.equal(await page().getByRole("tab", { name: "Funil" }).getAttribute("aria-selected"), "true");
    await page().keyboard.press("Escape");
  });
});

describe("the companies tab", () => {
  let padaria;
  let clinica;

  test("lists each company's stage pill and last contact", async () => {
    padaria = company("Padaria Sol", { segment: "Padaria", city: "Recife" });
    contacted(padaria, shift(-14));
    deal(padaria, "Site novo", { value: 150000, stage: "proposta", chance: 60, followUpAt: shift(1) }, shift(-20));
    deal(padaria, "Cardápio", { stage: "contato", chance: 15, followUpAt: shift(2) }, shift(-20));
    clinica = company("Clínica Boa Vida", { source: "" });
    const won = deal(clinica, "Agenda online", { value: 90000, stage: "negociacao", chance: 75 });
    call(ws, "crm_opp_win", { id: won, today, income: null });
    const perdida = company("Loja Perdida");
    const lost = deal(perdida, "Vitrine");
    call(ws, "crm_opp_lose", { id: lost, today, reason: "Preço" });
    company("Sem Negócio Ainda");
    const atrasada = company("Atrasada Comércio");
    contacted(atrasada, shift(-15));
    deal(atrasada, "Catálogo", { followUpAt: shift(1) });
    await go("empresas");
    await until(async () => (await row("Padaria Sol").count()) === 1, "list");
    assert.ok(await body_has("CRM / Empresas"));
    const pad = await row("Padaria Sol").innerText();
    assert.match(pad, /Padaria Sol\s+Padaria · Recife\s+Proposta enviada\s+há 14 d\s+R\$\s1\.500,00/);
    const normal = await row("Padaria Sol").getByText("há 14 d").evaluate((el) => getComputedStyle(el).color);
    const red = await row("Atrasada Comércio").getByText("há 15 d").evaluate((el) => getComputedStyle(el).color);
    assert.notEqual(normal, "rgb(179, 38, 30)");
    assert.equal(red, "rgb(179, 38, 30)");
    const cliente = row("Clínica Boa Vida").getByText("Cliente");
    // The won stage's green mixed into the card, with the text colour on it.
    const pill = await cliente.evaluate((el) => ({ chip: el.style.getPropertyValue("--chip"), color: getComputedStyle(el).color }));
    assert.deepEqual(pill, { chip: "#1D6B45", color: "rgb(20, 32, 87)" });
    assert.match(await row("Loja Perdida").innerText(), /Perdido/);
    assert.match(await row("Sem Negócio Ainda").innerText(), /—\s+nunca\s+—/);
    await page().getByLabel("Buscar empresa, contato ou cidade").fill("recife");
    assert.equal(await page().getByRole("list", { name: "Empresas" }).getByRole("button").count(), 1);
    await page().getByLabel("Buscar empresa, contato ou cidade").fill("");
    await shots("crm-companies");
    // The funnel marks the deals of the same company as cooling for 14 days.
    await page().getByRole("tab", { name: "Funil" }).click();
    await until(() => page().getByLabel("Padaria Sol: Site novo").isVisible(), "funnel");
    assert.match(await page().getByLabel("Padaria Sol: Site novo").innerText(), /esfriando há 14 d/);
  });

  test("the sheet saves the company and a contact who decides, and deletes the contact", async () => {
    await go("empresas");
    await row("Padaria Sol").click();
    await until(() => sheet().isVisible(), "sheet");
    await sheet().getByLabel("Cidade").fill("Olinda");
    await sheet().getByRole("button", { name: "Salvar", exact: true }).click();
    await until(async () => (await invoke("crm_companies", { scope: "personal" })).find((c) => c.id === padaria).city === "Olinda", "saved");
    assert.ok(await sheet().isVisible());
    await sheet().getByRole("button", { name: "Novo contato" }).click();
    const form = sheet().getByRole("form", { name: "Contato" });
    await form.getByLabel("Nome").fill("Ana Souza");
    await form.getByLabel("Cargo ou papel").fill("Sócia");
    await form.getByLabel("Decide a compra").check();
    await form.getByRole("button", { name: "Salvar" }).click();
    await until(async () => (await sheet().getByRole("region", { name: "Contatos" }).innerText()).includes("Ana Souza"), "contact listed");
    assert.match(await sheet().getByRole("region", { name: "Contatos" }).innerText(), /Contatos · 1[\s\S]*Ana Souza\s*decide[\s\S]*Sócia/);
    assert.match(await sheet().getByRole("region", { name: "Oportunidades" }).innerText(), /Oportunidades · 2[\s\S]*Site novo[\s\S]*Proposta enviada · amanhã/);
    assert.match(await sheet().getByRole("region", { name: "Linha do tempo" }).innerText(), /Ligação de acompanhamento/);
    await shots("crm-sheet");
    await sheet().getByRole("region", { name: "Contatos" }).getByRole("button", { name: /Ana Souza/ }).click();
    await sheet().getByRole("button", { name: "Apagar contato" }).click();
    // The count comes from the sheet's own reload after the delete.
    await until(async () => /Contatos · 0/.test(await sheet().getByRole("region", { name: "Contatos" }).innerText()), "no contact listed");
    assert.ok(!(await invoke("crm_contacts", { scope: "personal" })).some((c) => c.name === "Ana Souza"));
  });

  test("export saves the company's file and anonymisation renames it", async () => {
    const file = path.join(dir, "dados-padaria-sol.json");
    await sheet().getByRole("button", { name: "Exportar dados" }).click();
    await until(() => sheet().getByText("Dados salvos. Envie o arquivo a quem pediu.").isVisible(), "export saved");
    const shown = fs.readFileSync(`${picker}.shown`, "utf8");
    assert.match(shown, /Salvar dados da empresa/);
    assert.match(shown, /dados-padaria-sol\.json/);
    const saved = JSON.parse(fs.readFileSync(file, "utf8"));
    assert.deepEqual(Object.keys(saved), ["contatos", "documentos", "empresa", "historico", "oportunidades"]);
    assert.equal(saved.empresa.name, "Padaria Sol");
    await sheet().getByRole("button", { name: "Anonimizar" }).click();
    assert.ok(await sheet().getByText("Tirar nome, telefone, e-mail, redes, anotações e o texto do histórico?", { exact: false }).isVisible());
    // What stays by design is named before the user confirms.
    assert.ok(await sheet().getByText("ficam também os documentos emitidos, como foram impressos, e os títulos das oportunidades", { exact: false }).isVisible());
    await sheet().getByRole("button", { name: "Anonimizar" }).click();
    await until(() => sheet().getByText("Anonimizada.").isVisible(), "anonymised");
    const id = saved.empresa.id;
    await until(async () => (await invoke("crm_companies", { scope: "personal" })).some((c) => c.id === id && c.name === `Anonimizado ${id}`), "renamed");
    anonymised = `Anonimizado ${id}`;
    await until(async () => (await row(anonymised).count()) === 1, "renamed row");
  });

  test("a deal opened from the sheet shows in the funnel's panel", async () => {
    await row("Clínica Boa Vida").click();
    await sheet().getByRole("region", { name: "Oportunidades" }).getByRole("button", { name: /Agenda online/ }).click();
    const panel = page().getByRole("complementary", { name: "Oportunidade" });
    await until(() => panel.isVisible(), "panel");
    assert.ok(await panel.getByText("Fechada.").isVisible());
    await panel.getByRole("button", { name: "Reabrir em Negociação" }).click();
    await panel.getByRole("button", { name: "Salvar" }).click();
    await until(async () => (await opps()).find((o) => o.title === "Agenda online").stage === "negociacao", "reopened");
  });

  test("deleting a company asks first and takes its deals off the board", async () => {
    await go("empresas");
    await row(anonymised).click();
    await sheet().getByRole("button", { name: "Excluir dados desta empresa" }).click();
    assert.ok(await sheet().getByText("Apagar a empresa, contatos, oportunidades e histórico? Receitas em Finanças ficam.").isVisible());
    await sheet().getByRole("button", { name: "Não" }).click();
    await sheet().getByRole("button", { name: "Excluir dados desta empresa" }).click();
    await sheet().getByRole("button", { name: "Apagar tudo" }).click();
    await until(async () => (await row(anonymised).count()) === 0, "company gone");
    assert.equal(await sheet().count(), 0);
    assert.ok(!(await opps()).some((o) => o.company === anonymised));
    await page().getByRole("tab", { name: "Funil" }).click();
    await until(async () => (await page().getByLabel("Números do funil").count()) === 1, "funnel");
    assert.equal(await page().getByLabel(`${anonymised}: Site novo`).count(), 0);
  });
});

describe("the CSV import", () => {
  const cp1252 = (text) => Buffer.from([...text].map((c) => ({ ã: 0xe3, é: 0xe9, ç: 0xe7, í: 0xed, ô: 0xf4 })[c] ?? c.charCodeAt(0)));
  const dialog = () => page().getByRole("dialog", { name: "Importar empresas (CSV)" });
  const choose = async (name, bytes) => {
    const file = path.join(dir, name);
    fs.writeFileSync(file, bytes);
    await dialog().getByLabel("Arquivo CSV").setInputFiles(file);
  };

  test("refuses a file with only titles or without a name column", async () => {
    await go("empresas");
    await page().getByRole("button", { name: "Importar" }).click();
    await until(() => dialog().isVisible(), "dialog");
    await choose("so-titulos.csv", "Empresa;Cidade\r\n");
    await until(() => dialog().getByText("A planilha precisa de uma linha de títulos e pelo menos uma empresa.").isVisible(), "too short");
    await choose("sem-nome.csv", "Cidade,Telefone\nRecife,1\n");
    await until(() => dialog().getByText('Não achei a coluna do nome. Use um título como "Empresa" ou "Nome".').isVisible(), "no name");
    assert.ok(await dialog().getByRole("button", { name: "Importar 0" }).isDisabled());
  });

  test("imports a Windows-1252 file with semicolons, skipping names already there", async () => {
    await choose(
      "empresas.csv",
      cp1252("Razão social;Segmento;Cidade;Telefone\r\nConfeitaria São João;Doces;Olinda;81 9999\r\nclínica boa vida;Saúde;;\r\n\"Ótica; Visão\";Óculos;Recife;\r\nCafé Ação;Café;;\r\n"),
    );
    await until(() => dialog().getByRole("list", { name: "Empresas da planilha" }).isVisible(), "preview");
    const listed = await dialog().getByRole("list", { name: "Empresas da planilha" }).innerText();
    assert.match(listed, /Confeitaria São João\s+Doces · Olinda · 81 9999/);
    assert.doesNotMatch(listed, /clínica/i);
    await shots("crm-import");
    await dialog().getByRole("button", { name: "Importar 3" }).click();
    await until(async () => (await dialog().count()) === 0, "dialog closed");
    const all = await invoke("crm_companies", { scope: "personal" });
    for (const name of ["Confeitaria São João", "Ótica; Visão", "Café Ação"]) {
      const c = all.find((x) => x.name === name);
      assert.ok(c, name);
      assert.equal(c.source, "Planilha");
    }
    assert.equal(all.filter((c) => c.name.toLowerCase() === "clínica boa vida").length, 1);
    await until(async () => (await row("Confeitaria São João").count()) === 1, "listed");
  });
});

describe("the reports tab", () => {
  test("closes at 75% with three won and one lost; wins without source count as Não informado", async () => {
    const org = call(ws, "org_save", { id: null, name: "Agência Norte" });
    const scope = `org:${org}`;
    const a = company("Alfa", { source: "Indicação" }, scope);
    const b = company("Beta", { source: "" }, scope);
    const won = [
      deal(a, "Um", { value: 100000, stage: "negociacao", chance: 75 }, shift(-30)),
      deal(a, "Dois", { value: 50000, monthly: true, stage: "negociacao", chance: 75 }, shift(-10)),
      deal(b, "Três", { value: 30000, stage: "negociacao", chance: 75 }, shift(-5)),
    ];
    for (const id of won) call(ws, "crm_opp_win", { id, today: shift(-1), income: null });
    const lost = deal(b, "Quatro", {}, shift(-3));
    call(ws, "crm_opp_lose", { id: lost, today: shift(-2), reason: "Sem resposta" });
    deal(a, "Aberta", { stage: "proposta", chance: 60 });
    await go("relatorios");
    await page().getByRole("tab", { name: "Agência Norte" }).click();
    await until(async () => (await page().getByLabel("Taxa de fechamento").innerText()).includes("75%"), "rate");
    assert.equal(await page().getByRole("tab", { name: "90 dias" }).getAttribute("aria-selected"), "true");
    assert.match(await page().getByLabel("Taxa de fechamento").innerText(), /3 ganho\(s\) de 4 fechada\(s\)/);
    assert.match(await page().getByLabel("Ganho no período").innerText(), /R\$\s1\.800,00\s+1 contrato\(s\) mensal\(is\)/);
    assert.match(await page().getByLabel("Ticket médio").innerText(), /R\$\s600,00/);
    // The back end stamps the creation with the real clock, so these wins, dated earlier, count 0 days.
    assert.match(await page().getByLabel("Ciclo médio").innerText(), /0 dias\s+da criação ao ganho/);
    assert.match(await section("De onde vieram os ganhos").innerText(), /Indicação\s+2\s+Não informado\s+1/);
    assert.match(await section("Por que perdemos").innerText(), /Sem resposta\s+1/);
    assert.match(await section("Até onde as oportunidades chegaram").innerText(), /Proposta enviada\s+4 · 100% · 1 aqui/);
    await shots("crm-reports");
    await page().getByRole("tab", { name: "30 dias" }).click();
    await until(async () => (await page().getByLabel("Taxa de fechamento").innerText()).includes("75%"), "30 days");
    const empty_scope = `org:${call(ws, "org_save", { id: null, name: "Vazia" })}`;
    company("Solitária", {}, empty_scope);
    await go("relatorios");
    await page().getByRole("tab", { name: "Vazia" }).click();
    await until(async () => (await section("Por que perdemos").innerText()).includes("Nada no período."), "empty counts");
    assert.match(await page().getByLabel("Taxa de fechamento").innerText(), /—/);
    assert.deepEqual(t.errors, []);
  });
});
