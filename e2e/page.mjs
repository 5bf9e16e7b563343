// A small launcher for the page's browser tests: the real executable's loopback door
// (`quorvelle serve`) with a data folder and a keyring of the test's own, and Debian's Chromium.
// It builds nothing: the executable must already embed the built page (ui/ built into dist/).
//
//   QUORVELLE_BIN  the executable (default build/debug/quorvelle)
import assert from "node:assert/strict";
import { spawn, spawnSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";

export const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..");
export const bin = process.env.QUORVELLE_BIN || path.join(root, "build/debug/quorvelle");
const keyring = path.join(root, "tests/fakes/with-keyring");

/**
 * A fresh data folder and keyring folder; `remove()` deletes both. With `testMode` every `call`
 * and the door run as `quorvelle --test-mode …`, which keeps a workspace of its own.
 */
export function workspace_new({ testMode = false } = {}) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "quorvelle-page-"));
  const data = path.join(dir, "data");
  const keys = path.join(dir, "keyring");
  fs.mkdirSync(data);
  return {
    data,
    keys,
    testMode,
    remove: () => fs.rmSync(dir, { recursive: true, force: true }),
  };
}

function env_for(ws) {
  return { ...process.env, XDG_DATA_HOME: ws.data, QUORVELLE_LOG: "warn" };
}

/** Marks a workspace as past its first opening and the model chooser (`segment`), so the frame shows. */
export function workspace_past_first_run(ws, segment = "tudo") {
  call(ws, "setting_set", { key: "onboarding.skipped", value: true });
  call(ws, "setting_set", { key: "ui.segment", value: segment });
}

/**
 * Writes `notes` (relative path → text) into a new temporary folder, connects it as the
 * workspace's notes folder past the first run, and indexes it. Answers the folder's path; the
 * caller removes it.
 */
export function notes_folder_connected(ws, notes, prefix = "quorvelle-notas-") {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), prefix));
  for (const [rel, text] of Object.entries(notes)) {
    fs.mkdirSync(path.dirname(path.join(folder, rel)), { recursive: true });
    fs.writeFileSync(path.join(folder, rel), text);
  }
  workspace_past_first_run(ws);
  call(ws, "setting_set", { key: "vault.path", value: folder });
  call(ws, "brain_index");
  return folder;
}

/**
 * A workspace past its first run whose connected, indexed notes folder holds `notes`, with a
 * browser, its tab opener and a door on the workspace. `notes_screen_stop` ends all of it.
 */
export async function notes_screen_start(notes, prefix) {
  const s = { ws: workspace_new() };
  try {
    s.vault = notes_folder_connected(s.ws, notes, prefix);
    s.browser = await browser_start();
    s.opener = tab_opener(s.browser);
    s.door = await door_start(s.ws);
    return s;
  } catch (e) {
    await notes_screen_stop(s);
    throw e;
  }
}

/** Ends what `notes_screen_start` started; any piece may be missing. */
export async function notes_screen_stop({ browser, door, ws, vault } = {}) {
  await browser?.close();
  await door?.stop();
  ws?.remove();
  if (vault) fs.rmSync(vault, { recursive: true, force: true });
}

/** Runs one command through `quorvelle call` on the workspace; answers its JSON result. */
export function call(ws, command, args = {}) {
  const mode = ws.testMode ? ["--test-mode"] : [];
  const r = spawnSync(keyring, ["--home", ws.keys, bin, ...mode, "call", command, JSON.stringify(args)], {
    env: env_for(ws),
    encoding: "utf8",
    timeout: 60_000,
  });
  if (r.status !== 0) throw new Error(`quorvelle call ${command} failed (${r.status}): ${r.stdout}${r.stderr}`);
  const out = r.stdout.trim();
  return out === "" ? null : JSON.parse(out);
}

/**
 * Starts the door on the workspace and resolves with { url, port, token, stop() } once it has
 * printed its address line "http://127.0.0.1:<port>/#token=<token>". With `testMode` it runs as
 * `quorvelle --test-mode serve`, where the test seams of `env` (the fakes' addresses) count.
 */
export async function door_start(ws, { testMode = ws.testMode === true, env = {} } = {}) {
  const args = testMode ? ["--test-mode", "serve"] : ["serve"];
  const child = spawn(keyring, ["--home", ws.keys, bin, ...args], {
    env: { ...env_for(ws), ...env },
    stdio: ["ignore", "pipe", "pipe"],
    detached: true,
  });
  let errors = "";
  child.stderr.on("data", (d) => {
    errors += d;
  });
  const exited = new Promise((resolve) => child.on("exit", (code, signal) => resolve({ code, signal })));
  const line = await new Promise((resolve, reject) => {
    let out = "";
    const timer = setTimeout(() => reject(new Error("no address within 30 s; stderr:\n" + errors)), 30_000);
    child.stdout.on("data", (d) => {
      out += d;
      const end = out.indexOf("\n");
      if (end >= 0) {
        clearTimeout(timer);
        resolve(out.slice(0, end));
      }
    });
    exited.then(({ code }) => {
      clearTimeout(timer);
      reject(new Error(`the door ended (${code}) before its address; stderr:\n${errors}`));
    });
  });
  const m = /^http:\/\/127\.0\.0\.1:(\d+)\/#token=([0-9a-f]+)$/.exec(line);
  if (!m) throw new Error("unexpected address line: " + line);
  return {
    url: line,
    port: Number(m[1]),
    token: m[2],
    errors: () => errors,
    /** The page's address with a route: the token first, the route after "&". */
    at: (route) => `${line}&${route}`,
    async stop() {
      if (child.exitCode !== null || child.signalCode !== null) return;
      try {
        process.kill(-child.pid, "SIGTERM");
      } catch {
        // already gone
      }
      const ended = await Promise.race([exited, new Promise((r) => setTimeout(() => r(null), 5_000))]);
      if (ended === null) {
        try {
          process.kill(-child.pid, "SIGKILL");
        } catch {
          // already gone
        }
        await exited;
      }
    },
  };
}

/** The browser on PATH; a browser is never downloaded. */
export function chromium_path() {
  for (const dir of (process.env.PATH || "").split(":")) {
    for (const name of ["chromium", "chromium-browser"]) {
      const candidate = path.join(dir, name);
      try {
        fs.accessSync(candidate, fs.constants.X_OK);
        return candidate;
      } catch {
        // not here
      }
    }
  }
  throw new Error("chromium not found on PATH: run scripts/bootstrap");
}

export function browser_start() {
  return chromium.launch({
    executablePath: chromium_path(),
    headless: true,
    args: ["--disable-gpu", "--no-first-run", "--disable-background-networking", "--disable-component-update", "--disable-sync"],
  });
}

/** The commands a page sent to the door, in order, with their arguments and when each was sent and answered. */
export function invoke_log(page) {
  const log = [];
  page.on("request", (req) => {
    if (req.method() !== "POST" || !req.url().endsWith("/invoke")) return;
    let cmd = req.headers()["x-quorvelle-command"];
    let args;
    try {
      const body = JSON.parse(req.postData() || "{}");
      cmd = body.cmd ?? cmd;
      args = body.args;
    } catch {
      // a bytes payload names its command in the header
    }
    // `sent` and `answered` are this process's clock as the browser's events reach it, which a
    // loaded machine can deliver out of order; `began` and `ended` are the browser's own times.
    const entry = { cmd, args, sent: Date.now(), answered: null, began: null, ended: null };
    log.push(entry);
    req.response().then(
      (res) => {
        entry.answered = Date.now();
        res?.finished().then(
          () => {
            const t = req.timing();
            entry.began = t.startTime;
            if (t.responseEnd >= 0) entry.ended = t.startTime + t.responseEnd;
          },
          () => {},
        );
      },
      () => {},
    );
  });
  return log;
}

/**
 * `tab(door, route, theme)` for one browser: a new tab at 1440×900 in the given theme, opened at
 * the route; `writes` records the settings the page stores, in order.
 */
/** The version the page under test reports, as its package states it. */
export const page_version = JSON.parse(fs.readFileSync(path.join(root, "ui/package.json"), "utf8")).version;

/** Before the page's first load in a tab, marks this version's release notes as already seen. */
export function whats_new_settled(page) {
  return page.addInitScript((v) => {
    // Sandboxed preview frames have no storage at all.
    if (window !== window.top) return;
    if (!sessionStorage.getItem("page-test-novidades")) {
      localStorage.setItem("quorvelle.novidades.vista", v);
      sessionStorage.setItem("page-test-novidades", "1");
    }
  }, page_version);
}

/**
 * Opens tabs at 1440×900 (with `init` run in each before the page's own scripts). Outside test mode a workspace past its first run counts as updated from
 * an earlier version, so the release-notes dialog would greet every first tab; each tab starts
 * with this version's notes settled unless `whatsNew` asks for the dialog.
 */
export function tab_opener(browser, { whatsNew = false, init = null, clock = null } = {}) {
  return async (door, route = "/", theme = "light") => {
    const context = await browser.newContext({ viewport: { width: 1440, height: 900 } });
    const page = await context.newPage();
    // The page's clock starts at `clock` (a Date) and runs on from there.
    if (clock) await page.clock.install({ time: clock });
    // A script of the test's own that runs before the page's, from the first load on.
    if (init) await page.addInitScript(init);
    const errors = [];
    page.on("pageerror", (e) => errors.push(String(e)));
    await page.addInitScript((t) => {
      // Also runs in the sandboxed preview frames, which have no storage at all.
      if (window !== window.top) return;
      if (!sessionStorage.getItem("page-test-theme")) {
        localStorage.setItem("quorvelle.theme", t);
        sessionStorage.setItem("page-test-theme", "1");
      }
    }, theme);
    if (!whatsNew) await whats_new_settled(page);
    const writes = [];
    page.on("request", (req) => {
      if (req.method() !== "POST" || !req.url().endsWith("/invoke")) return;
      try {
        const body = JSON.parse(req.postData() || "{}");
        if (body.cmd === "setting_set") writes.push(body.args);
      } catch {
        // a bytes payload is no settings write
      }
    });
    await page.goto(door.at(route));
    return { page, errors, writes, close: () => context.close() };
  };
}

/** Polls `check` until it answers true; answers whether it did within `ms`. */
export async function held_within(check, ms) {
  const end = Date.now() + ms;
  while (!(await check())) {
    if (Date.now() > end) return false;
    await new Promise((r) => setTimeout(r, 150));
  }
  return true;
}

/**
 * Waits until `check` answers true, polling; fails after `ms`, naming `what` (else the check's
 * source), so a state that never came is reported where the test waited for it.
 */
export async function eventually(check, ms = 15_000, what = String(check)) {
  if (!(await held_within(check, ms))) assert.fail(`never held within ${ms} ms: ${what}`);
}

/** The local day `n` days after today (before it when negative) as the page writes days, YYYY-MM-DD. */
export function day_shift(n = 0) {
  const d = new Date();
  d.setHours(12, 0, 0, 0);
  d.setDate(d.getDate() + n);
  return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, "0")}-${String(d.getDate()).padStart(2, "0")}`;
}

/** A draft document as `doc_save` takes it, dated today; `over` sets what a test cares about. */
export function doc_draft(over = {}) {
  return {
    id: null,
    scope: "personal",
    kind: "proposta",
    number: 0,
    title: "Sem título",
    status: "rascunho",
    clientName: "Cliente",
    items: [{ name: "Serviço", qty: 1, value: 300000 }],
    body: "",
    validDays: 15,
    payment: "Pix",
    issuedAt: day_shift(0),
    installments: [],
    ...over,
  };
}

/**
 * Types a day into a date field segment by segment (`parts`: day, month, year texts), in the
 * order the browser's language lays them out, as a person does; the field can so be given a day
 * the calendar lacks or a year longer than four digits, which `fill` refuses.
 */
export async function date_typed(page, field, parts) {
  const order = await page.evaluate(() =>
    new Intl.DateTimeFormat(undefined, { day: "2-digit", month: "2-digit", year: "numeric" })
      .formatToParts(new Date(2027, 1, 3))
      .filter((p) => p.type !== "literal")
      .map((p) => p.type),
  );
  await field.focus();
  for (const k of order) await page.keyboard.type(parts[k]);
}

/** The page's own question before edits not saved are left behind. */
export const unsaved_question = (page) => page.getByRole("dialog", { name: "Mudanças não salvas" });

/**
 * Answers every browser dialog on `page` with its cancel (a reload asked about stays), noting its
 * kind in `asked`, until `stop()`.
 */
export function dialogs_dismissed(page) {
  const asked = [];
  const answer = (d) => {
    asked.push(d.type());
    // The dialog can be gone with its page by the time the answer reaches it.
    d.dismiss().catch(() => {});
  };
  page.on("dialog", answer);
  return { asked, stop: () => page.off("dialog", answer) };
}

/** Reloads `page` and waits (with a screen's `until`) for the browser's one question, refused; answers the kinds asked. */
export async function reload_refused(page, until) {
  const d = dialogs_dismissed(page);
  try {
    // A reload refused never ends: its own wait would last its whole timeout.
    void page.reload().catch(() => {});
    await until(async () => d.asked.length === 1, "the browser asked");
  } finally {
    d.stop();
  }
  return d.asked;
}

/** Calls a command from inside the page, through its bridge. */
export const invoke = (page, cmd, args = {}) => page.evaluate(([c, a]) => window.__QUORVELLE__.invoke(c, a), [cmd, args]);

/** `shot(page, name)`: a screenshot into the folder named by the environment variable `variable`, when set. */
export function shot_taker(variable) {
  return async (page, name) => {
    const dir = process.env[variable];
    if (!dir) return;
    await page.mouse.move(900, 700);
    await page.waitForTimeout(400);
    await page.screenshot({ path: path.join(dir, `${name}.png`) });
  };
}

/**
 * A screen test's waits and screenshots on the current page (`page()` answers it), into the folder
 * named by the environment variable `variable`:
 * - `until(check, what)` waits up to `ms` for `check`; when it never holds, leaves
 *   `failed-<what>.png` in the folder (when set) and fails naming `what`;
 * - `settled(check, what)` is `until` looked at again 300 ms after `check` first holds;
 * - `shots(name)` takes `<name>-light` and `<name>-dark`, then puts the page back in light.
 */
export function screen_checks(variable, page, { ms = 15_000 } = {}) {
  const shot = shot_taker(variable);
  async function until(check, what) {
    const ok = await held_within(check, ms);
    const dir = process.env[variable];
    // A page already gone leaves no picture; the failure below still names what.
    if (!ok && dir) await page().screenshot({ path: path.join(dir, `failed-${what.replaceAll(" ", "-")}.png`) }).catch(() => {});
    assert.ok(ok, `never happened: ${what}`);
  }
  return {
    until,
    /** `until`, looked at again after a moment: a frame that draws the screen once more has settled. */
    async settled(check, what) {
      await held_within(check, ms);
      await page().waitForTimeout(300);
      await until(check, what);
    },
    async shots(name) {
      for (const theme of ["light", "dark"]) {
        await page().evaluate((th) => document.documentElement.setAttribute("data-theme", th), theme);
        await shot(page(), `${name}-${theme}`);
      }
      await page().evaluate(() => document.documentElement.setAttribute("data-theme", "light"));
    },
  };
}

/**
 * The usual start of a screen's tests: a browser, a new workspace past its first run that
 * `seed(ws)` fills before the door opens, the door (with `env`) and a tab at `route` (or at what
 * `route()` answers once seeded; none when `route` is null). Answers { browser, ws, door, t };
 * `screen_stop` ends them. What was started is ended again when a step fails.
 */
export async function screen_start(route, { testMode = false, env = {}, seed, clock = null } = {}) {
  const s = {};
  try {
    s.browser = await browser_start();
    s.ws = workspace_new({ testMode });
    workspace_past_first_run(s.ws);
    await seed?.(s.ws);
    s.door = await door_start(s.ws, { env });
    if (route !== null) {
      s.t = await tab_opener(s.browser, { clock })(s.door, typeof route === "function" ? route() : route);
      // A screen's code comes in a chunk of its own after the page's load: the first visit (which
      // opens a screen's guide and remembers it) is over only once the frame shows the screen.
      await s.t.page.locator("main").first().waitFor();
    }
    return s;
  } catch (e) {
    await screen_stop(s);
    throw e;
  }
}

/** Ends what `screen_start` started; any part may be missing. */
export async function screen_stop({ t, browser, door, ws } = {}) {
  await t?.close();
  await browser?.close();
  await door?.stop();
  ws?.remove();
}

/**
 * Drags `from` onto `to` (locators) with the mouse as a person does: press, a small move past a
 * drag threshold, then a glide to the target's middle (or near its bottom with `atBottom`).
 */
export async function mouse_drag(page, from, to, { atBottom = false } = {}) {
  const a = await from.boundingBox();
  const b = await to.boundingBox();
  const x = a.x + a.width / 2;
  const y = a.y + Math.min(a.height / 2, 14);
  await page.mouse.move(x, y);
  await page.mouse.down();
  await page.mouse.move(x + 12, y + 6, { steps: 4 });
  const tx = b.x + b.width / 2;
  const ty = atBottom ? b.y + b.height - 12 : b.y + b.height / 2;
  await page.mouse.move(tx, ty, { steps: 20 });
  await page.waitForTimeout(150);
  await page.mouse.up();
}
