import { describe, expect, it } from "vitest";
import { PAGE_EVENTS, ask_mode, ask_send, page_event_listen, page_event_send } from "./page_events";

describe("page events", () => {
  it("names are the product word, a colon and a kebab-case word", () => {
    for (const name of PAGE_EVENTS) expect(name).toMatch(/^quorvelle:[a-z]+(-[a-z]+)*$/);
  });

  it("are delivered synchronously, in listener order, and stop when the listener leaves", () => {
    const seen: string[] = [];
    const a = page_event_listen("quorvelle:sync", () => seen.push("a"));
    const b = page_event_listen("quorvelle:sync", () => seen.push("b"));
    page_event_send("quorvelle:sync");
    expect(seen).toEqual(["a", "b"]);
    a();
    page_event_send("quorvelle:sync");
    expect(seen).toEqual(["a", "b", "b"]);
    b();
  });

  it("a question is sent trimmed, and an empty one not at all", () => {
    const got: unknown[] = [];
    const stop = page_event_listen("quorvelle:ask", (d) => got.push(d));
    expect(ask_send("  quanto faturei?  ")).toBe(true);
    expect(ask_send("   ", true)).toBe(false);
    expect(ask_send("só responda", true)).toBe(true);
    expect(got).toEqual([
      { text: "quanto faturei?", onlyAsk: false },
      { text: "só responda", onlyAsk: true },
    ]);
    stop();
  });

  it.each([
    [{ text: "x" }, "auto"],
    [{ text: "x", onlyAsk: false }, "auto"],
    [{ text: "x", onlyAsk: true }, "ask"],
    [null, "auto"],
  ])("a question %j asks the chat in mode %s", (detail, want) => {
    expect(ask_mode(detail)).toBe(want);
  });
});
