import { describe, expect, it } from "vitest";
import { type CloudStatus, type SyncStatus, cloud_line, item_menu_entries, item_menu_top, sync_line, version_label } from "./sidebar_logic";

describe("sync_line", () => {
  const me = { name: "Notebook", isMe: true, hasTurn: false };
  const other = { name: "Escritório", isMe: false, hasTurn: false };
  const on = (s: Partial<SyncStatus>): SyncStatus => ({ enabled: true, devices: [me, other], conflicts: [], lastError: "", arriving: null, behind: false, ...s });
  it.each([
    ["never answered", null, null],
    ["off", { ...on({}), enabled: false }, null],
    ["conflicts first", on({ conflicts: [1, 2], behind: true }), ["Os dois mexeram · 2 para ver", "amber"]],
    ["an error", on({ lastError: "pasta sumiu" }), ["Dois computadores com erro", "error"]],
    ["conflicts with an error: red", on({ conflicts: [1], lastError: "x" }), ["Os dois mexeram · 1 para ver", "error"]],
    ["arriving", on({ arriving: "Escritório" }), ["Chegando a versão de Escritório", "ok"]],
    ["behind", on({ behind: true }), ["Versão nova do outro na pasta", "amber"]],
    ["this computer has the turn", on({ devices: [{ ...me, hasTurn: true }, other] }), ["Em dia · este com a vez", "ok"]],
    ["the other has the turn", on({ devices: [me, { ...other, hasTurn: true }] }), ["Em dia · Escritório com a vez", "ok"]],
    ["nobody has the turn", on({}), ["Em dia · ninguém com a vez", "ok"]],
  ] as Array<[string, SyncStatus | null, [string, string] | null]>)("%s", (_n, s, want) => {
    const line = sync_line(s);
    expect(line === null ? null : [line.text, line.tone]).toEqual(want);
  });

  it("the tooltip is the error when there is one, else the text", () => {
    expect(sync_line(on({ lastError: "pasta sumiu" }))?.tooltip).toBe("pasta sumiu");
    expect(sync_line(on({}))?.tooltip).toBe("Em dia · ninguém com a vez");
  });
});

describe("cloud_line", () => {
  const now = new Date(2026, 10, 8, 12, 0, 0);
  const on = (s: Partial<CloudStatus>): CloudStatus => ({ enabled: true, everyHours: 4, lastAt: "2026-11-08T11:00:00", lastError: "", peekAt: "", ...s });
  it.each([
    ["before any answer", null, "Local · offline", "Tudo local, sem nuvem", "ok"],
    ["off", { ...on({}), enabled: false }, "Local · offline", "Tudo local, sem nuvem", "ok"],
    ["on and recent", on({}), "Local · nuvem há 1 h", "Backup criptografado na nuvem: último há 1 h", "ok"],
    ["on, late, with an error", on({ lastError: "sem espaço" }), "Backup na nuvem com erro", "Backup na nuvem: sem espaço", "error"],
    ["on, late without an error", on({ lastAt: "2026-11-07T12:00:00" }), "Nuvem atrasada · há 24 h", "Backup na nuvem: passou do intervalo sem backup", "error"],
    ["on and never run", on({ lastAt: "" }), "Nuvem atrasada · nunca", "Backup na nuvem: passou do intervalo sem backup", "error"],
    ["a version open for browsing", on({ peekAt: "2026-11-08T09:30:00" }), "Consultando: hoje, 09:30", "Uma versão do backup está aberta só para consultar", "amber"],
  ] as Array<[string, CloudStatus | null, string, string, string]>)("%s", (_n, s, text, tooltip, tone) => {
    expect(cloud_line(s, now)).toEqual({ text, tooltip, tone });
  });
});

describe("the scope label and the item menu", () => {
  it.each([
    ["0.3.1", "v0.3"],
    ["1.10.2", "v1.10"],
    ["2", "v2"],
  ])("version %s reads %s", (v, want) => {
    expect(version_label(v)).toBe(want);
  });

  it.each([
    [100, 900, 100],
    [800, 900, 670],
    [50, 200, 0],
  ])("a right-click at %i in a window %i high opens the menu at %i", (y, h, want) => {
    expect(item_menu_top(y, h)).toBe(want);
  });

  const shown = (e: ReturnType<typeof item_menu_entries>) => e.map((x) => `${x.text}${x.disabled ? " (off)" : ""}`);
  it.each([
    ["Início cannot be hidden", "/", "Início", "Início", false, ["Esconder do menu (off)", "Renomear", "Personalizar o menu todo"]],
    ["a shown module", "/crm", "CRM e Funil", "CRM e Funil", false, ["Esconder do menu", "Renomear", "Personalizar o menu todo"]],
    ["a module of Mais módulos", "/crm", "CRM e Funil", "CRM e Funil", true, ["Mostrar no menu", "Renomear", "Personalizar o menu todo"]],
    [
      "a renamed module",
      "/crm",
      "Clientes",
      "CRM e Funil",
      false,
      ["Esconder do menu", "Renomear", "Voltar ao nome CRM e Funil", "Personalizar o menu todo"],
    ],
  ])("%s", (_n, path, label, catalogue, hidden, want) => {
    expect(shown(item_menu_entries(path, label, catalogue, hidden))).toEqual(want);
  });
});
