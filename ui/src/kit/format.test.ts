import { describe, expect, it } from "vitest";
import {
  ago_text,
  days_between,
  backup_overdue,
  date_text_parse,
  money_parse,
  money_text,
  sentence_text,
  size_mb_text,
  stamp_parse,
  text_decode,
  today_text,
  when_text,
} from "./format";

const nbsp = (s: string) => s.replace(/\u00a0/g, " ");

describe("money_parse", () => {
  const cases: Array<[string, number | null]> = [
    ["R$ 1.234,56", 123456],
    ["1,234.56", 123456],
    ["12,5", 1250],
    ["(10,00)", -1000],
    ["-10,00", -1000],
    ["R$ -1.234,56", -123456],
    ["1.234.567", 123456700],
    ["1.234.567,89", 123456789],
    ["1.5", 150],
    ["1.50", 150],
    ["R$ 1.500", 150000],
    ["1.500", 150000],
    ["0.123", 12300],
    ["1.2345", 123],
    ["1.005,5", 100550],
    ["1,005", 101],
    ["10", 1000],
    [" 7 ", 700],
    ["R$\u00a02,00", 200],
    [",5", 50],
    ["5,", 500],
    ["1,2,3", null],
    ["1,234,567", null],
    ["abc", null],
    ["12abc", null],
    ["1e5", null],
    ["", null],
    ["   ", null],
    ["R$", null],
    ["()", null],
    ["-", null],
    [".", null],
  ];
  it.each(cases)("%j gives %j cents", (typed, want) => {
    expect(money_parse(typed)).toBe(want);
  });
});

describe("money_text", () => {
  it.each([
    [123456, "R$ 1.234,56"],
    [0, "R$ 0,00"],
    [5, "R$ 0,05"],
    [-1000, "-R$ 10,00"],
    [100000000, "R$ 1.000.000,00"],
  ])("%d cents is %j", (cents, want) => {
    expect(nbsp(money_text(cents))).toBe(want);
  });

  it("reads back what it writes", () => {
    for (const c of [1, 99, 123456, -250, 150000]) expect(money_parse(money_text(c))).toBe(c);
  });
});

describe("stamp_parse", () => {
  it("reads a full local date and time", () => {
    expect(stamp_parse("2024-03-05T14:07:09")).toEqual(new Date(2024, 2, 5, 14, 7, 9));
  });
  it("reads any other text as its date at local midnight", () => {
    expect(stamp_parse("2024-03-05")).toEqual(new Date(2024, 2, 5));
    expect(stamp_parse("2024-03-05T14:07:09.123Z")).toEqual(new Date(2024, 2, 5));
  });
  it("gives an invalid date for text that is no date", () => {
    expect(Number.isNaN(stamp_parse("ontem").getTime())).toBe(true);
  });
});

describe("ago_text", () => {
  const now = new Date(2024, 5, 10, 12, 0, 0);
  const before = (minutes: number) => {
    const d = new Date(now.getTime() - minutes * 60_000);
    const two = (n: number) => String(n).padStart(2, "0");
    return `${d.getFullYear()}-${two(d.getMonth() + 1)}-${two(d.getDate())}T${two(d.getHours())}:${two(d.getMinutes())}:${two(d.getSeconds())}`;
  };
  const cases: Array<[string, string | null | undefined, string]> = [
    ["nothing", null, "nunca"],
    ["undefined", undefined, "nunca"],
    ["empty text", "", "nunca"],
    ["now", before(0), "agora"],
    ["20 seconds ago", before(1 / 3), "agora"],
    ["a minute ago", before(1), "há 1 min"],
    ["59 minutes ago", before(59), "há 59 min"],
    ["an hour ago", before(60), "há 1 h"],
    ["90 minutes ago", before(90), "há 2 h"],
    ["47 hours ago", before(47 * 60), "há 47 h"],
    ["just under 48 hours ago", before(48 * 60 - 1), "há 48 h"],
    ["exactly 48 hours ago", before(48 * 60), "há 2 dias"],
    ["ten days ago", before(10 * 1440), "há 10 dias"],
    ["in the future", before(-120), "agora"],
    ["a bare date", "2024-06-08", "há 3 dias"],
  ];
  it.each(cases)("%s", (_name, text, want) => {
    expect(ago_text(text, now)).toBe(want);
  });
});

describe("when_text", () => {
  const cases: Array<[string, string, Date, string]> = [
    ["today", "2024-06-10T08:30:00", new Date(2024, 5, 10, 12, 0), "Hoje, 08:30"],
    ["yesterday at 23:59 seen at 00:01", "2024-06-09T23:59:00", new Date(2024, 5, 10, 0, 1), "Ontem, 23:59"],
    ["yesterday across a month", "2024-05-31T10:00:00", new Date(2024, 5, 1, 9, 0), "Ontem, 10:00"],
    ["earlier this year", "2024-03-05T10:15:00", new Date(2024, 5, 10, 12, 0), "05/03, 10:15"],
    ["another year", "2023-12-31T22:00:00", new Date(2024, 5, 10, 12, 0), "31/12/2023, 22:00"],
    ["the year's last day seen on the next day", "2023-12-31T22:00:00", new Date(2024, 0, 1, 8, 0), "Ontem, 22:00"],
  ];
  it.each(cases)("%s", (_name, text, now, want) => {
    expect(when_text(text, now)).toBe(want);
  });
});

describe("sentence_text", () => {
  it.each([
    ["dê um nome à oportunidade", "Dê um nome à oportunidade"],
    ["élan", "Élan"],
    ["Já maiúscula.", "Já maiúscula."],
    ["3 itens", "3 itens"],
    ["", ""],
  ])("%j reads %j", (text, want) => expect(sentence_text(text)).toBe(want));
});

describe("size_mb_text", () => {
  it.each([
    [1_572_864, "1,5 MB"],
    [1_048_576, "1 MB"],
    [0, "0 MB"],
    [1_100_000, "1 MB"],
    [1_048_576 * 1234.56, "1.234,6 MB"],
  ])("%d bytes is %j", (bytes, want) => {
    expect(size_mb_text(bytes)).toBe(want);
  });
});

describe("today_text", () => {
  it.each([
    [new Date(2024, 0, 5, 23, 59), "2024-01-05"],
    [new Date(2024, 11, 31, 0, 0), "2024-12-31"],
  ])("%s", (now, want) => {
    expect(today_text(now)).toBe(want);
  });
  it("defaults to the present day", () => {
    expect(today_text()).toMatch(/^\d{4}-\d{2}-\d{2}$/);
  });
});

describe("date_text_parse", () => {
  const cases: Array<[string, string | null]> = [
    ["5/3/24", "2024-03-05"],
    ["05/03/2024", "2024-03-05"],
    ["5/3/2024 10:00", "2024-03-05"],
    ["31/12/99", "2099-12-31"],
    ["1/1/123", null],
    ["40/13/24", null],
    ["31/02/2024", null],
    ["29/02/2024", "2024-02-29"],
    ["29/02/2023", null],
    ["31/04/2026", null],
    ["31/02/22027", null],
    ["05/03/20245", null],
    ["2024-13-45", null],
    ["2024-02-30T10:00", null],
    ["22027-02-03", null],
    ["2024-03-05", "2024-03-05"],
    ["2024-03-05T10:00:00", "2024-03-05"],
    ["2024-03-05 10:00", "2024-03-05"],
    ["março", null],
    ["5 de março de 2024", null],
    ["5/3", null],
    ["", null],
  ];
  it.each(cases)("%j gives %j", (text, want) => {
    expect(date_text_parse(text)).toBe(want);
  });
});

describe("text_decode", () => {
  it("reads UTF-8", () => {
    expect(text_decode(new TextEncoder().encode("Ação, café"))).toBe("Ação, café");
  });
  it("falls back to Windows-1252 when the bytes are not UTF-8", () => {
    // "Ação €" in Windows-1252.
    expect(text_decode(new Uint8Array([0x41, 0xe7, 0xe3, 0x6f, 0x20, 0x80]))).toBe("Ação €");
  });
  it("takes an ArrayBuffer", () => {
    expect(text_decode(new TextEncoder().encode("ok").buffer as ArrayBuffer)).toBe("ok");
  });
});

describe("backup_overdue", () => {
  const now = new Date(2024, 5, 10, 12, 0, 0);
  const base = { enabled: true, everyHours: 24, lastAt: "2024-06-10T00:00:00", lastError: "" };
  const cases: Array<[string, typeof base, boolean]> = [
    ["backups off", { ...base, enabled: false, lastAt: "" }, false],
    ["recent backup", base, false],
    ["last backup failed", { ...base, lastError: "pasta sumiu" }, true],
    ["no backup yet", { ...base, lastAt: "" }, true],
    ["exactly two intervals old", { ...base, lastAt: "2024-06-08T12:00:00" }, false],
    ["older than two intervals", { ...base, lastAt: "2024-06-08T11:59:00" }, true],
  ];
  it.each(cases)("%s", (_name, status, want) => {
    expect(backup_overdue(status, now)).toBe(want);
  });
});

describe("days between", () => {
  it.each([
    ["2025-03-01", "2025-03-09", 8],
    ["2025-02-27", "2025-03-01", 2],
    ["2024-12-31", "2025-01-01", 1],
    ["2025-03-09", "2025-03-09", 0],
    ["2025-03-10", "2025-03-09", -1],
    ["2025-3-1", "2025-03-09", null],
  ])("%s to %s", (a, b, n) => {
    expect(days_between(a, b)).toBe(n);
  });
});
