import { describe, expect, it } from "vitest";
import { ALL_MODULES, MODULE_ART, MODULE_ICONS, ModuleCatalogue, module_art, module_by_path, module_for_location } from "./catalogue";
import { phase_text } from "./phase";
import { ROUTE_PATHS } from "./routes";

describe("the catalogue", () => {
  it("holds 22 modules: the sections in order, then the settings module", () => {
    expect(ALL_MODULES).toHaveLength(22);
    expect(ModuleCatalogue.map((s) => s.label)).toEqual(["Núcleo", "Trabalho", "Comercial", "Marketing", "Operação"]);
    expect(ALL_MODULES.at(-1)?.path).toBe("/configuracoes");
    expect(new Set(ALL_MODULES.map((m) => m.path)).size).toBe(22);
  });

  it("names a known glyph for every module", () => {
    for (const m of ALL_MODULES) expect(MODULE_ICONS[m.icon], m.icon).toBeDefined();
  });

  it("has a route for every module path; the extra pages have no catalogue entry", () => {
    for (const m of ALL_MODULES) expect(ROUTE_PATHS, m.path).toContain(m.path);
    for (const extra of ["/guia", "/atalhos", "/teste", "/personalizar"]) {
      expect(ROUTE_PATHS).toContain(extra);
      expect(module_by_path(extra)).toBeNull();
    }
    expect(ROUTE_PATHS).toHaveLength(26);
    expect(new Set(ROUTE_PATHS).size).toBe(26);
  });
});

describe("module_for_location", () => {
  it.each([
    ["/", "Início"],
    ["/crm", "CRM e Funil"],
    ["/crm/empresa/3", "CRM e Funil"],
    ["/guia", "Início"],
    ["/atalhos", "Início"],
    ["/chat", "Chat"],
    ["/configuracoes", "Configurações"],
    ["/nada-disso", "Início"],
    ["", "Início"],
  ])("%j gives %j", (path, label) => {
    expect(module_for_location(path).label).toBe(label);
  });
});

describe("module_by_path", () => {
  it.each([
    ["/configuracoes", "Configurações"],
    ["/crm", "CRM e Funil"],
    ["/guia", null],
    ["/crm/x", null],
    ["/CRM", null],
  ])("%j gives %j", (path, label) => {
    expect(module_by_path(path)?.label ?? null).toBe(label);
  });
});

describe("MODULE_ART", () => {
  it.each([
    ["/chat", 2],
    ["/cerebro", 4],
    ["/projetos", 6],
    ["/configuracoes", 3],
    ["/", 1],
    ["/horas", 1],
  ])("%s takes illustration %d", (path, n) => {
    expect(module_art(module_by_path(path)!)).toBe(n);
  });

  it("names only catalogue modules", () => {
    for (const path of Object.keys(MODULE_ART)) expect(module_by_path(path), path).not.toBeNull();
  });
});

describe("phase_text", () => {
  it.each([
    [3, "3"],
    [2.5, "2,5"],
  ])("%d is written %j", (phase, want) => {
    expect(phase_text(phase)).toBe(want);
  });
});
