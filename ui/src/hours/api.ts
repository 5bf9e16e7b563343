// The commands the Horas screen, its billing panel and its rates dialog call, typed.
import { command_call } from "../bridge/command";
import type { Doc } from "../docs/page";
import type { Entry, Named, ProjectRef, RateLists, TaskRef } from "./types";

export const hours_list = (scope: string, from: string, to: string) => command_call<Entry[]>("hours_list", { scope, from, to });
export const hours_unbilled = (scope: string) => command_call<Entry[]>("hours_unbilled", { scope });
export const hours_save = (entry: Entry) => command_call<number>("hours_save", { entry });
export const hours_delete = (id: number) => command_call<null>("hours_delete", { id });
export const hours_cell = (row: Entry, day: string, minutes: number) => command_call<null>("hours_cell", { row, day, minutes });
export const hours_rates = (scope: string) => command_call<RateLists>("hours_rates", { scope });
export const hours_rate_set = (kind: "company" | "project", id: number, rate: number | null) =>
  command_call<null>("hours_rate_set", { kind, id, rate });
export const hours_bill = (ids: number[], document: number) => command_call<null>("hours_bill", { ids, document });
export const crm_companies = (scope: string) => command_call<Named[]>("crm_companies", { scope });
export const projects_list = () => command_call<ProjectRef[]>("projects_list");
export const doc_list = (scope: string) => command_call<Doc[]>("doc_list", { scope });
export const doc_save = (doc: Doc) => command_call<number>("doc_save", { doc });

/** The project's tasks; a failure gives none. */
export async function project_tasks(projectId: number): Promise<TaskRef[]> {
  try {
    const board = await command_call<{ tasks?: TaskRef[] }>("board_get", { projectId });
    return Array.isArray(board?.tasks) ? board.tasks : [];
  } catch {
    return [];
  }
}
