// The commands the automations screen calls, typed.
import { command_call } from "../bridge/command";
import type { Automation, AutomationRun, PendingMessage, ProjectChoice, RehearsalLine } from "./automations";

export const auto_list = () => command_call<Automation[]>("auto_list");
export const auto_runs = () => command_call<AutomationRun[]>("auto_runs", { automationId: null, limit: 200 });
export const auto_save = (automation: Automation, enabled: boolean) =>
  command_call<number>("auto_save", { automation: { ...automation, enabled } });
export const auto_delete = (id: number) => command_call<null>("auto_delete", { id });
export const auto_undo = (runId: number) => command_call<string | null>("auto_undo", { runId });
export const auto_rerun = (runId: number) => command_call<number>("auto_rerun", { runId });
export const auto_run_now = () => command_call<number>("auto_run_now");
export const auto_confirm = (runId: number, send: boolean) => command_call<PendingMessage | null>("auto_confirm", { runId, send });
export const auto_rehearse = (automation: Automation) => command_call<RehearsalLine[]>("auto_rehearse", { automation });
export const outreach_whatsapp = (args: { phone: string; text: string; companyId: number | null; opportunityId: number | null; today: string }) =>
  command_call<null>("outreach_whatsapp", args);
/** Every project, for the project of a "criar tarefa"; only the members the menu reads are typed. */
export const projects_list = () => command_call<ProjectChoice[]>("projects_list");
