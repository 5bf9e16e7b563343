// Browser test of the desktop-notice scheduler: the real back end shows the notices through the
// session's notification service, here a recording fake started by D-Bus activation on the test's
// private bus; the page's clock is driven by Playwright.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { after, before, test } from "node:test";
import { bin, browser_start, call, door_start, eventually, held_within, invoke_log, workspace_new, workspace_past_first_run } from "./page.mjs";

let browser;
let ws;
let door;
let log;

const two = (n) => String(n).padStart(2, "0");
const day = (d) => `${d.getFullYear()}-${two(d.getMonth() + 1)}-${two(d.getDate())}`;

before(async () => {
  browser = await browser_start();
  ws = workspace_new();
  // The keyring wrapper's bus looks for services under <home>/data/dbus-1/services.
  log = path.join(ws.keys, "notices.log");
  const services = path.join(ws.keys, "data", "dbus-1", "services");
  fs.mkdirSync(services, { recursive: true });
  const fake = path.join(path.dirname(bin), "fake_notifications");
  fs.writeFileSync(
    path.join(services, "org.freedesktop.Notifications.service"),
    `[D-BUS Service]\nName=org.freedesktop.Notifications\nExec=${fake} ${log}\n`,
  );
  workspace_past_first_run(ws);
  door = await door_start(ws);
});

after(async () => {
  await door?.stop();
  await browser?.close();
  ws?.remove();
});

const notices = () =>
  fs.existsSync(log)
    ? fs
        .readFileSync(log, "utf8")
        .split("\n")
        .filter((l) => l !== "")
        .map((l) => JSON.parse(l))
    : [];

test("the morning run announces today's tasks and a block about to start, once each", async () => {
  // Tasks of the test's own project, on the machine's real today; the page's clock is 07:59:50.
  const now = new Date();
  const today = day(now);
  const project = call(ws, "project_save", { scope: "personal", name: "Site novo" });
  call(ws, "task_save", { task: { projectId: project, title: "Enviar proposta", due: today } });
  const block = call(ws, "task_save", { task: { projectId: project, title: "Reunião de pauta" } });
  call(ws, "task_schedule", { id: block, start: `${today}T08:05`, minutes: 30 });

  const start = new Date(now.getFullYear(), now.getMonth(), now.getDate(), 7, 59, 50);
  const context = await browser.newContext({ viewport: { width: 1440, height: 900 } });
  const page = await context.newPage();
  const sent = invoke_log(page);
  try {
    await page.clock.install({ time: start });
    await page.goto(door.at("/"));
    await page.getByRole("button", { name: /Buscar/ }).first().waitFor();

    // 15 s after the mount: 08:00:05, the first run at or after 08:00.
    await page.clock.runFor(15_000);
    await eventually(() => notices().length >= 2, 10_000, "two notices shown");
    const first = notices().map((n) => n.title);
    assert.ok(first.includes("1 tarefa(s) vencem hoje"), JSON.stringify(first));
    assert.ok(first.includes("Começa às 08:05: Reunião de pauta"), JSON.stringify(first));
    assert.equal(notices().find((n) => n.title.startsWith("Começa")).body, "Site novo");

    // More runs, then a reload: nothing is announced twice.
    await page.clock.runFor(120_000);
    const before_reload = sent.length;
    await page.reload();
    await page.getByRole("button", { name: /Buscar/ }).first().waitFor();
    await page.clock.runFor(75_000);
    // A run's last read is of the overdue bills, after its task and block notices (the home screen
    // never asks for it): once it is answered, the run after the reload could have repeated them.
    await eventually(() => sent.slice(before_reload).some((e) => e.cmd === "finance_overdue" && e.answered !== null), 10_000, "a whole run after the reload");
    const all = notices().map((n) => n.title);
    assert.equal(all.filter((t) => t === "1 tarefa(s) vencem hoje").length, 1, JSON.stringify(all));
    assert.equal(all.filter((t) => t.startsWith("Começa às 08:05")).length, 1, JSON.stringify(all));
    assert.ok(notices().every((n) => n.app === "Quorvelle"));
  } finally {
    await context.close();
  }
});

test("the morning pass builds one briefing for a client meeting today, and later passes build no other", async () => {
  const now = new Date();
  const today = day(now);
  const company = call(ws, "crm_company_save", { company: { scope: "personal", name: "Padaria Sol" } });
  const opp = { companyId: company, title: "Renovação do site", stage: "proposta", followUpAt: `${today}T15:00`, followUp: "Fechar a renovação" };
  call(ws, "crm_opp_save", { opp, today });

  const start = new Date(now.getFullYear(), now.getMonth(), now.getDate(), 8, 0, 0);
  const context = await browser.newContext({ viewport: { width: 1440, height: 900 } });
  const page = await context.newPage();
  const sent = invoke_log(page);
  try {
    await page.clock.install({ time: start });
    await page.goto(door.at("/"));
    await page.getByRole("button", { name: /Buscar/ }).first().waitFor();

    // The first pass, 15 s after the mount, builds by the rules: no AI is configured.
    await page.clock.runFor(15_000);
    let stored = null;
    await eventually(() => (stored = call(ws, "briefing_latest", { company })) !== null, 20_000, "a briefing was stored");
    assert.ok(stored, "a briefing was stored");
    assert.equal(stored.meetingAt, `${today}T15:00`);
    assert.equal(stored.meetingTitle, "Fechar a renovação");
    assert.equal(stored.provider, "");
    assert.equal(stored.gathered.client, "Padaria Sol");
    assert.ok(stored.bring.some((l) => l.text === "Pauta marcada: Fechar a renovação"), JSON.stringify(stored.bring));

    // Two more passes, then a reload and a pass after it: the day's mark holds. A pass's last read
    // is of the overdue bills (the home screen never asks for it), after any build it makes.
    const passes = () => sent.filter((e) => e.cmd === "finance_overdue" && e.answered !== null).length;
    // A tick that finds a pass still going is skipped: the clock moves on until a new one ends.
    const pass_ended = async (what, first_ms) => {
      const ended = passes();
      for (let k = 0; k < 5 && passes() === ended; k++) {
        await page.clock.runFor(k === 0 ? first_ms : 60_000);
        await held_within(() => passes() > ended, 5_000);
      }
      assert.ok(passes() > ended, `no pass ended: ${what}`);
    };
    await eventually(() => passes() >= 1, 10_000, "the first pass ended");
    await pass_ended("later pass 1", 60_000);
    await pass_ended("later pass 2", 60_000);
    await page.reload();
    await page.getByRole("button", { name: /Buscar/ }).first().waitFor();
    await pass_ended("a pass after the reload", 15_000);
    assert.equal(sent.filter((e) => e.cmd === "briefing_build").length, 1, JSON.stringify(sent.map((e) => e.cmd)));
    assert.equal(call(ws, "briefing_latest", { company }).id, stored.id);
  } finally {
    await context.close();
  }
});
