// Browser tests of the Finanças screen against the real back end: the entry form (add, edit,
// pay, delete, repeat), month navigation, the revenue summary and the statement import.
//
//   node --test e2e/financas.test.mjs     (the executable must embed the built page)
//
// With FINANCAS_SHOTS=<folder> it also writes screenshots (1440×900, light and dark).
import assert from "node:assert/strict";
import fs from "node:fs";
import { after, before, describe, test } from "node:test";
import { invoke as invoke_in, screen_checks, screen_start, screen_stop } from "./page.mjs";

let browser;
let ws;
let door;
let t;

before(async () => {
  ({ browser, ws, door, t } = await screen_start("/financas"));
});

after(() => screen_stop({ t, browser, door, ws }));

const invoke = (cmd, args = {}) => invoke_in(t.page, cmd, args);
const go = async () => {
  await t.page.goto(door.at("/financas"));
  await t.page.reload();
};
const { until, shots } = screen_checks("FINANCAS_SHOTS", () => t.page);

const two = (n) => String(n).padStart(2, "0");
const now = new Date();
const ym = `${now.getFullYear()}-${two(now.getMonth() + 1)}`;
const today = `${ym}-${two(now.getDate())}`;
const last_day = new Date(now.getFullYear(), now.getMonth() + 1, 0).getDate();
const MONTHS = ["janeiro", "fevereiro", "março", "abril", "maio", "junho", "julho", "agosto", "setembro", "outubro", "novembro", "dezembro"];
const label_of = (d) => `${MONTHS[d.getMonth()]} de ${d.getFullYear()}`;
const month_list = (scope = "personal") => invoke("finance_list", { scope, from: `${ym}-01`, to: `${ym}-${two(last_day)}` });
const line = (text) => t.page.getByRole("list", { name: "Lançamentos" }).locator("li", { hasText: text });
const form = () => t.page.getByRole("dialog", { name: "Lançamento" });
const body_has = async (text) => (await t.page.locator("body").innerText()).includes(text);
// The month heading is shown capitalised by style.
const heading_is = async (label) => (await t.page.getByRole("heading", { level: 2 }).allInnerTexts()).some((h) => h.toLowerCase() === label);

describe("the Finanças screen", () => {
  test("an empty month shows the guide and invites the first entry", async () => {
    await go();
    await until(() => body_has(`Nenhum lançamento em ${label_of(now)}`), "empty month");
    assert.ok(await body_has("Fluxo do mês"));
    assert.ok(await body_has("Finanças · Pessoal"));
    assert.ok(await body_has("Nada vencido"));
    await shots("financas-empty");
  });

  test("adds an expense through the form, reading 1.500 as fifteen hundred reais", async () => {
    await t.page.getByRole("button", { name: "Primeiro lançamento" }).click();
    await until(() => form().isVisible(), "form open");
    assert.ok(await form().getByText("NOVO LANÇAMENTO").isVisible());
    await form().getByLabel("Com o quê").fill("Aluguel");
    await form().getByLabel("Valor (R$)").fill("-50");
    await form().getByRole("button", { name: "Salvar" }).click();
    await until(() => form().getByText("Digite um valor maior que zero, como 1.250,00.").isVisible(), "amount refused");
    await form().getByLabel("Valor (R$)").fill("1.500");
    await form().getByLabel("Categoria").selectOption("Moradia");
    await form().getByRole("button", { name: "Salvar" }).click();
    await until(async () => (await line("Aluguel").count()) === 1, "row listed");
    const [row] = await month_list();
    assert.equal(row.amount, 150000);
    assert.equal(row.due, today);
    assert.equal(row.category, "Moradia");
    assert.match(await line("Aluguel").innerText(), /A pagar[\s\S]*− R\$\s1\.500,00/);
  });

  test("edits, pays and returns an entry to expected", async () => {
    await line("Aluguel").getByRole("button", { name: "Aluguel" }).click();
    await until(() => form().getByText("LANÇAMENTO", { exact: true }).isVisible(), "edit form");
    await form().getByLabel("Com o quê").fill("Aluguel do apto");
    await form().getByRole("button", { name: "Salvar" }).click();
    await until(async () => (await line("Aluguel do apto").count()) === 1, "renamed");
    await line("Aluguel do apto").getByRole("button", { name: "Paguei" }).click();
    await until(async () => (await line("Aluguel do apto").innerText()).includes("Pago"), "paid");
    assert.equal((await month_list())[0].paidAt, today);
    assert.ok(await body_has("de R$\u00a01.500,00 previstos"));
    await t.page.getByRole("tab", { name: "A pagar" }).click();
    await until(() => body_has("Nada neste filtro."), "filter");
    await t.page.getByRole("tab", { name: "Todos" }).click();
    await line("Aluguel do apto").getByRole("button", { name: "Voltar para previsto" }).click();
    await until(async () => (await month_list())[0].paidAt === null, "back to expected");
  });

  test("repeats a new entry monthly and moves between months", async () => {
    await t.page.getByRole("button", { name: "Lançamento", exact: true }).click();
    await form().getByRole("button", { name: "Entrada" }).click();
    await form().getByLabel("De quem (cliente ou projeto)").fill("Mensalidade Padaria");
    await form().getByLabel("Valor (R$)").fill("300");
    await form().getByLabel("Repetir").selectOption({ label: "Todo mês, 3 vezes no total" });
    await form().getByRole("button", { name: "Salvar" }).click();
    await until(async () => (await line("Mensalidade Padaria").count()) === 1, "first of three");
    const next = new Date(now.getFullYear(), now.getMonth() + 1, 1);
    await t.page.getByRole("button", { name: "Próximo mês" }).click();
    await until(() => heading_is(label_of(next)), "next month");
    await until(async () => (await line("Mensalidade Padaria").innerText()).includes("A receber"), "copy in next month");
    await t.page.getByRole("button", { name: "Próximo mês" }).click();
    await until(async () => (await line("Mensalidade Padaria").count()) === 1, "third copy");
    await t.page.getByRole("button", { name: "Hoje" }).click();
    await until(() => heading_is(label_of(now)), "back to this month");
    await t.page.getByRole("button", { name: "Mês anterior" }).click();
    await until(() => body_has("Nenhum lançamento em"), "the month before is empty");
    await t.page.getByRole("button", { name: "Hoje" }).click();
    await until(async () => (await line("Aluguel do apto").count()) === 1, "this month again");
    await shots("financas-month");
  });

  test("deletes an entry from the form", async () => {
    await line("Mensalidade Padaria").getByRole("button", { name: "Mensalidade Padaria" }).click();
    await until(() => form().isVisible(), "form");
    await shots("financas-form");
    await form().getByRole("button", { name: "Excluir" }).click();
    await until(async () => (await line("Mensalidade Padaria").count()) === 0, "deleted");
  });

  test("the revenue summary names the client that holds most of the income and copies a text", async () => {
    const inc = (description, amount, paid) =>
      invoke("finance_save", {
        tx: { id: null, scope: "personal", kind: "in", description, category: "Freela", account: "Inter", amount, due: `${ym}-01`, paidAt: paid ? `${ym}-01` : null, notes: "" },
      });
    await inc("Cliente Alfa", 60000, true);
    await inc("Cliente Beta", 40000, false);
    await go();
    await until(async () => (await line("Cliente Alfa").count()) === 1, "incomes listed");
    await t.page.context().grantPermissions(["clipboard-read", "clipboard-write"], { origin: new URL(door.at("/")).origin });
    await t.page.getByRole("button", { name: "Resumo das receitas" }).click();
    const dialog = t.page.getByRole("dialog", { name: "Resumo das receitas" });
    await until(() => dialog.getByText("Cliente Alfa é 60% das receitas do período. Vale ficar de olho na dependência de uma origem só.").isVisible(), "concentration");
    assert.ok((await dialog.innerText()).includes("60% já entrou"));
    await shots("financas-summary");
    await dialog.getByRole("button", { name: "Copiar como texto" }).click();
    await until(() => dialog.getByRole("button", { name: "Copiado" }).isVisible(), "copied");
    const text = await t.page.evaluate(() => navigator.clipboard.readText());
    assert.ok(text.startsWith("Resumo das receitas · Pessoal · "), text);
    assert.ok(text.includes("Por origem:\n  Cliente Alfa: R$\u00a0600,00 (60%), recebido R$\u00a0600,00"), text);
    await dialog.getByRole("tab", { name: "Mês anterior" }).click();
    await until(() => dialog.getByText(/^Nenhuma receita entre/).isVisible(), "empty span");
    await t.page.keyboard.press("Escape");
    await until(async () => !(await dialog.isVisible()), "closed");
  });

  test("imports an OFX statement, reconciling the expected bill and a payment marked by hand, and skips it the second time", async () => {
    const due = `${ym}-${two(Math.min(10, last_day))}`;
    await invoke("finance_save", {
      tx: { id: null, scope: "personal", kind: "out", description: "Conta de luz", category: "", account: "", amount: 10000, due, paidAt: null, notes: "" },
    });
    // Already marked "Recebi": the statement's Pix of the same amount is this money, not more.
    await invoke("finance_save", {
      tx: { id: null, scope: "personal", kind: "in", description: "Cliente Gama", category: "", account: "", amount: 120000, due, paidAt: due, notes: "" },
    });
    const day = due.replaceAll("-", "");
    const entry = (fitid, amount, memo) => `<STMTTRN>\n<TRNTYPE>DEBIT\n<DTPOSTED>${day}120000\n<TRNAMT>${amount}\n<FITID>${fitid}\n<MEMO>${memo}\n`;
    const ofx = `OFXHEADER:100\n<OFX><BANKTRANLIST>\n${entry("F1", "-100.00", "ENERGIA ELETRICA")}${entry("F2", "-42.90", "PADARIA SOL")}${entry("F3", "1200,00", "PIX RECEBIDO")}</BANKTRANLIST></OFX>\n`;
    await go();
    await until(async () => (await line("Conta de luz").count()) === 1, "bill listed");
    const run = async () => {
      await t.page.getByRole("button", { name: "Importar extrato (CSV/OFX)" }).click();
      const dialog = t.page.getByRole("dialog", { name: "Importar extrato" });
      await until(() => dialog.getByText("Escolha o arquivo para ver o que vai entrar antes de importar.").isVisible(), "dialog open");
      await dialog.locator('input[type="file"]').setInputFiles({ name: "extrato.ofx", mimeType: "application/x-ofx", buffer: Buffer.from(ofx) });
      return dialog;
    };
    let dialog = await run();
    await until(async () => (await dialog.locator("[data-summary]").count()) === 1, "summary");
    const summary = await dialog.locator("[data-summary]").innerText();
    assert.ok(summary.startsWith("3 lançamentos lidos."), summary);
    assert.ok(summary.includes("1 parece ser conta que você já tinha prevista."), summary);
    assert.ok(summary.includes("1 já está em Finanças e não entra de novo."), summary);
    assert.ok((await dialog.innerText()).includes("Bate com: Conta de luz"));
    assert.ok((await dialog.innerText()).includes(`Já lançado: Cliente Gama (recebido em ${due.slice(8, 10)}/${due.slice(5, 7)}/${due.slice(0, 4)})`));
    assert.ok((await dialog.innerText()).includes("1 novo(s) · 1 conciliado(s) · 1 já existia(m)"));
    await shots("financas-import");
    await dialog.getByRole("button", { name: "Importar" }).click();
    await until(() => body_has("Extrato importado: 1 novo(s), 1 conciliado(s) com previstos, 1 já existia(m) ou não deu para ler."), "import notice");
    assert.equal(await dialog.isVisible(), false);
    const listed = await month_list();
    assert.equal(listed.find((x) => x.description === "Conta de luz").paidAt, due);
    assert.deepEqual(listed.filter((x) => x.amount === 120000).map((x) => x.description), ["Cliente Gama"]);
    await until(async () => (await line("PADARIA SOL").count()) === 1, "new rows listed");

    dialog = await run();
    await until(async () => (await dialog.locator("[data-summary]").count()) === 1, "summary again");
    await until(async () => (await dialog.getByText("Já importado antes").count()) === 3, "rows shown as imported");
    assert.ok((await dialog.innerText()).includes("0 novo(s) · 0 conciliado(s) · 3 já existia(m)"));
    await dialog.getByRole("button", { name: "Importar" }).click();
    await until(() => body_has("Extrato importado: 0 novo(s), 0 conciliado(s) com previstos, 3 já existia(m) ou não deu para ler."), "skipped notice");
    await t.page.getByRole("status").getByRole("button", { name: "OK" }).click();
    await until(async () => !(await body_has("Extrato importado")), "notice hidden");
  });

  test("a bank CSV's balance lines are listed as left out and never come in", async () => {
    const bytes = fs.readFileSync(new URL("../tests/fixtures/extrato/conta-ponto-e-virgula-latin1.csv", import.meta.url));
    await t.page.getByRole("button", { name: "Importar extrato (CSV/OFX)" }).click();
    const dialog = t.page.getByRole("dialog", { name: "Importar extrato" });
    await dialog.locator('input[type="file"]').setInputFiles({ name: "extrato-bb.csv", mimeType: "text/csv", buffer: bytes });
    await until(async () => (await dialog.locator("[data-summary]").count()) === 1, "summary");
    const summary = await dialog.locator("[data-summary]").innerText();
    assert.ok(summary.startsWith("3 lançamentos lidos, 4 linhas ignoradas."), summary);
    const rows = dialog.getByRole("list", { name: "Linhas do extrato" }).locator("li");
    assert.deepEqual(
      (await rows.allInnerTexts()).map((x) => x.replace(/\s+/g, " ").trim()),
      ["02 fev Pix recebido - João Conceição + R$ 3.450,75", "05 fev Pagto cartão de crédito − R$ 1.200,00", "10 fev Tarifa pacote serviços − R$ 32,50"],
    );
    const left = dialog.getByRole("list", { name: "Linhas deixadas de fora" }).locator("li");
    assert.deepEqual(
      (await left.allInnerTexts()).map((x) => x.replace(/\s+/g, " ").trim()),
      [
        "01 fev Saldo Anterior R$ 1.250,00 linha de saldo",
        "02 fev Saldo do dia R$ 4.700,75 linha de saldo",
        "05 fev SALDO DO DIA R$ 3.500,75 linha de saldo",
        "28 fev S A L D O R$ 3.468,25 linha de saldo",
      ],
    );
    await shots("financas-import-saldo");
    await dialog.getByRole("button", { name: "Importar" }).click();
    await until(() => body_has("Extrato importado: 3 novo(s), 0 conciliado(s) com previstos."), "import notice");
    const listed = await invoke("finance_list", { scope: "personal", from: "2027-02-01", to: "2027-02-28" });
    assert.deepEqual(
      // Only the statement's rows were paid in that month; a repeating entry of an earlier test stays expected.
      listed.filter((x) => x.paidAt !== null).map((x) => [x.paidAt, x.kind, x.description, x.amount]),
      [
        ["2027-02-02", "in", "Pix recebido - João Conceição", 345075],
        ["2027-02-05", "out", "Pagto cartão de crédito", 120000],
        ["2027-02-10", "out", "Tarifa pacote serviços", 3250],
      ],
    );
    await t.page.getByRole("status").getByRole("button", { name: "OK" }).click();
  });

  test("a CSV without an amount column is explained", async () => {
    await t.page.getByRole("button", { name: "Importar extrato (CSV/OFX)" }).click();
    const dialog = t.page.getByRole("dialog", { name: "Importar extrato" });
    await dialog.locator('input[type="file"]').setInputFiles({ name: "x.csv", mimeType: "text/csv", buffer: Buffer.from("Data;Histórico\n05/03/2024;Mercado\n") });
    await until(() => dialog.getByText('Não achei as colunas de data e valor. O CSV precisa de um cabeçalho com "Data" e "Valor".').isVisible(), "csv message");
    assert.ok(await dialog.getByRole("button", { name: "Importar" }).isDisabled());
    await dialog.getByRole("button", { name: "Cancelar" }).click();
    assert.deepEqual(t.errors, []);
  });
});

describe("marking an income received", () => {
  test("Recebi asks for the day the money came in, today first, and refuses a day still to come", async () => {
    const first = `${ym}-01`;
    const id = await invoke("finance_save", {
      tx: { id: null, scope: "personal", kind: "in", description: "Parcela adiantada Ipê", category: "", account: "", amount: 90000, due: today, paidAt: null, notes: "" },
    });
    await go();
    await line("Parcela adiantada Ipê").getByRole("button", { name: "Recebi" }).click();
    const ask = t.page.getByRole("dialog", { name: "Quando o dinheiro entrou?" });
    await until(() => ask.isVisible(), "the day asked");
    const day = ask.getByLabel("Dia do recebimento");
    assert.equal(await day.inputValue(), today);
    assert.equal((await invoke("finance_list", { scope: "personal", from: `${ym}-01`, to: `${ym}-${two(last_day)}` })).find((x) => x.id === id).paidAt, null, "nothing before confirming");
    const later = new Date(now.getFullYear(), now.getMonth(), now.getDate() + 1);
    await day.fill(`${later.getFullYear()}-${two(later.getMonth() + 1)}-${two(later.getDate())}`);
    await ask.getByRole("button", { name: "Confirmar recebimento" }).click();
    await until(() => ask.getByText("O dia do recebimento não pode ser depois de hoje.").isVisible(), "a day to come refused");
    await day.fill(first);
    await ask.getByRole("button", { name: "Confirmar recebimento" }).click();
    await until(async () => (await ask.count()) === 0, "dialog closed");
    await until(async () => (await month_list()).find((x) => x.id === id).paidAt === first, "paid on the day given");
    await invoke("finance_delete", { id });
    assert.deepEqual(t.errors, []);
  });
});
