// Browser tests of the long lists against the real back end: the leads table, a project board's
// column and a funnel stage draw their first items and a press that draws more, by mouse or keys,
// until every item is there; another filter starts from the first items again.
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
const LEADS = 230;
const TASKS = 45;
const DEALS = 35;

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

  const company = await invoke("crm_company_save", { company: { id: null, scope: "personal", name: "Acme" } });
  for (let i = 1; i <= DEALS; i++)
    await invoke("crm_opp_save", {
      opp: { id: null, companyId: company, title: `Negócio ${i}`, value: 0, stage: "identificado", chance: 5, followUpAt: null },
      today: day_shift(0),
    });
});

after(() => screen_stop(s));

const CASES = [
  { name: "the leads table", route: "/prospeccao", items: "[data-leads] tbody tr", total: LEADS, step: 200 },
  { name: "a project board's column", route: () => `/projetos?p=${project}`, items: "[data-task]", total: TASKS, step: 40 },
  { name: "a funnel stage", route: "/crm", items: '[aria-label="Quadro do funil"] [data-opp]', total: DEALS, step: 30 },
];

describe("long lists draw their first items and more on request", () => {
  for (const c of CASES)
    test(c.name, async () => {
      await go(typeof c.route === "function" ? c.route() : c.route);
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

  test("another filter of the leads starts from the first rows again", async () => {
    await go("/prospeccao");
    const rows = () => page().locator("[data-leads] tbody tr").count();
    await until(async () => (await rows()) === 200, "first rows");
    await more().click();
    await until(async () => (await rows()) === LEADS, "every row");
    const status = page().getByRole("group", { name: "Situação" });
    await status.getByRole("button", { name: /^Todos/ }).click();
    await until(async () => (await rows()) === 200 && (await more().count()) === 1, "first rows of the new filter");
  });
});
