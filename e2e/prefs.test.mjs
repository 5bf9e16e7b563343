// Browser tests of the preference cards on the real back end in test mode: the notice switches and
// "Testar notificação" (shown by a recording notification service on the test's private bus), the
// external-AI guard's limit and addresses, the capture project and the full export through the
// scripted folder picker.
//
//   node --test e2e/prefs.test.mjs     (the executable must embed the built page)
//
// With PREFS_SHOTS=<folder> it also writes screenshots of the cards (1440×900, both themes).
import assert from "node:assert/strict";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import {
  bin,
  browser_start,
  call,
  day_shift,
  door_start,
  eventually,
  invoke,
  invoke_log,
  reload_refused,
  tab_opener,
  workspace_new,
  workspace_past_first_run,
} from "./page.mjs";

let browser;
let ws;
let door;
let t;
let log;
let sent;
let picker;
let out;
let projects;
const dir = fs.mkdtempSync(path.join(os.tmpdir(), "quorvelle-prefs-"));

const card = (name) => t.page.getByRole("region", { name, exact: true });
const stored = () => invoke(t.page, "extras_prefs");
const picker_answers = (answers) => fs.writeFileSync(picker, JSON.stringify(answers));

before(async () => {
  browser = await browser_start();
  ws = workspace_new({ testMode: true });
  // The keyring wrapper's bus looks for services under <home>/data/dbus-1/services.
  log = path.join(ws.keys, "notices.log");
  const services = path.join(ws.keys, "data", "dbus-1", "services");
  fs.mkdirSync(services, { recursive: true });
  fs.writeFileSync(
    path.join(services, "org.freedesktop.Notifications.service"),
    `[D-BUS Service]\nName=org.freedesktop.Notifications\nExec=${path.join(path.dirname(bin), "fake_notifications")} ${log}\n`,
  );
  workspace_past_first_run(ws);
  projects = {
    site: call(ws, "project_save", { scope: "personal", name: "Site novo", description: "" }),
    life: call(ws, "project_save", { scope: "personal", name: "Vida pessoal", description: "", setup: { methods: ["gtd"] } }),
    old: call(ws, "project_save", { scope: "personal", name: "Antigo", description: "" }),
  };
  call(ws, "project_archive", { id: projects.old, archived: true });
  picker = path.join(dir, "picker.json");
  out = path.join(dir, "saida");
  fs.mkdirSync(out);
  picker_answers([]);
  door = await door_start(ws, { env: { QUORVELLE_TEST_PICKER: picker } });
  t = await tab_opener(browser)(door, "/configuracoes");
  sent = invoke_log(t.page);
  await t.page.getByRole("heading", { level: 1, name: "Configurações" }).waitFor();
  await card("Notificações").getByLabel("Mostrar notificações").waitFor();
});

after(async () => {
  await t?.close();
  await door?.stop();
  await browser?.close();
  ws?.remove();
  fs.rmSync(dir, { recursive: true, force: true });
});

const shots = async (name) => {
  const folder = process.env.PREFS_SHOTS;
  if (!folder) return;
  for (const theme of ["light", "dark"]) {
    await t.page.evaluate((th) => document.documentElement.setAttribute("data-theme", th), theme);
    await t.page.mouse.move(900, 700);
    await t.page.waitForTimeout(400);
    await t.page.screenshot({ path: path.join(folder, `${name}-${theme}.png`), fullPage: false });
  }
  await t.page.evaluate(() => document.documentElement.setAttribute("data-theme", "light"));
};

describe("the preference cards", () => {
  test("the four cards speak of this system, never of Windows", async () => {
    const texts = {
      "Notificações": "Avisos do sistema enquanto o Quorvelle está aberto, mesmo minimizado. Cada aviso sai uma vez só.",
      "Captura rápida": "Aperte Ctrl+Shift+Espaço em qualquer programa: abre uma janelinha para anotar sem sair do que está fazendo.",
      "Exportar tudo":
        "Não vão: o índice de busca (é refeito das suas notas) e as chaves de IA (ficam no chaveiro do sistema). As notas do Conhecimento já são Markdown na pasta delas.",
    };
    for (const [name, text] of Object.entries(texts)) await card(name).getByText(text, { exact: true }).waitFor();
    for (const name of ["Notificações", "IA externa", "Captura rápida", "Exportar tudo"]) {
      assert.doesNotMatch(await card(name).innerText(), /Windows/, name);
    }
    await card("Notificações").scrollIntoViewIfNeeded();
    await shots("prefs-cards");
  });

  test("turning notices off is stored at once and dims the four switches, which keep their values", async () => {
    const notices = card("Notificações");
    const blocks = notices.getByLabel("Blocos de horário");
    await blocks.uncheck();
    await eventually(async () => (await stored()).prefs.notifyBlocks === false, 15_000, "the block switch stored");
    await notices.getByLabel("Mostrar notificações").uncheck();
    await eventually(async () => (await stored()).prefs.notify === false, 15_000, "notices off stored");
    const group = notices.locator("[aria-disabled]");
    await eventually(async () => (await group.getAttribute("aria-disabled")) === "true", 15_000, "the four marked inert");
    assert.deepEqual(await group.evaluate((g) => [getComputedStyle(g).opacity, getComputedStyle(g).pointerEvents]), ["0.5", "none"]);
    assert.equal(await blocks.isChecked(), false);
    assert.equal(await notices.getByLabel("Follow-ups do CRM").isChecked(), true);
    const prefs = (await stored()).prefs;
    assert.deepEqual([prefs.notifyFollowups, prefs.notifyTasks, prefs.notifyMoney], [true, true, true]);

    await notices.getByLabel("Mostrar notificações").check();
    await eventually(async () => (await group.getAttribute("aria-disabled")) === "false", 15_000, "the four back");
    assert.equal(await blocks.isChecked(), false);
    assert.equal(await notices.getByLabel("Contas do dia").isChecked(), true);
    await eventually(async () => (await stored()).prefs.notify === true, 15_000, "notices on stored");
  });

  test("'Testar notificação' shows a notice through the system's service and says so", async () => {
    const notices = card("Notificações");
    await notices.getByRole("button", { name: "Testar notificação" }).click();
    await notices.getByText("Notificação enviada. Se não apareceu, confira as notificações do sistema para o Quorvelle.", { exact: true }).waitFor();
    const shown = () =>
      fs.existsSync(log)
        ? fs
            .readFileSync(log, "utf8")
            .split("\n")
            .filter((l) => l !== "")
            .map((l) => JSON.parse(l))
        : [];
    await eventually(() => shown().some((n) => n.title === "Quorvelle" && n.body === "As notificações estão funcionando."), 15_000, "the notice recorded");
  });

  test("the external-AI card refuses a broken limit at the page and saves normalised addresses", async () => {
    const ai = card("IA externa");
    const limit = ai.getByLabel("Limite de chamadas por mês (vazio = sem limite)");
    const hosts = ai.getByLabel(/^Endereços permitidos/);
    const saves = () => sent.filter((e) => e.cmd === "extras_prefs_set").length;

    await limit.fill("2.5");
    const before = saves();
    await ai.getByRole("button", { name: "Salvar IA externa" }).click();
    await ai.getByText("O limite precisa ser um número inteiro (ou vazio para sem limite).", { exact: true }).waitFor();
    assert.equal(saves(), before);

    await limit.fill("5");
    await hosts.fill("https://api.Exemplo.com/v1, *.outro.com");
    await ai.getByRole("button", { name: "Salvar IA externa" }).click();
    await ai.getByText("IA externa salva.", { exact: true }).waitFor();
    await eventually(async () => (await hosts.inputValue()) === "api.exemplo.com\n*.outro.com", 15_000, "the hosts shown back");
    const usage = ai.getByText(/^Usadas em [a-zç]+ de \d{4}: /);
    await eventually(async () => (await usage.innerText()).endsWith(" de 5."), 15_000, "the usage line with the limit");
    const saved = (await stored()).prefs;
    assert.equal(saved.aiMonthlyLimit, 5);
    assert.deepEqual(saved.aiAllowHosts, ["api.exemplo.com", "*.outro.com"]);

    // The back end's refusal is the card's message, and nothing changes.
    await hosts.fill("https://");
    await ai.getByRole("button", { name: "Salvar IA externa" }).click();
    await ai.getByRole("alert").filter({ hasText: "endereço inválido: https://" }).waitFor();
    assert.deepEqual((await stored()).prefs.aiAllowHosts, ["api.exemplo.com", "*.outro.com"]);
    await ai.scrollIntoViewIfNeeded();
    await shots("prefs-ai");
  });

  test("typed external-AI settings not saved stay typed and unsaved while a notice switch is saved", async () => {
    const ai = card("IA externa");
    const limit = ai.getByLabel("Limite de chamadas por mês (vazio = sem limite)");
    const hosts = ai.getByLabel(/^Endereços permitidos/);
    const before = (await stored()).prefs;
    await limit.fill("7");
    await hosts.fill("api.novo.com");
    const tasks = card("Notificações").getByLabel("Tarefas que vencem hoje");
    const on = await tasks.isChecked();
    await tasks.setChecked(!on);
    await eventually(async () => (await stored()).prefs.notifyTasks === !on, 15_000, "the switch stored");
    await t.page.waitForTimeout(300);
    assert.equal(await limit.inputValue(), "7");
    assert.equal(await hosts.inputValue(), "api.novo.com");
    assert.deepEqual(await reload_refused(t.page, (check, what) => eventually(check, 15_000, what)), ["beforeunload"]);
    const after = (await stored()).prefs;
    assert.deepEqual([after.aiMonthlyLimit, after.aiAllowHosts], [before.aiMonthlyLimit, before.aiAllowHosts]);

    // Typed back to what is stored, nothing is left unsaved.
    await limit.fill(before.aiMonthlyLimit === null ? "" : String(before.aiMonthlyLimit));
    await hosts.fill(before.aiAllowHosts.join("\n"));
  });

  test("a notice switch clicked while the external-AI settings are being saved keeps what they saved", async () => {
    const ai = card("IA externa");
    const limit = ai.getByLabel("Limite de chamadas por mês (vazio = sem limite)");
    const hosts = ai.getByLabel(/^Endereços permitidos/);
    const before = (await stored()).prefs;
    await limit.fill("9");
    await hosts.fill("api.corrida.com");
    const tasks = card("Notificações").getByLabel("Tarefas que vencem hoje");
    const on = await tasks.isChecked();
    // Both clicks in one task of the page: the switch's save leaves before the first one answers.
    await t.page.evaluate(() => {
      const save = [...document.querySelectorAll("button")].find((b) => b.textContent.trim() === "Salvar IA externa");
      const box = [...document.querySelectorAll("label")].find((l) => l.textContent.includes("Tarefas que vencem hoje"));
      save.click();
      (box.querySelector("input") ?? document.getElementById(box.htmlFor)).click();
    });
    await eventually(async () => {
      const p = (await stored()).prefs;
      return p.notifyTasks === !on && p.aiMonthlyLimit === 9 && p.aiAllowHosts.join() === "api.corrida.com";
    }, 15_000, "both saves stored");
    assert.equal(await limit.inputValue(), "9");

    await tasks.setChecked(on);
    await limit.fill(before.aiMonthlyLimit === null ? "" : String(before.aiMonthlyLimit));
    await hosts.fill(before.aiAllowHosts.join("\n"));
    await ai.getByRole("button", { name: "Salvar IA externa" }).click();
    await eventually(async () => (await stored()).prefs.aiMonthlyLimit === before.aiMonthlyLimit, 15_000, "put back");
  });

  test("the capture select offers the automatic project first and stores the chosen one", async () => {
    const capture = card("Captura rápida");
    const select = capture.getByLabel("Caixa de entrada vai para o projeto");
    await eventually(async () => (await select.locator("option").count()) === 3, 15_000, "the projects listed");
    assert.deepEqual(await select.locator("option").allTextContents(), ["Automático (Vida pessoal)", "Site novo", "Vida pessoal"]);
    assert.equal(await select.inputValue(), "");

    await select.selectOption({ label: "Site novo" });
    await eventually(async () => (await stored()).prefs.captureProject === projects.site, 15_000, "the project stored");
    await select.selectOption({ label: "Automático (Vida pessoal)" });
    await eventually(async () => (await stored()).prefs.captureProject === null, 15_000, "the automatic choice stored");

    // A stored project that is archived since shows the first option.
    await invoke(t.page, "extras_prefs_set", { prefs: { ...(await stored()).prefs, captureProject: projects.old } });
    await t.page.reload();
    await eventually(async () => (await select.locator("option").count()) === 3, 15_000, "the projects listed again");
    assert.equal(await select.inputValue(), "");

    // Through the browser door there is no window to open: the command answers and nothing is said.
    const opened = sent.filter((e) => e.cmd === "extras_capture_open").length;
    await capture.getByRole("button", { name: "Abrir a captura agora" }).click();
    await eventually(() => sent.some((e, i) => i >= opened && e.cmd === "extras_capture_open" && e.answered !== null), 15_000, "the open answered");
    assert.equal(await capture.getByRole("alert").count(), 0);
  });

  test("the full export goes into a new folder where the picker points; a cancelled picker says nothing", async () => {
    const exporter = card("Exportar tudo");
    const button = exporter.getByRole("button", { name: "Exportar para uma pasta" });
    const exports = () => sent.filter((e) => e.cmd === "extras_export_all").length;

    picker_answers([null]);
    await button.click();
    await eventually(() => fs.readFileSync(picker, "utf8") === "[]", 15_000, "the cancelled pick taken");
    await eventually(async () => await button.isEnabled(), 15_000, "the button ready again");
    assert.equal(exports(), 0);
    assert.equal(await exporter.getByRole("status").count(), 0);
    assert.equal(await exporter.getByRole("alert").count(), 0);

    picker_answers([out]);
    await button.click();
    const folder = path.join(out, `quorvelle-exportacao-${day_shift(0)}`);
    const line = exporter.getByRole("status");
    await line.waitFor({ timeout: 30_000 });
    const text = await line.innerText();
    const m = /^Pronto: ([\d.]+) registros e (\d+) projetos exportados para (.+)$/.exec(text.trim());
    assert.ok(m, text);
    assert.equal(m[3], folder);
    assert.equal(Number(m[2]), 3);
    assert.equal(await line.locator(".font-mono").innerText(), folder);
    for (const f of ["quorvelle.json", "LEIA-ME.txt", "csv/tasks.csv", "markdown/Site novo.md", "markdown/Antigo.md"]) {
      assert.ok(fs.existsSync(path.join(folder, f)), f);
    }
    const doc = JSON.parse(fs.readFileSync(path.join(folder, "quorvelle.json"), "utf8"));
    assert.equal(
      Object.values(doc.tables).reduce((n, rows) => n + rows.length, 0),
      Number(m[1].replaceAll(".", "")),
    );
    const asked = fs.readFileSync(`${picker}.shown`, "utf8");
    assert.match(asked, /Escolha onde salvar a exportação/);
    await exporter.scrollIntoViewIfNeeded();
    await shots("prefs-export");
    assert.deepEqual(t.errors, []);
  });
});
