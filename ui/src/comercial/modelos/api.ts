// The commands the business models screen calls, typed.
import { command_call } from "../../bridge/command";
import type { FromProject, ModelStat, ProjectRef, UserModel } from "./types";

export const models_list = (scope: string) => command_call<UserModel[]>("models_list", { scope });
export const model_stats = (scope: string) => command_call<ModelStat[]>("model_stats", { scope });
export const projects_list = () => command_call<ProjectRef[]>("projects_list");
export const model_save = (model: UserModel) => command_call<number>("model_save", { model });
export const model_delete = (id: number) => command_call<null>("model_delete", { id });
export const model_export = (path: string, text: string) => command_call<null>("model_export", { path, text });
export const model_from_project = (project: number) => command_call<FromProject>("model_from_project", { project });

export interface RateRow {
  id: number;
  name: string;
  rate: number | null;
}
export interface HourEntry {
  billable: boolean;
  rate: number;
  minutes: number;
}
export const hours_rates = (scope: string) => command_call<{ companies: RateRow[]; projects: RateRow[] }>("hours_rates", { scope });
export const hours_list = (scope: string, from: string, to: string) => command_call<HourEntry[]>("hours_list", { scope, from, to });
export const crm_companies = (scope: string) => command_call<Array<{ id: number; name: string }>>("crm_companies", { scope });
export const crm_contacts = (scope: string) => command_call<Array<{ id: number; companyId: number; decides: boolean }>>("crm_contacts", { scope });
export const crm_opportunities = (scope: string) =>
  command_call<Array<{ id: number; companyId: number; stage: string; title: string }>>("crm_opportunities", { scope });
export const model_apply = (input: Record<string, unknown>) =>
  command_call<{ projectId: number; proposalId: number; contractId: number | null; opportunityId: number; opportunityCreated: boolean }>("model_apply", { input });
