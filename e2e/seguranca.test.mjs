// Browser tests of the app lock against the real back end: the set-up wizard on the settings card
// (password, authenticator code, recovery codes), locking with Ctrl+L, the lock screen's password
// and code steps, and turning the lock off again.
//
//   node --test e2e/seguranca.test.mjs     (the executable must embed the built page)
//
// With SECURITY_SHOTS=<folder> it also writes screenshots (1440×900, both themes).
import assert from "node:assert/strict";
import crypto from "node:crypto";
import { after, before, describe, test } from "node:test";
import { browser_start, door_start, eventually, invoke, shot_taker, tab_opener, workspace_new, workspace_past_first_run } from "./page.mjs";

const PASSWORD = "cavalo bateria grampo";
const shot = shot_taker("SECURITY_SHOTS");

/** The authenticator code of a base-32 secret for the current 30-second step (RFC 6238, SHA-1). */
function totp(secret, at_ms = Date.now()) {
  const alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
  let bits = 0;
  let value = 0;
  const bytes = [];
  for (const ch of secret.replace(/[\s=]/g, "").toUpperCase()) {
    value = (value << 5) | alphabet.indexOf(ch);
    bits += 5;
    if (bits >= 8) {
      bytes.push((value >>> (bits - 8)) & 0xff);
      bits -= 8;
    }
  }
  const counter = Buffer.alloc(8);
  counter.writeBigUInt64BE(BigInt(Math.floor(at_ms / 30_000)));
  const mac = crypto.createHmac("sha1", Buffer.from(bytes)).update(counter).digest();
  const o = mac[mac.length - 1] & 0xf;
  const n = ((mac[o] & 0x7f) << 24) | (mac[o + 1] << 16) | (mac[o + 2] << 8) | mac[o + 3];
  return String(n % 1_000_000).padStart(6, "0");
}

/** A code far from the current step's, so it never matches by chance. */
const wrong_code = (code) => code.slice(0, 5) + String((Number(code[5]) + 5) % 10);

let browser;
let open_tab;

before(async () => {
  browser = await browser_start();
  open_tab = tab_opener(browser);
});

after(async () => {
  await browser?.close();
});

const card = (page) => page.getByRole("region", { name: "Segurança", exact: true });

describe("the app lock, end to end", () => {
  let ws;
  let door;
  let t;

  before(async () => {
    ws = workspace_new();
    workspace_past_first_run(ws, "freela");
    door = await door_start(ws);
    t = await open_tab(door, "/configuracoes");
    await t.page.context().grantPermissions(["clipboard-read", "clipboard-write"], { origin: new URL(door.url).origin });
    await t.page.getByRole("heading", { level: 1, name: "Configurações" }).waitFor();
  });

  after(async () => {
    await t?.close();
    await door?.stop();
    ws?.remove();
  });

  test("the wizard turns the lock on with the password, the authenticator and the 4th code", async () => {
    const { page } = t;
    const c = card(page);
    await c.getByText("desligada", { exact: true }).waitFor();
    await c.getByRole("button", { name: "Ligar a segurança" }).click();
    await c.getByText("LIGAR A SEGURANÇA · PASSO 1 DE 3").waitFor();

    await c.getByLabel("Senha", { exact: true }).fill(PASSWORD);
    await c.getByLabel("Repita a senha").fill(PASSWORD + "x");
    await c.getByRole("button", { name: "Continuar" }).click();
    assert.equal(await c.getByRole("alert").textContent(), "As duas senhas estão diferentes");

    await c.getByLabel("Repita a senha").fill(PASSWORD);
    await c.getByRole("button", { name: "Continuar" }).click();
    await c.getByText("Um segundo jeito de provar que é você").waitFor();
    await c.getByRole("img", { name: "QR code para o app autenticador" }).waitFor();
    await c.getByText("Não está disponível neste sistema.").waitFor();
    for (const theme of ["light", "dark"]) {
      await page.evaluate((th) => document.documentElement.setAttribute("data-theme", th), theme);
      await c.scrollIntoViewIfNeeded();
      await shot(page, `wizard-step2-${theme}`);
    }
    await page.evaluate(() => document.documentElement.setAttribute("data-theme", "light"));

    const secret = (await c.getByTestId("totp-secret").textContent()).replace(/\s+/g, "");
    const field = c.getByLabel("Digite o código que apareceu no app");
    await field.fill(wrong_code(totp(secret)));
    await c.getByText("Código errado: confira se o relógio do celular está certo e digite o código que está na tela agora").waitFor();
    await field.fill(totp(secret));
    await c.getByText("Código certo. O app está ligado ao Quorvelle.").waitFor();
    assert.equal(await field.isDisabled(), true);

    await c.getByRole("button", { name: "Continuar" }).click();
    await c.getByText("Guarde os códigos de recuperação").waitFor();
    const codes = await c.getByRole("list", { name: "Códigos de recuperação" }).getByRole("listitem").allTextContents();
    assert.equal(codes.length, 10);
    for (const code of codes) assert.match(code, /^[A-Z0-9]{4}-[A-Z0-9]{4}$/);

    await c.getByRole("button", { name: "Copiar os 10 códigos" }).click();
    await c.getByRole("button", { name: "Copiados" }).waitFor();
    const copied = await page.evaluate(() => navigator.clipboard.readText());
    const want = ["Quorvelle · códigos de recuperação (cada um vale uma vez)", "", ...codes.map((x, i) => `${String(i + 1).padStart(2, " ")}. ${x}`)].join("\n") + "\n";
    assert.equal(copied, want);
    await shot(page, "wizard-step3-light");

    const finish = c.getByRole("button", { name: "Guardei · ligar a segurança" });
    assert.equal(await finish.isDisabled(), true);
    await c.getByLabel("Para conferir, digite o 4º código").fill(codes[3].toLowerCase());
    await finish.click();
    await c.getByText("ligada", { exact: true }).waitFor();
    await c.getByText("Senha + app autenticador ao abrir e depois de 15 min parado. Enquanto travado, nada do app responde, só a tela de trava.").waitFor();
    for (const theme of ["light", "dark"]) {
      await page.evaluate((th) => document.documentElement.setAttribute("data-theme", th), theme);
      await c.scrollIntoViewIfNeeded();
      await shot(page, `card-on-${theme}`);
    }
    await page.evaluate(() => document.documentElement.setAttribute("data-theme", "light"));
    // Remember the secret for the unlock.
    t.secret = secret;
  });

  test("Ctrl+L locks; a wrong password is refused; the password and the code unlock", async () => {
    const { page } = t;
    assert.ok(t.secret, "the wizard ran");
    await page.locator("body").click({ position: { x: 5, y: 400 } });
    await page.keyboard.press("Control+l");
    await page.getByRole("heading", { name: "Digite a sua senha" }).waitFor();
    await page.getByText("Passo 1 de 2").waitFor();
    assert.equal(await page.getByRole("button", { name: "Continuar" }).isVisible(), true);
    assert.equal(await page.getByRole("heading", { level: 1, name: "Configurações" }).count(), 0);
    await shot(page, "lock-password-light");
    // The illustration follows the page's theme: a second tab opened dark shows the same lock.
    const dark = await open_tab(door, "/configuracoes", "dark");
    await dark.page.getByRole("heading", { name: "Digite a sua senha" }).waitFor();
    await shot(dark.page, "lock-password-dark");
    await dark.close();

    await page.getByLabel("Senha", { exact: true }).fill("não é essa");
    await page.getByRole("button", { name: "Continuar" }).click();
    await page.getByRole("alert").filter({ hasText: "Senha não confere." }).waitFor();

    await page.getByLabel("Senha", { exact: true }).fill(PASSWORD);
    await page.getByRole("button", { name: "Continuar" }).click();
    await page.getByRole("heading", { name: "Código do autenticador" }).waitFor();
    await page.getByText(/troca em \d+ s/).waitFor();
    await page.getByRole("button", { name: "Usar um código de recuperação" }).waitFor();
    await shot(page, "lock-code-light");

    const input = page.getByLabel("Código de 6 dígitos");
    await input.pressSequentially("1a");
    assert.equal(await input.inputValue(), "1");
    await input.fill("");
    // Near the end of a step the code could turn while typing: wait for the next one.
    await eventually(async () => 30 - (Math.floor(Date.now() / 1000) % 30) > 5, 10_000);
    await input.pressSequentially(totp(t.secret));
    await page.getByRole("heading", { level: 1, name: "Configurações" }).waitFor();
    await card(page).getByText("ligada", { exact: true }).waitFor();
  });

  test("Desligar with the password turns the lock off; the log keeps the wrong attempt", async () => {
    const { page } = t;
    const c = card(page);
    await c.getByRole("button", { name: "Desligar", exact: true }).click();
    const form = c.getByRole("form", { name: "Desligar a segurança" });
    await form.getByLabel("Senha atual").fill(PASSWORD);
    await form.getByRole("button", { name: "Desligar", exact: true }).click();
    await c.getByText("desligada", { exact: true }).waitFor();
    await c.getByRole("button", { name: "Ligar a segurança" }).waitFor();
    await c.getByText(/^Trave o Quorvelle com senha/).waitFor();
    await c.getByText("Acessos recentes").waitFor();
    const wrong = c.getByRole("row").filter({ hasText: "Tentativa errada" });
    assert.ok((await wrong.count()) >= 1);
    const colour = await wrong.first().evaluate((el) => getComputedStyle(el).color);
    assert.equal(colour, "rgb(154, 59, 18)");
    for (const theme of ["light", "dark"]) {
      await page.evaluate((th) => document.documentElement.setAttribute("data-theme", th), theme);
      await c.scrollIntoViewIfNeeded();
      await shot(page, `card-off-${theme}`);
    }
    assert.deepEqual(t.errors, []);
  });
});

describe("the idle lock, on a moved clock", () => {
  let ws;
  let door;
  let context;
  let page;

  before(async () => {
    ws = workspace_new();
    workspace_past_first_run(ws, "freela");
    door = await door_start(ws);
    context = await browser.newContext({ viewport: { width: 1440, height: 900 } });
    page = await context.newPage();
    await page.clock.install();
    await page.goto(door.at("/configuracoes"));
    await page.getByRole("heading", { level: 1, name: "Configurações" }).waitFor();
    await invoke(page, "sec_setup_password", { password: PASSWORD });
    await invoke(page, "sec_setup_finish", { confirm: "", idleMin: 5 });
    await page.reload();
    await card(page).getByText("ligada", { exact: true }).waitFor();
    await card(page).getByText(/depois de 5 min parado/).waitFor();
  });

  after(async () => {
    await context?.close();
    await door?.stop();
    ws?.remove();
  });

  const locked = () => page.getByRole("heading", { name: "Digite a sua senha" }).isVisible();

  test("locks 5 to 5¼ minutes after the last input; a mouse move at 4:59 starts the count again", async () => {
    await page.mouse.move(700, 500);
    await page.clock.runFor(4 * 60_000 + 59_000);
    assert.equal(await locked(), false);
    await page.mouse.move(720, 520);
    await page.clock.runFor(4 * 60_000 + 59_000);
    assert.equal(await locked(), false);
    await page.clock.runFor(16_000);
    await page.getByRole("heading", { name: "Digite a sua senha" }).waitFor();
    await page.getByText("Quorvelle travado").waitFor();
  });

  test("after the unlock, Só ao abrir stops the idle lock", async () => {
    await page.getByLabel("Senha", { exact: true }).fill(PASSWORD);
    await page.getByRole("button", { name: "Destravar" }).click();
    const c = card(page);
    await c.getByText("ligada", { exact: true }).waitFor();
    await c.getByRole("radio", { name: "Só ao abrir" }).click();
    await eventually(async () => (await c.getByRole("radio", { name: "Só ao abrir" }).getAttribute("aria-checked")) === "true");
    await c.getByText("Senha ao abrir. Enquanto travado, nada do app responde, só a tela de trava.").waitFor();
    await page.clock.runFor(20 * 60_000);
    assert.equal(await locked(), false);
  });
});
