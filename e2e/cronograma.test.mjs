// Browser test of the Cronograma tab's mode and "Empurrar" against the real back end: the mode
// remembered in browser storage, and a task that starts before what it waits for pushed past it.
//
//   node --test e2e/cronograma.test.mjs     (the executable must embed the built page)
//
// With PROJETOS_SHOTS=<folder> it also writes screenshots (1440×900, light and dark).
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { call, day_shift, invoke as invoke_in, screen_checks, screen_start, screen_stop } from "./page.mjs";

let browser;
let ws;
let door;
let t;
let pid;
const ids = {};

before(async () => {
  ({ browser, ws, door, t } = await screen_start(() => `/projetos?p=${pid}`, {
    seed: (w) => {
      pid = call(w, "project_save", { scope: "personal", name: "Site da Padaria Sol", description: "", setup: { methods: ["kanban", "cronograma"] } });
      const column = call(w, "board_get", { projectId: pid }).columns[0].id;
      const save = (title, due) => call(w, "task_save", { task: { projectId: pid, columnId: column, title, due } });
      ids.sobre = save("Reescrever página Sobre", day_shift(4));
      ids.cardapio = save("Publicar cardápio de Natal", day_shift(8));
      ids.divulgar = save("Divulgar no Instagram", day_shift(10));
      call(w, "gantt_start", { task: ids.sobre, day: day_shift(0) });
      call(w, "gantt_start", { task: ids.cardapio, day: day_shift(4) });
      call(w, "gantt_start", { task: ids.divulgar, day: day_shift(9) });
      call(w, "gantt_dep_add", { task: ids.cardapio, on: ids.sobre });
      call(w, "gantt_dep_add", { task: ids.divulgar, on: ids.cardapio });
    },
  }));
});

after(() => screen_stop({ t, browser, door, ws }));

const page = () => t.page;
const { until, shots } = screen_checks("PROJETOS_SHOTS", page);
const start_of = async (id) => (await invoke_in(page(), "gantt_plan", { projectId: pid })).starts.find(([x]) => x === id)?.[1] ?? null;
const marked = () => page().locator("[data-conflict]").count();
const notice = () => page().getByText("1 tarefa começa antes de terminar o que espera.", { exact: false });
const mode_tab = (name) => page().getByRole("tablist", { name: "Modo do cronograma" }).getByRole("tab", { name });
const open_tab = async () => {
  await page().getByRole("tab", { name: "Cronograma", exact: true }).click();
  await page().getByRole("img", { name: "Barras do cronograma" }).waitFor();
};

describe("the Cronograma's mode and Empurrar", () => {
  test("Empurrar moves a start on the prerequisite's due day to the next day", async () => {
    await open_tab();
    assert.equal(await mode_tab("Bloqueios").getAttribute("aria-selected"), "true");
    await until(async () => (await marked()) === 1, "one conflict marked");
    assert.ok(await notice().isVisible());
    assert.equal(await page().locator(`[data-bar="${ids.cardapio}"][data-conflict]`).count(), 1);
    await shots("cronograma-bloqueios");
    await page().getByRole("button", { name: "Empurrar Publicar cardápio de Natal" }).click();
    await until(async () => (await start_of(ids.cardapio)) === day_shift(5), "start pushed");
    await until(async () => (await marked()) === 0, "no conflict left");
    assert.equal(await notice().count(), 0);
    const [y, m, d] = day_shift(5).split("-");
    assert.ok(await page().getByText(`Publicar cardápio de Natal agora começa em ${d}/${m}/${y}.`).isVisible());
    // Its due day was after the new start, so nothing else moved.
    assert.equal(await start_of(ids.divulgar), day_shift(9));
  });

  test("Livre hides the conflict marks, and the chosen mode survives a reload", async () => {
    await invoke_in(page(), "gantt_start", { task: ids.cardapio, day: day_shift(3) });
    await page().reload();
    await open_tab();
    await until(async () => (await marked()) === 1, "conflict back");
    await mode_tab("Livre").click();
    await until(async () => (await marked()) === 0, "marks hidden");
    assert.equal(await notice().count(), 0);
    assert.equal(await page().getByRole("button", { name: "Empurrar Publicar cardápio de Natal" }).count(), 0);
    assert.equal(await page().evaluate(() => localStorage.getItem("quorvelle.cronograma.modo")), "livre");
    await shots("cronograma-livre");
    await page().reload();
    await open_tab();
    assert.equal(await mode_tab("Livre").getAttribute("aria-selected"), "true");
    assert.equal(await marked(), 0);
    await mode_tab("Bloqueios").click();
    await until(async () => (await marked()) === 1, "marks shown again");
    assert.equal(await page().evaluate(() => localStorage.getItem("quorvelle.cronograma.modo")), "bloqueios");
    assert.deepEqual(t.errors, []);
  });
});
