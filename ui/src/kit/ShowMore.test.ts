import { describe, expect, it } from "vitest";
import { count_filling } from "./ShowMore";

describe("count_filling: the items a first drawing needs so that no gap is left above the window's bottom", () => {
  const heights = [48, 68, 68, 48];
  it.each([
    ["a room the first item alone passes", 10, 1],
    ["a room two items fill exactly", 116, 2],
    ["one pixel more takes the next item", 117, 3],
    ["a room past every item takes them all and no more", 10_000, 4],
    ["no room at all draws nothing", 0, 0],
    ["once the first drawing is on screen, every item", Infinity, 4],
  ])("%s", (_, room, want) => {
    expect(count_filling(room, heights.length, (i) => heights[i])).toBe(want);
  });
});
