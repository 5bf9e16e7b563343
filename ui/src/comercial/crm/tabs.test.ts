import { describe, expect, it } from "vitest";
import { text_decode } from "../../kit/format";
import { readCsv } from "../../kit/tables";
import { companies_by_id } from "./funnel";
import { opp } from "./fixtures";
import { type Company, company_blank, contact_blank } from "./records";
import {
  CSV_NO_NAME,
  CSV_TOO_SHORT,
  closed_line,
  company_filter,
  company_pills,
  csv_companies,
  cycle_text,
  export_name,
  followup_sections,
  last_contact,
  rate_text,
  report_build,
} from "./tabs";

const TODAY = "2024-03-15";
const company = (id: number, name: string, over: Partial<Company> = {}): Company => ({ ...company_blank("personal", name), id, ...over });

describe("the companies list", () => {
  const list = [company(1, "Padaria Sol", { city: "Recife" }), company(2, "Oficina", { segment: "Mecânica" }), company(3, "Estúdio")];
  const contacts = [{ ...contact_blank(3, "Marina Lopes") }];
  it.each([
    ["", [1, 2, 3]],
    ["  recife ", [1]],
    ["MECÂN", [2]],
    ["marina", [3]],
    ["sol recife", [1]],
    ["nada", []],
  ])("the search %j keeps %j", (typed, ids) => {
    expect(company_filter(list, contacts, typed).map((c) => c.id)).toEqual(ids);
  });

  it("gives each company the pill of its most advanced open deal, else Cliente, else Perdido", () => {
    const pills = company_pills(
      [
        opp({ companyId: 1, stage: "contato" }),
        opp({ companyId: 1, stage: "proposta" }),
        opp({ companyId: 1, stage: "ganho" }),
        opp({ companyId: 2, stage: "perdido" }),
        opp({ companyId: 2, stage: "ganho" }),
        opp({ companyId: 3, stage: "perdido" }),
      ],
      { stages: { proposta: { name: "Orçado" } } },
    );
    expect(pills.get(1)).toEqual({ label: "Orçado", color: "#2238C4" });
    expect(pills.get(2)).toEqual({ label: "Cliente", color: "#1D6B45" });
    expect(pills.get(3)).toEqual({ label: "Perdido", color: "#8A93B4" });
    expect(pills.get(4)).toBeUndefined();
  });

  it.each([
    [null, 1, "nunca", false],
    ["2024-03-15T09:00:00", 1, "hoje", false],
    ["2024-03-01T09:00:00", 1, "há 14 d", false],
    ["2024-02-29", 1, "há 15 d", true],
    ["2024-02-29", 0, "há 15 d", false],
  ])("last contact %s with %i open reads %s (red %s)", (at, open, text, red) => {
    expect(last_contact({ lastContact: at, openCount: open }, TODAY)).toEqual({ text, red });
  });

  it.each([
    ["Padaria São João", "dados-padaria-sao-joao.json"],
    ["Ação & Cia. Ltda!", "dados-acao-cia-ltda-.json"],
    ["loja_2", "dados-loja_2.json"],
  ])("the export of %s is named %s", (name, want) => expect(export_name(name)).toBe(want));
});

describe("the follow-up sections", () => {
  const companies = companies_by_id([company(1, "A", { lastContact: null })]);
  it("sorts each section and leaves closed deals out", () => {
    const opps = [
      opp({ id: 1, followUpAt: "2024-03-14T10:00" }),
      opp({ id: 2, followUpAt: "2024-03-10" }),
      opp({ id: 3, followUpAt: "2024-03-15T16:00" }),
      opp({ id: 4, followUpAt: "2024-03-15T08:00" }),
      opp({ id: 5, followUpAt: "2024-03-22" }),
      opp({ id: 6, followUpAt: "2024-03-23" }),
      opp({ id: 7, followUpAt: "2024-03-16" }),
      opp({ id: 8, followUpAt: null, stageAt: "2024-02-01" }),
      opp({ id: 9, followUpAt: null, stageAt: "2024-02-20" }),
      opp({ id: 10, followUpAt: "2024-03-01", stage: "ganho" }),
    ];
    const s = followup_sections(opps, companies, TODAY);
    expect(s.map((x) => [x.title, x.opps.map((o) => o.id)])).toEqual([
      ["Atrasados", [2, 1]],
      ["Hoje", [4, 3]],
      ["Próximos 7 dias", [7, 5]],
      ["Sem próximo passo", [8, 9]],
      ["Esfriando · sem contato há 14 dias ou mais", [8, 9]],
    ]);
  });

  it("says so when nothing is due today and every deal has a next step", () => {
    const s = followup_sections([opp({ followUpAt: "2024-03-20" })], companies, TODAY);
    expect(s[1]).toMatchObject({ opps: [], empty: "Nada para hoje." });
    expect(s[3]).toMatchObject({ opps: [], empty: "Toda oportunidade aberta tem um próximo passo. Ótimo." });
    expect(s[0].empty).toBeNull();
  });
});

describe("the reports", () => {
  const companies = companies_by_id([company(1, "A", { source: "Indicação" }), company(2, "B", { source: "" })]);
  const opps = [
    opp({ id: 1, companyId: 1, stage: "ganho", value: 1000, closedAt: "2024-03-01", createdAt: "2024-02-20T10:00:00" }),
    opp({ id: 2, companyId: 2, stage: "ganho", value: 2001, monthly: true, closedAt: "2024-02-01", createdAt: "2024-01-31T10:00:00" }),
    opp({ id: 3, companyId: 1, stage: "ganho", value: 500, closedAt: "2023-01-01", createdAt: "2023-01-01" }),
    opp({ id: 4, companyId: 1, stage: "perdido", lostReason: "Preço", closedAt: "2024-03-10" }),
    opp({ id: 5, companyId: 1, stage: "perdido", lostReason: "", closedAt: "2024-03-11" }),
    opp({ id: 6, companyId: 1, stage: "perdido", lostReason: "Preço", closedAt: "2024-03-12" }),
    opp({ id: 7, companyId: 1, stage: "proposta" }),
    opp({ id: 8, companyId: 1, stage: "identificado" }),
    opp({ id: 9, companyId: 1, stage: "coisa" }),
    opp({ id: 10, companyId: 2, stage: "ganho", value: 300, closedAt: "2024-03-14", createdAt: "2024-03-15T08:00:00" }),
  ];

  it("sums the closings of the period", () => {
    const r = report_build(opps, companies, "90", TODAY, {});
    expect([r.won, r.lost, rate_text(r), closed_line(r)]).toEqual([3, 3, "50%", "3 ganho(s) de 6 fechada(s)"]);
    expect([r.wonValue, r.monthly, r.ticket]).toEqual([3301, 1, 1100]);
    // 10 days, 1 day and a creation after the closing counted as 0: 11 / 3 rounds to 4.
    expect(cycle_text(r)).toBe("4 dias");
    expect(r.losses).toEqual([
      { label: "Preço", count: 2 },
      { label: "Sem motivo", count: 1 },
    ]);
    expect(r.sources).toEqual([
      { label: "Não informado", count: 2 },
      { label: "Indicação", count: 1 },
    ]);
  });

  it.each([
    ["ids close together", 2, (m: Map<number, Company>) => m],
    ["ids far apart", 900_000, (m: Map<number, Company>) => m],
    ["a company replaced after the map was built", 2, (m: Map<number, Company>) => m.set(2, company(2, "B", { source: "Site" }))],
    ["a plain map", 2, (m: Map<number, Company>) => new Map(m)],
  ] as const)("each won deal's source is its company's: %s", (_, far, change) => {
    const by_id = change(companies_by_id([company(1, "A", { source: "Indicação" }), company(far, "B", { source: "Evento" })]));
    const won = [1, far, far, 777].map((companyId, i) => opp({ id: i + 1, companyId, stage: "ganho", closedAt: TODAY }));
    const want = new Map<string, number>();
    for (const o of won) {
      const source = by_id.get(o.companyId)?.source || "Não informado";
      want.set(source, (want.get(source) ?? 0) + 1);
    }
    expect(report_build(won, by_id, "30", TODAY, {}).sources.map((r) => [r.label, r.count])).toEqual([...want].sort((a, b) => b[1] - a[1]));
  });

  it("keeps the first-seen order for equal counts", () => {
    const r = report_build([opp({ id: 1, stage: "perdido", lostReason: "B", closedAt: TODAY }), opp({ id: 2, stage: "perdido", lostReason: "A", closedAt: TODAY })], companies, "30", TODAY, {});
    expect(r.losses.map((x) => x.label)).toEqual(["B", "A"]);
  });

  it.each([
    ["30", 2, 3],
    ["365", 3, 3],
    ["tudo", 4, 3],
  ] as const)("the period %s holds %i wins and %i losses", (period, won, lost) => {
    const r = report_build(opps, companies, period, TODAY, {});
    expect([r.won, r.lost]).toEqual([won, lost]);
  });

  it("three won and one lost close at 75%", () => {
    const r = report_build(
      [opp({ stage: "ganho", closedAt: TODAY }), opp({ stage: "ganho", closedAt: TODAY }), opp({ stage: "ganho", closedAt: TODAY }), opp({ stage: "perdido", closedAt: TODAY })],
      companies,
      "90",
      TODAY,
      {},
    );
    expect([rate_text(r), closed_line(r)]).toEqual(["75%", "3 ganho(s) de 4 fechada(s)"]);
  });

  it("an empty period shows dashes", () => {
    const r = report_build([], companies, "90", TODAY, {});
    expect([rate_text(r), cycle_text(r), r.ticket, r.losses, r.sources]).toEqual(["—", "—", null, [], []]);
    expect(r.reach.every((x) => x.count === 0 && x.ratio === 0 && x.text === "0")).toBe(true);
  });

  it("counts how far the deals of every period got", () => {
    const r = report_build(opps, companies, "30", TODAY, {});
    // Four won of all periods, plus the open ones at or past each stage (the unknown one is the first).
    expect(r.reach.map((x) => x.text)).toEqual(["7 · 2 aqui", "5 · 71%", "5 · 100%", "5 · 100%", "5 · 100%", "5 · 100%", "5 · 100% · 1 aqui", "4 · 80%"]);
    expect(r.reach[0].ratio).toBe(1);
    expect(r.reach[7].ratio).toBeCloseTo(4 / 7);
  });
});

describe("the CSV import", () => {
  const cp1252 = (text: string) => Uint8Array.from([...text].map((c) => ({ ã: 0xe3, é: 0xe9, ç: 0xe7, Ã: 0xc3 })[c] ?? c.charCodeAt(0)));

  // The companies' sheets go through the page's one table reader.
  it.each([
    ["a;b,c;d\n1,2", ["a", "b,c", "d"]],
    ["a,b;c\n1", ["a", "b;c"]],
    ["a;b,c", ["a;b", "c"]],
    ["nome\r\n", ["nome"]],
  ])("the head of %j is %j", (text, head) => expect(readCsv(text).head).toEqual(head));

  it.each([
    ["LF, CR LF and CR", "a,b\n1,2\r\n3,4\r5,6", [["a", "b"], ["1", "2"], ["3", "4"], ["5", "6"]]],
    ["quotes, doubled quotes and separators inside", 'a,b\n"x, y","diz ""oi"""', [["a", "b"], ["x, y", 'diz "oi"']]],
    ["a line break inside quotes", 'a,b\n"linha 1\r\nlinha 2",z\n3,4', [["a", "b"], ["linha 1\r\nlinha 2", "z"], ["3", "4"]]],
    ["blank rows dropped", "a,b\n\n , \n1,2\n", [["a", "b"], ["1", "2"]]],
  ])("reads %s", (_, text, want) => {
    const t = readCsv(text);
    expect([t.head, ...t.rows]).toEqual(want);
  });

  it.each([
    ["tab-separated", "Empresa\tCidade\tTelefone\nPadaria Sol\tRecife\t81 3333\n"],
    ["with a byte-order mark", "\ufeffEmpresa;Cidade;Telefone\r\nPadaria Sol;Recife;81 3333\r\n"],
  ])("reads a sheet %s", (_, text) => {
    expect(csv_companies(text, [])).toEqual({ rows: [{ name: "Padaria Sol", segment: "", city: "Recife", phone: "81 3333", site: "", instagram: "" }] });
  });

  it("reads a Windows-1252 file with semicolons and skips names already there", () => {
    const text = text_decode(cp1252("Razão social;Segmento;Município;Celular;Site\nPadaria São João;Padaria;São Paulo;11 9999;x.com\nOFICINA;Carros;;;\nPadaria são joão;;;;\nCafé Ação;Café;;;\n"));
    const got = csv_companies(text, [company(1, "Oficina")]);
    expect(got).toEqual({
      rows: [
        { name: "Padaria São João", segment: "Padaria", city: "São Paulo", phone: "11 9999", site: "x.com", instagram: "" },
        { name: "Café Ação", segment: "Café", city: "", phone: "", site: "", instagram: "" },
      ],
    });
  });

  it("takes a UTF-8 file as it is", () => {
    const bytes = new TextEncoder().encode("Empresa,Instagram\nAção Digital,@acao\n");
    expect(csv_companies(text_decode(bytes), [])).toEqual({ rows: [{ name: "Ação Digital", segment: "", city: "", phone: "", site: "", instagram: "@acao" }] });
  });

  it.each([
    ["only titles", "Empresa;Cidade\n\n", CSV_TOO_SHORT],
    ["an empty file", "", CSV_TOO_SHORT],
    ["no name column", "Cidade,Telefone\nRecife,1\n", CSV_NO_NAME],
  ])("refuses %s", (_, text, error) => expect(csv_companies(text, [])).toEqual({ error }));

  it("matches titles without accents or case and takes the first title holding a word", () => {
    const got = csv_companies("  NOME fantasia ,Nome do dono,CATEGORIA\nLoja,Ana,Roupas\n", []);
    expect(got).toEqual({ rows: [{ name: "Loja", segment: "Roupas", city: "", phone: "", site: "", instagram: "" }] });
  });
});
