// The page side of bench/window_memory: run by the page once it has loaded (in the window through
// QUORVELLE_TEST_SCRIPT, in Chromium as an init script). It waits for the first screen, then, on
// each F9 key press, visits every screen of the sidebar once through its own links and comes back
// to Início. Each stop is a console line "bench: <what>", after which the page is left alone until
// the next F9, so the memory read in between is that of a page at rest.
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
    link.click();
    if (!(await until(() => location.hash === href || (href === "#/" && location.hash === ""), 10_000)))
      return say(`not reached ${href}`);
    await until(() => heading() !== "", 10_000);
    await settled();
    say(`visited ${href}`);
  }

  async function main() {
    const home = await until(() => heading() === "O que vamos resolver hoje?", 120_000);
    if (!home) return say("failed: the first screen did not draw");
    await settled();
    const hrefs = links().map((a) => a.getAttribute("href"));
    say(`screens ${hrefs.join(" ")}`);
    for (let round = 0; ; round++) {
      await stop(round === 0 ? "first screen" : `round ${round}`);
      for (const href of hrefs.slice(1)) await visit(href);
      await visit(hrefs[0]);
    }
  }

  if (document.readyState === "loading") document.addEventListener("DOMContentLoaded", main, { once: true });
  else main();
})();
