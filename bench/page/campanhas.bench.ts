// @vitest-environment node
// (Plain JavaScript, as the page's engine runs it: jsdom's globals slow such loops several times.)
// Page benchmark of the Campanhas figures: the panel's rows, cards and origins and the won clients'
// journeys, beside one pass that groups the touches by company plus one pass over the spend, the
// companies and the deals, measured in the same run: `cd ui && npm run bench`.
//   5,000 companies, 20,000 touches, 200 campaigns, 20,000 spend entries and 2,000 won deals,
//   each figure within 2× of the passes
// And the saved links' leads and clients: 5,000 links, 20,000 touches and 2,000 won deals, within
// 2× of one pass over the touches and the opportunities.
import { bench, describe } from "vitest";
import { campaignFigures, linkFiguresAll, wonJourneys } from "../../ui/src/marketing/campanhas/figures";
import type { MktData, MktOpportunity } from "../../ui/src/marketing/campanhas/records";

const day = (i: number) => `2026-${String((i % 12) + 1).padStart(2, "0")}-${String((i % 28) + 1).padStart(2, "0")}`;
const CHANNELS = ["Google Ads", "Meta Ads", "Indicação", "WhatsApp", "Site"];

// Through JSON as the page receives the answer, so that the texts are the flat strings it holds.
const DATA: MktData = JSON.parse(
  JSON.stringify({
    campaigns: Array.from({ length: 200 }, (_, i) => ({
      id: i + 1,
      scope: "personal",
      name: `Campanha ${i}`,
      slug: `campanha-${i}`,
      channel: CHANNELS[i % 5],
      paid: i % 3 !== 0,
      notes: "",
      archived: i % 17 === 0,
    })),
    spend: Array.from({ length: 20_000 }, (_, i) => ({ id: i + 1, campaignId: (i % 200) + 1, day: day(i), amount: 1000 + (i % 97) * 113, note: "", financeTx: null })),
    links: [],
    touches: Array.from({ length: 20_000 }, (_, i) => ({
      id: i + 1,
      companyId: ((i * 7) % 5000) + 1,
      channel: CHANNELS[i % 5],
      campaignId: i % 4 === 0 ? null : (i % 200) + 1,
      linkId: null,
      at: day(i * 3),
      note: "",
    }))
      // In the answer's order: by day, then id.
      .sort((a, b) => (a.at < b.at ? -1 : a.at > b.at ? 1 : a.id - b.id)),
    companies: Array.from({ length: 5000 }, (_, i) => ({ id: i + 1, name: `Empresa ${i}`, source: i % 5 === 0 ? "Indicação" : "", created: day(i) })),
  }),
);
const OPPS: MktOpportunity[] = JSON.parse(
  JSON.stringify(Array.from({ length: 2000 }, (_, i) => ({ companyId: ((i * 13) % 5000) + 1, company: `Empresa ${i}`, stage: "ganho", value: 50_000 + i, closedAt: day(i * 5) }))),
);
const YEAR = { from: "2026-01-01", to: "2026-12-31" };

describe("the Campanhas figures of a scope of 5,000 companies and 20,000 touches", () => {
  bench("baseline: touches grouped by company, one pass over spend, companies and deals", () => {
    const groups = new Map<number, unknown[]>();
    for (const t of DATA.touches) {
      const g = groups.get(t.companyId);
      if (g) g.push(t);
      else groups.set(t.companyId, [t]);
    }
    let n = 0;
    for (const s of DATA.spend) if (s.day >= YEAR.from && s.day <= YEAR.to) n += s.amount;
    for (const c of DATA.companies) if (groups.has(c.id)) n += 1;
    for (const o of OPPS) if (o.stage === "ganho" && groups.has(o.companyId)) n += o.value;
    if (n === 0) throw new Error("unreachable");
  });
  bench("campaignFigures, first contact", () => {
    if (campaignFigures(DATA, OPPS, YEAR, "first").rows.length === 0) throw new Error("unreachable");
  });
  bench("campaignFigures, last before closing", () => {
    if (campaignFigures(DATA, OPPS, YEAR, "last").rows.length === 0) throw new Error("unreachable");
  });
  bench("wonJourneys", () => {
    if (wonJourneys(DATA, OPPS, YEAR).length === 0) throw new Error("unreachable");
  });
});

// Three touches in four name one of 5,000 links; a link's touches come from a few companies.
const LINKED: MktData = JSON.parse(
  JSON.stringify({
    ...DATA,
    links: Array.from({ length: 5000 }, (_, i) => ({
      id: 5000 - i,
      campaignId: (i % 200) + 1,
      destination: "https://site.com.br/",
      placement: "instagram-bio",
      content: "",
      url: "",
      createdAt: "2026-01-01T00:00:00.000Z",
    })),
    touches: DATA.touches.map((t, i) => ({ ...t, linkId: i % 4 === 3 ? null : ((i * 11) % 5000) + 1 })),
  }),
);

describe("the saved links' figures of 5,000 links over 20,000 touches", () => {
  bench("baseline: one pass over the touches and the opportunities", () => {
    const won = new Set<number>();
    for (const o of OPPS) if (o.stage === "ganho") won.add(o.companyId);
    // Each linked touch tallied to its link, and to the link's clients when its company won.
    const tally = new Map<number, number>();
    for (const t of LINKED.touches) if (t.linkId !== null) tally.set(t.linkId, (tally.get(t.linkId) ?? 0) + (won.has(t.companyId) ? 2 : 1));
    if (tally.size === 0) throw new Error("unreachable");
  });
  bench("linkFiguresAll", () => {
    if (linkFiguresAll(LINKED, OPPS).size === 0) throw new Error("unreachable");
  });
});
