import { describe, expect, it } from "vitest";
import { panel_load, panel_loader, type Call } from "./load";
import { type Anchor, type BusinessFigures, type PanelEntry, type PanelInput, type PanelOpp, type PanelTx, anchor_shift, clients_sorted, panel_compute, panel_period, panel_period_label, period_kind_of } from "./panel";
import { client_bars, client_cards, client_cells, client_footer, concentration_warning, hours_cell, panel_cards, panel_summary, series_aria } from "./texts";
import { days_between } from "../kit/format";

const MAR26: Anchor = { year: 2026, month: 2 };
const JAN26: Anchor = { year: 2026, month: 0 };

const paid = (description: string, amount: number, day: string): PanelTx => ({ kind: "in", amount, due: day, paidAt: day, description, notes: "" });
const due = (description: string, amount: number, day: string, notes = ""): PanelTx => ({ kind: "in", amount, due: day, paidAt: null, description, notes });
const opp = (stage: string, createdAt = "2026-03-01 10:00:00", lostReason = ""): PanelOpp => ({ stage, createdAt, lostReason });
const entry = (minutes: number, company: string | null = null, runningSince: string | null = null): PanelEntry => ({ minutes, company, runningSince });

function compute(over: Partial<PanelInput> & { kind?: "mes" | "tri" | "ano"; anchor?: Anchor } = {}): BusinessFigures {
  return panel_compute({
    choice: { scope: "personal", kind: over.kind ?? "mes", anchor: over.anchor ?? MAR26 },
    today: over.today ?? "2026-03-15",
    txs: over.txs ?? [],
    overdue: over.overdue ?? [],
    opps: over.opps ?? [],
    hours: over.hours ?? [],
  });
}

describe("the period", () => {
  it.each([
    ["tri", MAR26, "2026-01-01", "2026-03-31", "2025-10-01", "2025-12-31", "jan/26 a mar/26"],
    ["ano", MAR26, "2025-04-01", "2026-03-31", "2024-04-01", "2025-03-31", "abr/25 a mar/26"],
    ["mes", JAN26, "2026-01-01", "2026-01-31", "2025-12-01", "2025-12-31", "janeiro de 2026"],
    ["mes", { year: 2024, month: 1 }, "2024-02-01", "2024-02-29", "2024-01-01", "2024-01-31", "fevereiro de 2024"],
  ] as const)("%s ending %o", (kind, anchor, from, to, prevFrom, prevTo, label) => {
    expect(panel_period(kind, anchor)).toMatchObject({ from, to, prevFrom, prevTo });
    expect(panel_period_label(kind, anchor)).toBe(label);
  });

  it("moves a quarter by one month and keeps 12 months from the window", () => {
    expect(panel_period_label("tri", anchor_shift(MAR26, -1))).toBe("dez/25 a fev/26");
    expect(panel_period("mes", MAR26).windowFrom).toBe("2025-04-01");
  });

  it.each([
    ["mes", "mes"],
    ["tri", "tri"],
    ["ano", "ano"],
    ["semana", "ano"],
  ])("a stored kind %s reads as %s", (stored, kind) => {
    expect(period_kind_of(stored)).toBe(kind);
  });
});

describe("the period sums and the cards", () => {
  it("sums receipts, the previous period and what is still expected from today on", () => {
    const f = compute({
      txs: [paid("A", 10000, "2026-03-02"), paid("B", 5001, "2026-03-10"), paid("A", 20000, "2026-02-05"), due("C", 7000, "2026-03-20"), due("C", 9000, "2026-03-10"), { ...paid("X", 999, "2026-03-03"), kind: "out" }],
    });
    expect(f).toMatchObject({ got: 15001, payments: 2, ticket: 7501, prevGot: 20000, expected: 7000 });
    expect(f.series.map((m) => m.name)).toEqual(["abr", "mai", "jun", "jul", "ago", "set", "out", "nov", "dez", "jan", "fev", "mar"]);
    expect(f.series[11]).toEqual({ name: "mar", current: true, got: 15001, expected: 7000 });
    expect(f.series[10]).toMatchObject({ current: false, got: 20000 });
    const [entrou, resto] = panel_cards(f);
    expect(entrou).toEqual({ title: "Entrou · março de 2026", value: "R$\u00a0150,01", hint: "em andamento · o mês anterior: R$\u00a0200,00", tone: "plain" });
    expect(resto).toMatchObject({ title: "Ainda a receber no período", value: "R$\u00a070,00", hint: "previsto, ainda no prazo" });
  });

  it("a past period expects nothing and compares with the one before", () => {
    const f = compute({ anchor: JAN26, txs: [paid("A", 8000, "2026-01-10"), paid("A", 10000, "2025-12-10"), due("A", 5000, "2026-01-20")] });
    const [entrou, resto, ticket] = panel_cards(f);
    expect(entrou).toMatchObject({ value: "R$\u00a080,00", hint: "\u221220% sobre o mês anterior", tone: "error" });
    expect(resto).toEqual({ title: "Previsto e não recebido", value: "R$\u00a00,00", hint: "nada previsto no prazo", tone: "plain" });
    expect(ticket.hint).toBe("1 pagamento no período");
  });

  it.each([
    ["mes", "sem receita no mês anterior para comparar"],
    ["tri", "sem receita no período anterior para comparar"],
  ] as const)("without a previous income (%s) the hint says so, uncoloured", (kind, hint) => {
    const f = compute({ kind, anchor: JAN26, txs: [paid("A", 8000, "2026-01-10")] });
    expect(panel_cards(f)[0]).toMatchObject({ hint, tone: "plain" });
  });

  it("counts the overdue incomes and their oldest age", () => {
    const f = compute({ overdue: [due("A", 1000, "2026-03-01"), { ...due("B", 500, "2026-03-05"), kind: "out" }, due("C", 2000, "2026-03-14")] });
    expect(f.overdueTotal).toBe(3000);
    expect(panel_cards(f)[4]).toEqual({ title: "Atrasadas", value: "R$\u00a030,00", hint: "2 parcelas, a mais velha vencida há 14 dias", tone: "error" });
    expect(panel_cards(compute({ overdue: [due("A", 1000, "2026-03-14")] }))[4].hint).toBe("1 parcela, vencida há 1 dia");
    expect(panel_cards(compute())[4]).toMatchObject({ hint: "nada atrasado", tone: "plain" });
  });

  it("writes the chart's accessible text in whole reais", () => {
    const f = compute({ txs: [paid("A", 123456, "2026-03-02")] });
    expect(series_aria(f)).toMatch(/^Receita recebida nos últimos 12 meses: abr R\$\u00a00, mai .* mar R\$\u00a01\.235$/);
  });
});

describe("the funnel", () => {
  it("counts where the entered ones are now, with rates, leak and conversion", () => {
    const f = compute({ opps: [opp("perdido", "2026-03-01", "Preço"), opp("qualificado"), opp("proposta"), opp("ganho")] });
    expect(f.funnel.map((s) => s.count)).toEqual([4, 3, 2, 2, 2, 1]);
    expect(f.funnel.map((s) => (s.rate === null ? null : Math.round(s.rate * 100)))).toEqual([null, 75, 67, 100, 100, 50]);
    expect(f.leak).toEqual({ from: "qualificadas", to: "em conversa", stopped: 1, of: 3 });
    expect(f).toMatchObject({ entered: 4, won: 1, lost: 1, lostReason: "Preço", conversion: 0.25 });
    expect(panel_cards(f)[3]).toMatchObject({ value: "25%", hint: "1 ganha de 4 em 90 dias" });
  });

  it.each([
    ["the current month", MAR26, "2025-12-15", "2026-03-15"],
    ["February", { year: 2026, month: 1 }, "2025-11-30", "2026-02-28"],
  ])("the window of %s runs %s to %s over the UTC date", (_, anchor, start, end) => {
    const day = (d: string, n: number) => {
      const t = new Date(`${d}T12:00:00Z`);
      t.setUTCDate(t.getUTCDate() + n);
      return t.toISOString().slice(0, 10);
    };
    const opps = [opp("identificado", `${day(start, -1)} 23:59:59`), opp("identificado", `${start} 00:00:00`), opp("identificado", `${end} 23:59:59`), opp("identificado", `${day(end, 1)} 00:00:00`)];
    expect(compute({ anchor, opps }).entered).toBe(2);
  });

  it("an opportunity made at 22:30 local time behind UTC counts on its UTC day", () => {
    // 2025-12-14 22:30 at UTC−3 is stored as 2025-12-15 01:30 UTC: inside the window starting that day.
    expect(compute({ opps: [opp("identificado", "2025-12-15 01:30:00")] }).entered).toBe(1);
  });

  it("takes the most frequent lost reason, the first met on a tie, and no leak without a drop", () => {
    const f = compute({ opps: [opp("perdido", undefined, " Prazo "), opp("perdido", undefined, "Preço"), opp("perdido", undefined, ""), opp("ganho")] });
    expect(f.lostReason).toBe("Prazo");
    expect(f.leak).toBeNull();
    expect(compute().conversion).toBeNull();
  });
});

describe("the clients", () => {
  const seven = ["A", "B", "C", "D", "E", "F", "G"].map((n, i) => paid(n, (7 - i) * 10000, "2026-02-10"));

  it("ranks the paying clients, groups the empty description and appends the overdue-only ones", () => {
    const f = compute({
      txs: [paid("A", 1000, "2025-10-01"), paid("", 3000, "2026-03-01"), paid("A", 2000, "2026-03-05"), paid("B", 3000, "2026-01-01"), paid("Velho", 9999, "2025-03-31")],
      overdue: [due("Z", 700, "2026-03-01"), due("A", 300, "2026-03-02"), due("Z", 100, "2026-03-03")],
      hours: [entry(90, "Z"), entry(60, "A"), entry(30, "A", "2026-03-15T09:00:00"), entry(30)],
    });
    // A and the empty description tie at R$ 30: A was met first.
    expect(f.clients.map((c) => c.name)).toEqual(["A", "Sem descrição", "B", "Z"]);
    expect(f.clients[0]).toMatchObject({ revenue12: 3000, payments: 2, ticket: 1500, last: "2026-03-05", periodRevenue: 2000, minutes: 60, perHour: 2000, overdue: 300 });
    expect(f.clients[3]).toEqual({ name: "Z", revenue12: 0, share: 0, payments: 0, ticket: 0, last: "", periodRevenue: 0, minutes: 90, perHour: null, overdue: 800 });
    expect(f.minutes).toBe(180);
    expect(f.total12).toBe(9000);
    expect(client_cells(f.clients[3], f.today, days_between)).toMatchObject({ revenue: "—", share: "—", ticket: "—", last: "—", hours: "1,5h", perHour: "—", overdue: "R$\u00a08" });
    expect(f.stale.map((c) => c.name)).toEqual([]);
  });

  it("shows five bars and Outros for seven paying clients", () => {
    const f = compute({ txs: seven });
    const bars = client_bars(f);
    expect(bars.map((b) => b.name)).toEqual(["A", "B", "C", "D", "E", "Outros 2"]);
    expect(bars[5]).toMatchObject({ revenue: 30000, others: true });
    expect(concentration_warning(f)).toBe("46% da receita vem de 2 clientes: perder um deles pesa.");
    expect(client_cards(f)[0]).toMatchObject({ value: "46% em 2 clientes", hint: "acima de 40%: perder um deles pesa", tone: "amber" });
  });

  it("two paying clients are too few to measure concentration", () => {
    const f = compute({ txs: [paid("A", 9000, "2026-03-01"), paid("B", 1000, "2026-03-02")] });
    expect(client_cards(f)[0]).toEqual({ title: "Concentração", value: "—", hint: "poucos clientes pagantes para medir", tone: "plain" });
    expect(concentration_warning(f)).toBeNull();
    expect(panel_summary(f, "Pessoal")).not.toContain("somam");
  });

  it("names the clients without a payment for 90 days", () => {
    const f = compute({ txs: [paid("A", 100, "2025-12-14"), paid("B", 100, "2025-12-15"), paid("C", 50, "2025-11-01")] });
    expect(f.stale.map((c) => c.name)).toEqual(["A", "C"]);
    expect(client_cards(f)[2]).toMatchObject({ value: "2", hint: "A, desde 14/12 · C, desde 01/11" });
  });

  it("sorts stably; lowest per hour first, the rows without one last in revenue order", () => {
    const f = compute({
      txs: [paid("A", 50000, "2026-03-01"), paid("B", 40000, "2026-03-01"), paid("C", 30000, "2026-03-01"), paid("D", 20000, "2025-06-01")],
      overdue: [due("E", 100, "2026-03-01"), due("B", 900, "2026-03-01")],
      hours: [entry(600, "B"), entry(60, "C"), entry(60, "D")],
    });
    expect(clients_sorted(f.clients, "perHour").map((c) => c.name)).toEqual(["B", "C", "A", "D", "E"]);
    expect(clients_sorted(f.clients, "overdue").map((c) => c.name)).toEqual(["B", "E", "A", "C", "D"]);
    expect(clients_sorted(f.clients, "revenue").map((c) => c.name)).toEqual(["A", "B", "C", "D", "E"]);
  });

  it.each([
    [90, "1,5h"],
    [100, "1,7h"],
    [120, "2h"],
    [0, "—"],
  ])("%i minutes read %s", (m, text) => {
    expect(hours_cell(m)).toBe(text);
  });

  it("an overdue-only table totals R$ 0 at 100%", () => {
    const f = compute({ overdue: [due("Z", 12345, "2026-03-01")] });
    expect(client_footer(f)).toEqual({ total: "R$\u00a00", ticket: "—", hours: "—", perHour: "—", overdue: "R$\u00a0123" });
  });
});

describe("the summary", () => {
  it("of empty figures has five lines", () => {
    expect(panel_summary(compute(), "Pessoal").split("\n")).toEqual(["Pessoal · março de 2026", "", "Nada entrou neste período.", "", "Gerado pelo Quorvelle, a partir de Finanças, CRM e Horas."]);
  });

  it("tells the month, its best, the clients, the funnel, what to charge, what to receive and the time", () => {
    const f = compute({
      txs: [paid("A", 60000, "2026-03-02"), paid("B", 30000, "2026-03-03"), paid("C", 10000, "2026-03-04"), paid("A", 50000, "2026-02-02"), due("B", 20000, "2026-03-30")],
      overdue: [due("C", 10000, "2026-03-05"), due("A", 5000, "2026-03-10")],
      opps: [opp("perdido", undefined, "Preço"), opp("qualificado"), opp("proposta"), opp("ganho")],
      hours: [entry(60, "A"), entry(45, "B")],
    });
    expect(panel_summary(f, "Acme").split("\n")).toEqual([
      "Acme · março de 2026",
      "",
      "O melhor mês dos últimos 12: R$\u00a01.000 entraram, 100% a mais que no mês anterior.",
      "Quem pagou: 3 pagamentos, ticket médio de R$\u00a0333. O maior foi A (R$\u00a0600). Nos últimos 12 meses, A e B somam 93% da receita.",
      "Funil: em 90 dias, 4 oportunidades entraram e 1 virou cliente (25%). O maior vazamento foi entre qualificadas e em conversa: 1 de 3 pararam ali. Motivo de perda mais comum: Preço.",
      "A cobrar: 2 parcelas atrasadas somam R$\u00a0150; a mais antiga venceu há 10 dias, de C.",
      "A receber no período: R$\u00a0200.",
      "Tempo: 2 h registradas, R$\u00a0571 por hora em média. B rendeu R$\u00a0400 por hora, o menor valor entre os clientes.",
      "",
      "Gerado pelo Quorvelle, a partir de Finanças, CRM e Horas.",
    ]);
  });

  it("never calls a quarter the best month and names the figures' own period", () => {
    const f = compute({ kind: "tri", txs: [paid("A", 100000, "2026-03-02"), paid("A", 100000, "2025-11-02")] });
    expect(panel_summary(f, "Pessoal").split("\n").slice(0, 3)).toEqual(["Pessoal · jan/26 a mar/26", "", "R$\u00a01.000 entraram, 0% a mais que no período anterior."]);
  });
});

describe("loading", () => {
  const answers = (fail: string[] = []): Call & { calls: [string, Record<string, unknown>][] } => {
    const calls: [string, Record<string, unknown>][] = [];
    const call = (async (command: string, args: Record<string, unknown>) => {
      calls.push([command, args]);
      if (fail.includes(command)) throw new Error(`falhou: ${command}`);
      if (command === "crm_opportunities") return [opp("ganho")];
      if (command === "hours_list") return [entry(60)];
      if (command === "finance_list") return [paid("A", 1000, "2026-03-01")];
      return [];
    }) as Call & { calls: [string, Record<string, unknown>][] };
    call.calls = calls;
    return call;
  };
  const choice = { scope: "org:7", kind: "tri" as const, anchor: MAR26 };

  it("makes the four calls with the period's dates", async () => {
    const call = answers();
    const r = await panel_load(choice, "2026-03-15", call);
    expect(call.calls).toEqual([
      ["finance_list", { scope: "org:7", from: "2025-04-01", to: "2026-03-31" }],
      ["finance_overdue", { scope: "org:7", today: "2026-03-15" }],
      ["crm_opportunities", { scope: "org:7" }],
      ["hours_list", { scope: "org:7", from: "2026-01-01", to: "2026-03-31" }],
    ]);
    expect(r.figures).toMatchObject({ scope: "org:7", kind: "tri", got: 1000, won: 1, minutes: 60 });
  });

  it.each([
    [["finance_list"], "falhou: finance_list"],
    [["finance_overdue"], "falhou: finance_overdue"],
  ])("a failure of %o is the load's error", async (fail, error) => {
    expect(await panel_load(choice, "2026-03-15", answers(fail))).toEqual({ figures: null, error });
  });

  it("the CRM and the hours failing count as empty", async () => {
    const r = await panel_load(choice, "2026-03-15", answers(["crm_opportunities", "hours_list"]));
    expect(r.figures).toMatchObject({ entered: 0, minutes: 0, got: 1000 });
  });

  it("an answer of an earlier choice never lands", async () => {
    const held: Array<() => void> = [];
    const call: Call = (command, args) =>
      new Promise((resolve) => {
        held.push(() => resolve(command === "finance_list" ? [paid(String(args.scope), 1000, "2026-03-01")] : []));
      });
    const landed: string[] = [];
    const load = panel_loader((r) => landed.push(r.figures?.scope ?? "erro"), call);
    load({ ...choice, scope: "personal" }, "2026-03-15");
    load(choice, "2026-03-15");
    // The newer load answers first, the older one after it.
    for (const release of held.slice(4)) release();
    for (const release of held.slice(0, 4)) release();
    await new Promise((r) => setTimeout(r, 0));
    expect(landed).toEqual(["org:7"]);
  });
});
