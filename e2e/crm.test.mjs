// Browser tests of the CRM funnel against the real back end, seeded with `quorvelle call`: the
// figures, the board with drag and drop, hidden and renamed stages, the opportunity panel and the
// new-deal, win and lose dialogs.
//
//   node --test e2e/crm.test.mjs     (the executable must embed the built page)
//
// With CRM_SHOTS=<folder> it also writes screenshots (1440×900, light and dark).
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { isDeepStrictEqual } from "node:util";
import { call, date_typed, day_shift as shift, invoke as invoke_in, mouse_drag, screen_checks, screen_start, screen_stop } from "./page.mjs";

let browser;
let ws;
let door;
let t;
const sent = [];

const today = shift(0);

const company = (name, extra = {}) => call(ws, "crm_company_save", { company: { id: null, scope: "personal", name, ...extra } });
const deal = (companyId, title, extra = {}) =>
  call(ws, "crm_opp_save", {
    opp: { id: null, companyId, title, value: 0, stage: "identificado", chance: 5, followUpAt: null, ...extra },
    today,
  });

before(async () => {
  ({ browser, ws, door, t } = await screen_start("/crm"));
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

after(() => screen_stop({ t, browser, door, ws }));

const page = () => t.page;
const invoke = (cmd, args = {}) => invoke_in(t.page, cmd, args);
const opps = () => invoke("crm_opportunities", { scope: "personal" });
const go = async () => {
  await page().goto(door.at("/crm"));
  await page().reload();
  const loaded = async () => (await page().locator("[data-crm-loading]").count()) === 0 && (await page().getByLabel("Números do funil").count()) === 1;
  // The frame draws the screen again once its store is in; the second look sees the settled page.
  await settled(loaded, "loaded");
};
const { until, settled, shots } = screen_checks("CRM_SHOTS", page);
const body_has = async (text) => (await page().locator("body").innerText()).includes(text);
const column = (name) => page().getByRole("region", { name, exact: true });
const card = (company, title) => page().getByLabel(`${company}: ${title}`, { exact: true });
const figure = (label) => page().getByLabel(label, { exact: true });
const panel = () => page().getByRole("complementary", { name: "Oportunidade" });
const dialog = (name) => page().getByRole("dialog", { name });
const sent_of = (cmd) => sent.filter((s) => s.cmd === cmd);
// The board scrolls sideways: both ends of a drag are brought into view first, the card in the
// middle of the board so that the drag starts away from its scrolling edges.
async function drag(from, to) {
  await to.evaluate((el) => el.scrollIntoView({ block: "end", inline: "nearest" }));
  await from.evaluate((el) => el.scrollIntoView({ block: "nearest", inline: "center" }));
  await mouse_drag(page(), from, to);
}

describe("the CRM funnel", () => {
  let padaria;
  let a;
  let b;

  test("an empty scope invites the first deal below the guide", async () => {
    await go();
    await until(() => body_has("Nenhuma oportunidade em Pessoal."), "empty state");
    assert.ok(await body_has("CRM / Funil de vendas"));
    // The guide opened by itself when the tab first showed the screen; from then on it is a link.
    assert.equal(await page().evaluate(() => localStorage.getItem("quorvelle.help.crm")), "1");
    const link = page().getByRole("button", { name: "Como funciona: Funil de vendas" });
    if (!(await body_has("COMO FUNCIONA"))) await link.click();
    assert.ok(await body_has("Venda se perde por esquecimento, não por falta de interesse."));
    assert.ok(await page().getByRole("button", { name: "Primeira oportunidade" }).isVisible());
    assert.ok(await page().getByRole("button", { name: "Oportunidade", exact: true }).isVisible());
    await shots("crm-empty");
  });

  test("the figures round each weighted term and count today's and late follow-ups", async () => {
    padaria = company("Padaria Sol", { segment: "Padaria", city: "Recife" });
    a = deal(padaria, "Site novo", { value: 3333, stage: "diagnostico", chance: 45, followUpAt: `${today}T23:00` });
    b = deal(padaria, "Cardápio digital", { value: 3333, stage: "diagnostico", chance: 45, followUpAt: shift(-1) });
    await go();
    await until(() => card("Padaria Sol", "Site novo").isVisible(), "cards");
    assert.match(await figure("Previsão ponderada").innerText(), /R\$\s30,00/);
    assert.match(await figure("Follow-ups hoje").innerText(), /^Follow-ups hoje\s+2\s+1 atrasado\(s\) · 0 sem próximo passo$/);
    const oficina = company("Oficina Dois Irmãos com um nome bem comprido para caber no cartão");
    deal(oficina, "Identidade visual completa com manual", { value: 480000, monthly: true, stage: "proposta", chance: 60, followUpAt: shift(3) });
    await go();
    assert.match(await figure("Em aberto").innerText(), /R\$\s4\.866,66[\s\S]*3 oportunidade\(s\)/);
    assert.match(await figure("Previsão ponderada").innerText(), /R\$\s2\.910,00/);
    assert.match(await card("Padaria Sol", "Cardápio digital").innerText(), /atrasado 1 d/);
    assert.match(await card("Padaria Sol", "Site novo").innerText(), /hoje, 23:00/);
    const late = await card("Padaria Sol", "Cardápio digital").getByText("atrasado 1 d").evaluate((el) => getComputedStyle(el).color);
    assert.equal(late, "rgb(179, 38, 30)");
    await shots("crm-board");
  });

  test("a drop on its own column sends nothing; on another stage it moves at once with the next ord", async () => {
    call(ws, "crm_opp_move", { id: b, stage: "proposta", ord: 7, today });
    await go();
    await until(() => column("Proposta enviada").getByLabel("Padaria Sol: Cardápio digital").isVisible(), "seeded move");
    const before_moves = sent_of("crm_opp_move").length;
    await drag(card("Padaria Sol", "Site novo"), column("Diagnóstico"));
    await page().waitForTimeout(400);
    assert.equal(sent_of("crm_opp_move").length, before_moves);
    await drag(card("Padaria Sol", "Site novo"), column("Proposta enviada"));
    await until(() => column("Proposta enviada").getByLabel("Padaria Sol: Site novo").isVisible(), "moved card");
    await until(async () => sent_of("crm_opp_move").length === before_moves + 1, "move sent");
    const move = sent_of("crm_opp_move").at(-1).args;
    assert.deepEqual({ ...move }, { id: a, stage: "proposta", ord: 8, today });
    await until(async () => (await opps()).find((o) => o.id === a).stage === "proposta", "stored");
  });

  test("the keyboard drags a card too", async () => {
    const c = card("Padaria Sol", "Site novo");
    await c.focus();
    await page().keyboard.press("Space");
    for (let i = 0; i < 8; i++) await page().keyboard.press("ArrowRight");
    await page().keyboard.press("Space");
    await until(async () => (await opps()).find((o) => o.id === a).stage !== "proposta", "moved by keyboard");
  });

  test("a drop on the won area opens the win dialog and the card stays", async () => {
    await go();
    const c = page().locator(`[data-opp="${a}"]`);
    const stage_before = (await opps()).find((o) => o.id === a).stage;
    await drag(c, page().getByRole("region", { name: "Área de ganho" }));
    await until(() => dialog("Ganho: Padaria Sol").isVisible(), "win dialog");
    assert.ok(await dialog("Ganho: Padaria Sol").getByText("Criar a receita prevista em Finanças").isVisible());
    await shots("crm-win");
    await page().keyboard.press("Escape");
    await until(async () => (await dialog("Ganho: Padaria Sol").count()) === 0, "closed");
    assert.equal((await opps()).find((o) => o.id === a).stage, stage_before);
  });

  test("a hidden stage keeps its column while it holds a deal; moving the last out removes it", async () => {
    const d = deal(padaria, "Cartões de visita", { stage: "conversa", chance: 25 });
    call(ws, "setting_set", { key: "ui.vocab", value: { pack: "x", stages: { conversa: { hidden: true } } } });
    await go();
    const conversa = column("Em conversa");
    await until(() => conversa.isVisible(), "hidden column with a card");
    assert.ok(await conversa.getByLabel("Estágio escondido: aparece enquanto tiver algo dentro").isVisible());
    assert.match(await page().locator("body").innerText(), /Escondidos:\s*Em conversa/);
    await drag(card("Padaria Sol", "Cartões de visita"), column("Reunião marcada"));
    await until(async () => (await conversa.count()) === 0, "column gone");
    await until(async () => (await opps()).find((o) => o.id === d).stage === "reuniao", "stored");
    await page().getByRole("button", { name: "Em conversa", exact: true }).click();
    await until(() => conversa.isVisible(), "shown again");
    // The page draws the column before its write reaches the door: wait for the write itself.
    const shown = { key: "ui.vocab", value: { pack: "x", stages: { conversa: { hidden: false } } } };
    await until(() => isDeepStrictEqual(t.writes.at(-1), shown), "shown again stored");
  });

  test("renaming a stage writes the name; its default name or blanks remove the override", async () => {
    await page().getByRole("button", { name: "Renomear ou esconder Qualificado" }).click();
    await page().getByLabel("Nome do estágio").fill("Com fit");
    await page().getByLabel("Nome do estágio").press("Enter");
    await until(() => column("Com fit").isVisible(), "renamed");
    await until(() => isDeepStrictEqual(t.writes.at(-1)?.value.stages.qualificado, { name: "Com fit" }), "name stored");
    await page().getByRole("button", { name: "Renomear ou esconder Com fit" }).click();
    await page().getByLabel("Nome do estágio").fill("Qualificado");
    await page().getByRole("button", { name: "Salvar", exact: true }).click();
    await until(() => column("Qualificado").isVisible(), "default again");
    await until(() => t.writes.at(-1)?.value.stages && t.writes.at(-1).value.stages.qualificado === undefined, "override removed");
    await page().getByRole("button", { name: "Renomear ou esconder Qualificado" }).click();
    await page().getByLabel("Nome do estágio").fill("Xis");
    await page().getByLabel("Nome do estágio").press("Escape");
    assert.ok(await column("Qualificado").isVisible());
  });

  test("the new-deal dialog takes the user's term, checks its fields and opens the new deal", async () => {
    call(ws, "setting_set", { key: "ui.vocab", value: { terms: { oportunidade: "negócio" } } });
    await go();
    await page().getByRole("button", { name: "Negócio", exact: true }).click();
    const d = dialog("Novo negócio");
    await until(() => d.isVisible(), "dialog");
    await d.getByRole("button", { name: "Criar" }).click();
    await until(() => d.getByText("Diga qual é a empresa (ou a pessoa).").isVisible(), "company asked");
    assert.ok(await d.getByText("Escolha uma já cadastrada ou escreva uma nova.").isVisible());
    await d.getByLabel("Empresa ou cliente").fill("padaria sol");
    assert.ok(await d.getByText("Empresa já cadastrada.").isVisible());
    assert.equal(await d.getByLabel("De onde veio").count(), 0);
    await d.getByLabel("Empresa ou cliente").fill("Estúdio Lua");
    assert.ok(await d.getByText("Empresa nova: será criada.").isVisible());
    await d.getByRole("button", { name: "Criar" }).click();
    await until(() => d.getByText("Diga o que você vai vender.").isVisible(), "title asked");
    await d.getByLabel("O que você vai vender").fill("Ensaio de fotos");
    await d.getByLabel("Valor (R$)").fill("abc");
    await d.getByRole("button", { name: "Criar" }).click();
    await until(() => d.getByText("Valor inválido. Use, por exemplo, 4.800,00.").isVisible(), "value refused");
    await d.getByLabel("Valor (R$)").fill("1.250,00");
    await until(async () => (await d.getByText("Valor inválido. Use, por exemplo, 4.800,00.").count()) === 0, "the fixed value's message gone");
    // A follow-up day the calendar lacks, typed into the field, is refused rather than dropped.
    const follow = d.getByLabel("Primeiro follow-up");
    await date_typed(page(), follow, { day: "31", month: "02", year: "2027" });
    const saves = sent_of("crm_opp_save").length;
    await d.getByRole("button", { name: "Criar" }).click();
    await until(() => d.getByText("Primeiro follow-up: data inválida.").isVisible(), "follow-up day refused");
    assert.equal(sent_of("crm_opp_save").length, saves);
    await follow.fill(shift(1));
    await until(async () => (await d.getByText("Primeiro follow-up: data inválida.").count()) === 0, "the fixed day's message gone");
    await d.getByLabel("Contato (opcional)").fill("Marina");
    await d.getByLabel("De onde veio").selectOption("Indicação");
    await shots("crm-new-deal");
    await d.getByRole("button", { name: "Criar" }).click();
    await until(() => panel().isVisible(), "panel of the new deal");
    assert.ok(await panel().getByText("OPORTUNIDADE · ESTÚDIO LUA").isVisible());
    const lua = (await invoke("crm_companies", { scope: "personal" })).find((c) => c.name === "Estúdio Lua");
    assert.equal(lua.source, "Indicação");
    const created = (await opps()).find((o) => o.title === "Ensaio de fotos");
    assert.equal(created.value, 125000);
    assert.equal(created.followUpAt, shift(1));
    assert.equal(created.contact, "Marina");
    const [marina] = (await invoke("crm_contacts", { scope: "personal" })).filter((c) => c.name === "Marina");
    assert.equal(marina.decides, true);
  });

  test("a typed contact that the company already has is chosen, not made a second time", async () => {
    const sol = (await invoke("crm_companies", { scope: "personal" })).find((c) => c.name === "Padaria Sol");
    const joana = call(ws, "crm_contact_save", { contact: { id: null, companyId: sol.id, name: "Joana Prado", email: "joana@sol.example" } });
    // The same name in another company is someone else.
    const other = call(ws, "crm_company_save", { company: { id: null, scope: "personal", name: "Café Norte" } });
    call(ws, "crm_contact_save", { contact: { id: null, companyId: other, name: "Joana Prado" } });
    call(ws, "setting_set", { key: "ui.vocab", value: {} });
    const cases = [
      { company: "padaria sol", typed: "  joana PRADO ", title: "Pães de festa", contactId: joana },
      { company: "Café Norte", typed: "Rui", title: "Cardápio", contactId: null },
    ];
    for (const c of cases) {
      await go();
      await page().getByRole("button", { name: "Oportunidade", exact: true }).click();
      const d = dialog("Nova oportunidade");
      await until(() => d.isVisible(), "dialog");
      await d.getByLabel("Empresa ou cliente").fill(c.company);
      await d.getByLabel("O que você vai vender").fill(c.title);
      await d.getByLabel("Contato (opcional)").fill(c.typed);
      // A name the company does not have becomes a contact only when the user says so.
      if (c.contactId === null) await d.getByLabel(`Cadastrar "${c.typed}" como contato novo`).check();
      await d.getByRole("button", { name: "Criar" }).click();
      await until(() => panel().isVisible(), `panel of ${c.title}`);
      const created = (await opps()).find((o) => o.title === c.title);
      if (c.contactId !== null) assert.equal(created.contactId, c.contactId, c.title);
      else assert.equal(created.contact, "Rui", c.title);
    }
    const names = (await invoke("crm_contacts", { scope: "personal" })).map((x) => `${x.companyId}:${x.name}`).sort();
    assert.deepEqual(
      names.filter((n) => n.endsWith("Joana Prado")),
      [`${sol.id}:Joana Prado`, `${other}:Joana Prado`].sort(),
      "no second Joana in either company",
    );
  });

  test("the panel refuses an unreadable value and shows a back-end refusal, keeping its edits", async () => {
    await panel().getByLabel("Título").fill("Ensaio de fotos e vídeo");
    await panel().getByLabel("Valor (R$)").fill("abc");
    await panel().getByRole("button", { name: "Salvar" }).click();
    await until(() => panel().getByText("Valor inválido. Use, por exemplo, 4.800,00.").isVisible(), "value refused");
    await panel().getByLabel("Valor (R$)").fill("2.000.000.000,00");
    await panel().getByRole("button", { name: "Salvar" }).click();
    await until(() => panel().getByText("valor inválido", { exact: true }).isVisible(), "back end refused");
    assert.equal(await panel().getByLabel("Título").inputValue(), "Ensaio de fotos e vídeo");
    await shots("crm-panel");
    await page().keyboard.press("Escape");
    await until(async () => (await panel().count()) === 0, "closed without saving");
    assert.ok((await opps()).some((o) => o.title === "Ensaio de fotos"));
  });

  test("'Feito, registrar' records the contact and moves the follow-up to today + 2", async () => {
    await card("Padaria Sol", "Site novo").getByRole("button").first().click();
    await until(() => panel().isVisible(), "panel");
    await panel().getByRole("button", { name: "Feito, registrar" }).click();
    await until(async () => (await opps()).find((o) => o.id === a).followUpAt === `${shift(2)}T23:00`, "follow-up moved");
    await until(() => panel().getByText("Follow-up feito").isVisible(), "history entry");
    const history = await invoke("crm_interactions", { companyId: padaria });
    assert.ok(history.some((h) => h.text === "Follow-up feito" && h.opportunityId === a));
    assert.equal((await opps()).find((o) => o.id === a).followUp, "");
    // Stage changes keep no delete button; the contact just recorded has one.
    const rows = panel().getByRole("list", { name: "Registros" }).locator("li");
    const funil = rows.filter({ hasText: "Funil" });
    assert.ok((await funil.count()) > 0);
    assert.equal(await funil.first().getByRole("button", { name: "Apagar registro" }).count(), 0);
    await rows.filter({ hasText: "Follow-up feito" }).getByRole("button", { name: "Apagar registro" }).click();
    await until(async () => !(await invoke("crm_interactions", { companyId: padaria })).some((h) => h.text === "Follow-up feito"), "deleted");
    await panel().getByRole("button", { name: "Fechar painel" }).click();
    await until(async () => (await panel().count()) === 0, "closed");
  });

  test("winning: without a value no income, with a value the income notice; losing needs a reason", async () => {
    const zero = deal(padaria, "Consultoria grátis", { stage: "negociacao", chance: 75 });
    await go();
    await card("Padaria Sol", "Consultoria grátis").getByRole("button").first().click();
    await panel().getByRole("button", { name: "Ganho" }).click();
    const w = dialog("Ganho: Padaria Sol");
    assert.ok(await w.getByText("(dê um valor à oportunidade para isso)").isVisible());
    await w.getByRole("button", { name: "Marcar como ganho" }).click();
    await until(() => page().getByText("Ganho registrado.").isVisible(), "won without income");
    assert.equal(sent_of("crm_opp_win").at(-1).args.income, null);
    assert.equal((await opps()).find((o) => o.id === zero).stage, "ganho");
    await page().keyboard.press("Escape");

    await card("Padaria Sol", "Site novo").getByRole("button").first().click();
    await panel().getByRole("button", { name: "Ganho" }).click();
    await w.getByLabel("Conta").fill("Banco");
    await w.getByRole("button", { name: "Marcar como ganho" }).click();
    await until(() => page().getByText("Ganho! A receita de R$\u00a033,33 entrou como prevista em Finanças (Pessoal).").isVisible(), "income notice");
    assert.deepEqual(sent_of("crm_opp_win").at(-1).args.income, { due: today, category: "Serviços", account: "Banco" });
    assert.match(await figure("Ganho no mês").innerText(), /R\$\s33,33[\s\S]*2 ganho\(s\) de 2 fechada\(s\) · 100%/);
    await page().keyboard.press("Escape");

    await drag(card("Padaria Sol", "Cardápio digital"), page().getByRole("region", { name: "Área de perdido" }));
    const l = dialog("Perdido: Padaria Sol");
    await until(() => l.isVisible(), "lose dialog");
    await l.getByRole("button", { name: "Marcar como perdido" }).click();
    await until(() => l.getByText("Escolha o motivo: ele aparece no relatório.").isVisible(), "reason asked");
    await l.getByRole("button", { name: "Outro", exact: true }).click();
    await l.getByRole("button", { name: "Marcar como perdido" }).click();
    assert.ok(await l.getByText("Escolha o motivo: ele aparece no relatório.").isVisible());
    await l.getByLabel("Escreva o motivo").fill("  Mudou de cidade ");
    await shots("crm-lose");
    await l.getByRole("button", { name: "Marcar como perdido" }).click();
    // The count comes from the screen's own reload after the dialog closes.
    await until(async () => /Perdido · 1/.test(await page().getByRole("region", { name: "Área de perdido" }).innerText()), "lost count");
    assert.equal((await opps()).find((o) => o.id === b).lostReason, "Mudou de cidade");
  });

  test("deleting a deal asks first", async () => {
    await card("Estúdio Lua", "Ensaio de fotos").getByRole("button").first().click();
    await panel().getByRole("button", { name: "Excluir oportunidade" }).click();
    await panel().getByRole("button", { name: "Não" }).click();
    await panel().getByRole("button", { name: "Excluir oportunidade" }).click();
    await panel().getByRole("button", { name: "Sim" }).click();
    await until(async () => (await panel().count()) === 0, "panel closed");
    assert.ok(!(await opps()).some((o) => o.title === "Ensaio de fotos"));
    assert.deepEqual(t.errors, []);
  });

  test("part of a contact's name offers the company's contacts and makes no contact until the user asks", async () => {
    const sol = (await invoke("crm_companies", { scope: "personal" })).find((c) => c.name === "Padaria Sol");
    const renata = call(ws, "crm_contact_save", { contact: { id: null, companyId: sol.id, name: "Renata Albuquerque" } });
    const contacts_before = (await invoke("crm_contacts", { scope: "personal" })).length;
    await go();
    await page().getByRole("button", { name: "Oportunidade", exact: true }).click();
    const d = dialog("Nova oportunidade");
    await until(() => d.isVisible(), "dialog");
    await d.getByLabel("Empresa ou cliente").fill("Padaria Sol");
    await d.getByLabel("O que você vai vender").fill("Bolos de casamento");
    await d.getByLabel("Contato (opcional)").fill("Ren");
    const offered = d.getByRole("button", { name: "Renata Albuquerque" });
    await until(() => offered.isVisible(), "the company's contact offered");
    const saves = sent_of("crm_contact_save").length;
    await d.getByRole("button", { name: "Criar" }).click();
    await until(() => d.getByText('"Ren" não é um contato de Padaria Sol').isVisible(), "asked to choose");
    assert.equal(sent_of("crm_contact_save").length, saves);
    assert.equal(sent_of("crm_opp_save").filter((o) => o.args.opp.title === "Bolos de casamento").length, 0);
    await offered.click();
    assert.equal(await d.getByLabel("Contato (opcional)").inputValue(), "Renata Albuquerque");
    await until(() => d.getByText("Contato já cadastrado.").isVisible(), "the contact known");
    await d.getByRole("button", { name: "Criar" }).click();
    await until(() => panel().isVisible(), "panel of the new deal");
    const created = (await opps()).find((o) => o.title === "Bolos de casamento");
    assert.equal(created.contactId, renata);
    assert.equal((await invoke("crm_contacts", { scope: "personal" })).length, contacts_before, "no contact made");
  });

  test("Escape in a new deal with typed text asks before throwing it away; an empty one closes at once", async () => {
    await go();
    const open = async () => {
      await page().getByRole("button", { name: "Oportunidade", exact: true }).click();
      await until(() => dialog("Nova oportunidade").isVisible(), "dialog");
      return dialog("Nova oportunidade");
    };
    let d = await open();
    await page().keyboard.press("Escape");
    await until(async () => (await dialog("Nova oportunidade").count()) === 0, "the empty dialog closed");

    d = await open();
    await d.getByLabel("Empresa ou cliente").fill("Ateliê Novo");
    await page().keyboard.press("Escape");
    const ask = dialog("Descartar o que foi digitado?");
    await until(() => ask.isVisible(), "the question");
    await ask.getByRole("button", { name: "Continuar editando" }).click();
    await until(async () => (await ask.count()) === 0, "the question gone");
    assert.equal(await d.getByLabel("Empresa ou cliente").inputValue(), "Ateliê Novo");
    assert.equal(await d.getByLabel("Empresa ou cliente").evaluate((el) => el === document.activeElement || el.closest("dialog").contains(document.activeElement)), true);
    await page().keyboard.press("Escape");
    await until(() => ask.isVisible(), "the question again");
    await ask.getByRole("button", { name: "Descartar" }).click();
    await until(async () => (await dialog("Nova oportunidade").count()) === 0, "the dialog discarded");
    assert.equal((await invoke("crm_companies", { scope: "personal" })).filter((c) => c.name === "Ateliê Novo").length, 0);
  });
});
