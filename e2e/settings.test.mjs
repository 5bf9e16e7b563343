// Browser tests of the settings screen against the real back end: the card order, backups and
// restoring one, the "Manter" field, organizations and the sidebar's scope picker, and reopening
// the operation-model chooser.
//
//   node --test e2e/settings.test.mjs     (the executable must embed the built page)
//
// With SETTINGS_SHOTS=<folder> it also writes screenshots of the screen (1440×900, both themes).
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { browser_start, call, door_start, eventually, invoke, shot_taker, tab_opener, workspace_new, workspace_past_first_run } from "./page.mjs";

// The newest migration the program carries; the badge says the database is at it.
const LATEST = Math.max(...fs.readdirSync(new URL("../migrations", import.meta.url)).map((name) => Number.parseInt(name, 10) || 0));
const SCHEMA = "Banco em dia";

const TITLES = [
  "Seu negócio",
  "Do jeito que você fala",
  "Segurança",
  "Backup criptografado na sua nuvem",
  "Um computador por vez, pela sua pasta",
  "Dados e backups",
  "Conhecimento",
  "Organizações",
  "IA e privacidade",
  "Atualizações",
  "Notificações",
  "IA externa",
  "Captura rápida",
  "Exportar tudo",
  "Teste do app",
];

let browser;
let open_tab;
const shot = shot_taker("SETTINGS_SHOTS");

before(async () => {
  browser = await browser_start();
  open_tab = tab_opener(browser);
});

after(async () => {
  await browser?.close();
});

/** A new tab at 1440×900 on the settings screen; `writes` records the settings the page stores. */
async function tab(door, theme = "light") {
  const t = await open_tab(door, "/configuracoes", theme);
  await t.page.getByRole("heading", { level: 1, name: "Configurações" }).waitFor();
  return t;
}

const card = (page, name) => page.getByRole("region", { name, exact: true });

/** The texts of the sidebar's scope picker, opened and closed again. */
async function scope_choices(page) {
  const nav = page.locator("aside").first();
  await nav.getByRole("button", { expanded: false }).filter({ hasText: "Pessoal" }).click();
  const list = page.getByRole("listbox", { name: "Escopo" });
  await list.waitFor();
  const names = await list.getByRole("option").allTextContents();
  await page.keyboard.press("Escape");
  await list.waitFor({ state: "detached" });
  return names.map((n) => n.trim());
}

/** Backup names in the order the card lists them. */
const listed = (page) => card(page, "Dados e backups").getByRole("list", { name: "Backups" }).locator("li > span.font-mono").allTextContents();

describe("the settings screen on a workspace of its own", () => {
  let ws;
  let door;
  let t;

  before(async () => {
    ws = workspace_new();
    // Written at the first start, before the daily backup could run: the list starts empty.
    call(ws, "setting_set", { key: "backup.auto", value: false });
    workspace_past_first_run(ws, "freela");
    door = await door_start(ws);
    t = await tab(door);
  });

  after(async () => {
    await t?.close();
    await door?.stop();
    ws?.remove();
  });

  test("the fifteen cards stand in order under the header, with the schema badge", async () => {
    const { page } = t;
    await card(page, "Dados e backups").getByText(SCHEMA).waitFor();
    const titles = await page.locator("main h2").allTextContents();
    assert.deepEqual(titles, TITLES);
    const next = await page.locator("main header").evaluate((h) => h.nextElementSibling?.querySelector("h2")?.textContent);
    assert.equal(next, "Seu negócio");
    // The badge in the ok colour of the theme.
    const badge = card(page, "Dados e backups").getByText(SCHEMA);
    const [color, ok] = await badge.evaluate((b) => [getComputedStyle(b).color, getComputedStyle(document.documentElement).getPropertyValue("--t-ok")]);
    assert.equal(color, "rgb(29, 107, 69)", `ok is ${ok}`);
    const info = await invoke(page, "db_info");
    assert.deepEqual([info.schemaVersion, info.latestSchema], [LATEST, LATEST]);
    assert.ok(await card(page, "Dados e backups").getByText(info.path, { exact: true }).isVisible());
    assert.equal(await card(page, "Dados e backups").getByText("Antes de migrar").count(), 0);
    assert.deepEqual(t.errors, []);
  });

  test("a backup is named in the message and listed first", async () => {
    const { page } = t;
    const data = card(page, "Dados e backups");
    assert.deepEqual(await invoke(page, "backups_list"), []);
    assert.ok(await data.getByText("Nenhum backup ainda.").isVisible());
    await data.getByRole("button", { name: "Fazer backup agora" }).click();
    const message = data.getByText(/^Backup criado: quorvelle-\d{8}-\d{6}-manual\.db$/);
    await message.waitFor();
    const name = (await message.textContent()).slice("Backup criado: ".length);
    await eventually(async () => (await listed(page))[0] === name);
    assert.equal((await listed(page))[0], name);
    assert.deepEqual(await listed(page), (await invoke(page, "backups_list")).map((b) => b.name));
    assert.equal(await data.getByText("Nenhum backup ainda.").count(), 0);
    await shot(page, "settings-data-light");
  });

  test("restoring asks first, names the safety backup and brings back the organizations of the backup", async () => {
    const { page } = t;
    const data = card(page, "Dados e backups");
    const orgs = card(page, "Organizações");
    const manual = (await invoke(page, "backups_list")).find((b) => b.name.endsWith("-manual.db"));
    // An organization made after the backup.
    await orgs.getByLabel("Nova organização").fill("Depois do Backup");
    await orgs.getByRole("button", { name: "Adicionar" }).click();
    await orgs.getByText("Depois do Backup", { exact: true }).waitFor();
    assert.deepEqual(await scope_choices(page), ["Pessoal", "Depois do Backup"]);

    await data.getByRole("button", { name: `Restaurar ${manual.name}` }).click();
    const ask = data.getByRole("alert");
    const text = (await ask.textContent()).replace(/\s+/g, " ");
    assert.match(text, /^Trocar os dados atuais pelo backup de \d{2}\/\d{2}\/\d{4}, \d{2}:\d{2}\? O estado de agora fica guardado como backup antes\./);
    await shot(page, "settings-restore-ask-light");
    // Cancelar ends the question without touching anything.
    await ask.getByRole("button", { name: "Cancelar" }).click();
    await ask.waitFor({ state: "detached" });
    await data.getByRole("button", { name: `Restaurar ${manual.name}` }).click();
    await data.getByRole("alert").getByRole("button", { name: "Restaurar", exact: true }).click();

    const done = data.getByText(/^Dados restaurados\. O estado anterior foi guardado em quorvelle-\d{8}-\d{6}-pre-restauracao\.db\.$/);
    await done.waitFor();
    const safety = (await done.textContent()).slice("Dados restaurados. O estado anterior foi guardado em ".length, -1);
    await eventually(async () => (await listed(page)).includes(safety));
    assert.ok((await listed(page)).includes(safety));
    // The core's order: by file name, descending, so newest first.
    const names = await listed(page);
    assert.deepEqual(names, [...names].sort().reverse());
    assert.equal(await data.getByRole("alert").count(), 0);
    await orgs.getByText("Nenhuma organização. Seu escopo Pessoal sempre existe.").waitFor();
    assert.deepEqual(await invoke(page, "orgs_list"), []);
    assert.deepEqual(await scope_choices(page), ["Pessoal"]);
    assert.deepEqual(t.errors, []);
  });

  test("Manter stores whole numbers from 1 to 100 only; the checkbox stores backup.auto", async () => {
    const { page } = t;
    const data = card(page, "Dados e backups");
    const field = data.getByRole("spinbutton");
    assert.equal(await field.inputValue(), "10");
    t.writes.length = 0;
    for (const typed of ["0", "101", ""]) {
      await field.fill(typed);
      await page.waitForTimeout(200);
    }
    assert.deepEqual(t.writes, []);
    assert.equal((await invoke(page, "settings_all"))["backup.keep"], undefined);
    await field.fill("2.6");
    await eventually(async () => (await invoke(page, "settings_all"))["backup.keep"] === 3);
    assert.equal((await invoke(page, "settings_all"))["backup.keep"], 3);
    assert.deepEqual(t.writes, [{ key: "backup.keep", value: 3 }]);
    await eventually(async () => (await field.inputValue()) === "3");
    assert.equal(await field.inputValue(), "3");

    const box = data.getByLabel("Backup automático diário (ao abrir o app)");
    assert.equal(await box.isChecked(), false);
    // The box shows the stored value, so it turns on once the write is done.
    await box.click();
    await eventually(async () => (await invoke(page, "settings_all"))["backup.auto"] === true);
    assert.equal((await invoke(page, "settings_all"))["backup.auto"], true);
    await eventually(() => box.isChecked());
    assert.ok(await box.isChecked());
    await page.reload();
    const after = card(page, "Dados e backups");
    await eventually(async () => (await after.getByRole("spinbutton").inputValue()) === "3");
    assert.equal(await after.getByRole("spinbutton").inputValue(), "3");
    assert.ok(await after.getByLabel("Backup automático diário (ao abrir o app)").isChecked());
  });

  test("organizations are created, renamed, archived and restored, and the scope picker follows", async () => {
    const { page } = t;
    const orgs = card(page, "Organizações");
    const field = orgs.getByLabel("Nova organização");
    await field.fill("   ");
    await field.press("Enter");
    await page.waitForTimeout(300);
    assert.deepEqual(await invoke(page, "orgs_list"), []);

    for (let i = 0; i < 2; i++) {
      await field.fill("Agência Exemplo");
      await field.press("Enter");
      await eventually(async () => (await invoke(page, "orgs_list")).length === i + 1);
      await eventually(async () => (await field.inputValue()) === "");
      assert.equal(await field.inputValue(), "");
    }
    assert.deepEqual(
      (await invoke(page, "orgs_list")).map((o) => o.id),
      ["agencia-exemplo", "agencia-exemplo-2"],
    );
    await invoke(page, "project_save", {
      id: null,
      scope: "org:agencia-exemplo",
      name: "Site novo",
      description: "",
      setup: null,
    });
    // Any action reloads the store; a rename to nothing is refused and stays in rename mode.
    await orgs.getByRole("button", { name: "Renomear Agência Exemplo" }).first().click();
    const rename = orgs.getByLabel("Novo nome");
    assert.ok(await rename.evaluate((el) => el === document.activeElement));
    await rename.fill("");
    await orgs.getByRole("button", { name: "Salvar nome" }).click();
    await orgs.getByRole("alert").filter({ hasText: "dê um nome à organização" }).waitFor();
    assert.ok(await rename.isVisible());
    await rename.fill("Estúdio Norte");
    await rename.press("Enter");
    await orgs.getByText("Estúdio Norte", { exact: true }).waitFor();
    assert.equal(await orgs.getByLabel("Novo nome").count(), 0);
    assert.equal(await orgs.getByRole("alert").count(), 0);
    await shot(page, "settings-orgs-light");

    const rows = orgs.getByRole("list", { name: "Organizações" }).locator("li");
    const counts = await rows.evaluateAll((lis) => lis.map((li) => li.textContent));
    assert.ok(counts.some((c) => c.startsWith("Estúdio Norte") && c.includes("1 projeto") && !c.includes("1 projetos")), counts.join(" | "));
    assert.ok(counts.some((c) => c.startsWith("Agência Exemplo") && c.includes("0 projetos")), counts.join(" | "));
    assert.deepEqual(await scope_choices(page), ["Pessoal", "Agência Exemplo", "Estúdio Norte"]);

    await orgs.getByRole("button", { name: "Arquivar Agência Exemplo" }).click();
    const restore = orgs.getByRole("button", { name: "Restaurar Agência Exemplo" });
    await restore.waitFor();
    const archived = rows.filter({ hasText: "Agência Exemplo" });
    assert.ok(await archived.getByText("Arquivada").isVisible());
    const [rowColor, faint] = await archived.evaluate((li) => [getComputedStyle(li).color, getComputedStyle(document.documentElement).getPropertyValue("--t-faint").trim()]);
    assert.equal(rowColor, "rgb(94, 105, 144)", `faint is ${faint}`);
    assert.deepEqual(await scope_choices(page), ["Pessoal", "Estúdio Norte"]);
    await shot(page, "settings-orgs-archived-light");

    await restore.click();
    await orgs.getByRole("button", { name: "Arquivar Agência Exemplo" }).waitFor();
    assert.deepEqual(await scope_choices(page), ["Pessoal", "Agência Exemplo", "Estúdio Norte"]);
    assert.deepEqual(t.errors, []);
  });

  test("Trocar de modelo keeps the model aside, opens the chooser, and its cancel writes it back", async () => {
    const { page } = t;
    t.writes.length = 0;
    await card(page, "Seu negócio").getByRole("button", { name: "Trocar de modelo →" }).click();
    await page.getByRole("radiogroup", { name: "Segmento" }).waitFor();
    assert.equal(await page.evaluate(() => localStorage.getItem("quorvelle.segment.prev")), "freela");
    assert.deepEqual(t.writes, [{ key: "ui.segment", value: "" }]);
    await page.getByRole("button", { name: "Cancelar e manter o atual" }).click();
    await page.getByRole("heading", { level: 1, name: "Configurações" }).waitFor();
    assert.deepEqual(t.writes, [
      { key: "ui.segment", value: "" },
      { key: "ui.segment", value: "freela" },
    ]);
    assert.equal((await invoke(page, "settings_all"))["ui.segment"], "freela");
    assert.ok(page.url().endsWith("#/configuracoes"), page.url());
  });
});

describe("the settings screen's look", () => {
  let ws;
  let door;

  before(async () => {
    ws = workspace_new();
    workspace_past_first_run(ws);
    call(ws, "org_save", { id: null, name: "Agência Exemplo com um nome bem comprido para caber" });
    call(ws, "org_save", { id: null, name: "Arquivo" });
    call(ws, "org_archive", { id: "arquivo", archived: true });
    call(ws, "backup_now");
    door = await door_start(ws);
  });

  after(async () => {
    await door?.stop();
    ws?.remove();
  });

  for (const theme of ["light", "dark"]) {
    test(`in the ${theme} theme every card lies inside the column`, async () => {
      const t = await tab(door, theme);
      try {
        const { page } = t;
        await card(page, "Dados e backups").getByText(SCHEMA).waitFor();
        await page.evaluate(() => document.fonts.ready);
        assert.equal(await page.locator("html").getAttribute("data-theme"), theme);
        const main = await page.locator("main").boundingBox();
        for (const name of TITLES) {
          const box = await card(page, name).boundingBox();
          assert.ok(box.x >= main.x && box.x + box.width <= main.x + main.width, name);
          assert.ok(box.width <= 1100 - 128 + 1, `${name} is ${box.width} px wide`);
        }
        await shot(page, `settings-top-${theme}`);
        await card(page, "Dados e backups").scrollIntoViewIfNeeded();
        await shot(page, `settings-data-${theme}`);
        await card(page, "Organizações").scrollIntoViewIfNeeded();
        await shot(page, `settings-orgs-${theme}`);
        await card(page, "Teste do app").scrollIntoViewIfNeeded();
        await shot(page, `settings-bottom-${theme}`);
        // The scope text joins the rows only from 1536 px of window width on.
        const scope = card(page, "Organizações").getByText("org:arquivo", { exact: true });
        assert.equal(await scope.isVisible(), false);
        await page.setViewportSize({ width: 1600, height: 900 });
        await scope.waitFor();
        assert.equal(await scope.getAttribute("title"), "org:arquivo");
        assert.deepEqual(t.errors, []);
      } finally {
        await t.close();
      }
    });
  }
});
