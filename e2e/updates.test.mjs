// Browser tests of updating against the real back end and a fake update service on 127.0.0.1
// whose releases are signed with a throwaway minisign key: the card's check, the banner's offer,
// "Ao fechar o app" with a good and with a bad signature, the build without a key, and the
// release-notes dialog after an update (outside test mode).
//
//   node --test e2e/updates.test.mjs     (the executable must embed the built page)
//
// With UPDATES_SHOTS=<folder> it also writes screenshots (1440×900, light and dark).
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { update_service_start } from "./fake_update.mjs";
import { browser_start, call, door_start, held_within, invoke, shot_taker, tab_opener, workspace_new, workspace_past_first_run } from "./page.mjs";

// The delay of the banner's check on opening (ui/src/updates/updates.ts).
const AUTO_CHECK_DELAY_MS = 8_000;
const SIGNATURE = "a assinatura da atualização não confere: o arquivo baixado não é o original. Nada foi instalado.";
const NO_KEY = "o atualizador não tem chave pública minisign configurada";

let browser;
before(async () => {
  browser = await browser_start();
});
after(async () => {
  await browser?.close();
});

const shot = shot_taker("UPDATES_SHOTS");
async function shots(page, name) {
  for (const theme of ["light", "dark"]) {
    await page.evaluate((th) => document.documentElement.setAttribute("data-theme", th), theme);
    await shot(page, `${name}-${theme}`);
  }
  await page.evaluate(() => document.documentElement.setAttribute("data-theme", "light"));
}
async function until(page, check, what) {
  const ok = await held_within(check, 15_000);
  if (!ok && process.env.UPDATES_SHOTS) await page.screenshot({ path: `${process.env.UPDATES_SHOTS}/failed-${what.replaceAll(" ", "-")}.png` });
  assert.ok(ok, `never happened: ${what}`);
}

describe("updates through a fake update service", () => {
  let ws;
  let door;
  let service;
  let t;
  let sent;
  const card = () => t.page.getByRole("region", { name: "Atualizações", exact: true });
  const banner = () => t.page.getByRole("region", { name: "Atualização", exact: true });

  before(async () => {
    service = await update_service_start();
    ws = workspace_new({ testMode: true });
    workspace_past_first_run(ws);
    call(ws, "setting_set", { key: "update.auto", value: false });
    door = await door_start(ws, { env: service.env() });
    t = await tab_opener(browser)(door, "/configuracoes");
    // The page's clock, so that the test can move it past the delay of the check on opening.
    sent = [];
    t.page.on("request", (req) => {
      if (req.method() !== "POST" || !req.url().endsWith("/invoke")) return;
      const body = JSON.parse(req.postData() || "{}");
      const entry = { cmd: body.cmd, args: body.args ?? {}, answered: false };
      sent.push(entry);
      req.response().then(() => (entry.answered = true), () => {});
    });
    await t.page.clock.install();
    await t.page.reload();
    await card().waitFor();
  });
  after(async () => {
    await t?.close();
    await door?.stop();
    await service?.stop();
    ws?.remove();
  });

  test("with update.auto off nothing checks by itself; Procurar agora finds 0.4.0 and brings up the banner", async () => {
    service.release({ version: "0.4.0", todos: ["Painel do negócio com os números do mês", "Atualização com notas"] });
    // The box shows the stored "off" only once the settings are loaded, when the page would start
    // its check's delay; then the page's clock goes past that delay.
    const auto_box = card().getByRole("checkbox", { name: "Procurar atualização ao abrir o app" });
    await until(t.page, async () => (await auto_box.isChecked()) === false, "the settings loaded");
    await t.page.evaluate(() => 0);
    await t.page.clock.runFor(AUTO_CHECK_DELAY_MS + 1_000);
    // A command sent after the moment the check would have run: its request follows any the check sent.
    await invoke(t.page, "app_mode");
    await until(t.page, async () => sent.some((e) => e.cmd === "app_mode" && e.answered), "a later command answered");
    // The card only probes the channel; a check of its own would go without `probe`.
    assert.deepEqual(sent.filter((e) => e.cmd === "update_check" && !e.args.probe), []);
    assert.deepEqual(service.hits, []);
    assert.equal(await banner().count(), 0);
    assert.equal(await card().getByRole("checkbox", { name: "Procurar atualização ao abrir o app" }).isChecked(), false);
    assert.match(await card().innerText(), /Versão instalada: 0\.3\.1/);
    await card().getByRole("button", { name: "Procurar agora" }).click();
    await until(t.page, () => banner().isVisible(), "banner");
    assert.ok((await banner().innerText()).includes("Quorvelle 0.4.0 disponível (você tem a 0.3.1)"));
    assert.ok(await card().getByRole("button", { name: "Atualizar para a 0.4.0" }).isVisible());
    assert.ok((await card().innerText()).includes("O que vem na 0.4.0"));
    await banner().getByRole("button", { name: "O que há de novo" }).click();
    await until(t.page, () => banner().getByText("Painel do negócio com os números do mês").isVisible(), "notes open");
    await shots(t.page, "atualizacao-oferta");
  });

  test("a bad signature is refused in the banner and the card, with the buttons back", async () => {
    service.release({ version: "0.4.0", todos: ["Painel do negócio com os números do mês"], badSignature: true });
    await banner().getByRole("button", { name: "Ao fechar o app" }).click();
    await until(t.page, async () => (await banner().innerText()).includes(SIGNATURE), "refused in the banner");
    assert.ok((await card().innerText()).includes(SIGNATURE));
    assert.ok(await banner().getByRole("button", { name: "Ao fechar o app" }).isVisible());
    assert.ok(await banner().getByRole("button", { name: "Atualizar agora" }).isVisible());
    await shots(t.page, "atualizacao-assinatura");
  });

  test("Ao fechar o app shows the download of unknown size, then waits for the close", async () => {
    service.release({ version: "0.4.0", todos: ["Painel do negócio com os números do mês"] });
    service.hold();
    await banner().getByRole("button", { name: "Ao fechar o app" }).click();
    await until(t.page, async () => (await banner().innerText()).includes("Baixando a atualização…"), "downloading");
    assert.equal(await card().getByRole("button", { name: "Procurar agora" }).isDisabled(), true);
    service.release_download();
    await until(t.page, async () => (await banner().innerText()).includes("Pronta: instala quando você fechar o app"), "armed");
    assert.ok((await card().innerText()).includes("Pronta: instala quando você fechar o app."));
    assert.ok(!(await banner().innerText()).includes(SIGNATURE));
    await shots(t.page, "atualizacao-pronta");
  });

  test("a security release shows the red banner that cannot be put off", async () => {
    service.release({ version: "0.4.1", notes: "Corrige a leitura de backups antigos", seguranca: true });
    await card().getByRole("button", { name: "Procurar agora" }).click();
    await until(t.page, async () => (await banner().innerText()).includes("Atualização de segurança 0.4.1 (você tem a 0.3.1)"), "security banner");
    const text = await banner().innerText();
    assert.ok(text.includes("· Corrige a leitura de backups antigos"), text);
    assert.ok(text.includes("Corrige um problema de segurança. Leva menos de um minuto e seus dados ficam como estão."), text);
    assert.equal(await banner().getByRole("button", { name: "Depois" }).count(), 0);
    await shots(t.page, "atualizacao-seguranca");
  });
});

test("a build without a key says so in the card after Procurar agora", async () => {
  const ws = workspace_new({ testMode: true });
  workspace_past_first_run(ws);
  const door = await door_start(ws);
  const t = await tab_opener(browser)(door, "/configuracoes");
  try {
    const card = t.page.getByRole("region", { name: "Atualizações", exact: true });
    await card.getByRole("button", { name: "Procurar agora" }).click();
    await until(t.page, async () => (await card.innerText()).includes(NO_KEY), "no key");
    assert.equal(await t.page.getByRole("region", { name: "Atualização", exact: true }).count(), 0);
  } finally {
    await t.close();
    await door.stop();
    ws.remove();
  }
});

test("after an update the dialog shows what changed, once; the card opens this version's notes", async () => {
  const ws = workspace_new();
  workspace_past_first_run(ws);
  const door = await door_start(ws);
  const t = await tab_opener(browser, { whatsNew: true })(door, "/configuracoes");
  const dialog = t.page.getByRole("dialog", { name: "O que há de novo" });
  try {
    // Nothing stored, but the user chose a model with an earlier version: only 0.3.1, no heading.
    await until(t.page, () => dialog.isVisible(), "dialog after the update");
    assert.ok(await dialog.getByText("ATUALIZADO PARA A 0.3.1").isVisible());
    assert.equal(await dialog.getByRole("heading", { level: 3 }).count(), 0);
    assert.ok(await dialog.getByText("Instalador: se faltar o WebKitGTK, ele oferece instalar, em vez de mostrar um erro em inglês").isVisible());
    assert.equal(await t.page.evaluate(() => localStorage.getItem("quorvelle.novidades.vista")), "0.3.1");
    await dialog.getByRole("button", { name: "Entendi" }).click();
    await until(t.page, async () => (await dialog.count()) === 0, "closed");

    await t.page.evaluate(() => localStorage.setItem("quorvelle.novidades.vista", "0.2.0"));
    await t.page.reload();
    await until(t.page, () => dialog.isVisible(), "dialog from 0.2.0");
    assert.deepEqual(await dialog.getByRole("heading", { level: 3 }).allInnerTexts(), ["Versão 0.3.1 · 08/11/2026", "Versão 0.3.0 · 08/11/2026"]);
    await shots(t.page, "novidades");
    await dialog.getByRole("button", { name: "Fechar" }).click();

    await t.page.reload();
    await t.page.getByRole("region", { name: "Atualizações", exact: true }).waitFor();
    await t.page.waitForTimeout(500);
    assert.equal(await dialog.count(), 0);
    await t.page.getByRole("button", { name: "Ver o que mudou nesta versão" }).click();
    await until(t.page, () => dialog.getByText("VERSÃO 0.3.1").isVisible(), "this version's notes");
    await t.page.mouse.click(5, 5);
    await until(t.page, async () => (await dialog.count()) === 0, "closed by the backdrop");
  } finally {
    await t.close();
    await door.stop();
    ws.remove();
  }
});
