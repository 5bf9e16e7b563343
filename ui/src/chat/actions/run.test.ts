import { describe, expect, it } from "vitest";
import type { Board, Project, Task } from "../../projetos/task";
import { task_blank } from "../../projetos/task";
import { card_button, card_count, card_label, cents_field, cents_typed, done_message } from "./card";
import type { ChatAction, ChatContext } from "./parse";
import { type ChatLogEntry, type LogStore, LOG_KEY, action_summary, chat_action_run, log_add, log_move_from_browser, log_today, log_undo, on_day } from "./run";

const TODAY = "2026-01-15";
// Money is written with a no-break space after "R$".
const sp = (t: string) => t.replace(/\u00a0/g, " ");
const NOW = new Date(2026, 0, 15, 14, 5);
const project = (id: number, name: string, scope = "personal") => ({ id, name, scope, methods: [], archived: false }) as unknown as Project;
const task = (id: number, change: Partial<Task> = {}): Task => ({ ...task_blank(1, 10, `t${id}`), id, ord: id, ...change });
const BOARD: Board = {
  columns: [
    { id: 9, name: "Feito", color: null, wip: null, done: true },
    { id: 10, name: "A fazer", color: null, wip: null, done: false },
  ],
  tasks: [task(100, { title: "Logo", ord: 4 }), task(101, { columnId: 9, ord: 7 }), task(102, { columnId: 9, ord: 2 })],
};

function ctx(answers: Record<string, unknown> = {}) {
  const calls: [string, Record<string, unknown>][] = [];
  let next = 500;
  const c: ChatContext = {
    projects: [project(1, "Site", "org:3")],
    companies: [{ id: 7, name: "Padaria Sol", scope: "org:7" }],
    today: TODAY,
    boards: new Map(),
    call: async (name, args = {}) => {
      calls.push([name, args]);
      if (name in answers) {
        const a = answers[name];
        if (a instanceof Error) throw a;
        return a;
      }
      if (name === "board_get") return BOARD;
      return next++;
    },
  };
  return { c, calls };
}

const tx: ChatAction = {
  kind: "tx",
  tx: { id: null, scope: "personal", kind: "out", description: "Figma", category: "Software", account: "", amount: 11000, due: TODAY, paidAt: TODAY, notes: "" },
};
const taskAct = (change: Partial<Extract<ChatAction, { kind: "task" }>> = {}): ChatAction => ({
  kind: "task",
  projectId: 1,
  title: "Revisar contrato",
  date: "2026-01-16",
  time: "10:00",
  tags: ["x"],
  priority: 0,
  ...change,
});
const sprint: ChatAction = {
  kind: "sprint",
  projectId: 1,
  name: "Sprint 3",
  start: "2026-01-19",
  end: "2026-01-30",
  review: true,
  items: [
    { id: 100, title: "Logo", checked: true },
    { id: 102, title: "x", checked: false },
  ],
};

describe("action_summary", () => {
  const { c } = ctx();
  it.each([
    ["expense paid today", tx, "Despesa de R$ 110,00 · Figma", "Software · paga em qui, 15/01"],
    ["income due later, with account", { kind: "tx", tx: { ...(tx as { tx: object }).tx, kind: "in", account: "Nubank", paidAt: null, due: "2026-02-02" } },
      "Receita de R$ 110,00 · Figma", "Software · Nubank · vence seg, 02/02"],
    ["task with time", taskAct(), "Revisar contrato", "Site · sex, 16/01, 10:00"],
    ["task without project or date, urgent", taskAct({ projectId: null, date: "", time: "", priority: 4 }), "Revisar contrato", "sem projeto · sem prazo · urgente"],
    ["task priority 3", taskAct({ time: "", priority: 3 }), "Revisar contrato", "Site · sex, 16/01 · prioridade alta"],
    ["follow-up", { kind: "followup", companyId: 7, title: "Ligar", date: "2026-01-16", time: "" }, "Ligar", "Padaria Sol · sex, 16/01"],
    ["new client opportunity", { kind: "opp", scope: "personal", companyId: null, companyName: "Loja", title: "Site", value: 0 }, "Loja: Site", "sem valor · cliente novo no CRM"],
    ["CRM client opportunity", { kind: "opp", scope: "org:7", companyId: 7, companyName: "Padaria Sol", title: "Site", value: 500000 }, "Padaria Sol: Site",
      "R$ 5.000,00 · cliente do CRM"],
    ["hours", { kind: "hours", projectId: 1, minutes: 125, day: TODAY, title: "Site" }, "2h05 · Site", "Site · qui, 15/01"],
    ["move", { kind: "move", projectId: 1, taskId: 100, taskTitle: "Logo", columnId: 9, columnName: "Feito" }, '"Logo" para Feito', "Site"],
    ["sprint", sprint, "Sprint 3: seg, 19/01 a sex, 30/01", "Site · 1 tarefas · reunião de revisão"],
  ] as [string, ChatAction, string, string][])("%s", (_, a, title, line) => {
    const got = action_summary(a, c);
    expect({ title: sp(got.title), line: sp(got.line) }).toEqual({ title, line });
  });
});

describe("chat_action_run", () => {
  it("task: first open column, due, then a 30-minute block; undo deletes", async () => {
    const { c, calls } = ctx();
    const e = await chat_action_run(taskAct(), c, NOW);
    const saved = calls.find(([n]) => n === "task_save")?.[1].task as Task;
    expect(saved).toMatchObject({ id: null, projectId: 1, columnId: 10, title: "Revisar contrato", due: "2026-01-16", labels: ["x"], priority: 0, ord: 0, spentMin: 0 });
    expect(calls.map(([n]) => n)).toEqual(["board_get", "task_save", "task_schedule"]);
    expect(calls[2][1]).toEqual({ id: 500, start: "2026-01-16T10:00", minutes: 30 });
    expect(e).toMatchObject({ text: "Tarefa: Revisar contrato", undo: [["task_delete", { id: 500 }]], open: "/projetos", undone: false });
    expect(on_day(e.at, TODAY)).toBe(true);
  });

  it("task without time: no block", async () => {
    const { c, calls } = ctx();
    await chat_action_run(taskAct({ time: "" }), c, NOW);
    expect(calls.map(([n]) => n)).toEqual(["board_get", "task_save"]);
  });

  it("task without project fails before any command", async () => {
    const { c, calls } = ctx();
    await expect(chat_action_run(taskAct({ projectId: null }), c, NOW)).rejects.toThrow("Escolha o projeto da tarefa.");
    expect(calls).toEqual([]);
  });

  it("expense: finance_save, undo finance_delete", async () => {
    const { c, calls } = ctx();
    const e = await chat_action_run(tx, c, NOW);
    expect(calls).toEqual([["finance_save", { tx: (tx as { tx: unknown }).tx }]]);
    expect(sp(e.text)).toBe("Despesa de R$ 110,00 · Figma");
    expect(e).toMatchObject({ undo: [["finance_delete", { id: 500 }]], open: "/financas" });
  });

  it("hours: the project's scope", async () => {
    const { c, calls } = ctx();
    const e = await chat_action_run({ kind: "hours", projectId: 1, minutes: 120, day: TODAY, title: "Site" }, c, NOW);
    expect(calls[0][1].entry).toMatchObject({ id: null, scope: "org:3", projectId: 1, minutes: 120, billable: true, start: null, rate: null });
    expect(e).toMatchObject({ text: "Horas: 2h00 · Site", undo: [["hours_delete", { id: 500 }]], open: "/horas" });
  });

  it("a failing command's message comes out", async () => {
    const { c } = ctx({ hours_save: new Error("projeto arquivado: não aceita horas") });
    await expect(chat_action_run({ kind: "hours", projectId: 1, minutes: 120, day: TODAY, title: "Site" }, c, NOW)).rejects.toThrow(
      "projeto arquivado: não aceita horas",
    );
  });

  it("move: after the highest ord of the target column; undo goes back", async () => {
    const { c, calls } = ctx();
    const e = await chat_action_run({ kind: "move", projectId: 1, taskId: 100, taskTitle: "Logo", columnId: 9, columnName: "Feito" }, c, NOW);
    expect(calls[1]).toEqual(["task_move", { id: 100, columnId: 9, ord: 8 }]);
    expect(e).toMatchObject({ text: 'Movida: "Logo" para Feito', undo: [["task_move", { id: 100, columnId: 10, ord: 4 }]] });
  });

  it("sprint: sprint, ticked items, review with its block; undo review then sprint", async () => {
    const { c, calls } = ctx();
    const e = await chat_action_run(sprint, c, NOW);
    expect(calls.map(([n]) => n)).toEqual(["sprint_save", "board_get", "task_save", "task_save", "task_schedule"]);
    expect(calls[0][1].sprint).toMatchObject({ id: null, projectId: 1, name: "Sprint 3", startDay: "2026-01-19", endDay: "2026-01-30", closedAt: null });
    expect(calls[2][1].task).toMatchObject({ id: 100, sprintId: 500 });
    expect(calls[3][1].task).toMatchObject({ id: null, title: "Reunião de revisão", due: "2026-01-30", sprintId: 500, columnId: 10 });
    expect(calls[4][1]).toEqual({ id: 502, start: "2026-01-30T16:00", minutes: 60 });
    expect(e.undo).toEqual([
      ["task_delete", { id: 502 }],
      ["sprint_delete", { id: 500 }],
    ]);
    expect(e.text).toBe("Sprint 3: seg, 19/01 a sex, 30/01 · Site · 1 tarefas · reunião de revisão");
  });

  it("follow-up on an open deal changes it, undo puts it back", async () => {
    const deal = { id: 3, companyId: 7, stage: "proposta", followUpAt: null, followUp: "" };
    const { c, calls } = ctx({ crm_opportunities: [{ id: 2, companyId: 7, stage: "ganho" }, deal], crm_opp_save: 3 });
    const e = await chat_action_run({ kind: "followup", companyId: 7, title: "Ligar", date: "2026-01-16", time: "09:00" }, c, NOW);
    expect(calls[0]).toEqual(["crm_opportunities", { scope: "org:7" }]);
    expect(calls[1]).toEqual(["crm_opp_save", { opp: { ...deal, followUpAt: "2026-01-16T09:00", followUp: "Ligar" }, today: TODAY }]);
    expect(e).toMatchObject({ text: "Follow-up: Padaria Sol, sex, 16/01, 09:00", undo: [["crm_opp_save", { opp: deal, today: TODAY }]], open: "/crm" });
  });

  it("follow-up without an open deal is a note; undo deletes it", async () => {
    const { c, calls } = ctx({ crm_opportunities: [] });
    const e = await chat_action_run({ kind: "followup", companyId: 7, title: "Ligar", date: "2026-01-16", time: "" }, c, NOW);
    expect(calls[1]).toEqual([
      "crm_interaction_add",
      { interaction: { id: null, companyId: 7, opportunityId: null, kind: "nota", text: "Para sex, 16/01: Ligar", at: TODAY } },
    ]);
    expect(e).toMatchObject({ text: "Anotação em Padaria Sol (sem negócio aberto)", undo: [["crm_interaction_delete", { id: 500 }]] });
  });

  it("opportunity for a new client: company then deal; undo deal first, then client", async () => {
    const { c, calls } = ctx();
    const e = await chat_action_run({ kind: "opp", scope: "personal", companyId: null, companyName: "Loja", title: "Site", value: 900 }, c, NOW);
    expect(calls[0][1].company).toMatchObject({ id: null, scope: "personal", name: "Loja", source: "Chat", icpScore: null });
    expect(calls[1][1]).toMatchObject({ opp: { companyId: 500, stage: "identificado", chance: 5, stageAt: TODAY, value: 900 }, today: TODAY });
    expect(e.undo).toEqual([
      ["crm_opp_delete", { id: 501 }],
      ["crm_company_delete", { id: 500 }],
    ]);
  });
});

function memory(initial: unknown = null): LogStore & { raw: () => string | null } {
  let v: unknown = initial;
  return { read: () => v, write: (x) => (v = x), raw: () => (v === null ? null : JSON.stringify(v)) };
}
const entry = (at: string, text = "t", change: Partial<ChatLogEntry> = {}): ChatLogEntry => ({ at, text, undo: [["task_delete", { id: 1 }]], open: "/projetos", undone: false, ...change });

describe("the day's log", () => {
  it.each([
    ["not a list: a text", "{oops", 0],
    ["not a list", { a: 1 }, 0],
    ["yesterday's entry dropped", [entry("2026-01-14T10:00:00-03:00")], 0],
    ["today's kept", [entry(new Date(2026, 0, 15, 9).toISOString()), { junk: true }], 1],
  ] as [string, unknown, number][])("%s", (_, stored, n) => {
    expect(log_today(memory(stored), NOW)).toHaveLength(n);
  });

  it("an entry at 22:00 local stays on that local day", () => {
    const late = new Date(2026, 0, 15, 22, 0);
    const at = late.toISOString();
    expect(on_day(at, "2026-01-15")).toBe(true);
    expect(on_day(at, "2026-01-16")).toBe(false);
  });

  it("logging puts the newest first, keeps 30 and drops earlier days", () => {
    const old = Array.from({ length: 30 }, (_, i) => entry(new Date(2026, 0, 15, 8, i).toISOString(), `e${i}`));
    const s = memory([...old, entry("2026-01-14T10:00:00Z", "ontem")]);
    let signals = 0;
    log_add(entry(new Date(2026, 0, 15, 14).toISOString(), "novo"), s, NOW, () => signals++);
    const got = JSON.parse(s.raw() as string) as ChatLogEntry[];
    expect(got).toHaveLength(30);
    expect(got[0].text).toBe("novo");
    expect(got[29].text).toBe("e28");
    expect(signals).toBe(1);
  });

  it("undo runs the pairs in order and marks undone", async () => {
    const s = memory([entry(NOW.toISOString(), "x", { undo: [["a", { id: 1 }], ["b", { id: 2 }]] })]);
    const ran: string[] = [];
    await log_undo(0, async (n) => void ran.push(n), s, NOW, () => {});
    expect(ran).toEqual(["a", "b"]);
    expect(log_today(s, NOW)[0].undone).toBe(true);
  });

  it("a failing undo leaves the entry as it was", async () => {
    const s = memory([entry(NOW.toISOString())]);
    const fail = async () => {
      throw new Error("só dá para desfazer uma sprint que ainda não foi encerrada");
    };
    await expect(log_undo(0, fail, s, NOW, () => {})).rejects.toThrow("só dá para desfazer");
    expect(log_today(s, NOW)[0].undone).toBe(false);
    expect(s.raw()).toContain("task_delete");
  });

  it("a log left in the web view's storage moves into the setting once and leaves the browser", () => {
    const kept = new Map<string, string>([[LOG_KEY, JSON.stringify([entry(NOW.toISOString(), "de antes"), entry("2026-01-14T10:00:00Z", "ontem")])]]);
    const browser = { getItem: (k: string) => kept.get(k) ?? null, removeItem: (k: string) => void kept.delete(k) };
    const s = memory();
    log_move_from_browser(browser, s, NOW, () => {});
    expect((s.read() as ChatLogEntry[]).map((e) => e.text)).toEqual(["de antes"]);
    expect(kept.has(LOG_KEY)).toBe(false);
    // Entries already in the setting are kept over the browser's.
    kept.set(LOG_KEY, JSON.stringify([entry(NOW.toISOString(), "outra janela")]));
    log_move_from_browser(browser, s, NOW, () => {});
    expect((s.read() as ChatLogEntry[]).map((e) => e.text)).toEqual(["de antes"]);
    expect(kept.has(LOG_KEY)).toBe(false);
  });
});

describe("card", () => {
  const { c } = ctx();
  const two = [taskAct(), tx];
  it.each([
    ["several", two, [true, true], false, "2 ações", 2, "Fazer as 2 marcadas"],
    ["several, one ticked", two, [false, true], false, "2 ações", 1, "Fazer a marcada"],
    ["several, none ticked", two, [false, false], false, "2 ações", 0, "Fazer as 0 marcadas"],
    ["one transaction", [tx], [true], false, "Lançamento · confira", 1, "Lançar"],
    ["one move", [{ kind: "move", projectId: 1, taskId: 1, taskTitle: "a", columnId: 9, columnName: "F" }], [true], false, "Mover tarefa · confira", 1, "Mover"],
    ["one task, compact", [taskAct()], [true], true, "Tarefa · confira", 1, "Criar · Enter"],
    ["sprint: itself, ticked items and review", [sprint], [true], false, "Sprint · Site", 3, "Fazer as 3 marcadas"],
  ] as [string, ChatAction[], boolean[], boolean, string, number, string][])("%s", (_, actions, ticks, compact, label, count, button) => {
    expect(card_label(actions, c)).toBe(label);
    expect(card_count(actions, ticks)).toBe(count);
    expect(card_button(actions, count, false, compact)).toBe(button);
    expect(card_button(actions, count, true, compact)).toBe("Fazendo…");
  });

  it.each([
    ["110", 11000],
    ["1.500,5", 150050],
    ["12,345", 1235],
    ["abc", 0],
    ["", 0],
  ])("typed money %j", (typed, cents) => {
    expect(cents_typed(typed)).toBe(cents);
  });

  it("money field and done messages", () => {
    expect(cents_field(150050)).toBe("1500,50");
    expect(done_message(["Tarefa: X"])).toBe("Feito: Tarefa: X.");
    expect(done_message(["a", "b"])).toBe("Feito: 2 ações.");
  });
});
