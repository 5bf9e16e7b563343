// The commands the Relatórios screen calls, typed.
import { command_call } from "../../bridge/command";
import type { Brand, ClientReport } from "./document";
import type { Board, Package, ReportDoc, TimeEntry } from "./gather";

export interface ProjectRef {
  id: number;
  name: string;
  scope: string;
  archived: boolean;
}
export interface CompanyRef {
  id: number;
  name: string;
}

export const projects_list = () => command_call<ProjectRef[]>("projects_list");
export const crm_companies = (scope: string) => command_call<CompanyRef[]>("crm_companies", { scope });
export const creport_packages = (scope: string) => command_call<Package[]>("creport_packages", { scope });
export const doc_brand_get = (scope: string) => command_call<Brand>("doc_brand_get", { scope });
export const creport_list = (scope: string) => command_call<ClientReport[]>("creport_list", { scope });
export const board_get = (projectId: number) => command_call<Board>("board_get", { projectId });
export const hours_list = (scope: string, from: string, to: string) => command_call<TimeEntry[]>("hours_list", { scope, from, to });
export const doc_list = (scope: string) => command_call<ReportDoc[]>("doc_list", { scope });
export const creport_save = (report: ClientReport) => command_call<number>("creport_save", { report });
export const creport_sent = (id: number, channel: string, day: string) => command_call<null>("creport_sent", { id, channel, day });
export const creport_delete = (id: number) => command_call<null>("creport_delete", { id });
export const creport_package_set = (company: number, minutes: number | null, fee: number) =>
  command_call<null>("creport_package_set", { company, minutes, fee });
export const pick_save = (title: string, defaultName: string, ext: string, label: string) =>
  command_call<string | null>("pick_save", { title, defaultName, ext, label });
export const creport_write_html = (path: string, html: string) => command_call<null>("creport_write_html", { path, html });

/** The scope's documents; a failure counts as none (the report then has no payments). */
export const docs_or_none = (scope: string) => doc_list(scope).catch((): ReportDoc[] => []);
