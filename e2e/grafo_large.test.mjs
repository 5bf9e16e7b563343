// Browser tests of the note graph of a large notes folder against the real back end: 1,600 linked
// notes in four folders, so the graph draws its 1,500 most linked and the open note's folder holds
// 400 rows in the tree.
//
//   node --test e2e/grafo_large.test.mjs     (the executable must embed the built page)
//
// With GRAFO_SHOTS=<folder> it also writes screenshots (1440×900, both themes).
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { notes_screen_start, notes_screen_stop, shot_taker } from "./page.mjs";

const COUNT = 1600;

/** The notes, each linking four others that lean towards the first ones, as notes gather around hubs. */
function notes() {
  let s = 7;
  const rnd = () => {
    s = (s * 1103515245 + 12345) % 2147483648;
    return s / 2147483648;
  };
  const out = {};
  for (let i = 0; i < COUNT; i++) {
    const links = Array.from({ length: 4 }, () => `[[nota ${Math.floor(rnd() * rnd() * COUNT)}]]`).join(", ");
    out[`pasta ${i % 4}/nota ${i}.md`] = `# Nota ${i}\n\nLigada a ${links}.\n`;
  }
  return out;
}

let browser;
let ws;
let vault;
let door;
let opener;

before(async () => {
  ({ ws, vault, browser, opener, door } = await notes_screen_start(notes(), "quorvelle-grafo-grande-"));
});

after(() => notes_screen_stop({ ws, vault, browser, door }));

const shot = shot_taker("GRAFO_SHOTS");
const drawing = (page) => page.getByRole("img", { name: "Grafo das notas" });

describe("the graph of a large folder", () => {
  for (const theme of ["light", "dark"]) {
    test(`fits the window beside the long tree, settles, and labels only the most linked (${theme})`, async () => {
      const t = await opener(door, "/cerebro", theme);
      try {
        const page = t.page;
        const tree = page.getByRole("list", { name: "Pastas e notas" });
        // The first note opens with its folder: 400 notes, of which the tree draws the first rows.
        await page.getByRole("button", { name: "Mostrar mais 200 (faltam 204)" }).waitFor();
        assert.equal(await tree.locator("li").count(), 200);
        await page.getByRole("tab", { name: "Grafo" }).click();
        await drawing(page).locator("circle[data-node]").first().waitFor();
        await page.locator('[aria-label="Grafo das notas"]:not([aria-busy])').waitFor({ timeout: 60_000 });
        assert.equal(await drawing(page).locator("circle[data-node]").count(), 1500);
        await page.getByText("Mostrando as 1500 mais ligadas", { exact: true }).waitFor();
        // The open note and the 60 most linked carry labels.
        const labels = await drawing(page).locator("text").count();
        assert.ok(labels >= 60 && labels <= 61, `${labels} labels`);

        // The tree scrolls in its own column: the drawing, the legend and the tree's footer are in the window.
        const box = await drawing(page).boundingBox();
        assert.ok(box.y >= 0 && box.y + box.height <= 900, `the drawing spans ${box.y} to ${box.y + box.height}`);
        const legend = await page.getByRole("complementary", { name: "Legenda" }).boundingBox();
        assert.ok(legend.y + legend.height <= 900, "the legend is in the window");
        const footer = await page.getByRole("complementary", { name: "Notas" }).getByText(/^1\.600 notas · /).boundingBox();
        assert.ok(footer.y + footer.height <= 900, "the tree's footer is in the window");
        const hub = await drawing(page).locator('circle[data-path="pasta 0/nota 0.md"]').boundingBox();
        assert.ok(hub.x >= box.x && hub.x + hub.width <= box.x + box.width && hub.y >= box.y && hub.y + hub.height <= box.y + box.height, "the hub is inside the drawing");
        await shot(page, `grafo-grande-${theme}`);
        assert.deepEqual(t.errors, []);
      } finally {
        await t.close();
      }
    });
  }
});
