import { describe, expect, it } from "vitest";
import { type Project, task_blank } from "./task";
import { COLUMNS, task } from "./views/fixtures";
import {
  DEFAULT_BOARD,
  layout_counts,
  layout_setup,
  methods_text,
  open_task_titles,
  ready_layouts,
  ritual_text,
  starting_tasks,
  template_data,
  template_read,
  user_layouts,
} from "./templates";

const project: Project = {
  id: 7,
  scope: "personal",
  name: "Site da Padaria",
  description: "",
  archived: false,
  open: 3,
  done: 1,
  methods: ["kanban", "foco", "lista"],
  preset: null,
  focusRule: "135",
  reviewDay: 5,
  reviewAt: null,
  paraKind: "project",
  brainPath: null,
};

const board = {
  columns: [{ ...COLUMNS[0], color: "#8A93B4" }, { ...COLUMNS[1], wip: 2 }, COLUMNS[2]],
  tasks: [
    task(1, { title: "Publicar", columnId: 2, ord: 1 }),
    task(2, { title: "Briefing", columnId: 1, ord: 2 }),
    task(3, { title: "Feita", columnId: 3, ord: 1 }),
    task(4, { title: "Mapa do site", columnId: 1, ord: 1 }),
    task(5, { title: "Sem coluna", columnId: null, ord: 9 }),
  ],
};

describe("template data from a project", () => {
  it("takes the open tasks in board order, leaving out those in a done column", () => {
    expect(open_task_titles(board)).toEqual(["Mapa do site", "Briefing", "Publicar", "Sem coluna"]);
  });

  it("with every choice on copies columns without ids, methods, ritual and open tasks", () => {
    expect(template_data(project, board, { columns: true, methods: true, ritual: true, tasks: true })).toEqual({
      columns: [
        { id: null, name: "A fazer", color: "#8A93B4", wip: null, done: false },
        { id: null, name: "Fazendo", color: null, wip: 2, done: false },
        { id: null, name: "Feito", color: null, wip: null, done: true },
      ],
      methods: ["kanban", "foco", "lista"],
      focusRule: "135",
      reviewDay: 5,
      tasks: ["Mapa do site", "Briefing", "Publicar", "Sem coluna"],
    });
  });

  it("with every choice off keeps only the focus rule and the list's two methods", () => {
    expect(template_data(project, board, { columns: false, methods: false, ritual: false, tasks: false })).toEqual({
      columns: [],
      methods: ["kanban", "lista"],
      focusRule: "135",
      reviewDay: null,
      tasks: [],
    });
  });
});

describe("template_read", () => {
  it.each([
    ["text that is not JSON", "{columns"],
    ["an array", "[]"],
    ["no methods", '{"columns":[]}'],
    ["columns that are an object", '{"columns":{},"methods":[]}'],
    ["methods that are text", '{"columns":[],"methods":"kanban"}'],
  ])("leaves out %s", (_, data) => {
    expect(template_read({ data })).toBeNull();
  });

  it("gives missing members their defaults", () => {
    expect(template_read({ data: '{"columns":[],"methods":["kanban"]}' })).toEqual({ columns: [], methods: ["kanban"], focusRule: "mit3", reviewDay: null, tasks: [] });
  });

  it("reads back what template_data wrote", () => {
    const data = template_data(project, board, { columns: true, methods: true, ritual: true, tasks: true });
    expect(template_read({ data: JSON.stringify(data) })).toEqual(data);
  });

  it("keeps only the listed templates that can be read, about text defaulted", () => {
    const list = [
      { id: 1, name: "Bom", about: "", data: '{"columns":[],"methods":[]}', createdAt: null },
      { id: 2, name: "Quebrado", about: "x", data: "nope", createdAt: null },
    ];
    expect(user_layouts(list).map((l) => [l.key, l.about, l.templateId])).toEqual([["meu:1", "Modelo salvo por você.", 1]]);
  });
});

describe("gallery texts", () => {
  it.each([
    [["kanban", "foco", "lista"], "Kanban + Foco do dia"],
    [["lista"], "Kanban"],
    [[], "Kanban"],
    [["kanban", "novo-metodo"], "Kanban + novo-metodo"],
  ])("methods %j read %s", (methods, want) => {
    expect(methods_text(methods)).toBe(want);
  });

  it.each([
    [null, "Nenhum"],
    [0, "Revisão toda domingo"],
    [5, "Revisão toda sexta"],
  ])("review day %s reads %s", (day, want) => {
    expect(ritual_text(day)).toBe(want);
  });

  it("counts the default board's columns for a layout without its own", () => {
    expect(layout_counts({ columns: [], tasks: ["a"] })).toBe(`${DEFAULT_BOARD.length} colunas · 1 tarefa`);
  });

  it("offers the plain board first, then each operation model's board", () => {
    const ready = ready_layouts();
    expect(ready[0].key).toBe("branco");
    expect(ready.find((l) => l.name === "Sites")?.columns.map((c) => c.name)).toEqual(["Briefing", "Layout", "Montagem", "Publicação", "30 dias de ajustes"]);
  });
});

describe("a project from a layout", () => {
  const [plain] = ready_layouts();
  const mine = user_layouts([{ id: 3, name: "Site", about: "", data: JSON.stringify(template_data(project, board, { columns: true, methods: true, ritual: true, tasks: true })), createdAt: null }])[0];

  it("sends the layout's columns, or none for the default board", () => {
    expect(layout_setup(plain, ["lista"], "mit3", null)).toEqual({ methods: ["kanban", "lista"], focusRule: "mit3", reviewDay: null });
    const setup = layout_setup(mine, mine.methods, mine.focusRule, mine.reviewDay);
    expect(setup.columns?.map((c) => [c.id, c.name, c.wip, c.done])).toEqual([
      [null, "A fazer", null, false],
      [null, "Fazendo", 2, false],
      [null, "Feito", null, true],
    ]);
    expect(setup.methods).toEqual(["kanban", "foco", "lista"]);
  });

  it("puts the starting tasks in order in the first open column", () => {
    const created = { columns: [{ ...COLUMNS[2], id: 30 }, { ...COLUMNS[0], id: 31 }], tasks: [] };
    expect(starting_tasks(9, created, ["a", "b"])).toEqual([
      { ...task_blank(9, 31, "a"), ord: 1 },
      { ...task_blank(9, 31, "b"), ord: 2 },
    ]);
  });
});
