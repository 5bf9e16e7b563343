import { describe, expect, it } from "vitest";
import { capture_line_read } from "./line_read";

// Thursday 15 January 2026, in the morning.
const THU = new Date(2026, 0, 15, 9, 30);
const FRI = new Date(2026, 0, 16, 9, 30);
const APR = new Date(2026, 3, 15, 9, 30);
const dom = { id: 1, name: "Barbearia do Dom", scope: "personal" };
const ze = { id: 2, name: "Zé", scope: "personal" };

describe("capture_line_read", () => {
  it.each([
    ["client, weekday, time and tag", "mandar proposta pra Barbearia do Dom sexta 15h #vendas", [dom], THU,
      { kind: "followup", date: "2026-01-16", time: "15:00", tags: ["vendas"], title: "mandar proposta pra Barbearia do Dom" }],
    ["the same weekday is next week", "mandar proposta pra Barbearia do Dom sexta 15h", [dom], FRI, { date: "2026-01-23" }],
    ["tomorrow", "ligar amanhã", [], THU, { kind: "tarefa", date: "2026-01-16", title: "ligar", time: null }],
    ["para before tomorrow is cut too", "ligar para amanhã", [], THU, { date: "2026-01-16", title: "ligar" }],
    ["after tomorrow", "pagar boleto depois de amanhã", [], THU, { date: "2026-01-17", title: "pagar boleto" }],
    ["today", "pagar boleto hoje", [], THU, { date: "2026-01-15", title: "pagar boleto" }],
    ["nothing: inbox", "revisar contrato", [], THU, { kind: "inbox", date: null, time: null, title: "revisar contrato" }],
    ["a day that does not exist stops the other rules", "reunião 31/02 sexta", [], THU, { date: null, title: "reunião 31/02 sexta", kind: "inbox" }],
    ["a past day/month moves to next year", "pagar 10/1", [], THU, { date: "2027-01-10", title: "pagar" }],
    ["a written year is kept though past", "pagar 10/1/25", [], THU, { date: "2025-01-10", title: "pagar" }],
    ["a four-digit year", "pagar no 20/03/2026", [], THU, { date: "2026-03-20", title: "pagar" }],
    ["hour 25 is no time", "às 25h", [], THU, { time: null, date: null }],
    ["as 9 is nine o'clock today", "ligar as 9", [], THU, { time: "09:00", date: "2026-01-15", title: "ligar" }],
    ["minutes with h", "call 15h30", [], THU, { time: "15:30" }],
    ["minutes with colon", "call às 7:05 amanhã", [], THU, { time: "07:05", date: "2026-01-16", title: "call" }],
    ["ter is Tuesday", "vou ter que ligar", [], THU, { date: "2026-01-20", title: "vou que ligar" }],
    ["a name shorter than 3 is never matched", "falar com Zé amanhã", [ze], THU, { company: null, kind: "tarefa" }],
    ["tags keep accents, lower-cased", "#Vendas #orçamento", [], THU, { tags: ["vendas", "orçamento"], title: "#Vendas #orçamento" }],
    ["day number later this month", "pagar dia 20", [], THU, { date: "2026-01-20", title: "pagar" }],
    ["day number passed: next month", "pagar no dia 10", [], THU, { date: "2026-02-10", title: "pagar" }],
    ["day beyond the month's end carries", "pagar dia 31", [], APR, { date: "2026-05-01" }],
    ["leading para is dropped", "para o João na segunda", [], THU, { title: "o João", date: "2026-01-19" }],
    ["space before punctuation", "comprar pão , leite amanhã .", [], THU, { title: "comprar pão, leite." }],
  ] as const)("%s", (_, line, companies, now, want) => {
    const got = capture_line_read(line, companies, now);
    expect(got).toMatchObject(want);
  });

  it("Dom is not Sunday when it is part of a client's name", () => {
    const got = capture_line_read("visitar Barbearia do Dom", [dom], THU);
    expect(got.date).toBeNull();
    expect(got.company).toBe(dom);
  });

  it("longest company name wins", () => {
    const short = { id: 3, name: "Barbearia", scope: "personal" };
    expect(capture_line_read("ir na Barbearia do Dom", [short, dom], THU).company).toBe(dom);
  });

  it("chips: date with time, client, tags", () => {
    expect(capture_line_read("mandar proposta pra Barbearia do Dom sexta 15h #vendas", [dom], THU).chips).toEqual([
      "sex, 16/01, 15:00",
      "Barbearia do Dom (CRM)",
      "#vendas",
    ]);
  });
});
