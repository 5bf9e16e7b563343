import { afterEach, describe, expect, it, vi } from "vitest";
import { money_text } from "../kit/format";
import {
  type NoticeDeps,
  NOTIFIED_KEY,
  clock_shift,
  names_list,
  notice_run,
  notice_scheduler,
  notified_mark,
  notified_read,
} from "./notices";

type Answers = Record<string, (args: Record<string, unknown>) => unknown>;

/** A scripted bridge and storage; `shown` collects the notices, `calls` every command. */
function world(at: string, answers: Answers = {}, stored: Record<string, string> = {}) {
  const store = new Map(Object.entries(stored));
  const calls: Array<[string, Record<string, unknown>]> = [];
  const shown: Array<[string, string]> = [];
  let time = new Date(at);
  const deps: NoticeDeps = {
    now: () => time,
    storage: { getItem: (k) => store.get(k) ?? null, setItem: (k, v) => void store.set(k, v) },
    call: async (command, args = {}) => {
      calls.push([command, args]);
      if (command === "app_notify") {
        shown.push([String(args.title), String(args.body)]);
        return null;
      }
      const answer = answers[command];
      if (!answer) throw new Error(`comando sem resposta no teste: ${command}`);
      return answer(args);
    },
  };
  return { deps, calls, shown, store, set: (t: string) => (time = new Date(t)) };
}

const opp = (id: number, company: string, followUpAt: string | null, more: Record<string, unknown> = {}) => ({
  id,
  companyId: id * 10,
  company,
  title: `Proposta ${company}`,
  stage: "contato",
  followUp: `Ligar para ${company}`,
  followUpAt,
  ...more,
});

const crm = (...rows: unknown[]): Answers => ({ crm_opportunities: (a) => (a.scope === "personal" ? rows : []) });

describe("time windows", () => {
  it.each([
    ["2024-05-10T14:00", -120, "12:00"],
    ["2024-05-10T01:00", -120, "00:00"],
    ["2024-05-10T23:40", 30, "23:59"],
    ["2024-05-10T08:55", 10, "09:05"],
    ["2024-05-10T23:55", 10, "23:59"],
  ])("%s shifted by %i min is %s", (at, minutes, want) => {
    expect(clock_shift(new Date(at), minutes)).toBe(want);
  });

  it.each([
    // [now, follow-up time, announced]
    ["2024-05-10T13:59", "14:00", false],
    ["2024-05-10T14:00", "14:00", true],
    ["2024-05-10T16:00", "14:00", true],
    ["2024-05-10T16:01", "14:00", false],
    ["2024-05-10T00:30", "00:30", true],
    ["2024-05-10T00:29", "00:30", false],
  ])("at %s a follow-up at %s: %s", async (at, time, want) => {
    const w = world(at, crm(opp(1, "Aurora", `2024-05-10T${time}`)), { "quorvelle.briefing.auto": "0", "quorvelle.briefing.warn": "0" });
    await notice_run(["personal"], w.deps);
    expect(w.shown.some(([t]) => t === "Follow-up: Aurora")).toBe(want);
  });

  it.each([
    ["2024-05-10T08:54", false],
    ["2024-05-10T08:55", true],
    ["2024-05-10T09:04", true],
    ["2024-05-10T09:05", false],
  ])("a block at 09:05, run at %s: %s", async (at, want) => {
    const item = { task: { id: 7, title: "Revisar site", due: null, schedStart: "2024-05-10T09:05" }, project: "Site", done: false };
    const w = world(at, { calendar_range: () => [item] });
    await notice_run(["personal"], w.deps);
    expect(w.shown).toEqual(want ? [["Começa às 09:05: Revisar site", "Site"]] : []);
  });

  it.each([
    ["2024-05-10T13:29", false],
    ["2024-05-10T13:30", true],
    ["2024-05-10T13:59", true],
    ["2024-05-10T14:00", false],
  ])("meeting at 14:00 warned at %s: %s", async (at, want) => {
    const w = world(at, crm(opp(1, "Aurora", "2024-05-10T14:00")), { "quorvelle.briefing.auto": "0" });
    await notice_run(["personal"], w.deps);
    const warned = w.shown.find(([t]) => t === "Às 14:00: Aurora");
    expect(Boolean(warned)).toBe(want);
    if (want) expect(warned?.[1]).toBe("Ligar para Aurora. O briefing está em Comercial › Briefing.");
  });
});

describe("notice_run", () => {
  it("with notify off calls nothing but extras_prefs", async () => {
    const w = world("2024-05-10T09:00", { extras_prefs: () => ({ prefs: { notify: false } }), ...crm(opp(1, "A", "2024-05-10")) });
    await notice_run(["personal"], w.deps);
    expect(w.calls.map(([c]) => c)).toEqual(["extras_prefs"]);
  });

  it("morning summaries come from 08:00, once a day, and again the next day", async () => {
    const item = { task: { id: 1, title: "Enviar NF", due: "2024-05-10", schedStart: null }, project: "P", done: false };
    const w = world("2024-05-10T07:59", { calendar_range: () => [item] });
    await notice_run(["personal"], w.deps);
    expect(w.shown).toEqual([]);
    w.set("2024-05-10T08:00");
    await notice_run(["personal"], w.deps);
    w.set("2024-05-10T08:01");
    await notice_run(["personal"], w.deps);
    expect(w.shown).toEqual([["1 tarefa(s) vencem hoje", "Enviar NF"]]);
    item.task.due = "2024-05-11";
    w.set("2024-05-11T08:00");
    await notice_run(["personal"], w.deps);
    expect(w.shown).toHaveLength(2);
  });

  it("late and day-only summaries; the day-only one gets no hour notice nor warning", async () => {
    const rows = [
      opp(1, "A", "2024-05-08"),
      opp(2, "B", "2024-05-09T10:00"),
      opp(3, "C", "2024-05-01"),
      opp(4, "D", "2024-05-02"),
      opp(5, "E", "2024-05-10"),
      opp(6, "F", "2024-05-10", { stage: "ganho" }),
      opp(7, "G", null),
      opp(8, "H", "2024-04-01", { stage: "perdido" }),
    ];
    const w = world("2024-05-10T09:00", crm(...rows), { "quorvelle.briefing.auto": "0" });
    await notice_run(["personal"], w.deps);
    expect(w.shown).toEqual([
      ["4 follow-up(s) atrasado(s)", "A, B, C…"],
      ["1 follow-up(s) para hoje", "E"],
    ]);
  });

  it("two follow-ups of one company today start one build, for the first", async () => {
    const rows = [opp(1, "A", "2024-05-10T15:00", { companyId: 9 }), opp(2, "A", "2024-05-10", { companyId: 9, followUp: "" })];
    const w = world("2024-05-10T09:00", { ...crm(...rows), briefing_build: () => ({}) });
    await notice_run(["personal"], w.deps);
    const builds = w.calls.filter(([c]) => c === "briefing_build").map(([, a]) => a);
    expect(builds).toEqual([
      { company: 9, meetingAt: "2024-05-10T15:00", meetingTitle: "Ligar para A", today: "2024-05-10", consent: false, useAi: true },
    ]);
    await notice_run(["personal"], w.deps);
    expect(w.calls.filter(([c]) => c === "briefing_build")).toHaveLength(1);
  });

  it("a rescheduled follow-up is announced again", async () => {
    const row = opp(1, "A", "2024-05-10T10:00");
    const w = world("2024-05-10T10:30", crm(row), { "quorvelle.briefing.auto": "0" });
    await notice_run(["personal"], w.deps);
    await notice_run(["personal"], w.deps);
    row.followUpAt = "2024-05-10T10:20";
    await notice_run(["personal"], w.deps);
    expect(w.shown.filter(([t]) => t === "Follow-up: A")).toHaveLength(2);
  });

  it("a task in a done column is not announced", async () => {
    const item = { task: { id: 7, title: "X", due: "2024-05-10", schedStart: "2024-05-10T09:05" }, project: "P", done: true };
    const w = world("2024-05-10T09:00", { calendar_range: () => [item] });
    await notice_run(["personal"], w.deps);
    expect(w.shown).toEqual([]);
  });

  it("bills of today and overdue incomes, per scope, joined", async () => {
    const tx = (kind: string, amount: number, more: Record<string, unknown> = {}) => ({ kind, amount, due: "2024-05-10", paidAt: null, ...more });
    const w = world("2024-05-10T09:00", {
      finance_list: (a) => (a.scope === "personal" ? [tx("out", 100), tx("in", 5, { paidAt: "2024-05-10" })] : [tx("out", 200)]),
      finance_overdue: (a) => (a.scope === "personal" ? [tx("in", 100000), tx("out", 999)] : [tx("in", 23450)]),
    });
    await notice_run(["personal", "org:1"], w.deps);
    expect(w.shown).toEqual([
      ["Contas de hoje", "2 a pagar"],
      ["2 parcela(s) atrasada(s) para cobrar", `${money_text(123450)} no total. Abra Cobrança para mandar a mensagem pronta.`],
    ]);
    expect(money_text(123450).replace(/\s/g, " ")).toBe("R$ 1.234,50");
  });

  it("only overdue bills to pay give no notice", async () => {
    const w = world("2024-05-10T09:00", { finance_list: () => [], finance_overdue: () => [{ kind: "out", amount: 5, due: "2024-05-01", paidAt: null }] });
    await notice_run(["personal"], w.deps);
    expect(w.shown).toEqual([]);
  });

  it("every failing source counts as empty and the run goes on", async () => {
    const item = { task: { id: 1, title: "T", due: "2024-05-10", schedStart: null }, project: "P", done: false };
    const w = world("2024-05-10T09:00", { calendar_range: () => [item] });
    await notice_run(["personal", "org:2"], w.deps);
    expect(w.shown).toEqual([["1 tarefa(s) vencem hoje", "T"]]);
    expect(w.calls.filter(([c]) => c === "crm_opportunities").map(([, a]) => a.scope)).toEqual(["personal", "org:2"]);
  });

  it("a notice that fails to show stays recorded and is not tried again", async () => {
    const item = { task: { id: 1, title: "T", due: "2024-05-10", schedStart: null }, project: "P", done: false };
    const w = world("2024-05-10T09:00", { calendar_range: () => [item] });
    const notify = vi.fn(async () => {
      throw new Error("travado");
    });
    const deps = { ...w.deps, call: (c: string, a?: Record<string, unknown>) => (c === "app_notify" ? notify() : w.deps.call(c, a)) };
    await notice_run(["personal"], deps);
    await notice_run(["personal"], deps);
    expect(notify).toHaveBeenCalledTimes(1);
    expect(notified_read(w.deps)).toHaveProperty("due-2024-05-10", "2024-05-10");
  });
});

describe("the sent map", () => {
  it("text that is not JSON counts as empty and the next write replaces it", () => {
    const w = world("2024-05-10T09:00", {}, { [NOTIFIED_KEY]: "{oops" });
    expect(notified_read(w.deps)).toEqual({});
    notified_mark("due-2024-05-10", w.deps);
    expect(JSON.parse(w.store.get(NOTIFIED_KEY)!)).toEqual({ "due-2024-05-10": "2024-05-10" });
  });

  it("prunes days before seven days ago", () => {
    const w = world("2024-05-10T09:00", {}, { [NOTIFIED_KEY]: JSON.stringify({ a: "2024-05-02", b: "2024-05-03", c: "2024-05-09" }) });
    notified_mark("d", w.deps);
    expect(notified_read(w.deps)).toEqual({ b: "2024-05-03", c: "2024-05-09", d: "2024-05-10" });
  });

  it.each([
    [["A"], "A"],
    [["A", "B", "C"], "A, B, C"],
    [["A", "B", "C", "D"], "A, B, C…"],
  ])("names_list %j", (names, want) => {
    expect(names_list(names)).toBe(want);
  });
});

describe("notice_scheduler", () => {
  afterEach(() => vi.useRealTimers());

  it("runs at 15 s, 60 s and 120 s, skips a tick while a run goes, and stops", async () => {
    vi.useFakeTimers();
    let runs = 0;
    let release: () => void = () => {};
    const deps: NoticeDeps = {
      now: () => new Date("2024-05-10T07:00"),
      storage: { getItem: () => null, setItem: () => {} },
      call: (command) => {
        if (command !== "extras_prefs") return Promise.reject(new Error("x"));
        runs++;
        return runs === 2 ? new Promise((r) => (release = () => r({ prefs: { notify: false } }))) : Promise.resolve({ prefs: { notify: false } });
      },
    };
    const s = notice_scheduler(["personal"], deps);
    await vi.advanceTimersByTimeAsync(14_999);
    expect(runs).toBe(0);
    await vi.advanceTimersByTimeAsync(1);
    expect(runs).toBe(1);
    await vi.advanceTimersByTimeAsync(45_000);
    expect(runs).toBe(2);
    await vi.advanceTimersByTimeAsync(60_000);
    expect(runs).toBe(2);
    release();
    await vi.advanceTimersByTimeAsync(60_000);
    expect(runs).toBe(3);
    s.stop();
    await vi.advanceTimersByTimeAsync(600_000);
    expect(runs).toBe(3);
  });
});
