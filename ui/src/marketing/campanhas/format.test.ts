import { describe, expect, it } from "vitest";
import { channel_options, last_90_period, month_period, month_step, mkt_money, period_label, roas_text, short_day, slugify, typed_cents } from "./format";

describe("formats", () => {
  it.each([
    [null, "—"],
    [0, "R$ 0,00"],
    [120000, "R$ 1.200,00"],
    [1850000, "R$ 18.500,00"],
    [123456, "R$ 1.234,56"],
    [123450, "R$ 1.234,50"],
    [33333, "R$ 333,33"],
    [501, "R$ 5,01"],
    [5, "R$ 0,05"],
    [-501, "-R$ 5,01"],
    [123456789012, "R$ 1.234.567.890,12"],
  ])("money %s reads %s, with cents as everywhere else", (cents, text) => expect(mkt_money(cents).replace(/\u00a0/g, " ")).toBe(text));

  it.each([
    [null, "—"],
    [2.5, "2,5x"],
    [0, "0,0x"],
    [12.34, "12,3x"],
    [1234.56, "1234,6x"],
    [0.96, "1,0x"],
  ])("return %s reads %s", (r, text) => expect(roas_text(r)).toBe(text));

  it.each([
    ["2026-03-07", "07/03"],
    ["", "—"],
  ])("short day %s reads %s", (day, text) => expect(short_day(day)).toBe(text));

  it.each([
    ["900,00", 90000],
    ["R$ 1.234,56", 123456],
    ["1.234", 123400],
    ["12,5", 1250],
    ["1.5", 1500],
    ["0,015", 2],
    ["0,1", 10],
    ["", 0],
    ["abc", 0],
    ["1,2,3", 0],
    ["-", 0],
    ["-3", -300],
  ])("typed %s is %s centavos", (typed, cents) => expect(typed_cents(typed)).toBe(cents));

  it.each([
    ["Promoção de Verão", "promocao-de-verao"],
    ["  --Black Friday 2026!! ", "black-friday-2026"],
    ["Ação & Reação", "acao-reacao"],
    ["", ""],
    [`${"a".repeat(59)} b`, "a".repeat(59)],
  ])("slug of %j is %j", (text, slug) => expect(slugify(text)).toBe(slug));

  it("adds a campaign's own channel after the options", () => {
    expect(channel_options("Google Ads").at(-1)).toBe("Outro");
    expect(channel_options("Rádio").slice(-2)).toEqual(["Outro", "Rádio"]);
  });
});

describe("periods", () => {
  it.each([
    [new Date(2026, 1, 1, 12), "2026-02-01", "2026-02-28", "fevereiro de 2026"],
    [new Date(2024, 1, 1, 12), "2024-02-01", "2024-02-29", "fevereiro de 2024"],
    [month_step(new Date(2026, 11, 1, 12), 1), "2027-01-01", "2027-01-31", "janeiro de 2027"],
    [month_step(new Date(2026, 0, 1, 12), -1), "2025-12-01", "2025-12-31", "dezembro de 2025"],
  ])("month %s runs %s to %s", (month, from, to, label) => {
    expect(month_period(month)).toEqual({ from, to });
    expect(period_label(month, false)).toBe(label);
  });

  it("holds 90 days up to today", () => {
    expect(last_90_period(new Date(2026, 2, 31, 9))).toEqual({ from: "2026-01-01", to: "2026-03-31" });
    expect(period_label(new Date(2026, 2, 1, 12), true)).toBe("Últimos 90 dias");
  });
});
