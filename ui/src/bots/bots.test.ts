import { describe, expect, it } from "vitest";
import {
  bot_badge,
  avatar_shadow,
  count_text,
  editor_changed,
  entry_new,
  examples_changed,
  examples_rebased,
  examples_initial,
  examples_remove,
  failure_join,
  fields_rebased,
  history_add,
  initial_project,
  last_run_text,
  perms_full,
  perms_summary,
  project_groups,
  provider_name,
  reads_footer,
  routine_consent,
  routine_jobs,
  run_counts_text,
  selection_after,
  thinking_text,
} from "./bots";
import type { Bot, BotPerms, BotPrep, BotRec, BotRun, ProjectRef } from "./records";

const perms = (on: Partial<BotPerms> = {}): BotPerms => ({
  finance: false,
  tasks: false,
  brain: false,
  app: false,
  suggest: false,
  external: false,
  routine: false,
  ...on,
});
const bot = (id: number, key: string, extra: Partial<Bot> = {}): Bot => ({
  id,
  key,
  name: key,
  role: "r",
  instructions: "i",
  perms: perms(),
  builtin: true,
  lastRun: null,
  newRecs: 0,
  examples: [],
  ...extra,
});
const rec = (id: number, extra: Partial<BotRec> = {}): BotRec => ({
  id,
  botId: 1,
  botName: "Finanças",
  runId: 1,
  title: "t",
  why: "",
  fact: "",
  inference: "",
  priority: 2,
  projectId: null,
  status: "new",
  taskId: null,
  createdAt: "2026-01-01 10:00:00",
  scope: "personal",
  rating: 0,
  ...extra,
});
const run = (extra: Partial<BotRun> = {}): BotRun => ({
  id: 1,
  botId: 1,
  botName: "Finanças",
  kind: "question",
  question: "q",
  answer: "a",
  provider: "ollama",
  model: "llama3.2:3b",
  reads: [],
  createdAt: "2026-01-01 10:00:00",
  recs: [],
  ...extra,
});
const local: BotPrep = { provider: { kind: "local", id: "ollama", model: "llama3.2:3b" }, providerError: null, reads: ["finanças"] };
const external = (reads: string[]): BotPrep => ({ provider: { kind: "external", id: "groq", model: "m" }, providerError: null, reads });

const stamp = (d: Date) => d.toISOString().slice(0, 19).replace("T", " ");

describe("last-run text", () => {
  const now = new Date(2026, 5, 10, 15, 30, 0);
  const ago = (ms: number) => stamp(new Date(now.getTime() - ms));
  const yesterday_noon = stamp(new Date(2026, 5, 9, 12, 0, 0));
  it.each([
    [null, "nunca rodou"],
    ["", "nunca rodou"],
    [ago(30_000), "agora"],
    [ago(25 * 60_000), "há 25 min"],
    [ago(59 * 60_000), "há 59 min"],
    [stamp(new Date(2026, 5, 10, 9, 5, 0)), "hoje 09h05"],
    [yesterday_noon, "ontem"],
    [stamp(new Date(2026, 5, 6, 23, 0, 0)), "há 4 dias"],
  ])("%s gives %s", (s, text) => {
    expect(last_run_text(s, now)).toBe(text);
  });
  it("reads a stamp without Z as UTC and one with Z the same", () => {
    const at = ago(10 * 60_000);
    expect(last_run_text(at, now)).toBe("há 10 min");
    expect(last_run_text(`${at.replace(" ", "T")}Z`, now)).toBe("há 10 min");
  });
});

describe("counts and summaries", () => {
  it.each([
    [0, "0 novas"],
    [1, "1 nova"],
    [3, "3 novas"],
  ])("count %i", (n, text) => expect(count_text(n, "nova", "novas")).toBe(text));

  it.each([
    [perms({ finance: true, tasks: true, suggest: true }), "Lê: finanças, tarefas · Pode sugerir tarefas"],
    [perms(), "Lê: nada · Só responde"],
    [perms({ app: true, docs: true, crm: true, brain: true, mkt: true, prospect: true }), "Lê: notas, CRM, prospecção, campanhas e posts, propostas e contratos, estado do app · Só responde"],
  ])("permission summary %#", (p, text) => expect(perms_summary(p)).toBe(text));

  it.each([
    ["groq", "Groq"],
    ["gemini", "Google Gemini"],
    ["openrouter", "OpenRouter"],
    ["custom", "Outro (compatível com OpenAI)"],
    ["outro", "outro"],
  ])("provider %s", (id, name) => expect(provider_name(id)).toBe(name));

  it("footer of an answer", () => {
    expect(reads_footer(run({ reads: ["finanças", "tarefas"] }))).toBe("Leu: finanças · tarefas · local · llama3.2:3b");
    expect(reads_footer(run({ provider: "groq", model: "x" }))).toBe("Leu: nada · externo · x");
  });

  it("thinking line by provider", () => {
    expect(thinking_text("Finanças", local)).toBe("Finanças pensando no seu computador… (pode levar um minuto)");
    expect(thinking_text("Finanças", external([]))).toBe("Finanças pensando…");
  });
});

describe("selection after a load", () => {
  const bots = [bot(1, "seg"), bot(5, "fin"), bot(9, "meu")];
  it.each([
    [5, 5],
    [9, 9],
    [42, 5],
    [null, 5],
  ])("kept %s gives %s", (kept, id) => expect(selection_after(bots, kept)).toBe(id));
  it("without a finance bot the first, with none nothing", () => {
    expect(selection_after([bot(3, "seg"), bot(4, "x")], null)).toBe(3);
    expect(selection_after([], 1)).toBeNull();
  });
});

describe("conversation", () => {
  it("entry ids grow across every conversation", () => {
    const a = entry_new({ from: "user", text: "a" });
    const b = entry_new({ from: "notice", text: "b" });
    expect(b.id).toBeGreaterThan(a.id);
  });
  it("keeps the last six pairs and names the day's review", () => {
    let pairs = history_add([], "", "r0");
    expect(pairs).toEqual([["rotina do dia", "r0"]]);
    for (let i = 1; i <= 7; i++) pairs = history_add(pairs, `q${i}`, `a${i}`);
    expect(pairs).toHaveLength(6);
    expect(pairs[0]).toEqual(["q2", "a2"]);
    expect(pairs[5]).toEqual(["q7", "a7"]);
  });
});

describe("routine run", () => {
  const a = bot(1, "seg", { name: "Segurança" });
  const b = bot(2, "fin", { name: "Finanças" });
  const c = bot(3, "tec", { name: "Tecnologia" });
  it("turns preparations into jobs and failures in order", () => {
    const { jobs, failures } = routine_jobs([
      { bot: a, prep: { provider: null, providerError: "o Ollama não responde", reads: [] } },
      { bot: b, prep: local },
      { bot: c, error: "bot não encontrado" },
      { bot: a, prep: { provider: null, providerError: null, reads: [] } },
    ]);
    expect(jobs.map((j) => j.bot.id)).toEqual([2]);
    expect(failures).toEqual(["Segurança: o Ollama não responde", "Tecnologia: bot não encontrado", "Segurança: Nenhuma IA configurada."]);
    expect(failures.join(" · ")).toBe("Segurança: o Ollama não responde · Tecnologia: bot não encontrado · Segurança: Nenhuma IA configurada.");
  });
  it("one reason shared by several bots is said once, naming them", () => {
    const none = "Nenhuma IA configurada. Escolha um modelo local ou um provedor em Configurações > IA e privacidade.";
    const no_ai = { provider: null, providerError: none, reads: [] };
    const { failures } = routine_jobs([
      { bot: a, prep: no_ai },
      { bot: b, prep: no_ai },
      { bot: c, error: "bot não encontrado" },
      { bot: bot(4, "jur", { name: "Jurídico" }), prep: no_ai },
    ]);
    expect(failures).toEqual([`Segurança, Finanças e Jurídico: ${none}`, "Tecnologia: bot não encontrado"]);
  });
  it.each([
    ["never ran", null, 0, null],
    ["ran, nothing new", "2026-01-15T10:00:00", 0, "em dia"],
    ["ran, with news", "2026-01-15T10:00:00", 2, "2 novas"],
    ["news without a run still counts", null, 1, "1 nova"],
  ] as const)("the card's badge when the bot %s", (_n, lastRun, newRecs, want) => {
    expect(bot_badge({ lastRun, newRecs })).toBe(want);
  });
  it("joins a failure to the error line", () => {
    expect(failure_join(null, "x: y")).toBe("x: y");
    expect(failure_join("a: b", "x: y")).toBe("a: b · x: y");
  });
  it("asks consent for the first external provider with every job's reads", () => {
    expect(routine_consent([{ bot: b, prep: local }])).toBeNull();
    const consent = routine_consent([
      { bot: b, prep: local },
      { bot: c, prep: external(["tarefas"]) },
    ]);
    expect(consent?.provider?.id).toBe("groq");
    expect(consent?.reads).toEqual(["Finanças · finanças", "Tecnologia · tarefas"]);
  });
});

describe("recommendation card", () => {
  const projects: ProjectRef[] = [
    { id: 1, scope: "personal", name: "Casa", archived: false },
    { id: 2, scope: "org:7", name: "Site", archived: false },
  ];
  it.each([
    [rec(1, { projectId: 9 }), 9],
    [rec(1, { scope: "org:7" }), 2],
    [rec(1, { scope: "org:99" }), 1],
  ])("initial project %#", (r, id) => expect(initial_project(r, projects)).toBe(id));
  it("no project when there is none", () => expect(initial_project(rec(1), [])).toBeNull());
  it("groups projects by scope in the scope order, empty scopes left out", () => {
    const scopes = [
      { id: "personal", name: "Pessoal" },
      { id: "org:3", name: "Vazia" },
      { id: "org:7", name: "Agência" },
    ];
    expect(project_groups(scopes, projects).map((g) => [g.scope.name, g.projects.map((p) => p.name)])).toEqual([
      ["Pessoal", ["Casa"]],
      ["Agência", ["Site"]],
    ]);
  });
});

describe("history counts line", () => {
  it.each([
    [[], [], "— · local · llama3.2:3b"],
    [[rec(1), rec(2, { status: "later" })], [], "2 abertas · local · llama3.2:3b"],
    [[rec(1), rec(2), rec(3)], [rec(1, { status: "task" }), rec(2, { status: "dismissed" })], "1 virou tarefa · 1 aberta · 1 dispensada · local · llama3.2:3b"],
    [[rec(1, { status: "task" }), rec(2, { status: "task" })], [], "2 viraram tarefa · local · llama3.2:3b"],
  ])("%#", (own, latest, text) => expect(run_counts_text(run({ recs: own }), latest)).toBe(text));
  it("names an external provider by its identifier", () => {
    expect(run_counts_text(run({ provider: "groq", model: "m" }), [])).toBe("— · groq · m");
  });
});

describe("editors", () => {
  const b = bot(1, "fin", { name: "Finanças", perms: perms({ finance: true }), examples: ["Oi, tudo bem?"] });
  const f = { name: b.name, role: b.role, instructions: b.instructions, perms: perms_full(b.perms) };
  it.each([
    [{}, false],
    [{ name: "Finanças " }, true],
    [{ role: "x" }, true],
    [{ instructions: "" }, true],
    [{ perms: { ...perms_full(b.perms), crm: true } }, true],
    [{ perms: { ...perms_full(b.perms), finance: false } }, true],
  ])("Salvar %#", (patch, on) => expect(editor_changed(b, { ...f, ...patch })).toBe(on));

  it.each([
    [["Oi, tudo bem?"], false],
    [["Oi, tudo bem? "], false],
    [["Oi, tudo bem?", " "], false],
    [["Oi, tudo bem?", "Outro"], true],
    [[""], true],
    [["Outro", "Oi, tudo bem?"], true],
  ])("Salvar modelos %j", (fields, on) => expect(examples_changed(b.examples, fields)).toBe(on));

  it("keeps what was typed and not saved when a new copy of the bot arrives", () => {
    const base = { ...f, perms: perms_full(b.perms) };
    // The copy changed the role and the finance switch elsewhere; the user typed a name and switched crm on.
    const copy = { ...f, role: "novo papel", perms: { ...perms_full(b.perms), finance: false } };
    const mine = { ...f, name: "Caixa", perms: { ...perms_full(b.perms), crm: true } };
    expect(fields_rebased(base, copy, mine)).toEqual({
      name: "Caixa",
      role: "novo papel",
      instructions: b.instructions,
      perms: { ...perms_full(b.perms), finance: false, crm: true },
    });
    // A switch turned back to where it was counts as no change: the copy's value holds.
    const undone = { ...f, perms: perms_full(b.perms) };
    expect(fields_rebased(base, copy, undone).perms.finance).toBe(false);
    expect(fields_rebased(base, copy, base)).toEqual({ ...copy, perms: perms_full(copy.perms) });
  });

  it.each([
    ["untouched fields follow the copy", ["a"], ["a", "b"], ["a"], ["a", "b"]],
    ["typed fields stay", ["a"], ["a", "b"], ["a", "c "], ["a", "c "]],
    ["a removed field stays removed", ["a", "b"], ["a", "b", "z"], ["b"], ["b"]],
  ])("examples: %s", (_, base, copy, mine, want) => expect(examples_rebased(base, copy, mine)).toEqual(want));

  it("starts with one empty field and keeps one when the last goes", () => {
    expect(examples_initial(bot(2, "x"))).toEqual([""]);
    expect(examples_remove(["a"], 0)).toEqual([""]);
    expect(examples_remove(["a", "b", "c"], 1)).toEqual(["a", "c"]);
  });
});

describe("avatar shadow", () => {
  it.each([
    [34, false, "0 1px 3px rgba(0,0,0,.18)"],
    [48, false, "0 1px 3px rgba(0,0,0,.18)"],
    [80, false, "0 10px 24px rgba(0,0,0,.18)"],
    [34, true, "0 0 0 2px var(--t-accent)"],
    [120, true, "0 0 0 2px var(--t-accent)"],
  ])("size %i selected %s", (size, on, shadow) => expect(avatar_shadow(size, on)).toBe(shadow));
});
