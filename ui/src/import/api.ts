// The back-end commands of the import screen.
import { command_call } from "../bridge/command";
import type { Plan, Probe } from "./plan";
import type { Batch, Match, ProjectRef, RunAnswer, UndoAnswer } from "./screen";

export const import_batches = (scope: string) => command_call<Batch[]>("import_batches", { scope });
export const import_matches = (scope: string, probes: Probe[]) => command_call<(Match | null)[]>("import_matches", { scope, probes });
export const import_run = (plan: Plan) => command_call<RunAnswer>("import_run", { plan });
export const import_undo = (id: number) => command_call<UndoAnswer>("import_undo", { id });
export const projects_list = () => command_call<ProjectRef[]>("projects_list");
