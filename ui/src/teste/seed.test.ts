import { describe, expect, it } from "vitest";
import { preset_setup, test_seed } from "./seed";

interface Recorded {
  name: string;
  args: Record<string, unknown>;
}

/**
 * A scripted back end: new ids count up from 1; boards have the preset's columns (ids 10·project +
 * position) and the tasks saved so far; `doc_list` gives the contract's first installment a
 * transaction; `fail` names a command that answers an error.
 */
function scripted(opts: { fail?: string; orgFails?: boolean } = {}) {
  const calls: Recorded[] = [];
  let next = 1;
  const projects = new Map<number, { done: boolean[] }>();
  const tasks = new Map<number, Record<string, unknown>>();
  const companies: Array<{ id: number; name: string }> = [];
  const contacts: Array<{ id: number; companyId: number }> = [];
  const opps: Array<{ id: number; companyId: number }> = [];
  let contract = 0;
  const call = async <T,>(name: string, args: Record<string, unknown> = {}): Promise<T> => {
    calls.push({ name, args });
    if (name === opts.fail) throw `falhou: ${name}`;
    const r = (v: unknown) => v as T;
    switch (name) {
      case "org_save":
        if (opts.orgFails) throw "já existe";
        return r("agencia-exemplo");
      case "project_save": {
        const id = next++;
        const setup = args.setup as { columns: Array<{ done: boolean }> };
        projects.set(id, { done: setup.columns.map((c) => c.done) });
        return r(id);
      }
      case "board_get": {
        const p = args.projectId as number;
        const columns = projects.get(p)!.done.map((done, i) => ({ id: p * 10 + i, done }));
        return r({ columns, tasks: [...tasks.values()].filter((t) => t.projectId === p) });
      }
      case "task_save": {
        const t = args.task as Record<string, unknown>;
        const id = (t.id as number | null) ?? next++;
        tasks.set(id, { ...t, id });
        return r(id);
      }
      case "crm_company_save": {
        const id = next++;
        companies.push({ id, name: (args.company as { name: string }).name });
        return r(id);
      }
      case "crm_contact_save": {
        const id = next++;
        contacts.push({ id, companyId: (args.contact as { companyId: number }).companyId });
        return r(id);
      }
      case "crm_opp_save": {
        const id = next++;
        opps.push({ id, companyId: (args.opp as { companyId: number }).companyId });
        return r(id);
      }
      case "crm_companies":
        return r(companies);
      case "crm_contacts":
        return r(contacts);
      case "crm_opportunities":
        return r(opps);
      case "doc_save": {
        const id = next++;
        if ((args.doc as { kind: string }).kind === "contrato") contract = id;
        return r(id);
      }
      case "doc_list":
        return r([{ id: contract, installments: [{ financeTx: 777 }, { financeTx: 778 }] }]);
      case "objective_save":
      case "kr_save":
      case "sprint_save":
      case "cycle_save":
      case "scope_save":
      case "finance_save":
        return r(next++);
      default:
        return r(null);
    }
  };
  const of = (name: string) => calls.filter((c) => c.name === name).map((c) => c.args);
  return { call, calls, of };
}

const JAN3 = new Date(2027, 0, 3, 9, 30);

describe("the test data seeder", () => {
  it("reports every step and ends with the ready line", async () => {
    const b = scripted();
    const lines: string[] = [];
    await test_seed((l) => lines.push(l), JAN3, b.call);
    expect(lines).toEqual([
      "Freelancer: Site da Padaria Sol (Kanban + Foco do dia)",
      "Agência: Campanha de Natal (Kanban + Eisenhower)",
      "Dia a dia: Casa e rotina (Foco 1-3-5)",
      "Vida pessoal (GTD)",
      "Produto: App de agendamento (Scrum + OKR, uma sprint encerrada e outra em andamento)",
      "Ciclos: Painel interno (Shape Up + priorização)",
      "PARA: um recurso e um projeto arquivado",
      "Finanças: Pessoal e Agência Exemplo",
      'Modelo salvo: "Site para cliente"',
      "CRM: funil da Agência Exemplo (oportunidades em vários estágios, follow-ups atrasados e de hoje, um ganho e um perdido)",
      "Documentos: marca da Agência Exemplo, proposta em rascunho e contrato assinado com uma parcela recebida",
      "Pronto. Abra o roteiro de teste.",
    ]);
    expect(b.calls[0]).toEqual({ name: "org_save", args: { id: null, name: "Agência Exemplo" } });
  });

  it("builds projects from the presets and tasks from the blank task", async () => {
    const b = scripted();
    await test_seed(() => {}, JAN3, b.call);
    expect(b.of("project_save").map((a) => [a.name, a.scope, (a.setup as { preset: string }).preset])).toEqual([
      ["Site da Padaria Sol", "personal", "freelancer"],
      ["Campanha de Natal", "org:agencia-exemplo", "agencia"],
      ["Casa e rotina", "personal", "dia-a-dia"],
      ["Vida pessoal", "personal", "vida"],
      ["App de agendamento", "personal", "produto"],
      ["Painel interno", "org:agencia-exemplo", "ciclos"],
      ["Referências de design", "personal", "branco"],
      ["Logo antigo da oficina", "org:agencia-exemplo", "branco"],
    ]);
    expect(preset_setup("freelancer")).toEqual({
      methods: ["kanban", "foco", "lista"],
      preset: "freelancer",
      focusRule: "mit3",
      reviewDay: 5,
      columns: [
        { id: null, name: "A fazer", color: "#8A93B4", wip: null, done: false },
        { id: null, name: "Fazendo", color: "#E0A800", wip: 3, done: false },
        { id: null, name: "Aguardando cliente", color: "#2238C4", wip: null, done: false },
        { id: null, name: "Feito", color: "#1D6B45", wip: null, done: true },
      ],
    });
    expect(preset_setup("branco").reviewDay).toBeNull();

    const saved = b.of("task_save").map((a) => a.task as Record<string, unknown>);
    const first = saved[0];
    expect(first).toEqual({
      id: null,
      projectId: 1,
      columnId: 11,
      title: "Corrigir formulário de pedidos",
      notes: "",
      priority: 4,
      due: "2027-01-03",
      estimateMin: 120,
      labels: ["urgente"],
      checklist: [],
      notePath: null,
      ord: 0,
      doneAt: null,
      createdAt: null,
      quadrant: null,
      focusDay: null,
      focusSlot: null,
      spentMin: 0,
      schedStart: null,
      schedMin: null,
      milestone: false,
      gtdList: null,
      context: null,
      energy: null,
      waitingFor: null,
      waitingSince: null,
      points: null,
      sprintId: null,
      krId: null,
      scopeId: null,
      prio: null,
    });
    // Columns: the first open, the second open, the first done.
    expect(saved.slice(0, 6).map((t) => [t.title, t.columnId])).toEqual([
      ["Corrigir formulário de pedidos", 11],
      ["Enviar orçamento revisado", 10],
      ["Publicar cardápio de Natal", 10],
      ["Reescrever página Sobre", 10],
      ["Responder fornecedor", 10],
      ["Aprovar cores com a cliente", 13],
    ]);
    // T1 again, as stored, into the focus; T4 again with its new due day.
    expect(saved[6]).toMatchObject({ id: 2, focusDay: "2027-01-03", focusSlot: 0, labels: ["urgente"] });
    expect(saved[7]).toMatchObject({ id: 5, due: "2027-01-07", checklist: [{ text: "Texto novo", done: true }, { text: "Fotos", done: false }] });
    expect(b.calls.slice(9, 20).map((c) => [c.name, c.args])).toEqual([
      ["board_get", { projectId: 1 }],
      ["task_save", { task: saved[6] }],
      ["task_schedule", { id: 3, start: "2027-01-04T10:00", minutes: 45 }],
      ["task_schedule", { id: 5, start: "2027-01-05T14:30", minutes: 60 }],
      ["project_methods", { id: 1, setup: { methods: ["kanban", "foco", "lista", "cronograma"], preset: "freelancer", focusRule: "mit3", reviewDay: 5 } }],
      ["gantt_start", { task: 5, day: "2027-01-03" }],
      ["board_get", { projectId: 1 }],
      ["task_save", { task: saved[7] }],
      ["gantt_start", { task: 4, day: "2027-01-06" }],
      ["gantt_dep_add", { task: 4, on: 5 }],
      ["gantt_dep_add", { task: 3, on: 5 }],
    ]);
    const gtd = saved.find((t) => t.title === "Orçamento da reforma");
    expect(gtd).toMatchObject({ gtdList: "waiting", waitingFor: "Carlos", waitingSince: "2026-12-26", columnId: expect.any(Number) });
    const prio = saved.filter((t) => t.prio !== null).map((t) => JSON.parse(t.prio as string));
    expect(prio[3]).toEqual({ rice: { r: 40, i: 2, c: 50, e: 6 }, moscow: "wont" });
    expect(prio[0]).toEqual({ rice: { r: 40, i: 2, c: 80, e: 1 }, ice: { i: 7, c: 8, e: 8 }, moscow: "should" });
  });

  it("closes the first sprint before opening the second", async () => {
    const b = scripted();
    await test_seed(() => {}, JAN3, b.call);
    const names = b.calls.map((c) => c.name);
    const sprints = b.of("sprint_save").map((a) => a.sprint as Record<string, unknown>);
    expect(sprints.map((s) => [s.name, s.startDay, s.endDay, s.retro, s.report, s.outcome])).toEqual([
      ["Sprint 1", "2026-12-20", "2027-01-02", "", "", null],
      ["Sprint 2", "2026-12-31", "2027-01-13", "", "", null],
    ]);
    const close = names.indexOf("sprint_close");
    expect(close).toBeGreaterThan(names.indexOf("sprint_save"));
    expect(close).toBeLessThan(names.lastIndexOf("sprint_save"));
    expect(JSON.parse(b.of("sprint_close")[0].retro as string)).toEqual({
      bom: "Dividir as telas em tarefas pequenas.",
      melhorar: "Revisão ficou parada dois dias.",
      acao: "Limite de 2 em Revisão.",
    });
    expect(b.of("scope_move").map((a) => [a.hill, a.day])).toEqual([
      [85, "2027-01-02"],
      [40, "2026-12-27"],
      [15, "2027-01-01"],
      [100, "2026-12-31"],
    ]);
  });

  it("sends money in whole cents", async () => {
    const b = scripted();
    await test_seed(() => {}, JAN3, b.call);
    const txs = b.of("finance_save").map((a) => a.tx as Record<string, unknown>);
    expect(txs.map((t) => [t.scope, t.kind, t.description, t.amount, t.due, t.paidAt])).toEqual([
      ["personal", "in", "Salário", 530000, "2026-12-29", "2026-12-29"],
      ["personal", "out", "Aluguel", 150000, "2026-12-28", "2026-12-28"],
      ["personal", "out", "Internet", 13000, "2027-01-06", null],
      ["personal", "out", "Fatura do cartão", 184000, "2027-01-01", null],
      ["personal", "in", "Site da Padaria Sol", 320000, "2027-01-11", null],
      ["org:agencia-exemplo", "in", "Campanha de Natal", 450000, "2027-01-02", null],
      ["org:agencia-exemplo", "out", "Contador", 45000, "2027-01-08", null],
    ]);
    expect(txs[0]).toEqual({ id: null, scope: "personal", kind: "in", description: "Salário", category: "Salário", account: "Nubank", amount: 530000, due: "2026-12-29", paidAt: "2026-12-29", notes: "" });
  });

  it("fills the funnel with a won and a lost deal", async () => {
    const b = scripted();
    await test_seed(() => {}, JAN3, b.call);
    const companies = b.of("crm_company_save").map((a) => a.company as Record<string, unknown>);
    expect(companies.map((c) => [c.name, c.icpScore, c.legalBasis, c.city])).toEqual([
      ["Ótica Visão Clara", 87, "Legítimo interesse (prospecção)", "São Paulo"],
      ["Pet Shop Amigo Fiel", null, "", "São Paulo"],
      ["Escola Pequeno Saber", 90, "Legítimo interesse (prospecção)", "São Paulo"],
      ["Imobiliária Casa Nova", null, "", "São Paulo"],
      ["Clínica Vida Plena", null, "", "São Paulo"],
      ["Barbearia do Dom", null, "", "São Paulo"],
      ["Oficina Rápida 24h", 88, "Legítimo interesse (prospecção)", "São Paulo"],
      ["Contabilidade Prisma", null, "", "São Paulo"],
      ["Padaria Sol", null, "Cliente (execução de contrato)", "São Paulo"],
      ["Academia Forma Livre", null, "", "Osasco"],
    ]);
    expect(b.of("crm_contact_save").map((a) => (a.contact as { name: string }).name)).toEqual([
      ...Array(5).fill("Responsável"),
      "Domingos",
      "Responsável",
      "Responsável",
    ]);
    const opps = b.of("crm_opp_save");
    expect(opps.map((a) => { const o = a.opp as Record<string, unknown>; return [o.title, o.stage, o.chance, o.value, o.monthly, a.today, o.stageAt, o.followUpAt]; })).toEqual([
      ["Site institucional", "identificado", 5, 350000, false, "2026-12-14", "2026-12-14", null],
      ["Loja virtual", "qualificado", 10, 620000, false, "2026-12-24", "2026-12-24", "2027-01-04T10:00"],
      ["Site + matrículas", "contato", 15, 550000, false, "2026-12-24", "2026-12-24", "2027-01-01"],
      ["Landing de lançamento", "conversa", 25, 400000, false, "2026-12-24", "2026-12-24", "2027-01-03T16:30"],
      ["Site + agenda online", "reuniao", 35, 780000, false, "2026-12-24", "2026-12-24", "2027-01-06T09:00"],
      ["Site com agendamento", "diagnostico", 45, 480000, false, "2026-12-24", "2026-12-24", "2027-01-03T15:00"],
      ["Google Meu Negócio + site", "proposta", 60, 290000, false, "2026-12-24", "2026-12-24", "2026-12-29"],
      ["Manutenção mensal", "negociacao", 75, 140000, true, "2026-12-24", "2026-12-24", "2027-01-04"],
      ["Cardápio digital", "proposta", 60, 120000, false, "2026-12-14", "2026-12-14", null],
      ["Tráfego pago", "proposta", 60, 240000, true, "2026-12-19", "2026-12-19", null],
    ]);
    expect(b.of("crm_interaction_add").map((a) => { const i = a.interaction as Record<string, unknown>; return [i.kind, i.at]; })).toEqual([
      ["reuniao", "2026-12-30T10:00"],
      ["whatsapp", "2026-12-26T18:20"],
    ]);
    expect(b.of("crm_opp_win")).toEqual([{ id: expect.any(Number), today: "2026-12-31", income: null }]);
    expect(b.of("crm_opp_lose")).toEqual([{ id: expect.any(Number), today: "2026-12-28", reason: "Preço" }]);
  });

  it("dates the contract across the year and pays its first installment", async () => {
    const b = scripted();
    await test_seed(() => {}, JAN3, b.call);
    const [proposal, contract] = b.of("doc_save").map((a) => a.doc as Record<string, unknown>);
    expect(proposal).toMatchObject({ kind: "proposta", status: "rascunho", clientName: "Barbearia do Dom", issuedAt: "2027-01-03", validDays: 15 });
    expect((proposal.items as Array<{ value: number; qty: number }>).reduce((s, i) => s + i.value * i.qty, 0)).toBe(480000);
    expect(proposal.installments).toEqual([
      { id: null, n: 1, description: "Entrada", due: "2027-01-12", amount: 160000 },
      { id: null, n: 2, description: "", due: "2027-02-11", amount: 160000 },
      { id: null, n: 3, description: "Na entrega", due: "2027-03-13", amount: 160000 },
    ]);
    expect(proposal.contactId).not.toBeNull();
    expect(contract).toMatchObject({ kind: "contrato", validDays: 0, issuedAt: "2026-11-29", clientName: "Contabilidade Prisma" });
    expect((contract.installments as Array<{ due: string }>).map((i) => i.due)).toEqual(["2026-12-04", "2027-01-03", "2027-02-02"]);
    expect(b.of("doc_status").map((a) => [a.status, a.today])).toEqual([
      ["enviada", "2026-11-30"],
      ["assinado", "2026-12-02"],
    ]);
    expect(b.of("finance_paid")).toEqual([{ id: 777, day: "2026-12-05" }]);
    expect(b.of("doc_brand_save")[0]).toMatchObject({ scope: "org:agencia-exemplo", data: { name: "Agência Exemplo", color: "#2238C4" } });
  });

  it("absorbs only the first org_save failure", async () => {
    const b = scripted({ orgFails: true });
    await test_seed(() => {}, JAN3, b.call);
    expect(b.of("project_save")[1].scope).toBe("org:agencia-exemplo");
  });

  it("stops at the first error and keeps what came before", async () => {
    const b = scripted({ fail: "finance_save" });
    const lines: string[] = [];
    await expect(test_seed((l) => lines.push(l), JAN3, b.call)).rejects.toBe("falhou: finance_save");
    expect(lines.at(-1)).toBe("Finanças: Pessoal e Agência Exemplo");
    expect(b.calls.at(-1)?.name).toBe("finance_save");
    expect(b.of("finance_save")).toHaveLength(1);
  });

  it("waits for each call before the next", async () => {
    let open = 0;
    let most = 0;
    const b = scripted();
    const slow = async <T,>(name: string, args?: Record<string, unknown>) => {
      open++;
      most = Math.max(most, open);
      await new Promise((r) => setTimeout(r, 0));
      try {
        return await b.call<T>(name, args);
      } finally {
        open--;
      }
    };
    await test_seed(() => {}, JAN3, slow);
    expect(most).toBe(1);
  });
});
