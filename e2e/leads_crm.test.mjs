// Browser test of the Prospecção screen's Lista against the real back end: a lead sent to the CRM
// or skipped from the default "Novos" list stays in the detail, out of the list, by mouse and by
// keyboard; a new filter starts again from its first lead.
//
//   node --test e2e/leads_crm.test.mjs     (the executable must embed the built page)
//
// With PROSPECCAO_SHOTS=<folder> it also writes screenshots (1440×900, light and dark).
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { call, invoke, screen_checks, screen_start, screen_stop } from "./page.mjs";

let s = {};
const page = () => s.t.page;
const { until, shots } = screen_checks("PROSPECCAO_SHOTS", page);
const detail = () => page().locator("[data-lead-detail]");
const shown_id = () => detail().getAttribute("data-lead-detail");
const row = (name) => page().locator("[data-leads] tr[data-lead]").filter({ hasText: name });
const in_crm_line = () => detail().locator("[data-in-crm]");
const lead_named = async (name) => (await invoke(page(), "prospect_leads", { scope: "personal", campaignId: null, status: [] })).find((l) => l.name === name);

before(async () => {
  s = await screen_start("/prospeccao", {
    seed: (ws) => {
      const p = call(ws, "prospect_profile", { scope: "personal" });
      const signals = p.signals.map((x) => (x.id === "site" ? { ...x, on: true, weight: 20 } : { ...x, on: false }));
      call(ws, "prospect_profile_save", {
        profile: { ...p, offer: "Agenda on-line", segments: ["estúdios"], cities: ["Campinas, SP"], signals, sources: ["csv", "manual"], approach: { message: "Oi, {empresa}!" }, step: 6 },
      });
      const id = call(ws, "prospect_campaign_ensure", { scope: "personal", segment: "estúdios", city: "Campinas, SP" });
      call(ws, "prospect_import", {
        scope: "personal",
        campaignId: id,
        source: "manual",
        rows: [
          { name: "Pilates Bem Viver", city: "Campinas", phone: "(19) 3333-1001", site: "https://bemviver.example" },
          { name: "Studio Corpo Leve", city: "Campinas", phone: "(19) 3333-1002" },
          { name: "Yoga Raiz", city: "Campinas", phone: "(19) 3333-1003" },
        ],
      });
    },
  });
});

after(() => screen_stop(s));

describe("sending a lead to the CRM from the Novos list", () => {
  test("the lead stays in the detail with its CRM line while the list no longer shows it", async () => {
    await until(async () => (await row("Studio Corpo Leve").count()) === 1, "the new leads");
    await row("Studio Corpo Leve").click();
    const studio = await lead_named("Studio Corpo Leve");
    await until(async () => (await shown_id()) === String(studio.id), "the chosen lead");
    await detail().getByRole("button", { name: "Enviar ao CRM" }).click();
    await until(async () => (await lead_named("Studio Corpo Leve")).status === "crm", "in the CRM");
    await until(async () => (await row("Studio Corpo Leve").count()) === 0, "out of the Novos list");
    await until(async () => ((await in_crm_line().textContent().catch(() => "")) ?? "").startsWith("Está no CRM, em Identificado."), "the CRM line");
    assert.equal(await shown_id(), String(studio.id));
    assert.equal(await detail().getByRole("button", { name: "Enviar ao CRM" }).count(), 0);
    assert.equal(await detail().getByRole("link", { name: "Abrir o CRM" }).getAttribute("href"), "#/crm");
    assert.equal(await page().locator("[data-leads] tr[aria-selected=true]").count(), 0, "no row marked as chosen");
    await detail().locator("h3").scrollIntoViewIfNeeded();
    await shots("novos-enviado");
  });

  test("by keyboard alone the lead stays too, and the focus moves to Abrir o CRM", async () => {
    // A new filter starts from its first lead again.
    await page().getByRole("group", { name: "Situação" }).getByRole("button", { name: /^Novos/ }).click();
    const first = await lead_named("Pilates Bem Viver");
    await until(async () => (await shown_id()) === String(first.id), "the first new lead");
    const send = detail().getByRole("button", { name: "Enviar ao CRM" });
    await send.focus();
    await page().keyboard.press("Enter");
    await until(async () => (await lead_named("Pilates Bem Viver")).status === "crm", "in the CRM by keyboard");
    await until(async () => (await row("Pilates Bem Viver").count()) === 0, "out of the list");
    await until(async () => (await in_crm_line().count()) === 1, "the CRM line");
    assert.equal(await shown_id(), String(first.id));
    await until(() => detail().getByRole("link", { name: "Abrir o CRM" }).evaluate((a) => a === document.activeElement), "focus on Abrir o CRM");
    await page().keyboard.press("Enter");
    await until(async () => page().url().includes("#/crm"), "the CRM opened");
  });

  test("a lead skipped from Novos stays too, with Voltar para novos, and the keyboard's place stays in its buttons", async () => {
    // A full load: the page reads its token and route only when it loads.
    await page().goto("about:blank");
    await page().goto(s.door.at("/prospeccao"));
    const yoga = await lead_named("Yoga Raiz");
    await until(async () => (await shown_id()) === String(yoga.id), "the last new lead");
    await detail().getByRole("button", { name: "Pular", exact: true }).focus();
    await page().keyboard.press("Enter");
    await until(async () => (await lead_named("Yoga Raiz")).status === "skipped", "skipped");
    await until(async () => (await detail().getByRole("button", { name: "Voltar para novos" }).count()) === 1, "Voltar para novos");
    assert.equal(await shown_id(), String(yoga.id));
    assert.equal(await row("Yoga Raiz").count(), 0);
    await until(() => detail().getByRole("button", { name: "Enviar ao CRM" }).evaluate((b) => b === document.activeElement), "focus on the first button");
  });
});
