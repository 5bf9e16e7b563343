// The desktop window's memory: the proportional set size (PSS, /proc/<pid>/smaps_rollup) of the
// program and every process of its tree (WebKit's web and network processes), on the first screen
// and after visiting every screen of the sidebar, beside `quorvelle serve` driven the same way from
// Chromium: the back end without a web view, the floor. Run by hand (bench/window_memory); the
// window opens on a virtual display of its own with a temporary data folder and keyring, past the
// first opening. The last line reads "window PSS after every screen: <N> MB" (the last round).
//
//   bench/window_memory [--rounds N] [--only window|serve]   (N visits of every screen, 1 by default)
//   QUORVELLE_BIN      the executable (default build/release/quorvelle, else build/debug/quorvelle)
import {
  cleanups,
  driver,
  group_kill,
  keyring,
  line_watch,
  program_pid,
  renderer,
  report,
  rest_ms,
  sleep,
  start,
  tools_check,
  window_open,
} from "./window_shared.mjs";

// The window measured here before its memory settings (DMA-BUF renderer in software, unlimited web
// process), for comparison.
const before = { first: 438, after: 787 };
// And before the interpreted script and the emblems drawn at their size (same machine, quiet).
const before_script = { first: "288-296", after: "304-324" };
const { bin, browser_start, workspace_new, workspace_past_first_run } = await import("../e2e/page.mjs");

const args = process.argv.slice(2);
const option = (name, otherwise) => (args.includes(name) ? args[args.indexOf(name) + 1] : otherwise);
const rounds = Number(option("--rounds", "1"));
const only = option("--only", "");
if (!Number.isInteger(rounds) || rounds < 1 || !["", "window", "serve"].includes(only)) {
  console.error("uso: bench/window_memory [--rounds N] [--only window|serve]");
  process.exit(2);
}
tools_check("window_memory");

// ---- the window ----

async function window_run() {
  const ws = workspace_new({ testMode: true });
  cleanups.push(ws.remove);
  workspace_past_first_run(ws);
  const win = await window_open(bin, ws);
  const lines = win.lines;

  console.log(`window: ${bin}`);
  const screens = await lines.bench("screens ");
  await lines.bench("first screen");
  await sleep(rest_ms);
  console.log(`renderer: ${renderer(win.web())}`);
  console.log(`${screens}`);
  const first = report("window PSS on the first screen", win.pid);
  const sums = [];
  for (let r = 1; r <= rounds; r++) {
    win.next();
    await lines.bench(`round ${r}`, 300_000);
    await sleep(rest_ms);
    sums.push(report(`window PSS after every screen (round ${r})`, win.pid));
  }
  await win.close();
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
