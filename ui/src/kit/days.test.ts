import { describe, expect, it } from "vitest";
import { day_add, day_distance, day_read, day_short_year, days_between, month_range, month_shift } from "./days";

describe("day_read", () => {
  it.each([
    ["2024-02-29", true],
    ["2023-02-29", false],
    ["2026-02-31", false],
    ["1900-02-29", false],
    ["2000-02-29", true],
    ["2026-04-31", false],
    ["2026-12-31", true],
    ["2026-13-45", false],
    ["2026-00-10", false],
    ["2026-01-00", false],
    ["22027-02-03", false],
    ["2026-1-05", false],
    ["2026-01-05T10:00", false],
    ["", false],
  ])("%s is a day: %s", (text, day) => {
    expect(day_read(text)).toBe(day ? text : null);
  });
});

describe("day arithmetic around month ends, leap days and the year's end", () => {
  it.each([
    ["2024-02-28", 1, "2024-02-29"],
    ["2023-02-28", 1, "2023-03-01"],
    ["2024-03-01", -1, "2024-02-29"],
    ["2026-01-31", 1, "2026-02-01"],
    ["2026-12-31", 1, "2027-01-01"],
    ["2027-01-01", -1, "2026-12-31"],
    ["2026-12-28", 7, "2027-01-04"],
    ["2026-03-10", 0, "2026-03-10"],
    ["2024-01-01", 366, "2025-01-01"],
  ])("day_add(%s, %i) = %s", (day, n, want) => expect(day_add(day, n)).toBe(want));

  it.each([
    ["2024-03-31", -1, "2024-02-29"],
    ["2023-03-31", -1, "2023-02-28"],
    ["2024-01-31", 1, "2024-02-29"],
    ["2024-01-31", 2, "2024-03-31"],
    ["2026-01-31", 3, "2026-04-30"],
    ["2024-11-15", 3, "2025-02-15"],
    ["2024-01-10", -13, "2022-12-10"],
    ["2024-02-29", 12, "2025-02-28"],
    ["2024-05-05", 0, "2024-05-05"],
  ])("month_shift(%s, %i) = %s", (day, n, want) => expect(month_shift(day, n)).toBe(want));

  it.each([
    ["2024-03-10", "2024-03-15", 5],
    ["2024-03-15", "2024-03-10", -5],
    ["2024-02-28", "2024-03-01", 2],
    ["2023-02-28", "2023-03-01", 1],
    ["2024-12-31", "2025-01-01", 1],
    ["2024-10-01", "2024-11-05", 35],
    ["2025-01-01", "2026-01-01", 365],
  ])("from %s to %s is %i days", (a, b, n) => {
    expect(day_distance(a, b)).toBe(n);
    expect(days_between(a, b)).toBe(n);
  });

  it("a text that is not a day has no distance", () => {
    expect(days_between("2026-02-31", "2026-03-01")).toBeNull();
    expect(days_between("2026-03-01", "22027-03-01")).toBeNull();
    expect(day_distance("2026-02-31", "2026-03-01")).toBe(0);
  });

  it.each([
    [2024, 1, "2024-02-01", "2024-02-29"],
    [2023, 1, "2023-02-01", "2023-02-28"],
    [2026, 11, "2026-12-01", "2026-12-31"],
    [2026, 3, "2026-04-01", "2026-04-30"],
  ])("month_range(%i, %i)", (year, month, from, to) => expect(month_range(year, month)).toEqual({ from, to }));
});

describe("day_short_year", () => {
  const now = new Date(2026, 11, 30, 12);
  it.each([
    ["2026-12-30", "30/12"],
    ["2026-01-05T09:00", "05/01"],
    ["2027-01-05", "05/01/2027"],
    ["2025-03-07", "07/03/2025"],
  ])("%s reads %s", (day, text) => expect(day_short_year(day, now)).toBe(text));
});
