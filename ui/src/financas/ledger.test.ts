import { describe, expect, it } from "vitest";
import { month_label, month_range } from "../kit/days";
import {
  type FinanceNames,
  type Tx,
  bar_height,
  form_check,
  kind_switch,
  list_rows,
  month_figures,
  month_txs,
  overdue_line,
  paid_tick_day,
  repetition_txs,
  result_text,
  suggestion_chips,
  tx_new,
  tx_status,
  week_buckets,
} from "./ledger";

let next = 1;
const tx = (p: Partial<Tx>): Tx => ({
  id: next++,
  scope: "personal",
  kind: "out",
  description: "x",
  category: "",
  account: "",
  amount: 1000,
  due: "2024-03-10",
  paidAt: null,
  notes: "",
  ...p,
});

describe("month_range and month_label", () => {
  it.each([
    [2024, 1, "2024-02-01", "2024-02-29"],
    [2023, 1, "2023-02-01", "2023-02-28"],
    [2024, 11, "2024-12-01", "2024-12-31"],
  ])("%i-%i", (y, m, from, to) => {
    expect(month_range(y, m)).toEqual({ from, to });
  });
  it("names the month in lower case", () => {
    expect(month_label("2026-03-05")).toBe("março de 2026");
  });
});

describe("tx_status", () => {
  it.each([
    [{ kind: "in", paidAt: "2024-03-01" }, "Recebido"],
    [{ kind: "out", paidAt: "2024-03-01" }, "Pago"],
    [{ kind: "in", due: "2024-03-09" }, "Atrasado"],
    [{ kind: "in", due: "2024-03-10" }, "A receber"],
    [{ kind: "out", due: "2024-03-11" }, "A pagar"],
  ] as [Partial<Tx>, string][])("%j → %s", (p, status) => {
    expect(tx_status(tx(p), "2024-03-10")).toBe(status);
  });
});

describe("the month's figures and list", () => {
  const today = "2024-04-10";
  const april = month_range(2024, 3);
  const late_pay = tx({ kind: "in", amount: 5000, due: "2024-03-31", paidAt: "2024-04-02" });
  const stale = tx({ kind: "out", amount: 700, due: "2024-03-20" });
  const rent = tx({ kind: "out", amount: 2000, due: "2024-04-05", paidAt: "2024-04-05" });
  const bill = tx({ kind: "out", amount: 300, due: "2024-04-20" });
  const fee = tx({ kind: "in", amount: 1000, due: "2024-04-25" });
  const loaded = [late_pay, rent, bill, fee];

  it("counts a transaction in the month of its paid day", () => {
    expect(month_txs(loaded, april.from, april.to)).toContain(late_pay);
    expect(month_txs([late_pay], "2024-03-01", "2024-03-31")).toEqual([]);
  });

  it("the month's first and last days are in it, the next month's first is not", () => {
    const first = tx({ kind: "in", amount: 4000, due: "2024-04-01" });
    const last = tx({ kind: "out", amount: 900, due: "2024-04-30" });
    const next_month = tx({ kind: "out", amount: 100, due: "2024-05-01" });
    const month = month_txs([first, last, next_month], april.from, april.to);
    expect(month).toEqual([first, last]);
    expect(month_figures(month, [])).toMatchObject({ incomes: 4000, expenses: 900, result: 3100 });
  });

  it("an old open expense adds to overdue only", () => {
    const f = month_figures(month_txs(loaded, april.from, april.to), [stale]);
    expect(f).toEqual({ received: 5000, incomes: 6000, paid: 2000, expenses: 2300, overdue: 700, overdueIn: 0, overdueOut: 1, result: 3700 });
    expect(overdue_line(f)).toBe("1 a pagar vencido(s)");
  });

  it.each([
    [0, 0, "Nada vencido"],
    [2, 0, "2 a receber vencido(s)"],
    [1, 3, "1 a receber · 3 a pagar vencido(s)"],
  ])("overdue line of %i in and %i out", (i, o, text) => {
    const overdue = [...Array(i)].map(() => tx({ kind: "in" })).concat([...Array(o)].map(() => tx({ kind: "out" })));
    expect(overdue_line(month_figures([], overdue))).toBe(text);
  });

  it.each([
    [-150, "− R$\u00a01,50"],
    [150, "R$\u00a01,50"],
  ])("result %i", (c, text) => {
    expect(result_text(c)).toBe(text);
  });

  it.each([
    ["todos", [stale, late_pay, rent, bill, fee]],
    ["receber", [fee]],
    ["pagar", [stale, bill]],
    ["atrasados", [stale]],
    ["realizados", [late_pay, rent]],
  ] as const)("filter %s", (filter, want) => {
    const month = month_txs(loaded, april.from, april.to);
    expect(list_rows(month, [stale], filter, today)).toEqual(want);
  });

  it("an overdue row of this month appears once, sorted by day then id", () => {
    const a = tx({ due: "2024-04-03" });
    const b = tx({ due: "2024-04-03" });
    expect(list_rows([b, a], [a], "todos", today).map((t) => t.id)).toEqual([a.id, b.id]);
  });
});

describe("week buckets", () => {
  it.each([
    ["2023-02-28", ["1–7", "8–14", "15–21", "22–28"]],
    ["2024-02-29", ["1–7", "8–14", "15–21", "22–28", "29–29"]],
    ["2024-04-30", ["1–7", "8–14", "15–21", "22–28", "29–30"]],
    ["2024-03-31", ["1–7", "8–14", "15–21", "22–28", "29–31"]],
  ])("month ending %s", (last, labels) => {
    expect(week_buckets([], last).map((b) => b.label)).toEqual(labels);
  });

  it("sums by effective day, paid part apart", () => {
    const b = week_buckets(
      [tx({ kind: "in", amount: 100, due: "2024-03-07" }), tx({ kind: "in", amount: 50, due: "2024-02-20", paidAt: "2024-03-08" }), tx({ amount: 30, due: "2024-03-31", paidAt: "2024-03-31" })],
      "2024-03-31",
    );
    expect(b.map((x) => [x.inTotal, x.inPaid, x.outTotal, x.outPaid])).toEqual([
      [100, 0, 0, 0],
      [50, 50, 0, 0],
      [0, 0, 0, 0],
      [0, 0, 0, 0],
      [0, 0, 30, 30],
    ]);
  });

  it.each([
    [0, 0, 100, 0, 0],
    [1, 0, 100000, 3, 0],
    [500, 250, 1000, 50, 50],
    [1000, 1000, 1000, 100, 100],
  ])("bar of %i (paid %i) against %i", (total, paid, largest, outer, inner) => {
    expect(bar_height(total, paid, largest)).toEqual({ outer, inner });
  });
});

const names: FinanceNames = { categories: [], accounts: ["Inter"], incomes: ["Cliente A", "Projeto X"], expenses: ["Padaria", "Internet"] };

describe("the entry form", () => {
  it.each([
    ["-50", "x", { error: "Digite um valor maior que zero, como 1.250,00." }],
    ["0", "x", { error: "Digite um valor maior que zero, como 1.250,00." }],
    ["", "x", { error: "Digite um valor maior que zero, como 1.250,00." }],
    ["abc", "x", { error: "Digite um valor maior que zero, como 1.250,00." }],
    ["10", "  ", { error: "Dê uma descrição ao lançamento." }],
    ["1.500", "x", { amount: 150000 }],
    ["1.5", "x", { amount: 150 }],
    ["1.500,50", "x", { amount: 150050 }],
    ["R$ 1.250,00", "x", { amount: 125000 }],
    ["1.000.000.000,00", "x", { amount: 100_000_000_000 }],
    ["1.000.000.000,01", "x", { error: "Digite um valor de até R$ 1.000.000.000,00." }],
    ["5.000.000.000", "x", { error: "Digite um valor de até R$ 1.000.000.000,00." }],
    ["99999999999999999999", "x", { error: "Digite um valor de até R$ 1.000.000.000,00." }],
  ])("amount %j, description %j", (amount, description, want) => {
    expect(form_check(amount, description)).toEqual(want);
  });

  it("repeats from 31 January into the short month", () => {
    const txs = repetition_txs(tx({ id: null, due: "2024-01-31", paidAt: "2024-01-31" }), 3);
    expect(txs.map((t) => [t.due, t.paidAt, t.id])).toEqual([
      ["2024-01-31", "2024-01-31", null],
      ["2024-02-29", null, null],
      ["2024-03-31", null, null],
    ]);
  });

  it.each([
    ["2024-03-17", "2024-03-10", "2024-03-10"],
    ["2024-03-03", "2024-03-10", "2024-03-03"],
    ["2024-03-10", "2024-03-10", "2024-03-10"],
  ])("ticking paid on a row due %s, today %s, sets %s", (due, today, day) => {
    expect(paid_tick_day(due, today)).toBe(day);
  });

  it.each([
    ["personal", "out", "Mercado", "in", ""],
    ["personal", "out", "Minha feira", "in", "Minha feira"],
    ["personal", "in", "Salário", "out", ""],
    ["org:1", "out", "Mercado", "in", "Mercado"],
    ["org:1", "in", "Serviços", "out", ""],
  ] as const)("in %s, %s with %j switched to %s keeps %j", (scope, from, category, to, kept) => {
    expect(kind_switch(tx({ scope, kind: from, category }), to).category).toBe(kept);
  });

  it("a new one is due today in the current month, else on the month's first day", () => {
    expect(tx_new("personal", ["Inter"], "2024-03-10", "2024-03-01", "2024-03-31")).toMatchObject({ due: "2024-03-10", account: "Inter", kind: "out", amount: 0 });
    expect(tx_new("personal", [], "2024-03-10", "2024-04-01", "2024-04-30")).toMatchObject({ due: "2024-04-01", account: "" });
  });

  it.each([
    ["expense chips: used ones, then the fixed list", { kind: "out" }, [], "Sugestões", ["Padaria", "Internet", "Aluguel", "Condomínio", "Energia", "Água", "Celular", "Mercado", "Academia", "Plano de saúde", "Fatura do cartão"], null],
    ["income chips from the scope's projects", { kind: "in" }, [{ name: "Site", scope: "personal", archived: false }, { name: "Velho", scope: "personal", archived: true }, { name: "Outro", scope: "org:1", archived: false }], "Dos seus projetos", ["Site", "Cliente A", "Projeto X"], null],
    ["income chips from every scope when this has none", { kind: "in" }, [{ name: "Outro", scope: "org:1", archived: false }], "Usados antes", ["Outro", "Cliente A", "Projeto X"], null],
    ["income chips with no project at all", { kind: "in" }, [], "Usados antes", ["Cliente A", "Projeto X"], "Crie seus clientes e projetos em Projetos: eles aparecem aqui para escolher."],
  ] as const)("%s", (_n, p, projects, title, chips, hint) => {
    expect(suggestion_chips(tx(p as Partial<Tx>), [...projects], names)).toEqual({ title, chips, hint });
  });

  it("keeps at most 12 chips", () => {
    const many = { ...names, incomes: [...Array(20)].map((_, i) => `C${i}`) };
    expect(suggestion_chips(tx({ kind: "in" }), [], many).chips).toHaveLength(12);
  });
});
