// Browser tests of the search palette and the keyboard-shortcuts page against the real back end.
//
// With PALETTE_SHOTS=<folder> it also writes screenshots (1440×900, both themes).
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { call, eventually, invoke, screen_start, screen_stop, shot_taker, tab_opener } from "./page.mjs";

let browser;
let tab;
let ws;
let door;
const shot = shot_taker("PALETTE_SHOTS");

before(async () => {
  // A workspace past its first opening and the model chooser.
  ({ browser, ws, door } = await screen_start(null));
  tab = tab_opener(browser);
});

after(() => screen_stop({ browser, door, ws }));

const rows = (page) => page.getByRole("dialog", { name: "Buscar" }).getByRole("option").allInnerTexts();
const names = async (page) =>
  page
    .getByRole("dialog", { name: "Buscar" })
    .getByRole("option")
    .evaluateAll((els) => els.map((el) => el.querySelector("span")?.textContent));
const stored = async (page) => (await invoke(page, "settings_all")).shortcuts ?? null;

async function frame_ready(page) {
  await page.getByRole("button", { name: /Buscar/ }).first().waitFor();
}

describe("the search palette", () => {
  test("lists every module, filters as typed and opens the choice", async () => {
    const t = await tab(door, "/");
    try {
      await frame_ready(t.page);
      await t.page.keyboard.press("Control+K");
      const input = t.page.getByRole("textbox", { name: "Buscar" });
      await input.waitFor();
      const all = await names(t.page);
      assert.equal(all.length, 22);
      assert.equal(all[0], "Início");
      assert.equal(all[21], "Configurações");
      await shot(t.page, "palette-light");

      assert.equal(await input.getAttribute("placeholder"), "Buscar módulos pelo nome ou pelo assunto...");
      await input.fill("fin");
      assert.deepEqual(await names(t.page), ["Briefing", "Finanças", "Bots", "Importar dados"]);
      // A module named so comes before one whose summary mentions the word.
      await input.fill("finan");
      assert.deepEqual(await names(t.page), ["Finanças", "Bots", "Importar dados"]);
      await input.press("Enter");
      await eventually(async () => t.page.url().endsWith("#/financas"));
      assert.match(t.page.url(), /#\/financas$/);
      assert.equal(await t.page.getByRole("dialog", { name: "Buscar" }).count(), 0);

      await t.page.keyboard.press("Control+K");
      await input.fill("negocio");
      await t.page.getByText("Nada encontrado.").waitFor();
      await input.press("ArrowDown");
      await input.press("Enter");
      assert.match(t.page.url(), /#\/financas$/);
      await input.fill("horas ");
      assert.ok((await names(t.page)).includes("Horas"));
      await input.press("Control+K");
      assert.equal(await t.page.getByRole("dialog", { name: "Buscar" }).count(), 0);
      // Held down, the key repeats the action: open, closed, open.
      await t.page.keyboard.down("Control");
      for (let i = 0; i < 3; i++) await t.page.keyboard.down("k");
      await t.page.keyboard.up("k");
      await t.page.keyboard.up("Control");
      assert.equal(await t.page.getByRole("dialog", { name: "Buscar" }).count(), 1);
      await input.press("Escape");
      assert.equal(await t.page.getByRole("dialog", { name: "Buscar" }).count(), 0);
      assert.deepEqual(t.errors, []);
    } finally {
      await t.close();
    }
  });

  test("a renamed module is found by both names; arrows stop at the ends", async () => {
    call(ws, "setting_set", { key: "ui.menu", value: { sections: [], hidden: [], names: { "/horas": "Tempo" } } });
    const t = await tab(door, "/");
    try {
      await frame_ready(t.page);
      await t.page.keyboard.press("Control+K");
      const input = t.page.getByRole("textbox", { name: "Buscar" });
      await input.fill("tempo");
      // The frame may draw before the stored menu, and its new names, arrive.
      await eventually(async () => (await names(t.page)).join() === "Tempo", 15_000, "the renamed module listed");
      await input.fill("horas");
      assert.ok((await names(t.page)).includes("Tempo"));
      await input.fill("negócio");
      assert.deepEqual(await names(t.page), ["Painel do negócio", "Modelos de negócio"]);
      await input.press("ArrowUp");
      await input.press("ArrowDown");
      await input.press("ArrowDown");
      await input.press("Enter");
      await eventually(async () => t.page.url().endsWith("#/modelos"));
      assert.match(t.page.url(), /#\/modelos$/);
      await t.page.keyboard.press("Control+K");
      await input.waitFor();
      await shot(t.page, "palette-rows");
      await t.page.mouse.click(30, 880);
      assert.equal(await t.page.getByRole("dialog", { name: "Buscar" }).count(), 0);
    } finally {
      await t.close();
      call(ws, "setting_set", { key: "ui.menu", value: {} });
    }
  });
});

describe("the keyboard-shortcuts page", () => {
  const row = (page, id) => page.locator(`li[data-action="${id}"]`);

  test("capture, refusals, storing and restoring", async () => {
    const t = await tab(door, "/atalhos");
    try {
      const page = t.page;
      await page.getByRole("heading", { name: "Atalhos de teclado" }).waitFor();
      assert.equal(await page.getByText("Restaurar todos").count(), 0);
      assert.equal(await page.getByText(/personalizado/).count(), 0);

      await row(page, "palette").getByRole("button", { name: "Mudar" }).click();
      await page.getByText("Pressione a combinação…").waitFor();
      const alert = row(page, "palette").getByRole("alert");
      for (const [keys, text] of [
        ["Control+J", 'Ctrl+J já abre "Quorvelle Chat". Troque aquele antes.'],
        ["Control+C", "Ctrl+C é do sistema ou da edição de texto."],
        ["Shift+A", "Use Ctrl ou Alt junto com uma tecla (ou F1 a F12)."],
      ]) {
        await page.keyboard.press(keys);
        await eventually(async () => (await alert.textContent()) === text);
        assert.equal(await alert.textContent(), text);
      }
      await shot(page, "shortcuts-capturing");
      // While waiting, the palette's own key is taken as the new (default) combination, not run.
      await page.keyboard.press("Control+K");
      await page.getByRole("button", { name: "Mudar" }).nth(9).waitFor();
      assert.equal(await page.getByRole("dialog", { name: "Buscar" }).count(), 0);
      assert.equal(await page.getByText("Pressione a combinação…").count(), 0);
      await row(page, "palette").getByRole("button", { name: "Mudar" }).click();
      await page.keyboard.press("Control+Shift+P");
      await eventually(async () => JSON.stringify(await stored(page)) === '{"palette":"Ctrl+Shift+P"}');
      assert.deepEqual(await stored(page), { palette: "Ctrl+Shift+P" });
      await page.getByText("1 personalizado").waitFor();

      await row(page, "palette").getByRole("button", { name: "Mudar" }).click();
      await page.keyboard.press("Control+K");
      await eventually(async () => JSON.stringify(await stored(page)) === "{}");
      assert.deepEqual(await stored(page), {});

      await row(page, "lock").getByRole("button", { name: "Mudar" }).click();
      await page.keyboard.press("F7");
      await eventually(async () => (await stored(page))?.lock === "F7");
      assert.deepEqual(await stored(page), { lock: "F7" });
      await row(page, "lock").getByRole("button", { name: "Voltar Travar agora para Ctrl+L" }).click();
      await eventually(async () => JSON.stringify(await stored(page)) === "{}");
      assert.deepEqual(await stored(page), {});
      assert.deepEqual(t.errors, []);
    } finally {
      await t.close();
    }
  });

  test("a restored action may share a key: the first in table order runs", async () => {
    const t = await tab(door, "/atalhos");
    try {
      const page = t.page;
      await page.getByRole("heading", { name: "Atalhos de teclado" }).waitFor();
      await row(page, "chat").getByRole("button", { name: "Mudar" }).click();
      await page.keyboard.press("Control+M");
      await eventually(async () => (await stored(page))?.chat === "Ctrl+M");
      await row(page, "palette").getByRole("button", { name: "Mudar" }).click();
      await page.keyboard.press("Control+J");
      await eventually(async () => (await stored(page))?.palette === "Ctrl+J");
      await row(page, "chat").getByRole("button", { name: /^Voltar Quorvelle Chat/ }).click();
      await eventually(async () => JSON.stringify(await stored(page)) === '{"palette":"Ctrl+J"}');
      assert.deepEqual(await stored(page), { palette: "Ctrl+J" });
      await page.getByText("1 personalizado").waitFor();
      await page.keyboard.press("Control+J");
      await page.getByRole("dialog", { name: "Buscar" }).waitFor();
      assert.equal(await page.getByRole("region", { name: "Quorvelle Chat" }).count(), 0);
      await page.keyboard.press("Escape");
      await shot(page, "shortcuts-light");
      await page.getByRole("button", { name: "Restaurar todos" }).click();
      await eventually(async () => JSON.stringify(await stored(page)) === "{}");
      assert.deepEqual(await stored(page), {});
    } finally {
      await t.close();
    }
  });

  test("Ctrl+L with the lock off opens Configurações; the timer key opens Horas", async () => {
    const t = await tab(door, "/");
    try {
      const page = t.page;
      await frame_ready(page);
      await page.keyboard.press("Control+L");
      await eventually(async () => page.url().endsWith("#/configuracoes"));
      assert.match(page.url(), /#\/configuracoes$/);
      assert.equal(await page.getByRole("textbox", { name: /senha/i }).count(), 0);
      await page.evaluate(() => {
        window.__focus = 0;
        window.addEventListener("quorvelle:timer-focus", () => window.__focus++);
      });
      await page.keyboard.press("Control+Shift+H");
      await eventually(async () => (await page.evaluate(() => window.__focus)) === 1);
      // The address changes once the screen's code is in, which can be after the focus request.
      await eventually(async () => page.url().endsWith("#/horas"));
      assert.match(page.url(), /#\/horas$/);
      assert.equal(await page.evaluate(() => window.__focus), 1);
    } finally {
      await t.close();
    }
  });

  test("dark theme screenshots", async () => {
    const t = await tab(door, "/atalhos", "dark");
    try {
      await t.page.getByRole("heading", { name: "Atalhos de teclado" }).waitFor();
      await shot(t.page, "shortcuts-dark");
      await t.page.keyboard.press("Control+K");
      await t.page.getByRole("textbox", { name: "Buscar" }).fill("con");
      await shot(t.page, "palette-dark");
    } finally {
      await t.close();
    }
  });
});
