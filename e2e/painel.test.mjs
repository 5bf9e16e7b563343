// Browser tests of the business panel against the real back end: the figures of incomes, overdue
// installments, opportunities and time entries seeded through `quorvelle call`, the period
// controls, the client view, the copied summary, and the error line when the back end is gone.
//
//   node --test e2e/painel.test.mjs     (the executable must embed the built page)
//
// With PAINEL_SHOTS=<folder> it also writes screenshots (1440×900, light and dark).
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { call, screen_checks, screen_start, screen_stop } from "./page.mjs";

const two = (n) => String(n).padStart(2, "0");
const day_of = (d) => `${d.getFullYear()}-${two(d.getMonth() + 1)}-${two(d.getDate())}`;
// An opportunity counts on the UTC day it was made (late in a local evening behind UTC that is
// already tomorrow): then the test, and the page's clock, live on that next day.
const real = new Date();
const now = day_of(real) === real.toISOString().slice(0, 10) ? real : new Date(real.getFullYear(), real.getMonth(), real.getDate() + 1, 0, 30);
const today = day_of(now);
const month_end = day_of(new Date(now.getFullYear(), now.getMonth() + 1, 0));
const prev_month_day = day_of(new Date(now.getFullYear(), now.getMonth() - 1, 1));
const ten_days_ago = day_of(new Date(now.getFullYear(), now.getMonth(), now.getDate() - 10));
const MONTHS = ["janeiro", "fevereiro", "março", "abril", "maio", "junho", "julho", "agosto", "setembro", "outubro", "novembro", "dezembro"];
const label_of = (d) => `${MONTHS[d.getMonth()]} de ${d.getFullYear()}`;
const this_month = label_of(now);
const next_month = label_of(new Date(now.getFullYear(), now.getMonth() + 1, 1));
const money = (text) => text.replaceAll("R$ ", "R$\u00a0");

let browser;
let ws;
let door;
let t;

function seed(ws) {
  const tx = (description, amount, due, paidAt) =>
    call(ws, "finance_save", { tx: { id: null, scope: "personal", kind: "in", description, category: "Serviços", account: "Inter", amount, due, paidAt, notes: "" } });
  tx("Cliente Alfa", 60000, today, today);
  tx("Cliente Beta", 40000, today, today);
  tx("Cliente Alfa", 50000, prev_month_day, prev_month_day);
  tx("Cliente Beta", 30000, month_end, null);
  call(ws, "finance_save", { tx: { id: null, scope: "personal", kind: "in", description: "Cliente Gama", category: "", account: "", amount: 25000, due: ten_days_ago, paidAt: null, notes: "2ª parcela" } });
  const alfa = call(ws, "crm_company_save", { company: { id: null, scope: "personal", name: "Cliente Alfa" } });
  const opp = (title, stage) => call(ws, "crm_opp_save", { opp: { id: null, companyId: alfa, title, stage }, today });
  call(ws, "crm_opp_win", { id: opp("Site novo", "proposta"), today, income: null });
  opp("Loja virtual", "proposta");
  const lost = opp("Manutenção", "qualificado");
  call(ws, "crm_opp_lose", { id: lost, today, reason: "Preço" });
  call(ws, "hours_save", { entry: { scope: "personal", title: "Reunião de pauta", day: today, minutes: 90, companyId: alfa, billable: true } });
}

before(async () => {
  ({ browser, ws, door, t } = await screen_start("/painel", { seed, clock: now === real ? null : now }));
});

after(() => screen_stop({ t, browser, door, ws }));

const body_text = () => t.page.locator("body").innerText();
const body_has = async (text) => (await body_text()).includes(text);
const section = (name) => t.page.getByRole("region", { name });
const { until, shots } = screen_checks("PAINEL_SHOTS", () => t.page);
const period_label = () => t.page.locator("[data-period]").innerText();

describe("the business panel", () => {
  test("shows this month's figures from the ledger, the CRM and the hours", async () => {
    await until(() => section("Números do período").isVisible(), "figures");
    assert.match(await body_text(), /PESSOAL \/\s+Painel do negócio/);
    assert.equal(await period_label(), this_month);
    assert.equal(await t.page.getByRole("button", { name: "Este mês" }).count(), 0);
    assert.ok(await t.page.getByRole("button", { name: "Copiar resumo" }).isEnabled());
    const cards = await section("Números do período").innerText();
    for (const text of [
      `Entrou · ${this_month}`,
      money("R$ 1.000,00"),
      money("em andamento · o mês anterior: R$ 500,00"),
      "Ainda a receber no período",
      money("R$ 300,00"),
      "previsto, ainda no prazo",
      money("R$ 500,00"),
      "2 pagamentos no período",
      "33,3%",
      "1 ganha de 3 em 90 dias",
      money("R$ 250,00"),
      "1 parcela, vencida há 10 dias",
    ])
      assert.ok(cards.includes(text), `${text} in ${cards}`);
    const funnel = await section("Funil").innerText();
    assert.ok(funnel.includes("1 perdida · motivo mais comum: Preço"), funnel);
    assert.ok(funnel.includes("O maior vazamento está entre proposta e ganhas: 1 de 2 pararam ali."), funnel);
    const charge = await section("Para cobrar").innerText();
    assert.ok(charge.includes("Cliente Gama") && charge.includes("venceu há 10 dias · 2ª parcela"), charge);
    const clients = await section("Receita por cliente").innerText();
    assert.match(clients, /Cliente Alfa\s+R\$\s1\.100 · 73%/);
    const chart = t.page.getByRole("img", { name: /^Receita recebida nos últimos 12 meses: / });
    assert.match((await chart.getAttribute("aria-label")) ?? "", /R\$\s1\.000$/);
    await shots("painel-primeira-vez");
    await t.page.getByRole("button", { name: "Entendi, esconder" }).click();
    await until(() => body_has("Como funciona: Painel do negócio"), "explanation folded");
    await shots("painel-geral");
    await section("Para cobrar").scrollIntoViewIfNeeded();
    await shots("painel-geral-baixo");
  });

  test("the client view crosses income with the hours", async () => {
    await t.page.getByRole("tablist", { name: "Visão" }).getByRole("tab", { name: "Clientes" }).click();
    const table = t.page.locator("table");
    await until(() => table.isVisible(), "client table");
    const alfa = await table.locator("tr", { hasText: "Cliente Alfa" }).innerText();
    assert.match(alfa, /R\$\s1\.100[\s\S]*73%[\s\S]*1,5h[\s\S]*R\$\s400/);
    const gama = await table.locator("tr", { hasText: "Cliente Gama" }).innerText();
    assert.match(gama, /—[\s\S]*R\$\s250/);
    assert.ok(await body_has("Horas no mês"));
    await t.page.getByRole("button", { name: "menor R$ por hora" }).click();
    assert.equal(await t.page.getByRole("button", { name: "menor R$ por hora" }).getAttribute("aria-pressed"), "true");
    await shots("painel-clientes");
    await t.page.getByRole("tablist", { name: "Visão" }).getByRole("tab", { name: "Visão geral" }).click();
  });

  test("copies the period's summary", async () => {
    await t.page.context().grantPermissions(["clipboard-read", "clipboard-write"], { origin: new URL(door.at("/")).origin });
    await t.page.getByRole("button", { name: "Copiar resumo" }).click();
    const dialog = t.page.getByRole("dialog", { name: "Resumo do período" });
    await until(() => dialog.isVisible(), "summary open");
    await shots("painel-resumo");
    await dialog.getByRole("button", { name: "Copiar como texto" }).click();
    await until(() => dialog.getByRole("button", { name: "Copiado" }).isVisible(), "copied");
    const text = await t.page.evaluate(() => navigator.clipboard.readText());
    const lines = text.split("\n");
    assert.equal(lines[0], `Pessoal · ${this_month}`);
    assert.ok(lines.includes(money("Quem pagou: 2 pagamentos, ticket médio de R$ 500. O maior foi Cliente Alfa (R$ 600).")), text);
    assert.ok(lines.some((l) => l.startsWith("Funil: em 90 dias, 3 oportunidades entraram e 1 virou cliente (33%).")), text);
    assert.ok(lines.includes(money("A cobrar: 1 parcela atrasada de R$ 250; venceu há 10 dias, de Cliente Gama.")), text);
    assert.ok(lines.includes(money("A receber no período: R$ 300.")), text);
    assert.ok(lines.includes(money("Tempo: 2 h registradas, R$ 667 por hora em média.")), text);
    assert.equal(lines.at(-1), "Gerado pelo Quorvelle, a partir de Finanças, CRM e Horas.");
    await t.page.keyboard.press("Escape");
    await until(async () => !(await dialog.isVisible()), "closed by Escape");
    await t.page.getByRole("button", { name: "Copiar resumo" }).click();
    await until(() => dialog.isVisible(), "open again");
    await t.page.mouse.click(5, 5);
    await until(async () => !(await dialog.isVisible()), "closed by the backdrop");
  });

  test("the arrows and the period tabs relabel the period, and the choice is kept", async () => {
    await t.page.getByRole("button", { name: "Próximo período" }).click();
    await until(async () => (await period_label()) === next_month, "next month");
    await until(() => body_has(`Entrou · ${next_month}`), "next month's figures");
    await until(() => body_has("\u2212100% sobre o mês anterior"), "compared with this month");
    await t.page.getByRole("button", { name: "Este mês" }).click();
    await until(async () => (await period_label()) === this_month, "back to this month");
    await t.page.getByRole("tablist", { name: "Período" }).getByRole("tab", { name: "Trimestre" }).click();
    const start = new Date(now.getFullYear(), now.getMonth() - 2, 1);
    const short = (d) => `${["jan", "fev", "mar", "abr", "mai", "jun", "jul", "ago", "set", "out", "nov", "dez"][d.getMonth()]}/${String(d.getFullYear()).slice(-2)}`;
    await until(async () => (await period_label()) === `${short(start)} a ${short(now)}`, "quarter label");
    assert.equal(await t.page.evaluate(() => localStorage.getItem("quorvelle.biz.period")), "tri");
    await t.page.reload();
    await until(async () => (await period_label()) === `${short(start)} a ${short(now)}`, "quarter kept");
    await t.page.getByRole("tablist", { name: "Período" }).getByRole("tab", { name: "Mês" }).click();
    await until(() => body_has(`Entrou · ${this_month}`), "this month again");
  });

  test("with the back end gone the alert line shows and the figures keep their own period", async () => {
    await door.stop();
    await t.page.getByRole("button", { name: "Próximo período" }).click();
    const alert = t.page.getByRole("alert");
    await until(async () => (await alert.count()) === 1 && (await alert.innerText()).startsWith("sem conexão com o Quorvelle"), "alert line");
    assert.equal(await period_label(), next_month);
    // The kept figures are this month's and say so.
    assert.ok(await body_has(`Entrou · ${this_month}`));
    assert.ok(await body_has("Ainda a receber no período"));
    assert.ok(await t.page.getByRole("button", { name: "Copiar resumo" }).isEnabled());
    await t.page.getByRole("button", { name: "Copiar resumo" }).click();
    const summary = await t.page.getByRole("dialog", { name: "Resumo do período" }).locator("[data-summary]").innerText();
    assert.ok(summary.startsWith(`Pessoal · ${this_month}\n`), summary);
    await t.page.keyboard.press("Escape");
    await shots("painel-erro");
  });
});
