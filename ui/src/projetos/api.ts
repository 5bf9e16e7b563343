// The work-management commands the projects screen calls, typed.
import { command_call } from "../bridge/command";
import type { Board, Column, MethodSetup, Project, Task } from "./task";
import type { UserTemplate } from "./templates";

export const projects_list = () => command_call<Project[]>("projects_list");

export const project_save = (args: { id?: number; scope: string; name: string; description: string; setup?: MethodSetup }) =>
  command_call<number>("project_save", args);

export const project_methods = (id: number, setup: MethodSetup) => command_call<null>("project_methods", { id, setup });

export const project_archive = (id: number, archived: boolean) => command_call<null>("project_archive", { id, archived });

export const project_para = (id: number, kind: string, brainPath: string | null) =>
  command_call<null>("project_para", { id, kind, brainPath });

export const project_review_done = (id: number, day: string) => command_call<null>("project_review_done", { id, day });

export const board_get = (projectId: number) => command_call<Board>("board_get", { projectId });

export const columns_save = (projectId: number, columns: Column[]) => command_call<Board>("columns_save", { projectId, columns });

export const task_save = (task: Task) => command_call<number>("task_save", { task });

export const task_move = (id: number, columnId: number, ord: number) => command_call<null>("task_move", { id, columnId, ord });

export const task_delete = (id: number) => command_call<null>("task_delete", { id });

export const task_log_time = (id: number, minutes: number) => command_call<number>("task_log_time", { id, minutes });

export const task_schedule = (id: number, start: string | null, minutes: number | null) =>
  command_call<null>("task_schedule", start === null ? { id } : minutes === null ? { id, start } : { id, start, minutes });

export const templates_list = () => command_call<UserTemplate[]>("templates_list");

export const template_save = (template: UserTemplate) => command_call<number>("template_save", { template });

export const template_delete = (id: number) => command_call<null>("template_delete", { id });
