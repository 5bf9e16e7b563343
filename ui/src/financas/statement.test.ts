import { describe, expect, it } from "vitest";
import {
  type OpenItem,
  column_find,
  csv_line_split,
  csv_statement_read,
  date_text_parse,
  file_text_read,
  import_footer,
  import_notice,
  money_text_parse,
  ofx_statement_read,
  open_item_match,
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

describe("csv_line_split and column_find", () => {
  it.each([
    ["a;b;c", ";", ["a", "b", "c"]],
    [' "a;b" ; c ', ";", ["a;b", "c"]],
    ['"diz ""oi""",2', ",", ['diz "oi"', "2"]],
    ["a,,", ",", ["a", "", ""]],
    ["", ",", [""]],
    ['"aberto,sem fim', ",", ["aberto,sem fim"]],
  ])("%j by %j", (line, sep, cells) => {
    expect(csv_line_split(line, sep)).toEqual(cells);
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
      format: "csv",
    });
  });

  it.each([
    ["no amount column", "Data;Histórico\n05/03/2024;Mercado\n06/03/2024;Padaria", 0, 2],
    ["header only", "Data;Valor\n\n   \n", 0, 0],
    ["empty text", "", 0, 0],
    ["bad date, zero and unreadable amount", "Data,Valor\nontem,10\n05/03/2024,0\n05/03/2024,dez\n05/03/2024,10", 1, 3],
    ["days the calendar lacks", "Data,Valor\n31/02/2024,10\n29/02/2023,10\n2024-13-45,10\n29/02/2024,10\n31/02/22027,10", 1, 4],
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
  it("a posted day the calendar lacks makes an unreadable entry", () => {
    const text =
      "<OFX><STMTTRN><DTPOSTED>20240231<TRNAMT>-5.00<MEMO>Tarifa</STMTTRN>" + "<STMTTRN><DTPOSTED>20240229120000<TRNAMT>-5.00<MEMO>Tarifa</STMTTRN>";
    const r = ofx_statement_read(text);
    expect(r.rows.map((row) => row.date)).toEqual(["2024-02-29"]);
    expect(r.unreadable).toBe(1);
  });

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

  it.each([
    [8, 0, 8, "0 novo(s) · 0 conciliado(s) · 8 já existia(m)"],
    [3, 1, 1, "1 novo(s) · 1 conciliado(s) · 1 já existia(m)"],
    [3, 1, 0, "2 novo(s) · 1 conciliado(s)"],
  ])("import_footer(%i rows, %i accepted, %i already)", (rows, accepted, already, text) => {
    expect(import_footer(rows, accepted, already)).toBe(text);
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
  ])("%i rows, %i unreadable, %i proposals", (rows, bad, proposals, text, already = 0) => {
    expect(statement_summary(rows, bad, proposals, already)).toBe(text);
  });
  it.each([
    [{ inserted: 2, matched: 1, skipped: 0 }, "Extrato importado: 2 novo(s), 1 conciliado(s) com previstos."],
    [{ inserted: 0, matched: 0, skipped: 3 }, "Extrato importado: 0 novo(s), 0 conciliado(s) com previstos, 3 já existia(m) ou não deu para ler."],
  ])("%j", (s, text) => {
    expect(import_notice(s)).toBe(text);
  });
});
