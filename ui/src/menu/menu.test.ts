import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { PAGE_INITIAL, PageStore } from "../store/page_store";
import { answer, bridge_install, bridge_remove, refuse, settle } from "../testing/fake_bridge";
import {
  MENU_MODULES,
  type MenuConfig,
  item_reorder,
  item_to_section,
  menu_default,
  menu_hide,
  menu_label,
  menu_normalise,
  menu_rename,
  menu_show,
  menu_view,
  name_field_leave,
  section_add,
  section_move,
  section_remove,
  section_rename,
} from "./menu";

const ALL = MENU_MODULES.map((m) => m.path);
const paths = (c: MenuConfig) => c.sections.flatMap((s) => s.items);

describe("menu modules", () => {
  it("are the catalogue's 21 modules without the settings module", () => {
    expect(ALL).toHaveLength(21);
    expect(ALL).not.toContain("/configuracoes");
  });

  it("the default menu holds each of them once, nothing hidden, no names", () => {
    const d = menu_default();
    expect([...paths(d)].sort()).toEqual([...ALL].sort());
    expect(d.sections.map((s) => s.label)).toEqual(["", "Trabalho", "Comercial", "Marketing", "Assistentes", "Aprender", "Sistema"]);
    expect(d.hidden).toEqual([]);
    expect(d.names).toEqual({});
  });
});

describe("menu_normalise", () => {
  const full = (extra: Partial<MenuConfig> = {}) => ({ ...menu_default(), ...extra });
  const others = (c: MenuConfig) => c.sections.find((s) => s.label === "Outros");

  const defaults: Array<[string, unknown]> = [
    ["absent", undefined],
    ["null", null],
    ["a string", "menu"],
    ["a JSON text of a menu (settings hold values, not texts)", JSON.stringify(menu_default())],
    ["an empty list", []],
    ["a number", 7],
    ["an object without sections", { hidden: ["/crm"] }],
    ["sections that are not a list", { sections: "x", hidden: ["/crm"] }],
  ];
  it.each(defaults)("%s gives the default menu", (_name, value) => {
    expect(menu_normalise(value)).toEqual(menu_default());
  });

  it("a stored menu that lacks modules gains them in a new section Outros, hidden", () => {
    const c = menu_normalise({ sections: [{ label: "", items: ["/", "/crm"] }], hidden: [] });
    expect(c.sections.map((s) => s.label)).toEqual(["", "Outros"]);
    expect(others(c)?.items).toEqual(ALL.filter((p) => p !== "/" && p !== "/crm"));
    expect(c.hidden).toEqual(ALL.filter((p) => p !== "/" && p !== "/crm"));
  });

  it("missing modules go to an existing Outros section, after what it holds", () => {
    const stored = full();
    stored.sections = stored.sections.map((s) => (s.label === "Sistema" ? { label: "Outros", items: s.items } : s));
    stored.sections[1] = { label: "Trabalho", items: stored.sections[1].items.filter((p) => p !== "/horas") };
    const c = menu_normalise(stored);
    expect(c.sections.filter((s) => s.label === "Outros")).toHaveLength(1);
    expect(others(c)?.items).toEqual(["/importar", "/horas"]);
    expect(c.hidden).toEqual(["/horas"]);
  });

  it("a missing / is added to Outros but never hidden", () => {
    const c = menu_normalise({ sections: [{ label: "A", items: ALL.filter((p) => p !== "/") }] });
    expect(others(c)?.items).toEqual(["/"]);
    expect(c.hidden).toEqual([]);
  });

  it("a path listed twice stays only at its first place, across sections", () => {
    const stored = full();
    stored.sections = [
      { label: "", items: ["/", "/crm", "/crm"] },
      ...stored.sections.slice(1).map((s) => ({ ...s, items: [...s.items, "/"] })),
    ];
    const c = menu_normalise(stored);
    expect(c.sections[0].items).toEqual(["/", "/crm"]);
    expect(c.sections[2].items).toEqual(["/briefing", "/prospeccao", "/contratos", "/modelos"]);
    expect(paths(c).filter((p) => p === "/")).toHaveLength(1);
  });

  it("paths that are no menu modules leave the sections and the hidden list", () => {
    const stored = full({ hidden: ["/configuracoes", "/guia", "/crm", 4 as unknown as string] });
    stored.sections[0] = { label: "", items: ["/", "/configuracoes", "/nada", "/painel", "/chat", "/cerebro"] };
    const c = menu_normalise(stored);
    expect(c.sections[0].items).toEqual(["/", "/painel", "/chat", "/cerebro"]);
    expect(c.hidden).toEqual(["/crm"]);
  });

  it("/ in hidden is removed, and a repeated hidden path kept once", () => {
    const c = menu_normalise(full({ hidden: ["/", "/crm", "/crm", "/social"] }));
    expect(c.hidden).toEqual(["/crm", "/social"]);
  });

  it("section members of the wrong type count as missing", () => {
    const c = menu_normalise({ sections: [null, { items: "x" }, { label: 3, items: ALL }], names: [] });
    expect(c.sections).toEqual([
      { label: "", items: [] },
      { label: "", items: [] },
      { label: "", items: ALL },
    ]);
    expect(c.names).toEqual({});
  });

  it("keeps empty sections and copies names unfiltered", () => {
    const c = menu_normalise(full({ names: { "/crm": "Clientes", "/nada": "x", "/chat": 3 } as Record<string, unknown> }));
    const withEmpty = menu_normalise({ ...c, sections: [...c.sections, { label: "Vazia", items: [] }] });
    expect(withEmpty.sections.at(-1)).toEqual({ label: "Vazia", items: [] });
    expect(c.names).toEqual({ "/crm": "Clientes", "/nada": "x", "/chat": 3 });
  });

  it("is idempotent", () => {
    const once = menu_normalise({ sections: [{ label: "", items: ["/", "/crm", "/crm"] }], hidden: ["/", "/social"] });
    expect(menu_normalise(once)).toEqual(once);
  });
});

describe("menu_label", () => {
  const crm = MENU_MODULES.find((m) => m.path === "/crm")!;
  it.each([
    ["no name", {}, "CRM e Funil"],
    ["a name", { "/crm": "Clientes" }, "Clientes"],
    ["a name with spaces is trimmed", { "/crm": "  Clientes " }, "Clientes"],
    ["a blank name", { "/crm": "   " }, "CRM e Funil"],
    ["a name that is no text", { "/crm": 5 }, "CRM e Funil"],
  ])("%s", (_n, names, want) => {
    expect(menu_label({ ...menu_default(), names }, crm)).toBe(want);
  });
});

describe("menu_view", () => {
  it("drops hidden modules and sections left empty; hidden ones go to more, in menu order", () => {
    const v = menu_view({ ...menu_default(), hidden: ["/importar", "/social", "/painel", "/campanhas"], names: { "/crm": "Clientes" } });
    expect(v.sections.map((s) => s.label)).toEqual(["", "Trabalho", "Comercial", "Assistentes", "Aprender"]);
    expect(v.sections[0].items.map((m) => m.path)).toEqual(["/", "/chat", "/cerebro"]);
    expect(v.more.map((m) => m.path)).toEqual(["/painel", "/campanhas", "/social", "/importar"]);
    const crm = v.sections[2].items[0];
    expect([crm.label, crm.catalogueLabel]).toEqual(["Clientes", "CRM e Funil"]);
    expect(v.visible("/")).toBe(true);
    expect(v.visible("/social")).toBe(false);
    expect(v.visible("/crm")).toBe(true);
  });

  it("with every module but / hidden: Início alone and the count of the others", () => {
    const v = menu_view({ ...menu_default(), hidden: ALL });
    expect(v.sections).toHaveLength(1);
    expect(v.sections[0].items.map((m) => m.label)).toEqual(["Início"]);
    expect(v.more).toHaveLength(20);
  });
});

describe("changes of the configuration", () => {
  const d = menu_default();

  it("a new section is appended empty", () => {
    expect(section_add(d).sections.at(-1)).toEqual({ label: "Nova seção", items: [] });
  });

  it.each([
    ["first up: unchanged", 0, -1 as const, ["", "Trabalho"]],
    ["first down", 0, 1 as const, ["Trabalho", ""]],
    ["second up", 1, -1 as const, ["Trabalho", ""]],
  ])("section_move %s", (_n, index, delta, want) => {
    expect(section_move(d, index, delta).sections.slice(0, 2).map((s) => s.label)).toEqual(want);
  });

  it("the last section cannot move down", () => {
    expect(section_move(d, d.sections.length - 1, 1)).toBe(d);
  });

  it("only an empty section can be removed", () => {
    expect(section_remove(d, 0)).toBe(d);
    const withEmpty = section_add(d);
    expect(section_remove(withEmpty, withEmpty.sections.length - 1).sections).toEqual(d.sections);
  });

  it("a section's label is stored trimmed", () => {
    expect(section_rename(d, 1, "  Entregas ").sections[1].label).toBe("Entregas");
  });

  it("moving a module to another section appends it there; the last one leaves an empty section", () => {
    const moved = item_to_section(d, "/tutorial", 0);
    expect(moved.sections[0].items.at(-1)).toBe("/tutorial");
    expect(moved.sections[5]).toEqual({ label: "Aprender", items: [] });
    expect(menu_view(moved).sections.map((s) => s.label)).not.toContain("Aprender");
  });

  it.each([
    ["down onto a later row", "/projetos", "/calendario", ["/horas", "/relatorios", "/calendario", "/projetos", "/financas", "/cobranca"]],
    ["up onto an earlier row", "/cobranca", "/horas", ["/projetos", "/cobranca", "/horas", "/relatorios", "/calendario", "/financas"]],
  ])("reordering %s", (_n, path, onto, want) => {
    expect(item_reorder(d, path, onto).sections[1].items).toEqual(want);
  });

  it("reordering across sections changes nothing", () => {
    expect(item_reorder(d, "/projetos", "/crm")).toBe(d);
  });
});

describe("the module name field", () => {
  const named = { ...menu_default(), names: { "/crm": "Clientes" } };
  it.each([
    ["a new name is stored trimmed", menu_default(), "  Pacientes ", { "/crm": "Pacientes" }, "Pacientes"],
    ["the catalogue label removes the name", named, "CRM e Funil", {}, "CRM e Funil"],
    ["blank removes the name and shows the catalogue label", named, "   ", {}, "CRM e Funil"],
    ["the same name writes nothing", named, " Clientes", null, "Clientes"],
    ["the catalogue label without a name writes nothing", menu_default(), "CRM e Funil", null, "CRM e Funil"],
  ])("%s", (_n, config, text, names, field) => {
    const r = name_field_leave(config, "/crm", text);
    expect(r.field).toBe(field);
    expect(r.save === null ? null : r.save.names).toEqual(names);
  });
});

describe("saving", () => {
  beforeEach(() => PageStore.set({ ...PAGE_INITIAL, ready: true, loaded: true }));
  afterEach(bridge_remove);

  it("hiding writes the normalised menu with the path hidden once", async () => {
    const fake = bridge_install({ setting_set: answer(null) });
    const config = { ...menu_default(), hidden: ["/crm"] };
    await menu_hide(config, "/social");
    await menu_hide(menu_normalise(PageStore.get().settings["ui.menu"]), "/social");
    expect(fake.calls.map((c) => c.args)).toEqual([
      { key: "ui.menu", value: { ...menu_default(), hidden: ["/crm", "/social"] } },
      { key: "ui.menu", value: { ...menu_default(), hidden: ["/crm", "/social"] } },
    ]);
  });

  it("hiding / writes nothing", async () => {
    const fake = bridge_install({ setting_set: answer(null) });
    await menu_hide(menu_default(), "/");
    expect(fake.calls).toEqual([]);
  });

  it("showing removes the path from hidden", async () => {
    bridge_install({ setting_set: answer(null) });
    await menu_show({ ...menu_default(), hidden: ["/crm", "/social"] }, "/crm");
    expect(menu_normalise(PageStore.get().settings["ui.menu"]).hidden).toEqual(["/social"]);
  });

  it("renaming to the catalogue label or spaces removes the custom name", async () => {
    bridge_install({ setting_set: answer(null) });
    await menu_rename(menu_default(), "/crm", " Clientes ");
    expect(menu_normalise(PageStore.get().settings["ui.menu"]).names).toEqual({ "/crm": "Clientes" });
    await menu_rename(menu_normalise(PageStore.get().settings["ui.menu"]), "/crm", "CRM e Funil");
    expect(menu_normalise(PageStore.get().settings["ui.menu"]).names).toEqual({});
  });

  it("a failing write leaves the store as it was and fails with the message", async () => {
    bridge_install({ setting_set: refuse("banco indisponível") });
    await expect(menu_hide(menu_default(), "/crm")).rejects.toBe("banco indisponível");
    await settle();
    expect(PageStore.get().settings["ui.menu"]).toBeUndefined();
  });
});
