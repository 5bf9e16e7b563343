import { beforeEach, describe, expect, it } from "vitest";
import { PENDING_SCREENS } from "./pending";

const call = (route: string, now = new Date(2024, 1, 10)) => PENDING_SCREENS.find((s) => s.route === route)?.call?.(now);

beforeEach(() => localStorage.clear());

describe("the first call of each screen to come", () => {
  it("takes the scope the screen remembers", () => {
    localStorage.setItem("quorvelle.prospect.scope", "org:acme");
    expect(call("/prospeccao")).toEqual({ command: "prospect_campaigns", args: { scope: "org:acme" } });
  });
});
