// Browser test of the Mesa's double click against the real back end: the first click opens the
// side sheet and narrows the list, so the rows move under the pointer; the double click still
// opens the document whose row was first clicked, with the sheet closed and with it open.
//
//   node --test e2e/contratos_duplo.test.mjs     (the executable must embed the built page)
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { call, doc_draft, screen_checks, screen_start, screen_stop } from "./page.mjs";

let s = {};
const page = () => s.t.page;
const { until } = screen_checks("CONTRATOS_SHOTS", page);
const title = () => page().getByLabel("Título", { exact: true });
const rows = () => page().getByRole("table", { name: "Documentos" }).locator("[data-doc]");
const panel = () => page().getByRole("complementary", { name: "Documento selecionado" });

// Long titles and client names wrap once the sheet takes its side: the rows grow and the ones
// below them move down.
const LONG = "Identidade visual completa com manual de marca, papelaria, assinatura de e-mail e modelos para redes sociais";
const doc = (kind, title, client) => doc_draft({ kind, title, clientName: client });

before(async () => {
  s = await screen_start("/contratos", {
    seed: (ws) => {
      for (let i = 1; i <= 4; i++) call(ws, "doc_save", { doc: doc("proposta", `Proposta ${i} · ${LONG}`, `Estúdio de Design Ipê e Associados Ltda. ${i}`) });
      call(ws, "doc_save", { doc: doc("contrato", `Contrato ${LONG}`, "Padaria Sol") });
    },
  });
});

after(() => screen_stop(s));

/** The document's title in the row at (x, y) of the page, or null. */
const title_at = (x, y) =>
  page().evaluate(([px, py]) => document.elementFromPoint(px, py)?.closest("[data-doc]")?.querySelector("[role=cell] span")?.textContent ?? null, [x, y]);

async function open_list() {
  // A full load each time: the page reads its route only when it loads.
  await page().goto(s.door.at("/contratos"));
  await page().reload();
  await until(async () => (await rows().count()) === 5, "the five documents listed");
}

describe("a double click on a row of the Mesa", () => {
  for (const sheet of ["closed", "open"]) {
    test(`opens the document first clicked, the sheet ${sheet}`, async () => {
      await open_list();
      if (sheet === "open") {
        await rows().first().click();
        await panel().waitFor();
      }
      // The lowest row moves most when the rows above it wrap.
      const target = rows().last();
      const wanted = await target.locator("[role=cell] span").first().textContent();
      const point = async () => {
        await target.scrollIntoViewIfNeeded();
        const box = await target.boundingBox();
        return [box.x + box.width / 4, box.y + box.height / 2];
      };
      let [x, y] = await point();
      if (sheet === "closed") {
        // The fixture shows the fault: after one click another row lies under the same point.
        await page().mouse.click(x, y);
        await panel().waitFor();
        assert.notEqual(await title_at(x, y), wanted);
        await open_list();
        [x, y] = await point();
      }
      await page().mouse.dblclick(x, y);
      await until(async () => (await title().count()) === 1, "the editor");
      assert.equal(await title().inputValue(), wanted);
      assert.deepEqual(s.t.errors, []);
    });
  }
});
