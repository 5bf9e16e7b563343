// Browser tests of the Cobrança screen against the real back end: the queue and its cards, the
// charge panel's actions (WhatsApp and e-mail handed to a recording xdg-open, copy, mark, undo,
// received with a receipt), the brand's Pix and the month calendar.
//
//   node --test e2e/cobranca.test.mjs     (the executable must embed the built page)
//
// With COBRANCA_SHOTS=<folder> it also writes screenshots (1440×900, light and dark).
import assert from "node:assert/strict";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { invoke as invoke_in, screen_checks, screen_start, screen_stop } from "./page.mjs";

let browser;
let ws;
let door;
let t;
let fake;
const ids = {};

const two = (n) => String(n).padStart(2, "0");
const day_of = (d) => `${d.getFullYear()}-${two(d.getMonth() + 1)}-${two(d.getDate())}`;
const plus = (n) => {
  const now = new Date();
  return day_of(new Date(now.getFullYear(), now.getMonth(), now.getDate() + n, 12));
};
const short = (day) => `${day.slice(8, 10)}/${day.slice(5, 7)}`;
const today = plus(0);
const opened = () => (fs.existsSync(path.join(fake, "opened")) ? fs.readFileSync(path.join(fake, "opened"), "utf8").split("\n").filter(Boolean) : []);

before(async () => {
  // The recording opener: every address the program hands to the desktop lands in a file.
  fake = fs.mkdtempSync(path.join(os.tmpdir(), "quorvelle-opener-"));
  fs.mkdirSync(path.join(fake, "bin"));
  fs.writeFileSync(path.join(fake, "bin/xdg-open"), `#!/bin/sh\nprintf '%s\\n' "$1" >>'${path.join(fake, "opened")}'\n`, { mode: 0o755 });
  ({ browser, ws, door, t } = await screen_start("/cobranca", { env: { PATH: `${path.join(fake, "bin")}:${process.env.PATH}` } }));
  await t.page.context().grantPermissions(["clipboard-read", "clipboard-write"], { origin: new URL(door.url).origin });

  const company = await invoke("crm_company_save", { company: { scope: "personal", name: "Acme Design" } });
  const contact = await invoke("crm_contact_save", {
    contact: { companyId: company, name: "Ana Souza", phone: "(11) 98765-4321", email: "ana@acme.com.br", decides: true },
  });
  const doc = await invoke("doc_save", {
    doc: {
      id: null,
      scope: "personal",
      kind: "proposta",
      title: "Site novo",
      status: "rascunho",
      issuedAt: plus(-30),
      validDays: 15,
      companyId: company,
      contactId: contact,
      items: [{ name: "Projeto", qty: 1, value: 300000 }],
      installments: [
        { due: plus(-3), amount: 100000 },
        { due: plus(1), amount: 100000 },
        { due: plus(45), amount: 100000 },
      ],
    },
  });
  await invoke("doc_status", { id: doc, status: "aceita", today: plus(-20) });
  ids.typed = await invoke("finance_save", {
    tx: { id: null, scope: "personal", kind: "in", description: "Consultoria avulsa", amount: 45000, due: plus(2), paidAt: null },
  });
  ids.old = await invoke("finance_save", {
    tx: { id: null, scope: "personal", kind: "in", description: "Mentoria antiga", amount: 20000, due: plus(-70), paidAt: null },
  });
});

after(async () => {
  await screen_stop({ t, browser, door, ws });
  if (fake) fs.rmSync(fake, { recursive: true, force: true });
});

const invoke = (cmd, args = {}) => invoke_in(t.page, cmd, args);
const go = async () => {
  await t.page.goto(door.at("/cobranca"));
  await t.page.reload();
};
const { until, shots } = screen_checks("COBRANCA_SHOTS", () => t.page);
const panel = () => t.page.getByRole("complementary", { name: "Cobrar a parcela" });
const panel_has = async (text) => (await panel().innerText()).includes(text);
const body_has = async (text) => (await t.page.locator("body").innerText()).includes(text);
// Group heads are upper-cased by style.
const head_shown = async (text) => (await t.page.locator("body").innerText()).includes(text.toUpperCase());
const message = () => panel().getByLabel("Mensagem (pode editar)");
const tone_checked = (label) => panel().getByRole("radio", { name: label }).getAttribute("aria-checked");
const history = (tx) => invoke("charge_history", { tx });
const items = () => invoke("charge_items", { scope: "personal", from: plus(-400), to: plus(400) });
const by_due = async (day) => (await items()).find((i) => i.due === day);
const open_overdue = async () => {
  await t.page.getByRole("region", { name: "Atrasadas" }).getByRole("button", { name: /Acme Design/ }).click();
  await until(() => panel_has("Ana Souza · Acme Design"), "the overdue installment in the panel");
};

describe("the Cobrança screen", () => {
  test("the queue groups the receivables, with the guide on the first visit", async () => {
    await go();
    await until(() => head_shown("Atrasadas · 2"), "overdue group");
    // The guide opened by itself on the tab's first visit; from then on it waits behind its link.
    await t.page.getByRole("button", { name: "Como funciona: Cobrança sem esquecer" }).click();
    await until(() => body_has("Toda manhã, quando o aviso do sistema disser que há parcela atrasada"), "the guide");
    assert.ok(await body_has("COMO FUNCIONA"));
    assert.ok(await body_has("DINHEIRO /"));
    assert.ok(await body_has("Escolha uma parcela para ver a mensagem pronta, cobrar e dar baixa."));
    const overdue = t.page.getByRole("region", { name: "Atrasadas" });
    assert.ok((await overdue.innerText()).includes(`Parcela 1 de 3 · Proposta nº 0001 · venceu ${short(plus(-3))}`));
    assert.ok((await overdue.innerText()).includes("Ainda sem nenhuma cobrança"));
    assert.ok((await overdue.innerText()).includes("Lançamento de Finanças · venceu"));
    const week = t.page.getByRole("region", { name: "Vencem nos próximos 7 dias" });
    assert.ok((await week.innerText()).includes("Consultoria avulsa"));
    await shots("cobranca-guia");
    await t.page.getByRole("button", { name: "Entendi, esconder" }).click();
    await shots("cobranca-fila");
  });

  test("an empty scope says where receivables come from", async () => {
    await t.page.evaluate(() => localStorage.setItem("quorvelle.charges.scope", "org:nenhuma"));
    await go();
    await until(() => body_has("Nenhuma parcela a receber neste espaço."), "empty text");
    await shots("cobranca-vazia");
    await t.page.evaluate(() => localStorage.setItem("quorvelle.charges.scope", "personal"));
    await go();
    await until(() => head_shown("Atrasadas · 2"), "back to Pessoal");
  });

  test("without a Pix key in the brand the box is disabled; editing then switching the tone discards the edit", async () => {
    await open_overdue();
    assert.equal(await tone_checked("Venceu"), "true");
    const box = panel().getByLabel("Sem Pix na sua marca (cadastre em Contratos › Sua marca)");
    assert.ok(await box.isDisabled());
    assert.ok((await message().inputValue()).includes(`venceu em ${short(plus(-3))} e ainda não encontrei o pagamento`));
    await message().fill("Texto meu");
    await panel().getByRole("radio", { name: "Lembrete" }).click();
    const text = await message().inputValue();
    assert.ok(text.startsWith("Oi, Ana! Tudo bem? Passando para lembrar que a parcela 1 de 3 de \"Site novo\""), text);
    assert.ok(text.includes("vence hoje."), text);
    await panel().getByRole("radio", { name: "Venceu" }).click();
  });

  test("Abrir no WhatsApp hands the link to the opener, records the charge and its undo removes it", async () => {
    await invoke("doc_brand_save", { scope: "personal", data: { name: "Estúdio Lima", pix: "lima@pix.com" } });
    await go();
    await open_overdue();
    assert.ok(await panel().getByLabel("Pix da sua marca no fim").isChecked());
    const text = await message().inputValue();
    assert.ok(text.endsWith("\n\nPix: lima@pix.com\n\nObrigado!\nEstúdio Lima"), text);
    await shots("cobranca-painel");

    const before_count = opened().length;
    await panel().getByRole("button", { name: "Abrir no WhatsApp" }).click();
    await until(() => panel_has("WhatsApp aberto com a mensagem. Revise e aperte enviar lá; a cobrança ficou no histórico."), "WhatsApp notice");
    await until(async () => opened().length === before_count + 1, "the opener got the link");
    const link = opened().at(-1);
    assert.ok(link.startsWith("https://wa.me/5511987654321?text=Oi%2C%20Ana%21%20Tudo%20bem%3F%20"), link);
    assert.ok(link.includes("Pix%3A%20lima%40pix.com"), link);
    await until(() => panel_has("Venceu · WhatsApp"), "the history line");
    // The panel was made again: after a charge in "Venceu" the next one is the second.
    assert.equal(await tone_checked("2ª cobrança"), "true");
    const tx = (await by_due(plus(-3))).txId;
    const [event] = await history(tx);
    assert.equal(event.channel, "whatsapp");
    const interactions = await invoke("crm_interactions", { companyId: (await by_due(plus(-3))).companyId });
    assert.ok(interactions.some((i) => i.kind === "whatsapp" && i.text.startsWith("Cobrança aberta no WhatsApp: Oi, Ana!")));
    await shots("cobranca-whatsapp");

    const line = panel().locator("li", { hasText: "Venceu · WhatsApp" });
    await line.hover();
    await panel().getByRole("button", { name: `Desfazer a cobrança de ${short(today)}` }).click();
    await until(async () => !(await panel_has("Venceu · WhatsApp")), "the history line left");
    assert.deepEqual(await history(tx), []);
    await until(async () => (await tone_checked("Venceu")) === "true", "the tone back to Venceu");
  });

  test("a number the link cannot use is the panel's error and nothing opens", async () => {
    const before_count = opened().length;
    await panel().getByLabel("WhatsApp").fill("123");
    await panel().getByRole("button", { name: "Abrir no WhatsApp" }).click();
    await until(() => panel_has("telefone sem DDD ou incompleto; corrija o número para abrir no WhatsApp"), "phone error");
    await shots("cobranca-erro");
    assert.equal(opened().length, before_count);
  });

  test("E-mail opens the mail program with the subject and the text", async () => {
    await go();
    await open_overdue();
    const before_count = opened().length;
    await panel().getByRole("button", { name: "E-mail", exact: true }).click();
    await until(() => panel_has("E-mail aberto com o texto. Envie por lá; a cobrança ficou no histórico."), "e-mail notice");
    await until(async () => opened().length === before_count + 1, "the opener got the mailto link");
    const link = opened().at(-1);
    assert.ok(link.startsWith("mailto:ana@acme.com.br?subject=Pagamento%20em%20aberto%3A%20Parcela%201%2F3%20%C2%B7%20Site%20novo%20%28R%24"), link);
    // The panel is made again after the charge and reads its history after it shows.
    await until(() => panel_has("Venceu · e-mail"), "the e-mail history line");
  });

  test("Copiar puts the message on the clipboard and records it; Marcar como cobrado records by hand", async () => {
    await panel().getByRole("button", { name: "Copiar" }).click();
    await until(() => panel_has("Texto copiado. A cobrança ficou no histórico."), "copy notice");
    const copied = await t.page.evaluate(() => navigator.clipboard.readText());
    assert.ok(copied.startsWith("Oi, Ana."), copied);
    await until(() => panel_has("2ª cobrança · texto copiado"), "the copy history line");
    await panel().getByRole("button", { name: "Marcar como cobrado" }).click();
    await until(() => panel_has("Marcado como cobrado hoje."), "manual notice");
    const tx = (await by_due(plus(-3))).txId;
    assert.deepEqual((await history(tx)).map((e) => e.channel).sort(), ["copiado", "email", "manual"]);
  });

  test("Recebi · gerar recibo pays the installment, issues its receipt and opens it", async () => {
    await panel().getByRole("button", { name: "Recebi · gerar recibo" }).click();
    const ask = t.page.getByRole("dialog", { name: "Quando o dinheiro entrou?" });
    await until(() => ask.isVisible(), "the day asked");
    assert.equal(await ask.getByLabel("Dia do recebimento").inputValue(), today);
    await ask.getByRole("button", { name: "Confirmar recebimento" }).click();
    await until(() => panel_has("Recebido: baixado em Finanças e o recibo saiu emitido."), "receipt notice");
    assert.ok(await panel_has("Recebida"));
    assert.ok(await panel_has(`Entrou em ${short(today)}. Nada a cobrar.`));
    const item = await by_due(plus(-3));
    assert.equal(item.paidAt, today);
    assert.ok(item.receiptId);
    await shots("cobranca-recebida");
    await panel().getByRole("button", { name: "Abrir o recibo" }).click();
    // The screen opens the receipt and then drops the query; the editor is what shows it.
    const receipt = (await invoke("doc_list", { scope: "personal" })).find((d) => d.id === item.receiptId);
    await until(async () => {
      const url = t.page.url();
      if (!url.includes("/contratos") || url.includes("doc=")) return false;
      const field = t.page.getByLabel("Título", { exact: true });
      return (await field.count()) === 1 && (await field.inputValue()) === receipt.title;
    }, "the receipt opened");
  });

  test("Recebi · dar baixa pays a receivable typed in Finanças", async () => {
    await go();
    await t.page.getByRole("region", { name: "Vencem nos próximos 7 dias" }).getByRole("button", { name: /Consultoria avulsa/ }).click();
    await until(() => panel_has("Lançamento de Finanças"), "typed receivable in the panel");
    assert.ok(await panel_has("Consultoria avulsa"));
    assert.equal(await tone_checked("Lembrete"), "true");
    await panel().getByRole("button", { name: "Recebi · dar baixa" }).click();
    // Paid on another day than today: the day given is the one recorded (kept in this month).
    const earlier = plus(-1) >= `${today.slice(0, 8)}01` ? plus(-1) : today;
    const ask = t.page.getByRole("dialog", { name: "Quando o dinheiro entrou?" });
    await until(() => ask.isVisible(), "the day asked");
    await ask.getByLabel("Dia do recebimento").fill(earlier);
    await ask.getByRole("button", { name: "Confirmar recebimento" }).click();
    const said = earlier === today ? "hoje" : `em ${earlier.slice(8, 10)}/${earlier.slice(5, 7)}/${earlier.slice(0, 4)}`;
    await until(() => panel_has(`baixado em Finanças ${said}.`), "paid notice");
    assert.ok(await panel_has("Recebido: R$"));
    const paid = (await items()).find((i) => i.txId === ids.typed);
    assert.equal(paid.paidAt, earlier);
    await until(() => head_shown("Recebidas este mês · 2"), "paid group");
  });

  test("the calendar shows the month, its totals and what is still open from before", async () => {
    await t.page.getByRole("tab", { name: "Calendário" }).click();
    await until(() => body_has("Antes deste mês ainda falta: Mentoria antiga"), "the band");
    assert.equal(await t.page.evaluate(() => localStorage.getItem("quorvelle.charges.view")), "calendario");
    for (const head of ["SEG", "TER", "QUA", "QUI", "SEX", "SÁB", "DOM"]) assert.ok(await body_has(head));
    assert.ok(await body_has("Previsto "));
    assert.ok(await body_has("atrasada"));
    assert.ok(await body_has("paga (no dia em que entrou)"));
    const cell = t.page.locator(`[data-day="${today}"]`);
    assert.ok((await cell.innerText()).includes("· pago"));
    await cell.scrollIntoViewIfNeeded();
    await shots("cobranca-calendario");
    await t.page.getByRole("button", { name: "Cobrar", exact: true }).click();
    await until(() => panel_has("Mentoria antiga"), "the band's first in the panel");
    assert.equal(await tone_checked("2ª cobrança"), "true");
    await go();
    await until(() => body_has("Antes deste mês ainda falta"), "the calendar remembered");
    await t.page.getByRole("button", { name: "Próximo mês" }).click();
    await t.page.getByRole("tab", { name: "Fila" }).click();
  });
});
