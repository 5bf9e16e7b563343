// Browser tests of the loopback door: the real executable (`quorvelle serve`, with a data folder
// and a keyring of the test's own) driven by raw HTTP and by Debian's headless Chromium.
//
//   node --test e2e/serve.test.mjs        (QUORVELLE_BIN: the executable; default build/debug)
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import fs from "node:fs";
import http from "node:http";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..");
const bin = process.env.QUORVELLE_BIN || path.join(root, "build/debug/quorvelle");

// The browser on PATH; a browser is never downloaded.
function chromiumOnPath() {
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

// Starts the door inside the keyring wrapper and resolves with its printed address.
function startDoor(dataHome) {
  const child = spawn(path.join(root, "tests/fakes/with-keyring"), [bin, "serve"], {
    env: { ...process.env, XDG_DATA_HOME: dataHome, QUORVELLE_LOG: "warn" },
    stdio: ["ignore", "pipe", "pipe"],
    detached: true,
  });
  let errors = "";
  child.stderr.on("data", (d) => {
    errors += d;
  });
  const exited = new Promise((resolve) => child.on("exit", (code, signal) => resolve({ code, signal })));
  const address = new Promise((resolve, reject) => {
    let out = "";
    const timer = setTimeout(() => reject(new Error("no address within 30 s; stderr:\n" + errors)), 30000);
    child.stdout.on("data", (d) => {
      out += d;
      const end = out.indexOf("\n");
      if (end >= 0) {
        clearTimeout(timer);
        resolve({ line: out.slice(0, end), rest: () => out.slice(end + 1) });
      }
    });
    exited.then(({ code }) => reject(new Error(`the door ended (${code}) before its address; stderr:\n${errors}`)));
  });
  return { child, address, exited };
}

// One request with exactly the given headers (Host included), read to the end or for `ms`.
function raw({ port, method = "GET", path: target = "/", headers = {}, body, ms }) {
  return new Promise((resolve, reject) => {
    const req = http.request({ host: "127.0.0.1", port, method, path: target, headers, agent: false }, (res) => {
      let text = "";
      res.setEncoding("utf8");
      res.on("data", (d) => {
        text += d;
      });
      const finish = () => resolve({ status: res.statusCode, headers: res.headers, body: text });
      res.on("end", finish);
      if (ms) {
        setTimeout(() => {
          finish();
          req.destroy();
        }, ms);
      }
    });
    req.on("error", reject);
    if (body !== undefined) req.write(body);
    req.end();
  });
}

describe("quorvelle serve", () => {
  let dataHome;
  let door;
  let address;
  let port;
  let token;
  let host;
  let browser;

  before(async () => {
    dataHome = fs.mkdtempSync(path.join(os.tmpdir(), "quorvelle-e2e-"));
    door = startDoor(dataHome);
    ({ line: address } = await door.address);
    const m = /^http:\/\/127\.0\.0\.1:(\d+)\/#token=([0-9a-f]{64})$/.exec(address);
    assert.ok(m, "printed address: " + address);
    port = Number(m[1]);
    token = m[2];
    host = `127.0.0.1:${port}`;
    browser = await chromium.launch({
      executablePath: chromiumOnPath(),
      headless: true,
      args: [
        "--disable-gpu",
        "--no-first-run",
        "--disable-background-networking",
        "--disable-component-update",
        "--disable-sync",
      ],
    });
  });

  after(async () => {
    if (browser) await browser.close();
    if (door) {
      try {
        process.kill(-door.child.pid, "SIGTERM");
      } catch {
        // already gone
      }
      await door.exited;
    }
    if (dataHome) fs.rmSync(dataHome, { recursive: true, force: true });
  });

  const call = JSON.stringify({ cmd: "app_mode", args: {} });
  const json = { "Content-Type": "application/json" };

  test("the door prints its address as its only line", async () => {
    const { rest } = await door.address;
    assert.equal(rest(), "");
  });

  test("a call without the right token is refused; with it, it is answered", async () => {
    const cases = [
      { name: "no token", headers: { Host: host, ...json }, status: 403 },
      { name: "wrong token", headers: { Host: host, ...json, "X-Quorvelle-Token": "0".repeat(64) }, status: 403 },
      { name: "token cut short", headers: { Host: host, ...json, "X-Quorvelle-Token": token.slice(1) }, status: 403 },
      { name: "the token", headers: { Host: host, ...json, "X-Quorvelle-Token": token }, status: 200 },
    ];
    for (const c of cases) {
      const r = await raw({ port, method: "POST", path: "/invoke", headers: c.headers, body: call });
      assert.equal(r.status, c.status, c.name + ": " + r.body);
      assert.equal(r.headers["access-control-allow-origin"], undefined, c.name);
      if (c.status === 200) assert.equal(JSON.parse(r.body).ok.test, false, c.name);
    }
  });

  test("a foreign Host header is refused on every path", async () => {
    const foreign = [`evil.example:${port}`, "evil.example", "127.0.0.1", `127.0.0.2:${port}`, `[::1]:${port}`];
    for (const h of foreign) {
      for (const req of [
        { method: "GET", path: "/" },
        { method: "GET", path: "/__quorvelle__/bridge_http.js" },
        { method: "POST", path: "/invoke", body: call, headers: { ...json, "X-Quorvelle-Token": token } },
        { method: "GET", path: `/events?token=${token}` },
      ]) {
        const r = await raw({ port, ...req, headers: { ...(req.headers || {}), Host: h } });
        assert.equal(r.status, 403, `${h} ${req.method} ${req.path}`);
      }
    }
    const ours = await raw({ port, headers: { Host: `localhost:${port}` } });
    assert.equal(ours.status, 200);
  });

  test("a call from another origin is refused even with the token", async () => {
    for (const origin of ["http://evil.example", "null", `http://localhost:${port}`]) {
      const r = await raw({
        port,
        method: "POST",
        path: "/invoke",
        headers: { Host: host, Origin: origin, ...json, "X-Quorvelle-Token": token },
        body: call,
      });
      assert.equal(r.status, 403, origin);
    }
  });

  test("the event stream needs the token in its query", async () => {
    const refused = await raw({ port, path: "/events", headers: { Host: host } });
    assert.equal(refused.status, 403);
    const open = await raw({ port, path: `/events?token=${token}`, headers: { Host: host }, ms: 300 });
    assert.equal(open.status, 200);
    assert.match(open.headers["content-type"], /^text\/event-stream/);
    assert.match(open.body, /^retry: \d+\n: conectado\n\n/);
  });

  test("the page runs in Chromium and reaches the back end through the bridge", async () => {
    const context = await browser.newContext();
    const page = await context.newPage();
    const violations = [];
    page.on("console", (m) => {
      if (/Content Security Policy/i.test(m.text())) violations.push(m.text());
    });
    const response = await page.goto(address);
    assert.equal(response.status(), 200);
    assert.match(response.headers()["content-security-policy"], /^default-src 'self';.*connect-src 'self'$/);

    // The page's script rendered into its root element.
    await page.waitForFunction(() => document.getElementById("root")?.childElementCount > 0, null, { timeout: 15000 });

    // The token left the address (the page's routes live in the fragment) for this tab's storage.
    const kept = await page.evaluate(() => ({ hash: location.hash, stored: sessionStorage.getItem("quorvelle.serve.token") }));
    assert.ok(!kept.hash.includes(token), kept.hash);
    assert.equal(kept.stored, token);

    const answers = await page.evaluate(async () => {
      const q = window.__QUORVELLE__;
      const settle = (p) => p.then((ok) => ({ ok }), (err) => ({ err }));
      return {
        mode: await settle(q.invoke("app_mode")),
        missing: await settle(q.invoke("bot_runx")),
        label: q.window.label,
        version: q.version,
        unlisten: typeof q.listen("seguranca-travou", () => {}),
        frozen: Object.isFrozen(q),
      };
    });
    assert.equal(answers.mode.ok.dataDir, path.join(dataHome, "dev.quorvelle.app"));
    assert.deepEqual(answers.missing, { err: "o comando `bot_runx` não existe" });
    assert.equal(answers.label, "main");
    assert.equal(answers.version, "0.3.1");
    assert.equal(answers.unlisten, "function");
    assert.equal(answers.frozen, true);

    // The page's event stream connects with the token; without it the stream is refused.
    const streams = await page.evaluate(async () => {
      const opened = (url) =>
        new Promise((resolve) => {
          const s = new EventSource(url);
          s.onopen = () => {
            s.close();
            resolve("open");
          };
          s.onerror = () => {
            const state = s.readyState === EventSource.CLOSED ? "refused" : "retrying";
            s.close();
            resolve(state);
          };
        });
      const t = sessionStorage.getItem("quorvelle.serve.token");
      return { with: await opened("/events?token=" + t), without: await opened("/events") };
    });
    assert.deepEqual(streams, { with: "open", without: "refused" });

    // A reload keeps the token of this tab.
    await page.reload();
    const again = await page.evaluate(() => window.__QUORVELLE__.invoke("app_mode").then((m) => m.dataDir));
    assert.equal(again, path.join(dataHome, "dev.quorvelle.app"));
    assert.deepEqual(violations, []);
    await context.close();
  });

  test("the policy keeps the page from inline scripts and from other addresses", async () => {
    let reached = 0;
    const other = http.createServer((req, res) => {
      reached += 1;
      res.end("x");
    });
    await new Promise((resolve) => other.listen(0, "127.0.0.1", resolve));
    const otherPort = other.address().port;
    const context = await browser.newContext();
    const page = await context.newPage();
    await page.goto(address);
    await page.waitForFunction(() => window.__QUORVELLE__ !== undefined);
    const result = await page.evaluate(async (url) => {
      const s = document.createElement("script");
      s.textContent = "window.__inlineRan = true;";
      document.head.append(s);
      let fetched;
      try {
        await fetch(url, { mode: "no-cors" });
        fetched = "reached";
      } catch {
        fetched = "blocked";
      }
      return { inline: window.__inlineRan === true, fetched };
    }, `http://127.0.0.1:${otherPort}/`);
    await context.close();
    await new Promise((resolve) => other.close(resolve));
    assert.deepEqual(result, { inline: false, fetched: "blocked" });
    assert.equal(reached, 0);
  });

  test("a page of another origin cannot call the door, even knowing the token", async () => {
    const other = http.createServer((req, res) => {
      res.setHeader("Content-Type", "text/html");
      res.end("<!doctype html><title>outra</title>");
    });
    await new Promise((resolve) => other.listen(0, "127.0.0.1", resolve));
    const context = await browser.newContext();
    const page = await context.newPage();
    await page.goto(`http://127.0.0.1:${other.address().port}/`);
    const outcome = await page.evaluate(
      async ({ url, token }) => {
        const tries = {};
        const attempt = async (name, init) => {
          try {
            const r = await fetch(url, init);
            tries[name] = r.type === "opaque" ? "opaque" : r.status + " " + (await r.text());
          } catch {
            tries[name] = "blocked";
          }
        };
        await attempt("cors", {
          method: "POST",
          headers: { "Content-Type": "application/json", "X-Quorvelle-Token": token },
          body: JSON.stringify({ cmd: "app_mode" }),
        });
        return tries;
      },
      { url: `http://127.0.0.1:${port}/invoke`, token },
    );
    await context.close();
    await new Promise((resolve) => other.close(resolve));
    // No CORS answer and a refused preflight: the browser never sends the call.
    assert.deepEqual(outcome, { cors: "blocked" });
  });
});
