import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { ThemeState, theme_init, theme_toggle } from "./theme";

beforeEach(() => localStorage.clear());
afterEach(() => document.documentElement.removeAttribute("data-theme"));

describe("the theme", () => {
  it.each([
    ["dark", "dark"],
    ["light", "light"],
    ["Dark", "light"],
    ["escuro", "light"],
    ["", "light"],
  ])("a stored %j opens in the %s theme", (stored, want) => {
    localStorage.setItem("quorvelle.theme", stored);
    expect(theme_init()).toBe(want);
    expect(document.documentElement.getAttribute("data-theme")).toBe(want);
    expect(ThemeState.get()).toBe(want);
  });

  it("nothing stored opens light", () => {
    expect(theme_init()).toBe("light");
  });

  it("toggling twice returns to the first theme and stores it; every user hears each change", () => {
    theme_init();
    const heard: string[] = [];
    const stop = ThemeState.subscribe((t) => heard.push(t));
    expect(theme_toggle()).toBe("dark");
    expect(document.documentElement.getAttribute("data-theme")).toBe("dark");
    expect(localStorage.getItem("quorvelle.theme")).toBe("dark");
    expect(theme_toggle()).toBe("light");
    expect(localStorage.getItem("quorvelle.theme")).toBe("light");
    expect(heard).toEqual(["dark", "light"]);
    stop();
  });

  it("storage that cannot be written still switches the theme for this run", () => {
    theme_init();
    vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new Error("cheio");
    });
    expect(theme_toggle()).toBe("dark");
    expect(document.documentElement.getAttribute("data-theme")).toBe("dark");
  });
});
