import { describe, expect, it } from "vitest";
import { latest_only, rate_words, suggestRate } from "./suggest";
import type { HourEntry } from "./api";

const entry = (rate: number, minutes: number, billable = true): HourEntry => ({ rate, minutes, billable });

describe("suggestRate", () => {
  const asked: string[][] = [];
  const sources = (rate: number | null, entries: HourEntry[], fail = false) => ({
    rates: async () => {
      if (fail) throw new Error("banco indisponível");
      return { companies: [{ id: 7, name: "Padaria", rate }] };
    },
    entries: async (scope: string, from: string, to: string) => {
      asked.push([scope, from, to]);
      return entries;
    },
  });

  it("takes the client's own rate first", async () => {
    expect(await suggestRate("personal", 7, "2026-03-02", sources(10000, [entry(5000, 60)]))).toEqual({ rate: 10000, from: "o valor deste cliente em Horas" });
  });

  it("else the billable average of six months, weighted by minutes", async () => {
    asked.length = 0;
    const got = await suggestRate("personal", 7, "2026-03-02", sources(0, [entry(10000, 60), entry(20000, 30), entry(90000, 60, false), entry(0, 600), entry(50000, 0)]));
    expect(got).toEqual({ rate: 13333, from: "sua média em Horas nos últimos 6 meses" });
    expect(asked).toEqual([["personal", "2025-08-31", "2026-03-02"]]);
    expect(await suggestRate("personal", null, "2026-03-02", sources(10000, [entry(12000, 30)]))).toEqual({ rate: 12000, from: "sua média em Horas nos últimos 6 meses" });
  });

  it("else nothing, also when a call fails", async () => {
    expect(await suggestRate("personal", 7, "2026-03-02", sources(null, []))).toEqual({ rate: null, from: "" });
    expect(await suggestRate("personal", 7, "2026-03-02", sources(10000, [entry(1, 1)], true))).toEqual({ rate: null, from: "" });
  });
});

describe("latest_only", () => {
  it("drops an answer that arrives after a newer question", async () => {
    const ask = latest_only();
    const filled: string[] = [];
    let slow_done: (v: string) => void = () => {};
    const slow = ask(new Promise<string>((r) => (slow_done = r)), (v) => filled.push(v));
    await ask(Promise.resolve("Café Lua"), (v) => filled.push(v));
    slow_done("Padaria");
    await slow;
    expect(filled).toEqual(["Café Lua"]);
    await ask(Promise.resolve("Loja"), (v) => filled.push(v));
    expect(filled).toEqual(["Café Lua", "Loja"]);
  });
});

describe("rate_words", () => {
  const from = "sua média em Horas nos últimos 6 meses";
  it.each([
    ["the suggestion kept", 12000, { rate: 12000, from }, `, ${from}`],
    ["the suggestion changed", 15000, { rate: 12000, from }, ""],
    ["no suggestion and nothing typed", null, { rate: null, from: "" }, " · sem valor por hora em Horas: digite o seu"],
    ["no suggestion and a zero", 0, { rate: null, from: "" }, " · sem valor por hora em Horas: digite o seu"],
    ["no suggestion and a rate typed", 9000, { rate: null, from: "" }, ""],
  ])("%s", (_, rate, suggestion, want) => {
    expect(rate_words(rate, suggestion)).toBe(want);
  });
});
