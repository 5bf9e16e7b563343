import { describe, expect, it } from "vitest";
import {
  UNKNOWN_ORIGIN,
  campaignFigures,
  clientsByChannel,
  companiesWithoutOrigin,
  creditedOrigin,
  inPeriod,
  linkFigures,
  linkFiguresAll,
  originsOf,
  per,
  wonInPeriod,
  wonJourneys,
} from "./figures";
import type { Campaign, MktCompany, MktData, MktOpportunity, Spend, Touch } from "./records";

const MARCH = { from: "2026-03-01", to: "2026-03-31" };
const APRIL = { from: "2026-04-01", to: "2026-04-30" };

const campaign = (id: number, over: Partial<Campaign> = {}): Campaign => ({
  id,
  scope: "personal",
  name: `Campanha ${id}`,
  slug: `campanha-${id}`,
  channel: "Google Ads",
  paid: true,
  notes: "",
  archived: false,
  ...over,
});
const company = (id: number, over: Partial<MktCompany> = {}): MktCompany => ({ id, name: `Empresa ${id}`, source: "", created: "2026-01-10", ...over });
let next_id = 1;
const touch = (companyId: number, at: string, over: Partial<Touch> = {}): Touch => ({
  id: next_id++,
  companyId,
  channel: "Google Ads",
  campaignId: null,
  linkId: null,
  at,
  note: "",
  ...over,
});
const spend = (campaignId: number, day: string, amount: number): Spend => ({ id: next_id++, campaignId, day, amount, note: "", financeTx: null });
const won = (companyId: number, closedAt: string | null, value: number, stage = "ganho"): MktOpportunity => ({
  companyId,
  company: `Empresa ${companyId}`,
  stage,
  value,
  closedAt,
});
const data = (over: Partial<MktData>): MktData => ({ campaigns: [], spend: [], links: [], touches: [], companies: [], ...over });
const row = (d: MktData, opps: MktOpportunity[], key: string, model: "first" | "last" = "first", period = MARCH) =>
  campaignFigures(d, opps, period, model).rows.find((r) => r.key === key);

describe("periods and won deals", () => {
  it.each([
    ["2026-03-01", true],
    ["2026-03-31T23:59:00", true],
    ["2026-02-28", false],
    ["2026-04-01", false],
    ["", false],
  ])("%s in March is %s", (text, inside) => expect(inPeriod(text, MARCH)).toBe(inside));

  it("keeps only deals won with a closing day in the period", () => {
    const opps = [won(1, "2026-03-05", 1), won(2, null, 2), won(3, "2026-03-06", 3, "proposta"), won(4, "2026-04-01", 4)];
    expect(wonInPeriod(opps, MARCH).map((o) => o.companyId)).toEqual([1]);
  });
});

describe("origins", () => {
  it.each([
    ["a touch", [touch(1, "2026-03-02", { channel: "Meta Ads", campaignId: 7 })], { source: "" }, "Meta Ads", 7, "2026-03-02"],
    ["the CRM origin, trimmed", [], { source: "  Indicação " }, "Indicação", null, "2026-01-10"],
    ["a blank CRM origin", [], { source: "   " }, UNKNOWN_ORIGIN, null, "2026-01-10"],
  ])("from %s", (_, touches, over, channel, campaignId, at) => {
    const [o] = originsOf(data({ touches, companies: [company(1, over)] }), 1);
    expect(o).toMatchObject({ channel, campaignId, at });
  });

  it("sorts touches by day, then id, and knows nothing of a company outside the data", () => {
    const late = touch(1, "2026-03-09");
    const early = touch(1, "2026-03-01");
    const d = data({ touches: [late, early], companies: [company(1)] });
    expect(originsOf(d, 1).map((o) => o.touch)).toEqual([early, late]);
    expect(originsOf(d, 99)).toEqual([{ channel: UNKNOWN_ORIGIN, campaignId: null, at: "", touch: null }]);
  });

  it.each([
    ["first, before the second touch", "2026-03-10", "first", 1],
    ["last, before the second touch", "2026-03-10", "last", 1],
    ["first, after both", "2026-03-25", "first", 1],
    ["last, after both", "2026-03-25", "last", 2],
    ["last, before every touch", "2026-02-01", "last", 2],
  ] as const)("credits %s", (_, day, model, campaignId) => {
    const d = data({ touches: [touch(1, "2026-03-01", { campaignId: 1 }), touch(1, "2026-03-20", { campaignId: 2 })], companies: [company(1)] });
    expect(creditedOrigin(d, 1, day, model).campaignId).toBe(campaignId);
  });
});

describe("the company's own origin beside its touches", () => {
  // A lead prospected on 10 January, sent to the CRM with the origin Prospecção; an ad touch
  // recorded in March, and the deal won at the end of March.
  const meta = campaign(7, { name: "Aula experimental de verão", channel: "Meta Ads" });
  const prospected = company(1, { source: " Prospecção ", created: "2026-01-10" });
  const later = touch(1, "2026-03-02", { channel: "Meta Ads", campaignId: 7 });
  const JANUARY = { from: "2026-01-01", to: "2026-01-31" };
  const FIRST_QUARTER = { from: "2026-01-01", to: "2026-03-31" };
  const own = { channel: "Prospecção", campaignId: null, at: "2026-01-10", touch: null };

  it.each([
    ["a later touch", [later], ["Prospecção", "Meta Ads"]],
    ["a touch on the day of creation", [touch(1, "2026-01-10", { channel: "WhatsApp" })], ["Prospecção", "WhatsApp"]],
    ["an earlier touch", [touch(1, "2026-01-05", { channel: "WhatsApp" }), later], ["WhatsApp", "Meta Ads"]],
    ["an undated touch, which sorts first", [touch(1, "", { channel: "WhatsApp" }), later], ["WhatsApp", "Meta Ads"]],
  ])("takes part unless a touch is earlier: %s", (_, touches, channels) => {
    expect(originsOf(data({ touches, companies: [prospected] }), 1).map((o) => o.channel)).toEqual(channels);
  });

  it("stays out when the company has no origin of its own", () => {
    const d = data({ touches: [later], companies: [company(1, { source: "  ", created: "2026-01-10" })] });
    expect(originsOf(d, 1).map((o) => o.channel)).toEqual(["Meta Ads"]);
  });

  it("is the first contact, and the last one only before the touch", () => {
    const d = data({ campaigns: [meta], touches: [later], companies: [prospected] });
    expect(originsOf(d, 1)[0]).toEqual(own);
    expect(creditedOrigin(d, 1, "2026-03-28", "first")).toEqual(own);
    expect(creditedOrigin(d, 1, "2026-02-01", "last")).toEqual(own);
    expect(creditedOrigin(d, 1, "2026-03-28", "last").touch).toBe(later);
    expect(companiesWithoutOrigin(d)).toEqual([]);
  });

  it("keeps the lead and the first contact's client under Prospecção in the figures", () => {
    const d = data({ campaigns: [meta], spend: [spend(7, "2026-03-01", 20000)], touches: [later], companies: [prospected] });
    const opps = [won(1, "2026-03-28", 350000)];
    const leads = campaignFigures(d, [], JANUARY, "first");
    expect(leads.rows.map((r) => [r.key, r.leads])).toEqual([
      ["c:7", 0],
      ["ch:Prospecção", 1],
    ]);
    expect(leads.bySource).toEqual([["Prospecção", 1]]);
    const first = campaignFigures(d, opps, FIRST_QUARTER, "first");
    expect(first.rows.map((r) => [r.key, r.leads, r.clients, r.revenue, r.cac, r.roas])).toEqual([
      ["c:7", 0, 0, 0, null, 0],
      ["ch:Prospecção", 1, 1, 350000, null, null],
    ]);
    const last = campaignFigures(d, opps, FIRST_QUARTER, "last");
    expect(last.rows.map((r) => [r.key, r.leads, r.clients, r.revenue])).toEqual([
      ["c:7", 0, 1, 350000],
      ["ch:Prospecção", 1, 0, null],
    ]);
    // Closed before the touch, the last contact is the company's own origin too.
    expect(row(d, [won(1, "2026-02-20", 100)], "ch:Prospecção", "last", FIRST_QUARTER)).toMatchObject({ clients: 1, revenue: 100 });
  });

  it("opens the client's journey", () => {
    const d = data({ campaigns: [meta], touches: [later], companies: [prospected] });
    const [j] = wonJourneys(d, [won(1, "2026-03-28", 350000)], FIRST_QUARTER);
    expect(j.origins.map((o) => o.channel)).toEqual(["Prospecção", "Meta Ads"]);
    expect([j.first.channel, j.last.channel]).toEqual(["Prospecção", "Meta Ads"]);
    const [early] = wonJourneys(d, [won(1, "2026-02-20", 100)], FIRST_QUARTER);
    expect(early.origins).toEqual([own]);
    expect(clientsByChannel([j], "first")).toEqual([["Prospecção", 1]]);
  });
});

describe("campaign figures", () => {
  it("gives rows but no figure to a scope with campaigns and nothing else", () => {
    const f = campaignFigures(data({ campaigns: [campaign(1, { name: "Busca" }), campaign(2, { name: "Bio", paid: false, channel: "Instagram orgânico" })] }), [], MARCH, "first");
    expect(f.rows.map((r) => [r.name, r.spend, r.revenue, r.cpl, r.cac, r.roas])).toEqual([
      ["Busca", 0, 0, null, null, null],
      ["Bio", null, null, null, null, null],
    ]);
    expect(f.kpi).toEqual({ spend: 0, paidCampaigns: 0, leads: 0, unknown: 0, cpl: null, clients: 0, cac: null, roas: null, revenue: 0 });
    expect(f.bySource).toEqual([]);
  });

  it.each([
    [100000, 3, 33333],
    [1001, 2, 501],
    [1000, 3, 333],
    [5, 2, 3],
    [0, 2, null],
    [null, 2, null],
    [100, 0, null],
  ])("divides %s centavos by %s to the nearest centavo", (s, n, want) => expect(per(s, n)).toBe(want));

  it("gives cost per lead and client and the return of a paid campaign", () => {
    const d = data({
      campaigns: [campaign(1)],
      spend: [spend(1, "2026-03-03", 60000), spend(1, "2026-03-20", 40000), spend(1, "2026-02-27", 99999)],
      companies: [company(1), company(2), company(3)],
      touches: [1, 2, 3].map((c) => touch(c, "2026-03-04", { campaignId: 1 })),
    });
    const f = campaignFigures(d, [won(1, "2026-03-28", 200000), won(2, "2026-03-29", 50000)], MARCH, "first");
    expect(f.rows[0]).toMatchObject({ key: "c:1", spend: 100000, leads: 3, clients: 2, revenue: 250000, cpl: 33333, cac: 50000, roas: 2.5 });
    expect(f.kpi).toMatchObject({ spend: 100000, paidCampaigns: 1, leads: 3, cpl: 33333, clients: 2, cac: 50000, roas: 2.5, revenue: 250000 });
  });

  it("counts a lead by its first origin's day and a client by the closing day", () => {
    const d = data({ campaigns: [campaign(1)], companies: [company(1)], touches: [touch(1, "2026-03-20", { campaignId: 1 })] });
    const opps = [won(1, "2026-04-02", 900)];
    expect(row(d, opps, "c:1", "first", MARCH)).toMatchObject({ leads: 1, clients: 0 });
    expect(row(d, opps, "c:1", "first", APRIL)).toMatchObject({ leads: 0, clients: 1, revenue: 900 });
  });

  it("moves clients and revenue with the model, never the leads", () => {
    const d = data({
      campaigns: [campaign(1, { name: "A" }), campaign(2, { name: "B" })],
      companies: [company(1)],
      touches: [touch(1, "2026-03-01", { campaignId: 1 }), touch(1, "2026-03-20", { campaignId: 2 })],
    });
    const pick = (closed: string, model: "first" | "last") =>
      campaignFigures(d, [won(1, closed, 1000)], MARCH, model).rows.map((r) => [r.name, r.leads, r.clients, r.revenue]);
    expect(pick("2026-03-10", "last")).toEqual([
      ["A", 1, 1, 1000],
      ["B", 0, 0, 0],
    ]);
    expect(pick("2026-03-25", "first")).toEqual(pick("2026-03-10", "first"));
    expect(pick("2026-03-25", "last")).toEqual([
      ["A", 1, 0, 0],
      ["B", 0, 1, 1000],
    ]);
  });

  it("reads touches given out of order as the back end's order would", () => {
    // Two companies interleaved, each company's touches reversed, one of them on a single day.
    const touches = [
      touch(2, "2026-03-15", { campaignId: 2 }),
      touch(1, "2026-03-20", { campaignId: 2 }),
      touch(2, "2026-03-15", { campaignId: 1 }),
      touch(1, "2026-03-01", { campaignId: 1 }),
    ];
    const ordered = [touches[3], touches[0], touches[2], touches[1]].sort((a, b) => (a.at < b.at ? -1 : a.at > b.at ? 1 : (a.id ?? 0) - (b.id ?? 0)));
    const base = { campaigns: [campaign(1, { name: "A" }), campaign(2, { name: "B" })], companies: [company(1), company(2)] };
    const opps = [won(1, "2026-03-25", 1000), won(2, "2026-03-28", 500)];
    for (const model of ["first", "last"] as const) {
      const mixed = campaignFigures(data({ ...base, touches }), opps, MARCH, model);
      expect(mixed).toEqual(campaignFigures(data({ ...base, touches: ordered }), opps, MARCH, model));
    }
    expect(wonJourneys(data({ ...base, touches }), opps, MARCH)).toEqual(wonJourneys(data({ ...base, touches: ordered }), opps, MARCH));
    // Company 2's later id on the 15th names campaign A, its last contact; its first is B.
    const last = campaignFigures(data({ ...base, touches }), opps, MARCH, "last").rows;
    expect(last.map((r) => [r.name, r.revenue])).toEqual([
      ["A", 500],
      ["B", 1000],
    ]);
    const first = campaignFigures(data({ ...base, touches }), opps, MARCH, "first").rows;
    expect(first.map((r) => [r.name, r.revenue])).toEqual([
      ["A", 1000],
      ["B", 500],
    ]);
  });

  it("counts a company winning twice once per row it is credited to", () => {
    const d = data({
      campaigns: [campaign(1, { name: "A" }), campaign(2, { name: "B" })],
      companies: [company(1)],
      touches: [touch(1, "2026-03-01", { campaignId: 1 }), touch(1, "2026-03-20", { campaignId: 2 })],
    });
    const same = campaignFigures(d, [won(1, "2026-03-05", 100), won(1, "2026-03-08", 200)], MARCH, "last");
    expect(row(d, [won(1, "2026-03-05", 100), won(1, "2026-03-08", 200)], "c:1", "last")).toMatchObject({ clients: 1, revenue: 300 });
    expect(same.kpi.clients).toBe(1);
    const split = campaignFigures(d, [won(1, "2026-03-05", 100), won(1, "2026-03-25", 200)], MARCH, "last");
    expect(split.kpi.clients).toBe(2);
    expect(split.rows.map((r) => [r.name, r.clients, r.revenue])).toEqual([
      ["A", 1, 100],
      ["B", 1, 200],
    ]);
  });

  it("gathers origins without a campaign by channel, apart from campaign rows of that channel", () => {
    const d = data({
      campaigns: [campaign(1)],
      companies: [company(1, { source: "Indicação", created: "2026-03-05" }), company(2, { created: "2026-03-06" }), company(3), company(4)],
      touches: [touch(3, "2026-03-07", { channel: "Google Ads" }), touch(4, "2026-03-08", { channel: "Google Ads", campaignId: 1 })],
    });
    const f = campaignFigures(d, [], MARCH, "first");
    expect(f.rows.map((r) => [r.key, r.name, r.channel, r.leads, r.spend])).toEqual([
      ["c:1", "Campanha 1", "Google Ads", 1, 0],
      ["ch:Google Ads", "Google Ads", "sem campanha", 1, null],
      ["ch:Indicação", "Indicação", "sem campanha", 1, null],
      ["ch:Origem desconhecida", UNKNOWN_ORIGIN, "sem campanha", 1, null],
    ]);
    expect(f.kpi).toMatchObject({ leads: 4, unknown: 1 });
    expect(f.bySource).toEqual([
      ["Google Ads", 2],
      ["Indicação", 1],
      [UNKNOWN_ORIGIN, 1],
    ]);
  });

  it("shows an archived campaign only with spend or something credited to it, and counts unpaid spend", () => {
    const archived = campaign(1, { archived: true });
    const quiet = campaignFigures(data({ campaigns: [archived] }), [], MARCH, "first");
    expect(quiet.rows).toEqual([]);
    const credited = campaignFigures(data({ campaigns: [archived], companies: [company(1)], touches: [touch(1, "2026-03-02", { campaignId: 1 })] }), [], MARCH, "first");
    expect(credited.rows[0]).toMatchObject({ key: "c:1", leads: 1, spend: null, revenue: null });
    const unpaid = campaignFigures(data({ campaigns: [campaign(2, { paid: false })], spend: [spend(2, "2026-03-09", 500)] }), [], MARCH, "first");
    expect(unpaid.rows[0]).toMatchObject({ spend: 500, revenue: 0, roas: 0 });
    expect(unpaid.kpi).toMatchObject({ spend: 500, paidCampaigns: 1 });
  });

  it("orders rows by spend, a null spend below zero, then leads, then name", () => {
    const d = data({
      campaigns: [campaign(1, { name: "Zeta", paid: false }), campaign(2, { name: "beta" }), campaign(3, { name: "Alfa" }), campaign(4, { name: "Gama" })],
      spend: [spend(4, "2026-03-01", 10)],
      companies: [company(1)],
      touches: [touch(1, "2026-03-03", { campaignId: 1 })],
    });
    expect(campaignFigures(d, [], MARCH, "first").rows.map((r) => r.name)).toEqual(["Gama", "Alfa", "beta", "Zeta"]);
  });
});

describe("journeys, channels and links", () => {
  const d = data({
    campaigns: [campaign(1)],
    companies: [company(1), company(2, { source: "Indicação" }), company(3)],
    touches: [touch(1, "2026-03-01", { campaignId: 1, linkId: 5 }), touch(1, "2026-03-20", { channel: "WhatsApp", linkId: 5 }), touch(3, "2026-03-02", { linkId: 6 })],
    links: [],
  });
  const opps = [won(2, "2026-03-10", 100), won(1, "2026-03-12", 300), won(2, "2026-03-15", 50), won(1, "2026-03-02", 10), won(3, null, 1)];

  it("groups won deals per client, latest closing first, with the origins up to it", () => {
    const j = wonJourneys(d, opps, MARCH);
    expect(j.map((c) => [c.companyId, c.name, c.value, c.closedAt, c.origins.length, c.first.channel, c.last.channel])).toEqual([
      [2, "Empresa 2", 150, "2026-03-15", 1, "Indicação", "Indicação"],
      [1, "Empresa 1", 310, "2026-03-12", 1, "Google Ads", "Google Ads"],
    ]);
    expect(clientsByChannel(j, "last")).toEqual([
      ["Google Ads", 1],
      ["Indicação", 1],
    ]);
  });

  it("lists every company without origin whatever the period", () => {
    expect(companiesWithoutOrigin(data({ companies: [company(1), company(2, { source: "Site" }), company(3, { created: "2020-01-01" })] })).map((c) => c.id)).toEqual([1, 3]);
  });

  it("counts a link's leads by company and its clients of all time", () => {
    expect(linkFigures(d, [won(1, "2025-01-01", 1)], 5)).toEqual({ leads: 1, clients: 1 });
    expect(linkFigures(d, [won(3, "2026-03-01", 1, "proposta")], 6)).toEqual({ leads: 1, clients: 0 });
    expect(linkFigures(d, [won(3, null, 1)], 6)).toEqual({ leads: 1, clients: 1 });
  });

  it("counts every link in one pass as a call per link does", () => {
    // Touches of one company around another's, on two links, and a link nobody used.
    const touches = [
      touch(1, "2026-01-01", { linkId: 10 }),
      touch(2, "2026-01-02", { linkId: 10 }),
      touch(1, "2026-01-03", { linkId: 10 }),
      touch(1, "2026-01-04", { linkId: 11 }),
      touch(3, "2026-01-05", { linkId: 11 }),
      touch(3, "2026-01-06", { linkId: 11 }),
      touch(2, "2026-01-07"),
    ];
    const d2 = data({ touches });
    const deals = [won(1, "2025-05-01", 1), won(2, null, 1, "proposta"), won(3, null, 1)];
    const all = linkFiguresAll(d2, deals);
    for (const id of [10, 11, 12]) expect(all.get(id) ?? { leads: 0, clients: 0 }).toEqual(linkFigures(d2, deals, id));
    expect(all.get(10)).toEqual({ leads: 2, clients: 1 });
    expect(all.get(11)).toEqual({ leads: 2, clients: 2 });
    expect(all.has(12)).toBe(false);
  });
});
