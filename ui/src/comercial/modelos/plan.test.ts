import { describe, expect, it } from "vitest";
import { day_add } from "../../kit/days";
import { PACKAGES, type ModelPackage } from "../../data/models";
import {
  applyPlan,
  calculation_text,
  day_of_month,
  installments_summary,
  money_field_read,
  money_field_write,
  planDocument,
  project_description,
  result_message,
} from "./plan";

const pkg = (key: string) => PACKAGES.find((p) => p.key === key)!;
const plan = (key: string, start: string, rate: number | null, total: number | null = null, extras: boolean[] = []) =>
  applyPlan({ pkg: pkg(key), extras, start, total, rate });
const nbsp = (s: string) => s.replace(/\u00a0/g, " ");

describe("days", () => {
  it.each([
    ["2026-01-31", 1, 5, "2026-02-05"],
    ["2026-01-31", 1, 31, "2026-02-28"],
    ["2024-01-15", 1, 30, "2024-02-29"],
    ["2026-11-10", 2, 1, "2027-01-01"],
    ["2026-03-02", 0, 1, "2026-03-01"],
  ])("day %s + %i months, day %i: %s", (start, k, d, want) => expect(day_of_month(start, k, d)).toBe(want));

  it("adds days across the change of daylight-saving time", () => {
    expect(day_add("2026-10-31", 2)).toBe("2026-11-02");
    expect(day_add("2026-03-02", -2)).toBe("2026-02-28");
  });
});

describe("money fields", () => {
  it.each([
    ["1.234,56", 123456],
    ["120", 12000],
    ["12.5", 12500],
    ["R$ 100,00", 10000],
    ["abc", 0],
    ["", null],
    ["  ", null],
    ["-", null],
    ["1,2,3", null],
    ["-5", -500],
  ])("%s reads %s", (text, cents) => expect(money_field_read(text)).toBe(cents));

  it("writes cents with two decimals the Brazilian way", () => {
    expect([money_field_write(123456), money_field_write(10000), money_field_write(1)]).toEqual(["1.234,56", "100,00", "0,01"]);
  });
});

describe("applyPlan", () => {
  it("Identidade visual from 2026-03-02 at R$ 100,00", () => {
    const p = plan("design-identidade", "2026-03-02", 10000);
    expect([p.end, p.minutes, p.computed, p.total]).toEqual(["2026-03-22", 1560, 260000, 260000]);
    expect(p.items).toEqual([
      { name: "Briefing e pesquisa", qty: 1, value: 40000 },
      { name: "Rotas de logo", qty: 1, value: 100000 },
      { name: "Apresentação", qty: 1, value: 20000 },
      { name: "Ajustes", qty: 1, value: 50000 },
      { name: "Manual e entrega", qty: 1, value: 50000 },
    ]);
    expect(p.installments).toEqual([
      { id: null, n: 1, description: "Na assinatura", due: "2026-03-02", amount: 130000 },
      { id: null, n: 2, description: "Na entrega", due: "2026-03-22", amount: 130000 },
    ]);
    expect(p.tasks).toHaveLength(16);
    expect(p.tasks.slice(0, 2).map((t) => t.due)).toEqual(["2026-03-02", "2026-03-04"]);
    expect(p.tasks.slice(-4).map((t) => t.due)).toEqual(["2026-03-20", "2026-03-22", "2026-03-22", "2026-03-22"]);
    expect(p.tasks[0]).toEqual({ title: "Reunião de briefing", stage: "Briefing e pesquisa", estimateMin: 60, due: "2026-03-02" });
    expect(p.prazo).toBe("3 semanas, de 02/03/2026 a 22/03/2026");
    expect(p.escopo.split("\n")[0]).toBe("• Briefing e pesquisa: reunião de briefing, pesquisa de referências e concorrentes, painel de referências");
    expect(nbsp(installments_summary(p.installments))).toBe("2 parcelas: R$ 1.300,00 em 02/03 · R$ 1.300,00 em 22/03");
    expect(nbsp(calculation_text(pkg("design-identidade"), p, 10000))).toBe("26h × R$ 100,00 = R$ 2.600,00");
  });

  it("Site institucional with Blog at R$ 120,00", () => {
    const p = plan("design-site", "2026-03-02", 12000, null, [true, false]);
    expect([p.end, p.minutes, p.total]).toEqual(["2026-03-29", 2040, 408000]);
    expect(p.items.at(-1)).toEqual({ name: "Blog", qty: 1, value: 48000 });
    expect(p.installments.map((i) => [i.n, i.description, i.due, i.amount])).toEqual([
      [1, "Na assinatura", "2026-03-02", 163200],
      [2, "No meio do projeto", "2026-03-16", 122400],
      [3, "Na entrega", "2026-03-29", 122400],
    ]);
    expect(p.tasks.at(-1)).toMatchObject({ stage: "Blog", due: "2026-03-29" });
  });

  it("a typed total of one centavo keeps the third installment only, with its position", () => {
    const p = plan("design-site", "2026-03-02", 12000, 1);
    expect(p.items.map((i) => i.value)).toEqual([0, 0, 0, 0, 0, 1]);
    expect(p.installments).toEqual([{ id: null, n: 3, description: "Na entrega", due: "2026-03-29", amount: 1 }]);
    expect(nbsp(installments_summary(p.installments))).toBe("R$ 0,01 em 29/03");
  });

  it("Design sob demanda from 2026-01-31 at R$ 100,00, and with a typed total", () => {
    const p = plan("design-demanda", "2026-01-31", 10000);
    expect([p.end, p.computed]).toEqual(["2026-03-31", 540000]);
    expect(p.items).toEqual([{ name: "Design sob demanda · mensalidade", qty: 3, value: 180000 }]);
    expect(p.installments.map((i) => [i.description, i.due, i.amount])).toEqual([
      ["Mês 1", "2026-01-31", 180000],
      ["Mês 2", "2026-02-05", 180000],
      ["Mês 3", "2026-03-05", 180000],
    ]);
    expect(p.tasks.at(-1)!.due).toBe("2026-03-01");
    expect(p.prazo).toBe("3 meses, de 31/01/2026 a 31/03/2026");
    expect(nbsp(calculation_text(pkg("design-demanda"), p, 10000))).toBe("18h por mês × R$ 100,00 × 3 meses = R$ 5.400,00");

    const typed = plan("design-demanda", "2026-01-31", 10000, 100000);
    expect(typed.items).toEqual([
      { name: "Design sob demanda · mensalidade", qty: 2, value: 33333 },
      { name: "Design sob demanda · último mês", qty: 1, value: 33334 },
    ]);
    expect(typed.installments.map((i) => i.amount)).toEqual([33333, 33333, 33334]);
  });

  it("without rate nor total: items of value 0 and no installments", () => {
    const monthly = plan("design-demanda", "2026-01-31", null);
    expect(monthly.items).toEqual([{ name: "Design sob demanda · mensalidade", qty: 3, value: 0 }]);
    expect(monthly.installments).toEqual([]);
    expect(installments_summary(monthly.installments)).toBe("sem parcelas (sem valor definido)");
    expect(nbsp(calculation_text(pkg("design-demanda"), monthly, null))).toBe("18h por mês × R$ — × 3 meses = R$ 0,00");
  });

  it("ignores a negative total", () => {
    expect(plan("design-identidade", "2026-03-02", 10000, -500).total).toBe(260000);
    expect(plan("design-identidade", "2026-03-02", 10000, 0).total).toBe(0);
  });

  it("splits shares that do not add up to 100 in proportion, and charges all at signing without a plan", () => {
    const base: ModelPackage = { ...pkg("design-identidade"), pay: [{ pct: 1, when: "inicio" }, { pct: 3, when: "meio" }] };
    const p = applyPlan({ pkg: base, extras: [], start: "2026-03-02", total: 1000, rate: null });
    expect(p.installments.map((i) => [i.due, i.amount])).toEqual([
      ["2026-03-02", 250],
      ["2026-03-12", 750],
    ]);
    const none = applyPlan({ pkg: { ...base, pay: [] }, extras: [], start: "2026-03-02", total: 1000, rate: null });
    expect(none.installments).toEqual([{ id: null, n: 1, description: "Na assinatura", due: "2026-03-02", amount: 1000 }]);
  });

  it("summarises more than three installments with an ellipsis", () => {
    const p = applyPlan({ pkg: { ...pkg("dev-manutencao") }, extras: [], start: "2026-01-01", total: 600, rate: null });
    expect(nbsp(installments_summary(p.installments))).toBe("6 parcelas: R$ 1,00 em 05/01 · R$ 1,00 em 05/02 · R$ 1,00 em 05/03 …");
  });
});

describe("the documents", () => {
  it("fill the scope and the deadline and leave the other fields", () => {
    const p = plan("design-identidade", "2026-03-02", 10000);
    const proposal = planDocument("proposta", pkg("design-identidade"), p, "personal", "Padaria Sol", "Identidade visual · Padaria Sol", "2026-03-01");
    expect(proposal).toMatchObject({ id: null, kind: "proposta", number: 0, status: "rascunho", clientName: "Padaria Sol", validDays: 15, version: 1, issuedAt: "2026-03-01" });
    expect(proposal.body).toContain("**O que está incluso**\n• Briefing e pesquisa: reunião de briefing");
    expect(proposal.body).toContain("**Prazo**\n3 semanas, de 02/03/2026 a 22/03/2026. O prazo");
    expect(proposal.body).toContain("{{cliente.nome}}");
    expect(proposal.items).toEqual(p.items);
    const contract = planDocument("contrato", { ...pkg("design-identidade"), contract: "{{ escopo }} e {{prazo}}, {{cliente.nome}}" }, p, "personal", "x", "t", "2026-03-01");
    expect(contract.validDays).toBe(0);
    expect(contract.body).toBe(`${p.escopo} e ${p.prazo}, {{cliente.nome}}`);
  });

  it("describe the project and the result", () => {
    const p = plan("design-identidade", "2026-03-02", 10000);
    expect(project_description("Identidade visual", "2026-03-01", p)).toBe('Criado do modelo "Identidade visual" em 01/03/2026. Prazo: 3 semanas, de 02/03/2026 a 22/03/2026.');
    expect(result_message(16, true, true)).toBe("Criado: projeto com 16 tarefas, proposta e contrato em rascunho e oportunidade nova no CRM.");
    expect(result_message(3, false, false)).toBe("Criado: projeto com 3 tarefas, proposta em rascunho.");
  });
});
