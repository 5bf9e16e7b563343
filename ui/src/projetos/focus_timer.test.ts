import { afterEach, describe, expect, it, vi } from "vitest";
import { answer, bridge_install, bridge_remove, refuse } from "../testing/fake_bridge";
import { FocusTimer, countdown_text, focus_left, focus_minutes, focus_start, focus_stop, logged_text } from "./focus_timer";

const MIN = 60_000;
const T0 = 1_800_000_000_000;

describe("the countdown's figures", () => {
  it.each([
    ["at the start", 0, 0, 1500],
    ["59 s in", 59_000, 0, 1441],
    ["one minute in", MIN, 1, 1440],
    ["just under 25 min", 25 * MIN - 1, 24, 1],
    ["at the end", 25 * MIN, 25, 0],
    ["long past the end", 90 * MIN, 25, 0],
    ["a clock set back", -5 * MIN, 0, 1500],
  ])("%s: whole minutes spent and seconds left", (_, elapsed, minutes, left) => {
    expect(focus_minutes(T0, T0 + elapsed)).toBe(minutes);
    expect(focus_left(T0, T0 + elapsed)).toBe(left);
  });

  it.each([
    [1500, "25:00"],
    [61, "01:01"],
    [0, "00:00"],
  ])("%i s read %s", (s, text) => {
    expect(countdown_text(s)).toBe(text);
  });

  it.each([
    [{ taskId: 1, minutes: 0, error: null }, "Menos de 1 minuto: nada anotado."],
    [{ taskId: 1, minutes: 1, error: null }, "1 min anotado na tarefa."],
    [{ taskId: 1, minutes: 25, error: null }, "25 min anotados na tarefa."],
    [{ taskId: 1, minutes: 3, error: "tarefa não encontrada" }, "tarefa não encontrada"],
  ])("the outcome %j reads %s", (l, text) => {
    expect(logged_text(l)).toBe(text);
  });
});

describe("the focus timer store", () => {
  afterEach(async () => {
    await focus_stop();
    vi.useRealTimers();
    bridge_remove();
  });

  it("runs one countdown at a time and logs the whole minutes on stop", async () => {
    const fake = bridge_install({ task_log_time: answer(31) });
    expect(focus_start(4, "Layout", T0)).toBe(true);
    expect(focus_start(5, "Outra", T0)).toBe(false);
    expect(FocusTimer.get().running).toEqual({ taskId: 4, title: "Layout", startedAt: T0 });
    await focus_stop(T0 + 2 * MIN + 30_000);
    expect(fake.calls.filter((c) => c.cmd === "task_log_time").map((c) => c.args)).toEqual([{ id: 4, minutes: 2 }]);
    expect(FocusTimer.get()).toEqual({ running: null, last: { taskId: 4, minutes: 2, error: null } });
  });

  it("logs nothing under a minute", async () => {
    const fake = bridge_install({ task_log_time: answer(0) });
    focus_start(4, "Layout", T0);
    await focus_stop(T0 + 40_000);
    expect(fake.calls.some((c) => c.cmd === "task_log_time")).toBe(false);
    expect(FocusTimer.get().last).toEqual({ taskId: 4, minutes: 0, error: null });
  });

  it("stops by itself at 25 minutes", async () => {
    vi.useFakeTimers();
    vi.setSystemTime(T0);
    const fake = bridge_install({ task_log_time: answer(25) });
    focus_start(9, "Texto");
    await vi.advanceTimersByTimeAsync(25 * MIN);
    expect(fake.calls.filter((c) => c.cmd === "task_log_time").map((c) => c.args)).toEqual([{ id: 9, minutes: 25 }]);
    expect(FocusTimer.get().running).toBeNull();
  });

  it("keeps the back end's refusal and is free for the next countdown", async () => {
    bridge_install({ task_log_time: refuse("tarefa não encontrada") });
    focus_start(4, "Layout", T0);
    await focus_stop(T0 + 3 * MIN);
    expect(FocusTimer.get().last).toEqual({ taskId: 4, minutes: 3, error: "tarefa não encontrada" });
    expect(focus_start(5, "Outra", T0)).toBe(true);
  });
});
