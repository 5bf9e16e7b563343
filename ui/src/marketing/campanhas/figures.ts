// Where each lead, client and centavo of the Campanhas screen is credited. Pure: the same data,
// opportunities, period and model always give the same figures. Money is integer centavos.
import type { Campaign, MktCompany, MktData, MktOpportunity, Touch } from "./records";

export const UNKNOWN_ORIGIN = "Origem desconhecida";
export const NO_CAMPAIGN = "sem campanha";

export type Model = "first" | "last";
export interface Period {
  from: string;
  to: string;
}

export interface MktOrigin {
  channel: string;
  campaignId: number | null;
  at: string;
  touch: Touch | null;
}

export interface CampaignRow {
  key: string;
  name: string;
  channel: string;
  campaign: Campaign | null;
  spend: number | null;
  leads: number;
  clients: number;
  revenue: number | null;
  cpl: number | null;
  cac: number | null;
  roas: number | null;
}

export interface MktKpi {
  spend: number;
  paidCampaigns: number;
  leads: number;
  unknown: number;
  cpl: number | null;
  clients: number;
  cac: number | null;
  roas: number | null;
  revenue: number;
}

export interface CampaignFigures {
  rows: CampaignRow[];
  kpi: MktKpi;
  bySource: Array<[string, number]>;
}

export interface WonJourney {
  companyId: number;
  name: string;
  value: number;
  closedAt: string;
  origins: MktOrigin[];
  first: MktOrigin;
  last: MktOrigin;
}

export const WON = "ganho";
const NO_ORIGIN: MktOrigin = { channel: UNKNOWN_ORIGIN, campaignId: null, at: "", touch: null };

export function inPeriod(text: string | null | undefined, period: Period): boolean {
  if (!text) return false;
  const day = text.length === 10 ? text : text.slice(0, 10);
  return day >= period.from && day <= period.to;
}

export function wonInPeriod(opportunities: readonly MktOpportunity[], period: Period): MktOpportunity[] {
  return opportunities.filter((o) => o.stage === WON && inPeriod(o.closedAt, period));
}

/** Origins of every company at once: the touches grouped in one pass instead of a scan per company. */
export interface OriginIndex {
  of(companyId: number): MktOrigin[];
  /** The first origin of a company of the data, without building the others. */
  first(company: MktCompany): MktOrigin;
  /** `creditedOrigin` read straight from the company's touches. */
  credit(companyId: number, day: string, model: Model): MktOrigin;
  /** The company's touches by day and id; undefined when it has none. */
  touches(companyId: number): readonly Touch[] | undefined;
}

const before = (a: Touch, b: Touch) => a.at < b.at || (a.at === b.at && (a.id ?? 0) < (b.id ?? 0));
const by_day_then_id = (a: Touch, b: Touch) => (before(a, b) ? -1 : before(b, a) ? 1 : 0);

const touch_origin = (t: Touch): MktOrigin => ({ channel: t.channel, campaignId: t.campaignId, at: t.at, touch: t });
const company_origin = (c: MktCompany | undefined): MktOrigin => ({
  channel: c?.source.trim() || UNKNOWN_ORIGIN,
  campaignId: null,
  at: c?.created ?? "",
  touch: null,
});

export function originIndex(data: MktData): OriginIndex {
  // The back end sends touches by day and id already; a group is sorted only when it is not.
  const touches = new Map<number, Touch[]>();
  const unsorted = new Set<Touch[]>();
  for (const t of data.touches) {
    const list = touches.get(t.companyId);
    if (!list) touches.set(t.companyId, [t]);
    else {
      if (before(t, list[list.length - 1])) unsorted.add(list);
      list.push(t);
    }
  }
  for (const list of unsorted) list.sort(by_day_then_id);
  let companies: Map<number, MktCompany> | null = null;
  const memo = new Map<number, MktOrigin[]>();
  return {
    of(companyId) {
      const known = memo.get(companyId);
      if (known) return known;
      const own = touches.get(companyId);
      let origins: MktOrigin[];
      if (own) origins = own.map(touch_origin);
      else {
        companies ??= new Map(data.companies.map((c) => [c.id, c]));
        origins = [company_origin(companies.get(companyId))];
      }
      memo.set(companyId, origins);
      return origins;
    },
    first(company) {
      const own = touches.get(company.id);
      return own ? touch_origin(own[0]) : company_origin(company);
    },
    touches: (companyId) => touches.get(companyId),
    credit(companyId, day, model) {
      const own = touches.get(companyId);
      if (!own) return this.of(companyId)[0];
      // Touches run by day: with `first` the earliest always wins (kept, or all kept); with `last`
      // the latest on or before the day, else the latest of all.
      if (model === "first") return touch_origin(own[0]);
      for (let i = own.length - 1; i >= 0; i--) if (own[i].at === "" || own[i].at <= day) return touch_origin(own[i]);
      return touch_origin(own[own.length - 1]);
    },
  };
}

export function originsOf(data: MktData, companyId: number): MktOrigin[] {
  return originIndex(data).of(companyId);
}

/** The origins up to a closing day, or all of them when every one is later. */
function origins_until(origins: MktOrigin[], day: string): MktOrigin[] {
  const kept = origins.filter((o) => o.at === "" || o.at <= day);
  return kept.length > 0 ? kept : origins;
}

export function creditedOrigin(data: MktData, companyId: number, day: string, model: Model): MktOrigin {
  return originIndex(data).credit(companyId, day, model);
}

/** Cents divided by a count, to the nearest centavo with halves upward; null without a figure. */
export function per(spend: number | null, count: number): number | null {
  if (spend === null || spend === 0 || count === 0) return null;
  return Math.floor((2 * spend + count) / (2 * count));
}

function ratio(revenue: number | null, spend: number | null): number | null {
  if (spend === null || spend === 0) return null;
  return (revenue ?? 0) / spend;
}

// One collator for every comparison: building one per call dominates a sort.
const locale_order = new Intl.Collator("pt-BR").compare;

export function campaignFigures(data: MktData, opportunities: readonly MktOpportunity[], period: Period, model: Model): CampaignFigures {
  const index = originIndex(data);
  const campaigns = new Map<number, Campaign>();
  for (const c of data.campaigns) if (c.id !== null) campaigns.set(c.id, c);
  const spent = new Map<number, number>();
  for (const s of data.spend) if (inPeriod(s.day, period)) spent.set(s.campaignId, (spent.get(s.campaignId) ?? 0) + s.amount);

  // Rows in order of creation, found by campaign or by channel without building a key per lookup.
  const rows: CampaignRow[] = [];
  const by_campaign = new Map<number, CampaignRow>();
  const by_channel = new Map<string, CampaignRow>();
  const blank = (key: string, name: string, channel: string, campaign: Campaign | null): CampaignRow => ({
    key,
    name,
    channel,
    campaign,
    spend: null,
    leads: 0,
    clients: 0,
    revenue: null,
    cpl: null,
    cac: null,
    roas: null,
  });
  const row_at = (campaignId: number | null, channel: string): CampaignRow => {
    const c = campaignId === null ? undefined : campaigns.get(campaignId);
    let row = c ? by_campaign.get(campaignId ?? 0) : by_channel.get(channel);
    if (!row) {
      row = c ? blank(`c:${c.id}`, c.name, c.channel, c) : blank(`ch:${channel}`, channel, NO_CAMPAIGN, null);
      if (c) by_campaign.set(campaignId ?? 0, row);
      else by_channel.set(channel, row);
      rows.push(row);
    }
    return row;
  };

  for (const c of data.campaigns) {
    if (c.id === null) continue;
    const sum = spent.get(c.id) ?? 0;
    if (c.archived && sum <= 0) continue;
    const row = blank(`c:${c.id}`, c.name, c.channel, c);
    if (c.paid || sum > 0) row.spend = sum;
    by_campaign.set(c.id, row);
    rows.push(row);
  }

  const sources = new Map<string, number>();
  let unknown = 0;
  for (const company of data.companies) {
    // The first origin read in place: no origin object per company.
    const t = index.touches(company.id)?.[0];
    const at = t ? t.at : company.created;
    if (!inPeriod(at, period)) continue;
    const channel = t ? t.channel : company.source.trim() || UNKNOWN_ORIGIN;
    row_at(t ? t.campaignId : null, channel).leads += 1;
    sources.set(channel, (sources.get(channel) ?? 0) + 1);
    if (channel === UNKNOWN_ORIGIN) unknown += 1;
  }

  const credited_to = new Map<CampaignRow, Set<number>>();
  for (const o of wonInPeriod(opportunities, period)) {
    const origin = index.credit(o.companyId, (o.closedAt ?? "").slice(0, 10), model);
    const row = row_at(origin.campaignId, origin.channel);
    row.revenue = (row.revenue ?? 0) + o.value;
    let companies = credited_to.get(row);
    if (!companies) credited_to.set(row, (companies = new Set()));
    if (!companies.has(o.companyId)) {
      companies.add(o.companyId);
      row.clients += 1;
    }
  }

  const list = rows;
  for (const row of list) {
    if (!credited_to.has(row)) row.revenue = row.spend === null ? null : 0;
    row.cpl = per(row.spend, row.leads);
    row.cac = per(row.spend, row.clients);
    row.roas = ratio(row.revenue, row.spend);
  }
  list.sort((a, b) => (b.spend ?? -1) - (a.spend ?? -1) || b.leads - a.leads || locale_order(a.name, b.name));

  const paid = list.filter((r) => (r.spend ?? 0) > 0);
  const spend = paid.reduce((n, r) => n + (r.spend ?? 0), 0);
  const kpi: MktKpi = {
    spend,
    paidCampaigns: paid.length,
    leads: list.reduce((n, r) => n + r.leads, 0),
    unknown,
    cpl: per(spend, paid.reduce((n, r) => n + r.leads, 0)),
    clients: list.reduce((n, r) => n + r.clients, 0),
    cac: per(spend, paid.reduce((n, r) => n + r.clients, 0)),
    roas: ratio(
      paid.reduce((n, r) => n + (r.revenue ?? 0), 0),
      spend,
    ),
    revenue: list.reduce((n, r) => n + (r.revenue ?? 0), 0),
  };
  return { rows: list, kpi, bySource: counts_ordered(sources) };
}

function counts_ordered(counts: Map<string, number>): Array<[string, number]> {
  return [...counts.entries()].sort((a, b) => b[1] - a[1] || locale_order(a[0], b[0]));
}

export function wonJourneys(data: MktData, opportunities: readonly MktOpportunity[], period: Period): WonJourney[] {
  const index = originIndex(data);
  const clients = new Map<number, WonJourney>();
  const list: WonJourney[] = [];
  for (const o of wonInPeriod(opportunities, period)) {
    const day = (o.closedAt ?? "").slice(0, 10);
    const known = clients.get(o.companyId);
    if (known) {
      known.value += o.value;
      if (day > known.closedAt) known.closedAt = day;
      continue;
    }
    const j: WonJourney = { companyId: o.companyId, name: o.company, value: o.value, closedAt: day, origins: [], first: NO_ORIGIN, last: NO_ORIGIN };
    clients.set(o.companyId, j);
    list.push(j);
  }
  for (const j of list) {
    j.origins = origins_until(index.of(j.companyId), j.closedAt);
    j.first = j.origins[0];
    j.last = j.origins[j.origins.length - 1];
  }
  // Array sort is stable: clients closed on one day keep their first appearance's order.
  return list.sort((a, b) => (a.closedAt < b.closedAt ? 1 : a.closedAt > b.closedAt ? -1 : 0));
}

/** Clients per credited channel, most first. */
export function clientsByChannel(journeys: readonly WonJourney[], model: Model): Array<[string, number]> {
  const counts = new Map<string, number>();
  for (const j of journeys) {
    const channel = (model === "first" ? j.first : j.last).channel;
    counts.set(channel, (counts.get(channel) ?? 0) + 1);
  }
  return counts_ordered(counts);
}

/** Every company of the scope whose first origin is unknown, whatever the period. */
export function companiesWithoutOrigin(data: MktData) {
  const index = originIndex(data);
  return data.companies.filter((c) => index.first(c).channel === UNKNOWN_ORIGIN);
}

export function linkFigures(data: MktData, opportunities: readonly MktOpportunity[], linkId: number): { leads: number; clients: number } {
  const companies = new Set<number>();
  for (const t of data.touches) if (t.linkId === linkId) companies.add(t.companyId);
  const won = new Set<number>();
  for (const o of opportunities) if (o.stage === WON && companies.has(o.companyId)) won.add(o.companyId);
  return { leads: companies.size, clients: won.size };
}
