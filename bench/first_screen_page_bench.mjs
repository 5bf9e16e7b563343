// Time from navigation to the first rendered screen ("O que vamos resolver hoje?") of a workspace
// past its first run, through `quorvelle serve` in headless Chromium: the median of seven fresh
// tabs, against its goal of 5 s. Run it on a quiet machine, after a debug build:
//
//   node bench/first_screen_page_bench.mjs      (QUORVELLE_BIN picks another executable)
import { browser_start, door_start, workspace_new, workspace_past_first_run } from "../e2e/page.mjs";

const goal_ms = 5000;
const ws = workspace_new();
workspace_past_first_run(ws);
const door = await door_start(ws);
const browser = await browser_start();
let median = Infinity;
try {
  const runs = [];
  for (let i = 0; i < 7; i++) {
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
    runs.push(await page.evaluate(() => window.__first_screen));
    await context.close();
  }
  runs.sort((a, b) => a - b);
  median = runs[Math.floor(runs.length / 2)];
  console.log(`first rendered screen: median ${median.toFixed(0)} ms after navigation, goal ${goal_ms} ms (runs: ${runs.map((r) => r.toFixed(0)).join(", ")} ms)`);
} finally {
  await browser.close();
  await door.stop();
  ws.remove();
}
if (median >= goal_ms) process.exitCode = 1;
