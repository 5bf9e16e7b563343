// Browser tests of the cloud backup screens against the real back end: the set-up wizard with a
// Dropbox folder in HOME, the version list with verify, browse (bringing a task back) and restore,
// a set-up whose first backup was killed, and a second data folder restoring the first's version
// through the scripted file picker.
//
//   node --test e2e/nuvem.test.mjs     (the executable must embed the built page)
//
// With CLOUD_SHOTS=<folder> it also writes screenshots (1440×900, both themes).
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { browser_start, call, day_shift, door_start, eventually, invoke, invoke_log, screen_checks, tab_opener, workspace_new, workspace_past_first_run } from "./page.mjs";

const PASSWORD = "Cavalo bateria 42";

let browser;
let open_tab;

before(async () => {
  browser = await browser_start();
  open_tab = tab_opener(browser);
});

after(async () => {
  await browser?.close();
});

const card = (page) => page.getByRole("region", { name: "Backup criptografado na sua nuvem", exact: true });
const sidebar_line = (page, text) => page.locator("aside").first().getByText(text, { exact: false });
const wizard = (page) => page.getByRole("dialog", { name: "Ligar o backup na nuvem" });

/** A workspace in test mode whose HOME (the keyring wrapper's) holds a Dropbox folder when asked. */
function cloud_workspace({ dropbox = true } = {}) {
  const ws = workspace_new({ testMode: true });
  if (dropbox) fs.mkdirSync(path.join(ws.keys, "home", "Dropbox"), { recursive: true });
  workspace_past_first_run(ws);
  return ws;
}

/** Opens the settings screen in a tab with the clipboard allowed. */
async function settings_tab(door) {
  const t = await open_tab(door, "/configuracoes");
  await t.page.context().grantPermissions(["clipboard-read", "clipboard-write"], { origin: new URL(door.url).origin });
  await t.page.getByRole("heading", { level: 1, name: "Configurações" }).waitFor();
  return t;
}

/** Runs the wizard from its first step through the key's check to the press that makes the first backup. */
async function wizard_to_first_backup(page) {
  await card(page).getByRole("button", { name: "Ligar o backup na nuvem" }).click();
  const w = wizard(page);
  await w.getByText("BACKUP NA NUVEM · PASSO 1 DE 4").waitFor();
  await w.getByRole("button", { name: "Continuar" }).click();
  return wizard_key_and_first_backup(w);
}

/** From the password step: the key made and checked, then the press that makes the first backup. */
async function wizard_key_and_first_backup(w) {
  await w.getByLabel("Senha", { exact: true }).fill(PASSWORD);
  await w.getByLabel("Repita a senha", { exact: true }).fill(PASSWORD);
  await w.getByRole("button", { name: "Criar a chave" }).click();
  await w.getByText("BACKUP NA NUVEM · PASSO 3 DE 4").waitFor();
  const groups = await w.getByRole("list", { name: "Chave de recuperação" }).getByRole("listitem").allTextContents();
  await w.getByLabel("2º grupo").fill(groups[1]);
  await w.getByLabel("7º grupo").fill(groups[6]);
  await w.getByLabel("Guardei a chave fora deste computador").check();
  await w.getByRole("button", { name: "Fazer o primeiro backup" }).click();
  return groups.join("-");
}

const clock = (stamp) => stamp.slice(11, 16);

describe("cloud backups on one computer", () => {
  let ws;
  let door;
  let t;
  let log;
  const ids = {};
  const checks = screen_checks("CLOUD_SHOTS", () => t.page);

  before(async () => {
    ws = cloud_workspace();
    const pid = call(ws, "project_save", { scope: "personal", name: "Site da Padaria", description: "" });
    const cols = call(ws, "board_get", { projectId: pid }).columns;
    ids.cols = cols;
    for (const [k, title] of [
      ["T1", "Revisar cardápio"],
      ["T2", "Fotos dos pães"],
      ["T3", "Textos da home"],
      ["T4", "Domínio e hospedagem"],
    ])
      ids[k] = call(ws, "task_save", { task: { projectId: pid, columnId: cols[0].id, title } });
    ids.C1 = call(ws, "crm_company_save", { company: { id: null, scope: "personal", name: "Padaria Sol" } });
    ids.C2 = call(ws, "crm_company_save", { company: { id: null, scope: "personal", name: "Mercado Lua" } });
    door = await door_start(ws);
    t = await settings_tab(door);
    log = invoke_log(t.page);
  });

  after(async () => {
    await t?.close();
    await door?.stop();
    ws?.remove();
  });

  test("not set up: the two buttons only, and the sidebar reads offline", async () => {
    const c = card(t.page);
    await c.getByText("Desligado", { exact: true }).waitFor();
    assert.deepEqual(await c.getByRole("button").allTextContents(), ["Ligar o backup na nuvem", "Restaurar de um backup (computador novo)"]);
    await sidebar_line(t.page, "Local · offline").waitFor();
  });

  test("the wizard: Dropbox found, the meter, the key check, and the first verified backup", async () => {
    const { page } = t;
    await card(page).getByRole("button", { name: "Ligar o backup na nuvem" }).click();
    const w = wizard(page);
    await w.getByText("BACKUP NA NUVEM · PASSO 1 DE 4").waitFor();
    await checks.until(() => w.getByRole("radio", { name: "Dropbox" }).isChecked(), "dropbox preselected");
    await w.getByRole("button", { name: "Continuar" }).click();

    const pw = w.getByLabel("Senha", { exact: true });
    const again = w.getByLabel("Repita a senha", { exact: true });
    const create = w.getByRole("button", { name: "Criar a chave" });
    for (const [typed, says] of [
      ["abcdefghi", "Senha pelo menos 10 caracteres"],
      ["abcdefghij", "Senha fraca: misture letras, números ou use uma frase"],
      ["abcdefghiJ1x", "Senha forte"],
    ]) {
      await pw.fill(typed);
      await again.fill(typed);
      await w.getByText(says, { exact: true }).waitFor();
      assert.equal(await create.isDisabled(), typed.length < 10, typed);
    }
    await pw.fill(PASSWORD);
    await again.fill(PASSWORD + "x");
    await create.click();
    await w.getByRole("alert").getByText("as senhas não são iguais").waitFor();
    assert.ok(!log.some((e) => e.cmd === "cloud_setup"), "nothing was set up");
    await again.fill(PASSWORD);
    await create.click();
    await w.getByText("BACKUP NA NUVEM · PASSO 3 DE 4").waitFor();

    const groups = await w.getByRole("list", { name: "Chave de recuperação" }).getByRole("listitem").allTextContents();
    assert.equal(groups.length, 8);
    await w.getByRole("button", { name: "Copiar" }).click();
    await eventually(async () => (await page.evaluate(() => navigator.clipboard.readText())) === groups.join("-"), 10_000, "key copied");

    // The print call is stubbed on the hidden frame; its page is kept for the check.
    await page.evaluate(() => {
      new MutationObserver((changes) => {
        for (const ch of changes)
          for (const n of ch.addedNodes)
            if (n instanceof HTMLIFrameElement && n.contentWindow) {
              const doc = n.contentDocument;
              n.contentWindow.print = () => {
                window.__printed = doc.documentElement.outerHTML;
              };
            }
      }).observe(document.body, { childList: true });
    });
    await w.getByRole("button", { name: "Imprimir ou salvar em PDF" }).click();
    await eventually(() => page.evaluate(() => typeof window.__printed === "string"), 5_000, "printed");
    const printed = await page.evaluate(() => window.__printed);
    for (const part of ["<title>Chave de recuperação do Quorvelle</title>", "Chave de recuperação · backup do Quorvelle", groups.join("-"), "Criada em "])
      assert.ok(printed.includes(part), part);
    await eventually(() => page.evaluate(() => document.querySelectorAll("iframe").length === 0), 5_000, "frame removed");

    // Closing before the key was confirmed asks in the page's own dialog, never the browser's;
    // going back keeps the wizard, with the keyboard's place where it was.
    let native = "";
    page.once("dialog", (d) => {
      native = d.message();
      void d.dismiss();
    });
    const close = w.getByRole("button", { name: "Fechar" }).first();
    await close.click();
    const question = page.getByRole("dialog", { name: "Fechar mesmo assim?" });
    await question.getByText("A chave de recuperação não vai aparecer de novo.").waitFor();
    await checks.until(() => question.getByRole("button", { name: "Voltar para a chave" }).evaluate((el) => el === document.activeElement), "the question has the focus");
    await checks.shots("wizard-fechar");
    await page.keyboard.press("Enter");
    await question.waitFor({ state: "detached" });
    await w.getByText("BACKUP NA NUVEM · PASSO 3 DE 4").waitFor();
    await checks.until(() => close.evaluate((el) => el === document.activeElement), "the focus back on Fechar");
    assert.equal(native, "", "a native box was opened");

    const next = w.getByRole("button", { name: "Fazer o primeiro backup" });
    await w.getByLabel("2º grupo").fill(` ${groups[1].toLowerCase()} `);
    await w.getByLabel("7º grupo").fill(`${groups[6].toLowerCase()}  `);
    assert.ok(await next.isDisabled(), "the box is not ticked yet");
    await w.getByLabel("Guardei a chave fora deste computador").check();
    await checks.shots("wizard-chave");
    // One press makes the backup: step 4 shows its outcome, with no second button of the same name.
    await next.click();
    await w.getByText("BACKUP NA NUVEM · PASSO 4 DE 4").waitFor();
    await w.getByText("Primeiro backup feito e conferido.").waitFor();
    assert.equal(await w.getByRole("button", { name: "Fazer o primeiro backup" }).count(), 0);
    assert.equal(log.filter((e) => e.cmd === "cloud_backup_now").length, 1);
    await w.getByRole("button", { name: "Concluir" }).click();
    await wizard(page).waitFor({ state: "detached" });
    const c = card(page);
    await c.getByRole("status").getByText("Backup na nuvem ligado: primeiro backup feito e conferido.").waitFor();
    await c.getByText("Ligado · último agora", { exact: true }).waitFor();
    await sidebar_line(page, "Local · nuvem agora").waitFor();
  });

  test("a second version tells what changed; verify and restore from its row", async () => {
    const { page } = t;
    const c = card(page);
    await invoke(page, "project_save", { scope: "personal", name: "Cardápio novo", description: "" });
    await invoke(page, "crm_company_delete", { id: ids.C2 });
    const done = ids.cols.find((col) => col.done === true || col.done === 1).id;
    for (const id of [ids.T1, ids.T2]) await invoke(page, "task_move", { id, columnId: done, ord: 0 });
    await invoke(page, "hours_save", {
      entry: { id: null, scope: "personal", companyId: null, title: "Textos", day: day_shift(0), minutes: 90, billable: false, rate: null },
    });
    // Version files are named to the second: the second one needs a second of its own.
    await page.waitForTimeout(1100);
    await c.getByRole("button", { name: "Fazer backup agora" }).click();
    await c.getByRole("status").getByText("Backup feito: quorvelle-", { exact: false }).waitFor();
    const rows = c.getByRole("list", { name: "Versões" }).getByRole("listitem");
    await checks.until(async () => (await rows.count()) === 2, "two versions");
    await checks.until(
      async () => (await rows.first().textContent()).includes("+1 projeto, -1 cliente no CRM, 2 tarefas concluídas, 1h30 em Horas"),
      `the changes line, got: ${await rows.first().textContent()}`,
    );
    await rows.nth(1).getByText("primeira versão", { exact: false }).waitFor();

    const status = await invoke(page, "cloud_status");
    await rows.first().getByRole("button", { name: "Conferir" }).click();
    await c
      .getByRole("status")
      .getByText(`Conferido: a versão de hoje, ${clock(status.lastAt)} abre com a sua chave, o banco está íntegro e as contagens batem.`)
      .waitFor();
    await rows.first().getByText(" · conferido", { exact: false }).waitFor();
    await c.evaluate((el) => el.scrollIntoView({ block: "start" }));
    await checks.shots("cartao-versoes");
  });

  test("browsing a version: changed companies, bringing a task back, Escape closes", async () => {
    const { page } = t;
    const c = card(page);
    const rows = c.getByRole("list", { name: "Versões" }).getByRole("listitem");
    await invoke(page, "crm_company_save", { company: { id: ids.C1, scope: "personal", name: "Padaria Sol e Cia" } });
    const versions = await invoke(page, "cloud_versions");
    const at = versions[0].meta.at;

    await rows.first().getByRole("button", { name: "Consultar" }).click();
    const panel = page.getByRole("dialog", { name: "Versão do backup aberta só para consultar" });
    await panel.getByRole("heading", { name: `Versão de hoje, ${clock(at)}` }).waitFor();
    await checks.until(() => panel.getByRole("tab", { name: /^Clientes · /, selected: true }).isVisible(), "clientes selected");
    await panel.getByRole("button", { name: "Mudaram · 1", pressed: true }).waitFor();
    await panel.getByText("mudou desde então").waitFor();
    await sidebar_line(page, `Consultando: hoje, ${clock(at)}`).waitFor();
    await panel.getByRole("button", { name: /Padaria Sol/ }).click();
    await panel.getByText("Padaria Sol e Cia").waitFor();
    await checks.shots("consulta-clientes");
    await page.keyboard.press("Escape");
    await panel.waitFor({ state: "detached" });
    await checks.until(
      () => rows.first().getByRole("button", { name: "Consultar" }).evaluate((el) => el === document.activeElement),
      "the focus back on Consultar after Escape",
    );
    await sidebar_line(page, "Local · nuvem").waitFor();

    await invoke(page, "task_delete", { id: ids.T4 });
    await rows.first().getByRole("button", { name: "Consultar" }).click();
    await panel.getByRole("button", { name: "Apagados desde então · 1", pressed: true }).waitFor();
    assert.ok(await panel.getByRole("tab", { name: /^Tarefas/, selected: true }).isVisible());
    await panel.getByRole("button", { name: /Domínio e hospedagem/ }).click();
    await panel.getByRole("button", { name: "Trazer de volta" }).click();
    await panel.getByRole("status").getByText("Tarefa de volta no projeto. Domínio e hospedagem").waitFor();
    await panel.getByText("Nada apagado desde esta versão.").waitFor();
    await panel.getByRole("button", { name: "Fechar consulta" }).click();
    await panel.waitFor({ state: "detached" });
    await sidebar_line(page, "Local · nuvem").waitFor();
    assert.equal((await invoke(page, "cloud_status")).peekAt, "");

    // The panel hands the whole version over to the row's restore question.
    await rows.first().getByRole("button", { name: "Consultar" }).click();
    await panel.getByRole("button", { name: "Restaurar esta versão inteira" }).click();
    await panel.waitFor({ state: "detached" });
    await rows.first().getByText("Trocar os dados de agora por esta versão? O estado atual vira backup local antes.").waitFor();
    await rows.first().getByRole("button", { name: "Cancelar" }).click();
    await eventually(async () => (await invoke(page, "cloud_status")).peekAt === "", 10_000, "the view closed");
  });

  test("restoring a version asks in its row and names the safety backup", async () => {
    const { page } = t;
    const c = card(page);
    const row = c.getByRole("list", { name: "Versões" }).getByRole("listitem").nth(1);
    await row.getByRole("button", { name: "Restaurar" }).click();
    await row.getByText("Trocar os dados de agora por esta versão? O estado atual vira backup local antes.").waitFor();
    await row.getByRole("button", { name: "Restaurar" }).last().click();
    const msg = c.getByRole("status").getByText(/^Dados restaurados da nuvem\. O estado anterior foi guardado como backup local \(.+\)\.$/);
    await msg.waitFor({ timeout: 30_000 });
    assert.match(await msg.textContent(), /pre-restauracao/);
    const projects = await invoke(page, "projects_list");
    assert.deepEqual(
      projects.map((p) => p.name),
      ["Site da Padaria"],
    );
  });

  test("the password panel refuses two different new passwords without a call", async () => {
    const { page } = t;
    const c = card(page);
    await c.getByRole("button", { name: "Trocar a senha" }).click();
    const panel = c.getByRole("group", { name: "Trocar a senha do backup" });
    await panel.getByLabel("Senha atual ou chave de recuperação").fill(PASSWORD);
    await panel.getByLabel("Senha nova", { exact: true }).fill("outra senha longa 1");
    await panel.getByLabel("Repita a senha nova").fill("outra senha longa 2");
    await panel.getByRole("button", { name: "Trocar a senha" }).click();
    await panel.getByRole("alert").getByText("as senhas novas não são iguais").waitFor();
    assert.ok(!log.some((e) => e.cmd === "cloud_password"));
  });

  test("a password change moves the backups to a new key and shows the new recovery key once, by keyboard", async () => {
    const { page } = t;
    const c = card(page);
    const panel = c.getByRole("group", { name: "Trocar a senha do backup" });
    if (!(await panel.isVisible())) await c.getByRole("button", { name: "Trocar a senha" }).click();
    await panel.getByLabel("Senha atual ou chave de recuperação").fill(PASSWORD);
    await panel.getByLabel("Senha nova", { exact: true }).fill("outra senha longa 1");
    await panel.getByLabel("Repita a senha nova").fill("outra senha longa 1");
    await panel.getByRole("button", { name: "Trocar a senha" }).click();
    const shown = c.getByRole("group", { name: "Nova chave de recuperação" });
    await shown.getByTestId("new-recovery-key").waitFor();
    const key = (await shown.getByTestId("new-recovery-key").textContent()).trim();
    assert.match(key, /^[2-9A-Z]{4}(-[2-9A-Z]{4}){7}$/);
    const done = shown.getByRole("button", { name: "Concluir" });
    assert.equal(await done.isDisabled(), true);
    for (const size of [
      { width: 1440, height: 900 },
      { width: 1024, height: 700 },
    ]) {
      await page.setViewportSize(size);
      const box = await shown.getByTestId("new-recovery-key").boundingBox();
      const card_box = await c.boundingBox();
      assert.ok(box.x + box.width <= card_box.x + card_box.width + 1, `the key fits the card at ${size.width}`);
    }
    await checks.shots("nova-chave");
    await shown.getByLabel("Guardei a nova chave fora deste computador").focus();
    await page.keyboard.press("Space");
    await done.focus();
    await page.keyboard.press("Enter");
    await c.getByText(/Senha trocada, com uma chave nova/).waitFor();
    assert.equal(await shown.count(), 0);
    // The versions of before belong to the old set now; the new set holds the change's own version.
    const versions = call(ws, "cloud_versions");
    assert.ok(versions.some((v) => v.ownSet) && versions.some((v) => !v.ownSet), JSON.stringify(versions));
    await page.setViewportSize({ width: 1440, height: 900 });
  });
});

describe("set-up in a browser tab, where the system's folder window does not open", () => {
  let ws;
  let door;
  let t;
  after(async () => {
    await t?.close();
    await door?.stop();
    ws?.remove();
  });

  test("the folder is typed by hand, then set-up and the first backup go through", async () => {
    ws = cloud_workspace({ dropbox: false });
    const typed = path.join(ws.data, "Nuvem da empresa");
    fs.mkdirSync(typed);
    door = await door_start(ws);
    t = await settings_tab(door);
    const { page } = t;
    await card(page).getByRole("button", { name: "Ligar o backup na nuvem" }).click();
    const w = wizard(page);
    const next = w.getByRole("button", { name: "Continuar" });
    assert.ok(await next.isDisabled());
    await w.getByRole("button", { name: "Outra pasta…" }).click();
    await w.getByRole("alert").getByText("não abre aqui", { exact: false }).waitFor();
    const field = w.getByRole("textbox", { name: "Pasta escolhida à mão" });
    await eventually(() => field.evaluate((el) => el === document.activeElement), 5_000, "the keyboard in the folder field");
    await page.keyboard.type(typed);
    await w.getByRole("alert").waitFor({ state: "detached" });
    assert.ok(await next.isEnabled());
    await next.click();
    await wizard_key_and_first_backup(w);
    await w.getByText("Primeiro backup feito e conferido.").waitFor();
    const status = await invoke(page, "cloud_status");
    assert.equal(status.folder, path.join(typed, "Quorvelle"));
    assert.equal(status.enabled, true);
    assert.ok(fs.readdirSync(status.folder).some((f) => f.endsWith(".qbak")));
  });
});

describe("a first backup killed, then a second data folder", () => {
  let first;
  let door;
  let t;

  after(async () => {
    await t?.close();
    await door?.stop();
    first?.remove();
  });

  test("killed after the version's rename: configured and off, listed, and Ligar needs no new set-up", async () => {
    first = cloud_workspace();
    door = await door_start(first, { env: { QUORVELLE_TEST_CRASH_AT: "cloud-version-renamed" } });
    t = await settings_tab(door);
    await wizard_to_first_backup(t.page);
    await eventually(
      () =>
        fetch(door.url.replace(/#.*$/, ""))
          .then(() => false)
          .catch(() => true),
      20_000,
      "the door ended",
    );
    await t.close();
    await door.stop();
    door = await door_start(first);
    t = await settings_tab(door);
    const c = card(t.page);
    await c.getByText("Configurado · desligado", { exact: true }).waitFor();
    await c.getByRole("list", { name: "Versões" }).getByRole("listitem").first().getByText("este computador", { exact: false }).waitFor();
    await c.getByRole("button", { name: "Ligar", exact: true }).click();
    await c.getByRole("status").getByText("Backup na nuvem ligado.", { exact: true }).waitFor();
    assert.equal(await wizard(t.page).count(), 0);
    const s = await invoke(t.page, "cloud_status");
    assert.equal(s.enabled, true);
  });

  test("a second data folder restores the first's version through the picker and the password", async () => {
    // The first computer's notes are indexed in the version, their folder stays behind.
    const notes = fs.mkdtempSync(path.join(first.data, "notas-"));
    fs.writeFileSync(path.join(notes, "Receita do pão.md"), "# Receita do pão\n\nFarinha e água.\n");
    await invoke(t.page, "setting_set", { key: "vault.path", value: notes });
    await invoke(t.page, "brain_index");
    await invoke(t.page, "cloud_backup_now");
    const versions = await invoke(t.page, "cloud_versions");
    const folder = (await invoke(t.page, "cloud_status")).folder;
    const file = path.join(folder, versions[0].file);
    assert.ok(fs.existsSync(file), file);

    const second = cloud_workspace({ dropbox: false });
    const picker = path.join(second.data, "picker.json");
    const chosen = path.join(second.data, "Nuvem da empresa");
    fs.mkdirSync(chosen);
    fs.writeFileSync(picker, JSON.stringify([chosen, [file]]));
    const door2 = await door_start(second, { env: { QUORVELLE_TEST_PICKER: picker } });
    const t2 = await settings_tab(door2);
    try {
      const c = card(t2.page);
      // No cloud folder in this HOME: the wizard asks for one by hand.
      await c.getByRole("button", { name: "Ligar o backup na nuvem" }).click();
      const w = wizard(t2.page);
      await w.getByText("Não achei OneDrive, Google Drive nem Dropbox neste computador. Escolha a pasta à mão.").waitFor();
      assert.ok(await w.getByRole("button", { name: "Continuar" }).isDisabled());
      await w.getByRole("button", { name: "Outra pasta…" }).click();
      await eventually(async () => (await w.getByRole("textbox", { name: "Pasta escolhida à mão" }).inputValue()) === chosen, 10_000, "folder chosen");
      assert.ok(await w.getByRole("button", { name: "Continuar" }).isEnabled());
      await w.getByRole("button", { name: "Fechar" }).click();
      await w.waitFor({ state: "detached" });
      await c.getByRole("button", { name: "Restaurar de um backup (computador novo)" }).click();
      const panel = c.getByRole("group", { name: "Restaurar de um arquivo .qbak" });
      await panel.getByRole("button", { name: "Escolher" }).click();
      await eventually(async () => (await panel.getByLabel("Arquivo").inputValue()) === file, 10_000, "file chosen");
      await panel.getByLabel("Senha ou chave de recuperação").fill(PASSWORD);
      await panel.getByRole("button", { name: "Restaurar" }).click();
      await c
        .getByRole("status")
        .getByText(
          /^Dados restaurados e backup na nuvem ligado nesta pasta\. O estado anterior foi guardado como backup local \(.+\)\. A pasta das notas não vem no backup: em Conhecimento, escolha onde as notas estão antes de abri-las\. O bloqueio do app fica desligado neste computador até você ligá-lo em Segurança\.$/,
        )
        .waitFor({ timeout: 30_000 });
      await c.getByText("Atrasado · último nunca", { exact: true }).waitFor();
      // The restored index lists a note whose folder is not here: Conhecimento asks for the folder first.
      assert.equal((await invoke(t2.page, "notes_list")).length, 1);
      await t2.page.locator("aside").first().getByRole("link", { name: "Conhecimento" }).click();
      await t2.page.getByRole("heading", { level: 1, name: "Monte sua base de conhecimento" }).waitFor();
      await t2.page.getByRole("heading", { name: "Já tenho uma" }).waitFor();
      assert.equal(await t2.page.getByText("Receita do pão").count(), 0);
    } finally {
      await t2.close();
      await door2.stop();
      second.remove();
    }
  });
});
