// The commands of the planning views (sprints, OKR, reports, Shape Up, schedule), typed.
import { command_call } from "../../bridge/command";

export interface Sprint {
  id: number | null;
  projectId: number;
  name: string;
  goal: string;
  startDay: string;
  endDay: string;
  closedAt: string | null;
  retro: string;
  report: string;
  outcome: string | null;
}

export interface Kr {
  id: number | null;
  objectiveId: number;
  title: string;
  startValue: number;
  target: number;
  current: number;
  unit: string;
  confidence: number;
}

export interface Objective {
  id: number;
  title: string;
  krs: Kr[];
}

export interface Report {
  id: number | null;
  projectId: number;
  createdAt: string | null;
  periodFrom: string;
  periodTo: string;
  title: string;
  data: string;
  note: string;
}

export interface Cycle {
  id: number | null;
  projectId: number;
  name: string;
  bet: string;
  appetiteWeeks: number;
  startDay: string;
  closedAt: string | null;
}

export interface Scope {
  id: number | null;
  cycleId: number;
  title: string;
  hill: number;
  hillAt: string | null;
}

export interface GanttPlan {
  starts: Array<[number, string]>;
  deps: Array<[number, number]>;
}

export const sprints_list = (projectId: number) => command_call<Sprint[]>("sprints_list", { projectId });
export const sprint_save = (sprint: Sprint) => command_call<number>("sprint_save", { sprint });
export const sprint_delete = (id: number) => command_call<null>("sprint_delete", { id });
export const sprint_close = (id: number, day: string, retro: string, outcome: string | null) =>
  command_call<number>("sprint_close", outcome === null ? { id, day, retro } : { id, day, retro, outcome });

export const okr_list = (projectId: number) => command_call<Objective[]>("okr_list", { projectId });
export const objective_save = (projectId: number, id: number | null, title: string) =>
  command_call<number>("objective_save", { projectId, id, title });
export const objective_delete = (id: number) => command_call<null>("objective_delete", { id });
export const kr_save = (kr: Kr) => command_call<number>("kr_save", { kr });
export const kr_delete = (id: number) => command_call<null>("kr_delete", { id });

export const reports_list = (projectId: number) => command_call<Report[]>("reports_list", { projectId });
export const report_save = (report: Report) => command_call<number>("report_save", { report });
export const report_delete = (id: number) => command_call<null>("report_delete", { id });

export const cycles_list = (projectId: number) => command_call<Cycle[]>("cycles_list", { projectId });
export const cycle_save = (cycle: Cycle) => command_call<number>("cycle_save", { cycle });
export const cycle_close = (id: number, day: string) => command_call<null>("cycle_close", { id, day });
export const scopes_list = (cycleId: number) => command_call<Scope[]>("scopes_list", { cycleId });
export const scope_save = (scope: Scope) => command_call<number>("scope_save", { scope });
export const scope_move = (id: number, hill: number, day: string) => command_call<null>("scope_move", { id, hill, day });
export const scope_delete = (id: number) => command_call<null>("scope_delete", { id });

export const gantt_plan = (projectId: number) => command_call<GanttPlan>("gantt_plan", { projectId });
export const gantt_start = (task: number, day: string | null) =>
  command_call<null>("gantt_start", day === null ? { task } : { task, day });
export const gantt_dep_add = (task: number, on: number) => command_call<null>("gantt_dep_add", { task, on });
export const gantt_dep_remove = (task: number, on: number) => command_call<null>("gantt_dep_remove", { task, on });
