// Browser tests of the Campanhas screen against the real back end: the panel's cards, table and
// leads by origin for a scope with campaigns, spend, touches and deals won in the CRM; the period
// bar; a scope with campaigns and nothing else; the campaign and spend dialogs.
//
//   node --test e2e/campanhas.test.mjs     (the executable must embed the built page)
//
// With CAMPANHAS_SHOTS=<folder> it also writes screenshots (1440×900, light and dark).
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { call, day_shift, invoke as invoke_in, screen_checks, screen_start, screen_stop } from "./page.mjs";

let browser;
let ws;
let door;
let t;
const ids = {};
const today = day_shift(0);

function seed(ws) {
  const campaign = (scope, name, channel, paid) =>
    call(ws, "mkt_campaign_save", { campaign: { id: null, scope, name, slug: "", channel, paid, notes: "", archived: false } });
  const company = (name, source = "") => call(ws, "crm_company_save", { company: { id: null, scope: "personal", name, source } });
  const touch = (companyId, campaignId) =>
    call(ws, "mkt_touch_save", { touch: { id: null, companyId, channel: "Google Ads", campaignId, linkId: null, at: today, note: "" } });
  ids.busca = campaign("personal", "Busca Google", "Google Ads", true);
  ids.bio = campaign("personal", "Bio do Instagram", "Instagram orgânico", false);
  ids.padaria = company("Padaria Sol");
  for (const c of [ids.padaria, company("Café Aurora"), company("Oficina Dois")]) touch(c, ids.busca);
  company("Loja Sem Origem");
  company("Indica Ltda", "Indicação");
  call(ws, "mkt_spend_add", { spend: { id: null, campaignId: ids.busca, day: today, amount: 100000, note: "recarga", financeTx: null }, toFinance: true });
  const deal = call(ws, "crm_opp_save", { opp: { id: null, companyId: ids.padaria, title: "Site", value: 250000, stage: "proposta", chance: 60 }, today });
  call(ws, "crm_opp_win", { id: deal, today, income: null });
  const org = call(ws, "org_save", { id: null, name: "Agência Norte" });
  ids.org = `org:${org}`;
  ids.pago = campaign(ids.org, "Anúncio Meta", "Meta Ads", true);
  ids.livre = campaign(ids.org, "Indicações", "Indicação", false);
  const old = call(ws, "org_save", { id: null, name: "Antiga" });
  ids.old = `org:${old}`;
  ids.antiga = campaign(ids.old, "Campanha antiga", "Site", false);
  call(ws, "org_archive", { id: old, archived: true });
  ids.empty = `org:${call(ws, "org_save", { id: null, name: "Vazia" })}`;
}

before(async () => {
  ({ browser, ws, door, t } = await screen_start("/campanhas", { seed }));
});

after(async () => {
  await screen_stop({ t, browser, door, ws });
});

const page = () => t.page;
const invoke = (cmd, args = {}) => invoke_in(t.page, cmd, args);
const { until, settled, shots } = screen_checks("CAMPANHAS_SHOTS", page);
const button = (name) => page().getByRole("button", { name, exact: true });
const tab = (list, name) => page().getByRole("tablist", { name: list }).getByRole("tab", { name, exact: true });
const card = (label) => page().locator(`[data-mkt-card="${label}"]`);
const card_reads = async (label, value, hint) => {
  // Money reads as everywhere in the app, with a non-breaking space after "R$".
  const text = ((await card(label).textContent()) ?? "").replace(/\u00a0/g, " ");
  return text === `${label}${value}${hint}`;
};
const row = (key) => page().locator(`[data-mkt-row="${key}"]`);
const cells = async (key) => (await row(key).locator(":scope > span").allTextContents()).map((s) => s.replace(/\u00a0/g, " ").trim());
const dialog = (name) => page().getByRole("dialog", { name });
const alert_has = async (text) => (await page().getByRole("alert").filter({ hasText: text }).count()) > 0;
const header_text = async () => (await page().locator("header").textContent()) ?? "";

async function go(scope = "personal") {
  await page().goto(door.at("/"));
  await page().evaluate((s) => localStorage.setItem("quorvelle.mkt.scope", s), scope);
  await page().goto(door.at("/campanhas"));
  await page().reload();
  await settled(async () => (await row(`c:${scope === "personal" ? ids.busca : ids.pago}`).count()) === 1, `the rows of ${scope}`);
}

describe("panel", () => {
  test("cards, table and leads by origin of the month", async () => {
    await go();
    await until(async () => await card_reads("Investido", "R$ 1.000,00", "1 campanha com gasto"), "spend card");
    assert.ok(await card_reads("Leads", "5", "1 de origem desconhecida"));
    assert.ok(await card_reads("Custo por lead", "R$ 333,33", "só leads de campanha com gasto"));
    assert.ok(await card_reads("Clientes", "1", "ganhos no CRM no período"));
    assert.ok(await card_reads("Custo por cliente", "R$ 1.000,00", "só clientes de campanha com gasto"));
    assert.ok(await card_reads("Retorno (ROAS)", "2,5x", "R$ 2.500,00 de receita no total"));
    assert.deepEqual(await cells(`c:${ids.busca}`), ["Busca GoogleGoogle Ads", "R$ 1.000,00", "3", "R$ 333,33", "1", "R$ 1.000,00", "R$ 2.500,00", "2,5x"]);
    assert.deepEqual(await cells(`c:${ids.bio}`), ["Bio do InstagramInstagram orgânico · sem gasto", "—", "0", "—", "0", "—", "—", "—"]);
    assert.deepEqual(await cells("ch:Indicação"), ["Indicaçãosem campanha", "—", "1", "—", "0", "—", "—", "—"]);
    assert.ok(await row("ch:Origem desconhecida").isDisabled());
    assert.ok(await row(`c:${ids.busca}`).isEnabled());
    const names = await page().locator("[data-mkt-row] > span:first-child > span:first-child").allTextContents();
    // Spend first, then leads: the unpaid campaign without leads comes last.
    assert.deepEqual(names, ["Busca Google", "Indicação", "Origem desconhecida", "Bio do Instagram"]);
    const unknown_class = await row("ch:Origem desconhecida").locator("span span").first().getAttribute("class");
    assert.match(unknown_class ?? "", /text-muted/);
    const side = page().getByRole("complementary", { name: "Leads por origem" });
    assert.equal((await side.boundingBox())?.width, 260);
    assert.equal(await side.locator('[data-mkt-bar="Google Ads"]').textContent(), "Google Ads3 leads");
    assert.equal(await side.locator('[data-mkt-bar="Indicação"]').textContent(), "Indicação1 lead");
    const hatch = await side.locator('[data-mkt-bar="Origem desconhecida"] > div:last-child > div').evaluate((el) => getComputedStyle(el).backgroundImage);
    assert.match(hatch, /repeating-linear-gradient\(135deg/);
    assert.match((await page().locator("[data-mkt-footnote]").textContent()) ?? "", /clientes contam pelo primeiro contato\./);
    await shots("campanhas-painel");
  });

  test("the last-contact model, the last 90 days and the way to the journey", async () => {
    await go();
    await tab("Modelo de atribuição", "Último antes de fechar").click();
    await until(async () => /último contato antes de fechar\./.test((await page().locator("[data-mkt-footnote]").textContent()) ?? ""), "footnote of last");
    await button("Últimos 90 dias").click();
    await until(async () => (await header_text()).includes("Marketing · Pessoal · Últimos 90 dias"), "header of 90 days");
    assert.equal(await button("Últimos 90 dias").getAttribute("aria-pressed"), "true");
    const month = page().locator("[data-mkt-period] button[aria-pressed]").first();
    assert.equal(await month.getAttribute("aria-pressed"), "false");
    await button("Próximo mês").click();
    await until(async () => (await button("Últimos 90 dias").getAttribute("aria-pressed")) === "false", "90 days left");
    await until(async () => await card_reads("Leads", "0", "todos com origem"), "an empty next month");
    await button("Mês anterior").click();
    await until(async () => await card_reads("Leads", "5", "1 de origem desconhecida"), "back to this month");
    assert.equal(await tab("Modelo de atribuição", "Último antes de fechar").getAttribute("aria-selected"), "true");
    await button("Dizer de onde vieram").click();
    await until(async () => (await tab("Visão", "Jornada").getAttribute("aria-selected")) === "true", "journey tab");
  });

  test("a scope with two campaigns, one paid, and nothing else", async () => {
    await go(ids.org);
    assert.ok((await header_text()).includes("Marketing · Agência Norte · "));
    assert.deepEqual((await cells(`c:${ids.pago}`)).slice(1), ["R$ 0,00", "0", "—", "0", "—", "R$ 0,00", "—"]);
    assert.deepEqual((await cells(`c:${ids.livre}`)).slice(1), ["—", "0", "—", "0", "—", "—", "—"]);
    assert.ok(await card_reads("Investido", "R$ 0,00", "0 campanhas com gasto"));
    for (const label of ["Custo por lead", "Custo por cliente"]) assert.match((await card(label).textContent()) ?? "", new RegExp(`^${label}—`));
    assert.match((await card("Retorno (ROAS)").textContent()) ?? "", /^Retorno \(ROAS\)—R\$\s0,00 de receita/);
    await page().getByRole("tablist", { name: "Escopo" }).getByRole("tab", { name: "Pessoal" }).click();
    await until(async () => (await row(`c:${ids.busca}`).count()) === 1, "personal rows after the tab");
  });
});

test("a stored scope no longer offered still loads, named Pessoal, with no tab selected", async () => {
  await page().goto(door.at("/"));
  await page().evaluate((s) => localStorage.setItem("quorvelle.mkt.scope", s), ids.old);
  await page().goto(door.at("/campanhas"));
  await page().reload();
  await settled(async () => (await row(`c:${ids.antiga}`).count()) === 1, "the archived organization's campaign");
  assert.ok((await header_text()).includes("Marketing · Pessoal · "));
  assert.equal(await page().getByRole("tablist", { name: "Escopo" }).getByRole("tab", { selected: true }).count(), 0);
  await shots("campanhas-escopo-arquivado");
});

test("a scope with no campaign and no lead shows only the way to the first campaign", async () => {
  await page().goto(door.at("/"));
  await page().evaluate((s) => localStorage.setItem("quorvelle.mkt.scope", s), ids.empty);
  await page().goto(door.at("/campanhas"));
  await page().reload();
  await settled(async () => (await page().getByText("Comece pela primeira campanha").count()) === 1, "the empty block");
  assert.equal(await card("Investido").count(), 0);
  assert.equal(await page().locator("[data-mkt-row]").count(), 0);
  await shots("campanhas-vazio");
  await button("Nova campanha").last().click();
  await until(async () => (await dialog("Nova campanha").count()) === 1, "new campaign from the empty block");
  await page().keyboard.press("Escape");
  await until(async () => (await dialog("Nova campanha").count()) === 0, "closed");
});

describe("dialogs", () => {
  test("a new campaign: slug preview, paid following the channel, saved into the table", async () => {
    await go();
    await button("Nova campanha").first().click();
    const d = dialog("Nova campanha");
    const slug = d.locator("[data-mkt-slug]");
    await until(async () => (await slug.textContent()) === "utm_campaign=…", "empty preview");
    await until(async () => await d.getByLabel("Nome").evaluate((el) => el === document.activeElement), "name focused");
    await d.getByRole("button", { name: "Salvar" }).click();
    await until(async () => await alert_has("dê um nome à campanha"), "refusal of a nameless campaign");
    assert.equal(await d.count(), 1);
    await d.getByLabel("Nome").fill("Promoção de Verão");
    await until(async () => (await slug.textContent()) === "utm_campaign=promocao-de-verao", "slug preview");
    const paid = d.getByLabel("Tem gasto (anúncio, impulsionamento, patrocínio)");
    await d.getByLabel("Canal").selectOption("Instagram orgânico");
    assert.equal(await paid.isChecked(), false);
    await d.getByLabel("Canal").selectOption("Meta Ads");
    assert.equal(await paid.isChecked(), true);
    await shots("campanhas-nova");
    await d.getByRole("button", { name: "Salvar" }).click();
    await until(async () => (await d.count()) === 0, "dialog closed");
    const saved = (await invoke("mkt_data", { scope: "personal" })).campaigns.find((c) => c.name === "Promoção de Verão");
    assert.equal(saved.slug, "promocao-de-verao");
    ids.verao = saved.id;
    await until(async () => (await row(`c:${ids.verao}`).count()) === 1, "new row");
  });

  test("spend: typed money by the dot rule, the back end's refusal kept in the error line", async () => {
    await go();
    await button("Lançar gasto").click();
    const d = dialog("Lançar gasto");
    await until(async () => (await d.getByLabel("Campanha").inputValue()) === String(ids.busca), "first paid campaign chosen");
    assert.equal(await d.getByLabel("Dia").inputValue(), today);
    assert.equal(await d.getByLabel("Lançar também em Finanças (despesa paga, categoria Marketing)").isChecked(), true);
    await d.getByRole("button", { name: "Lançar" }).click();
    await until(async () => await alert_has("o valor precisa ser maior que zero"), "refusal shown");
    assert.equal(await d.count(), 1);
    await d.getByLabel("Valor (R$)").fill("1.5");
    await d.getByLabel("Anotação (opcional)").fill("teste");
    await shots("campanhas-gasto");
    await d.getByRole("button", { name: "Lançar" }).click();
    await until(async () => (await d.count()) === 0, "spend dialog closed");
    const spend = (await invoke("mkt_data", { scope: "personal" })).spend.find((s) => s.note === "teste");
    assert.equal(spend.amount, 1500);
    assert.notEqual(spend.financeTx, null);
    await until(async () => await card_reads("Investido", "R$ 1.015,00", "1 campanha com gasto"), "spend in the card");
  });

  test("a stored campaign: fixed slug, paid left alone, spend lines and the two-step delete", async () => {
    await go();
    await row(`c:${ids.busca}`).click();
    const d = dialog("Campanha");
    await until(async () => (await d.locator("[data-mkt-slug]").textContent()) === "utm_campaign=busca-google (fixo, para não quebrar links já usados)", "stored slug");
    await d.getByLabel("Canal").selectOption("Instagram orgânico");
    assert.equal(await d.getByLabel("Tem gasto (anúncio, impulsionamento, patrocínio)").isChecked(), true);
    assert.equal(await d.locator("[data-mkt-spend]").count(), 2);
    assert.ok(((await d.textContent()) ?? "").includes("em Finanças"));
    assert.ok(((await d.textContent()) ?? "").includes("Apagar um gasto aqui não apaga a despesa em Finanças."));
    assert.ok(((await d.textContent()) ?? "").includes("0 link(s) com rastreio nesta campanha."));
    await shots("campanhas-campanha");
    await d.getByRole("button", { name: "Apagar gasto" }).first().click();
    await until(async () => (await d.locator("[data-mkt-spend]").count()) === 1, "one spend line left");
    await d.getByRole("button", { name: "Fechar" }).click();
    await until(async () => (await d.count()) === 0, "closed without saving");

    await row(`c:${ids.verao}`).click();
    const v = dialog("Campanha");
    await v.getByRole("button", { name: "Apagar", exact: true }).click();
    await until(async () => ((await v.textContent()) ?? "").includes("Apagar a campanha, os gastos e os links? Os toques ficam, sem campanha."), "question");
    await v.getByRole("button", { name: "Não" }).click();
    await until(async () => (await v.getByRole("button", { name: "Não" }).count()) === 0, "plain footer");
    await v.getByRole("button", { name: "Apagar", exact: true }).click();
    await v.getByRole("group", { name: "Apagar a campanha" }).getByRole("button", { name: "Apagar", exact: true }).click();
    await until(async () => (await v.count()) === 0 && (await row(`c:${ids.verao}`).count()) === 0, "campaign deleted");
  });

  test("a press outside closes a dialog", async () => {
    await go();
    await button("Lançar gasto").click();
    await until(async () => (await dialog("Lançar gasto").count()) === 1, "open");
    await page().mouse.click(20, 880);
    await until(async () => (await dialog("Lançar gasto").count()) === 0, "closed by the press outside");
  });
});
