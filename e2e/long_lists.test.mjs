// Browser tests of the long lists against the real back end: the leads table, a project board's
// column, a funnel stage and a schedule's bars and tasks without a due day draw their first items
// and a press that draws more, by mouse or keys, until every item is there; another filter starts
// from the first items again, and a dependency line shows once both its bars are drawn.
//
//   node --test e2e/long_lists.test.mjs     (the executable must embed the built page)
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { day_shift, invoke as invoke_in, screen_checks, screen_start, screen_stop } from "./page.mjs";

let s = {};
const page = () => s.t.page;
const invoke = (cmd, args = {}) => invoke_in(page(), cmd, args);
const { until } = screen_checks("LISTAS_SHOTS", page);
const more = () => page().locator("[data-show-more]");
const go = async (route) => {
  await page().goto(s.door.at(route));
  await page().reload();
};

let project;
let schedule;
let loose;
const deps = [];
const LEADS = 130;
const TASKS = 45;
const DEALS = 35;
const BARS = 65;
const UNDATED = 105;

before(async () => {
  s = await screen_start("/");
  // Past the profile's wizard, which the Lista waits behind.
  const profile = await invoke("prospect_profile", { scope: "personal" });
  await invoke("prospect_profile_save", { profile: { ...profile, offer: "Pão", segments: ["padarias"], cities: ["Campinas, SP"], step: 6 } });
  const campaign = await invoke("prospect_campaign_ensure", { scope: "personal", segment: "padarias", city: "Campinas, SP" });
  const rows = Array.from({ length: LEADS }, (_, i) => ({ name: `Padaria ${i + 1}`, city: "Campinas", phone: `(19) 3${String(i).padStart(3, "0")}-0000` }));
  await invoke("prospect_import", { scope: "personal", campaignId: campaign, source: "manual", rows });

  project = await invoke("project_save", { scope: "personal", name: "Obra longa" });
  const column = (await invoke("board_get", { projectId: project })).columns[0].id;
  for (let i = 1; i <= TASKS; i++) await invoke("task_save", { task: { projectId: project, title: `Tarefa ${i}`, columnId: column } });

  // A schedule of many bars, with a dependency between the first and the last, and one of many
  // tasks without a due day.
  const planned = async (name) => {
    const id = await invoke("project_save", { scope: "personal", name, setup: { methods: ["kanban", "cronograma"] } });
    return { id, column: (await invoke("board_get", { projectId: id })).columns[0].id };
  };
  const s1 = await planned("Cronograma longo");
  schedule = s1.id;
  const bars = [];
  for (let i = 1; i <= BARS; i++)
    bars.push(await invoke("task_save", { task: { projectId: schedule, title: `Etapa ${i}`, columnId: s1.column, due: day_shift(i % 20) } }));
  await invoke("gantt_dep_add", { task: bars[BARS - 1], on: bars[0] });
  await invoke("gantt_dep_add", { task: bars[1], on: bars[0] });
  deps.push(`${bars[BARS - 1]}-${bars[0]}`, `${bars[1]}-${bars[0]}`);
  const s2 = await planned("Sem prazos");
  loose = s2.id;
  await invoke("task_save", { task: { projectId: loose, title: "Entrega", columnId: s2.column, due: day_shift(3) } });
  for (let i = 1; i <= UNDATED; i++) await invoke("task_save", { task: { projectId: loose, title: `Ideia ${i}`, columnId: s2.column } });

  const company = await invoke("crm_company_save", { company: { id: null, scope: "personal", name: "Acme" } });
  for (let i = 1; i <= DEALS; i++)
    await invoke("crm_opp_save", {
      opp: { id: null, companyId: company, title: `Negócio ${i}`, value: 0, stage: "identificado", chance: 5, followUpAt: null },
      today: day_shift(0),
    });
});

after(() => screen_stop(s));

const CASES = [
  { name: "the leads table", route: "/prospeccao", items: "[data-leads] tbody tr", total: LEADS, step: 100 },
  { name: "a project board's column", route: () => `/projetos?p=${project}`, items: "[data-task]", total: TASKS, step: 40 },
  { name: "a funnel stage", route: "/crm", items: '[aria-label="Quadro do funil"] [data-opp]', total: DEALS, step: 30 },
  { name: "a schedule's bars", route: () => `/projetos?p=${schedule}`, tab: "Cronograma", items: '[aria-label="Barras do cronograma"] [data-bar]', total: BARS, step: 60 },
  { name: "a schedule's tasks without a due day", route: () => `/projetos?p=${loose}`, tab: "Cronograma", items: '[aria-label="Sem prazo"] li', total: UNDATED, step: 100 },
];

const open = async (c) => {
  await go(typeof c.route === "function" ? c.route() : c.route);
  if (c.tab) await page().getByRole("tab", { name: c.tab, exact: true }).click();
};

describe("long lists draw their first items and more on request", () => {
  for (const c of CASES)
    test(c.name, async () => {
      await open(c);
      const drawn = () => page().locator(c.items).count();
      await until(async () => (await drawn()) === c.step, `${c.step} drawn`);
      const rest = c.total - c.step;
      assert.equal((await more().innerText()).trim(), `Mostrar mais ${rest} (faltam ${rest})`);
      // The keyboard reaches it like any button.
      await more().focus();
      await page().keyboard.press("Enter");
      await until(async () => (await drawn()) === c.total, "every item drawn");
      assert.equal(await more().count(), 0);
    });

  test("a schedule draws a dependency line once both its bars are drawn", async () => {
    await open(CASES.find((c) => c.tab && c.total === BARS));
    const line = (dep) => page().locator(`[data-dep="${dep}"]`).count();
    await until(async () => (await line(deps[1])) === 1, "the line between two first rows");
    assert.equal(await line(deps[0]), 0);
    await more().click();
    await until(async () => (await line(deps[0])) === 1, "the line to the last row");
  });

  test("another filter of the leads starts from the first rows again", async () => {
    await go("/prospeccao");
    const rows = () => page().locator("[data-leads] tbody tr").count();
    await until(async () => (await rows()) === 100, "first rows");
    await more().click();
    await until(async () => (await rows()) === LEADS, "every row");
    const status = page().getByRole("group", { name: "Situação" });
    await status.getByRole("button", { name: /^Todos/ }).click();
    await until(async () => (await rows()) === 100 && (await more().count()) === 1, "first rows of the new filter");
  });
});
