import { describe, expect, it } from "vitest";
import {
  added_lead,
  chosen_lead,
  class_counts,
  criterion_text,
  criterion_tile,
  enrich_message,
  filtered_leads,
  form_number,
  import_message,
  main_button,
  manual_saved_text,
  instagram_view,
  list_view,
  needs_enrich,
  phones_differ,
  rating_text,
  renewal_date,
  search_progress,
  status_counts,
  table_leads,
  triage_key,
  triage_queue,
  usage_bar,
  usage_line,
  usage_tooltip,
} from "./lista";
import type { Lead } from "./records";
import type { StatusFilter } from "./lista";

const lead = (id: number, over: Partial<Lead> = {}): Lead => ({ id, scope: "personal", campaignId: 1, name: `L${id}`, status: "new", score: 50, ...over });

describe("messages", () => {
  it.each([
    [{ inserted: 2, already: 0, similar: 0, skipped: 0 }, "Planilha (3 colunas reconhecidas): 2 novo(s)."],
    [{ inserted: 0, already: 1, similar: 2, skipped: 3 }, "Planilha (3 colunas reconhecidas): 0 novo(s), 1 já estava(m) na lista, 2 parecido(s) com outro lead (marcados para juntar), 3 linha(s) sem nome."],
    [{ inserted: 1, already: 0, similar: 1, skipped: 0 }, "Planilha (3 colunas reconhecidas): 1 novo(s), 1 parecido(s) com outro lead (marcados para juntar)."],
  ])("import %j", (r, text) => expect(import_message("Planilha (3 colunas reconhecidas)", r)).toBe(text));

  it.each([
    [{ checked: 1, instagram: 1, email: 1, whatsapp: 1, failed: 0 }, "Sites visitados: 1. Instagram achado em 1, e-mail em 1, WhatsApp em 1."],
    [{ checked: 3, instagram: 0, email: 1, whatsapp: 0, failed: 2 }, "Sites visitados: 3. Instagram achado em 0, e-mail em 1, WhatsApp em 0; 2 site(s) não abriram."],
  ])("enrichment %j", (r, text) => expect(enrich_message(r)).toBe(text));

  it("a saved manual lead", () => expect(manual_saved_text("  Studio Nove ")).toBe("Lead salvo: Studio Nove."));

  it.each([
    ["the one new lead", [lead(1), lead(2)], [lead(1), lead(2), lead(7)], 7],
    ["the newest of several new", [lead(1)], [lead(9), lead(1), lead(4)], 9],
    ["none new (a duplicate)", [lead(1), lead(2)], [lead(2), lead(1)], null],
    ["a removed lead is no new one", [lead(1), lead(2)], [lead(1)], null],
  ])("the added lead: %s", (_, before, after, id) => expect(added_lead(before, after)).toBe(id));

  it("search progress", () => {
    expect(search_progress("academias", "Americana, SP", "Google Maps")).toBe('Buscando "academias em Americana, SP" no Google Maps… pode levar alguns minutos.');
    expect(search_progress("bares", "Limeira", "Apify")).toBe('Buscando "bares em Limeira" no Apify… leva até 2 minutos.');
  });
});

describe("the Apify usage", () => {
  const u = (usedUsd: number, limitUsd: number, blocked: string | null = null, cycleEnd = "2026-02-01T00:00:00.000Z") => ({ usedUsd, limitUsd, blocked, cycleEnd });

  it.each([
    ["2026-02-01T00:00:00.000Z", "01/02"],
    ["2026-12-31", "31/12"],
    ["", "—"],
  ])("renewal of %j", (end, text) => expect(renewal_date(end)).toBe(text));

  it("the panel's line and bar", () => {
    expect(usage_line(u(4.76, 5))).toBe("Apify este mês: US$ 4,76 de US$ 5,00 · renova em 01/02");
    expect(usage_bar(u(4.76, 5)).share).toBeCloseTo(95.2);
    expect(usage_bar(u(4.76, 5)).tone).toBe("warn");
    expect(usage_bar(u(4, 5))).toEqual({ share: 80, tone: "ok" });
    expect(usage_bar(u(1, 0)).share).toBe(0);
    expect(usage_bar(u(9, 5, "limite")).tone).toBe("danger");
    expect(usage_bar(u(9, 5, null)).share).toBe(100);
  });

  it.each([
    [null, "Consultando o uso do mês no Apify…"],
    [{ usage: null, error: "falhou" }, "Não deu para consultar o uso: falhou"],
    [
      { usage: u(1.2, 5), error: null },
      "Uso do Apify neste mês\nUS$ 1,20 de US$ 5,00 (24%)\nSobram US$ 3,80 · renova em 01/02. Uma busca de 40 empresas custa uns US$ 0,16 no plano Free.\nO Apify atualiza o uso com alguns minutos de atraso.",
    ],
    [
      { usage: u(6, 5, "travado"), error: null },
      "Uso do Apify neste mês\nUS$ 6,00 de US$ 5,00 (100%)\nLimite atingido: buscas travadas até 01/02.\nO Apify atualiza o uso com alguns minutos de atraso.",
    ],
  ])("tooltip %#", (state, text) => expect(usage_tooltip(state)).toBe(text));
});

describe("the lead's contacts", () => {
  it.each([
    ["5519987654321", "(19) 98765-4321", false],
    ["+55 19 98765-4321", "19 98765 4321", false],
    ["551934510001", "1934510002", true],
    ["19987654321", "", false],
    ["", "19987654321", false],
    // 11 digits starting with 55 keep them: a DDD 55 number is not a country code.
    ["55987654321", "987654321", true],
    // The trunk zero and the country code are the same number, as the back end reads it.
    ["011 98765-4321", "(11) 98765-4321", false],
    ["+55 (11) 3333-4444", "011 3333-4444", false],
    ["0800 123 4567", "08001234567", false],
    ["0800 123 4567", "0800 123 4568", true],
  ])("WhatsApp %j against phone %j differs: %j", (w, p, differs) => expect(phones_differ(w, p)).toBe(differs));

  it.each([
    ["@fit", "@fit", "https://www.instagram.com/fit"],
    ["fit", "@fit", "https://www.instagram.com/fit"],
    ["https://www.instagram.com/fit/", "@fit", "https://www.instagram.com/fit/"],
    ["http://instagram.com/fit", "@fit", "http://instagram.com/fit"],
    ["https://linktr.ee/fit", "https://linktr.ee/fit", "https://linktr.ee/fit"],
  ])("Instagram %j shows %j and opens %j", (v, text, url) => expect(instagram_view(v)).toEqual({ text, url }));

  it.each([
    [4.7, 80, "4,7 (80)"],
    [5, null, "5 (0)"],
    [null, 12, "—"],
  ])("rating %j %j", (r, n, text) => expect(rating_text(r, n)).toBe(text));

  it.each([
    [{ points: 20, max: 20, state: "yes" }, "+20", "+20"],
    [{ points: 0, max: 15, state: "no" }, "0 de 15", "0"],
    [{ points: 0, max: 10, state: "unknown" }, "sem dado", "?"],
  ])("criterion %j", (c, detail, tile) => {
    expect(criterion_text(c)).toBe(detail);
    expect(criterion_tile(c)).toBe(tile);
  });

  it.each([
    ["4,7", false, 4.7],
    ["12,5", true, 13],
    ["", true, null],
    ["abc", false, null],
    ["1.234", true, 1],
  ])("form number %j (whole %j)", (t, whole, n) => expect(form_number(t, whole)).toBe(n));
});

describe("filters, counts and the queue", () => {
  const leads = [
    lead(1, { score: 40, site: "https://a.com", instagram: "", email: "", whatsapp: "" }),
    lead(2, { score: 90, status: "crm", site: "https://b.com" }),
    lead(3, { score: 70, campaignId: 2 }),
    lead(4, { score: 70, status: "skipped", site: "https://d.com", instagram: "@d", email: "d@d.com", whatsapp: "5519" }),
    lead(5, { score: 45, campaignId: null }),
    lead(6, { score: 70 }),
  ];

  it("status counts follow the campaign filter", () => {
    expect(status_counts(leads, null)).toEqual({ new: 4, skipped: 1, crm: 1, dropped: 0, all: 6 });
    expect(status_counts(leads, 1)).toEqual({ new: 2, skipped: 1, crm: 1, dropped: 0, all: 4 });
  });

  it.each<[string, number | null, number | null]>([
    ["none selected: the first shown", null, 1],
    ["a selected lead shown", 6, 6],
    ["a selected lead the filter hides, as after sending it to the CRM", 2, 2],
    ["a selected lead since deleted: the first shown", 99, 1],
  ])("the detail shows %s", (_, selected, want) => {
    const shown = filtered_leads(leads, null, "new");
    expect(chosen_lead(leads, shown, selected)?.id ?? null).toBe(want);
    expect(chosen_lead(leads, [], null)).toBeNull();
  });

  it("class counts of the filtered leads", () => {
    expect(class_counts(filtered_leads(leads, null, "new"))).toEqual({ A: 2, B: 1, C: 1 });
    expect(class_counts(filtered_leads(leads, 2, "all"))).toEqual({ A: 1, B: 0, C: 0 });
  });

  it("the enrichment candidates: a site, a missing contact, not in the CRM", () => {
    expect(leads.filter(needs_enrich).map((l) => l.id)).toEqual([1]);
  });

  it.each<[number | null, StatusFilter]>([
    [null, "new"],
    [null, "all"],
    [1, "skipped"],
    [1, "crm"],
    [2, "all"],
    [3, "new"],
  ])("one pass for campaign %j and %j gives what each filter and count gives", (campaign, status) => {
    const shown = filtered_leads(leads, campaign, status);
    expect(list_view(leads, campaign, status)).toEqual({
      counts: status_counts(leads, campaign),
      shown,
      classes: class_counts(shown),
      to_enrich: shown.filter(needs_enrich),
    });
  });

  it("the queue: new leads of the filter, highest score first, ties in the back end's order", () => {
    expect(triage_queue(leads, null).map((l) => l.id)).toEqual([3, 6, 5, 1]);
    expect(triage_queue(leads, 1).map((l) => l.id)).toEqual([6, 1]);
    expect(triage_queue([], null)).toEqual([]);
  });
});

describe("the brief list as a table", () => {
  const whole = {
    id: 7,
    campaignId: null,
    name: "Padaria Sol",
    category: "Padaria",
    city: "Recife",
    district: "Boa Vista",
    email: "",
    site: "sol.com.br",
    instagram: "@sol",
    rating: 4.5,
    reviews: 12,
    source: "csv",
    score: 60,
    status: "new",
    dupOf: 3,
    dupName: "Padaria do Sol",
    whatsapp: "",
  };
  it("each row becomes the lead its columns name, in any order of the columns, rows in order", () => {
    const columns = Object.keys(whole).reverse();
    const other = { ...whole, id: 8, name: "Oficina", dupOf: null, dupName: null, rating: null };
    const rows = [whole, other].map((l) => columns.map((c) => l[c as keyof typeof l]));
    expect(table_leads({ columns, rows })).toStrictEqual([whole, other]);
    expect(table_leads({ columns, rows: [] })).toEqual([]);
  });
});

describe("the triage keys", () => {
  const k = (key: string, over: Partial<Parameters<typeof triage_key>[0]> = {}) => ({ key, ctrlKey: false, metaKey: false, altKey: false, tag: "BODY", editable: false, ...over });
  it.each([
    [k("e"), false, "crm"],
    [k("P"), false, "skipped"],
    [k("x"), false, "dropped"],
    [k("a"), false, null],
    [k("p", { ctrlKey: true }), false, null],
    [k("p", { metaKey: true }), false, null],
    [k("p", { altKey: true }), false, null],
    [k("p", { tag: "INPUT" }), false, null],
    [k("p", { tag: "TEXTAREA" }), false, null],
    [k("p", { tag: "SELECT" }), false, null],
    [k("p", { tag: "DIV", editable: true }), false, null],
    [k("p", { tag: "BUTTON" }), false, "skipped"],
    [k("p"), true, null],
  ])("%j busy %j gives %j", (info, busy, action) => expect(triage_key(info, busy)).toBe(action));
});

describe("the search form's main button", () => {
  const g = (over = {}) => ({ ready: true, running: false, waitSecs: 0, ...over });
  it.each([
    ["gmaps", g({ ready: false }), null, true, "Baixar o Google Maps (61 MB)", false],
    ["gmaps", g(), null, false, "Buscar", false],
    ["gmaps", g({ waitSecs: 37 }), null, false, "Espere 37 s", true],
    ["gmaps", g({ running: true }), null, false, "Buscar", true],
    ["gmaps", g(), null, true, "Buscando…", true],
    ["apify", null, null, false, "Buscar no Apify", false],
    ["apify", null, "Limite atingido", false, "Limite do Apify atingido", true],
    ["apify", null, null, true, "Buscando…", true],
    ["csv", null, null, false, "Importar planilha", false],
    ["csv", null, null, true, "Aguarde…", true],
    ["manual", null, null, false, "Adicionar lead", false],
    ["manual", null, null, true, "Aguarde…", true],
  ])("%s %j blocked %j busy %j reads %j, disabled %j", (source, gmaps, blocked, busy, label, disabled) =>
    expect(main_button(source, gmaps, blocked, busy)).toMatchObject({ label, disabled }),
  );
});
