// The types the Horas screen, its views, dialogs and stores share; a view imports them from here,
// never from the screen.

/** A time entry as the hours commands read and write it. */
export interface Entry {
  id: number | null;
  scope: string;
  companyId: number | null;
  projectId: number | null;
  taskId: number | null;
  title: string;
  day: string;
  start: string | null;
  minutes: number;
  billable: boolean;
  rate: number | null;
  runningSince?: string | null;
  source?: string;
  company?: string | null;
  project?: string | null;
  task?: string | null;
  documentId?: number | null;
  document?: string | null;
  billed?: boolean;
}

export interface Named {
  id: number;
  name: string;
}

export interface RateRow {
  id: number;
  name: string;
  rate: number | null;
}

export interface RateLists {
  companies: RateRow[];
  projects: RateRow[];
}

export interface ProjectRef {
  id: number;
  name: string;
  scope: string;
  archived: boolean;
}

export interface TaskRef {
  id: number;
  title: string;
  doneAt: string | null;
}

export interface HoursData {
  week: Entry[];
  unbilled: Entry[];
  companies: Named[];
  projects: ProjectRef[];
  rates: RateLists;
}
