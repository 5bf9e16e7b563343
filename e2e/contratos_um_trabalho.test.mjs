// Browser tests of one job booked once on the Contratos screen: a contract signed after its
// proposal was accepted may be tied to the deal the proposal won, and signing one of the same
// client and total asks before booking the money again; a receipt of billed hours says where its
// money goes before it is issued.
//
//   node --test e2e/contratos_um_trabalho.test.mjs     (the executable must embed the built page)
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { call, day_shift as shift, doc_draft, invoke as invoke_in, screen_checks, screen_start, screen_stop } from "./page.mjs";

let browser;
let ws;
let door;
let t;
const ids = {};

const today = shift(0);
const money = (cents) => new Intl.NumberFormat("pt-BR", { style: "currency", currency: "BRL" }).format(cents / 100);
const items = [{ name: "Site", qty: 1, value: 1000000 }];
const three = [shift(10), shift(40), shift(70)].map((due, i) => ({ description: "", due, amount: i === 0 ? 333334 : 333333 }));

const doc = (over) => doc_draft({ title: "Site da Acme", clientName: "Acme", items, installments: three, ...over });

// The proposal of the deal accepted (its three installments in Finanças), the contract of the same
// client and items still a draft with no deal.
function seed(ws) {
  const company = call(ws, "crm_company_save", { company: { id: null, scope: "personal", name: "Acme" } });
  const deal = call(ws, "crm_opp_save", { opp: { id: null, companyId: company, title: "Site institucional", value: 1850000, stage: "negociacao", chance: 60 }, today });
  const proposal = call(ws, "doc_save", { doc: doc({ companyId: company, opportunityId: deal }) });
  call(ws, "doc_status", { id: proposal, status: "aceita", today });
  const contract = call(ws, "doc_save", { doc: doc({ kind: "contrato", title: "Contrato do site", companyId: company }) });
  Object.assign(ids, { company, deal, proposal, contract });
}

before(async () => {
  ({ browser, ws, door, t } = await screen_start("/contratos", { seed }));
});

after(() => screen_stop({ t, browser, door, ws }));

const invoke = (cmd, args = {}) => invoke_in(t.page, cmd, args);
const go = async (query = "") => {
  await t.page.goto("about:blank");
  await t.page.goto(door.at(`/contratos${query}`));
};
const { until, shots } = screen_checks("UM_TRABALHO_SHOTS", () => t.page);
const button = (name) => t.page.getByRole("button", { name, exact: true });
const question = () => t.page.getByRole("alertdialog", { name: "Confirmação" });
const open_receivables = async () => {
  const txs = await invoke("finance_list", { scope: "personal", from: shift(-400), to: shift(400) });
  const open = txs.filter((x) => x.kind === "in" && x.paidAt === null);
  return `${open.length} ${open.reduce((s, x) => s + x.amount, 0)}`;
};

describe("one job, money once", () => {
  test("the contract may be tied to the deal its proposal won, and signing off it asks first", async () => {
    await go(`?doc=${ids.contract}`);
    const deals = t.page.getByLabel("Oportunidade", { exact: true });
    await until(async () => (await deals.count()) === 1, "the contract's deal choice");
    const offered = await deals.locator("option").allInnerTexts();
    assert.deepEqual(offered, ["Sem oportunidade", `Site institucional · ${money(1000000)} · ganha`]);
    assert.equal(await open_receivables(), "3 1000000");

    await button("Assinado").click();
    await until(async () => (await question().count()) === 1, "the question before signing");
    const text = await question().locator("p").innerText();
    assert.ok(text.startsWith(`Atenção: Proposta nº 0001 "Site da Acme", do mesmo cliente e do mesmo total (${money(1000000)}), já está em Finanças.`), text);
    assert.ok(text.includes(`Confirmando, 3 parcelas somando ${money(1000000)} entram em Finanças como "a receber" de novo.`), text);
    await shots("um-trabalho-pergunta");
    // Keyboard alone: the question's buttons are reached with Tab from Confirmar.
    await button("Confirmar").focus();
    await t.page.keyboard.press("Tab");
    assert.equal(await t.page.evaluate(() => document.activeElement?.textContent), "Ligar à oportunidade dela");
    await t.page.keyboard.press("Enter");

    await until(async () => (await invoke("doc_list", { scope: "personal" })).find((d) => d.id === ids.contract)?.status === "assinado", "signed");
    const signed = (await invoke("doc_list", { scope: "personal" })).find((d) => d.id === ids.contract);
    assert.equal(signed.opportunityId, ids.deal);
    assert.equal(await open_receivables(), "3 1000000", "the job's money entered Finanças once");
    const deal = (await invoke("crm_opportunities", { scope: "personal" })).find((o) => o.id === ids.deal);
    assert.equal(deal.value, 1000000, "the deal is worth the accepted proposal");
  });

  test("a receipt of billed hours says its money enters Finanças, or ties it to the statement's row", async () => {
    const entry = await invoke("hours_save", { entry: { scope: "personal", title: "Layout", day: today, minutes: 301, billable: true, rate: 18000 } });
    const receipt = await invoke("doc_save", { doc: doc({ kind: "recibo", title: "Horas · Acme", validDays: 0, installments: [], items: [{ name: "Layout (5h 01)", qty: 1, value: 90300 }] }) });
    await invoke("hours_bill", { ids: [entry], document: receipt });
    const row = await invoke("finance_save", { tx: { scope: "personal", kind: "in", description: "PIX ACME LTDA", amount: 90300, due: shift(-2), paidAt: shift(-2) } });
    await go(`?doc=${receipt}`);
    await until(async () => (await button("Emitir recibo").count()) === 1, "the receipt opened");
    await button("Emitir recibo").click();
    await until(async () => (await question().count()) === 1, "the question before issuing");
    const br = (day) => `${day.slice(8, 10)}/${day.slice(5, 7)}/${day.slice(0, 4)}`;
    assert.ok((await question().locator("p").innerText()).startsWith(`Emitir? ${money(90300)} entra em Finanças como recebido em ${br(today)}.`));
    const choice = t.page.getByLabel("Recebimento", { exact: true });
    await until(async () => (await choice.locator("option").count()) === 2, "the statement's row offered");
    await choice.selectOption(String(row));
    await shots("um-trabalho-recibo");
    await button("Confirmar").click();
    await until(async () => (await invoke("doc_list", { scope: "personal" })).find((d) => d.id === receipt)?.status === "emitido", "issued");
    const txs = await invoke("finance_list", { scope: "personal", from: shift(-400), to: shift(400) });
    assert.deepEqual(
      txs.filter((x) => x.paidAt !== null).map((x) => `${x.description} ${x.amount}`),
      ["PIX ACME LTDA 90300"],
      "the receipt's money is the statement's row, counted once",
    );
  });

  test("hours still to be paid go on a new proposal, which leaves them to receive once accepted", async () => {
    await invoke("hours_save", { entry: { scope: "personal", companyId: ids.company, title: "Ajustes", day: today, minutes: 60, billable: true, rate: 18000 } });
    await t.page.goto("about:blank");
    await t.page.goto(door.at("/horas"));
    await button("Faturar horas").click();
    const d = t.page.getByRole("dialog", { name: "Faturar horas" });
    await until(() => d.getByText("Faturar 1h 00 · Acme").isVisible(), "the client's hours");
    await d.getByRole("radio", { name: /^Nova proposta/ }).check();
    await shots("um-trabalho-faturar");
    await d.getByRole("button", { name: "Criar proposta com 1h 00" }).click();
    await until(async () => (await invoke("doc_list", { scope: "personal" })).some((x) => x.kind === "proposta" && x.title === "Horas · Acme"), "the proposal made");
    const made = (await invoke("doc_list", { scope: "personal" })).find((x) => x.kind === "proposta" && x.title === "Horas · Acme");
    assert.equal(made.billsHours, true);
    assert.equal(made.status, "rascunho");
    const before = await open_receivables();
    await invoke("doc_status", { id: made.id, status: "aceita", today });
    const [n, sum] = before.split(" ").map(Number);
    assert.equal(await open_receivables(), `${n + 1} ${sum + 18000}`);
  });
});
