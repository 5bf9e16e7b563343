import fs from "node:fs";
import path from "node:path";
import { describe, expect, it } from "vitest";
import { readCsv } from "../kit/tables";
import {
  type OpenItem,
  column_find,
  csv_statement_read,
  date_text_parse,
  file_text_read,
  is_balance_line,
  import_footer,
  import_notice,
  money_text_parse,
  ofx_amount_read,
  ofx_statement_read,
  CSV_NO_COLUMNS,
  OFX_EMPTY,
  open_item_match,
  sign_notice,
  statement_empty_text,
  statement_preview,
  statement_read,
  statement_summary,
} from "./statement";

describe("money_text_parse", () => {
  it.each([
    ["R$ 1.234,56", 123456],
    ["(45,90)", -4590],
    ["1,234.5", 123450],
    ["1.234.567", 123456700],
    ["1500.00", 150000],
    ["1.500", 150],
    ["-123,45", -12345],
    ["R$\u00a010,00", 1000],
    ["0,005", 1],
    ["2,5", 250],
    ["-", 0],
    ["()", 0],
    ["", null],
    ["   ", null],
    ["abc", null],
    ["1,2,3", null],
    [".", null],
    ["12.", 1200],
    ["1.5E+3", 150000],
    ["1,5e3", 150000],
    ["-1.5E+3", -150000],
    ["2.5E-2", 3],
    ["1E-9", 0],
    ["1.2345678901E+4", 1234568],
    ["1E+400", null],
    ["1E", null],
    ["E5", null],
    ["1.234,56-", -123456],
    ["R$ 32,50 -", -3250],
    ["-0,00-", 0],
  ])("%j → %j", (text, cents) => {
    expect(money_text_parse(text)).toBe(cents);
  });
});

describe("date_text_parse", () => {
  it.each([
    ["5/3/24", "2024-03-05"],
    ["05/03/2024", "2024-03-05"],
    ["05/03/2024 10:22", "2024-03-05"],
    ["31/02/2024", null],
    ["29/02/2024", "2024-02-29"],
    ["1/1/123", null],
    ["2024-03-05T10:00", "2024-03-05"],
    ["2024-3-05", null],
    ["5-3-24", null],
    ["", null],
    ["março", null],
  ])("%j → %j", (text, day) => {
    expect(date_text_parse(text)).toBe(day);
  });
});

describe("a statement line's cells and column_find", () => {
  it.each([
    ["a;b;c", ["a", "b", "c"]],
    [' "a;b" ; c ', ["a;b", "c"]],
    ['"diz ""oi""",2', ['diz "oi"', "2"]],
    ["a,,", ["a", "", ""]],
    ["", []],
    ['"aberto,sem fim', ["aberto,sem fim"]],
  ])("%j", (line, cells) => {
    expect(readCsv(line).head).toEqual(cells);
  });
  it.each([
    [["data", "historico", "valor"], ["valor"], 2],
    [["saida", "identificador"], ["identificador", "id"], 0],
    [["data", "valor"], ["quantia"], null],
  ])("%j with %j → %j", (header, words, index) => {
    expect(column_find(header, words)).toBe(index);
  });
});

describe("csv_statement_read", () => {
  it("reads the bank's semicolon form with its accented header", () => {
    const r = csv_statement_read("Data;Histórico;Valor\r\n05/03/2024;Mercado;-123,45\r\n", false);
    expect(r).toEqual({
      rows: [{ date: "2024-03-05", description: "Mercado", amount: -12345, key: "csv:2024-03-05|Mercado|-12345" }],
      unreadable: 0,
      leftOut: [],
      format: "csv",
      signs: null,
    });
  });

  it.each([
    ["no amount column", "Data;Histórico\n05/03/2024;Mercado\n06/03/2024;Padaria", 0, 2],
    ["header only", "Data;Valor\n\n   \n", 0, 0],
    ["empty text", "", 0, 0],
    ["bad date, zero and unreadable amount", "Data,Valor\nontem,10\n05/03/2024,0\n05/03/2024,dez\n05/03/2024,10", 1, 3],
  ])("%s", (_name, text, rows, unreadable) => {
    const r = csv_statement_read(text, false);
    expect([r.rows.length, r.unreadable]).toEqual([rows, unreadable]);
  });

  it("inverts a card bill and keys by the identifier column", () => {
    const text = 'date,title,amount,id\n2024-03-01,"Loja  ""X""",50.5,abc\n2024-03-02,Pagamento,-100,\n2024-03-03,,10,';
    expect(csv_statement_read(text, true).rows).toEqual([
      { date: "2024-03-01", description: 'Loja "X"', amount: -5050, key: "csv:abc" },
      { date: "2024-03-02", description: "Pagamento", amount: 10000, key: "csv:2024-03-02|Pagamento|10000" },
      { date: "2024-03-03", description: "Sem descrição", amount: -1000, key: "csv:2024-03-03|Sem descrição|-1000" },
    ]);
  });

  it("takes a cell that merely holds the letters id as the identifier", () => {
    const r = csv_statement_read("Data;Saída;Valor\n01/03/2024;X1;10,00", false);
    expect(r.rows[0].key).toBe("csv:X1");
    expect(r.rows[0].description).toBe("Sem descrição");
  });

  it("a short line reads the missing cells as empty", () => {
    const r = csv_statement_read("Data;Descrição;Valor\n01/03/2024;Só isso", false);
    expect([r.rows.length, r.unreadable]).toEqual([0, 1]);
  });
});

const OFX_SGML = `OFXHEADER:100
DATA:OFXSGML
<OFX><BANKMSGSRSV1><STMTTRNRS><STMTRS><BANKTRANLIST>
<STMTTRN>
<TRNTYPE>DEBIT
<DTPOSTED>20240310120000[-3:BRT]
<TRNAMT>-100,00
<FITID>A1
<MEMO>Conta   de luz
<STMTTRN>
<TRNTYPE>CREDIT
<DTPOSTED>20240311
<TRNAMT>250.5
<NAME>Cliente Alfa
<STMTTRN>
<DTPOSTED>2024031
<TRNAMT>10
<MEMO>data curta
<STMTTRN>
<DTPOSTED>20240312
<TRNAMT>0
<MEMO>zero
</BANKTRANLIST></STMTRS></STMTTRNRS></BANKMSGSRSV1></OFX>`;

describe("ofx_statement_read", () => {
  it("reads the SGML form without closing tags", () => {
    const r = ofx_statement_read(OFX_SGML);
    expect(r.rows).toEqual([
      { date: "2024-03-10", description: "Conta de luz", amount: -10000, key: "ofx:A1" },
      { date: "2024-03-11", description: "Cliente Alfa", amount: 25050, key: "ofx:2024-03-11|Cliente Alfa|25050" },
    ]);
    expect(r.unreadable).toBe(2);
    expect(r.format).toBe("ofx");
  });

  it("reads the XML form, in any letter case, and drops an entry left unclosed at the end", () => {
    const text =
      "<ofx><stmttrn><dtposted>20240101</dtposted><trnamt>-5.00</trnamt><memo></memo><name>Café</name><fitid>z</fitid></stmttrn>" +
      "<StmtTrn><DtPosted>20240102</DtPosted><TrnAmt>7</TrnAmt><Memo>Pix</Memo></StmtTrn>" +
      "<STMTTRN><DTPOSTED>20240103<TRNAMT>1<MEMO>solto";
    const r = ofx_statement_read(text);
    expect(r.rows.map((x) => [x.date, x.description, x.amount, x.key])).toEqual([
      ["2024-01-01", "Café", -500, "ofx:z"],
      ["2024-01-02", "Pix", 700, "ofx:2024-01-02|Pix|700"],
    ]);
    expect(r.unreadable).toBe(0);
  });

  it.each([
    ["<OFX> with no entries", "<OFX></OFX>"],
    ["garbage", "<OFX><STMTTRN><<<>>>"],
  ])("%s gives no rows", (_n, text) => {
    expect(ofx_statement_read(text).rows).toEqual([]);
  });
});

describe("statement_read and file_text_read", () => {
  it.each([
    ["<ofx>", "ofx"],
    ["ofxheader:100", "ofx"],
    ["Data;Valor", "csv"],
  ])("%j is read as %s", (text, format) => {
    expect(statement_read(text, false).format).toBe(format);
  });

  it("decodes Windows-1252 when the bytes are not UTF-8", async () => {
    const bytes = new Uint8Array([0x48, 0x69, 0x73, 0x74, 0xf3, 0x72, 0x69, 0x63, 0x6f]);
    const file = (data: Uint8Array) => ({ arrayBuffer: async () => data.slice().buffer });
    expect(await file_text_read(file(bytes))).toBe("Histórico");
    expect(await file_text_read(file(new TextEncoder().encode("Histórico")))).toBe("Histórico");
  });
});

const open = (id: number, kind: "in" | "out", amount: number, due: string): OpenItem => ({ id, kind, amount, due, paidAt: null });
const row = (date: string, amount: number) => ({ date, description: "x", amount, key: `k${date}${amount}` });

describe("open_item_match", () => {
  it.each([
    ["nearest day wins over the exact amount further away", [row("2024-03-10", -10000)], [open(1, "out", 10000, "2024-03-02"), open(2, "out", 9900, "2024-03-15")], [2]],
    ["same distance: the smaller difference wins", [row("2024-03-10", -10000)], [open(1, "out", 10100, "2024-03-08"), open(2, "out", 10000, "2024-03-12")], [2]],
    ["a full tie keeps list order", [row("2024-03-10", -10000)], [open(1, "out", 10000, "2024-03-08"), open(2, "out", 10000, "2024-03-12")], [1]],
    ["the earlier row takes it", [row("2024-03-10", -10000), row("2024-03-10", -10000)], [open(1, "out", 10000, "2024-03-10")], [1, null]],
    ["the later row gets the next candidate", [row("2024-03-10", -10000), row("2024-03-11", -10000)], [open(1, "out", 10000, "2024-03-10"), open(2, "out", 10000, "2024-03-16")], [1, 2]],
    ["other kind never matches", [row("2024-03-10", 10000)], [open(1, "out", 10000, "2024-03-10")], [null]],
    ["more than 2 % off", [row("2024-03-10", -10300)], [open(1, "out", 10000, "2024-03-10")], [null]],
    ["exactly 2 % off", [row("2024-03-10", -10200)], [open(1, "out", 10000, "2024-03-10")], [1]],
    ["eight days away", [row("2024-03-10", 5000)], [open(1, "in", 5000, "2024-03-18")], [null]],
    ["seven days away across months", [row("2024-02-27", 5000)], [open(1, "in", 5000, "2024-03-05")], [1]],
    ["a later row nearer by day wins over an earlier row", [row("2024-03-05", -100), row("2024-03-09", -100)], [open(1, "out", 100, "2024-03-10")], [null, 1]],
    ["same day: the nearer amount wins over the file order", [row("2024-03-10", -10100), row("2024-03-10", -10000)], [open(1, "out", 10000, "2024-03-10")], [null, 1]],
  ])("%s", (_n, rows, items, want) => {
    expect(open_item_match(rows, items).map((m) => m?.id ?? null)).toEqual(want);
  });

  it("passes over a paid candidate", () => {
    expect(open_item_match([row("2024-03-10", -100)], [{ ...open(1, "out", 100, "2024-03-10"), paidAt: "2024-03-10" }])).toEqual([null]);
  });
});

describe("statement_preview", () => {
  const paid = { ...open(7, "in", 5000, "2024-03-08"), paidAt: "2024-03-09" };

  it("rows already in the ledger get no proposal and leave the open ones to the others", () => {
    const rows = [row("2024-03-10", 5000), row("2024-03-10", 5000), row("2024-03-10", -100), row("2024-03-11", 5000)];
    const outlook = [
      { state: "entered", txId: 7 },
      { state: "imported", txId: null },
      { state: "new", txId: null },
      { state: "new", txId: null },
    ] as const;
    const p = statement_preview(rows, [...outlook], [paid, open(1, "in", 5000, "2024-03-10"), open(2, "out", 100, "2024-03-10")]);
    expect(p.already).toEqual([true, true, false, false]);
    expect(p.entered.map((t) => t?.id ?? null)).toEqual([7, null, null, null]);
    // The first two rows would have taken transaction 1; the fourth gets it.
    expect(p.proposals.map((t) => t?.id ?? null)).toEqual([null, null, 2, 1]);
  });

  it("a statement imported before is all already there", () => {
    const rows = [row("2024-03-10", 5000), row("2024-03-11", -100)];
    const p = statement_preview(rows, rows.map(() => ({ state: "imported" as const, txId: null })), [open(1, "in", 5000, "2024-03-10")]);
    expect(p.already).toEqual([true, true]);
    expect(p.proposals).toEqual([null, null]);
    expect(import_footer(rows.length, 0, 2)).toBe("0 novo(s) · 0 conciliado(s) · 2 já existia(m)");
  });

  it("a row the file lists again is repeated, not already in the ledger, and takes no proposal", () => {
    const rows = [row("2024-03-10", 5000), row("2024-03-10", 5000)];
    const p = statement_preview(rows, [{ state: "new", txId: null }, { state: "repeated", txId: null }], [open(1, "in", 5000, "2024-03-10"), open(2, "in", 5000, "2024-03-10")]);
    expect([p.already, p.repeated, p.proposals.map((t) => t?.id ?? null)]).toEqual([[false, false], [false, true], [1, null]]);
  });

  it.each([
    [8, 0, 8, "0 novo(s) · 0 conciliado(s) · 8 já existia(m)"],
    [3, 1, 1, "1 novo(s) · 1 conciliado(s) · 1 já existia(m)"],
    [3, 1, 0, "2 novo(s) · 1 conciliado(s)"],
    [4, 1, 1, "1 novo(s) · 1 conciliado(s) · 1 já existia(m) · 1 repetido(s) no arquivo", 1],
    [3, 0, 0, "1 novo(s) · 0 conciliado(s) · 2 repetido(s) no arquivo", 2],
  ])("import_footer(%i rows, %i accepted, %i already)", (rows, accepted, already, text, repeated = 0) => {
    expect(import_footer(rows, accepted, already, repeated)).toBe(text);
  });
});

describe("an early or late payment of a receivable", () => {
  const ids = (list: (OpenItem | null)[]) => list.map((t) => t?.id ?? null);
  const fresh = (n: number) => Array.from({ length: n }, () => ({ state: "new" as const, txId: null }));
  it.each([
    ["a Pix 17 days before the due day is offered, not proposed", [row("2024-03-01", 180000)], [open(1, "in", 180000, "2024-03-18")], [null], [1]],
    ["after the due day too", [row("2024-03-30", 180000)], [open(1, "in", 180000, "2024-03-18")], [null], [1]],
    ["only the exact amount is offered", [row("2024-03-01", 179900)], [open(1, "in", 180000, "2024-03-18")], [null], [null]],
    ["never a payable", [row("2024-03-01", -180000)], [open(1, "out", 180000, "2024-03-18")], [null], [null]],
    ["a row matched within the week is not offered another", [row("2024-03-16", 180000)], [open(1, "in", 180000, "2024-03-18"), open(2, "in", 180000, "2024-04-01")], [1], [null]],
    ["a receivable proposed to one row is offered to no other", [row("2024-03-16", 180000), row("2024-03-01", 180000)], [open(1, "in", 180000, "2024-03-18")], [1, null], [null, null]],
    ["each receivable once, the nearest pair first", [row("2024-03-01", 5000), row("2024-03-02", 5000)], [open(1, "in", 5000, "2024-04-01"), open(2, "in", 5000, "2024-03-20")], [null, null], [1, 2]],
  ] as [string, ReturnType<typeof row>[], OpenItem[], (number | null)[], (number | null)[]][])("%s", (_n, rows, items, proposed, offered) => {
    const p = statement_preview(rows, fresh(rows.length), items);
    expect([ids(p.proposals), ids(p.offers)]).toEqual([proposed, offered]);
  });

  it("a row already in the ledger is offered nothing", () => {
    const p = statement_preview([row("2024-03-01", 5000)], [{ state: "imported", txId: null }], [open(1, "in", 5000, "2024-03-20")]);
    expect(p.offers).toEqual([null]);
  });

  it.each([
    [2, 0, 1, 'lidos. 1 tem o valor de uma conta a receber que vence em outro dia (pagamento adiantado ou atrasado?). Se for ela, marque "É esta"; senão, entra como novo. Os'],
    [3, 1, 2, 'lidos. 1 parece ser conta que você já tinha prevista. Confira: confirmar marca o previsto como realizado, sem lançar duas vezes. 2 têm o valor de contas a receber que vencem em outro dia (pagamento adiantado ou atrasado?). Se for uma delas, marque "É esta"; senão, entram como novos. Os'],
  ])("%i rows, %i proposals, %i offers", (rows, proposals, offers, part) => {
    expect(statement_summary(rows, 0, proposals, 0, 0, offers)).toContain(part);
  });
});

describe("summary line and notice", () => {
  it.each([
    [3, 0, 1, "3 lançamentos lidos. 1 parece ser conta que você já tinha prevista. Confira: confirmar marca o previsto como realizado, sem lançar duas vezes. Os já importados antes são ignorados."],
    [1, 1, 0, "1 lançamento lido, 1 linha ignorada. Nenhum bate com um previsto; todos entram como novos. Os já importados antes são ignorados."],
    [5, 2, 2, "5 lançamentos lidos, 2 linhas ignoradas. 2 parecem ser contas que você já tinha prevista. Confira: confirmar marca o previsto como realizado, sem lançar duas vezes. Os já importados antes são ignorados."],
    [8, 0, 0, "8 lançamentos lidos. 8 já estão em Finanças e não entram de novo. Os já importados antes são ignorados.", 8],
    [3, 0, 0, "3 lançamentos lidos. Nenhum bate com um previsto; os outros entram como novos. 1 já está em Finanças e não entra de novo. Os já importados antes são ignorados.", 1],
    [
      3,
      0,
      1,
      "3 lançamentos lidos. 1 parece ser conta que você já tinha prevista. Confira: confirmar marca o previsto como realizado, sem lançar duas vezes. 1 já está em Finanças e não entra de novo. Os já importados antes são ignorados.",
      1,
    ],
    [3, 0, 0, "3 lançamentos lidos. Nenhum bate com um previsto; os outros entram como novos. 1 repete um lançamento do próprio arquivo e não entra de novo. Os já importados antes são ignorados.", 0, 1],
    [
      4,
      0,
      0,
      "4 lançamentos lidos. Nenhum bate com um previsto; os outros entram como novos. 1 já está em Finanças e não entra de novo. 2 repetem lançamentos do próprio arquivo e não entram de novo. Os já importados antes são ignorados.",
      1,
      2,
    ],
  ])("%i rows, %i unreadable, %i proposals", (rows, bad, proposals, text, already = 0, repeated = 0) => {
    expect(statement_summary(rows, bad, proposals, already, repeated)).toBe(text);
  });
  it.each([
    [{ inserted: 2, matched: 1, skipped: 0 }, "Extrato importado: 2 novo(s), 1 conciliado(s) com previstos."],
    [{ inserted: 0, matched: 0, skipped: 3 }, "Extrato importado: 0 novo(s), 0 conciliado(s) com previstos, 3 já existia(m) ou não deu para ler."],
  ])("%j", (s, text) => {
    expect(import_notice(s)).toBe(text);
  });
});

// Small files in the shapes Brazilian banks export, written for these tests.
const BANK_FILES = path.resolve(__dirname, "../../../tests/fixtures/extrato");
const bank_file = (name: string) => file_text_read({ arrayBuffer: async () => new Uint8Array(fs.readFileSync(path.join(BANK_FILES, name))).buffer });
const balance = (day: string, description: string, amount: string, date: string | null, cents: number | null) => ({ day, description, amount, reason: "linha de saldo", date, cents });

describe("bank files read as a person reads them", () => {
  it("a comma CSV: a quoted line break stays in its row and a day that does not exist is left out", async () => {
    const r = statement_read(await bank_file("conta-virgula.csv"), false);
    expect(r.rows).toEqual([
      { date: "2027-02-01", description: "Compra no débito - Padaria Pão de Mel", amount: -11000, key: "csv:6a1f0c1e-0001" },
      { date: "2027-02-03", description: "Transferência recebida pelo Pix - ACME, Ltda", amount: 125000, key: "csv:6a1f0c1e-0002" },
      { date: "2027-02-28", description: "Pagamento de boleto - Aluguel", amount: -120000, key: "csv:6a1f0c1e-0003" },
      { date: "2027-03-05", description: 'Assinatura "Música" mensal', amount: -1990, key: "csv:6a1f0c1e-0005" },
    ]);
    expect(r.leftOut).toEqual([{ day: "31/02/2027", description: "Compra no débito - Mercado", amount: "-45.90", reason: "data inválida", date: null, cents: -4590 }]);
    expect(r.unreadable).toBe(1);
  });

  it("a semicolon Latin-1 CSV: its balance lines are left out, never read as money", async () => {
    const r = statement_read(await bank_file("conta-ponto-e-virgula-latin1.csv"), false);
    expect(r.rows).toEqual([
      { date: "2027-02-02", description: "Pix recebido - João Conceição", amount: 345075, key: "csv:000123" },
      { date: "2027-02-05", description: "Pagto cartão de crédito", amount: -120000, key: "csv:000124" },
      { date: "2027-02-10", description: "Tarifa pacote serviços", amount: -3250, key: "csv:000125" },
    ]);
    expect(r.leftOut).toEqual([
      balance("01/02/2027", "Saldo Anterior", "1.250,00", "2027-02-01", 125000),
      balance("02/02/2027", "Saldo do dia", "4.700,75", "2027-02-02", 470075),
      balance("05/02/2027", "SALDO DO DIA", "3.500,75", "2027-02-05", 350075),
      balance("28/02/2027", "S A L D O", "3.468,25", "2027-02-28", 346825),
    ]);
    expect(r.unreadable).toBe(0);
  });

  it("an OFX 1.02 in code page 1252: comma decimals with thousands points, entities decoded, doubtful amounts left out", async () => {
    const r = statement_read(await bank_file("extrato-1252.ofx"), false);
    expect(r.format).toBe("ofx");
    expect(r.rows).toEqual([
      { date: "2027-02-02", description: "PAGTO ALUGUEL FEV", amount: -120000, key: "ofx:20270202001" },
      { date: "2027-02-03", description: "PADARIA P&A", amount: -11000, key: "ofx:20270203001" },
      { date: "2027-02-05", description: "TED RECEBIDA CONCEIÇÃO <CLIENTE>", amount: 1234567, key: "ofx:20270205001" },
      { date: "2027-02-10", description: "RESGATE APLICACAO", amount: 100000000, key: "ofx:20270210001" },
      { date: "2027-02-12", description: "COMPRA PAÇO & CIA", amount: -8990, key: "ofx:2027-02-12|COMPRA PAÇO & CIA|-8990" },
    ]);
    expect(r.leftOut).toEqual([
      { day: "20270211", description: "VALOR SEM CENTAVOS", amount: "-1.200", reason: "valor ambíguo", date: "2027-02-11", cents: null },
      balance("20270228", "SALDO ANTERIOR", "1.234,56", "2027-02-28", 123456),
      { day: "20270230", description: "DIA QUE NAO EXISTE", amount: "-5,00", reason: "data inválida", date: null, cents: -500 },
    ]);
    expect(r.unreadable).toBe(2);
  });
});

describe("ofx_amount_read", () => {
  it.each([
    ["-110,00", -11000],
    ["-110.00", -11000],
    ["-1.200,00", -120000],
    ["1,200.00", 120000],
    ["1.000.000,00", 100000000],
    ["1,000,000.5", 100000050],
    ["250.5", 25050],
    ["+7", 700],
    ["0,005", 1],
    ["1234,567", 123457],
    ["-1.200", { reason: "valor ambíguo" }],
    ["1,200", { reason: "valor ambíguo" }],
    ["1.200.000", 120000000],
    ["12.34,56", { reason: "valor ilegível" }],
    ["1,2.3,4", { reason: "valor ilegível" }],
    ["1.2.3", { reason: "valor ilegível" }],
    ["dez", { reason: "valor ilegível" }],
    ["", { reason: "valor ilegível" }],
    ["0,00", { reason: "valor zero" }],
  ])("%j", (text, want) => {
    expect(ofx_amount_read(text)).toEqual(want);
  });
});

describe("OFX texts", () => {
  it.each([
    ["&amp; &lt; &gt; &quot; &apos;", "& < > \" '"],
    ["A&#231;&#xE7;&#XE7;o", "Aççço"],
    ["P&amp;amp;A", "P&amp;A"],
    ["sem &desconhecido; nem &#0; nem &#x110000;", "sem &desconhecido; nem &#0; nem &#x110000;"],
    ["a&nbsp;&nbsp;b", "a b"],
  ])("%j reads %j", (memo, description) => {
    const r = ofx_statement_read(`<OFX><STMTTRN><DTPOSTED>20240105<TRNAMT>-1,00<MEMO>${memo}</STMTTRN></OFX>`);
    expect(r.rows.map((x) => [x.description, x.key])).toEqual([[description, `ofx:2024-01-05|${description}|-100`]]);
  });

  it("decodes the identifier", () => {
    expect(ofx_statement_read("<OFX><STMTTRN><DTPOSTED>20240105<TRNAMT>-1<FITID>a&amp;b<MEMO>x</STMTTRN></OFX>").rows[0].key).toBe("ofx:a&b");
  });
});

describe("balance lines", () => {
  it.each([
    ["Saldo anterior", true],
    ["SALDO ANTERIOR", true],
    ["Saldo do dia", true],
    ["S A L D O", true],
    ["s a l d o  d o  d i a", true],
    ["Saldo final", true],
    ["Saldo", true],
    ["SALDO:", true],
    ["Saldo em C/C", true],
    ["  Saldo Disponível", true],
    ["Saldomania Presentes", false],
    ["Saldão da Economia", false],
    ["Pix para Saldo Ltda", false],
    ["Pagamento", false],
    ["SDO CTA/APL AUTOMATICAS", true],
    ["Sdo. anterior", true],
    ["S D O", true],
    ["SALDO TOTAL DISPONIVEL DIA", true],
    ["SDOC Serviços Ltda", false],
    ["Sodo Pizzaria", false],
  ])("%j is a balance line: %s", (text, want) => {
    expect(is_balance_line(text)).toBe(want);
  });

  it("are left out of every reader, whatever their amount, and of the card bill too", () => {
    const csv = csv_statement_read("Data;Descrição;Valor\n01/03/2024;Saldo anterior;0,00\n02/03/2024;Compra;10,00\n03/03/2024;S A L D O;-5,00", true);
    expect(csv.rows.map((x) => x.description)).toEqual(["Compra"]);
    expect(csv.leftOut.map((x) => x.reason)).toEqual(["linha de saldo", "linha de saldo"]);
    const ofx = ofx_statement_read("<OFX><STMTTRN><DTPOSTED>20240301<TRNAMT>1<NAME>Saldo do dia</STMTTRN></OFX>");
    expect([ofx.rows.length, ofx.leftOut[0]?.reason]).toEqual([0, "linha de saldo"]);
  });
});

describe("statement days", () => {
  it.each([
    ["29/02/2024", "2024-02-29"],
    ["29/02/2023", null],
    ["31/02/2027", null],
    ["31/04/2024", null],
    ["31/12/2024", "2024-12-31"],
    ["45/13/2026", null],
    ["00/01/2024", null],
    ["01/00/2024", null],
    ["1/3/24", "2024-03-01"],
    ["01/03/20245", null],
    ["2026-13-45", null],
    ["2024-02-30", null],
    ["2024-02-29T10:00", "2024-02-29"],
    ["20245-01-01", null],
    ["01-02-2025", "2025-02-01"],
    ["1-2-2025 10:30:00", "2025-02-01"],
    ["30-02-2025", null],
    ["01-02-25", null],
  ])("the CSV day %j reads %j", (cell, day) => {
    const r = csv_statement_read(`Data;Descrição;Valor\n${cell};X;1,00`, false);
    expect(r.rows[0]?.date ?? null).toBe(day);
    if (day === null) expect(r.leftOut).toEqual([{ day: cell, description: "X", amount: "1,00", reason: "data inválida", date: null, cents: 100 }]);
  });

  it.each([
    ["20240229", "2024-02-29"],
    ["20230229", null],
    ["20241301", null],
    ["20240100", null],
  ])("the OFX day %j reads %j", (posted, day) => {
    const r = ofx_statement_read(`<OFX><STMTTRN><DTPOSTED>${posted}<TRNAMT>1<MEMO>X</STMTTRN></OFX>`);
    expect(r.rows[0]?.date ?? null).toBe(day);
  });
});

describe("the statement CSV is read as any table of the page", () => {
  it.each([
    ["tab-separated", "Data\tDescrição\tValor\n05/03/2024\tMercado\t-12,34\n"],
    ["a byte-order mark", "\ufeffData;Descrição;Valor\r\n05/03/2024;Mercado;-12,34\r\n"],
    ["a lone carriage return between lines", "Data,Descrição,Valor\r05/03/2024,Mercado,\"-12,34\"\r"],
    ["a quoted line break", 'Data;Descrição;Valor\n05/03/2024;"Mercado\n";-12,34\n'],
  ])("%s", (_name, text) => {
    const r = csv_statement_read(text, false);
    expect(r.rows).toEqual([{ date: "2024-03-05", description: "Mercado", amount: -1234, key: "csv:2024-03-05|Mercado|-1234" }]);
    expect(r.unreadable).toBe(0);
  });
});

describe("rows alike in date, description and amount", () => {
  it("are rows of their own in a CSV without identifiers, the first keeping the plain key", async () => {
    const first = statement_read(await bank_file("fatura-corridas.csv"), true);
    expect(first.rows.map((r) => r.key)).toEqual([
      "csv:2025-02-03|Uber *Trip|-2345",
      "csv:2025-02-03|Uber *Trip|-2345#2",
      "csv:2025-02-03|Uber *Trip|-2345#3",
      "csv:2025-02-04|Padaria Real|-1200",
    ]);
    // A later bill holding the same rows and more: only the new ones carry keys the first lacks.
    const later = statement_read(await bank_file("fatura-corridas-depois.csv"), true);
    const known = new Set(first.rows.map((r) => r.key));
    expect(later.rows.filter((r) => !known.has(r.key)).map((r) => [r.date, r.key])).toEqual([
      ["2025-02-03", "csv:2025-02-03|Uber *Trip|-2345#4"],
      ["2025-02-06", "csv:2025-02-06|Uber *Trip|-2345"],
    ]);
  });

  it("are rows of their own in an OFX without FITID; identifiers given stay as they are", async () => {
    const r = statement_read(await bank_file("itau.ofx"), false);
    expect(r.rows.map((x) => x.key)).toEqual(["ofx:20250203002", "ofx:20250205001", "ofx:2025-02-10|UBER DO BRASIL|-3500", "ofx:2025-02-10|UBER DO BRASIL|-3500#2"]);
    const ids = csv_statement_read("Data;Descrição;Valor;Identificador\n01/03/2024;X;1,00;a\n01/03/2024;X;1,00;\n01/03/2024;X;1,00;", false);
    expect(ids.rows.map((x) => x.key)).toEqual(["csv:a", "csv:2024-03-01|X|100", "csv:2024-03-01|X|100#2"]);
  });
});

describe("statements of more banks", () => {
  const shown = (r: ReturnType<typeof statement_read>) => r.rows.map((x) => [x.date, x.description, x.amount]);

  it("an Itaú OFX leaves its balance lines out, abbreviated or not", async () => {
    const r = statement_read(await bank_file("itau.ofx"), false);
    expect(shown(r)).toEqual([
      ["2025-02-03", "PIX TRANSF ANA LIM03/02", 150000],
      ["2025-02-05", "TAR PACOTE ITAU", -8990],
      ["2025-02-10", "UBER DO BRASIL", -3500],
      ["2025-02-10", "UBER DO BRASIL", -3500],
    ]);
    expect(r.leftOut.map((x) => [x.description, x.reason, x.date, x.cents])).toEqual([
      ["SDO CTA/APL AUTOMATICAS", "linha de saldo", "2025-02-03", 259466],
      ["SALDO TOTAL DISPONIVEL DIA", "linha de saldo", "2025-02-05", 400476],
    ]);
    expect(r.unreadable).toBe(0);
    const csv = csv_statement_read("data;lançamento;ag./origem;valor\n03/02/2025;SDO CTA/APL AUTOMATICAS;;2.594,66\n03/02/2025;PIX TRANSF ANA;;1.500,00", false);
    expect([shown(csv), csv.leftOut.map((x) => x.reason)]).toEqual([[["2025-02-03", "PIX TRANSF ANA", 150000]], ["linha de saldo"]]);
  });

  it("a card bill with a column in dollars takes the amount in reais", async () => {
    const r = statement_read(await bank_file("fatura-cartao-dolar.csv"), true);
    expect(shown(r)).toEqual([
      ["2025-02-02", "PADARIA PAO QUENTE", -3250],
      ["2025-02-04", "NETFLIX.COM", -8984],
      ["2025-02-07", "LOJA CASA E CIA - Parcela 2/3", -12000],
      ["2025-02-10", "Inclusao de Pagamento", 50000],
    ]);
    expect(r.leftOut).toEqual([]);
  });

  it("Banco Inter: the header after the account lines, Histórico and Descrição together, the balance column never the amount", async () => {
    const r = statement_read(await bank_file("inter.csv"), false);
    expect(shown(r)).toEqual([
      ["2025-02-03", "Pix recebido - Cp :12345678-Ana Lima", 150000],
      ["2025-02-05", "Pix enviado - Cp :87654321-Padaria Pão Quente", -3250],
      ["2025-02-05", "Pix enviado - Cp :87654321-Padaria Pão Quente", -3250],
      ["2025-02-10", "Pagamento efetuado - Boleto Energia", -18990],
    ]);
    expect([r.unreadable, r.leftOut]).toEqual([0, []]);
    // Without its account lines the description is still no date.
    const bare = csv_statement_read("Data Lançamento;Histórico;Valor;Saldo\n03/02/2025;Pix recebido;1.500,00;3.030,00", false);
    expect(shown(bare)).toEqual([["2025-02-03", "Pix recebido", 150000]]);
  });

  it("Mercado Pago: the summary block first, days as dd-mm-aaaa, TRANSACTION_TYPE as the description", async () => {
    const r = statement_read(await bank_file("mercadopago.csv"), false);
    expect(r.rows).toEqual([
      { date: "2025-02-01", description: "Transferência Pix recebida Ana Lima", amount: 120000, key: "csv:100200300401" },
      { date: "2025-02-03", description: "Pagamento com QR Pix Padaria", amount: -4050, key: "csv:100200300402" },
      { date: "2025-02-14", description: "Pagamento Conta de luz", amount: -30000, key: "csv:100200300403" },
    ]);
    expect([r.unreadable, r.leftOut]).toEqual([0, []]);
  });

  it("Bradesco: a title line, credit and debit columns made one signed amount, its totals line left out", async () => {
    const r = statement_read(await bank_file("bradesco-1252.csv"), false);
    expect(shown(r)).toEqual([
      ["2025-02-03", "PIX RECEBIDO ANA LIMA", 150000],
      ["2025-02-05", "PAGTO ELETRON COBRANCA", -15000],
      ["2025-02-05", "TARIFA BANCARIA CESTA", -4500],
    ]);
    expect(r.leftOut.map((x) => [x.description, x.reason, x.date, x.cents])).toEqual([
      ["SALDO ANTERIOR", "linha de saldo", "2025-01-31", 100000],
      ["Total", "linha de total", null, 130500],
    ]);
    expect(r.unreadable).toBe(0);
  });

  it.each([
    ["debits written positive", "Data;Histórico;Crédito;Débito\n05/02/2025;TARIFA;;45,00", [["2025-02-05", "TARIFA", -4500]], 0],
    ["neither figure", "Data;Histórico;Crédito;Débito\n05/02/2025;NADA;;", [], 1],
    ["an unreadable figure", "Data;Histórico;Crédito;Débito\n05/02/2025;X;dez;", [], 1],
    ["a totals line with its words", "Data;Histórico;Valor\n28/02/2025;TOTAL GERAL;1.000,00\n28/02/2025;Totalpass academia;-99,90", [["2025-02-28", "Totalpass academia", -9990]], 0],
    ["a header past the first twenty lines is not looked for", `${"linha\n".repeat(20)}Data;Valor\n05/02/2025;1,00`, [], 21],
    ["a header on the twentieth line is", `${"linha\n".repeat(19)}Data;Valor\n05/02/2025;1,00`, [["2025-02-05", "Sem descrição", 100]], 0],
    ["several amount columns and none in reais: the first", "Data;Valor bruto;Valor líquido\n05/02/2025;10,00;9,50", [["2025-02-05", "Sem descrição", 1000]], 0],
    ["a balance column is never the amount", "Data;Descrição;Valor do saldo;Valor\n05/02/2025;X;900,00;-100,00", [["2025-02-05", "X", -10000]], 0],
    ["only a rate and a foreign figure: no amount", "Data;Valor (US$);Taxa\n05/02/2025;10,00;5,00", [], 1],
  ])("%s", (_name, text, rows, unreadable) => {
    const r = csv_statement_read(text, false);
    expect([shown(r as ReturnType<typeof statement_read>), r.unreadable]).toEqual([rows, unreadable]);
  });
});

describe("bank files whose entries share an identifier, an installment or a sign column", () => {
  type Want = [string, string, number, string];
  it.each<[string, string, boolean, Want[]]>([
    [
      "an OFX that repeats one FITID: entries differing in day, amount or memo are rows of their own, the first keeping the bank's key",
      "sicoob-fitid-repetido.ofx",
      false,
      [
        ["2025-03-03", "PIX RECEB.OUTRA IF - JOÃO CONCEIÇÃO", 35000, "ofx:0"],
        ["2025-03-03", "PIX EMIT.OUTRA IF - PADARIA SÃO JOSÉ", -4590, "ofx:0|2025-03-03|PIX EMIT.OUTRA IF - PADARIA SÃO JOSÉ|-4590"],
        ["2025-03-03", "PIX RECEB.OUTRA IF - ACME SERVIÇOS LTDA", 120000, "ofx:0|2025-03-03|PIX RECEB.OUTRA IF - ACME SERVIÇOS LTDA|120000"],
        ["2025-03-05", "DÉB.TARIFA CESTA SERVIÇOS", -3250, "ofx:20250305001"],
        ["2025-03-06", "PIX EMIT.OUTRA IF - PADARIA SÃO JOSÉ", -4590, "ofx:0|2025-03-06|PIX EMIT.OUTRA IF - PADARIA SÃO JOSÉ|-4590"],
      ],
    ],
    [
      "an XP card bill: the installment column is part of the description, the first installment keeping the key it had",
      "fatura-xp-fevereiro.csv",
      true,
      [
        ["2025-01-10", "MAGAZINE LUIZA - Parcela 2 de 10", -30000, "csv:2025-01-10|MAGAZINE LUIZA - Parcela 2 de 10|-30000"],
        ["2025-02-03", "IFOOD *RESTAURANTE", -4590, "csv:2025-02-03|IFOOD *RESTAURANTE|-4590"],
        ["2025-02-05", "LOJA CASA NOVA - Parcela 1 de 3", -15000, "csv:2025-02-05|LOJA CASA NOVA|-15000"],
        ["2025-02-10", "Pagamento de fatura", 120000, "csv:2025-02-10|Pagamento de fatura|120000"],
      ],
    ],
    [
      "the next XP bill: its installments of the same purchase days are rows of their own",
      "fatura-xp-marco.csv",
      true,
      [
        ["2025-01-10", "MAGAZINE LUIZA - Parcela 3 de 10", -30000, "csv:2025-01-10|MAGAZINE LUIZA - Parcela 3 de 10|-30000"],
        ["2025-02-05", "LOJA CASA NOVA - Parcela 2 de 3", -15000, "csv:2025-02-05|LOJA CASA NOVA - Parcela 2 de 3|-15000"],
        ["2025-03-02", "UBER *TRIP", -2345, "csv:2025-03-02|UBER *TRIP|-2345"],
      ],
    ],
    [
      "a type column of Entrada and Saída beside amounts written without a sign",
      "conta-tipo-entrada-saida.csv",
      false,
      [
        ["2025-03-03", "Pix recebido de Ana Lima", 150000, "csv:2025-03-03|Pix recebido de Ana Lima|150000"],
        ["2025-03-04", "Pix enviado para Padaria Pão Quente", -3250, "csv:2025-03-04|Pix enviado para Padaria Pão Quente|-3250"],
        ["2025-03-05", "Pagamento de boleto Energia", -18990, "csv:2025-03-05|Pagamento de boleto Energia|-18990"],
      ],
    ],
    [
      "a Latin-1 type column of Crédito and Débito",
      "conta-tipo-credito-debito.csv",
      false,
      [
        ["2025-03-03", "TED RECEBIDA ACME LTDA", 200000, "csv:2025-03-03|TED RECEBIDA ACME LTDA|200000"],
        ["2025-03-04", "COMPRA CARTAO SUPERMERCADO", -21540, "csv:2025-03-04|COMPRA CARTAO SUPERMERCADO|-21540"],
        ["2025-03-06", "TARIFA MENSAL", -1990, "csv:2025-03-06|TARIFA MENSAL|-1990"],
      ],
    ],
    [
      "a Sicredi CSV with its account lines above the header and a D/C column",
      "sicredi-dc.csv",
      false,
      [
        ["2025-03-03", "PIX RECEBIDO JOAO CONCEICAO", 35000, "csv:PIX0303"],
        ["2025-03-04", "PAGAMENTO PIX FARMACIA SAO JOSE", -7835, "csv:PIX0304"],
        ["2025-03-07", "DEBITO CONVENIO AGUA", -9610, "csv:3301"],
      ],
    ],
    [
      "a Sicoob CSV whose amounts end in C or D",
      "sicoob-sufixo.csv",
      false,
      [
        ["2025-03-03", "PIX RECEB.OUTRA IF ANA LIMA", 150000, "csv:2025-03-03|PIX RECEB.OUTRA IF ANA LIMA|150000"],
        ["2025-03-04", "DÉB.PIX PADARIA SÃO JOSÉ", -4590, "csv:2025-03-04|DÉB.PIX PADARIA SÃO JOSÉ|-4590"],
        ["2025-03-05", "DÉB.TARIFA CESTA", -3250, "csv:2025-03-05|DÉB.TARIFA CESTA|-3250"],
      ],
    ],
    [
      "a CSV whose debits end in a minus",
      "santander-menos-ao-fim.csv",
      false,
      [
        ["2025-03-03", "PIX RECEBIDO ANA LIMA", 150000, "csv:000123"],
        ["2025-03-04", "PAGAMENTO DE BOLETO CONDOMINIO", -123456, "csv:000124"],
        ["2025-03-06", "COMPRA CARTAO DEB PADARIA", -3250, "csv:000125"],
      ],
    ],
    [
      "a Bradesco CSV whose lines of who sent and who received follow each entry, in two sections",
      "bradesco-continuacao.csv",
      false,
      [
        ["2025-03-03", "TRANSFERENCIA PIX - REM: ANA LIMA 03/03", 150000, "csv:2025-03-03|TRANSFERENCIA PIX|150000"],
        ["2025-03-05", "TRANSFERENCIA PIX - DES: PADARIA PAO QUENTE 05/03", -15000, "csv:2025-03-05|TRANSFERENCIA PIX|-15000"],
        ["2025-03-05", "TRANSFERENCIA PIX - DES: ACME LTDA 05/03", -15000, "csv:2025-03-05|TRANSFERENCIA PIX|-15000#2"],
        ["2025-03-07", "PAGTO ELETRON COBRANCA - CONTA DE LUZ", -8990, "csv:2025-03-07|PAGTO ELETRON COBRANCA|-8990"],
      ],
    ],
    [
      "an Itaú TXT of day;entry;amount lines without a header, read by position",
      "itau-sem-cabecalho.txt",
      false,
      [
        ["2025-03-03", "PIX TRANSF ANA LIM03/03", 150000, "csv:2025-03-03|PIX TRANSF ANA LIM03/03|150000"],
        ["2025-03-04", "SISPAG FORNECEDORES", -25000, "csv:2025-03-04|SISPAG FORNECEDORES|-25000"],
        ["2025-03-05", "TAR PACOTE ITAÚ", -8990, "csv:2025-03-05|TAR PACOTE ITAÚ|-8990"],
      ],
    ],
  ])("%s", async (_name, file, card, want) => {
    const r = statement_read(await bank_file(file), card);
    expect(r.rows.map((x) => [x.date, x.description, x.amount, x.key])).toEqual(want);
    expect([r.unreadable, r.signs]).toEqual([0, null]);
  });

  it("a type column it cannot read as in or out is named, and its lines are left out", async () => {
    const r = statement_read(await bank_file("conta-tipo-desconhecido.csv"), false);
    expect(r.rows.map((x) => [x.description, x.amount])).toEqual([
      ["Pix recebido de Ana Lima", 15000],
      ["Compra Loja Centro", -8000],
    ]);
    expect(r.leftOut.map((x) => [x.description, x.reason, x.cents])).toEqual([
      ["Compra Loja Centro", "sinal ilegível", 8000],
      ["Ajuste de tarifa", "sinal ilegível", 500],
    ]);
    expect(r.signs).toEqual({ column: "Tipo", values: ["Estorno", "Ajuste"] });
    expect(sign_notice(r.signs!)).toBe('Não sei se é entrada ou saída quando a coluna "Tipo" diz "Estorno" ou "Ajuste": essas linhas ficam de fora; se precisar delas, lance-as à mão.');
  });

  const read = (text: string, card = false) => {
    const r = csv_statement_read(text, card);
    return [r.rows.map((x) => x.amount), r.signs];
  };
  it.each<[string, string, boolean, unknown[]]>([
    ["amounts that carry their own sign keep it whatever the type column says", "Data;Tipo;Valor\n01/03/2025;Crédito;-50,00\n02/03/2025;Débito;20,00", false, [[-5000, 2000], null]],
    ["a type column of kinds of entry is no sign", "Data;Descrição;Tipo;Valor\n01/03/2025;Loja;Pix;-50,00\n02/03/2025;Ana;TED;20,00", false, [[-5000, 2000], null]],
    ["a type column of kinds beside unsigned amounts reads as before", "Data;Tipo;Valor\n01/03/2025;Pix;50,00", false, [[5000], null]],
    ["letters D and C, spaced or not, in any case", "Data;Valor\n01/03/2025;10,00 D\n02/03/2025;10,00c\n03/03/2025;R$ 1.000,00 C", false, [[-1000, 1000, 100000], null]],
    ["a card bill's D and C are not turned over", "Data;Valor\n01/03/2025;10,00 D\n02/03/2025;5,00 C", true, [[-1000, 500], null]],
    ["a card bill's D/C column is not turned over", "Data;Valor;D/C\n01/03/2025;10,00;D\n02/03/2025;5,00;C", true, [[-1000, 500], null]],
    ["a card bill's trailing minus is turned over as a leading one", "Data;Valor\n01/03/2025;10,00\n02/03/2025;5,00-", true, [[-1000, 500], null]],
    ["a blank or unknown D/C cell is named", "Data;Valor;D/C\n01/03/2025;10,00;D\n02/03/2025;5,00;\n03/03/2025;5,00;X", false, [[-1000], { column: "D/C", values: ["", "X"] }]],
  ])("%s", (_name, text, card, want) => {
    expect(read(text, card)).toEqual(want);
  });

  it.each([
    [{ column: "D/C", values: ["", "X"] }, 'Não sei se é entrada ou saída quando a coluna "D/C" está em branco ou diz "X": essas linhas ficam de fora; se precisar delas, lance-as à mão.'],
    [{ column: "Tipo", values: ["A", "B", "C", "D", "E"] }, 'Não sei se é entrada ou saída quando a coluna "Tipo" diz "A", "B", "C" ou outros 2 valores: essas linhas ficam de fora; se precisar delas, lance-as à mão.'],
  ])("sign_notice(%j)", (signs, text) => {
    expect(sign_notice(signs)).toBe(text);
  });

  it.each([
    ["1/3", "X - Parcela 1/3", "csv:2025-02-05|X|-1000"],
    ["02/03", "X - Parcela 02/03", "csv:2025-02-05|X - Parcela 02/03|-1000"],
    ["Parcela 3 de 3", "X - Parcela 3 de 3", "csv:2025-02-05|X - Parcela 3 de 3|-1000"],
    ["1/1", "X", "csv:2025-02-05|X|-1000"],
    ["Única", "X", "csv:2025-02-05|X|-1000"],
    ["", "X", "csv:2025-02-05|X|-1000"],
  ])("the installment cell %j gives %j", (cell, description, key) => {
    const r = csv_statement_read(`Data;Descrição;Valor da parcela;Parcelas\n05/02/2025;X;10,00;${cell}`, true);
    expect(r.rows.map((x) => [x.description, x.amount, x.key])).toEqual([[description, -1000, key]]);
  });

  it.each<[string, string, [string, number, string][], number]>([
    ["the key of a continued entry stays the one its own line gives", "Data;Histórico;Valor\n03/03/2025;PIX;-10,00\n;DES: ANA;", [["PIX - DES: ANA", -1000, "csv:2025-03-03|PIX|-1000"]], 0],
    ["lines of text each carry on the entry above", "Data;Histórico;Valor\n03/03/2025;PIX;-10,00\n;DES: ANA;\n;CPF 123;", [["PIX - DES: ANA - CPF 123", -1000, "csv:2025-03-03|PIX|-1000"]], 0],
    ["a title in the day's column is passed over, not carried on", "Data;Histórico;Valor\n03/03/2025;PIX;-10,00\nLançamentos futuros\n04/03/2025;TED;5,00", [["PIX", -1000, "csv:2025-03-03|PIX|-1000"], ["TED", 500, "csv:2025-03-04|TED|500"]], 0],
    ["a line of text with no entry above is unreadable as before", "Data;Histórico;Valor\n;DES: ANA;\n03/03/2025;PIX;-10,00", [["PIX", -1000, "csv:2025-03-03|PIX|-1000"]], 1],
    ["a line with a day and no amount is unreadable as before", "Data;Histórico;Valor\n03/03/2025;PIX;-10,00\n04/03/2025;NADA;", [["PIX", -1000, "csv:2025-03-03|PIX|-1000"]], 1],
    ["a line with an amount and no day is unreadable as before", "Data;Histórico;Valor\n03/03/2025;PIX;-10,00\n;TED;5,00", [["PIX", -1000, "csv:2025-03-03|PIX|-1000"]], 1],
  ])("%s", (_name, text, want, unreadable) => {
    const r = csv_statement_read(text, false);
    expect([r.rows.map((x) => [x.description, x.amount, x.key]), r.unreadable]).toEqual([want, unreadable]);
  });

  it.each([
    ["a line that is no day;text;amount", "03/03/2025;PIX;10,00\nResumo do mês\n04/03/2025;TED;5,00", 0],
    ["two cells", "03/03/2025;10,00\n04/03/2025;5,00", 0],
    ["an amount that does not read", "03/03/2025;PIX;dez\n04/03/2025;TED;5,00", 0],
    ["a comma form", "03/03/2025,PIX,10.00\n04/03/2025,TED,-5.00", 2],
  ])("headerless lines with %s", (_name, text, rows) => {
    expect(csv_statement_read(text, false).rows.length).toBe(rows);
  });

  it.each([
    ["the columns found but no amount read", "Data;Descrição;Valor\n03/03/2025;PIX;dez\n04/03/2025;TED;1.200", "Achei as colunas de data e valor, mas não consegui ler os valores. Eles precisam estar escritos como 1.234,56 ou -45,90."],
    ["the columns found but no day read", "Data;Descrição;Valor\nontem;PIX;10,00", "Achei as colunas de data e valor, mas não consegui ler as datas. Elas precisam estar escritas como 05/03/2024."],
    ["only balance lines", "Data;Descrição;Valor\n03/03/2025;Saldo anterior;10,00", "Achei as colunas de data e valor, mas o arquivo só tem linhas de saldo, de total ou de valor zero."],
    ["no columns", "Dia;Texto\n03/03/2025;PIX", CSV_NO_COLUMNS],
    ["a sign column that never reads", "Data;Valor;D/C\n03/03/2025;10,00;X", 'Não sei se é entrada ou saída quando a coluna "D/C" diz "X": essas linhas ficam de fora; se precisar delas, lance-as à mão.'],
    ["an OFX without entries", "<OFX></OFX>", OFX_EMPTY],
  ])("a file with no rows, %s, says why", (_name, text, message) => {
    expect(statement_empty_text(statement_read(text, false))).toBe(message);
  });

  it("an entry an OFX lists twice, identifier and all, keeps one key", () => {
    const entry = "<STMTTRN><DTPOSTED>20250303<TRNAMT>-45.90<FITID>0<MEMO>PIX PADARIA</STMTTRN>";
    const r = ofx_statement_read(`<OFX>${entry}<STMTTRN><DTPOSTED>20250303<TRNAMT>10<FITID>0<MEMO>PIX ANA</STMTTRN>${entry}</OFX>`);
    expect(r.rows.map((x) => x.key)).toEqual(["ofx:0", "ofx:0|2025-03-03|PIX ANA|1000", "ofx:0"]);
  });
});
