// Files of address books and our own export, in the shapes those programs write
// (tests/fixtures/import), read as the import screen reads them and turned into the plan.
import fs from "node:fs";
import path from "node:path";
import { describe, expect, it } from "vitest";
import { buildPlan, companiesForCrm, transactionsFromTable } from "./plan";
import { type ImportRead, readImportFile } from "./sources";

const FIXTURES = path.resolve(__dirname, "../../../tests/fixtures/import");
const picked = (name: string) => ({ name, arrayBuffer: async () => new Uint8Array(fs.readFileSync(path.join(FIXTURES, name))).slice().buffer as ArrayBuffer });

async function read(name: string, source: "financas" | "contatos" | null): Promise<Extract<ImportRead, { kind: "tables" }>> {
  const r = await readImportFile(picked(name), source);
  if (r.kind !== "tables") throw new Error(r.kind);
  return r;
}

describe("a Google Contacts CSV", () => {
  it("joins the split name, takes values and never labels, and the mobile as the phone", async () => {
    const r = await read("google_contacts.csv", "contatos");
    const companies = companiesForCrm(r);
    expect(companies.map((c) => [c.name, c.site, c.city, c.notes])).toEqual([
      ["Estúdio Lima", "https://estudiolima.com.br", "São Paulo", "Cliente desde 2023"],
      ["Bruno Dias", "", "", ""],
      ["Carla Souza", "", "", ""],
    ]);
    expect(companies.map((c) => c.contacts)).toEqual([
      [
        {
          name: "Ana Carolina Ribeiro Lima",
          role: "Sócia",
          email: "ana@estudiolima.com.br",
          phone: "+55 11 98765-4321",
          notes: "Telefone (Work): +55 11 3333-4444\nE-mail (Home): ana.lima@gmail.com",
        },
      ],
      [{ name: "Bruno Dias", role: "", email: "", phone: "+55 21 99999-0000", notes: "Telefone (Mobile): +55 21 98888-1111" }],
      [{ name: "Carla Souza", role: "", email: "carla@souza.dev", phone: "" }],
    ]);
  });

  it("goes to the CRM when no source is chosen", async () => {
    expect((await read("google_contacts.csv", null)).tables[0].dest).toBe("crm");
  });
});

describe("an Outlook CSV in Windows-1252", () => {
  it("reads the accents, the job title as the role and the mobile, else the business number, as the phone", async () => {
    const r = await read("outlook_contacts.csv", null);
    expect([r.source, r.tables[0].dest]).toEqual(["contatos", "crm"]);
    const companies = companiesForCrm(r);
    expect(companies.map((c) => [c.name, c.site, c.city, c.notes])).toEqual([
      ["Albuquerque Contabilidade", "albuquerque.com.br", "São Paulo", "Prefere ligação à tarde"],
      ["João Pereira", "", "", ""],
    ]);
    expect(companies.map((c) => c.contacts)).toEqual([
      [
        {
          name: "Márcia Helena Albuquerque",
          role: "Sócia-gerente",
          email: "marcia@albuquerque.com.br",
          phone: "(11) 97000-3000",
          notes:
            "Telefone (Assistant's Phone): (11) 3000-1000\nTelefone (Business Phone): (11) 3000-2000\nTelefone (Home Phone): (11) 5000-4000\nE-mail (E-mail 2 Address): marcia.h@uol.com.br",
        },
      ],
      [{ name: "João Pereira", role: "", email: "", phone: "(21) 2500-0000", notes: "Telefone (Home Phone): (21) 2600-0000" }],
    ]);
  });
});

describe("contact fields in the shapes more address books write", () => {
  it.each([
    [
      "an Outlook CSV with Portuguese headers: the name parts joined, Anotações as the notes, the display name no e-mail",
      "outlook_contatos_pt.csv",
      [
        ["Márcia Assunção", "Cliente do site; prefere WhatsApp", [{ name: "Márcia Assunção", role: "", email: "marcia.assuncao@gmail.com", phone: "(11) 97000-1234" }]],
        ["José Antônio Brandão", "Indicado pela Márcia", [{ name: "José Antônio Brandão", role: "Advogado", email: "jose@brandaoadvocacia.com.br", phone: "(21) 3222-0000" }]],
      ],
    ],
    [
      "an iPhone vCard: the note with its escapes, each number with its label, a company's card a company only",
      "iphone_contatos.vcf",
      [
        [
          "Estúdio Prado",
          "",
          [
            {
              name: "Ana Souza Prado",
              role: "Designer",
              email: "ana@estudioprado.com.br",
              phone: "+55 11 98765-0001",
              notes: "Prefere contato por e-mail, nunca antes das 10h.\nAniversário: 12/05\nTelefone (Escritório): +55 11 3030-0002\nTelefone (homefax): +55 11 3030-0003",
            },
          ],
        ],
        ["Padaria Pão Quente", "", []],
      ],
    ],
  ])("%s", async (_name, file, want) => {
    const companies = companiesForCrm(await read(file, null));
    expect(companies.map((c) => [c.name, c.notes, c.contacts])).toEqual(want);
  });

  it("a company's card keeps its number as the company's", async () => {
    const companies = companiesForCrm(await read("iphone_contatos.vcf", null));
    expect(companies[1].phone).toBe("+55 11 3222-1111");
  });
});

describe("our own export read back", () => {
  it("reads transactions.csv by its own columns: cents as cents, the direction, the days and the row's own fields", async () => {
    const r = await read("transactions.csv", "financas");
    const { rows, errors } = transactionsFromTable(r.tables[0]);
    expect(errors).toBe(0);
    expect(rows).toEqual([
      { date: "2025-02-10", description: "Projeto site ACME", amount: 120000, key: "imp:2025-02-10|Projeto site ACME|120000", paidAt: "2025-02-08", category: "Serviços", account: "Itaú", notes: "parcela 1 de 2" },
      { date: "2025-02-05", description: "Aluguel do escritório", amount: -250000, key: "imp:2025-02-05|Aluguel do escritório|-250000", category: "Moradia", account: "Itaú", notes: "pago em dia; recibo na pasta" },
      { date: "2025-03-05", description: "Internet", amount: -9990, key: "imp:2025-03-05|Internet|-9990", planned: true, category: "Contas" },
      { date: "2025-02-12", description: "Pix recebido, João", amount: 4550, key: "ofx:123|20250212|4550", account: "Nubank" },
    ]);
    expect(buildPlan(r, "personal", {}, []).transactions).toEqual(rows);
  });

  it("goes to Finanças when no source is chosen, and counts a row out of its shape as an error", async () => {
    const r = await read("transactions.csv", null);
    expect([r.source, r.tables[0].dest]).toEqual(["financas", "financas"]);
    const t = r.tables[0];
    const bad = (i: number, v: string) => t.head.map((_, c) => (c === i ? v : (t.rows[0][c] ?? "")));
    const at = (name: string) => t.head.indexOf(name);
    const table = { ...t, rows: [bad(at("amount"), "1200,00"), bad(at("kind"), "entrada"), bad(at("due"), "10/02/2025"), bad(at("paid_at"), "ontem"), t.rows[1]] };
    const { rows, errors } = transactionsFromTable(table);
    expect([rows.map((x) => x.amount), errors]).toEqual([[-250000], 4]);
  });

  it("makes no company of contacts.csv's company_id", async () => {
    const companies = companiesForCrm(await read("contacts.csv", "contatos"));
    expect(companies.map((c) => [c.name, c.notes, c.contacts])).toEqual([
      ["Ana Souza", "", [{ name: "Ana Souza", role: "Sócia", email: "ana@acme.com.br", phone: "+55 11 98765-4321" }]],
      ["Bruno Lima", "Prefere e-mail; só à tarde", [{ name: "Bruno Lima", role: "", email: "bruno@acme.com.br", phone: "" }]],
    ]);
  });
});
