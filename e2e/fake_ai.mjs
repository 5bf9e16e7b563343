// Fakes of the AI peers for the browser tests, reached by `quorvelle --test-mode serve` through
// its test seams: the local AI server (plain HTTP on 127.0.0.1) and an OpenAI-compatible external
// provider (HTTPS on 127.0.0.2 with a throwaway self-signed certificate). Each records every
// request it gets and answers from a queue the test fills.
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import http from "node:http";
import https from "node:https";
import os from "node:os";
import path from "node:path";

export function body_of(req) {
  return new Promise((resolve) => {
    let data = "";
    req.setEncoding("utf8");
    req.on("data", (d) => {
      data += d;
    });
    req.on("end", () => resolve(data));
  });
}

const json = (res, status, value) => {
  res.writeHead(status, { "Content-Type": "application/json" });
  res.end(JSON.stringify(value));
};

/** The answer the queue holds next, a status and a body; null when the queue is empty. */
function take(queue) {
  return queue.length > 0 ? queue.shift() : null;
}

export function listen(server, host) {
  return new Promise((resolve, reject) => {
    server.once("error", reject);
    server.listen(0, host, () => resolve(server.address().port));
  });
}

/** A listed model: a name (a chat model) or {name, capabilities, family}. */
function tag_of(m) {
  if (typeof m === "string") return { name: m, details: { family: "llama" }, capabilities: ["completion"] };
  return { name: m.name, details: { family: m.family ?? "llama" }, capabilities: m.capabilities ?? ["completion"] };
}

/** Streams one scripted download: its lines, waits and holds, then the end it was given. */
async function pull_stream(res, script, holds) {
  res.writeHead(200, { "Content-Type": "application/x-ndjson" });
  for (const step of script.steps) {
    if (step === "hold") {
      // A release that came before the stream got here counts for this hold.
      if (holds.early > 0) holds.early--;
      else await new Promise((r) => holds.waiting.push(r));
    }
    else if (typeof step.wait === "number") await new Promise((r) => setTimeout(r, step.wait));
    else res.write(JSON.stringify(step) + "\n");
  }
  if (script.end === "success") {
    if (script.install) script.models.push(script.install);
    res.write(JSON.stringify({ status: "success" }) + "\n");
  }
  // Any other end closes the stream cleanly without the last line: a download that did not finish.
  res.end();
}

/**
 * The local AI server: `GET /api/tags` lists `models` (the array is read at each request, so a
 * test may change it); `POST /api/chat` answers the next queued reply (`reply(text, delay)`,
 * `reply_held(text)`, which waits for `release()`, or `fail(status, message)`), or 500 when none is queued; `POST /api/embed` always fails, so
 * questions are found by full text; `POST /api/pull` streams the next queued download
 * (`pull(steps, {end, install})`: each step a line object, {wait: ms} or "hold", which waits for
 * `release()`), or 500 when none is queued. `requests` holds {method, path, body}.
 */
export async function local_ai_start(models = ["llama3.2:3b"]) {
  const requests = [];
  const queue = [];
  const pulls = [];
  const holds = { waiting: [], early: 0 };
  const server = http.createServer(async (req, res) => {
    const body = await body_of(req);
    requests.push({ method: req.method, path: req.url, body: body === "" ? null : JSON.parse(body) });
    if (req.method === "GET" && req.url === "/api/tags") return json(res, 200, { models: models.map(tag_of) });
    if (req.method === "POST" && req.url === "/api/pull") {
      const script = take(pulls);
      if (!script) return json(res, 500, { error: "sem download roteirizado" });
      return pull_stream(res, script, holds);
    }
    if (req.method === "POST" && req.url === "/api/chat") {
      const next = take(queue) ?? { status: 500, value: { error: "sem resposta roteirizada" } };
      if (next.delay) await new Promise((r) => setTimeout(r, next.delay));
      if (next.held) {
        if (holds.early > 0) holds.early--;
        else await new Promise((r) => holds.waiting.push(r));
      }
      return json(res, next.status, next.value);
    }
    return json(res, 404, { error: "rota desconhecida" });
  });
  const port = await listen(server, "127.0.0.1");
  return {
    url: `http://127.0.0.1:${port}`,
    requests,
    chats: () => requests.filter((r) => r.path === "/api/chat"),
    reply(text, delay = 0) {
      queue.push({ status: 200, delay, value: { model: models[0], message: { role: "assistant", content: text }, done: true } });
    },
    reply_held(text) {
      queue.push({ status: 200, held: true, value: { model: models[0], message: { role: "assistant", content: text }, done: true } });
    },
    fail(status, message) {
      queue.push({ status, value: { error: message } });
    },
    pull(steps, { end = "success", install = null } = {}) {
      pulls.push({ steps, end, install, models });
    },
    /** Lets every held download or answer go on; with none held yet, the next hold is passed through. */
    release() {
      if (holds.waiting.length === 0) holds.early++;
      for (const r of holds.waiting.splice(0)) r();
    },
    stop: () => {
      for (const r of holds.waiting.splice(0)) r();
      return new Promise((r) => server.close(r));
    },
  };
}

/**
 * A throwaway self-signed certificate for localhost, 127.0.0.1 and 127.0.0.2 in a new temporary
 * folder: { dir, key, ca } (the key and certificate files); the caller removes `dir`.
 */
export function certificate_make(prefix) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), prefix));
  const key = path.join(dir, "key.pem");
  const ca = path.join(dir, "cert.pem");
  const made = spawnSync(
    "openssl",
    ["req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes", "-keyout", key, "-out", ca, "-days", "2",
      "-subj", "/CN=localhost", "-addext", "subjectAltName=DNS:localhost,IP:127.0.0.1,IP:127.0.0.2"],
    { encoding: "utf8" },
  );
  if (made.status !== 0) throw new Error("openssl could not make the certificate: " + made.stderr);
  return { dir, key, ca };
}

/**
 * The external provider: any `POST` answers the next queued chat text (`reply(text)`), or "ok".
 * `base` is its address for QUORVELLE_TEST_EXTERNAL_BASE, `ca` the certificate file to trust.
 */
export async function provider_start() {
  const { dir, key, ca } = certificate_make("quorvelle-provider-");
  const requests = [];
  const queue = [];
  const server = https.createServer({ key: fs.readFileSync(key), cert: fs.readFileSync(ca) }, async (req, res) => {
    const body = await body_of(req);
    requests.push({ method: req.method, path: req.url, authorization: req.headers.authorization ?? null, body: body === "" ? null : JSON.parse(body) });
    const text = take(queue) ?? "ok";
    json(res, 200, { id: "x", object: "chat.completion", choices: [{ index: 0, message: { role: "assistant", content: text }, finish_reason: "stop" }] });
  });
  const port = await listen(server, "127.0.0.2");
  return {
    base: `https://127.0.0.2:${port}/v1`,
    ca,
    requests,
    reply(text) {
      queue.push(text);
    },
    async stop() {
      await new Promise((r) => server.close(r));
      fs.rmSync(dir, { recursive: true, force: true });
    },
  };
}
