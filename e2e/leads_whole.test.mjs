// Browser tests of the Prospecção screen's list drawn from the brief leads: the lead chosen in the
// Lista tab and the one on the Triagem card come whole (score reasons, phone, address, legal
// basis), asked by their id, and again after a change of the lead, against the real back end.
//
//   node --test e2e/leads_whole.test.mjs     (the executable must embed the built page)
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { call, invoke, invoke_log, screen_checks, screen_start, screen_stop } from "./page.mjs";

let s = {};
let sent;
const page = () => s.t.page;
const { until, shots } = screen_checks("PROSPECCAO_SHOTS", page);

const text_of = (locator) => locator.first().textContent({ timeout: 2_000 }).catch(() => null);
const detail = () => page().locator("[data-lead-detail]");
const shown_id = () => detail().getAttribute("data-lead-detail", { timeout: 2_000 }).catch(() => null);
const row = (id) => page().locator(`[data-lead="${id}"]`);
const whole_leads = () => invoke(page(), "prospect_leads", { scope: "personal", campaignId: null, status: [] });
const page_lists = () => sent.filter((e) => e.cmd === "prospect_leads");

before(async () => {
  s = await screen_start("/prospeccao", {
    testMode: true,
    seed: (ws) => {
      const p = call(ws, "prospect_profile", { scope: "personal" });
      const signals = p.signals.map((x) => (x.id === "site" || x.id === "rating" ? { ...x, on: true } : { ...x, on: false }));
      call(ws, "prospect_profile_save", {
        profile: { ...p, offer: "Agenda on-line", segments: ["padarias"], cities: ["Limeira"], signals, sources: ["csv", "manual"], approach: { message: "Oi, {empresa}!" }, step: 6 },
      });
      call(ws, "prospect_import", {
        scope: "personal",
        campaignId: null,
        source: "csv",
        rows: [
          { name: "Padaria Sol", city: "Limeira", district: "Centro", address: "Rua A, 1", phone: "(19) 3444-0001", site: "https://sol.com.br", rating: 4.8, reviews: 90 },
          { name: "Padaria Lua", city: "Limeira", district: "Vila", address: "Rua B, 2", phone: "(19) 3444-0002", rating: 3.1, reviews: 4 },
        ],
      });
    },
  });
  sent = invoke_log(page());
  // The requests of the first load went out before the recording began.
  await page().reload();
});

after(async () => {
  await screen_stop(s);
});

describe("the lead list and the whole chosen lead", () => {
  test("the list comes brief; the chosen lead's detail shows its whole record, asked by its id", async () => {
    await until(async () => (await page().locator("[data-leads] [data-lead]").count()) === 2, "both rows");
    // The page's own calls so far (the test's calls below pass through the same door).
    const lists = page_lists();
    assert.ok(lists.some((e) => e.args.brief === true && e.args.id === undefined), "the list asked brief");
    assert.ok(!lists.some((e) => e.args.brief !== true && e.args.id === undefined), "no whole list asked");
    const [sol, lua] = (await whole_leads()).sort((a, b) => a.id - b.id);

    // The best lead is chosen first; its detail carries what only the whole record has.
    await until(async () => (await shown_id()) === String(sol.id), "the first lead's detail");
    assert.deepEqual(
      await detail().locator("[data-criterion] span.font-mono").allTextContents(),
      sol.criteria.map((c) => (c.state === "yes" ? `+${c.points}` : c.state === "no" ? `0 de ${c.max}` : "sem dado")),
    );
    assert.equal(await text_of(detail().locator("[data-contacts] p")), "(19) 3444-0001 · telefone da planilha");
    assert.ok(await detail().getByText("Rua A, 1", { exact: true }).count());

    await row(lua.id).click();
    await until(async () => (await shown_id()) === String(lua.id), "the other lead's detail");
    assert.equal(await text_of(detail().locator("[data-contacts] p")), "(19) 3444-0002 · telefone da planilha");
    assert.ok(await detail().getByText("Rua B, 2", { exact: true }).count());
    assert.ok(page_lists().some((e) => e.args.id === lua.id), "the lead asked by its id");
  });

  test("after an edit the detail shows the lead's new phone, which the brief list does not carry", async () => {
    const lua = (await whole_leads()).find((l) => l.name === "Padaria Lua");
    await row(lua.id).click();
    await until(async () => (await shown_id()) === String(lua.id), "the lead");
    await detail().getByRole("button", { name: "Editar dados" }).click();
    const f = page().locator("[data-lead-form]");
    await f.getByLabel("Telefone").fill("(19) 3444-9999");
    await f.getByRole("button", { name: "Salvar" }).click();
    await until(async () => (await text_of(detail().locator("[data-contacts] p"))) === "(19) 3444-9999 · telefone da planilha", "the new phone");
    assert.equal(await shown_id(), String(lua.id));
  });

  test("the Triagem card shows the first lead's score tiles and phone", async () => {
    const [first] = (await whole_leads()).filter((l) => l.status === "new").sort((a, b) => b.score - a.score);
    await page().getByRole("tab", { name: /^Triagem/ }).click();
    const card = page().locator("[data-triage-lead]");
    await until(async () => (await card.getAttribute("data-triage-lead", { timeout: 2_000 }).catch(() => null)) === String(first.id), "the card");
    assert.deepEqual(
      await card.locator("[data-tile]").evaluateAll((tiles) => tiles.map((t) => t.getAttribute("data-tile"))),
      first.criteria.map((c) => c.id),
    );
    assert.ok(await card.getByText(first.phone, { exact: true }).count());
  });

  test("a whole lead that cannot be asked for says why, and another try opens it", async () => {
    await page().getByRole("tab", { name: "Lista" }).click();
    const leads = await whole_leads();
    const [sol, lua] = ["Padaria Sol", "Padaria Lua"].map((n) => leads.find((l) => l.name === n));
    // Another lead first, so that the refused one is asked for anew.
    await row(sol.id).click();
    await until(async () => (await shown_id()) === String(sol.id), "the other lead");
    let refusing = true;
    const refuse = async (route) => {
      const body = JSON.parse(route.request().postData() || "{}");
      if (!refusing || body.cmd !== "prospect_leads" || body.args?.id !== lua.id) return route.fallback();
      return route.fulfill({ status: 200, contentType: "application/json", body: JSON.stringify({ err: "o banco está ocupado" }) });
    };
    await page().route("**/invoke", refuse);
    try {
      await row(lua.id).click();
      const alert = page().getByRole("alert").filter({ hasText: "Não foi possível abrir o lead" });
      await until(async () => (await text_of(alert.locator("p"))) === "Não foi possível abrir o lead: o banco está ocupado.", "the reason");
      await shots("lead-nao-abriu");
      // Reached from the keyboard: the try button takes the focus in its turn.
      await alert.getByRole("button", { name: "Tentar de novo" }).focus();
      refusing = false;
      await page().keyboard.press("Enter");
      await until(async () => (await shown_id()) === String(lua.id), "the lead after another try");
      assert.ok(await detail().getByText("Rua B, 2", { exact: true }).count());
    } finally {
      await page().unroute("**/invoke", refuse);
    }
  });
});
