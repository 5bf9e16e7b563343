// Browser tests of the Contratos screen against the real back end: the Mesa, the editor filled
// from the CRM, status buttons and their questions, receipts, versions and the brand dialog.
//
//   node --test e2e/contratos.test.mjs     (the executable must embed the built page)
//
// With CONTRATOS_SHOTS=<folder> it also writes screenshots (1440×900, light and dark).
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { call, date_typed, day_shift as shift, doc_draft, invoke as invoke_in, screen_checks, screen_start, screen_stop } from "./page.mjs";

let browser;
let ws;
let door;
let t;
let crm;

const today = shift(0);
const br = (day) => `${day.slice(8, 10)}/${day.slice(5, 7)}/${day.slice(0, 4)}`;
const money = (cents) => new Intl.NumberFormat("pt-BR", { style: "currency", currency: "BRL" }).format(cents / 100);

// The CRM rows the editor offers, written through the CRM's own commands.
function seed(ws) {
  const company = call(ws, "crm_company_save", { company: { id: null, scope: "personal", name: "Padaria Sol" } });
  const ana = call(ws, "crm_contact_save", { contact: { companyId: company, name: "Ana Lima", decides: false } });
  const zeca = call(ws, "crm_contact_save", { contact: { companyId: company, name: "Zeca Souza", decides: true } });
  const won = call(ws, "crm_opp_save", { opp: { id: null, companyId: company, title: "Cardápio antigo", value: 1000, stage: "conversa", chance: 25 }, today });
  call(ws, "crm_opp_win", { id: won, today });
  const opp = call(ws, "crm_opp_save", { opp: { id: null, companyId: company, title: "Site da padaria", value: 450000, stage: "diagnostico", chance: 45 }, today });
  crm = { company, ana, zeca, opp };
}

before(async () => {
  ({ browser, ws, door, t } = await screen_start("/contratos", { seed }));
});

after(() => screen_stop({ t, browser, door, ws }));

const invoke = (cmd, args = {}) => invoke_in(t.page, cmd, args);
const go = async (query = "") => {
  // A full load each time: the page reads its token and route only when it loads.
  await t.page.goto("about:blank");
  await t.page.goto(door.at(`/contratos${query}`));
};
const { until, shots } = screen_checks("CONTRATOS_SHOTS", () => t.page);
const body_has = async (text) => (await t.page.locator("body").innerText()).includes(text);
const button = (name) => t.page.getByRole("button", { name, exact: true });
const row = (title) => t.page.getByRole("row").filter({ has: t.page.getByText(title, { exact: true }) });
const panel = () => t.page.getByRole("complementary", { name: "Documento selecionado" });
const sheet = () => t.page.frameLocator("iframe[title='Prévia da folha']").first();
const sheet_text = async () => {
  try {
    return await sheet().locator("body").innerText({ timeout: 2000 });
  } catch {
    return "";
  }
};
const chosen_text = (label) => t.page.getByLabel(label, { exact: true }).evaluate((sel) => sel.selectedOptions[0]?.textContent ?? "");
const editor_title = () => t.page.getByLabel("Título", { exact: true });

const part = (due, amount) => ({ description: "", due, amount });

describe("the Contratos screen", () => {
  test("an empty scope invites the first document and the brand", async () => {
    // The tab's first load shows the screen and marks its help box seen. The mark goes as the next
    // document starts, before any of the page's script runs, so that no effect of the screen left
    // can write it again and the opening below is the first visit.
    await until(() => body_has("Nenhum documento em Pessoal."), "the first load");
    await t.page.addInitScript(() => {
      try {
        if (location.protocol === "about:" || sessionStorage.getItem("e2e.help-cleared") !== null) return;
        sessionStorage.setItem("e2e.help-cleared", "1");
        localStorage.removeItem("quorvelle.help.documentos");
      } catch {
        // about:blank keeps no storage.
      }
    });
    await go();
    await until(() => body_has("Nenhum documento em Pessoal."), "empty desk");
    assert.ok(await body_has('Crie uma proposta, um contrato ou um recibo em "+ Documento".'));
    await until(
      () => body_has("Antes de mandar o primeiro documento, configure sua marca: ela aparece no topo de toda folha de Pessoal."),
      "the brand line",
    );
    assert.ok(await body_has("COMO FUNCIONA"));
    assert.ok(await body_has("Documentos"));
    await shots("contratos-empty");
  });

  test("a new proposal opens with the model text; a CRM company fills contact, deal and a line", async () => {
    await button("Novo").click();
    await t.page.getByRole("menuitem", { name: "Proposta" }).click();
    await until(async () => (await editor_title().count()) === 1 && (await editor_title().inputValue()) === "Nova proposta", "new proposal in the editor");
    assert.match(await t.page.getByLabel("Texto do documento").inputValue(), /^Olá, \{\{contato\.nome\}\}\./);
    await until(async () => (await sheet_text()).includes("Olá, [contato]."), "preview of the model text");

    await t.page.getByLabel("Cliente do CRM").selectOption({ label: "Padaria Sol" });
    await until(async () => (await t.page.getByLabel("Contato", { exact: true }).count()) === 1, "contact choice");
    assert.equal(await chosen_text("Contato"), "Zeca Souza");
    assert.match(await chosen_text("Oportunidade"), /^Site da padaria/);
    assert.equal(await editor_title().inputValue(), "Site da padaria");
    assert.equal(await t.page.getByLabel("Item 1", { exact: true }).inputValue(), "Site da padaria");
    assert.equal(await t.page.getByLabel("Valor do item 1").inputValue(), "4.500,00");
    assert.equal(await t.page.getByLabel("Item 2", { exact: true }).count(), 0);
    await until(async () => {
      const text = await sheet_text();
      return text.includes("Olá, Zeca Souza.") && text.includes("Site da padaria") && text.includes("Para: Padaria Sol");
    }, "preview redrawn");
    await shots("contratos-editor");

    await button("Salvar").click();
    await until(async () => (await button("Salvo").count()) === 1, "saved");
    const [saved] = await invoke("doc_list", { scope: "personal" });
    assert.equal(saved.companyId, crm.company);
    assert.equal(saved.contactId, crm.zeca);
    assert.equal(saved.opportunityId, crm.opp);
    assert.deepEqual(saved.items, [{ name: "Site da padaria", qty: 1, value: 450000 }]);
  });

  test("the checks before saving stop the save with their messages", async () => {
    await editor_title().fill(" ");
    await button("Salvar").click();
    await until(() => body_has("Dê um título ao documento."), "title check");
    await editor_title().fill("Site da padaria");
    await button("Adicionar item").click();
    await t.page.getByLabel("Valor do item 2").fill("abc");
    await button("Salvar").click();
    await until(() => body_has("Valor inválido no item 2. Use, por exemplo, 1.200,00."), "value check");
    await t.page.getByLabel("Valor do item 2").fill("10,00");
    await button("Salvar").click();
    await until(() => body_has("Todo item precisa de um nome."), "name check");
    await t.page.getByRole("button", { name: "Tirar o item 2" }).click();
    await button("Salvar").click();
    await until(async () => (await button("Salvo").count()) === 1, "saved again");
  });

  test("a negative item value is refused at its field, which then shows what is counted", async () => {
    const value = t.page.getByLabel("Valor do item 1");
    await value.fill("-300,00");
    const refusal = t.page.getByText("o valor do item não pode ser negativo", { exact: true });
    await until(() => refusal.isVisible(), "refusal at the field");
    // The field is marked and tied to its refusal in the same drawing, which may follow the text's.
    const described = () => value.evaluate((el) => document.getElementById(el.getAttribute("aria-describedby") ?? "")?.textContent);
    await until(async () => (await value.getAttribute("aria-invalid")) === "true" && (await described()) === "o valor do item não pode ser negativo", "field tied to its refusal");
    await shots("contratos-item-negative");
    // Leaving the field shows the value the total counts, and the refusal goes with the next edit.
    await value.press("Tab");
    await until(async () => (await value.inputValue()) === "4.500,00", "field back to the counted value");
    await value.fill("4.600,00");
    await until(async () => (await refusal.count()) === 0, "refusal gone");
    await value.fill("4.500,00");
    await button("Salvar").click();
    await until(async () => (await button("Salvo").count()) === 1, "saved");
    const [saved] = await invoke("doc_list", { scope: "personal" });
    assert.deepEqual(saved.items, [{ name: "Site da padaria", qty: 1, value: 450000 }]);
  });

  test("accepting asks first, then the document is read-only; cancelled offers only Apagar", async () => {
    await button("Aceita em mãos").click();
    const question = await t.page.getByRole("alertdialog").innerText();
    assert.ok(question.startsWith(`Confirmar? Uma parcela de ${money(450000)} entra em Finanças como "a receber"`), question);
    assert.ok(question.includes(", e a oportunidade no CRM fica como ganha. Depois disso o documento não muda mais."), question);
    await button("Voltar").click();
    assert.equal(await t.page.getByRole("alertdialog").count(), 0);
    await button("Aceita em mãos").click();
    await button("Confirmar").click();
    await until(() => body_has("O documento não muda mais; para outra condição, cancele e crie outro."), "accepted notice");
    assert.match(await t.page.getByRole("status").filter({ hasText: "O documento não muda mais" }).innerText(), /^Aceita em \d{2} de \p{L}{3}\. O documento/u);
    assert.equal(await button("Salvar").count(), 0);
    assert.equal(await button("Salvo").count(), 0);
    assert.equal(await button("Apagar").count(), 0);
    assert.equal(await button("Cancelar").count(), 1);
    assert.ok(await editor_title().isDisabled());
    const opps = await invoke("crm_opportunities", { scope: "personal" });
    assert.equal(opps.find((o) => o.id === crm.opp).stage, "ganho");

    await button("Cancelar").click();
    assert.ok((await t.page.getByRole("alertdialog").innerText()).includes("Cancelar? As parcelas ainda não recebidas saem de Finanças; as recebidas ficam."));
    await button("Confirmar").click();
    await until(() => body_has("Cancelado. O documento não muda mais."), "cancelled notice");
    assert.equal(await button("Cancelar").count(), 0);
    assert.equal(await button("Apagar").count(), 1);
    await shots("contratos-cancelled");
  });

  test("a draft without installments asks about one installment of the total", async () => {
    const id = await invoke("doc_save", { doc: doc_draft({ title: "Logo", clientName: "Bar do Zé", items: [{ name: "Logo", qty: 2, value: 50000 }] }) });
    await go(`?doc=${id}`);
    await until(async () => (await editor_title().count()) === 1 && (await editor_title().inputValue()) === "Logo", "opened from the query");
    assert.ok(!t.page.url().includes("doc="), "the query is removed");
    await button("Aceita em mãos").click();
    assert.equal(
      await t.page.getByRole("alertdialog").locator("p").innerText(),
      `Confirmar? Uma parcela de ${money(100000)} entra em Finanças como "a receber". Depois disso o documento não muda mais.`,
    );
    await button("Voltar").click();
    await invoke("doc_status", { id, status: "enviada", today });
    await invoke("doc_status", { id, status: "recusada", today });
    await go(`?doc=${id}`);
    await until(() => body_has("Recusada em "), "refused notice");
    assert.deepEqual(
      await t.page.getByRole("button").filter({ hasText: /^(Apagar|Cancelar|Aceita|Recusada|Marcar como enviada)$/ }).allInnerTexts(),
      ["Apagar"],
    );
    await button("Apagar").click();
    assert.equal(await t.page.getByRole("alertdialog").locator("p").innerText(), "Apagar este documento e as versões dele?");
    await button("Confirmar").click();
    await until(async () => !(await invoke("doc_list", { scope: "personal" })).some((d) => d.id === id), "deleted");
  });

  test("PARCELAS shows paid, overdue and coming installments; before acceptance it waits for it", async () => {
    const accepted = await invoke("doc_save", {
      doc: doc_draft({ title: "Manutenção anual", clientName: "Oficina Azul", items: [{ name: "Manutenção", qty: 3, value: 100000 }], installments: [part(shift(-40), 100000), part(shift(-3), 100000), part(shift(30), 100000)] }),
    });
    await invoke("doc_status", { id: accepted, status: "aceita", today: shift(-45) });
    const [doc] = (await invoke("doc_list", { scope: "personal" })).filter((d) => d.id === accepted);
    await invoke("finance_paid", { id: doc.installments[0].financeTx, day: shift(-39) });
    await invoke("doc_save", {
      doc: doc_draft({ title: "Identidade visual", clientName: "Café Lua", items: [{ name: "Marca", qty: 1, value: 300000 }], installments: [part(shift(10), 100000), part(shift(40), 100000), part(shift(70), 100000)] }),
    });
    await go();
    await until(async () => (await row("Manutenção anual").count()) === 1, "rows listed");
    const cell = row("Manutenção anual").locator("[data-parts]");
    assert.deepEqual(await cell.locator("[data-state]").evaluateAll((dots) => dots.map((d) => d.dataset.state)), ["paga", "atrasada", "a receber"]);
    const colours = await cell.locator("[data-state]").evaluateAll((dots) => dots.map((d) => getComputedStyle(d).backgroundColor));
    assert.notEqual(colours[0], colours[1]);
    assert.equal(colours[2], "rgba(0, 0, 0, 0)");
    assert.equal(await cell.innerText(), "1 de 3 paga(s) · 1 atrasada(s)");
    assert.equal(await row("Identidade visual").locator("[data-parts]").innerText(), "3x a definir no aceite");
    assert.equal(await row("Identidade visual").locator("[data-state]").count(), 0);

    await t.page.getByRole("tab", { name: "Recibos" }).click();
    await until(() => body_has("Nada neste filtro."), "empty filter");
    await t.page.getByRole("tab", { name: "Todos" }).click();
    await t.page.getByLabel("Buscar").fill("  oficina ");
    await until(async () => (await t.page.getByRole("row").count()) === 2, "search keeps one row");
    await t.page.getByLabel("Buscar").fill("");
  });

  test("Emitir recibo on a received installment selects the receipt; the installment then shows Ver recibo", async () => {
    await row("Manutenção anual").click();
    await until(async () => (await panel().count()) === 1, "side panel");
    assert.ok((await panel().innerText()).includes("Parcelas em Finanças"));
    await until(async () => (await sheet_text()).includes("Manutenção anual"), "panel preview");
    await shots("contratos-desk");
    const first = panel().locator("[data-part='1']");
    assert.ok((await first.innerText()).includes(`Recebida`));
    assert.ok((await panel().locator("[data-part='2']").innerText()).includes("Atrasada"));
    assert.ok((await panel().locator("[data-part='3']").innerText()).includes("A receber"));
    await first.getByRole("button", { name: "Emitir recibo" }).click();
    await until(async () => (await panel().innerText()).startsWith("RECIBO"), "the receipt is selected");
    assert.ok((await panel().innerText()).includes("Recibo · Manutenção anual"));
    await until(async () => (await sheet_text()).includes("Este recibo comprova o pagamento"), "receipt preview");
    assert.equal(await row("Recibo · Manutenção anual").locator("[data-parts]").innerText(), "recibo");

    await row("Manutenção anual").click();
    await until(async () => (await panel().locator("[data-part='1']").innerText()).includes("Ver recibo"), "Ver recibo");
    await panel().locator("[data-part='1']").getByRole("button", { name: "Ver recibo" }).click();
    await until(async () => (await panel().innerText()).startsWith("RECIBO"), "Ver recibo selects it");
  });

  test("a sent document warns that an edit opens version 2; Versões lists the versions newest first", async () => {
    const id = await invoke("doc_save", { doc: doc_draft({ title: "Consultoria", clientName: "Loja Mar" }) });
    await go(`?doc=${id}`);
    await until(async () => (await editor_title().count()) === 1, "editor");
    const number = (await invoke("doc_list", { scope: "personal" })).find((d) => d.id === id).number;
    await button("Versões").click();
    const dialog = t.page.getByRole("dialog", { name: `Versões · Proposta nº ${String(number).padStart(4, "0")}` });
    await until(async () => (await dialog.count()) === 1 && (await dialog.innerText()).includes("Nenhuma versão guardada ainda."), "no versions");
    assert.ok(
      (await dialog.innerText()).includes(
        "Nenhuma versão guardada ainda. A versão fica guardada quando o documento é enviado, aceito, assinado ou emitido.",
      ),
    );
    await t.page.keyboard.press("Escape");
    await until(async () => (await dialog.count()) === 0, "closed by Escape");

    await button("Marcar como enviada").click();
    await until(() => body_has("Se você editar, abre a versão 2 em rascunho; a enviada fica em Versões."), "reopening notice");
    await editor_title().fill("Consultoria mensal");
    await button("Salvar").click();
    await until(async () => (await button("Marcar como enviada").count()) === 1, "draft again");
    await button("Marcar como enviada").click();
    await until(() => body_has("abre a versão 3 em rascunho"), "sent at version 2");
    await button("Versões").click();
    const list = t.page.getByRole("list", { name: "Versões guardadas" });
    await until(async () => (await list.locator("li").count()) === 2, "two versions");
    const items = await list.locator("li").allInnerTexts();
    assert.ok(items[0].startsWith("Versão 2"), items[0]);
    assert.ok(items[1].startsWith("Versão 1"), items[1]);
    assert.ok(items[0].includes(`Enviada em ${br(today)}`), items[0]);
    assert.ok(items[1].includes(money(300000)));
    await until(async () => (await t.page.getByRole("dialog").frameLocator("iframe").locator("h1").innerText().catch(() => "")).includes("Consultoria mensal"), "version 2 shown");
    await list.locator("li").nth(1).getByRole("button").click();
    await until(async () => (await t.page.getByRole("dialog").frameLocator("iframe").locator("h1").innerText().catch(() => "")) === "Proposta comercial · Consultoria", "version 1 shown");
    assert.equal(await t.page.getByRole("button", { name: "PDF desta versão" }).count(), 1);
    await shots("contratos-versions");
    await t.page.getByRole("dialog").getByRole("button", { name: "Fechar" }).click();

    // Splitting the total: three installments, then a changed amount asks for a recalculation.
    await button("3x").click();
    assert.deepEqual(
      await Promise.all([1, 2, 3].map((n) => t.page.getByLabel(`Valor da parcela ${n}`).inputValue())),
      ["1.000,00", "1.000,00", "1.000,00"],
    );
    await t.page.getByLabel("Valor da parcela 3").fill("900,00");
    await until(() => body_has(`As parcelas somam ${money(290000)} e o total é ${money(300000)}.`), "mismatch notice");
    await t.page.getByRole("region", { name: "Parcelas" }).scrollIntoViewIfNeeded();
    await shots("contratos-editor-parts");
    await button("Recalcular parcelas").click();
    await until(async () => (await t.page.getByLabel("Valor da parcela 3").inputValue()) === "1.000,00", "recalculated");

    // Dividir keeps the descriptions typed on the installments.
    await t.page.getByLabel("Descrição da parcela 1").fill("Entrada");
    await t.page.getByLabel("Número de parcelas").fill("2");
    await button("Dividir").click();
    await until(async () => (await t.page.getByLabel("Valor da parcela 3").count()) === 0, "two installments");
    assert.equal(await t.page.getByLabel("Descrição da parcela 1").inputValue(), "Entrada");
    // A first due date typed 31022027 runs into a five-digit year: refused, and Dividir changes nothing.
    const dues = () => Promise.all([1, 2].map((n) => t.page.getByLabel(`Vencimento da parcela ${n}`).inputValue()));
    const dues_before = await dues();
    const first = t.page.getByLabel("Primeiro vencimento");
    await date_typed(t.page, first, { day: "10", month: "03", year: "22027" });
    await until(() => t.page.getByRole("alert").filter({ hasText: "data inválida" }).isVisible(), "first due date refused");
    await button("Dividir").click();
    assert.deepEqual(await dues(), dues_before);
    await first.fill(shift(30));
    await until(async () => (await t.page.getByRole("alert").filter({ hasText: "data inválida" }).count()) === 0, "the fixed day's message gone");
  });

  test("the brand dialog previews live, refuses big images and never sends empty image or support-colour keys", async () => {
    await go();
    await until(async () => (await button("Sua marca").count()) >= 1, "desk");
    await button("Sua marca").first().click();
    const dialog = t.page.getByRole("dialog", { name: "Sua marca · Pessoal" });
    await until(async () => (await dialog.count()) === 1, "brand dialog");
    const preview = dialog.frameLocator("iframe[title='Prévia da folha']");
    await dialog.getByLabel("Nome ou empresa").fill("Ana & Cia Design");
    await until(async () => (await preview.locator(".brand").innerText().catch(() => "")) === "Ana & Cia Design", "name in the preview");
    assert.match(await preview.locator("body").innerText(), /Olá, Marina\./);

    const logo = dialog.locator("[data-pick='logo'] input[type=file]");
    await logo.setInputFiles({ name: "grande.png", mimeType: "image/png", buffer: Buffer.alloc(1_048_577, 1) });
    await until(async () => (await dialog.innerText()).includes("a imagem do logo passa de 1 MB: diminua e tente de novo"), "too big");
    await logo.setInputFiles({ name: "nota.txt", mimeType: "text/plain", buffer: Buffer.from("oi") });
    await until(async () => (await dialog.innerText()).includes("use PNG, JPG, WEBP ou SVG para o logo"), "wrong kind");
    const png = Buffer.from("iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg==", "base64");
    await logo.setInputFiles({ name: "logo.png", mimeType: "image/png", buffer: png });
    await until(async () => (await dialog.getByRole("button", { name: "Trocar" }).count()) === 1, "logo taken");
    await until(async () => (await preview.locator("img.logo").count()) === 1, "logo in the preview");

    await dialog.getByRole("tab", { name: "Recibo" }).click();
    await dialog.getByLabel("Recibos", { exact: true }).selectOption({ label: "Faixa de cor" });
    await until(async () => (await preview.locator("header.band").count()) === 1, "faixa on the receipt");
    assert.ok((await dialog.innerText()).includes("Faixa de cor · muda enquanto você edita · dados de exemplo"));
    await dialog.getByLabel("Chave Pix").fill("ana@pix.com");
    await dialog.getByLabel("Rodapé (opcional)").fill("anadesign.com · Pix: ana@pix.com");
    await until(async () => (await dialog.innerText()).includes("O rodapé também tem um Pix: ele vai sair duas vezes."), "pix twice");
    await dialog.getByLabel("Rodapé (opcional)").fill("anadesign.com");
    await shots("contratos-brand");

    await dialog.getByRole("button", { name: "Tirar logo" }).click();
    const sent = t.page.waitForRequest((r) => r.url().endsWith("/invoke") && (r.postData() || "").includes('"doc_brand_save"'));
    await dialog.getByRole("button", { name: "Salvar marca" }).click();
    const data = JSON.parse((await sent).postData()).args.data;
    for (const key of ["logo", "logoDark", "signature", "color2"]) assert.ok(!(key in data), `${key} was sent`);
    await until(async () => (await dialog.count()) === 0, "dialog closed");
    const stored = await invoke("doc_brand_get", { scope: "personal" });
    assert.equal(stored.name, "Ana & Cia Design");
    assert.equal(stored.templates.recibo, "faixa");
    assert.equal(stored.pix, "ana@pix.com");
    assert.ok(!("logo" in stored));
    assert.ok(!(await body_has("Antes de mandar o primeiro documento")));
  });
});
