import { describe, expect, it } from "vitest";
import { stage_label } from "../crm/stages";
import { day_add, day_short, month_last, week_monday } from "../kit/days";
import { menu_default, menu_view, menu_with_hidden } from "../menu/menu";
import {
  agenda_rows,
  atalhos_links,
  cerebro_figure,
  cobrancas_view,
  contas_view,
  followups_rows,
  funil_bars,
  horas_view,
  hours_text,
  lancamentos_rows,
  leads_view,
  posts_chips,
  quadro_bars,
  receita_view,
  tarefas_rows,
  widget_call,
} from "./bodies";
import { query_outcome } from "./widget_query";

/** Local noon of a day, so that the tests do not depend on the machine's time zone. */
const at = (day: string) => {
  const [y, m, d] = day.split("-").map(Number);
  return new Date(y, m - 1, d, 12);
};
// Saturday 15 June 2024; June has 30 days.
const JUNE_15 = at("2024-06-15");
const NBSP = "\u00a0";
const brl = (s: string) => s.replace(" ", NBSP);

describe("day helpers", () => {
  it.each([
    ["2024-06-28", 7, "2024-07-05"],
    ["2024-03-01", -1, "2024-02-29"],
    ["2024-12-31", 1, "2025-01-01"],
    // Across the change of daylight-saving time in zones that have one.
    ["2024-10-31", 10, "2024-11-10"],
  ])("day_add(%s, %d) = %s", (day, n, want) => {
    expect(day_add(day, n)).toBe(want);
  });

  it.each([
    ["2024-06-10", "2024-06-10"],
    ["2024-06-15", "2024-06-10"],
    ["2024-06-16", "2024-06-10"],
    ["2024-06-17", "2024-06-17"],
  ])("the Monday of %s is %s", (day, want) => {
    expect(week_monday(at(day))).toBe(want);
  });

  it("knows month ends and writes day/month", () => {
    expect(month_last(at("2024-02-10"))).toBe("2024-02-29");
    expect(day_short("2024-03-07")).toBe("07/03");
    expect(day_short("2024-03-07T09:30")).toBe("07/03");
  });
});

describe("the call of each widget", () => {
  const ON_28 = at("2024-06-28");
  it.each([
    ["tarefas", "tasks_open", { limit: 8, scope: "org:7" }],
    ["quadro", "tasks_open", { limit: 500, scope: "org:7" }],
    ["agenda", "calendar_range", { from: "2024-06-28", to: "2024-06-28", scope: "org:7" }],
    ["receita", "finance_list", { scope: "org:7", from: "2024-06-01", to: "2024-06-30" }],
    ["contas", "finance_list", { scope: "org:7", from: "2024-06-01", to: "2024-06-30" }],
    ["lancamentos", "finance_list", { scope: "org:7", from: "2024-05-14", to: "2024-07-13" }],
    // On the 28th of a 30-day month the week reaches into the next month.
    ["cobrancas", "charge_items", { scope: "org:7", from: "2024-06-01", to: "2024-07-05" }],
    ["horas", "hours_list", { scope: "org:7", from: "2024-06-24", to: "2024-06-30" }],
    ["funil", "crm_opportunities", { scope: "org:7" }],
    ["followups", "crm_opportunities", { scope: "org:7" }],
    ["leads", "prospect_leads", { scope: "org:7", campaignId: null, status: ["new"], brief: true }],
    ["posts", "social_posts", { scope: "org:7" }],
  ])("%s asks %s", (id, command, args) => {
    expect(widget_call(id, "org:7", ON_28)).toMatchObject({ command, args });
  });

  it("asks charges up to the month's end when that is later than a week", () => {
    expect(widget_call("cobrancas", "personal", at("2024-06-10"))?.args).toEqual({
      scope: "personal",
      from: "2024-06-01",
      to: "2024-06-30",
    });
  });

  it("every widget that asks the back end reloads on a change of scope", () => {
    const scoped = ["tarefas", "quadro", "agenda", "receita", "contas", "lancamentos", "cobrancas", "horas", "funil", "followups", "leads", "posts"];
    for (const id of scoped) {
      const a = widget_call(id, "personal", JUNE_15)!.inputs;
      const b = widget_call(id, "org:1", JUNE_15)!.inputs;
      expect(a.join() !== b.join(), id).toBe(true);
    }
    expect(widget_call("cerebro", "personal")).toBeNull();
    expect(widget_call("atalhos", "personal")).toBeNull();
  });
});

describe("a widget's state after a load", () => {
  it.each([
    [{ ok: true as const, value: [] }, { data: [], error: false }],
    [{ ok: false as const, reason: "banco indisponível" }, { data: null, error: true }],
    [{ ok: false as const, reason: new Error("período inválido") }, { data: null, error: true }],
  ])("%o", (outcome, want) => {
    expect(query_outcome(outcome)).toEqual(want);
  });
});

const task = (title: string, extra: Record<string, unknown> = {}, row: Record<string, unknown> = {}) => ({
  task: { id: 1, title, due: null, schedStart: null, ...extra },
  project: "Site",
  column: "A fazer",
  ...row,
});

describe("tarefas, quadro and agenda", () => {
  it("lists open tasks with their due day, else the project", () => {
    expect(tarefas_rows([task("Enviar NF", { due: "2024-06-20" }), task("Ler contrato")])).toEqual([
      { middle: "Enviar NF", right: "20/06" },
      { middle: "Ler contrato", right: "Site" },
    ]);
    expect(tarefas_rows([])).toEqual([]);
    expect(tarefas_rows(null)).toEqual([]);
  });

  it("counts tasks by column name across projects, largest first, six at most", () => {
    const rows = [
      ...["A", "B", "C"].map((p) => task("t", {}, { project: p, column: "Fazendo" })),
      task("t", {}, { column: "" }),
      task("t", {}, { column: "Revisão" }),
      task("t", {}, { column: "" }),
      ...["c1", "c2", "c3", "c4", "c5"].map((c) => task("t", {}, { column: c })),
    ];
    expect(quadro_bars(rows)).toEqual([
      { label: "Fazendo", count: 3 },
      { label: "Sem coluna", count: 2 },
      { label: "Revisão", count: 1 },
      { label: "c1", count: 1 },
      { label: "c2", count: 1 },
      { label: "c3", count: 1 },
    ]);
    expect(quadro_bars([])).toEqual([]);
  });

  it("orders today's tasks by time, the ones without a slot after them with dia", () => {
    const rows = [
      task("Sem horário", { due: "2024-06-15" }),
      task("Tarde", { schedStart: "2024-06-15T15:30" }),
      task("Feita", { schedStart: "2024-06-15T08:00" }, { done: true }),
      task("Manhã", { schedStart: "2024-06-15T09:00" }, { project: "Casa" }),
      task("Outra sem horário", { due: "2024-06-15" }),
    ];
    expect(agenda_rows(rows)).toEqual([
      { left: "09:00", middle: "Manhã", right: "Casa" },
      { left: "15:30", middle: "Tarde", right: "Site" },
      { left: "dia", middle: "Sem horário", right: "Site" },
      { left: "dia", middle: "Outra sem horário", right: "Site" },
    ]);
  });
});

const tx = (kind: "in" | "out", amount: number, due: string, paidAt: string | null = null, description = "x") => ({
  id: 1,
  scope: "personal",
  kind,
  description,
  amount,
  due,
  paidAt,
});

describe("finance widgets", () => {
  it("splits this month's income into received and expected", () => {
    const v = receita_view([
      // Due this month and paid last month: received.
      tx("in", 100000, "2024-06-03", "2024-05-30"),
      // Due last month and paid on the 2nd: received.
      tx("in", 20000, "2024-05-28", "2024-06-02"),
      tx("in", 5000, "2024-06-20"),
      tx("out", 7000, "2024-06-10"),
    ]);
    expect(v).toEqual({
      received: brl("R$ 1.200,00"),
      line: `recebido neste mês · ${brl("R$ 50,00")} ainda previsto`,
      empty: false,
    });
    expect(receita_view([tx("out", 7000, "2024-06-10")]).empty).toBe(true);
  });

  it.each([
    [
      "one overdue of two open",
      [tx("out", 15000, "2024-06-05"), tx("out", 5000, "2024-06-25"), tx("out", 900, "2024-06-01", "2024-06-01"), tx("in", 100, "2024-06-01")],
      { figure: brl("R$ 200,00"), text: "2 em aberto · 1 vencida(s)", warn: true },
    ],
    ["none overdue", [tx("out", 5000, "2024-06-25")], { figure: brl("R$ 50,00"), text: "1 em aberto", warn: false }],
    // An unpaid bill of an earlier month is not this month's.
    ["last month's bill", [tx("out", 5000, "2024-05-25")], { figure: brl("R$ 0,00"), text: "nada a pagar", warn: false }],
    ["nothing", [], { figure: brl("R$ 0,00"), text: "nada a pagar", warn: false }],
  ])("contas: %s", (_, rows, want) => {
    expect(contas_view(rows, JUNE_15)).toEqual(want);
  });

  it("lists the latest eight by payment or due day, income in the success colour", () => {
    const rows = [
      tx("out", 4550, "2024-06-10", null, "Aluguel"),
      tx("in", 120000, "2024-06-01", "2024-06-14", "Projeto"),
      ...Array.from({ length: 8 }, (_, i) => tx("out", 100, `2024-05-0${i + 1}`, `2024-05-0${i + 1}`, `old${i}`)),
    ];
    const got = lancamentos_rows(rows);
    expect(got).toHaveLength(8);
    expect(got[0]).toEqual({ left: "14/06", middle: "Projeto", right: `+ ${brl("R$ 1.200,00")}`, ok: true, figure: true });
    expect(got[1]).toEqual({ left: "10/06", middle: "Aluguel", right: `\u2212 ${brl("R$ 45,50")} · previsto`, ok: false, figure: true });
    expect(got.at(-1)?.middle).toBe("old2");
    expect(lancamentos_rows([])).toEqual([]);
  });
});

describe("cerebro and atalhos", () => {
  const index = (notes: number | null) => ({ running: false, last: notes === null ? null : { notes }, error: null });
  it.each([
    [{}, index(12), null],
    [{ "vault.path": "" }, index(12), null],
    [{ "vault.path": "/notas" }, index(null), "—"],
    [{ "vault.path": "/notas" }, index(12), "12"],
  ])("%o → %s", (settings, idx, want) => {
    expect(cerebro_figure(settings, idx)).toBe(want);
  });

  it("offers only the links whose module is in the menu", () => {
    const all = menu_view(menu_default()).visible;
    expect(atalhos_links(all).map((l) => l.label)).toEqual(["Tarefa", "Lançamento", "Oportunidade", "Contrato", "Nota"]);
    const no_docs = menu_view(menu_with_hidden(menu_default(), "/contratos", true)).visible;
    expect(atalhos_links(no_docs).map((l) => l.label)).toEqual(["Tarefa", "Lançamento", "Oportunidade", "Nota"]);
  });
});

const charge = (amount: number, due: string, paidAt: string | null = null) => ({ txId: 1, amount, due, paidAt });

describe("cobrancas", () => {
  it.each([
    [
      "one late, one this week, one too far",
      [charge(30000, "2024-05-20"), charge(20000, "2024-06-20"), charge(70000, "2024-06-25"), charge(100, "2024-06-16", "2024-06-14")],
      { figure: brl("R$ 500,00"), text: "1 atrasada(s) · 1 na semana", warn: true },
    ],
    ["due today and in seven days", [charge(100, "2024-06-15"), charge(100, "2024-06-22")], { figure: brl("R$ 2,00"), text: "2 na semana", warn: false }],
    ["nothing due", [charge(70000, "2024-06-25")], { figure: brl("R$ 0,00"), text: "nada a cobrar", warn: false }],
  ])("%s", (_, rows, want) => {
    expect(cobrancas_view(rows, JUNE_15)).toEqual(want);
  });
});

describe("horas", () => {
  it.each([
    [0, "0h"],
    [135, "2h 15"],
    [425, "7h 05"],
    [720, "12h"],
  ])("%d minutes read %s", (m, want) => {
    expect(hours_text(m)).toBe(want);
  });

  it("sums the week by day with the bars scaled to the busiest day", () => {
    // Wednesday 12 June; Tuesday is the 11th.
    const v = horas_view(
      [
        { day: "2024-06-11", minutes: 90 },
        { day: "2024-06-11", minutes: 45 },
        { day: "2024-06-17", minutes: 600 },
      ],
      at("2024-06-12"),
    );
    expect(v.total).toBe("2h 15");
    expect(v.bars.map((b) => b.height)).toEqual([8, 100, 8, 8, 8, 8, 8]);
    expect(v.bars[1].tooltip).toBe("ter: 2.3 h");
    expect(v.bars[0].tooltip).toBe("seg: 0.0 h");
    expect(v.bars.map((b) => b.tone)).toEqual(["none", "some", "today", "none", "none", "none", "none"]);
  });

  it("scales to at least an hour", () => {
    const v = horas_view([{ day: "2024-06-10", minutes: 30 }], at("2024-06-12"));
    expect(v.bars[0].height).toBe(50);
  });
});

const opp = (stage: string, extra: Record<string, unknown> = {}) => ({
  id: 1,
  company: "Acme",
  title: "Site",
  stage,
  value: 150000,
  followUpAt: null,
  followUp: "",
  ...extra,
});

describe("funil and the stage names", () => {
  it("shows the first five stages and the others that hold something", () => {
    expect(funil_bars([opp("proposta"), opp("ganho")], undefined)).toEqual([
      { label: "Identificado", count: 0 },
      { label: "Qualificado", count: 0 },
      { label: "Primeiro contato", count: 0 },
      { label: "Em conversa", count: 0 },
      { label: "Reunião marcada", count: 0 },
      { label: "Proposta enviada", count: 1 },
    ]);
  });

  it.each([
    ["closed only", [opp("ganho"), opp("perdido")]],
    ["none", []],
  ])("%s: nothing open", (_, rows) => {
    expect(funil_bars(rows, undefined)).toBeNull();
  });

  it("uses the user's stage names", () => {
    const vocab = { stages: { proposta: { name: "  Orçamento entregue ", hidden: false } } };
    expect(funil_bars([opp("proposta")], vocab)?.at(-1)).toEqual({ label: "Orçamento entregue", count: 1 });
  });

  it.each([
    [undefined, "contato", "Primeiro contato"],
    ["not json", "contato", "Primeiro contato"],
    [{ stages: { contato: { name: "   " } } }, "contato", "Primeiro contato"],
    [{ stages: { contato: { name: 7 } } }, "contato", "Primeiro contato"],
    [{ stages: { contato: { name: "Abordagem" } } }, "contato", "Abordagem"],
    [{ stages: [] }, "ganho", "Ganho"],
    [{}, "toString", "Perdido"],
  ])("stage_label(%o, %s) = %s", (vocab, key, want) => {
    expect(stage_label(vocab, key)).toBe(want);
  });
});

describe("followups", () => {
  it("lists the late and the next three days, earliest first", () => {
    const rows = followups_rows(
      [
        opp("conversa", { followUpAt: "2024-06-18", company: "Três dias" }),
        opp("conversa", { followUpAt: "2024-06-19", company: "Quatro dias" }),
        opp("conversa", { followUpAt: "2024-06-15T09:00", company: "Hoje", followUp: "ligar" }),
        opp("reuniao", { followUpAt: "2024-06-14", company: "Ontem", value: 0 }),
        opp("ganho", { followUpAt: "2024-06-15", company: "Ganha" }),
        opp("conversa", { company: "Sem data" }),
      ],
      JUNE_15,
    );
    expect(rows).toEqual([
      { left: "atras.", middle: "Ontem", right: brl("R$ 0,00"), figure: true },
      { left: "hoje", middle: "Hoje · ligar", right: brl("R$ 1.500,00"), figure: true },
      { left: "18/06", middle: "Três dias", right: brl("R$ 1.500,00"), figure: true },
    ]);
  });

  it("keeps eight", () => {
    const many = Array.from({ length: 10 }, (_, i) => opp("contato", { followUpAt: `2024-06-0${i % 9}` }));
    expect(followups_rows(many, JUNE_15)).toHaveLength(8);
  });
});

describe("leads and posts", () => {
  it("shows the count and the six best by score, ties in the command's order", () => {
    const leads = [40, 90, 70, 70, 10, 55, 20].map((score, i) => ({ id: i, name: `L${i}`, city: "Recife", score }));
    const v = leads_view(leads);
    expect(v?.line).toBe("7 para triar, os melhores pela nota:");
    expect(v?.rows.map((r) => r.middle)).toEqual(["L1", "L2", "L3", "L5", "L0", "L6"]);
    expect(v?.rows[0]).toEqual({ left: "90", middle: "L1", right: "Recife" });
    expect(leads_view([])).toBeNull();
  });

  it("lists the week's posts not yet published, untitled ones as Sem título", () => {
    const post = (title: string, scheduledAt: string | null, status = "agendado") => ({ id: 1, title, scheduledAt, status });
    expect(
      posts_chips(
        [
          post("Já saiu", "2024-06-15T23:00", "publicado"),
          post("Depois", "2024-06-22T10:00"),
          post("", "2024-06-16T08:00"),
          post("Longe", "2024-06-23T08:00"),
          post("Ontem", "2024-06-14T08:00"),
          post("Sem data", null),
          post("Hoje", "2024-06-15T23:00"),
        ],
        JUNE_15,
      ),
    ).toEqual(["15/06 · Hoje", "16/06 · Sem título", "22/06 · Depois"]);
  });
});
