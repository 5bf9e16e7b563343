// Browser tests of the projects screen against the real back end: creating and configuring a
// project, the Kanban board with drag and drop, the list, the task panel and the PARA drawers.
//
//   node --test e2e/projetos.test.mjs     (the executable must embed the built page)
//
// With PROJETOS_SHOTS=<folder> it also writes screenshots (1440×900, light and dark).
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { call, invoke as invoke_in, mouse_drag, screen_checks, screen_start, screen_stop } from "./page.mjs";

let browser;
let ws;
let door;
let t;

before(async () => {
  ({ browser, ws, door, t } = await screen_start("/projetos"));
});

after(() => screen_stop({ t, browser, door, ws }));

const invoke = (cmd, args = {}) => invoke_in(t.page, cmd, args);
const board = (projectId) => invoke("board_get", { projectId });
const project_of = async (id) => (await invoke("projects_list")).find((p) => p.id === id);
// A fresh load every time: a change of the hash alone would not read the board again.
const go = async (route) => {
  await t.page.goto(door.at(route));
  await t.page.reload();
};
const column = (name) => t.page.getByRole("region", { name, exact: true });
const card = (id) => t.page.locator(`[data-task="${id}"]`);

const { until, shots } = screen_checks("PROJETOS_SHOTS", () => t.page);

const drag = (from, to, opts) => mouse_drag(t.page, from, to, opts);

let site;
let tasks = {};

describe("the projects screen", () => {
  test("an empty store invites the first project", async () => {
    await go("/projetos");
    await t.page.getByText("Comece pelo primeiro projeto").waitFor();
    await shots("empty");
  });

  test("Novo projeto with the defaults gives the default board and the tabs Quadro and Lista", async () => {
    await t.page.getByRole("button", { name: "Novo projeto" }).first().click();
    const dialog = t.page.getByRole("dialog", { name: "Novo projeto" });
    await dialog.getByRole("button", { name: "Criar projeto" }).click();
    await dialog.getByText("dê um nome ao projeto").waitFor();
    assert.deepEqual(await invoke("projects_list"), []);
    await dialog.getByLabel("Nome").fill("Site");
    await shots("new-project");
    await dialog.getByRole("button", { name: "Criar projeto" }).click();
    await t.page.getByRole("heading", { name: "Site", level: 1 }).waitFor();
    const list = call(ws, "projects_list");
    assert.equal(list.length, 1);
    site = list[0];
    assert.deepEqual(site.methods, ["kanban", "lista"]);
    assert.equal(site.focusRule, "mit3");
    assert.equal(site.reviewDay, null);
    assert.match(t.page.url(), new RegExp(`[?&]p=${site.id}$`));
    await column("A fazer").waitFor();
    assert.equal(await column("Fazendo").locator("header").getByText("0/3").count(), 1);
    await column("Feito").waitFor();
    const tabs = await t.page.getByRole("tab").allTextContents();
    assert.deepEqual(tabs, ["Quadro", "Lista", "Resumo"]);
  });

  test("+ on a column refuses an empty title and adds a typed one at the column's end", async () => {
    for (const title of ["Briefing", "Wireframe", "Layout", "Conteúdo"]) {
      await invoke("task_save", { task: { projectId: site.id, title, columnId: (await board(site.id)).columns[0].id } });
    }
    await go(`/projetos?p=${site.id}`);
    const todo = column("A fazer");
    await todo.getByText("Conteúdo").waitFor();
    await todo.getByRole("button", { name: "Nova tarefa em A fazer" }).click();
    await todo.getByRole("button", { name: "Adicionar" }).click();
    await todo.getByText("dê um título à tarefa").waitFor();
    assert.equal((await board(site.id)).tasks.length, 4);
    await todo.getByLabel("Título da nova tarefa").fill("Ligar");
    await todo.getByRole("button", { name: "Adicionar" }).click();
    await todo.locator("[data-task]").nth(4).getByText("Ligar").waitFor();
    const b = await board(site.id);
    const inTodo = b.tasks.filter((x) => x.columnId === b.columns[0].id).sort((x, y) => x.ord - y.ord);
    assert.deepEqual(
      inTodo.map((x) => x.title),
      ["Briefing", "Wireframe", "Layout", "Conteúdo", "Ligar"],
    );
    for (const x of b.tasks) tasks[x.title] = x;
  });

  test("dragging a card to Feito completes it, and the list strikes it", async () => {
    await drag(card(tasks.Briefing.id), column("Feito"));
    await column("Feito").getByText("Briefing").waitFor();
    await until(async () => (await board(site.id)).tasks.find((x) => x.id === tasks.Briefing.id).doneAt !== null, "doneAt set");
    const b = call(ws, "board_get", { projectId: site.id });
    const done = b.tasks.find((x) => x.id === tasks.Briefing.id);
    assert.equal(done.columnId, b.columns[2].id);
    assert.ok(done.doneAt);
    await t.page.getByRole("tab", { name: "Lista" }).click();
    const row = t.page.locator("tr", { hasText: "Briefing" });
    await row.waitFor();
    assert.equal(await row.getAttribute("data-done"), "");
    assert.match(await row.locator("button").getAttribute("class"), /line-through/);
    assert.equal(await t.page.locator("tr", { hasText: "Layout" }).getAttribute("data-done"), null);
    await shots("list");
    await t.page.getByRole("tab", { name: "Quadro" }).click();
  });

  test("a fourth card in Fazendo marks the column at 4/3 and stays there", async () => {
    const doing = (await board(site.id)).columns[1].id;
    for (const title of ["Wireframe", "Layout", "Conteúdo"]) await invoke("task_move", { id: tasks[title].id, columnId: doing, ord: tasks[title].ord });
    await go(`/projetos?p=${site.id}`);
    const col = column("Fazendo");
    await col.getByText("3/3").waitFor();
    assert.equal(await col.getAttribute("data-over-limit"), null);
    await drag(card(tasks.Ligar.id), col, { atBottom: true });
    await col.getByText("4/3").waitFor();
    assert.equal(await col.getAttribute("data-over-limit"), "");
    await until(async () => (await board(site.id)).tasks.filter((x) => x.columnId === doing).length === 4, "four tasks in Fazendo");
    await t.page.waitForTimeout(300);
    assert.equal(await col.locator("[data-task]").count(), 4);
    await shots("board");
  });

  test("a card moves within its column by keyboard", async () => {
    const col = column("Fazendo");
    const before = (await col.locator("[data-task]").allInnerTexts()).map((s) => s.split("\n")[0]);
    const first = col.locator("[data-task]").first();
    await first.focus();
    await t.page.keyboard.press("Space");
    await t.page.waitForTimeout(200);
    await t.page.keyboard.press("ArrowDown");
    await t.page.waitForTimeout(200);
    await t.page.keyboard.press("Space");
    await until(async () => {
      const now = (await col.locator("[data-task]").allInnerTexts()).map((s) => s.split("\n")[0]);
      return now[1] === before[0] && now[0] === before[1];
    }, "the first card went one place down");
    const b = await board(site.id);
    const order = b.tasks
      .filter((x) => x.columnId === b.columns[1].id)
      .sort((x, y) => x.ord - y.ord)
      .map((x) => x.title);
    assert.deepEqual(order.slice(0, 2), [before[1], before[0]]);
  });

  test("editing only the notes in the panel keeps column, labels, checklist and focus place", async () => {
    const b = await board(site.id);
    const t0 = b.tasks.find((x) => x.id === tasks.Layout.id);
    await invoke("task_save", {
      task: {
        ...t0,
        labels: ["cliente", "design"],
        checklist: [
          { text: "Cores", done: true },
          { text: "Fontes", done: false },
        ],
        focusDay: "2026-12-28",
        focusSlot: 2,
      },
    });
    await invoke("task_log_time", { id: t0.id, minutes: 30 });
    await go(`/projetos?p=${site.id}`);
    await card(t0.id).getByText("1/2").waitFor();
    await card(t0.id).getByRole("button", { name: "Layout" }).click();
    const panel = t.page.getByRole("complementary", { name: "Tarefa" });
    await panel.waitFor();
    assert.equal(await t.page.locator(".chat-button").isVisible(), false, "the chat button hides behind the panel");
    await panel.getByLabel("Notas").fill("Paleta **quente**\nduas fontes");
    await panel.getByRole("button", { name: "Visualizar" }).click();
    await panel.getByText("duas fontes", { exact: false }).waitFor();
    await shots("panel");
    await panel.getByRole("button", { name: "Salvar" }).click();
    await panel.getByText("Salvo.").waitFor();
    const after = (await board(site.id)).tasks.find((x) => x.id === t0.id);
    assert.equal(after.notes, "Paleta **quente**\nduas fontes");
    assert.equal(after.columnId, t0.columnId);
    assert.deepEqual(after.labels, ["cliente", "design"]);
    assert.deepEqual(after.checklist, [
      { done: true, text: "Cores" },
      { done: false, text: "Fontes" },
    ]);
    assert.equal(after.focusDay, "2026-12-28");
    assert.equal(after.focusSlot, 2);
    assert.equal(after.ord, t0.ord);
  });

  test("the panel logs minutes and books a calendar block, showing the back end's refusals", async () => {
    const panel = t.page.getByRole("complementary", { name: "Tarefa" });
    const minutes = panel.getByLabel("Minutos a adicionar");
    await minutes.fill("601");
    await panel.getByRole("button", { name: "Adicionar minutos" }).click();
    await panel.getByText("minutos fora do intervalo").waitFor();
    await minutes.fill("25");
    await panel.getByRole("button", { name: "Adicionar minutos" }).click();
    await panel.getByText("Total: 55 min.").waitFor();
    await panel.locator("[data-spent]", { hasText: /^55 min$/ }).waitFor();
    assert.equal((await board(site.id)).tasks.find((x) => x.id === tasks.Layout.id).spentMin, 55);

    await panel.getByLabel("Início").fill("2026-12-29T09:30");
    await panel.getByLabel("Duração (min)").fill("4");
    await panel.getByRole("button", { name: "Marcar no calendário" }).click();
    await panel.getByText("duração entre 5 minutos e 12 horas").waitFor();
    await panel.getByLabel("Duração (min)").fill("45");
    await panel.getByRole("button", { name: "Marcar no calendário" }).click();
    await panel.getByText("Marcada no calendário.").waitFor();
    let x = (await board(site.id)).tasks.find((y) => y.id === tasks.Layout.id);
    assert.deepEqual([x.schedStart, x.schedMin], ["2026-12-29T09:30", 45]);
    await panel.getByRole("button", { name: "Tirar do calendário" }).click();
    await panel.getByText("Tirada do calendário.").waitFor();
    x = (await board(site.id)).tasks.find((y) => y.id === tasks.Layout.id);
    assert.deepEqual([x.schedStart, x.schedMin], [null, null]);
  });

  test("the panel deletes a task", async () => {
    const id = tasks.Wireframe.id;
    await card(id).getByRole("button", { name: "Wireframe" }).click();
    const panel = t.page.getByRole("complementary", { name: "Tarefa" });
    await panel.getByRole("button", { name: "Excluir tarefa" }).click();
    await panel.getByRole("button", { name: "Excluir", exact: true }).click();
    await panel.waitFor({ state: "detached" });
    assert.equal((await board(site.id)).tasks.some((y) => y.id === id), false);
  });

  test("Configurar: columns, methods keeping the review day, folder checks and the unsaved-changes question", async () => {
    const open = async () => {
      await t.page.getByRole("button", { name: "Configurar" }).click();
      return t.page.getByRole("dialog", { name: "Configurar o projeto" });
    };
    let d = await open();
    await d.getByLabel("Revisão semanal").selectOption("1");
    await d.getByRole("button", { name: "Salvar", exact: true }).click();
    await d.waitFor({ state: "detached" });
    assert.equal((await project_of(site.id)).reviewDay, 1);
    await t.page.getByText("Revisão semanal: segunda-feira").waitFor();

    d = await open();
    for (const name of ["A fazer", "Fazendo", "Feito"]) await d.getByRole("button", { name: `Remover ${name}` }).click();
    await d.getByRole("button", { name: "Salvar", exact: true }).click();
    await d.getByText("o quadro precisa de pelo menos uma coluna").waitFor();
    assert.equal((await board(site.id)).columns.length, 3);
    await d.getByRole("button", { name: "Fechar" }).click();
    await d.getByText("Há mudanças não salvas. Salvar antes de fechar?").waitFor();
    await d.getByRole("button", { name: "Descartar" }).click();
    await d.waitFor({ state: "detached" });

    const before = await board(site.id);
    const doing = before.tasks.filter((x) => x.columnId === before.columns[1].id).map((x) => x.id);
    assert.ok(doing.length > 0);
    d = await open();
    await d.getByRole("button", { name: "Remover Fazendo" }).click();
    await d.getByLabel("Gaveta PARA").selectOption("area");
    await d.getByLabel("Pasta na base de conhecimento").fill("../x");
    await shots("configure");
    await d.getByRole("button", { name: "Salvar", exact: true }).click();
    await d.getByText("a pasta precisa ser um caminho dentro da base de conhecimento").waitFor();
    const now = await board(site.id);
    assert.deepEqual(
      now.columns.map((c) => c.name),
      ["A fazer", "Feito"],
    );
    for (const id of doing) assert.equal(now.tasks.find((x) => x.id === id).columnId, now.columns[0].id);
    assert.equal((await project_of(site.id)).paraKind, "project");
    // The saved column list is not sent twice.
    await d.getByLabel("Pasta na base de conhecimento").fill("Clientes/Site");
    await d.getByRole("button", { name: "Salvar", exact: true }).click();
    await d.waitFor({ state: "detached" });
    assert.equal((await board(site.id)).columns.length, 2);
    let p = await project_of(site.id);
    assert.deepEqual([p.paraKind, p.brainPath], ["area", "Clientes/Site"]);

    d = await open();
    await d.getByLabel("GTD").check();
    await d.getByLabel("Regra do foco do dia").selectOption("135");
    await d.getByRole("button", { name: "Salvar", exact: true }).click();
    await d.waitFor({ state: "detached" });
    p = await project_of(site.id);
    assert.deepEqual(p.methods, ["kanban", "lista", "gtd"]);
    assert.equal(p.focusRule, "135");
    assert.equal(p.reviewDay, 1);

    await t.page.getByRole("button", { name: "Feita hoje" }).click();
    await until(async () => (await project_of(site.id)).reviewAt !== null, "review recorded");
    assert.match((await project_of(site.id)).reviewAt, /^\d{4}-\d{2}-\d{2}$/);
  });

  test("the PARA view archives a project dropped on Arquivo and restores it when dragged back", async () => {
    await invoke("project_save", { scope: "personal", name: "Referências de design" });
    await go("/projetos?para=1");
    const drawer = (name) => t.page.getByRole("region", { name, exact: true });
    const item = t.page.locator(`[data-project="${site.id}"]`);
    await drawer("Áreas").locator(`[data-project="${site.id}"]`).waitFor();
    await shots("para");
    await drag(item, drawer("Arquivo"));
    await drawer("Arquivo").locator(`[data-project="${site.id}"]`).waitFor();
    assert.equal((await project_of(site.id)).archived, true);
    await drag(item, drawer("Áreas"));
    await drawer("Áreas").locator(`[data-project="${site.id}"]`).waitFor();
    let p = await project_of(site.id);
    assert.deepEqual([p.archived, p.paraKind, p.brainPath], [false, "area", "Clientes/Site"]);
    // The card's menu moves by keyboard too.
    await t.page.getByLabel("Mover Referências de design para").selectOption("resource");
    await drawer("Recursos").getByText("Referências de design").waitFor();
    p = (await invoke("projects_list")).find((x) => x.name === "Referências de design");
    assert.equal(p.paraKind, "resource");
    assert.deepEqual(t.errors, []);
  });

  test("/projetos?p=<id> opens that project; the list groups by scope with counts", async () => {
    await go(`/projetos?p=${site.id}`);
    await t.page.getByRole("heading", { name: "Site", level: 1 }).waitFor();
    await t.page.getByRole("tab", { name: "Quadro" }).waitFor();
    await go("/projetos");
    const personal = t.page.getByRole("region", { name: "Pessoal" });
    await personal.getByText("Referências de design").waitFor();
    await personal.getByText("Site").waitFor();
    await shots("home");
    assert.deepEqual(t.errors, []);
  });
});
