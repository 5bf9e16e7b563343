import { afterEach, describe, expect, test } from "vitest";
import { answer, bridge_install, refuse } from "../testing/fake_bridge";
import { PAGE_ERRORS_MAX, error_parts, page_error_report, page_errors_reset, route_now } from "./page_errors";

const settled = () => new Promise((r) => setTimeout(r, 0));

afterEach(() => page_errors_reset());

describe("what a report carries", () => {
  test.each([
    ["an Error", new TypeError("x is undefined"), "TypeError: x is undefined", true],
    ["a text", "quebrou", "quebrou", false],
    ["an object", { code: 7 }, '{"code":7}', false],
    ["undefined", undefined, "undefined", false],
  ])("%s", (_name, thrown, message, has_stack) => {
    const parts = error_parts(thrown);
    expect(parts.message).toBe(message);
    expect(parts.stack !== "").toBe(has_stack);
  });

  test.each([
    ["#/financas", "/financas"],
    ["#/financas?mes=2026-01", "/financas"],
    ["#token=abc&/crm", "/"],
    ["", "/"],
  ])("the route of %j is %j", (hash, want) => expect(route_now(hash)).toBe(want));
});

describe("sending", () => {
  test("the screen, the message and the stack with React's component stack after it", async () => {
    const bridge = bridge_install({ app_page_error: answer(null) });
    const e = new Error("falhou");
    page_error_report(e, "/crm", "\n    at CrmScreen\n");
    await settled();
    expect(bridge.calls).toEqual([
      { cmd: "app_page_error", args: { screen: "/crm", message: "Error: falhou", stack: `${e.stack}\nat CrmScreen` } },
    ]);
  });

  test("a log that cannot be written leaves no rejection behind, and a page load sends a bounded number", async () => {
    const bridge = bridge_install({ app_page_error: refuse("o Quorvelle está travado") });
    for (let i = 0; i < PAGE_ERRORS_MAX + 5; i++) page_error_report(new Error("de novo"), "/");
    await settled();
    expect(bridge.calls.length).toBe(PAGE_ERRORS_MAX);
  });
});
