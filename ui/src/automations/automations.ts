// The automations screen's rules in plain functions: the choices and recipes, the sentence of an
// automation, time labels, typed numbers, the rehearsal texts, run rows and the reload selection.
import { STAGE_DEFAULT_NAMES, STAGE_KEYS } from "../crm/stages";
import { money_text } from "../kit/format";

export type TriggerKind = "doc_accepted" | "opp_stage" | "task_done" | "tx_overdue" | "lead_icp" | "weekly";
export type ActKind = "create_task" | "create_project" | "followup" | "notify" | "message" | "lead_to_crm" | "digest";

/** WHEN: only the fields of its kind mean anything. */
export interface Trigger {
  kind: TriggerKind;
  stage?: string;
  contains?: string;
  days?: number;
  min?: number;
  weekday?: number;
  hour?: number;
}

export interface Condition {
  field: string;
  op: string;
  value: unknown;
}

export interface Act {
  kind: ActKind;
  name?: string;
  title?: string;
  text?: string;
  inDays?: number;
  priority?: number;
  projectId?: number | null;
}

export interface Automation {
  id: number | null;
  name: string;
  enabled: boolean;
  trigger: Trigger;
  conditions: Condition[];
  actions: Act[];
  recipe: string;
  runs?: number;
  lastAt?: string | null;
  lastStatus?: string | null;
  waiting?: number;
}

export interface DoneEntry {
  t: string;
  [key: string]: unknown;
}

export interface PendingMessage {
  channel?: string;
  phone?: string;
  to?: string;
  text?: string;
}

export interface RunDetail {
  done?: DoneEntry[];
  pending?: PendingMessage | null;
  event?: { companyId?: number | null; oppId?: number | null; [key: string]: unknown };
}

export interface AutomationRun {
  id: number;
  automationId: number;
  automation: string;
  at: string;
  subject: string;
  status: string;
  summary: string;
  detail: RunDetail;
}

export interface RehearsalLine {
  subject: string;
  title: string;
  at: string;
  value: number;
  wouldRun: boolean;
  note: string;
}

export const WEEKDAYS = ["domingo", "segunda", "terça", "quarta", "quinta", "sexta", "sábado"];

export const TRIGGER_CHOICES: ReadonlyArray<{ kind: TriggerKind; label: string; make: () => Trigger }> = [
  { kind: "doc_accepted", label: "uma proposta for aceita", make: () => ({ kind: "doc_accepted" }) },
  { kind: "opp_stage", label: "uma oportunidade entrar no estágio", make: () => ({ kind: "opp_stage", stage: "reuniao" }) },
  { kind: "task_done", label: "uma tarefa for concluída", make: () => ({ kind: "task_done", contains: "" }) },
  { kind: "tx_overdue", label: "uma receita atrasar", make: () => ({ kind: "tx_overdue", days: 3 }) },
  { kind: "lead_icp", label: "chegar um lead com nota ICP", make: () => ({ kind: "lead_icp", min: 80 }) },
  { kind: "weekly", label: "toda semana", make: () => ({ kind: "weekly", weekday: 1, hour: 9 }) },
];

const task = (title: string, inDays = 0, priority = 0): Act => ({ kind: "create_task", title, inDays, priority, projectId: null });

export const ACTION_CHOICES: ReadonlyArray<{ kind: ActKind; label: string; make: () => Act }> = [
  { kind: "create_task", label: "criar tarefa", make: () => task("Falar com {cliente}") },
  { kind: "create_project", label: "criar projeto", make: () => ({ kind: "create_project", name: "{cliente} · {titulo}" }) },
  { kind: "followup", label: "marcar follow-up", make: () => ({ kind: "followup", text: "Retomar com {cliente}", inDays: 2 }) },
  // A desktop notice is "aviso do sistema" on every system the program runs on.
  { kind: "notify", label: "avisar no sistema", make: () => ({ kind: "notify", text: "{cliente}: {titulo}" }) },
  { kind: "message", label: "preparar WhatsApp (pede confirmação)", make: () => ({ kind: "message", text: "Oi! Passando para falar sobre {titulo}." }) },
  { kind: "lead_to_crm", label: "mandar o lead para o funil", make: () => ({ kind: "lead_to_crm" }) },
  { kind: "digest", label: "resumir o que está parado", make: () => ({ kind: "digest" }) },
];

export const PRIORITIES: ReadonlyArray<{ value: number; label: string }> = [
  { value: 0, label: "sem prioridade" },
  { value: 3, label: "alta" },
  { value: 4, label: "urgente" },
];

export function automation_new(): Automation {
  return { id: null, name: "", enabled: true, trigger: { kind: "doc_accepted" }, conditions: [], actions: [ACTION_CHOICES[0].make()], recipe: "" };
}

export type WorkKind = "sites" | "freela" | "agencia" | "clinica" | "consultor";

export const WORK_KINDS: ReadonlyArray<{ id: WorkKind; label: string }> = [
  { id: "sites", label: "Vende sites" },
  { id: "freela", label: "Freelancer" },
  { id: "agencia", label: "Agência" },
  { id: "clinica", label: "Clínica ou estúdio" },
  { id: "consultor", label: "Consultor" },
];

export interface Recipe {
  id: string;
  kinds: WorkKind[];
  card: string;
  text: string;
  tags: string;
  name: string;
  trigger: Trigger;
  actions: Act[];
}

const ALL: WorkKind[] = ["sites", "freela", "agencia", "clinica", "consultor"];

export const RECIPES: Recipe[] = [
  {
    id: "proposta-projeto",
    kinds: ["sites", "freela", "agencia", "consultor"],
    card: "Proposta aceita vira projeto",
    text: "Cria o projeto com o nome do cliente e marca a reunião de início para daqui a 2 dias.",
    tags: "Documentos · Projetos",
    name: "Proposta aceita vira projeto",
    trigger: { kind: "doc_accepted" },
    actions: [
      { kind: "create_project", name: "{cliente} · {titulo}" },
      task("Reunião de início com {cliente}", 2, 3),
      { kind: "notify", text: "Proposta de {cliente} aceita: projeto criado." },
    ],
  },
  {
    id: "depoimento",
    kinds: ["sites", "agencia", "freela"],
    card: "Site no ar: pedir depoimento em 7 dias",
    text: 'Quando a tarefa "Publicação" for concluída, cria a tarefa de pedir depoimento uma semana depois.',
    tags: "Projetos",
    name: "Site no ar: pedir depoimento",
    trigger: { kind: "task_done", contains: "publica" },
    actions: [task("Pedir depoimento sobre {cliente}", 7, 0)],
  },
  {
    id: "cobranca",
    kinds: ALL,
    card: "Receita atrasou: tarefa de cobrança",
    text: "3 dias depois do vencimento, follow-up para hoje e a mensagem de cobrança pronta para você confirmar.",
    tags: "Finanças · Cobrança",
    name: "Receita atrasou 3 dias",
    trigger: { kind: "tx_overdue", days: 3 },
    actions: [
      { kind: "notify", text: "{cliente}: {valor} atrasado há 3 dias." },
      { kind: "message", text: "Oi! Tudo bem? A parcela de {valor} venceu há alguns dias. Consegue ver para mim?" },
    ],
  },
  {
    id: "lead-quente",
    kinds: ["sites", "agencia", "consultor"],
    card: "Lead quente vai para o funil",
    text: 'Lead da Prospecção com nota ICP 80 ou mais vira oportunidade em "Identificado".',
    tags: "Prospecção · CRM",
    name: "Lead com nota ICP 80+",
    trigger: { kind: "lead_icp", min: 80 },
    actions: [{ kind: "lead_to_crm" }, { kind: "notify", text: "Lead quente no funil: {cliente}." }],
  },
  {
    id: "ajustes",
    kinds: ["sites"],
    card: "30 dias de ajustes acabando",
    text: "25 dias depois da publicação, tarefa para oferecer o plano de manutenção.",
    tags: "Projetos · Modelos de negócio",
    name: "30 dias de ajustes acabando",
    trigger: { kind: "task_done", contains: "publica" },
    actions: [task("Oferecer manutenção para {cliente}", 25, 3)],
  },
  {
    id: "segunda",
    kinds: ALL,
    card: "Toda segunda, 9h: o que está parado",
    text: "Avisa quantas oportunidades estão sem contato há 14 dias e quantas tarefas estão paradas há 7.",
    tags: "CRM · Projetos",
    name: "Toda segunda: o que está parado",
    trigger: { kind: "weekly", weekday: 1, hour: 9 },
    actions: [{ kind: "digest" }],
  },
  {
    id: "reuniao",
    kinds: ["consultor", "agencia", "clinica"],
    card: "Reunião marcada: preparar o briefing",
    text: 'Quando a oportunidade entra em "Reunião marcada", follow-up para o dia seguinte com "preparar o briefing".',
    tags: "CRM · Briefing",
    name: "Reunião marcada: preparar",
    trigger: { kind: "opp_stage", stage: "reuniao" },
    actions: [{ kind: "followup", text: "Preparar o briefing de {cliente}", inDays: 1 }],
  },
  {
    id: "retorno",
    kinds: ["clinica"],
    card: "Avaliação feita: retorno em 3 dias",
    text: "Depois da avaliação, follow-up em 3 dias e a mensagem de retorno pronta para confirmar.",
    tags: "CRM",
    name: "Avaliação feita: retorno",
    trigger: { kind: "opp_stage", stage: "diagnostico" },
    actions: [
      { kind: "followup", text: "Retorno de {cliente}", inDays: 3 },
      { kind: "message", text: "Oi! Como você está depois da avaliação? Posso te ajudar com o orçamento?" },
    ],
  },
];

export const recipes_for = (kind: WorkKind) => RECIPES.filter((r) => r.kinds.includes(kind));

/** The unsaved automation a recipe makes; a fresh copy each time, so edits never reach the table. */
export function recipe_automation(r: Recipe): Automation {
  return {
    id: null,
    name: r.name,
    enabled: true,
    trigger: { ...r.trigger },
    conditions: [],
    actions: r.actions.map((a) => ({ ...a })),
    recipe: r.id,
  };
}

// --- the sentence ---

export function stage_name(id: string): string {
  return (STAGE_KEYS as readonly string[]).includes(id) ? STAGE_DEFAULT_NAMES[id as keyof typeof STAGE_DEFAULT_NAMES] : id;
}

/** "dia" after 1, "dias" after any other count. */
export function days_word(n: number): string {
  return n === 1 ? "dia" : "dias";
}

export function trigger_text(t: Trigger): string {
  switch (t.kind) {
    case "doc_accepted":
      return "proposta aceita";
    case "opp_stage":
      return `oportunidade em ${stage_name(t.stage ?? "")}`;
    case "task_done":
      return t.contains ? `tarefa concluída com "${t.contains}"` : "tarefa concluída";
    case "tx_overdue":
      return `receita ${t.days ?? 0} ${days_word(t.days ?? 0)} atrasada`;
    case "lead_icp":
      return `lead com nota ${t.min ?? 0}+`;
    case "weekly":
      return `toda ${WEEKDAYS[t.weekday ?? 0] ?? String(t.weekday)}, ${t.hour ?? 0}h`;
    default:
      return String((t as Trigger).kind);
  }
}

export function action_label(kind: string): string {
  return ACTION_CHOICES.find((c) => c.kind === kind)?.label ?? kind;
}

/** The tooltip of a list entry: "Quando <trigger>: <actions>". */
export function summary_sentence(a: Automation): string {
  return `Quando ${trigger_text(a.trigger)}: ${a.actions.map((x) => action_label(x.kind)).join(", ")}`;
}

// --- time labels ---

const two = (n: number) => String(n).padStart(2, "0");

/** The moment a stored text stands for: a UTC stamp, a date at noon, else a local time. */
export function stamp_moment(text: string): Date | null {
  if (text.length > 16) {
    const zoned = /([zZ]|[+-]\d\d:?\d\d)$/.test(text) ? text : `${text}Z`;
    const d = new Date(zoned);
    return Number.isNaN(d.getTime()) ? null : d;
  }
  const m = /^(\d{4})-(\d{2})-(\d{2})(?:[T ](\d{2}):(\d{2}))?$/.exec(text);
  if (!m) return null;
  if (text.length === 10) return new Date(Number(m[1]), Number(m[2]) - 1, Number(m[3]), 12, 0);
  return new Date(Number(m[1]), Number(m[2]) - 1, Number(m[3]), Number(m[4] ?? 0), Number(m[5] ?? 0));
}

const same_day = (a: Date, b: Date) => a.getFullYear() === b.getFullYear() && a.getMonth() === b.getMonth() && a.getDate() === b.getDate();

/** "Hoje, 10:05", "Ontem, 18:30" or "03/11, 09:00"; the text itself when it reads as no time. */
export function time_label(text: string, now: Date = new Date()): string {
  const d = stamp_moment(text);
  if (!d) return text;
  const time = `${two(d.getHours())}:${two(d.getMinutes())}`;
  if (same_day(d, now)) return `Hoje, ${time}`;
  const yesterday = new Date(now.getFullYear(), now.getMonth(), now.getDate() - 1, 12);
  if (same_day(d, yesterday)) return `Ontem, ${time}`;
  return `${two(d.getDate())}/${two(d.getMonth() + 1)}, ${time}`;
}

// --- typed numbers ---

const number_of = (text: string) => {
  const n = Number(text.trim());
  return text.trim() === "" || !Number.isFinite(n) ? 0 : Math.trunc(n);
};

/** Days of a field: whole, never below 0; no number gives 0. */
export const days_read = (text: string) => Math.max(0, number_of(text));
/** A number held within `lo` and `hi`; no number gives `lo`. */
export const clamp_read = (text: string, lo: number, hi: number) => Math.min(hi, Math.max(lo, number_of(text)));
export const hour_read = (text: string) => clamp_read(text, 0, 23);
export const score_read = (text: string) => clamp_read(text, 0, 100);

/** "Valor em reais" as cents: thousands dots dropped, the first comma the decimal point. */
export function reais_cents(text: string): number {
  const t = text.replaceAll(".", "").replace(",", ".").trim();
  const n = Number(t);
  return t === "" || !Number.isFinite(n) ? 0 : Math.round(n * 100);
}

/** The stored cents shown in "Valor em reais". */
export function cents_reais(value: unknown): string {
  const n = typeof value === "number" ? value : Number(value);
  return Number.isFinite(n) ? String(n / 100) : "0";
}

export const times = (n: number) => `${n} ${n === 1 ? "vez" : "vezes"}`;

/** The message after "Conferir agora". */
export function run_now_text(n: number): string {
  return n === 0 ? "Conferido: nada novo para rodar." : `Rodou ${times(n)}.`;
}

// --- conditions ---

export const value_condition = (): Condition => ({ field: "value", op: "gt", value: 100000 });
export const text_condition = (): Condition => ({ field: "text", op: "contains", value: "" });

// --- the rehearsal ---

/**
 * The box's first line; null lines are still being checked. A rule that cannot run (`blocked`)
 * would only have been set off, each time failing.
 */
export function rehearsal_head(lines: RehearsalLine[] | null, blocked = false): string {
  if (lines === null) return "Conferindo…";
  if (lines.length === 0) return "Não teria rodado nenhuma vez nos últimos 30 dias.";
  const run = lines.filter((l) => l.wouldRun).length;
  const skipped = lines.length - run;
  return `${blocked ? "Teria disparado" : "Teria rodado"} ${times(run)}${skipped > 0 ? ` (${skipped} pulariam pela condição)` : ""}:`;
}

export function rehearsal_line(l: RehearsalLine): string {
  let s = l.subject;
  if (l.title) s += ` · ${l.title}`;
  if (l.value !== 0) s += ` · ${money_text(l.value)}`;
  if (l.note) s += ` · ${l.note}`;
  return s;
}

export const REHEARSAL_SHOWN = 6;

/** What the rehearsal follows: changes of anything else never ask the back end again. */
export const rehearsal_key = (a: Automation) => JSON.stringify([a.trigger, a.conditions]);

// --- the project of a task ---

/** A project a "criar tarefa" may name. */
export interface ProjectChoice {
  id: number;
  scope: string;
  name: string;
  archived: boolean;
}

/**
 * Where a "criar tarefa" that names no project puts its task: the project a "criar projeto"
 * before it made, else the trigger's (only a finished task has one), else nowhere.
 */
export function task_fallback(a: Automation, index: number): "criado" | "gatilho" | null {
  if (a.actions.slice(0, index).some((x) => x.kind === "create_project")) return "criado";
  return a.trigger.kind === "task_done" ? "gatilho" : null;
}

/** The project menu's entry for "no project of its own". */
export function fallback_label(f: "criado" | "gatilho" | null): string {
  if (f === "criado") return "criado acima";
  if (f === "gatilho") return "do gatilho";
  return "(escolha)";
}

/**
 * The project menu's groups: "Pessoal" first, then the other scopes in the order given, then any
 * scope the page does not name (by its key); archived projects are left out except `keep`.
 */
export function project_groups(
  projects: readonly ProjectChoice[],
  scopes: ReadonlyArray<{ id: string; name: string }>,
  keep: number | null,
): Array<{ scope: string; name: string; projects: ProjectChoice[] }> {
  const shown = projects.filter((p) => !p.archived || p.id === keep);
  const order = [{ id: "personal", name: "Pessoal" }, ...scopes.filter((x) => x.id !== "personal")];
  for (const p of shown) if (!order.some((x) => x.id === p.scope)) order.push({ id: p.scope, name: p.scope.replace(/^org:/, "") });
  return order
    .map((x) => ({ scope: x.id, name: x.name, projects: shown.filter((p) => p.scope === x.id) }))
    .filter((g) => g.projects.length > 0);
}

/** Triggers whose events never carry a client or an opportunity for a follow-up. */
const NO_CLIENT: ReadonlySet<TriggerKind> = new Set(["task_done", "lead_icp", "weekly"]);

/**
 * Why every run of the automation as written would fail, or null when it can run. `projects` is
 * null while the list is not loaded; a project it lacks was deleted.
 */
export function run_blocker(a: Automation, projects: readonly ProjectChoice[] | null): string | null {
  for (const [i, x] of a.actions.entries()) {
    if (x.kind === "create_task") {
      const id = x.projectId ?? null;
      if (id === null && task_fallback(a, i) === null) return 'a tarefa não tem projeto e este gatilho não traz um. Escolha o projeto em "criar tarefa".';
      if (id !== null && projects !== null && !projects.some((p) => p.id === id)) return 'o projeto da tarefa foi apagado. Escolha outro em "criar tarefa".';
    }
    if (x.kind === "followup" && NO_CLIENT.has(a.trigger.kind)) return "este gatilho não traz cliente nem oportunidade para o follow-up.";
    if (x.kind === "lead_to_crm" && a.trigger.kind !== "lead_icp") return '"mandar o lead para o funil" só vale com o gatilho de lead.';
  }
  return null;
}

// --- the list ---

export type LineTone = "error" | "waiting" | "muted";

/** The line under an automation's name, and its colour. */
export function list_line(a: Automation, now: Date = new Date()): { text: string; tone: LineTone } {
  const runs = a.runs ?? 0;
  const waiting = a.waiting ?? 0;
  let text = `${a.enabled ? "Ligada" : "Desligada"} · `;
  if (a.lastStatus === "error") text += "falhou ";
  else if (waiting > 0) text += `${waiting} esperando · `;
  if (runs === 0) text += "nunca rodou";
  else {
    text += times(runs);
    if (a.lastAt) text += ` · ${time_label(a.lastAt, now).toLowerCase()}`;
  }
  return { text, tone: a.lastStatus === "error" ? "error" : waiting > 0 ? "waiting" : "muted" };
}

// --- runs ---

export const STATUS: Record<string, { dot: string; label: string }> = {
  ok: { dot: "var(--t-ok)", label: "rodou" },
  error: { dot: "#B3261E", label: "não rodou" },
  waiting: { dot: "#D9A21B", label: "esperando você" },
  undone: { dot: "var(--t-faint)", label: "desfeita" },
  dismissed: { dot: "var(--t-faint)", label: "não mandada" },
  sent: { dot: "var(--t-ok)", label: "mandada" },
  skipped: { dot: "var(--t-faint)", label: "pulou" },
};

export const status_of = (status: string) => STATUS[status] ?? STATUS.ok;

const done_of = (r: AutomationRun): DoneEntry[] => (Array.isArray(r.detail?.done) ? r.detail.done : []);

/** What the undo takes back; it refuses the whole run at a lead that went to the CRM. */
const UNDOABLE = new Set(["project", "task", "followup"]);

function run_undoable(done: DoneEntry[]): boolean {
  return !done.some((d) => d.t === "lead") && done.some((d) => UNDOABLE.has(d.t));
}

/** The run row's text: the subject, then the summary (or the status label when there is none). */
export function run_text(r: AutomationRun): string {
  return (r.subject ? `${r.subject}: ` : "") + (r.summary || status_of(r.status).label);
}

export const run_struck = (r: AutomationRun) => r.status === "undone" || r.status === "dismissed";

/** The buttons of a run row; "Abrir" only in the list of every run. */
export function run_buttons(r: AutomationRun, all_runs: boolean): { open: "/projetos" | "/crm" | null; undo: boolean; rerun: boolean } {
  const done = done_of(r);
  const ok = r.status === "ok" || !(r.status in STATUS);
  let open: "/projetos" | "/crm" | null = null;
  if (all_runs && ok) {
    if (done.some((d) => d.t === "project" || d.t === "task")) open = "/projetos";
    else if (done.some((d) => d.t === "followup" || d.t === "lead")) open = "/crm";
  }
  return {
    open,
    undo: ok && run_undoable(done),
    rerun: r.status === "error" || r.status === "undone" || r.status === "dismissed",
  };
}

export const WEEK_MS = 604_800_000;

/** Runs whose time lies less than 7 days before now. */
export function week_count(runs: AutomationRun[], now: Date = new Date()): number {
  return runs.filter((r) => {
    const d = stamp_moment(r.at);
    return d !== null && now.getTime() - d.getTime() < WEEK_MS;
  }).length;
}

export function week_heading(runs: AutomationRun[], now: Date = new Date()): string {
  const waiting = runs.filter((r) => r.status === "waiting").length;
  return `Esta semana: ${times(week_count(runs, now))}${waiting > 0 ? `, ${waiting} esperando você` : ""}`;
}

export type RunFilter = "tudo" | "esperando" | "erro";

export function runs_filtered(runs: AutomationRun[], f: RunFilter): AutomationRun[] {
  if (f === "esperando") return runs.filter((r) => r.status === "waiting");
  if (f === "erro") return runs.filter((r) => r.status === "error");
  return runs;
}

/** The waiting box's line: "WhatsApp para <to>[ (sem telefone no cadastro)]: "<text>"". */
export function waiting_text(r: AutomationRun): { line: string; phone: string } {
  const p = r.detail?.pending ?? {};
  const phone = p.phone ?? "";
  const to = p.to || r.subject;
  return { line: `WhatsApp para ${to}${phone ? "" : " (sem telefone no cadastro)"}: "${p.text ?? ""}"`, phone };
}

// --- selection and actions ---

/** How a reload picks the selection: undefined keeps it, null clears it, a number picks that id. */
export type SelectionArg = undefined | null | number;

export function selection_after(selected: Automation | null, list: Automation[], arg: SelectionArg): Automation | null {
  if (arg === null) return null;
  if (typeof arg === "number") return list.find((a) => a.id === arg) ?? null;
  if (selected === null) return list[0] ?? null;
  if (selected.id === null) return selected;
  return list.find((a) => a.id === selected.id) ?? selected;
}

/** The editor is made afresh only when this changes. */
/** Whether the editor's copy differs from the automation in what the user edits (key order aside). */
export function automation_edited(working: Automation, automation: Automation): boolean {
  const canon = (v: unknown): unknown =>
    Array.isArray(v) ? v.map(canon) : v && typeof v === "object" ? Object.fromEntries(Object.entries(v).sort(([a], [b]) => (a < b ? -1 : 1)).map(([k, x]) => [k, canon(x)])) : v;
  const edited = (a: Automation) => JSON.stringify(canon([a.name, a.trigger, a.conditions, a.actions]));
  return edited(working) !== edited(automation);
}

export const editor_key = (a: Automation | null) => (a === null ? "" : `${a.id ?? "novo"}|${a.recipe}`);

export interface Message {
  tone: "ok" | "error";
  text: string;
}

export interface ActionHooks {
  busy: (on: boolean) => void;
  message: (m: Message | null) => void;
  reload: (selection: SelectionArg) => Promise<void>;
  failure: (e: unknown) => string;
}

/**
 * One action of the page: busy while it runs, the message line cleared, its text shown in the ok
 * tone, both lists reloaded; a failure shows its text in the error tone and reloads nothing.
 */
export async function page_action(run: () => Promise<string>, selection: SelectionArg, hooks: ActionHooks): Promise<boolean> {
  hooks.busy(true);
  hooks.message(null);
  try {
    const text = await run();
    if (text) hooks.message({ tone: "ok", text });
    await hooks.reload(selection);
    return true;
  } catch (e) {
    hooks.message({ tone: "error", text: hooks.failure(e) });
    return false;
  } finally {
    hooks.busy(false);
  }
}
