// Browser tests of the keyboard in every kind of modal: the kit's dialog, the palette, the
// release notes and the chat side panel. A modal takes the focus, keeps Tab inside, leaves the
// page behind out of reach, closes on Escape and gives the focus back to what opened it.
//
//   node --test e2e/dialogs.test.mjs     (the executable must embed the built page)
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { browser_start, door_start, screen_checks, tab_opener, workspace_new, workspace_past_first_run } from "./page.mjs";

let browser;
let ws;
let door;
let t;

before(async () => {
  browser = await browser_start();
  ws = workspace_new();
  workspace_past_first_run(ws);
  door = await door_start(ws);
});

after(async () => {
  await t?.close();
  await door?.stop();
  await browser?.close();
  ws?.remove();
});

const page = () => t.page;
const { until } = screen_checks("DIALOGS_SHOTS", page);
// The accessible name of the modal that holds the focus, or null when the focus is outside any.
const focus_in = () => page().evaluate(() => document.activeElement?.closest("dialog")?.getAttribute("aria-label") ?? null);
const focused_name = () => page().evaluate(() => document.activeElement?.getAttribute("aria-label") || document.activeElement?.textContent?.trim() || "");

/** Tab and Shift+Tab, `n` presses each way: the focus never leaves the modal named `name`. */
async function tab_stays(name, n) {
  for (const key of ["Tab", "Shift+Tab"])
    for (let i = 0; i < n; i++) {
      await page().keyboard.press(key);
      assert.equal(await focus_in(), name, `${key} ${i + 1} left the dialog`);
    }
}

describe("modals hold the keyboard", () => {
  test("the release notes take the focus, keep Tab, hold off Ctrl+K and close on Escape", async () => {
    t = await tab_opener(browser, { whatsNew: true })(door, "/");
    const notes = page().getByRole("dialog", { name: "O que há de novo" });
    await until(() => notes.isVisible(), "release notes");
    await until(async () => (await focus_in()) === "O que há de novo", "focus in the notes");
    await tab_stays("O que há de novo", 4);
    await page().keyboard.press("Control+k");
    assert.equal(await page().getByRole("dialog", { name: "Buscar" }).count(), 0, "the palette opened over the notes");
    await page().keyboard.press("Escape");
    await until(async () => (await notes.count()) === 0, "notes closed by Escape");
    await t.close();
    t = null;
  });

  test("the kit's dialog: first field, Tab wraps both ways, the page behind is out of reach, Escape gives the focus back", async () => {
    t = await tab_opener(browser)(door, "/crm");
    const opener = page().getByRole("button", { name: "Oportunidade", exact: true });
    await until(() => opener.isVisible(), "CRM");
    await opener.focus();
    await page().keyboard.press("Enter");
    const d = page().getByRole("dialog", { name: "Nova oportunidade" });
    await until(() => d.isVisible(), "new-deal dialog");
    await until(async () => (await focused_name()) === "" && (await page().evaluate(() => document.activeElement?.closest("label")?.textContent ?? "")).startsWith("Empresa ou cliente"), "focus on the first field");
    await tab_stays("Nova oportunidade", 14);
    // The X is the first control and Criar the last: Shift+Tab from one reaches the other.
    await d.getByRole("button", { name: "Fechar" }).focus();
    await page().keyboard.press("Shift+Tab");
    assert.equal(await focused_name(), "Criar");
    await page().keyboard.press("Tab");
    assert.equal(await focused_name(), "Fechar");
    await page().keyboard.press("Control+k");
    assert.equal(await page().getByRole("dialog", { name: "Buscar" }).count(), 0, "the palette opened over the dialog");
    await page().keyboard.press("Escape");
    await until(async () => (await d.count()) === 0, "dialog closed by Escape");
    await until(async () => (await focused_name()) === "Oportunidade", "focus back on the opener");

    // A press on the menu behind lands on the backdrop (which closes this dialog), never on the menu.
    await opener.click();
    await until(() => d.isVisible(), "dialog again");
    const link = page().getByRole("link", { name: "Finanças" }).first();
    const box = await link.boundingBox();
    await page().mouse.click(box.x + box.width / 2, box.y + box.height / 2);
    await until(async () => (await d.count()) === 0, "closed by the backdrop");
    assert.ok(page().url().includes("/crm"), "the menu behind the dialog navigated");
  });

  test("the palette: Ctrl+K opens it with the focus in its field, Tab stays, Escape closes it", async () => {
    await page().keyboard.press("Control+k");
    const palette = page().getByRole("dialog", { name: "Buscar" });
    await until(() => palette.isVisible(), "palette");
    await until(async () => (await focus_in()) === "Buscar", "focus in the palette");
    await tab_stays("Buscar", 3);
    await page().keyboard.press("Escape");
    await until(async () => (await palette.count()) === 0, "palette closed by Escape");
    await until(async () => (await focused_name()) === "Oportunidade", "focus back where it was");
  });

  test("the chat panel closes on Escape from its field and the focus goes back to its button", async () => {
    await page().getByRole("button", { name: "Abrir Quorvelle Chat (Ctrl+J)" }).click();
    const chat = page().getByRole("region", { name: "Quorvelle Chat" });
    await until(() => chat.isVisible(), "chat panel");
    const field = chat.getByRole("textbox").first();
    await field.fill("oi");
    await field.press("Escape");
    await until(async () => (await chat.count()) === 0, "chat closed by Escape");
    await until(async () => (await focused_name()) === "Abrir Quorvelle Chat (Ctrl+J)", "focus on the chat button");
  });
});
