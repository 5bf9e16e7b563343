import { describe, expect, it } from "vitest";
import {
  LOCK_OFF_TEXT,
  codes_text,
  code_digits,
  error_sentence,
  header_sentence,
  lock_form,
  logTimeLabel,
  recovery_symbols,
  seconds_left,
  secret_groups,
  sign_in_text,
  step1_ready,
  step1_refusal,
  totp_name,
} from "./lock_logic";

describe("lock_form", () => {
  it.each<[string, boolean, "code" | "recovery", string]>([
    ["senha", true, "code", "password"],
    ["senha", false, "recovery", "password"],
    ["segundo", true, "recovery", "recovery"],
    ["segundo", false, "recovery", "recovery"],
    ["segundo", true, "code", "code"],
    ["segundo", false, "code", "hello"],
  ])("stage %s, totp %s, chosen %s: %s", (stage, totp, chosen, want) => {
    expect(lock_form({ stage, totp }, chosen)).toBe(want);
  });
});

describe("error_sentence", () => {
  it.each([
    ["senha não confere", "Senha não confere."],
    ["senha não confere.", "Senha não confere."],
    ["já está ligado!", "Já está ligado!"],
    ["é você?", "É você?"],
    ["muitas tentativas erradas: espere 120 s", "Muitas tentativas erradas: espere 120 s."],
    ["", ""],
  ])("%j → %j", (text, want) => expect(error_sentence(text)).toBe(want));
});

describe("typed codes", () => {
  it.each([
    ["12a345", "12345"],
    ["123 456", "123456"],
    ["1234567", "123456"],
    ["abc", ""],
  ])("code_digits(%j) = %j", (text, want) => expect(code_digits(text)).toBe(want));

  it.each([
    ["abcd-1234", 8],
    ["AB-CD", 4],
    ["ção-12", 3],
  ])("recovery_symbols(%j) = %d", (text, want) => expect(recovery_symbols(text)).toBe(want));

  it("groups the secret by four", () => {
    expect(secret_groups("ABCDEFGHIJ")).toBe("ABCD EFGH IJ");
  });
});

describe("seconds_left", () => {
  it.each([
    [0, 30],
    [999, 30],
    [1000, 29],
    [29_999, 1],
    [30_000, 30],
    [1_700_000_015_400, 25],
  ])("at %d ms: %d s", (ms, want) => expect(seconds_left(ms)).toBe(want));
});

describe("header_sentence", () => {
  const on = { enabled: true, totp: false, hello: false };
  it.each<[string, Parameters<typeof header_sentence>[0], string]>([
    ["lock off", { enabled: false, idleMin: 15 }, LOCK_OFF_TEXT],
    ["password, 15 min", { ...on, idleMin: 15 }, "Senha ao abrir e depois de 15 min parado. Enquanto travado, nada do app responde, só a tela de trava."],
    ["authenticator, 1 hora", { ...on, totp: true, idleMin: 60 }, "Senha + app autenticador ao abrir e depois de 1 hora parado. Enquanto travado, nada do app responde, só a tela de trava."],
    ["both, no idle lock", { ...on, totp: true, hello: true, idleMin: null }, "Senha + app autenticador · biometria ao abrir. Enquanto travado, nada do app responde, só a tela de trava."],
    ["minutes outside the choices", { ...on, idleMin: 42 }, "Senha ao abrir e depois de 42 min parado. Enquanto travado, nada do app responde, só a tela de trava."],
  ])("%s", (_n, status, want) => expect(header_sentence(status)).toBe(want));

  it.each([
    [{ totp: false, hello: false }, "Senha (sem 2º fator)"],
    [{ totp: true, hello: false }, "Senha · app autenticador"],
  ])("sign_in_text(%j)", (s, want) => expect(sign_in_text(s)).toBe(want));
});

describe("codes_text", () => {
  it("numbers ten codes right-aligned, every line ending in a line feed", () => {
    const codes = Array.from({ length: 10 }, (_, i) => `AAA${i}-BBBB`);
    const text = codes_text(codes);
    const lines = text.split("\n");
    expect(lines[0]).toBe("Quorvelle · códigos de recuperação (cada um vale uma vez)");
    expect(lines[1]).toBe("");
    expect(lines[2]).toBe(" 1. AAA0-BBBB");
    expect(lines[10]).toBe(" 9. AAA8-BBBB");
    expect(lines[11]).toBe("10. AAA9-BBBB");
    expect(text.endsWith("10. AAA9-BBBB\n")).toBe(true);
    expect(lines).toHaveLength(13);
  });
});

describe("logTimeLabel", () => {
  const now = new Date(2026, 11, 27, 10, 30);
  const at = (d: Date) => d.getTime() / 1000;
  it.each([
    ["today", new Date(2026, 11, 27, 8, 5), "hoje 08:05"],
    ["just after midnight today", new Date(2026, 11, 27, 0, 0), "hoje 00:00"],
    ["yesterday", new Date(2026, 11, 26, 23, 59), "ontem 23:59"],
    ["two days ago", new Date(2026, 11, 25, 14, 7), "25/12 14:07"],
    ["yesterday across a year", new Date(2026, 0, 1, 9, 0), "01/01 09:00"],
  ])("%s", (_n, d, want) => expect(logTimeLabel(at(d), now)).toBe(want));

  it("the day before the first of January is yesterday", () => {
    expect(logTimeLabel(at(new Date(2026, 11, 31, 22, 1)), new Date(2027, 0, 1, 7, 0))).toBe("ontem 22:01");
  });
});

describe("wizard step 1", () => {
  it.each([
    ["1234567", "1234567", false, false],
    ["12345678", "", false, false],
    ["12345678", "x", false, true],
    ["12345678", "12345678", true, false],
  ])("ready(%j, %j, busy %s) = %s", (p, r, busy, want) => expect(step1_ready(p, r, busy)).toBe(want));

  it("refuses two different passwords, accepts equal ones", () => {
    expect(step1_refusal("abcdefgh", "abcdefgi")).toBe("as duas senhas estão diferentes");
    expect(step1_refusal("abcdefgh", "abcdefgh")).toBeNull();
  });

  it.each([
    ["  Ana  ", "Ana"],
    ["   ", "Quorvelle"],
  ])("totp_name(%j) = %j", (n, want) => expect(totp_name(n)).toBe(want));
});
