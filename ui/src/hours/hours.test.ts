import { describe, expect, it } from "vitest";
import { money_parse } from "../kit/format";
import {
  cell_leave,
  clock_text,
  day_entries,
  duration_text_parse,
  entry_amount,
  entry_badge,
  entry_form_read,
  entry_sub_text,
  entry_template,
  entry_time_text,
  entry_title_text,
  hm_text,
  day_title,
  monday_of,
  rate_input_text,
  rate_leave,
  rate_text,
  timer_line,
  timer_since_text,
  timesheet_foot,
  timesheet_rows,
  unbilled_summary,
  week_by_client,
  week_cards,
} from "./hours";
import type { Entry } from "./types";

const entry = (over: Partial<Entry> = {}): Entry => ({
  ...entry_template("personal", "2026-03-02"),
  id: 1,
  title: "Site",
  source: "manual",
  billed: false,
  document: null,
  company: null,
  project: null,
  task: null,
  runningSince: null,
  ...over,
});

describe("duration_text_parse", () => {
  it.each([
    ["1:30", 90],
    ["1h30", 90],
    ["1h", 60],
    ["1:5", 65],
    ["1:75", 135],
    ["1H 30 MIN", 90],
    ["1h30m", 90],
    ["90min", 90],
    ["45m", 45],
    ["1,5", 90],
    ["1.5h", 90],
    ["2", 120],
    ["0,25", 15],
    ["1,01", 61],
    ["", 0],
    ["  ", 0],
    ["-", 0],
    ["–", 0],
    ["abc", null],
    ["1:30:00", null],
    ["123", null],
    ["12345min", null],
    ["-1", null],
  ])("%j → %j", (text, want) => {
    expect(duration_text_parse(text)).toBe(want);
  });
});

describe("entries", () => {
  it("a template is one billable hour of the scope and day, nothing linked", () => {
    expect(entry_template("org:a", "2026-03-04")).toEqual({
      id: null,
      scope: "org:a",
      companyId: null,
      projectId: null,
      taskId: null,
      title: "",
      day: "2026-03-04",
      start: null,
      minutes: 60,
      billable: true,
      rate: null,
    });
  });

  it.each([
    ["90 min at 120/h", { minutes: 90, rate: 12000, billable: true }, 18000],
    ["rounded to the cent", { minutes: 50, rate: 10000, billable: true }, 8333],
    ["rounded up to the cent", { minutes: 10, rate: 10000, billable: true }, 1667],
    ["a third of a cent rounds down", { minutes: 1, rate: 20, billable: true }, 0],
    ["no rate", { minutes: 90, rate: null, billable: true }, 0],
    ["not billable", { minutes: 90, rate: 12000, billable: false }, 0],
  ])("entry_amount: %s", (_n, e, want) => {
    expect(entry_amount(e)).toBe(want);
  });

  it.each([
    [0, "0h 00", "0:00"],
    [65, "1h 05", "1:05"],
    [600, "10h 00", "10:00"],
  ])("%i minutes as %s and %s", (m, hm, clock) => {
    expect(hm_text(m)).toBe(hm);
    expect(clock_text(m)).toBe(clock);
  });

  it.each([
    ["rate", { billable: true, rate: 12000 }, "R$ 120,00/h"],
    ["no rate", { billable: true, rate: null }, "sem valor/hora"],
    ["rate 0", { billable: true, rate: 0 }, "sem valor/hora"],
    ["not billable", { billable: false, rate: 12000 }, "não cobrável"],
  ])("rate_text: %s", (_n, e, want) => {
    expect(rate_text(e).replace(/\u00a0/g, " ")).toBe(want);
  });

  it("the running line names the company, project, task and rate, and another scope", () => {
    const e = entry({ company: "Acme", project: "Site", task: "Home", rate: 12000, scope: "org:x" });
    expect(timer_line(e, "personal").replace(/\u00a0/g, " ")).toBe("Acme · Site · Home · R$ 120,00/h · em outro escopo");
    expect(timer_line(entry({ rate: null }), "personal")).toBe("sem cliente · sem valor/hora");
  });

  it("the value so far counts the seconds at the rate", () => {
    const e = entry({ start: "09:00", rate: 12000 });
    expect(timer_since_text(e, 1800).replace(/\u00a0/g, " ")).toBe("desde 09:00 · R$ 60,00 até agora");
    expect(timer_since_text({ ...e, rate: null }, 1800)).toBe("desde 09:00");
    expect(timer_since_text({ ...e, billable: false }, 1800)).toBe("desde 09:00");
  });

  it.each([
    ["start and end", { start: "09:00", minutes: 90 }, false, "09:00 · 10:30"],
    ["past midnight", { start: "23:30", minutes: 60 }, false, "23:30 · 00:30"],
    ["running", { start: "09:00", minutes: 0 }, true, "09:00 · agora"],
    ["no start", { start: null }, false, "sem horário"],
  ])("entry_time_text: %s", (_n, over, running, want) => {
    expect(entry_time_text(entry(over), running)).toBe(want);
  });

  it("the title marks hand-made entries and the line below names what is linked", () => {
    expect(entry_title_text(entry())).toBe("Site · à mão");
    expect(entry_title_text(entry({ source: "timer" }))).toBe("Site");
    expect(entry_sub_text(entry())).toBe("sem cliente");
    expect(entry_sub_text(entry({ company: "Acme", project: "P", task: "T" }))).toBe("Acme · P · T");
  });

  it.each([
    ["running", {}, true, "Rodando"],
    ["billed", { billed: true, document: "Recibo nº 0003" }, false, "Recibo nº 0003"],
    ["billed without a label", { billed: true, document: null }, false, "Faturada"],
    ["to bill", {}, false, "A faturar"],
    ["not billable", { billable: false }, false, "Não cobrável"],
  ])("entry_badge: %s", (_n, over, running, want) => {
    expect(entry_badge(entry(over), running)).toBe(want);
  });

  it("the day holds its entries in list order; a running one adds nothing", () => {
    const week = [entry({ id: 1, minutes: 30 }), entry({ id: 2, day: "2026-03-03" }), entry({ id: 3, minutes: 0, runningSince: "2026-03-02T10:00:00" })];
    const d = day_entries(week, "2026-03-02");
    expect(d.entries.map((e) => e.id)).toEqual([1, 3]);
    expect(d.minutes).toBe(30);
  });

  it.each([
    ["a Wednesday", "2026-03-04", "2026-03-02"],
    ["a Monday", "2026-03-02", "2026-03-02"],
    ["a Sunday", "2026-03-08", "2026-03-02"],
    ["across a month", "2026-04-01", "2026-03-30"],
  ])("monday_of %s", (_n, day, want) => {
    expect(monday_of(day)).toBe(want);
  });

  it("the day's title names the weekday", () => {
    expect(day_title("2026-12-27")).toBe("domingo, 27/12/2026");
    expect(day_title("2026-03-02")).toBe("segunda-feira, 02/03/2026");
  });
});

describe("the week", () => {
  const now = new Date(2026, 2, 2, 11, 0, 0);
  const running = entry({ id: 9, minutes: 0, runningSince: "2026-03-02T10:00:00", companyId: 2, company: "Beta", source: "timer" });

  it("Semana por cliente sums minutes by company, the running one at its running time", () => {
    const week = [entry({ id: 1, minutes: 30 }), entry({ id: 2, minutes: 20, companyId: 2, company: "Beta" }), running, entry({ id: 3, minutes: 2, companyId: 3, company: "Gama" })];
    const { groups, total } = week_by_client(week, running, now);
    expect(groups.map((g) => [g.name, g.minutes])).toEqual([
      ["Beta", 80],
      ["Sem cliente", 30],
      ["Gama", 2],
    ]);
    expect(total).toBe(112);
    expect(groups[2].width).toBe(3);
    expect(week_by_client([], null, now)).toEqual({ groups: [], total: 0 });
  });

  it("A faturar sums the unbilled entries' worth, counts clients and names the first day", () => {
    const list = [entry({ id: 1, minutes: 90, rate: 12000, day: "2026-03-03" }), entry({ id: 2, minutes: 30, rate: 12000, companyId: 2, day: "2026-02-27" }), entry({ id: 3, minutes: 30, rate: 0 })];
    const s = unbilled_summary(list);
    expect(s.amount).toBe(24000);
    expect(s.line).toBe("2h 30 em 2 cliente(s), desde 27/02");
    expect(unbilled_summary([])).toEqual({ amount: 0, line: "nenhuma hora cobrável esperando" });
  });

  it("timesheet rows key on client, project, task, title and billing; running time counts 0", () => {
    const week = [
      entry({ id: 1, minutes: 30, rate: 12000 }),
      entry({ id: 2, minutes: 60, day: "2026-03-04", rate: 12000 }),
      entry({ id: 3, title: "site", minutes: 15 }),
      entry({ id: 4, billable: false, minutes: 45 }),
      { ...running, title: "Site", companyId: null, company: null },
    ];
    const added = [{ ...entry_template("personal", "2026-03-02"), title: "Novo", company: "Acme", companyId: 5 }];
    const rows = timesheet_rows(week, added, "2026-03-02", running);
    expect(rows.map((r) => [r.title, r.cells, r.minutes, r.value])).toEqual([
      ["Site", [30, 0, 60, 0, 0, 0, 0], 90, 18000],
      ["site", [15, 0, 0, 0, 0, 0, 0], 15, 0],
      ["Site", [45, 0, 0, 0, 0, 0, 0], 45, 0],
      ["Novo", [0, 0, 0, 0, 0, 0, 0], 0, 0],
    ]);
    expect(rows[0].entry).toMatchObject({ id: null, minutes: 0, rate: 12000, title: "Site" });
    expect(rows[2].rateText).toBe("sem cliente · não cobrável");
    expect(rows[3].rateText).toBe("Acme · sem valor/hora");
    // A page row that matches a stored one keeps the stored rate's text.
    const again = timesheet_rows([entry({ id: 7, rate: 15000, companyId: 5, company: "Acme" })], [{ ...added[0], title: "Site", billable: true, source: undefined }], "2026-03-02", null);
    expect(again.map((r) => [r.rateText.replace(/\u00a0/g, " "), r.minutes])).toEqual([["Acme · R$ 150,00/h", 60]]);
    const foot = timesheet_foot(rows);
    expect(foot).toEqual({ days: [90, 0, 60, 0, 0, 0, 0], minutes: 150, value: 18000 });
  });

  it("the cards split billable, billed and to-bill time and name what to preselect", () => {
    const week = [
      entry({ id: 1, minutes: 60, rate: 12000 }),
      entry({ id: 2, minutes: 30, rate: 12000, billed: true, document: "Recibo nº 0001" }),
      entry({ id: 3, minutes: 30, billable: false }),
      running,
    ];
    expect(week_cards(week, running)).toEqual({ billable: 90, total: 120, billed: 6000, toBill: 12000, toBillIds: [1] });
  });

  it.each([
    ["unchanged text", "1:30", "1:30", 90, { kind: "none" }],
    ["a new value", "1h30", "", 0, { kind: "send", minutes: 90 }],
    ["the same minutes written otherwise", "1h30", "1:30", 90, { kind: "none" }],
    ["cleared", "", "1:30", 90, { kind: "send", minutes: 0 }],
    ["a hyphen", "-", "1:30", 90, { kind: "send", minutes: 0 }],
    ["unreadable", "abc", "", 0, { kind: "error", message: 'não entendi "abc": use 1:30, 1h30 ou 1,5' }],
  ])("cell_leave: %s", (_n, typed, shown, current, want) => {
    expect(cell_leave(typed, shown, current)).toEqual(want);
  });
});

describe("the entry dialog and the rates", () => {
  it.each([
    [12000, "120,00"],
    [150000, "1.500,00"],
    [5, "0,05"],
    [null, ""],
  ])("rate %j shows %j", (rate, want) => {
    expect(rate_input_text(rate)).toBe(want);
  });

  const e = entry({ id: 4, rate: 12000 });
  it.each([
    ["duration 0:00", "0:00", "", "", { error: "duração como 1:30, 1h30 ou 1,5" }],
    ["duration 0", "0", "", "", { error: "duração como 1:30, 1h30 ou 1,5" }],
    ["unreadable duration", "muito", "", "", { error: "duração como 1:30, 1h30 ou 1,5" }],
    ["unreadable rate", "1:30", "abc", "", { error: "valor por hora como 120,00" }],
    ["an empty rate sends null", "1:30", " ", "", { entry: { ...e, minutes: 90, rate: null, start: null } }],
    ["1.500 is fifteen hundred reais", "1h", "1.500", "09:15", { entry: { ...e, minutes: 60, rate: 150000, start: "09:15" } }],
    ["a negative rate is passed on", "1h", "-5", "", { entry: { ...e, minutes: 60, rate: -500, start: null } }],
  ])("entry_form_read: %s", (_n, duration, rate, start, want) => {
    expect(entry_form_read(e, duration, rate, start, money_parse)).toEqual(want);
  });

  it.each([
    ["unchanged", "120,00", "120,00", { kind: "none" }],
    ["cleared", "  ", "120,00", { kind: "send", rate: null }],
    ["150", "150", "120,00", { kind: "send", rate: 15000 }],
    ["1.500 is fifteen hundred reais", "1.500", "", { kind: "send", rate: 150000 }],
    ["R$ 1.234,5", "R$ 1.234,5", "", { kind: "send", rate: 123450 }],
    ["a minus sign is sent for the back end to refuse", "-5", "", { kind: "send", rate: -500 }],
    ["parentheses too", "(5)", "", { kind: "send", rate: -500 }],
    ["unreadable", "caro", "", { kind: "error", message: 'valor de "Acme" como 120,00' }],
  ])("rate_leave: %s", (_n, typed, started, want) => {
    expect(rate_leave(typed, started, "Acme")).toEqual(want);
  });
});
