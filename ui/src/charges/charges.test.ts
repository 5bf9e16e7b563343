import { describe, expect, it } from "vitest";
import { money_text } from "../kit/format";
import {
  type ChargeItem,
  amount_short,
  before_band,
  calendar_days,
  calendar_weeks,
  charges_line,
  compact_when,
  due_word,
  email_subject,
  greet_name,
  later_text,
  message_text,
  month_shift,
  month_totals,
  name_line,
  origin_line,
  queue_cards,
  queue_groups,
  queue_period,
  state_text,
  tone_initial,
  totals_text,
  what_charged,
  with_preposition,
} from "./charges";
import { CHARGES_GUIDE } from "./guide";

const TODAY = "2026-03-10"; // a Tuesday

function item(over: Partial<ChargeItem> = {}): ChargeItem {
  return {
    txId: 1,
    description: "Consultoria de março",
    amount: 100000,
    due: TODAY,
    paidAt: null,
    installmentId: null,
    n: null,
    of: null,
    documentId: null,
    docKind: null,
    docNumber: null,
    docTitle: null,
    companyId: null,
    client: "",
    contact: "",
    phone: "",
    email: "",
    receiptId: null,
    charges: 0,
    lastAt: null,
    lastChannel: null,
    lastTone: null,
    ...over,
  };
}

const installment = (n: number, of: number, over: Partial<ChargeItem> = {}) =>
  item({ installmentId: 7, n, of, documentId: 3, docKind: "proposta", docNumber: 12, docTitle: "Site novo", client: "Acme", ...over });

const R = (cents: number) => money_text(cents);

describe("the tone a receivable opens in", () => {
  it.each([
    ["due today", item({ due: TODAY }), "lembrete"],
    ["due in five days", item({ due: "2026-03-15" }), "lembrete"],
    ["3 days overdue, never charged", item({ due: "2026-03-07" }), "venceu"],
    ["3 days overdue, charged as venceu", item({ due: "2026-03-07", charges: 1, lastTone: "venceu" }), "segunda"],
    ["3 days overdue, last charge a lembrete", item({ due: "2026-03-07", charges: 1, lastTone: "lembrete" }), "venceu"],
    ["6 days overdue", item({ due: "2026-03-04" }), "venceu"],
    ["7 days overdue", item({ due: "2026-03-03" }), "segunda"],
    ["a month overdue", item({ due: "2026-02-01" }), "segunda"],
  ])("%s → %s", (_, i, tone) => {
    expect(tone_initial(i, TODAY)).toBe(tone);
  });
});

describe("the due word of a reminder", () => {
  it.each([
    ["2026-03-10", "hoje"],
    ["2026-03-11", "amanhã"],
    ["2026-03-15", "dom, 15/03"],
    ["2026-04-01", "qua, 01/04"],
    ["2026-03-02", "hoje"], // a reminder chosen by hand for an overdue one
  ])("%s → %s", (due, word) => {
    expect(due_word(due, TODAY)).toBe(word);
  });
});

describe("the parts of a message", () => {
  it.each([
    ["contact first word", item({ contact: "  Ana Souza ", client: "Acme" }), "Ana"],
    ["client when no contact", item({ client: "Padaria Pão Quente" }), "Padaria"],
    ["nobody", item(), ""],
  ])("name: %s", (_, i, name) => {
    expect(greet_name(i)).toBe(name);
  });

  it.each([
    ["2 of 3", installment(2, 3), 'a parcela 2 de 3 de "Site novo"', 'da parcela 2 de 3 de "Site novo"'],
    ["the only one", installment(1, 1), 'o pagamento de "Site novo"', 'do pagamento de "Site novo"'],
    ["typed in Finanças", item(), '"Consultoria de março"', 'de "Consultoria de março"'],
  ])("what is charged: %s", (_, i, what, joined) => {
    expect(what_charged(i)).toBe(what);
    expect(with_preposition(what)).toBe(joined);
  });
});

describe("the three messages", () => {
  const ana = installment(2, 3, { contact: "Ana Souza", due: "2026-03-11" });
  const brand = { name: " Estúdio Lima ", pix: " lima@pix.com " };

  it("a reminder of installment 2 of 3 due tomorrow, with the Pix block and the brand", () => {
    expect(message_text(ana, "lembrete", brand, true, TODAY)).toBe(
      `Oi, Ana! Tudo bem? Passando para lembrar que a parcela 2 de 3 de "Site novo" (${R(100000)}) vence amanhã.\n\nPix: lima@pix.com\n\nObrigado!\nEstúdio Lima`,
    );
  });

  it("no Pix block when unticked or without a key; no signature without a name", () => {
    const plain = `Oi, Ana! Tudo bem? Passando para lembrar que a parcela 2 de 3 de "Site novo" (${R(100000)}) vence amanhã.\n\nObrigado!`;
    expect(message_text(ana, "lembrete", { pix: "x" }, false, TODAY)).toBe(plain);
    expect(message_text(ana, "lembrete", { pix: "   ", name: "" }, true, TODAY)).toBe(plain);
    expect(message_text(ana, "lembrete", null, true, TODAY)).toBe(plain);
  });

  it("venceu names the due day and asks for the receipt", () => {
    const late = installment(1, 1, { contact: "Bruno", due: "2026-03-07" });
    expect(message_text(late, "venceu", null, false, TODAY)).toBe(
      `Oi, Bruno! Tudo bem? O pagamento de "Site novo" (${R(100000)}) venceu em 07/03 e ainda não encontrei o pagamento por aqui.\n\n` +
        "Se já pagou, me manda o comprovante que eu dou baixa. Se precisar de mais uns dias, sem problema, só me avisa.\n\nObrigado!",
    );
  });

  it("segunda proposes today + 3 days", () => {
    const late = installment(2, 3, { contact: "Bruno", due: "2026-03-01" });
    expect(message_text(late, "segunda", null, false, TODAY)).toBe(
      `Oi, Bruno. Voltando ao assunto da parcela 2 de 3 de "Site novo" (${R(100000)}), em aberto desde 01/03. Consegue pagar até sex, 13/03? Se for melhor outra data, me diz qual que eu anoto aqui.\n\nObrigado!`,
    );
  });

  it("without contact nor client the greeting has no name", () => {
    const nobody = item({ due: "2026-03-01" });
    expect(message_text(nobody, "lembrete", null, false, TODAY).startsWith("Oi! Tudo bem? Passando")).toBe(true);
    expect(message_text(nobody, "venceu", null, false, TODAY).startsWith('Oi! Tudo bem? "Consultoria de março"')).toBe(true);
    expect(message_text(nobody, "segunda", null, false, TODAY).startsWith('Oi. Voltando ao assunto de "Consultoria de março"')).toBe(true);
  });
});

describe("the e-mail subject", () => {
  it.each([
    ["2 of 3 reminder", installment(2, 3), "lembrete", `Lembrete de vencimento: Parcela 2/3 · Site novo (${R(100000)})`],
    ["the only one, late", installment(1, 1), "venceu", `Pagamento em aberto: Site novo (${R(100000)})`],
    ["typed, second charge", item({ amount: 4550 }), "segunda", `Pagamento em aberto: Consultoria de março (${R(4550)})`],
  ] as const)("%s", (_, i, tone, subject) => {
    expect(email_subject(i, tone)).toBe(subject);
  });
});

describe("the lines naming a receivable", () => {
  it.each([
    ["2 of 3 of a proposal", installment(2, 3), "Parcela 2 de 3 · Proposta nº 0012"],
    ["the only one of a contract", installment(1, 1, { docKind: "contrato", docNumber: 3 }), "Parcela única · Contrato nº 0003"],
    ["typed with a client", item({ client: "Acme" }), "Consultoria de março · Finanças"],
    ["typed without client", item(), "Lançamento de Finanças"],
  ])("origin: %s", (_, i, line) => {
    expect(origin_line(i)).toBe(line);
  });

  it.each([
    [item({ contact: " Ana ", client: " Acme " }), "Ana · Acme"],
    [item({ client: "Acme" }), "Acme"],
    [item(), "Consultoria de março"],
  ])("name line %#", (i, line) => {
    expect(name_line(i)).toBe(line);
  });

  it.each([
    [item({ paidAt: "2026-03-05" }), "paga em 05/03", false],
    [item({ due: "2026-03-09" }), "venceu há 1 dia", true],
    [item({ due: "2026-03-01" }), "venceu há 9 dias", true],
    [item({ due: TODAY }), "vence hoje", false],
    [item({ due: "2026-03-13" }), "vence sex, 13/03", false],
  ])("state %#", (i, text, late) => {
    expect(state_text(i, TODAY)).toEqual({ text, late });
  });

  it("charges and compact lines", () => {
    expect(charges_line(item())).toBeNull();
    expect(charges_line(item({ charges: 1, lastAt: "2026-03-05", lastChannel: "whatsapp" }))).toBe("1 cobrança · a última em 05/03 por WhatsApp");
    expect(charges_line(item({ charges: 3, lastAt: "2026-03-06", lastChannel: "manual" }))).toBe("3 cobranças · a última em 06/03 por marcado à mão");
    expect(compact_when(item({ paidAt: "2026-03-02" }), TODAY)).toBe("pago 02/03");
    expect(compact_when(item(), TODAY)).toBe("hoje");
    expect(compact_when(item({ due: "2026-03-15" }), TODAY)).toBe("dom, 15/03");
  });
});

describe("the queue", () => {
  it.each([
    ["the 25th of a 31-day month", "2026-03-25", { from: "2026-03-01", to: "2026-04-01" }],
    ["the 10th", "2026-03-10", { from: "2026-03-01", to: "2026-03-31" }],
    ["the 24th", "2026-03-24", { from: "2026-03-01", to: "2026-03-31" }],
    ["the 28th of February", "2026-02-28", { from: "2026-02-01", to: "2026-03-07" }],
    ["the end of December", "2025-12-30", { from: "2025-12-01", to: "2026-01-06" }],
  ])("period on %s", (_, today, period) => {
    expect(queue_period(today)).toEqual(period);
  });

  const list = [
    item({ txId: 1, due: "2026-01-20" }),
    item({ txId: 2, due: "2026-03-05", paidAt: "2026-02-27" }), // paid last month, due this one
    item({ txId: 3, due: "2026-03-08", amount: 2000 }),
    item({ txId: 4, due: "2026-03-09", paidAt: "2026-03-09", amount: 700 }),
    item({ txId: 5, due: TODAY, amount: 300 }),
    item({ txId: 6, due: "2026-03-17", amount: 400 }),
    item({ txId: 7, due: "2026-03-18", amount: 500 }),
    item({ txId: 8, due: "2026-03-30", amount: 600 }),
  ];
  const g = queue_groups(list, TODAY);

  it("groups by paid, overdue, this week and later in the list's order", () => {
    const ids = (xs: ChargeItem[]) => xs.map((i) => i.txId);
    expect(ids(g.paid)).toEqual([4]);
    expect(ids(g.overdue)).toEqual([1, 3]);
    expect(ids(g.week)).toEqual([5, 6]);
    expect(ids(g.later)).toEqual([7, 8]);
  });

  it("the three cards", () => {
    expect(queue_cards(g, TODAY)).toEqual([
      { title: "Atrasado", value: R(102000), hint: "2 parcelas · a mais antiga há 49 dias", tone: "error" },
      { title: "Vence nos próximos 7 dias", value: R(700), hint: "2 parcelas", tone: "warn" },
      { title: "Recebido em março", value: R(700), hint: "1 parcela", tone: "ok" },
    ]);
    const none = queue_groups([], TODAY);
    expect(queue_cards(none, TODAY).map((c) => [c.hint, c.tone])).toEqual([
      ["Nada atrasado", "muted"],
      ["0 parcelas", "muted"],
      ["0 parcelas", "muted"],
    ]);
  });

  it("the later link", () => {
    expect(later_text(g.later, "2026-03-31", false)).toBe(`Depois: 2 parcelas até 31/03, ${R(1100)} · ver`);
    expect(later_text(g.later.slice(0, 1), "2026-04-01", true)).toBe(`Depois: 1 parcela até 01/04, ${R(500)} · esconder`);
  });
});

describe("the calendar", () => {
  it.each([
    [{ year: 2026, month: 0 }, -1, { year: 2025, month: 11 }],
    [{ year: 2026, month: 11 }, 1, { year: 2027, month: 0 }],
    [{ year: 2026, month: 5 }, 1, { year: 2026, month: 6 }],
  ])("month shift %#", (m, n, want) => {
    expect(month_shift(m, n)).toEqual(want);
  });

  it("whole weeks from the Monday on or before the first", () => {
    const march = calendar_weeks(2026, 2); // 1 March 2026 is a Sunday
    expect(march).toHaveLength(6);
    expect(march[0]).toEqual([null, null, null, null, null, null, "2026-03-01"]);
    expect(march[5]).toEqual(["2026-03-30", "2026-03-31", null, null, null, null, null]);
    const feb2027 = calendar_weeks(2027, 1); // begins on a Monday, 28 days
    expect(feb2027).toHaveLength(4);
    expect(feb2027[0][0]).toBe("2027-02-01");
    expect(feb2027[3][6]).toBe("2027-02-28");
  });

  const month = [
    item({ txId: 1, due: "2026-03-05", amount: 1000 }),
    item({ txId: 2, due: "2026-03-20", amount: 2000 }),
    item({ txId: 3, due: "2026-03-02", paidAt: "2026-03-04", amount: 4000 }),
    item({ txId: 4, due: "2026-02-27", paidAt: "2026-03-03", amount: 8000 }),
    item({ txId: 5, due: "2026-03-31", paidAt: "2026-04-02", amount: 16000 }),
  ];

  it("totals: due in the month, paid in the month, due before today and still open", () => {
    const t = month_totals(month, "2026-03-01", "2026-03-31", TODAY);
    expect(t).toEqual({ expected: 23000, received: 12000, late: 1000 });
    expect(totals_text(t)).toBe(`Previsto ${R(23000)} · recebido ${R(12000)} · atrasado ${R(1000)}`);
  });

  it("each item sits on its paid day within the month, else its due day", () => {
    const days = calendar_days(month, "2026-03-01", "2026-03-31");
    expect([...days.entries()].map(([d, xs]) => [d, xs.map((i) => i.txId)])).toEqual([
      ["2026-03-05", [1]],
      ["2026-03-20", [2]],
      ["2026-03-04", [3]],
      ["2026-03-03", [4]],
      ["2026-03-31", [5]],
    ]);
  });

  it("the band of what is still open from before the month", () => {
    const before = [
      item({ txId: 1, client: "Acme", due: "2026-01-05", amount: 1000 }),
      item({ txId: 2, due: "2026-02-01", amount: 2000 }),
      item({ txId: 3, client: "Beta", due: "2026-02-10", paidAt: "2026-03-01" }),
      item({ txId: 4, client: "Gama", due: "2026-02-20", amount: 3000 }),
      item({ txId: 5, client: "Delta", due: "2026-02-25", amount: 4000 }),
      item({ txId: 6, client: "Épsilon", due: "2026-02-26", amount: 5000 }),
      item({ txId: 7, client: "Zeta", due: "2026-03-02" }),
    ];
    const band = before_band(before, "2026-03-01");
    expect(band?.first.txId).toBe(1);
    expect(band?.text).toBe(
      `Antes deste mês ainda falta: Acme (${R(1000)}, 05/01), Consultoria de março (${R(2000)}, 01/02), Gama (${R(3000)}, 20/02) e mais 2.`,
    );
    expect(before_band(before.slice(0, 2), "2026-03-01")?.text).toBe(`Antes deste mês ainda falta: Acme (${R(1000)}, 05/01), Consultoria de março (${R(2000)}, 01/02).`);
    expect(before_band(before.slice(6), "2026-03-01")).toBeNull();
  });

  it("amounts drop a final ,00", () => {
    expect(amount_short(150000)).toBe(R(150000).slice(0, -3));
    expect(amount_short(150050)).toBe(R(150050));
  });
});

describe("the guide", () => {
  it("names the system's notice, not another system's", () => {
    expect(CHARGES_GUIDE.when).toBe("Toda manhã, quando o aviso do sistema disser que há parcela atrasada, ou ao planejar o mês no calendário.");
    expect(JSON.stringify(CHARGES_GUIDE)).not.toContain("Windows");
    expect(CHARGES_GUIDE.how).toHaveLength(4);
  });
});

describe("today's boundary of the receivables", () => {
  // TODAY is Tuesday 2026-03-10: a receivable due the day before, on the day and the day after.
  it.each([
    ["due yesterday, open", "2026-03-09", null, 1000, "venceu há 1 dia", true, "venceu", "hoje"],
    ["due today, open", "2026-03-10", null, 0, "vence hoje", false, "lembrete", "hoje"],
    ["due tomorrow, open", "2026-03-11", null, 0, "vence qua, 11/03", false, "lembrete", "amanhã"],
    ["due yesterday, paid today", "2026-03-09", "2026-03-10", 0, "paga em 10/03", false, "venceu", "hoje"],
  ])("%s", (_, due, paidAt, late, state, is_late, tone, word) => {
    const i = item({ due, paidAt, amount: 1000 });
    expect(month_totals([i], "2026-03-01", "2026-03-31", TODAY).late).toBe(late);
    expect(state_text(i, TODAY)).toEqual({ text: state, late: is_late });
    expect(tone_initial(i, TODAY)).toBe(tone);
    expect(due_word(due, TODAY)).toBe(word);
  });

  it.each([
    ["the month's last day", "2026-03-31", "2026-03-31", 0],
    ["the day after the month", "2026-03-31", "2026-04-01", 1000],
    ["a receivable due on the leap day, the day after", "2028-02-29", "2028-03-01", 1000],
  ])("atrasado on %s", (_, due, today, late) => {
    const from = `${due.slice(0, 8)}01`;
    expect(month_totals([item({ due, amount: 1000 })], from, due, today).late).toBe(late);
  });
});
