// @vitest-environment node
// (Plain JavaScript, as the page's engine runs it: jsdom's globals slow such loops several times.)
// Page benchmarks of the CRM's companies and reports tabs, each beside its baseline, measured in
// the same run: `cd ui && npm run bench`.
//   CSV: 20,000 rows read and de-duplicated against 5,000 companies within 3× of decoding and
//        splitting the same bytes alone
//   reports: 20,000 opportunities within 3× of one pass over the list
import { bench, describe } from "vitest";
import { companies_by_id } from "../../ui/src/comercial/crm/funnel";
import { type Company, type Opportunity, company_blank } from "../../ui/src/comercial/crm/records";
import { csv_companies, report_build } from "../../ui/src/comercial/crm/tabs";
import { STAGE_KEYS } from "../../ui/src/crm/stages";
import { text_decode } from "../../ui/src/kit/format";

const TODAY = "2024-06-15";
const day = (i: number) => `2024-${String((i % 6) + 1).padStart(2, "0")}-${String((i % 28) + 1).padStart(2, "0")}`;

// Through JSON as the page receives the lists.
const EXISTING: Company[] = JSON.parse(
  JSON.stringify(Array.from({ length: 5000 }, (_, i) => ({ ...company_blank("personal", `Empresa ${i}`), id: i + 1, source: ["Indicação", "", "Site"][i % 3] }))),
);

// Every tenth row repeats an existing company in capitals; every seventh quotes a name holding the separator.
const CSV = new TextEncoder().encode(
  "Empresa;Segmento;Cidade;Telefone;Site;Instagram\r\n" +
    Array.from({ length: 20_000 }, (_, i) => {
      const name = i % 10 === 0 ? `EMPRESA ${i % 5000}` : i % 7 === 0 ? `"Loja ${i}; filial"` : `Loja ${i}`;
      return `${name};Varejo ${i % 40};São Paulo;11 9${String(i).padStart(8, "0")};loja${i}.com.br;@loja${i}\r\n`;
    }).join(""),
);

const OPPS: Opportunity[] = JSON.parse(
  JSON.stringify(
    Array.from({ length: 20_000 }, (_, i) => ({
      id: i + 1,
      companyId: (i % 5000) + 1,
      contactId: null,
      title: `Oportunidade ${i}`,
      value: (i % 50) * 10_000 + 3333,
      monthly: i % 9 === 0,
      stage: STAGE_KEYS[i % 10],
      chance: (i * 7) % 101,
      stageAt: day(i),
      followUpAt: null,
      followUp: "",
      lostReason: ["Preço", "", "Sem resposta", "Fechou com outro"][i % 4],
      closedAt: i % 10 >= 8 ? day(i + 1) : null,
      financeTx: null,
      notePath: null,
      ord: i,
      createdAt: `${day(i)}T08:00:00`,
      company: `Empresa ${i % 5000}`,
      contact: null,
      scope: "personal",
    })),
  ),
);
const BY_ID = companies_by_id(EXISTING);

describe("CSV of 20,000 rows against 5,000 companies", () => {
  bench("baseline: decode and split the text into rows and fields", () => {
    const rows = text_decode(CSV)
      .split(/\r\n|\n|\r/)
      .map((line) => line.split(";"));
    if (rows.length === 0) throw new Error("unreachable");
  });
  bench("csv_companies: read, match the columns and de-duplicate", () => {
    const read = csv_companies(text_decode(CSV), EXISTING);
    if ("error" in read || read.rows.length === 0) throw new Error("unreachable");
  });
});

describe("the reports of 20,000 opportunities", () => {
  bench("baseline: one pass over the list", () => {
    let won = 0;
    let value = 0;
    for (const o of OPPS) {
      if (o.stage === "ganho") won++;
      value += o.value;
    }
    if (won + value < 0) throw new Error("unreachable");
  });
  bench("report_build over all periods", () => {
    const r = report_build(OPPS, BY_ID, "tudo", TODAY, {});
    if (r.won === 0) throw new Error("unreachable");
  });
});
