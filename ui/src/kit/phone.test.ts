import { describe, expect, it } from "vitest";
import { phone_br_national } from "./phone";

describe("Brazilian national numbers", () => {
  it.each<[string, string | null]>([
    ["(11) 98765-4321", "11987654321"],
    ["011 98765-4321", "11987654321"],
    ["+55 11 3333-4444", "1133334444"],
    ["0055 11 3333 4444", "1133334444"],
    ["55199876543", "55199876543"], // 11 digits: the area code 55, not the country code
    ["(99) 98765-4321", "99987654321"],
    // Service numbers and short ones: 80, 30, 50, 90 are no area codes.
    ["0800 123 4567", null],
    ["0300 789 0000", null],
    ["0500 123 4567", null],
    ["0900 123 4567", null],
    ["(20) 3333-4444", null],
    ["190", null],
    ["98765-4321", null],
    ["", null],
    ["44 11 98765-4321", null],
  ])("%j is %j", (text, want) => expect(phone_br_national(text)).toBe(want));
});
