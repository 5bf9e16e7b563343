// Browser tests of what the page does with its own errors: a screen that fails to draw (made to
// fail through the test-mode fault) shows "Algo deu errado nesta tela" in its place with a new
// attempt and the way home, and every error — that one, an uncaught error, an unhandled
// rejection — reaches the back end's log file in the data folder's logs/.
//
// With ERROS_SHOTS=<folder> it also writes screenshots (1440×900 and 1024×700, both themes).
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { eventually, screen_start, screen_stop, shot_taker } from "./page.mjs";

const shot = shot_taker("ERROS_SHOTS");
const FAULT = "quorvelle.teste.falha";

const log_text = (ws, folder) => {
  try {
    return fs.readFileSync(path.join(ws.data, folder, "logs", "quorvelle.log"), "utf8");
  } catch {
    return "";
  }
};

const go = (page, route) => page.evaluate((r) => (window.location.hash = "#" + r), route);
const fault_set = (page, route) => page.evaluate(([k, r]) => sessionStorage.setItem(k, r), [FAULT, route]);
const fault_clear = (page) => page.evaluate((k) => sessionStorage.removeItem(k), FAULT);

describe("in test mode", () => {
  let s;
  before(async () => {
    s = await screen_start("/", { testMode: true });
  });
  after(async () => {
    await screen_stop(s);
  });
  const log = () => log_text(s.ws, "dev.quorvelle.app.teste");
  const failed = () => s.t.page.getByRole("heading", { name: "Algo deu errado nesta tela" });
  const finances = () => s.t.page.getByRole("heading", { name: /^Finanças · / });

  test("a screen that fails to draw says so in its place, logs the error with its stack, and comes back", async () => {
    const { page } = s.t;
    await fault_set(page, "/financas");
    await go(page, "/financas");
    await failed().waitFor();
    // The frame stays: the sidebar still leads elsewhere.
    assert.ok(await page.getByRole("navigation", { name: "Módulos" }).isVisible());
    assert.equal(await finances().count(), 0);
    await eventually(() => log().includes("erro na página em /financas: Error: falha de teste em /financas"));
    const record = log().slice(log().indexOf("erro na página em /financas"));
    assert.match(record, /\n {2}Error: falha de teste em \/financas\n {2,}at .*\/assets\//, record);

    await shot(page, "erros-tela-clara-1440");
    for (const theme of ["dark", "light"]) {
      await page.evaluate((t) => document.documentElement.setAttribute("data-theme", t), theme);
      await page.setViewportSize({ width: 1024, height: 700 });
      await shot(page, `erros-tela-${theme}-1024`);
    }
    await page.setViewportSize({ width: 1440, height: 900 });

    // Still failing: another attempt fails again, and is logged again.
    const before_retry = log().split("falha de teste em /financas\n").length;
    await page.getByRole("button", { name: "Tentar de novo" }).click();
    await failed().waitFor();
    await eventually(() => log().split("falha de teste em /financas\n").length > before_retry);

    // With the fault gone the same button draws the screen, from the keyboard too.
    await fault_clear(page);
    await page.getByRole("button", { name: "Tentar de novo" }).focus();
    await page.keyboard.press("Enter");
    await finances().waitFor();
    assert.equal(await failed().count(), 0);
  });

  test("“Voltar ao Início” leaves the failed screen for Início, and the screen draws again on the next visit", async () => {
    const { page } = s.t;
    await go(page, "/");
    await page.getByRole("heading", { name: "O que vamos resolver hoje?" }).waitFor();
    await fault_set(page, "/financas");
    await go(page, "/financas");
    await failed().waitFor();
    await page.getByRole("button", { name: "Voltar ao Início" }).click();
    await page.getByRole("heading", { name: "O que vamos resolver hoje?" }).waitFor();
    assert.equal(await failed().count(), 0);
    await fault_clear(page);
    await go(page, "/financas");
    await finances().waitFor();
  });

  test("an error nobody caught and a rejection nobody handled reach the log", async () => {
    const { page } = s.t;
    await page.evaluate(() => {
      setTimeout(() => {
        throw new Error("erro solto de teste");
      }, 0);
      void Promise.reject(new Error("rejeição solta de teste"));
    });
    await eventually(() => log().includes(": Error: erro solto de teste"), 15_000, "the uncaught error in the log");
    await eventually(() => log().includes(": Error: rejeição solta de teste"), 15_000, "the rejection in the log");
  });
});

describe("outside test mode", () => {
  let s;
  before(async () => {
    s = await screen_start("/");
  });
  after(async () => {
    await screen_stop(s);
  });

  test("the test-mode fault does nothing", async () => {
    const { page } = s.t;
    await fault_set(page, "/financas");
    await go(page, "/financas");
    await page.getByRole("heading", { name: /^Finanças · / }).waitFor();
    assert.equal(await page.getByRole("heading", { name: "Algo deu errado nesta tela" }).count(), 0);
    assert.ok(!log_text(s.ws, "dev.quorvelle.app").includes("falha de teste"));
  });
});
