// Browser test of "Focar 25 min" in "Foco do dia" against the real back end: the countdown of one
// task at a time, its minutes added to the task on stop and at the end, and a countdown that keeps
// running while the user is on another screen. The page's clock is Playwright's, moved forward.
//
//   node --test e2e/foco_timer.test.mjs     (the executable must embed the built page)
//
// With PROJETOS_SHOTS=<folder> it also writes screenshots (1440×900, light and dark).
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { call, invoke as invoke_in, screen_checks, screen_start, screen_stop, tab_opener } from "./page.mjs";

let browser;
let ws;
let door;
let t;
let pid;
const ids = {};

// The page's clock starts at a fixed time of today, far from midnight: the 26 minutes it moves on
// must stay in the day that "Foco do dia" was seeded for.
const start = new Date();
start.setHours(9, 0, 0, 0);
const focus_day = `${start.getFullYear()}-${String(start.getMonth() + 1).padStart(2, "0")}-${String(start.getDate()).padStart(2, "0")}`;

before(async () => {
  ({ browser, ws, door, t } = await screen_start(null, {
    seed: (w) => {
      pid = call(w, "project_save", { scope: "personal", name: "Site da Padaria", description: "", setup: { methods: ["kanban", "foco"], focusRule: "mit3" } });
      const column = call(w, "board_get", { projectId: pid }).columns[0].id;
      const save = (title, slot) => call(w, "task_save", { task: { projectId: pid, columnId: column, title, focusDay: focus_day, focusSlot: slot } });
      ids.layout = save("Primeira versão do layout", 0);
      ids.texto = save("Textos da página", 1);
    },
  }));
  t = await tab_opener(browser)(door, "/");
  await t.page.clock.install({ time: start });
  await t.page.goto(door.at(`/projetos?p=${pid}`));
  await t.page.reload();
});

after(() => screen_stop({ t, browser, door, ws }));

const page = () => t.page;
const { until, shots } = screen_checks("PROJETOS_SHOTS", page);
const spent = async (id) => (await invoke_in(page(), "board_get", { projectId: pid })).tasks.find((x) => x.id === id).spentMin;
const slot = (n) => page().getByRole("group", { name: `Lugar ${n}`, exact: true });
const timer = () => page().getByRole("timer", { name: "Foco em Primeira versão do layout" });

describe("Focar 25 min", () => {
  test("stopped after a minute, the countdown adds 1 minute to the task; one countdown at a time", async () => {
    await page().getByRole("tab", { name: "Foco do dia" }).click();
    await slot(1).getByRole("button", { name: "Focar 25 min em Primeira versão do layout" }).click();
    await until(async () => /^2[45]:\d\d$/.test(await timer().innerText()), "countdown shown");
    assert.equal(await slot(2).getByRole("button", { name: "Focar 25 min em Textos da página" }).isDisabled(), true);
    await page().clock.fastForward("01:05");
    await until(async () => /^23:\d\d$/.test(await timer().innerText()), "a minute gone");
    await shots("focus-timer");
    await slot(1).getByRole("button", { name: "Parar" }).click();
    await until(() => slot(1).getByRole("status").filter({ hasText: "1 min anotado na tarefa." }).isVisible(), "logged line");
    assert.equal(await spent(ids.layout), 1);
    await until(async () => (await slot(1).locator("[data-spent]").innerText()) === "1 min", "spent shown");
    assert.equal(await slot(2).getByRole("button", { name: "Focar 25 min em Textos da página" }).isDisabled(), false);
  });

  test("a countdown keeps running on another screen and logs all 25 minutes at its end", async () => {
    await slot(1).getByRole("button", { name: "Focar 25 min em Primeira versão do layout" }).click();
    await until(() => timer().isVisible(), "countdown again");
    await page().getByRole("link", { name: "Início", exact: true }).click();
    await until(async () => (await timer().count()) === 0, "left the screen");
    await page().clock.fastForward("05:00");
    await page().goBack();
    await page().getByRole("tab", { name: "Foco do dia" }).click();
    await until(async () => /^(19|20):\d\d$/.test(await timer().innerText()), "still running");
    await page().clock.fastForward("21:00");
    await until(() => slot(1).getByRole("status").filter({ hasText: "25 min anotados na tarefa." }).isVisible(), "ended by itself");
    assert.equal(await spent(ids.layout), 26);
    assert.equal(await timer().count(), 0);
    assert.deepEqual(t.errors, []);
  });
});
