// Fakes of Prospecção's outside peers for the browser tests, reached by `quorvelle --test-mode
// serve` through its test seams: the Apify API and the map scraper's release download, each over
// HTTPS on 127.0.0.2 with one throwaway certificate; and a recording `xdg-open` for the pages the
// screen opens in the browser.
import crypto from "node:crypto";
import fs from "node:fs";
import https from "node:https";
import os from "node:os";
import path from "node:path";
import { body_of, certificate_make, listen } from "./fake_ai.mjs";

/** The release's bytes: a tiny program, so a run of the installed file does nothing. */
const RELEASE = Buffer.from("#!/bin/sh\nexit 0\n");

const json = (res, status, value) => {
  res.writeHead(status, { "Content-Type": "application/json" });
  res.end(JSON.stringify(value));
};

/**
 * Both fakes. The Apify fake answers `GET /v2/users/me/limits` with `usage` (members of the
 * service's answer: used and limit in dollars, the cycle's end) and the actor's POST with
 * `places` (both may be changed by the test); `apify.requests` holds {method, path,
 * authorization, body}. The release fake answers any GET with the release's bytes;
 * `release.requests` counts them. `env` holds the four seams for the door; `stop()` ends both.
 */
export async function prospect_fakes_start() {
  const { dir, key, ca } = certificate_make("quorvelle-prospect-");
  const tls = { key: fs.readFileSync(key), cert: fs.readFileSync(ca) };

  const apify = { requests: [], usage: { used: 1.2, limit: 5, endAt: "2026-02-01T00:00:00.000Z" }, places: [] };
  const apify_server = https.createServer(tls, async (req, res) => {
    const body = await body_of(req);
    apify.requests.push({ method: req.method, path: req.url, authorization: req.headers.authorization ?? null, body: body === "" ? null : JSON.parse(body) });
    if (req.method === "GET" && req.url === "/v2/users/me/limits")
      return json(res, 200, {
        data: {
          monthlyUsageCycle: { endAt: apify.usage.endAt },
          limits: { maxMonthlyUsageUsd: apify.usage.limit },
          current: { monthlyUsageUsd: apify.usage.used },
        },
      });
    if (req.method === "POST" && req.url.startsWith("/v2/acts/")) return json(res, 200, apify.places);
    return json(res, 404, { error: "rota desconhecida" });
  });

  const release = { requests: 0, sha256: crypto.createHash("sha256").update(RELEASE).digest("hex") };
  const release_server = https.createServer(tls, (req, res) => {
    release.requests++;
    res.writeHead(200, { "Content-Type": "application/octet-stream", "Content-Length": RELEASE.length });
    res.end(RELEASE);
  });

  const apify_port = await listen(apify_server, "127.0.0.2");
  const release_port = await listen(release_server, "127.0.0.2");
  apify.base = `https://127.0.0.2:${apify_port}`;
  release.url = `https://127.0.0.2:${release_port}/kavdi/google-maps-scraper/releases/download/v1.18.1/google_maps_scraper-1.18.1-linux-amd64`;
  return {
    apify,
    release,
    ca,
    env: {
      QUORVELLE_TEST_APIFY_BASE: apify.base,
      QUORVELLE_TEST_GMAPS_URL: release.url,
      QUORVELLE_TEST_GMAPS_SHA256: release.sha256,
      QUORVELLE_TEST_EXTERNAL_CA_FILE: ca,
    },
    async stop() {
      await Promise.all([new Promise((r) => apify_server.close(r)), new Promise((r) => release_server.close(r))]);
      fs.rmSync(dir, { recursive: true, force: true });
    },
  };
}

/**
 * A recording `xdg-open` in a new folder: `path` goes first on PATH, `opened()` lists the
 * addresses handed to it in order, `remove()` deletes the folder.
 */
export function opener_make() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "quorvelle-opener-"));
  const log = path.join(dir, "opened");
  fs.mkdirSync(path.join(dir, "bin"));
  fs.writeFileSync(path.join(dir, "bin/xdg-open"), `#!/bin/sh\nprintf '%s\\n' "$1" >>'${log}'\n`, { mode: 0o755 });
  return {
    path: `${path.join(dir, "bin")}:${process.env.PATH}`,
    opened: () => (fs.existsSync(log) ? fs.readFileSync(log, "utf8").split("\n").filter(Boolean) : []),
    remove: () => fs.rmSync(dir, { recursive: true, force: true }),
  };
}
