// The page side of the window benchmarks: run by the page once it has loaded (in the window through
// QUORVELLE_TEST_SCRIPT, in Chromium as an init script). It waits for the first screen, then steps on
// each F9 key press. Each stop is a console line "bench: <what>", after which the page is left alone
// until the next F9, so the memory read in between is that of a page at rest.
//   bench/window_memory: each step visits every screen of the sidebar once through its own links
//     and comes back to Início.
//   bench/window_speed sets `window.__bench_screens` before this script: a list of { route, steps,
//     content } (steps: [{ tab | button: its text }] clicked in turn once shown; content: a CSS
//     selector). Each step opens one of them from Início and times it from its route to its content
//     drawn ("bench: drawn <index> <ms>"); then a last step visits every screen of the sidebar.
(() => {
  if (window.top !== window || window.__bench_driver) return;
  window.__bench_driver = true;
  const say = (line) => console.log("bench: " + line);
  const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
  const painted = () => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));

  let go = null;
  window.addEventListener(
    "keydown",
    (e) => {
      if (e.key !== "F9") return;
      e.preventDefault();
      e.stopImmediatePropagation();
      const next = go;
      go = null;
      if (next) next();
    },
    true,
  );
  const stop = (what) => {
    say(what);
    return new Promise((r) => {
      go = r;
    });
  };

  async function until(check, ms) {
    const end = Date.now() + ms;
    while (Date.now() < end) {
      if (check()) return true;
      await sleep(50);
    }
    return false;
  }

  // The page has stopped changing: no DOM change for 750 ms (at most 15 s, for screens that tick).
  let changed = Date.now();
  new MutationObserver(() => {
    changed = Date.now();
  }).observe(document, { subtree: true, childList: true, attributes: true, characterData: true });
  async function settled() {
    const end = Date.now() + 15_000;
    while (Date.now() < end && Date.now() - changed < 750) await sleep(100);
    await painted();
  }

  const heading = () => document.querySelector("main h1")?.textContent ?? "";
  const links = () => [...document.querySelectorAll('nav[aria-label="Módulos"] a[href^="#/"]')];

  async function visit(href) {
    const link = links().find((a) => a.getAttribute("href") === href);
    if (!link) return say(`missing ${href}`);
    // Until the router draws the next screen, the one left keeps its heading and the page can be
    // quiet: a visit ends once a heading of the new screen's own is drawn and the page settles.
    const left = document.querySelector("main h1");
    changed = Date.now();
    link.click();
    if (!(await until(() => location.hash === href || (href === "#/" && location.hash === ""), 10_000)))
      return say(`not reached ${href}`);
    const drawn = () => {
      const h = document.querySelector("main h1");
      return h !== null && h !== left && h.textContent !== "";
    };
    if (!(await until(drawn, 10_000))) return say(`not reached ${href}: its heading was not drawn`);
    await settled();
    say(`visited ${href}`);
  }

  /** Every screen of the sidebar once, then back to the first (Início). */
  async function tour(hrefs) {
    for (const href of hrefs.slice(1)) await visit(href);
    await visit(hrefs[0]);
  }

  const frame = () => new Promise((r) => requestAnimationFrame(r));
  const labelled = (selector, text) => [...document.querySelectorAll(selector)].find((e) => e.textContent.trim() === text);

  /** Opens `screen` from Início; answers the milliseconds from its route to its content drawn, or null. */
  async function timed(screen, ms = 180_000) {
    const start = performance.now();
    const end = start + ms;
    location.hash = screen.route;
    const steps = [...(screen.steps ?? [])];
    while (performance.now() < end) {
      await frame();
      const step = steps[0];
      if (step) {
        const el = step.tab ? labelled('[role="tab"]', step.tab) : labelled("button", step.button);
        if (el) {
          el.click();
          steps.shift();
        }
      } else if (document.querySelector(screen.content)) {
        await painted();
        return performance.now() - start;
      }
    }
    return null;
  }

  async function speed(screens, hrefs) {
    for (const [i, screen] of screens.entries()) {
      const ms = await timed(screen);
      if (ms === null) return say(`failed: ${screen.route} drew no ${screen.content}`);
      await stop(`drawn ${i} ${ms.toFixed(0)}`);
      await visit(hrefs[0]);
    }
    await tour(hrefs);
    await stop("round 1");
  }

  async function main() {
    const home = await until(() => heading() === "O que vamos resolver hoje?", 120_000);
    if (!home) return say("failed: the first screen did not draw");
    await settled();
    const hrefs = links().map((a) => a.getAttribute("href"));
    say(`screens ${hrefs.join(" ")}`);
    if (window.__bench_screens) {
      await stop("first screen");
      return speed(window.__bench_screens, hrefs);
    }
    for (let round = 0; ; round++) {
      await stop(round === 0 ? "first screen" : `round ${round}`);
      await tour(hrefs);
    }
  }

  if (document.readyState === "loading") document.addEventListener("DOMContentLoaded", main, { once: true });
  else main();
})();
