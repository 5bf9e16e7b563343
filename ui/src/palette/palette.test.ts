import { describe, expect, it } from "vitest";
import { menu_default } from "../menu/menu";
import { palette_chosen, palette_entries, palette_match, palette_step } from "./palette";

const entries = palette_entries(menu_default());
const names = (q: string, list = entries) => palette_match(list, q).map((e) => e.name);

describe("palette_entries", () => {
  it("lists the 22 modules, Início first and Configurações last", () => {
    expect(entries).toHaveLength(22);
    expect(entries[0].name).toBe("Início");
    expect(entries[21].name).toBe("Configurações");
  });

  it("keeps hidden modules and shows the user's name", () => {
    const config = { ...menu_default(), hidden: ["/crm"], names: { "/crm": "  Clientes  " } };
    const list = palette_entries(config);
    expect(list).toHaveLength(22);
    expect(names("clientes", list)).toEqual(["Clientes"]);
    expect(names("funil", list)).toContain("Clientes");
  });
});

describe("palette_match", () => {
  it.each([
    ["empty query lists everything", "", 22],
    ["accents are not folded", "negocio", 0],
    ["an accented query finds both", "negócio", 2],
    ["upper case matches", "FIN", 4],
  ])("%s", (_n, q, count) => {
    expect(palette_match(entries, q)).toHaveLength(count);
  });

  it.each([
    ["a name match comes before a summary match", "finan", ["Finanças", "Bots", "Importar dados"]],
    ["names first, each group in catalogue order", "fin", ["Briefing", "Finanças", "Bots", "Importar dados"]],
    ["a later module named so comes before an earlier summary", "funil", ["CRM e Funil", "Painel do negócio"]],
  ])("%s", (_n, q, want) => {
    expect(names(q)).toEqual(want);
  });

  it("a renamed module's catalogue label counts as its name", () => {
    const list = palette_entries({ ...menu_default(), names: { "/financas": "Dinheiro" } });
    expect(names("finan", list)).toEqual(["Dinheiro", "Bots", "Importar dados"]);
  });

  it("does not trim the query: a trailing space still finds Horas", () => {
    expect(names("horas ")).toContain("Horas");
    expect(names("  horas")).not.toContain("Horas");
  });
});

describe("palette_step and palette_chosen", () => {
  it.each([
    [0, 3, "ArrowDown", 1],
    [2, 3, "ArrowDown", 2],
    [0, 3, "ArrowUp", 0],
    [2, 3, "ArrowUp", 1],
    [0, 0, "ArrowDown", 0],
  ] as const)("from %i of %i with %s → %i", (from, count, key, want) => {
    expect(palette_step(from, count, key)).toBe(want);
  });

  it("no row means nothing to open", () => {
    expect(palette_chosen([], 0)).toBeNull();
    expect(palette_chosen(entries, 1)?.module.path).toBe("/painel");
  });
});
