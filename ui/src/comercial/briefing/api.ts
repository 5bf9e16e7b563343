// The commands the Briefing screen calls, typed.
import { command_call } from "../../bridge/command";
import type { DocBrand } from "../../docs/page";
import type { Task } from "../../projetos/task";
import type { BoardRef, Briefing, CompanyRef, Gathered, MeetingItem, ProjectRef } from "./records";

export const crm_companies = (scope: string) => command_call<CompanyRef[]>("crm_companies", { scope });
export const briefing_meetings = (scope: string, from: string, to: string) =>
  command_call<MeetingItem[]>("briefing_meetings", { scope, from, to });
export const doc_brand_get = (scope: string) => command_call<DocBrand | null>("doc_brand_get", { scope });
export const briefing_latest = (company: number) => command_call<Briefing | null>("briefing_latest", { company });
export const briefing_gather = (company: number, today: string) => command_call<Gathered>("briefing_gather", { company, today });
export const briefing_build = (args: {
  company: number;
  meetingAt: string | null;
  meetingTitle: string;
  today: string;
  consent: boolean;
  useAi: boolean;
}) => command_call<Briefing>("briefing_build", args);
export const briefing_note = (client: string, markdown: string, today: string) =>
  command_call<string>("briefing_note", { client, markdown, today });
export const briefing_after = (company: number, opportunity: number | null, text: string, day: string) =>
  command_call<number>("briefing_after", { company, opportunity, text, day });
export const projects_list = () => command_call<ProjectRef[]>("projects_list");
export const board_get = (projectId: number) => command_call<BoardRef>("board_get", { projectId });
export const task_save = (task: Task) => command_call<number>("task_save", { task });
