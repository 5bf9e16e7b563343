import { describe, expect, test } from "vitest";
import { month_shift } from "../kit/days";
import { money_text } from "../kit/format";
import {
  acceptance_question,
  brand_pix_from_footer,
  brand_pix_twice,
  brand_sample_doc,
  brand_save_object,
  brand_start,
  company_choice,
  company_clear,
  compact_lines,
  desk_cards,
  desk_filter,
  doc_notice,
  doc_opportunity_choices,
  doc_pre_save_check,
  doc_row_subline,
  doc_status_actions,
  doc_template,
  image_check,
  installment_state,
  installments_split,
  item_value_typed,
  parts_cell,
  parts_mismatch,
  receipt_income_choices,
  receipt_records_income,
  same_job_in_ledger,
  short_day_text,
  SPLIT_PRESETS,
  version_doc,
  version_note,
  version_total,
  type Contact,
  type Opportunity,
} from "./desk";
import { doc_default_body } from "./page/page";
import type { Doc, DocKind, DocStatus, Installment } from "./page/types";
import type { Tx } from "../financas/ledger";

const TODAY = "2026-03-10";

function doc(over: Partial<Doc> = {}): Doc {
  return {
    ...doc_template("proposta", "personal", "2026-03-01"),
    id: 1,
    number: 3,
    title: "Site",
    clientName: "Padaria Sol",
    items: [{ name: "Site", qty: 1, value: 300000 }],
    ...over,
  };
}

function part(over: Partial<Installment> = {}): Installment {
  return { id: 10, n: 1, description: "", due: "2026-04-10", amount: 100000, financeTx: null, paidAt: null, receiptId: null, ...over };
}

const three_linked = [
  part({ n: 1, due: "2026-02-10", financeTx: 1, paidAt: "2026-02-11" }),
  part({ n: 2, due: "2026-03-09", financeTx: 2 }),
  part({ n: 3, due: "2026-04-10", financeTx: 3 }),
];

describe("days", () => {
  test.each([
    ["2026-03-10", "10 de mar"],
    ["2026-05-01T10:00:00Z", "01 de mai"],
    ["", ""],
  ])("short_day_text(%j)", (day, want) => expect(short_day_text(day)).toBe(want));

  test.each([
    ["2026-01-31", 1, "2026-02-28"],
    ["2026-01-31", 2, "2026-03-31"],
    ["2024-01-31", 1, "2024-02-29"],
    ["2026-11-15", 3, "2027-02-15"],
  ])("month_shift(%s, %d)", (day, n, want) => expect(month_shift(day, n)).toBe(want));
});

describe("the PARCELAS cell", () => {
  test("paid, overdue and coming installments, in order", () => {
    const cell = parts_cell(doc({ status: "aceita", installments: three_linked }), TODAY);
    expect(cell.dots.map((d) => d.state)).toEqual(["paga", "atrasada", "a receber"]);
    expect(cell.dots[1].tooltip).toBe("2ª · 09 de mar · atrasada");
    expect(cell.text).toBe("1 de 3 paga(s) · 1 atrasada(s)");
  });

  test.each([
    ["before acceptance", { installments: three_linked.map((p) => ({ ...p, financeTx: null, paidAt: null })) }, "3x a definir no aceite", 0],
    ["no installments", { installments: [] }, "à vista no aceite", 0],
    ["a receipt", { kind: "recibo" as DocKind, installments: [] }, "recibo", 0],
    ["all paid", { installments: [part({ financeTx: 1, paidAt: "2026-03-01" })] }, "1 de 1 paga(s)", 1],
  ])("%s", (_name, over, text, dots) => {
    const cell = parts_cell(doc(over), TODAY);
    expect(cell.text).toBe(text);
    expect(cell.dots).toHaveLength(dots);
  });

  test.each([
    ["yesterday", "2026-03-09", "atrasada", "Atrasada", "0 de 1 paga(s) · 1 atrasada(s)"],
    ["today", TODAY, "a receber", "A receber", "0 de 1 paga(s)"],
    ["tomorrow", "2026-03-11", "a receber", "A receber", "0 de 1 paga(s)"],
  ])("an open installment due %s: the cell agrees with its own line", (_name, due, dot, line, text) => {
    const p = part({ due, financeTx: 1 });
    const cell = parts_cell(doc({ status: "aceita", installments: [p] }), TODAY);
    expect(cell.dots.map((d) => d.state)).toEqual([dot]);
    expect(installment_state(p, TODAY)).toEqual({ kind: dot === "atrasada" ? "overdue" : "due", text: line });
    expect(cell.text).toBe(text);
  });

  test("at most 12 dots", () => {
    const many = Array.from({ length: 14 }, (_, i) => part({ n: i + 1, financeTx: i + 1 }));
    expect(parts_cell(doc({ installments: many }), TODAY).dots).toHaveLength(12);
  });
});

describe("rows and the compact list", () => {
  test.each([
    ["a draft", {}, "Proposta nº 0003 · v1"],
    ["sent", { status: "enviada" as DocStatus, sentAt: "2026-03-02", version: 2 }, "Proposta nº 0003 · v2 · enviada 02 de mar"],
    ["accepted", { status: "aceita" as DocStatus, sentAt: "2026-03-02", closedAt: "2026-03-05" }, "Proposta nº 0003 · v1 · enviada 02 de mar · aceita 05 de mar"],
  ])("the subline of %s", (_name, over, want) => expect(doc_row_subline(doc(over))).toBe(want));

  test("the compact lines", () => {
    expect(compact_lines(doc({ status: "aceita", installments: three_linked }), TODAY)).toEqual({
      title: "Site",
      status: "Aceita",
      line1: `Proposta · Padaria Sol · ${money_text(300000)}`,
      line2: "Proposta nº 0003 · v1 · 1/3 paga(s) · 1 atrasada(s)",
    });
    expect(compact_lines(doc({ clientName: " " }), TODAY).line1).toBe(`Proposta · sem cliente · ${money_text(300000)}`);
  });

  test.each([
    ["not linked", part(), { kind: "none" }],
    ["with a receipt", part({ financeTx: 1, paidAt: "2026-03-01", receiptId: 7 }), { kind: "receipt", receiptId: 7 }],
    ["paid", part({ financeTx: 1, paidAt: "2026-03-01" }), { kind: "paid", text: "Recebida 01 de mar" }],
    ["overdue", part({ financeTx: 1, due: "2026-03-09" }), { kind: "overdue", text: "Atrasada" }],
    ["due today", part({ financeTx: 1, due: TODAY }), { kind: "due", text: "A receber" }],
  ])("installment_state %s", (_name, p, want) => expect(installment_state(p, TODAY)).toEqual(want));
});

describe("the Mesa", () => {
  const docs = [
    doc({ id: 1, status: "rascunho" }),
    doc({ id: 2, status: "rascunho", items: [{ name: "a", qty: 2, value: 1000 }] }),
    doc({ id: 3, status: "enviada", sentAt: "2026-03-01" }),
    doc({ id: 4, status: "enviada", sentAt: "2026-03-07" }),
    doc({ id: 5, status: "aceita", installments: three_linked }),
    doc({ id: 6, kind: "contrato", status: "assinado", items: [{ name: "b", qty: 1, value: 5000 }], installments: [part({ financeTx: 9, due: "2026-03-01" })] }),
    doc({ id: 7, status: "cancelado", installments: [part({ financeTx: 8, due: "2026-03-01" })] }),
  ];

  test("the five cards", () => {
    const cards = desk_cards(docs, TODAY);
    expect(cards.map((c) => [c.label, c.count, c.line])).toEqual([
      ["Rascunhos", 2, `${money_text(302000)} em preparo`],
      ["Enviadas", 2, "a mais antiga há 9 dia(s)"],
      ["Aceitas e assinados", 2, `${money_text(305000)} fechados`],
      ["A receber", 1, `${money_text(100000)} em parcelas`],
      ["Atrasadas", 2, money_text(200000)],
    ]);
    expect(cards[4].alarm).toBe(true);
  });

  test("empty cards", () => {
    const cards = desk_cards([doc({ status: "enviada", sentAt: null })], TODAY);
    expect(cards[1].line).toBe("nada esperando resposta");
    expect(cards[4]).toMatchObject({ count: 0, line: "nenhuma", alarm: false });
  });

  test.each([
    ["todos", "", [1, 2, 3]],
    ["contrato", "", [2]],
    ["todos", "  PADARIA ", [1, 3]],
    ["todos", "site padaria", [1]],
    ["recibo", "x", []],
  ] as const)("filter %s, search %j", (kind, search, want) => {
    const list = [
      doc({ id: 1, title: "Site", clientName: "Padaria" }),
      doc({ id: 2, kind: "contrato", title: "Manutenção", clientName: "Bar" }),
      doc({ id: 3, title: "Logo", clientName: "padaria Lua" }),
    ];
    expect(desk_filter(list, kind, search).map((d) => d.id)).toEqual(want);
  });
});

describe("status buttons", () => {
  const labels = (d: Doc) => doc_status_actions(d).actions.map((a) => `${a.label}→${a.to}${a.main ? "*" : ""}${a.ask ? "?" : ""}`);
  test.each([
    ["recibo", "rascunho", ["Emitir recibo→emitido*"], true],
    ["recibo", "emitido", ["Cancelar→cancelado?"], false],
    ["recibo", "cancelado", [], true],
    ["proposta", "rascunho", ["Marcar como enviada→enviada*", "Aceita em mãos→aceita?"], true],
    ["contrato", "rascunho", ["Marcar como enviado→enviada*", "Assinado→assinado?"], true],
    ["proposta", "enviada", ["Aceita→aceita*?", "Recusada→recusada"], true],
    ["contrato", "enviada", ["Assinado→assinado*?", "Recusado→recusada"], true],
    ["proposta", "aceita", ["Cancelar→cancelado?"], false],
    ["contrato", "assinado", ["Cancelar→cancelado?"], false],
    ["proposta", "recusada", [], true],
    ["proposta", "cancelado", [], true],
  ] as const)("%s %s", (kind, status, want, canDelete) => {
    const d = doc({ kind, status });
    expect(labels(d)).toEqual(want);
    expect(doc_status_actions(d).canDelete).toBe(canDelete);
  });

  test("the cancel questions", () => {
    expect(doc_status_actions(doc({ status: "aceita" })).actions[0].ask).toBe("Cancelar? As parcelas ainda não recebidas saem de Finanças; as recebidas ficam.");
    expect(doc_status_actions(doc({ kind: "recibo", status: "emitido" })).actions[0].ask).toBe("Cancelar este recibo? Ele fica guardado como cancelado.");
  });

  test.each([
    ["no installments", {}, `Confirmar? Uma parcela de ${money_text(300000)} entra em Finanças como "a receber". Depois disso o documento não muda mais.`],
    [
      "three, with a deal",
      { opportunityId: 4, installments: [part(), part(), part()] },
      `Confirmar? 3 parcelas somando ${money_text(300000)} entram em Finanças como "a receber", e a oportunidade no CRM fica como ganha. Depois disso o documento não muda mais.`,
    ],
    [
      "a deal whose money is in the ledger already",
      { opportunityId: 4, dealInLedger: true, installments: [part(), part()] },
      `Confirmar? A receita deste negócio já está em Finanças como "a receber" (do ganho no CRM ou de outro documento): nada entra de novo, e a oportunidade no CRM fica como ganha. Depois disso o documento não muda mais.`,
    ],
  ])("the acceptance question, %s", (_name, over, want) => expect(acceptance_question(doc(over))).toBe(want));
});

describe("notices", () => {
  test.each([
    ["a draft", {}, null],
    ["cancelled", { status: "cancelado" as DocStatus, closedAt: TODAY }, "Cancelado. O documento não muda mais."],
    ["accepted", { status: "aceita" as DocStatus, closedAt: TODAY }, "Aceita em 10 de mar. O documento não muda mais; para outra condição, cancele e crie outro."],
    ["signed without a day", { status: "assinado" as DocStatus }, "Assinado em —. O documento não muda mais; para outra condição, cancele e crie outro."],
    ["sent", { status: "enviada" as DocStatus, sentAt: TODAY }, "Enviada em 10 de mar. Se você editar, abre a versão 2 em rascunho; a enviada fica em Versões."],
    ["refused at version 2", { status: "recusada" as DocStatus, sentAt: null, version: 2 }, "Recusada. Se você editar, abre a versão 3 em rascunho; a enviada fica em Versões."],
  ])("%s", (_name, over, want) => expect(doc_notice(doc(over))).toBe(want));
});

describe("versions", () => {
  test("notes, totals and the overlay", () => {
    expect(version_note("Enviada em 2026-03-02")).toBe("Enviada em 02/03/2026");
    const v = { version: 1, note: "", createdAt: "", snapshot: { title: "Antigo", items: [{ name: "x", qty: 1, value: 5 }], installments: [{ n: 1, description: "Entrada", due: "2026-04-01", amount: 5 }], total: 5 } };
    expect(version_total(v)).toBe(5);
    expect(version_total({ ...v, snapshot: {} })).toBe(0);
    const shown = version_doc(doc({ version: 2, installments: [part()] }), v);
    expect(shown).toMatchObject({ title: "Antigo", version: 1, clientName: "Padaria Sol", items: [{ name: "x", qty: 1, value: 5 }] });
    expect(shown?.installments).toEqual([{ id: null, n: 1, description: "Entrada", due: "2026-04-01", amount: 5, financeTx: null, paidAt: null, receiptId: null }]);
    expect(version_doc(doc(), { ...v, snapshot: null })).toBeNull();
  });
});

describe("the brand", () => {
  test.each([
    ["pix at the end", { footer: "site.com · Pix: ana@x.com" }, { pix: "ana@x.com", footer: "site.com" }],
    ["chave pix at the start", { footer: "Chave PIX: 123 | Instagram @ana" }, { pix: "123", footer: "Instagram @ana" }],
    ["pix in the middle", { footer: "site.com · pix : k1 · @ana" }, { pix: "k1", footer: "site.com · @ana" }],
    ["a Pix already set", { pix: "k", footer: "Pix: outra" }, { pix: "k", footer: "Pix: outra" }],
    ["no pix in the footer", { footer: "site.com" }, { footer: "site.com" }],
  ])("brand_pix_from_footer, %s", (_name, brand, want) => expect(brand_pix_from_footer(brand)).toEqual(want));

  test("the dialog starts from the defaults under the stored brand", () => {
    expect(brand_start({ name: "Ana", color: "#000000" })).toEqual({ color: "#000000", font: "serif", showPix: true, name: "Ana" });
  });

  test("the Pix twice warning", () => {
    expect(brand_pix_twice({ pix: "k", footer: "Pix: k" })).toBe(true);
    expect(brand_pix_twice({ pix: "k", footer: "Pix: k", showPix: false })).toBe(false);
    expect(brand_pix_twice({ pix: " ", footer: "Pix: k" })).toBe(false);
  });

  test("the saved object never carries empty images or support colour", () => {
    const saved = brand_save_object({ name: "Ana", logo: "", logoDark: "", signature: "", color2: "", color: "#2238C4", footer: "" });
    expect(saved).toEqual({ name: "Ana", color: "#2238C4", footer: "" });
    expect(brand_save_object({ logo: "data:image/png;base64,QQ==" })).toEqual({ logo: "data:image/png;base64,QQ==" });
  });

  test.each([
    [1_048_576, "data:image/png;base64,QQ==", { what: "logo", feminine: false }, null],
    [1_048_577, null, { what: "logo", feminine: false }, "a imagem do logo passa de 1 MB: diminua e tente de novo"],
    [10, "data:image/gif;base64,QQ==", { what: "assinatura", feminine: true }, "use PNG, JPG, WEBP ou SVG para a assinatura"],
    [10, "data:image/gif;base64,QQ==", { what: "logo para fundo colorido", feminine: false }, "use PNG, JPG, WEBP ou SVG para o logo para fundo colorido"],
  ])("image_check of %d bytes", (size, url, w, want) => expect(image_check(size, url, w)).toBe(want));

  test.each(["proposta", "contrato", "recibo"] as const)("the sample %s", (kind) => {
    const d = brand_sample_doc(kind, "org:a", new Date("2026-06-01T01:00:00Z"));
    expect(d).toMatchObject({ id: 1, number: 4, title: "Site novo", scope: "org:a", clientName: "Cliente de exemplo", payment: "Pix", version: 1, issuedAt: "2026-06-01" });
    expect(d.body).toBe(doc_default_body(kind));
    expect(d.validDays).toBe(kind === "proposta" ? 15 : 0);
    if (kind === "recibo") {
      expect(d.items).toEqual([{ name: 'Parcela 1/2 de "Site novo"', qty: 1, value: 300000 }]);
      expect(d.installments).toEqual([]);
    } else {
      expect(d.items.map((i) => i.value)).toEqual([480000, 60000]);
      expect(d.installments.map((p) => [p.due, p.amount])).toEqual([
        ["2026-12-10", 300000],
        ["2027-01-10", 300000],
      ]);
    }
  });
});

describe("the editor", () => {
  test.each([
    ["proposta", "Nova proposta", 15],
    ["contrato", "Novo contrato", 0],
    ["recibo", "Novo recibo", 0],
  ] as const)("doc_template %s", (kind, title, validDays) => {
    expect(doc_template(kind, "personal", TODAY)).toEqual({
      id: null,
      scope: "personal",
      kind,
      number: 0,
      title,
      status: "rascunho",
      companyId: null,
      contactId: null,
      opportunityId: null,
      clientName: "",
      clientDoc: "",
      items: [],
      body: doc_default_body(kind),
      validDays,
      payment: "Pix",
      account: "",
      version: 1,
      issuedAt: TODAY,
      sentAt: null,
      closedAt: null,
      receiptOf: null,
      installments: [],
      updatedAt: "",
    });
  });

  test("installments_split", () => {
    const three = installments_split(100000, 3, "2026-01-31");
    expect(three.map((p) => [p.n, p.amount, p.due, p.description, p.id])).toEqual([
      [1, 33333, "2026-01-31", "", null],
      [2, 33333, "2026-02-28", "", null],
      [3, 33334, "2026-03-31", "", null],
    ]);
    const half = SPLIT_PRESETS[1];
    expect(installments_split(1001, half.count, "2026-03-10", half.descriptions).map((p) => [p.amount, p.description])).toEqual([
      [500, "Entrada"],
      [501, "Na entrega"],
    ]);
    expect(installments_split(0, 3, TODAY)).toEqual([]);
    expect(installments_split(100, 0, TODAY)).toEqual([]);
    // A first due date of a six-digit-year field is no day to count months from.
    expect(installments_split(100, 2, "22027-03-10")).toEqual([]);
    expect(installments_split(100, 1, TODAY, ["À vista"])).toMatchObject([{ amount: 100, description: "À vista" }]);
  });

  test.each([
    ["an empty title", { title: "  " }, [], "Dê um título ao documento."],
    [
      "a wrong value on line 2",
      {
        items: [
          { name: "a", qty: 1, value: 1 },
          { name: "b", qty: 1, value: 1 },
        ],
      },
      ["1,00", "abc"],
      "Valor inválido no item 2. Use, por exemplo, 1.200,00.",
    ],
    ["an unnamed line", { items: [{ name: " ", qty: 1, value: 1 }] }, [], "Todo item precisa de um nome."],
    [
      "installments off the total",
      { installments: [part({ amount: 100 })] },
      [],
      `As parcelas somam ${money_text(100)}, mas o total é ${money_text(300000)}. Use "Recalcular parcelas".`,
    ],
    ["a receipt's installments are not compared", { kind: "recibo" as DocKind, installments: [part({ amount: 1 })] }, [], null],
    ["all good", {}, ["3.000,00"], null],
  ])("doc_pre_save_check, %s", (_name, over, texts, want) => expect(doc_pre_save_check(doc(over), texts)).toBe(want));

  test("the mismatch notice", () => {
    expect(parts_mismatch(doc({ installments: [part({ amount: 100 })] }))).toBe(`As parcelas somam ${money_text(100)} e o total é ${money_text(300000)}.`);
    expect(parts_mismatch(doc({ installments: [part({ amount: 300000 })] }))).toBeNull();
  });

  test.each([
    ["1.200,00", 120000],
    ["0", 0],
    ["-5", 7],
    ["abc", 7],
  ])("item_value_typed(%j)", (text, want) => expect(item_value_typed({ name: "a", qty: 1, value: 7 }, text).value).toBe(want));

  describe("choosing a company", () => {
    const company = { id: 5, scope: "personal", name: "Padaria Sol" };
    const contacts: Contact[] = [
      { id: 1, companyId: 5, name: "Ana", decides: false },
      { id: 2, companyId: 5, name: "Bia", decides: true },
      { id: 3, companyId: 6, name: "Caio", decides: true },
    ];
    const opps: Opportunity[] = [
      { id: 8, companyId: 5, contactId: null, title: "Velha", value: 1, stage: "ganho" },
      { id: 9, companyId: 5, contactId: null, title: "Site da padaria", value: 450000, stage: "conversa" },
    ];

    test("the deciding contact and the first open deal, which gives the title and one line", () => {
      const d = company_choice(doc({ items: [], title: "Nova proposta" }), company, contacts, opps);
      expect(d).toMatchObject({ companyId: 5, clientName: "Padaria Sol", contactId: 2, opportunityId: 9, title: "Site da padaria" });
      expect(d.items).toEqual([{ name: "Site da padaria", qty: 1, value: 450000 }]);
    });

    test.each([
      ["an empty title", "  ", "Site da padaria"],
      ["the new document's title", "Nova proposta", "Site da padaria"],
      ["the title of the deal chosen before", "Logo da padaria", "Site da padaria"],
      ["a typed title", "Site + agenda on-line · Padaria Sol", "Site + agenda on-line · Padaria Sol"],
    ])("the deal's title replaces %s only while it was made automatically", (_, title, want) => {
      const before = [...opps, { id: 4, companyId: 6, contactId: null, title: "Logo da padaria", value: 1, stage: "conversa" }];
      const d = company_choice(doc({ kind: "proposta", items: [], title, opportunityId: 4 }), company, contacts, before);
      expect(d.title).toBe(want);
      expect(d.items).toEqual([{ name: "Site da padaria", qty: 1, value: 450000 }]);
    });

    test("existing items stay; no deciding contact takes the first; no open deal leaves none", () => {
      const d = company_choice(doc(), company, contacts.slice(0, 1), opps.slice(0, 1));
      expect(d).toMatchObject({ contactId: 1, opportunityId: null, title: "Site" });
      expect(d.items).toHaveLength(1);
      expect(company_choice(doc(), { ...company, id: 7 }, contacts, opps)).toMatchObject({ contactId: null, opportunityId: null });
    });

    test("leaving the CRM clears the links and keeps the name", () => {
      expect(company_clear(doc({ companyId: 5, contactId: 2, opportunityId: 9 }))).toMatchObject({ companyId: null, contactId: null, opportunityId: null, clientName: "Padaria Sol" });
    });
  });
});

describe("one job, booked once", () => {
  const deal = (id: number, stage: string): Opportunity => ({ id, companyId: 7, contactId: null, title: `Negócio ${id}`, value: 1000000, stage });
  const proposal = doc({ id: 1, number: 1, companyId: 7, opportunityId: 4, status: "aceita", items: [{ name: "Site", qty: 1, value: 1000000 }], installments: three_linked });
  const contract = doc({ id: 2, number: 1, kind: "contrato", companyId: 7, items: [{ name: "Site", qty: 1, value: 1000000 }], installments: [part(), part(), part()] });

  test.each([
    ["an open deal", deal(5, "negociacao"), [proposal], true],
    ["a deal another document won", deal(4, "ganho"), [proposal], true],
    ["a deal won in the CRM alone", deal(4, "ganho"), [], false],
    ["a won deal whose document was cancelled", deal(4, "ganho"), [{ ...proposal, status: "cancelado" as DocStatus }], false],
    ["a lost deal", deal(4, "perdido"), [proposal], false],
  ])("the contract's deal choices: %s", (_name, o, docs, offered) => {
    expect(doc_opportunity_choices(contract, [o], [...docs, contract]).map((x) => x.id)).toEqual(offered ? [o.id] : []);
  });

  test.each<[string, Partial<Doc>, "twin" | "held" | "plain"]>([
    ["off the deal, same client and total", {}, "twin"],
    ["tied to the won deal", { opportunityId: 4, dealInLedger: true }, "held"],
    ["another total", { items: [{ name: "Site", qty: 1, value: 900000 }] }, "plain"],
    ["another client", { companyId: 8 }, "plain"],
    ["no CRM client", { companyId: null }, "plain"],
  ])("the signing question, %s", (_name, over, want) => {
    const c = { ...contract, ...over };
    const text = doc_status_actions(c, [proposal, c]).actions.find((a) => a.to === "assinado")?.ask;
    const expected = {
      twin: `Atenção: Proposta nº 0001 "Site", do mesmo cliente e do mesmo total (${money_text(1000000)}), já está em Finanças. Se é o mesmo trabalho, use "Ligar à oportunidade dela": nada entra de novo. Confirmando, 3 parcelas somando ${money_text(1000000)} entram em Finanças como "a receber" de novo. Depois disso o documento não muda mais.`,
      held: acceptance_question(c),
      plain: acceptance_question(c),
    }[want];
    expect(text).toBe(expected);
    expect(same_job_in_ledger(c, [proposal, c]) !== null).toBe(want === "twin");
  });
});

describe("a receipt of billed hours", () => {
  const hours = doc({ kind: "recibo", billsHours: true, issuedAt: "2026-03-09", items: [{ name: "Layout (5h 01)", qty: 1, value: 90300 }] });
  const tx = (id: number, over: Partial<Tx> = {}): Tx => ({ id, scope: "personal", kind: "in", description: "PIX Acme", category: "", account: "", amount: 90300, due: "2026-03-07", paidAt: "2026-03-07", notes: "", ...over });

  test.each<[string, Partial<Doc>, string | null]>([
    ["of billed hours", {}, `Emitir? ${money_text(90300)} entra em Finanças como recebido em 09/03/2026. Se esse dinheiro já está lá (uma linha do extrato, por exemplo), escolha-o abaixo e nada entra de novo. Depois disso o recibo não muda mais.`],
    ["of an installment", { receiptOf: 12 }, null],
    ["of no hours", { billsHours: false }, null],
  ])("the issue question, %s", (_name, over, want) => {
    expect(doc_status_actions({ ...hours, ...over }).actions[0].ask).toBe(want);
    expect(receipt_records_income({ ...hours, ...over })).toBe(want !== null);
  });

  test("it is tied only to a received income of its amount that no document holds, newest first", () => {
    const held = doc({ id: 9, status: "aceita", installments: [part({ financeTx: 3 })] });
    const txs = [tx(1), tx(2, { paidAt: "2026-03-08" }), tx(3), tx(4, { paidAt: null }), tx(5, { kind: "out" }), tx(6, { amount: 90000 })];
    expect(receipt_income_choices(hours, txs, [hours, held]).map((t) => t.id)).toEqual([2, 1]);
  });
});
