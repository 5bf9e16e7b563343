// Browser test of the sidebar's scope against the real back end: the organization chosen there is
// where each screen's own scope tabs start, so a deal created next lands in it; the choice is
// kept through a reload, and a new choice moves the screen on view.
//
//   node --test e2e/escopo_barra.test.mjs     (the executable must embed the built page)
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { call, invoke, screen_checks, screen_start, screen_stop } from "./page.mjs";

let s = {};
let org = "";
const page = () => s.t.page;
const { until } = screen_checks("ESCOPO_SHOTS", page);
const aside = () => page().locator("aside").first();
const tab_selected = (name) =>
  page().getByRole("tablist", { name: "Escopo", exact: true }).getByRole("tab", { name, exact: true }).getAttribute("aria-selected");

async function sidebar_choose(name) {
  // The scope label is the button that shows the version beside the scope's name.
  await aside().getByRole("button", { expanded: false }).filter({ hasText: /v\d+\.\d+/ }).click();
  await page().getByRole("listbox", { name: "Escopo" }).getByRole("option", { name }).click();
  await page().getByRole("listbox", { name: "Escopo" }).waitFor({ state: "detached" });
}

before(async () => {
  s = await screen_start("/", {
    seed: (ws) => {
      org = `org:${call(ws, "org_save", { id: null, name: "Estúdio Ipê" })}`;
    },
  });
});

after(() => screen_stop(s));

describe("the scope chosen in the sidebar", () => {
  test("is where the screens start, and what is created next lands there", async () => {
    await sidebar_choose("Estúdio Ipê");
    await aside().getByText("Estúdio Ipê", { exact: true }).waitFor();
    await aside().getByRole("link", { name: "CRM e Funil" }).click();
    await until(async () => (await tab_selected("Estúdio Ipê")) === "true", "the CRM on the organization");

    await page().getByRole("button", { name: "Oportunidade", exact: true }).click();
    const d = page().getByRole("dialog", { name: "Nova oportunidade" });
    await d.getByLabel("Empresa ou cliente").fill("Café Aroma");
    await d.getByLabel("O que você vai vender").fill("Identidade visual");
    await d.getByRole("button", { name: "Criar" }).click();
    await until(async () => (await invoke(page(), "crm_companies", { scope: org })).some((c) => c.name === "Café Aroma"), "the client in the organization");
    assert.equal((await invoke(page(), "crm_companies", { scope: "personal" })).length, 0);
    assert.deepEqual(s.t.errors, []);
  });

  test("is kept through a reload, and a new choice moves the screen on view", async () => {
    await page().goto(s.door.at("/financas"));
    await page().reload();
    await until(async () => (await tab_selected("Estúdio Ipê")) === "true", "Finanças on the organization after a reload");
    await aside().getByText("Estúdio Ipê", { exact: true }).waitFor();

    await sidebar_choose("Pessoal");
    await until(async () => (await tab_selected("Pessoal")) === "true", "Finanças back on Pessoal");
    await page().evaluate(() => {
      location.hash = "#/horas";
    });
    await until(async () => (await tab_selected("Pessoal")) === "true", "Horas on Pessoal");
    assert.deepEqual(s.t.errors, []);
  });
});
