import { beforeEach, describe, expect, it } from "vitest";
import { STORAGE_KEYS } from "../events/storage";
import { PENDING_SCREENS } from "./pending";

beforeEach(() => localStorage.clear());

describe("the first call of each screen to come", () => {
  it("takes the scope the screen remembers", () => {
    for (const [name, key] of Object.entries(STORAGE_KEYS)) if (name.endsWith("Scope") && typeof key === "string") localStorage.setItem(key, "org:acme");
    for (const screen of PENDING_SCREENS) {
      const args = screen.call?.(new Date(2024, 1, 10)).args ?? {};
      if ("scope" in args) expect(args.scope, screen.route).toBe("org:acme");
    }
  });
});
