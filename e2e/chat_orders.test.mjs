// Browser tests of the chat's orders against the real back end in test mode: an order read into
// a card, confirmed, logged for the day and undone; and an order whose command is not built yet.
//
// With CHAT_ORDERS_SHOTS=<folder> it also writes screenshots (1440×900, both themes).
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { browser_start, door_start, eventually, invoke, shot_taker, tab_opener, workspace_new, workspace_past_first_run } from "./page.mjs";

let browser;
let tab;
let ws;
let door;
let t;
let gtd;
let site;
const shot = shot_taker("CHAT_ORDERS_SHOTS");

const two = (n) => String(n).padStart(2, "0");
const day_text = (d) => `${d.getFullYear()}-${two(d.getMonth() + 1)}-${two(d.getDate())}`;
/** Next Friday, a week ahead when today is Friday. */
function next_friday() {
  const d = new Date();
  d.setHours(12, 0, 0, 0);
  d.setDate(d.getDate() + (((5 - d.getDay() + 7) % 7) || 7));
  return day_text(d);
}

before(async () => {
  browser = await browser_start();
  tab = tab_opener(browser);
  ws = workspace_new({ testMode: true });
  workspace_past_first_run(ws);
  door = await door_start(ws, { testMode: true });
});

after(async () => {
  await t?.close();
  await door?.stop();
  await browser?.close();
  ws?.remove();
});

const panel = () => t.page.getByRole("region", { name: "Quorvelle Chat" });
const input = () => t.page.getByPlaceholder("Pergunte ou peça: crie, lance, mova…");
const card = () => t.page.getByRole("region", { name: "Ação para conferir" });
// The chat panel's own list; the home under it shows the same log.
const done_list = () => panel().getByRole("region", { name: "Feito pelo Chat · hoje" });

async function order(text) {
  await input().fill(text);
  await input().press("Enter");
  await card().waitFor();
}

async function open_chat(theme) {
  await t?.close();
  t = await tab(door, "/", theme);
  await t.page.getByLabel("Abrir Quorvelle Chat (Ctrl+J)").click();
  await panel().waitFor();
}

describe("chat orders", () => {
  test("a task order is confirmed on its card, logged, and undone", async () => {
    await open_chat("light");
    gtd = await invoke(t.page, "project_save", { scope: "personal", name: "Caixa pessoal", description: "", setup: { methods: ["gtd"] } });
    site = await invoke(t.page, "project_save", { scope: "personal", name: "Site", description: "" });
    const friday = next_friday();

    await order("tarefa revisar contrato sexta 10h");
    await card().getByText("Tarefa · confira").waitFor();
    assert.equal(await card().getByLabel("Título").inputValue(), "Revisar contrato");
    assert.equal(await card().getByLabel("Quando").inputValue(), friday);
    assert.equal(await card().getByLabel("Hora").inputValue(), "10:00");
    assert.equal(await card().getByLabel("Projeto").inputValue(), String(gtd));
    // The card blocks the input.
    await input().fill("outra coisa");
    assert.equal(await t.page.getByLabel("Enviar mensagem").isDisabled(), true);
    await input().fill("");
    await shot(t.page, "card-light");

    await card().getByRole("button", { name: "Criar" }).click();
    await t.page.getByText('Feito: Tarefa: Revisar contrato. Está em "Feito pelo Chat", com Desfazer.').waitFor();
    assert.equal(await card().count(), 0);

    const board = await invoke(t.page, "board_get", { projectId: gtd });
    const made = board.tasks.find((x) => x.title === "Revisar contrato");
    assert.ok(made, "the task was created");
    const open = board.columns.find((c) => !c.done);
    assert.equal(made.columnId, open.id);
    assert.equal(made.due, friday);
    const blocks = await invoke(t.page, "calendar_range", { from: friday, to: friday });
    const text = JSON.stringify(blocks);
    assert.match(text, new RegExp(`${friday}T10:00`), "a block at 10:00");

    await done_list().getByText("Tarefa: Revisar contrato").waitFor();
    await done_list().getByText("Nada é gravado sem você confirmar. Apagar e mandar mensagem para fora nunca são pelo Chat.").waitFor();
    await shot(t.page, "done-light");
    await done_list().getByRole("button", { name: "Desfazer" }).click();
    await done_list().getByText("desfeito").waitFor();
    assert.equal(await done_list().getByRole("button", { name: "Desfazer" }).count(), 0);
    const after_undo = await invoke(t.page, "board_get", { projectId: gtd });
    assert.equal(after_undo.tasks.some((x) => x.title === "Revisar contrato"), false);

    await open_chat("dark");
    await order("tarefa comprar café; tarefa ligar pro banco");
    await card().getByText("2 ações").waitFor();
    assert.equal(await card().getByRole("checkbox").count(), 2);
    await card().getByRole("button", { name: "Fazer as 2 marcadas" }).waitFor();
    await shot(t.page, "card-dark");
    await card().getByRole("button", { name: "Cancelar" }).click();
    await t.page.getByText("Cancelado. Nada foi gravado.").waitFor();
  });

  test("an expense and an hours order are carried out, logged and undone", async () => {
    await open_chat("light");
    // The day's log is the database's: the task of the test before is in it, in a new tab too.
    await done_list().getByText("Tarefa: Revisar contrato").waitFor();
    const undone = () => done_list().getByText("desfeito").count();
    assert.equal(await undone(), 1);
    await order("despesa 110 Figma");
    await card().getByText("Lançamento · confira").waitFor();
    await card().getByText(/^Despesa de R\$\s110,00 · Figma$/).waitFor();
    assert.equal(await card().getByLabel("Categoria").inputValue(), "Software");
    await card().getByRole("button", { name: "Lançar" }).click();
    await t.page.getByText(/^Feito: Despesa de R\$\s110,00 · Figma\. Está em "Feito pelo Chat", com Desfazer\.$/).waitFor();
    await done_list().getByRole("button", { name: "Desfazer" }).click();
    await eventually(async () => (await undone()) === 2);

    // The project's hours typed by hand carry its client, whose rate is R$ 180,00/h.
    const client = await invoke(t.page, "crm_company_save", { company: { id: null, scope: "personal", name: "Estúdio Ipê" } });
    await invoke(t.page, "hours_rate_set", { kind: "company", id: client, rate: 18000 });
    const today = day_text(new Date());
    const by_hand = await invoke(t.page, "hours_save", {
      entry: { id: null, scope: "personal", companyId: client, projectId: site, taskId: null, title: "Layout", day: today, start: null, minutes: 60, billable: true, rate: null },
    });
    await order("2h no projeto Site");
    await card().getByText("Horas · confira").waitFor();
    await card().getByText("2h00 · Site").waitFor();
    assert.equal(await card().getByLabel("Minutos").inputValue(), "120");
    await card().getByRole("button", { name: "Criar" }).click();
    await t.page.getByText(/^Feito: Horas: 2h00 · Site\. Está em "Feito pelo Chat", com Desfazer\.$/).waitFor();
    await shot(t.page, "hours-light");
    // Told to the chat, the project's hours take its client and rate as the ones typed by hand.
    const week = await invoke(t.page, "hours_list", { scope: "personal", from: today, to: today });
    const told = week.find((e) => e.id !== by_hand && e.projectId === site);
    assert.deepEqual([told.companyId, told.rate, told.minutes], [client, 18000, 120]);
    // The day's log is a setting in the encrypted database; the web view's storage keeps none of it.
    const entries = (await invoke(t.page, "settings_all"))["chat.done"] ?? [];
    assert.equal(entries.filter((e) => e.text.startsWith("Horas")).length, 1);
    assert.deepEqual(await t.page.evaluate(() => Object.keys(localStorage).filter((k) => k.includes("chat"))), []);
    // It outlives the page: a reload shows it again.
    await t.page.reload();
    await t.page.getByLabel("Abrir Quorvelle Chat (Ctrl+J)").click();
    await done_list().getByText(/^Horas: 2h00 · Site$/).waitFor();
    await done_list().getByRole("button", { name: "Desfazer" }).click();
    await eventually(async () => (await undone()) === 3);
    assert.equal(await undone(), 3);
    await open_chat("dark");
    await order("2h no projeto Site");
    await card().getByText("Horas · confira").waitFor();
    await shot(t.page, "hours-dark");
    // Escape cancels the card.
    await t.page.keyboard.press("Escape");
    await t.page.getByText("Cancelado. Nada foi gravado.").waitFor();
  });

  test("a text not read as an order goes to the notes", async () => {
    await open_chat("light");
    await input().fill("qual foi o gasto do mês");
    await input().press("Enter");
    await eventually(async () => (await t.page.locator("[data-kind=notice]").count()) > 0, 10_000);
    assert.equal(await card().count(), 0);
    // No AI here: the notice leads to where one is chosen.
    await panel().getByRole("button", { name: "Abrir Configurações" }).click();
    await eventually(async () => t.page.url().endsWith("#/configuracoes"));
    assert.match(t.page.url(), /#\/configuracoes$/);
    assert.equal(t.errors.length, 0, t.errors.join("\n"));
  });

  test("a follow-up naming a client by its short name says it was not found and offers the full name", async () => {
    const serra = await invoke(t.page, "crm_company_save", {
      company: { id: null, scope: "personal", name: "Café Serra Azul Comércio Ltda", segment: "", city: "", site: "", instagram: "", phone: "", notes: "", legalBasis: "", source: "", icpScore: null, notePath: null },
    });
    await open_chat("light");
    await input().fill("follow-up Café Serra Azul amanhã 9h");
    await input().press("Enter");
    await panel().getByText('Não achei "Café Serra Azul" entre os clientes do CRM. Era um destes?').waitFor();
    assert.equal(await panel().getByText(/Nenhuma IA configurada/).count(), 0);
    await shot(t.page, "client-missing-light");
    await panel().getByRole("button", { name: "Café Serra Azul Comércio Ltda" }).click();
    await card().getByText("Follow-up · confira").waitFor();
    assert.equal(await card().getByLabel("Hora").inputValue(), "09:00");
    await card().getByRole("button", { name: "Criar" }).click();
    await t.page.getByText(/^Feito: Anotação em Café Serra Azul Comércio Ltda \(sem negócio aberto\)\./).waitFor();
    const timeline = JSON.stringify(await invoke(t.page, "crm_interactions", { companyId: serra }));
    assert.match(timeline, /Falar com Café Serra Azul Comércio Ltda/);

    // Início's own example names a client close to none: the chat says so and leads to the CRM.
    await t.close();
    t = await tab(door, "/");
    await t.page.getByRole("group", { name: "Exemplos" }).getByRole("button", { name: "follow-up Joana amanhã 9h" }).click();
    await t.page.getByLabel("Peça algo ao Quorvelle").press("Enter");
    await panel().getByText('Não achei "Joana" entre os clientes do CRM. Confira o nome ou cadastre o cliente em CRM e Funil.').waitFor();
    await panel().getByRole("button", { name: "Abrir o CRM" }).click();
    await eventually(async () => t.page.url().endsWith("#/crm"));
    assert.equal(t.errors.length, 0, t.errors.join("\n"));
  });
});
