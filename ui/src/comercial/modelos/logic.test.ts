import { describe, expect, it } from "vitest";
import { PACKAGES, blank_model } from "../../data/models";
import {
  FILE_INVALID,
  bounded,
  card_chips,
  card_line,
  cards_of,
  comparison_text,
  editor_for_card,
  editor_from_project,
  export_file_name,
  export_text,
  hours_field,
  hours_text,
  hours_typed,
  import_parse,
  kind_set,
  model_to_save,
  package_card,
  rescale,
  rescale_label,
  selection_kept,
  shares_warning,
  stage_added,
  tab_labels,
  usage_line,
  user_card,
} from "./logic";
import type { EditorState, ModelStat, UserModel } from "./types";

const pkg = (key: string) => PACKAGES.find((p) => p.key === key)!;
const stat = (extra: Partial<ModelStat>): ModelStat => ({ modelKey: "u:1", uses: 1, finished: 1, plannedAvgMin: 600, realAvgMin: 750, ...extra });
const user = (id: number, name: string, extra: Partial<UserModel> = {}): UserModel => ({
  id,
  scope: "personal",
  area: "design",
  name,
  origin: "zero",
  data: { ...blank_model("design"), name },
  createdAt: "",
  updatedAt: "",
  ...extra,
});

describe("hours", () => {
  it.each([
    [90, "1,5h"],
    [600, "10h"],
    [750, "12,5h"],
    [0, "0h"],
    [3, "0,1h"],
    [2, "0h"],
    [33, "0,6h"],
    [60 * 1234 + 30, "1.234,5h"],
  ])("%i minutes read %s", (min, text) => expect(hours_text(min)).toBe(text));

  it.each([
    ["1.25", 75],
    ["1,5", 90],
    ["abc", 0],
    ["", 0],
    ["-2", 0],
    ["0.01", 1],
  ])("typed %s stores %i minutes", (typed, min) => expect(hours_typed(typed)).toBe(min));

  it("shows minutes as hours to two decimals", () => {
    expect([hours_field(75), hours_field(20), hours_field(undefined)]).toEqual(["1.25", "0.33", "0"]);
  });
});

describe("cards", () => {
  it("labels the tabs with their counts", () => {
    expect(tab_labels([user(1, "a")]).map((t) => t.label)).toEqual(["Design · 4", "Consultoria · 3", "Desenvolvimento · 4", "Social media · 3", "Meus modelos · 1"]);
  });

  it.each([
    ["design-identidade", "Projeto fechado · 3 semanas", ["5 etapas · 16 tarefas · 26h", "Proposta", "Contrato", "2 parcelas"]],
    ["design-site", "Projeto fechado · 4 semanas", ["6 etapas · 15 tarefas · 30h", "Proposta", "Contrato", "3 parcelas"]],
    ["design-demanda", "Mensal · 3 meses", ["2 etapas · 3 tarefas · 18h", "Proposta", "Contrato", "Cobrança todo dia 5"]],
    ["dev-sistema", "Projeto fechado · 8 semanas", ["4 etapas · 11 tarefas · 91h", "Proposta", "Contrato", "3 parcelas"]],
    ["social-perfil", "Projeto fechado · 1 semana", ["2 etapas · 4 tarefas · 8,5h", "Proposta", "Contrato", "1 parcela"]],
  ])("%s reads %s", (key, line, chips) => {
    const c = package_card(pkg(key));
    expect(c.key).toBe(`p:${key}`);
    expect(card_line(c)).toBe(line);
    expect(card_chips(c.pkg)).toEqual(chips);
  });

  it("names a user model's area and counts at least one installment", () => {
    const c = user_card(user(4, "Meu", { area: "dev", data: { ...blank_model("dev"), kind: "mensal", months: 1, pay: [] } }));
    expect(c.key).toBe("u:4");
    expect(card_line(c)).toBe("Mensal · 1 mês · Desenvolvimento");
    const fixed = user_card(user(5, "F", { data: { ...blank_model("design"), pay: [] } }));
    expect(card_chips(fixed.pkg)[3]).toBe("1 parcela");
    // The blank model has one stage with one task.
    expect(card_chips(fixed.pkg)[0]).toMatch(/^1 etapa · 1 tarefa · /);
    // Contents that did not parse still make a card.
    expect(user_card(user(6, "X", { data: null })).pkg.stages).toHaveLength(1);
  });

  it.each([
    [{ uses: 1, finished: 1, realAvgMin: 750, plannedAvgMin: 600 }, "Usado 1 vez · nos terminados: 12,5h de fato, 10h previstas"],
    [{ uses: 3, finished: 0, realAvgMin: null, plannedAvgMin: null }, "Usado 3 vezes"],
  ])("usage %o", (s, text) => expect(usage_line(stat(s))).toBe(text));

  it("keeps a selection among the cards, else takes the first, else none", () => {
    const cards = cards_of("design", []);
    expect(selection_kept(null, cards)).toBe("p:design-identidade");
    expect(selection_kept("p:design-site", cards)).toBe("p:design-site");
    expect(selection_kept("u:9", cards)).toBe("p:design-identidade");
    expect(selection_kept("p:design-site", cards_of("meus", []))).toBeNull();
  });
});

describe("opening the editor", () => {
  it("duplicates a package under its own name, without key, compared with the package", () => {
    const e = editor_for_card(package_card(pkg("design-site")), []);
    expect(e).toMatchObject({ id: null, area: "design", name: "Site institucional · do meu jeito", origin: "copia", statKey: "p:design-site" });
    expect(e.pkg).not.toHaveProperty("key");
    e.pkg.stages[0].name = "x";
    expect(pkg("design-site").stages[0].name).toBe("Briefing e conteúdo");
  });

  it("opens a user model on a copy of its data with its origin", () => {
    const m = user(3, "Meu", { origin: "arquivo", area: "social" });
    const e = editor_for_card(user_card(m), [m]);
    expect(e).toMatchObject({ id: 3, area: "social", name: "Meu", origin: "arquivo", statKey: "u:3" });
    e.pkg.stages[0].tasks[0].min = 1;
    expect(m.data!.stages[0].tasks[0].min).toBe(60);
  });

  it("saves the editor's name and area into the contents", () => {
    const e: EditorState = { id: null, area: "dev", name: "Novo", origin: "zero", pkg: blank_model("outro"), statKey: null };
    const m = model_to_save(e, "org:x");
    expect(m).toMatchObject({ id: null, scope: "org:x", area: "dev", name: "Novo", origin: "zero", createdAt: "", updatedAt: "" });
    expect(m.data).toMatchObject({ area: "dev", name: "Novo" });
  });

  it("makes a project without a snapshot the blank model with a description of its hours", () => {
    const stages = [{ name: "Etapas", tasks: [{ title: "A", min: 90 }] }];
    const e = editor_from_project({ stages, extras: [], fromProject: { id: 7, name: "Site da Padaria", scope: "personal", minutes: 90 } });
    expect(e).toMatchObject({ id: null, area: "outro", name: "Site da Padaria", origin: "projeto", statKey: null });
    expect(e.pkg.about).toBe('Feito a partir do projeto "Site da Padaria" (1,5h no total).');
    expect(e.pkg).not.toHaveProperty("fromProject");
    expect(e.pkg.stages).toEqual(stages);
    expect(e.pkg.contract).toBe(pkg("design-identidade").contract);
  });

  it("keeps a snapshot's area, kind and description", () => {
    const e = editor_from_project({
      area: "social",
      kind: "mensal",
      about: "Sobre",
      stages: [],
      extras: [{ name: "x", tasks: [] }],
      fromProject: { id: 1, name: "P", scope: "personal", minutes: 600 },
    });
    expect(e.area).toBe("social");
    expect(e.pkg).toMatchObject({ area: "social", kind: "mensal", about: "Sobre", extras: [] });
    expect(editor_from_project({ area: "marketing", stages: [], fromProject: { id: 1, name: "P", scope: "personal", minutes: 600 } }).pkg.about).toBe(
      'Feito a partir do projeto "P" (10h no total).',
    );
  });
});

describe("model files", () => {
  it.each([
    ["Site/Loja", "Site Loja.modelo"],
    ["??", "modelo.modelo"],
    ['  a<>b:"c"|d\\e  ', "a b c d e.modelo"],
    ["Identidade visual", "Identidade visual.modelo"],
  ])("%s is offered as %s", (name, file) => expect(export_file_name(name)).toBe(file));

  it("writes the marker, the version and the named model, indented by two", () => {
    const text = export_text(blank_model("dev"), "Meu pacote");
    expect(text.startsWith('{\n  "quorvelle": "modelo",\n  "v": 1,\n  "model": {\n')).toBe(true);
    expect(text.endsWith("}")).toBe(true);
    const back = JSON.parse(text);
    expect(back.model.name).toBe("Meu pacote");
    expect(Object.keys(back.model).indexOf("name")).toBe(Object.keys(blank_model("dev")).indexOf("name"));
    expect(Object.keys(JSON.parse(export_text({ stages: [] } as never, "x")).model)).toEqual(["stages", "name"]);
  });

  it("imports what it exported, as a new model from a file", () => {
    const data = { ...blank_model("consultoria"), about: "Sobre", extras: [{ name: "E", tasks: [{ title: "t", min: 5 }] }] };
    const e = import_parse(export_text(data, "Meu"), "Meu.modelo") as EditorState;
    expect(e).toMatchObject({ id: null, area: "consultoria", name: "Meu", origin: "arquivo", statKey: null });
    expect(e.pkg).toEqual({ ...data, name: "Meu" });
  });

  it.each([
    ["not JSON", "{"],
    ["an array", "[]"],
    ["marker with a capital", '{"quorvelle":"Modelo","model":{"stages":[]}}'],
    ["no marker", '{"model":{"stages":[]}}'],
    ["no model", '{"quorvelle":"modelo"}'],
    ["model an array", '{"quorvelle":"modelo","model":[]}'],
    ["stages not a list", '{"quorvelle":"modelo","model":{"stages":{}}}'],
  ])("refuses %s with the one message", (_, text) => expect(import_parse(text, "a.modelo")).toBe(FILE_INVALID));

  it("fills what the file lacks from the blank model of its area", () => {
    const text = JSON.stringify({ quorvelle: "modelo", model: { name: "", area: "marketing", stages: [{ name: "S", tasks: [] }], pay: 3 } });
    const e = import_parse(text, "meu-pacote.modelo") as EditorState;
    expect(e).toMatchObject({ name: "meu-pacote", area: "outro", origin: "arquivo" });
    expect(e.pkg).toMatchObject({ area: "outro", pay: [], extras: [], proposal: pkg("design-identidade").proposal, kind: "fechado" });
    const unnamed = import_parse(JSON.stringify({ quorvelle: "modelo", model: { stages: [] } }), "x.json") as EditorState;
    expect(unnamed.name).toBe("Novo modelo");
  });

  it.each([
    ["lacks them", {}, blank_model("dev").pay, []],
    ["holds lists", { pay: [{ pct: 100, when: "fim" }], extras: [{ name: "E", tasks: [] }] }, [{ pct: 100, when: "fim" }], [{ name: "E", tasks: [] }]],
    ["holds no lists", { pay: null, extras: "x" }, [], []],
  ])("takes the installments and extras of the blank model only where the file %s", (_, members, pay, extras) => {
    const text = JSON.stringify({ quorvelle: "modelo", model: { name: "M", area: "dev", stages: [], ...members } });
    const e = import_parse(text, "m.modelo") as EditorState;
    expect(blank_model("dev").pay.length).toBeGreaterThan(0);
    expect(e.pkg.pay).toEqual(pay);
    expect(e.pkg.extras).toEqual(extras);
  });
});

describe("the editor's rules", () => {
  it("compares with the finished projects and offers the rescale beyond 5 %", () => {
    expect(comparison_text(stat({}))).toBe("nos 1 projeto terminado, 12,5h em média, contra 10h previstas.");
    expect(comparison_text(stat({ finished: 2 }))).toMatch(/^nos 2 projetos terminados, /);
    expect(rescale_label(stat({}))).toBe("Ajustar os tempos em +25%");
    expect(rescale_label(stat({ realAvgMin: 480 }))).toBe("Ajustar os tempos em -20%");
    expect(rescale_label(stat({ realAvgMin: 624 }))).toBeNull();
    expect(rescale_label(stat({ realAvgMin: 630 }))).toBe("Ajustar os tempos em +5%");
    expect(rescale_label(stat({ realAvgMin: null, plannedAvgMin: null, finished: 0 }))).toBeNull();
  });

  it("rescales every task to 15 minutes, at least 15", () => {
    const p = { ...blank_model("outro"), stages: [{ name: "S", tasks: [60, 30, 10].map((min) => ({ title: "t", min })) }], extras: [{ name: "E", tasks: [{ title: "e", min: 0 }] }] };
    const r = rescale(p, stat({}));
    expect(r.stages[0].tasks.map((t) => t.min)).toEqual([75, 45, 15]);
    expect(r.extras[0].tasks[0].min).toBe(15);
    expect(p.stages[0].tasks[0].min).toBe(60);
  });

  it("switches kinds without touching the texts", () => {
    const monthly = { ...pkg("design-demanda") };
    const fixed = kind_set(monthly, "fechado");
    expect(fixed.pay).toEqual([
      { pct: 50, when: "inicio" },
      { pct: 50, when: "fim" },
    ]);
    expect(fixed.contract).toBe(monthly.contract);
    expect(kind_set({ ...pkg("design-site") }, "fechado").pay).toEqual(pkg("design-site").pay);
    const back = kind_set({ ...blank_model("design"), months: 0, payDay: 0 }, "mensal");
    expect([back.kind, back.months, back.payDay, back.pay.length]).toEqual(["mensal", 3, 5, 2]);
  });

  it.each([
    ["0", 1, 104, 1],
    ["500", 1, 104, 104],
    ["abc", 1, 36, 1],
    ["", 0, 365, 0],
    ["0", 0, 365, 0],
    ["12", 1, 28, 12],
  ])("%s within %i to %i is %i", (typed, lo, hi, want) => expect(bounded(typed, lo, hi)).toBe(want));

  it("warns when the shares do not add up to 100", () => {
    expect(shares_warning([{ pct: 50, when: "inicio" }, { pct: 50, when: "fim" }])).toBeNull();
    expect(shares_warning([{ pct: 50, when: "inicio" }, { pct: 60, when: "fim" }])).toBe("As porcentagens somam 110%; o valor é dividido na proporção.");
  });

  it("numbers a new stage after the others", () => {
    expect(stage_added([{ name: "a", tasks: [] }]).at(-1)).toEqual({ name: "Etapa 2", tasks: [{ title: "Nova tarefa", min: 60 }] });
  });
});
