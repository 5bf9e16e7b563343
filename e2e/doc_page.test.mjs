// The sheet preview in a real browser: the frame shows the document page, scaled to its region,
// and runs no script. The preview is bundled from the page's sources into a page of its own.
import assert from "node:assert/strict";
import path from "node:path";
import { after, before, test } from "node:test";
import { pathToFileURL } from "node:url";
import { browser_start, eventually, root } from "./page.mjs";

let browser;
let bundle;

before(async () => {
  const ui = path.join(root, "ui");
  const { build } = await import(pathToFileURL(path.join(ui, "node_modules/vite/dist/node/index.js")).href);
  const out = await build({
    root: ui,
    configFile: false,
    logLevel: "error",
    define: { "process.env.NODE_ENV": JSON.stringify("production") },
    build: {
      write: false,
      minify: false,
      lib: { entry: path.join(ui, "src/testing/sheet_preview_harness.tsx"), formats: ["iife"], name: "harness" },
    },
  });
  const outputs = (Array.isArray(out) ? out : [out]).flatMap((o) => o.output);
  bundle = outputs.find((o) => o.type === "chunk").code;
  browser = await browser_start();
});

after(async () => {
  await browser?.close();
});

test("the preview frame shows the page scaled to its region and runs no script", async () => {
  const context = await browser.newContext({ viewport: { width: 1440, height: 900 } });
  try {
    const page = await context.newPage();
    const errors = [];
    page.on("pageerror", (e) => errors.push(String(e)));
    await page.setContent(`<!doctype html><html><body><div id="root"></div><script>${bundle.replace(/<\/script/gi, "<\\/script")}</script></body></html>`);

    const frame = page.locator("#doc iframe[title='Prévia da folha']");
    await frame.waitFor();
    assert.equal(await frame.getAttribute("sandbox"), "");
    const sheet = page.frameLocator("#doc iframe");
    await eventually(async () => (await sheet.locator("h1").count()) === 1);
    assert.equal(await sheet.locator("h1").textContent(), "Proposta comercial · Site novo");
    assert.match(await sheet.locator("body").innerText(), /Olá, Marina\./);
    assert.match(await sheet.locator(".to").innerText(), /Padaria <script>/);

    // 600 px of region for a 794 px sheet.
    await eventually(async () => (await frame.evaluate((f) => f.style.transform)) !== "scale(0.5)");
    const scale = Number(/scale\(([\d.]+)\)/.exec(await frame.evaluate((f) => f.style.transform))[1]);
    assert.ok(Math.abs(scale - 600 / 794) < 0.01, `scale ${scale}`);
    const box = await frame.boundingBox();
    assert.ok(Math.abs(box.width - 600) < 2, `width ${box.width}`);

    // Resizing the region measures it again.
    await page.evaluate(() => {
      document.getElementById("doc").style.width = "397px";
    });
    await eventually(async () => (await frame.evaluate((f) => f.style.transform)) === "scale(0.5)");
    assert.equal(await frame.evaluate((f) => f.style.transform), "scale(0.5)");

    const scripted = page.frameLocator("#scripted iframe");
    await eventually(async () => (await scripted.locator("#p").count()) === 1);
    await page.waitForTimeout(300);
    assert.equal(await scripted.locator("#p").textContent(), "antes");
    assert.equal(await page.evaluate(() => window.__ran ?? null), null);
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});
