import { describe, expect, it } from "vitest";
import { keepNote, trelloBoard } from "../../../tests/fixtures/import/make.mjs";
import type { SheetTable } from "./files";
import {
  type CompanyIn,
  type ContactIn,
  buildPlan,
  companiesForCrm,
  companiesFromTable,
  dedupContacts,
  probeOf,
  tasksFromTable,
  transactionsFromTable,
} from "./plan";
import { type ImportRead, type ImportTable, readKeepNotes, readTrelloBoard } from "./sources";

const table = (name: string, head: string[], rows: string[][]): SheetTable => ({ name, head, rows });
const dest = (t: SheetTable, d: ImportTable["dest"]): ImportTable => ({ ...t, dest: d });
const tablesRead = (tables: ImportTable[], loosePages = 0): ImportRead => ({ kind: "tables", source: "notion", file: "e.zip", tables, loosePages });

describe("tasksFromTable", () => {
  it("groups tasks by the project column, skips cancelled ones and names the rest after the table", () => {
    const t = table("Quadro", ["Tarefa", "Status", "Projeto"], [
      ["A", "Feito", "Site"],
      ["B", "Cancelado", "Site"],
      ["C", "a fazer", "App"],
      ["D", "Em andamento", ""],
    ]);
    expect(tasksFromTable(t).map((p) => [p.name, p.existingId, p.tasks.map((k) => [k.title, k.column])])).toEqual([
      ["Site", null, [["A", "done"]]],
      ["App", null, [["C", "todo"]]],
      ["Quadro", null, [["D", "doing"]]],
    ]);
  });

  it("reads every column of a task and keeps only the first relation's page name", () => {
    const t = table("", ["Name", "Projeto", "Prazo", "Prioridade", "Descrição", "Tags"], [
      ["Logo", "Marca (https://www.notion.so/Marca-123), Outro (https://x)", "05/03/2024", "Alta", " Fazer  **já** ", "cliente; urgente,design"],
      ["  ", "Marca", "", "", "", ""],
      ["Sem data", "", "amanhã", "", "", ""],
    ]);
    const projects = tasksFromTable(t);
    expect(projects.map((p) => p.name)).toEqual(["Marca", "Importado"]);
    expect(projects[0].tasks[0]).toEqual({
      title: "Logo",
      notes: " Fazer  **já** ",
      due: "2024-03-05",
      priority: 3,
      labels: ["cliente", "urgente", "design"],
      checklist: [],
      column: "todo",
    });
    expect(projects[1].tasks[0]).toMatchObject({ title: "Sem data", due: null, priority: 0, labels: [] });
  });

  it("takes titles from the first column when no header looks like one, and short rows read empty", () => {
    const t = table("T", ["Coisa", "Etapa"], [["Primeira"], ["Segunda", "Concluído"]]);
    expect(tasksFromTable(t)[0].tasks.map((k) => [k.title, k.column, k.due])).toEqual([
      ["Primeira", "todo", null],
      ["Segunda", "done", null],
    ]);
  });
});

describe("companies", () => {
  it("makes one company per person without a company column", () => {
    const t = table("P", ["Nome", "E-mail", "Telefone"], [
      ["Ana", "ana@x.com", "11 1"],
      ["Bruno", "", ""],
      ["", "so@email.com", ""],
      ["", "", "11 3"],
    ]);
    expect(companiesFromTable(t).map((c) => [c.name, c.contacts])).toEqual([
      ["Ana", [{ name: "Ana", role: "", email: "ana@x.com", phone: "11 1" }]],
      ["Bruno", [{ name: "Bruno", role: "", email: "", phone: "" }]],
      ["so@email.com", [{ name: "", role: "", email: "so@email.com", phone: "" }]],
    ]);
  });

  it.each([
    ["Nome beside Sobrenome is the first name", ["Nome", "Sobrenome"], ["Márcia", "Assunção"], "Márcia Assunção"],
    ["a Nome that already ends with the Sobrenome is not written twice", ["Nome", "Sobrenome"], ["Márcia Assunção", "Assunção"], "Márcia Assunção"],
    ["Nome beside a first name column is the whole name", ["Nome", "Primeiro nome", "Sobrenome"], ["Márcia A. Lima", "Márcia", "Lima"], "Márcia A. Lima"],
  ])("%s", (_name, head, row, name) => {
    expect(companiesFromTable(table("P", head, [row]))[0].contacts[0].name).toBe(name);
  });

  it("joins rows of one company: the first row's fields, people as contacts, a phone-only row as the company phone", () => {
    const t = table("C", ["Empresa", "Contato", "E-mail", "Celular", "Cargo", "Cidade", "Ramo", "Site", "Observações"], [
      ["ACME", "Ana", "ana@acme.com", "11 1", "Sócia", "Santos", "Metal", "acme.com", "primeira"],
      [" acme ", "", "", "11 2", "", "Rio", "", "", "segunda"],
      ["ACME", "", "", "11 3", "", "", "", "", ""],
    ]);
    expect(companiesFromTable(t)).toEqual([
      {
        name: "ACME",
        segment: "Metal",
        city: "Santos",
        site: "acme.com",
        phone: "11 2",
        notes: "primeira",
        contacts: [{ name: "Ana", role: "Sócia", email: "ana@acme.com", phone: "11 1" }],
        decision: "new",
        mergeId: null,
      },
    ]);
  });

  it("does not take the company column as the person too", () => {
    const t = table("C", ["Nome da empresa", "E-mail"], [["ACME", "x@acme.com"]]);
    expect(companiesFromTable(t)[0].contacts).toEqual([{ name: "", role: "", email: "x@acme.com", phone: "" }]);
  });

  it("merges the same company across crm tables and drops repeated people", () => {
    const read = tablesRead([
      dest(table("A", ["Empresa", "Nome", "E-mail", "Site"], [["Padaria São João", "Ana", "ANA@p.com", "p.com"]]), "crm"),
      dest(table("X", ["Empresa", "Cidade"], [["Fora", "Rio"]]), "fora"),
      dest(table("B", ["Empresa", "Nome", "E-mail", "Cidade"], [
        ["padaria sao joao", "Ana Souza", "ana@p.com", "São Paulo"],
        ["Padaria São João", "Caio", "", "Santos"],
      ]), "crm"),
    ]);
    const companies = companiesForCrm(read);
    expect(companies.map((c) => [c.name, c.site, c.city, c.contacts.map((p) => p.name)])).toEqual([["Padaria São João", "p.com", "São Paulo", ["Ana", "Caio"]]]);
    expect(companiesForCrm({ kind: "keep", file: "", notes: [], trashed: 0, attachments: 0 })).toEqual([]);
  });

  it("dedupContacts drops blanks and repeats by e-mail, else by name", () => {
    const c = (name: string, email: string): ContactIn => ({ name, role: "", email, phone: "" });
    expect(dedupContacts([c("A", "a@x.com"), c("B", " A@X.COM "), c("  ", " "), c("Ana", ""), c("ana ", ""), c("Ana", "ana@x.com")])).toEqual([
      c("A", "a@x.com"),
      c("Ana", ""),
      c("Ana", "ana@x.com"),
    ]);
  });

  it("probeOf lists the e-mails and phones that are there", () => {
    const company: CompanyIn = {
      name: "ACME",
      segment: "",
      city: "",
      site: "acme.com",
      phone: "",
      notes: "",
      contacts: [
        { name: "A", role: "", email: "", phone: "11 1" },
        { name: "B", role: "", email: "b@acme.com", phone: "" },
      ],
      decision: "new",
      mergeId: null,
    };
    expect(probeOf(company)).toEqual({ name: "ACME", emails: ["b@acme.com"], site: "acme.com", phones: ["11 1"] });
    expect(probeOf({ ...company, phone: "11 0" }).phones).toEqual(["11 0", "11 1"]);
  });
});

describe("transactionsFromTable", () => {
  it("signs amounts by the type column and keys each row by day, description and cents", () => {
    const t = table("G", ["Data", "Descrição", "Valor", "Tipo"], [
      ["05/03/2024", "Aluguel   do\tmês", "150,00", "Despesa"],
      ["45000", "", "-20", "Receita"],
      ["2024-03-06", "Venda", "R$ 1.234,56", "Entrada"],
      ["2024-03-07", "Zero", "0,00", ""],
      ["ontem", "Sem data", "10", ""],
      ["2024-03-08", "Sem valor", "abc", ""],
      ["2024-03-09", "Estorno", "-5", "Saída"],
    ]);
    expect(transactionsFromTable(t)).toEqual({
      rows: [
        { date: "2024-03-05", description: "Aluguel do mês", amount: -15000, key: "imp:2024-03-05|Aluguel do mês|-15000" },
        { date: "2023-03-15", description: "Sem descrição", amount: -2000, key: "imp:2023-03-15|Sem descrição|-2000" },
        { date: "2024-03-06", description: "Venda", amount: 123456, key: "imp:2024-03-06|Venda|123456" },
        { date: "2024-03-09", description: "Estorno", amount: -500, key: "imp:2024-03-09|Estorno|-500" },
      ],
      errors: 3,
    });
  });

  it("counts every row as an error without a date or an amount column", () => {
    expect(transactionsFromTable(table("G", ["Descrição", "Valor"], [["a", "1"], ["b", "2"]]))).toEqual({ rows: [], errors: 2 });
  });
});

describe("buildPlan", () => {
  const board = trelloBoard({
    name: "Quadro",
    lists: [
      { id: "l1", name: "A fazer" },
      { id: "l2", name: "Arquivo" },
    ],
    cards: [
      { name: "t1", idList: "l1", idChecklists: ["k"] },
      ...["a", "b", "c", "d"].map((n) => ({ name: n, idList: "l2" })),
      { name: "x", idList: "l1", closed: true },
      { name: "y", idList: "l1", closed: true },
    ],
    checklists: [{ id: "k", checkItems: [{ name: "passo", state: "complete" }] }],
  });

  it("gives a Trello board one project with each list's column, out lists dropped and counted", () => {
    const read = readTrelloBoard(board, "quadro.json");
    expect(read.kind === "trello" && read.lists.map((l) => l.col)).toEqual(["todo", "out"]);
    const plan = buildPlan(read, "personal", { account: "ignorada" }, []);
    expect(plan).toEqual({
      scope: "personal",
      source: "trello",
      file: "quadro.json",
      account: "",
      projects: [
        {
          name: "Quadro",
          existingId: null,
          tasks: [{ title: "t1", notes: "", due: null, priority: 0, labels: [], checklist: [{ text: "passo", done: true }], column: "todo" }],
        },
      ],
      companies: [],
      transactions: [],
      notes: [],
      leftOut: ["2 arquivados", "4 de listas deixadas de fora"],
    });
    if (read.kind !== "trello") return;
    const moved = { ...read, lists: read.lists.map((l) => ({ ...l, col: l.id === "l2" ? ("done" as const) : ("out" as const) })) };
    const plan2 = buildPlan(moved, "org:7", { projectFor: { Quadro: 12 } }, []);
    expect(plan2.projects).toHaveLength(1);
    expect(plan2.projects[0].existingId).toBe(12);
    expect(plan2.projects[0].tasks.map((t) => [t.title, t.column])).toEqual(["a", "b", "c", "d"].map((n) => [n, "done"]));
    expect(plan2.leftOut).toEqual(["2 arquivados", "1 de listas deixadas de fora"]);
  });

  it("gives Keep notes, archived ones only while they are asked for", () => {
    const read = readKeepNotes(
      [keepNote({ title: "A", attachments: [{}] }), keepNote({ title: "Arq", isArchived: true }), keepNote({ title: "L", isTrashed: true })],
      "takeout.zip",
    );
    const all = buildPlan(read, "personal", {}, []);
    expect([all.source, all.notes.map((n) => n.name), all.leftOut]).toEqual(["keep", ["A", "Arq"], ["1 na lixeira", "1 anexo"]]);
    expect(all.notes[0].content.startsWith("---\n")).toBe(true);
    const some = buildPlan(read, "personal", { keepArchived: false }, []);
    expect([some.notes.map((n) => n.name), some.leftOut]).toEqual([["A"], ["1 na lixeira", "1 arquivada", "1 anexo"]]);
  });

  it("gives tables their destinations, the chosen project and the phrases of what is left out", () => {
    const tarefas = dest(table("Tarefas", ["Tarefa", "Projeto"], [["A", "Site"], ["B", "App"]]), "tarefas");
    const gastos = dest(table("Gastos", ["Data", "Valor"], [["01/02/2024", "10"], ["x", "1"]]), "financas");
    const fora = dest(table("Fora", ["Coisa"], [["1"], ["2"], ["3"]]), "fora");
    const crm = dest(table("Clientes", ["Empresa"], [["ACME"]]), "crm");
    const read = tablesRead([tarefas, gastos, fora, crm], 2);
    const companies = companiesForCrm(read).map((c) => ({ ...c, decision: "skip" as const, mergeId: 4 }));
    const plan = buildPlan(read, "personal", { account: "Nubank" }, companies);
    expect(plan.projects.map((p) => [p.name, p.existingId, p.tasks.length])).toEqual([
      ["Site", null, 1],
      ["App", null, 1],
    ]);
    expect(plan.transactions.map((t) => t.key)).toEqual(["imp:2024-02-01|Sem descrição|1000"]);
    expect([plan.source, plan.account, plan.companies, plan.leftOut]).toEqual(["notion", "Nubank", companies, ["2 páginas soltas", "3 linhas de tabelas deixadas de fora"]]);
    const chosen = buildPlan(read, "personal", { projectFor: { Tarefas: 9 } }, []);
    expect(chosen.projects.map((p) => [p.name, p.existingId, p.tasks.map((t) => t.title)])).toEqual([["Tarefas", 9, ["A", "B"]]]);
    const one = buildPlan(tablesRead([dest(table("F", ["x"], [["1"]]), "fora")], 1), "personal", {}, []);
    expect(one.leftOut).toEqual(["1 página solta", "1 linha de tabelas deixadas de fora"]);
  });
});

describe("the leftOut phrases", () => {
  const keep = (trashed: number, attachments: number, archived: number): ImportRead => ({
    kind: "keep",
    file: "t.zip",
    notes: Array.from({ length: archived + 1 }, (_, i) => ({ name: `n${i}`, title: "", content: "c", archived: i > 0, pinned: false, labels: [], checklist: 0 })),
    trashed,
    attachments,
  });
  const trello = (archived: number, out: number): ImportRead => ({
    kind: "trello",
    file: "q.json",
    board: "Q",
    lists: [{ id: "l", name: "Fora", cards: out, col: "out" }],
    tasks: [],
    archived,
  });
  const rows = (n: number) => Array.from({ length: n }, () => ["x"]);
  it.each([
    ["one archived card", trello(1, 0), {}, ["1 arquivado"]],
    ["cards of a list left out", trello(0, 1), {}, ["1 de listas deixadas de fora"]],
    ["nothing left out of a board", trello(0, 0), {}, []],
    ["trashed notes and one attachment", keep(2, 1, 0), {}, ["2 na lixeira", "1 anexo"]],
    ["archived notes brought", keep(0, 0, 2), {}, []],
    ["archived notes left", keep(1, 2, 2), { keepArchived: false }, ["1 na lixeira", "2 arquivadas", "2 anexos"]],
    ["one archived note left", keep(0, 0, 1), { keepArchived: false }, ["1 arquivada"]],
    ["loose pages and rows of tables left out", tablesRead([dest(table("F", ["x"], rows(2)), "fora")], 3), {}, ["3 páginas soltas", "2 linhas de tabelas deixadas de fora"]],
  ] as const)("%s", (_, read, choices, phrases) => {
    expect(buildPlan(read, "personal", choices, []).leftOut).toEqual(phrases);
  });
});
