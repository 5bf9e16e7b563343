import { describe, expect, it } from "vitest";
import {
  FOLDED_VCARDS,
  cp1252Bytes,
  keepNote,
  notionWrapperZip,
  notionZip,
  takeoutZip,
  trelloBoard,
  utf8BomBytes,
  xlsxOfRows,
  zipBytes,
} from "../../../tests/fixtures/import/make.mjs";
import {
  type ImportRead,
  guessColumn,
  guessDest,
  guessPriority,
  hasKeepNotes,
  isKeepNote,
  keepNoteMarkdown,
  keepTag,
  notionTableName,
  readImportFile,
  readKeepNotes,
  readTrelloBoard,
  usecToDay,
} from "./sources";

/** A picked file as the screen hands it over. */
const file = (name: string, data: string | Uint8Array) => {
  const bytes = typeof data === "string" ? new TextEncoder().encode(data) : data;
  return { name, arrayBuffer: async () => bytes.slice().buffer as ArrayBuffer };
};

function tables(read: ImportRead) {
  if (read.kind !== "tables") throw new Error(`not tables: ${read.kind}`);
  return read;
}

describe("readImportFile by the end of the name", () => {
  it("refuses an unknown extension", async () => {
    await expect(readImportFile(file("relatorio.pdf", "%PDF"), null)).rejects.toThrow(
      "Formato não reconhecido. Use .zip do Notion ou do Google Keep, .json do Trello, .csv, .xlsx ou .vcf.",
    );
  });

  it.each([
    ["a header-only CSV", "gastos.csv", "Data,Descrição,Valor\n"],
    ["an empty text file", "nada.txt", ""],
    ["a vCard file without cards", "agenda.vcf", "nada aqui"],
  ])("refuses %s", async (_, name, data) => {
    await expect(readImportFile(file(name, data), null)).rejects.toThrow("A planilha está vazia ou sem cabeçalho na primeira linha.");
  });

  it.each([
    ["Data, Descrição, Valor become finances", "extrato.CSV", "Data;Descrição;Valor\n05/03/2024;Padaria;-12,50\n", null, "financas", "financas"],
    ["Nome, E-mail stay contacts", "pessoas.csv", "Nome,E-mail\nAna,ana@x.com\n", null, "contatos", "crm"],
    ["Tarefa, Status stay contacts in the CRM", "tarefas.csv", "Tarefa,Status\nA,Feito\n", null, "contatos", "crm"],
    ["finances under the contacts button stay contacts", "extrato.csv", "Data,Descrição,Valor\n05/03/2024,x,1\n", "contatos", "contatos", "crm"],
    ["contacts under the finance button go to finances", "pessoas.txt", "Nome,E-mail\nAna,ana@x.com\n", "financas", "financas", "financas"],
    ["finances under the Notion button are guessed", "extrato.csv", "Data,Descrição,Valor\n05/03/2024,x,1\n", "notion", "financas", "financas"],
  ] as const)("%s", async (_, name, data, chosen, source, dest) => {
    const read = tables(await readImportFile(file(name, data), chosen));
    expect([read.source, read.tables[0].dest, read.file, read.loosePages]).toEqual([source, dest, name, 0]);
    expect(read.tables[0].name).toBe(name.replace(/\.(csv|txt)$/i, ""));
  });

  it("reads a Windows-1252 CSV with its accents", async () => {
    const read = tables(await readImportFile(file("clientes.csv", cp1252Bytes("Razão Social;E-mail\nPadaria São João;sj@p.com\n")), null));
    expect(read.tables[0].head).toEqual(["Razão Social", "E-mail"]);
    expect(read.tables[0].rows).toEqual([["Padaria São João", "sj@p.com"]]);
  });

  it("reads vCards in a .vcf and in a .txt as contacts with the vCard head", async () => {
    for (const name of ["agenda.vcf", "agenda.txt"]) {
      const read = tables(await readImportFile(file(name, FOLDED_VCARDS), "financas"));
      const want = name.endsWith(".vcf") ? ["contatos", "crm"] : ["financas", "financas"];
      expect([read.source, read.tables[0].dest]).toEqual(want);
      expect(read.tables[0].head).toEqual(["Nome", "Empresa", "Cargo", "E-mail", "Telefone"]);
      expect(read.tables[0].rows[0][0]).toBe("Ana Maria de Souza");
    }
  });

  it("reads a workbook by its extension", async () => {
    const book = await xlsxOfRows([
      ["Data", "Descrição", "Valor"],
      ["45000", "Aluguel", "-1500"],
    ]);
    const read = tables(await readImportFile(file("contas.xlsx", book), null));
    expect([read.source, read.tables[0].name, read.tables[0].rows]).toEqual(["financas", "contas", [["45000", "Aluguel", "-1500"]]]);
  });

  it("reads a single Keep note saved as .json as Keep, and any other .json as a Trello board", async () => {
    const note = await readImportFile(file("nota.json", JSON.stringify(keepNote({ title: "Oi" }))), "trello");
    expect(note.kind).toBe("keep");
    const board = await readImportFile(file("quadro.json", trelloBoard({ lists: [{ id: "l1", name: "Ideias" }] })), "keep");
    expect(board.kind).toBe("trello");
    await expect(readImportFile(file("quadro.json", "{não é json"), null)).rejects.toThrow("O arquivo não é um JSON válido.");
  });

  it("reads a Takeout archive as Keep even under the Notion button, and other archives as Notion", async () => {
    const takeout = await takeoutZip([keepNote({ title: "Lista", listContent: [{ text: "pão", isChecked: false }] })]);
    expect((await readImportFile(file("takeout.zip", takeout), "notion")).kind).toBe("keep");
    const notion = await notionZip({ tables: { Clientes: "Nome,E-mail\nAna,a@b.c\n" } });
    expect(tables(await readImportFile(file("export.zip", notion), "keep")).source).toBe("notion");
  });
});

describe("Notion exports", () => {
  it.each([
    ["Export/Clientes 0123456789abcdef0123456789abcdef_all.csv", "Clientes"],
    ["Export/Tarefas abc.csv", "Tarefas abc"],
    ["Página solta 0123456789ABCDEF0123456789ABCDEF.MD", "Página solta"],
    ["a/b/Sem id .csv", "Sem id"],
  ])("%j is the table %j", (path, name) => {
    expect(notionTableName(path)).toBe(name);
  });

  it("takes the _all twin of a view, counts pages outside database folders and drops empty tables", async () => {
    const zip = await notionZip({
      tables: { "Tarefas abc": "Tarefa,Status\nvista só\n", Vazio: "Nome\n", Contatos: "Nome,E-mail\nAna,a@b.c\n" },
      all: { "Tarefas abc": "Tarefa,Status\nA,Feito\nB,Fazer\n" },
      pages: { "Tarefas abc": ["A", "B"], Contatos: ["Ana"] },
      loose: ["Leia-me", "Ideias"],
    });
    const read = tables(await readImportFile(file("export.zip", zip), null));
    expect(read.tables.map((t) => [t.name, t.dest, t.rows.length])).toEqual([
      ["Tarefas abc", "tarefas", 2],
      ["Contatos", "crm", 1],
    ]);
    expect(read.loosePages).toBe(2);
  });

  it("reads an archive of two inner archives through both", async () => {
    const one = await notionZip({ tables: { Clientes: "Empresa,E-mail\nACME,a@acme.com\n" } });
    const two = await notionZip({ tables: { Gastos: "Data,Valor\n01/02/2024,10\n" }, loose: ["Solta"] });
    const read = tables(await readImportFile(file("Export.zip", await notionWrapperZip([one, two])), "notion"));
    expect(read.tables.map((t) => [t.name, t.dest])).toEqual([
      ["Clientes", "crm"],
      ["Gastos", "financas"],
    ]);
    expect(read.loosePages).toBe(1);
  });

  it("reads an export of loose pages only, and refuses one without tables or pages", async () => {
    expect(tables(await readImportFile(file("e.zip", await notionZip({ loose: ["Uma"] })), null))).toMatchObject({ tables: [], loosePages: 1 });
    await expect(readImportFile(file("e.zip", await zipBytes([{ name: "img.png", data: "x" }])), null)).rejects.toThrow(
      'Não achei bancos de dados nem páginas na exportação. No Notion, exporte em "Markdown & CSV".',
    );
  });

  it("decodes a table saved in Windows-1252", async () => {
    const zip = await zipBytes([{ name: "Export/Gastos.csv", data: cp1252Bytes("Descrição,Valor,Data\nCafé,1,01/01/2024\n") }]);
    const read = tables(await readImportFile(file("e.zip", zip), null));
    expect(read.tables[0].head[0]).toBe("Descrição");
    expect(utf8BomBytes("x")[0]).toBe(0xef);
  });
});

describe("Trello boards", () => {
  const board = trelloBoard({
    name: "  Site novo ",
    lists: [
      { id: "l1", name: "Ideias" },
      { id: "l2", name: "Concluído" },
      { id: "l3", name: "Velha", closed: true },
    ],
    cards: [
      { name: "Urgente e cliente", idList: "l1", labels: [{ name: "Urgente", color: "green" }, { name: " Cliente ", color: "red" }], idChecklists: ["k2", "nada", "k1"] },
      { name: "Só vermelho", idList: "l1", labels: [{ name: "", color: "red" }], due: "2024-05-31T23:00:00.000Z", desc: "**texto**" },
      { name: "Sem etiqueta", idList: "l2" },
      { name: "Fechado", idList: "l1", closed: true },
      { name: "Em lista fechada", idList: "l3" },
      { name: "Em lista sumida", idList: "l9" },
    ],
    checklists: [
      { id: "k1", checkItems: [{ name: "um", state: "complete" }] },
      { id: "k2", checkItems: [{ name: "dois", state: "incomplete" }, { name: "três", state: "complete" }] },
    ],
  });

  it("reads open lists and the open cards in them, the rest counted as archived", () => {
    const read = readTrelloBoard(board, "quadro.json");
    if (read.kind !== "trello") throw new Error(read.kind);
    expect(read.board).toBe("Site novo");
    expect(read.lists).toEqual([
      { id: "l1", name: "Ideias", cards: 2, col: "todo" },
      { id: "l2", name: "Concluído", cards: 1, col: "done" },
    ]);
    expect(read.archived).toBe(3);
    expect(read.tasks.map((t) => [t.title, t.priority, t.labels, t.due])).toEqual([
      ["Urgente e cliente", 4, ["Urgente", "Cliente"], null],
      ["Só vermelho", 3, [], "2024-05-31"],
      ["Sem etiqueta", 0, [], null],
    ]);
    expect(read.tasks[0].checklist).toEqual([
      { text: "dois", done: false },
      { text: "três", done: true },
      { text: "um", done: true },
    ]);
    expect(read.tasks[1]).toMatchObject({ listId: "l1", notes: "**texto**", column: "todo" });
  });

  it("names a board without a name after its file", () => {
    const read = readTrelloBoard(trelloBoard({ name: " " }), "Meu Quadro.JSON");
    expect(read.kind === "trello" && read.board).toBe("Meu Quadro");
  });

  it.each([
    ["text that is not JSON", "não", "O arquivo não é um JSON válido."],
    ["JSON without lists", '{"cards":[]}', "Não parece a exportação de um quadro do Trello (faltam listas e cartões)."],
    ["a JSON array", "[1]", "Não parece a exportação de um quadro do Trello (faltam listas e cartões)."],
    ["JSON null", "null", "Não parece a exportação de um quadro do Trello (faltam listas e cartões)."],
  ])("refuses %s", (_, text, message) => {
    expect(() => readTrelloBoard(text, "q.json")).toThrow(message);
  });
});

describe("Google Keep notes", () => {
  it.each([
    [{ textContent: "", userEditedTimestampUsec: 1 }, true],
    [{ listContent: [], isTrashed: false }, true],
    [{ textContent: "x" }, false],
    [{ isTrashed: false }, false],
    [[{ textContent: "" }], false],
    ["texto", false],
    [null, false],
  ])("isKeepNote of %j is %j", (value, want) => {
    expect(isKeepNote(value)).toBe(want);
  });

  it.each([
    [["Takeout/Keep/Lista.json"], true],
    [["keep/a.json"], true],
    [["Takeout/KEEP/a.JSON"], true],
    [["Takeout/Keep/a.html"], false],
    [["Takeout/NotKeep/a.json"], false],
    [["Takeout/Keep/sub/a.json"], false],
  ])("hasKeepNotes of %j is %j", (names, want) => {
    expect(hasKeepNotes(names)).toBe(want);
  });

  it.each([
    ["#Casa e Obra", "Casa-e-Obra"],
    ["  ##a, b ,c ", "a-b-c"],
    ["Ação/Prazo_1 (x)!", "Ação/Prazo_1-x"],
    ["🙂", ""],
  ])("keepTag of %j is %j", (label, tag) => {
    expect(keepTag(label)).toBe(tag);
  });

  it.each([
    [1717200000000000, "2024-06-01"],
    [1717199999999999, "2024-05-31"],
    [0, ""],
    [-5, ""],
    ["1717200000000000", ""],
    [1e30, ""],
  ])("usecToDay of %j is %j", (value, day) => {
    expect(usecToDay(value)).toBe(day);
  });

  it("writes a full note as Markdown with its front matter", () => {
    const note = keepNoteMarkdown(
      keepNote({
        title: ' Reforma "casa" ',
        textContent: "Orçamento\r\nsegunda linha  ",
        listContent: [
          { text: "tinta\n\nbranca", isChecked: true },
          { text: "  ", isChecked: false },
          { text: "pincel", isChecked: false },
        ],
        labels: [{ name: "#Casa e Obra" }, { name: "!!" }],
        annotations: [
          { url: "HTTPS://loja.com/[x]", title: "Loja [A]" },
          { url: "ftp://x" },
          { url: "http://b.com", title: "" },
        ],
        attachments: [{}],
        isPinned: true,
        isArchived: true,
      }),
    );
    expect(note.content).toBe(
      [
        "---",
        'titulo: "Reforma \\"casa\\""',
        'origem: "Google Keep"',
        "criado: 2024-05-31",
        "editado: 2024-06-01",
        'tags: ["Casa-e-Obra"]',
        "fixada: true",
        "arquivada: true",
        "---",
        '# Reforma "casa"',
        "",
        "Orçamento\nsegunda linha",
        "",
        "- [x] tinta branca\n- [ ] pincel",
        "",
        "## Links\n- [Loja A](HTTPS://loja.com/[x])\n- [http://b.com](http://b.com)",
        "",
        "> 1 anexo (imagem ou áudio) ficou no Google Takeout: o Quorvelle importa só o texto.",
        "",
      ].join("\n"),
    );
    expect(note).toMatchObject({ name: 'Reforma "casa"', title: 'Reforma "casa"', archived: true, pinned: true, labels: ["Casa-e-Obra"], checklist: 2 });
  });

  it.each([
    ["a note named by its first text line", { textContent: "Comprar tinta\nE pincel" }, "Comprar tinta", 'titulo: "Comprar tinta"'],
    ["a list named by its first item", { listContent: [{ text: "Pão\nfrancês" }] }, "Pão", 'titulo: "Pão"'],
    ["an empty note named by its edited day", { textContent: "" }, "Nota do Keep 2024-06-01", 'titulo: "Nota do Keep"'],
    ["an undated empty note", { textContent: "", userEditedTimestampUsec: 0, createdTimestampUsec: 0 }, "Nota do Keep", 'titulo: "Nota do Keep"'],
    ["a long first line cut to 60", { textContent: "x".repeat(80) }, "x".repeat(60), `titulo: "${"x".repeat(60)}"`],
  ])("%s", (_, fields, name, titulo) => {
    const note = keepNoteMarkdown(keepNote(fields));
    expect(note.name).toBe(name);
    expect(note.content.split("\n")[1]).toBe(titulo);
  });

  it("closes the front matter right before the body and counts two attachments", () => {
    const note = keepNoteMarkdown(keepNote({ title: "Título", attachments: [{}, {}], createdTimestampUsec: 0, userEditedTimestampUsec: 0 }));
    expect(note.content).toBe(
      '---\ntitulo: "Título"\norigem: "Google Keep"\n---\n# Título\n\n> 2 anexos (imagens ou áudios) ficaram no Google Takeout: o Quorvelle importa só o texto.\n',
    );
  });

  it("drops trashed notes, puts pinned ones first and counts attachments outside the trash", () => {
    const read = readKeepNotes(
      [
        keepNote({ title: "A", attachments: [{}] }),
        keepNote({ title: "Lixo", isTrashed: true, attachments: [{}, {}] }),
        "não é nota",
        keepNote({ title: "B" }),
        keepNote({ title: "Fixa", isPinned: true, attachments: [{}, {}] }),
      ],
      "takeout.zip",
    );
    expect(read.kind === "keep" && [read.notes.map((n) => n.name), read.trashed, read.attachments]).toEqual([["Fixa", "A", "B"], 1, 3]);
    expect(() => readKeepNotes([{ title: "x" }], "t.zip")).toThrow("Não achei notas do Keep. No Google Takeout, marque só o Keep e baixe o .zip.");
  });

  it("skips an entry of the Keep folder that is not JSON", async () => {
    const zip = await zipBytes([
      { name: "Takeout/Keep/quebrada.json", data: "{" },
      { name: "Takeout/Keep/boa.json", data: JSON.stringify(keepNote({ title: "Boa" })) },
    ]);
    const read = await readImportFile(file("takeout.zip", zip), null);
    expect(read.kind === "keep" && read.notes.map((n) => n.name)).toEqual(["Boa"]);
  });
});

describe("the guesses", () => {
  it.each([
    ["Arquivo morto", "out"],
    ["Cancelado", "out"],
    ["Concluído", "done"],
    ["Feito", "done"],
    ["Completed", "done"],
    ["Em revisão", "doing"],
    ["Em andamento", "doing"],
    ["Aguardando cliente", "doing"],
    ["Ideias", "todo"],
    ["a fazer", "todo"],
    ["", "todo"],
  ])("guessColumn of %j is %j", (text, col) => {
    expect(guessColumn(text)).toBe(col);
  });

  it.each([
    ["URGENTE", 4],
    ["Alta", 3],
    ["high", 3],
    ["Importante", 3],
    ["Média", 2],
    ["baixa", 1],
    ["low", 1],
    ["Cliente", 0],
  ])("guessPriority of %j is %i", (text, p) => {
    expect(guessPriority(text)).toBe(p);
  });

  it.each([
    [["Nome", "E-mail"], "crm"],
    [["Empresa", "Valor", "Data"], "financas"],
    [["Cliente", "CNPJ", "Amount"], "fora"],
    [["Data", "Quantia"], "financas"],
    [["Valor"], "fora"],
    [["Tarefa", "Status"], "tarefas"],
    [["Nome", "Responsável"], "tarefas"],
    [["Nome", "Cidade"], "fora"],
  ])("guessDest of %j is %j", (head, dest) => {
    expect(guessDest({ name: "", head, rows: [] })).toBe(dest);
  });
});
