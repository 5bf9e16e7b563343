// Page benchmarks of the import readers and the plan builder, each beside the baseline it is held
// to, measured in the same run: `cd ui && npm run bench`. Vitest prints how many times slower each
// figure is. Targets:
//   readCsv of 50,000 rows × 8 columns within 2× of splitting the text at line feeds and the delimiter
//   readXlsx of 20,000 rows within 2× of inflating its sheet part and parsing it with DOMParser
//   buildPlan of a 20,000-row finance table within 2× of transactionsFromTable of it alone
import { bench, describe } from "vitest";
import { xlsxOfRows } from "../../tests/fixtures/import/make.mjs";
import { buildPlan, decodeText, inflateRaw, readCsv, readXlsx, readZip, transactionsFromTable } from "../../ui/src/import";
import type { ImportRead } from "../../ui/src/import";

const day = (i: number) => `${String((i % 28) + 1).padStart(2, "0")}/${String((i % 12) + 1).padStart(2, "0")}/2024`;

const CSV =
  "Data;Descrição;Valor;Tipo;Conta;Categoria;Documento;Obs\r\n" +
  Array.from({ length: 50_000 }, (_, i) => `${day(i)};Compra na loja ${i % 300};${(i % 900) + 1},${String(i % 100).padStart(2, "0")};Despesa;Nubank;Mercado;D${i};"nota, ${i}"\r\n`).join("");

describe("readCsv of 50,000 rows × 8 columns", () => {
  bench("baseline: split at line feeds and at the delimiter", () => {
    CSV.split("\n").map((line) => line.split(";"));
  });
  bench("readCsv", () => {
    readCsv(CSV, "extrato");
  });
});

const ROWS = [["Data", "Descrição", "Valor", "Tipo"], ...Array.from({ length: 20_000 }, (_, i) => [String(45000 + (i % 400)), `Compra ${i % 300}`, `-${(i % 900) + 1}.5`, "Despesa"])];
const BOOK = await xlsxOfRows(ROWS);
// A whole sheet parse takes seconds in the DOM the tests run on; a few runs settle the ratio.
const FEW = { iterations: 4, warmupIterations: 1, time: 0, warmupTime: 0 };
const SHEET = readZip(BOOK).find((e) => e.name === "xl/worksheets/sheet1.xml")!;

describe("readXlsx of a 20,000-row workbook", () => {
  bench("baseline: inflate the sheet part and parse it with DOMParser", async () => {
    new DOMParser().parseFromString(decodeText(await SHEET.read()), "application/xml");
  }, FEW);
  bench("readXlsx", async () => {
    await readXlsx(BOOK, "contas");
  }, FEW);
});

const TABLE = { name: "Gastos", head: ROWS[0], rows: ROWS.slice(1).map((r, i) => [day(i), r[1], r[2].replace(".", ","), r[3]]) };
const READ: ImportRead = { kind: "tables", source: "financas", file: "gastos.csv", tables: [{ ...TABLE, dest: "financas" }], loosePages: 0 };

describe("buildPlan of a 20,000-row finance table", () => {
  bench("baseline: transactionsFromTable of the table alone", () => {
    transactionsFromTable(TABLE);
  });
  bench("buildPlan", () => {
    buildPlan(READ, "personal", { account: "Nubank" }, []);
  });
});
