import { describe, expect, it } from "vitest";
import { type CaptureInput, type CaptureProject, capture_project_pick, capture_save } from "./capture_logic";

const P = (id: number, name: string, change: Partial<CaptureProject> = {}): CaptureProject => ({ id, name, archived: false, methods: [], ...change });
const PROJECTS = [P(1, "Site"), P(2, "Vida pessoal", { methods: ["kanban", "gtd"] }), P(3, "Velho", { archived: true, methods: ["gtd"] })];
const COMPANIES = [
  { id: 7, name: "Barbearia do Dom", scope: "org:4" },
  { id: 8, name: "Ótica Sem Negócio", scope: "personal" },
];
const TODAY = "2026-03-10";

describe("capture_project_pick", () => {
  it.each([
    ["the chosen open project", PROJECTS, 1, 1],
    ["an archived choice gives way to the first GTD project", PROJECTS, 3, 2],
    ["an unknown choice too", PROJECTS, 99, 2],
    ["no GTD project: the first open one", [P(5, "A"), P(6, "B")], null, 5],
    ["only archived projects: none", [P(3, "Velho", { archived: true })], null, null],
    ["no projects: none", [], 1, null],
  ])("%s", (_name, projects, chosen, want) => {
    expect(capture_project_pick(projects as CaptureProject[], chosen as number | null)?.id ?? null).toBe(want);
  });
});

describe("capture_save", () => {
  const BOARD = {
    columns: [
      { id: 30, name: "Feito", done: true },
      { id: 31, name: "A fazer", done: false },
    ],
  };
  const DEALS = [
    { id: 50, companyId: 7, stage: "ganho", followUpAt: null, followUp: "" },
    { id: 51, companyId: 7, stage: "proposta", followUpAt: "2026-03-01", followUp: "velho", title: "Site" },
    { id: 52, companyId: 8, stage: "perdido", followUpAt: null, followUp: "" },
  ];
  const input = (change: Partial<CaptureInput>): CaptureInput => ({ kind: "inbox", projectId: 2, companyId: null, date: "", time: "", title: "revisar contrato", tags: [], ...change });

  function run(req: CaptureInput, answers: Record<string, unknown> = {}) {
    const calls: [string, Record<string, unknown>][] = [];
    const call = async (name: string, args: Record<string, unknown> = {}) => {
      calls.push([name, args]);
      if (name in answers) {
        const a = answers[name];
        if (a instanceof Error) throw a;
        return a;
      }
      if (name === "board_get") return BOARD;
      if (name === "crm_opportunities") return DEALS;
      if (name === "task_save") return 900;
      return null;
    };
    return { calls, answer: capture_save(req, PROJECTS, COMPANIES, TODAY, call) };
  }

  it.each([
    ["an inbox item in the first open column", input({}), "Na caixa de entrada de Vida pessoal."],
    ["a task with a due date", input({ kind: "tarefa", projectId: 1, date: "2026-03-11", title: "  ligar  " }), "Tarefa em Site, prazo 11/03/2026."],
    ["a task without a date", input({ kind: "tarefa", projectId: 1 }), "Tarefa em Site."],
    [
      "a follow-up on the open deal",
      input({ kind: "followup", companyId: 7, date: "2026-03-13", time: "15:00", title: "mandar proposta" }),
      "Follow-up de Barbearia do Dom para 13/03/2026, 15:00.",
    ],
    ["a follow-up without a date", input({ kind: "followup", companyId: 7 }), "Follow-up de Barbearia do Dom."],
    [
      "a client without an open deal gets a history note",
      input({ kind: "followup", companyId: 8, date: "2026-03-13", title: "ligar" }),
      "Ótica Sem Negócio não tem negócio aberto: guardei como anotação no histórico, para 13/03/2026.",
    ],
    ["a note without a date", input({ kind: "followup", companyId: 8 }), "Ótica Sem Negócio não tem negócio aberto: guardei como anotação no histórico."],
  ])("%s", async (_name, req, want) => {
    await expect(run(req).answer).resolves.toBe(want);
  });

  it.each([
    ["a blank line", input({ title: "  \n " }), "Escreva o que você quer guardar."],
    ["a follow-up without a client", input({ kind: "followup", companyId: null }), "Escolha o cliente do CRM."],
    ["a client not in the list", input({ kind: "followup", companyId: 99 }), "Escolha o cliente do CRM."],
    ["a task without a project", input({ kind: "tarefa", projectId: null }), "Escolha o projeto."],
    ["an inbox item for a project not loaded", input({ projectId: 42 }), "Escolha o projeto."],
  ])("refuses %s and calls nothing", async (_name, req, want) => {
    const r = run(req);
    await expect(r.answer).rejects.toThrow(want);
    expect(r.calls).toEqual([]);
  });

  it("writes the inbox task with its tags and no block", async () => {
    const r = run(input({ tags: ["vendas"] }));
    await r.answer;
    expect(r.calls.map((c) => c[0])).toEqual(["board_get", "task_save"]);
    const task = r.calls[1][1].task as Record<string, unknown>;
    expect(task).toMatchObject({ id: null, projectId: 2, columnId: 31, title: "revisar contrato", labels: ["vendas"], gtdList: "inbox", due: null, schedStart: null });
  });

  it("gives a dated and timed task its 30-minute block through the schedule command", async () => {
    const r = run(input({ kind: "tarefa", date: "2026-03-11", time: "09:00", title: "ligar para o contador" }));
    await r.answer;
    const task = r.calls[1][1].task as Record<string, unknown>;
    expect(task).toMatchObject({ due: "2026-03-11", schedStart: "2026-03-11T09:00", schedMin: 30, gtdList: null });
    expect(r.calls[2]).toEqual(["task_schedule", { id: 900, start: "2026-03-11T09:00", minutes: 30 }]);
  });

  it("takes the first column when every column is done, and none on a board without columns", async () => {
    const done = run(input({}), { board_get: { columns: [{ id: 40, name: "Feito", done: true }] } });
    await done.answer;
    expect((done.calls[1][1].task as Record<string, unknown>).columnId).toBe(40);
    const bare = run(input({}), { board_get: { columns: [] } });
    await bare.answer;
    expect((bare.calls[1][1].task as Record<string, unknown>).columnId).toBeNull();
  });

  it("moves the open deal's follow-up and keeps its moment when no date is given", async () => {
    const dated = run(input({ kind: "followup", companyId: 7, date: "2026-03-13", title: "mandar" }));
    await dated.answer;
    expect(dated.calls[0]).toEqual(["crm_opportunities", { scope: "org:4" }]);
    expect(dated.calls[1][0]).toBe("crm_opp_save");
    expect(dated.calls[1][1]).toMatchObject({ opp: { id: 51, followUpAt: "2026-03-13", followUp: "mandar", title: "Site" }, today: TODAY });
    const kept = run(input({ kind: "followup", companyId: 7, title: "mandar" }));
    await kept.answer;
    expect(kept.calls[1][1]).toMatchObject({ opp: { id: 51, followUpAt: "2026-03-01", followUp: "mandar" } });
  });

  it("writes the history note with its moment", async () => {
    const r = run(input({ kind: "followup", companyId: 8, date: "2026-03-13", time: "10:30", title: "ligar" }));
    await r.answer;
    expect(r.calls[1]).toEqual([
      "crm_interaction_add",
      { interaction: { id: null, companyId: 8, opportunityId: null, kind: "nota", text: "Para 13/03/2026, 10:30: ligar", at: TODAY } },
    ]);
  });

  it("fails with the command's own message", async () => {
    await expect(run(input({}), { task_save: new Error("o Quorvelle está travado") }).answer).rejects.toThrow("o Quorvelle está travado");
  });
});
