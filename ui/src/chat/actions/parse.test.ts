import { describe, expect, it } from "vitest";
import type { Board, Project, Task } from "../../projetos/task";
import { task_blank } from "../../projetos/task";
import { type ChatCompany, type ChatContext, amount_of, chat_actions_parse, chat_context_load, client_missing, followup_for, order_parts } from "./parse";

// Thursday 15 January 2026.
const TODAY = "2026-01-15";

const project = (id: number, name: string, methods: string[] = [], archived = false): Project => ({
  id,
  scope: id === 3 ? "org:7" : "personal",
  name,
  description: "",
  archived,
  open: 0,
  done: 0,
  methods,
  preset: null,
  focusRule: "",
  reviewDay: null,
  reviewAt: null,
  paraKind: "project",
  brainPath: null,
});

const task = (id: number, title: string, change: Partial<Task> = {}): Task => ({ ...task_blank(1, 10, title), id, ord: id, ...change });

const BOARD: Board = {
  columns: [
    { id: 10, name: "A fazer", color: null, wip: null, done: false },
    { id: 11, name: "Feito", color: null, wip: null, done: true },
  ],
  tasks: [
    task(100, "Logo", { priority: 4 }),
    task(101, "Banner", { priority: 4 }),
    task(102, "Rodapé", { priority: 3 }),
    task(103, "Velho", { priority: 4, columnId: 11 }),
    task(104, "Já em sprint", { priority: 4, sprintId: 5 }),
    task(105, "Terminada", { priority: 4, doneAt: "2026-01-02" }),
  ],
};

const PROJECTS = [project(1, "Site", ["scrum"]), project(2, "Casa", ["gtd"]), project(3, "Cliente Alfa")];

function ctx(change: { companies?: ChatCompany[]; today?: string; boards?: Record<number, Board>; sprints?: unknown; projects?: Project[] } = {}): ChatContext & { calls: string[] } {
  const calls: string[] = [];
  const boards = change.boards ?? { 1: BOARD, 2: { columns: BOARD.columns, tasks: [] }, 3: { columns: [], tasks: [] } };
  return {
    projects: change.projects ?? PROJECTS,
    companies: change.companies ?? [],
    today: change.today ?? TODAY,
    boards: new Map(),
    calls,
    call: async (name, args) => {
      calls.push(name);
      if (name === "board_get") return boards[(args as { projectId: number }).projectId];
      if (name === "sprints_list") {
        if (change.sprints instanceof Error) throw change.sprints;
        return change.sprints ?? [{}, {}];
      }
      throw new Error(`unexpected ${name}`);
    },
  };
}

const padaria = { id: 7, name: "Padaria Sol", scope: "org:7" };
const figma = { id: 8, name: "Figma", scope: "personal" };

describe("amount", () => {
  it.each([
    ["despesa 110 Figma", 11000],
    ["recebi 1.500,50 ontem", 150050],
    ["R$ 49,9 uber", 4990],
    ["r$12", 1200],
    ["2h no projeto", null],
    ["30 min", null],
    ["dia 12/03 paguei 80", 8000],
    ["sprint de 2 semanas", null],
    ["0 reais", null],
    ["às 10h pagar 35", 3500],
  ])("%s → %s", (text, want) => {
    expect(amount_of(text)).toBe(want);
  });
});

describe("splitting", () => {
  it.each([
    ["a; b", ["a", "b"]],
    ["a\n\n b", ["a", "b"]],
    ["a e depois b", ["a", "b"]],
    ["a e também b e tambem c", ["a", "b", "c"]],
    ["a;; ;b", ["a", "b"]],
    ["depois e b", ["depois e b"]],
  ])("%j", (text, want) => {
    expect(order_parts(text)).toEqual(want);
  });
});

describe("chat_actions_parse", () => {
  it.each([
    // finance
    ["despesa 110 Figma", {}, [{ kind: "tx", tx: { kind: "out", amount: 11000, description: "Figma", category: "Software", due: TODAY, paidAt: TODAY, scope: "personal", account: "" } }]],
    ["despesa 110 figma", { companies: [{ ...figma, scope: "org:9" }] }, [{ kind: "tx", tx: { description: "Figma", scope: "org:9" } }]],
    ["recebi 1.500,50 ontem", {}, [{ kind: "tx", tx: { kind: "in", amount: 150050, due: "2026-01-14", paidAt: "2026-01-14", category: "Serviços", description: "Serviços" } }]],
    ["receita de 900 da Padaria Sol pelo pix do Nubank", { companies: [padaria] }, [{ kind: "tx", tx: { kind: "in", description: "Padaria Sol", scope: "org:7", account: "Nubank", amount: 90000 } }]],
    ["lançar despesa 80 reais almoço com cliente", {}, [{ kind: "tx", tx: { amount: 8000, category: "Alimentação", description: "Almoço, cliente" } }]],
    ["paguei 120 de internet amanhã", {}, [{ kind: "tx", tx: { due: "2026-01-16", paidAt: null, category: "Contas", description: "Internet" } }]],
    ["gasto 35 anteontem no estacionamento", {}, [{ kind: "tx", tx: { due: "2026-01-13", category: "Transporte", description: "Estacionamento" } }]],
    ["despesa 50", {}, [{ kind: "tx", tx: { description: "Despesa", category: "Outros" } }]],
    ["despesa Figma sem valor", {}, []],
    ["pagamento no cartão Inter 60 canva", {}, [{ kind: "tx", tx: { account: "Inter", category: "Software", description: "Canva" } }]],
    // hours
    ["2h no projeto Site", {}, [{ kind: "hours", projectId: 1, minutes: 120, day: TODAY, title: "Site" }]],
    ["ontem, 90 min no projeto Casa de revisão do orçamento", {}, [{ kind: "hours", projectId: 2, minutes: 90, day: "2026-01-14" }]],
    ["1,5 horas para o projeto Site, reunião", {}, [{ kind: "hours", minutes: 90, title: "Reunião" }]],
    ["registrar 3h no projeto Inexistente", { projects: [project(2, "Casa", ["gtd"])] }, []],
    // move
    ['mova a tarefa "Logo" para Feito', {}, [{ kind: "move", projectId: 1, taskId: 100, taskTitle: "Logo", columnId: 11, columnName: "Feito" }]],
    ["mover ban pra a coluna fei", {}, [{ kind: "move", taskId: 101, columnId: 11 }]],
    ["mova Xyz para Feito", {}, []],
    // opportunity
    ["nova oportunidade com Padaria Sol 5.000 site novo", { companies: [padaria] }, [{ kind: "opp", companyId: 7, scope: "org:7", companyName: "Padaria Sol", value: 500000, title: "Site novo" }]],
    ["oportunidade: Loja Azul 1200 de identidade visual", {}, [{ kind: "opp", companyId: null, companyName: "Loja Azul", value: 120000, title: "Identidade visual", scope: "personal" }]],
    ["criar uma oportunidade com Bar do Zé", {}, [{ kind: "opp", companyName: "Bar do Zé", value: 0, title: "Novo negócio" }]],
    // follow-up
    ["follow-up com Padaria Sol amanhã", { companies: [padaria] }, [{ kind: "followup", companyId: 7, title: "Falar com Padaria Sol", date: "2026-01-16", time: "" }]],
    ["retorno para Padaria Sol sexta 10h mandar orçamento", { companies: [padaria] }, [{ kind: "followup", title: "Mandar orçamento", date: "2026-01-16", time: "10:00" }]],
    ["ligar pra Padaria Sol", { companies: [padaria] }, [{ kind: "followup", title: "Ligar pra Padaria Sol", date: TODAY }]],
    ["follow-up com Padaria amanhã", {}, []],
    // task
    ["tarefa revisar contrato sexta 10h", {}, [{ kind: "task", projectId: 2, title: "Revisar contrato", date: "2026-01-16", time: "10:00", priority: 0, tags: [] }]],
    ["crie uma tarefa urgente logo novo #design no projeto Site", {}, [{ kind: "task", projectId: 1, title: "Logo novo", priority: 4, tags: ["design"], date: "" }]],
    ["lembrar de pagar aluguel importante", {}, [{ kind: "task", projectId: 2, title: "Pagar aluguel", priority: 3 }]],
    ["ligar para o banco", {}, [{ kind: "task", title: "Ligar para o banco", projectId: 2 }]],
    ["tarefa sem gtd", { projects: [project(1, "Site", ["scrum"])] }, [{ kind: "task", projectId: 1 }]],
    ["tarefa sem projeto", { projects: [] }, [{ kind: "task", projectId: null, title: "Sem projeto" }]],
    ["tarefa", {}, []],
    // several
    ["tarefa comprar café; tarefa ligar pro banco", {}, [{ kind: "task", title: "Comprar café" }, { kind: "task", title: "Ligar pro banco" }]],
    ["tarefa comprar café e depois despesa 20 café", {}, [{ kind: "task" }, { kind: "tx", tx: { category: "Alimentação" } }]],
    ["tarefa comprar café; qual meu lucro?", {}, [{ kind: "task", title: "Comprar café; qual meu lucro?" }]],
    // questions
    ["o que decidi sobre preço?", {}, []],
    ["qual foi o gasto do mês", {}, []],
  ] as const)("%s", async (text, change, want) => {
    const got = await chat_actions_parse(text, ctx(change as Parameters<typeof ctx>[0]));
    expect(got).toHaveLength(want.length);
    expect(got).toMatchObject(want as unknown as object[]);
  });

  describe("sprint", () => {
    it("urgent tasks ticked, priority 3 unticked, from next Monday to the second Friday", async () => {
      const c = ctx();
      const got = await chat_actions_parse("crie uma sprint de 2 semanas no projeto Site com as urgentes", c);
      expect(got).toEqual([
        {
          kind: "sprint",
          projectId: 1,
          name: "Sprint 3",
          start: "2026-01-19",
          end: "2026-01-30",
          review: false,
          items: [
            { id: 100, title: "Logo", checked: true },
            { id: 101, title: "Banner", checked: true },
            { id: 102, title: "Rodapé", checked: false },
          ],
        },
      ]);
    });

    it.each([
      ["on a Monday it starts today", "monte uma sprint", { today: "2026-01-19" }, { start: "2026-01-19", end: "2026-01-30" }],
      ["weeks and review", "abra uma sprint de 3 semanas com reunião", {}, { start: "2026-01-19", end: "2026-02-06", review: true }],
      ["no urgent: priority 3 and up, all ticked", "nova sprint", {}, { items: [{ id: 100 }, { id: 101 }, { id: 102 }] }],
      ["sprints_list failing: Sprint 1", "nova sprint revisão", { sprints: new Error("x") }, { name: "Sprint 1", review: true }],
      ["urgent without priority 4 falls back to 3", "crie sprint urgentes", { boards: { 1: { columns: BOARD.columns, tasks: [task(102, "Rodapé", { priority: 3 })] } } },
        { items: [{ id: 102, checked: true }] }],
    ] as const)("%s", async (_, text, change, want) => {
      const got = await chat_actions_parse(text, ctx(change as Parameters<typeof ctx>[0]));
      expect(got[0]).toMatchObject(want);
    });

    it("no scrum project and no phrase: no action", async () => {
      expect(await chat_actions_parse("crie uma sprint", ctx({ projects: [project(2, "Casa", ["gtd"])] }))).toEqual([]);
    });

    it("a sprint mentioned without a verb is no sprint order", async () => {
      expect(await chat_actions_parse("como foi a sprint", ctx())).toEqual([]);
    });
  });

  it("boards are read once per text", async () => {
    const c = ctx();
    await chat_actions_parse("mova Logo para Feito; mova Banner para A fazer", c);
    expect(c.calls.filter((n) => n === "board_get")).toEqual(["board_get"]);
  });
});

describe("chat_context_load", () => {
  it("drops archived projects, joins scopes and counts failures as empty", async () => {
    const calls: unknown[] = [];
    const got = await chat_context_load(
      async (name, args) => {
        calls.push([name, args]);
        if (name === "projects_list") return [project(1, "Site"), project(2, "Velho", [], true)];
        if ((args as { scope: string }).scope === "org:1") throw new Error("falhou");
        return [{ id: 9, name: "Loja", scope: (args as { scope: string }).scope }];
      },
      ["personal", "org:1", "org:2"],
      TODAY,
    );
    expect(got.projects.map((p) => p.name)).toEqual(["Site"]);
    expect(got.companies.map((c) => c.scope)).toEqual(["personal", "org:2"]);
    expect(got.today).toBe(TODAY);
    expect(got.boards.size).toBe(0);
  });

  it("every command failing still gives a context", async () => {
    const got = await chat_context_load(async () => Promise.reject(new Error("x")), ["personal"], TODAY);
    expect(got.projects).toEqual([]);
    expect(got.companies).toEqual([]);
  });
});

describe("a follow-up whose client is not in the CRM", () => {
  const serra = { id: 21, name: "Café Serra Azul Comércio de Alimentos Ltda", scope: "personal" };
  const serraBar = { id: 22, name: "Bar Serra Verde", scope: "org:7" };
  const azul = { id: 23, name: "Loja Azul", scope: "personal" };
  const companies = [padaria, serra, serraBar, azul, { id: 24, name: "Cafeteria Central", scope: "personal" }];

  it.each([
    ["the usual short name offers the full one first", "follow-up Café Serra Azul amanhã 9h", "Café Serra Azul", [21, 22, 23]],
    ["a typo in one word still comes close", "retorno com Padaria Sal", "Padaria Sal", [7]],
    ["a word's start matches a longer word", "follow-up cafe amanhã", "cafe", [21, 24]],
    ["no word in common: not found, nothing close", "follow-up Joana amanhã 9h", "Joana", []],
  ] as const)("%s", (_n, text, typed, ids) => {
    const got = client_missing(text, ctx({ companies }));
    expect(got?.typed).toBe(typed);
    expect(got?.close.map((c) => c.id)).toEqual(ids);
  });

  it.each([
    ["a known client is an order, not a missing one", "follow-up com Padaria Sol amanhã"],
    ["not a follow-up", "tarefa ligar Joana"],
    ["a follow-up naming nobody", "follow-up amanhã 9h"],
  ])("%s", (_n, text) => {
    expect(client_missing(text, ctx({ companies }))).toBeNull();
  });

  it("choosing a close name proposes the follow-up with that client, day and time kept", () => {
    const c = ctx({ companies });
    const missing = client_missing("follow-up Café Serra Azul amanhã 9h mandar proposta", c);
    expect(missing).not.toBeNull();
    expect(followup_for(missing!, serra)).toEqual({ kind: "followup", companyId: 21, title: "Mandar proposta", date: "2026-01-16", time: "09:00" });
    expect(followup_for(client_missing("follow-up cafe serra", c)!, serra)).toMatchObject({ title: `Falar com ${serra.name}`, date: TODAY, time: "" });
  });
});
