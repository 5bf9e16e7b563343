import { describe, expect, test } from "vitest";
import { KB_HABITS, guide_done, guide_progress, guide_toggle } from "./guide";

const progress = (settings: Record<string, unknown>) => guide_progress(guide_done(settings));

describe("the guide's marks", () => {
  test.each<[Record<string, unknown>, number, number]>([
    [{}, 0, 5],
    [{ "vault.path": "/notas" }, 1, 5],
    [{ "vault.path": "" }, 0, 5],
    [{ "guide.done": ["criar"] }, 1, 5],
    [{ "vault.path": "/notas", "guide.done": ["criar", "capturar"] }, 2, 5],
    [{ "vault.path": "/notas", "guide.done": ["capturar", "diario", "organizar", "ligar"] }, 5, 5],
    [{ "guide.done": ["perguntar", "nada", 7] }, 0, 5],
    [{ "guide.done": "capturar" }, 0, 5],
  ])("%j → %i de %i", (settings, done, total) => {
    expect(progress(settings)).toEqual({ done, total });
  });

  test.each<[unknown, string, string[]]>([
    [undefined, "capturar", ["capturar"]],
    [["capturar"], "capturar", []],
    [["ligar", "capturar"], "diario", ["ligar", "capturar", "diario"]],
    [["nada", "ligar"], "ligar", ["nada"]],
    [["ligar", "ligar"], "diario", ["ligar", "diario"]],
  ])("%j toggling %s → %j", (stored, id, want) => {
    expect(guide_toggle({ "guide.done": stored, "vault.path": "/notas" }, id as "capturar")).toEqual(want);
  });

  test("the automatic criar is never written", () => {
    expect(guide_toggle({ "vault.path": "/notas" }, "ligar")).toEqual(["ligar"]);
  });

  test("six habits, the last one only announced", () => {
    expect(KB_HABITS.map((h) => h.id)).toEqual(["criar", "capturar", "diario", "organizar", "ligar", "perguntar"]);
    expect(KB_HABITS.filter((h) => h.soon).map((h) => h.id)).toEqual(["perguntar"]);
  });
});
