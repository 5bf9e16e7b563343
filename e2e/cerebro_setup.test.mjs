// Browser tests of the Conhecimento set-up page and the knowledge-base guide against the real
// back end: choosing, connecting a folder, creating a base with the wizard on temporary folders,
// and the guide's marks. The door runs in test mode so that the scripted picker answers the
// folder dialog.
//
//   node --test e2e/cerebro_setup.test.mjs     (the executable must embed the built page)
//
// With SETUP_SHOTS=<folder> it also writes screenshots (1440×900, both themes).
import assert from "node:assert/strict";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { browser_start, call, door_start, eventually, invoke, root, shot_taker, tab_opener, workspace_new, workspace_past_first_run } from "./page.mjs";

const FIXTURE = path.join(root, "ui/src/cerebro/setup/fixtures/ana");
const FIXTURE_DAY = "2026-03-09";

let browser;
let ws;
let door;
let opener;
let tmp;
let picker;
const shot = shot_taker("SETUP_SHOTS");
const tab = (route, theme) => opener(door, route, theme);

const today = () => {
  const d = new Date();
  return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, "0")}-${String(d.getDate()).padStart(2, "0")}`;
};

/** Every file under `dir`, relative, "/"-separated, sorted. */
function files_under(dir) {
  const out = [];
  const walk = (rel) => {
    for (const e of fs.readdirSync(path.join(dir, rel), { withFileTypes: true })) {
      const r = rel === "" ? e.name : `${rel}/${e.name}`;
      if (e.isDirectory()) walk(r);
      else out.push(r);
    }
  };
  walk("");
  return out.sort();
}

function dirs_under(dir) {
  const out = [];
  const walk = (rel) => {
    for (const e of fs.readdirSync(path.join(dir, rel), { withFileTypes: true })) {
      if (!e.isDirectory()) continue;
      const r = rel === "" ? e.name : `${rel}/${e.name}`;
      out.push(r);
      walk(r);
    }
  };
  walk("");
  return out.sort();
}

const pick_next = (answers) => fs.writeFileSync(picker, JSON.stringify(answers));
const setting = (key) => call(ws, "settings_all")[key];

before(async () => {
  ws = workspace_new({ testMode: true });
  tmp = fs.mkdtempSync(path.join(os.tmpdir(), "quorvelle-setup-"));
  picker = path.join(tmp, "picker.json");
  pick_next([]);
  workspace_past_first_run(ws);
  browser = await browser_start();
  opener = tab_opener(browser);
  door = await door_start(ws, { testMode: true, env: { QUORVELLE_TEST_PICKER: picker } });
});

after(async () => {
  await browser?.close();
  await door?.stop();
  ws?.remove();
  if (tmp) fs.rmSync(tmp, { recursive: true, force: true });
});

const connect_field = (page) => page.getByRole("textbox", { name: "Pasta das notas" });
const root_field = (page) => page.getByRole("textbox", { name: "Pasta da base" });
const button = (page, name) => page.getByRole("button", { name, exact: true });

describe("the Conhecimento set-up page", () => {
  test("without a folder, /cerebro shows the two cards; modo=conectar goes straight to the form", async () => {
    for (const theme of ["light", "dark"]) {
      const t = await tab("/cerebro", theme);
      try {
        await t.page.getByRole("heading", { name: "Monte sua base de conhecimento", level: 1 }).waitFor();
        await t.page.getByRole("region", { name: "Criar minha base de conhecimento" }).waitFor();
        await t.page.getByRole("region", { name: "Já tenho uma" }).waitFor();
        for (const card of ["Criar minha base de conhecimento", "Já tenho uma"])
          assert.equal(await button(t.page.getByRole("region", { name: card }), "Começar").count(), 1);
        await shot(t.page, `setup-choose-${theme}`);
        // "Começar" on the second card opens the connect form; "Voltar" returns.
        await button(t.page.getByRole("region", { name: "Já tenho uma" }), "Começar").click();
        await connect_field(t.page).waitFor();
        await button(t.page, "Voltar").click();
        await t.page.getByRole("region", { name: "Já tenho uma" }).waitFor();
        assert.deepEqual(t.errors, []);
      } finally {
        await t.close();
      }
    }
    const u = await tab("/cerebro?modo=conectar");
    try {
      await u.page.getByRole("heading", { name: "Conectar as notas que você já tem" }).waitFor();
      assert.equal(await connect_field(u.page).getAttribute("placeholder"), "/home/voce/Documents/vault");
      assert.equal(await button(u.page, "Salvar mesmo assim").count(), 1);
    } finally {
      await u.close();
    }
  });

  test("connect: check, pick, edit, and save an Obsidian vault with three notes", async () => {
    const vault = path.join(tmp, "cofre");
    fs.mkdirSync(path.join(vault, ".obsidian"), { recursive: true });
    fs.mkdirSync(path.join(vault, "projetos"));
    fs.writeFileSync(path.join(vault, "LEIA-ME.md"), "# Cofre antigo\n\nVeja [[projetos/site]].\n");
    fs.writeFileSync(path.join(vault, "ideias.md"), "# Ideias\n");
    fs.writeFileSync(path.join(vault, "projetos/site.md"), "# Site\n");
    fs.writeFileSync(path.join(vault, "mapa.canvas"), "{}");
    for (const theme of ["light", "dark"]) {
      const t = await tab("/cerebro?modo=conectar", theme);
      try {
        const page = t.page;
        await connect_field(page).fill(path.join(tmp, "nada"));
        await button(page, "Verificar").click();
        await page.getByText("Pasta não encontrada.", { exact: true }).waitFor();
        assert.equal(await button(page, "Salvar mesmo assim").count(), 1);
        await connect_field(page).fill(vault);
        assert.equal(await page.getByText("Pasta não encontrada.").count(), 0);
        await button(page, "Verificar").click();
        await page.getByText("3 notas .md · veio do Obsidian", { exact: true }).waitFor();
        await button(page, "Usar esta pasta").waitFor();
        await shot(page, `setup-connect-${theme}`);
        // Any edit clears the check.
        await connect_field(page).press("End");
        await connect_field(page).press("x");
        await button(page, "Salvar mesmo assim").waitFor();
        assert.equal(await page.getByText("3 notas .md · veio do Obsidian").count(), 0);
        // "Escolher": the picker's answer fills the field and is checked at once.
        pick_next([vault]);
        await button(page, "Escolher").click();
        await page.getByText("3 notas .md · veio do Obsidian", { exact: true }).waitFor();
        assert.equal(await connect_field(page).inputValue(), vault);
        const shown = fs.readFileSync(picker + ".shown", "utf8").trim().split("\n").map((l) => JSON.parse(l));
        assert.ok(JSON.stringify(shown.at(-1)).includes("Escolha a pasta"));
        // A cancelled dialog leaves the field as it was.
        pick_next([null]);
        await button(page, "Escolher").click();
        await eventually(async () => JSON.parse(fs.readFileSync(picker, "utf8")).length === 0);
        assert.equal(await connect_field(page).inputValue(), vault);
        assert.deepEqual(t.errors, []);
      } finally {
        await t.close();
      }
    }
    const t = await tab("/cerebro?modo=conectar");
    try {
      const page = t.page;
      await connect_field(page).fill(`  ${vault}  `);
      await button(page, "Salvar mesmo assim").click();
      // The workspace opens with the three notes; the route has dropped modo.
      await page.locator("article").getByRole("heading", { name: "Cofre antigo", level: 1 }).waitFor({ timeout: 15_000 });
      assert.equal(new URL(page.url()).hash.includes("modo="), false);
      assert.deepEqual(t.writes.find((w) => w.key === "vault.path"), { key: "vault.path", value: vault });
      assert.equal(setting("vault.path"), vault);
      await eventually(async () => (await invoke(page, "notes_list")).length === 3, 10_000);
      assert.equal((await invoke(page, "notes_list")).length, 3);
      assert.deepEqual(t.errors, []);
    } finally {
      await t.close();
    }
  });

  test("the wizard: step rules, organizations, folder checks, and a base created on disk", async () => {
    const base = path.join(tmp, "Base de conhecimento");
    const full = path.join(tmp, "cheia");
    fs.mkdirSync(full);
    fs.writeFileSync(path.join(full, ".oculto"), "");
    const t = await tab("/cerebro?modo=criar");
    const page = t.page;
    try {
      // A folder is already set, so the banner says so; the wizard still opens.
      await page.getByRole("heading", { name: "Sua base de conhecimento está pronta.", level: 1 }).waitFor();
      await page.getByRole("heading", { name: "Primeiro, quem é você?" }).waitFor();
      const name = page.getByRole("textbox", { name: "Seu nome" });
      assert.equal(await name.evaluate((el) => el === document.activeElement), true);
      assert.equal(await name.getAttribute("placeholder"), "Ana Souza");
      const next = button(page, "Continuar");
      assert.equal(await next.isDisabled(), true);
      await name.fill("   ");
      assert.equal(await next.isDisabled(), true);
      await name.fill("Ana Souza");
      await next.click();

      await page.getByRole("heading", { name: "Para que vai usar?" }).waitFor();
      const pressed = async (label) => (await page.getByRole("button", { name: new RegExp(`^${label}`) }).getAttribute("aria-pressed")) === "true";
      assert.equal(await pressed("Vida pessoal"), true);
      assert.equal(await pressed("Trabalho"), true);
      await page.getByRole("button", { name: /^Vida pessoal/ }).click();
      await page.getByRole("button", { name: /^Trabalho/ }).click();
      assert.equal(await next.isDisabled(), true);
      await page.getByRole("button", { name: /^Vida pessoal/ }).click();
      await page.getByRole("button", { name: /^Trabalho/ }).click();
      await next.click();

      await page.getByRole("heading", { name: "Onde você atua?" }).waitFor();
      await page.getByText('Nenhuma ainda. Sem problema: a base ganha um "Primeiro projeto" de exemplo.', { exact: true }).waitFor();
      const org = page.getByPlaceholder("Ex.: Estúdio Aurora");
      await org.fill("Estúdio Aurora");
      await button(page, "Adicionar").click();
      await org.fill("estudio aurora");
      await org.press("Enter");
      assert.equal(await org.inputValue(), "");
      const chips = page.getByRole("list", { name: "Onde atua" }).getByRole("listitem");
      assert.equal(await chips.count(), 1);
      assert.equal(await button(page, "Remover Estúdio Aurora").count(), 1);
      await next.click();

      await page.getByRole("heading", { name: "Onde salvar?" }).waitFor();
      // The browser door cannot tell where Documents is: the field starts empty.
      assert.equal(await root_field(page).inputValue(), "");
      const create = button(page, "Criar minha base de conhecimento");
      assert.equal(await create.isDisabled(), true);
      await root_field(page).fill("Notas");
      await root_field(page).blur();
      await page.getByText("escolha uma pasta completa (ex.: /home/voce/Documents/Base de conhecimento)", { exact: true }).waitFor();
      await root_field(page).fill(full);
      assert.equal(await page.getByText("escolha uma pasta completa").count(), 0);
      await create.click();
      await page.getByText("a pasta já tem arquivos; escolha uma pasta vazia ou um nome novo", { exact: true }).waitFor();
      // The field's own check may say so first; the button is back once the creation has answered.
      await create.waitFor();
      assert.deepEqual(fs.readdirSync(full), [".oculto"]);
      // The picker's folder fills the field and is checked at once (a new one passes). The field
      // holds another folder first, so the waits below hold only once the picker has answered.
      const taken = page.getByText("a pasta já tem arquivos; escolha uma pasta vazia ou um nome novo", { exact: true });
      await root_field(page).fill(path.join(tmp, "outra"));
      await taken.waitFor({ state: "detached" });
      pick_next([full]);
      await button(page, "Escolher").click();
      await eventually(async () => (await root_field(page).inputValue()) === full, 15_000, "the picker's folder in the field");
      await taken.waitFor();
      await root_field(page).fill(base);
      await root_field(page).blur();
      const preview = page.getByRole("complementary", { name: "Prévia" });
      await preview.getByText("Base de conhecimento/", { exact: true }).waitFor();
      assert.equal(await preview.getByText("financas/", { exact: true }).getAttribute("title"), "Entradas, saídas, contratos e valores.");

      await create.click();
      await page.locator("article").getByRole("heading", { name: "Minha base de conhecimento", level: 1 }).waitFor({ timeout: 15_000 });
      assert.equal(new URL(page.url()).hash.includes("modo="), false);
      assert.deepEqual(t.errors, []);
    } finally {
      await t.close();
    }

    // Exactly the starter files, byte for byte, with today's date.
    const day = today();
    const want = files_under(FIXTURE).map((f) => f.replaceAll(FIXTURE_DAY, day));
    assert.deepEqual(files_under(base), want);
    for (const rel of files_under(FIXTURE)) {
      const expected = fs.readFileSync(path.join(FIXTURE, rel), "utf8").replaceAll(FIXTURE_DAY, day);
      assert.equal(fs.readFileSync(path.join(base, rel.replaceAll(FIXTURE_DAY, day)), "utf8"), expected, rel);
    }
    assert.deepEqual(
      dirs_under(base),
      [
        "arquivo",
        "conhecimento",
        "diario",
        "financas",
        "inbox",
        "pessoal",
        "pessoas",
        "projetos",
        "projetos/estudio-aurora",
        "referencias",
        "referencias/anexos",
        "referencias/modelos",
        "reunioes",
      ],
    );
    assert.equal(setting("vault.path"), base);
    assert.equal(setting("profile.name"), "Ana Souza");
    assert.equal(setting("profile.role"), undefined);
    assert.deepEqual(
      call(ws, "orgs_list").map((o) => o.name),
      ["Estúdio Aurora"],
    );
  });

  test("the wizard's pages in both themes", async () => {
    for (const theme of ["light", "dark"]) {
      const t = await tab("/cerebro?modo=criar", theme);
      try {
        const page = t.page;
        await page.getByRole("textbox", { name: "Seu nome" }).fill("Ana Souza");
        await shot(page, `setup-wizard-0-${theme}`);
        await button(page, "Continuar").click();
        await page.getByRole("button", { name: /^Conteúdo/ }).click();
        await shot(page, `setup-wizard-1-${theme}`);
        await button(page, "Continuar").click();
        await page.getByPlaceholder("Ex.: Estúdio Aurora").fill("Cooperativa de Produtores Rurais do Vale do Jequitinhonha");
        await button(page, "Adicionar").click();
        await shot(page, `setup-wizard-2-${theme}`);
        await button(page, "Continuar").click();
        await root_field(page).fill(path.join(tmp, "cheia"));
        await root_field(page).blur();
        await page.getByText("a pasta já tem arquivos; escolha uma pasta vazia ou um nome novo", { exact: true }).waitFor();
        await shot(page, `setup-wizard-3-${theme}`);
        assert.deepEqual(t.errors, []);
      } finally {
        await t.close();
      }
    }
  });

  test("the wizard: studies alone, a name of signs and no organization", async () => {
    const base = path.join(tmp, "estudos");
    // An organization of its own, so that the list has one to remove whatever ran before.
    call(ws, "org_save", { id: null, name: "Ateliê Norte" });
    const stored = call(ws, "orgs_list").filter((o) => !o.archived).map((o) => o.name);
    const t = await tab("/cerebro?modo=criar");
    const page = t.page;
    try {
      await page.getByRole("textbox", { name: "Seu nome" }).fill("***");
      await page.getByRole("textbox", { name: "O que você faz, em uma frase (opcional)" }).fill("  Estudante  ");
      await button(page, "Continuar").click();
      await page.getByRole("button", { name: /^Vida pessoal/ }).click();
      await page.getByRole("button", { name: /^Trabalho/ }).click();
      await page.getByRole("button", { name: /^Estudos/ }).click();
      await button(page, "Continuar").click();
      // The list starts with the store's organizations; removing them leaves none.
      const chips = page.getByRole("list", { name: "Onde atua" }).getByRole("listitem");
      await button(page, "Remover Ateliê Norte").waitFor();
      assert.equal(await chips.count(), stored.length);
      for (const org of stored) await button(page, `Remover ${org}`).click();
      await page.getByText('Nenhuma ainda. Sem problema: a base ganha um "Primeiro projeto" de exemplo.', { exact: true }).waitFor();
      await button(page, "Continuar").click();
      // "Voltar" keeps the answers.
      await button(page, "Voltar").click();
      await page.getByRole("heading", { name: "Onde você atua?" }).waitFor();
      await button(page, "Continuar").click();
      await root_field(page).fill(base);
      await button(page, "Criar minha base de conhecimento").click();
      await page.locator("article").getByRole("heading", { name: "Minha base de conhecimento", level: 1 }).waitFor({ timeout: 15_000 });
      assert.deepEqual(t.errors, []);
    } finally {
      await t.close();
    }
    const top = dirs_under(base).filter((d) => d !== "referencias" && d !== "projetos/primeiro-projeto");
    assert.deepEqual(top, ["arquivo", "conhecimento", "conhecimento/fontes", "diario", "inbox", "pessoas", "projetos", "referencias/anexos", "referencias/modelos"]);
    const files = files_under(base);
    assert.ok(files.includes("pessoas/nota.md"));
    assert.ok(!files.includes("reunioes/LEIA-ME.md"));
    assert.ok(files.includes("projetos/primeiro-projeto/overview.md"));
    assert.equal(fs.readFileSync(path.join(base, "projetos/primeiro-projeto/overview.md"), "utf8").split("\n")[0], "# Primeiro projeto");
    assert.equal(setting("profile.name"), "***");
    assert.equal(setting("profile.role"), "Estudante");
    // Removed from the wizard's list only: the store keeps them.
    assert.deepEqual(call(ws, "orgs_list").filter((o) => !o.archived).map((o) => o.name), stored);
  });
});

describe("the knowledge-base guide", () => {
  test("with a folder set: 1 de 5; marks are stored, survive a reload, and are taken back", async () => {
    call(ws, "setting_set", { key: "guide.done", value: [] });
    for (const theme of ["light", "dark"]) {
      const t = await tab("/guia", theme);
      try {
        await t.page.getByRole("heading", { name: "Guia da base de conhecimento", level: 1 }).waitFor();
        await t.page.getByText("1 de 5", { exact: true }).waitFor();
        await shot(t.page, `guide-${theme}`);
      } finally {
        await t.close();
      }
    }
    const t = await tab("/guia");
    const page = t.page;
    try {
      const card = (title) => page.getByRole("listitem", { name: title });
      const criar = card("Crie ou conecte sua base de conhecimento");
      await page.getByText("1 de 5", { exact: true }).waitFor();
      // Done while a folder is set: no link and no toggle.
      assert.equal(await criar.getByRole("link").count(), 0, "criar: link");
      assert.equal(await criar.getByRole("button").count(), 0, "criar: buttons");
      const soon = card("Pergunte ao Quorvelle");
      await soon.getByText("Em breve", { exact: true }).waitFor();
      await soon.getByText("Fase 3", { exact: true }).waitFor();
      assert.equal(await soon.getByRole("button").count(), 0, "soon: buttons");

      const capturar = card("Capture tudo no inbox");
      await capturar.getByRole("button", { name: "Já faço isso" }).click();
      await page.getByText("2 de 5", { exact: true }).waitFor();
      assert.deepEqual(t.writes.at(-1), { key: "guide.done", value: ["capturar"] });
      assert.deepEqual(setting("guide.done"), ["capturar"]);

      await page.reload();
      await page.getByText("2 de 5", { exact: true }).waitFor();
      await capturar.getByRole("button", { name: "Desmarcar" }).click();
      await page.getByText("1 de 5", { exact: true }).waitFor();
      assert.deepEqual(setting("guide.done"), []);

      for (const title of ["Capture tudo no inbox", "Escreva a nota do dia", "Organize uma vez por semana", "Ligue as notas"]) {
        await card(title).getByRole("button", { name: "Já faço isso" }).click();
      }
      await page.getByText("5 de 5", { exact: true }).waitFor();
      assert.deepEqual(setting("guide.done"), ["capturar", "diario", "organizar", "ligar"]);
      assert.deepEqual(t.errors, []);
    } finally {
      await t.close();
    }
  });

  test("without a folder: 0 de 5 and the link to Conhecimento", async () => {
    call(ws, "setting_set", { key: "vault.path", value: "" });
    call(ws, "setting_set", { key: "guide.done", value: [] });
    const t = await tab("/guia");
    try {
      await t.page.getByText("0 de 5", { exact: true }).waitFor();
      const criar = t.page.getByRole("listitem", { name: "Crie ou conecte sua base de conhecimento" });
      await criar.getByRole("link", { name: "Ir para Conhecimento" }).click();
      await t.page.getByRole("region", { name: "Já tenho uma" }).waitFor();
      assert.deepEqual(t.errors, []);
    } finally {
      await t.close();
    }
  });
});
