import { describe, expect, it } from "vitest";
import { text_decode } from "../kit/format";
import { readCsv } from "../kit/tables";
import { NOT_TEXT_SHEET, cellNumber, countNumber, headerFold, leadRowsFromSpreadsheet, notTextSheet, sheetLabel } from "./spreadsheet";

// The sheets of leads go through the page's one table reader.
describe("the delimiter and the tokenizer", () => {
  it.each([
    ["Razão Social;Município;Telefone\na,b;c;d", ["Razão Social", "Município", "Telefone"]],
    ["nome,cidade;x\n;;;;;", ["nome", "cidade;x"]],
    ["nome;cidade,uf,x", ["nome;cidade", "uf", "x"]],
    ["nome", ["nome"]],
  ])("%j has the head %j", (text, head) => expect(readCsv(text).head).toEqual(head));

  it.each([
    ["quoted delimiter and line break stay in one cell", 'nome,end\nBar,"Rua A, 10\nfundos"\n', [["nome", "end"], ["Bar", "Rua A, 10\nfundos"]]],
    ["doubled quotes add one, a quote mid-cell opens a quoted part", 'a,x"y,z"w\n"say ""oi""",b', [["a", "xy,zw"], ['say "oi"', "b"]]],
    ["carriage returns dropped, blank rows dropped, last row closed without a line feed", "a;b\r\n ; \r\n\r\nc;d", [["a", "b"], ["c", "d"]]],
    ["a trailing delimiter leaves an empty last cell", "a,b,\n", [["a", "b", ""]]],
    ["empty text", "", []],
  ])("%s", (_, text, rows) => {
    const t = readCsv(text);
    expect(t.head.length > 0 ? [t.head, ...t.rows] : []).toEqual(rows);
  });
});

describe("header folding and numbers", () => {
  it.each([
    ["Razão Social", "razao social"],
    ["  E-MAIL ", "e mail"],
    ["Qtd. Avaliações", "qtd avaliacoes"],
    ["Município", "municipio"],
    ["Place_ID", "place id"],
  ])("%j folds to %j", (h, f) => expect(headerFold(h)).toBe(f));

  it.each([
    ["4,7", 4.7],
    ["1.234", 1.234],
    ["1,2,3", null],
    ["", null],
    ["  ", null],
    ["abc", null],
    ["0x10", null],
    ["Infinity", null],
    ["-3", -3],
    ["0", 0],
    ["-0", -0],
    ["+,5", 0.5],
    ["5,", 5],
    [" 12 ", 12],
    ["1,5e3", 1500],
    ["1.2,3", null],
    ["-", null],
    ["12345678901234,5", 12345678901234.5],
    ["9007199254740993", 9007199254740992],
  ])("%j reads %j", (c, n) => expect(cellNumber(c)).toBe(n));
});

describe("counts in Brazilian and other forms", () => {
  it.each([
    ["1.204", 1204],
    ["1.234.567", 1234567],
    ["1,204", 1204],
    ["1 204", 1204],
    ["1\u00a0204", 1204],
    ["1.204,0", 1204],
    [" 80 ", 80],
    ["12,5", 13],
    ["1.2", 1],
    ["1.20", 1],
    ["1.2045", 1],
    ["1.204,5.6", null],
    ["1.204,345", null],
    ["", null],
    ["x", null],
  ])("%j counts %j", (c, n) => expect(countNumber(c)).toBe(n));

  it("a reviews or employees column reads thousands separators, a rating keeps its decimal comma", () => {
    const r = leadRowsFromSpreadsheet('Nome;Nota;Avaliações;Funcionários\nBar;4,6;1.204;"1.050"\n', "");
    expect(r.rows[0]).toMatchObject({ rating: 4.6, reviews: 1204, employees: 1050 });
  });
});

describe("header variants of the rating and the review count", () => {
  it.each([
    ["Nota Google", "rating"],
    ["Nota no Google", "rating"],
    ["Avaliação Google", "rating"],
    ["Google Rating", "rating"],
    ["Nota média", "rating"],
    ["Avaliação média (Maps)", "rating"],
    ["Avaliações no Google", "reviews"],
    ["Nº de avaliações", "reviews"],
    ["Qtd. de avaliações", "reviews"],
    ["Total de avaliações", "reviews"],
    ["Quantidade de avaliações Google", "reviews"],
    ["Google review count", "reviews"],
    ["Qtd avaliação", null],
    ["Nota fiscal emitida", null],
    ["Google", null],
  ])("%j is read as %j", (header, field) => {
    const r = leadRowsFromSpreadsheet(`Nome;${header}\nBar;4,6\n`, "");
    expect(r.mapped).toEqual(field === null ? ["name"] : ["name", field]);
    if (field === "rating") expect(r.rows[0].rating).toBe(4.6);
    if (field === "reviews") expect(r.rows[0].reviews).toBe(5);
  });

  it("the exact header wins over a variant, which is then ignored", () => {
    const r = leadRowsFromSpreadsheet("Nome;Nota Google;Nota\nBar;4,6;3,9\n", "");
    expect(r.rows[0].rating).toBe(3.9);
    expect(r.ignored).toEqual(["Nota Google"]);
  });
});

describe("the columns left out", () => {
  it.each([
    ["every column read", "Nome;Cidade\nBar;Limeira\n", [], "Planilha (2 colunas reconhecidas)"],
    [
      "unknown headers and a second name column",
      "Nome;Observações;Empresa;;Responsável\nBar;x;y;z;w\n",
      ["Observações", "Empresa", "Responsável"],
      'Planilha (1 coluna reconhecida; ignoradas: "Observações", "Empresa", "Responsável")',
    ],
    ["one ignored", "Nome;Nota Google;Obs\nBar;4,6;x\n", ["Obs"], 'Planilha (2 colunas reconhecidas; ignorada: "Obs")'],
  ])("%s", (_, text, ignored, label) => {
    const r = leadRowsFromSpreadsheet(text, "");
    expect(r.ignored).toEqual(ignored);
    expect(sheetLabel(r)).toBe(label);
  });
});

describe("leadRowsFromSpreadsheet", () => {
  it("recognises the columns in the table's order and maps each row", () => {
    const text =
      "\uFEFFRazão Social;Município;Telefone;Nota;Avaliações;Funcionários;E-mail;Site;Instagram\n" +
      "Academia Fit;;(19) 3456-0000;4,7;1.234;12,5;a@fit.com, b@fit.com;https://www.INSTAGRAM.com/fit/;\n" +
      "Studio;Limeira;;0;x;;c@s.com;https://studio.com.br;@studio\n" +
      ";Campinas;123;;;;;;\n";
    const r = leadRowsFromSpreadsheet(text, "Americana, SP");
    expect(r.missingName).toBe(false);
    expect(r.mapped).toEqual(["name", "city", "phone", "email", "site", "instagram", "rating", "reviews", "employees"]);
    expect(r.rows).toEqual([
      {
        name: "Academia Fit",
        category: "",
        city: "Americana",
        district: "",
        address: "",
        phone: "(19) 3456-0000",
        email: "a@fit.com",
        site: "",
        instagram: "https://www.INSTAGRAM.com/fit/",
        rating: 4.7,
        reviews: 1234,
        employees: 13,
        sourceRef: "",
      },
      {
        name: "Studio",
        category: "",
        city: "Limeira",
        district: "",
        address: "",
        phone: "",
        email: "c@s.com",
        site: "https://studio.com.br",
        instagram: "@studio",
        rating: null,
        reviews: null,
        employees: null,
        sourceRef: "",
      },
    ]);
  });

  it("a site holding an Instagram link keeps the row's own Instagram cell", () => {
    const r = leadRowsFromSpreadsheet("title,website,insta\nA,instagram.com/a,@own\n", "");
    expect(r.rows[0]).toMatchObject({ site: "", instagram: "@own" });
  });

  it("rows are plain objects with every field", () => {
    const r = leadRowsFromSpreadsheet("nome;nota\nBar;4,5\n", "Limeira");
    expect(r.rows).toStrictEqual([
      { name: "Bar", category: "", city: "Limeira", district: "", address: "", phone: "", email: "", site: "", instagram: "", rating: 4.5, reviews: null, employees: null, sourceRef: "" },
    ]);
    expect(JSON.stringify(r.rows[0])).toBe(
      '{"name":"Bar","category":"","city":"Limeira","district":"","address":"","phone":"","email":"","site":"","instagram":"","rating":4.5,"reviews":null,"employees":null,"sourceRef":""}',
    );
  });

  it("cells lose spaces, tabs and no-break spaces at either end, accented letters stay", () => {
    const r = leadRowsFromSpreadsheet("nome;cidade;bairro;site\n\u00a0Ótica\t;  Limeira ;São José;\u00a0\n", "X");
    expect(r.rows[0]).toMatchObject({ name: "Ótica", city: "Limeira", district: "São José", site: "" });
  });

  it.each([
    ["tab-separated", "nome\tcidade\ttelefone\nBar Um\tLimeira\t19 3333-0000\n"],
    ["with a byte-order mark and lone carriage returns", "\ufeffnome;cidade;telefone\rBar Um;Limeira;19 3333-0000\r"],
    ["a quoted cell over two lines", 'nome,cidade,telefone\n"Bar\nUm",Limeira,19 3333-0000\n'],
  ])("reads a sheet %s", (_, text) => {
    const r = leadRowsFromSpreadsheet(text, "X");
    expect(r.rows.map((l) => [l.name.replace("\n", " "), l.city, l.phone])).toEqual([["Bar Um", "Limeira", "19 3333-0000"]]);
  });

  it("the first column of a field wins, short rows give empty texts", () => {
    const r = leadRowsFromSpreadsheet("nome,empresa,cidade,link\nPrimeiro,Segundo\n", "");
    expect(r.rows[0]).toMatchObject({ name: "Primeiro", city: "", sourceRef: "" });
    expect(r.mapped).toEqual(["name", "city", "sourceRef"]);
    expect(r.ignored).toEqual(["empresa"]);
  });

  it.each([
    ["no name column", "cidade;telefone\nLimeira;1\n", true],
    ["an empty file", "", true],
    ["only a header with a name", "Nome;Cidade\n", false],
  ])("%s", (_, text, missing) => {
    const r = leadRowsFromSpreadsheet(text, "X");
    expect(r).toEqual({ rows: [], mapped: missing ? [] : ["name", "city"], ignored: [], missingName: missing });
  });
});

describe("decoding", () => {
  it("strict UTF-8, else Windows-1252", () => {
    expect(text_decode(new TextEncoder().encode("Endereço"))).toBe("Endereço");
    const latin = Uint8Array.from([0x45, 0x6e, 0x64, 0x65, 0x72, 0x65, 0xe7, 0x6f, 0x3b, 0xe9]);
    expect(text_decode(latin)).toBe("Endereço;é");
    const header = text_decode(Uint8Array.from([0x4e, 0x6f, 0x6d, 0x65, 0x3b, 0x45, 0x6e, 0x64, 0x65, 0x72, 0x65, 0xe7, 0x6f, 0x0a]));
    expect(leadRowsFromSpreadsheet(header, "").mapped).toEqual(["name", "address"]);
  });
});

describe("a file that is not CSV text", () => {
  const bytes = (...parts: Array<string | number[]>) =>
    Uint8Array.from(parts.flatMap((p) => (typeof p === "string" ? [...new TextEncoder().encode(p)] : p)));
  it.each([
    ["an Excel workbook (a ZIP) with a Name column inside", bytes("PK", [3, 4, 20, 0], "xl/worksheets/sheet1.xml Name"), true],
    ["an old Excel file", bytes([0xd0, 0xcf, 0x11, 0xe0, 0xa1, 0xb1, 0x1a, 0xe1, 0, 0]), true],
    ["a binary file with zero bytes", bytes("Name,City", [0, 0, 0], "x"), true],
    ["a UTF-8 CSV", bytes("Name,City\nBar Um,Limeira\n"), false],
    ["a UTF-8 CSV with a byte-order mark", bytes([0xef, 0xbb, 0xbf], "Nome;Cidade\n"), false],
    ["a Windows-1252 CSV", bytes("Nome;Endere", [0xe7], "o\n"), false],
    ["an empty file", bytes(), false],
  ])("%s", (_, file, binary) => expect(notTextSheet(file)).toBe(binary));

  it("sends the user to Importar dados, which reads workbooks", () => {
    expect(NOT_TEXT_SHEET).toContain('"Importar dados"');
  });
});
