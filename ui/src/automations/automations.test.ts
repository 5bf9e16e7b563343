import { describe, expect, test } from "vitest";
import {
  type Act,
  type Automation,
  type AutomationRun,
  type ProjectChoice,
  type RehearsalLine,
  automation_new,
  cents_reais,
  days_read,
  days_word,
  editor_key,
  hour_read,
  list_line,
  page_action,
  project_groups,
  reais_cents,
  fallback_label,
  recipe_automation,
  recipes_for,
  rehearsal_head,
  rehearsal_key,
  rehearsal_line,
  run_blocker,
  run_buttons,
  run_now_text,
  run_text,
  score_read,
  selection_after,
  summary_sentence,
  task_fallback,
  time_label,
  waiting_text,
  week_count,
  week_heading,
  RECIPES,
} from "./automations";

const auto = (over: Partial<Automation> = {}): Automation => ({ ...automation_new(), ...over });
const run = (over: Partial<AutomationRun> = {}): AutomationRun => ({
  id: 1,
  automationId: 1,
  automation: "A",
  at: "2026-12-27T13:05:00.000Z",
  subject: "",
  status: "ok",
  summary: "",
  detail: {},
  ...over,
});

describe("summary sentence", () => {
  test.each<[Automation["trigger"], string[], string]>([
    [{ kind: "doc_accepted" }, ["create_task"], "Quando proposta aceita: criar tarefa"],
    [{ kind: "opp_stage", stage: "reuniao" }, ["followup", "message"], "Quando oportunidade em Reunião marcada: marcar follow-up, preparar WhatsApp (pede confirmação)"],
    [{ kind: "opp_stage", stage: "sumiu" }, ["notify"], "Quando oportunidade em sumiu: avisar no sistema"],
    [{ kind: "task_done", contains: "" }, ["digest"], "Quando tarefa concluída: resumir o que está parado"],
    [{ kind: "task_done", contains: "publica" }, ["create_task"], 'Quando tarefa concluída com "publica": criar tarefa'],
    [{ kind: "tx_overdue", days: 3 }, ["message"], "Quando receita 3 dias atrasada: preparar WhatsApp (pede confirmação)"],
    [{ kind: "tx_overdue", days: 1 }, ["message"], "Quando receita 1 dia atrasada: preparar WhatsApp (pede confirmação)"],
    [{ kind: "lead_icp", min: 80 }, ["lead_to_crm", "notify"], "Quando lead com nota 80+: mandar o lead para o funil, avisar no sistema"],
    [{ kind: "weekly", weekday: 1, hour: 9 }, ["digest"], "Quando toda segunda, 9h: resumir o que está parado"],
    [{ kind: "doc_accepted" }, ["futuro"], "Quando proposta aceita: futuro"],
  ])("%j %j", (trigger, kinds, text) => {
    expect(summary_sentence(auto({ trigger, actions: kinds.map((k) => ({ kind: k }) as Automation["actions"][number]) }))).toBe(text);
  });
});

describe("the word after a number of days", () => {
  test.each([
    [0, "dias"],
    [1, "dia"],
    [2, "dias"],
    [30, "dias"],
  ])("%i %s", (n, word) => {
    expect(days_word(n)).toBe(word);
  });
});

describe("time label", () => {
  const now = new Date(2026, 11, 27, 15, 0);
  const utc = (d: Date) => d.toISOString();
  test.each([
    ["a UTC stamp of today", utc(new Date(2026, 11, 27, 10, 5)), "Hoje, 10:05"],
    ["a UTC stamp without its Z", utc(new Date(2026, 11, 27, 10, 5)).slice(0, -1), "Hoje, 10:05"],
    ["a UTC stamp of yesterday", utc(new Date(2026, 11, 26, 23, 59)), "Ontem, 23:59"],
    ["an older UTC stamp", utc(new Date(2026, 10, 3, 9, 0)), "03/11, 09:00"],
    ["a date is noon", "2026-12-26", "Ontem, 12:00"],
    ["a local minute", "2026-12-27T10:05", "Hoje, 10:05"],
    ["yesterday across a month", "2026-12-01T08:00", "01/12, 08:00"],
  ])("%s", (_, text, label) => {
    expect(time_label(text, now)).toBe(label);
  });
  test("yesterday across the first of a month", () => {
    expect(time_label("2026-11-30T08:00", new Date(2026, 11, 1, 9))).toBe("Ontem, 08:00");
  });
});

describe("typed numbers", () => {
  test.each([
    [days_read, "-4", 0],
    [days_read, "abc", 0],
    [days_read, "", 0],
    [days_read, "12", 12],
    [hour_read, "30", 23],
    [hour_read, "-1", 0],
    [hour_read, "9", 9],
    [score_read, "150", 100],
    [score_read, "80", 80],
  ])("%o reads %j as %d", (read, text, n) => {
    expect(read(text)).toBe(n);
  });
  test.each([
    ["2,50", 250],
    ["1.000", 100000],
    ["1.000,99", 100099],
    ["1000", 100000],
    ["0,1", 10],
    ["x", 0],
    ["", 0],
  ])("Valor em reais %j is %d cents", (text, cents) => {
    expect(reais_cents(text)).toBe(cents);
  });
  test("stored cents are shown as reais", () => {
    expect(cents_reais(100000)).toBe("1000");
    expect(cents_reais(250)).toBe("2.5");
  });
});

describe("counts", () => {
  test.each([
    [0, "Conferido: nada novo para rodar."],
    [1, "Rodou 1 vez."],
    [3, "Rodou 3 vezes."],
  ])("run now %d", (n, text) => expect(run_now_text(n)).toBe(text));

  test("the week counts runs of the last 7 days and says how many wait", () => {
    const now = new Date("2026-12-27T12:00:00Z");
    const runs = [
      run({ at: "2026-12-27T11:00:00.000Z", status: "waiting" }),
      run({ at: "2026-12-20T12:00:00.001Z" }),
      run({ at: "2026-12-20T12:00:00.000Z" }),
      run({ at: "2026-11-01T12:00:00.000Z" }),
    ];
    expect(week_count(runs, now)).toBe(2);
    expect(week_heading(runs, now)).toBe("Esta semana: 2 vezes, 1 esperando você");
    expect(week_heading(runs.slice(1, 2), now)).toBe("Esta semana: 1 vez");
  });
});

describe("rehearsal", () => {
  const line = (over: Partial<RehearsalLine> = {}): RehearsalLine => ({ subject: "P", title: "Publicação", at: "", value: 0, wouldRun: true, note: "", ...over });
  test.each<[RehearsalLine[] | null, string]>([
    [null, "Conferindo…"],
    [[], "Não teria rodado nenhuma vez nos últimos 30 dias."],
    [[line()], "Teria rodado 1 vez:"],
    [[line(), line()], "Teria rodado 2 vezes:"],
    [[line({ wouldRun: false })], "Teria rodado 0 vezes (1 pulariam pela condição):"],
  ])("head %j", (lines, text) => expect(rehearsal_head(lines)).toBe(text));

  test("a rule that cannot run would only have been set off", () => {
    expect(rehearsal_head([line(), line({ wouldRun: false })], true)).toBe("Teria disparado 1 vez (1 pulariam pela condição):");
    expect(rehearsal_head([], true)).toBe("Não teria rodado nenhuma vez nos últimos 30 dias.");
  });

  test.each([
    [line(), "P · Publicação"],
    [line({ title: "" }), "P"],
    [line({ value: 150000 }), "P · Publicação · R$\u00a01.500,00"],
    [line({ wouldRun: false, note: "a condição não bateu: pularia" }), "P · Publicação · a condição não bateu: pularia"],
  ])("line %j", (l, text) => expect(rehearsal_line(l)).toBe(text));

  test("follows the trigger and the conditions only", () => {
    const a = auto();
    expect(rehearsal_key({ ...a, name: "x", actions: [] })).toBe(rehearsal_key(a));
    expect(rehearsal_key({ ...a, trigger: { kind: "task_done", contains: "" } })).not.toBe(rehearsal_key(a));
    expect(rehearsal_key({ ...a, conditions: [{ field: "value", op: "gt", value: 1 }] })).not.toBe(rehearsal_key(a));
  });
});

describe("the project of a task", () => {
  const make_task = (projectId: number | null): Act => ({ kind: "create_task", title: "T", inDays: 0, priority: 0, projectId });
  const make_project: Act = { kind: "create_project", name: "{cliente}" };
  const projects: ProjectChoice[] = [{ id: 7, scope: "personal", name: "Site", archived: false }];
  const NO_PROJECT = 'a tarefa não tem projeto e este gatilho não traz um. Escolha o projeto em "criar tarefa".';
  const GONE = 'o projeto da tarefa foi apagado. Escolha outro em "criar tarefa".';
  const NO_CLIENT = "este gatilho não traz cliente nem oportunidade para o follow-up.";
  const followup: Act = { kind: "followup", text: "x", inDays: 1 };

  test.each<[string, Automation["trigger"], Act[], ProjectChoice[] | null, string | null]>([
    ["a stage with a task of no project", { kind: "opp_stage", stage: "reuniao" }, [make_task(null)], projects, NO_PROJECT],
    ["the weekly trigger with a task of no project", { kind: "weekly", weekday: 1, hour: 9 }, [make_task(null)], projects, NO_PROJECT],
    ["a lead with a task of no project", { kind: "lead_icp", min: 80 }, [make_task(null)], projects, NO_PROJECT],
    ["an overdue receivable with a task of no project", { kind: "tx_overdue", days: 3 }, [make_task(null)], null, NO_PROJECT],
    ["a proposal with a task of no project", { kind: "doc_accepted" }, [make_task(null)], projects, NO_PROJECT],
    ["a finished task's project", { kind: "task_done", contains: "" }, [make_task(null)], projects, null],
    ["the project made before the task", { kind: "weekly", weekday: 1, hour: 9 }, [make_project, make_task(null)], projects, null],
    ["the project made only after the task", { kind: "weekly", weekday: 1, hour: 9 }, [make_task(null), make_project], projects, NO_PROJECT],
    ["a chosen project", { kind: "weekly", weekday: 1, hour: 9 }, [make_task(7)], projects, null],
    ["a chosen project before the list arrives", { kind: "weekly", weekday: 1, hour: 9 }, [make_task(9)], null, null],
    ["a chosen project since deleted", { kind: "opp_stage", stage: "reuniao" }, [make_task(9)], projects, GONE],
    ["a follow-up on a stage", { kind: "opp_stage", stage: "reuniao" }, [followup], projects, null],
    ["a follow-up on a finished task", { kind: "task_done", contains: "" }, [followup], projects, NO_CLIENT],
    ["a follow-up after a lead goes to the CRM", { kind: "lead_icp", min: 80 }, [{ kind: "lead_to_crm" }, followup], projects, NO_CLIENT],
    ["a lead sent from a stage", { kind: "opp_stage", stage: "reuniao" }, [{ kind: "lead_to_crm" }], projects, '"mandar o lead para o funil" só vale com o gatilho de lead.'],
  ])("%s", (_, trigger, actions, list, why) => {
    expect(run_blocker(auto({ trigger, actions }), list)).toBe(why);
  });

  test("no recipe is written so that it cannot run", () => {
    for (const r of RECIPES) expect(run_blocker(recipe_automation(r), []), r.id).toBeNull();
  });

  test("the menu lists the projects by scope, archived ones only when chosen", () => {
    const list: ProjectChoice[] = [
      { id: 1, scope: "org:2", name: "Cliente", archived: false },
      { id: 2, scope: "personal", name: "Casa", archived: false },
      { id: 3, scope: "personal", name: "Velho", archived: true },
      { id: 4, scope: "org:9", name: "Sem nome", archived: false },
    ];
    const scopes = [
      { id: "personal", name: "Pessoal" },
      { id: "org:2", name: "Estúdio" },
    ];
    const names = (keep: number | null) => project_groups(list, scopes, keep).map((g) => `${g.name}: ${g.projects.map((p) => p.name).join(", ")}`);
    expect(names(null)).toEqual(["Pessoal: Casa", "Estúdio: Cliente", "9: Sem nome"]);
    expect(names(3)).toEqual(["Pessoal: Casa, Velho", "Estúdio: Cliente", "9: Sem nome"]);
  });

  test("the menu's entry for no project names where the task goes", () => {
    const a = auto({ trigger: { kind: "task_done", contains: "" }, actions: [make_task(null), make_project, make_task(null)] });
    expect([0, 2].map((i) => fallback_label(task_fallback(a, i)))).toEqual(["do gatilho", "criado acima"]);
    expect(fallback_label(task_fallback(auto(), 0))).toBe("(escolha)");
  });
});

describe("list line", () => {
  const now = new Date(2026, 11, 27, 15, 0);
  const today = new Date(2026, 11, 27, 10, 5).toISOString();
  test.each<[Partial<Automation>, string, string]>([
    [{ runs: 0 }, "Ligada · nunca rodou", "muted"],
    [{ enabled: false, runs: 1, lastAt: today }, "Desligada · 1 vez · hoje, 10:05", "muted"],
    [{ runs: 3, waiting: 2, lastAt: today }, "Ligada · 2 esperando · 3 vezes · hoje, 10:05", "waiting"],
    [{ runs: 2, waiting: 1, lastStatus: "error", lastAt: today }, "Ligada · falhou 2 vezes · hoje, 10:05", "error"],
  ])("%j", (over, text, tone) => {
    expect(list_line(auto(over), now)).toEqual({ text, tone });
  });
});

describe("run rows", () => {
  test.each<[string, AutomationRun["detail"], boolean, ReturnType<typeof run_buttons>]>([
    ["ok", { done: [{ t: "task", id: 1 }] }, true, { open: "/projetos", undo: true, rerun: false }],
    ["ok", { done: [{ t: "task", id: 1 }] }, false, { open: null, undo: true, rerun: false }],
    ["ok", { done: [{ t: "notify", text: "x" }, { t: "followup", id: 2 }] }, true, { open: "/crm", undo: true, rerun: false }],
    // The undo refuses at a lead entry, so a run that sent a lead to the CRM offers none.
    ["ok", { done: [{ t: "lead", id: 2 }] }, true, { open: "/crm", undo: false, rerun: false }],
    ["ok", { done: [{ t: "lead", id: 2 }, { t: "notify", text: "x" }] }, true, { open: "/crm", undo: false, rerun: false }],
    ["ok", { done: [{ t: "project", id: 1 }, { t: "lead", id: 2 }] }, true, { open: "/projetos", undo: false, rerun: false }],
    ["ok", { done: [{ t: "lead", id: 2 }, { t: "task", id: 3 }] }, false, { open: null, undo: false, rerun: false }],
    // An entry the undo does not know is left alone: nothing there to take back.
    ["ok", { done: [{ t: "desconhecido", id: 2 }] }, true, { open: null, undo: false, rerun: false }],
    ["ok", { done: [{ t: "notify", text: "x" }] }, true, { open: null, undo: false, rerun: false }],
    ["ok", {}, true, { open: null, undo: false, rerun: false }],
    ["futuro", { done: [{ t: "project", id: 1 }] }, true, { open: "/projetos", undo: true, rerun: false }],
    ["error", {}, true, { open: null, undo: false, rerun: true }],
    ["undone", { done: [{ t: "task", id: 1 }] }, true, { open: null, undo: false, rerun: true }],
    ["dismissed", {}, true, { open: null, undo: false, rerun: true }],
    ["sent", { done: [{ t: "task", id: 1 }] }, true, { open: null, undo: false, rerun: false }],
    ["waiting", {}, true, { open: null, undo: false, rerun: false }],
  ])("%s %j in all runs %s", (status, detail, all, buttons) => {
    expect(run_buttons(run({ status, detail }), all)).toEqual(buttons);
  });

  test.each([
    [{ subject: "P", summary: "tarefa criada" }, "P: tarefa criada"],
    [{ subject: "", summary: "resumo" }, "resumo"],
    [{ subject: "P", summary: "", status: "error" }, "P: não rodou"],
    [{ subject: "", summary: "", status: "estranho" }, "rodou"],
  ])("text %j", (over, text) => expect(run_text(run(over))).toBe(text));

  test.each([
    [{ to: "Ana", phone: "81999", text: "Oi" }, "P", 'WhatsApp para Ana: "Oi"'],
    [{ to: "", phone: "", text: "Oi" }, "P", 'WhatsApp para P (sem telefone no cadastro): "Oi"'],
  ])("waiting %j", (pending, subject, line) => {
    expect(waiting_text(run({ subject, status: "waiting", detail: { pending } })).line).toBe(line);
  });
});

describe("recipes", () => {
  test("each kind of work lists its recipes in order", () => {
    expect(recipes_for("sites").map((r) => r.id)).toEqual(["proposta-projeto", "depoimento", "cobranca", "lead-quente", "ajustes", "segunda"]);
    expect(recipes_for("clinica").map((r) => r.id)).toEqual(["cobranca", "segunda", "reuniao", "retorno"]);
  });
  test("a recipe makes a fresh unsaved automation", () => {
    const r = RECIPES.find((x) => x.id === "depoimento")!;
    const a = recipe_automation(r);
    expect(a).toMatchObject({ id: null, name: "Site no ar: pedir depoimento", enabled: true, conditions: [], recipe: "depoimento" });
    a.actions[0].title = "mudou";
    expect(recipe_automation(r).actions[0].title).toBe("Pedir depoimento sobre {cliente}");
  });
});

describe("selection after a reload", () => {
  const one = auto({ id: 1, name: "um" });
  const two = auto({ id: 2, name: "dois" });
  const fresh_one = auto({ id: 1, name: "um de novo" });
  const unsaved = auto({ name: "novo" });
  test.each<[string, Automation | null, Automation[], undefined | null | number, Automation | null]>([
    ["nothing selected takes the first", null, [one, two], undefined, one],
    ["nothing selected of nothing", null, [], undefined, null],
    ["the same id from the new list", one, [fresh_one, two], undefined, fresh_one],
    ["a vanished id stays", auto({ id: 9 }), [one], undefined, auto({ id: 9 })],
    ["an unsaved one stays", unsaved, [one], undefined, unsaved],
    ["explicit none", one, [one, two], null, null],
    ["an id", one, [one, two], 2, two],
    ["an unknown id", one, [one], 7, null],
  ])("%s", (_, selected, list, arg, expected) => {
    expect(selection_after(selected, list, arg)).toEqual(expected);
  });

  test("the editor key changes with the id or the recipe only", () => {
    expect(editor_key(null)).toBe("");
    expect(editor_key(unsaved)).toBe("novo|");
    expect(editor_key({ ...unsaved, name: "x" })).toBe("novo|");
    expect(editor_key(auto({ recipe: "depoimento" }))).toBe("novo|depoimento");
    expect(editor_key(one)).toBe("1|");
  });
});

describe("page action", () => {
  const hooks = () => {
    const log: string[] = [];
    return {
      log,
      hooks: {
        busy: (on: boolean) => log.push(on ? "busy" : "idle"),
        message: (m: { tone: string; text: string } | null) => log.push(m ? `${m.tone}:${m.text}` : "clear"),
        reload: async (s: undefined | null | number) => void log.push(`reload:${String(s)}`),
        failure: (e: unknown) => String(e),
      },
    };
  };
  test.each<[string, () => Promise<string>, undefined | null | number, string[]]>([
    ["a text", async () => "Desfeito.", undefined, ["busy", "clear", "ok:Desfeito.", "reload:undefined", "idle"]],
    ["no text", async () => "", undefined, ["busy", "clear", "reload:undefined", "idle"]],
    ["explicit none", async () => "Automação apagada.", null, ["busy", "clear", "ok:Automação apagada.", "reload:null", "idle"]],
    ["a failure", () => Promise.reject("não deu"), undefined, ["busy", "clear", "error:não deu", "idle"]],
  ])("%s", async (_, act, selection, log) => {
    const h = hooks();
    await page_action(act, selection, h.hooks);
    expect(h.log).toEqual(log);
  });
});
