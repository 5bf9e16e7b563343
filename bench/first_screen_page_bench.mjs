// Time from navigation to the first rendered screen ("O que vamos resolver hoje?") of a workspace
// past its first run, through `quorvelle serve` in headless Chromium, in two ways: a fresh tab
// (a new browser context, nothing cached) and a reload of that tab. Each is the median of seven
// tabs, printed beside its goal of 300 ms; the run fails when a median passes its goal. Run it on a
// quiet machine, with a release build:
//
//   QUORVELLE_BIN=build/release/quorvelle node bench/first_screen_page_bench.mjs
import { browser_start, door_start, workspace_new, workspace_past_first_run } from "../e2e/page.mjs";

const goal_ms = { fresh: 300, reload: 300 };
const tabs = 7;
const ws = workspace_new();
workspace_past_first_run(ws);
const door = await door_start(ws);
const browser = await browser_start();
const medians = {};
try {
  const runs = { fresh: [], reload: [] };
  // Both the first load and the reload run this before any page script.
  const first_screen_time = () => window.__first_screen;
  for (let i = 0; i < tabs; i++) {
    const context = await browser.newContext();
    const page = await context.newPage();
    await page.addInitScript(() => {
      const seen = () => {
        const h = document.querySelector("main h1");
        if (h && h.textContent === "O que vamos resolver hoje?" && window.__first_screen === undefined) window.__first_screen = performance.now();
      };
      new MutationObserver(seen).observe(document, { subtree: true, childList: true, characterData: true });
    });
    await page.goto(door.at("/"));
    await page.waitForFunction(() => window.__first_screen !== undefined, null, { timeout: 60_000 });
    runs.fresh.push(await page.evaluate(first_screen_time));
    // The page settles (its files, fonts and start-up calls) before the reload, as a person's would.
    await page.waitForLoadState("networkidle");
    await page.reload();
    await page.waitForFunction(() => window.__first_screen !== undefined, null, { timeout: 60_000 });
    runs.reload.push(await page.evaluate(first_screen_time));
    await context.close();
  }
  for (const [kind, times] of Object.entries(runs)) {
    times.sort((a, b) => a - b);
    medians[kind] = times[Math.floor(times.length / 2)];
    console.log(
      `first rendered screen, ${kind === "fresh" ? "fresh tab" : "reload   "}: median ${medians[kind].toFixed(0)} ms after navigation, ` +
        `goal ${goal_ms[kind]} ms (runs: ${times.map((r) => r.toFixed(0)).join(", ")} ms)`,
    );
  }
} finally {
  await browser.close();
  await door.stop();
  ws.remove();
}
if (!(medians.fresh <= goal_ms.fresh && medians.reload <= goal_ms.reload)) process.exitCode = 1;
