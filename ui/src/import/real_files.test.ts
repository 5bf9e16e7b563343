// The readers on files that other programs exported (tests/fixtures/import/real, with their
// sources and licences).
import fs from "node:fs";
import path from "node:path";
import { describe, expect, it } from "vitest";
import { readXlsx } from "./files";
import { companiesForCrm } from "./plan";
import { type ImportRead, readImportFile } from "./sources";

const REAL = path.resolve(__dirname, "../../../tests/fixtures/import/real");
const bytes = (name: string) => new Uint8Array(fs.readFileSync(path.join(REAL, name)));
const picked = (name: string) => ({ name, arrayBuffer: async () => bytes(name).slice().buffer as ArrayBuffer });

function tables(read: ImportRead) {
  if (read.kind !== "tables") throw new Error(read.kind);
  return read;
}

describe("workbooks saved by spreadsheet programs", () => {
  it("reads shared strings in several scripts", async () => {
    expect(await readXlsx(bytes("utf8.xlsx"), "utf8")).toEqual({
      name: "utf8",
      head: ["สวัสดี ครับ", "Thai language"],
      rows: [
        ["こんにちは", "Japanese language"],
        ["Здравствуйте", "Russian language"],
        ["नमस्ते", "Hindi"],
        ["السلام عليكم", "Arabic"],
      ],
    });
  });

  it("places cells past column Z and fills the holes", async () => {
    const holes = Array<string>(16).fill("");
    expect(await readXlsx(bytes("twolettercolumns.xlsx"))).toEqual({
      name: "",
      head: ["1", "2", "3", "4", "5", "6", "7", "8", "9", ...holes, "10", "11", "12"],
      rows: [["a", "b", "c", "d", "e", "f", "g", "", "", ...holes, "h", "I", "j"]],
    });
  });

  it.each(["empty_row.xlsx", "no_cell_ids.xlsx"])("skips a blank first row in %s, with or without cell references", async (name) => {
    expect(await readXlsx(bytes(name))).toEqual({
      name: "",
      head: ["Date", "Agency", "Customer", "Campaign", "Publisher", "Format", "Inventory", "Impressions", "Clicks", "CTR (%)", "Price", "Price model", "Revenue"],
      rows: [["At the moment no data for report"]],
    });
  });
});

describe("an address book's vCards", () => {
  it("reads every card, its escaped commas read as commas and its notes kept", async () => {
    const read = tables(await readImportFile(picked("contacts.vcf"), null));
    const t = read.tables[0];
    expect([read.source, t.dest, t.name, t.rows.length]).toEqual(["contatos", "crm", "contacts", 27]);
    expect(t.rows.slice(0, 4)).toEqual([
      ["Mr. John Q. Public, Esq.", "ABC, Inc.", "Director, Research and Development", "jqpublic@xyz.dom1.com", "+1-213-555-1234", "This fax number is operational 0800 to 1715 EST, Mon-Fri."],
      ["Frank Dawson", "Lotus Development Corporation", "", "Frank_Dawson@Lotus.com", "+1-919-676-9515", "Telefone (fax, work): +1-919-676-9564\nE-mail: fdawson@earthlink.net"],
      ["Tim Howes", "Netscape Communications Corp.", "", "howes@netscape.com", "+1-415-937-3419", "Telefone (fax, work): +1-415-528-4164"],
      ["Moe Szyslak", "Moe's Tavern", "Manger", "moe@moes-tavern.com", "+1-123-555-4444", ""],
    ]);
    expect(t.rows[8].slice(0, 5)).toEqual(["", "", "", "jtk@enterprise.earth.net", "+123-4567-39492"]);
    const companies = companiesForCrm(read);
    expect(companies).toHaveLength(27);
    expect(companies[8]).toMatchObject({ name: "jtk@enterprise.earth.net", contacts: [{ name: "", email: "jtk@enterprise.earth.net" }] });
    expect(companies[17]).toMatchObject({ name: "Burger King", phone: "", contacts: [{ name: "Burger King", email: "", phone: "+1-284-555-2212" }] });
  });
});

describe("an exported CSV", () => {
  it("reads the release table with its short rows", async () => {
    const read = tables(await readImportFile(picked("debian.csv"), null));
    const t = read.tables[0];
    expect([read.source, t.dest, t.head]).toEqual(["contatos", "crm", ["version", "codename", "series", "created", "release", "eol", "eol-lts", "eol-elts"]]);
    expect(t.rows).toHaveLength(22);
    expect(t.rows[0]).toEqual(["1.1", "Buzz", "buzz", "1993-08-16", "1996-06-17", "1997-06-05"]);
    expect(t.rows[11]).toEqual(["7", "Wheezy", "wheezy", "2011-02-06", "2013-05-04", "2016-04-25", "2018-05-31", "2020-06-30"]);
    expect(t.rows[21]).toEqual(["", "Experimental", "experimental", "1993-08-16"]);
  });
});
