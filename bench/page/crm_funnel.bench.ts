// @vitest-environment node
// (Plain JavaScript, as the page's engine runs it: jsdom's globals slow such loops several times.)
// Page benchmark of the CRM funnel: the board's columns with their cooling marks and the four
// figures, from the companies' map by id and the deals, beside one pass over each of the same two
// lists (the companies into a map by id, the deals grouped by stage in a map), measured in the
// same run: `cd ui && npm run bench`.
//   5,000 opportunities of 2,000 companies, columns, figures and cooling within 3× of the passes
import { bench, describe } from "vitest";
import { board_build, companies_by_id } from "../../ui/src/comercial/crm/funnel";
import { type Company, type Opportunity, company_blank } from "../../ui/src/comercial/crm/records";
import { STAGE_KEYS } from "../../ui/src/crm/stages";

const TODAY = "2024-06-15";
const day = (i: number) => `2024-${String((i % 6) + 1).padStart(2, "0")}-${String((i % 28) + 1).padStart(2, "0")}`;

// Through JSON as the page receives the lists, so that the texts are the flat strings it holds.
const COMPANIES: Company[] = JSON.parse(JSON.stringify(Array.from({ length: 2000 }, (_, i) => ({
  ...company_blank("personal", `Empresa ${i}`),
  id: i + 1,
  lastContact: i % 3 === 0 ? null : `${day(i * 7)}T10:00:00`,
}))));

const OPPS: Opportunity[] = JSON.parse(JSON.stringify(Array.from({ length: 5000 }, (_, i) => ({
  id: i + 1,
  companyId: (i % 2000) + 1,
  contactId: null,
  title: `Oportunidade ${i}`,
  value: (i % 50) * 10_000 + 3333,
  monthly: i % 9 === 0,
  stage: STAGE_KEYS[i % 10],
  chance: (i * 7) % 101,
  stageAt: day(i),
  followUpAt: i % 4 === 0 ? null : i % 4 === 1 ? `${day(i + 3)}T09:30` : day(i + 11),
  followUp: "",
  lostReason: "",
  closedAt: i % 10 >= 8 ? day(i + 1) : null,
  financeTx: null,
  notePath: null,
  ord: i,
  createdAt: `${day(i)}T08:00:00`,
  company: `Empresa ${i % 2000}`,
  contact: null,
  scope: "personal",
}))));

describe("the funnel of 5,000 opportunities and 2,000 companies", () => {
  // The measured side builds the companies' map as well, so the baseline reads both lists.
  bench("baseline: the companies into a map by id, then one pass grouping the deals by stage in a map", () => {
    const companies = new Map<number, Company>();
    for (const c of COMPANIES) if (c.id !== null) companies.set(c.id, c);
    const groups = new Map<string, Opportunity[]>();
    for (const o of OPPS) {
      const g = groups.get(o.stage);
      if (g) g.push(o);
      else groups.set(o.stage, [o]);
    }
    if (groups.size === 0 || companies.size === 0) throw new Error("unreachable");
  });
  bench("columns, cooling marks and the four figures", () => {
    const by_id = companies_by_id(COMPANIES);
    const board = board_build(OPPS, by_id, {}, TODAY);
    if (board.columns.length === 0 || board.figures.openCount === 0) throw new Error("unreachable");
  });
});
