// The records of the bot commands, as the page reads them.

export interface BotPerms {
  finance: boolean;
  tasks: boolean;
  brain: boolean;
  app: boolean;
  crm?: boolean;
  prospect?: boolean;
  mkt?: boolean;
  docs?: boolean;
  suggest: boolean;
  external: boolean;
  routine: boolean;
}

export type PermKey = keyof BotPerms;

export interface Bot {
  id: number;
  key: string;
  name: string;
  role: string;
  instructions: string;
  perms: BotPerms;
  builtin: boolean;
  lastRun: string | null;
  newRecs: number;
  examples: string[];
}

export type RecStatus = "new" | "later" | "task" | "dismissed";

export interface BotRec {
  id: number;
  botId: number;
  botName: string;
  runId: number;
  title: string;
  why: string;
  fact: string;
  inference: string;
  priority: number;
  projectId: number | null;
  status: RecStatus;
  taskId: number | null;
  createdAt: string;
  scope: string;
  rating: number | null;
}

export interface BotRun {
  id: number;
  botId: number;
  botName: string;
  kind: "routine" | "question";
  question: string;
  answer: string;
  provider: string;
  model: string;
  reads: string[];
  createdAt: string;
  recs: BotRec[];
}

export interface BotPrep {
  provider: { kind: "local" | "external"; id: string; model: string } | null;
  providerError: string | null;
  reads: string[];
}

export interface ProjectRef {
  id: number;
  scope: string;
  name: string;
  archived: boolean;
}
