// Browser test of the Prospecção screen's own scraper file against the real back end in test
// mode: "já tenho o arquivo" opens the system's open dialog (the scripted picker) for a program
// without an extension, then checks the chosen file with `prospect_gmaps_set` and reloads; a
// cancel does nothing, a file of another version is refused, and "escolher de novo" replaces a
// file that no longer checks.
//
//   node --test e2e/leads_scraper.test.mjs     (the executable must embed the built page)
import assert from "node:assert/strict";
import crypto from "node:crypto";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { call, invoke, invoke_log, screen_checks, screen_start, screen_stop } from "./page.mjs";

const PROGRAM = "#!/bin/sh\nexit 0\n";
const CHECKED = "Google Maps pronto. A versão do arquivo foi conferida.";
const REFUSED = "esse arquivo não é a versão conferida (v1.18.1). Baixe a v1.18.1 oficial do kavdi/google-maps-scraper no GitHub.";

let s = {};
let dir;
let picker;
let good;
let other;
let sent;
const page = () => s.t.page;
const { until } = screen_checks("PROSPECCAO_SHOTS", page);
const text_of = (locator) => locator.first().textContent({ timeout: 2_000 }).catch(() => null);
const error_line = () => text_of(page().locator("[role=alert] span"));
const status_line = () => text_of(page().locator("[role=status] span"));
const sources = () => page().locator("[data-source-state=gmaps]");
const button = (name) => sources().getByRole("button", { name, exact: true });
const shown = () =>
  fs.existsSync(`${picker}.shown`)
    ? fs.readFileSync(`${picker}.shown`, "utf8").trim().split("\n").filter(Boolean).map((l) => JSON.parse(l))
    : [];
const sets = () => sent.filter((e) => e.cmd === "prospect_gmaps_set").length;

/** Writes an executable program at `file`. */
const program_write = (file, text) => {
  fs.writeFileSync(file, text);
  fs.chmodSync(file, 0o755);
};

/** Records every text the progress line shows from now on. */
const progress_watch = () =>
  page().evaluate(() => {
    window.__progress = [];
    new MutationObserver(() => {
      const p = document.querySelector("[data-progress]");
      if (p && window.__progress.at(-1) !== p.textContent) window.__progress.push(p.textContent);
    }).observe(document.body, { subtree: true, childList: true, characterData: true });
  });
const progress_seen = () => page().evaluate(() => window.__progress);

before(async () => {
  dir = fs.mkdtempSync(path.join(os.tmpdir(), "quorvelle-scraper-"));
  fs.mkdirSync(path.join(dir, "baixado"));
  fs.mkdirSync(path.join(dir, "outro"));
  good = path.join(dir, "baixado", "google-maps-scraper");
  other = path.join(dir, "outro", "google-maps-scraper");
  program_write(good, PROGRAM);
  program_write(other, "#!/bin/sh\nexit 1\n");
  picker = path.join(dir, "picker.json");
  fs.writeFileSync(picker, "[]");
  s = await screen_start("/prospeccao", {
    testMode: true,
    env: {
      QUORVELLE_TEST_PICKER: picker,
      QUORVELLE_TEST_GMAPS_SHA256: crypto.createHash("sha256").update(PROGRAM).digest("hex"),
    },
    seed: (ws) => {
      const p = call(ws, "prospect_profile", { scope: "personal" });
      call(ws, "prospect_profile_save", {
        profile: { ...p, offer: "Agenda on-line", segments: ["academias"], cities: ["Limeira, SP"], sources: ["gmaps", "csv"], step: 6 },
      });
    },
  });
  sent = invoke_log(page());
  await page().getByRole("tab", { name: "Campanhas" }).click();
  await until(async () => (await sources().count()) === 1, "the Campanhas sources");
});

after(async () => {
  await screen_stop(s);
  if (dir) fs.rmSync(dir, { recursive: true, force: true });
});

describe("the map scraper's own file", () => {
  test("the dialog asks for a program by the Linux file's name, and a cancel does nothing", async () => {
    await until(async () => (await button("já tenho o arquivo").count()) === 1, "já tenho o arquivo");
    assert.equal(await button("Baixar e instalar (61 MB)").count(), 1);
    fs.writeFileSync(picker, JSON.stringify([null]));
    await button("já tenho o arquivo").click();
    await until(() => shown().length === 1, "the dialog shown");
    const d = shown()[0];
    assert.deepEqual(
      { kind: d.kind, title: d.title, filterLabel: d.filterLabel, anyFile: d.anyFile },
      { kind: "open", title: "Escolha o google-maps-scraper", filterLabel: "Programa", anyFile: true },
    );
    await until(() => fs.readFileSync(picker, "utf8") === "[]", "the answer taken");
    // Let any follow-up reach the back end before counting.
    await invoke(page(), "prospect_gmaps_status", { scope: "personal" });
    assert.equal(sets(), 0);
    assert.equal(await error_line(), null);
    assert.equal(await status_line(), null);
  });

  test("a file of another version is refused, and the screen still offers to pick one", async () => {
    await progress_watch();
    fs.writeFileSync(picker, JSON.stringify([other]));
    await button("já tenho o arquivo").click();
    await until(async () => (await error_line()) === `E${REFUSED.slice(1)}`, "the refusal");
    assert.deepEqual(await progress_seen(), ["Conferindo o arquivo…"]);
    assert.equal(sets(), 1);
    assert.equal((await invoke(page(), "prospect_gmaps_status", { scope: "personal" })).path, null);
    assert.equal(await button("já tenho o arquivo").count(), 1);
  });

  test("the checked file is set, and the reload shows the scraper ready", async () => {
    await progress_watch();
    fs.writeFileSync(picker, JSON.stringify([good]));
    await button("já tenho o arquivo").click();
    await until(async () => (await status_line()) === CHECKED, "the success text");
    assert.deepEqual(await progress_seen(), ["Conferindo o arquivo…"]);
    await until(async () => (await sources().textContent()).includes("pronto (v1.18.1)"), "pronto");
    assert.equal(await button("já tenho o arquivo").count(), 0);
    const st = await invoke(page(), "prospect_gmaps_status", { scope: "personal" });
    assert.deepEqual([st.path, st.ready], [good, true]);
  });

  test("a set file that no longer checks is chosen again with escolher de novo", async () => {
    program_write(good, "#!/bin/sh\nexit 2\n");
    await page().reload();
    await page().getByRole("tab", { name: "Campanhas" }).click();
    await until(async () => (await button("escolher de novo").count()) === 1, "escolher de novo");
    program_write(good, PROGRAM);
    fs.writeFileSync(picker, JSON.stringify([good]));
    await button("escolher de novo").click();
    await until(async () => (await sources().textContent()).includes("pronto (v1.18.1)"), "pronto again");
    assert.equal(await status_line(), CHECKED);
    assert.equal(shown().at(-1).title, "Escolha o google-maps-scraper");
  });
});
