import { describe, expect, it } from "vitest";
import { gate_start, gate_view, idle_due, idle_minutes } from "./gate_logic";

const off = { enabled: false, locked: false };
const locked = { enabled: true, locked: true, idleMin: 5 };
const open = { enabled: true, locked: false, idleMin: 5 };

describe("gate_view", () => {
  it.each<[string, Parameters<typeof gate_view>[0], string | null, string]>([
    ["a failed first request", null, "banco indisponível", "failed"],
    ["no answer yet", null, null, "asking"],
    ["lock off", off, null, "open"],
    ["lock on and locked", locked, null, "locked"],
    ["lock on and open", open, null, "open"],
  ])("%s", (_name, status, failure, want) => {
    expect(gate_view(status, failure)).toBe(want);
  });
});

describe("gate_start", () => {
  it.each<[string, boolean | undefined, Parameters<typeof gate_start>[1], boolean, string | null]>([
    ["lock off: the first answer starts the chain", undefined, off, false, "workspace_start"],
    ["locked at start: nothing until unlocked", undefined, locked, false, null],
    ["the first unlock starts the chain", true, open, false, "workspace_start"],
    ["a later unlock only reloads the store", true, open, true, "store_reload"],
    ["a refresh with the same value starts nothing", false, open, true, null],
    ["locking starts nothing", false, locked, true, null],
  ])("%s", (_name, previous, status, started, want) => {
    expect(gate_start(previous, status, started)).toBe(want);
  });
});

describe("idle lock", () => {
  it.each<[string, Parameters<typeof idle_minutes>[0], number | null]>([
    ["lock off", { enabled: false, locked: false, idleMin: 5 }, null],
    ["locked", locked, null],
    ["idle time 0", { enabled: true, locked: false, idleMin: 0 }, null],
    ["idle time missing", { enabled: true, locked: false }, null],
    ["idle time 5", open, 5],
    ["no status", null, null],
  ])("watch minutes with %s", (_name, status, want) => {
    expect(idle_minutes(status)).toBe(want);
  });

  it.each([
    [4 * 60_000 + 59_999, false],
    [5 * 60_000, true],
    [6 * 60_000, true],
  ])("after %d ms of no input with 5 minutes: %s", (elapsed, want) => {
    expect(idle_due(1_000, 1_000 + elapsed, 5)).toBe(want);
  });
});
