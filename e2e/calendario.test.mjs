// Browser tests of the calendar screen against the real back end: the week with due days and
// time blocks, moving blocks by mouse and keyboard, the "Sem horário" tray with its clock form,
// the task panel and the timeline with its milestones.
//
//   node --test e2e/calendario.test.mjs     (the executable must embed the built page)
//
// With CALENDARIO_SHOTS=<folder> it also writes screenshots (1440×900, light and dark).
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { invoke as invoke_in, screen_checks, screen_start, screen_stop } from "./page.mjs";

let browser;
let ws;
let door;
let t;

const two = (n) => String(n).padStart(2, "0");
const day_text = (d) => `${d.getFullYear()}-${two(d.getMonth() + 1)}-${two(d.getDate())}`;
// The days of this week, Monday first, in the local time the page also uses.
const now = new Date();
const monday = new Date(now.getFullYear(), now.getMonth(), now.getDate() - ((now.getDay() + 6) % 7), 12);
const week = Array.from({ length: 7 }, (_, i) => day_text(new Date(monday.getFullYear(), monday.getMonth(), monday.getDate() + i, 12)));
const [, tue, wed, thu, fri] = week;

before(async () => {
  ({ browser, ws, door, t } = await screen_start("/calendario"));
});

after(() => screen_stop({ t, browser, door, ws }));

const invoke = (cmd, args = {}) => invoke_in(t.page, cmd, args);
const go = async (route) => {
  await t.page.goto(door.at(route));
  await t.page.reload();
};
const task_of = async (id) => (await invoke("board_get", { projectId: site })).tasks.find((x) => x.id === id);
const tray_ids = async () => (await invoke("calendar_unscheduled", { limit: 60 })).map((c) => c.task.id);
const block = (id) => t.page.locator(`[data-block="${id}"]`);
const column = (day) => t.page.locator(`[data-day-col="${day}"]`);
const tray = () => t.page.getByRole("complementary", { name: "Sem horário" });

const { until, shots } = screen_checks("CALENDARIO_SHOTS", () => t.page);

/** Presses at (x, y), glides by (dx, dy) and lets go, as a person drags. */
async function drag_by(x, y, dx, dy) {
  await t.page.mouse.move(x, y);
  await t.page.mouse.down();
  await t.page.mouse.move(x + 8, y + 4, { steps: 4 });
  await t.page.mouse.move(x + dx, y + dy, { steps: 20 });
  await t.page.waitForTimeout(150);
  await t.page.mouse.up();
}

let ids = {};
let site;
let columns;

async function task(title, extra = {}, project = site) {
  return invoke("task_save", { task: { projectId: project, title, ...extra } });
}

describe("the calendar screen", () => {
  test("an empty store shows an empty week and an empty tray", async () => {
    await t.page.getByRole("heading", { name: "Calendário", level: 1 }).waitFor();
    await tray().getByText("Nenhuma tarefa aberta sem horário.").waitFor();
    assert.equal(await t.page.locator("[data-block]").count(), 0);
    await shots("empty");
  });

  test("the week shows due days and blocks; done tasks are marked; archived projects stay out", async () => {
    site = await invoke("project_save", { scope: "personal", name: "Site da Padaria Sol", description: "" });
    const board = await invoke("board_get", { projectId: site });
    columns = board.columns;
    await invoke("columns_save", { projectId: site, columns: columns.map((c, i) => ({ ...c, color: ["#C2410C", "#2563EB", "#15803D"][i] ?? null })) });
    const old = await invoke("project_save", { scope: "personal", name: "Logo antigo", description: "" });
    ids.friday = await task("Entregar layout", { due: fri, priority: 3 });
    ids.tuesday = await task("Revisar textos");
    await invoke("task_schedule", { id: ids.tuesday, start: `${tue}T08:00`, minutes: 30 });
    ids.done = await task("Enviar fotos", { due: wed, columnId: columns[2].id });
    ids.move = await task("Reunião com a padaria");
    await invoke("task_schedule", { id: ids.move, start: `${tue}T10:00`, minutes: 45 });
    ids.overlap = await task("Ligar para o fornecedor", { due: tue });
    await invoke("task_schedule", { id: ids.overlap, start: `${tue}T10:15`, minutes: 30 });
    ids.archived = await task("Arte velha", { due: wed }, old);
    await invoke("project_archive", { id: old, archived: true });
    await go("/calendario");

    await block(ids.tuesday).waitFor();
    assert.equal(await column(tue).locator(`[data-block="${ids.tuesday}"]`).count(), 1);
    assert.match(await block(ids.tuesday).getAttribute("aria-label"), /Revisar textos, 08:00 – 08:30/);
    const friday = t.page.locator(`[data-due-day="${fri}"]`);
    await friday.getByText("Entregar layout").waitFor();
    const done = t.page.locator(`[data-due-day="${wed}"] [data-due="${ids.done}"]`);
    assert.equal(await done.getAttribute("data-done"), "");
    assert.equal(await t.page.getByText("Arte velha").count(), 0);
    // Matching both ways shows both marks.
    await t.page.locator(`[data-due-day="${tue}"] [data-due="${ids.overlap}"]`).waitFor();
    await block(ids.overlap).waitFor();
    // Overlapping blocks sit side by side.
    const a = await block(ids.move).boundingBox();
    const b = await block(ids.overlap).boundingBox();
    assert.ok(b.x >= a.x + a.width - 1, "the later block sits to the right");
    await shots("week");
  });

  test("dragging a 45-minute block from Tuesday 10:00 to Wednesday 14:30 keeps its minutes", async () => {
    const box = await block(ids.move).boundingBox();
    const from = await column(tue).boundingBox();
    const to = await column(wed).boundingBox();
    await drag_by(box.x + 8, box.y + 6, to.x - from.x, 4.5 * 48);
    await until(async () => (await task_of(ids.move))?.schedStart === `${wed}T14:30`, "the block moved");
    assert.equal((await task_of(ids.move)).schedMin, 45);
    await column(wed).locator(`[data-block="${ids.move}"]`).waitFor();
  });

  test("the keyboard moves a block by 15 minutes and by a day", async () => {
    await block(ids.move).focus();
    for (const key of ["Space", "ArrowDown", "ArrowDown", "ArrowRight", "Space"]) {
      await t.page.keyboard.press(key);
      await t.page.waitForTimeout(80);
    }
    await until(async () => (await task_of(ids.move))?.schedStart === `${thu}T15:00`, "the block moved by keys");
    assert.equal((await task_of(ids.move)).schedMin, 45);
  });

  test("a tray task dropped on Thursday 09:00 gets a 60-minute block; removing the block brings it back", async () => {
    ids.tray = await task("Escrever cardápio", { due: fri });
    await go("/calendario");
    const row = tray().locator(`[data-tray="${ids.tray}"]`);
    await row.waitFor();
    const box = await row.boundingBox();
    const col = await column(thu).boundingBox();
    const x = box.x + 20;
    const y = box.y + 12;
    await drag_by(x, y, col.x + col.width / 2 - x, col.y + 9 * 48 + 2 - y);
    await until(async () => (await task_of(ids.tray))?.schedStart === `${thu}T09:00`, "the tray task got a block");
    assert.equal((await task_of(ids.tray)).schedMin, 60);
    assert.ok(!(await tray_ids()).includes(ids.tray));
    await column(thu).locator(`[data-block="${ids.tray}"]`).waitFor();
    await until(async () => (await row.count()) === 0, "the row left the tray");

    await block(ids.tray).hover();
    await t.page.getByRole("button", { name: "Tirar Escrever cardápio do calendário" }).click();
    await until(async () => (await task_of(ids.tray))?.schedStart === null, "the block was removed");
    assert.ok((await tray_ids()).includes(ids.tray));
    await row.waitFor();
    await until(async () => (await block(ids.tray).count()) === 0, "the block left the calendar");
  });

  test("a block dragged onto the tray leaves the calendar", async () => {
    const box = await block(ids.tuesday).boundingBox();
    const target = await tray().boundingBox();
    await drag_by(box.x + 8, box.y + 6, target.x + target.width / 2 - box.x - 8, target.y + 60 - box.y - 6);
    await until(async () => (await tray_ids()).includes(ids.tuesday), "the task went back to the tray");
    assert.equal((await task_of(ids.tuesday)).schedStart, null);
  });

  test("the tray lists what the back end answers, in its order, at most 60, no done tasks", async () => {
    for (let i = 0; i < 60; i++) await task(`Lote ${two(i)}`, i % 3 === 0 ? { due: "2030-01-0" + ((i % 9) + 1), priority: i % 5 } : {});
    await task("Urgente hoje", { due: day_text(now), priority: 4 });
    await go("/calendario");
    const want = await tray_ids();
    assert.equal(want.length, 60);
    assert.ok(!want.includes(ids.done));
    await until(async () => (await tray().locator("[data-tray]").count()) === 60, "60 rows in the tray");
    const shown = await tray().locator("[data-tray]").evaluateAll((els) => els.map((e) => Number(e.getAttribute("data-tray"))));
    assert.deepEqual(shown, want);
  });

  test("the clock form refuses 4 minutes with the back end's message and books a typed slot", async () => {
    const row = tray().locator(`[data-tray="${ids.tray}"]`);
    await row.getByRole("button", { name: "Marcar horário de Escrever cardápio" }).click();
    const form = tray().getByRole("form", { name: "Horário de Escrever cardápio" });
    await form.getByLabel("Dia").fill(wed);
    await form.getByLabel("Hora").fill("16:30");
    await form.getByLabel("Minutos").fill("4");
    await form.getByRole("button", { name: "Marcar", exact: true }).click();
    await form.getByText("duração entre 5 minutos e 12 horas").waitFor();
    assert.equal((await task_of(ids.tray)).schedStart, null);
    await shots("clock-form");
    await form.getByLabel("Minutos").fill("90");
    await form.getByRole("button", { name: "Marcar", exact: true }).click();
    await until(async () => (await task_of(ids.tray))?.schedStart === `${wed}T16:30`, "the typed slot was booked");
    assert.equal((await task_of(ids.tray)).schedMin, 90);
    await column(wed).locator(`[data-block="${ids.tray}"]`).waitFor();
  });

  test("clicking a block opens the task panel, whose changes reach the calendar", async () => {
    await block(ids.tray).getByRole("button", { name: "Escrever cardápio", exact: true }).click();
    const panel = t.page.getByRole("complementary", { name: "Tarefa" });
    await panel.waitFor();
    assert.equal(await panel.getByLabel("Título").inputValue(), "Escrever cardápio");
    await panel.getByLabel("Duração (min)").fill("30");
    await panel.getByRole("button", { name: "Marcar no calendário" }).click();
    await until(async () => (await task_of(ids.tray))?.schedMin === 30, "the panel changed the minutes");
    await until(async () => /16:30 – 17:00/.test((await block(ids.tray).getAttribute("aria-label")) ?? ""), "the block shrank");
    await shots("panel");
    await panel.getByRole("button", { name: "Fechar tarefa" }).click();
    await panel.waitFor({ state: "detached" });
  });

  test("a day's name opens its summary: minutes change there and a new task gets that due day", async () => {
    await t.page.getByRole("button", { name: `Resumo de qua ${wed.slice(8, 10)}` }).click();
    const summary = t.page.getByRole("complementary", { name: `Resumo de qua ${wed.slice(8, 10)}` });
    await summary.waitFor();
    await summary.getByRole("region", { name: "Prazos do dia" }).getByText("Enviar fotos").waitFor();
    const row = summary.getByRole("form", { name: "Duração de Escrever cardápio" });
    await row.getByLabel("Minutos").fill("4");
    await row.getByRole("button", { name: "Mudar duração" }).click();
    await row.getByText("duração entre 5 minutos e 12 horas").waitFor();
    assert.equal((await task_of(ids.tray)).schedMin, 30);
    await row.getByLabel("Minutos").fill("45");
    await row.getByRole("button", { name: "Mudar duração" }).click();
    await until(async () => (await task_of(ids.tray))?.schedMin === 45, "the summary changed the minutes");
    assert.equal((await task_of(ids.tray)).schedStart, `${wed}T16:30`);

    const create = summary.getByRole("region", { name: "Nova tarefa com prazo" });
    await create.getByLabel("Título").fill("Comprar farinha");
    await shots("day-summary");
    await create.getByRole("button", { name: "Criar tarefa" }).click();
    await until(
      async () => (await invoke("calendar_range", { from: wed, to: wed })).some((c) => c.task.title === "Comprar farinha" && c.task.due === wed),
      "the new task is due that day",
    );
    await t.page.locator(`[data-due-day="${wed}"]`).getByText("Comprar farinha").waitFor();
    await summary.getByRole("button", { name: "Fechar resumo" }).click();
    await summary.waitFor({ state: "detached" });
  });

  test("the timeline shows the month with the milestone as a diamond on its due day", async () => {
    const first = `${day_text(now).slice(0, 8)}`;
    const due = `${first}20`;
    ids.milestone = await task("Publicar cardápio", { due, milestone: true });
    ids.doneMilestone = await task("Aprovar marca", { due: `${first}05`, milestone: true, columnId: columns[2].id });
    ids.blockOnly = await task("Sessão de fotos");
    await invoke("task_schedule", { id: ids.blockOnly, start: `${first}12T09:00`, minutes: 60 });
    await go("/calendario");
    await t.page.getByRole("tab", { name: "Linha do tempo" }).click();
    const line = t.page.getByRole("region", { name: "Linha do tempo" });
    await line.waitFor();
    const day = line.locator(`[data-day="${due}"]`);
    const mark = day.locator(`[data-milestone="${ids.milestone}"]`);
    await mark.waitFor();
    assert.equal(await mark.locator("[data-diamond]").count(), 1);
    assert.match(await mark.innerText(), /Publicar cardápio/);
    assert.equal(await line.locator(`[data-day="${first}05"] [data-milestone="${ids.doneMilestone}"]`).getAttribute("data-done"), "");
    await line.locator(`[data-day="${first}12"] [data-entry="${ids.blockOnly}"]`).waitFor();
    const days = await line.locator("[data-day]").count();
    assert.equal(days, new Date(now.getFullYear(), now.getMonth() + 1, 0).getDate());
    await shots("timeline");

    await t.page.getByRole("button", { name: "Próximo mês" }).click();
    await until(async () => (await line.locator(`[data-milestone="${ids.milestone}"]`).count()) === 0, "the next month has no milestone");
    await t.page.getByRole("button", { name: "Hoje" }).click();
    await line.locator(`[data-milestone="${ids.milestone}"]`).waitFor();
  });

  test("previous and next move the week and read it again", async () => {
    await t.page.getByRole("tab", { name: "Semana" }).click();
    await column(wed).waitFor();
    await t.page.getByRole("button", { name: "Próxima semana" }).click();
    const nextMonday = day_text(new Date(monday.getFullYear(), monday.getMonth(), monday.getDate() + 7, 12));
    await column(nextMonday).waitFor();
    assert.equal(await column(wed).count(), 0);
    await t.page.getByRole("button", { name: "Semana anterior" }).click();
    await column(wed).waitFor();
    assert.deepEqual(t.errors, []);
  });
});
