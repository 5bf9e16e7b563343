import { describe, expect, it } from "vitest";
import { TextOrder } from "./order";

describe("TextOrder", () => {
  it.each([
    { name: "nothing", items: [] as [string, number][] },
    { name: "equal keys keep the order added", items: [["b", 1], ["a", 2], ["b", 3], ["a", 4], ["b", 5]] as [string, number][] },
    { name: "stamps of one day and of the next", items: [["2025-03-02T08:00:00Z", 1], ["2025-03-01T23:59:59Z", 2], ["2025-03-02", 3], ["2025-03-01T23:59:59Z", 4]] as [string, number][] },
    { name: "code units, not the locale", items: [["é", 1], ["Z", 2], ["a", 3], ["", 4], ["10", 5], ["9", 6]] as [string, number][] },
  ])("gives the stable sort by key: $name", ({ items }) => {
    const order = new TextOrder<number>();
    for (const [k, v] of items) order.add(k, v);
    const expected = [...items].sort((a, b) => (a[0] < b[0] ? -1 : a[0] > b[0] ? 1 : 0)).map((x) => x[1]);
    expect(order.size).toBe(items.length);
    expect(order.sorted()).toEqual(expected);
  });
});
