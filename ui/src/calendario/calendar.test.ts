import { describe, expect, it } from "vitest";
import { day_add, month_shift } from "../kit/days";
import { task_blank } from "../projetos/task";
import {
  type CalendarTask,
  blocks_place,
  drop_start,
  due_by_day,
  min_to_px,
  month_days,
  px_to_min,
  start_minutes,
  timeline_days,
  week_days,
  week_title,
} from "./calendar";

let next = 1;
function item(title: string, over: Partial<CalendarTask["task"]> = {}): CalendarTask {
  return { task: { ...task_blank(1, null, title), id: next++, ...over }, project: "P", column: "", columnColor: null, done: false };
}

describe("weeks and months", () => {
  it.each([
    ["a Monday", "2026-12-21", "2026-12-21", "2026-12-27"],
    ["a Sunday belongs to the week before", "2026-12-27", "2026-12-21", "2026-12-27"],
    ["across a month end", "2026-12-31", "2026-12-28", "2027-01-03"],
    ["across February of a leap year", "2024-03-01", "2024-02-26", "2024-03-03"],
  ])("%s", (_, day, monday, sunday) => {
    const days = week_days(day);
    expect(days).toHaveLength(7);
    expect([days[0], days[6]]).toEqual([monday, sunday]);
    expect(days).toContain(day);
  });

  it.each([
    ["2024-02-10", 29, "2024-02-29"],
    ["2023-02-10", 28, "2023-02-28"],
    ["2026-12-05", 31, "2026-12-31"],
  ])("the month of %s has %i days", (day, n, last) => {
    const days = month_days(day);
    expect(days).toHaveLength(n);
    expect([days[0], days[n - 1]]).toEqual([`${day.slice(0, 8)}01`, last]);
  });

  it.each([
    ["2026-01-31", 1, "2026-02-28"],
    ["2024-01-31", 1, "2024-02-29"],
    ["2026-12-15", 1, "2027-01-15"],
    ["2027-01-15", -1, "2026-12-15"],
  ])("month_shift(%s, %i) = %s", (day, n, want) => expect(month_shift(day, n)).toBe(want));

  it.each([
    ["2026-12-28", 7, "2027-01-04"],
    ["2024-02-28", 1, "2024-02-29"],
    ["2026-03-01", -1, "2026-02-28"],
  ])("day_add(%s, %i) = %s", (day, n, want) => expect(day_add(day, n)).toBe(want));

  it.each([
    ["2026-12-21", "21 – 27 de dezembro de 2026"],
    ["2026-11-30", "30 de novembro – 6 de dezembro de 2026"],
    ["2026-12-28", "28 de dezembro de 2026 – 3 de janeiro de 2027"],
  ])("the week of %s reads %s", (day, want) => expect(week_title(week_days(day))).toBe(want));
});

describe("minutes, pixels and drops", () => {
  it("turns minutes into pixels and back", () => {
    for (const m of [0, 15, 90, 1425]) expect(px_to_min(min_to_px(m))).toBeCloseTo(m);
  });

  it.each([
    ["2026-12-22T08:00", 480],
    ["2026-12-22T23:59", 1439],
    ["2026-12-22T24:00", null],
    ["2026-12-22 08:00", null],
    ["2026-12-22T8:00", null],
  ])("start_minutes(%s) = %s", (start, want) => expect(start_minutes(start)).toBe(want));

  it.each([
    ["on a step", "2026-12-23", min_to_px(14 * 60 + 30), "2026-12-23T14:30"],
    ["rounded down below half a step", "2026-12-23", min_to_px(14 * 60 + 7), "2026-12-23T14:00"],
    ["rounded up from half a step", "2026-12-23", min_to_px(14 * 60 + 8), "2026-12-23T14:15"],
    ["above midnight stays at midnight", "2026-12-23", -40, "2026-12-23T00:00"],
    ["past the day's end stays at 23:45", "2026-12-31", min_to_px(25 * 60), "2026-12-31T23:45"],
    ["the day is taken as given, across a month end", "2027-01-01", min_to_px(9 * 60), "2027-01-01T09:00"],
  ])("a drop %s", (_, day, top, want) => expect(drop_start(day, top)).toBe(want));
});

describe("placing blocks", () => {
  const days = week_days("2026-12-21");

  it("puts each block on its day at its start and length, cut at midnight", () => {
    const a = item("A", { schedStart: "2026-12-22T08:00", schedMin: 45 });
    const b = item("B", { schedStart: "2026-12-23T23:30", schedMin: 90 });
    const c = item("C", { schedStart: "2026-12-24T10:00", schedMin: null });
    const outside = item("Fora", { schedStart: "2026-12-28T10:00", schedMin: 30 });
    const bad = item("Ruim", { schedStart: "2026-12-24T9:00", schedMin: 30 });
    const placed = blocks_place([a, b, c, outside, bad], days);
    expect(placed.get("2026-12-22")?.map((p) => [p.item.task.title, p.top, p.bottom, p.lanes])).toEqual([["A", 480, 525, 1]]);
    expect(placed.get("2026-12-23")?.map((p) => [p.top, p.bottom])).toEqual([[1410, 1440]]);
    expect(placed.get("2026-12-24")?.map((p) => [p.item.task.title, p.bottom - p.top])).toEqual([["C", 60]]);
    expect([...placed.values()].flat()).toHaveLength(3);
  });

  it.each<[string, [string, string, number][], Record<string, [number, number]>]>([
    ["touching blocks share one lane", [["A", "09:00", 60], ["B", "10:00", 60]], { A: [0, 1], B: [0, 1] }],
    ["two overlapping side by side", [["A", "09:00", 60], ["B", "09:30", 60]], { A: [0, 2], B: [1, 2] }],
    [
      "a chain shares its lanes and a free lane is reused",
      [["A", "09:00", 120], ["B", "09:30", 30], ["C", "10:00", 30], ["D", "12:00", 30]],
      { A: [0, 2], B: [1, 2], C: [1, 2], D: [0, 1] },
    ],
    ["three at once", [["A", "09:00", 60], ["B", "09:00", 30], ["C", "09:15", 30]], { A: [0, 3], B: [1, 3], C: [2, 3] }],
  ])("%s", (_, blocks, want) => {
    const items = blocks.map(([t, at, min]) => item(t, { schedStart: `2026-12-22T${at}`, schedMin: min }));
    const got = Object.fromEntries((blocks_place(items, days).get("2026-12-22") ?? []).map((p) => [p.item.task.title, [p.lane, p.lanes]]));
    expect(got).toEqual(want);
  });
});

describe("due days and the timeline", () => {
  const days = week_days("2026-12-21");

  it("lists a task due and blocked in the week both ways, and leaves other days out", () => {
    const both = item("Ambos", { due: "2026-12-25", schedStart: "2026-12-22T08:00", schedMin: 30 });
    const due = item("Prazo", { due: "2026-12-25" });
    const later = item("Depois", { due: "2027-01-05" });
    const byDay = due_by_day([both, due, later], days);
    expect(byDay.get("2026-12-25")?.map((i) => i.task.title)).toEqual(["Ambos", "Prazo"]);
    expect([...byDay.values()].flat()).toHaveLength(2);
    expect(blocks_place([both], days).get("2026-12-22")).toHaveLength(1);
  });

  it("puts a task on its due day, else on its block's day, milestones first", () => {
    const month = month_days("2026-12-01");
    const items = [
      item("Revisar", { due: "2026-12-10" }),
      item("Publicar cardápio", { due: "2026-12-10", milestone: true }),
      item("Reunião", { schedStart: "2026-12-11T09:00", schedMin: 30 }),
      item("Prazo manda", { due: "2026-12-12", schedStart: "2026-12-11T10:00", schedMin: 30 }),
      item("Sem data"),
    ];
    const got = timeline_days(items, month);
    expect(got.get("2026-12-10")?.map((i) => i.task.title)).toEqual(["Publicar cardápio", "Revisar"]);
    expect(got.get("2026-12-11")?.map((i) => i.task.title)).toEqual(["Reunião"]);
    expect(got.get("2026-12-12")?.map((i) => i.task.title)).toEqual(["Prazo manda"]);
    expect([...got.values()].flat()).toHaveLength(4);
  });
});
