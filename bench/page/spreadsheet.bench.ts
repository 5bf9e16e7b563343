// Page benchmark of the lead spreadsheet reader, beside its baseline in the same run:
// `cd ui && npm run bench`. Vitest prints how many times slower each figure is.
//   leadRowsFromSpreadsheet of a 5,000-row, 2 MB file: within 2× of splitting the same text at
//   line feeds and delimiters with no further work
import { bench, describe } from "vitest";
import { leadRowsFromSpreadsheet } from "../../ui/src/leads/spreadsheet";

const HEADER = "title;category;city;bairro;address;phone;emails;website;instagram;review_rating;review_count;funcionarios;link";
const pad = "x".repeat(250);
const rows = Array.from(
  { length: 5_000 },
  (_, i) =>
    `"Empresa ${i}";Academia;Americana;Centro;"Rua ${i}, ${i % 300} - ${pad}";(19) 3333-${String(i).padStart(4, "0")};contato${i}@e.com.br;https://e${i}.com.br;@e${i};"4,${i % 10}";${i % 500};${i % 40};https://maps.example/${i}`,
);
const TEXT = [HEADER, ...rows].join("\n") + "\n";
if (TEXT.length < 1_900_000) throw new Error(`fixture too small: ${TEXT.length}`);

describe("lead spreadsheet of 5,000 rows (2 MB)", () => {
  bench("baseline: split at line feeds and delimiters", () => {
    let cells = 0;
    for (const line of TEXT.split("\n")) cells += line.split(";").length;
    if (cells === 0) throw new Error("nothing split");
  });
  bench("leadRowsFromSpreadsheet", () => {
    if (leadRowsFromSpreadsheet(TEXT, "Americana, SP").rows.length !== 5_000) throw new Error("rows lost");
  });
});
