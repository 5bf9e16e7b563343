import { beforeEach, describe, expect, it, vi } from "vitest";
import { STORAGE_KEYS, scope_read, scope_write, storage_read, storage_read_choice, storage_read_json, storage_switch_on, storage_write } from "./storage";

beforeEach(() => localStorage.clear());

describe("browser storage", () => {
  it("every key begins with quorvelle.", () => {
    for (const v of Object.values(STORAGE_KEYS)) {
      const key = typeof v === "string" ? v : v.key;
      expect(key.startsWith("quorvelle.")).toBe(true);
    }
  });

  it.each<[string, string | null, string]>([
    ["absent", null, "personal"],
    ["empty", "", "personal"],
    ["an archived organization's scope is still read", "org:velha", "org:velha"],
  ])("a scope %s", (_name, stored, want) => {
    if (stored !== null) localStorage.setItem("quorvelle.crm.scope", stored);
    expect(scope_read("crm")).toBe(want);
  });

  it("a screen's scope is kept under its own key", () => {
    scope_write("hours", "org:acme");
    expect(localStorage.getItem("quorvelle.hours.scope")).toBe("org:acme");
  });

  it.each([
    ["semana", "semana"],
    ["mes", "dia"],
    ["", "dia"],
  ])("the hours tab %j reads %j", (stored, want) => {
    localStorage.setItem(STORAGE_KEYS.hoursTab.key, stored);
    expect(storage_read_choice(STORAGE_KEYS.hoursTab.key, STORAGE_KEYS.hoursTab.values, STORAGE_KEYS.hoursTab.fallback)).toBe(want);
  });

  it("JSON that does not parse gives the default", () => {
    localStorage.setItem("quorvelle.tutorial", "{quebrado");
    expect(storage_read_json("quorvelle.tutorial", { done: [] })).toEqual({ done: [] });
    localStorage.setItem("quorvelle.tutorial", '{"done":["a"]}');
    expect(storage_read_json("quorvelle.tutorial", { done: [] })).toEqual({ done: ["a"] });
  });

  it.each([
    ["0", false],
    ["1", true],
    [null, true],
    ["não", true],
  ])("a switch stored as %j is on: %s", (stored, want) => {
    if (stored !== null) localStorage.setItem("quorvelle.briefing.warn", stored);
    expect(storage_switch_on("quorvelle.briefing.warn")).toBe(want);
  });

  it("unavailable storage gives every default and ignores writes", () => {
    vi.spyOn(Storage.prototype, "getItem").mockImplementation(() => {
      throw new Error("bloqueado");
    });
    vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new Error("bloqueado");
    });
    expect(storage_read("quorvelle.theme", "light")).toBe("light");
    expect(scope_read("home")).toBe("personal");
    expect(() => storage_write("quorvelle.theme", "dark")).not.toThrow();
  });
});
