// Browser test of wiki links on a vault as people keep one: accented capitals, links in another
// letter case, one file name in two folders, an alias escaped in a table, attachments linked and
// embedded. Every link clicked in a rendered note goes where the back end's commands say, and
// nothing is created where the target exists.
//
//   node --test e2e/cerebro_links.test.mjs     (the executable must embed the built page)
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { eventually, invoke, notes_screen_start, notes_screen_stop } from "./page.mjs";

const NOTES = {
  "Área de trabalho.md": "# Área de trabalho\n\nmesa\n",
  "Projetos/clientes/Alvo.md": "# Alvo\n\nreal\n",
  "Clientes/Reunião.md": "# Reunião com clientes\n",
  "Projetos/Reunião.md": "# Reunião de projeto\n",
  "anexos/foto.png": "\x89PNG\r\n",
  "anexos/Manual.PDF": "%PDF",
  "Origem.md":
    "# Origem\n\n[[área de trabalho]] e [[ÁREA DE TRABALHO ]]\n\n" +
    "| coluna | ligação |\n|---|---|\n| a | [[Alvo\\|apelido]] |\n\n" +
    "![[foto.png|300]] [[anexos/foto.png]] [[manual.pdf]]\n\n" +
    "[[Clientes/Reunião]] [[Projetos/Reunião|a outra]] [[reunião de projeto]] [[Nota Nova]]\n",
  "Outra.md": "# Outra\n\n[[alvo ]] [[Área de trabalho\\|a mesa]]\n",
  "Longa.md": `# Longa\n\n${Array.from({ length: 60 }, (_, i) => `Parágrafo ${i + 1} de texto corrido.`).join("\n\n")}\n\n## Seção final\n\nfim\n`,
  "Sumário.md": "# Sumário\n\nVer [[Longa#Seção final]].\n",
};

let s;
before(async () => {
  s = await notes_screen_start(NOTES, "quorvelle-links-");
});
after(() => notes_screen_stop(s ?? {}));

/** Every file of the folder, relative, sorted. */
const files = () => fs.readdirSync(s.vault, { recursive: true }).filter((f) => fs.statSync(path.join(s.vault, f)).isFile()).sort();
const note = (page) => page.locator("article");
/** Opens Origem.md again from the folder tree. */
const origin = async (page) => {
  await page.getByRole("complementary", { name: "Notas" }).getByRole("button", { name: "Origem", exact: true }).click();
  await note(page).getByRole("heading", { name: "Origem", level: 1 }).waitFor();
};

describe("wiki links of a real vault", () => {
  test("every link clicked in a rendered note opens where the commands resolve it; nothing is made where the target exists", async () => {
    const before_files = files();
    const t = await s.opener(s.door, "/cerebro?nota=Origem.md");
    try {
      const page = t.page;
      const links = page.getByRole("complementary", { name: "Ligações da nota" });
      await note(page).getByRole("heading", { name: "Origem", level: 1 }).waitFor();
      await links.getByText("Esta nota liga · 10").waitFor();
      // Only the link that names nothing is offered for creation.
      await links.getByRole("button", { name: "Nota Nova · criar" }).waitFor();
      assert.equal(await links.getByText(/· criar/).count(), 1);

      // The back end's rule, asked through each command on the page's own bridge.
      const outgoing = await invoke(page, "note_links", { path: "Origem.md" });
      for (const [target, found] of outgoing) assert.equal(await invoke(page, "brain_resolve", { target }), found, target);

      // The embedded picture shows its name, no "300", and opens nothing.
      await eventually(async () => (await note(page).locator("[data-file]").count()) === 3, 15_000, "three links to attachments");
      assert.equal(await note(page).locator("[data-file]").first().textContent(), "foto.png");
      assert.equal(await note(page).getByRole("button", { name: "300" }).count(), 0);

      const buttons = note(page).locator("button[data-wiki]");
      const count = await buttons.count();
      const opened = [];
      for (let i = 0; i < count; i++) {
        const b = buttons.nth(i);
        const target = await b.getAttribute("data-wiki");
        const want = outgoing.find(([t]) => t === target)?.[1] ?? null;
        if (want === null) continue;
        await b.click();
        const title = (await invoke(page, "brain_read", { path: want })).title;
        await note(page).getByRole("heading", { name: title, level: 1 }).waitFor();
        opened.push([target, want]);
        await origin(page);
      }
      assert.deepEqual(opened, [
        ["área de trabalho", "Área de trabalho.md"],
        ["ÁREA DE TRABALHO", "Área de trabalho.md"],
        ["Alvo", "Projetos/clientes/Alvo.md"],
        ["Clientes/Reunião", "Clientes/Reunião.md"],
        ["Projetos/Reunião", "Projetos/Reunião.md"],
        ["reunião de projeto", "Projetos/Reunião.md"],
      ]);
      assert.deepEqual(files(), before_files, "nothing was created");

      // The note of one file name in two folders lists only the links that go to it.
      await links.getByRole("button", { name: /^Projetos\/Reunião Projetos/ }).click();
      await note(page).getByRole("heading", { name: "Reunião de projeto", level: 1 }).waitFor();
      await links.getByText("Quem aponta para esta nota · 1").waitFor();

      // The link that names nothing makes its note, and every other link stays where it went.
      await origin(page);
      await note(page).getByRole("button", { name: "Nota Nova" }).click();
      await page.getByRole("textbox", { name: /^Texto de / }).waitFor();
      assert.deepEqual(files(), [...before_files, path.join("inbox", "Nota Nova.md")].sort());
      for (const [target, found] of outgoing)
        assert.equal(await invoke(page, "brain_resolve", { target }), target === "Nota Nova" ? "inbox/Nota Nova.md" : found, target);
      assert.deepEqual(t.errors, []);
    } finally {
      await t.close();
    }
  });

  test("a link to a heading opens its note at that heading", async () => {
    const t = await s.opener(s.door, "/cerebro?nota=Sum%C3%A1rio.md");
    try {
      const page = t.page;
      await note(page).getByRole("button", { name: "Longa" }).click();
      await note(page).getByRole("heading", { name: "Longa", level: 1 }).waitFor();
      const heading = note(page).getByRole("heading", { name: "Seção final" });
      await eventually(async () => {
        const [h, view] = [await heading.boundingBox(), await note(page).boundingBox()];
        return h !== null && view !== null && h.y >= view.y && h.y + h.height <= view.y + view.height;
      }, 15_000, "the heading in view");
      assert.deepEqual(t.errors, []);
    } finally {
      await t.close();
    }
  });

  test("an alias escaped outside a table opens its note and counts among its backlinks", async () => {
    const t = await s.opener(s.door, "/cerebro?nota=Outra.md");
    try {
      const page = t.page;
      const links = page.getByRole("complementary", { name: "Ligações da nota" });
      await links.getByText("Esta nota liga · 2").waitFor();
      assert.equal(await links.getByText(/· criar/).count(), 0);
      assert.deepEqual(await invoke(page, "note_links", { path: "Outra.md" }), [
        ["alvo", "Projetos/clientes/Alvo.md"],
        ["Área de trabalho", "Área de trabalho.md"],
      ]);
      await note(page).getByRole("button", { name: "a mesa" }).click();
      await note(page).getByRole("heading", { name: "Área de trabalho", level: 1 }).waitFor();
      await links.getByText("Quem aponta para esta nota · 2").waitFor();
      await links.getByRole("button", { name: "Outra Outra.md" }).click();
      await note(page).getByRole("button", { name: "alvo" }).click();
      await note(page).getByRole("heading", { name: "Alvo", level: 1 }).waitFor();
      await links.getByText("Quem aponta para esta nota · 2").waitFor();
    } finally {
      await t.close();
    }
  });
});
