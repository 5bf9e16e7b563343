// Browser tests of the Prospecção screen's Lista and Triagem tabs against the real back end in
// test mode: spreadsheets given to the file input, a manual lead, the look-alike choice, the
// enrichment of a fake lead site, the message box with the fake external AI and a recording
// xdg-open, triage by keys, the hand-over to the CRM and the box in the CRM panel, a map search
// with the fake scraper behind the digest seam, and the Apify search and usage against its fake.
//
//   node --test e2e/leads_lista.test.mjs     (the executable must embed the built page)
//
// With PROSPECCAO_SHOTS=<folder> it also writes screenshots (1440×900, light and dark).
import assert from "node:assert/strict";
import crypto from "node:crypto";
import fs from "node:fs";
import http from "node:http";
import os from "node:os";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { listen, provider_start } from "./fake_ai.mjs";
import { opener_make, prospect_fakes_start } from "./fake_prospect.mjs";
import { call, invoke, invoke_log, root, screen_checks, screen_start, screen_stop } from "./page.mjs";

let s = {};
let fakes;
let opener;
let provider;
let site;
let site_server;
let scraper_dir;
let sent;
const page = () => s.t.page;
const { until, shots } = screen_checks("PROSPECCAO_SHOTS", page);

const text_of = (locator) => locator.first().textContent({ timeout: 2_000 }).catch(() => null);
const error_line = () => text_of(page().locator("main [role=alert] span, [role=alert] span").filter({ hasText: /./ }));
const status_line = () => text_of(page().locator("[role=status] span"));
const button = (name) => page().getByRole("button", { name, exact: true });
const form = () => page().locator("[data-search-form]");
const detail = () => page().locator("[data-lead-detail]");
const box = () => page().locator("[data-outreach]").first();
const sent_of = (cmd) => sent.filter((e) => e.cmd === cmd);
const leads = () => invoke(page(), "prospect_leads", { scope: "personal", campaignId: null, status: [] });
const lead_named = async (name) => (await leads()).filter((l) => l.name === name).sort((a, b) => a.id - b.id);

/** A file given to the page's spreadsheet input. */
const give_file = (name, bytes) => form().locator("input[type=file]").setInputFiles({ name, mimeType: "text/csv", buffer: Buffer.from(bytes) });

const PAGE = `<html><body><a href="https://www.instagram.com/academiafit/">insta</a> contato@fit.com.br
<a href="https://wa.me/5519999990000">WhatsApp</a></body></html>`;

before(async () => {
  fakes = await prospect_fakes_start();
  opener = opener_make();
  provider = await provider_start();
  site = { requests: 0 };
  site_server = http.createServer((req, res) => {
    site.requests++;
    res.writeHead(200, { "Content-Type": "text/html; charset=utf-8" });
    res.end(PAGE);
  });
  site.port = await listen(site_server, "127.0.0.1");

  // The fake scraper in a folder of its own, accepted by the digest seam.
  scraper_dir = fs.mkdtempSync(path.join(os.tmpdir(), "quorvelle-scraper-"));
  const scraper = path.join(scraper_dir, "google-maps-scraper");
  fs.copyFileSync(path.join(root, "tests/fakes/fake-gmaps-scraper"), scraper);
  fs.chmodSync(scraper, 0o755);
  fs.writeFileSync(path.join(scraper_dir, "mode"), "ok");
  fs.writeFileSync(
    path.join(scraper_dir, "fixture.csv"),
    'title,category,address,website,phone,review_count,review_rating,emails,link,complete_address\n"Padaria Sol",Padaria,"Rua C, 3 - Centro, Limeira - SP",,(19) 3444-0001,20,4.2,,https://maps/9,\n',
  );
  site.scraper = scraper;
  // One trusted file for both HTTPS fakes (Apify and the AI provider), each with its own certificate.
  const trusted = path.join(scraper_dir, "trusted.pem");
  fs.writeFileSync(trusted, fs.readFileSync(fakes.ca, "utf8") + fs.readFileSync(provider.ca, "utf8"));
  const digest = crypto.createHash("sha256").update(fs.readFileSync(scraper)).digest("hex");

  s = await screen_start("/prospeccao", {
    testMode: true,
    env: {
      ...fakes.env,
      QUORVELLE_TEST_GMAPS_SHA256: digest,
      // The scraper runs from the descriptor it was checked through, so its $0 names no folder.
      FAKE_GMAPS_DIR: scraper_dir,
      QUORVELLE_TEST_SITE_HOSTS: JSON.stringify({ "fit.com.br": "127.0.0.1" }),
      QUORVELLE_TEST_EXTERNAL_BASE: provider.base,
      QUORVELLE_TEST_EXTERNAL_CA_FILE: trusted,
      PATH: opener.path,
    },
    seed: (ws) => {
      const p = call(ws, "prospect_profile", { scope: "personal" });
      const signals = p.signals.map((x) =>
        x.id === "site" ? { ...x, on: true, weight: 20 } : x.id === "rating" ? { ...x, on: true, weight: 15, value: "4.5" } : x.id === "employees" ? { ...x, on: true, weight: 25, value: "5" } : x.id === "reviews" ? { ...x, on: true, weight: 40, value: "5" } : { ...x, on: false },
      );
      call(ws, "prospect_profile_save", {
        profile: { ...p, offer: "Agenda on-line", segments: ["academias"], cities: ["Americana, SP"], signals, sources: ["csv", "manual", "gmaps", "apify"], approach: { message: "Oi, {empresa}!" }, step: 6 },
      });
      const id = call(ws, "prospect_campaign_ensure", { scope: "personal", segment: "academias", city: "Americana, SP" });
      call(ws, "prospect_import", {
        scope: "personal",
        campaignId: id,
        source: "manual",
        rows: [{ name: "Academia Fit", city: "Americana", phone: "(19) 3333-0001", site: `http://fit.com.br:${site.port}/`, rating: 4, reviews: 10 }],
      });
      call(ws, "prospect_import", {
        scope: "personal",
        campaignId: id,
        source: "manual",
        rows: [
          { name: "Academia Fit", city: "Americana", phone: "(19) 3333-0002" },
          { name: "academia fit", city: "Americana", phone: "(19) 3333-0003" },
        ],
      });
    },
  });
  // The page's own commands with their arguments (the test's invoke calls pass here too).
  sent = invoke_log(page());
});

after(async () => {
  await screen_stop(s);
  await fakes?.stop();
  await provider?.stop();
  await new Promise((r) => (site_server ? site_server.close(r) : r()));
  opener?.remove();
  if (scraper_dir) fs.rmSync(scraper_dir, { recursive: true, force: true });
});

describe("the Lista and Triagem tabs", () => {
  test("the lead table and a look-alike's detail: the score's reasons, Seguir separado and Juntar os dois", async () => {
    await until(async () => (await page().locator("[data-leads] tbody tr").count()) === 3, "three leads");
    assert.equal(await form().getByLabel("Segmento").inputValue(), "academias");
    const [first, ...alikes] = (await leads()).sort((a, b) => a.id - b.id);
    assert.equal(alikes.filter((l) => l.dupOf === first.id).length, 2);
    assert.equal(await page().locator(`[data-lead="${alikes[0].id}"] td`).first().locator("span").nth(1).textContent(), "parece repetido");

    await page().locator(`[data-lead="${first.id}"]`).click();
    await until(async () => (await detail().getAttribute("data-lead-detail")) === String(first.id), "the first lead's detail");
    assert.deepEqual(await detail().locator("[data-criterion] span.font-mono").allTextContents(), ["+20", "0 de 15", "+40", "sem dado"]);
    assert.equal(
      await text_of(detail().locator("p", { hasText: "Base legal" })),
      "Base legal: legítimo interesse (dado público de empresa, para oferta B2B). Dá para apagar a qualquer momento.",
    );
    assert.equal(await text_of(detail().locator("[data-contacts] p").first()), "(19) 3333-0001");
    await shots("lista-detalhe");

    await page().locator(`[data-lead="${alikes[0].id}"]`).click();
    await until(
      async () => (await text_of(detail().locator("[data-lookalike] p"))) === "Parece o mesmo que Academia Fit, que já está na lista (mesmo nome na mesma cidade).",
      "the look-alike line",
    );
    await detail().getByRole("button", { name: "Seguir separado" }).click();
    await until(async () => (await leads()).find((l) => l.id === alikes[0].id).dupOf === null, "the mark removed");
    await until(async () => (await detail().locator("[data-lookalike]").count()) === 0, "no look-alike line");

    await page().locator(`[data-lead="${alikes[1].id}"]`).click();
    await until(async () => (await detail().locator("[data-lookalike]").count()) === 1, "the other look-alike");
    await detail().getByRole("button", { name: "Juntar os dois" }).click();
    await until(async () => (await leads()).length === 2, "merged");
    await until(async () => (await detail().getAttribute("data-lead-detail")) === String(first.id), "the kept lead selected");
    assert.deepEqual(sent_of("prospect_merge").at(-1).args, { keep: first.id, drop: alikes[1].id });
  });

  test("spreadsheets: the recognised columns and numbers, a Windows-1252 header, and a file without a name column", async () => {
    await form().getByLabel("Fonte").selectOption("csv");
    await give_file("leads.csv", "Razão Social;Município;Telefone\nStudio Um;Americana;(19) 3000-0001\nStudio Dois;;(19) 3000-0002\n");
    await until(async () => (await status_line()) === "Planilha (3 colunas reconhecidas): 2 novo(s).", "the import message");
    const ensure = sent_of("prospect_campaign_ensure").at(-1);
    assert.deepEqual(ensure.args, { scope: "personal", segment: "academias", city: "Americana, SP" });
    const imp = sent_of("prospect_import").at(-1).args;
    assert.equal(imp.source, "csv");
    assert.equal(imp.rows[1].city, "Americana");
    assert.equal(typeof imp.campaignId, "number");
    await until(async () => (await page().getByLabel("Campanha").inputValue()) === String(imp.campaignId), "filtered by the campaign");

    await give_file("numeros.csv", "Nome,Nota Google,Funcionários,Avaliações,Responsável\nStudio Três,\"4,7\",\"12,5\",1.234,Ana\n");
    await until(
      async () => (await status_line())?.startsWith('Planilha (4 colunas reconhecidas; ignorada: "Responsável"): 1 novo(s)'),
      "the numbers file, naming the column left out",
    );
    const [three] = await lead_named("Studio Três");
    assert.deepEqual([three.rating, three.employees, three.reviews], [4.7, 13, 1234]);

    await give_file("latin.csv", Buffer.concat([Buffer.from("Nome;Endere"), Buffer.from([0xe7]), Buffer.from("o\nStudio Quatro;Rua X, 9\n")]));
    await until(async () => (await status_line()) === "Planilha (2 colunas reconhecidas): 1 novo(s).", "the Windows-1252 file");
    assert.equal((await lead_named("Studio Quatro"))[0].address, "Rua X, 9");

    const imports = sent_of("prospect_import").length;
    await give_file("sem-nome.csv", "Cidade;Telefone\nLimeira;1\n");
    await until(
      async () => (await error_line()) === 'Não achei a coluna do nome da empresa. A planilha precisa de um cabeçalho com "Nome", "Empresa" ou "title".',
      "the missing name",
    );
    assert.equal(sent_of("prospect_import").length, imports);
  });

  test("a manual lead with the phone of another adds nothing and says so", async () => {
    const before_count = (await leads()).length;
    await form().getByLabel("Fonte").selectOption("manual");
    await form().getByRole("button", { name: "Adicionar lead" }).click();
    const f = page().locator("[data-lead-form]");
    assert.equal(await f.getByLabel("Cidade").inputValue(), "Americana");
    assert.ok(await f.getByRole("button", { name: "Salvar" }).isDisabled());
    await f.getByLabel("Nome da empresa").fill("Outro Nome");
    await f.getByLabel("Telefone").fill("19 3333-0001");
    await f.getByLabel("Nota (0 a 5)").fill("abc");
    await shots("lista-form");
    await f.getByRole("button", { name: "Salvar" }).click();
    await until(async () => (await error_line()) === "Esse lead já estava na lista (mesmo telefone ou mesmo nome na cidade).", "the duplicate");
    assert.equal((await leads()).length, before_count);
    assert.equal(sent_of("prospect_import").at(-1).args.rows[0].rating, null);
    assert.equal(await page().locator("[data-lead-form]").count(), 0);
  });

  test("Editar dados saves the edited lead; Apagar asks first and deletes", async () => {
    const [four] = await lead_named("Studio Quatro");
    await page().locator(`[data-lead="${four.id}"]`).click();
    await until(async () => (await detail().getAttribute("data-lead-detail")) === String(four.id), "the lead");
    await detail().getByRole("button", { name: "Editar dados" }).click();
    const f = page().locator("[data-lead-form]");
    assert.equal(await f.getByLabel("Nome da empresa").inputValue(), "Studio Quatro");
    await f.getByLabel("Bairro").fill("Centro");
    await f.getByLabel("Funcionários").fill("7,6");
    await f.getByRole("button", { name: "Salvar" }).click();
    await until(async () => (await lead_named("Studio Quatro"))[0]?.district === "Centro", "edited");
    assert.deepEqual(sent_of("prospect_lead_update").at(-1).args.lead.employees, 8);
    assert.equal((await lead_named("Studio Quatro"))[0].address, "Rua X, 9");

    await page().locator(`[data-lead="${four.id}"]`).click();
    await detail().getByRole("button", { name: "Apagar (pedido de exclusão)" }).click();
    await until(async () => (await text_of(detail().locator("[data-delete-ask]"))).startsWith("Apagar de vez?"), "the question");
    await detail().getByRole("button", { name: "Cancelar" }).click();
    assert.equal((await lead_named("Studio Quatro")).length, 1);
    await detail().getByRole("button", { name: "Apagar (pedido de exclusão)" }).click();
    await detail().getByRole("button", { name: "Apagar", exact: true }).click();
    await until(async () => (await lead_named("Studio Quatro")).length === 0, "deleted");
    await until(async () => (await page().locator(`[data-lead="${four.id}"]`).count()) === 0, "gone from the table");
  });

  test("the message box without AI, enrichment of a fake site, and the box preparing again with the number found", async () => {
    const [fit] = await lead_named("Academia Fit");
    await page().locator(`[data-lead="${fit.id}"]`).click();
    await detail().locator("summary", { hasText: "Mensagem de abordagem" }).click();
    await until(async () => (await box().locator("textarea").count()) === 1, "the box");
    assert.equal(await box().locator("textarea").inputValue(), "Oi, Academia Fit!");
    assert.equal(await box().getByLabel("WhatsApp").inputValue(), "(19) 3333-0001");
    const prepared = await invoke(page(), "outreach_prepare", { leadId: fit.id, companyId: null });
    assert.equal(prepared.provider, null);
    assert.ok(await box().getByText(`Para personalizar com IA: ${prepared.providerError}`, { exact: true }).count());
    assert.ok(await box().getByText("Quem escreve é o bot de Vendas, ainda sem modelos seus.", { exact: false }).count());
    assert.equal(await box().getByRole("link", { name: "Colar modelos" }).getAttribute("href"), "#/bots");
    assert.ok(await box().getByRole("button", { name: "Personalizar com IA" }).isDisabled());

    await detail().getByRole("button", { name: "Achar Instagram, e-mail e WhatsApp no site" }).click();
    await until(async () => (await status_line()) === "Sites visitados: 1. Instagram achado em 1, e-mail em 1, WhatsApp em 1.", "the enrichment message");
    assert.equal(site.requests, 1);
    const [found] = await lead_named("Academia Fit");
    assert.notEqual(found.whatsapp, "");
    await until(async () => (await box().getByLabel("WhatsApp").inputValue().catch(() => "")) === found.whatsapp, "the number found");
    assert.ok(await detail().getByText("O WhatsApp do site é diferente do telefone da fonte.", { exact: false }).count());
    assert.equal(await text_of(detail().getByRole("button", { name: /^Instagram: / })), "Instagram: @academiafit");
    await detail().getByRole("button", { name: "Instagram: @academiafit" }).click();
    await until(async () => opener.opened().some((u) => /^https:\/\/www\.instagram\.com\/academiafit\/?$/.test(u)), "the Instagram page opened");
    await shots("lista-mensagem");
  });

  test("with an external provider the box asks first, sends with consent, and opens WhatsApp for a lead without company", async () => {
    await invoke(page(), "setting_set", { key: "ai.mode", value: "external" });
    await invoke(page(), "setting_set", { key: "ai.provider", value: "groq" });
    await invoke(page(), "ai_key_set", { provider: "groq", key: "gsk-teste-123" });
    for (const b of await invoke(page(), "bots_list"))
      if (b.key === "ven") await invoke(page(), "bot_save", { id: b.id, name: b.name, role: b.role, instructions: b.instructions, perms: { ...b.perms, external: true } });
    // Another lead and back: the box prepares afresh.
    const [fit] = await lead_named("Academia Fit");
    const [one] = await lead_named("Studio Um");
    await page().locator(`[data-lead="${one.id}"]`).click();
    await page().locator(`[data-lead="${fit.id}"]`).click();
    await detail().locator("summary", { hasText: "Mensagem de abordagem" }).click();
    const ai = box().getByRole("button", { name: "Personalizar com IA" });
    await until(async () => (await ai.count()) === 1 && !(await ai.isDisabled()), "the AI button");
    await box().locator("textarea").fill("texto editado");
    await ai.click();
    await until(async () => (await box().locator("[data-consent]").count()) === 1, "the consent panel");
    assert.equal(await text_of(box().locator("[data-consent] strong")), "Isto vai sair do seu computador");
    assert.ok((await text_of(box().locator("[data-consent] p"))).startsWith("Para Groq: o seu modelo, o que você vende e "));
    assert.equal(sent_of("outreach_generate").length, 0);
    provider.reply("Oi, Academia Fit! Mensagem da IA.");
    await box().getByRole("button", { name: "Enviar" }).click();
    await until(async () => (await box().locator("textarea").inputValue()) === "Oi, Academia Fit! Mensagem da IA.", "the AI's text");
    const gen = sent_of("outreach_generate").at(-1).args;
    assert.deepEqual([gen.consent, gen.template, gen.leadId], [true, "Oi, Academia Fit!", fit.id]);
    const model = (await invoke(page(), "outreach_prepare", { leadId: fit.id, companyId: null })).provider.model;
    assert.equal(await text_of(box().locator("[data-outreach-status]")), `Personalizada por Groq (${model}). Revise antes de enviar.`);

    await box().getByRole("button", { name: "Abrir no WhatsApp" }).click();
    await until(async () => (await text_of(box().locator("[data-outreach-status]"))) === "WhatsApp aberto com a mensagem. Revise e aperte enviar lá.", "WhatsApp opened");
    const wa = sent_of("outreach_whatsapp").at(-1).args;
    assert.deepEqual([wa.phone, wa.companyId, wa.opportunityId], [fit.whatsapp, null, null]);
    await until(async () => opener.opened().some((u) => u.includes("5519999990000")), "the link handed over");
  });

  test("Triagem: P skips the first lead, not while typing; the queue ends in Nada para triar", async () => {
    await page().getByRole("tab", { name: /^Triagem/ }).click();
    const shown = () => page().locator("[data-triage-lead]").getAttribute("data-triage-lead", { timeout: 2_000 }).catch(() => null);
    await until(async () => (await shown()) !== null, "the first lead");
    const queue = (await leads()).filter((l) => l.status === "new").sort((a, b) => b.score - a.score);
    assert.equal(await shown(), String(queue[0].id));
    await until(async () => (await page().locator("[data-triage] [data-outreach] textarea").count()) === 1, "the box");
    await shots("triagem");

    const box = page().locator("[data-triage] [data-outreach] textarea");
    const typed_before = await box.inputValue();
    await box.focus();
    await page().keyboard.press("p");
    // The key reached the box, so the page has handled it: no decision went out.
    await until(async () => (await box.inputValue()).length === typed_before.length + 1, "the p typed into the box");
    await page().evaluate(() => new Promise((done) => requestAnimationFrame(() => done())));
    assert.equal(sent_of("prospect_decide").length, 0);
    assert.equal(await shown(), String(queue[0].id));

    await page().locator("[data-triage] h2").click();
    await page().keyboard.press("p");
    await until(async () => (await shown()) === String(queue[1].id), "the next lead");
    assert.deepEqual(sent_of("prospect_decide").at(-1).args, { id: queue[0].id, status: "skipped" });
    const decided = sent_of("prospect_decide").length;
    await page().keyboard.press("Control+x");
    // A frame drawn after the key: its handlers have run and what they changed is on screen.
    await page().evaluate(() => new Promise((done) => requestAnimationFrame(() => done())));
    assert.equal(sent_of("prospect_decide").length, decided);
    assert.equal(await shown(), String(queue[1].id));

    for (const l of queue.slice(1)) await invoke(page(), "prospect_decide", { id: l.id, status: "skipped" });
    await page().reload();
    await page().getByRole("tab", { name: /^Triagem/ }).click();
    await until(async () => (await text_of(page().locator("[data-triage-empty] p").first())) === "Nada para triar", "the empty queue");
    assert.equal(await text_of(page().locator("[data-triage-empty] p").nth(1)), "Todos os leads desta lista já foram decididos. 0 foram para o CRM.");
    for (const l of queue) await invoke(page(), "prospect_decide", { id: l.id, status: "new" });
  });

  test("Enviar ao CRM, and the box of that opportunity in the CRM panel sends its company and opportunity", async () => {
    await page().reload();
    await page().getByRole("tab", { name: "Lista" }).click();
    const [fit] = await lead_named("Academia Fit");
    await page().locator(`[data-lead="${fit.id}"]`).click();
    await until(async () => (await detail().getAttribute("data-lead-detail")) === String(fit.id), "the lead");
    await detail().getByRole("button", { name: "Enviar ao CRM" }).click();
    await until(async () => (await lead_named("Academia Fit"))[0].status === "crm", "in the CRM");
    await page().getByRole("group", { name: "Situação" }).getByRole("button", { name: /^No CRM/ }).click();
    await until(async () => (await text_of(detail().locator("[data-in-crm]")))?.startsWith("Está no CRM, em Identificado."), "the CRM line");
    assert.equal(await detail().getByRole("link", { name: "Abrir o CRM" }).getAttribute("href"), "#/crm");
    assert.deepEqual(sent_of("prospect_to_crm").at(-1).args.segment, "academias");

    await detail().getByRole("link", { name: "Abrir o CRM" }).click();
    const card = page().getByLabel(/^Academia Fit: /);
    await until(async () => (await card.count()) > 0, "the opportunity card");
    await card.first().getByRole("button").first().click();
    const panel = page().getByRole("complementary", { name: "Oportunidade" });
    await until(() => panel.isVisible(), "the panel");
    await panel.locator("summary", { hasText: "Mensagem de prospecção (IA e WhatsApp)" }).click();
    const crm_box = panel.locator("[data-outreach]");
    await until(async () => (await crm_box.locator("textarea").count()) === 1, "the box in the panel");
    await shots("crm-mensagem");
    await crm_box.getByRole("button", { name: "Abrir no WhatsApp" }).click();
    await until(
      async () =>
        (await text_of(crm_box.locator("[data-outreach-status]"))) === "WhatsApp aberto com a mensagem. Revise e aperte enviar lá. Ficou registrado no histórico da empresa.",
      "sent from the CRM",
    );
    const wa = sent_of("outreach_whatsapp").at(-1).args;
    const [lead] = await lead_named("Academia Fit");
    assert.equal(wa.companyId, lead.companyId);
    assert.equal(typeof wa.opportunityId, "number");
  });

  test("a map search with the fake scraper imports and filters by its campaign; the button then waits", async () => {
    await invoke(page(), "prospect_gmaps_set", { path: site.scraper });
    await page().goto(s.door.at("/prospeccao"));
    await until(async () => (await form().count()) === 1, "the Lista tab");
    await form().getByLabel("Segmento").fill("padarias");
    await form().getByLabel("Cidade").fill("Limeira");
    await form().getByLabel("Fonte").selectOption("gmaps");
    await form().getByRole("button", { name: "Buscar", exact: true }).click();
    await until(async () => (await status_line()) === "Google Maps: 1 novo(s).", "the map search");
    const campaign = (await invoke(page(), "prospect_campaigns", { scope: "personal" })).find((c) => c.segment === "padarias");
    await until(async () => (await page().getByLabel("Campanha").inputValue()) === String(campaign.id), "filtered by the campaign");
    assert.deepEqual(sent_of("prospect_gmaps_search").at(-1).args, { scope: "personal", segment: "padarias", city: "Limeira", depth: 5 });
    const main = form().getByRole("button", { name: /^Espere \d+ s$/ });
    await until(async () => (await main.count()) === 1 && (await main.isDisabled()), "the wait");
  });

  test("Apify: the usage panel, a search, and the limit reached", async () => {
    fakes.apify.places = [{ title: "Academia Zen", city: "Americana", phone: "(19) 3777-0001", categoryName: "Academia" }];
    await invoke(page(), "prospect_apify_key", { key: "tok-abc" });
    await page().reload();
    await until(async () => (await form().getByLabel("Fonte").locator("option[value=apify]").count()) === 1, "the Apify choice");
    await form().getByLabel("Segmento").fill("academias");
    await form().getByLabel("Cidade").fill("Americana, SP");
    await form().getByLabel("Fonte").selectOption("apify");
    await until(async () => (await text_of(page().locator("[data-usage-line]"))) === "Apify este mês: US$ 1,20 de US$ 5,00 · renova em 01/02", "the usage");
    await form().getByRole("button", { name: "Buscar no Apify" }).click();
    await until(async () => (await status_line())?.startsWith("Apify: "), "the Apify search");
    assert.deepEqual(sent_of("prospect_apify_search").at(-1).args, { scope: "personal", segment: "academias", city: "Americana, SP", limit: 40 });
    await shots("lista-apify");

    fakes.apify.usage.used = 4.76;
    await form().getByLabel("Fonte").selectOption("csv");
    await form().getByLabel("Fonte").selectOption("apify");
    await until(async () => (await text_of(page().locator("[data-usage-line]"))) === "Apify este mês: US$ 4,76 de US$ 5,00 · renova em 01/02", "the usage again");
    const blocked = form().getByRole("button", { name: "Limite do Apify atingido" });
    await until(async () => (await blocked.count()) === 1 && (await blocked.isDisabled()), "the limit");
  });
});
