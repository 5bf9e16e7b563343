// Page benchmarks of the bank-statement readers, each beside the baseline it is held to, measured
// in the same run: `cd ui && npm run bench`. Vitest prints how many times slower each figure is.
//   OFX: 20,000 entries read within 20× of splitting the same text into lines
//   CSV: 20,000 lines read within 20× of splitting the same text into lines
import { bench, describe } from "vitest";
import { csv_statement_read, ofx_statement_read } from "../../ui/src/financas/statement";

const N = 20_000;
const day = (i: number) => `2024${String((i % 12) + 1).padStart(2, "0")}${String((i % 28) + 1).padStart(2, "0")}`;

const OFX =
  "OFXHEADER:100\n<OFX><BANKMSGSRSV1><STMTTRNRS><STMTRS><BANKTRANLIST>\n" +
  Array.from(
    { length: N },
    (_, i) => `<STMTTRN>\n<TRNTYPE>DEBIT\n<DTPOSTED>${day(i)}120000[-3:BRT]\n<TRNAMT>-${(i % 900) + 1}.${String(i % 100).padStart(2, "0")}\n<FITID>F${i}\n<MEMO>COMPRA CARTAO LOJA ${i % 300}\n</STMTTRN>\n`,
  ).join("") +
  "</BANKTRANLIST></STMTRS></STMTTRNRS></BANKMSGSRSV1></OFX>\n";

const CSV =
  "Data;Histórico;Valor;Documento\r\n" +
  Array.from({ length: N }, (_, i) => `${day(i).slice(6)}/${day(i).slice(4, 6)}/2024;"Pix enviado; loja ${i % 300}";-${(i % 900) + 1},${String(i % 100).padStart(2, "0")};D${i}\r\n`).join("");

describe("OFX statement of 20,000 entries", () => {
  bench("baseline: split the text into lines", () => {
    OFX.split("\n");
  });
  bench("ofx_statement_read", () => {
    ofx_statement_read(OFX);
  });
});

describe("CSV statement of 20,000 lines", () => {
  bench("baseline: split the text into lines", () => {
    CSV.split("\n");
  });
  bench("csv_statement_read", () => {
    csv_statement_read(CSV, false);
  });
});
