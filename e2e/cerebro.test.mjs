// Browser tests of the Conhecimento screen against the real back end, on a notes folder the test
// writes, connects and indexes before the door starts.
//
//   node --test e2e/cerebro.test.mjs     (the executable must embed the built page)
//
// With CEREBRO_SHOTS=<folder> it also writes screenshots (1440×900, both themes).
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { call, eventually, invoke, notes_screen_start, notes_screen_stop, shot_taker } from "./page.mjs";

const NOTES = {
  "LEIA-ME.md": "# Leia-me\n\nO mapa da base. Comece por [[projetos/site/overview]] e pelo cliente [[clientes/aurora/overview|Aurora]].\n\n- [x] conectar a pasta\n- [ ] escrever **todo dia**\n",
  "projetos/site/overview.md": "# Site novo\n\nProjeto do site institucional. Combinar o cronograma com [[pessoas/ana|Ana]].\n",
  "clientes/aurora/overview.md": "# Aurora\n\nCliente desde 2024, dona do [[projetos/site/overview]].\n",
  "painel.md": "# Painel\n\n```dataview\nTABLE file.name FROM \"projetos\"\n```\n",
  "referencias/modelos/diario.md": "# Dia {{date}}\n\n## Feito\n",
  "seguro.md": '<img src=x onerror="window.__hit=1">\n',
};

let browser;
let ws;
let vault;
let door;

const today = () => {
  const d = new Date();
  return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, "0")}-${String(d.getDate()).padStart(2, "0")}`;
};
const read = (rel) => fs.readFileSync(path.join(vault, rel), "utf8");

before(async () => {
  ({ ws, vault, browser, opener, door } = await notes_screen_start({ ...NOTES, "mapa.canvas": "{}" }));
});

after(() => notes_screen_stop({ ws, vault, browser, door }));

const shot = shot_taker("CEREBRO_SHOTS");
let opener;
const tab = (route, theme) => opener(door, route, theme);

const note = (page) => page.locator("article");
const editor = (page) => page.getByRole("textbox", { name: /^Texto de / });
/** Asks the side column's form for a note named `name` (the inbox's); answers the form's side. */
const note_asked = async (page, name) => {
  const side = page.getByRole("complementary", { name: "Notas" });
  await side.getByRole("button", { name: "Nota nova" }).click();
  await side.getByRole("textbox", { name: "Nome da nota nova (vai para o inbox)" }).fill(name);
  await side.getByRole("button", { name: "Criar" }).click();
  return side;
};

describe("the Conhecimento screen", () => {
  test("opens LEIA-ME.md in read mode, or the note of the nota parameter; shows its links and the footer", async () => {
    const t = await tab("/cerebro");
    try {
      const page = t.page;
      await note(page).getByRole("heading", { name: "Leia-me", level: 1 }).waitFor();
      // The level-one heading equal to the title shows once; the task list renders its boxes.
      assert.equal(await note(page).getByRole("heading", { name: "Leia-me" }).count(), 1);
      assert.equal(await note(page).getByRole("checkbox").count(), 2);
      const links = page.getByRole("complementary", { name: "Ligações da nota" });
      await links.getByText("Esta nota liga · 2").waitFor();
      await links.getByText("Quem aponta para esta nota · 0").waitFor();
      const footer = page.getByRole("complementary", { name: "Notas" }).locator("footer");
      await footer
        .getByText("Veio do Obsidian: 1 nota(s) têm blocos de plugin, que aparecem como texto; 1 arquivo(s) .canvas ficam de fora. O arquivo não muda.", { exact: true })
        .waitFor();
      // The template folder is not indexed; the count is what the index lists.
      const listed = await invoke(page, "notes_list");
      assert.equal(listed.length, 5);
      assert.equal(await footer.getByText(`5 notas · ${vault}`, { exact: true }).count(), 1);
      await footer.getByRole("button", { name: "Ver quais" }).click();
      await footer.getByRole("button", { name: "painel.md" }).waitFor();
      await footer.getByRole("button", { name: "Esconder" }).click();
      assert.equal(await footer.getByRole("link", { name: "Guia da base de conhecimento" }).getAttribute("href"), "#/guia");
      await shot(page, "cerebro-read-light");

      // A wiki link in read mode opens the note it resolves to.
      await note(page).getByRole("button", { name: "overview" }).click();
      await note(page).getByRole("heading", { name: "Site novo", level: 1 }).waitFor();
      await links.getByText("Quem aponta para esta nota · 2").waitFor();
      await links.getByRole("button", { name: /pessoas\/ana · criar/ }).waitFor();
      assert.deepEqual(t.errors, []);
    } finally {
      await t.close();
    }
    const u = await tab("/cerebro?nota=projetos%2Fsite%2Foverview.md");
    try {
      await note(u.page).getByRole("heading", { name: "Site novo", level: 1 }).waitFor();
      assert.equal(await u.page.locator("header").getByText("projetos / site", { exact: true }).count(), 1);
      // The tree opened the note's folders.
      const tree = u.page.getByRole("list", { name: "Pastas e notas" });
      assert.equal(await tree.getByRole("button", { name: /^site/ }).getAttribute("aria-expanded"), "true");
    } finally {
      await u.close();
    }
  });

  test("at 1024×700 the note keeps a readable column and its links move under it", async () => {
    const t = await tab("/cerebro");
    try {
      const page = t.page;
      await page.setViewportSize({ width: 1024, height: 700 });
      await note(page).getByRole("heading", { name: "Leia-me", level: 1 }).waitFor();
      const links = page.getByRole("complementary", { name: "Ligações da nota" });
      await links.getByText("Esta nota liga · 2").waitFor();
      await eventually(async () => ((await note(page).boundingBox())?.width ?? 0) >= 440, 15_000, "a readable note column");
      const [n, l] = [await note(page).boundingBox(), await links.boundingBox()];
      assert.ok(l.y >= n.y + 40, `the links under the note: ${JSON.stringify({ n, l })}`);
      await shot(page, "cerebro-1024-light");
      await page.setViewportSize({ width: 1440, height: 900 });
      await eventually(async () => {
        const [a, b] = [await note(page).boundingBox(), await links.boundingBox()];
        return b.x >= a.x + a.width - 1;
      }, 15_000, "the links beside the note again at 1440");
    } finally {
      await t.close();
    }
  });

  test("a note holding markup shows it as text and runs nothing", async () => {
    const t = await tab("/cerebro?nota=seguro.md");
    try {
      await note(t.page).getByText('<img src=x onerror="window.__hit=1">', { exact: true }).waitFor();
      await t.page.waitForTimeout(300);
      assert.equal(await t.page.evaluate(() => window.__hit), undefined);
      assert.equal(await note(t.page).locator("img").count(), 0);
    } finally {
      await t.close();
    }
  });

  test("search lists a note by a word with a plain snippet; a word in no note finds nothing", async () => {
    const t = await tab("/cerebro");
    try {
      const page = t.page;
      await note(page).getByRole("heading", { name: "Leia-me", level: 1 }).waitFor();
      await page.getByRole("searchbox", { name: "Buscar nas notas" }).fill("cronograma");
      const results = page.getByRole("list", { name: "Resultados da busca" });
      await results.getByRole("button", { name: /Site novo/ }).waitFor();
      const snippet = await results.getByRole("button", { name: /Site novo/ }).locator("span").nth(1).textContent();
      assert.match(snippet, /cronograma/);
      assert.doesNotMatch(snippet, /[\u0002\u0003[\]*]/);
      await page.getByRole("searchbox", { name: "Buscar nas notas" }).fill("xilofonezz");
      await page.getByText("Nada encontrado.", { exact: true }).waitFor();
      await page.getByRole("searchbox", { name: "Buscar nas notas" }).fill("");
      await page.getByRole("list", { name: "Pastas e notas" }).waitFor();
      assert.deepEqual(t.errors, []);
    } finally {
      await t.close();
    }
  });

  test("a new note by name, wiki-link completion, saving and the conflict with an outside change", async () => {
    const t = await tab("/cerebro");
    try {
      const page = t.page;
      await note(page).getByRole("heading", { name: "Leia-me", level: 1 }).waitFor();

      // A name of separators only creates nothing.
      const side = await note_asked(page, "///");
      await page.waitForTimeout(300);
      assert.equal(fs.existsSync(path.join(vault, "inbox")), false);
      await side.getByRole("textbox", { name: "Nome da nota nova (vai para o inbox)" }).press("Escape");
      assert.equal(await side.getByRole("button", { name: "Criar" }).count(), 0);

      await note_asked(page, "plano/ano: novo?");
      const area = editor(page);
      await area.waitFor();
      // The file name gives way; the heading keeps the name as typed.
      assert.equal(read("inbox/plano ano novo.md"), "# plano/ano: novo?\n\n");
      assert.equal(await area.inputValue(), "# plano/ano: novo?\n\n");

      // Completion: both overview notes first, then the create option.
      await area.focus();
      await page.keyboard.press("Control+End");
      await page.keyboard.type("Ver [[ove");
      const box = page.getByRole("listbox", { name: "Ligar a uma nota" });
      await box.waitFor();
      const options = await box.getByRole("option").allTextContents();
      assert.deepEqual(options.slice(0, 2), ["overviewclientes / aurora", "overviewprojetos / site"]);
      assert.equal(options.at(-1), '+ Criar "ove" em inbox');
      const list = await box.boundingBox();
      const field = await area.boundingBox();
      assert.equal(Math.round(list.width), 330);
      assert.ok(list.x >= field.x && list.x + list.width <= field.x + field.width + 1, "the list stays inside the text area");
      await shot(page, "cerebro-completion-light");
      await page.keyboard.press("ArrowDown");
      await page.keyboard.press("Enter");
      await box.waitFor({ state: "detached" });
      await page.keyboard.type(" e [[pain");
      await box.getByRole("option", { name: /painel/ }).waitFor();
      await page.keyboard.press("Tab");
      const expected = "# plano/ano: novo?\n\nVer [[projetos/site/overview]] e [[painel]]";
      assert.equal(await area.inputValue(), expected);
      // Saved 900 ms after the last change.
      await eventually(() => read("inbox/plano ano novo.md") === expected);
      assert.equal(read("inbox/plano ano novo.md"), expected);
      await page.getByText("salvo no arquivo", { exact: true }).waitFor();
      await page.getByRole("complementary", { name: "Ligações da nota" }).getByText("Esta nota liga · 2").waitFor();

      // Changed outside, with its time moved: the next save is refused and nothing more is saved.
      const file = path.join(vault, "inbox/plano ano novo.md");
      fs.writeFileSync(file, "escrito fora\n");
      const later = new Date(Date.now() + 5000);
      fs.utimesSync(file, later, later);
      await area.focus();
      await page.keyboard.type(" mais");
      await page.getByText("a nota mudou fora do Quorvelle; recarregue antes de salvar para não perder nada", { exact: true }).waitFor();
      assert.equal(read("inbox/plano ano novo.md"), "escrito fora\n");
      await page.keyboard.type(" e mais");
      await area.evaluate((el) => el.blur());
      await page.waitForTimeout(1500);
      assert.equal(read("inbox/plano ano novo.md"), "escrito fora\n");
      await shot(page, "cerebro-conflict-light");
      await page.getByRole("button", { name: "Recarregar" }).click();
      await eventually(async () => (await area.inputValue()) === "escrito fora\n");
      assert.equal(await area.inputValue(), "escrito fora\n");
      await page.getByText("salvo no arquivo", { exact: true }).waitFor();
      assert.deepEqual(t.errors, []);
    } finally {
      await t.close();
    }
  });

  test("a note deleted outside while open is not brought back by the next save; Salvar de novo writes what was typed", async () => {
    const t = await tab("/cerebro");
    try {
      const page = t.page;
      await note(page).getByRole("heading", { name: "Leia-me", level: 1 }).waitFor();
      await note_asked(page, "apagada fora");
      const area = editor(page);
      await area.waitFor();
      const file = path.join(vault, "inbox/apagada fora.md");
      await area.focus();
      await page.keyboard.press("Control+End");
      await page.keyboard.type("primeira linha");
      await eventually(() => fs.existsSync(file) && read("inbox/apagada fora.md").endsWith("primeira linha"));
      await page.getByText("salvo no arquivo", { exact: true }).waitFor();

      fs.rmSync(file);
      await page.keyboard.type(" e a segunda");
      const typed = "# apagada fora\n\nprimeira linha e a segunda";
      await page.getByText("a nota mudou fora do Quorvelle: foi apagada ou movida", { exact: true }).waitFor();
      assert.equal(fs.existsSync(file), false, "the refused save wrote nothing");
      assert.equal(await area.inputValue(), typed);
      assert.equal(await page.getByRole("button", { name: "Recarregar" }).count(), 0);
      await shot(page, "cerebro-gone-light");
      // Leaving the field saves nothing by itself either.
      await area.evaluate((el) => el.blur());
      await page.getByRole("button", { name: "Salvar de novo" }).focus();
      assert.equal(fs.existsSync(file), false);

      await page.keyboard.press("Enter");
      await page.getByText("salvo no arquivo", { exact: true }).waitFor();
      assert.equal(read("inbox/apagada fora.md"), typed);
      assert.deepEqual(t.errors, []);
    } finally {
      await t.close();
    }
  });

  test("an unresolved wiki link creates its note in the inbox and opens it in edit mode", async () => {
    const t = await tab("/cerebro?nota=projetos%2Fsite%2Foverview.md");
    try {
      await note(t.page).getByRole("button", { name: "Ana" }).click();
      await editor(t.page).waitFor();
      assert.equal(read("inbox/pessoas ana.md"), "# pessoas/ana\n\n");
    } finally {
      await t.close();
    }
  });

  test("a name with folders and dots in it makes a note that opens again, its heading as typed", async () => {
    const t = await tab("/cerebro");
    try {
      const page = t.page;
      await note(page).getByRole("heading", { name: "Leia-me", level: 1 }).waitFor();
      await note_asked(page, "../../../etc/passwd");
      await editor(page).waitFor();
      assert.equal(read("inbox/etc passwd.md"), "# ../../../etc/passwd\n\n");
      // Opened again from its address, as the tree and links open it: no "caminho inválido".
      await page.goto("about:blank");
      await page.goto(door.at(`/cerebro?nota=${encodeURIComponent("inbox/etc passwd.md")}`));
      await note(page).getByRole("heading", { name: "../../../etc/passwd", level: 1 }).waitFor();
      assert.equal(await page.getByText("caminho inválido").count(), 0);
    } finally {
      await t.close();
    }
  });

  test("the daily note is made from the template and opens in edit mode", async () => {
    const t = await tab("/cerebro");
    try {
      const page = t.page;
      await note(page).getByRole("heading", { name: "Leia-me", level: 1 }).waitFor();
      const day = today();
      await page.getByRole("button", { name: `Nota do dia · ${day.slice(8)}/${day.slice(5, 7)}` }).click();
      const area = editor(page);
      await area.waitFor();
      assert.equal(read(`diario/${day}.md`), `# Dia ${day}\n\n## Feito\n`);
      assert.equal(await area.inputValue(), `# Dia ${day}\n\n## Feito\n`);
      await page.getByRole("tab", { name: "Diário" }).click();
      // The list is read again beside the note's opening, so it may come after the editor.
      const days = page.getByRole("list", { name: "Notas do dia" }).getByRole("button");
      await days.first().waitFor();
      assert.equal(await days.count(), 1);
      assert.deepEqual(t.errors, []);
    } finally {
      await t.close();
    }
  });

  test("opening the printed address again in the same tab shows Início; with a route, that route", async () => {
    const t = await tab("/cerebro");
    try {
      const page = t.page;
      await note(page).getByRole("heading", { name: "Leia-me", level: 1 }).waitFor();
      await page.goto(door.url);
      await page.getByRole("heading", { name: "O que vamos resolver hoje?", level: 1 }).waitFor();
      assert.equal(await page.getByText("404 Not Found").count(), 0);
      assert.equal(await page.evaluate(() => location.hash), "#/");
      await page.goto(door.at("/cerebro"));
      await note(page).getByRole("heading", { name: "Leia-me", level: 1 }).waitFor();
      assert.equal(await page.evaluate(() => location.hash), "#/cerebro");

      // Another token is kept and the page reloads with it.
      const other = "ab".repeat(32);
      const loads = [];
      page.on("load", () => loads.push(Date.now()));
      await page.goto(`${door.url.replace(/#.*$/, "")}#token=${other}&/`);
      await eventually(() => loads.length > 0);
      assert.ok(loads.length > 0, "the page reloaded");
      assert.equal(await page.evaluate(() => sessionStorage.getItem("quorvelle.serve.token")), other);
      await page.goto(door.at("/cerebro"));
      await note(page).getByRole("heading", { name: "Leia-me", level: 1 }).waitFor();
      assert.equal(await page.evaluate(() => sessionStorage.getItem("quorvelle.serve.token")), door.token);
      assert.deepEqual(t.errors, []);
    } finally {
      await t.close();
    }
  });

  for (const theme of ["light", "dark"]) {
    test(`looks right in the ${theme} theme`, async () => {
      const t = await tab("/cerebro", theme);
      try {
        const page = t.page;
        await note(page).getByRole("heading", { name: "Leia-me", level: 1 }).waitFor();
        await page.evaluate(() => document.fonts.ready);
        await page.getByRole("complementary", { name: "Notas" }).locator("footer").getByRole("button", { name: "Ver quais" }).click();
        const side = await page.getByRole("complementary", { name: "Notas" }).boundingBox();
        assert.ok(side.y + side.height <= 900, "the left column fits the window");
        await shot(page, `cerebro-${theme}`);
        await page.getByRole("button", { name: "Editar" }).click();
        await editor(page).waitFor();
        await shot(page, `cerebro-edit-${theme}`);
        await page.getByRole("tab", { name: "Grafo" }).click();
        await page.getByRole("heading", { name: "Sua base, ligada" }).waitFor();
        assert.deepEqual(t.errors, []);
      } finally {
        await t.close();
      }
    });
  }
});
