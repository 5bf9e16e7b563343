// Browser test of the Contratos editor against the real back end: choosing the CRM client keeps a
// title the user typed (the deal still gives its line) and replaces only the new document's own
// title, by mouse and by keyboard alone.
//
//   node --test e2e/contratos_titulo.test.mjs     (the executable must embed the built page)
//
// With CONTRATOS_SHOTS=<folder> it also writes screenshots (1440×900, light and dark).
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { call, day_shift, screen_checks, screen_start, screen_stop } from "./page.mjs";

let s = {};
const today = day_shift(0);
const page = () => s.t.page;
const { until, shots } = screen_checks("CONTRATOS_SHOTS", page);
const title = () => page().getByLabel("Título", { exact: true });
const client = () => page().getByLabel("Cliente do CRM");
const item = () => page().getByLabel("Item 1", { exact: true });

before(async () => {
  s = await screen_start("/contratos", {
    seed: (ws) => {
      const company = call(ws, "crm_company_save", { company: { id: null, scope: "personal", name: "Pilates Bem Viver" } });
      call(ws, "crm_opp_save", { opp: { id: null, companyId: company, title: "Prospecção: Pilates Bem Viver", value: 380000, stage: "identificado", chance: 10 }, today });
    },
  });
});

after(() => screen_stop(s));

async function new_proposal() {
  await page().getByRole("button", { name: "Novo", exact: true }).click();
  await page().getByRole("menuitem", { name: "Proposta" }).click();
  await until(async () => (await title().count()) === 1 && (await title().inputValue()) === "Nova proposta", "a new proposal in the editor");
}

describe("the document's title when the CRM client is chosen", () => {
  test("a typed title stays; the deal still gives the line", async () => {
    await new_proposal();
    await title().fill("Site + agenda on-line · Pilates Bem Viver");
    await client().selectOption({ label: "Pilates Bem Viver" });
    await until(async () => (await item().count()) === 1, "the deal's line");
    assert.equal(await item().inputValue(), "Prospecção: Pilates Bem Viver");
    assert.equal(await title().inputValue(), "Site + agenda on-line · Pilates Bem Viver");
    await shots("titulo-digitado");
    await page().getByRole("button", { name: "Salvar", exact: true }).click();
    await until(async () => (await page().getByRole("button", { name: "Salvo", exact: true }).count()) === 1, "saved");
  });

  test("by keyboard alone, the new document's own title gives way to the deal's", async () => {
    await new_proposal();
    await client().focus();
    await page().keyboard.press("ArrowDown");
    await until(async () => (await item().count()) === 1, "the deal's line by keyboard");
    assert.equal(await title().inputValue(), "Prospecção: Pilates Bem Viver");
  });
});
