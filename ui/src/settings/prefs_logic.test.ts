import { describe, expect, it } from "vitest";
import { prefs_defaults } from "../notices/notices";
import {
  LIMIT_ERROR,
  type ProjectRow,
  capture_choice,
  capture_options,
  capture_value,
  export_text,
  fallback_project,
  hosts_split,
  limit_parse,
  limit_text,
  usage_parts,
} from "./prefs_logic";

describe("the limit field", () => {
  it.each([
    ["", { limit: null }],
    ["   ", { limit: null }],
    ["0", { limit: 0 }],
    [" 300 ", { limit: 300 }],
    ["1000001", { limit: 1000001 }], // the back end owns the upper bound
    ["2.5", { error: LIMIT_ERROR }],
    ["-1", { error: LIMIT_ERROR }],
    ["abc", { error: LIMIT_ERROR }],
  ])("%j reads as %j", (text, want) => {
    expect(limit_parse(text)).toEqual(want);
  });

  it("a stored limit fills the field, none leaves it empty", () => {
    expect([limit_text(null), limit_text(0), limit_text(5)]).toEqual(["", "0", "5"]);
  });
});

describe("the allowed addresses", () => {
  it.each([
    ["", []],
    ["https://api.Exemplo.com/v1, *.outro.com", ["https://api.Exemplo.com/v1", "*.outro.com"]],
    ["a\n\n b \r\nc,,d", ["a", "b", "c", "d"]],
  ])("%j splits into %j", (text, want) => {
    expect(hosts_split(text)).toEqual(want);
  });
});

describe("the usage line", () => {
  const load = { prefs: prefs_defaults(), aiMonth: "2026-12", aiUsed: 3 };
  it.each([
    [null, "Usadas em dezembro de 2026: 3."],
    [5, "Usadas em dezembro de 2026: 3 de 5."],
    [0, "Usadas em dezembro de 2026: 3 de 0."],
  ])("limit %j gives %j", (limit, want) => {
    const p = usage_parts(load, limit);
    expect(p.before + p.used + p.after).toBe(want);
    expect(p.used).toBe("3");
  });
});

describe("the capture select", () => {
  const P = (id: number, name: string, over: Partial<ProjectRow> = {}): ProjectRow => ({ id, name, archived: false, methods: [], ...over });
  const projects = [P(1, "Arquivo", { archived: true, methods: ["gtd"] }), P(2, "Site"), P(3, "Vida pessoal", { methods: ["gtd"] })];

  it.each([
    ["the first open GTD project", projects, "Vida pessoal"],
    ["else the first open project", [P(2, "Site"), P(4, "Obra")], "Site"],
    ["none without open projects", [P(1, "Velho", { archived: true })], null],
    ["none without projects", [], null],
  ])("the fallback is %s", (_, list, want) => {
    expect(fallback_project(list)?.name ?? null).toBe(want);
  });

  it("lists Automático with the fallback first, then the open projects in order", () => {
    expect(capture_options(projects)).toEqual([
      { value: "", label: "Automático (Vida pessoal)" },
      { value: "2", label: "Site" },
      { value: "3", label: "Vida pessoal" },
    ]);
    expect(capture_options([])).toEqual([{ value: "", label: "Automático" }]);
  });

  it.each([
    [null, ""],
    [2, "2"],
    [1, ""], // archived
    [99, ""], // deleted
  ])("a stored %j shows the option %j", (stored, want) => {
    expect(capture_value(stored, projects)).toBe(want);
  });

  it("the first option stores null, a project its id", () => {
    expect([capture_choice(""), capture_choice("3")]).toEqual([null, 3]);
  });
});

describe("the export line", () => {
  it.each([
    [{ rows: 12, tables: 3, projects: 2 }, "Pronto: 12 registros e 2 projetos exportados para "],
    [{ rows: 1, tables: 51, projects: 1 }, "Pronto: 1 registro e 1 projeto exportados para "],
    [{ rows: 0, tables: 51, projects: 0 }, "Pronto: nenhum registro e nenhum projeto exportados para "],
    [{ rows: 1234, tables: 51, projects: 0 }, "Pronto: 1.234 registros e nenhum projeto exportados para "],
  ])("%j reads %j", (counts, want) => {
    expect(export_text({ folder: "/x", ...counts })).toBe(want);
  });
});
