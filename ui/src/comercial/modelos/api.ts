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
