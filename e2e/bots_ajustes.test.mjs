// Browser test of a bot's Ajustes against the real back end: each of the two saves keeps what the
// user changed and did not save in the other part (a permission, a name, a model), by mouse and by
// keyboard alone; restoring the defaults still replaces the typed instructions.
//
//   node --test e2e/bots_ajustes.test.mjs     (the executable must embed the built page)
//
// With BOTS_SHOTS=<folder> it also writes screenshots (1440×900, light and dark).
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { invoke as invoke_in, screen_checks, screen_start, screen_stop } from "./page.mjs";

let s = {};
const page = () => s.t.page;
const invoke = (cmd, args = {}) => invoke_in(page(), cmd, args);
const { until, shots } = screen_checks("BOTS_SHOTS", page);
// The panel is named after the bot, so it follows a saved name too.
const panel = () => page().getByRole("complementary", { name: /^Bot Finanças/ });
const models = () => panel().getByRole("region", { name: "Modelos" });
const crm_switch = () => panel().getByRole("switch", { name: "Ler o CRM" });
const model_1 = () => panel().getByRole("textbox", { name: "Modelo 1", exact: true });
const salvar = () => panel().getByRole("button", { name: "Salvar", exact: true });
const salvar_modelos = () => panel().getByRole("button", { name: "Salvar modelos" });
const finance = async () => (await invoke("bots_list")).find((b) => b.key === "fin");
const saved_mark = (loc) => loc.getByText("Salvo", { exact: true });

before(async () => {
  s = await screen_start("/bots");
});

after(() => screen_stop(s));

describe("a bot's settings with two saves", () => {
  test("Salvar modelos keeps a permission switched on and not saved", async () => {
    await until(async () => (await panel().count()) === 1, "the finance bot");
    await panel().getByRole("tab", { name: "Ajustes" }).click();
    await until(async () => (await crm_switch().count()) === 1, "the settings");
    assert.equal(await crm_switch().getAttribute("aria-checked"), "false");
    await crm_switch().click();
    await until(async () => (await crm_switch().getAttribute("aria-checked")) === "true", "switched on");
    // Stored trimmed: the field shows the stored text once the reload after the save is in.
    await model_1().fill("Oi! Fechei o mês com folga, quer ver?   ");
    await salvar_modelos().click();
    await until(async () => (await model_1().inputValue()) === "Oi! Fechei o mês com folga, quer ver?", "the reload after the models' save");
    assert.equal(await saved_mark(models()).count(), 1);
    assert.equal(await crm_switch().getAttribute("aria-checked"), "true");
    assert.equal(await salvar().isDisabled(), false);
    assert.equal((await finance()).perms.crm, false, "the switch is not saved yet");
    await shots("bots-dois-salvar");

    await salvar().click();
    await until(async () => (await finance()).perms.crm === true, "the switch saved");
    await until(() => salvar().isDisabled(), "nothing left to save");
    assert.equal(await model_1().inputValue(), "Oi! Fechei o mês com folga, quer ver?");
  });

  test("by keyboard alone, Salvar keeps a model typed and not saved, then Salvar modelos keeps the name", async () => {
    await model_1().focus();
    await page().keyboard.press("Control+a");
    await page().keyboard.type("Oi! Segue o resumo do mês.");
    const name = () => panel().getByLabel("Nome", { exact: true });
    await name().focus();
    await page().keyboard.press("End");
    await page().keyboard.type(" da casa");
    await crm_switch().focus();
    await page().keyboard.press("Space");
    await until(async () => (await crm_switch().getAttribute("aria-checked")) === "false", "switched off by keyboard");
    await salvar().focus();
    await page().keyboard.press("Enter");
    // The reload hands over the bot under its new name.
    await until(async () => (await page().getByRole("complementary", { name: "Bot Finanças da casa" }).count()) === 1, "the reload after Salvar");
    assert.equal((await finance()).perms.crm, false);
    assert.equal(await salvar().isDisabled(), true);
    assert.equal(await model_1().inputValue(), "Oi! Segue o resumo do mês.");
    assert.equal(await salvar_modelos().isDisabled(), false);

    await model_1().focus();
    await page().keyboard.press("End");
    await page().keyboard.type("  ");
    await name().focus();
    await page().keyboard.press("End");
    await page().keyboard.type("!");
    await salvar_modelos().focus();
    await page().keyboard.press("Enter");
    await until(async () => (await model_1().inputValue()) === "Oi! Segue o resumo do mês.", "the reload after the models' save by keyboard");
    assert.equal((await finance()).examples[0], "Oi! Segue o resumo do mês.");
    assert.equal(await saved_mark(models()).count(), 1);
    assert.equal(await name().inputValue(), "Finanças da casa!");
    assert.equal(await salvar().isDisabled(), false);
  });

  test("Restaurar o padrão replaces typed instructions and keeps a model typed and not saved", async () => {
    await salvar().click();
    await until(async () => (await page().getByRole("complementary", { name: "Bot Finanças da casa!" }).count()) === 1, "the name saved again");
    const instructions = panel().getByRole("textbox", { name: "INSTRUÇÕES" });
    await instructions.fill("Só números, sem conversa.");
    await model_1().fill("Oi! Outro modelo.");
    await panel().getByRole("button", { name: "Restaurar o padrão" }).click();
    await until(async () => (await finance()).name === "Finanças", "the defaults stored");
    await until(async () => (await panel().getByLabel("Nome", { exact: true }).inputValue()) === "Finanças", "the default name shown");
    assert.notEqual(await instructions.inputValue(), "Só números, sem conversa.");
    assert.equal(await instructions.inputValue(), (await finance()).instructions);
    assert.equal(await model_1().inputValue(), "Oi! Outro modelo.");
  });
});
