import { describe, expect, it } from "vitest";
import {
  CompaniesById,
  board_build,
  capitalised,
  chance_read,
  contact_pick,
  companies_by_id,
  cooling_days,
  date_text,
  day_number,
  days_from,
  drag_announcements,
  drop_action,
  followup_after_done,
  followup_join,
  followup_label,
  followup_shift,
  followup_status,
  funnel_figures,
  hidden_stages,
  kind_label,
  loss_reasons,
  money_read,
  new_title,
  panel_status,
  stage_code,
  stage_name,
  stage_pick,
  term,
  value_field,
  value_read,
  value_text,
  vocab_stage_write,
  won_month_line,
} from "./funnel";
import { opp } from "./fixtures";
import { company_blank, type Company } from "./records";

const TODAY = "2024-03-15";

const company = (over: Partial<Company> = {}): Company => ({ ...company_blank("personal", "Padaria"), id: 1, ...over });

describe("the vocabulary", () => {
  it.each([
    [{}, "oportunidade", "Oportunidade", "Nova oportunidade"],
    [{ terms: { oportunidade: "  negócio " } }, "negócio", "Negócio", "Novo negócio"],
    [{ terms: { oportunidade: "PROPOSTA" } }, "PROPOSTA", "PROPOSTA", "Nova PROPOSTA"],
    [{ terms: { oportunidade: "   " } }, "oportunidade", "Oportunidade", "Nova oportunidade"],
    [{ terms: "x" }, "oportunidade", "Oportunidade", "Nova oportunidade"],
    [{ terms: { oportunidade: "negociação" } }, "negociação", "Negociação", "Nova negociação"],
    [{ terms: { oportunidade: "job" } }, "job", "Job", "Novo job"],
  ])("terms %o: %s, %s, %s", (vocab, word, cap, title) => {
    expect(term(vocab, "oportunidade")).toBe(word);
    expect(capitalised(term(vocab, "oportunidade"))).toBe(cap);
    expect(new_title(term(vocab, "oportunidade"))).toBe(title);
  });

  it("names stages by the override, an unknown key as the first stage", () => {
    const vocab = { stages: { contato: { name: " Abordado " }, reuniao: { name: "" } } };
    expect(stage_name(vocab, "contato")).toBe("Abordado");
    expect(stage_name(vocab, "reuniao")).toBe("Reunião marcada");
    expect(stage_name(vocab, "xyz")).toBe("Identificado");
  });

  it.each([
    ["absent", {}, ["Preço", "Sem resposta", "Fechou com outro", "Sem orçamento agora", "Não era o perfil", "Desistiu do projeto"]],
    ["its visible, named entries trimmed", { lost: [{ name: " Caro " }, { name: "Sumiu", hidden: true }, { name: "  " }, { hidden: false }] }, ["Caro"]],
    ["an empty list", { lost: [] }, []],
  ])("loss reasons, %s", (_, vocab, want) => {
    expect(loss_reasons(vocab)).toEqual(want);
  });

  it.each([
    ["a new name", { pack: "agencia", stages: { contato: { hidden: true } } }, { name: " Abordado " }, { pack: "agencia", stages: { contato: { hidden: true, name: "Abordado" } } }],
    ["the default name removes it", { stages: { contato: { name: "X", hidden: true } } }, { name: "Primeiro contato" }, { stages: { contato: { hidden: true } } }],
    ["blanks remove it", { stages: { contato: { name: "X" } }, terms: { empresa: "loja" } }, { name: "   " }, { stages: {}, terms: { empresa: "loja" } }],
    ["hiding keeps the name", { stages: { contato: { name: "X" } } }, { hidden: true }, { stages: { contato: { name: "X", hidden: true } } }],
  ])("the stage write: %s", (_, vocab, change, want) => {
    expect(vocab_stage_write(vocab, "contato", change)).toEqual(want);
  });

  it("lists the hidden open stages in order", () => {
    expect(hidden_stages({ stages: { proposta: { hidden: true }, contato: { hidden: true }, ganho: { hidden: true }, conversa: { hidden: false } } })).toEqual(["contato", "proposta"]);
  });

  it.each([
    ["estagio", "Funil"],
    ["ligacao", "Ligação"],
    ["nota", "Anotação"],
    ["sms", "sms"],
  ])("kind %s reads %s", (kind, want) => expect(kind_label(kind)).toBe(want));
});

describe("dates and money", () => {
  it.each([
    ["2024-03-14", "2024-03-15", 1],
    ["2024-03-15T23:00", "2024-03-15", 0],
    // Across the change of daylight-saving time in a southern zone the noon rule still counts days.
    ["2024-02-01", "2024-03-01", 29],
    ["2024-03-20", "2024-03-15", -5],
    ["2023-12-31", "2024-01-01", 1],
    ["2024-02-28", "2024-03-01", 2],
    ["2023-02-28", "2023-03-01", 1],
    ["2000-01-01", "2024-01-01", 8766],
  ])("days from %s to %s: %i", (a, b, want) => expect(days_from(a, b)).toBe(want));

  it("counts days as the calendar does inside and outside the years it keeps a table of", () => {
    const pad = (n: number) => String(n).padStart(2, "0");
    const epoch = day_number("1970-01-01");
    for (let y = 1890; y <= 2210; y += y > 1960 && y < 2140 ? 1 : 7)
      for (let m = 1; m <= 12; m++)
        for (const d of [1, 15, 28, new Date(Date.UTC(y, m, 0)).getUTCDate()])
          expect(day_number(`${y}-${pad(m)}-${pad(d)}T10:00`) - epoch).toBe(Date.UTC(y, m - 1, d) / 86_400_000);
  });

  it.each([["2024-13-01"], ["2024-00-10"], ["2024-06-1"], ["2024-6-01"], ["abcd-ef-gh"], [""]])(
    "reads %j as the digits' codes give it, with or without the table",
    (text) => {
      // The same sums through the civil formula alone, as the counting did before the table.
      const at = (i: number) => text.charCodeAt(i) - 48;
      let y = at(0) * 1000 + at(1) * 100 + at(2) * 10 + at(3);
      const m = at(5) * 10 + at(6);
      const d = at(8) * 10 + at(9);
      if (m <= 2) y--;
      const era = Math.floor(y / 400);
      const yoe = y - era * 400;
      const doy = (((153 * (m > 2 ? m - 3 : m + 9) + 2) / 5) | 0) + d - 1;
      expect(day_number(text)).toBe(era * 146097 + yoe * 365 + ((yoe / 4) | 0) - ((yoe / 100) | 0) + doy);
    },
  );

  it.each([
    ["identificado", 0],
    ["qualificado", 1],
    ["contato", 2],
    ["conversa", 3],
    ["reuniao", 4],
    ["diagnostico", 5],
    ["proposta", 6],
    ["negociacao", 7],
    ["ganho", 8],
    ["perdido", 9],
    // Unknown keys, also of a known key's length, are the first stage.
    ["", 0],
    ["GANHO", 0],
    ["ganhos", 0],
    ["perdida", 0],
    ["propostas", 0],
    ["negociação", 0],
    // A known key's length and first letter, another text.
    ["contata", 0],
    ["reuniÃo", 0],
    ["pontato", 0],
    ["perdidos", 0],
    ["conversO", 0],
    ["pesquisa", 0],
    ["quagnostico", 0],
    ["dualificado", 0],
    ["xontato", 0],
  ])("stage %j has the code %i", (stage, want) => expect(stage_code(stage)).toBe(want));

  it.each([
    ["2024-03-05", "5 de mar"],
    ["2024-12-25T09:30", "25 de dez, 09:30"],
  ])("%s shows as %s", (value, want) => expect(date_text(value)).toBe(want));

  it.each([
    ["4.800,00", 480000],
    ["R$ 1.234,56", 123456],
    ["1,234.56", 123456],
    ["12,5", 1250],
    ["1.234.567", 123456700],
    ["1.5", 150],
    ["1.500", 150000],
    ["1.50", 150],
    ["-10", -1000],
    ["(10,00)", -1000],
    ["0,005", 1],
    ["", null],
    ["  R$ ", null],
    ["abc", undefined],
    ["1,2,3", undefined],
    ["1.2.3,4.5", undefined],
  ])("money %j reads %j", (typed, want) => expect(money_read(typed)).toBe(want));

  it.each([
    ["", 0],
    ["abc", null],
    ["-5", null],
    ["50", 5000],
  ])("the value field %j gives %j", (typed, want) => expect(value_read(typed)).toBe(want));

  it("shows values and the field text", () => {
    expect(value_text({ value: 480000, monthly: true })).toBe("R$\u00a04.800,00/mês");
    expect(value_field(480000)).toBe("4.800,00");
    expect(value_field(0)).toBe("");
  });

  it.each([
    ["", 0],
    ["-3", 0],
    ["150", 100],
    ["45", 45],
    ["x", 0],
  ])("the chance %j is %i", (typed, want) => expect(chance_read(typed)).toBe(want));
});

describe("follow-ups and cooling", () => {
  it.each([
    [null, "none", "sem follow-up"],
    ["2024-03-14", "late", "atrasado 1 d"],
    ["2024-03-10T09:00", "late", "atrasado 5 d"],
    ["2024-03-15T23:00", "today", "hoje, 23:00"],
    ["2024-03-15", "today", "hoje"],
    ["2024-03-16T08:15", "soon", "amanhã, 08:15"],
    ["2024-03-16", "soon", "amanhã"],
    ["2024-04-02T10:00", "soon", "2 de abr, 10:00"],
  ])("%s is %s: %s", (at, status, label) => {
    expect(followup_status({ followUpAt: at }, TODAY)).toBe(status);
    expect(followup_label({ followUpAt: at }, TODAY)).toBe(label);
  });

  it.each([
    ["later of last contact and stage day, 14 days", { stageAt: "2024-02-01" }, { lastContact: "2024-03-01T10:00:00" }, 14],
    ["13 days is not cooling", { stageAt: "2024-03-02" }, { lastContact: null }, null],
    ["a recent contact saves an old stage", { stageAt: "2023-01-01" }, { lastContact: "2024-03-14" }, null],
    ["no contact counts as nothing", { stageAt: "2024-02-15" }, { lastContact: null }, 29],
    ["a closed deal never cools", { stageAt: "2023-01-01", stage: "ganho" }, {}, null],
  ])("%s", (_, o, c, want) => {
    expect(cooling_days(opp(o), company(c), TODAY)).toBe(want);
  });

  it.each([
    ["2024-03-20T10:00", 1, "2024-03-21T10:00"],
    ["2024-03-10T10:00", 1, "2024-03-16T10:00"],
    ["2024-03-15", 7, "2024-03-22"],
    [null, 2, "2024-03-17"],
  ])("shifting %s by %i gives %s", (at, n, want) => expect(followup_shift(at, n, TODAY)).toBe(want));

  it("a done follow-up moves to today + 2 keeping its time", () => {
    expect(followup_after_done("2024-03-01T16:45", TODAY)).toBe("2024-03-17T16:45");
    expect(followup_after_done("2024-03-30", TODAY)).toBe("2024-03-17");
  });

  it.each([
    ["", "10:00", null],
    ["2024-03-20", "", "2024-03-20"],
    ["2024-03-20", "10:00", "2024-03-20T10:00"],
  ])("date %j and time %j join as %j", (d, t, want) => expect(followup_join(d, t)).toBe(want));
});

describe("the four figures", () => {
  it("rounds each weighted term before adding", () => {
    const f = funnel_figures([opp({ id: 1, value: 3333, chance: 45 }), opp({ id: 2, value: 3333, chance: 45 })], TODAY);
    expect(f.weighted).toBe(3000);
    expect(f.open).toBe(6666);
    expect(f.openCount).toBe(2);
  });

  it("counts follow-ups due, late, missing and the month's closings", () => {
    const f = funnel_figures(
      [
        opp({ followUpAt: "2024-03-15T23:00" }),
        opp({ followUpAt: "2024-03-14" }),
        opp({ followUpAt: null }),
        opp({ followUpAt: "2024-03-20" }),
        opp({ stage: "ganho", value: 1000, closedAt: "2024-03-02", followUpAt: "2024-03-01" }),
        opp({ stage: "ganho", value: 500, closedAt: "2024-02-28" }),
        opp({ stage: "perdido", closedAt: "2024-03-10" }),
      ],
      TODAY,
    );
    expect([f.due, f.late, f.none]).toEqual([2, 1, 1]);
    expect([f.wonMonth, f.wonCount, f.closedCount]).toEqual([1000, 1, 2]);
    expect(won_month_line(f)).toBe("1 ganho(s) de 2 fechada(s) · 50%");
    expect(won_month_line(funnel_figures([], TODAY))).toBe("nenhum fechamento ainda");
  });

  it.each([
    ["2024-03-31", true],
    ["2024-03", true],
    ["2024-03T", true],
    ["2024-0", false],
    ["", false],
    ["2023-03-15", false],
    ["2024-04-01", false],
    ["1024-03-15", false],
    ["2024/03-15", false],
  ])("a deal closed at %j is of today's month: %s", (closedAt, want) => {
    const f = funnel_figures([opp({ stage: "ganho", value: 700, closedAt }), opp({ stage: "perdido", closedAt })], TODAY);
    expect([f.wonCount, f.wonMonth, f.closedCount]).toEqual(want ? [1, 700, 2] : [0, 0, 0]);
  });
});

describe("the board", () => {
  const companies = companies_by_id([company({ id: 1, lastContact: null })]);

  it("keeps list order, hides an empty hidden stage and keeps one that holds a card", () => {
    const vocab = { stages: { qualificado: { hidden: true }, contato: { hidden: true, name: "Abordado" } } };
    const opps = [
      opp({ id: 3, stage: "contato", value: 100 }),
      opp({ id: 1, stage: "contato", value: 200, stageAt: "2024-02-01" }),
      opp({ id: 2, stage: "coisa" }),
      opp({ id: 4, stage: "ganho", value: 900, closedAt: "2024-03-01" }),
      opp({ id: 5, stage: "perdido" }),
    ];
    const b = board_build(opps, companies, vocab, TODAY);
    expect(b.columns.map((c) => c.stage)).toEqual(["identificado", "contato", "conversa", "reuniao", "diagnostico", "proposta", "negociacao"]);
    const contato = b.columns[1];
    expect([contato.name, contato.hidden, contato.total]).toEqual(["Abordado", true, 300]);
    expect(contato.cards.map((c) => [c.opp.id, c.cooling])).toEqual([
      [3, null],
      [1, 43],
    ]);
    expect(b.columns[0].cards.map((c) => c.opp.id)).toEqual([2]);
    expect(b.won).toEqual({ count: 1, monthValue: 900 });
    expect(b.lost).toEqual({ count: 1 });
    expect(board_build(opps.slice(2), companies, vocab, TODAY).columns.some((c) => c.stage === "contato")).toBe(false);
  });

  it.each([
    ["ids close together", [1, 2, 3]],
    ["ids far apart", [1, 500_000, 3]],
    ["more companies than deals", [1, 2, 3, 4, 5, 6, 7, 8, 9, 10]],
  ])("each card's cooling mark is its deal's, company looked up by id: %s", (_, ids) => {
    const known = ids.map((id, i) => company({ id, lastContact: i === 0 ? null : i === 1 ? "2024-03-10T09:00:00" : "2024-01-20" }));
    const by_id = companies_by_id(known);
    const opps = [ids[0], ids[1], ids[2], 777].map((companyId, i) => opp({ id: i + 1, companyId, stage: "contato", stageAt: "2024-01-02" }));
    const b = board_build(opps, by_id, {}, TODAY);
    expect(b.columns.find((c) => c.stage === "contato")?.cards.map((c) => c.cooling)).toEqual(opps.map((o) => cooling_days(o, by_id.get(o.companyId), TODAY)));
  });

  it.each([
    ["ids close together", [3, 1, 2], [1, 2, 3]],
    ["a repeated id, the later company kept", [1, 2, 1], [1, 2]],
    ["ids far apart", [1, 500_000], null],
    ["a negative id", [1, -2], null],
    ["a fractional id", [1, 2.5], null],
    ["no companies", [], null],
  ])("the map by id and the list it keeps agree: %s", (_, ids, listed) => {
    const known = ids.map((id, i) => company({ id, name: `E${i}` }));
    const by_id = companies_by_id([...known, company({ id: null })]);
    const plain = new Map(known.map((c) => [c.id as number, c]));
    expect([...by_id]).toEqual([...plain]);
    const list = by_id.list;
    if (listed === null) expect(list).toBeNull();
    else {
      expect(list).not.toBeNull();
      for (const id of [...listed, 0, 4, 777, -1]) expect(list?.[id]).toBe(plain.get(id));
    }
  });

  it.each([
    ["set", (m: CompaniesById) => m.set(2, company({ id: 2, lastContact: "2024-03-14" })), [40, null]],
    ["delete", (m: CompaniesById) => m.delete(2), [40, 73]],
    ["clear", (m: CompaniesById) => m.clear(), [73, 73]],
  ] as const)("a change to the map by id (%s) drops its list, and the board reads the map", (_, change, want) => {
    const by_id = companies_by_id([company({ id: 1, lastContact: "2024-02-04" }), company({ id: 2, lastContact: "2024-02-05" })]);
    change(by_id);
    expect(by_id.list).toBeNull();
    const opps = [1, 2].map((companyId) => opp({ id: companyId, companyId, stage: "contato", stageAt: "2024-01-02" }));
    expect(board_build(opps, by_id, {}, TODAY).columns[2].cards.map((c) => c.cooling)).toEqual(want);
  });

  it.each([
    ["its own column sends nothing", opp({ stage: "contato" }), "contato", [], { kind: "none" }],
    ["an unknown stage stands in the first column", opp({ stage: "coisa" }), "identificado", [], { kind: "none" }],
    ["the won area opens the win dialog", opp(), "ganho", [], { kind: "win" }],
    ["the lost area opens the lose dialog", opp(), "perdido", [], { kind: "lose" }],
    ["an empty stage takes ord 1", opp(), "proposta", [], { kind: "move", stage: "proposta", ord: 1 }],
    ["all at 0 or below takes ord 1", opp(), "proposta", [opp({ stage: "proposta", ord: 0 }), opp({ stage: "proposta", ord: -4 })], { kind: "move", stage: "proposta", ord: 1 }],
    ["one past the largest there", opp(), "proposta", [opp({ stage: "proposta", ord: 7 }), opp({ stage: "conversa", ord: 40 }), opp({ stage: "proposta", ord: 3 })], { kind: "move", stage: "proposta", ord: 8 }],
  ] as const)("a drop: %s", (_, card, target, opps, want) => {
    expect(drop_action(card, target, opps)).toEqual(want);
  });
});

describe("the panel", () => {
  it("a segment takes the stage's chance, its own stage the chance it had", () => {
    const original = opp({ stage: "conversa", chance: 40 });
    const moved = stage_pick(original, "proposta", original);
    expect([moved.stage, moved.chance]).toEqual(["proposta", 60]);
    expect(stage_pick(moved, "conversa", original).chance).toBe(40);
  });

  it.each([
    ["open and unchanged", opp({ stage: "conversa", stageAt: "2024-03-10" }), opp({ stage: "conversa" }), "Estágio 4 de 10: Em conversa · há 5 dia(s)"],
    ["moved in the copy", opp({ stage: "proposta" }), opp({ stage: "conversa" }), "Estágio 7 de 10: Proposta enviada (salve para mover)"],
    ["won", opp({ stage: "ganho", closedAt: "2024-03-02" }), opp({ stage: "ganho" }), "Ganho em 2 de mar"],
    ["lost without a date", opp({ stage: "perdido", lostReason: "Preço" }), opp({ stage: "perdido" }), "Perdido: Preço em —"],
  ])("the status line, %s", (_, copy, original, want) => {
    expect(panel_status(copy, original, {}, TODAY)).toBe(want);
  });
});

describe("drag_announcements", () => {
  const say = drag_announcements({
    card: (key) => ({ "opp:2": "Site novo" })[key] ?? key,
    stage: (key) => ({ qualificado: "Qualificado", ganho: "Fechou!" })[key] ?? key,
  });
  const card = { id: "opp:2" };
  it.each([
    ["start", say.onDragStart({ active: card }), "Cartão Site novo pego."],
    ["over a stage", say.onDragOver({ active: card, over: { id: "stage:qualificado" } }), "Cartão Site novo sobre Qualificado."],
    ["over nothing", say.onDragOver({ active: card, over: null }), "Cartão Site novo fora dos estágios."],
    ["dropped on a renamed stage", say.onDragEnd({ active: card, over: { id: "stage:ganho" } }), "Cartão Site novo solto em Fechou!."],
    ["dropped outside", say.onDragEnd({ active: card, over: null }), "Cartão Site novo solto fora dos estágios."],
    ["cancelled", say.onDragCancel({ active: card }), "Movimento cancelado. Site novo ficou onde estava."],
  ])("%s", (_, text, want) => expect(text).toBe(want));
});

describe("today's boundary of the follow-ups", () => {
  // TODAY is 2024-03-15: the day before, the day itself and the day after, with and without a time.
  it.each([
    ["yesterday, day only", "2024-03-14", { due: 1, late: 1, none: 0 }, "late", "atrasado 1 d"],
    ["yesterday, 23:59", "2024-03-14T23:59", { due: 1, late: 1, none: 0 }, "late", "atrasado 1 d"],
    ["today, day only", "2024-03-15", { due: 1, late: 0, none: 0 }, "today", "hoje"],
    ["today, 00:00", "2024-03-15T00:00", { due: 1, late: 0, none: 0 }, "today", "hoje, 00:00"],
    ["today, 23:30", "2024-03-15T23:30", { due: 1, late: 0, none: 0 }, "today", "hoje, 23:30"],
    ["tomorrow, day only", "2024-03-16", { due: 0, late: 0, none: 0 }, "soon", "amanhã"],
    ["tomorrow, 00:00", "2024-03-16T00:00", { due: 0, late: 0, none: 0 }, "soon", "amanhã, 00:00"],
    ["none", null, { due: 0, late: 0, none: 1 }, "none", "sem follow-up"],
  ])("%s: counted in Follow-ups hoje and atrasados as it falls", (_, followUpAt, want, status, label) => {
    const f = funnel_figures([opp({ id: 1, followUpAt })], TODAY);
    expect({ due: f.due, late: f.late, none: f.none }).toEqual(want);
    expect(followup_status({ followUpAt }, TODAY)).toBe(status);
    expect(followup_label({ followUpAt }, TODAY)).toBe(label);
  });

  it("across a month's and a year's end", () => {
    const f = funnel_figures([opp({ id: 1, followUpAt: "2024-12-31" }), opp({ id: 2, followUpAt: "2025-01-01" }), opp({ id: 3, followUpAt: "2024-12-30T23:00" })], "2024-12-31");
    expect([f.due, f.late]).toEqual([2, 1]);
    expect(followup_label({ followUpAt: "2025-01-01" }, "2024-12-31")).toBe("amanhã");
  });
});

describe("the contact typed in a new deal", () => {
  const c = (id: number, companyId: number, name: string) => ({ id, companyId, name, role: "", phone: "", email: "", decides: false, notes: "" });
  const contacts = [c(1, 10, "Renata Albuquerque"), c(2, 10, "Rui Barros"), c(3, 10, "Ana Renó"), c(4, 11, "Renata Lima"), c(5, 10, "Bruno Sá")];
  it.each([
    ["nothing typed", 10, "  ", { kind: "none", suggestions: [] }],
    ["part of a name: its contacts, first those whose name starts so, none of another company", 10, "ren", { kind: "typed", suggestions: [1, 3] }],
    ["a word's start past an accent", 10, "RENO", { kind: "typed", suggestions: [3] }],
    ["the whole name in another case", 10, " renata albuquerque ", { kind: "known", id: 1 }],
    ["a name none has", 10, "Carlos", { kind: "typed", suggestions: [] }],
    ["a new company has no contacts to offer", null, "Ren", { kind: "new", suggestions: [] }],
  ])("%s", (_, companyId, typed, want) => {
    const got = contact_pick(typed as string, companyId as number | null, contacts);
    expect({ ...got, suggestions: got.suggestions.map((x) => x.id), ...(got.kind === "known" ? { id: got.contact.id } : {}) }).toMatchObject(want);
  });
});
