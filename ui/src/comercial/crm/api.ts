// The commands the CRM screen calls, typed.
import { command_call } from "../../bridge/command";
import type { Company, Contact, Interaction, Opportunity, WinIncome } from "./records";

export const crm_companies = (scope: string) => command_call<Company[]>("crm_companies", { scope });
export const crm_contacts = (scope: string) => command_call<Contact[]>("crm_contacts", { scope });
export const crm_opportunities = (scope: string) => command_call<Opportunity[]>("crm_opportunities", { scope });
export const crm_opp_move = (id: number, stage: string, ord: number, today: string) =>
  command_call<null>("crm_opp_move", { id, stage, ord, today });
export const crm_opp_save = (opp: Opportunity, today: string) => command_call<number>("crm_opp_save", { opp, today });
export const crm_opp_win = (id: number, today: string, income: WinIncome | null) =>
  command_call<number | null>("crm_opp_win", { id, today, income });
export const crm_opp_lose = (id: number, today: string, reason: string) => command_call<null>("crm_opp_lose", { id, today, reason });
export const crm_opp_delete = (id: number) => command_call<null>("crm_opp_delete", { id });
export const crm_interactions = (companyId: number) => command_call<Interaction[]>("crm_interactions", { companyId });
export const crm_interaction_add = (interaction: Interaction) => command_call<number>("crm_interaction_add", { interaction });
export const crm_interaction_delete = (id: number) => command_call<null>("crm_interaction_delete", { id });
export const crm_company_save = (company: Company) => command_call<number>("crm_company_save", { company });
export const crm_company_delete = (id: number) => command_call<null>("crm_company_delete", { id });
export const crm_contact_save = (contact: Contact) => command_call<number>("crm_contact_save", { contact });
export const crm_contact_delete = (id: number) => command_call<null>("crm_contact_delete", { id });
export const vocab_save = (value: Record<string, unknown>) => command_call<null>("setting_set", { key: "ui.vocab", value });
export const brain_search = (query: string) => command_call<Array<{ path: string; title: string }>>("brain_search", { query, limit: 6 });
export const extras_company_export = (id: number, path: string) => command_call<null>("extras_company_export", { id, path });
export const extras_company_anonymize = (id: number, scope: string) => command_call<null>("extras_company_anonymize", { id, scope });
