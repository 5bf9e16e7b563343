// Browser tests of the Relatórios screen against the real back end: a project report assembled,
// numbered on its first output, copied, saved as a page through the scripted save dialog and
// marked sent; the statement month on the page's clock; the package editor; the month's
// statements of every client with a package.
//
//   node --test e2e/relatorios.test.mjs     (the executable must embed the built page)
//
// With RELATORIOS_SHOTS=<folder> it also writes screenshots (1440×900, light and dark).
import assert from "node:assert/strict";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { call, invoke as invoke_in, screen_checks, screen_start, screen_stop } from "./page.mjs";

let browser;
let ws;
let door;
let t;
let tmp;
let picker;
let site;
let padaria;
let cafe;

// The page's clock: 5 April 2025, mid-morning, local time.
const APRIL_5 = new Date(2025, 3, 5, 10, 0, 0);

function seed(ws) {
  site = call(ws, "project_save", { scope: "personal", name: "Site/novo: <fase 1>" });
  const board = call(ws, "board_get", { projectId: site });
  const todo = board.columns.find((c) => !c.done).id;
  for (const [title, due] of [["Layout da home", "2025-04-20"], ["Textos", null], ["Loja", "2025-04-12"]])
    call(ws, "task_save", { task: { projectId: site, title, columnId: todo, due } });
  padaria = call(ws, "crm_company_save", { company: { id: null, scope: "personal", name: "Padaria Sol" } });
  cafe = call(ws, "crm_company_save", { company: { id: null, scope: "personal", name: "Café Lua" } });
  call(ws, "creport_package_set", { company: cafe, minutes: 600, fee: 0 });
  // 23h30 for Padaria Sol in March; an hour for the site in April.
  for (const [day, minutes] of [["2025-03-10", 600], ["2025-03-18", 600], ["2025-03-25", 210]])
    call(ws, "hours_save", { entry: { scope: "personal", companyId: padaria, projectId: site, title: "Atendimento", day, minutes, billable: true, source: "manual" } });
  call(ws, "hours_save", { entry: { scope: "personal", projectId: site, title: "Reunião", day: "2025-04-02", minutes: 60, billable: true, source: "manual" } });
}

before(async () => {
  tmp = fs.mkdtempSync(path.join(os.tmpdir(), "quorvelle-relatorios-"));
  picker = path.join(tmp, "picker.json");
  fs.writeFileSync(picker, "[]");
  ({ browser, ws, door, t } = await screen_start("/", { testMode: true, env: { QUORVELLE_TEST_PICKER: picker }, seed }));
  await t.page.context().grantPermissions(["clipboard-read", "clipboard-write"], { origin: new URL(door.at("/")).origin });
});

after(async () => {
  await screen_stop({ t, browser, door, ws });
  if (tmp) fs.rmSync(tmp, { recursive: true, force: true });
});

const invoke = (cmd, args = {}) => invoke_in(t.page, cmd, args);
const go = async (when = APRIL_5) => {
  await t.page.clock.setFixedTime(when);
  await t.page.goto(door.at("/relatorios"));
  await t.page.reload();
  await t.page.getByRole("heading", { name: "Prévia do relatório" }).waitFor();
};
const checks = screen_checks("RELATORIOS_SHOTS", () => t.page);
const { until } = checks;
async function shots(name) {
  // From the tabs down: the form and the preview side by side.
  await t.page.getByRole("tablist", { name: "Relatórios" }).evaluate((el) => el.scrollIntoView({ block: "start" }));
  await checks.shots(name);
}
const body_has = async (text) => (await t.page.locator("body").innerText()).includes(text);
// The month line is capitalised by style.
const body_has_any_case = async (text) => (await t.page.locator("body").innerText()).toLowerCase().includes(text);
const preview_html = () => t.page.frameLocator('iframe[title="Prévia da folha"]').locator("html").innerHTML();
const preview_has = async (text) => {
  try {
    return (await preview_html()).includes(text);
  } catch {
    return false;
  }
};
const button = (name) => t.page.getByRole("button", { name, exact: true });
const kind = (name) => t.page.getByRole("radio", { name: new RegExp(`^${name}`) });
const reports = () => invoke("creport_list", { scope: "personal" });
const shown = () =>
  fs
    .readFileSync(`${picker}.shown`, "utf8")
    .trim()
    .split("\n")
    .map((l) => JSON.parse(l));

describe("the Relatórios screen", () => {
  test("the statement month follows the page's clock and steps back across the year", async () => {
    for (const [when, label] of [
      [APRIL_5, "março de 2025"],
      [new Date(2025, 3, 10, 9, 0), "abril de 2025"],
    ]) {
      await go(when);
      await kind("Extrato do mês").click();
      await until(() => body_has_any_case(label), `month ${label}`);
    }
    await go(new Date(2025, 0, 12, 9, 0));
    await kind("Extrato do mês").click();
    await until(() => body_has_any_case("janeiro de 2025"), "january");
    await button("Mês anterior").click();
    await until(() => body_has_any_case("dezembro de 2024"), "december of the year before");
    assert.ok(await body_has("Escolha o cliente para montar o extrato do mês."));
  });

  test("a new project report previews as a draft and takes its number on the first output", async () => {
    await go();
    await until(() => body_has("Rascunho novo · muda enquanto você edita"), "draft header");
    await until(() => preview_has("Relatório nº —"), "dash in the page");
    assert.ok(await preview_has("Site/novo: &lt;fase 1&gt; · abril de 2025"));
    // The open tasks by due day, the undated one last; the hour of April.
    assert.match(await preview_html(), /Loja[\s\S]*Layout da home[\s\S]*Textos/);
    assert.ok(await preview_has("1h00"));
    assert.ok(await body_has("Horas · 1h00"));
    await t.page.getByLabel("Recado para o cliente").fill("Semana que vem sai a loja.");
    await until(() => preview_has("Semana que vem sai a loja."), "note in the preview");
    await shots("relatorios-draft");

    await button("Copiar texto").click();
    await until(() => body_has("Texto copiado. Cole no WhatsApp ou no e-mail."), "copied");
    await until(() => body_has("Relatório nº 1 · muda enquanto você edita"), "number above the preview");
    await until(() => preview_has("Relatório nº 1<br>"), "number in the page");
    const copied = await t.page.evaluate(() => navigator.clipboard.readText());
    assert.ok(copied.startsWith("*Site/novo: <fase 1> · abril de 2025*\nPara o cliente · 01/04/2025 a 05/04/2025\n\nSemana que vem sai a loja."), copied);
    const [stored] = await reports();
    assert.equal(stored.number, 1);
    assert.equal(stored.sentAt, null);
    assert.equal(stored.note, "Semana que vem sai a loja.");
  });

  test("the page is saved through the save dialog with the title's forbidden runs as hyphens", async () => {
    const target = path.join(tmp, "relatorio-site.html");
    fs.writeFileSync(picker, JSON.stringify([target]));
    await button("Salvar página (.html)").click();
    await until(() => body_has(`Página salva em ${target}. Mande o arquivo pelo WhatsApp ou e-mail; ela abre em qualquer celular.`), "saved page");
    const page = fs.readFileSync(target, "utf8");
    assert.ok(page.startsWith("<!doctype html>"));
    assert.ok(page.includes("Relatório nº 1<br>05/04/2025"));
    const [dialog] = shown();
    assert.equal(dialog.title, "Salvar a página do relatório");
    assert.equal(dialog.suggestedName, "Site-novo- -fase 1- · abril de 2025.html");
    assert.equal((await reports()).length, 1, "the same draft, saved again");
    // A cancelled dialog writes nothing and says nothing.
    fs.writeFileSync(picker, JSON.stringify([null]));
    await button("Salvar página (.html)").click();
    await until(async () => fs.readFileSync(picker, "utf8") === "[]", "dialog answered");
    assert.ok(!(await body_has("Página salva em")));
  });

  test("marking it sent keeps it in the history without a delete button", async () => {
    await t.page.getByLabel("Como foi enviado").selectOption("WhatsApp");
    await button("Marcar como enviado").click();
    await until(() => body_has("Relatório nº 1 marcado como enviado por WhatsApp. Ele fica guardado em Enviados."), "sent");
    assert.ok(await body_has("Nº 1 enviado em 05/04/2025 por WhatsApp: fica como estava."));
    assert.equal(await button("Marcar como enviado").count(), 0);
    const [r] = await reports();
    assert.deepEqual([r.sentAt, r.channel], ["2025-04-05", "WhatsApp"]);
    await shots("relatorios-sent");
    // "Fazer um novo" starts a new draft of the same project, unnumbered until its first output.
    await button("Fazer um novo").click();
    await until(() => body_has("Rascunho novo · muda enquanto você edita"), "new draft");
    await until(() => preview_has("Relatório nº —"), "new draft's page");
    await t.page.getByRole("tab", { name: "Histórico (1)" }).click();
    const item = t.page.getByRole("list", { name: "Relatórios" }).locator("li", { hasText: "Nº 1 · Site/novo" });
    await until(async () => (await item.count()) === 1, "listed");
    assert.match(await item.innerText(), /enviado em 05\/04\/2025 por WhatsApp/);
    assert.equal(await item.getByRole("button", { name: /Apagar/ }).count(), 0);
    // Opened from the history, a sent report shows as stored and stays on the history.
    await item.getByRole("button").first().click();
    await until(() => body_has("Relatório nº 1 · enviado"), "sent report opened");
    await until(() => preview_has("Semana que vem sai a loja."), "its stored note");
    assert.equal(await button("Marcar como enviado").count(), 0);
    await t.page.getByRole("tab", { name: "Novo" }).click();
    await until(() => body_has("Rascunho novo · muda enquanto você edita"), "Novo after a sent one");
    assert.equal(await t.page.getByLabel("Recado para o cliente").inputValue(), "");
  });

  test("the package editor checks its fields, then shows the package and the excess", async () => {
    await kind("Extrato do mês").click();
    await t.page.getByRole("combobox", { name: /^Cliente/ }).selectOption({ label: "Padaria Sol" });
    await until(() => body_has("Sem pacote, o extrato mostra só as horas e os pagamentos do mês."), "no package");
    const hours = t.page.getByLabel("Horas por mês");
    const fee = t.page.getByLabel("Mensalidade (R$)");
    for (const [h, f, message] of [
      ["0", "", "horas por mês do pacote, por exemplo 20"],
      ["20", "abc", "mensalidade como 2.000,00"],
      ["745", "", "pacote inválido: horas por mês entre 1 e 744"],
    ]) {
      await hours.fill(h);
      await fee.fill(f);
      await button("Salvar pacote").click();
      await until(async () => (await t.page.getByRole("alert").innerText().catch(() => "")) === message, message);
    }
    await hours.fill("20");
    await fee.fill("2.000,00");
    await button("Salvar pacote").click();
    await until(() => body_has("Pacote: 20h00 por mês · R$\u00a02.000,00"), "package shown");
    assert.deepEqual(
      (await invoke("creport_packages", { scope: "personal" })).map((p) => [p.name, p.minutes, p.fee]),
      [["Café Lua", 600, 0], ["Padaria Sol", 1200, 200000]],
    );
    await until(() => body_has("23h30 de 20h00 · excedente 3h30"), "excess above the preview");
    await t.page.getByLabel("Descontar do pacote seguinte").check();
    await until(() => preview_has("As 3h30 excedentes serão descontadas do pacote do mês seguinte."), "rule sentence");
    assert.ok(await preview_has("<small>Excedente</small><b>3h30"));
    await shots("relatorios-extrato");
  });

  test("the month's statements are generated as new drafts on every click", async () => {
    await button("Gerar extratos do mês (2)").click();
    await until(() => body_has("2 extrato(s) de março de 2025 em rascunho. Abra cada um para revisar e enviar."), "first run");
    await t.page.getByRole("tab", { name: "Novo" }).click();
    await kind("Extrato do mês").click();
    await button("Gerar extratos do mês (2)").click();
    await until(async () => (await reports()).length === 5, "second run");
    const drafts = (await reports()).filter((r) => r.kind === "extrato" && r.title.includes("extrato de março de 2025"));
    assert.deepEqual(drafts.map((r) => r.number).sort(), [2, 3, 4, 5]);
    assert.deepEqual(drafts.map((r) => r.title).sort(), [
      "Café Lua · extrato de março de 2025",
      "Café Lua · extrato de março de 2025",
      "Padaria Sol · extrato de março de 2025",
      "Padaria Sol · extrato de março de 2025",
    ]);
    const padaria_draft = drafts.find((r) => r.companyId === padaria);
    assert.deepEqual([padaria_draft.data.minutes, padaria_draft.data.excess], [1410, 210]);
    // The tab's count comes from the screen's own reload after the second run.
    await until(() => body_has("Histórico (5)"), "five in the history");
    await shots("relatorios-historico");
    // A draft opened from the history is assembled again and keeps its id and number.
    await t.page.getByRole("list", { name: "Relatórios" }).getByRole("button", { name: /^Nº 4 · / }).click();
    await until(() => body_has("Relatório nº 4 · muda enquanto você edita"), "draft 4 opened");
    await t.page.getByLabel("Recado para o cliente").fill("Revisado.");
    await button("Copiar texto").click();
    await until(() => body_has("Texto copiado."), "copied again");
    assert.equal((await reports()).length, 5);
    assert.equal((await reports()).find((r) => r.number === 4).note, "Revisado.");
    await t.page.getByRole("tab", { name: "Histórico (5)" }).click();
    // A draft goes with its delete button; the history follows.
    await t.page.getByRole("button", { name: "Apagar o rascunho nº 5" }).click();
    await until(() => body_has("Histórico (4)"), "deleted");
    assert.deepEqual((await reports()).map((r) => r.number), [4, 3, 2, 1]);
    assert.deepEqual(t.errors, []);
  });
});
