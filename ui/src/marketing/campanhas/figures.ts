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

/**
 * The company's own origin beside its touches: its CRM source dated at its creation, when it has
 * one and no touch is earlier (a prospected client keeps Prospecção as its first contact when an
 * ad reaches it later). `first` is the company's earliest touch.
 */
function own_origin(c: MktCompany | undefined, first: Touch): MktOrigin | null {
  if (!c) return null;
  const channel = c.source.trim();
  if (channel === "" || first.at < c.created) return null;
  return { channel, campaignId: null, at: c.created, touch: null };
}

/** The touches of each company by day and id, grouped in one pass. */
function group_touches(all: readonly Touch[]): Map<number, Touch[]> {
  // The back end sends touches by day and id already; a group is sorted only when it is not.
  const touches = new Map<number, Touch[]>();
  let unsorted: Touch[][] | null = null;
  for (const t of all) {
    const list = touches.get(t.companyId);
    if (!list) touches.set(t.companyId, [t]);
    else {
      const last = list[list.length - 1];
      if (t.at <= last.at && (t.at < last.at || (t.id ?? 0) < (last.id ?? 0))) (unsorted ??= []).push(list);
      list.push(t);
    }
  }
  if (unsorted) for (const list of new Set(unsorted)) list.sort(by_day_then_id);
  return touches;
}

export function originIndex(data: MktData): OriginIndex {
  const touches = group_touches(data.touches);
  let companies: Map<number, MktCompany> | null = null;
  const memo = new Map<number, MktOrigin[]>();
  return {
    of(companyId) {
      const known = memo.get(companyId);
      if (known) return known;
      const own = touches.get(companyId);
      companies ??= new Map(data.companies.map((c) => [c.id, c]));
      let origins: MktOrigin[];
      if (own) {
        origins = own.map(touch_origin);
        const mine = own_origin(companies.get(companyId), own[0]);
        if (mine) origins.unshift(mine);
      } else origins = [company_origin(companies.get(companyId))];
      memo.set(companyId, origins);
      return origins;
    },
    first(company) {
      const own = touches.get(company.id);
      return own ? (own_origin(company, own[0]) ?? touch_origin(own[0])) : company_origin(company);
    },
    touches: (companyId) => touches.get(companyId),
    credit(companyId, day, model) {
      const origins = this.of(companyId);
      // Origins run by day: with `first` the earliest always wins (kept, or all kept); with `last`
      // the latest on or before the day, else the latest of all.
      if (model === "first") return origins[0];
      for (let i = origins.length - 1; i >= 0; i--) if (origins[i].at === "" || origins[i].at <= day) return origins[i];
      return origins[origins.length - 1];
    },
  };
}

export function originsOf(data: MktData, companyId: number): MktOrigin[] {
  return originIndex(data).of(companyId);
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

const blank_row = (key: string, name: string, channel: string, campaign: Campaign | null): CampaignRow => ({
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

/** The last touch on or before a closing day, else the latest of all: the company's touches run by day. */
function credited_touch(own: readonly Touch[] | undefined, day: string): Touch | undefined {
  if (!own) return undefined;
  for (let i = own.length - 1; i >= 0; i--) if (own[i].at === "" || own[i].at <= day) return own[i];
  return own[own.length - 1];
}

/**
 * What the touch pass keeps of a company won under the last-contact model: the touch credited at
 * its closing day (`close`), or all its touches when its deals close on several days.
 */
interface Credit {
  close: string;
  credit: Touch | null;
  latest: Touch | null;
  list: Touch[] | null;
}

export function campaignFigures(data: MktData, opportunities: readonly MktOpportunity[], period: Period, model: Model): CampaignFigures {
  const { from, to } = period;

  // The won deals of the period with their closing days.
  const won: MktOpportunity[] = [];
  const closing: string[] = [];
  for (const o of opportunities) {
    if (o.stage !== WON) continue;
    const closed = o.closedAt;
    if (!closed) continue;
    const day = closed.length === 10 ? closed : closed.slice(0, 10);
    if (day < from || day > to) continue;
    won.push(o);
    closing.push(day);
  }

  // Each company's first touch in one pass, and under the last-contact model the touch each won
  // company is credited to, found while the touch is at hand. Row ids index plain arrays, which
  // the engine reads faster than a map.
  const firsts: Array<Touch | undefined> = [];
  const credits: Array<Credit | undefined> | null = model === "last" ? [] : null;
  if (credits) {
    for (let k = 0; k < won.length; k++) {
      const known = credits[won[k].companyId];
      if (known === undefined) credits[won[k].companyId] = { close: closing[k], credit: null, latest: null, list: null };
      else if (known.close !== closing[k]) known.list ??= [];
    }
  }
  // The back end sends touches by day and id: then a company's first touch is the first one met,
  // and the last one met on or before the closing day is the credited one. Otherwise both are
  // worked out again after the pass.
  let sorted = true;
  let prev: Touch | null = null;
  for (const t of data.touches) {
    if (prev !== null && sorted && before(t, prev)) sorted = false;
    prev = t;
    firsts[t.companyId] ??= t;
    const c = credits?.[t.companyId];
    if (c === undefined) continue;
    if (c.list) c.list.push(t);
    else {
      if (t.at === "" || t.at <= c.close) c.credit = t;
      c.latest = t;
    }
  }
  if (!sorted) {
    for (const t of data.touches) if (before(t, firsts[t.companyId] as Touch)) firsts[t.companyId] = t;
    // Every won company then keeps its touches in order and is credited from them.
    if (credits) {
      for (const o of won) (credits[o.companyId] as Credit).list = [];
      for (const t of data.touches) credits[t.companyId]?.list?.push(t);
      for (const o of won) (credits[o.companyId] as Credit).list?.sort(by_day_then_id);
    }
  }
  const first_touch = (companyId: number) => firsts[companyId];
  const credited_at = (companyId: number, day: string) => {
    const c = credits?.[companyId];
    if (!c) return undefined;
    if (c.list) return credited_touch(c.list.length > 0 ? c.list : undefined, day);
    return c.credit ?? c.latest ?? undefined;
  };

  // Each campaign's spend of the period summed in one pass into a slot of its own.
  const slot: Array<number | undefined> = [];
  const listed: Campaign[] = [];
  for (const c of data.campaigns) {
    if (c.id === null) continue;
    const i = slot[c.id];
    if (i === undefined) slot[c.id] = listed.push(c) - 1;
    else listed[i] = c;
  }
  const sums = new Float64Array(listed.length);
  for (const s of data.spend) {
    const day = s.day;
    if (!day) continue;
    const d = day.length === 10 ? day : day.slice(0, 10);
    if (d < from || d > to) continue;
    const i = slot[s.campaignId];
    if (i === undefined) continue;
    sums[i] += s.amount;
  }

  // Rows in order of creation, found by campaign or by channel without building a key per lookup.
  const rows: CampaignRow[] = [];
  const by_campaign = new Map<number, CampaignRow>();
  const by_channel = new Map<string, CampaignRow>();
  const row_at = (campaignId: number | null, channel: string): CampaignRow => {
    if (campaignId !== null) {
      const known = by_campaign.get(campaignId);
      if (known) return known;
      const i = slot[campaignId];
      if (i !== undefined) {
        const c = listed[i];
        const row = blank_row(`c:${c.id}`, c.name, c.channel, c);
        by_campaign.set(campaignId, row);
        rows.push(row);
        return row;
      }
    }
    let row = by_channel.get(channel);
    if (!row) {
      row = blank_row(`ch:${channel}`, channel, NO_CAMPAIGN, null);
      by_channel.set(channel, row);
      rows.push(row);
    }
    return row;
  };

  for (const c of data.campaigns) {
    if (c.id === null) continue;
    const sum = sums[slot[c.id] as number];
    if (c.archived && sum <= 0) continue;
    const row = blank_row(`c:${c.id}`, c.name, c.channel, c);
    if (c.paid || sum > 0) row.spend = sum;
    by_campaign.set(c.id, row);
    rows.push(row);
  }

  const sources = new Map<string, number>();
  let unknown = 0;
  // The companies whose own origin comes before their touches (own_origin), by id.
  const owns: Array<MktCompany | undefined> = [];
  for (const company of data.companies) {
    // The first origin read in place: no origin object per company.
    let t = first_touch(company.id);
    if (t !== undefined && !(t.at < company.created) && company.source.trim() !== "") {
      owns[company.id] = company;
      t = undefined;
    }
    const at = t ? t.at : company.created;
    if (!at) continue;
    const d = at.length === 10 ? at : at.slice(0, 10);
    if (d < from || d > to) continue;
    const channel = t ? t.channel : company.source.trim() || UNKNOWN_ORIGIN;
    row_at(t ? t.campaignId : null, channel).leads += 1;
    sources.set(channel, (sources.get(channel) ?? 0) + 1);
    if (channel === UNKNOWN_ORIGIN) unknown += 1;
  }

  // The rows each won company is credited to: almost always one, so a row or a short list.
  const credited = new Map<number, CampaignRow | CampaignRow[]>();
  let companies: Map<number, MktCompany> | null = null;
  for (let k = 0; k < won.length; k++) {
    const o = won[k];
    let t = credits ? credited_at(o.companyId, closing[k]) : first_touch(o.companyId);
    const mine = owns[o.companyId];
    if (t && mine) {
      // The company's own origin comes before every touch: it is the first contact, and the last
      // one when no touch is on or before the closing day while it is.
      const day = closing[k];
      if (!credits || (!(t.at === "" || t.at <= day) && (mine.created === "" || mine.created <= day))) t = undefined;
    }
    let row: CampaignRow;
    if (t) row = row_at(t.campaignId, t.channel);
    else if (mine) row = row_at(null, mine.source.trim());
    else {
      companies ??= new Map(data.companies.map((c) => [c.id, c]));
      row = row_at(null, company_origin(companies.get(o.companyId)).channel);
    }
    row.revenue = (row.revenue ?? 0) + o.value;
    const seen = credited.get(o.companyId);
    if (seen === undefined) {
      credited.set(o.companyId, row);
      row.clients += 1;
    } else if (seen !== row) {
      if (!Array.isArray(seen)) {
        credited.set(o.companyId, [seen, row]);
        row.clients += 1;
      } else if (!seen.includes(row)) {
        seen.push(row);
        row.clients += 1;
      }
    }
  }

  let spend = 0;
  let paid_campaigns = 0;
  let paid_leads = 0;
  let paid_clients = 0;
  let paid_revenue = 0;
  let leads = 0;
  let clients = 0;
  let revenue = 0;
  for (const row of rows) {
    // A credited row holds revenue already; the others show none, or zero beside a spend.
    if (row.revenue === null && row.spend !== null) row.revenue = 0;
    row.cpl = per(row.spend, row.leads);
    row.cac = per(row.spend, row.clients);
    row.roas = ratio(row.revenue, row.spend);
    leads += row.leads;
    clients += row.clients;
    revenue += row.revenue ?? 0;
    if ((row.spend ?? 0) > 0) {
      spend += row.spend ?? 0;
      paid_campaigns += 1;
      paid_leads += row.leads;
      paid_clients += row.clients;
      paid_revenue += row.revenue ?? 0;
    }
  }
  rows.sort((a, b) => (b.spend ?? -1) - (a.spend ?? -1) || b.leads - a.leads || locale_order(a.name, b.name));

  const kpi: MktKpi = {
    spend,
    paidCampaigns: paid_campaigns,
    leads,
    unknown,
    cpl: per(spend, paid_leads),
    clients,
    cac: per(spend, paid_clients),
    roas: ratio(paid_revenue, spend),
    revenue,
  };
  return { rows, kpi, bySource: counts_ordered(sources) };
}

function counts_ordered(counts: Map<string, number>): Array<[string, number]> {
  return [...counts.entries()].sort((a, b) => b[1] - a[1] || locale_order(a[0], b[0]));
}

export function wonJourneys(data: MktData, opportunities: readonly MktOpportunity[], period: Period): WonJourney[] {
  const { from, to } = period;
  const clients = new Map<number, WonJourney>();
  const list: WonJourney[] = [];
  for (const o of opportunities) {
    if (o.stage !== WON) continue;
    const closed = o.closedAt;
    if (!closed) continue;
    const day = closed.length === 10 ? closed : closed.slice(0, 10);
    if (day < from || day > to) continue;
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
  if (list.length === 0) return list;
  // The clients' touches in one pass, in lists indexed by company id (faster to reach than a map).
  const touches: Array<Touch[] | undefined> = [];
  for (const j of list) touches[j.companyId] = [];
  let sorted = true;
  let prev: Touch | null = null;
  for (const t of data.touches) {
    if (prev !== null && sorted && before(t, prev)) sorted = false;
    prev = t;
    touches[t.companyId]?.push(t);
  }
  if (!sorted) for (const j of list) touches[j.companyId]?.sort(by_day_then_id);
  // The clients' companies, found in one pass (the clients have a list in `touches`).
  const companies: Array<MktCompany | undefined> = [];
  for (const c of data.companies) if (touches[c.id] !== undefined) companies[c.id] = c;
  for (const j of list) {
    const own = touches[j.companyId];
    let origins: MktOrigin[];
    if (own && own.length > 0) {
      // Origins run by day, undated first, the company's own before every touch: the ones up to
      // the closing day are a prefix, or all when every one is later.
      const mine = own_origin(companies[j.companyId], own[0]);
      let kept = 0;
      while (kept < own.length && (own[kept].at === "" || own[kept].at <= j.closedAt)) kept++;
      if (kept === 0 && !(mine && (mine.at === "" || mine.at <= j.closedAt))) kept = own.length;
      const lead = mine ? 1 : 0;
      origins = new Array<MktOrigin>(lead + kept);
      if (mine) origins[0] = mine;
      for (let i = 0; i < kept; i++) origins[lead + i] = touch_origin(own[i]);
    } else {
      origins = [company_origin(companies[j.companyId])];
    }
    j.origins = origins;
    j.first = origins[0];
    j.last = origins[origins.length - 1];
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

export interface LinkCounts {
  leads: number;
  clients: number;
}

/**
 * `linkFigures` of every link at once: one pass over the touches and one over the opportunities,
 * where a call per link would scan every touch for each. Links without a touch are absent (0, 0).
 */
export function linkFiguresAll(data: MktData, opportunities: readonly MktOpportunity[]): Map<number, LinkCounts> {
  // Each link's touches chained through one array (the latest first): no list per link.
  const touches = data.touches;
  const slot = new Map<number, number>();
  const ids: number[] = [];
  const head: number[] = [];
  const next = new Int32Array(touches.length);
  for (let k = 0; k < touches.length; k++) {
    const id = touches[k].linkId;
    if (id === null) continue;
    let s = slot.get(id);
    if (s === undefined) {
      s = head.length;
      slot.set(id, s);
      ids.push(id);
      head.push(-1);
    }
    next[k] = head[s];
    head[s] = k;
  }
  const won = new Set<number>();
  for (const o of opportunities) if (o.stage === WON) won.add(o.companyId);
  const out = new Map<number, LinkCounts>();
  for (let s = 0; s < head.length; s++) {
    let leads = 0;
    let clients = 0;
    let length = 0;
    for (let k = head[s]; k >= 0 && length <= 16; k = next[k]) length++;
    if (length <= 16) {
      // A link has few touches: a walk back along the chain finds a company seen before faster
      // than a set.
      for (let k = head[s]; k >= 0; k = next[k]) {
        const c = touches[k].companyId;
        let again = false;
        for (let j = head[s]; j !== k && !again; j = next[j]) again = touches[j].companyId === c;
        if (again) continue;
        leads += 1;
        if (won.has(c)) clients += 1;
      }
    } else {
      const seen = new Set<number>();
      for (let k = head[s]; k >= 0; k = next[k]) {
        const c = touches[k].companyId;
        if (seen.has(c)) continue;
        seen.add(c);
        leads += 1;
        if (won.has(c)) clients += 1;
      }
    }
    out.set(ids[s], { leads, clients });
  }
  return out;
}
