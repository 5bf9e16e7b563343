import { describe, expect, it } from "vitest";
import { ics_stamp } from "./IcsExport";

describe("ics_stamp", () => {
  it("writes the moment in UTC without separators or the fraction", () => {
    expect(ics_stamp(new Date(Date.UTC(2025, 2, 10, 14, 30, 5, 987)))).toBe("20250310T143005Z");
    expect(ics_stamp(new Date(Date.UTC(2024, 11, 31, 23, 59, 59, 0)))).toBe("20241231T235959Z");
  });
});
