// The journey view's timeline and the touch dialog's rules, as plain functions.
import { kind_label } from "../../comercial/crm/funnel";
import type { Model, WonJourney } from "./figures";
import type { Campaign, Touch } from "./records";

/** The fields of a CRM interaction the timeline reads. */
export interface JourneyInteraction {
  at: string;
  kind: string;
  text: string;
}

export type EntryKind = "touch" | "crm" | "won";

export interface JourneyEntry {
  day: string;
  text: string;
  kind: EntryKind;
  /** The origin the model credits the client to. */
  credited: boolean;
}

export const WON_TEXT = "Ganho no CRM";

/**
 * A won client's way in: its origins and its CRM conversations up to the closing day, by day (on
 * one day the origins first, then the conversations in the order given), then the win.
 */
export function journeyTimeline(j: WonJourney, interactions: readonly JourneyInteraction[], model: Model): JourneyEntry[] {
  const credited = model === "first" ? 0 : j.origins.length - 1;
  const entries: Array<JourneyEntry & { order: number }> = j.origins.map((o, i) => ({
    day: o.at,
    text: o.touch && o.touch.note ? `${o.channel}: ${o.touch.note}` : o.channel,
    kind: "touch",
    credited: i === credited,
    order: i,
  }));
  interactions.forEach((x, i) => {
    const day = x.at.slice(0, 10);
    if (day > j.closedAt) return;
    const label = kind_label(x.kind);
    entries.push({ day, text: x.text ? `${label}: ${x.text}` : label, kind: "crm", credited: false, order: j.origins.length + i });
  });
  entries.sort((a, b) => (a.day < b.day ? -1 : a.day > b.day ? 1 : a.order - b.order));
  const out: JourneyEntry[] = entries.map(({ order: _, ...e }) => e);
  out.push({ day: j.closedAt, text: WON_TEXT, kind: "won", credited: false });
  return out;
}

/** The client the side panel shows: the chosen one while listed, else the first. */
export function journey_selected(journeys: readonly WonJourney[], chosen: number | null): WonJourney | null {
  return journeys.find((j) => j.companyId === chosen) ?? journeys[0] ?? null;
}

/** How many companies without origin the journey view lists under its heading. */
export const UNKNOWN_SHOWN = 30;

export const TOUCH_CHANNEL_START = "Instagram orgânico";

export function touch_start(companyId: number, today: string): Touch {
  return { id: null, companyId, channel: TOUCH_CHANNEL_START, campaignId: null, linkId: null, at: today, note: "" };
}

/** The campaigns a touch may name in the dialog: the active ones, and its own when archived. */
export function touch_campaigns(campaigns: readonly Campaign[], touch: Touch): Campaign[] {
  const own = campaigns.find((c) => c.id === touch.campaignId);
  const active = campaigns.filter((c) => !c.archived);
  return own && own.archived ? [...active, own] : active;
}

/** A campaign chosen in the dialog takes over the channel and drops the link; none keeps the channel. */
export function touch_with_campaign(touch: Touch, campaign: Campaign | null): Touch {
  if (!campaign) return { ...touch, campaignId: null, linkId: null };
  return { ...touch, campaignId: campaign.id, linkId: null, channel: campaign.channel };
}

/** What `mkt_match_url` answers. */
export interface MktMatch {
  campaignId: number | null;
  linkId: number | null;
  channel: string | null;
  utmCampaign: string;
}

/** A read address applied to the touch, with the dialog's message. */
export function touch_with_match(touch: Touch, m: MktMatch): { touch: Touch; message: string } {
  if (m.campaignId === null) {
    return { touch, message: `Nenhuma campanha com utm_campaign=${m.utmCampaign} neste escopo. Escolha o canal à mão.` };
  }
  return {
    touch: { ...touch, campaignId: m.campaignId, linkId: m.linkId, channel: m.channel ?? touch.channel },
    message: m.linkId !== null ? "Campanha e link encontrados." : "Campanha encontrada (o link exato não estava salvo).",
  };
}
