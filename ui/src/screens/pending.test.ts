import { beforeEach, describe, expect, it } from "vitest";
import { PENDING_SCREENS } from "./pending";

const call = (route: string, now = new Date(2024, 1, 10)) => PENDING_SCREENS.find((s) => s.route === route)?.call?.(now);

beforeEach(() => localStorage.clear());

describe("the first call of each screen to come", () => {
  it.each([
    ["/briefing", "briefing_meetings", { scope: "personal", from: "2024-02-10", to: "2024-02-17" }],
  ])("%s calls %s", (route, command, args) => {
    expect(call(route)).toEqual({ command, args });
  });

  it("takes the scope the screen remembers", () => {
    localStorage.setItem("quorvelle.prospect.scope", "org:acme");
    expect(call("/prospeccao")).toEqual({ command: "prospect_campaigns", args: { scope: "org:acme" } });
  });
});
