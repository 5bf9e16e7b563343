// The test data seeder: a consistent set of example records for every check of the test script,
// created through the ordinary commands, one call at a time, each awaited before the next. The
// first error ends the run; what was created before it stays.
import { command_call } from "../bridge/command";
import { STAGE_CHANCES, type StageKey } from "../crm/stages";
import { day_add, day_today } from "../kit/days";
import { type Task, task_blank } from "../projetos/task";

export type SeedCall = <T = unknown>(name: string, args?: Record<string, unknown>) => Promise<T>;

interface PresetColumn {
  name: string;
  color: string;
  wip: number | null;
  done: boolean;
}

interface Preset {
  methods: string[];
  focusRule: string;
  reviewDay: number | null;
  columns: PresetColumn[];
}

const col = (name: string, color: string, wip: number | null = null, done = false): PresetColumn => ({ name, color, wip, done });
const TODO = col("A fazer", "#8A93B4");
const DONE = col("Feito", "#1D6B45", null, true);

/** The project presets the seeder uses, by id. Review days count from 0 for Sunday. */
export const SEED_PRESETS: Record<string, Preset> = {
  freelancer: {
    methods: ["kanban", "foco", "lista"],
    focusRule: "mit3",
    reviewDay: 5,
    columns: [TODO, col("Fazendo", "#E0A800", 3), col("Aguardando cliente", "#2238C4"), DONE],
  },
  agencia: {
    methods: ["kanban", "eisenhower", "lista"],
    focusRule: "mit3",
    reviewDay: 1,
    columns: [col("Entrada", "#8A93B4"), col("Produção", "#E0A800", 4), col("Revisão", "#C2410C", 2), col("Entregue", "#1D6B45", null, true)],
  },
  "dia-a-dia": { methods: ["kanban", "foco"], focusRule: "135", reviewDay: 0, columns: [TODO, col("Fazendo", "#E0A800", 2), DONE] },
  produto: {
    methods: ["kanban", "scrum", "okr", "lista"],
    focusRule: "mit3",
    reviewDay: 1,
    columns: [TODO, col("Fazendo", "#E0A800", 3), col("Revisão", "#2238C4", 2), DONE],
  },
  vida: { methods: ["kanban", "gtd", "foco"], focusRule: "mit3", reviewDay: 5, columns: [TODO, col("Fazendo", "#E0A800", 2), DONE] },
  ciclos: { methods: ["kanban", "shapeup", "priorizacao"], focusRule: "mit3", reviewDay: 5, columns: [TODO, col("Fazendo", "#E0A800", 3), DONE] },
  branco: { methods: ["kanban", "lista"], focusRule: "mit3", reviewDay: null, columns: [TODO, col("Fazendo", "#E0A800", 3), DONE] },
};

/** The setup `project_save` takes for a preset. */
export function preset_setup(id: string) {
  const p = SEED_PRESETS[id];
  return {
    methods: [...p.methods],
    preset: id,
    focusRule: p.focusRule,
    reviewDay: p.reviewDay,
    columns: p.columns.map((c) => ({ id: null, name: c.name, color: c.color, wip: c.wip, done: c.done })),
  };
}

interface BoardColumn {
  id: number;
  done: boolean;
}
interface Board {
  columns: BoardColumn[];
  tasks: Task[];
}

/** One task line of the seeder: the fields that differ from the blank task, and where it goes. */
export type TaskLine = Partial<Task> & { title: string; done?: boolean; second?: boolean };

/** The money values are written in reais for reading; every amount is sent in whole cents. */
const cents = (reais: number) => Math.round(reais * 100);

/**
 * Fills the test database. `progress` gets each step's line as it starts; `now` fixes "today"
 * (tests pass a date), `call` the command road (tests pass a scripted one).
 */
export async function test_seed(progress: (line: string) => void, now: Date = new Date(), call: SeedCall = command_call): Promise<void> {
  const today = day_today(now);
  const day = (n: number) => day_add(today, n);
  const at = (n: number, hhmm: string) => `${day(n)}T${hhmm}`;

  const seed_project = async (name: string, scope: string, preset: string) => {
    const id = await call<number>("project_save", { id: null, scope, name, description: "", setup: preset_setup(preset) });
    const board = await call<Board>("board_get", { projectId: id });
    return { id, board };
  };
  const seed_tasks = async (projectId: number, board: Board, lines: TaskLine[]) => {
    const open = board.columns.filter((c) => !c.done);
    const first = open[0]?.id ?? null;
    const second = open[1]?.id ?? first;
    const finished = board.columns.find((c) => c.done)?.id ?? null;
    const ids: number[] = [];
    for (const line of lines) {
      const { done, second: wantsSecond, ...fields } = line;
      const column = done ? finished : wantsSecond ? second : first;
      const task: Task = { ...task_blank(projectId, column, line.title), ...fields };
      ids.push(await call<number>("task_save", { task }));
    }
    return ids;
  };
  const stored_task = async (projectId: number, id: number) => {
    const board = await call<Board>("board_get", { projectId });
    const t = board.tasks.find((x) => x.id === id);
    if (!t) throw new Error(`tarefa ${id} não encontrada no quadro`);
    return t;
  };

  // Step 0: the agency. Only this failure is absorbed.
  let A = "org:agencia-exemplo";
  try {
    const org = await call<string>("org_save", { id: null, name: "Agência Exemplo" });
    A = `org:${org}`;
  } catch {
    // the scope above stands in
  }

  progress("Freelancer: Site da Padaria Sol (Kanban + Foco do dia)");
  {
    const p = await seed_project("Site da Padaria Sol", "personal", "freelancer");
    const [t1, t2, t3, t4] = await seed_tasks(p.id, p.board, [
      { title: "Corrigir formulário de pedidos", priority: 4, due: day(0), estimateMin: 120, labels: ["urgente"], second: true },
      { title: "Enviar orçamento revisado", priority: 3, due: day(1), estimateMin: 45 },
      { title: "Publicar cardápio de Natal", priority: 2, due: day(3), estimateMin: 90, milestone: true },
      {
        title: "Reescrever página Sobre",
        priority: 1,
        estimateMin: 60,
        checklist: [
          { text: "Texto novo", done: true },
          { text: "Fotos", done: false },
        ],
      },
      { title: "Responder fornecedor", priority: 2, due: day(-2) },
      { title: "Aprovar cores com a cliente", done: true },
    ]);
    const first = await stored_task(p.id, t1);
    await call("task_save", { task: { ...first, focusDay: day(0), focusSlot: 0 } });
    await call("task_schedule", { id: t2, start: at(1, "10:00"), minutes: 45 });
    await call("task_schedule", { id: t4, start: at(2, "14:30"), minutes: 60 });
    await call("project_methods", {
      id: p.id,
      setup: { methods: [...SEED_PRESETS.freelancer.methods, "cronograma"], preset: "freelancer", focusRule: "mit3", reviewDay: 5 },
    });
    await call("gantt_start", { task: t4, day: day(0) });
    const fourth = await stored_task(p.id, t4);
    await call("task_save", { task: { ...fourth, due: day(4) } });
    await call("gantt_start", { task: t3, day: day(3) });
    await call("gantt_dep_add", { task: t3, on: t4 });
    await call("gantt_dep_add", { task: t2, on: t4 });
  }

  progress("Agência: Campanha de Natal (Kanban + Eisenhower)");
  {
    const p = await seed_project("Campanha de Natal", A, "agencia");
    await seed_tasks(p.id, p.board, [
      { title: "Roteiro do vídeo", quadrant: 1, due: day(1), priority: 3 },
      { title: "Calendário de posts", quadrant: 2, due: day(6) },
      { title: "Responder e-mails de fornecedor", quadrant: 3 },
      { title: "Trocar a fonte do rodapé", quadrant: 4 },
      { title: "Briefing com o cliente" },
    ]);
  }

  progress("Dia a dia: Casa e rotina (Foco 1-3-5)");
  {
    const p = await seed_project("Casa e rotina", "personal", "dia-a-dia");
    await seed_tasks(p.id, p.board, [
      { title: "Organizar a garagem", estimateMin: 180 },
      { title: "Marcar dentista", estimateMin: 10 },
      { title: "Pagar IPVA", estimateMin: 10, due: day(4) },
      { title: "Comprar presente da Ana", estimateMin: 30 },
      { title: "Trocar filtro do ar", estimateMin: 20 },
    ]);
  }

  progress("Vida pessoal (GTD)");
  {
    const p = await seed_project("Vida pessoal", "personal", "vida");
    await seed_tasks(p.id, p.board, [
      { title: "Ver com o contador a nota de outubro", gtdList: "inbox" },
      { title: "Ideia: curso de fotografia", gtdList: "inbox" },
      { title: "Presente de aniversário da mãe", gtdList: "inbox" },
      { title: "Ligar para o eletricista", gtdList: "next", context: "telefone", estimateMin: 5, energy: 1 },
      { title: "Pagar a conta de luz no app", gtdList: "next", context: "computador", estimateMin: 5, energy: 1 },
      { title: "Planejar as férias", gtdList: "next", context: "computador", estimateMin: 60, energy: 3 },
      { title: "Orçamento da reforma", gtdList: "waiting", waitingFor: "Carlos", waitingSince: day(-8) },
      { title: "Aprender espanhol", gtdList: "someday" },
      { title: "Viagem ao Chile", gtdList: "someday" },
    ]);
    await call("project_para", { id: p.id, kind: "area", brainPath: "pessoal" });
  }

  progress("Produto: App de agendamento (Scrum + OKR, uma sprint encerrada e outra em andamento)");
  {
    const p = await seed_project("App de agendamento", "personal", "produto");
    const O = await call<number>("objective_save", { projectId: p.id, id: null, title: "Agendar ficar tão fácil que ninguém liga mais" });
    const K1 = await call<number>("kr_save", {
      kr: { id: null, objectiveId: O, title: "Horários marcados pelo próprio cliente por semana", startValue: 0, target: 200, current: 120, unit: "horários", confidence: 3 },
    });
    const K2 = await call<number>("kr_save", {
      kr: { id: null, objectiveId: O, title: "Faltas caem de 18% para 8%", startValue: 18, target: 8, current: 13, unit: "%", confidence: 2 },
    });
    const sprint = (name: string, goal: string, startDay: string, endDay: string) => ({
      sprint: { id: null, projectId: p.id, name, goal, startDay, endDay, closedAt: null, retro: "", report: "", outcome: null },
    });
    const S1 = await call<number>("sprint_save", sprint("Sprint 1", "Cliente cria conta e escolhe o serviço", day(-14), day(-1)));
    await seed_tasks(p.id, p.board, [
      { title: "Cadastro do cliente", points: 8, sprintId: S1, krId: K1, done: true },
      { title: "Escolher serviço", points: 5, sprintId: S1, krId: K1, done: true },
      { title: "Login por código", points: 5, sprintId: S1 },
    ]);
    await call("sprint_close", {
      id: S1,
      day: day(-1),
      retro: JSON.stringify({ bom: "Dividir as telas em tarefas pequenas.", melhorar: "Revisão ficou parada dois dias.", acao: "Limite de 2 em Revisão." }),
      outcome: "partial",
    });
    const S2 = await call<number>("sprint_save", sprint("Sprint 2", "Cliente marca horário sozinho", day(-3), day(10)));
    await seed_tasks(p.id, p.board, [
      { title: "Agenda do profissional", points: 5, sprintId: S2, krId: K1, done: true },
      { title: "Lembrete por WhatsApp", points: 5, sprintId: S2, krId: K2, second: true },
      { title: "Tela de cancelamento", points: 3, sprintId: S2 },
      { title: "Pagamento antecipado por Pix", points: 8 },
      { title: "Relatório de faltas", points: 5, krId: K2 },
      { title: "Modo escuro", points: 3 },
    ]);
  }

  progress("Ciclos: Painel interno (Shape Up + priorização)");
  {
    const p = await seed_project("Painel interno", A, "ciclos");
    const C = await call<number>("cycle_save", {
      cycle: { id: null, projectId: p.id, name: "Ciclo 1", bet: "Painel de vendas da equipe", appetiteWeeks: 6, startDay: day(-12), closedAt: null },
    });
    const scopes: Array<[string, number, number]> = [
      ["Importar planilhas", 85, -1],
      ["Gráfico por vendedor", 40, -7],
      ["Filtros por período", 15, -2],
      ["Exportar PDF", 100, -3],
    ];
    for (const [title, hill, offset] of scopes) {
      const id = await call<number>("scope_save", { scope: { id: null, cycleId: C, title, hill: 0, hillAt: null } });
      await call("scope_move", { id, hill, day: day(offset) });
    }
    const prio = (rice: number[], ice: number[] | null, moscow: string) =>
      JSON.stringify({
        rice: { r: rice[0], i: rice[1], c: rice[2], e: rice[3] },
        ...(ice ? { ice: { i: ice[0], c: ice[1], e: ice[2] } } : {}),
        moscow,
      });
    await seed_tasks(p.id, p.board, [
      { title: "Alerta de meta batida", prio: prio([40, 2, 80, 1], [7, 8, 8], "should") },
      { title: "Ranking semanal", prio: prio([40, 3, 80, 2], [9, 7, 6], "must") },
      { title: "Modo TV para a parede", prio: prio([10, 1, 50, 1], [4, 5, 8], "could") },
      { title: "Integração com CRM externo", prio: prio([40, 2, 50, 6], null, "wont") },
    ]);
  }

  progress("PARA: um recurso e um projeto arquivado");
  {
    const r = await seed_project("Referências de design", "personal", "branco");
    await call("project_para", { id: r.id, kind: "resource", brainPath: "conhecimento/design" });
    const old = await seed_project("Logo antigo da oficina", A, "branco");
    await call("project_archive", { id: old.id, archived: true });
  }

  progress("Finanças: Pessoal e Agência Exemplo");
  {
    const rows: Array<[string, string, string, string, string, number, string, string | null]> = [
      ["personal", "in", "Salário", "Salário", "Nubank", 5300, day(-5), day(-5)],
      ["personal", "out", "Aluguel", "Moradia", "Nubank", 1500, day(-6), day(-6)],
      ["personal", "out", "Internet", "Contas da casa", "Nubank", 130, day(3), null],
      ["personal", "out", "Fatura do cartão", "Cartão de crédito", "Nubank", 1840, day(-2), null],
      ["personal", "in", "Site da Padaria Sol", "Freela", "Nubank", 3200, day(8), null],
      [A, "in", "Campanha de Natal", "Serviços", "Itaú", 4500, day(-1), null],
      [A, "out", "Contador", "Contador", "Itaú", 450, day(5), null],
    ];
    for (const [scope, kind, description, category, account, value, due, paidAt] of rows)
      await call("finance_save", { tx: { id: null, scope, kind, description, category, account, amount: cents(value), due, paidAt, notes: "" } });
  }

  const template = "Site para cliente";
  progress(`Modelo salvo: "${template}"`);
  await call("template_save", {
    template: {
      id: null,
      name: template,
      about: "Briefing, layout, aprovação e publicação.",
      createdAt: null,
      data: JSON.stringify({
        columns: [
          { id: null, name: "Briefing", color: "#8A93B4", wip: null, done: false },
          { id: null, name: "Layout", color: "#E0A800", wip: 2, done: false },
          { id: null, name: "Aprovação", color: "#2238C4", wip: null, done: false },
          { id: null, name: "Publicado", color: "#1D6B45", wip: null, done: true },
        ],
        methods: ["kanban", "foco", "lista"],
        focusRule: "mit3",
        reviewDay: 5,
        tasks: ["Reunião de briefing", "Mapa do site", "Primeira versão do layout", "Publicar"],
      }),
    },
  });

  progress("CRM: funil da Agência Exemplo (oportunidades em vários estágios, follow-ups atrasados e de hoje, um ganho e um perdido)");
  {
    const company = (name: string, segment: string, source: string, city = "São Paulo", icpScore: number | null = null, legalBasis = "") => ({
      company: { id: null, scope: A, name, segment, city, site: "", instagram: "", phone: "", notes: "", source, icpScore, legalBasis, notePath: null },
    });
    const opp = (today: string, companyId: number, contactId: number | null, title: string, value: number, monthly: boolean, stage: StageKey, followUpAt: string | null, followUp: string) => ({
      today,
      opp: {
        id: null,
        companyId,
        contactId,
        title,
        value: cents(value),
        monthly,
        stage,
        chance: STAGE_CHANCES[stage],
        stageAt: today,
        followUpAt,
        followUp,
        lostReason: "",
        closedAt: null,
        financeTx: null,
        notePath: null,
        ord: 0,
      },
    });
    const funnel: Array<[string, string, string, StageKey, number, boolean, string, string | null, string]> = [
      ["Ótica Visão Clara", "Varejo", "Site institucional", "identificado", 3500, false, "Prospecção", null, ""],
      ["Pet Shop Amigo Fiel", "Pet", "Loja virtual", "qualificado", 6200, false, "Instagram", at(1, "10:00"), "Primeira mensagem com exemplo de loja"],
      ["Escola Pequeno Saber", "Educação", "Site + matrículas", "contato", 5500, false, "Prospecção", day(-2), "Segundo toque por e-mail"],
      ["Imobiliária Casa Nova", "Imóveis", "Landing de lançamento", "conversa", 4000, false, "Indicação", at(0, "16:30"), "Confirmar a data do lançamento"],
      ["Clínica Vida Plena", "Saúde", "Site + agenda online", "reuniao", 7800, false, "Google", at(3, "09:00"), "Reunião de diagnóstico"],
      ["Barbearia do Dom", "Barbearia", "Site com agendamento", "diagnostico", 4800, false, "Indicação", at(0, "15:00"), "Mandar o diagnóstico e marcar a apresentação"],
      ["Oficina Rápida 24h", "Oficina", "Google Meu Negócio + site", "proposta", 2900, false, "Prospecção", day(-5), "Retomar a proposta: achou caro"],
      ["Contabilidade Prisma", "Serviços", "Manutenção mensal", "negociacao", 1400, true, "Cliente antigo", day(1), "Mandar o contrato"],
    ];
    for (const [name, segment, title, stage, value, monthly, source, followUpAt, followUp] of funnel) {
      const prospect = source === "Prospecção";
      const companyId = await call<number>(
        "crm_company_save",
        company(name, segment, source, "São Paulo", prospect ? 70 + [...name].length : null, prospect ? "Legítimo interesse (prospecção)" : ""),
      );
      const contactId = await call<number>("crm_contact_save", {
        contact: { id: null, companyId, name: name.split(" ")[0] === "Barbearia" ? "Domingos" : "Responsável", role: "Dono", phone: "", email: "", decides: true, notes: "" },
      });
      const T = name === "Ótica Visão Clara" ? day(-20) : day(-10);
      const oppId = await call<number>("crm_opp_save", opp(T, companyId, contactId, title, value, monthly, stage, followUpAt, followUp));
      if (name === "Barbearia do Dom") {
        await call("crm_interaction_add", {
          interaction: { id: null, companyId, opportunityId: oppId, kind: "reuniao", text: "Quer agendamento pelo WhatsApp e lembrete. Orçamento até R$ 5 mil.", at: at(-4, "10:00") },
        });
        await call("crm_interaction_add", {
          interaction: { id: null, companyId, opportunityId: oppId, kind: "whatsapp", text: "Respondeu ao primeiro contato. Marcou conversa.", at: at(-8, "18:20") },
        });
      }
    }
    const padaria = await call<number>("crm_company_save", company("Padaria Sol", "Alimentação", "Indicação", "São Paulo", null, "Cliente (execução de contrato)"));
    const won = await call<number>("crm_opp_save", opp(day(-20), padaria, null, "Cardápio digital", 1200, false, "proposta", null, ""));
    await call("crm_opp_win", { id: won, today: day(-3), income: null });
    const academia = await call<number>("crm_company_save", company("Academia Forma Livre", "Academia", "Instagram", "Osasco"));
    const lost = await call<number>("crm_opp_save", opp(day(-15), academia, null, "Tráfego pago", 2400, true, "proposta", null, ""));
    await call("crm_opp_lose", { id: lost, today: day(-6), reason: "Preço" });
  }

  progress("Documentos: marca da Agência Exemplo, proposta em rascunho e contrato assinado com uma parcela recebida");
  {
    const mail = "contato@agenciaexemplo.com.br";
    await call("doc_brand_save", {
      scope: A,
      data: { name: "Agência Exemplo", taxId: "00.000.000/0001-00", email: mail, phone: "(11) 90000-0000", address: "São Paulo, SP", color: "#2238C4", footer: `Pix: ${mail}` },
    });
    type Named = { id: number; name: string };
    type Linked = { id: number; companyId: number };
    const companies = await call<Named[]>("crm_companies", { scope: A });
    const opportunities = await call<Linked[]>("crm_opportunities", { scope: A });
    const contacts = await call<Linked[]>("crm_contacts", { scope: A });
    const client = (name: string) => {
      const c = companies.find((x) => x.name === name);
      return {
        companyId: c?.id ?? null,
        contactId: (c && contacts.find((x) => x.companyId === c.id)?.id) ?? null,
        opportunityId: (c && opportunities.find((x) => x.companyId === c.id)?.id) ?? null,
        clientName: name,
      };
    };
    const base = {
      id: null,
      scope: A,
      number: 0,
      status: "rascunho",
      clientDoc: "",
      body: "",
      validDays: 15,
      payment: "Pix",
      account: "Itaú",
      version: 1,
      issuedAt: day(0),
      sentAt: null,
      closedAt: null,
      receiptOf: null,
      updatedAt: "",
    };
    const installment = (n: number, description: string, due: string, amount: number) => ({ id: null, n, description, due, amount: cents(amount) });
    await call("doc_save", {
      doc: {
        ...base,
        kind: "proposta",
        title: "Site com agendamento",
        ...client("Barbearia do Dom"),
        items: [
          { name: "Site com 5 páginas", qty: 1, value: cents(3200) },
          { name: "Agendamento pelo WhatsApp", qty: 1, value: cents(1100) },
          { name: "Treinamento da equipe (horas)", qty: 2, value: cents(250) },
        ],
        installments: [installment(1, "Entrada", day(9), 1600), installment(2, "", day(39), 1600), installment(3, "Na entrega", day(69), 1600)],
      },
    });
    const D = await call<number>("doc_save", {
      doc: {
        ...base,
        kind: "contrato",
        title: "Manutenção mensal do site",
        validDays: 0,
        ...client("Contabilidade Prisma"),
        issuedAt: day(-35),
        items: [{ name: "Manutenção mensal do site (meses)", qty: 3, value: cents(1400) }],
        installments: [installment(1, "Mês 1", day(-30), 1400), installment(2, "Mês 2", day(0), 1400), installment(3, "Mês 3", day(30), 1400)],
      },
    });
    await call("doc_status", { id: D, status: "enviada", today: day(-34) });
    await call("doc_status", { id: D, status: "assinado", today: day(-32) });
    const docs = await call<Array<{ id: number; installments?: Array<{ financeTx?: number | null }> }>>("doc_list", { scope: A });
    const tx = docs.find((d) => d.id === D)?.installments?.[0]?.financeTx ?? null;
    if (tx !== null) await call("finance_paid", { id: tx, day: day(-29) });
  }

  progress("Pronto. Abra o roteiro de teste.");
}
