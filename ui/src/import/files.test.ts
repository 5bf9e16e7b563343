import { execFileSync, spawnSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { describe, expect, it } from "vitest";
import { cp1252Bytes, FOLDED_VCARDS, notionZip, utf8BomBytes, xlsxBytes, zipBytes } from "../../../tests/fixtures/import/make.mjs";
import {
  cellColumn,
  decodeText,
  findColumn,
  inflateRaw,
  nameKey,
  parseAmount,
  READ_TOO_BIG,
  READ_TOO_MANY_CELLS,
  ReadBudget,
  readCsv,
  readDay,
  readVcf,
  readXlsx,
  readZip,
  SHEET_TOO_BIG,
} from "./files";
import { readImportFile, readNotionZip } from "./sources";

const text = (b: Uint8Array) => new TextDecoder().decode(b);

describe("readZip", () => {
  it("lists stored and deflated entries, leaves folders out and reads each one lazily", async () => {
    const zip = await zipBytes([
      { name: "docs/", data: "" },
      { name: "docs/a.txt", data: "stored text", method: 0 },
      { name: "docs/b.txt", data: "deflated ".repeat(50), method: 8 },
      { name: "ação.csv", data: "x" },
    ]);
    const entries = readZip(zip);
    expect(entries.map((e) => e.name)).toEqual(["docs/a.txt", "docs/b.txt", "ação.csv"]);
    expect(text(await entries[0].read())).toBe("stored text");
    expect(text(await entries[1].read())).toBe("deflated ".repeat(50));
    expect(text(await entries[1].read())).toBe("deflated ".repeat(50));
  });

  it("finds the end record behind the longest comment, and not further back", async () => {
    const entry = [{ name: "a.txt", data: "a" }];
    expect(readZip(await zipBytes(entry, { comment: "c".repeat(65_535) })).map((e) => e.name)).toEqual(["a.txt"]);
    const too_far = await zipBytes(entry, { comment: "c".repeat(65_535) });
    const padded = new Uint8Array(too_far.length + 1);
    padded.set(too_far);
    expect(() => readZip(padded)).toThrow("O arquivo não é um .zip válido.");
  });

  it.each([
    ["an empty file", new Uint8Array(0)],
    ["21 bytes", new Uint8Array(21)],
    ["a text file", new TextEncoder().encode("Nome,E-mail\nAna,ana@x.com\n".repeat(3))],
  ])("refuses %s", (_, bytes) => {
    expect(() => readZip(bytes)).toThrow("O arquivo não é um .zip válido.");
  });

  it("lists an entry of an unknown method, and only its read fails", async () => {
    const entries = readZip(await zipBytes([{ name: "a.txt", data: "a" }, { name: "c.bin", data: "bz", method: 12 }]));
    expect(entries.map((e) => e.name)).toEqual(["a.txt", "c.bin"]);
    await expect(entries[1].read()).rejects.toThrow("Compressão não suportada em c.bin.");
    expect(text(await entries[0].read())).toBe("a");
  });

  it("stops quietly where the directory ends before its announced count", async () => {
    const zip = await zipBytes(["a", "b", "c"].map((n) => ({ name: `${n}.txt`, data: n })), { announce: 10 });
    expect(readZip(zip).map((e) => e.name)).toEqual(["a.txt", "b.txt", "c.txt"]);
  });

  it("gives nothing for a directory offset that points at no header", async () => {
    expect(readZip(await zipBytes([{ name: "a.txt", data: "a" }], { directoryOffset: 1 }))).toEqual([]);
  });

  // Every field the reader takes from a central header, each in turn cut off by the end of the file.
  it.each([10, 20, 28, 30, 32, 42])("fails on a central-header field at %i past the end", async (field) => {
    const one = await zipBytes([{ name: "a.txt", data: "abc", method: 0 }]);
    const dir = one.length - 22 - (46 + 5);
    const end = one.slice(one.length - 22);
    new DataView(end.buffer).setUint32(16, dir + 22, true);
    const file = new Uint8Array(dir + 22 + field + 1);
    file.set(one.subarray(0, dir));
    file.set(end, dir);
    file.set(one.subarray(dir, dir + field + 1), dir + 22);
    expect(() => readZip(file)).toThrow("O .zip está incompleto");
  });

  it.each([
    ["an end record alone", 0],
    ["a directory offset past the end", 1_000_000],
  ])("lists nothing for %s", (_, offset) => {
    const file = new Uint8Array([0x50, 0x4b, 0x05, 0x06, ...new Array(18).fill(0)]);
    new DataView(file.buffer).setUint16(10, 2, true);
    new DataView(file.buffer).setUint32(16, offset, true);
    expect(readZip(file)).toEqual([]);
  });

  it.each([
    ["a local-header offset past the end", { localOffset: 1_000_000 }],
    ["a local-header offset whose lengths lie past the end", { localOffset: -1 }],
  ])("fails to read an entry with %s", async (_, bad) => {
    const zip = await zipBytes([{ name: "a.txt", data: "abc", method: 0 }]);
    const offset = bad.localOffset < 0 ? zip.length - 27 : bad.localOffset;
    const broken = await zipBytes([{ name: "a.txt", data: "abc", method: 0, localOffset: offset }]);
    const entries = readZip(broken);
    await expect(entries[0].read()).rejects.toThrow("O .zip está incompleto");
  });

  it("cuts a name and data that run past the end of the file", async () => {
    const zip = await zipBytes([{ name: "a.txt", data: "abcdef", method: 0 }]);
    const view = new DataView(zip.buffer);
    const dir = zip.length - 22 - (46 + 5);
    view.setUint32(dir + 20, 1_000_000, true); // compressed size
    const entries = readZip(zip);
    const data = await entries[0].read();
    expect(text(data.slice(0, 6))).toBe("abcdef");
    expect(data.length).toBe(zip.length - 30 - 5);
    view.setUint16(dir + 28, 60_000, true); // a name longer than the rest of the file
    expect(readZip(zip)[0].name.startsWith("a.txt")).toBe(true);
  });

  it("fails with its own message on corrupt deflate data", async () => {
    await expect(inflateRaw(new Uint8Array([0xff, 0xff, 0xff, 0xff]))).rejects.toThrow("Não deu para descompactar");
  });
});

describe("readZip past 65,535 entries", () => {
  const many = (n: number) => Array.from({ length: n }, (_, i) => ({ name: `n/${i}.md`, data: `${i}`, method: 0 }));

  it("reads every entry of a ZIP64 archive, its sizes and offsets from the ZIP64 fields", async () => {
    const entries = readZip(await zipBytes(many(70_000), { zip64: true }));
    expect(entries).toHaveLength(70_000);
    expect(entries[69_999].name).toBe("n/69999.md");
    expect(entries[69_999].size).toBe(5);
    expect(text(await entries[69_999].read())).toBe("69999");
    expect(text(await entries[0].read())).toBe("0");
  });

  it("reads the ZIP64 end record over entries of 32-bit fields", async () => {
    const entries = readZip(await zipBytes(many(3), { zip64: "count" }));
    expect(entries.map((e) => e.name)).toEqual(["n/0.md", "n/1.md", "n/2.md"]);
    expect(text(await entries[2].read())).toBe("2");
  });

  it.each([
    ["a count that wrapped past 65,535 without ZIP64", () => zipBytes(many(65_540)), "O .zip tem mais arquivos do que o índice dele declara"],
    ["a ZIP64 locator pointing at no record", () => zipBytes(many(3), { zip64: true, zip64Record: 7 }), "O .zip usa a extensão ZIP64"],
    ["a ZIP64 record past the end of the file", () => zipBytes(many(3), { zip64: true, zip64Record: 2 ** 40 }), "O .zip usa a extensão ZIP64"],
  ])("refuses the whole archive for %s, never a part", async (_name, make, why) => {
    const zip = await make();
    expect(() => readZip(zip)).toThrow(why);
  });

  it("still reads 65,535 entries told by a plain end record", async () => {
    expect(readZip(await zipBytes(many(65_535)))).toHaveLength(65_535);
  });
});

describe("the fixture archives against Debian's zip tools", () => {
  const has = (tool: string) => spawnSync("which", [tool]).status === 0;
  it.skipIf(!has("unzip") || !has("zip"))("unzip accepts ours and we read theirs", async () => {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), "quorvelle-zip-"));
    try {
      const ours = await zipBytes([{ name: "d/", data: "" }, { name: "d/a.txt", data: "olá ".repeat(100) }, { name: "b.txt", data: "b", method: 0 }], { comment: "nota" });
      fs.writeFileSync(path.join(dir, "ours.zip"), ours);
      expect(execFileSync("unzip", ["-t", path.join(dir, "ours.zip")], { encoding: "utf8" })).toContain("No errors detected");
      fs.mkdirSync(path.join(dir, "in/sub"), { recursive: true });
      fs.writeFileSync(path.join(dir, "in/sub/c.txt"), "ceee ".repeat(200));
      fs.writeFileSync(path.join(dir, "in/d.txt"), "d");
      execFileSync("zip", ["-qr", "-z", path.join(dir, "theirs.zip"), "."], { cwd: path.join(dir, "in"), input: "um comentário\n.\n" });
      const entries = readZip(new Uint8Array(fs.readFileSync(path.join(dir, "theirs.zip"))));
      expect(entries.map((e) => e.name).sort()).toEqual(["d.txt", "sub/c.txt"]);
      const c = entries.find((e) => e.name === "sub/c.txt")!;
      expect(text(await c.read())).toBe("ceee ".repeat(200));
    } finally {
      fs.rmSync(dir, { recursive: true, force: true });
    }
  });

  it.skipIf(!has("zip"))("we read all of theirs past 65,535 files", { timeout: 120_000 }, async () => {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), "quorvelle-zip64-"));
    try {
      fs.mkdirSync(path.join(dir, "in/n"), { recursive: true });
      for (let i = 0; i < 65_600; i++) fs.writeFileSync(path.join(dir, `in/n/${i}.md`), `${i}`);
      execFileSync("zip", ["-qr", path.join(dir, "theirs.zip"), "."], { cwd: path.join(dir, "in") });
      const entries = readZip(new Uint8Array(fs.readFileSync(path.join(dir, "theirs.zip"))));
      expect(entries).toHaveLength(65_600);
      const last = entries.find((e) => e.name === "n/65599.md")!;
      expect(text(await last.read())).toBe("65599");
    } finally {
      fs.rmSync(dir, { recursive: true, force: true });
    }
  });
});

describe("decodeText and nameKey", () => {
  it("reads Descrição alike from Windows-1252 and from UTF-8 with a byte-order mark", () => {
    expect(decodeText(cp1252Bytes("Descrição"))).toBe("Descrição");
    expect(decodeText(utf8BomBytes("Descrição"))).toBe("Descrição");
    expect(decodeText(cp1252Bytes("“aspas” – €"))).toBe("“aspas” – €");
  });

  it.each([
    ["Descrição ", "descricao"],
    ["Razão Social", "razao social"],
    ["  E-MAIL", "e-mail"],
  ])("%j has the key %j", (t, key) => {
    expect(nameKey(t)).toBe(key);
  });
});

describe("readCsv", () => {
  it.each([
    ["one ; and one , go to the comma", "a;b,c\n1;2,3\n", ["a;b", "c"]],
    ["two ; and one , go to the semicolon", "a;b;c,d\n", ["a", "b", "c,d"]],
    ["tabs over commas", "a\tb\tc,d\n", ["a", "b", "c,d"]],
    ["a tie goes to the comma", "a;b,c\tx\n", ["a;b", "c\tx"]],
    ["quoted delimiters count in the first line", '"a;b;c",d\n', ["a;b;c,d"]],
    ["nothing to count is a comma", "abc\n", ["abc"]],
  ])("%s", (_, csv, head) => {
    expect(readCsv(csv).head).toEqual(head);
  });

  it("keeps doubled quotes and line breaks inside quotes in one cell, drops blank lines and trims", () => {
    const t = readCsv('\ufeffNome,Nota\r\n"Ana ""A"" Souza","linha 1\r\nlinha 2"\r\n\r\n , \r\nBruno,  x"y"z  \rCarla,"  fim  "', "Contatos");
    expect(t).toEqual({
      name: "Contatos",
      head: ["Nome", "Nota"],
      rows: [
        ['Ana "A" Souza', "linha 1\r\nlinha 2"],
        ["Bruno", "xyz"],
        ["Carla", "fim"],
      ],
    });
  });

  it.each([
    ["empty text", ""],
    ["blank lines only", "\n , \n\r\n"],
  ])("gives an empty table for %s", (_, csv) => {
    expect(readCsv(csv)).toEqual({ name: "", head: [], rows: [] });
  });

  it("ends the last cell and row at the end of the text, an open quote included", () => {
    expect(readCsv('a,b\n1,"2').rows).toEqual([["1", "2"]]);
  });

  it.each([
    ["three rows of one cell cost six", "a\nb\nc\n", 5],
    ["one row wider than what is left", "a,".repeat(50), 20],
  ])("stops at its budget: %s", (_name, csv, cells) => {
    expect(() => readCsv(csv, "", new ReadBudget(Infinity, cells))).toThrow(READ_TOO_MANY_CELLS);
  });

  it("takes its rows and cells from the budget it is given, blank rows free", () => {
    const budget = new ReadBudget(Infinity, 10);
    expect(readCsv("a,b\n\n\n,\nc,d\n", "", budget).rows).toEqual([["c", "d"]]);
    expect(budget.cellsLeft()).toBe(4);
  });
});

describe("cellColumn", () => {
  it.each([
    ["A1", 0],
    ["Z9", 25],
    ["AA10", 26],
    ["AB12", 27],
    ["XFD1", 16_383],
  ])("%s is column %i", (ref, col) => {
    expect(cellColumn(ref)).toBe(col);
  });
});

describe("readXlsx", () => {
  it("reads shared strings with rich and phonetic runs, inline strings, numbers and holes", async () => {
    const book = await xlsxBytes({
      shared: ["<t>Nome</t>", "<r><t>Ana </t></r><r><rPr/><t>Souza</t></r>", "<t>東京</t><rPh><t>とうきょう</t></rPh>", "<t xml:space=\"preserve\">  Valor </t>"],
      sheet:
        '<row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1" t="s"><v>3</v></c></row>' +
        '<row r="2"><c r="A2" t="s"><v>1</v></c><c r="B2"><v>1.5E+3</v></c></row>' +
        '<row r="3"><c r="A3" t="s"><v>2</v></c><c r="D3" t="inlineStr"><is><r><t>em </t></r><r><t>linha</t></r></is></c></row>' +
        '<row r="4"><c r="A4" t="b"><v>1</v></c><c t="s"><v>99</v></c><c><f>A4+1</f><v>2</v></c><c t="s"/></row>' +
        '<row r="5"><c r="A5"/><c r="B5" t="s"><v>x</v></c></row>',
    });
    expect(await readXlsx(book, "Planilha")).toEqual({
      name: "Planilha",
      head: ["Nome", "Valor"],
      rows: [
        ["Ana Souza", "1.5E+3"],
        ["東京とうきょう", "", "", "em linha"],
        ["1", "", "2", ""],
      ],
    });
    expect(parseAmount("1.5E+3")).toBe(150000);
  });

  it.each([
    ["worksheets/s2.xml", "xl/worksheets/s2.xml"],
    ["./worksheets/s2.xml", "xl/worksheets/s2.xml"],
    ["/xl/outro/s2.xml", "xl/outro/s2.xml"],
  ])("reads the sheet that the relation target %j names", async (target, part) => {
    const book = await xlsxBytes({ target, part, sheet: '<row r="1"><c r="A1" t="inlineStr"><is><t>certa</t></is></c></row>' });
    expect((await readXlsx(book)).head).toEqual(["certa"]);
  });

  it("fails when the sheet part is missing", async () => {
    const book = await xlsxBytes({ target: "worksheets/sumiu.xml", sheet: "" });
    await expect(readXlsx(book)).rejects.toThrow("Não achei a planilha dentro do .xlsx.");
  });

  it("gives an empty table for a sheet that is not well-formed XML", async () => {
    const book = await xlsxBytes({ sheet: '<row r="1"><c r="A1"><v>1</v></row>' });
    expect(await readXlsx(book)).toEqual({ name: "", head: [], rows: [] });
  });
});

describe("readVcf", () => {
  it("unfolds lines and takes name, company, role, first e-mail and first phone of each card", () => {
    expect(readVcf(FOLDED_VCARDS, "agenda")).toEqual({
      name: "agenda",
      head: ["Nome", "Empresa", "Cargo", "E-mail", "Telefone"],
      rows: [
        ["Ana Maria de Souza", "Padaria São João", "Sócia", "ana@padaria.com.br", "+55 11 9999-0000"],
        ["Bruno Lima", "", "", "", "(21) 3333-4444"],
      ],
    });
  });

  it("takes the first mobile of a phone's card as its phone and keeps every other number and address", () => {
    const phone = [
      "BEGIN:VCARD",
      "VERSION:3.0",
      "N:Lima;Ana Carolina;Ribeiro;;",
      "FN:Ana Carolina Ribeiro Lima",
      "ORG:Estúdio Lima;",
      "TEL;TYPE=WORK,VOICE:+55 11 3333-4444",
      "TEL;TYPE=CELL:+55 11 98765-4321",
      "TEL;TYPE=HOME:+55 11 2222-1111",
      "EMAIL;TYPE=INTERNET,WORK:ana@estudiolima.com.br",
      "EMAIL;TYPE=INTERNET,HOME:ana.lima@gmail.com",
      "END:VCARD",
      "BEGIN:VCARD",
      "VERSION:3.0",
      "FN:Bruno Dias",
      "item1.TEL;type=CELL;type=VOICE;type=pref:+55 21 99999-0000",
      "item2.TEL;type=CELL:+55 21 98888-1111",
      "END:VCARD",
      "BEGIN:VCARD",
      "VERSION:2.1",
      "FN:Caio",
      "TEL;WORK;FAX:+55 31 3000-0001",
      "TEL;WORK:+55 31 3000-0000",
      "END:VCARD",
      "",
    ].join("\r\n");
    expect(readVcf(phone)).toEqual({
      name: "",
      head: ["Nome", "Empresa", "Cargo", "E-mail", "Telefone", "Notas do contato"],
      rows: [
        ["Ana Carolina Ribeiro Lima", "Estúdio Lima", "", "ana@estudiolima.com.br", "+55 11 98765-4321", "Telefone (work): +55 11 3333-4444\nTelefone (home): +55 11 2222-1111\nE-mail (home): ana.lima@gmail.com"],
        ["Bruno Dias", "", "", "", "+55 21 99999-0000", "Telefone (cell): +55 21 98888-1111"],
        ["Caio", "", "", "", "+55 31 3000-0000", "Telefone (work, fax): +55 31 3000-0001"],
      ],
    });
  });

  it("keeps a card without values; a note that reads FN: is no name", () => {
    const t = readVcf("lixo\nBEGIN:VCARD\nNOTE:FN:não\nEND:VCARD\n");
    expect(t.rows).toEqual([["", "", "", "", "", "FN:não"]]);
  });

  const card = (lines: string) => readVcf(`BEGIN:VCARD\r\n${lines}\r\nEND:VCARD\r\n`).rows[0];
  it.each([
    ["quoted-printable in UTF-8 (2.1)", "VERSION:2.1\r\nFN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:Maria Concei=C3=A7=C3=A3o", ["Maria Conceição", "", "", "", ""]],
    ["quoted-printable with the bare 2.1 parameter and a Latin-1 charset", "FN;QUOTED-PRINTABLE;CHARSET=ISO-8859-1:Jo=E3o", ["João", "", "", "", ""]],
    ["a quoted-printable soft line break", "FN;ENCODING=QUOTED-PRINTABLE:Ana Concei=\r\n=C3=A7=C3=A3o\r\nTITLE:S=C3=B3cia", ["Ana Conceição", "", "S=C3=B3cia", "", ""]],
    ["escaped comma and semicolon", "FN:Souza\\, Ana\r\nORG:Padaria P\\;A;Filial\\, Centro\r\nTITLE:Dona\\\\Sócia", ["Souza, Ana", "Padaria P;A", "Dona\\Sócia", "", ""]],
    ["a new line escaped", "TITLE:Sócia\\nGerente", ["", "", "Sócia\nGerente", "", ""]],
    ["grouped properties", "item1.EMAIL;type=INTERNET:ana@a.com\r\nitem1.X-ABLabel:trabalho\r\nITEM2.TEL:+55 11 1234-5678\r\nFN:Ana", ["Ana", "", "", "ana@a.com", "+55 11 1234-5678"]],
    ["the first e-mail and the first number, the others in the sixth column", "EMAIL:a@a.com\r\nitem1.EMAIL:b@b.com\r\nTEL:1\r\nTEL:2", ["", "", "", "a@a.com", "1", "Telefone: 2\nE-mail: b@b.com"]],
    ["a name that only starts like a wanted one", "FNX:não\r\nTELEX:não", ["", "", "", "", ""]],
  ])("%s", (_name, lines, row) => {
    expect(card(lines)).toEqual(row);
  });
});

describe("findColumn", () => {
  it.each([
    [["Nome do projeto", "Título"], ["titulo", "nome"], 1],
    [["Nome do projeto", "Título do card"], ["titulo", "nome"], 0],
    [["Código", "Título"], ["titulo", "nome"], 1],
    [["E-mail "], ["email", "e-mail"], 0],
    [["Data"], ["valor"], -1],
    [[], ["valor"], -1],
    // The whole name first, the earlier key first among whole names.
    [["Title", "First Name", "Job Title"], ["cargo", "job title", "title"], 2],
    [["id", "scope", "updated_at", "date"], ["data", "date"], 3],
    // A word before a piece of a word.
    [["Phonetic First Name", "Phone 1 - Value"], ["phone"], 1],
    [["Observações"], ["observ"], 0],
    [["Telefones"], ["telefone"], 0],
    // A label, a type, an id or a reading is never the value.
    [["E-mail 1 - Label", "E-mail 1 - Value"], ["e-mail"], 1],
    [["Phone 1 - Type", "Phonetic Last Name"], ["phone"], -1],
    [["company_id", "name"], ["empresa", "company"], -1],
    [["E-mail Display Name"], ["e-mail"], -1],
    [["Tipo"], ["tipo", "type"], 0],
  ])("%j with %j is %i", (head, keys, want) => {
    expect(findColumn(head, keys)).toBe(want);
  });
});

describe("readDay", () => {
  it.each([
    ["5/3/24", "2024-03-05"],
    ["2024-03-05T10:00", "2024-03-05"],
    [" 05/03/2024 ", "2024-03-05"],
    ["45000", "2023-03-15"],
    ["45000.75", "2023-03-15"],
    ["4.5E+4", "2023-03-15"],
    ["20001", "1954-10-04"],
    ["79999", "2119-01-10"],
    ["20000", null],
    ["80000", null],
    ["", null],
    ["2024-3-5", null],
    ["0x7530", null],
    ["hoje", null],
  ])("%j gives %j", (cell, day) => {
    expect(readDay(cell)).toBe(day);
  });

  it.each([
    ["R$ 1.234,56", 123456],
    ["(50)", -5000],
    ["1,234.56", 123456],
    ["1.234", 123],
  ])("parseAmount of %j is %i", (t, cents) => {
    expect(parseAmount(t)).toBe(cents);
  });
});

describe("hostile archives and workbooks", () => {
  const MB = 1024 * 1024;
  // The central header of the only entry of an archive made by zipBytes with the name `name`.
  const central_of = (zip: Uint8Array, name: string) => zip.length - 22 - (46 + new TextEncoder().encode(name).length);

  it("stops a deflated entry at the unpacked size its directory declares", async () => {
    const zip = await zipBytes([{ name: "a.txt", data: "x".repeat(8 * MB) }]);
    new DataView(zip.buffer).setUint32(central_of(zip, "a.txt") + 24, 1000, true);
    const data = await readZip(zip)[0].read();
    expect(data.length).toBe(1000);
    expect(text(data)).toBe("x".repeat(1000));
  });

  // One packed entry of `size` zero bytes with `count` directory entries pointing at it.
  async function one_entry_many_names(count: number, size: number): Promise<Uint8Array> {
    const one = await zipBytes([{ name: "Takeout/Keep/0.json", data: new Uint8Array(size) }]);
    const dir_at = central_of(one, "Takeout/Keep/0.json");
    const local = one.subarray(0, dir_at);
    const header = one.subarray(dir_at, one.length - 22);
    const centrals: Uint8Array[] = [];
    for (let i = 0; i < count; i++) {
      const name = new TextEncoder().encode(`Takeout/Keep/${String(i).padStart(3, "0")}.json`);
      const h = new Uint8Array(46 + name.length);
      h.set(header.subarray(0, 46));
      new DataView(h.buffer).setUint16(28, name.length, true);
      h.set(name, 46);
      centrals.push(h);
    }
    const dir_len = centrals.reduce((n, c) => n + c.length, 0);
    const end = new Uint8Array(22);
    const v = new DataView(end.buffer);
    v.setUint32(0, 0x06054b50, true);
    v.setUint16(8, count, true);
    v.setUint16(10, count, true);
    v.setUint32(12, dir_len, true);
    v.setUint32(16, local.length, true);
    const out = new Uint8Array(local.length + dir_len + 22);
    out.set(local);
    let at = local.length;
    for (const c of centrals) {
      out.set(c, at);
      at += c.length;
    }
    out.set(end, at);
    return out;
  }

  it("stops a whole read at its budget; another read of the archive has its own", async () => {
    const zip = await one_entry_many_names(3, 1000);
    const entries = readZip(zip, new ReadBudget(2500));
    expect((await entries[0].read()).length).toBe(1000);
    expect((await entries[1].read()).length).toBe(1000);
    await expect(entries[2].read()).rejects.toThrow(READ_TOO_BIG);
    expect((await readZip(zip, new ReadBudget(2500))[2].read()).length).toBe(1000);
  });

  it("refuses a small archive of many names on one large entry with the budget's message", async () => {
    const zip = await one_entry_many_names(100, 20 * MB);
    expect(zip.length).toBeLessThan(100_000);
    const picked = { name: "takeout.zip", arrayBuffer: async () => zip.slice().buffer as ArrayBuffer };
    await expect(readImportFile(picked, "keep")).rejects.toThrow(READ_TOO_BIG);
  });

  it("makes a row no wider than its last cell with a value, far empty cells placed nowhere", async () => {
    let sheet = '<row r="1"><c r="A1" t="inlineStr"><is><t>Nome</t></is></c><c r="B1" t="inlineStr"><is><t>Valor</t></is></c><c r="XFD1"/></row>';
    for (let r = 2; r <= 300; r++) sheet += `<row r="${r}"><c r="A${r}" t="inlineStr"><is><t>n${r}</t></is></c><c r="XFD${r}" t="inlineStr"><is><t> </t></is></c></row>`;
    sheet += '<row r="301"><c r="A301"/><c r="C301"><v>7</v></c><c r="XFC301"/><c r="XFD301"/></row>';
    const t = await readXlsx(await xlsxBytes({ sheet }));
    expect(t.head).toEqual(["Nome", "Valor"]);
    expect(t.rows).toHaveLength(300);
    expect(t.rows.slice(0, 2)).toEqual([["n2"], ["n3"]]);
    expect(Math.max(...t.rows.map((r) => r.length))).toBe(3);
    expect(t.rows[299]).toEqual(["", "", "7"]);
  });

  it("stops a small Notion export of one-letter lines at the budget of cells", async () => {
    const zip = await notionZip({ tables: { Base: "a\n".repeat(16_000_000) } });
    expect(zip.length).toBeLessThan(64 * 1024);
    await expect(readNotionZip(zip, "notion.zip")).rejects.toThrow(READ_TOO_MANY_CELLS);
  });

  it("stops vCards at the budget of cells", () => {
    expect(() => readVcf("BEGIN:VCARD\nFN:a\n".repeat(3), "", new ReadBudget(Infinity, 17))).toThrow(READ_TOO_MANY_CELLS);
    expect(readVcf("BEGIN:VCARD\nFN:a\n".repeat(3), "", new ReadBudget(Infinity, 18)).rows).toHaveLength(3);
  });

  it("refuses a sheet part that unpacks past the parser's limit before unpacking it", async () => {
    const book = await xlsxBytes({ sheet: '<row r="1"><c r="A1"><v>1</v></c></row>' });
    const entries = readZip(book);
    const sheet = entries.find((e) => e.name === "xl/worksheets/sheet1.xml");
    expect(sheet).toBeDefined();
    // The directory's unpacked size of the sheet, made to claim 51 MB.
    const name = new TextEncoder().encode("xl/worksheets/sheet1.xml");
    const v = new DataView(book.buffer, book.byteOffset);
    for (let at = 0; at + 46 < book.length; at++) {
      if (v.getUint32(at, true) !== 0x02014b50 || v.getUint16(at + 28, true) !== name.length) continue;
      if (new TextDecoder().decode(book.subarray(at + 46, at + 46 + name.length)) === "xl/worksheets/sheet1.xml") v.setUint32(at + 24, 51 * MB, true);
    }
    await expect(readXlsx(book)).rejects.toThrow(SHEET_TOO_BIG);
  });

  it("stops a table at its budget of cells with the budget's message", async () => {
    let sheet = "";
    for (let r = 1; r <= 400; r++) sheet += `<row r="${r}"><c r="A${r}"><v>1</v></c><c r="XFD${r}"><v>2</v></c></row>`;
    await expect(readXlsx(await xlsxBytes({ sheet }))).rejects.toThrow(READ_TOO_MANY_CELLS);
    // Within the budget, far cells with a value are the user's data and stay.
    const t = await readXlsx(await xlsxBytes({ sheet: sheet.slice(0, sheet.indexOf('<row r="3"')) }));
    expect(t.head.length).toBe(16_384);
    expect(t.rows[0][16_383]).toBe("2");
  });
});
