// Browser tests of the page against the real back end: `quorvelle serve` on a data folder and a
// keyring of the test's own, driven through Debian's headless Chromium.
//
//   node --test e2e/page.test.mjs     (the executable must embed the built page: npm run build in ui/)
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { browser_start, call, door_start, eventually, invoke_log, whats_new_settled, workspace_new, workspace_past_first_run } from "./page.mjs";

let browser;

before(async () => {
  browser = await browser_start();
});

after(async () => {
  await browser?.close();
});

/** A new tab on the door; `log` records every command it sends. */
async function tab(door, route = "/") {
  const context = await browser.newContext();
  const page = await context.newPage();
  const errors = [];
  page.on("pageerror", (e) => errors.push(String(e)));
  await whats_new_settled(page);
  const log = invoke_log(page);
  await page.goto(door.at(route));
  return { page, log, errors, close: () => context.close() };
}

describe("the page of a workspace already set up", () => {
  let ws;
  let door;

  before(async () => {
    ws = workspace_new();
    // A workspace past its first run: the first opening and the model chooser stay away.
    workspace_past_first_run(ws);
    door = await door_start(ws);
  });

  after(async () => {
    await door?.stop();
    ws?.remove();
  });

  test("the door serves the built page, not the stand-in", async () => {
    const res = await fetch(`http://127.0.0.1:${door.port}/`, { headers: { "X-Quorvelle-Token": door.token } });
    const html = await res.text();
    assert.match(html, /<html lang="pt-BR">/);
    assert.match(
      html,
      /<script type="module" crossorigin src="\/assets\/index-[\w-]{8}\.js"><\/script>/,
      "the executable embeds another page: run `npm run build` in ui/ before building it",
    );
    assert.match(html, /<link rel="stylesheet" crossorigin href="\/assets\/index-[\w-]{8}\.css">/);
    assert.equal((html.match(/id="root"/g) || []).length, 1);
  });

  test("#/chat shows the generic module page", async () => {
    const t = await tab(door, "/chat");
    try {
      await t.page.getByText("Módulo em construção").waitFor();
      await t.page.evaluate(() => document.fonts.ready);
      // Every font the tab fetched, also those the page asks for before any script runs.
      const fonts = await t.page.evaluate(() =>
        performance
          .getEntriesByType("resource")
          .map((e) => new URL(e.name).pathname)
          .filter((p) => p.endsWith(".woff2")),
      );
      assert.equal(await t.page.locator("h1").first().textContent(), "Chat");
      assert.ok(await t.page.getByText("Fase 3", { exact: true }).isVisible());
      assert.ok(
        await t.page.getByText("Esta área entra na fase 3 do plano de implementação. A navegação e o layout já estão no lugar.").isVisible(),
      );
      const art = await t.page.locator("header img").first().getAttribute("src");
      assert.match(art, /^\/assets\/2-[\w-]{8}\.png$/);
      assert.ok(await t.page.getByRole("navigation", { name: "Módulos" }).isVisible());
      // Portuguese text needs only the latin subset of each family it shows.
      assert.ok(fonts.length > 0, "no font was loaded");
      for (const f of fonts) assert.match(f, /^\/assets\/[a-z-]+-latin-wght-normal-[\w-]{8}\.woff2$/);
      assert.deepEqual(t.errors, []);
    } finally {
      await t.close();
    }
  });

  test("a route no route knows shows the not-found page inside the frame", async () => {
    const t = await tab(door, "/nao-existe");
    try {
      await t.page.getByText("Página não encontrada").waitFor();
      assert.ok(await t.page.getByRole("navigation", { name: "Módulos" }).isVisible());
      assert.equal(await t.page.getByText("404 Not Found").count(), 0);
      assert.equal(await t.page.getByText("Módulo em construção").count(), 0);
    } finally {
      await t.close();
    }
  });

  test("the theme toggle sets data-theme=dark and survives a reload", async () => {
    const t = await tab(door, "/");
    try {
      const html = t.page.locator("html");
      await t.page.getByRole("button", { name: "Usar tema escuro" }).click();
      assert.equal(await html.getAttribute("data-theme"), "dark");
      assert.equal(await t.page.evaluate(() => localStorage.getItem("quorvelle.theme")), "dark");
      const logo = await t.page.locator('a[aria-label="Quorvelle, início"] img').getAttribute("src");
      assert.match(logo, /^\/assets\/quorvelle-dark-[\w-]{8}\.png$/);

      await t.page.reload();
      await t.page.getByRole("button", { name: "Usar tema claro" }).waitFor();
      assert.equal(await html.getAttribute("data-theme"), "dark");

      await t.page.getByRole("button", { name: "Usar tema claro" }).click();
      assert.equal(await html.getAttribute("data-theme"), "light");
      await t.page.reload();
      await t.page.getByRole("button", { name: "Usar tema escuro" }).waitFor();
      assert.equal(await html.getAttribute("data-theme"), "light");
    } finally {
      await t.close();
    }
  });
});

describe("the first unlock of a new workspace", () => {
  let ws;
  let door;

  before(async () => {
    ws = workspace_new();
    door = await door_start(ws);
  });

  after(async () => {
    await door?.stop();
    ws?.remove();
  });

  test("calls workspace_seed once, then orgs_list and settings_all", async () => {
    const t = await tab(door, "/");
    try {
      await t.page.waitForFunction(() => document.querySelector("h1") !== null);
      // The store's two loads follow the seed; a little more time would show a second seed.
      const loaded = () => ["orgs_list", "settings_all"].every((c) => t.log.some((e) => e.cmd === c));
      await eventually(loaded, 15_000, "orgs_list and settings_all sent");
      await t.page.waitForTimeout(500);
      const names = t.log.map((e) => e.cmd);
      assert.equal(names[0], "sec_status", names.join(", "));
      assert.equal(names.filter((n) => n === "workspace_seed").length, 1, names.join(", "));
      const seed = t.log.find((e) => e.cmd === "workspace_seed");
      const loads = t.log.filter((e) => e.cmd === "orgs_list" || e.cmd === "settings_all");
      assert.deepEqual(loads.map((e) => e.cmd).sort(), ["orgs_list", "settings_all"]);
      await eventually(() => [seed, ...loads].every((e) => e.ended !== null), 5_000, "the answers read whole");
      for (const l of loads) assert.ok(l.began >= seed.ended, "loaded only after the seed answered");
      // The seed reached the real database, and a new workspace shows the first opening.
      const settings = await t.page.evaluate(() => window.__QUORVELLE__.invoke("settings_all", {}));
      assert.equal(settings["seed.done"], true);
      await t.page.getByText("Primeira abertura").waitFor();
    } finally {
      await t.close();
    }
  });
});
