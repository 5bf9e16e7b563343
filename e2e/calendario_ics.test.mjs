// Browser test of the calendar's "Exportar .ics" against the real back end in test mode: the save
// dialog (the scripted picker of test mode) with its title and suggested name, the file written
// at the chosen path with the workspace's block and due day, the count under the button, and a
// cancelled dialog that writes and says nothing.
//
//   node --test e2e/calendario_ics.test.mjs     (the executable must embed the built page)
import assert from "node:assert/strict";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { call, day_shift, invoke_log, screen_checks, screen_start, screen_stop } from "./page.mjs";

let s = {};
let tmp;
let picker;
let sent;
const page = () => s.t.page;
const { until } = screen_checks("CALENDARIO_SHOTS", page);
const button = () => page().getByRole("button", { name: "Exportar .ics", exact: true });
// The outcome line under the button, whatever it says.
const line = () => button().locator("xpath=..").getByRole("status");
const status = () => line().filter({ hasText: "evento(s) salvos" });
const shown = () =>
  fs
    .readFileSync(`${picker}.shown`, "utf8")
    .trim()
    .split("\n")
    .map((l) => JSON.parse(l));

before(async () => {
  tmp = fs.mkdtempSync(path.join(os.tmpdir(), "quorvelle-ics-"));
  picker = path.join(tmp, "picker.json");
  fs.writeFileSync(picker, "[]");
  s = await screen_start("/calendario", {
    testMode: true,
    env: { QUORVELLE_TEST_PICKER: picker },
    seed: (ws) => {
      const project = call(ws, "project_save", { scope: "personal", name: "Site da Padaria" });
      const block = call(ws, "task_save", { task: { projectId: project, title: "Reunião de pauta" } });
      call(ws, "task_schedule", { id: block, start: `${day_shift(1)}T10:00`, minutes: 45 });
      call(ws, "task_save", { task: { projectId: project, title: "Entregar o layout", due: day_shift(2) } });
    },
  });
  sent = invoke_log(page());
});

after(async () => {
  await screen_stop(s);
  if (tmp) fs.rmSync(tmp, { recursive: true, force: true });
});

describe("Exportar .ics", () => {
  test("saves the calendar file where the dialog says and counts its events", async () => {
    const target = path.join(tmp, "agenda.ics");
    fs.writeFileSync(picker, JSON.stringify([target]));
    await button().click();
    await until(async () => (await status().count()) === 1, "the saved line");
    const file = fs.readFileSync(target, "utf8");
    assert.ok(file.startsWith("BEGIN:VCALENDAR\r\n"), file.slice(0, 40));
    assert.ok(file.includes("SUMMARY:Reunião de pauta\r\n"), file);
    assert.ok(file.includes("SUMMARY:Prazo: Entregar o layout\r\n"), file);
    const events = file.split("BEGIN:VEVENT").length - 1;
    assert.ok(events >= 2, file);
    assert.equal(await status().textContent(), `${events} evento(s) salvos. Importe o arquivo no Google Agenda, Outlook ou celular.`);
    const [dialog] = shown();
    assert.equal(dialog.kind, "save");
    assert.equal(dialog.title, "Salvar agenda");
    assert.match(dialog.suggestedName, /^quorvelle-agenda-\d{4}-\d{2}-\d{2}\.ics$/);
    // The line goes when clicked.
    await status().click();
    await until(async () => (await status().count()) === 0, "the line closed");
  });

  test("a cancelled dialog writes nothing and says nothing", async () => {
    const files = fs.readdirSync(tmp).sort();
    const answered = () => sent.filter((e) => e.cmd === "pick_save" && e.answered !== null).length;
    const before_cancel = answered();
    fs.writeFileSync(picker, JSON.stringify([null]));
    await button().click();
    await until(async () => answered() === before_cancel + 1, "the dialog answered");
    // The page has the empty answer: it shows no line and saves nothing.
    assert.equal(shown().length, 2);
    assert.equal(await line().count(), 0);
    assert.equal(sent.filter((e) => e.cmd === "extras_ics_save").length, 1, "only the first save wrote");
    assert.deepEqual(fs.readdirSync(tmp).sort(), files);
  });
});
