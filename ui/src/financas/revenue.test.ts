import { describe, expect, it } from "vitest";
import type { Tx } from "./ledger";
import { change_text, previous_span, revenue_summary, revenue_text, span_of } from "./revenue";

let next = 1;
const inc = (p: Partial<Tx>): Tx => ({
  id: next++,
  scope: "personal",
  kind: "in",
  description: "Cliente A",
  category: "",
  account: "",
  amount: 1000,
  due: "2024-03-10",
  paidAt: null,
  notes: "",
  ...p,
});

describe("spans", () => {
  const custom = { from: "2024-05-02", to: "2024-05-09" };
  it.each([
    ["mes", { from: "2024-03-01", to: "2024-03-31" }],
    ["anterior", { from: "2024-02-01", to: "2024-02-29" }],
    ["tres", { from: "2024-01-01", to: "2024-03-31" }],
    ["ano", { from: "2024-01-01", to: "2024-12-31" }],
    ["datas", custom],
  ] as const)("%s of March 2024", (choice, span) => {
    expect(span_of(choice, 2024, 2, custom)).toEqual(span);
  });
  it("the months before January fall in the year before", () => {
    expect(span_of("anterior", 2024, 0, custom)).toEqual({ from: "2023-12-01", to: "2023-12-31" });
    expect(span_of("tres", 2024, 0, custom)).toEqual({ from: "2023-11-01", to: "2024-01-31" });
  });
  it.each([
    [{ from: "2024-03-01", to: "2024-03-31" }, { from: "2024-01-30", to: "2024-02-29" }],
    [{ from: "2024-03-10", to: "2024-03-10" }, { from: "2024-03-09", to: "2024-03-09" }],
  ])("previous of %j", (span, prev) => {
    expect(previous_span(span)).toEqual(prev);
  });
});

describe("revenue_summary", () => {
  const span = { from: "2024-03-01", to: "2024-03-31" };
  const today = "2024-03-15";

  it("figures, groups and the concentration notice", () => {
    const list = [
      inc({ amount: 6000, due: "2024-03-05", paidAt: "2024-03-05", category: "Serviços", account: "Inter" }),
      inc({ description: "Cliente B", amount: 3000, due: "2024-03-20" }),
      inc({ description: "Cliente B", amount: 1000, due: "2024-03-02" }),
      inc({ amount: 5000, due: "2024-02-10", paidAt: "2024-02-12" }),
      inc({ kind: "out", amount: 99999, due: "2024-03-05" }),
    ];
    const s = revenue_summary(list, span, today);
    expect([s.received, s.toReceive, s.toReceiveCount, s.late, s.lateCount, s.total, s.receivedPercent, s.change]).toEqual([6000, 3000, 1, 1000, 1, 10000, 60, 20]);
    expect(s.byOrigin.map((g) => [g.name, g.total, g.received, g.count, g.percent])).toEqual([
      ["Cliente A", 6000, 6000, 1, 60],
      ["Cliente B", 4000, 0, 2, 40],
    ]);
    expect(s.byCategory.map((g) => g.name)).toEqual(["Serviços", "Sem categoria"]);
    expect(s.byAccount.map((g) => [g.name, g.total])).toEqual([["Inter", 6000]]);
    expect(s.concentration).toBe("Cliente A é 60% das receitas do período. Vale ficar de olho na dependência de uma origem só.");
    expect(s.overdue.map((t) => t.amount)).toEqual([1000]);
    const text = revenue_text("Pessoal", span, s);
    expect(text.split("\n")).toEqual([
      "Resumo das receitas · Pessoal · 01/03/2024 a 31/03/2024",
      "",
      "Recebido: R$\u00a060,00 (+20% sobre o período anterior)",
      "A receber: R$\u00a030,00 (1 lançamento(s))",
      "Atrasado: R$\u00a010,00 (1 lançamento(s))",
      "Total previsto no período: R$\u00a0100,00",
      "",
      "Por origem:",
      "  Cliente A: R$\u00a060,00 (60%), recebido R$\u00a060,00",
      "  Cliente B: R$\u00a040,00 (40%), recebido R$\u00a00,00",
      "",
      "Por categoria:",
      "  Serviços: R$\u00a060,00 (60%)",
      "  Sem categoria: R$\u00a040,00 (40%)",
      "",
      "Atrasados:",
      "  Cliente B: R$\u00a010,00, venceu em 02/03/2024",
    ]);
  });

  it.each([
    ["a single client", [inc({ amount: 100 }), inc({ amount: 100 })], null],
    ["no group at half", [inc({ amount: 49 }), inc({ description: "B", amount: 26 }), inc({ description: "C", amount: 25 })], null],
    ["exactly half", [inc({ amount: 50 }), inc({ description: "B", amount: 50 })], "Cliente A é 50% das receitas do período. Vale ficar de olho na dependência de uma origem só."],
  ])("concentration with %s", (_n, list, notice) => {
    expect(revenue_summary(list, span, today).concentration).toBe(notice);
  });

  it("a blank description groups as Sem nome and nothing before gives no change", () => {
    const s = revenue_summary([inc({ description: " ", paidAt: "2024-03-03" })], span, today);
    expect(s.byOrigin[0].name).toBe("Sem nome");
    expect(s.change).toBeNull();
    expect(change_text(s.change)).toBe("sem receitas no período anterior");
    expect(change_text(-33)).toBe("-33% sobre o período anterior");
  });

  it("an empty span has zero figures", () => {
    const s = revenue_summary([], span, today);
    expect([s.total, s.receivedPercent, s.byOrigin.length]).toEqual([0, 0, 0]);
  });
});
