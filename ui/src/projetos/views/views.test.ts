import { afterEach, describe, expect, it } from "vitest";
import { type Column, type Task, task_blank } from "../task";
import type { Objective, Report, Sprint } from "./api";
import { day_add, day_distance } from "../../kit/days";
import { day_start_stamp, local_day, stamp_within, stored_stamp_day } from "./days";
import { DAY_W, gantt_conflicts, gantt_layout } from "./gantt";
import { HILL, hill_point, hill_position, scope_stale } from "./hill";
import { bar_width, decimal_parse, kr_progress, with_unit } from "./okr";
import { report_snapshot, report_text } from "./report";
import { backlog, burndown, points_parse, report_parse, retro_parse, retro_text, sprint_points } from "./sprint";

const COLUMNS: Column[] = [
  { id: 1, name: "A fazer", color: null, wip: null, done: false },
  { id: 2, name: "Fazendo", color: null, wip: 3, done: false },
  { id: 3, name: "Feito", color: null, wip: null, done: true },
];
const DONE = new Set([3]);

let next = 1;
function task(change: Partial<Task>): Task {
  const id = next++;
  return { ...task_blank(7, 1, `t${id}`), id, ord: id, ...change };
}

const sprint = (change: Partial<Sprint> = {}): Sprint => ({
  id: 5,
  projectId: 7,
  name: "Sprint 2",
  goal: "",
  startDay: "2026-03-02",
  endDay: "2026-03-06",
  closedAt: null,
  retro: "",
  report: "",
  outcome: null,
  ...change,
});

describe("days", () => {
  it.each([
    ["2026-02-28", 1, "2026-03-01"],
    ["2028-02-28", 1, "2028-02-29"],
    ["2026-12-31", 1, "2027-01-01"],
    ["2026-03-01", -1, "2026-02-28"],
  ])("%s %+d is %s", (day, n, want) => {
    expect(day_add(day, n)).toBe(want);
    expect(day_distance(day, want)).toBe(n);
  });
});

describe("stamps within a period of local days", () => {
  const lo = day_start_stamp("2026-03-01");
  const hi = day_start_stamp("2026-03-11");
  const at = (ms: number) => new Date(Date.parse(lo) + ms).toISOString();
  it.each([
    ["the first local midnight", at(0), true],
    ["a millisecond before it", at(-1), false],
    ["the last millisecond of the last day", new Date(Date.parse(hi) - 1).toISOString(), true],
    ["the midnight after", hi, false],
    ["a bare day inside", "2026-03-05", true],
    ["a bare day after", "2026-03-11", false],
  ])("%s", (_, stamp, want) => {
    expect(stamp_within(stamp, "2026-03-01", "2026-03-10", lo, hi)).toBe(want);
  });
});

describe("the local day of a stored stamp read from its digits", () => {
  const zone = process.env.TZ;
  afterEach(() => {
    if (zone === undefined) delete process.env.TZ;
    else process.env.TZ = zone;
  });
  it.each([
    ["UTC", "2026-03-05T10:00:00.000Z", "2026-03-05"],
    ["America/Sao_Paulo", "2026-03-05T02:59:59.999Z", "2026-03-04"],
    ["America/Sao_Paulo", "2026-03-05T03:00:00.000Z", "2026-03-05"],
    ["Asia/Kolkata", "2026-03-05T18:29:59.999Z", "2026-03-05"],
    ["Asia/Kolkata", "2026-03-05T18:30:00.000Z", "2026-03-06"],
    ["Pacific/Kiritimati", "2026-03-05T10:00:00.000Z", "2026-03-06"],
    ["Pacific/Pago_Pago", "2026-03-01T10:59:59.999Z", "2026-02-28"],
    // Midnight did not exist on the first day of summer time.
    ["America/Sao_Paulo", "2018-11-04T02:59:59.999Z", "2018-11-03"],
    ["America/Sao_Paulo", "2018-11-04T03:00:00.000Z", "2018-11-04"],
    // Local mean time, an offset with seconds.
    ["America/Sao_Paulo", "1900-01-01T03:06:27.000Z", "1899-12-31"],
    ["America/Sao_Paulo", "1900-01-01T03:06:28.000Z", "1900-01-01"],
    ["UTC", "2028-02-29T12:00:00.000Z", "2028-02-29"],
    ["UTC", "2000-02-29T12:00:00.000Z", "2000-02-29"],
    // Days the calendar lacks roll over as the engine reads them.
    ["UTC", "2026-02-29T12:00:00.000Z", "2026-03-01"],
    ["UTC", "2026-02-30T12:00:00.000Z", "2026-03-02"],
    ["UTC", "2100-02-29T12:00:00.000Z", "2100-03-01"],
    ["UTC", "2026-04-31T12:00:00.000Z", "2026-05-01"],
    ["UTC", "2026-03-01T24:00:00.000Z", "2026-03-02"],
    // Unreadable stamps keep their first ten characters.
    ["UTC", "2026-02-32T12:00:00.000Z", "2026-02-32"],
    ["UTC", "2026-13-01T12:00:00.000Z", "2026-13-01"],
    ["UTC", "2026-00-10T12:00:00.000Z", "2026-00-10"],
    ["UTC", "2026-03-00T12:00:00.000Z", "2026-03-00"],
    ["UTC", "2026-03-01T23:60:00.000Z", "2026-03-01"],
    ["UTC", "2026-03-01T23:59:60.000Z", "2026-03-01"],
    ["UTC", "2026-03-0aT12:00:00.000Z", "2026-03-0a"],
    // Years under 1000 are written without leading zeros.
    ["UTC", "0050-03-01T12:00:00.000Z", "50-03-01"],
    ["UTC", "0999-03-01T12:00:00.000Z", "999-03-01"],
    ["America/Sao_Paulo", "1000-01-01T00:00:00.000Z", "999-12-31"],
    // Other forms.
    ["UTC", "2026-03-01t12:00:00.000Z", "2026-03-01"],
    ["UTC", "2026-03-01 12:00:00.000Z", "2026-03-01"],
    ["UTC", "2026-03-05T10:00:00Z", "2026-03-05"],
    ["Asia/Kolkata", "2026-03-05T23:00:00.000+03:00", "2026-03-05"],
    ["UTC", "2026-03-05", "2026-03-05"],
    ["UTC", "", ""],
  ])("in %s, %s is on %s", (tz, stamp, want) => {
    process.env.TZ = tz;
    expect(stored_stamp_day(stamp)).toBe(want);
    expect(local_day(stamp)).toBe(want);
  });

  it.each(["UTC", "America/Sao_Paulo", "Asia/Kathmandu", "Australia/Lord_Howe", "America/St_Johns"])(
    "agrees with local_day in %s on each side of every hour, and for fields out of range",
    (tz) => {
      process.env.TZ = tz;
      const two = (n: number) => String(n).padStart(2, "0");
      const wrong: string[] = [];
      for (const [y, m] of [
        [2026, 3],
        [2026, 10],
        [2018, 11],
        [1911, 1],
      ])
        for (let d = 0; d <= 32; d++)
          for (let h = 0; h <= 24; h++)
            for (const tail of ["00:00.000", "29:59.999", "30:00.000", "45:00.000", "59:59.999", "60:00.000"]) {
              const stamp = `${y}-${two(m)}-${two(d)}T${two(h)}:${tail}Z`;
              if (stored_stamp_day(stamp) !== local_day(stamp)) wrong.push(stamp);
            }
      expect(wrong).toEqual([]);
    },
  );
});

describe("the sprint's daily chart", () => {
  const at = (day: string) => `${day}T12:00:00.000Z`;
  it.each([
    [
      "a 3-point task done on the second day of five",
      [task({ points: 3, sprintId: 5, columnId: 3, doneAt: at("2026-03-03") }), task({ points: 5, sprintId: 5 })],
      [8, 5, 5, 5, 5],
    ],
    ["points null count 0", [task({ points: null, sprintId: 5, columnId: 3, doneAt: at("2026-03-02") }), task({ points: 2, sprintId: 5 })], [2, 2, 2, 2, 2]],
    ["done before the first day counts from the first", [task({ points: 4, sprintId: 5, columnId: 3, doneAt: at("2026-02-20") })], [0, 0, 0, 0, 0]],
    ["done after the last day never counts", [task({ points: 4, sprintId: 5, columnId: 3, doneAt: at("2026-03-09") })], [4, 4, 4, 4, 4]],
    ["tasks of another sprint or the backlog are left out", [task({ points: 9, sprintId: 6 }), task({ points: 9 }), task({ points: 1, sprintId: 5 })], [1, 1, 1, 1, 1]],
    [
      "two done on the last day",
      [task({ points: 2, sprintId: 5, columnId: 3, doneAt: at("2026-03-06") }), task({ points: 3, sprintId: 5, columnId: 3, doneAt: at("2026-03-06") })],
      [5, 5, 5, 5, 0],
    ],
  ])("%s", (_, tasks, want) => {
    const b = burndown(sprint(), tasks);
    expect(b.map((d) => d.remaining)).toEqual(want);
    expect(b.map((d) => d.day)).toEqual(["2026-03-02", "2026-03-03", "2026-03-04", "2026-03-05", "2026-03-06"]);
    expect(b[4].ideal).toBe(0);
  });

  it("the ideal line falls evenly; a one-day sprint has one day; a reversed one none", () => {
    const tasks = [task({ points: 8, sprintId: 5 })];
    expect(burndown(sprint(), tasks).map((d) => d.ideal)).toEqual([8, 6, 4, 2, 0]);
    expect(burndown(sprint({ endDay: "2026-03-02" }), tasks).map((d) => d.remaining)).toEqual([8]);
    expect(burndown(sprint({ endDay: "2026-03-01" }), tasks)).toEqual([]);
  });

  it("planned and done points of the open sprint", () => {
    const tasks = [task({ points: 3, sprintId: 5, columnId: 3 }), task({ points: null, sprintId: 5, columnId: 3 }), task({ points: 5, sprintId: 5, columnId: 2 })];
    expect(sprint_points(tasks, 5, DONE)).toEqual({ planned: 8, done: 3 });
  });
});

describe("closing report and retrospective", () => {
  it("reads the stored report and tolerates other texts", () => {
    expect(report_parse('{"delivered":["A","B"],"done":3,"krs":["Vendas"],"planned":8,"returned":["C"]}')).toEqual({
      delivered: ["A", "B"],
      done: 3,
      krs: ["Vendas"],
      planned: 8,
      returned: ["C"],
    });
    expect(report_parse("")).toBeNull();
    expect(report_parse("{}")).toEqual({ delivered: [], done: 0, krs: [], planned: 0, returned: [] });
  });

  it.each([
    ["the three parts round-trip", retro_text({ bom: " Dividir ", melhorar: "Revisão", acao: "Limite" }), { bom: "Dividir", melhorar: "Revisão", acao: "Limite" }],
    ["a plain text shows under bom", "foi bem", { bom: "foi bem", melhorar: "", acao: "" }],
    ["empty", "", { bom: "", melhorar: "", acao: "" }],
  ])("%s", (_, text, want) => {
    expect(retro_parse(text)).toEqual(want);
  });

  it("the backlog is the open tasks of no sprint by position; points 0–100", () => {
    const a = task({ ord: 2 });
    const b = task({ ord: 1 });
    const tasks = [a, b, task({ sprintId: 5 }), task({ columnId: 3 })];
    expect(backlog(tasks, DONE).map((t) => t.id)).toEqual([b.id, a.id]);
    expect([points_parse(""), points_parse("0"), points_parse("100"), points_parse("101"), points_parse("2.5"), points_parse("-1")]).toEqual([
      null,
      0,
      100,
      NaN,
      NaN,
      NaN,
    ]);
  });
});

describe("key results", () => {
  it.each([
    ["up from 0 to 200 at 120", 0, 200, 120, 60],
    ["down from 18 to 8 at 13", 18, 8, 13, 50],
    ["going the wrong way", 18, 8, 20, -20],
    ["past the target", 0, 10, 15, 150],
    ["target equal to the start", 5, 5, 5, null],
  ])("%s", (_, startValue, target, current, want) => {
    expect(kr_progress({ startValue, target, current })).toBe(want);
  });

  it("bar widths stay within 0–100; numbers carry their unit", () => {
    expect([bar_width(-20), bar_width(50), bar_width(150), bar_width(null)]).toEqual([0, 50, 100, 0]);
    expect([with_unit(13, "%"), with_unit(120, "horários"), with_unit(4.5, "")]).toEqual(["13%", "120 horários", "4,5"]);
    expect([decimal_parse("4,5"), decimal_parse("-2"), decimal_parse(""), decimal_parse("x")]).toEqual([4.5, -2, null, NaN]);
  });
});

describe("the hill", () => {
  it.each([
    [0, "foot on the left"],
    [50, "top"],
    [100, "foot on the right"],
  ])("position %i is the %s", (pos) => {
    const p = hill_point(pos);
    expect(hill_position(p.x)).toBe(pos);
  });

  it("the top is highest, the sides mirror, and a pointer past the ends holds at 0 and 100", () => {
    const top = hill_point(50);
    expect(top.y).toBeLessThan(hill_point(25).y);
    expect(hill_point(25).y).toBeCloseTo(hill_point(75).y, 6);
    expect(hill_point(0).y).toBeCloseTo(hill_point(100).y, 6);
    expect(hill_position(-50)).toBe(0);
    expect(hill_position(HILL.width + 50)).toBe(100);
    expect(hill_position(hill_point(37.4).x)).toBe(37);
  });

  it.each([
    ["moved 7 days ago at 40", { hill: 40, hillAt: "2026-03-03" }, 7],
    ["moved 2 days ago", { hill: 15, hillAt: "2026-03-08" }, null],
    ["done long ago", { hill: 100, hillAt: "2026-01-01" }, null],
  ])("stalled mark: %s", (_, scope, want) => {
    expect(scope_stale(scope, "2026-03-10")).toBe(want);
  });
});

describe("the schedule", () => {
  const a = task({ title: "A", due: "2026-03-10" });
  const b = task({ title: "B", due: "2026-03-05" });
  const c = task({ title: "C", due: "2026-03-03", milestone: true });
  const loose = task({ title: "Sem prazo" });

  it.each([
    ["a start on the prerequisite's due day is marked", [[a.id, "2026-03-05"]], [[a.id, b.id]], [a.id]],
    ["a start the day after is not", [[a.id, "2026-03-06"]], [[a.id, b.id]], []],
    ["without a start the due day counts", [], [[b.id, a.id]], [b.id]],
    ["a prerequisite without a due day marks nothing", [], [[a.id, loose.id]], []],
    ["a waiting task without either day marks nothing", [], [[loose.id, a.id]], []],
  ] as Array<[string, Array<[number, string]>, Array<[number, number]>, number[]]>)("%s", (_, starts, deps, want) => {
    expect([...gantt_conflicts([a, b, c, loose], { starts, deps })]).toEqual(want);
  });

  it("lays bars from the start to the due day, lists undated tasks apart and joins dependencies", () => {
    const l = gantt_layout([a, b, c, loose], { starts: [[a.id as number, "2026-03-06"], [b.id as number, "2026-03-04"]], deps: [[a.id as number, b.id as number]] });
    expect(l.from).toBe("2026-03-01");
    expect(l.days).toBe(12);
    expect(l.undated.map((t) => t.title)).toEqual(["Sem prazo"]);
    expect(l.bars.map((x) => [x.task.title, x.from, x.to, x.x / DAY_W, x.width / DAY_W, x.milestone, x.conflict])).toEqual([
      ["A", "2026-03-06", "2026-03-10", 5, 5, false, false],
      ["B", "2026-03-04", "2026-03-05", 3, 2, false, false],
      ["C", "2026-03-03", "2026-03-03", 2, 1, true, false],
    ]);
    expect(l.lines).toHaveLength(1);
    expect(l.lines[0]).toMatchObject({ waiting: a.id, on: b.id, conflict: false });
    expect(l.lines[0].path).toBe(`M${5 * DAY_W},${34 + 17} H${5 * DAY_W + 8} V17 H${5 * DAY_W}`);
  });

  it("a start after the due day draws the due day alone; no dated task draws nothing", () => {
    const l = gantt_layout([b], { starts: [[b.id as number, "2026-03-09"]], deps: [] });
    expect([l.bars[0].from, l.bars[0].width]).toEqual(["2026-03-05", DAY_W]);
    expect(gantt_layout([loose], { starts: [], deps: [] })).toMatchObject({ bars: [], undated: [loose], width: 0 });
  });
});

describe("the report snapshot", () => {
  const stamp = (day: string) => `${day}T12:00:00.000Z`;
  const tasks = [
    task({ title: "Entregue", columnId: 3, doneAt: stamp("2026-03-04"), createdAt: stamp("2026-03-01"), milestone: true, spentMin: 30, sprintId: 5, points: 3 }),
    task({ title: "Antiga", columnId: 3, doneAt: stamp("2026-02-01"), createdAt: stamp("2026-01-10") }),
    task({ title: "Atrasada", columnId: 1, due: "2026-03-08", createdAt: stamp("2026-03-02"), gtdList: "inbox", spentMin: 15, sprintId: 5, points: 5 }),
    task({ title: "Logo", columnId: 2, due: "2026-03-24", gtdList: "waiting" }),
    task({ title: "Depois", columnId: 2, due: "2026-03-25" }),
    task({ title: "Sem coluna", columnId: null }),
  ];
  const sprints: Sprint[] = [
    sprint({ id: 4, name: "Sprint 1", closedAt: "2026-03-05", outcome: "partial", report: '{"delivered":["X"],"done":13,"krs":[],"planned":18,"returned":["Y"]}' }),
    sprint({ id: 3, name: "Sprint 0", closedAt: "2026-02-01", outcome: "hit", report: "{}" }),
    sprint({ id: 5, name: "Sprint 2", goal: "Agenda" }),
  ];
  const objectives: Objective[] = [
    { id: 1, title: "O", krs: [{ id: 9, objectiveId: 1, title: "Faltas", startValue: 18, target: 8, current: 13, unit: "%", confidence: 2 }] },
  ];
  const input = { columns: COLUMNS, tasks, sprints, objectives, gtd: true, from: "2026-03-01", to: "2026-03-10", today: "2026-03-10" };

  it("holds v 1 and every member, counted for the period", () => {
    const s = report_snapshot(input);
    expect(Object.keys(s)).toEqual([
      "v",
      "totals",
      "delivered",
      "created",
      "overdue",
      "upcoming",
      "milestones",
      "focusMin",
      "sprintsClosed",
      "activeSprint",
      "krs",
      "gtd",
      "columns",
    ]);
    expect(s).toEqual({
      v: 1,
      totals: { total: 6, done: 2, open: 4, overdue: 1 },
      delivered: [{ title: "Entregue", at: "2026-03-04" }],
      created: 2,
      overdue: [{ title: "Atrasada", due: "2026-03-08" }],
      upcoming: [{ title: "Logo", due: "2026-03-24" }],
      milestones: ["Entregue"],
      focusMin: 45,
      sprintsClosed: [{ name: "Sprint 1", planned: 18, done: 13, outcome: "partial" }],
      activeSprint: { name: "Sprint 2", goal: "Agenda", planned: 8, done: 3 },
      krs: [{ title: "Faltas", current: 13, target: 8, unit: "%", pct: 50, confidence: 2 }],
      gtd: { inbox: 1, waiting: 1 },
      columns: [
        { name: "A fazer", count: 1 },
        { name: "Fazendo", count: 2 },
        { name: "Feito", count: 2 },
      ],
    });
  });

  it.each([
    ["close ids", [7, 8, 9]],
    ["ids far apart", [1, 90_000, 5]],
    ["a repeated id counts for its first column", [4, 4, 6]],
    ["a column without id counts nothing", [null, 2, 3]],
  ])("tasks fall in their column by id: %s", (_, colIds) => {
    const columns: Column[] = colIds.map((id, i) => ({ id, name: `C${i}`, color: null, wip: null, done: i === 2 }));
    const spread = [colIds[0], colIds[1], colIds[2], colIds[2], 12345, null].map((columnId) => task({ columnId, createdAt: null }));
    const s = report_snapshot({ ...input, columns, tasks: spread });
    const want = columns.map((_, i) => spread.filter((t) => t.columnId !== null && colIds.indexOf(t.columnId) === i).length);
    expect(s.columns.map((c) => c.count)).toEqual(want);
    expect(s.totals.done).toBe(want[2]);
  });

  it("gtd is null without GTD and activeSprint null without an open sprint", () => {
    const s = report_snapshot({ ...input, gtd: false, sprints: sprints.slice(0, 2) });
    expect(s.gtd).toBeNull();
    expect(s.activeSprint).toBeNull();
  });

  it("delivered days of stamps out of range and across the zone's midnight", () => {
    const zone = process.env.TZ;
    process.env.TZ = "America/Sao_Paulo";
    try {
      const done = (title: string, doneAt: string) => task({ title, columnId: 3, doneAt, createdAt: null });
      const s = report_snapshot({
        ...input,
        tasks: [
          done("before the first midnight", "2026-03-01T02:59:59.999Z"),
          done("late evening", "2026-03-05T02:00:00.000Z"),
          done("hour 24", "2026-03-09T24:00:00.000Z"),
          done("minute 60", "2026-03-05T23:60:00.000Z"),
          done("last evening", "2026-03-11T02:59:59.999Z"),
          done("after the last midnight", "2026-03-11T03:00:00.000Z"),
        ],
      });
      expect(s.delivered).toEqual([
        { title: "late evening", at: "2026-03-04" },
        { title: "hour 24", at: "2026-03-09" },
        { title: "minute 60", at: "2026-03-05" },
        { title: "last evening", at: "2026-03-10" },
      ]);
    } finally {
      if (zone === undefined) delete process.env.TZ;
      else process.env.TZ = zone;
    }
  });

  it.each([
    ["in the 14 days and beyond", "2026-03-10", ["2026-03-09"], ["2026-03-10", "2026-03-24"]],
    // Fourteen days after 9999-12-25 are written "+010000-…", which sorts before today.
    ["when the day 14 days on sorts before today", "9999-12-25", ["2026-03-09", "2026-03-10", "2026-03-24", "2026-03-25", "9999-12-20"], []],
  ])("overdue and upcoming %s", (_, today, overdue, upcoming) => {
    const dues = ["2026-03-09", "2026-03-10", "2026-03-24", "2026-03-25", "9999-12-20", "9999-12-30"];
    const s = report_snapshot({ ...input, today, tasks: dues.map((due) => task({ title: due, due, createdAt: null })) });
    expect(s.overdue.map((o) => o.due)).toEqual(overdue);
    expect(s.upcoming.map((o) => o.due)).toEqual(upcoming);
  });

  it("the copied text names the period, the note and the figures", () => {
    const r: Report = {
      id: 1,
      projectId: 7,
      createdAt: "2026-03-10T10:00:00.000Z",
      periodFrom: "2026-03-01",
      periodTo: "2026-03-10",
      title: "Resumo de março",
      data: JSON.stringify(report_snapshot(input)),
      note: "Tudo andando.",
    };
    expect(report_text(r, "App de agendamento")).toBe(
      [
        "Resumo de março",
        "Projeto: App de agendamento",
        "Período: 01/03/2026 a 10/03/2026",
        "",
        "Tudo andando.",
        "",
        "Tarefas: 6 no total, 2 feitas, 4 abertas, 1 atrasadas",
        "Criadas no período: 2",
        "Tempo registrado: 45 min",
        "",
        "Entregas:",
        "- Entregue (04/03/2026)",
        "",
        "Marcos:",
        "- Entregue",
        "",
        "Atrasadas:",
        "- Atrasada (prazo 08/03/2026)",
        "",
        "Próximos 14 dias:",
        "- Logo (prazo 24/03/2026)",
        "",
        "Sprint em andamento:",
        "- Sprint 2: 3 de 8 pontos · meta: Agenda",
        "",
        "Sprints encerradas:",
        "- Sprint 1: 13 de 18 pontos · Meta atingida em parte",
        "",
        "Resultados-chave:",
        "- Faltas: 13% de 8% (50%)",
        "",
        "GTD: 1 na caixa de entrada, 1 aguardando",
        "",
        "Colunas:",
        "- A fazer: 1",
        "- Fazendo: 2",
        "- Feito: 2",
      ].join("\n"),
    );
    expect(report_text({ ...r, title: " ", data: "42", note: "" }, "P")).toBe("Resumo de 01/03/2026 a 10/03/2026\nProjeto: P\nPeríodo: 01/03/2026 a 10/03/2026");
  });
});
