// Browser tests of the Briefing screen against the real back end in test mode: the week's meetings
// and the client list of a scope, a client's sheet and timeline, the build by the rules, by the
// fake local AI and with the consent for an external one (whose base is a closed loopback port),
// the Markdown copy, the printed page, the note, the after-meeting form and the two switches.
//
//   node --test e2e/briefing.test.mjs     (the executable must embed the built page)
//
// With BRIEFING_SHOTS=<folder> it also writes screenshots (1440×900, light and dark).
import assert from "node:assert/strict";
import fs from "node:fs";
import net from "node:net";
import os from "node:os";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { local_ai_start } from "./fake_ai.mjs";
import { call, day_shift as shift, invoke as invoke_in, screen_checks, screen_start, screen_stop, tab_opener } from "./page.mjs";

let browser;
let ws;
let door;
let t;
let local;
let notes;
const ids = {};
const sent = [];

const today = shift(0);
const full = (day) => `${day.slice(8, 10)}/${day.slice(5, 7)}/${day.slice(0, 4)}`;

/** A port on 127.0.0.1 that nothing listens on. */
async function closed_port() {
  const server = net.createServer();
  await new Promise((r) => server.listen(0, "127.0.0.1", r));
  const { port } = server.address();
  await new Promise((r) => server.close(r));
  return port;
}

function seed(ws) {
  const company = (name, extra = {}) => call(ws, "crm_company_save", { company: { id: null, scope: "personal", name, ...extra } });
  const deal = (companyId, title, extra) =>
    call(ws, "crm_opp_save", { opp: { id: null, companyId, title, value: 0, stage: "contato", chance: 15, ...extra }, today });
  ids.padaria = company("Padaria Sol", { city: "Recife" });
  call(ws, "crm_contact_save", { contact: { companyId: ids.padaria, name: "Marina", role: "Sócia", decides: true } });
  ids.site = deal(ids.padaria, "Site novo", { value: 480000, stage: "proposta", chance: 60, followUpAt: `${today}T14:30`, followUp: "Revisar a fase 2" });
  call(ws, "crm_interaction_add", {
    interaction: { id: null, companyId: ids.padaria, opportunityId: null, kind: "ligacao", text: "Pediu orçamento do site", at: today },
  });
  ids.cafe = company("Café Aurora");
  deal(ids.cafe, "Cardápio digital", { followUpAt: shift(2), followUp: "   " });
  deal(ids.cafe, "Fora da semana", { followUpAt: shift(8), followUp: "Longe demais" });
  // A proposal accepted with one installment late and one to come.
  const doc = call(ws, "doc_save", {
    doc: {
      id: null,
      scope: "personal",
      kind: "proposta",
      title: "Cardápio",
      status: "rascunho",
      issuedAt: shift(-30),
      validDays: 15,
      companyId: ids.cafe,
      items: [{ name: "Cardápio", qty: 1, value: 200000 }],
      installments: [
        { due: shift(-3), amount: 100000 },
        { due: shift(20), amount: 100000 },
      ],
    },
  });
  call(ws, "doc_status", { id: doc, status: "aceita", today: shift(-20) });
  ids.oficina = company("Oficina Dois");
  deal(ids.oficina, "Identidade visual", { followUpAt: `${shift(3)}T09:00`, followUp: "Apresentar o logo" });
  ids.muitos = company("Muitos Fatos");
  const org = call(ws, "org_save", { id: null, name: "Agência Norte" });
  ids.org = `org:${org}`;
  call(ws, "crm_company_save", { company: { id: null, scope: ids.org, name: "Norte Clientes" } });
}

before(async () => {
  local = await local_ai_start(["llama3.2:3b"]);
  const closed = await closed_port();
  ({ browser, ws, door, t } = await screen_start(null, {
    testMode: true,
    env: { QUORVELLE_TEST_OLLAMA_URL: local.url, QUORVELLE_TEST_EXTERNAL_BASE: `http://127.0.0.1:${closed}` },
    seed,
  }));
  // The scheduler of desktop notices would build briefings by itself in the morning: off until
  // the switches' own test.
  const switches_off = () => {
    if (window !== window.top || sessionStorage.getItem("briefing-test-switches")) return;
    localStorage.setItem("quorvelle.briefing.auto", "0");
    localStorage.setItem("quorvelle.briefing.warn", "0");
    sessionStorage.setItem("briefing-test-switches", "1");
  };
  t = await tab_opener(browser, { init: switches_off })(door, "/");
  await t.page.context().grantPermissions(["clipboard-read", "clipboard-write"], { origin: new URL(door.url).origin });
  t.page.on("request", (req) => {
    if (req.method() !== "POST" || !req.url().endsWith("/invoke")) return;
    try {
      const body = JSON.parse(req.postData() || "{}");
      sent.push({ cmd: body.cmd, args: body.args });
    } catch {
      // not a command of ours
    }
  });
});

after(async () => {
  await screen_stop({ t, browser, door, ws });
  await local?.stop();
  if (notes) fs.rmSync(notes, { recursive: true, force: true });
});

const page = () => t.page;
const invoke = (cmd, args = {}) => invoke_in(t.page, cmd, args);
const { until, settled, shots } = screen_checks("BRIEFING_SHOTS", page);
const body_text = () => page().locator("body").innerText();
const body_has = async (text) => (await body_text()).includes(text);
const meetings = () => page().getByRole("region", { name: "Reuniões da semana" }).getByRole("button");
const meeting = (client) => page().getByRole("region", { name: "Reuniões da semana" }).getByRole("button", { name: new RegExp(client) });
const button = (name) => page().getByRole("button", { name, exact: true });
const clients = () => page().getByLabel("Ou escolha um cliente");
const line = () => page().locator("[data-briefing-line]");
const sheet = () => page().getByRole("article", { name: "Folha do briefing" });
const sent_of = (cmd) => sent.filter((s) => s.cmd === cmd);
const status_has = async (text) => (await page().getByRole("status").filter({ hasText: text }).count()) > 0;
const alert_has = async (text) => (await page().getByRole("alert").filter({ hasText: text }).count()) > 0;

async function go() {
  await page().goto(door.at("/briefing"));
  await page().reload();
  await settled(async () => (await meetings().count()) === 3, "the week's meetings");
}

/** Chooses a client and waits for its sheet. */
async function choose(client) {
  await clients().selectOption({ label: client });
  await until(async () => (await sheet().count()) === 1 && (await sheet().getByRole("heading", { level: 2 }).innerText()) === client, `sheet of ${client}`);
}

async function copied() {
  await button("Copiar").click();
  await until(() => status_has("Briefing copiado (em Markdown)."), "copied");
  return page().evaluate(() => navigator.clipboard.readText());
}

async function build(label = "Atualizar") {
  const before_builds = sent_of("briefing_build").length;
  await button(label).click();
  await until(async () => sent_of("briefing_build").length === before_builds + 1, "build sent");
  await until(async () => (await button("Atualizar").count()) === 1 && (await button("Atualizar").isEnabled()), "build done");
  return sent_of("briefing_build").at(-1).args;
}

describe("the Briefing screen", () => {
  test("the week's meetings come in order with their day, hour and title; the guide opens once", async () => {
    await go();
    const texts = await meetings().allInnerTexts();
    assert.match(texts[0], /^\S+, \d\d\/\d\d\n14h30\nPadaria Sol\nRevisar a fase 2\nhoje$/);
    // A follow-up of only spaces shows the deal's title; a meeting without a time is "dia".
    assert.match(texts[1], /\ndia\nCafé Aurora\nCardápio digital$/);
    assert.match(texts[2], /\n09h\nOficina Dois\nApresentar o logo$/);
    assert.ok(!(await body_has("Longe demais")));
    assert.ok(await body_has("COMERCIAL /"));
    assert.ok(await body_has("Escolha uma reunião ou um cliente para ver o briefing."));
    assert.equal(await page().evaluate(() => localStorage.getItem("quorvelle.help.briefing")), "1");
    if (!(await body_has("COMO FUNCIONA"))) await button("Como funciona: Briefing antes da reunião").click();
    const guide = page().getByRole("region", { name: "Como funciona: Briefing antes da reunião" });
    const guide_text = await guide.innerText();
    for (const part of [
      "Escolha uma reunião da semana (vem dos follow-ups do CRM) ou qualquer cliente.",
      'Clique em "Montar o briefing": o Quorvelle junta conversas',
      'A IA escreve o "em 30 segundos" e os pontos para levar, sempre citando os números.',
      "Chegar na reunião sabendo o que está pendente (e quanto está atrasado) muda a conversa.",
      "Na manhã da reunião (pode deixar montando sozinho às 8h) ou cinco minutos antes de ligar para o cliente.",
    ])
      assert.ok(guide_text.includes(part), part);
    const firsts = sent.filter((s) => ["crm_companies", "briefing_meetings", "doc_brand_get"].includes(s.cmd)).slice(-3);
    assert.deepEqual(firsts.find((s) => s.cmd === "briefing_meetings").args, { scope: "personal", from: today, to: shift(7) });
    await shots("briefing-week");
    await button("Entendi, esconder").click();
  });

  test("a scope without follow-ups says so, and a client can still be chosen", async () => {
    await page().getByRole("tab", { name: "Agência Norte" }).click();
    await until(() => body_has("Nenhum follow-up marcado para os próximos 7 dias. Marque no CRM ou escolha um cliente abaixo."), "empty week");
    assert.equal(await page().evaluate(() => localStorage.getItem("quorvelle.briefing.scope")), ids.org);
    await choose("Norte Clientes");
    assert.ok(await sheet().getByText('Clique em "Montar o briefing" para o resumo. Os dados abaixo já são os de agora.').isVisible());
    await page().getByRole("tab", { name: "Pessoal" }).click();
    await until(async () => (await meetings().count()) === 3 && (await sheet().count()) === 0, "personal again, nothing chosen");
  });

  test("a client without a briefing shows the fresh dossier and nothing to copy, print or save", async () => {
    const before_latest = sent_of("briefing_latest").length;
    await meeting("Padaria Sol").click();
    await until(async () => (await sheet().count()) === 1, "sheet");
    assert.equal(await meeting("Padaria Sol").getAttribute("aria-pressed"), "true");
    assert.deepEqual(sent_of("briefing_latest").slice(before_latest).map((s) => s.args), [{ company: ids.padaria }]);
    assert.deepEqual(sent_of("briefing_gather").at(-1).args, { company: ids.padaria, today });
    assert.ok(await sheet().getByText('Clique em "Montar o briefing" para o resumo. Os dados abaixo já são os de agora.').isVisible());
    for (const name of ["Copiar", "PDF", "Guardar no Conhecimento"]) assert.ok(await button(name).isDisabled(), name);
    assert.ok(await button("Montar o briefing").isEnabled());
    const kicker = await sheet().locator("header > div").innerText();
    assert.match(kicker, /^BRIEFING · \S+, \d\d\/\d\d · 14H30 · REVISAR A FASE 2$/);
    assert.match(await sheet().innerText(), /Marina, sócia · cliente desde \S+ de \d{4} · Recife/);
    assert.match(await sheet().getByLabel("No funil").innerText(), /Site novo\s+Proposta · R\$\s4\.800,00 · 60%/);
  });

  test("building without any AI writes by the rules, says why, and marks the meeting ready", async () => {
    const args = await build("Montar o briefing");
    assert.deepEqual(args, { company: ids.padaria, meetingAt: `${today}T14:30`, meetingTitle: "Revisar a fase 2", today, consent: false, useAi: true });
    await until(async () => (await line().count()) === 1, "briefing line");
    const text = await line().innerText();
    assert.match(text, /^Montado em \d\d\/\d\d\/\d{4} às \d\d:\d\d pelas regras, sem IA\./);
    assert.ok(
      text.endsWith(
        "pelas regras, sem IA. Frase da IA sem fonte que confira é descartada. Motivo: Nenhuma IA configurada. Escolha um modelo local ou um provedor em Configurações > IA e privacidade.",
      ),
      text,
    );
    await until(async () => (await meeting("Padaria Sol").innerText()).endsWith("pronto"), "meeting ready");
    assert.ok(await button("Copiar").isEnabled());
    await shots("briefing-sheet");
  });

  test("Copiar puts the Markdown text on the clipboard", async () => {
    const md = await copied();
    assert.ok(md.startsWith("# Briefing · Padaria Sol\n\nReunião: "), md);
    assert.ok(md.includes("\n## Em 30 segundos\n- "), md);
    assert.ok(md.endsWith(`_Montado pelo Quorvelle em ${full(today)}, sem IA._`), md);
  });

  test("PDF prints the briefing's own page", async () => {
    // The print dialog is the browser's; the page written into the printing frame is checked.
    await page().evaluate(() => {
      window.__printed = [];
      new MutationObserver((changes) => {
        for (const c of changes)
          for (const n of c.addedNodes)
            if (n instanceof HTMLIFrameElement && n.contentWindow) {
              window.__printed.push({ html: n.contentDocument.documentElement.outerHTML, hidden: n.getAttribute("aria-hidden") });
              n.contentWindow.print = () => {};
            }
      }).observe(document.body, { childList: true });
    });
    await button("PDF").click();
    await until(async () => (await page().evaluate(() => window.__printed.length)) === 1, "printed");
    const printed = await page().evaluate(() => window.__printed[0]);
    assert.equal(printed.hidden, "true");
    assert.ok(printed.html.includes("<title>Briefing · Padaria Sol</title>"), printed.html.slice(0, 300));
    assert.ok(printed.html.includes('<html lang="pt-BR">'));
    assert.ok(printed.html.includes("<h2>Em 30 segundos</h2>"));
  });

  test("Guardar no Conhecimento asks for a notes folder, then saves new notes without overwriting", async () => {
    await button("Guardar no Conhecimento").click();
    await until(
      () => alert_has("Nenhuma base de conhecimento conectada. Conecte a pasta em Conhecimento para guardar o briefing como nota."),
      "no notes folder",
    );
    notes = fs.mkdtempSync(path.join(os.tmpdir(), "quorvelle-briefing-notas-"));
    fs.mkdirSync(path.join(notes, "Clientes"));
    fs.writeFileSync(path.join(notes, "Clientes", "Padaria Sol.md"), "---\ntags: cliente\n---\n# Padaria Sol\nGosta de azul e de prazos curtos.\n");
    await invoke("setting_set", { key: "vault.path", value: notes });
    const base = `briefings/padaria-sol-${today}`;
    for (const file of [`${base}.md`, `${base}-2.md`]) {
      await button("Guardar no Conhecimento").click();
      const want = `Guardado no Conhecimento em ${file} (nota nova; nada foi sobrescrito).`;
      await until(() => status_has(want), want);
      assert.ok(!(await alert_has("Nenhuma base")));
      assert.ok(fs.readFileSync(path.join(notes, file), "utf8").startsWith("# Briefing · Padaria Sol\n"));
    }
  });

  test("a client with a stored briefing shows it with the facts it was written from", async () => {
    const stored = (await invoke("briefing_latest", { company: ids.padaria })).gathered.facts.length;
    await invoke("crm_interaction_add", {
      interaction: { id: null, companyId: ids.padaria, opportunityId: null, kind: "email", text: "Mandou as fotos da loja", at: today },
    });
    const fresh = (await invoke("briefing_gather", { company: ids.padaria, today })).facts.length;
    assert.equal(fresh, stored + 1);
    await choose("Café Aurora");
    await choose("Padaria Sol");
    await until(async () => (await page().getByRole("tab", { name: `Linha do tempo · ${stored}` }).count()) === 1, "stored count");
    assert.ok(!(await sheet().innerText()).includes("Mandou as fotos da loja"));
    assert.ok(await line().isVisible());
    // The client chosen from the list takes its meeting of the week.
    assert.equal(await meeting("Padaria Sol").getAttribute("aria-pressed"), "true");
  });

  test("the timeline counts and filters the facts", async () => {
    const facts = (await invoke("briefing_latest", { company: ids.padaria })).gathered.facts;
    await page().getByRole("tab", { name: `Linha do tempo · ${facts.length}` }).click();
    const chips = page().getByRole("group", { name: "Filtrar fatos" }).getByRole("button");
    await until(async () => (await chips.count()) === 6, "chips");
    const conversas = facts.filter((f) => f.kind === "conversa" || f.kind === "funil").length;
    assert.deepEqual((await chips.allInnerTexts()).slice(0, 2), [`Tudo · ${facts.length}`, `Conversas · ${conversas}`]);
    assert.equal(await chips.first().getAttribute("aria-pressed"), "true");
    const items = page().getByRole("list", { name: "Fatos" }).locator(":scope > li");
    assert.equal(await items.count(), facts.length);
    await shots("briefing-timeline");
    await chips.nth(2).click();
    const documentos = facts.filter((f) => f.kind === "documento").length;
    if (documentos === 0) await until(() => body_has("Nada aqui."), "nothing");
    await chips.nth(1).click();
    await until(async () => (await items.count()) === conversas, "conversations only");
    await page().getByRole("tab", { name: "Folha" }).click();
  });

  test("late money leads the sheet, with the way to Cobrança and its sources", async () => {
    await choose("Café Aurora");
    const box = sheet().locator("p", { hasText: "Atenção:" });
    await until(() => box.isVisible(), "late box");
    assert.match(await box.innerText(), new RegExp(`^Atenção: R\\$\\s1\\.000,00 em atraso desde ${full(shift(-3)).replaceAll("/", "\\/")}\\. Abrir em Cobrança`));
    assert.equal(await box.getByRole("link", { name: "Abrir em Cobrança" }).getAttribute("href"), "#/cobranca");
    assert.ok((await box.getByRole("link", { name: /^Fonte \d+: / }).count()) >= 1);
    assert.match(await sheet().getByLabel("Dinheiro").innerText(), /R\$\s1\.000,00 em atraso · R\$\s1\.000,00 a vencer/);
    await shots("briefing-late");
  });

  test("citations skip numbers the dossier lacks; sources open where each fact came from", async () => {
    // One number that is no fact, slipped into the stored answer on its way to the page.
    const slip = async (route) => {
      const body = route.request().postData() || "";
      if (!body.includes('"briefing_latest"')) return route.fallback();
      const response = await route.fetch();
      const answer = JSON.parse(await response.text());
      if (answer.ok && answer.ok.summary.length > 0) answer.ok.summary[0].sources.push(999);
      return route.fulfill({ response, body: JSON.stringify(answer) });
    };
    await page().route("**/invoke", slip);
    try {
      await choose("Café Aurora");
      await choose("Padaria Sol");
      const first = sheet().getByRole("region", { name: "Em 30 segundos" }).locator("li").first();
      await until(async () => (await first.count()) === 1, "summary");
      const stored = await invoke("briefing_latest", { company: ids.padaria });
      const real = stored.summary[0].sources.filter((n) => stored.gathered.facts.some((f) => f.id === n));
      assert.ok(real.length > 0);
      assert.equal(await first.getByRole("link").count(), real.length);
      assert.equal(await first.getByRole("link", { name: /^Fonte 999/ }).count(), 0);
      const cited = stored.gathered.facts.find((f) => f.id === real[0]);
      assert.equal(await first.getByRole("link", { name: `Fonte ${cited.id}: ${cited.source}` }).getAttribute("title"), cited.source);
    } finally {
      await page().unroute("**/invoke", slip);
    }
    // The note of the client: built again, its fact links to the Conhecimento screen.
    const padaria = (await invoke("crm_companies", { scope: "personal" })).find((c) => c.id === ids.padaria);
    await invoke("crm_company_save", { company: { ...padaria, notePath: "Clientes/Padaria Sol.md" } });
    await build();
    await until(() => sheet().getByRole("region", { name: "Das suas notas" }).isVisible(), "the note");
    const fontes = () => sheet().getByRole("region", { name: "Fontes" });
    await fontes().getByRole("link", { name: /^CRM · / }).first().click();
    await until(async () => new URL(page().url()).hash.endsWith("/crm"), "the CRM");
    await go();
    await choose("Padaria Sol");
    await fontes().getByRole("link", { name: "Conhecimento · Clientes/Padaria Sol.md" }).click();
    await until(async () => new URL(page().url()).hash.endsWith("/cerebro?nota=Clientes%2FPadaria%20Sol.md"), "the note's page");
    await go();
    await choose("Padaria Sol");
  });

  test("the local model writes with citations and is named in the line and the note", async () => {
    await invoke("setting_set", { key: "ai.localModel", value: "llama3.2:3b" });
    const facts = (await invoke("briefing_gather", { company: ids.padaria, today })).facts;
    const asked = facts.find((f) => f.text.includes("Pediu orçamento do site"));
    assert.ok(asked, JSON.stringify(facts));
    local.reply(JSON.stringify({ resumo: [`Pediu orçamento do site [${asked.id}]`], levar: [`Levar o orçamento do site [${asked.id}]`] }));
    await build();
    await until(async () => (await line().innerText()).includes("pela IA local (llama3.2:3b)"), "local line");
    assert.ok(await sheet().getByText("Para levar (sugestão da IA)").isVisible());
    assert.ok(await sheet().getByRole("checkbox", { name: /Levar o orçamento do site/ }).isVisible());
    const md = await copied();
    assert.ok(md.endsWith(`_Montado pelo Quorvelle em ${full(today)} com IA local._`), md);
    assert.ok(md.includes(`- Pediu orçamento do site. [${asked.id}]`), md);
  });

  test("an external AI waits for consent; the consent builds again with it", async () => {
    await invoke("setting_set", { key: "ai.mode", value: "external" });
    await invoke("setting_set", { key: "ai.provider", value: "groq" });
    await invoke("ai_key_set", { provider: "groq", key: "gsk-teste-123" });
    await build();
    const consent = page().getByRole("button", { name: "Usar a IA externa desta vez (envia os fatos numerados)" });
    await until(() => consent.isVisible(), "consent button");
    assert.match(await line().innerText(), /pelas regras, sem IA\. Frase da IA sem fonte que confira é descartada\. Motivo: a IA configurada é externa: confirme o envio para usar\./);
    const before_builds = sent_of("briefing_build").length;
    await consent.click();
    await until(async () => sent_of("briefing_build").length === before_builds + 1, "second build");
    assert.deepEqual(sent_of("briefing_build").at(-1).args, {
      company: ids.padaria,
      meetingAt: `${today}T14:30`,
      meetingTitle: "Revisar a fase 2",
      today,
      consent: true,
      useAi: true,
    });
    // The closed port answers nothing: the rules write, and the reason is no longer the consent.
    await until(async () => !(await line().innerText()).includes("confirme o envio"), "consent used");
    assert.match(await line().innerText(), /pelas regras, sem IA\. .* Motivo: /);
    assert.equal(await consent.count(), 0);
  });

  test("more than 40 facts: 40 sources on the sheet and in the note, all of them on the timeline", async () => {
    for (let i = 1; i <= 45; i++) {
      await invoke("crm_interaction_add", {
        interaction: { id: null, companyId: ids.muitos, opportunityId: null, kind: "nota", text: `Anotação número ${i}`, at: `${shift(-i)}` },
      });
    }
    // The dossier takes the 40 newest interactions; each deal adds a fact of its own.
    for (let i = 1; i <= 6; i++) {
      await invoke("crm_opp_save", {
        opp: { id: null, companyId: ids.muitos, title: `Proposta ${i}`, value: 0, stage: "contato", chance: 15, followUpAt: null },
        today,
      });
    }
    const facts = (await invoke("briefing_gather", { company: ids.muitos, today })).facts;
    assert.ok(facts.length > 40, String(facts.length));
    await choose("Muitos Fatos");
    const fontes = sheet().getByRole("region", { name: "Fontes" }).locator("li");
    await until(async () => (await fontes.count()) === 40, "40 sources");
    const tab = page().getByRole("tab", { name: `Linha do tempo · ${facts.length}` });
    assert.equal(await tab.count(), 1);
    await build("Montar o briefing");
    const md = await copied();
    const sources = md.slice(md.indexOf("## Fontes\n")).split("\n").filter((l) => /^\d+\. /.test(l));
    assert.equal(sources.length, 40);
    await tab.click();
    await until(async () => (await page().getByRole("list", { name: "Fatos" }).locator(":scope > li").count()) === facts.length, "every fact");
    await page().getByRole("tab", { name: "Folha" }).click();
  });

  test("Registrar records what was agreed and makes the task in the first column that is not done", async () => {
    const site = await invoke("project_save", { scope: "personal", name: "Site da Padaria" });
    const done = await invoke("project_save", { scope: "personal", name: "Tudo feito" });
    const columns = (await invoke("board_get", { projectId: done })).columns;
    await invoke("columns_save", { projectId: done, columns: columns.map((c) => ({ ...c, done: true })) });
    await invoke("project_save", { scope: ids.org, name: "De outra agência" });
    await go();
    await meeting("Padaria Sol").click();
    const form = page().getByRole("region", { name: "Depois da reunião" });
    await until(() => form.isVisible(), "form");
    const box = form.getByLabel("Depois da reunião: o que ficou combinado (vira reunião no histórico do CRM)");
    assert.equal(await box.getAttribute("placeholder"), "Ex.: aprovou a fase 2; começar dia 10; paga a parcela na sexta");
    const choice = form.getByLabel("Criar tarefa no projeto");
    const options = () => choice.locator("option").allInnerTexts();
    await until(async () => (await options()).includes("Criar tarefa em Tudo feito"), "projects of the scope");
    assert.equal((await options())[0], "Sem tarefa");
    assert.ok((await options()).includes("Criar tarefa em Site da Padaria"));
    assert.ok(!(await options()).includes("Criar tarefa em De outra agência"));
    const register = form.getByRole("button", { name: "Registrar" });
    await box.fill("   ");
    assert.ok(await register.isDisabled());

    const cases = [
      { project: "Site da Padaria", id: site, column: (b) => b.columns.find((c) => !c.done).id },
      { project: "Tudo feito", id: done, column: (b) => b.columns[0].id },
    ];
    for (const c of cases) {
      const typed = `  aprovou a fase 2 (${c.project})\ncomeçar dia 10  `;
      await box.fill(typed);
      await choice.selectOption({ label: `Criar tarefa em ${c.project}` });
      await register.click();
      const want = `Combinado registrado no histórico do CRM e virou tarefa em ${c.project}.`;
      await until(() => status_has(want), want);
      assert.equal(await box.inputValue(), "");
      const history = await invoke("crm_interactions", { companyId: ids.padaria });
      const entry = history.find((i) => i.kind === "reuniao" && i.text.includes(c.project));
      assert.ok(entry, JSON.stringify(history));
      assert.equal(entry.text, typed.trim());
      assert.equal(entry.opportunityId, ids.site);
      const board = await invoke("board_get", { projectId: c.id });
      const task = board.tasks.find((x) => x.title === `Padaria Sol: aprovou a fase 2 (${c.project})`);
      assert.ok(task, JSON.stringify(board.tasks));
      assert.equal(task.columnId, c.column(board));
      assert.equal(task.notes, typed.trim());
    }
    await box.fill("Só anotar");
    await choice.selectOption({ label: "Sem tarefa" });
    await register.click();
    await until(() => status_has("Combinado registrado no histórico do CRM."), "no task");
    await form.scrollIntoViewIfNeeded();
    await shots("briefing-after");
  });

  test("the two switches save 1 or 0 for the desktop-notice scheduler", async () => {
    await page().evaluate(() => {
      localStorage.removeItem("quorvelle.briefing.auto");
      localStorage.removeItem("quorvelle.briefing.warn");
    });
    await go();
    const auto = page().getByRole("checkbox", { name: "Montar às 8h do dia da reunião" });
    const warn = page().getByRole("checkbox", { name: "Avisar no sistema 30 min antes" });
    assert.ok(await auto.isChecked());
    assert.ok(await warn.isChecked());
    assert.ok(await body_has("Montagem automática só com IA local; com IA externa, o app pede o seu sim a cada vez."));
    await auto.uncheck();
    assert.equal(await page().evaluate(() => localStorage.getItem("quorvelle.briefing.auto")), "0");
    await warn.uncheck();
    assert.equal(await page().evaluate(() => localStorage.getItem("quorvelle.briefing.warn")), "0");
    await warn.check();
    assert.equal(await page().evaluate(() => localStorage.getItem("quorvelle.briefing.warn")), "1");
    await go();
    assert.ok(!(await auto.isChecked()));
    assert.ok(await warn.isChecked());
    assert.deepEqual(t.errors, []);
  });
});
