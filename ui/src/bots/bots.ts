// The Bots screen's logic: derived texts, the conversation entries, the history sent with each run,
// the routine run of every bot and the enabling rules of the editors.
import type { ScopeOption } from "../store/page_store";
import type { HistoryPair } from "./api";
import type { Bot, BotPerms, BotPrep, BotRec, BotRun, PermKey, ProjectRef } from "./records";

const two = (n: number) => String(n).padStart(2, "0");

/** The number and its word: singular for exactly 1. */
export const count_text = (n: number, one: string, many: string) => `${n} ${n === 1 ? one : many}`;

/** The back end writes UTC stamps; one without a final "Z" is still UTC. */
export function utc_parse(stamp: string): Date {
  const text = stamp.includes("T") ? stamp : stamp.replace(" ", "T");
  return new Date(/[zZ]$|[+-]\d{2}:\d{2}$/.test(text) ? text : `${text}Z`);
}

const local_day = (d: Date) => Date.UTC(d.getFullYear(), d.getMonth(), d.getDate());

/** "nunca rodou", "agora", "há N min", "hoje HHhMM", "ontem" or "há N dias". */
export function last_run_text(stamp: string | null | undefined, now: Date = new Date()): string {
  if (!stamp) return "nunca rodou";
  const at = utc_parse(stamp);
  if (Number.isNaN(at.getTime())) return "nunca rodou";
  const elapsed = now.getTime() - at.getTime();
  // Under a whole minute is "agora": half a minute would otherwise round up to "há 1 min".
  if (elapsed < 60_000) return "agora";
  const minutes = Math.round(elapsed / 60_000);
  if (minutes < 60) return `há ${minutes} min`;
  const days = Math.round((local_day(now) - local_day(at)) / 86_400_000);
  if (days <= 0) return `hoje ${two(at.getHours())}h${two(at.getMinutes())}`;
  if (days === 1) return "ontem";
  return `há ${days} dias`;
}

/** Day/month and hour:minute of a UTC stamp, in local time. */
export function run_time_text(stamp: string): string {
  const at = utc_parse(stamp);
  return `${two(at.getDate())}/${two(at.getMonth() + 1)} ${two(at.getHours())}:${two(at.getMinutes())}`;
}

const READS: ReadonlyArray<[PermKey, string]> = [
  ["finance", "finanças"],
  ["tasks", "tarefas"],
  ["brain", "notas"],
  ["crm", "CRM"],
  ["prospect", "prospecção"],
  ["mkt", "campanhas e posts"],
  ["docs", "propostas e contratos"],
  ["app", "estado do app"],
];

export function perms_summary(perms: BotPerms): string {
  const on = READS.filter(([k]) => perms[k] === true).map(([, name]) => name);
  return `Lê: ${on.length === 0 ? "nada" : on.join(", ")} · ${perms.suggest ? "Pode sugerir tarefas" : "Só responde"}`;
}

/** The selection after a load: the kept id, else the finance bot, else the first, else none. */
export function selection_after(bots: readonly Bot[], selected: number | null): number | null {
  if (selected !== null && bots.some((b) => b.id === selected)) return selected;
  return (bots.find((b) => b.key === "fin") ?? bots[0])?.id ?? null;
}

export type Entry =
  | { id: number; from: "user"; text: string }
  | { id: number; from: "thinking"; text: string }
  | { id: number; from: "notice"; text: string }
  | { id: number; from: "consent"; question: string; prep: BotPrep }
  | { id: number; from: "bot"; run: BotRun };

// One counter for the whole module: entry ids stay unique while the application runs.
let entry_counter = 0;
export function entry_id(): number {
  return ++entry_counter;
}

type EntryBody = Entry extends infer E ? (E extends Entry ? Omit<E, "id"> : never) : never;
export const entry_new = (body: EntryBody): Entry => ({ id: entry_id(), ...body }) as Entry;

/** Whether the question field's send button must wait. */
export const conversation_busy = (entries: readonly Entry[]) => entries.some((e) => e.from === "thinking" || e.from === "consent");

/** The pairs sent with the next run: the last six, the day's review named "rotina do dia". */
export function history_add(pairs: readonly HistoryPair[], question: string, answer: string): HistoryPair[] {
  return [...pairs, [question === "" ? "rotina do dia" : question, answer] as HistoryPair].slice(-6);
}

export const thinking_text = (name: string, prep: BotPrep) =>
  prep.provider?.kind === "local" ? `${name} pensando no seu computador… (pode levar um minuto)` : `${name} pensando…`;

const PROVIDER_NAMES: Record<string, string> = {
  groq: "Groq",
  gemini: "Google Gemini",
  openrouter: "OpenRouter",
  custom: "Outro (compatível com OpenAI)",
};
export const provider_name = (id: string) => PROVIDER_NAMES[id] ?? id;

/** The footer of an answer: what it read, where it ran and on which model. */
export const reads_footer = (run: BotRun) =>
  `Leu: ${run.reads.length === 0 ? "nada" : run.reads.join(" · ")} · ${run.provider === "ollama" ? "local" : "externo"} · ${run.model}`;

export interface RoutineJob {
  bot: Bot;
  prep: BotPrep;
}

/** "A", "A e B", "A, B e C". */
const names_join = (names: readonly string[]) =>
  names.length <= 1 ? (names[0] ?? "") : `${names.slice(0, -1).join(", ")} e ${names[names.length - 1]}`;

/**
 * The preparations of a routine run as jobs and failures, in bot order. Bots that failed for the
 * same reason (no AI for all of them, most often) share one failure naming them all.
 */
export function routine_jobs(results: ReadonlyArray<{ bot: Bot; prep?: BotPrep; error?: string }>) {
  const jobs: RoutineJob[] = [];
  const reasons = new Map<string, string[]>();
  for (const r of results) {
    let reason: string;
    if (r.prep === undefined) reason = r.error ?? "";
    else if (r.prep.provider) {
      jobs.push({ bot: r.bot, prep: r.prep });
      continue;
    } else reason = r.prep.providerError ?? "Nenhuma IA configurada.";
    const names = reasons.get(reason) ?? [];
    if (!names.includes(r.bot.name)) names.push(r.bot.name);
    reasons.set(reason, names);
  }
  const failures = [...reasons].map(([reason, names]) => `${names_join(names)}: ${reason}`);
  return { jobs, failures };
}

/** The badge of a bot's card: its new recommendations, "em dia" once it ran, nothing before its first run. */
export function bot_badge(b: { lastRun: string | null | undefined; newRecs: number }): string | null {
  if (b.newRecs > 0) return count_text(b.newRecs, "nova", "novas");
  return b.lastRun ? "em dia" : null;
}

/** A failure joined to what the error line holds. */
export const failure_join = (line: string | null, failure: string) => (line ? `${line} · ${failure}` : failure);

export const job_external = (job: RoutineJob) => job.prep.provider?.kind === "external";

/** The one preparation that the routine's consent panel shows: the first external provider, every read. */
export function routine_consent(jobs: readonly RoutineJob[]): BotPrep | null {
  const first = jobs.find(job_external);
  if (!first) return null;
  return {
    provider: first.prep.provider,
    providerError: null,
    reads: jobs.flatMap((j) => j.prep.reads.map((r) => `${j.bot.name} · ${r}`)),
  };
}

export const open_recs = (recs: readonly BotRec[], botId: number) =>
  recs.filter((r) => r.botId === botId && (r.status === "new" || r.status === "later"));

/** A run's recommendation in its latest state, when the loaded list has it. */
export const rec_latest = (recs: readonly BotRec[], rec: BotRec) => recs.find((r) => r.id === rec.id) ?? rec;

export const open_projects = (projects: readonly ProjectRef[]) => projects.filter((p) => !p.archived);

/** A card's first project: its own, else the first of its scope, else the first, else none. */
export function initial_project(rec: BotRec, projects: readonly ProjectRef[]): number | null {
  if (rec.projectId !== null) return rec.projectId;
  return (projects.find((p) => p.scope === rec.scope) ?? projects[0])?.id ?? null;
}

/** The project choice grouped by scope, in the scope order, empty groups left out. */
export function project_groups(scopes: readonly ScopeOption[], projects: readonly ProjectRef[]) {
  return scopes.map((s) => ({ scope: s, projects: projects.filter((p) => p.scope === s.id) })).filter((g) => g.projects.length > 0);
}

/** The history tab's counts line of one run. */
export function run_counts_text(run: BotRun, recs: readonly BotRec[]): string {
  let task = 0;
  let open = 0;
  let rest = 0;
  for (const r of run.recs) {
    const s = rec_latest(recs, r).status;
    if (s === "task") task++;
    else if (s === "new" || s === "later") open++;
    else rest++;
  }
  const parts = [
    task > 0 ? count_text(task, "virou tarefa", "viraram tarefa") : "",
    open > 0 ? count_text(open, "aberta", "abertas") : "",
    rest > 0 ? count_text(rest, "dispensada", "dispensadas") : "",
  ].filter((p) => p !== "");
  const counts = run.recs.length === 0 ? "—" : parts.join(" · ");
  return `${counts} · ${run.provider === "ollama" ? "local" : run.provider} · ${run.model}`;
}

export const PERM_KEYS: readonly PermKey[] = ["finance", "tasks", "brain", "app", "crm", "prospect", "mkt", "docs", "suggest", "external", "routine"];

/** All eleven permissions, an absent one read as off. */
export const perms_full = (p: BotPerms): Required<BotPerms> =>
  Object.fromEntries(PERM_KEYS.map((k) => [k, p[k] === true])) as unknown as Required<BotPerms>;

export interface EditorFields {
  name: string;
  role: string;
  instructions: string;
  perms: BotPerms;
}

/** "Salvar" waits for a change of the name, the role, the instructions or a permission. */
export const editor_changed = (bot: Bot, f: EditorFields) =>
  f.name !== bot.name ||
  f.role !== bot.role ||
  f.instructions !== bot.instructions ||
  PERM_KEYS.some((k) => (f.perms[k] === true) !== (bot.perms[k] === true));

/**
 * The fields when a new copy of the same bot arrives: each field the user changed from `base`
 * (what the editor last took from a copy or saved) keeps the typed value, every other follows
 * the copy. A permission counts on its own.
 */
export function fields_rebased(base: EditorFields, copy: EditorFields, mine: EditorFields): EditorFields {
  const pick = <T>(b: T, c: T, m: T) => (m !== b ? m : c);
  const on = (p: BotPerms, k: PermKey) => p[k] === true;
  return {
    name: pick(base.name, copy.name, mine.name),
    role: pick(base.role, copy.role, mine.role),
    instructions: pick(base.instructions, copy.instructions, mine.instructions),
    perms: Object.fromEntries(PERM_KEYS.map((k) => [k, pick(on(base.perms, k), on(copy.perms, k), on(mine.perms, k))])) as unknown as BotPerms,
  };
}

/** The example fields when a new copy of the same bot arrives: the typed ones while they differ from `base`. */
export function examples_rebased(base: readonly string[], copy: readonly string[], mine: readonly string[]): string[] {
  const same = mine.length === base.length && mine.every((t, i) => t === base[i]);
  return same ? [...copy] : [...mine];
}

/** The example fields as stored: trimmed, empty ones left out. */
export const examples_clean = (fields: readonly string[]) => fields.map((f) => f.trim()).filter((f) => f !== "");

/** "Salvar modelos" waits for fields that clean up to something other than the stored examples. */
export function examples_changed(stored: readonly string[], fields: readonly string[]): boolean {
  const clean = examples_clean(fields);
  return clean.length !== stored.length || clean.some((t, i) => t !== stored[i]);
}

export const examples_initial = (bot: Bot) => (bot.examples.length > 0 ? [...bot.examples] : [""]);

/** The fields after removing number i: a single empty field stays when it was the only one. */
export const examples_remove = (fields: readonly string[], i: number) => {
  const rest = fields.filter((_, j) => j !== i);
  return rest.length === 0 ? [""] : rest;
};

export const EXAMPLES_MAX = 10;

/** The avatar tile's shadow: the accent outline when selected, the large shadow from 80 px. */
export function avatar_shadow(size: number, highlight: boolean): string {
  if (highlight) return "0 0 0 2px var(--t-accent)";
  return size >= 80 ? "0 10px 24px rgba(0,0,0,.18)" : "0 1px 3px rgba(0,0,0,.18)";
}


export const NEW_BOT = {
  id: null,
  name: "Novo bot",
  role: "descreva do que ele cuida",
  instructions: "Você é um bot do Quorvelle. Diga aqui o que ele deve olhar e como deve responder.",
  perms: { finance: false, tasks: true, brain: true, app: false, suggest: true, external: false, routine: false },
};
