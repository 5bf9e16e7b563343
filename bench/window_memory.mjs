// The desktop window's memory: the proportional set size (PSS, /proc/<pid>/smaps_rollup) of the
// program and every process of its tree (WebKit's web and network processes), on the first screen
// and after visiting every screen of the sidebar, beside `quorvelle serve` driven the same way from
// Chromium: the back end without a web view, the floor. Run by hand (bench/window_memory); the
// window opens on a virtual display of its own with a temporary data folder and keyring, past the
// first opening. The last line reads "window PSS after every screen: <N> MB" (the last round).
//
//   bench/window_memory [--rounds N] [--only window|serve]   (N visits of every screen, 1 by default)
//   QUORVELLE_BIN      the executable (default build/release/quorvelle, else build/debug/quorvelle)
import { spawn, spawnSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";

// The window measured here before its memory settings (DMA-BUF renderer in software, unlimited web
// process), for comparison.
const before = { first: 438, after: 787 };
// And before the interpreted script and the emblems drawn at their size (same machine, quiet).
const before_script = { first: "288-296", after: "304-324" };
const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, "..");
if (!process.env.QUORVELLE_BIN) {
  const release = path.join(root, "build/release/quorvelle");
  process.env.QUORVELLE_BIN = fs.existsSync(release) ? release : path.join(root, "build/debug/quorvelle");
}
const { bin, browser_start, call, workspace_new, workspace_past_first_run } = await import("../e2e/page.mjs");
const keyring = path.join(root, "tests/fakes/with-keyring");
const driver = path.join(here, "window_memory_driver.js");

const args = process.argv.slice(2);
const option = (name, otherwise) => (args.includes(name) ? args[args.indexOf(name) + 1] : otherwise);
const rounds = Number(option("--rounds", "1"));
const only = option("--only", "");
if (!Number.isInteger(rounds) || rounds < 1 || !["", "window", "serve"].includes(only)) {
  console.error("uso: bench/window_memory [--rounds N] [--only window|serve]");
  process.exit(2);
}
for (const tool of ["Xvfb", "openbox", "xdotool", "wmctrl"]) {
  if (spawnSync("sh", ["-c", `command -v ${tool}`]).status !== 0) {
    console.error(`window_memory: ${tool} missing (run scripts/bootstrap)`);
    process.exit(1);
  }
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
// Each figure is read after the page has rested this long: the web process gives memory back on its
// own schedule (every few seconds), as it does while the user reads a screen.
const rest_ms = 10_000;

// ---- the process tree and its memory ----

function ppid_of(pid) {
  try {
    const stat = fs.readFileSync(`/proc/${pid}/stat`, "utf8");
    return Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]);
  } catch {
    return -1;
  }
}

/** `pid` and every process below it. */
function tree(pid) {
  const parents = new Map();
  for (const name of fs.readdirSync("/proc")) if (/^\d+$/.test(name)) parents.set(Number(name), ppid_of(name));
  const found = [pid];
  for (let i = 0; i < found.length; i++) for (const [p, pp] of parents) if (pp === found[i]) found.push(p);
  return found;
}

function program_of(pid) {
  try {
    return path.basename(fs.readFileSync(`/proc/${pid}/cmdline`, "utf8").split("\0")[0]);
  } catch {
    return "?";
  }
}

/** PSS in kB: the whole, and its anonymous and file-backed parts. */
function pss_kb(pid) {
  let text = "";
  try {
    text = fs.readFileSync(`/proc/${pid}/smaps_rollup`, "utf8");
  } catch {
    // gone
  }
  const field = (name) => Number(new RegExp(`^${name}:\\s+(\\d+) kB`, "m").exec(text)?.[1] ?? 0);
  return { all: field("Pss"), anon: field("Pss_Anon"), file: field("Pss_File") + field("Pss_Shmem"), gl: gl_kb(pid) };
}

/** The PSS of the GL driver's libraries (Mesa and the LLVM it compiles with) in kB. */
function gl_kb(pid) {
  let kb = 0;
  let gl = false;
  try {
    for (const line of fs.readFileSync(`/proc/${pid}/smaps`, "utf8").split("\n")) {
      if (/^[0-9a-f]+-[0-9a-f]+ /.test(line)) gl = /libLLVM|libgallium|_dri\.so|libGLX_mesa|libEGL_mesa/.test(line);
      else if (gl && line.startsWith("Pss:")) kb += Number(line.split(/\s+/)[1]);
    }
  } catch {
    // gone
  }
  return kb;
}

/** The first process named quorvelle at or below `pid` (the wrappers fork before it starts). */
async function program_pid(pid, ms = 30_000) {
  const end = Date.now() + ms;
  while (Date.now() < end) {
    const p = tree(pid).find((q) => program_of(q) === "quorvelle");
    if (p) return p;
    await sleep(50);
  }
  throw new Error("the program did not start");
}

const mb = (kb) => kb / 1024;

/** Prints the PSS of each process of the tree under `pid` and their sum; answers the sum in MB. */
function report(what, pid) {
  const rows = tree(pid).map((p) => ({ p, name: program_of(p), kb: pss_kb(p) }));
  const sum = rows.reduce((s, r) => s + r.kb.all, 0);
  console.log(`${what}: ${mb(sum).toFixed(0)} MB`);
  const f = (kb) => mb(kb).toFixed(1).padStart(7);
  for (const r of rows) console.log(`  ${r.name.padEnd(22)} ${f(r.kb.all)} MB (anonymous ${f(r.kb.anon)}, files ${f(r.kb.file)}, of which GL driver ${f(r.kb.gl)})`);
  return mb(sum);
}

/** What WebKit draws with, from the environment, the machine and the libraries the web process loaded. */
function renderer(web_pid) {
  let maps = "";
  try {
    maps = fs.readFileSync(`/proc/${web_pid}/maps`, "utf8");
  } catch {
    // gone
  }
  const gpu = fs.existsSync("/dev/dri") && fs.readdirSync("/dev/dri").some((n) => n.startsWith("renderD"));
  const gl = /libEGL|libGL/.test(maps);
  const software = /libgallium|swrast|llvmpipe/.test(maps);
  const env = ["WEBKIT_DISABLE_DMABUF_RENDERER", "WEBKIT_DISABLE_COMPOSITING_MODE", "LIBGL_ALWAYS_SOFTWARE"]
    .filter((v) => process.env[v])
    .map((v) => `${v}=${process.env[v]}`);
  const drawing = !gl ? "no GL in the web process (CPU drawing)" : software ? "GL in software (Mesa llvmpipe)" : "GL on the GPU";
  let environ = "";
  try {
    environ = fs.readFileSync(`/proc/${web_pid}/environ`, "utf8");
  } catch {
    // gone
  }
  const jit = environ.split("\0").includes("JSC_useJIT=0") ? "script interpreted (JIT off)" : "script JIT on";
  return `${drawing}; ${jit}; render node ${gpu ? "present" : "absent"}${env.length ? "; " + env.join(" ") : ""}`;
}

// ---- lines of a child's output ----

function line_watch(child) {
  let text = "";
  const on = (d) => {
    text += d;
  };
  child.stdout.on("data", on);
  child.stderr.on("data", on);
  return {
    text: () => text,
    /** Waits for "bench: <prefix>…" (the driver's lines); answers the rest of that line. */
    async bench(prefix, ms = 120_000) {
      const end = Date.now() + ms;
      while (Date.now() < end) {
        const m = new RegExp(`bench: (${prefix}[^\\n]*)`).exec(text);
        if (m) return m[1];
        const failed = /bench: ((failed|missing|not reached)[^\n]*)/.exec(text);
        if (failed) throw new Error(failed[1]);
        if (child.exitCode !== null) throw new Error(`the program ended (${child.exitCode}):\n${text.slice(-2000)}`);
        await sleep(50);
      }
      throw new Error(`no "bench: ${prefix}" within ${ms} ms:\n${text.slice(-2000)}`);
    },
  };
}

function group_kill(child) {
  if (!child || child.exitCode !== null || child.signalCode !== null) return;
  try {
    process.kill(-child.pid, "SIGTERM");
  } catch {
    // already gone
  }
}

const started = [];
const cleanups = [];
process.on("exit", () => {
  for (const c of started) group_kill(c);
  for (const f of cleanups) f();
});
for (const s of ["SIGINT", "SIGTERM", "SIGHUP"]) process.on(s, () => process.exit(129));

function start(cmd, argv, options) {
  const child = spawn(cmd, argv, { detached: true, ...options });
  started.push(child);
  return child;
}

// ---- the window ----

async function display_start(dir) {
  const xvfb = start("Xvfb", ["-displayfd", "3", "-screen", "0", "1920x1080x24", "-nolisten", "tcp"], {
    stdio: ["ignore", "ignore", "ignore", "pipe"],
  });
  const number = await new Promise((resolve, reject) => {
    let out = "";
    const timer = setTimeout(() => reject(new Error("Xvfb did not start")), 10_000);
    xvfb.stdio[3].on("data", (d) => {
      out += d;
      if (out.includes("\n")) {
        clearTimeout(timer);
        resolve(out.trim());
      }
    });
  });
  const display = `:${number}`;
  start("openbox", ["--sm-disable"], { stdio: "ignore", env: { ...process.env, DISPLAY: display } });
  const end = Date.now() + 10_000;
  while (spawnSync("wmctrl", ["-m"], { env: { ...process.env, DISPLAY: display } }).status !== 0) {
    if (Date.now() > end) throw new Error("the window manager did not start");
    await sleep(50);
  }
  fs.writeFileSync(path.join(dir, "display"), display);
  return display;
}

function x(display, ...argv) {
  return spawnSync(argv[0], argv.slice(1), { env: { ...process.env, DISPLAY: display }, encoding: "utf8" });
}

async function window_id(display, child) {
  const end = Date.now() + 60_000;
  while (Date.now() < end) {
    const id = x(display, "xdotool", "search", "--onlyvisible", "--name", "^Quorvelle$").stdout.split("\n")[0];
    if (id) return id;
    if (child.exitCode !== null) break;
    await sleep(50);
  }
  throw new Error("the window did not appear");
}

async function window_run() {
  const ws = workspace_new({ testMode: true });
  cleanups.push(ws.remove);
  workspace_past_first_run(ws);
  const display = await display_start(path.dirname(ws.data));
  const child = start(
    keyring,
    ["--home", ws.keys, "sh", "-c", 'export DISPLAY="$DISPLAY_FOR_RUN"; exec "$0" --test-mode', bin],
    {
      stdio: ["ignore", "pipe", "pipe"],
      env: {
        ...process.env,
        XDG_DATA_HOME: ws.data,
        DISPLAY_FOR_RUN: display,
        QUORVELLE_TEST_SCRIPT: driver,
        QUORVELLE_LOG: "warn",
        NO_AT_BRIDGE: "1",
      },
    },
  );
  const lines = line_watch(child);
  const pid = await program_pid(child.pid);
  const id = await window_id(display, child);
  const next = () => {
    x(display, "xdotool", "windowactivate", "--sync", id);
    x(display, "xdotool", "key", "F9");
  };

  console.log(`window: ${bin}`);
  const screens = await lines.bench("screens ");
  await lines.bench("first screen");
  await sleep(rest_ms);
  const web = tree(pid).find((p) => program_of(p) === "WebKitWebProcess");
  console.log(`renderer: ${renderer(web)}`);
  console.log(`${screens}`);
  const first = report("window PSS on the first screen", pid);
  const sums = [];
  for (let r = 1; r <= rounds; r++) {
    next();
    await lines.bench(`round ${r}`, 300_000);
    await sleep(rest_ms);
    sums.push(report(`window PSS after every screen (round ${r})`, pid));
  }
  x(display, "wmctrl", "-i", "-c", id);
  const end = Date.now() + 10_000;
  while (child.exitCode === null && Date.now() < end) await sleep(50);
  return { first, sums };
}

// ---- the floor: the loopback door with Chromium ----

async function serve_run() {
  const ws = workspace_new({ testMode: true });
  cleanups.push(ws.remove);
  workspace_past_first_run(ws);
  const child = start(keyring, ["--home", ws.keys, bin, "--test-mode", "serve"], {
    stdio: ["ignore", "pipe", "pipe"],
    env: { ...process.env, XDG_DATA_HOME: ws.data, QUORVELLE_LOG: "warn" },
  });
  const lines = line_watch(child);
  const end = Date.now() + 30_000;
  let url = null;
  while (!url && Date.now() < end) {
    url = /^http:\/\/127\.0\.0\.1:\d+\/#token=[0-9a-f]+$/m.exec(lines.text())?.[0] ?? null;
    if (child.exitCode !== null) throw new Error(`serve ended (${child.exitCode}):\n${lines.text()}`);
    if (!url) await sleep(50);
  }
  if (!url) throw new Error("serve printed no address");
  const pid = await program_pid(child.pid);
  await sleep(1000);
  const idle = report("quorvelle serve PSS before any page", pid);

  const browser = await browser_start();
  try {
    const context = await browser.newContext({ viewport: { width: 1440, height: 900 } });
    const page = await context.newPage();
    let said = "";
    page.on("console", (m) => {
      said += m.text() + "\n";
    });
    const bench = async (prefix, ms = 120_000) => {
      const stop = Date.now() + ms;
      while (Date.now() < stop) {
        const m = new RegExp(`bench: (${prefix}[^\\n]*)`).exec(said);
        if (m) return m[1];
        const failed = /bench: ((failed|missing|not reached)[^\n]*)/.exec(said);
        if (failed) throw new Error("serve: " + failed[1]);
        await sleep(50);
      }
      throw new Error(`serve: no "bench: ${prefix}" within ${ms} ms`);
    };
    await page.addInitScript({ path: driver });
    await page.goto(`${url}&/`);
    await bench("first screen");
    await sleep(rest_ms);
    const first = report("quorvelle serve PSS on the first screen", pid);
    let after = first;
    for (let r = 1; r <= rounds; r++) {
      await page.keyboard.press("F9");
      await bench(`round ${r}`, 300_000);
      await sleep(rest_ms);
      after = report(`quorvelle serve PSS after every screen (round ${r})`, pid);
    }
    return { idle, first, after };
  } finally {
    await browser.close();
    group_kill(child);
  }
}

const floor = only === "window" ? null : await serve_run();
const win = only === "serve" ? null : await window_run();
console.log("");
if (floor)
  console.log(`floor (quorvelle serve, no web view): ${floor.idle.toFixed(0)} MB idle, ${floor.after.toFixed(0)} MB after every screen`);
if (win) {
  console.log(`before the memory settings (release build of the commit before them, this machine): ${before.first} MB on the first screen, ${before.after} MB after every screen`);
  console.log(`before the interpreted script and the emblems drawn at their size: ${before_script.first} MB on the first screen, ${before_script.after} MB after every screen`);
  console.log(`window PSS on the first screen: ${win.first.toFixed(0)} MB`);
  console.log(`window PSS after every screen: ${win.sums[win.sums.length - 1].toFixed(0)} MB`);
}
// The display and its window manager would keep the script alive; the exit handler ends them.
process.exit(0);
