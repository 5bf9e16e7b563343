// Browser tests of the Campanhas screen's links and journey views and of the touch dialog, against
// the real back end: building, saving and copying tracked addresses, their QR codes as a PNG on the
// clipboard, the saved links' figures, the won clients' journeys, the companies without origin and
// recording a touch by hand or from a pasted address.
//
//   node --test e2e/campanhas_links.test.mjs     (the executable must embed the built page)
//
// With CAMPANHAS_SHOTS=<folder> it also writes screenshots (1440×900, light and dark).
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { call, day_shift, invoke as invoke_in, screen_checks, screen_start, screen_stop } from "./page.mjs";

let browser;
let ws;
let door;
let t;
const ids = {};
const today = day_shift(0);
const UNKNOWN = 35;

function seed(ws) {
  const campaign = (scope, name, channel, paid) =>
    call(ws, "mkt_campaign_save", { campaign: { id: null, scope, name, slug: "", channel, paid, notes: "", archived: false } });
  const company = (name, source = "", scope = "personal") => call(ws, "crm_company_save", { company: { id: null, scope, name, source } });
  const link = (campaignId, destination, placement, content = "") =>
    call(ws, "mkt_link_save", { link: { id: null, campaignId, destination, placement, content, url: "", createdAt: "" } });
  const touch = (companyId, at, channel, campaignId = null, linkId = null, note = "") =>
    call(ws, "mkt_touch_save", { touch: { id: null, companyId, channel, campaignId, linkId, at, note } });
  const win = (companyId, title, value, created, closed) => {
    const deal = call(ws, "crm_opp_save", { opp: { id: null, companyId, title, value, stage: "proposta", chance: 60 }, today: created });
    call(ws, "crm_opp_win", { id: deal, today: closed, income: null });
  };

  ids.verao = campaign("personal", "Verão", "Meta Ads", true);
  ids.feira = campaign("personal", "Feira", "Evento", false);
  ids.bio = link(ids.verao, "https://site.com.br/a", "instagram-bio");
  ids.cartaz = link(ids.feira, "https://site.com.br/feira", "impresso", "cartaz");

  ids.academia = company("Academia Forte", "Site");
  ids.padaria = company("Padaria Sol");
  touch(ids.padaria, day_shift(-20), "Meta Ads", ids.verao, ids.bio, "viu o anúncio");
  touch(ids.padaria, day_shift(-10), "Indicação");
  win(ids.padaria, "Site novo", 250000, day_shift(-15), today);
  call(ws, "crm_interaction_add", { interaction: { id: null, companyId: ids.padaria, opportunityId: null, kind: "reuniao", text: "apresentação", at: day_shift(-5) } });
  call(ws, "crm_interaction_add", { interaction: { id: null, companyId: ids.padaria, opportunityId: null, kind: "ligacao", text: "depois", at: day_shift(1) } });
  ids.cafe = company("Café Aurora");
  touch(ids.cafe, day_shift(-50), "Evento", ids.feira, ids.cartaz);
  win(ids.cafe, "Cardápio", 90000, day_shift(-45), day_shift(-40));
  for (let i = 1; i <= UNKNOWN; i++) company(`Sem Origem ${String(i).padStart(2, "0")}`);

  const org = call(ws, "org_save", { id: null, name: "Agência Norte" });
  ids.org = `org:${org}`;
  campaign(ids.org, "Norte", "Site", false);
  ids.empty = `org:${call(ws, "org_save", { id: null, name: "Vazia" })}`;
}

before(async () => {
  ({ browser, ws, door, t } = await screen_start("/campanhas", { seed }));
  await t.page.context().grantPermissions(["clipboard-read", "clipboard-write"], { origin: new URL(door.url).origin });
});

after(async () => {
  await screen_stop({ t, browser, door, ws });
});

const page = () => t.page;
const invoke = (cmd, args = {}) => invoke_in(t.page, cmd, args);
const { until, settled, shots } = screen_checks("CAMPANHAS_SHOTS", page);
const button = (name) => page().getByRole("button", { name, exact: true });
const tab = (list, name) => page().getByRole("tablist", { name: list }).getByRole("tab", { name, exact: true });
const dialog = () => page().getByRole("dialog", { name: "De onde veio" });
const alert_has = async (text) => (await page().getByRole("alert").filter({ hasText: text }).count()) > 0;
const clipboard_text = () => page().evaluate(() => navigator.clipboard.readText());
const preview = () => page().locator("[data-mkt-preview]");
const link_row = (id) => page().locator(`[data-mkt-link="${id}"]`);
const client_row = (id) => page().locator(`[data-mkt-client="${id}"]`);
const mkt = (scope = "personal") => invoke("mkt_data", { scope });

async function go(view, scope = "personal") {
  await page().goto(door.at("/"));
  await page().evaluate((s) => localStorage.setItem("quorvelle.mkt.scope", s), scope);
  await page().goto(door.at("/campanhas"));
  await page().reload();
  await tab("Visão", view).click();
  await until(async () => (await tab("Visão", view).getAttribute("aria-selected")) === "true", `the ${view} view`);
}

async function go_links(scope = "personal") {
  await go("Links", scope);
  await settled(async () => (await link_row(ids.bio).count()) === 1, "the saved links");
}

describe("links", () => {
  test("the preview joins the parameters to the destination's query and before its fragment", async () => {
    await go_links();
    const dest = page().getByLabel("Página de destino");
    assert.equal(await dest.inputValue(), "https://");
    assert.equal(await page().locator("select").and(page().getByLabel("Campanha")).inputValue(), String(ids.feira));
    assert.equal(await button("Bio do Instagram").getAttribute("aria-pressed"), "true");
    await page().locator("select").and(page().getByLabel("Campanha")).selectOption(String(ids.verao));
    await dest.fill("https://site.com.br/promo?a=1&");
    await button("WhatsApp").click();
    await until(
      async () => (await preview().textContent()) === "https://site.com.br/promo?a=1&utm_source=whatsapp&utm_medium=mensagem&utm_campaign=verao",
      "preview after a query ending in &",
    );
    assert.equal(await button("Bio do Instagram").getAttribute("aria-pressed"), "false");
    await dest.fill("https://site.com.br/#topo");
    await button("Impresso (QR code)").click();
    await page().getByLabel("Variação (opcional)").fill("Vídeo Curto");
    await until(
      async () => (await preview().textContent()) === "https://site.com.br/?utm_source=impresso&utm_medium=qrcode&utm_campaign=verao&utm_content=video-curto#topo",
      "preview with a variation and a fragment",
    );
  });

  test("a refused destination shows the back end's message and keeps the fields", async () => {
    await go_links();
    await page().getByLabel("Página de destino").fill("site.com.br");
    await page().getByLabel("Variação (opcional)").fill("teste");
    await button("Salvar e copiar").click();
    await until(async () => await alert_has("a página de destino precisa ser um endereço completo (https://…)"), "refusal shown");
    assert.equal(await page().getByLabel("Página de destino").inputValue(), "site.com.br");
    assert.equal(await page().getByLabel("Variação (opcional)").inputValue(), "teste");
    assert.equal((await mkt()).links.length, 2);
  });

  test("Salvar e copiar copies the preview, lists the link first and remembers the destination per scope", async () => {
    await go_links();
    await page().locator("select").and(page().getByLabel("Campanha")).selectOption(String(ids.verao));
    await page().getByLabel("Página de destino").fill("  https://site.com.br/promo  ");
    await button("E-mail").click();
    await page().getByLabel("Variação (opcional)").fill("Janeiro");
    const want = "https://site.com.br/promo?utm_source=newsletter&utm_medium=email&utm_campaign=verao&utm_content=janeiro";
    await until(async () => (await preview().textContent()) === want, "preview");
    await button("Salvar e copiar").click();
    await until(async () => (await button("Salvo e copiado").count()) === 1, "saved and copied");
    assert.equal(await clipboard_text(), want);
    assert.equal(await page().getByLabel("Variação (opcional)").inputValue(), "");
    const saved = (await mkt()).links[0];
    assert.equal(saved.url, want);
    ids.janeiro = saved.id;
    await until(async () => (await page().locator("[data-mkt-link]").first().getAttribute("data-mkt-link")) === String(saved.id), "listed first");
    const first = link_row(saved.id);
    assert.match((await first.textContent()) ?? "", /^Verão · janeiroutm_source=newsletter&utm_medium=email&utm_campaign=verao&utm_content=janeiroE-mail/);
    assert.equal(await first.locator("[title]").first().getAttribute("title"), want);
    // Back after 1.8 s.
    await until(async () => (await button("Salvar e copiar").count()) === 1, "the label back");

    await page().reload();
    await tab("Visão", "Links").click();
    await until(async () => (await page().getByLabel("Página de destino").inputValue()) === "https://site.com.br/promo", "destination remembered");
    await page().getByRole("tablist", { name: "Escopo" }).getByRole("tab", { name: "Agência Norte" }).click();
    await until(async () => (await preview().textContent())?.includes("utm_campaign=norte") ?? false, "the other scope's builder");
    assert.equal(await page().getByLabel("Página de destino").inputValue(), "https://");
    assert.equal(await page().getByText("Nenhum link salvo ainda.").count(), 1);
    await page().getByRole("tablist", { name: "Escopo" }).getByRole("tab", { name: "Pessoal" }).click();
    await until(async () => (await page().getByLabel("Página de destino").inputValue()) === "https://site.com.br/promo", "this scope's destination again");
  });

  test("the saved links' figures, copying one and its QR code as a PNG", async () => {
    await go_links();
    const cells = async (id) => (await link_row(id).locator('[role="row"] > [role="cell"]').allTextContents()).map((s) => s.trim());
    const bio = await cells(ids.bio);
    const created = (await mkt()).links.find((l) => l.id === ids.bio).createdAt;
    assert.deepEqual(bio.slice(1, 5), ["Bio do Instagram", `${created.slice(8, 10)}/${created.slice(5, 7)}`, "1", "1"]);
    assert.deepEqual((await cells(ids.cartaz)).slice(3, 5), ["1", "1"]);
    assert.deepEqual((await cells(ids.janeiro)).slice(3, 5), ["0", "0"]);

    const url = (await mkt()).links.find((l) => l.id === ids.bio).url;
    await link_row(ids.bio).getByRole("button", { name: "Copiar link" }).click();
    await until(async () => (await link_row(ids.bio).getByRole("button", { name: "Copiado" }).count()) === 1, "Copiado");
    assert.equal(await clipboard_text(), url);

    await link_row(ids.bio).getByRole("button", { name: "QR code do link" }).click();
    const qr = page().getByRole("img", { name: `QR code de ${url}` });
    await until(async () => (await qr.count()) === 1, "the QR picture");
    const box = await qr.boundingBox();
    assert.equal(box?.width, 160);
    assert.equal(box?.height, 160);
    const units = Number((await qr.getAttribute("viewBox"))?.split(" ")[2]);
    await link_row(ids.bio).locator("[data-mkt-qr]").scrollIntoViewIfNeeded();
    await shots("campanhas-links");
    await link_row(ids.bio).getByRole("button", { name: "Copiar imagem" }).click();
    await until(async () => (await button("Imagem copiada").count()) === 1, "Imagem copiada");
    const png = await page().evaluate(async () => {
      for (const item of await navigator.clipboard.read()) {
        if (!item.types.includes("image/png")) continue;
        const picture = await createImageBitmap(await item.getType("image/png"));
        return [picture.width, picture.height];
      }
      return null;
    });
    const side = units * Math.ceil(1024 / units);
    assert.deepEqual(png, [side, side]);

    await link_row(ids.cartaz).getByRole("button", { name: "QR code do link" }).click();
    await until(async () => (await link_row(ids.cartaz).locator("[data-mkt-qr]").count()) === 1, "the second panel");
    assert.equal(await page().locator("[data-mkt-qr]").count(), 1);
    await link_row(ids.cartaz).getByRole("button", { name: "QR code do link" }).click();
    await until(async () => (await page().locator("[data-mkt-qr]").count()) === 0, "closed again");
  });

  test("Apagar link deletes at once; the touch that named it stays without its link", async () => {
    await go_links();
    await link_row(ids.cartaz).getByRole("button", { name: "Apagar link" }).click();
    await until(async () => (await link_row(ids.cartaz).count()) === 0, "link gone");
    assert.equal(await page().getByRole("dialog").count(), 0);
    const touch = (await mkt()).touches.find((x) => x.companyId === ids.cafe);
    assert.equal(touch.campaignId, ids.feira);
    assert.equal(touch.linkId, null);
  });

  test("a scope without active campaigns offers a new one", async () => {
    await go("Links", ids.empty);
    await settled(async () => (await page().getByText("O link é sempre de uma campanha.").count()) === 1, "no campaign text");
    assert.equal(await preview().count(), 0);
    await button("Nova campanha").last().click();
    await until(async () => (await page().getByRole("dialog", { name: "Nova campanha" }).count()) === 1, "the campaign dialog");
  });
});

describe("journey", () => {
  const timeline = async () =>
    (await page().getByRole("complementary", { name: "Jornada" }).locator("[data-mkt-entry]").allTextContents()).map((s) => s.trim());
  const credited = () => page().locator("[data-mkt-credited]");
  const short = (day) => `${day.slice(8, 10)}/${day.slice(5, 7)}`;

  test("companies without origin: all counted, 30 listed, in every period", async () => {
    await go("Jornada");
    const heading = page().getByRole("heading", { name: `Leads sem origem (${UNKNOWN})` });
    for (const step of [null, "Próximo mês", "Últimos 90 dias"]) {
      if (step) await button(step).click();
      await until(async () => (await heading.count()) === 1, `the heading after ${step}`);
      assert.equal(await page().locator("[data-mkt-unknown]").count(), 30);
    }
  });

  test("a won client's timeline, the span line and the model's mark", async () => {
    await go("Jornada");
    await settled(async () => (await client_row(ids.padaria).count()) === 1, "the month's client");
    assert.equal(await client_row(ids.cafe).count(), 0);
    const row = async () => (await client_row(ids.padaria).locator("span").allTextContents()).map((s) => s.replace(/\u00a0/g, " ").trim());
    assert.deepEqual(await row(), ["Padaria Sol", "Meta Ads", "Indicação", "R$ 2.500,00"]);
    assert.equal(await client_row(ids.padaria).getAttribute("aria-pressed"), "true");
    await until(async () => (await timeline()).length === 6, "the timeline with the CRM's conversations");
    assert.deepEqual(await timeline(), [
      `Meta Ads: viu o anúncio${short(day_shift(-20))} · conta neste modelo`,
      `Funil: Oportunidade criada no estágio Proposta enviada${short(day_shift(-15))}`,
      `Indicação${short(day_shift(-10))}`,
      `Reunião: apresentação${short(day_shift(-5))}`,
      `Funil: Ganho (vinha de Proposta enviada)${short(today)}`,
      `Ganho no CRM${short(today)}`,
    ]);
    const aside = page().getByRole("complementary", { name: "Jornada" });
    assert.equal((await aside.boundingBox())?.width, 320);
    assert.equal((await aside.locator("[data-mkt-span]").textContent()).replace(/\u00a0/g, " "), `${short(day_shift(-20))} até ${short(today)} · R$ 2.500,00`);
    assert.equal(await page().getByRole("heading", { name: "Clientes por canal (primeiro contato)" }).count(), 1);
    assert.equal(await page().locator('[data-mkt-bar="Meta Ads"]').textContent(), "Meta Ads1 cliente");
    await shots("campanhas-jornada");

    await tab("Modelo de atribuição", "Último antes de fechar").click();
    await until(async () => (await credited().textContent())?.startsWith("Indicação") ?? false, "the mark moved");
    assert.equal(await credited().count(), 1);
    assert.equal(await page().getByRole("heading", { name: "Clientes por canal (último antes de fechar)" }).count(), 1);
    assert.equal(await page().locator('[data-mkt-bar="Indicação"]').textContent(), "Indicação1 cliente");
    assert.equal(await page().locator('[data-mkt-bar="Meta Ads"]').count(), 0);
    assert.deepEqual(await row(), ["Padaria Sol", "Meta Ads", "Indicação", "R$ 2.500,00"]);
  });

  test("a period that drops the selected client selects the first", async () => {
    await go("Jornada");
    await button("Últimos 90 dias").click();
    await until(async () => (await client_row(ids.cafe).count()) === 1, "both clients in 90 days");
    await client_row(ids.cafe).click();
    await until(async () => (await client_row(ids.cafe).getAttribute("aria-pressed")) === "true", "Café selected");
    await until(async () => (await timeline()).some((e) => e.startsWith("Evento")), "Café's timeline");
    const month = page().locator("[data-mkt-period] button[aria-pressed]").first();
    await month.click();
    await until(async () => (await client_row(ids.cafe).count()) === 0, "Café left the period");
    await until(async () => (await client_row(ids.padaria).getAttribute("aria-pressed")) === "true", "the first client selected");
    await until(async () => (await timeline())[0]?.startsWith("Meta Ads") ?? false, "Padaria's timeline");
  });

  test("an empty period says so on both sides", async () => {
    await go("Jornada");
    await button("Próximo mês").click();
    await until(async () => (await page().getByText("Nenhum cliente ganho no CRM neste período.").count()) === 1, "no client");
    assert.equal(await page().getByText("Quando um cliente for ganho no CRM, a jornada dele aparece aqui.").count(), 1);
    assert.equal(await page().getByText("Nada no período.").count(), 1);
  });
});

describe("the touch dialog", () => {
  const field = (label) => dialog().getByLabel(label);
  const message = () => dialog().locator("[data-mkt-match]");

  test("start values, reading addresses, and recording the touch", async () => {
    await go("Jornada");
    await button("Registrar origem").click();
    await until(async () => (await dialog().count()) === 1, "the dialog");
    assert.equal(await field("Lead (empresa do CRM)").inputValue(), String(ids.academia));
    assert.equal(await field("Canal").inputValue(), "Instagram orgânico");
    assert.equal(await field("Campanha").inputValue(), "");
    assert.equal(await field("Dia").inputValue(), today);
    assert.equal(await field("O que aconteceu").inputValue(), "");
    assert.equal(await dialog().getByText("Toques já registrados").count(), 0);
    const read = dialog().getByRole("button", { name: "Ler" });
    assert.ok(await read.isDisabled());
    await field("Colar o link que ele usou (opcional)").fill("   ");
    assert.ok(await read.isDisabled());

    await field("Colar o link que ele usou (opcional)").fill("https://site.com.br/?utm_source=linkedin&utm_medium=social&utm_campaign=verao");
    await read.click();
    await until(async () => (await message().textContent()) === "Campanha encontrada (o link exato não estava salvo).", "campaign without link");
    assert.equal(await field("Campanha").inputValue(), String(ids.verao));
    assert.equal(await field("Canal").inputValue(), "Meta Ads");

    await field("Colar o link que ele usou (opcional)").fill("https://site.com.br/?utm_campaign=x");
    await read.click();
    await until(async () => (await message().textContent()) === "Nenhuma campanha com utm_campaign=x neste escopo. Escolha o canal à mão.", "unknown campaign");
    assert.equal(await field("Campanha").inputValue(), String(ids.verao));
    assert.equal(await field("Canal").inputValue(), "Meta Ads");

    await field("Colar o link que ele usou (opcional)").fill("https://site.com.br/");
    await read.click();
    await until(async () => (await message().textContent()) === "esse link não tem utm_campaign", "the command's message in the dialog");
    assert.equal(await page().getByRole("alert").count(), 0);

    const url = (await mkt()).links.find((l) => l.id === ids.bio).url;
    await field("Colar o link que ele usou (opcional)").fill(url);
    await read.click();
    await until(async () => (await message().textContent()) === "Campanha e link encontrados.", "campaign and link");
    await field("O que aconteceu").fill("clicou na bio");
    await shots("campanhas-toque");
    await dialog().getByRole("button", { name: "Registrar" }).click();
    await until(async () => (await dialog().count()) === 0, "closed");
    const saved = (await mkt()).touches.find((x) => x.companyId === ids.academia);
    assert.deepEqual(
      { channel: saved.channel, campaignId: saved.campaignId, linkId: saved.linkId, at: saved.at, note: saved.note },
      { channel: "Meta Ads", campaignId: ids.verao, linkId: ids.bio, at: today, note: "clicou na bio" },
    );
  });

  test("the campaign list's effects, a refused touch kept open, and deleting a touch inside", async () => {
    await go("Jornada");
    await page().locator(`[data-mkt-unknown]`).first().getByRole("button", { name: "dizer de onde veio" }).click();
    await until(async () => (await dialog().count()) === 1, "the dialog");
    const first = (await mkt()).companies.find((c) => c.name === "Sem Origem 01").id;
    assert.equal(await field("Lead (empresa do CRM)").inputValue(), String(first));
    await field("Campanha").selectOption(String(ids.feira));
    assert.equal(await field("Canal").inputValue(), "Evento");
    await field("Campanha").selectOption("");
    assert.equal(await field("Canal").inputValue(), "Evento");
    await field("Dia").fill("");
    await dialog().getByRole("button", { name: "Registrar" }).click();
    await until(async () => await alert_has("data no formato AAAA-MM-DD"), "refusal in the error line");
    assert.equal(await dialog().count(), 1);
    assert.equal(await field("Canal").inputValue(), "Evento");

    await field("Lead (empresa do CRM)").selectOption(String(ids.academia));
    await until(async () => (await dialog().locator("[data-mkt-touch]").count()) === 1, "the recorded touch listed");
    assert.match((await dialog().locator("[data-mkt-touch]").textContent()) ?? "", /Meta Adsclicou na bio/);
    await dialog().getByRole("button", { name: "Apagar toque" }).click();
    await until(async () => (await dialog().getByText("Toques já registrados").count()) === 0, "the touch deleted");
    assert.equal(await dialog().count(), 1);
    assert.equal((await mkt()).touches.filter((x) => x.companyId === ids.academia).length, 0);
  });

  test("Registrar outro toque opens on the client; a scope without companies says where leads come from", async () => {
    await go("Jornada");
    await settled(async () => (await client_row(ids.padaria).count()) === 1, "the client");
    await button("Registrar outro toque").click();
    await until(async () => (await dialog().count()) === 1, "the dialog");
    assert.equal(await field("Lead (empresa do CRM)").inputValue(), String(ids.padaria));
    assert.equal(await dialog().locator("[data-mkt-touch]").count(), 2);
    await page().keyboard.press("Escape");
    await until(async () => (await dialog().count()) === 0, "closed");

    await go("Jornada", ids.empty);
    await button("Registrar origem").click();
    await until(async () => (await dialog().getByText("Ainda não há empresas no CRM deste escopo. Os leads entram por lá.").count()) === 1, "no company text");
    assert.equal(await field("Lead (empresa do CRM)").count(), 0);
  });
});
