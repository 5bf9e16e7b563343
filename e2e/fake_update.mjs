// A fake update service for the browser tests, on a free port of 127.0.0.1, reached by
// `quorvelle --test-mode serve` through QUORVELLE_UPDATE_URL. It makes a throwaway minisign key
// pair with Debian's `minisign` (the door trusts it through QUORVELLE_TEST_UPDATE_PUBKEY), serves
// the manifest at /latest.json and the installer at /installer, and records every path asked for.
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import http from "node:http";
import os from "node:os";
import path from "node:path";

function run(cmd, args) {
  const r = spawnSync(cmd, args, { encoding: "utf8", input: "" });
  if (r.status !== 0) throw new Error(`${cmd} ${args.join(" ")} failed: ${r.stdout}${r.stderr}`);
}

/** A key pair in `dir`: the public-key file as Base64 (as a build holds it) and a signer of bytes. */
function keys_new(dir, name) {
  const pub = path.join(dir, `${name}.pub`);
  const sec = path.join(dir, `${name}.key`);
  run("minisign", ["-G", "-W", "-p", pub, "-s", sec]);
  return {
    pubkey: Buffer.from(fs.readFileSync(pub)).toString("base64"),
    sign(bytes) {
      const file = path.join(dir, `${name}-payload`);
      fs.writeFileSync(file, bytes);
      fs.rmSync(`${file}.minisig`, { force: true });
      run("minisign", ["-S", "-s", sec, "-m", file, "-t", "lançamento de teste"]);
      return fs.readFileSync(`${file}.minisig`, "utf8");
    },
  };
}

/**
 * Starts the service. `release({ version, notes, todos, seguranca, badSignature })` sets what it
 * offers; `hold()` makes the next installer download stop after its first bytes until `release_download()`.
 */
export async function update_service_start() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "quorvelle-atualizacao-"));
  const official = keys_new(dir, "oficial");
  const other = keys_new(dir, "outra");
  const installer = Buffer.from("#!/bin/sh\n# instalador de teste: não faz nada\nexit 0\n" + "#".repeat(64 * 1024));
  const hits = [];
  let manifest = null;
  let holding = false;
  let held = null;

  const server = http.createServer((req, res) => {
    hits.push(req.url);
    if (req.url.startsWith("/latest.json")) {
      if (!manifest) {
        res.writeHead(204);
        res.end();
        return;
      }
      res.writeHead(200, { "Content-Type": "application/json" });
      res.end(JSON.stringify(manifest));
      return;
    }
    if (req.url === "/installer") {
      // Chunked, without a length, so the page sees a download of unknown size.
      res.writeHead(200, { "Content-Type": "application/octet-stream" });
      res.write(installer.subarray(0, 1024));
      const rest = () => res.end(installer.subarray(1024));
      if (holding) {
        holding = false;
        held = rest;
      } else rest();
      return;
    }
    res.writeHead(404);
    res.end();
  });
  const port = await new Promise((resolve, reject) => {
    server.once("error", reject);
    server.listen(0, "127.0.0.1", () => resolve(server.address().port));
  });
  const base = `http://127.0.0.1:${port}`;

  return {
    url: `${base}/latest.json`,
    pubkey: official.pubkey,
    hits,
    release({ version, notes = null, todos = [], seguranca = false, badSignature = false }) {
      const signature = (badSignature ? other : official).sign(installer);
      manifest = {
        version,
        notes,
        // The updater reads a security release's mark at the top level, not inside `novidades`.
        seguranca,
        novidades: { todos },
        platforms: { [`linux-${os.arch() === "arm64" ? "aarch64" : "x86_64"}`]: { url: `${base}/installer`, signature } },
      };
    },
    none() {
      manifest = null;
    },
    hold() {
      holding = true;
    },
    release_download() {
      held?.();
      held = null;
    },
    env() {
      return { QUORVELLE_UPDATE_URL: `${base}/latest.json`, QUORVELLE_TEST_UPDATE_PUBKEY: official.pubkey };
    },
    async stop() {
      held?.();
      await new Promise((r) => server.close(r));
      server.closeAllConnections?.();
      fs.rmSync(dir, { recursive: true, force: true });
    },
  };
}
