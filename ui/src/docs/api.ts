// The commands the Contratos screen calls, typed.
import { command_call } from "../bridge/command";
import type { FinanceNames } from "../financas/ledger";
import type { Company, Contact, DocVersion, Opportunity } from "./desk";
import type { Doc, DocBrand, DocStatus } from "./page/types";

export const doc_list = (scope: string) => command_call<Doc[]>("doc_list", { scope });
export const doc_save = (doc: Doc) => command_call<number>("doc_save", { doc });
// `income`: the received income an issued receipt of hours is tied to, instead of recording its own.
export const doc_status = (id: number, status: DocStatus, today: string, income: number | null = null) =>
  command_call<null>("doc_status", income === null ? { id, status, today } : { id, status, today, income });
export const doc_receipt = (installment: number, today: string) => command_call<number>("doc_receipt", { installment, today });
export const doc_delete = (id: number) => command_call<null>("doc_delete", { id });
export const doc_versions = (id: number) => command_call<DocVersion[]>("doc_versions", { id });
export const doc_brand_get = (scope: string) => command_call<DocBrand>("doc_brand_get", { scope });
export const doc_brand_save = (scope: string, data: DocBrand) => command_call<null>("doc_brand_save", { scope, data });

// The CRM lists and account names only fill choices: a failure leaves them empty.
function or_empty<T>(p: Promise<T[]>): Promise<T[]> {
  return p.then((v) => (Array.isArray(v) ? v : []), () => []);
}
export const crm_companies = (scope: string) => or_empty(command_call<Company[]>("crm_companies", { scope }));
export const crm_contacts = (scope: string) => or_empty(command_call<Contact[]>("crm_contacts", { scope }));
export const crm_opportunities = (scope: string) => or_empty(command_call<Opportunity[]>("crm_opportunities", { scope }));
export const account_names = (scope: string) =>
  command_call<FinanceNames>("finance_names", { scope }).then(
    (n) => (Array.isArray(n?.accounts) ? n.accounts : []),
    () => [] as string[],
  );
