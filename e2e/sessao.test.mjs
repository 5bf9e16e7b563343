// Browser tests of the platform side of the app lock against the real back end: the session-lock
// monitor over a fake logind on a private bus the door takes as its system bus, and the biometric
// step of the lock screen over the scripted consent verifier of test mode.
//
// With SECURITY_SHOTS=<folder> it also writes screenshots (1440×900, both themes).
import assert from "node:assert/strict";
import { spawn, spawnSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { bin, browser_start, door_start, eventually, invoke, shot_taker, tab_opener, workspace_new, workspace_past_first_run } from "./page.mjs";

const PASSWORD = "cavalo bateria grampo";
const shot = shot_taker("SECURITY_SHOTS");

let browser;
let open_tab;

before(async () => {
  browser = await browser_start();
  open_tab = tab_opener(browser);
});

after(async () => {
  await browser?.close();
});

/** Starts `cmd` and resolves with the child once its first output line satisfies `ready`. */
function started(cmd, args, env, ready) {
  const child = spawn(cmd, args, { env: { ...process.env, ...env }, stdio: ["ignore", "pipe", "pipe"] });
  return new Promise((resolve, reject) => {
    let out = "";
    const timer = setTimeout(() => reject(new Error(`${cmd} did not start`)), 10_000);
    child.stdout.on("data", (d) => {
      out += d;
      const end = out.indexOf("\n");
      if (end < 0) return;
      clearTimeout(timer);
      const line = out.slice(0, end);
      if (ready(line)) resolve({ child, line });
      else reject(new Error(`${cmd}: ${line}`));
    });
  });
}

async function session_bus_with_logind() {
  const daemon = await started("dbus-daemon", ["--session", "--nofork", "--nopidfile", "--print-address=1"], {}, (l) => l.startsWith("unix:"));
  const address = daemon.line;
  const logind = await started(path.join(path.dirname(bin), "fake_logind"), [], { DBUS_SYSTEM_BUS_ADDRESS: address }, (l) => l === "ready");
  return {
    address,
    hint(on) {
      const r = spawnSync("dbus-send", [`--bus=${address}`, "--print-reply", "--dest=org.freedesktop.login1", "/org/freedesktop/login1", "dev.quorvelle.FakeLogind.SetLockedHint", `boolean:${on}`], { encoding: "utf8" });
      assert.equal(r.status, 0, r.stderr);
    },
    /** How many times the watch has read `LockedHint`. */
    reads() {
      const r = spawnSync("dbus-send", [`--bus=${address}`, "--print-reply", "--dest=org.freedesktop.login1", "/org/freedesktop/login1", "dev.quorvelle.FakeLogind.Reads"], { encoding: "utf8" });
      assert.equal(r.status, 0, r.stderr);
      return Number(/uint32 (\d+)/.exec(r.stdout)[1]);
    },
    /** Waits until the watch has read the hint twice more: one whole check ran after this call. */
    async looked() {
      const from = this.reads();
      await eventually(() => this.reads() >= from + 2, 15_000, "the session watch read the hint");
    },
    stop() {
      logind.child.kill();
      daemon.child.kill();
    },
  };
}

describe("the session lock", () => {
  let ws;
  let door;
  let bus;
  let t;

  before(async () => {
    bus = await session_bus_with_logind();
    ws = workspace_new();
    workspace_past_first_run(ws, "freela");
    door = await door_start(ws, { env: { DBUS_SYSTEM_BUS_ADDRESS: bus.address } });
    t = await open_tab(door, "/");
    await t.page.getByRole("button", { name: /Buscar/ }).first().waitFor();
    // The set-up lives in the door's memory: it goes through the page's bridge.
    await invoke(t.page, "sec_setup_password", { password: PASSWORD });
    await invoke(t.page, "sec_setup_finish", { confirm: "" });
  });

  after(async () => {
    await t?.close();
    await door?.stop();
    bus?.stop();
    ws?.remove();
  });

  const unlock = async (page) => {
    await page.getByLabel("Senha", { exact: true }).fill(PASSWORD);
    await page.getByRole("button", { name: "Destravar" }).click();
    await page.getByRole("heading", { name: "Digite a sua senha" }).waitFor({ state: "detached" });
  };
  const locked = async () => (await invoke(t.page, "sec_status")).locked;

  test("locking the session locks the app and the page shows its lock screen", async () => {
    const { page } = t;
    assert.equal(await locked(), false);
    bus.hint(true);
    // The monitor asks every 3 s.
    await page.getByRole("heading", { name: "Digite a sua senha" }).waitFor({ timeout: 10_000 });
    await unlock(page);
    const log = (await invoke(page, "sec_status")).log;
    assert.deepEqual([log[1].what, log[1].how], ["Travado", "sessão bloqueada"]);
    assert.equal(log[0].what, "Destravado");
    // Unlocked while the session stays locked: no new lock until it is seen unlocked.
    await bus.looked();
    assert.equal(await locked(), false);
    bus.hint(false);
  });

  test("with lockWithWindows off, the session lock leaves the app open", async () => {
    const { page } = t;
    const prefs = await invoke(page, "sec_prefs", { idleMin: 15, lockWithWindows: false });
    // The watch first sees the session unlocked again, then locked.
    await bus.looked();
    bus.hint(true);
    await bus.looked();
    const now = await invoke(page, "sec_status");
    assert.equal(now.locked, false);
    assert.equal(now.log.length, prefs.log.length);
    bus.hint(false);
  });
});

describe("the biometric step of the lock screen in test mode", () => {
  let ws;
  let door;
  let script;

  before(async () => {
    ws = workspace_new({ testMode: true });
    workspace_past_first_run(ws, "freela");
    script = path.join(ws.keys, "..", "consent.json");
    fs.writeFileSync(script, JSON.stringify({ available: true, answers: ["verified"] }));
    door = await door_start(ws, { env: { QUORVELLE_TEST_CONSENT: script } });
  });

  after(async () => {
    await door?.stop();
    ws?.remove();
  });

  const answers = (list) => fs.writeFileSync(script, JSON.stringify({ available: true, answers: list }));

  test("password, then the biometric check; a refused check is a wrong attempt", async () => {
    const t = await open_tab(door, "/configuracoes");
    try {
      const { page } = t;
      await page.getByRole("heading", { level: 1, name: "Configurações" }).waitFor();
      await invoke(page, "sec_setup_password", { password: PASSWORD });
      assert.equal(await invoke(page, "sec_hello_check"), true);
      const codes = await invoke(page, "sec_codes_new");
      const on = await invoke(page, "sec_setup_finish", { confirm: codes[3] });
      assert.equal(on.hello, true);
      assert.equal(on.helloAvailable, true);
      assert.deepEqual([on.log[0].what, on.log[0].how], ["Segurança ligada", "senha + biometria"]);

      await invoke(page, "sec_lock", { reason: "botao" });
      await page.reload();
      await page.getByLabel("Senha", { exact: true }).fill(PASSWORD);
      await page.getByRole("button", { name: "Continuar" }).click();
      await page.getByRole("heading", { name: "Confirme com a biometria" }).waitFor();
      await shot(page, "lock-biometria-light");
      const dark = await open_tab(door, "/configuracoes", "dark");
      await dark.page.getByRole("heading", { name: "Confirme com a biometria" }).waitFor();
      await shot(dark.page, "lock-biometria-dark");
      await dark.close();

      answers(["refused", "verified"]);
      await page.getByRole("button", { name: "Usar a biometria" }).click();
      await page.getByRole("alert").filter({ hasText: "Biometria não confere" }).waitFor();
      await page.getByRole("button", { name: "Usar a biometria" }).click();
      await page.getByRole("heading", { level: 1, name: "Configurações" }).waitFor();
      const shown = fs.readFileSync(script + ".shown", "utf8").trim().split("\n").map((l) => JSON.parse(l).message);
      assert.deepEqual(shown, ["Confirme para usar a biometria no Quorvelle", "Destravar o Quorvelle", "Destravar o Quorvelle"]);
      const s = await invoke(page, "sec_status");
      assert.deepEqual([s.log[0].what, s.log[0].how], ["Destravado", "senha + biometria"]);
      assert.deepEqual([s.log[1].what, s.log[1].how], ["Tentativa errada", "Biometria"]);
    } finally {
      await t.close();
    }
  });
});
