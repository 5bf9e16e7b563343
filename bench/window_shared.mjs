// What the window benchmarks share: the release window on a virtual display of its own (Xvfb and
// openbox) driven by a page script (bench/window_driver.js, through QUORVELLE_TEST_SCRIPT), the
// lines the script prints, and the proportional set size (PSS) of the program's process tree.
import { spawn, spawnSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";

export const here = path.dirname(fileURLToPath(import.meta.url));
export const root = path.resolve(here, "..");
if (!process.env.QUORVELLE_BIN) {
  const release = path.join(root, "build/release/quorvelle");
  process.env.QUORVELLE_BIN = fs.existsSync(release) ? release : path.join(root, "build/debug/quorvelle");
}
export const keyring = path.join(root, "tests/fakes/with-keyring");
export const driver = path.join(here, "window_driver.js");

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
// Each figure is read after the page has rested this long: the web process gives memory back on its
// own schedule (every few seconds), as it does while the user reads a screen.
export const rest_ms = 10_000;

/** Ends with status 1 when a tool the window needs is missing. */
export function tools_check(bench) {
  for (const tool of ["Xvfb", "openbox", "xdotool", "wmctrl"]) {
    if (spawnSync("sh", ["-c", `command -v ${tool}`]).status !== 0) {
      console.error(`${bench}: ${tool} missing (run scripts/bootstrap)`);
      process.exit(1);
    }
  }
}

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
export function tree(pid) {
  const parents = new Map();
  for (const name of fs.readdirSync("/proc")) if (/^\d+$/.test(name)) parents.set(Number(name), ppid_of(name));
  const found = [pid];
  for (let i = 0; i < found.length; i++) for (const [p, pp] of parents) if (pp === found[i]) found.push(p);
  return found;
}

export function program_of(pid) {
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
export async function program_pid(pid, ms = 30_000) {
  const end = Date.now() + ms;
  while (Date.now() < end) {
    const p = tree(pid).find((q) => program_of(q) === "quorvelle");
    if (p) return p;
    await sleep(50);
  }
  throw new Error("the program did not start");
}

const mb = (kb) => kb / 1024;

/** Prints the PSS of each process of the tree under `pid` and their sum (unless `quiet`); answers the sum in MB. */
export function report(what, pid, { quiet = false } = {}) {
  const rows = tree(pid).map((p) => ({ p, name: program_of(p), kb: pss_kb(p) }));
  const sum = rows.reduce((s, r) => s + r.kb.all, 0);
  if (quiet) return mb(sum);
  console.log(`${what}: ${mb(sum).toFixed(0)} MB`);
  const f = (kb) => mb(kb).toFixed(1).padStart(7);
  for (const r of rows) console.log(`  ${r.name.padEnd(22)} ${f(r.kb.all)} MB (anonymous ${f(r.kb.anon)}, files ${f(r.kb.file)}, of which GL driver ${f(r.kb.gl)})`);
  return mb(sum);
}

/** The script engine's tiers from the web process's environment: interpreter, baseline JIT or every tier. */
export function script_engine(environ) {
  const on = (name) => !environ.includes(`JSC_${name}=0`) && !environ.includes(`JSC_${name}=false`);
  if (!on("useJIT")) return "script interpreted (JIT off)";
  if (!on("useDFGJIT")) return "script JIT: baseline tier only";
  return on("useFTLJIT") ? "script JIT: every tier" : "script JIT: baseline and DFG tiers";
}

/** What WebKit draws with, from the environment, the machine and the libraries the web process loaded. */
export function renderer(web_pid) {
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
  return `${drawing}; ${script_engine(environ.split("\0"))}; render node ${gpu ? "present" : "absent"}${env.length ? "; " + env.join(" ") : ""}`;
}

// ---- lines of a child's output ----

/**
 * Collects a child's output. `bench(prefix)` waits for the driver's line "bench: <prefix>…" and
 * answers it (without "bench: "); one that names a failure throws. `take_from` lets a caller wait for
 * the same line twice (a second round) by searching after the last line answered.
 */
export function line_watch(child) {
  let text = "";
  let from = 0;
  const on = (d) => {
    text += d;
  };
  child.stdout.on("data", on);
  child.stderr.on("data", on);
  return {
    text: () => text,
    async bench(prefix, ms = 120_000) {
      const end = Date.now() + ms;
      while (Date.now() < end) {
        const rest = text.slice(from);
        const m = new RegExp(`bench: (${prefix}[^\\n]*)\\n`).exec(rest);
        if (m) {
          from += m.index + m[0].length;
          return m[1];
        }
        const failed = /bench: ((failed|missing|not reached)[^\n]*)/.exec(rest);
        if (failed) throw new Error(failed[1]);
        if (child.exitCode !== null) throw new Error(`the program ended (${child.exitCode}):\n${text.slice(-2000)}`);
        await sleep(50);
      }
      throw new Error(`no "bench: ${prefix}" within ${ms} ms:\n${text.slice(-2000)}`);
    },
  };
}

// ---- processes ----

export function group_kill(child) {
  if (!child || child.exitCode !== null || child.signalCode !== null) return;
  try {
    process.kill(-child.pid, "SIGTERM");
  } catch {
    // already gone
  }
}

const started = [];
/** Functions run when the script ends (removing temporary folders). */
export const cleanups = [];
process.on("exit", () => {
  for (const c of started) group_kill(c);
  for (const f of cleanups) f();
});
for (const s of ["SIGINT", "SIGTERM", "SIGHUP"]) process.on(s, () => process.exit(129));

/** Spawns in a process group of its own, ended when the script ends. */
export function start(cmd, argv, options) {
  const child = spawn(cmd, argv, { detached: true, ...options });
  started.push(child);
  return child;
}

// ---- the window ----

async function display_start() {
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
  const wm = start("openbox", ["--sm-disable"], { stdio: "ignore", env: { ...process.env, DISPLAY: display } });
  const end = Date.now() + 30_000;
  while (spawnSync("wmctrl", ["-m"], { env: { ...process.env, DISPLAY: display } }).status !== 0) {
    if (Date.now() > end) throw new Error("the window manager did not start");
    await sleep(50);
  }
  return { display, stop: () => [wm, xvfb].forEach(group_kill) };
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

/**
 * Opens the window of `bin` in test mode on the workspace `ws` (from e2e/page.mjs) on a display of
 * its own, running `script` in its pages, with `env` added to the environment. Answers { lines,
 * pid (the program's), web() (the web process's pid), next() (an F9 key press: the driver's next
 * step), close() }.
 */
export async function window_open(bin, ws, { script = driver, env = {} } = {}) {
  const display = await display_start();
  const child = start(
    keyring,
    ["--home", ws.keys, "sh", "-c", 'export DISPLAY="$DISPLAY_FOR_RUN"; exec "$0" --test-mode', bin],
    {
      stdio: ["ignore", "pipe", "pipe"],
      env: {
        ...process.env,
        XDG_DATA_HOME: ws.data,
        DISPLAY_FOR_RUN: display.display,
        QUORVELLE_TEST_SCRIPT: script,
        QUORVELLE_LOG: "warn",
        NO_AT_BRIDGE: "1",
        ...env,
      },
    },
  );
  const lines = line_watch(child);
  const pid = await program_pid(child.pid);
  const id = await window_id(display.display, child);
  return {
    lines,
    pid,
    web: () => tree(pid).find((p) => program_of(p) === "WebKitWebProcess"),
    next() {
      x(display.display, "xdotool", "windowactivate", "--sync", id);
      x(display.display, "xdotool", "key", "F9");
    },
    async close() {
      x(display.display, "wmctrl", "-i", "-c", id);
      const end = Date.now() + 10_000;
      while (child.exitCode === null && Date.now() < end) await sleep(50);
      group_kill(child);
      display.stop();
    },
  };
}
