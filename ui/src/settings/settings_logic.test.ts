import { describe, expect, it } from "vitest";
import { backup_auto_on, keep_parse, keep_shown, projects_text, schema_badge, size_text, stamp_text, type DbInfo } from "./settings_logic";

describe("size_text", () => {
  it.each([
    [0, "0 B"],
    [1023, "1023 B"],
    [1024, "1,0 KB"],
    [1536, "1,5 KB"],
    [585830, "572,1 KB"],
    [1024 * 1024 - 1, "1.024,0 KB"],
    [1024 * 1024, "1,0 MB"],
    [5 * 1024 * 1024 + 300 * 1024, "5,3 MB"],
  ])("%i bytes read %s", (n, text) => {
    expect(size_text(n)).toBe(text);
  });
});

describe("stamp_text", () => {
  it.each([
    [new Date(2026, 2, 5, 14, 7, 59), "05/03/2026, 14:07"],
    [new Date(2025, 11, 31, 0, 0, 0), "31/12/2025, 00:00"],
  ])("%s reads %s in local time", (d, text) => {
    expect(stamp_text(Math.floor(d.getTime() / 1000))).toBe(text);
  });
});

describe("the backup settings", () => {
  it.each([
    [{}, true],
    [{ "backup.auto": true }, true],
    [{ "backup.auto": false }, false],
    [{ "backup.auto": "false" }, true],
  ])("backup.auto of %j is on: %s", (settings, on) => {
    expect(backup_auto_on(settings)).toBe(on);
  });

  it.each([
    [{}, 10],
    [{ "backup.keep": 25 }, 25],
    [{ "backup.keep": "25" }, 10],
  ])("the field shows %j as %i", (settings, n) => {
    expect(keep_shown(settings)).toBe(n);
  });

  it.each([
    ["0", null],
    ["101", null],
    ["", null],
    ["  ", null],
    ["-3", null],
    ["abc", null],
    ["1", 1],
    ["100", 100],
    ["2.6", 3],
    ["100.4", 100],
    ["0.5", 1],
  ])("typing %j stores %s", (typed, n) => {
    expect(keep_parse(typed)).toBe(n);
  });
});

describe("small texts", () => {
  it.each([
    [0, "0 projetos"],
    [1, "1 projeto"],
    [2, "2 projetos"],
  ])("%i reads %s", (n, text) => {
    expect(projects_text(n)).toBe(text);
  });

  const info = (schemaVersion: number): DbInfo => ({
    path: "/d/quorvelle.db",
    backupsDir: "/d/backups",
    bytes: 0,
    schemaVersion,
    latestSchema: 34,
    startup: { backupBeforeMigration: null },
  });

  it.each([
    [34, "Banco em dia", "ok"],
    [33, "Banco por atualizar", "muted"],
    [35, "Banco de uma versão mais nova", "muted"],
  ])("schema %i shows %s in the %s tone", (v, text, tone) => {
    expect(schema_badge(info(v))).toEqual({ text, tone });
  });
});
