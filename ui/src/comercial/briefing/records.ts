// The records of meeting briefings as the back end answers them.

/** One numbered fact about the client; lines cite facts by `id`. */
export interface Fact {
  id: number;
  /** conversa, funil, documento, recebido, dinheiro, horas, projeto or nota. */
  kind: string;
  /** AAAA-MM-DD */
  at: string;
  label: string;
  text: string;
  source: string;
  /** A route of the page, or "brain:" and a note's path. */
  link: string;
}

/** The client's installments, in cents. */
export interface Money {
  paid: number;
  late: number;
  upcoming: number;
  lateCount: number;
  oldestLate: string | null;
  nextDue: string | null;
}

export interface Opp {
  id: number;
  title: string;
  stage: string;
  value: number;
  monthly: boolean;
  chance: number;
  stageAt: string;
  followUpAt: string | null;
  followUp: string;
}

export interface ProjectInfo {
  id: number;
  name: string;
  done: number;
  total: number;
}

/** The dossier of one client at one moment. */
export interface Gathered {
  companyId: number;
  scope: string;
  client: string;
  city: string;
  segment: string;
  since: string;
  contact: string;
  role: string;
  phone: string;
  email: string;
  closedTotal: number;
  closedCount: number;
  money: Money;
  opps: Opp[];
  projects: ProjectInfo[];
  minutesMonth: number;
  lastMeeting: string | null;
  notePath: string | null;
  note: string;
  facts: Fact[];
}

/** One sentence with the numbers of the facts behind it. */
export interface Line {
  text: string;
  sources: number[];
}

export interface Briefing {
  id: number | null;
  companyId: number;
  meetingAt: string | null;
  meetingTitle: string;
  summary: Line[];
  bring: Line[];
  /** Empty when the rules wrote it; else the AI's provider, ":" and model. */
  provider: string;
  aiError: string | null;
  completed: boolean;
  bringByAi: boolean;
  gathered: Gathered;
  /** UTC with milliseconds and "Z". */
  createdAt: string | null;
}

/** A meeting of the week: an open opportunity with a follow-up. */
export interface MeetingItem {
  opportunityId: number;
  companyId: number;
  client: string;
  /** AAAA-MM-DD or AAAA-MM-DDTHH:MM */
  at: string;
  title: string;
  /** created_at of the company's newest briefing (UTC). */
  builtAt: string | null;
}

export interface CompanyRef {
  id: number;
  name: string;
}

export interface ProjectRef {
  id: number;
  name: string;
  scope: string;
  archived: boolean;
}

export interface BoardRef {
  columns: Array<{ id: number; done: boolean }>;
}
