import { afterEach, beforeEach, describe, expect, it } from "vitest";
import {
  after_column,
  after_status,
  after_task_title,
  author_text,
  briefingMarkdown,
  briefingPrintHtml,
  briefing_line,
  cited_facts,
  client_since,
  date_full,
  date_short,
  dossier_shown,
  duration_text,
  fact_dot,
  fact_route,
  group_chips,
  group_facts,
  late_sources,
  meeting_label,
  meeting_mark,
  meeting_of_company,
  meeting_time,
  needs_consent,
  note_error_text,
  recentChanges,
  sheet_cards,
  sheet_kicker,
  sheet_people,
  stage_label,
} from "./briefing";
import type { Briefing, Fact, Gathered, MeetingItem } from "./records";

// Intl writes a no-break space after "R$"; the tables read better with a plain one.
const plain = (s: string) => s.replace(/\u00a0/g, " ");

const fact = (id: number, over: Partial<Fact> = {}): Fact => ({
  id,
  kind: "conversa",
  at: "2025-03-08",
  label: "Reunião",
  text: `Fato ${id}.`,
  source: `CRM · fonte ${id}`,
  link: "/crm",
  ...over,
});

function gathered(over: Partial<Gathered> = {}): Gathered {
  return {
    companyId: 7,
    scope: "personal",
    client: "Padaria Sol",
    city: "",
    segment: "",
    since: "",
    contact: "",
    role: "",
    phone: "",
    email: "",
    closedTotal: 0,
    closedCount: 0,
    money: { paid: 0, late: 0, upcoming: 0, lateCount: 0, oldestLate: null, nextDue: null },
    opps: [],
    projects: [],
    minutesMonth: 0,
    lastMeeting: null,
    notePath: null,
    note: "",
    facts: [],
    ...over,
  };
}

function briefing(over: Partial<Briefing> = {}, g: Partial<Gathered> = {}): Briefing {
  return {
    id: 3,
    companyId: 7,
    meetingAt: null,
    meetingTitle: "",
    summary: [],
    bring: [],
    provider: "",
    aiError: null,
    completed: false,
    bringByAi: false,
    gathered: gathered(g),
    createdAt: "2025-03-10T13:05:00.000Z",
    ...over,
  };
}

const meeting = (over: Partial<MeetingItem> = {}): MeetingItem => ({
  opportunityId: 1,
  companyId: 7,
  client: "Padaria Sol",
  at: "2025-03-13T14:30",
  title: "Revisar o site",
  builtAt: null,
  ...over,
});

describe("display formats", () => {
  it.each([
    ["2025-03-10", "10/03/2025"],
    ["2025-03-10T14:30", "10/03/2025"],
    ["2025-03-10T23:59:00.000Z", "10/03/2025"],
    ["2025-03", "2025-03"],
    ["", ""],
  ])("full date of %j is %j", (text, want) => {
    expect(date_full(text)).toBe(want);
  });

  it("short date takes day and month", () => {
    expect(date_short("2025-03-10T14:30")).toBe("10/03");
  });

  it.each([
    ["2025-03-13T14:30", "qui, 13/03 · 14h30", "14h30"],
    ["2025-03-13T14:00", "qui, 13/03 · 14h", "14h"],
    ["2025-03-14T09:00", "sex, 14/03 · 09h", "09h"],
    ["2025-03-16", "dom, 16/03", null],
    ["2025-03-15", "sáb, 15/03", null],
  ])("meeting %s reads %j", (at, label, time) => {
    expect(meeting_label(at)).toBe(label);
    expect(meeting_time(at)).toBe(time);
  });

  it.each([
    [65, "1h05"],
    [0, "0h00"],
    [600, "10h00"],
  ])("%i minutes last %s", (min, want) => {
    expect(duration_text(min)).toBe(want);
  });

  it.each([
    ["2025-03-02", "cliente desde março de 2025"],
    ["2024-12-31", "cliente desde dezembro de 2024"],
    ["", ""],
  ])("since %j", (since, want) => {
    expect(client_since(since)).toBe(want);
  });

  it.each([
    ["contato", "Primeiro contato"],
    ["conversa", "Conversa"],
    ["reuniao", "Reunião"],
    ["proposta", "Proposta"],
    ["negociacao", "Negociação"],
    ["diagnostico", "Diagnóstico"],
    ["ganho", "Ganho"],
    ["outra", "outra"],
  ])("stage %s is %s", (key, want) => {
    expect(stage_label(key)).toBe(want);
  });
});

describe("the marks of the week's meetings", () => {
  let tz: string | undefined;
  beforeEach(() => {
    tz = process.env.TZ;
    process.env.TZ = "America/Sao_Paulo";
  });
  afterEach(() => {
    if (tz === undefined) delete process.env.TZ;
    else process.env.TZ = tz;
  });

  it.each([
    ["built today, meeting later", { builtAt: "2025-03-10T12:00:00.000Z", at: "2025-03-13" }, "pronto"],
    // 22:30 of the 10th in São Paulo is already the 11th in UTC.
    ["built late in the evening, local time", { builtAt: "2025-03-11T01:30:00.000Z", at: "2025-03-13" }, "pronto"],
    ["built yesterday, meeting today", { builtAt: "2025-03-09T12:00:00.000Z", at: "2025-03-10T09:00" }, "hoje"],
    ["built just after midnight UTC of today, the evening before locally", { builtAt: "2025-03-10T02:00:00.000Z", at: "2025-03-12" }, null],
    ["never built, meeting today", { builtAt: null, at: "2025-03-10" }, "hoje"],
    ["never built, meeting later", { builtAt: null, at: "2025-03-12T10:00" }, null],
  ] as const)("%s", (_, over, want) => {
    expect(meeting_mark(meeting(over), "2025-03-10")).toBe(want);
  });

  it("the briefing line gives the local day and time of its storing", () => {
    const b = briefing({ createdAt: "2025-03-11T01:30:00.000Z" });
    expect(briefing_line(b)).toBe("Montado em 10/03/2025 às 22:30 pelas regras, sem IA. Frase da IA sem fonte que confira é descartada.");
  });

  it("a client chosen from the list takes its first meeting of the week", () => {
    const list = [meeting({ opportunityId: 1, companyId: 2 }), meeting({ opportunityId: 2 }), meeting({ opportunityId: 3 })];
    expect(meeting_of_company(list, 7)?.opportunityId).toBe(2);
    expect(meeting_of_company(list, 9)).toBeNull();
  });
});

describe("the author line", () => {
  it.each([
    ["the rules", { provider: "" }, "pelas regras, sem IA"],
    ["a local model", { provider: "ollama:llama3.2:3b" }, "pela IA local (llama3.2:3b)"],
    ["a local model completed", { provider: "ollama:llama3.2:3b", completed: true }, "pela IA local (llama3.2:3b), completado pelas regras"],
    ["an external provider", { provider: "groq:llama-3.3-70b-versatile" }, "pela IA externa (llama-3.3-70b-versatile)"],
  ] as const)("%s", (_, over, want) => {
    expect(author_text({ completed: false, ...over })).toBe(want);
  });

  it.each([
    [null, ""],
    ["Nenhuma IA configurada. Escolha um modelo local.", " Motivo: Nenhuma IA configurada. Escolha um modelo local."],
    ["a IA respondeu sem citar as fontes...", " Motivo: a IA respondeu sem citar as fontes."],
    ["sem ponto", " Motivo: sem ponto."],
  ])("the reason %j", (aiError, tail) => {
    const line = briefing_line(briefing({ aiError, createdAt: new Date(2025, 2, 10, 9, 7).toISOString() }));
    expect(line).toBe(`Montado em 10/03/2025 às 09:07 pelas regras, sem IA. Frase da IA sem fonte que confira é descartada.${tail}`);
  });

  it.each([
    ["a IA configurada é externa: confirme o envio para usar", true],
    ["Nenhuma IA configurada.", false],
    [null, false],
  ])("consent asked for %j: %s", (aiError, want) => {
    expect(needs_consent(briefing({ aiError }))).toBe(want);
  });
});

describe("facts and citations", () => {
  const facts = [fact(1), fact(2, { kind: "dinheiro", label: "Venceu" }), fact(3, { kind: "dinheiro", label: "Venceu" }), fact(4, { kind: "dinheiro", label: "Venceu" })];

  it("cites only the numbers the dossier holds, in the order cited", () => {
    expect(cited_facts([3, 99, 1, 0], facts).map((f) => f.id)).toEqual([3, 1]);
    expect(cited_facts([], facts)).toEqual([]);
  });

  it("the late box cites the first two overdue facts", () => {
    expect(late_sources(facts)).toEqual([2, 3]);
  });

  it.each([
    ["brain:Clientes/Padaria Sol.md", "/cerebro?nota=Clientes%2FPadaria%20Sol.md"],
    ["brain:a&b?.md", "/cerebro?nota=a%26b%3F.md"],
    ["/contratos?doc=12", "/contratos?doc=12"],
    ["/cobranca", "/cobranca"],
  ])("following %s opens %s", (link, want) => {
    expect(fact_route(link)).toBe(want);
  });

  it("a stored briefing is shown with its own facts; without one, the fresh dossier", () => {
    const fresh = gathered({ facts: [fact(1)] });
    const b = briefing({}, { facts: [fact(1), fact(2)] });
    expect(dossier_shown(b, fresh)).toBe(b.gathered);
    expect(dossier_shown(null, fresh)).toBe(fresh);
    expect(dossier_shown(null, null)).toBeNull();
  });
});

describe("the timeline's groups", () => {
  const kinds = ["conversa", "funil", "documento", "recebido", "dinheiro", "horas", "projeto", "nota", "outro", "conversa"];
  const facts = kinds.map((kind, i) => fact(i + 1, { kind }));

  it("count the facts of their kinds; Tudo counts every fact", () => {
    expect(group_chips(facts).map((c) => c.label)).toEqual([
      "Tudo · 10",
      "Conversas · 3",
      "Documentos · 1",
      "Dinheiro · 2",
      "Projetos e horas · 2",
      "Notas · 1",
    ]);
  });

  it("keep dossier order", () => {
    expect(group_facts(facts, "conversa").map((f) => f.id)).toEqual([1, 2, 10]);
    expect(group_facts(facts, "projeto").map((f) => f.id)).toEqual([6, 7]);
  });

  it.each([
    ["conversa", "Reunião", "var(--color-accent)"],
    ["funil", "Funil", "var(--color-accent)"],
    ["documento", "Proposta", "var(--color-muted)"],
    ["recebido", "Recebido", "var(--color-ok)"],
    ["dinheiro", "A vencer", "#B7791F"],
    ["dinheiro", "Venceu", "#B3261E"],
    ["projeto", "Projeto", "#B7791F"],
    ["horas", "Horas", "#B7791F"],
    ["nota", "Nota", "var(--color-faint)"],
    ["outro", "Venceu", "#B3261E"],
    ["outro", "x", "var(--color-muted)"],
  ])("a %s fact labelled %s has the dot %s", (kind, label, want) => {
    expect(fact_dot(fact(1, { kind, label }))).toBe(want);
  });
});

describe("recent changes", () => {
  const facts = [
    fact(1, { at: "2025-03-12" }),
    fact(2, { at: "2025-03-10" }),
    fact(3, { at: "2025-03-09" }),
    fact(4, { at: "2025-03-01" }),
    fact(5, { at: "2025-03-05" }),
    fact(6, { at: "2025-03-04" }),
    fact(7, { at: "2025-03-03" }),
    fact(8, { at: "2025-02-08" }),
  ];

  it("start after the last meeting, end at today and stop at four", () => {
    const r = recentChanges(gathered({ facts, lastMeeting: "2025-03-01" }), "2025-03-10");
    expect(r.start).toBe("2025-03-01");
    expect(r.sinceMeeting).toBe(true);
    expect(r.facts.map((f) => f.id)).toEqual([2, 3, 5, 6]);
  });

  it("without a meeting look back 30 days", () => {
    const r = recentChanges(gathered({ facts: [fact(1, { at: "2025-02-08" }), fact(2, { at: "2025-02-09" })] }), "2025-03-10");
    expect(r.start).toBe("2025-02-08");
    expect(r.sinceMeeting).toBe(false);
    expect(r.facts.map((f) => f.id)).toEqual([2]);
  });
});

describe("the sheet's texts", () => {
  it.each([
    ["the briefing's own meeting", briefing({ meetingAt: "2025-03-13T14:30", meetingTitle: "Revisar" }), meeting({ at: "2025-03-14" }), "Briefing · qui, 13/03 · 14h30 · Revisar"],
    ["the selected meeting without a briefing", null, meeting({ at: "2025-03-14", title: "Fase 2" }), "Briefing · sex, 14/03 · Fase 2"],
    ["a briefing without a meeting title takes the selected one's", briefing({ meetingAt: "2025-03-14" }), meeting({ title: "Fase 2" }), "Briefing · sex, 14/03 · Fase 2"],
    ["no meeting at all", null, null, "Briefing"],
  ])("the small caps line with %s", (_, b, m, want) => {
    expect(sheet_kicker(b, m)).toBe(want);
  });

  it.each([
    [{ contact: "Marina", role: "Sócia", since: "2025-03-02", city: "Recife" }, "Marina, sócia · cliente desde março de 2025 · Recife"],
    [{ contact: "Marina", role: "", since: "", city: "Recife" }, "Marina · Recife"],
    [{ contact: "", role: "Sócia", since: "", city: "" }, ""],
  ])("the people line of %j", (over, want) => {
    expect(sheet_people(gathered(over))).toBe(want);
  });

  it("the cards with an opportunity, a project and late money", () => {
    const g = gathered({
      opps: [{ id: 1, title: "Site novo", stage: "proposta", value: 480000, monthly: true, chance: 60, stageAt: "", followUpAt: null, followUp: "" }],
      projects: [{ id: 1, name: "Site", done: 1, total: 3 }],
      minutesMonth: 125,
      money: { paid: 100000, late: 50000, upcoming: 25000, lateCount: 1, oldestLate: "2025-02-10", nextDue: null },
    });
    const c = sheet_cards(g);
    expect(plain(c.funnel.main)).toBe("Site novo");
    expect(plain(c.funnel.under)).toBe("Proposta · R$ 4.800,00/mês · 60%");
    expect(c.work).toEqual({ main: "Site · 33%", under: "2h05 neste mês" });
    expect(plain(c.money.main)).toBe("R$ 1.000,00 recebido");
    expect(plain(c.money.late ?? "")).toBe("R$ 500,00 em atraso · ");
    expect(plain(c.money.under)).toBe("R$ 250,00 a vencer");
  });

  it("the cards of an empty dossier", () => {
    const c = sheet_cards(
      gathered({
        closedCount: 2,
        opps: [{ id: 1, title: "Logo", stage: "contato", value: 0, monthly: false, chance: 15, stageAt: "", followUpAt: null, followUp: "" }],
        projects: [{ id: 1, name: "Sem tarefas", done: 0, total: 0 }],
      }),
    );
    expect(c.funnel.under).toBe("Primeiro contato · 15%");
    expect(c.work).toEqual({ main: "Sem tarefas", under: "sem horas neste mês" });
    expect(c.money.late).toBeNull();
    const none = sheet_cards(gathered({ closedCount: 2 }));
    expect(none.funnel).toEqual({ main: "Nada em aberto", under: "2 trabalho(s) fechado(s)" });
    expect(none.work.main).toBe("Nenhum projeto com horas");
  });
});

/** A briefing with every part present: the shape of the Markdown text and of the printed page. */
function full(): Briefing {
  const facts = [
    fact(1, { at: "2025-03-08", label: "Reunião", text: "Reunião sobre o site.", source: "CRM · reunião de 08/03/2025" }),
    fact(2, { kind: "dinheiro", at: "2025-03-05", label: "Venceu", text: "Parcela 2 venceu.", source: "Contratos · Contrato nº 0003 · parcela 2" }),
    fact(3, { kind: "nota", at: "2025-03-01", label: "Nota", text: "Gosta de azul.", source: "Conhecimento · Clientes/Sol.md", link: "brain:Clientes/Sol.md" }),
    fact(4, { at: "2025-03-12", label: "Funil", text: "Depois de hoje.", source: "CRM · oportunidade" }),
  ];
  return briefing(
    {
      meetingAt: "2025-03-13T14:30",
      meetingTitle: "Revisar a fase 2",
      summary: [
        { text: "O site está em revisão.", sources: [1] },
        { text: "Há uma parcela vencida.", sources: [2, 3] },
        { text: "Sem fonte.", sources: [] },
      ],
      bring: [{ text: "Cobrar a parcela 2.", sources: [2] }],
      provider: "ollama:llama3.2:3b",
    },
    {
      client: "Padaria <Sol> & \"Cia\"",
      contact: "Marina",
      role: "Sócia",
      since: "2024-11-05",
      lastMeeting: "2025-03-02",
      money: { paid: 100000, late: 50000, upcoming: 25000, lateCount: 1, oldestLate: "2025-03-05", nextDue: "2025-04-05" },
      opps: [
        { id: 1, title: "Site novo", stage: "negociacao", value: 480000, monthly: true, chance: 75, stageAt: "", followUpAt: null, followUp: "" },
        { id: 2, title: "Logo", stage: "contato", value: 0, monthly: false, chance: 15, stageAt: "", followUpAt: null, followUp: "" },
      ],
      projects: [
        { id: 1, name: "Site", done: 2, total: 5 },
        { id: 2, name: "Vazio", done: 0, total: 0 },
      ],
      note: "Gosta de azul.",
      facts,
    },
  );
}

describe("briefingMarkdown", () => {
  it("writes every part in its order", () => {
    expect(plain(briefingMarkdown(full(), "2025-03-10")).split("\n")).toEqual([
      '# Briefing · Padaria <Sol> & "Cia"',
      "",
      "Reunião: qui, 13/03 · 14h30 · Revisar a fase 2  ",
      "Contato: Marina (Sócia)  ",
      "cliente desde novembro de 2024",
      "",
      "> **Atenção:** R$ 500,00 em atraso desde 05/03/2025.",
      "",
      "## Em 30 segundos",
      "- O site está em revisão. [1]",
      "- Há uma parcela vencida. [2, 3]",
      "- Sem fonte.",
      "",
      "## Onde estamos",
      '- Funil: "Site novo" em Negociação, R$ 4.800,00/mês, chance de 75%',
      '- Funil: "Logo" em Primeiro contato, chance de 15%',
      "- Projeto: Site, 2 de 5 tarefas feitas",
      "- Projeto: Vazio",
      "- Dinheiro: R$ 1.000,00 recebido · R$ 500,00 em atraso · R$ 250,00 a vencer",
      "",
      "## O que mudou desde 02/03/2025",
      "- 08/03 · Reunião: Reunião sobre o site. [1]",
      "- 05/03 · Venceu: Parcela 2 venceu. [2]",
      "",
      "## Das suas notas",
      "> Gosta de azul.",
      "",
      "## Para levar",
      "- [ ] Cobrar a parcela 2. [2]",
      "",
      "## Fontes",
      "1. CRM · reunião de 08/03/2025 (08/03/2025)",
      "2. Contratos · Contrato nº 0003 · parcela 2 (05/03/2025)",
      "3. Conhecimento · Clientes/Sol.md (01/03/2025)",
      "4. CRM · oportunidade (12/03/2025)",
      "",
      "_Montado pelo Quorvelle em 10/03/2025 com IA local._",
    ]);
  });

  it("leaves out the parts that are empty", () => {
    expect(plain(briefingMarkdown(briefing(), "2025-03-10")).split("\n")).toEqual([
      "# Briefing · Padaria Sol",
      "",
      "",
      "",
      "## Em 30 segundos",
      "",
      "## Onde estamos",
      "- Dinheiro: R$ 0,00 recebido · R$ 0,00 em atraso · R$ 0,00 a vencer",
      "",
      "## Fontes",
      "",
      "_Montado pelo Quorvelle em 10/03/2025, sem IA._",
    ]);
  });

  it.each([
    ["", ", sem IA._"],
    ["ollama:llama3.2:3b", " com IA local._"],
    ["ollamax:modelo", " com IA externa._"],
    ["groq:llama-3.3-70b-versatile", " com IA externa._"],
  ])("the last line for the provider %j ends %j", (provider, end) => {
    const last = briefingMarkdown(briefing({ provider }), "2025-03-10").split("\n").at(-1) ?? "";
    expect(last.startsWith("_Montado pelo Quorvelle em 10/03/2025")).toBe(true);
    expect(last.endsWith(end)).toBe(true);
  });

  it("lists at most 40 sources", () => {
    const facts = Array.from({ length: 45 }, (_, i) => fact(i + 1, { at: "2025-01-01" }));
    const lines = briefingMarkdown(briefing({}, { facts }), "2025-03-10").split("\n");
    const sources = lines.slice(lines.indexOf("## Fontes") + 1, -2);
    expect(sources).toHaveLength(40);
    expect(sources.at(-1)).toBe("40. CRM · fonte 40 (01/01/2025)");
  });
});

describe("briefingPrintHtml", () => {
  const html = plain(briefingPrintHtml(full(), { color: "#0a7F3c" }, "2025-03-10"));

  it("is a whole pt-BR page titled after the client, every text escaped", () => {
    expect(html.startsWith("<!DOCTYPE html>\n<html lang=\"pt-BR\">")).toBe(true);
    expect(html).toContain('<meta charset="utf-8">');
    expect(html).toContain("<title>Briefing · Padaria &lt;Sol&gt; &amp; &quot;Cia&quot;</title>");
    expect(html).toContain("<h1>Padaria &lt;Sol&gt; &amp; &quot;Cia&quot;</h1>");
    expect(html).not.toContain("<Sol>");
  });

  it("holds the parts in their order", () => {
    const order = [
      '<div class="kicker">Briefing · qui, 13/03 · 14h30</div>',
      '<p class="muted">Marina, Sócia · cliente desde novembro de 2024 · Revisar a fase 2</p>',
      '<div class="late"><strong>Atenção:</strong> R$ 500,00 em atraso desde 05/03/2025.</div>',
      "<h2>Em 30 segundos</h2>",
      "<li>O site está em revisão.<sup>1</sup></li><li>Há uma parcela vencida.<sup>2, 3</sup></li><li>Sem fonte.</li>",
      "<h2>Onde estamos</h2>",
      "<li>Funil: &quot;Site novo&quot; em Negociação, R$ 4.800,00</li><li>Funil: &quot;Logo&quot; em Primeiro contato</li>",
      "<li>Projeto: Site, 2 de 5 tarefas</li><li>Projeto: Vazio</li>",
      "<li>Dinheiro: R$ 1.000,00 recebido · R$ 500,00 em atraso · R$ 250,00 a vencer</li>",
      "<h2>O que mudou desde 02/03/2025</h2>",
      "<li>08/03 · Reunião sobre o site.<sup>1</sup></li><li>05/03 · Parcela 2 venceu.<sup>2</sup></li>",
      "<h2>Das suas notas</h2>",
      '<div class="note">Gosta de azul.</div>',
      "<h2>Para levar</h2>",
      '<ul class="bring"><li>☐ Cobrar a parcela 2.<sup>2</sup></li></ul>',
      "<h2>Fontes</h2>",
      '<ol class="sources"><li value="1">CRM · reunião de 08/03/2025 (08/03/2025)</li>',
    ];
    let from = 0;
    for (const part of order) {
      const at = html.indexOf(part, from);
      expect(at, part).toBeGreaterThanOrEqual(from);
      from = at + part.length;
    }
  });

  it.each([
    [{ color: "#0a7F3c" }, "#0a7F3c"],
    [{ color: "#12345" }, "#2238C4"],
    [{ color: "red" }, "#2238C4"],
    [{}, "#2238C4"],
  ])("the brand %j colours titles and superscripts %s", (brand, colour) => {
    const page = briefingPrintHtml(full(), brand, "2025-03-10");
    expect(page).toMatch(new RegExp(`h2 \\{[^}]*color: ${colour};`));
    expect(page).toMatch(new RegExp(`sup \\{[^}]*color: ${colour};`));
  });

  it("has the page style of an A4 sheet", () => {
    expect(html).toContain("@page { size: A4; margin: 0; }");
    expect(html).toContain("print-color-adjust: exact;");
    expect(html).toMatch(/body \{[^}]*padding: 16mm 18mm;[^}]*font-size: 11pt; line-height: 1\.5; color: #142057;/);
    expect(html).toMatch(/h1 \{ font-family: Georgia, serif; font-size: 20pt; font-weight: 400; margin: 2mm 0; \}/);
    expect(html).toMatch(/\.late \{ background: #FBE6DC; border-radius: 3mm; padding: 3mm 4mm; margin-top: 4mm; \}/);
    expect(html).toMatch(/\.sources \{ font-size: 8\.5pt; color: #46547E; columns: 2; padding-left: 5mm; \}/);
  });

  it("lists at most 40 sources and leaves out the empty parts", () => {
    const facts = Array.from({ length: 45 }, (_, i) => fact(i + 1, { at: "2025-01-01" }));
    const page = briefingPrintHtml(briefing({}, { facts }), {}, "2025-03-10");
    expect(page.match(/<li value=/g)).toHaveLength(40);
    for (const absent of ["Atenção", "Das suas notas", "Para levar", "O que mudou", 'class="muted"']) expect(page).not.toContain(absent);
  });
});

describe("saving and the after-meeting form", () => {
  it.each([
    ["nenhuma base de conhecimento conectada", "Nenhuma base de conhecimento conectada. Conecte a pasta em Conhecimento para guardar o briefing como nota."],
    ["nenhum cérebro conectado", "Nenhuma base de conhecimento conectada. Conecte a pasta em Conhecimento para guardar o briefing como nota."],
    ["a pasta do Conhecimento não foi encontrada", "a pasta do Conhecimento não foi encontrada"],
  ])("the failure %j shows %j", (message, want) => {
    expect(note_error_text(message)).toBe(want);
  });

  it.each([
    ["the first that is not done", [{ id: 1, done: true }, { id: 2, done: false }, { id: 3, done: false }], 2],
    ["the first when all are done", [{ id: 4, done: true }, { id: 5, done: true }], 4],
    ["none without columns", [], null],
  ])("a task goes to %s", (_, columns, want) => {
    expect(after_column({ columns })).toBe(want);
  });

  it.each([
    ["  aprovou a fase 2\ncomeçar dia 10  ", "Padaria Sol: aprovou a fase 2"],
    ["\r\numa linha\r\nduas", "Padaria Sol: uma linha"],
    ["é".repeat(130), `Padaria Sol: ${"é".repeat(120)}`],
  ])("the task title of %j", (text, want) => {
    expect(after_task_title("Padaria Sol", text)).toBe(want);
  });

  it.each([
    [null, "Combinado registrado no histórico do CRM."],
    ["Site", "Combinado registrado no histórico do CRM e virou tarefa em Site."],
  ])("the status with the project %j", (project, want) => {
    expect(after_status(project)).toBe(want);
  });
});
