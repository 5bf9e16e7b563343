// Browser tests of where the keyboard focus lands after an action whose control goes away: the
// saved item, the next field or the chat's input, never the page's body.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { call, eventually, invoke, screen_start, screen_stop, tab_opener } from "./page.mjs";

let browser;
let tab;
let ws;
let door;
let t;

before(async () => {
  ({ browser, ws, door } = await screen_start(null, { testMode: true }));
  tab = tab_opener(browser);
  call(ws, "org_save", { id: null, name: "Agência Foco" });
});

after(async () => {
  await t?.close();
  await screen_stop({ browser, door, ws });
});

async function open(route) {
  await t?.close();
  t = await tab(door, route);
  await t.page.locator("main").first().waitFor();
  return t.page;
}

/** What has the focus: its tag, label and the data attributes the tests look for. */
const focused = (page) =>
  page.evaluate(() => {
    const el = document.activeElement;
    return {
      tag: el?.tagName ?? "",
      label: el?.getAttribute("aria-label") ?? "",
      text: (el?.textContent ?? "").trim(),
      contact: el?.getAttribute("data-contact") ?? null,
      automation: el?.getAttribute("data-automation") ?? null,
      block: el?.closest("[data-block]")?.getAttribute("data-block") ?? null,
      expanded: el?.getAttribute("aria-expanded") ?? null,
    };
  });

/** Waits until the focus satisfies `want`, then returns what holds it. */
async function focus_settles(page, want, what) {
  let last;
  await eventually(async () => want((last = await focused(page))), 10_000, what);
  return last;
}

const chat_input = "Mensagem para o chat";

describe("the focus after an action", () => {
  test("saving a contact: the saved contact's row", async () => {
    const company = call(ws, "crm_company_save", { company: { id: null, scope: "personal", name: "Padaria Foco" } });
    const page = await open("/crm");
    await page.getByRole("tab", { name: "Empresas" }).click();
    await page.getByRole("list", { name: "Empresas" }).getByRole("button", { name: /Padaria Foco/ }).click();
    const sheet = page.getByRole("complementary", { name: "Ficha de Padaria Foco" });
    await sheet.getByRole("button", { name: "Novo contato" }).click();
    const form = sheet.getByRole("form", { name: "Contato" });
    await form.getByLabel("Nome").fill("Ana Souza");
    await form.getByLabel("Nome").press("Enter");
    const got = await focus_settles(page, (f) => f.contact !== null, "the contact's row focused");
    const ana = (await invoke(page, "crm_contacts", { scope: "personal" })).find((c) => c.companyId === company);
    assert.equal(got.contact, String(ana.id));
    assert.match(got.text, /^Ana Souza/);
  });

  test("choosing a scope: the button that shows it", async () => {
    const page = await open("/");
    const opener = page.locator("button[aria-expanded]").filter({ hasText: "Pessoal" });
    await opener.click();
    await page.getByRole("listbox", { name: "Escopo" }).getByRole("option", { name: "Agência Foco" }).press("Enter");
    const got = await focus_settles(page, (f) => f.expanded === "false", "the scope button focused");
    assert.match(got.text, /Agência Foco/);
  });

  test("accepting a proposal: the document's title", async () => {
    const page = await open("/contratos");
    await page.getByRole("button", { name: "Novo" }).click();
    await page.getByRole("menuitem", { name: "Proposta" }).click();
    await page.getByRole("button", { name: "Adicionar item" }).click();
    await page.getByLabel("Item 1", { exact: true }).fill("Site");
    await page.getByLabel("Valor do item 1").fill("1.000,00");
    await page.getByRole("button", { name: "Salvar" }).click();
    await page.getByRole("button", { name: "Salvo" }).waitFor();
    await page.getByRole("button", { name: "Aceita em mãos" }).click();
    await page.getByRole("alertdialog").getByRole("button", { name: "Confirmar" }).press("Enter");
    await page.getByText("O documento não muda mais", { exact: false }).waitFor();
    const got = await focus_settles(page, (f) => f.tag === "H2", "the title focused");
    assert.equal(got.text, "Nova proposta");
  });

  test("stopping the timer: the next entry's field", async () => {
    const page = await open("/horas");
    const bar = page.getByRole("region", { name: "Cronômetro" });
    await bar.getByLabel("O que você está fazendo?").fill("Revisar textos");
    await bar.getByLabel("O que você está fazendo?").press("Enter");
    await bar.getByRole("button", { name: "Parar cronômetro", exact: true }).press("Enter");
    const got = await focus_settles(page, (f) => f.label === "O que você está fazendo?", "the title field focused");
    assert.equal(got.tag, "INPUT");
  });

  test("marking a slot from the tray: the new block on the week", async () => {
    const project = await invoke(await open("/"), "project_save", { scope: "personal", name: "Cardápio", description: "" });
    const task = await invoke(t.page, "task_save", { task: { projectId: project, title: "Escrever cardápio" } });
    const page = await open("/calendario");
    const row = page.locator(`[data-tray="${task}"]`);
    await row.getByRole("button", { name: "Marcar horário de Escrever cardápio" }).click();
    const form = page.getByRole("form", { name: "Horário de Escrever cardápio" });
    await form.getByLabel("Hora").fill("10:00");
    await form.getByRole("button", { name: "Marcar", exact: true }).press("Enter");
    const got = await focus_settles(page, (f) => f.block !== null, "the block focused");
    assert.equal(got.block, String(task));
  });

  test("saving an automation: its row in the list", async () => {
    const page = await open("/automacoes");
    await page.getByRole("tab", { name: "Receitas" }).click();
    await page.getByRole("button", { name: /Site no ar: pedir depoimento em 7 dias/ }).click();
    await page.getByRole("button", { name: "Salvar e ligar" }).press("Enter");
    await page.getByText("Salva e ligada: vale daqui para frente.").waitFor();
    const got = await focus_settles(page, (f) => f.automation !== null, "the automation's row focused");
    const [saved] = await invoke(page, "auto_list", {});
    assert.equal(got.automation, String(saved.id));
  });

  test("confirming a chat card: the chat's input", async () => {
    const page = await open("/");
    await page.getByLabel("Abrir Quorvelle Chat (Ctrl+J)").click();
    const input = page.getByLabel(chat_input);
    await input.fill("despesa 110 Figma");
    await input.press("Enter");
    const card = page.getByRole("region", { name: "Ação para conferir" });
    await card.getByRole("button", { name: "Lançar" }).press("Enter");
    await page.getByText(/^Feito: Despesa de R\$\s110,00 · Figma\./).waitFor();
    const got = await focus_settles(page, (f) => f.label === chat_input, "the chat's input focused");
    assert.equal(got.tag, "TEXTAREA");
  });

  test("Ctrl+J from the sidebar: the chat's input", async () => {
    const page = await open("/");
    await page.getByRole("link", { name: "Finanças" }).first().focus();
    await page.keyboard.press("Control+J");
    await page.getByRole("region", { name: "Quorvelle Chat" }).waitFor();
    const got = await focus_settles(page, (f) => f.label === chat_input, "the chat's input focused");
    assert.equal(got.tag, "TEXTAREA");
    assert.deepEqual(t.errors, []);
  });
});
