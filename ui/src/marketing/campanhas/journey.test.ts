import { describe, expect, it } from "vitest";
import { wonJourneys } from "./figures";
import { journeyTimeline, journey_selected, touch_campaigns, touch_start, touch_with_campaign, touch_with_match } from "./journey";
import type { Campaign, MktData, MktOpportunity, Touch } from "./records";

const MARCH = { from: "2026-03-01", to: "2026-03-31" };
const touch = (id: number, companyId: number, at: string, over: Partial<Touch> = {}): Touch => ({
  id,
  companyId,
  channel: "Google Ads",
  campaignId: null,
  linkId: null,
  at,
  note: "",
  ...over,
});
const won = (companyId: number, closedAt: string, value = 1000): MktOpportunity => ({ companyId, company: `Empresa ${companyId}`, stage: "ganho", value, closedAt });
const data = (over: Partial<MktData>): MktData => ({
  campaigns: [],
  spend: [],
  links: [],
  touches: [],
  companies: [
    { id: 1, name: "Empresa 1", source: "", created: "2026-01-05" },
    { id: 2, name: "Empresa 2", source: "Indicação", created: "2026-02-10" },
  ],
  ...over,
});
const journey = (d: MktData, closed = "2026-03-20") => wonJourneys(d, [won(1, closed), won(2, closed)], MARCH)[0];
const shown = (entries: ReturnType<typeof journeyTimeline>) => entries.map((e) => `${e.day} ${e.kind}${e.credited ? "*" : ""} ${e.text}`);

describe("the journey timeline", () => {
  const d = data({
    touches: [
      touch(1, 1, "2026-03-02", { channel: "Instagram orgânico", note: "mandou direct" }),
      touch(2, 1, "2026-03-10", { channel: "Meta Ads" }),
      touch(3, 1, "2026-03-25", { channel: "Site" }),
    ],
  });
  // Newest first, as the command answers.
  const interactions = [
    { at: "2026-03-28", kind: "ligacao", text: "depois do ganho" },
    { at: "2026-03-10T15:30", kind: "reuniao", text: "" },
    { at: "2026-03-05", kind: "whatsapp", text: "pediu preço" },
    { at: "2026-03-05", kind: "desconhecido", text: "" },
  ];

  it("runs by day, origins before conversations on one day, up to the win", () => {
    expect(shown(journeyTimeline(journey(d), interactions, "first"))).toEqual([
      "2026-03-02 touch* Instagram orgânico: mandou direct",
      "2026-03-05 crm WhatsApp: pediu preço",
      "2026-03-05 crm desconhecido",
      "2026-03-10 touch Meta Ads",
      "2026-03-10 crm Reunião",
      "2026-03-20 won Ganho no CRM",
    ]);
  });

  it("marks the last origin before closing under the last-contact model", () => {
    const marked = journeyTimeline(journey(d), interactions, "last").filter((e) => e.credited);
    expect(marked.map((e) => e.text)).toEqual(["Meta Ads"]);
  });

  it("keeps every touch when all come after the closing day, and marks the latest", () => {
    const late = journey(d, "2026-03-01");
    expect(shown(journeyTimeline(late, [], "last"))).toEqual([
      "2026-03-02 touch Instagram orgânico: mandou direct",
      "2026-03-10 touch Meta Ads",
      "2026-03-25 touch* Site",
      "2026-03-01 won Ganho no CRM",
    ]);
  });

  it("shows a company's own origin, credited in both models", () => {
    const j = wonJourneys(d, [won(2, "2026-03-20")], MARCH)[0];
    for (const model of ["first", "last"] as const) {
      expect(shown(journeyTimeline(j, [{ at: "2026-02-11", kind: "nota", text: "veio do João" }], model))).toEqual([
        "2026-02-10 touch* Indicação",
        "2026-02-11 crm Anotação: veio do João",
        "2026-03-20 won Ganho no CRM",
      ]);
    }
  });
});

describe("the selected client", () => {
  const d = data({});
  const list = wonJourneys(d, [won(1, "2026-03-20"), won(2, "2026-03-10")], MARCH);
  it.each([
    ["the chosen one while listed", 2, 2],
    ["the first when the chosen one left", 9, 1],
    ["the first when none was chosen", null, 1],
  ])("%s", (_, chosen, want) => expect(journey_selected(list, chosen)?.companyId).toBe(want));
  it("none without clients", () => expect(journey_selected([], 1)).toBeNull());
});

describe("the touch dialog", () => {
  const c = (id: number, channel: string, archived = false): Campaign => ({ id, scope: "personal", name: `C${id}`, slug: `c${id}`, channel, paid: false, notes: "", archived });
  const campaigns = [c(1, "Meta Ads"), c(2, "Evento", true), c(3, "Site")];
  const start = touch_start(7, "2026-03-15");

  it("starts on Instagram orgânico, no campaign, today", () => {
    expect(start).toEqual({ id: null, companyId: 7, channel: "Instagram orgânico", campaignId: null, linkId: null, at: "2026-03-15", note: "" });
  });

  it("offers the active campaigns, and the touch's own when archived", () => {
    expect(touch_campaigns(campaigns, start).map((x) => x.id)).toEqual([1, 3]);
    expect(touch_campaigns(campaigns, { ...start, campaignId: 2 }).map((x) => x.id)).toEqual([1, 3, 2]);
  });

  it("a chosen campaign takes the channel and drops the link; none keeps the channel", () => {
    const linked = { ...start, campaignId: 3, linkId: 9, channel: "Site" };
    expect(touch_with_campaign(linked, campaigns[0])).toMatchObject({ campaignId: 1, linkId: null, channel: "Meta Ads" });
    expect(touch_with_campaign(linked, null)).toMatchObject({ campaignId: null, linkId: null, channel: "Site" });
  });

  it.each([
    ["campaign and link", { campaignId: 1, linkId: 4, channel: "Meta Ads", utmCampaign: "c1" }, { campaignId: 1, linkId: 4, channel: "Meta Ads" }, "Campanha e link encontrados."],
    [
      "campaign without its exact link",
      { campaignId: 1, linkId: null, channel: "Meta Ads", utmCampaign: "c1" },
      { campaignId: 1, linkId: null, channel: "Meta Ads" },
      "Campanha encontrada (o link exato não estava salvo).",
    ],
    ["a campaign without channel keeps the touch's", { campaignId: 1, linkId: null, channel: null, utmCampaign: "c1" }, { campaignId: 1, channel: "Instagram orgânico" }, "Campanha encontrada (o link exato não estava salvo)."],
    ["no campaign", { campaignId: null, linkId: null, channel: null, utmCampaign: "x" }, start, "Nenhuma campanha com utm_campaign=x neste escopo. Escolha o canal à mão."],
  ])("reading an address: %s", (_, match, touch_after, message) => {
    const r = touch_with_match(start, match);
    expect(r.touch).toMatchObject(touch_after);
    expect(r.message).toBe(message);
  });

  it("an unknown campaign changes nothing of the touch", () => {
    const typed = { ...start, campaignId: 3, channel: "Site", note: "veio" };
    expect(touch_with_match(typed, { campaignId: null, linkId: null, channel: null, utmCampaign: "x" }).touch).toBe(typed);
  });
});
