// The commands the Bots screen calls, typed.
import { command_call } from "../bridge/command";
import type { Bot, BotPerms, BotPrep, BotRec, BotRun, ProjectRef, RecStatus } from "./records";

export type HistoryPair = [string, string];

export const bots_list = () => command_call<Bot[]>("bots_list");
export const bot_recs = () => command_call<BotRec[]>("bot_recs", { status: ["new", "later", "task", "dismissed"], limit: 300 });
export const bot_runs = () => command_call<BotRun[]>("bot_runs", { limit: 40 });
export const projects_list = () => command_call<ProjectRef[]>("projects_list");
export const bot_prepare = (botId: number, today: string, question?: string) =>
  command_call<BotPrep>("bot_prepare", question === undefined ? { botId, today } : { botId, question, today });
export const bot_run = (args: { botId: number; question?: string; today: string; history: HistoryPair[]; consent: boolean }) =>
  command_call<BotRun>("bot_run", args);
export const bot_save = (args: { id: number | null; name: string; role: string; instructions: string; perms: BotPerms }) =>
  command_call<number>("bot_save", args);
export const bot_reset = (id: number) => command_call<null>("bot_reset", { id });
export const bot_archive = (id: number) => command_call<null>("bot_archive", { id });
export const bot_examples_save = (id: number, examples: string[]) => command_call<string[]>("bot_examples_save", { id, examples });
export const rec_rate = (id: number, rating: number) => command_call<null>("rec_rate", { id, rating });
export const rec_decide = (id: number, status: RecStatus) => command_call<null>("rec_decide", { id, status });
export const rec_to_task = (id: number, projectId: number, due: string | null) =>
  command_call<number>("rec_to_task", { id, projectId, due });
