import { afterEach, describe, expect, it, vi } from "vitest";
import { page_event_send } from "../events/page_events";
import { answer, bridge_install, bridge_remove, deferred, settle } from "../testing/fake_bridge";
import { SYNC_POLL_MS, sync_status_refresh, sync_status_subscribe } from "./sync_status";

const stops: Array<() => void> = [];

afterEach(() => {
  for (const stop of stops.splice(0)) stop();
  bridge_remove();
  vi.useRealTimers();
});

const reads = (fake: { names(): string[] }) => fake.names().filter((n) => n === "sync_status").length;

describe("the shared sync_status read", () => {
  it("four subscribers and the page event: one read at start, one per interval, one per event", async () => {
    vi.useFakeTimers({ toFake: ["setInterval", "clearInterval"] });
    let n = 0;
    const fake = bridge_install({ sync_status: () => ({ enabled: true, n: ++n }) });
    const seen: unknown[][] = [[], [], [], []];
    for (const list of seen) stops.push(sync_status_subscribe((a) => list.push(a)));
    await settle();
    expect(reads(fake)).toBe(1);
    vi.advanceTimersByTime(SYNC_POLL_MS);
    await settle();
    expect(reads(fake)).toBe(2);
    page_event_send("quorvelle:sync");
    await settle();
    expect(reads(fake)).toBe(3);
    for (const list of seen) expect(list).toEqual([1, 2, 3].map((k) => ({ enabled: true, n: k })));
  });

  it("a late subscriber gets the last answer at once and reads nothing more", async () => {
    const fake = bridge_install({ sync_status: answer({ enabled: false }) });
    stops.push(sync_status_subscribe(() => {}));
    await settle();
    const late: unknown[] = [];
    stops.push(sync_status_subscribe((a) => late.push(a)));
    await settle();
    expect(late).toEqual([{ enabled: false }]);
    expect(reads(fake)).toBe(1);
  });

  it("the shortest wish sets the interval, and it goes back when that subscriber leaves", async () => {
    vi.useFakeTimers({ toFake: ["setInterval", "clearInterval"] });
    const fake = bridge_install({ sync_status: answer({}) });
    stops.push(sync_status_subscribe(() => {}));
    const card = sync_status_subscribe(() => {}, 30_000);
    await settle();
    vi.advanceTimersByTime(60_000);
    await settle();
    expect(reads(fake)).toBe(3);
    card();
    vi.advanceTimersByTime(59_000);
    await settle();
    expect(reads(fake)).toBe(3);
    vi.advanceTimersByTime(1_000);
    await settle();
    expect(reads(fake)).toBe(4);
  });

  it("asks made while a read is on its way share one more read after it", async () => {
    const first = deferred();
    let calls = 0;
    const fake = bridge_install({ sync_status: () => (++calls === 1 ? first.promise : { n: calls }) });
    const seen: unknown[] = [];
    stops.push(sync_status_subscribe((a) => seen.push(a)));
    const asks = [sync_status_refresh(), sync_status_refresh(), sync_status_refresh()];
    expect(reads(fake)).toBe(1);
    first.resolve({ n: 1 });
    await Promise.all(asks);
    expect(reads(fake)).toBe(2);
    expect(seen).toEqual([{ n: 1 }, { n: 2 }]);
  });

  it("a failed read keeps the last answer and rejects for whoever asked", async () => {
    let fail = false;
    bridge_install({ sync_status: () => (fail ? Promise.reject("sem pasta") : { enabled: true }) });
    const seen: unknown[] = [];
    stops.push(sync_status_subscribe((a) => seen.push(a)));
    await settle();
    fail = true;
    await expect(sync_status_refresh()).rejects.toBe("sem pasta");
    expect(seen).toEqual([{ enabled: true }]);
  });
});
