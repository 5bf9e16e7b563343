// Browser tests of the Prospecção screen against the real back end in test mode: the frame, the
// five-step profile wizard with its sources (the scraper download and the Apify key against fakes
// over HTTPS, the guide's pages handed to a recording xdg-open), the ICP note and the Campanhas
// grid.
//
//   node --test e2e/leads.test.mjs     (the executable must embed the built page)
//
// With PROSPECCAO_SHOTS=<folder> it also writes screenshots (1440×900, light and dark).
import assert from "node:assert/strict";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { opener_make, prospect_fakes_start } from "./fake_prospect.mjs";
import { call, invoke, invoke_log, screen_checks, screen_start, screen_stop } from "./page.mjs";

let s = {};
let fakes;
let opener;
let notes;
let org;
let sent;
const page = () => s.t.page;
const { until, settled, shots } = screen_checks("PROSPECCAO_SHOTS", page);

const text_of = (locator) => locator.first().textContent({ timeout: 2_000 }).catch(() => null);
const has_text = async (text) => (await page().getByText(text, { exact: true }).count()) > 0;
const step_kicker = () => text_of(page().locator("[data-wizard-step]"));
const tabs = () => page().getByRole("tablist", { name: "Prospecção" });
const error_line = () => text_of(page().locator("[role=alert] span"));
const status_line = () => text_of(page().locator("[role=status] span"));
const button = (name) => page().getByRole("button", { name, exact: true });
/** A button of the wizard, apart from the frame's own (the window's "Fechar"). */
const wizard_button = (name) => page().locator("[data-wizard]").getByRole("button", { name, exact: true });

before(async () => {
  fakes = await prospect_fakes_start();
  opener = opener_make();
  notes = fs.mkdtempSync(path.join(os.tmpdir(), "quorvelle-notas-"));
  s = await screen_start("/prospeccao", {
    testMode: true,
    env: { ...fakes.env, PATH: opener.path },
    seed: (ws) => {
      org = call(ws, "org_save", { id: null, name: "Acme" });
      const id = call(ws, "prospect_campaign_ensure", { scope: "personal", segment: "Bares", city: "Limeira" });
      call(ws, "prospect_import", {
        scope: "personal",
        campaignId: id,
        source: "manual",
        rows: [
          { name: "Bar do Zé", city: "Limeira", phone: "(19) 3451-0001", site: "https://bardoze.com.br", rating: 4.7, reviews: 80 },
          { name: "Boteco Azul", city: "Limeira", phone: "(19) 3451-0002" },
        ],
      });
    },
  });
  sent = invoke_log(page());
});

after(async () => {
  await screen_stop(s);
  await fakes?.stop();
  opener?.remove();
  if (notes) fs.rmSync(notes, { recursive: true, force: true });
});

describe("the Prospecção screen", () => {
  test("a fresh scope opens the wizard at step 1 with its introduction and no tabs", async () => {
    await until(async () => (await step_kicker()) === "Passo 1 de 5", "step 1");
    assert.ok(await has_text("Prospecção · Pessoal"));
    assert.equal(await text_of(page().locator("h1")), "Quem vale a sua próxima ligação");
    assert.equal(await page().locator("h1 em").textContent(), "sua");
    assert.ok(await has_text("Primeiro, conte quem é o seu cliente ideal. São 5 passos curtos; a nota de cada lead sai daqui."));
    assert.equal(await tabs().count(), 0);
    assert.equal(await wizard_button("Fechar").count(), 0);
    assert.ok(await has_text("Ainda sem descrição."));
    // No note button before the first save.
    assert.equal(await button("Salvar como nota no Conhecimento").count(), 0);
    await shots("wizard-step1");
  });

  test("moving on saves the offer with step 2, and the tabs appear", async () => {
    await page().getByLabel("O que você vende e para quem").fill("Site e agenda on-line para academias de bairro.");
    await button("Próximo: segmentos e cidades").click();
    await until(async () => (await step_kicker()) === "Passo 2 de 5", "step 2");
    await until(async () => (await tabs().count()) === 1, "the tabs");
    const p = await invoke(page(), "prospect_profile", { scope: "personal" });
    assert.equal(p.exists, true);
    assert.equal(p.step, 2);
    assert.equal(p.offer, "Site e agenda on-line para academias de bairro.");
    assert.equal(await page().getByRole("tab", { name: "Seu ICP" }).getAttribute("aria-selected"), "true");
    // The side list marks step 1 done.
    assert.equal(await page().getByRole("navigation", { name: "Passos do ICP" }).getByLabel("feito").count(), 1);
  });

  test("a chip equal to another ignoring case is not added; step 3 is saved and kept after leaving", async () => {
    const segment = page().getByLabel("Novo item de Segmentos");
    await segment.fill("academias");
    await segment.press("Enter");
    await segment.fill(" Academias ");
    await button("Adicionar em Segmentos").click();
    const city = page().getByLabel("Novo item de Cidades");
    await city.fill("Americana, SP");
    await city.press("Enter");
    await until(async () => (await page().locator("[data-chips=Cidades] [data-chip]").count()) === 1, "the city chip");
    assert.deepEqual(await page().locator("[data-chips=Segmentos] [data-chip]").allTextContents(), ["academias"]);
    // The wizard's own tab leaves the open wizard and its unsaved chips alone.
    await page().getByRole("tab", { name: "Seu ICP" }).click();
    assert.equal(await page().locator("[data-chips=Cidades] [data-chip]").count(), 1);
    await button("Próximo: sinais e pesos").click();
    await until(async () => (await step_kicker()) === "Passo 3 de 5", "step 3");
    const p = await invoke(page(), "prospect_profile", { scope: "personal" });
    assert.deepEqual([p.segments, p.cities, p.step], [["academias"], ["Americana, SP"], 3]);

    await page().getByRole("tab", { name: "Campanhas" }).click();
    await until(async () => (await page().locator("[data-wizard]").count()) === 0, "the wizard closed");
    await page().getByRole("tab", { name: "Seu ICP" }).click();
    await until(async () => (await step_kicker()) === "Passo 3 de 5", "step 3 again");
  });

  test("the weight line follows the switches", async () => {
    const line = () => text_of(page().locator("[data-weight-line]"));
    assert.equal(await line(), "Soma dos pesos: 100");
    await page().getByRole("switch", { name: "Tem e-mail" }).click();
    await until(
      async () => (await line()) === "Soma dos pesos: 110 · tudo bem: a nota usa a proporção de cada peso no total, então ela sempre vai até 100.",
      "110",
    );
    await shots("wizard-step3");
    for (const name of ["Tem site próprio", "Avaliação mínima no Google", "Mais avaliações que", "Tem Instagram", "No bairro-alvo", "Tem e-mail"])
      await page().getByRole("switch", { name }).click();
    await until(async () => (await line()) === "Soma dos pesos: 0 · ligue pelo menos um sinal.", "0");
    assert.equal(await page().locator("[data-signal=rating] span.font-mono").textContent(), "—");
    assert.ok(await page().getByLabel("Valor de Avaliação mínima no Google").isDisabled());
    // Back to the stored signals before moving on.
    await page().getByRole("tab", { name: "Lista" }).click();
    await page().getByRole("tab", { name: "Seu ICP" }).click();
    await until(async () => (await line()) === "Soma dos pesos: 100", "the stored weights");
    await button("Próximo: fontes").click();
    await until(async () => (await step_kicker()) === "Passo 4 de 5", "step 4");
  });

  test("Apify on: the guide is open and the key waits for the box; the guide's buttons open the service's pages", async () => {
    await page().getByRole("switch", { name: "Apify" }).click();
    const guide = page().locator("[data-apify] details");
    await until(async () => (await guide.count()) === 1, "the guide");
    assert.equal(await guide.locator("summary").textContent(), "Como usar o Apify, quanto custa e de quem é a responsabilidade");
    assert.equal(await guide.getAttribute("open"), "");
    const field = page().getByLabel("Chave do Apify");
    assert.equal(await field.getAttribute("placeholder"), "leia o aviso abaixo");
    assert.ok(await button("Guardar").isDisabled());
    assert.ok(await guide.getByText("fica no chaveiro do sistema", { exact: false }).count());

    await guide.getByRole("button", { name: "Criar conta" }).click();
    await guide.getByRole("button", { name: "Ver o gasto" }).click();
    await until(async () => opener.opened().length === 2, "two pages opened");
    assert.deepEqual(opener.opened(), ["https://console.apify.com/sign-up", "https://console.apify.com/billing"]);
    await shots("wizard-step4-apify");

    const box = page().getByLabel("Li e entendi", { exact: false });
    const accepted = () => page().evaluate(() => localStorage.getItem("quorvelle.apify.accepted"));
    await box.check();
    assert.equal(await accepted(), "1");
    await box.uncheck();
    assert.equal(await accepted(), null);
    await box.check();
    assert.equal(await field.getAttribute("placeholder"), "token do Apify");
    assert.ok(!(await button("Guardar").isDisabled()));
    await field.fill("  tok-123  ");
    await button("Guardar").click();

    await until(async () => (await status_line()) === "Chave do Apify guardada no chaveiro do sistema.", "key stored");
    await until(async () => await has_text("chave guardada"), "chave guardada");
    assert.equal(await invoke(page(), "prospect_apify_status"), true);
    // The reload that finds the key reads the month's usage with it.
    await until(async () => fakes.apify.requests.some((r) => r.path === "/v2/users/me/limits" && r.authorization === "Bearer tok-123"), "the usage read");
    assert.ok(!(await status_line())?.includes("tok-123"));
    await button("tirar").click();
    await until(async () => (await status_line()) === "Chave do Apify removida.", "key removed");
    assert.equal(await invoke(page(), "prospect_apify_status"), false);
  });

  test("Google Maps on: the scraper is downloaded from the fake release, beside the file picker", async () => {
    await page().getByRole("switch", { name: "Google Maps" }).click();
    await until(async () => (await page().locator("[data-gmaps-note]").count()) === 1, "the scraper note");
    // No path is set yet: the picker offers a file one has (its road: leads_scraper.test.mjs).
    assert.equal(await button("já tenho o arquivo").count(), 1);
    assert.equal(await button("escolher de novo").count(), 0);
    await button("Baixar e instalar (61 MB)").click();
    await until(async () => (await status_line()) === "Google Maps pronto: baixado e conferido (v1.18.1).", "downloaded");
    await until(async () => await has_text("pronto (v1.18.1)"), "pronto");
    assert.equal(fakes.release.requests, 1);
    await shots("wizard-step4-gmaps");
    await button("Próximo: abordagem").click();
    await until(async () => (await step_kicker()) === "Passo 5 de 5", "step 5");
    const p = await invoke(page(), "prospect_profile", { scope: "personal" });
    assert.deepEqual([p.sources, p.step], [["gmaps", "csv", "manual", "apify"], 5]);
  });

  test("Concluir finishes the wizard and shows Lista; Seu ICP then opens at step 1", async () => {
    assert.equal(await page().getByLabel("Canal").inputValue(), "whatsapp");
    assert.equal(await page().getByLabel("Follow-up a cada (dias)").inputValue(), "3");
    await page().getByLabel("Primeira mensagem (use {empresa} e {cidade})").fill("Oi, {empresa}!");
    await shots("wizard-step5");
    await button("Concluir").click();
    await until(async () => (await page().locator("[data-search-form]").count()) === 1, "the Lista tab");
    assert.equal(await page().getByRole("tab", { name: "Lista" }).getAttribute("aria-selected"), "true");
    const p = await invoke(page(), "prospect_profile", { scope: "personal" });
    assert.equal(p.step, 6);
    assert.equal(p.approach.message, "Oi, {empresa}!");
    await page().getByRole("tab", { name: "Seu ICP" }).click();
    await until(async () => (await step_kicker()) === "Passo 1 de 5", "step 1 after finishing");
    await wizard_button("Fechar").click();
    await until(async () => (await page().locator("[data-search-form]").count()) === 1, "closed to Lista");
  });

  test("the ICP note: without a notes folder its error, with one the note's path and an index pass", async () => {
    await page().getByRole("tab", { name: "Seu ICP" }).click();
    await button("Salvar como nota no Conhecimento").click();
    await until(async () => (await error_line()) === "Nenhuma base de conhecimento conectada", "no notes folder");
    await page().locator("[role=alert]").getByRole("button", { name: "OK" }).click();
    await until(async () => (await page().locator("[role=alert]").count()) === 0, "dismissed");

    await invoke(page(), "setting_set", { key: "vault.path", value: notes });
    const before_index = sent.filter((e) => e.cmd === "brain_index").length;
    await button("Salvar como nota no Conhecimento").click();
    await until(async () => (await status_line()) === "ICP salvo no Conhecimento em prospeccao/icp.md", "note saved");
    assert.ok(fs.readFileSync(path.join(notes, "prospeccao/icp.md"), "utf8").startsWith("# ICP · Pessoal"));
    await until(async () => sent.filter((e) => e.cmd === "brain_index").length > before_index, "an index pass");
  });

  test("Campanhas: the grid of the profile's lists and the campaigns, the campaign panel and the sources", async () => {
    await page().getByRole("tab", { name: "Campanhas" }).click();
    const grid = page().locator("[data-grid]");
    await until(async () => (await grid.count()) === 1, "the grid");
    assert.deepEqual(await grid.locator("thead th[scope=col]").allTextContents(), ["Americana, SP", "Limeira"]);
    assert.deepEqual(await grid.locator("tbody th[scope=row]").allTextContents(), ["academias", "Bares"]);
    assert.equal(await grid.getByText("+ buscar", { exact: true }).count(), 3);
    const cell = grid.locator('[data-cell="Bares × Limeira"]');
    const campaign = (await invoke(page(), "prospect_campaigns", { scope: "personal" }))[0];
    assert.equal(await cell.locator("span").first().textContent(), String(campaign.avg ?? 0));
    assert.equal(await cell.locator("span").nth(1).textContent(), "2 leads · 0 no CRM");
    const panel = page().locator("[data-campaign-panel]");
    assert.equal(await panel.locator("h3").textContent(), "Bares em Limeira");
    for (const label of ["Encontrados", "Nota B ou A", "Enviados ao CRM", "Avançaram no funil"]) assert.equal(await panel.locator(`[data-bar="${label}"]`).count(), 1);
    assert.equal(await text_of(page().locator('[data-source-state="apify"] span').nth(1)), "precisa da sua chave");
    await shots("campanhas");

    await cell.dblclick();
    await until(async () => (await page().locator("[data-search-form]").count()) === 1, "the list of the campaign");

    await page().getByRole("tab", { name: "Campanhas" }).click();
    await grid.locator('[data-cell="academias × Americana, SP"]').click();
    await until(async () => (await page().locator("[data-search-form]").count()) === 1, "the search form");
    const form = page().locator("[data-search-form]");
    assert.equal(await form.getByLabel("Segmento").inputValue(), "academias");
    assert.equal(await form.getByLabel("Cidade").inputValue(), "Americana, SP");
    // The scraper downloaded above is ready, so the search takes it.
    assert.equal((await invoke(page(), "prospect_gmaps_status", { scope: "personal" })).ready, true);
    assert.equal(await form.getByLabel("Fonte").inputValue(), "gmaps");
    // Apify is offered only with a key.
    assert.equal(await form.getByLabel("Fonte").locator("option[value=apify]").count(), 0);
    await shots("lista");
  });

  test("another scope: its own wizard, a grid place without cities, and the scope kept over a reload", async () => {
    await invoke(page(), "prospect_profile_save", {
      profile: { scope: `org:${org}`, offer: "Consultoria", segments: ["clínicas"], cities: [], signals: [], sources: ["csv"], approach: {}, step: 6 },
    });
    await page().getByRole("tab", { name: "Acme" }).click();
    await until(async () => await has_text("Prospecção · Acme"), "the kicker of Acme");
    await page().getByRole("tab", { name: "Campanhas" }).click();
    await until(
      async () =>
        (await text_of(page().locator("[data-grid-empty]"))) ===
        'Adicione segmentos e cidades em "Seu ICP" para montar a grade. Cada quadrado vira uma campanha: um segmento numa cidade.',
      "the empty grid",
    );
    assert.ok(await has_text("Nenhuma campanha ainda."));
    await shots("campanhas-empty");
    await page().reload();
    await until(async () => await has_text("Prospecção · Acme"), "Acme after a reload");

    await page().evaluate(() => localStorage.setItem("quorvelle.prospect.scope", "org:999"));
    await page().reload();
    await until(async () => await has_text("Prospecção · Pessoal"), "Pessoal for a scope that is gone");
  });
});
