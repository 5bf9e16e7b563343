import { describe, expect, it } from "vitest";
import { type Doc, item_value } from "../docs/page";
import {
  age_text,
  billing_button,
  billing_entry_text,
  billing_groups,
  billing_heading,
  billing_notices,
  billing_start,
  hours_lines_build,
  proposal_choices,
  proposal_doc,
  preview_qty_text,
  hours_doc,
  receipt_doc,
} from "./billing";
import { entry_template } from "./hours";
import type { Entry } from "./types";

const entry = (over: Partial<Entry>): Entry => ({ ...entry_template("personal", "2026-03-02"), id: 1, title: "Revisão", company: null, project: null, ...over });

describe("hours_lines_build", () => {
  it.each([
    ["90 min at 120/h", [{ minutes: 90, rate: 12000 }], [{ name: "Revisão (1h 30)", qty: 1.5, value: 12000 }]],
    ["100 min at 120/h is a lump", [{ minutes: 100, rate: 12000 }], [{ name: "Revisão (1h 40)", qty: 1, value: 20000 }]],
    ["45 min at 100/h", [{ minutes: 45, rate: 10000 }], [{ name: "Revisão (0h 45)", qty: 0.75, value: 10000 }]],
    ["50 min at 100/h is a lump", [{ minutes: 50, rate: 10000 }], [{ name: "Revisão (0h 50)", qty: 1, value: 8333 }]],
    ["65 min names 1h 05", [{ minutes: 65, rate: 0 }], [{ name: "Revisão (1h 05)", qty: 1.08, value: 0 }]],
    [
      "one title at two rates",
      [
        { minutes: 60, rate: 10000 },
        { minutes: 30, rate: 12000 },
        { minutes: 30, rate: 10000 },
      ],
      [
        { name: "Revisão (1h 30)", qty: 1.5, value: 10000 },
        { name: "Revisão (0h 30)", qty: 0.5, value: 12000 },
      ],
    ],
    ["a null rate is 0", [{ minutes: 60, rate: null }], [{ name: "Revisão (1h 00)", qty: 1, value: 0 }]],
  ])("%s", (_n, list, want) => {
    expect(hours_lines_build(list.map((o, i) => entry({ id: i + 1, ...o })), "task", "Horas de serviço")).toEqual(want);
  });

  it("by task, by day and in one line keep the order of first appearance", () => {
    const list = [
      entry({ id: 1, title: "B", day: "2026-03-03", minutes: 30, rate: 12000 }),
      entry({ id: 2, title: "A", day: "2026-03-02", minutes: 30, rate: 12000 }),
      entry({ id: 3, title: "B", day: "2026-03-02", minutes: 60, rate: 12000 }),
    ];
    expect(hours_lines_build(list, "task", "L").map((l) => l.name)).toEqual(["B (1h 30)", "A (0h 30)"]);
    expect(hours_lines_build(list, "day", "Horas de serviço").map((l) => l.name)).toEqual([
      "Horas de serviço · 03/03/2026 (0h 30)",
      "Horas de serviço · 02/03/2026 (1h 30)",
    ]);
    expect(hours_lines_build(list, "one", "Horas de serviço")).toEqual([{ name: "Horas de serviço (2h 00)", qty: 2, value: 12000 }]);
  });

  it("69 minutes at R$ 27,50 are a line of 1,15 h worth 3163 cents", () => {
    const [line] = hours_lines_build([entry({ minutes: 69, rate: 2750 })], "task", "x");
    expect(line).toEqual({ name: "Revisão (1h 09)", qty: 1.15, value: 2750 });
    expect(item_value(line)).toBe(3163);
  });

  it("every rate in steps of R$ 0,50 up to R$ 1.000/h and 1 to 1440 minutes bills to the cent", () => {
    const off: string[] = [];
    const e = entry({});
    for (let r = 0; r <= 100_000; r += 50)
      for (let m = 1; m <= 1440; m++) {
        e.minutes = m;
        e.rate = r;
        const [line] = hours_lines_build([e], "one", "x");
        const exact = Math.floor((m * r + 30) / 60);
        if (item_value(line) !== exact && off.length < 5) off.push(`${m} min a ${r}: ${item_value(line)} ≠ ${exact}`);
      }
    expect(off).toEqual([]);
  });
});

describe("the billing panel", () => {
  const list = [
    entry({ id: 1, companyId: 2, company: "Beta", minutes: 60, rate: 10000, day: "2026-03-03" }),
    entry({ id: 2, companyId: null, minutes: 60, rate: 5000 }),
    entry({ id: 3, companyId: 4, company: "Delta", minutes: 120, rate: 10000, day: "2026-02-20" }),
    entry({ id: 4, companyId: 2, company: "Beta", minutes: 30, rate: 0, day: "2026-02-10" }),
    entry({ id: 5, companyId: 6, company: "Zeta", minutes: 60, rate: 10000 }),
  ];

  it("groups by client, worth most first, ties in order of first appearance", () => {
    const groups = billing_groups(list);
    expect(groups.map((g) => [g.companyId, g.name, g.amount, g.minutes, g.oldest])).toEqual([
      [4, "Delta", 20000, 120, "2026-02-20"],
      [2, "Beta", 10000, 90, "2026-02-10"],
      [6, "Zeta", 10000, 60, "2026-03-02"],
      [0, "Sem cliente", 5000, 60, "2026-03-02"],
    ]);
    expect(billing_groups([])).toEqual([]);
  });

  it("a card is worth what its lines will bill, in the grouping chosen", () => {
    // 69 + 1 + 1440 minutes at R$ 27,50: each entry rounded sums 69209; the line bills 69208.
    const task = [69, 1, 1440].map((m, i) => entry({ id: i + 1, companyId: 7, company: "Sigma", minutes: m, rate: 2750 }));
    const worth = (g: Parameters<typeof hours_lines_build>[1]) => hours_lines_build(task, g, "Horas de serviço").reduce((s, l) => s + item_value(l), 0);
    expect(worth("task")).toBe(69208);
    expect(billing_groups(task)[0].amount).toBe(69208);
    // By day every entry is a line of its own, each rounded.
    const days = task.map((e, i) => ({ ...e, day: `2026-03-0${i + 2}` }));
    expect(billing_groups(days, "day")[0].amount).toBe(69209);
    expect(billing_groups(days, "one")[0].amount).toBe(69208);
    // Ties and order still go by that worth.
    const other = entry({ id: 9, companyId: 8, company: "Tau", minutes: 1510, rate: 2750 });
    expect(billing_groups([other, ...task]).map((g) => [g.companyId, g.amount])).toEqual([
      [8, 69208],
      [7, 69208],
    ]);
  });

  it.each([
    ["no preselection: the first group, all of it", null, { companyId: 4, selected: [3] }],
    ["the group of the first preselected entry, restricted", [4, 5], { companyId: 2, selected: [4] }],
    ["list order decides, not the order of the ids", [4, 2], { companyId: 0, selected: [2] }],
    ["a preselection of nothing known: the first group", [99], { companyId: 4, selected: [3] }],
    ["the client-less group", [2], { companyId: 0, selected: [2] }],
  ])("billing_start: %s", (_n, pre, want) => {
    expect(billing_start(billing_groups(list), list, pre)).toEqual(want);
  });

  it.each([
    ["2026-03-10", "hoje", false],
    ["2026-03-09", "há 1 dia", false],
    ["2026-02-25", "há 13 dias", false],
    ["2026-02-24", "há 14 dias", true],
  ])("age of %s", (oldest, text, warn) => {
    expect(age_text(oldest, "2026-03-10")).toEqual({ text, warn });
  });

  it.each([
    [{ name: "A (1h 30)", qty: 1.5, value: 1 }, "1,5h"],
    [{ name: "A (1h 40)", qty: 1, value: 1 }, "1 un."],
    [{ name: "A (1h 00)", qty: 1, value: 1 }, "1h"],
    [{ name: "A (0h 45)", qty: 0.75, value: 1 }, "0,75h"],
  ])("preview_qty_text %j", (item, want) => {
    expect(preview_qty_text(item)).toBe(want);
  });

  it("lists entries with project and marks those without a rate; notices follow the selection", () => {
    expect(billing_entry_text(entry({ project: "Site", rate: 0 }))).toEqual({ day: "02/03", title: "Revisão · Site", value: "sem valor" });
    expect(billing_entry_text(entry({ rate: 100 }))).toEqual({ day: "02/03", title: "Revisão", value: null });
    const groups = billing_groups(list);
    const none = groups.find((g) => g.companyId === 0) ?? null;
    expect(billing_notices(none, [list[1]])).toEqual([
      "Horas sem cliente: o recibo sai sem nome. Dá para escolher o cliente no documento depois.",
      "Horas que ainda estão rodando ficam fora até o cronômetro parar.",
    ]);
    expect(billing_notices(groups[1], [list[3]])[0]).toBe('Há horas sem valor por hora: elas entram com R$ 0. Defina em "Valores por hora" ou edite o registro.');
    expect(billing_heading(90, "Beta")).toBe("Faturar 1h 30 · Beta");
    expect(billing_button(90, "recibo")).toBe("Criar recibo com 1h 30");
    expect(billing_button(90, "proposta")).toBe("Criar proposta com 1h 30");
    expect(billing_button(90, 7)).toBe("Adicionar 1h 30 à proposta");
  });

  const doc = (over: Partial<Doc>): Doc => ({ ...receipt_doc("personal", null, [], "", "2026-03-10"), id: 1, kind: "proposta", number: 1, title: "Site", ...over });
  const part = { id: 1, n: 1, description: "Entrada", due: "2026-03-10", amount: 100, financeTx: null, paidAt: null, receiptId: null };
  it("offers the scope's draft proposals of the client or of nobody", () => {
    const docs = [
      doc({ id: 1, companyId: 2, installments: [part] }),
      doc({ id: 2, companyId: 3 }),
      doc({ id: 3, companyId: null, title: "Geral" }),
      doc({ id: 4, status: "enviada", companyId: 2 }),
      doc({ id: 5, kind: "recibo", companyId: 2 }),
    ];
    expect(proposal_choices(docs, 2).map((c) => [c.doc.id, c.text])).toEqual([
      [1, 'Proposta em rascunho "Site" · as parcelas serão refeitas'],
      [3, 'Proposta em rascunho "Geral"'],
    ]);
  });

  it("the receipt is titled after the client; the proposal keeps its lines and loses its installments", () => {
    const items = [{ name: "A (1h 00)", qty: 1, value: 100 }];
    const r = receipt_doc("org:x", { id: 2, name: "Beta" }, items, "corpo", "2026-03-10");
    expect(r).toMatchObject({ id: null, scope: "org:x", kind: "recibo", number: 0, title: "Horas · Beta", status: "rascunho", companyId: 2, clientName: "Beta", items, body: "corpo", payment: "Pix", version: 1, issuedAt: "2026-03-10", installments: [] });
    expect(receipt_doc("personal", null, items, "", "2026-03-10")).toMatchObject({ title: "Horas · serviço", companyId: null, clientName: "" });
    // Hours still to be paid go on a new proposal, which leaves them to receive once accepted.
    expect(hours_doc("proposta", "org:x", { id: 2, name: "Beta" }, items, "corpo", "2026-03-10")).toMatchObject({ kind: "proposta", title: "Horas · Beta", companyId: 2, validDays: 15, items, installments: [] });
    const p = doc({ items: [{ name: "Old", qty: 2, value: 5 }], installments: [part], body: "b" });
    expect(proposal_doc(p, items)).toEqual({ ...p, items: [{ name: "Old", qty: 2, value: 5 }, ...items], installments: [] });
  });
});
