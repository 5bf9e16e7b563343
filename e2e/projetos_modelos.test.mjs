// Browser test of the user's board templates in Projetos against the real back end: "Salvar como
// modelo" in a project's Configurar panel, and the new-project gallery with "Meus modelos".
//
//   node --test e2e/projetos_modelos.test.mjs     (the executable must embed the built page)
//
// With PROJETOS_SHOTS=<folder> it also writes screenshots (1440×900, light and dark).
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { call, invoke as invoke_in, screen_checks, screen_start, screen_stop } from "./page.mjs";

let browser;
let ws;
let door;
let t;
let source;

const COLUMNS = [
  { id: null, name: "Entrada", color: "#8A93B4", wip: null, done: false },
  { id: null, name: "Produção", color: "#E0A800", wip: 2, done: false },
  { id: null, name: "Entregue", color: "#1D6B45", wip: null, done: true },
];
const OPEN = ["Pedido do cliente", "Arte", "Impressão", "Embalagem"];

before(async () => {
  ({ browser, ws, door, t } = await screen_start(() => `/projetos?p=${source}`, {
    seed: (w) => {
      source = call(w, "project_save", {
        scope: "personal",
        name: "Gráfica",
        description: "",
        setup: { methods: ["kanban", "foco", "lista"], focusRule: "ivy", reviewDay: 5, columns: COLUMNS },
      });
      const b = call(w, "board_get", { projectId: source });
      OPEN.forEach((title, i) => call(w, "task_save", { task: { projectId: source, title, columnId: b.columns[i % 2].id, ord: i + 1 } }));
      call(w, "task_save", { task: { projectId: source, title: "Entregue ontem", columnId: b.columns[2].id, ord: 1 } });
    },
  }));
});

after(() => screen_stop({ t, browser, door, ws }));

const page = () => t.page;
const invoke = (cmd, args = {}) => invoke_in(page(), cmd, args);
const { until, shots } = screen_checks("PROJETOS_SHOTS", page);
const dialog = (name) => page().getByRole("dialog", { name });

describe("board templates", () => {
  test("Salvar como modelo stores the project's columns, methods, ritual and, when asked, its open tasks", async () => {
    await page().getByRole("button", { name: "Configurar" }).click();
    await dialog("Configurar o projeto").getByRole("button", { name: "Salvar como modelo" }).click();
    const d = dialog("Salvar como modelo");
    assert.equal(await d.getByLabel("Nome do modelo").inputValue(), "Gráfica");
    const tasks_box = d.getByRole("checkbox", { name: "Tarefas abertas como passos de partida (4)" });
    assert.equal(await tasks_box.isChecked(), false);
    assert.equal(await d.getByRole("checkbox", { name: "Ritual" }).isChecked(), true);
    await d.getByLabel("Nome do modelo").fill("   ");
    assert.equal(await d.getByRole("button", { name: "Salvar modelo" }).isDisabled(), true);
    await d.getByLabel("Nome do modelo").fill("Gráfica rápida");
    await d.getByLabel("Para que serve (aparece na galeria)").fill("Pedidos de impressão do pedido à entrega.");
    await tasks_box.check();
    await shots("template-save");
    await d.getByRole("button", { name: "Salvar modelo" }).click();
    await until(() => d.getByRole("status").filter({ hasText: "Modelo salvo." }).isVisible(), "saved");
    const [saved] = await invoke("templates_list");
    assert.equal(saved.name, "Gráfica rápida");
    assert.deepEqual(JSON.parse(saved.data), { columns: COLUMNS, methods: ["kanban", "foco", "lista"], focusRule: "ivy", reviewDay: 5, tasks: ["Pedido do cliente", "Impressão", "Arte", "Embalagem"] });
    // Escape closes the template dialog alone; the Configurar panel stays open under it.
    await page().keyboard.press("Escape");
    await until(async () => (await d.count()) === 0, "template dialog closed");
    assert.ok(await dialog("Configurar o projeto").isVisible());
    await dialog("Configurar o projeto").getByRole("button", { name: "Cancelar" }).click();
  });

  test("the gallery shows a layout's board, and a project made from the template has its columns and tasks", async () => {
    await page().goto(door.at("/projetos"));
    await page().getByRole("button", { name: "Novo projeto" }).first().click();
    const d = dialog("Novo projeto");
    const preview = d.getByRole("complementary", { name: "Modelo escolhido" });
    await d.getByRole("button", { name: "Sites", exact: true }).click();
    await until(() => preview.getByText("30 dias de ajustes").isVisible(), "ready-made board shown");
    await shots("gallery-ready");
    await d.getByRole("tab", { name: "Meus modelos · 1" }).click();
    await d.getByRole("button", { name: "Gráfica rápida", exact: true }).click();
    await until(() => preview.getByText("Embalagem").isVisible(), "template shown");
    assert.deepEqual(await preview.getByRole("list", { name: "Colunas do modelo" }).getByRole("listitem").allInnerTexts(), ["Entrada", "Produção\nlimite 2", "Entregue\nconcluída"]);
    assert.equal(await d.getByRole("checkbox", { name: "Foco do dia" }).isChecked(), true);
    await d.getByLabel("Nome").fill("Gráfica do centro");
    await shots("gallery-mine");
    await d.getByRole("button", { name: "Criar projeto" }).click();
    await page().getByRole("heading", { name: "Gráfica do centro", level: 1 }).waitFor();
    const made = (await invoke("projects_list")).find((p) => p.name === "Gráfica do centro");
    assert.deepEqual([...made.methods].sort(), ["foco", "kanban", "lista"]);
    assert.equal(made.focusRule, "ivy");
    assert.equal(made.reviewDay, 5);
    const b = await invoke("board_get", { projectId: made.id });
    assert.deepEqual(
      b.columns.map(({ name, color, wip, done }) => ({ name, color, wip, done })),
      COLUMNS.map(({ name, color, wip, done }) => ({ name, color, wip, done })),
    );
    assert.deepEqual(
      [...b.tasks].sort((x, y) => x.ord - y.ord).map((x) => [x.title, x.columnId]),
      ["Pedido do cliente", "Impressão", "Arte", "Embalagem"].map((title) => [title, b.columns[0].id]),
    );
  });

  test("deleting a template asks first and removes it from the list", async () => {
    await page().goto(door.at("/projetos"));
    await page().getByRole("button", { name: "Novo projeto" }).first().click();
    const d = dialog("Novo projeto");
    await d.getByRole("tab", { name: "Meus modelos · 1" }).click();
    await d.getByRole("button", { name: "Apagar Gráfica rápida" }).click();
    const ask = d.getByRole("group", { name: "Apagar Gráfica rápida?" });
    await ask.getByRole("button", { name: "Cancelar" }).click();
    assert.equal((await invoke("templates_list")).length, 1);
    await d.getByRole("button", { name: "Apagar Gráfica rápida" }).click();
    await shots("gallery-delete");
    await ask.getByRole("button", { name: "Apagar", exact: true }).click();
    await until(() => d.getByText("Nenhum modelo salvo ainda.", { exact: false }).isVisible(), "list emptied");
    assert.ok(await d.getByRole("tab", { name: "Meus modelos · 0" }).isVisible());
    assert.deepEqual(await invoke("templates_list"), []);
    assert.deepEqual(t.errors, []);
  });
});
