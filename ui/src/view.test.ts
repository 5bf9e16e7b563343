import { describe, expect, it } from "vitest";
import { view_for_hash, view_for_label } from "./view";

describe("choosing the view", () => {
  it.each([
    ["#/captura", "capture"],
    ["#/captura?x=1", "capture"],
    ["#/", null],
    ["#/crm", null],
    ["", null],
  ])("the fragment %j gives %j", (hash, want) => {
    expect(view_for_hash(hash)).toBe(want);
  });

  it.each([
    ["captura", "capture"],
    ["main", "main"],
    ["", "main"],
  ])("the window label %j gives %s", (label, want) => {
    expect(view_for_label(label)).toBe(want);
  });
});
