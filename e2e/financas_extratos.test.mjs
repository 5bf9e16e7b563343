// Browser tests of the statement import with files shaped as more banks export them: each file is
// read through the Finanças screen's "Importar extrato" dialog and imported, and the stored rows
// are checked against the file's real entries.
//
//   node --test e2e/financas_extratos.test.mjs     (the executable must embed the built page)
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
const { until, shots } = screen_checks("FINANCAS_SHOTS", () => t.page);
const fixture = (name) => fs.readFileSync(new URL(`../tests/fixtures/extrato/${name}`, import.meta.url));
const body_has = async (text) => (await t.page.locator("body").innerText()).includes(text);
const texts = async (list) => (await list.locator("li").allInnerTexts()).map((x) => x.replace(/\s+/g, " ").trim());
const dialog = () => t.page.getByRole("dialog", { name: "Importar extrato" });

/** Opens the dialog and reads the file as the account given; the dialog once its rows are listed. */
async function file_read(name, account, { card = false } = {}) {
  await t.page.getByRole("button", { name: "Importar extrato (CSV/OFX)" }).click();
  const d = dialog();
  await until(() => d.getByText("Escolha o arquivo para ver o que vai entrar antes de importar.").isVisible(), "dialog open");
  await d.getByLabel("Conta ou cartão").fill(account);
  if (card) await d.getByLabel("É fatura de cartão (CSV com gastos positivos)").check();
  await d.locator('input[type="file"]').setInputFiles({ name, mimeType: name.endsWith(".ofx") ? "application/x-ofx" : name.endsWith(".txt") ? "text/plain" : "text/csv", buffer: fixture(name) });
  await until(async () => (await d.locator("[data-summary]").count()) === 1, `summary of ${name}`);
  return d;
}

/** Imports what the dialog lists and waits for the notice. */
async function file_import(d, notice) {
  await d.getByRole("button", { name: "Importar" }).click();
  await until(() => body_has(notice), notice);
  await t.page.getByRole("status").getByRole("button", { name: "OK" }).click();
  await until(async () => !(await body_has("Extrato importado")), "notice hidden");
}

/** The stored rows of one account: [paid day, kind, description, amount in cents]. */
async function stored(account) {
  const listed = await invoke("finance_list", { scope: "personal", from: "2025-01-01", to: "2025-03-31" });
  return listed.filter((x) => x.account === account).map((x) => [x.paidAt, x.kind, x.description, x.amount]);
}

describe("statements of more banks through the import dialog", () => {
  test("Banco Inter: the account lines above the header are passed over, two equal Pix are two rows", async () => {
    const d = await file_read("inter.csv", "Inter");
    assert.deepEqual(await texts(d.getByRole("list", { name: "Linhas do extrato" })), [
      "03 fev Pix recebido - Cp :12345678-Ana Lima + R$ 1.500,00",
      "05 fev Pix enviado - Cp :87654321-Padaria Pão Quente − R$ 32,50",
      "05 fev Pix enviado - Cp :87654321-Padaria Pão Quente − R$ 32,50",
      "10 fev Pagamento efetuado - Boleto Energia − R$ 189,90",
    ]);
    await file_import(d, "Extrato importado: 4 novo(s), 0 conciliado(s) com previstos.");
    const want = [
      ["2025-02-03", "in", "Pix recebido - Cp :12345678-Ana Lima", 150000],
      ["2025-02-05", "out", "Pix enviado - Cp :87654321-Padaria Pão Quente", 3250],
      ["2025-02-05", "out", "Pix enviado - Cp :87654321-Padaria Pão Quente", 3250],
      ["2025-02-10", "out", "Pagamento efetuado - Boleto Energia", 18990],
    ];
    assert.deepEqual(await stored("Inter"), want);
    // The same file again adds nothing.
    await file_import(await file_read("inter.csv", "Inter"), "Extrato importado: 0 novo(s), 0 conciliado(s) com previstos, 4 já existia(m) ou não deu para ler.");
    assert.deepEqual(await stored("Inter"), want);
  });

  test("Bradesco: credit and debit columns, the balance and totals lines shown as left out", async () => {
    const d = await file_read("bradesco-1252.csv", "Bradesco");
    assert.deepEqual(await texts(d.getByRole("list", { name: "Linhas deixadas de fora" })), ["31 jan SALDO ANTERIOR R$ 1.000,00 linha de saldo", "Total R$ 1.305,00 linha de total"]);
    await shots("financas-import-bradesco");
    if (process.env.FINANCAS_SHOTS) {
      await t.page.setViewportSize({ width: 1024, height: 700 });
      await shots("financas-import-bradesco-1024");
      await t.page.setViewportSize({ width: 1440, height: 900 });
    }
    await file_import(d, "Extrato importado: 3 novo(s), 0 conciliado(s) com previstos.");
    assert.deepEqual(await stored("Bradesco"), [
      ["2025-02-03", "in", "PIX RECEBIDO ANA LIMA", 150000],
      ["2025-02-05", "out", "PAGTO ELETRON COBRANCA", 15000],
      ["2025-02-05", "out", "TARIFA BANCARIA CESTA", 4500],
    ]);
  });

  test("a card bill with a column in dollars stores the amounts in reais", async () => {
    const d = await file_read("fatura-cartao-dolar.csv", "Cartão", { card: true });
    await file_import(d, "Extrato importado: 4 novo(s), 0 conciliado(s) com previstos.");
    assert.deepEqual(await stored("Cartão"), [
      ["2025-02-02", "out", "PADARIA PAO QUENTE", 3250],
      ["2025-02-04", "out", "NETFLIX.COM", 8984],
      ["2025-02-07", "out", "LOJA CASA E CIA - Parcela 2/3", 12000],
      ["2025-02-10", "in", "Inclusao de Pagamento", 50000],
    ]);
  });

  test("Mercado Pago and an Itaú OFX: summary block, dashed days and abbreviated balance lines", async () => {
    await file_import(await file_read("mercadopago.csv", "Mercado Pago"), "Extrato importado: 3 novo(s), 0 conciliado(s) com previstos.");
    assert.deepEqual(await stored("Mercado Pago"), [
      ["2025-02-01", "in", "Transferência Pix recebida Ana Lima", 120000],
      ["2025-02-03", "out", "Pagamento com QR Pix Padaria", 4050],
      ["2025-02-14", "out", "Pagamento Conta de luz", 30000],
    ]);
    const d = await file_read("itau.ofx", "Itaú");
    assert.deepEqual(await texts(d.getByRole("list", { name: "Linhas deixadas de fora" })), [
      "03 fev SDO CTA/APL AUTOMATICAS R$ 2.594,66 linha de saldo",
      "05 fev SALDO TOTAL DISPONIVEL DIA R$ 4.004,76 linha de saldo",
    ]);
    await file_import(d, "Extrato importado: 4 novo(s), 0 conciliado(s) com previstos.");
    assert.deepEqual(await stored("Itaú"), [
      ["2025-02-03", "in", "PIX TRANSF ANA LIM03/02", 150000],
      ["2025-02-05", "out", "TAR PACOTE ITAU", 8990],
      ["2025-02-10", "out", "UBER DO BRASIL", 3500],
      ["2025-02-10", "out", "UBER DO BRASIL", 3500],
    ]);
  });

  test("three equal rides of a card bill are three rows; a later bill holding them adds only its new ones", async () => {
    await file_import(await file_read("fatura-corridas.csv", "Nubank", { card: true }), "Extrato importado: 4 novo(s), 0 conciliado(s) com previstos.");
    const d = await file_read("fatura-corridas-depois.csv", "Nubank", { card: true });
    assert.ok((await d.innerText()).includes("2 novo(s) · 0 conciliado(s) · 4 já existia(m)"));
    await file_import(d, "Extrato importado: 2 novo(s), 0 conciliado(s) com previstos, 4 já existia(m) ou não deu para ler.");
    const ride = (day) => [day, "out", "Uber *Trip", 2345];
    assert.deepEqual(await stored("Nubank"), [ride("2025-02-03"), ride("2025-02-03"), ride("2025-02-03"), ride("2025-02-03"), ["2025-02-04", "out", "Padaria Real", 1200], ride("2025-02-06")]);
  });

  test("a statement listed newest first pairs by nearest day: the hand-marked payment and the installment each get their Pix", async () => {
    const save = (tx) => invoke("finance_save", { tx: { id: null, scope: "personal", category: "", account: "", notes: "", ...tx } });
    await save({ kind: "in", description: "Ana (marcado à mão)", amount: 77700, due: "2025-03-01", paidAt: "2025-03-01" });
    await save({ kind: "in", description: "Contrato parcela 2/3", amount: 77700, due: "2025-03-10", paidAt: null });
    const ofx = (day, fitid) => `<STMTTRN>\n<TRNTYPE>CREDIT\n<DTPOSTED>${day}\n<TRNAMT>777.00\n<FITID>${fitid}\n<MEMO>PIX RECEBIDO ANA\n`;
    const text = `OFXHEADER:100\n<OFX><BANKTRANLIST>\n${ofx("20250306", "M2")}${ofx("20250301", "M1")}</BANKTRANLIST></OFX>\n`;
    await t.page.getByRole("button", { name: "Importar extrato (CSV/OFX)" }).click();
    await dialog().getByLabel("Conta ou cartão").fill("Pix");
    await dialog().locator('input[type="file"]').setInputFiles({ name: "recente-primeiro.ofx", mimeType: "application/x-ofx", buffer: Buffer.from(text) });
    await until(async () => (await dialog().locator("[data-summary]").count()) === 1, "summary");
    const [newest, oldest] = await texts(dialog().getByRole("list", { name: "Linhas do extrato" }));
    assert.match(newest, /^06 mar .*Bate com: Contrato parcela 2\/3 \(previsto R\$ 777,00, 10\/03\/2025\)/);
    assert.match(oldest, /^01 mar .*Já lançado: Ana \(marcado à mão\) \(recebido em 01\/03\/2025\)/);
    await file_import(dialog(), "Extrato importado: 0 novo(s), 1 conciliado(s) com previstos, 1 já existia(m) ou não deu para ler.");
    const listed = await invoke("finance_list", { scope: "personal", from: "2025-03-01", to: "2025-03-31" });
    assert.deepEqual(
      listed.map((x) => [x.description, x.paidAt]),
      [
        ["Ana (marcado à mão)", "2025-03-01"],
        ["Contrato parcela 2/3", "2025-03-06"],
      ],
    );
    assert.deepEqual(t.errors, []);
  });
});

describe("statements whose identifiers, installments or signs stand apart, through the import dialog", () => {
  // Files as the banks write them, imported one after the other: what the dialog lists of each,
  // what the imports store, and that every file again adds nothing.
  const cases = [
    {
      name: "Sicoob OFX giving one FITID to three Pix of a day: every entry is its own row, none called imported",
      account: "Sicoob",
      files: [
        {
          file: "sicoob-fitid-repetido.ofx",
          listed: [
            "03 mar PIX RECEB.OUTRA IF - JOÃO CONCEIÇÃO + R$ 350,00",
            "03 mar PIX EMIT.OUTRA IF - PADARIA SÃO JOSÉ − R$ 45,90",
            "03 mar PIX RECEB.OUTRA IF - ACME SERVIÇOS LTDA + R$ 1.200,00",
            "05 mar DÉB.TARIFA CESTA SERVIÇOS − R$ 32,50",
            "06 mar PIX EMIT.OUTRA IF - PADARIA SÃO JOSÉ − R$ 45,90",
          ],
        },
      ],
      stored: [
        ["2025-03-03", "in", "PIX RECEB.OUTRA IF - JOÃO CONCEIÇÃO", 35000],
        ["2025-03-03", "out", "PIX EMIT.OUTRA IF - PADARIA SÃO JOSÉ", 4590],
        ["2025-03-03", "in", "PIX RECEB.OUTRA IF - ACME SERVIÇOS LTDA", 120000],
        ["2025-03-05", "out", "DÉB.TARIFA CESTA SERVIÇOS", 3250],
        ["2025-03-06", "out", "PIX EMIT.OUTRA IF - PADARIA SÃO JOSÉ", 4590],
      ],
    },
    {
      name: "two XP card bills with an installment column: next month's installments of the same purchases come in",
      account: "XP Visa",
      card: true,
      files: [
        {
          file: "fatura-xp-fevereiro.csv",
          listed: [
            "10 jan MAGAZINE LUIZA - Parcela 2 de 10 − R$ 300,00",
            "03 fev IFOOD *RESTAURANTE − R$ 45,90",
            "05 fev LOJA CASA NOVA - Parcela 1 de 3 − R$ 150,00",
            "10 fev Pagamento de fatura + R$ 1.200,00",
          ],
        },
        { file: "fatura-xp-marco.csv" },
      ],
      stored: [
        ["2025-01-10", "out", "MAGAZINE LUIZA - Parcela 2 de 10", 30000],
        ["2025-01-10", "out", "MAGAZINE LUIZA - Parcela 3 de 10", 30000],
        ["2025-02-03", "out", "IFOOD *RESTAURANTE", 4590],
        ["2025-02-05", "out", "LOJA CASA NOVA - Parcela 1 de 3", 15000],
        ["2025-02-05", "out", "LOJA CASA NOVA - Parcela 2 de 3", 15000],
        ["2025-02-10", "in", "Pagamento de fatura", 120000],
        ["2025-03-02", "out", "UBER *TRIP", 2345],
      ],
    },
    {
      name: "signs in a type column, a D/C column, letters after the amount and a minus after it: money out is stored as money out",
      account: "Conta sinais",
      files: [
        { file: "conta-tipo-entrada-saida.csv", listed: ["03 mar Pix recebido de Ana Lima + R$ 1.500,00", "04 mar Pix enviado para Padaria Pão Quente − R$ 32,50", "05 mar Pagamento de boleto Energia − R$ 189,90"] },
        { file: "conta-tipo-credito-debito.csv" },
        { file: "sicredi-dc.csv" },
        { file: "sicoob-sufixo.csv" },
        { file: "santander-menos-ao-fim.csv" },
      ],
      stored: [
        ["2025-03-03", "in", "Pix recebido de Ana Lima", 150000],
        ["2025-03-04", "out", "Pix enviado para Padaria Pão Quente", 3250],
        ["2025-03-05", "out", "Pagamento de boleto Energia", 18990],
        ["2025-03-03", "in", "TED RECEBIDA ACME LTDA", 200000],
        ["2025-03-04", "out", "COMPRA CARTAO SUPERMERCADO", 21540],
        ["2025-03-06", "out", "TARIFA MENSAL", 1990],
        ["2025-03-03", "in", "PIX RECEBIDO JOAO CONCEICAO", 35000],
        ["2025-03-04", "out", "PAGAMENTO PIX FARMACIA SAO JOSE", 7835],
        ["2025-03-07", "out", "DEBITO CONVENIO AGUA", 9610],
        ["2025-03-03", "in", "PIX RECEB.OUTRA IF ANA LIMA", 150000],
        ["2025-03-04", "out", "DÉB.PIX PADARIA SÃO JOSÉ", 4590],
        ["2025-03-05", "out", "DÉB.TARIFA CESTA", 3250],
        ["2025-03-03", "in", "PIX RECEBIDO ANA LIMA", 150000],
        ["2025-03-04", "out", "PAGAMENTO DE BOLETO CONDOMINIO", 123456],
        ["2025-03-06", "out", "COMPRA CARTAO DEB PADARIA", 3250],
      ],
    },
    {
      name: "a Bradesco CSV with who sent and received on the line under each entry, and an Itaú TXT without a header",
      account: "Bradesco e Itaú",
      files: [
        {
          file: "bradesco-continuacao.csv",
          listed: [
            "03 mar TRANSFERENCIA PIX - REM: ANA LIMA 03/03 + R$ 1.500,00",
            "05 mar TRANSFERENCIA PIX - DES: PADARIA PAO QUENTE 05/03 − R$ 150,00",
            "05 mar TRANSFERENCIA PIX - DES: ACME LTDA 05/03 − R$ 150,00",
            "07 mar PAGTO ELETRON COBRANCA - CONTA DE LUZ − R$ 89,90",
          ],
        },
        { file: "itau-sem-cabecalho.txt" },
      ],
      stored: [
        ["2025-03-03", "in", "TRANSFERENCIA PIX - REM: ANA LIMA 03/03", 150000],
        ["2025-03-05", "out", "TRANSFERENCIA PIX - DES: PADARIA PAO QUENTE 05/03", 15000],
        ["2025-03-05", "out", "TRANSFERENCIA PIX - DES: ACME LTDA 05/03", 15000],
        ["2025-03-07", "out", "PAGTO ELETRON COBRANCA - CONTA DE LUZ", 8990],
        ["2025-03-03", "in", "PIX TRANSF ANA LIM03/03", 150000],
        ["2025-03-04", "out", "SISPAG FORNECEDORES", 25000],
        ["2025-03-05", "out", "TAR PACOTE ITAÚ", 8990],
      ],
    },
  ];
  for (const c of cases)
    test(c.name, async () => {
      for (const f of c.files) {
        const d = await file_read(f.file, c.account, { card: c.card });
        const listed = await texts(d.getByRole("list", { name: "Linhas do extrato" }));
        if (f.listed) assert.deepEqual(listed, f.listed);
        assert.ok(!(await d.innerText()).includes("Já importado"), `${f.file} has no row imported before`);
        await file_import(d, `Extrato importado: ${listed.length} novo(s), 0 conciliado(s) com previstos.`);
      }
      assert.deepEqual((await stored(c.account)).sort(), [...c.stored].sort());
      for (const f of c.files) {
        const again = await file_read(f.file, c.account, { card: c.card });
        const rows = await again.getByRole("list", { name: "Linhas do extrato" }).locator("li").count();
        assert.ok((await again.innerText()).includes(`0 novo(s) · 0 conciliado(s) · ${rows} já existia(m)`), `${f.file} again`);
        await again.getByRole("button", { name: "Cancelar" }).click();
      }
      assert.deepEqual((await stored(c.account)).sort(), [...c.stored].sort());
      assert.deepEqual(t.errors, []);
    });

  test("an entry the OFX lists twice, identifier and all, is shown as repeated in the file and comes in once", async () => {
    const entry = (memo, amount) => `<STMTTRN>\r\n<TRNTYPE>DEBIT\r\n<DTPOSTED>20250312\r\n<TRNAMT>${amount}\r\n<FITID>0001\r\n<MEMO>${memo}\r\n</STMTTRN>\r\n`;
    const text = `OFXHEADER:100\r\n<OFX><BANKTRANLIST>\r\n${entry("PIX PADARIA", "-12.00")}${entry("PIX ANA", "-30.00")}${entry("PIX PADARIA", "-12.00")}</BANKTRANLIST></OFX>\r\n`;
    await t.page.getByRole("button", { name: "Importar extrato (CSV/OFX)" }).click();
    await dialog().getByLabel("Conta ou cartão").fill("Sicredi");
    await dialog().locator('input[type="file"]').setInputFiles({ name: "sicredi.ofx", mimeType: "application/x-ofx", buffer: Buffer.from(text, "latin1") });
    await until(async () => (await dialog().locator("[data-summary]").count()) === 1, "summary");
    const listed = await texts(dialog().getByRole("list", { name: "Linhas do extrato" }));
    assert.deepEqual(listed, ["12 mar PIX PADARIA − R$ 12,00", "12 mar PIX ANA − R$ 30,00", "12 mar PIX PADARIA − R$ 12,00 Repetido no arquivo; entra uma vez só"]);
    assert.ok((await dialog().innerText()).includes("1 repete um lançamento do próprio arquivo e não entra de novo."));
    assert.ok(!(await dialog().innerText()).includes("Já importado"));
    await file_import(dialog(), "Extrato importado: 2 novo(s), 0 conciliado(s) com previstos, 1 já existia(m) ou não deu para ler.");
    assert.deepEqual(await stored("Sicredi"), [
      ["2025-03-12", "out", "PIX PADARIA", 1200],
      ["2025-03-12", "out", "PIX ANA", 3000],
    ]);
  });

  test("a type column with values that say neither in nor out is named before importing, and its lines stay out", async () => {
    const d = await file_read("conta-tipo-desconhecido.csv", "Conta tipos");
    const notice = 'Não sei se é entrada ou saída quando a coluna "Tipo" diz "Estorno" ou "Ajuste": essas linhas ficam de fora; se precisar delas, lance-as à mão.';
    assert.equal(await d.getByRole("alert").innerText(), notice);
    assert.deepEqual(await texts(d.getByRole("list", { name: "Linhas deixadas de fora" })), ["05 mar Compra Loja Centro R$ 80,00 sinal ilegível", "06 mar Ajuste de tarifa R$ 5,00 sinal ilegível"]);
    await file_import(d, "Extrato importado: 2 novo(s), 0 conciliado(s) com previstos.");
    assert.deepEqual(await stored("Conta tipos"), [
      ["2025-03-03", "in", "Pix recebido de Ana Lima", 15000],
      ["2025-03-04", "out", "Compra Loja Centro", 8000],
    ]);
    // With no line left to read, the dialog says why instead of asking for the columns.
    await t.page.getByRole("button", { name: "Importar extrato (CSV/OFX)" }).click();
    await dialog().locator('input[type="file"]').setInputFiles({ name: "valores.csv", mimeType: "text/csv", buffer: Buffer.from("Data;Descrição;Valor\r\n01/03/2025;PIX;dez reais\r\n", "latin1") });
    await until(() => dialog().getByRole("alert").isVisible(), "values notice");
    assert.equal(await dialog().getByRole("alert").innerText(), "Achei as colunas de data e valor, mas não consegui ler os valores. Eles precisam estar escritos como 1.234,56 ou -45,90.");
    await dialog().getByRole("button", { name: "Cancelar" }).click();
    await t.page.getByRole("button", { name: "Importar extrato (CSV/OFX)" }).click();
    await dialog().locator('input[type="file"]').setInputFiles({ name: "dc.csv", mimeType: "text/csv", buffer: Buffer.from("Data;Valor;D/C\r\n01/03/2025;10,00;X\r\n", "latin1") });
    await until(() => dialog().getByRole("alert").isVisible(), "sign notice");
    assert.equal(await dialog().getByRole("alert").innerText(), 'Não sei se é entrada ou saída quando a coluna "D/C" diz "X": essas linhas ficam de fora; se precisar delas, lance-as à mão.');
    await dialog().getByRole("button", { name: "Cancelar" }).click();
    assert.deepEqual(t.errors, []);
  });
});

describe("a client who pays outside the week of the due day", () => {
  test("a Pix 17 days early is offered as the receivable, not chosen; taken, it settles it on the statement's day", async () => {
    const save = (tx) => invoke("finance_save", { tx: { id: null, scope: "personal", category: "", account: "", notes: "", ...tx } });
    const due = await save({ kind: "in", description: "Estúdio Ipê parcela 1/3", amount: 333300, due: "2025-06-20", paidAt: null });
    const ofx = (day, fitid, amount) => `<STMTTRN>\n<TRNTYPE>CREDIT\n<DTPOSTED>${day}\n<TRNAMT>${amount}\n<FITID>${fitid}\n<MEMO>PIX RECEBIDO IPE\n`;
    const text = `OFXHEADER:100\n<OFX><BANKTRANLIST>\n${ofx("20250603", "E1", "3333.00")}</BANKTRANLIST></OFX>\n`;
    const open_file = async (name) => {
      await t.page.getByRole("button", { name: "Importar extrato (CSV/OFX)" }).click();
      await dialog().getByLabel("Conta ou cartão").fill("Pix");
      await dialog().locator('input[type="file"]').setInputFiles({ name, mimeType: "application/x-ofx", buffer: Buffer.from(text) });
      await until(async () => (await dialog().locator("[data-summary]").count()) === 1, "summary");
    };
    await open_file("adiantado.ofx");
    const [line] = await texts(dialog().getByRole("list", { name: "Linhas do extrato" }));
    assert.match(line, /^03 jun .*Pode ser: Estúdio Ipê parcela 1\/3 \(a receber R\$ 3\.333,00, vence 20\/06\/2025\)/);
    assert.match(await dialog().locator("[data-summary]").innerText(), /1 tem o valor de uma conta a receber que vence em outro dia/);
    const offer = dialog().locator("[data-offer]");
    assert.equal(await offer.getByRole("button", { name: "Não é" }).getAttribute("aria-pressed"), "true", "not chosen by default");
    assert.match(await dialog().innerText(), /1 novo\(s\) · 0 conciliado\(s\)/);
    await offer.getByRole("button", { name: "É esta" }).click();
    await until(async () => (await dialog().innerText()).includes("0 novo(s) · 1 conciliado(s)"), "the offer taken");
    await file_import(dialog(), "Extrato importado: 0 novo(s), 1 conciliado(s) com previstos.");
    const listed = await invoke("finance_list", { scope: "personal", from: "2025-06-01", to: "2025-06-30" });
    assert.deepEqual(
      listed.map((x) => [x.id, x.description, x.paidAt]),
      [[due, "Estúdio Ipê parcela 1/3", "2025-06-03"]],
    );
    assert.deepEqual(t.errors, []);
  });
});
