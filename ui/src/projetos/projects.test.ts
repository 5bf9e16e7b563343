import { describe, expect, it } from "vitest";
import {
  column_add,
  column_remove,
  column_shift,
  columns_draft,
  columns_payload,
  labels_parse,
  method_toggle,
  minutes_parse,
  minutes_text,
  note_route,
  para_groups,
  para_move,
  project_name_check,
  project_tabs,
  scope_groups,
  setup_of,
  task_title_check,
  wip_parse,
} from "./projects";
import { METHODS, type Project } from "./task";

const project = (id: number, name: string, more: Partial<Project> = {}): Project => ({
  id,
  scope: "personal",
  name,
  description: "",
  archived: false,
  open: 0,
  done: 0,
  methods: ["kanban", "lista"],
  preset: null,
  focusRule: "mit3",
  reviewDay: null,
  reviewAt: null,
  paraKind: "project",
  brainPath: null,
  ...more,
});

describe("projects by scope", () => {
  const scopes = [
    { id: "personal", name: "Pessoal" },
    { id: "org:b", name: "Beta" },
    { id: "org:a", name: "Acme" },
  ];
  it("lists Pessoal, then organizations in store order, then unknown scopes; archived last in each", () => {
    const list = [
      project(1, "alpha", { scope: "org:a" }),
      project(2, "Velho", { archived: true }),
      project(3, "Casa"),
      project(4, "Solto", { scope: "org:zz" }),
      project(5, "Beta 1", { scope: "org:b" }),
    ];
    const g = scope_groups(list, scopes);
    expect(g.map((x) => [x.name, x.projects.map((p) => p.id)])).toEqual([
      ["Pessoal", [3, 2]],
      ["Beta", [5]],
      ["Acme", [1]],
      ["zz", [4]],
    ]);
  });
  it("leaves out scopes without projects", () => {
    expect(scope_groups([], scopes)).toEqual([]);
  });
});

describe("tabs", () => {
  it.each([
    [["kanban", "lista"], ["Quadro", "Lista", "Resumo"]],
    [["kanban"], ["Quadro", "Resumo"]],
    [[], ["Quadro", "Resumo"]],
    [["kanban", "lista", "okr"], ["Quadro", "Lista", "OKR", "Resumo"]],
    [["cronograma", "shapeup", "scrum"], ["Quadro", "Sprint", "Backlog", "Morro", "Cronograma", "Resumo"]],
    [["kanban", "gtd", "lista", "okr"], ["Quadro", "Lista", "GTD", "OKR", "Resumo"]],
    [["priorizacao", "gtd", "eisenhower", "foco"], ["Quadro", "Foco do dia", "Eisenhower", "GTD", "Priorização", "Resumo"]],
  ])("%j gives %j", (methods, labels) => {
    expect(project_tabs(methods).map((t) => t.label)).toEqual(labels);
  });
});

describe("methods", () => {
  const order = METHODS.map((m) => m.id);
  it.each([
    [["kanban", "lista"], "gtd", ["kanban", "lista", "gtd"]],
    [["kanban", "lista"], "lista", ["kanban"]],
    [["kanban", "okr"], "foco", ["kanban", "foco", "okr"]],
    [["kanban"], "kanban", ["kanban"]],
  ])("%j toggling %s gives %j", (from, id, want) => {
    expect(method_toggle(from, id, order)).toEqual(want);
  });
  it("a new project's setup starts with kanban and has no columns", () => {
    expect(setup_of(["lista", "kanban"], "135", 1)).toEqual({ methods: ["kanban", "lista"], focusRule: "135", reviewDay: 1 });
  });
});

describe("PARA", () => {
  const list = [
    project(1, "Site"),
    project(2, "Vida", { paraKind: "area" }),
    project(3, "Refs", { paraKind: "resource", brainPath: "Design" }),
    project(4, "Logo antigo", { archived: true, paraKind: "resource" }),
    project(5, "Estranho", { paraKind: "x" }),
  ];
  it("groups by drawer, archived in Arquivo whatever their kind", () => {
    expect(para_groups(list).map((g) => [g.label, g.projects.map((p) => p.id)])).toEqual([
      ["Projetos", [1, 5]],
      ["Áreas", [2]],
      ["Recursos", [3]],
      ["Arquivo", [4]],
    ]);
  });
  it.each([
    ["to Arquivo archives", list[2], "archive", [{ command: "project_archive", args: { id: 3, archived: true } }]],
    ["between kinds keeps the folder", list[2], "area", [{ command: "project_para", args: { id: 3, kind: "area", brainPath: "Design" } }]],
    ["back to its own kind only restores", list[3], "resource", [{ command: "project_archive", args: { id: 4, archived: false } }]],
    [
      "out of Arquivo to another kind restores and files",
      list[3],
      "project",
      [
        { command: "project_archive", args: { id: 4, archived: false } },
        { command: "project_para", args: { id: 4, kind: "project", brainPath: null } },
      ],
    ],
    ["to the same drawer does nothing", list[1], "area", []],
  ] as const)("%s", (_, p, to, want) => {
    expect(para_move(p, to)).toEqual(want);
  });
});

describe("form checks", () => {
  it.each([
    ["", "dê um nome ao projeto"],
    ["  \t", "dê um nome ao projeto"],
    ["Site", null],
  ])("project name %j", (name, want) => expect(project_name_check(name)).toBe(want));
  it.each([
    ["", "dê um título à tarefa"],
    [" ", "dê um título à tarefa"],
    ["Ligar", null],
  ])("task title %j", (title, want) => expect(task_title_check(title)).toBe(want));
  it.each([
    ["3", 3],
    [" 12 ", 12],
    ["0", null],
    ["", null],
    ["-2", null],
    ["2.5", null],
    ["x", null],
  ])("WIP %j", (text, want) => expect(wip_parse(text)).toBe(want));
  it.each([
    ["a, b ,, c", ["a", "b", "c"]],
    ["", []],
    [" , ", []],
  ])("labels %j", (text, want) => expect(labels_parse(text)).toEqual(want));
  it.each([
    ["25", 25],
    ["", null],
    ["-3", -3],
    ["2.5", NaN],
  ])("minutes %j", (text, want) => expect(minutes_parse(text)).toBe(want));
  it.each([
    [0, "0 min"],
    [55, "55 min"],
    [60, "1 h"],
    [601, "10 h 1 min"],
  ])("%i minutes read %s", (n, want) => expect(minutes_text(n)).toBe(want));
  it("a linked note opens in the knowledge base", () => {
    expect(note_route("Clientes/Padaria Sol.md")).toBe("/cerebro?nota=Clientes%2FPadaria%20Sol.md");
  });
});

describe("column editor", () => {
  const base = columns_draft([
    { id: 1, name: "A fazer", color: "#8A93B4", wip: null, done: false },
    { id: 2, name: "Fazendo", color: "#E0A800", wip: 3, done: false },
  ]);
  it("adds a new column without id at the end and sends the list whole", () => {
    const list = column_add(base);
    expect(columns_payload(list)).toEqual([
      { id: 1, name: "A fazer", color: "#8A93B4", wip: null, done: false },
      { id: 2, name: "Fazendo", color: "#E0A800", wip: 3, done: false },
      { id: null, name: "Nova coluna", color: "#8A93B4", wip: null, done: false },
    ]);
  });
  it("moves within bounds only", () => {
    expect(column_shift(base, "c2", -1).map((c) => c.id)).toEqual([2, 1]);
    expect(column_shift(base, "c2", 1).map((c) => c.id)).toEqual([1, 2]);
    expect(column_shift(base, "c1", -1).map((c) => c.id)).toEqual([1, 2]);
  });
  it("removing every column sends an empty list, for the back end to refuse", () => {
    expect(columns_payload(column_remove(column_remove(base, "c1"), "c2"))).toEqual([]);
  });
});
