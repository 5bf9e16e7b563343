import { afterEach, describe, expect, it, vi } from "vitest";
import { answer, bridge_install, bridge_remove, refuse } from "../testing/fake_bridge";
import { RunningTimer, TIMER_STOPPED_UNTIMED, elapsed_text, local_now_text, timer_reload, timer_start, timer_stop, timer_stop_note } from "./running_timer";
import type { Entry } from "./types";

describe("elapsed_text", () => {
  const now = new Date(2026, 0, 5, 10, 0, 5);
  it.each([
    ["five seconds", "2026-01-05T10:00:00", "00:00:05"],
    ["over an hour", "2026-01-05T08:58:59", "01:01:06"],
    ["a start in the future is 0", "2026-01-05T11:00:00", "00:00:00"],
    ["without seconds", "2026-01-05T09:59", "00:01:05"],
    ["unreadable", "ontem", "00:00:00"],
  ])("%s", (_n, since, want) => {
    expect(elapsed_text(since, now)).toBe(want);
  });

  it("the local time text has the command's shape", () => {
    expect(local_now_text(new Date(2026, 0, 5, 9, 3, 7))).toBe("2026-01-05T09:03:07");
  });

  // Late in the evening west of UTC, and early in the morning east of it, UTC is on another day.
  it.each([
    [new Date(2026, 0, 5, 21, 0, 0), "2026-01-05T21:00:00"],
    [new Date(2026, 0, 5, 23, 59, 59), "2026-01-05T23:59:59"],
    [new Date(2026, 11, 31, 22, 30, 0), "2026-12-31T22:30:00"],
    [new Date(2027, 0, 1, 0, 30, 0), "2027-01-01T00:30:00"],
    [new Date(2028, 1, 29, 23, 0, 0), "2028-02-29T23:00:00"],
  ])("the local clock of %s", (now, want) => {
    expect(local_now_text(now)).toBe(want);
  });
});

describe("RunningTimer", () => {
  afterEach(bridge_remove);

  it("holds the running entry and tells the hours screen after each load", async () => {
    const changed: number[] = [];
    const l = () => changed.push(1);
    window.addEventListener("quorvelle:timer-changed", l);
    bridge_install({ hours_running: answer({ id: 3, title: "Site", runningSince: "2026-01-05T10:00:00" }) });
    await timer_reload();
    expect(RunningTimer.get()?.title).toBe("Site");
    expect(changed).toHaveLength(1);
    window.removeEventListener("quorvelle:timer-changed", l);
  });

  it("a failing hours_running counts as no timer running", async () => {
    bridge_install({ hours_running: refuse("banco indisponível") });
    await timer_reload();
    expect(RunningTimer.get()).toBeNull();
  });

  it.each([
    [new Date(2026, 11, 31, 23, 30, 0), "2026-12-31T23:30:00"],
    [new Date(2026, 2, 10, 21, 5, 0), "2026-03-10T21:05:00"],
    [new Date(2026, 2, 11, 0, 15, 0), "2026-03-11T00:15:00"],
  ])("starts and stops at the local wall clock, %s", async (now, want) => {
    vi.useFakeTimers({ toFake: ["Date"] });
    vi.setSystemTime(now);
    try {
      const fake = bridge_install({ hours_start: answer(7), hours_stop: answer(null), hours_running: answer(null) });
      await timer_start({ title: "Site" } as Parameters<typeof timer_start>[0]);
      await timer_stop();
      expect(fake.calls.filter((c) => c.cmd !== "hours_running").map((c) => [c.cmd, c.args.now])).toEqual([
        ["hours_start", want],
        ["hours_stop", want],
      ]);
    } finally {
      vi.useRealTimers();
    }
  });

  it.each([
    ["nothing was running", null, null],
    ["the minutes were booked", { source: "timer", minutes: 25 }, null],
    ["the clock stood behind the start", { source: "timer", minutes: 0 }, TIMER_STOPPED_UNTIMED],
  ])("a stop where %s says so only when nothing was booked", (_n, stopped, want) => {
    expect(timer_stop_note(stopped as Entry | null)).toBe(want);
  });

  it("a failing stop is passed on and nothing is reloaded", async () => {
    const fake = bridge_install({ hours_stop: refuse("banco ocupado"), hours_running: answer(null) });
    await expect(timer_stop()).rejects.toBe("banco ocupado");
    expect(fake.names()).toEqual(["hours_stop"]);
  });
});
