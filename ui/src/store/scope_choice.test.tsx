import { act, cleanup, render, screen } from "@testing-library/react";
import { useState } from "react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { STORAGE_KEYS, scope_key, scope_read, storage_read } from "../events/storage";
import { ScopeChoice, scope_choose, useScopeFollow } from "./scope_choice";

beforeEach(() => {
  localStorage.clear();
  ScopeChoice.set("personal");
});
afterEach(cleanup);

/** A screen that remembers its own scope and follows the sidebar's choice, as the screens do. */
function Screen({ name }: { name: string }) {
  const [scope, setScope] = useState(() => scope_read(name));
  useScopeFollow(setScope);
  return <p>{`${name}: ${scope}`}</p>;
}

describe("the sidebar's scope choice", () => {
  it("is stored and written over every screen's remembered scope", () => {
    localStorage.setItem("quorvelle.crm.scope", "org:antiga");
    scope_choose("org:ipe");
    expect(localStorage.getItem("quorvelle.scope")).toBe("org:ipe");
    for (const screen of ["crm", "reports", "briefing", "prospect", "mkt", "social", "models", "docs", "hours", "charges", "import", "home", "biz"])
      expect(scope_read(screen), screen).toBe("org:ipe");
    expect(storage_read(STORAGE_KEYS.bizScope, "personal")).toBe("org:ipe");
    // Keys that are no scope stay as they were.
    expect(localStorage.getItem(STORAGE_KEYS.theme.key)).toBeNull();
  });

  it("moves a screen on view; a screen's own pick afterwards is its own until the next choice", () => {
    render(<Screen name="crm" />);
    expect(screen.getByText("crm: personal")).toBeTruthy();
    act(() => scope_choose("org:ipe"));
    expect(screen.getByText("crm: org:ipe")).toBeTruthy();
    localStorage.setItem(scope_key("hours"), "personal");
    render(<Screen name="hours" />);
    expect(screen.getByText("hours: personal")).toBeTruthy();
    act(() => scope_choose("org:ipe"));
    expect(screen.getByText("hours: org:ipe")).toBeTruthy();
  });

  it("no longer moves a screen that has left", () => {
    const { unmount } = render(<Screen name="docs" />);
    unmount();
    expect(() => scope_choose("org:ipe")).not.toThrow();
    expect(ScopeChoice.get()).toBe("org:ipe");
  });
});
