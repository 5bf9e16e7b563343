// Browser tests of the note graph (the tab "Grafo" and the star of a note's neighbours) against the
// real back end, on a small linked notes folder the test writes, connects and indexes.
//
//   node --test e2e/grafo.test.mjs     (the executable must embed the built page)
//
// With GRAFO_SHOTS=<folder> it also writes screenshots (1440×900, both themes).
import assert from "node:assert/strict";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { call, eventually, notes_screen_start, notes_screen_stop, shot_taker } from "./page.mjs";

// Five notes and four links: a ring of four and one note alone.
const NOTES = {
  "LEIA-ME.md": "# Leia-me\n\nComece pelo [[projetos/site]] e pela cliente [[clientes/aurora|Aurora]].\n",
  "projetos/site.md": "# Site novo\n\nA identidade vem da [[marca]].\n",
  "projetos/marca.md": "# Marca\n\nAprovada pela [[aurora]].\n",
  "clientes/aurora.md": "# Aurora\n\nCliente desde 2024.\n",
  "solta.md": "# Solta\n\nSem ligação nenhuma.\n",
};

let browser;
let ws;
let vault;
let door;
let opener;

before(async () => {
  ({ ws, vault, browser, opener, door } = await notes_screen_start(NOTES, "quorvelle-grafo-"));
});

after(() => notes_screen_stop({ ws, vault, browser, door }));

const shot = shot_taker("GRAFO_SHOTS");
// The shared helper moves the mouse away first; a hovered drawing is shot as it is.
const hover_shot = async (page, name) => {
  if (process.env.GRAFO_SHOTS) await page.screenshot({ path: path.join(process.env.GRAFO_SHOTS, `${name}.png`) });
};
const tab = (route, theme) => opener(door, route, theme);
const heading = (page, name) => page.locator("article").getByRole("heading", { name, level: 1 });
const drawing = (page) => page.getByRole("img", { name: "Grafo das notas" });
const dot = (page, path) => drawing(page).locator(`circle[data-path="${path}"]`);
const zoom = (page) => page.getByRole("status", { name: "Zoom" });

async function graph_open(page) {
  await heading(page, "Leia-me").waitFor();
  await page.getByRole("tab", { name: "Grafo" }).click();
  await drawing(page).waitFor();
}

describe("the note graph", () => {
  test("draws every note with the counts, the legend and the sizes by links", async () => {
    const t = await tab("/cerebro");
    try {
      const page = t.page;
      await graph_open(page);
      const graph = page.getByRole("region", { name: "Grafo" });
      await graph.getByRole("heading", { name: "Sua base, ligada" }).waitFor();
      await graph.getByText("5 notas · 4 ligações · 1 soltas", { exact: true }).waitFor();
      await graph.getByText("Role para aproximar, arraste para mover, clique para abrir.", { exact: true }).waitFor();
      assert.equal(await drawing(page).locator("circle[data-node]").count(), 5);
      assert.equal(Number(await dot(page, "solta.md").getAttribute("r")), 3);
      assert.ok(Math.abs(Number(await dot(page, "projetos/site.md").getAttribute("r")) - (3 + 1.6 * Math.SQRT2)) < 1e-9);
      // Folder colours: clientes first, projetos second, the root last; the open note in the accent.
      assert.equal(await dot(page, "clientes/aurora.md").getAttribute("fill"), "#2238C4");
      assert.equal(await dot(page, "projetos/marca.md").getAttribute("fill"), "#C98A00");
      assert.equal(await dot(page, "solta.md").getAttribute("fill"), "#6A7499");
      assert.equal(await dot(page, "LEIA-ME.md").getAttribute("fill"), "var(--color-accent)");
      // Five notes: every label shows.
      for (const name of ["LEIA-ME", "site", "marca", "aurora", "solta"]) await drawing(page).locator("text", { hasText: name }).first().waitFor();
      const legend = page.getByRole("complementary", { name: "Legenda" });
      for (const text of ["Cor = pasta", "clientes", "projetos", "Tamanho = quantas ligações"]) await legend.getByText(text, { exact: true }).waitFor();
      assert.equal(await legend.getByText(/Mostrando as/).count(), 0);
      // The dots lie inside the drawing.
      const area = await drawing(page).boundingBox();
      for (const p of Object.keys(NOTES)) {
        const b = await dot(page, p).boundingBox();
        assert.ok(b.x >= area.x && b.x + b.width <= area.x + area.width && b.y >= area.y && b.y + b.height <= area.y + area.height, `${p} is inside`);
      }
      assert.deepEqual(t.errors, []);
    } finally {
      await t.close();
    }
  });

  test("hovering lights a note and its neighbours; the wheel zooms, a drag moves, Centralizar resets", async () => {
    const t = await tab("/cerebro");
    try {
      const page = t.page;
      await graph_open(page);
      const base = drawing(page).locator("[data-base]");
      await dot(page, "projetos/marca.md").hover();
      const lit = drawing(page).locator("[data-lit]");
      await lit.waitFor();
      const names = await lit.locator("[data-lit-node]").evaluateAll((els) => els.map((e) => e.getAttribute("data-lit-node")).sort());
      assert.deepEqual(names, ["clientes/aurora.md", "projetos/marca.md", "projetos/site.md"]);
      assert.equal(await base.getAttribute("opacity"), "0.25");
      // Two edges among the three, drawn in the accent colour.
      assert.equal(await lit.locator("path").getAttribute("stroke"), "var(--color-accent)");
      assert.equal(((await lit.locator("path").getAttribute("d")).match(/M/g) ?? []).length, 2);
      await hover_shot(page, "grafo-hover-light");

      // Off the nodes, nothing is lit.
      const area = await drawing(page).boundingBox();
      await page.mouse.move(area.x + 20, area.y + 20);
      await lit.waitFor({ state: "detached" });
      assert.equal(await base.getAttribute("opacity"), "1");

      await page.mouse.wheel(0, -100);
      await zoom(page).getByText("115%").waitFor();
      await page.mouse.wheel(0, -100);
      await zoom(page).getByText("132%").waitFor();
      await page.mouse.wheel(0, 100);
      await zoom(page).getByText("115%").waitFor();
      const r = Number(await dot(page, "solta.md").getAttribute("r"));
      assert.ok(Math.abs(r - 3 / Math.sqrt(1.15)) < 1e-9, `radius ${r}`);

      // A drag from empty space moves the drawing and opens nothing.
      const before_drag = await dot(page, "solta.md").boundingBox();
      await page.mouse.move(area.x + 30, area.y + 30);
      await page.mouse.down();
      await page.mouse.move(area.x + 90, area.y + 70, { steps: 5 });
      await page.mouse.up();
      const followed = async () => {
        const after_drag = await dot(page, "solta.md").boundingBox();
        return Math.abs(after_drag.x - before_drag.x - 60) < 2 && Math.abs(after_drag.y - before_drag.y - 40) < 2;
      };
      await eventually(followed, 15_000, "the drawing followed the drag");
      await page.getByRole("button", { name: "Centralizar" }).click();
      await zoom(page).getByText("100%").waitFor();
      await eventually(async () => Number(await dot(page, "solta.md").getAttribute("r")) === 3);
      assert.equal(await page.getByRole("tab", { name: "Grafo" }).getAttribute("aria-selected"), "true");
      assert.deepEqual(t.errors, []);
    } finally {
      await t.close();
    }
  });

  test("a click on a node opens its note in read mode on Notas, and the graph marks it open", async () => {
    const t = await tab("/cerebro");
    try {
      const page = t.page;
      await graph_open(page);
      await dot(page, "clientes/aurora.md").click();
      await heading(page, "Aurora").waitFor();
      assert.equal(await page.getByRole("tab", { name: "Notas" }).getAttribute("aria-selected"), "true");
      assert.equal(await page.getByRole("button", { name: "Ler" }).getAttribute("aria-pressed"), "true");
      await page.getByRole("tab", { name: "Grafo" }).click();
      await drawing(page).waitFor();
      assert.equal(await dot(page, "clientes/aurora.md").getAttribute("fill"), "var(--color-accent)");
      assert.equal(await dot(page, "LEIA-ME.md").getAttribute("fill"), "#6A7499");
      assert.deepEqual(t.errors, []);
    } finally {
      await t.close();
    }
  });

  test("the links column shows the open note's neighbours; a click opens one; a loose note says so", async () => {
    const t = await tab("/cerebro");
    try {
      const page = t.page;
      await heading(page, "Leia-me").waitFor();
      const star = page.getByRole("complementary", { name: "Ligações da nota" }).getByRole("region", { name: "Vizinhas no grafo" });
      await star.getByRole("button", { name: "site" }).waitFor();
      assert.deepEqual((await star.getByRole("button").evaluateAll((els) => els.map((e) => e.getAttribute("aria-label")))).sort(), ["aurora", "site"]);
      assert.equal(await star.getByText(/^e mais/).count(), 0);
      // A link coming to the note counts too: aurora is linked from marca and LEIA-ME.
      await star.getByRole("button", { name: "site" }).click();
      await heading(page, "Site novo").waitFor();
      await star.getByRole("button", { name: "marca" }).waitFor();
      await star.getByRole("button", { name: "LEIA-ME" }).waitFor();
      await page.getByRole("list", { name: "Pastas e notas" }).getByRole("button", { name: "solta" }).click();
      await heading(page, "Solta").waitFor();
      await star.getByText("Nenhuma ligação ainda. Use [[ para ligar outra nota.", { exact: true }).waitFor();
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
        await heading(page, "Leia-me").waitFor();
        await page.getByRole("region", { name: "Vizinhas no grafo" }).getByRole("button", { name: "site" }).waitFor();
        await page.evaluate(() => document.fonts.ready);
        await shot(page, `grafo-star-${theme}`);
        await graph_open(page);
        await shot(page, `grafo-${theme}`);
        await dot(page, "projetos/site.md").hover();
        await drawing(page).locator("[data-lit]").waitFor();
        await hover_shot(page, `grafo-hover-${theme}`);
        assert.deepEqual(t.errors, []);
      } finally {
        await t.close();
      }
    });
  }
});
