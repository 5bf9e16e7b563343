// Browser tests of typed work kept on leaving: an editor with unsaved changes asks before the
// route changes ("Salvar", "Descartar", "Continuar editando") and the browser asks on a reload.
//
//   node --test e2e/unsaved.test.mjs     (the executable must embed the built page)
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { dialogs_dismissed, invoke as invoke_in, reload_refused, screen_checks, screen_start, screen_stop, unsaved_question } from "./page.mjs";

let browser;
let ws;
let door;
let t;

before(async () => {
  ({ browser, ws, door, t } = await screen_start("/contratos"));
});

after(() => screen_stop({ t, browser, door, ws }));

const page = () => t.page;
const invoke = (cmd, args = {}) => invoke_in(t.page, cmd, args);
const { until, shots } = screen_checks("UNSAVED_SHOTS", page);
const title = () => page().getByLabel("Título", { exact: true });
const question = () => unsaved_question(page());
const menu = (name) => page().getByRole("link", { name }).first();
const saved = () => invoke("doc_list", { scope: "personal" });
const saved_titles = async () => (await saved()).map((d) => d.title);
// A full load of the editor on the saved document: the page reads its route only when it loads.
async function open_saved(want) {
  const [doc] = await saved();
  await page().goto("about:blank");
  await page().goto(door.at(`/contratos?doc=${doc.id}`));
  await until(async () => (await title().count()) === 1 && (await title().inputValue()) === want, `the saved proposal "${want}"`);
}

describe("leaving a document with unsaved edits", () => {
  test("the menu asks first; Continuar editando stays with the edits, Salvar saves and goes, Descartar goes without", async () => {
    await page().getByRole("button", { name: "Novo", exact: true }).click();
    await page().getByRole("menuitem", { name: "Proposta" }).click();
    await until(async () => (await title().count()) === 1 && (await title().inputValue()) === "Nova proposta", "new proposal");

    await title().fill("Site da padaria");
    await menu("Finanças").click();
    await until(() => question().isVisible(), "the question");
    for (const name of ["Salvar", "Descartar", "Continuar editando"]) assert.ok(await question().getByRole("button", { name, exact: true }).isVisible(), name);
    await shots("unsaved-question");
    await question().getByRole("button", { name: "Continuar editando" }).click();
    await until(async () => (await question().count()) === 0, "question closed");
    assert.ok(page().url().includes("/contratos"));
    assert.equal(await title().inputValue(), "Site da padaria");

    await menu("Finanças").click();
    await until(() => question().isVisible(), "the question again");
    await question().getByRole("button", { name: "Salvar", exact: true }).click();
    await until(() => page().url().includes("/financas"), "went on after saving");
    assert.deepEqual(await saved_titles(), ["Site da padaria"]);

    await open_saved("Site da padaria");
    await title().fill("Rascunho descartado");
    await menu("Finanças").click();
    await until(() => question().isVisible(), "the question a third time");
    await question().getByRole("button", { name: "Descartar" }).click();
    await until(() => page().url().includes("/financas"), "went on discarding");
    assert.deepEqual(await saved_titles(), ["Site da padaria"]);
  });

  test("a reload with unsaved edits gets the browser's own question; nothing unsaved, none", async () => {
    await open_saved("Site da padaria");
    await title().fill("Ainda não salvo");
    assert.deepEqual(await reload_refused(page(), until), ["beforeunload"]);
    assert.equal(await title().inputValue(), "Ainda não salvo");
    await page().getByRole("button", { name: "Salvar", exact: true }).click();
    await until(async () => (await page().getByRole("button", { name: "Salvo", exact: true }).count()) === 1, "saved");
    const later = dialogs_dismissed(page());
    try {
      await open_saved("Ainda não salvo");
    } finally {
      later.stop();
    }
    assert.deepEqual(later.asked, [], "asked again with nothing unsaved");
  });
});
