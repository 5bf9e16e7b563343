import { describe, expect, it } from "vitest";
import type { CompanyIn, Plan } from "./plan";
import {
  type Batch,
  type PlanCounts,
  type RunAnswer,
  type ScreenCompany,
  batchLine,
  canImport,
  companiesForPlan,
  companiesWithMatches,
  companyContactLine,
  countWord,
  destHint,
  keepArchivedLabel,
  keepLeftOut,
  keepLine,
  newProjectOption,
  planCounts,
  resultLinks,
  resultText,
  sameNameWarning,
  summarySentence,
  trelloCardsLine,
  undoMessage,
  undoQuestion,
  whenText,
} from "./screen";
import type { ImportTable, KeepNote } from "./sources";

const company = (name: string, fields: Partial<CompanyIn> = {}): CompanyIn => ({
  name,
  segment: "",
  city: "",
  site: "",
  phone: "",
  notes: "",
  contacts: [],
  decision: "new",
  mergeId: null,
  ...fields,
});
const person = (name: string, email = "", phone = "") => ({ name, role: "", email, phone });
const zero: PlanCounts = { newProjects: 0, tasks: 0, newCompanies: 0, joined: 0, skipped: 0, people: 0, entries: 0, notes: 0 };

describe("countWord", () => {
  it.each([
    [0, "0 notas"],
    [1, "1 nota"],
    [2, "2 notas"],
  ])("%i", (n, want) => {
    expect(countWord(n, "nota", "notas")).toBe(want);
  });
});

describe("the counts and the summary sentence", () => {
  const plan = (p: Partial<Plan>): Plan => ({
    scope: "personal",
    source: "contatos",
    file: "f",
    account: "",
    projects: [],
    companies: [],
    transactions: [],
    notes: [],
    leftOut: [],
    ...p,
  });
  const task = { title: "t", notes: "", due: null, priority: 0, labels: [], checklist: [], column: "todo" };

  it("counts new projects with tasks only, people of companies not skipped", () => {
    const counts = planCounts(
      plan({
        projects: [
          { name: "A", existingId: null, tasks: [task, task] },
          { name: "B", existingId: 4, tasks: [task] },
          { name: "Vazio", existingId: null, tasks: [] },
        ],
        companies: [
          company("N", { contacts: [person("a")] }),
          company("M", { decision: "merge", mergeId: 1, contacts: [person("b"), person("c")] }),
          company("S", { decision: "skip", contacts: [person("d")] }),
        ],
        transactions: [{ date: "2024-01-01", description: "x", amount: 1, key: "k" }],
        notes: [{ name: "n", content: "c" }],
      }),
    );
    expect(counts).toEqual({ newProjects: 1, tasks: 3, newCompanies: 1, joined: 1, skipped: 1, people: 3, entries: 1, notes: 1 });
  });

  it.each([
    [{ newProjects: 1, tasks: 3 }, "Vão entrar 1 projeto novo com 3 tarefas. Dá para desfazer tudo depois."],
    [{ tasks: 1 }, "Vão entrar 1 tarefa. Dá para desfazer tudo depois."],
    [{ newCompanies: 1, joined: 3, people: 4 }, "Vão entrar 1 empresa nova, 3 juntadas, 4 pessoas. Dá para desfazer tudo depois."],
    [{ newCompanies: 1, people: 1, skipped: 3 }, "Vão entrar 1 empresa nova, 1 pessoa; 3 puladas. Dá para desfazer tudo depois."],
    [{ entries: 12 }, "Vão entrar até 12 lançamentos. Dá para desfazer tudo depois."],
    [{ notes: 5 }, "Vão entrar 5 notas no Conhecimento. Dá para desfazer tudo depois."],
    [{ newProjects: 2, tasks: 2, newCompanies: 2, joined: 1, people: 1, entries: 1, notes: 1 }, "Vão entrar 2 projetos novos com 2 tarefas, 2 empresas novas, 1 juntada, 1 pessoa, até 1 lançamento, 1 nota no Conhecimento. Dá para desfazer tudo depois."],
    [{}, "Nada para importar com estas escolhas."],
    [{ skipped: 2 }, "Nada para importar com estas escolhas."],
  ])("%j reads %j", (c, want) => {
    const counts = { ...zero, ...c };
    expect(summarySentence(counts)).toBe(want);
  });

  it.each([
    [{}, false],
    [{ skipped: 3, people: 2 }, false],
    [{ tasks: 1 }, true],
    [{ newCompanies: 1 }, true],
    [{ joined: 1 }, true],
    [{ entries: 1 }, true],
    [{ notes: 1 }, true],
  ])("canImport of %j is %j", (c, want) => {
    expect(canImport({ ...zero, ...c })).toBe(want);
  });
});

describe("companies on screen", () => {
  it("start at the match's suggestion and lose the match in the plan", () => {
    const cs = companiesWithMatches([company("A"), company("B"), company("C")], [{ id: 7, name: "A Ltda", reason: "mesmo e-mail", suggest: "merge" }, null]);
    expect(cs.map((c) => [c.decision, c.mergeId, c.match?.name ?? null])).toEqual([
      ["merge", 7, "A Ltda"],
      ["new", null, null],
      ["new", null, null],
    ]);
    expect(companiesForPlan(cs)[0]).toEqual(company("A", { decision: "merge", mergeId: 7 }));
    expect(Object.keys(companiesForPlan(cs)[0])).not.toContain("match");
  });

  it.each([
    [company("A", { site: "a.com", phone: "1", contacts: [person("x", "x@a.com", "2")] }), "x@a.com"],
    [company("A", { site: "a.com", phone: "1", contacts: [person("x", "", "2")] }), "a.com"],
    [company("A", { phone: "1", contacts: [person("x", "", "2")] }), "1"],
    [company("A", { contacts: [person("x", "", "2")] }), "2"],
    [company("A"), ""],
  ])("the contact line of %j is %j", (c, want) => {
    expect(companyContactLine(c)).toBe(want);
  });
});

describe("destHint", () => {
  const t = (dest: ImportTable["dest"], head: string[], rows: string[][]): ImportTable => ({ name: "T", head, rows, dest });
  const matched: ScreenCompany[] = [
    { ...company("A"), match: { id: 1, name: "A", reason: "mesmo e-mail", suggest: "merge" } },
    { ...company("B"), match: null },
  ];
  it.each([
    [t("tarefas", ["Tarefa", "Projeto"], [["a", "X"], ["b", "Y"]]), [], null, "2 projetos, pelo campo Projeto; status vira A fazer, Fazendo e Feito", false],
    [t("tarefas", ["Tarefa"], [["a"]]), [], null, "1 projeto; status vira A fazer, Fazendo e Feito", false],
    [t("tarefas", ["Tarefa"], [["a"]]), [], 5, "no projeto escolhido abaixo", false],
    [t("crm", ["Nome"], [["a"]]), matched, null, "1 parecida: conferir abaixo", true],
    [t("crm", ["Nome"], [["a"]]), [], null, "nenhuma parecida com o CRM", false],
    [t("financas", ["Data", "Valor"], [["01/01/2024", "1"], ["x", "1"], ["", ""]]), [], null, "1 lançamento; 2 linhas sem data ou valor; os que já existem ficam de fora", false],
    [t("financas", ["Data", "Valor"], [["01/01/2024", "1"], ["02/01/2024", "2"]]), [], null, "2 lançamentos; os que já existem ficam de fora", false],
    [t("fora", ["x"], [["a"]]), [], null, "não entra", false],
  ] as const)("%#: %s", (table, companies, chosen, text, warn) => {
    expect(destHint(table, [...companies], chosen)).toEqual({ text, warn });
  });
});

describe("the project choice", () => {
  it("names new projects after the board or the Notion database", () => {
    expect(newProjectOption({ kind: "trello", file: "q.json", board: "Site", lists: [], tasks: [], archived: 0 }, "Site")).toBe("Novo projeto: Site");
    expect(newProjectOption({ kind: "tables", source: "notion", file: "e.zip", tables: [], loosePages: 0 }, "Tarefas")).toBe("Novos projetos (banco “Tarefas”)");
    expect(newProjectOption({ kind: "tables", source: "financas", file: "e.csv", tables: [], loosePages: 0 }, "T")).toBe("Novo projeto: T");
  });

  it.each([
    ["site", null, "Já existe um projeto “site”. Se for o mesmo quadro, importar de novo repete as tarefas."],
    ["  SITE ", null, "Já existe um projeto “  SITE ”. Se for o mesmo quadro, importar de novo repete as tarefas."],
    ["Site", 3, null],
    ["App", null, null],
  ])("the same-name warning for %j with %j", (name, chosen, want) => {
    expect(sameNameWarning(name, [{ id: 3, name: " Site", scope: "personal" }], chosen)).toBe(want);
  });
});

describe("the history", () => {
  const now = new Date(2024, 2, 10, 20, 0);
  it.each([
    [new Date(2024, 2, 10, 9, 30), "hoje 09h30"],
    [new Date(2024, 2, 9, 18, 2), "ontem 18h02"],
    [new Date(2024, 2, 1, 0, 5), "01/03 00h05"],
    [new Date(2023, 11, 31, 23, 59), "31/12 23h59"],
  ])("%s is %j", (at, want) => {
    expect(whenText(at.toISOString(), now)).toBe(want);
  });

  const batch = (b: Partial<Batch>): Batch => ({ id: 1, scope: "personal", source: "trello", file: "q.json", summary: "1 projeto, 3 tarefas", skipped: "", at: new Date(2024, 2, 10, 9, 30).toISOString(), undoneAt: null, edited: 0, ...b });

  it.each([
    [{}, "hoje 09h30"],
    [{ edited: 1 }, "hoje 09h30 · 1 item mexido depois"],
    [{ edited: 2 }, "hoje 09h30 · 2 itens mexidos depois"],
    [{ edited: 2, undoneAt: "2024-03-10T10:00:00Z" }, "hoje 09h30 · desfeita"],
  ])("the line of %j", (b, want) => {
    expect(batchLine(batch(b), now)).toBe(want);
  });

  it.each([
    [{}, "Tirar 1 projeto, 3 tarefas? Empresas que já existiam voltam como eram."],
    [{ edited: 1 }, "Tirar 1 projeto, 3 tarefas? 1 item foi mexido depois da importação e sai junto. Empresas que já existiam voltam como eram."],
    [{ source: "keep", summary: "5 notas", edited: 2 }, "Tirar 5 notas? 2 itens foram mexidos depois da importação e sai junto. Nota que você mexeu depois fica no Conhecimento."],
  ])("the undo question of %j", (b, want) => {
    expect(undoQuestion(batch(b))).toBe(want);
  });

  it.each([
    [{ removed: 4, restored: 0, kept: 0 }, "Desfeito: 4 itens tirados."],
    [{ removed: 1, restored: 1, kept: 0 }, "Desfeito: 1 item tirado, 1 empresa voltou como era."],
    [{ removed: 3, restored: 2, kept: 1 }, "Desfeito: 3 itens tirados, 2 empresas voltaram como era. 1 nota mexida depois ficou no Conhecimento."],
    [{ removed: 0, restored: 0, kept: 2 }, "Desfeito: 0 itens tirados. 2 notas mexidas depois ficaram no Conhecimento."],
  ])("the undo message of %j", (u, want) => {
    expect(undoMessage(u)).toBe(want);
  });
});

describe("the result box", () => {
  const answer = (r: Partial<RunAnswer>): RunAnswer => ({ batchId: 1, projects: 0, tasks: 0, companies: 0, merged: 0, contacts: 0, transactions: 0, notes: 0, skipped: 0, summary: "", ...r });
  it.each([
    [{ summary: "1 projeto, 3 tarefas", projects: 1, tasks: 3 }, "Importado: 1 projeto, 3 tarefas.", ["/projetos"]],
    [{ summary: "1 empresa", companies: 1, skipped: 1 }, "Importado: 1 empresa. 1 linha já existia ou estava sem dados.", ["/crm"]],
    [{ summary: "3 juntadas", merged: 3, skipped: 2 }, "Importado: 3 juntadas. 2 linhas já existiam ou estavam sem dados.", ["/crm"]],
    [{ summary: "2 lançamentos", transactions: 2 }, "Importado: 2 lançamentos.", ["/financas"]],
    [{ summary: "5 notas", notes: 5 }, "Importado: 5 notas.", ["/cerebro"]],
    [{ summary: "tudo", tasks: 1, companies: 1, transactions: 1, notes: 1 }, "Importado: tudo.", ["/projetos", "/crm", "/financas", "/cerebro"]],
  ])("%j", (r, text, routes) => {
    expect(resultText(answer(r))).toBe(text);
    expect(resultLinks(answer(r)).map((l) => l.route)).toEqual(routes);
  });
  it("labels the buttons by the pages they open", () => {
    expect(resultLinks(answer({ tasks: 1, companies: 1, transactions: 1, notes: 1 })).map((l) => l.label)).toEqual(["Abrir Projetos", "Abrir o CRM", "Abrir Finanças", "Abrir o Conhecimento"]);
  });
});

describe("the Keep and Trello texts", () => {
  const note = (checklist: number, archived = false): KeepNote => ({ name: "n", title: "n", content: "", archived, pinned: false, labels: [], checklist });
  it.each([
    [[note(0)], 0, 0, "1 nota", ""],
    [[note(2), note(0), note(1)], 1, 0, "3 notas, 2 com listas", " 1 nota na lixeira fica de fora."],
    [[note(1)], 2, 1, "1 nota, 1 com lista", " 2 notas na lixeira ficam de fora. 1 anexo (imagem ou áudio) fica de fora: a nota avisa onde estava."],
    [[note(0)], 0, 3, "1 nota", " 3 anexos (imagens ou áudios) ficam de fora: a nota avisa onde estava."],
  ])("%#", (notes, trashed, attachments, line, left) => {
    const read = { kind: "keep" as const, file: "t.zip", notes, trashed, attachments };
    expect(keepLine(read)).toBe(line);
    expect(keepLeftOut(read)).toBe(left);
  });

  it.each([
    [1, "Trazer também as 1 nota arquivada (entram marcadas como arquivadas)"],
    [2, "Trazer também as 2 notas arquivadas (entram marcadas como arquivadas)"],
  ])("the archived box for %i", (n, want) => {
    expect(keepArchivedLabel(n)).toBe(want);
  });

  it.each([
    [0, ""],
    [1, " 1 cartão arquivado fica de fora."],
    [2, " 2 cartões arquivados ficam de fora."],
  ])("the cards line with %i archived", (n, tail) => {
    expect(trelloCardsLine(n)).toBe(`Cartão vira tarefa: nome, descrição, data de entrega, checklist e etiquetas. Etiqueta “urgente” ou vermelha vira prioridade alta.${tail}`);
  });
});
