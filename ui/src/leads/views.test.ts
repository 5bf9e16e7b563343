import { describe, expect, it } from "vitest";
import { form_lead, form_start } from "./LeadForm";
import { lead_segment, where_line } from "./LeadDetail";
import { consent_text, provider_name, sales_bot_line, sent_text } from "./OutreachBox";
import type { LeadFull, ProspectCampaign } from "./records";
import { triage_header } from "./TriagemTab";

const campaign = { id: 7, scope: "personal", segment: "academias", city: "Americana, SP", searchedAt: null, leads: 3, good: 1, inCrm: 0, replied: 0, avg: 50 } as ProspectCampaign;

describe("the message box's texts", () => {
  it.each([
    [{ kind: "local", id: "ollama", model: "llama3.2:3b" }, "IA local"],
    [{ kind: "external", id: "groq", model: "x" }, "Groq"],
    [{ kind: "external", id: "gemini", model: "x" }, "Google Gemini"],
    [{ kind: "external", id: "outro", model: "x" }, "outro"],
  ])("provider %j is named %j", (p, name) => expect(provider_name(p)).toBe(name));

  it("the consent, the bot line and the success line", () => {
    expect(consent_text({ kind: "external", id: "groq", model: "m" }, ["Ramo: Academia", "Onde: Centro"])).toBe(
      "Para Groq: o seu modelo, o que você vende e 2 dado(s) públicos da empresa (Ramo: Academia; Onde: Centro).",
    );
    expect(sales_bot_line(0)).toBe("Quem escreve é o bot de Vendas, ainda sem modelos seus. ");
    expect(sales_bot_line(3)).toBe("Quem escreve é o bot de Vendas, no estilo dos seus 3 modelo(s). ");
    expect(sent_text(false)).toBe("WhatsApp aberto com a mensagem. Revise e aperte enviar lá.");
    expect(sent_text(true)).toBe("WhatsApp aberto com a mensagem. Revise e aperte enviar lá. Ficou registrado no histórico da empresa.");
  });
});

describe("the lead's lines and form", () => {
  it.each([
    [{ district: "Centro", city: "Americana", category: "Academia" }, "Centro, Americana · Academia"],
    [{ district: "", city: "Americana", category: "" }, "Americana"],
    [{ district: "", city: "", category: "Academia" }, "sem endereço · Academia"],
  ])("where %j", (l, text) => expect(where_line(l)).toBe(text));

  it("the segment to the CRM is the campaign's, else empty", () => {
    expect(lead_segment({ campaignId: 7 } as LeadFull, [campaign])).toBe("academias");
    expect(lead_segment({ campaignId: null } as LeadFull, [campaign])).toBe("");
  });

  it("the triage header names the campaign or the scope", () => {
    expect(triage_header(campaign, "Pessoal")).toBe("academias · Americana, SP");
    expect(triage_header(null, "Acme")).toBe("Todas as campanhas · Acme");
  });

  it("a new lead starts with the typed city up to its comma; an edit keeps the lead's address and link", () => {
    expect(form_start(null, "Americana, SP").city).toBe("Americana");
    const lead = { name: "A", city: "X", district: "", phone: "", email: "", site: "", instagram: "", rating: 4.5, reviews: 3, employees: null, category: "", address: "Rua 1", sourceRef: "ref" } as unknown as LeadFull;
    const t = form_start(lead, "");
    expect(t.rating).toBe("4,5");
    expect(form_lead({ ...t, employees: "12,5", reviews: "" }, lead)).toMatchObject({ rating: 4.5, reviews: null, employees: 13, address: "Rua 1", sourceRef: "ref" });
  });
});
