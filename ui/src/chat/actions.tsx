// The chat's sentence actions as the home's quick ask uses them. The parser, the confirmation card
// and the log of done actions come with the chat actions; until then the parser proposes nothing
// and the log shows nothing, so every text goes to the chat panel as a question.
import { command_call } from "../bridge/command";

/** One proposed action; its fields depend on `kind`. */
export interface ChatAction {
  kind: "tx" | "task" | "followup" | "opp" | "hours" | "move" | "sprint";
  [field: string]: unknown;
}

/** What the parser reads names against. */
export interface ChatContext {
  projects: Array<Record<string, unknown>>;
  companies: Array<Record<string, unknown>>;
  today: string;
  boards: Record<string, unknown>;
}

const rows = (v: unknown): Array<Record<string, unknown>> =>
  Array.isArray(v) ? v.filter((r) => r !== null && typeof r === "object") : [];
const or_empty = (p: Promise<unknown>) => p.then(rows, () => []);

/** The projects not archived and the CRM companies of each scope; a failing command counts as empty. */
export async function chat_context_load(scopes: readonly string[], today: string): Promise<ChatContext> {
  const [projects, ...companies] = await Promise.all([
    or_empty(command_call("projects_list")),
    ...scopes.map((scope) => or_empty(command_call("crm_companies", { scope }))),
  ]);
  return { projects: projects.filter((p) => p.archived !== true), companies: companies.flat(), today, boards: {} };
}

/** The actions a text asks for; none until the chat reads orders. */
export async function chat_actions_parse(_text: string, _context: ChatContext): Promise<ChatAction[]> {
  return [];
}

export interface ChatActionCardProps {
  actions: ChatAction[];
  context: ChatContext;
  compact?: boolean;
  onDone: (message: string) => void;
  onCancel: () => void;
  onAsk: () => void;
}

/** The confirmation card; the parser proposes nothing yet, so it has nothing to show. */
export function ChatActionCard(_props: ChatActionCardProps) {
  return null;
}

/** Today's done actions with their undo; the chat logs none yet. */
export function ChatDoneList(_props: { title?: string }) {
  return null;
}
