// Reading a chat text as orders, by fixed rules: an expense or income, a task, a follow-up, an
// opportunity, hours, a task move or a sprint. Nothing is written here; boards and sprints are
// only read, into the context's cache.
import { type LineCompany, by_name_length, capture_line_read, company_in } from "../../capture/line_read";
import { day_add } from "../../kit/days";
import { fold_keep } from "../../kit/fold";
import type { Board, Project, Task } from "../../projetos/task";

export type Call = (name: string, args?: Record<string, unknown>) => Promise<unknown>;

export type ChatCompany = LineCompany;

/** What a text is read against; built once per text. */
export interface ChatContext {
  projects: Project[];
  companies: ChatCompany[];
  today: string;
  boards: Map<number, Board>;
  call: Call;
}

export interface TxRecord {
  id: null;
  scope: string;
  kind: "in" | "out";
  description: string;
  category: string;
  account: string;
  amount: number;
  due: string;
  paidAt: string | null;
  notes: string;
}

export interface SprintItem {
  id: number;
  title: string;
  checked: boolean;
}

export type ChatAction =
  | { kind: "tx"; tx: TxRecord }
  | { kind: "task"; projectId: number | null; title: string; date: string; time: string; tags: string[]; priority: number }
  | { kind: "followup"; companyId: number; title: string; date: string; time: string }
  | { kind: "opp"; scope: string; companyId: number | null; companyName: string; title: string; value: number }
  | { kind: "hours"; projectId: number; minutes: number; day: string; title: string }
  | { kind: "move"; projectId: number; taskId: number; taskTitle: string; columnId: number; columnName: string }
  | { kind: "sprint"; projectId: number; name: string; start: string; end: string; review: boolean; items: SprintItem[] };

export const KIND_LABELS: Record<ChatAction["kind"], string> = {
  tx: "Lançamento",
  task: "Tarefa",
  followup: "Follow-up",
  opp: "Oportunidade",
  hours: "Horas",
  move: "Mover tarefa",
  sprint: "Sprint",
};

const CATEGORIES: [string[], string][] = [
  [["software", "figma", "notion", "adobe", "canva", "assinatura", "app", "aplicativo", "google workspace", "chatgpt", "claude"], "Software"],
  [["aluguel", "condominio"], "Aluguel"],
  [["internet", "telefone", "celular", "energia", "luz", "agua"], "Contas"],
  [["uber", "gasolina", "combustivel", "onibus", "estacionamento", "transporte"], "Transporte"],
  [["almoco", "jantar", "lanche", "cafe", "mercado", "ifood", "restaurante"], "Alimentação"],
  [["imposto", "das", "mei", "inss", "iss"], "Impostos"],
  [["anuncio", "ads", "trafego", "meta ads", "google ads"], "Marketing"],
];

// --- text helpers ---

export const fold = fold_keep;

export function tidy(text: string): string {
  return text
    .replace(/\s+/g, " ")
    .replace(/\s+([,.;:!?])/g, "$1")
    .replace(/^[\s,;:-]+|[\s,;:-]+$/g, "");
}

export function capitalise(text: string): string {
  return text === "" ? text : text[0].toUpperCase() + text.slice(1);
}

const esc = (s: string) => s.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");

/** Whether the folded text has `word` as a whole word (words may hold spaces: "google ads"). */
export function has_word(folded: string, word: string): boolean {
  return new RegExp(`\\b${esc(word)}\\b`).test(folded);
}

/** Cuts the span [at, at + length) out of a text. */
const cut_span = (text: string, at: number, length: number) => text.slice(0, at) + text.slice(at + length);

interface AmountAt {
  cents: number;
  at: number;
  length: number;
}

const AMOUNT = /(r\$\s*)?(?<!\d)(\d{1,3}(?:\.\d{3})+|\d+)(?:,(\d{1,2}))?(?!\d|[.,]\d)(?!\s*(?:h|min|hora|horas|semana|semanas|dias)\b)/gi;

/**
 * The first amount of a text, with where it stands. Dates and times are blanked (same length) so
 * their digits are never read as money, and the place found is the place cut.
 */
export function amount_find(text: string): AmountAt | null {
  const blanked = text
    .replace(/\d{1,2}\/\d{1,2}(?:\/\d{2,4})?/g, (m) => " ".repeat(m.length))
    .replace(/\d{1,2}(?:h\d{0,2}|:\d{2})/gi, (m) => " ".repeat(m.length));
  AMOUNT.lastIndex = 0;
  let m: RegExpExecArray | null;
  while ((m = AMOUNT.exec(blanked)) !== null) {
    const whole = Number(m[2].replace(/\./g, ""));
    const dec = m[3] === undefined ? 0 : Number(m[3].padEnd(2, "0"));
    const cents = Math.round(whole * 100 + dec);
    return cents === 0 ? null : { cents, at: m.index, length: m[0].length };
  }
  return null;
}

export function amount_of(text: string): number | null {
  return amount_find(text)?.cents ?? null;
}

/** The text without its first amount, the "R$" before it and a "reais" after it. */
export function amount_remove(text: string): string {
  const a = amount_find(text);
  if (!a) return text;
  let length = a.length;
  const after = /^\s*reais\b/i.exec(text.slice(a.at + length));
  if (after) length += after[0].length;
  return cut_span(text, a.at, length);
}

const PHRASE = /\s*\b(?:no|do|para o|pra o|pro) projeto ([^,;.]*)/;

// Projects sorted and folded once per list, as each order tries the phrase more than once.
const projects_prepared = new WeakMap<readonly Project[], { p: Project; f: string; words: string[] }[]>();

function projects_ready(projects: readonly Project[]) {
  let ready = projects_prepared.get(projects);
  if (!ready) {
    ready = by_name_length(projects).map((p) => {
      const f = fold(p.name.trim());
      return { p, f, words: f.split(/[^a-z0-9_]+/).filter((w) => w.length > 3) };
    });
    projects_prepared.set(projects, ready);
  }
  return ready;
}

/** The project a text names, and the text without the naming phrase. */
export function project_phrase(text: string, projects: readonly Project[]): { project: Project | null; rest: string; named: boolean } {
  const folded = fold(text);
  const sorted = projects_ready(projects);
  const m = PHRASE.exec(folded);
  if (m && m[1].trim() !== "") {
    const name = m[1].trim();
    const rest = cut_span(text, m.index, m[0].length);
    let found = sorted.find(({ f }) => f !== "" && (f.includes(name) || name.includes(f)));
    if (!found) found = sorted.find(({ words }) => words.some((w) => name.includes(w)));
    return { project: found?.p ?? null, rest, named: true };
  }
  const found = sorted.find(({ f }) => f.length >= 4 && folded.includes(f));
  return { project: found?.p ?? null, rest: text, named: false };
}

/** The date a text gives: "ontem", "anteontem", else what the line reader finds, else null. */
export function date_of(text: string, today: string): string | null {
  const f = fold(text);
  if (has_word(f, "anteontem")) return day_add(today, -2);
  if (has_word(f, "ontem")) return day_add(today, -1);
  return capture_line_read(text, [], noon(today)).date;
}

export function noon(day: string): Date {
  const [y, m, d] = day.split("-").map(Number);
  return new Date(y, m - 1, d, 12);
}

export function category_of(folded: string): string | null {
  for (const [words, name] of CATEGORIES) if (words.some((w) => has_word(folded, w))) return name;
  return null;
}

async function board_of(ctx: ChatContext, projectId: number): Promise<Board> {
  const had = ctx.boards.get(projectId);
  if (had) return had;
  const b = (await ctx.call("board_get", { projectId })) as Board;
  const board = { columns: Array.isArray(b?.columns) ? b.columns : [], tasks: Array.isArray(b?.tasks) ? b.tasks : [] };
  ctx.boards.set(projectId, board);
  return board;
}

// --- the rules ---

const FOLLOW_OPEN = /^\s*(?:follow[- ]?up|retorno)\b[:\s]*(?:(?:com|para|pra|de|da|do)\b)?/;
const CALL_OPEN = /^\s*(?:ligar|liga|ligue|chamar|chame|mandar mensagem|falar)\s+(?:pra|para|com|a|o)\b/;

async function sprint_read(text: string, f: string, ctx: ChatContext): Promise<ChatAction | null> {
  const project = project_phrase(text, ctx.projects).project ?? ctx.projects.find((p) => p.methods.includes("scrum")) ?? null;
  if (!project) return null;
  const w = /(\d+)\s+semanas?\b/.exec(f);
  const weeks = w ? Number(w[1]) : 2;
  const wd = noon(ctx.today).getDay();
  const start = wd === 1 ? ctx.today : day_add(ctx.today, (8 - wd) % 7 || 7);
  const end = day_add(start, 7 * weeks - 3);
  const board = await board_of(ctx, project.id);
  const doneCols = new Set(board.columns.filter((c) => c.done).map((c) => c.id));
  const open = board.tasks.filter((t) => !t.doneAt && !(t.columnId !== null && doneCols.has(t.columnId)) && t.sprintId == null);
  const threshold = /\burgent/.test(f) ? 4 : 3;
  let selected = open.filter((t) => t.priority >= threshold);
  if (selected.length === 0 && threshold === 4) selected = open.filter((t) => t.priority >= 3);
  let count = 0;
  try {
    const list = await ctx.call("sprints_list", { projectId: project.id });
    count = Array.isArray(list) ? list.length : 0;
  } catch {
    count = 0;
  }
  const review = /\brevis/.test(f) || has_word(f, "reuniao");
  const item = (t: Task, checked: boolean): SprintItem => ({ id: t.id as number, title: t.title, checked });
  const items = selected.map((t) => item(t, true));
  if (threshold === 4) for (const t of open) if (t.priority === 3 && !selected.includes(t)) items.push(item(t, false));
  return { kind: "sprint", projectId: project.id, name: `Sprint ${count + 1}`, start, end, review, items };
}

function finance_read(text: string, ctx: ChatContext): ChatAction | null | undefined {
  const open = /^\s*(?:(?:registr|lanc|anot|coloc)[ae]r?\s+)?(?:(?:um|uma)\s+)?(despesa|gasto|paguei|pagamento|receita|recebi|entrada)\b/.exec(fold(text));
  if (!open) return undefined;
  const kind = /^(receita|recebi|entrada)/.test(open[1]) ? "in" : "out";
  let rest = " " + text.slice(open[0].length);
  const amount = amount_of(rest);
  if (amount === null) return null;
  rest = amount_remove(rest);

  let account = "";
  const acc = /(?:\b(?:no|na|pelo|pela|via)\s+)?\b(?:cartao|conta|pix)\s+(?:(?:do|da)\s+)?([a-z0-9]+)\b/.exec(fold(rest));
  if (acc) {
    const wordAt = acc.index + acc[0].length - acc[1].length;
    account = capitalise(rest.slice(wordAt, acc.index + acc[0].length));
    rest = cut_span(rest, acc.index, acc[0].length);
  }

  const found = date_of(rest, ctx.today);
  const due = found ?? ctx.today;
  // "ontem" and "anteontem" give a date the line reader does not see; they are no description either.
  if (found !== null || capture_line_read(rest, [], noon(ctx.today)).title !== rest.trim()) {
    const re = /\b(?:hoje|anteontem|ontem|amanha)\b|\bdia \d{1,2}\b|\b\d{1,2}\/\d{1,2}(?:\/\d{2,4})?\b/g;
    const f = fold(rest);
    let out = "";
    let last = 0;
    for (const m of f.matchAll(re)) {
      out += rest.slice(last, m.index);
      last = (m.index as number) + m[0].length;
    }
    rest = out + rest.slice(last);
  }

  const fr = fold(rest);
  const company = company_in(fr, ctx.companies);
  const category = category_of(fr) ?? (kind === "in" ? "Serviços" : null);

  let desc = rest.replace(/^\s*(?:de|com|em|no|na|pelo|pela)\b/i, "").replace(/\breais\b/gi, "");
  desc = tidy(desc);
  desc = desc.replace(/^(?:com|de)\b\s*/i, "");
  desc = tidy(desc.replace(/ (?:com|de) /i, ", "));
  if (category && desc.split(" ").length > 1 && fold(desc).startsWith(fold(category))) {
    const left = tidy(desc.slice(category.length));
    if (left !== "") desc = left;
  }
  const description = company?.name ?? (desc !== "" ? capitalise(desc) : (category ?? (kind === "in" ? "Receita" : "Despesa")));
  return {
    kind: "tx",
    tx: {
      id: null,
      scope: company?.scope ?? "personal",
      kind,
      description,
      category: category ?? "Outros",
      account,
      amount,
      due,
      paidAt: due <= ctx.today ? due : null,
      notes: "",
    },
  };
}

function hours_read(text: string, f: string, ctx: ChatContext): ChatAction | null | undefined {
  const open = /^\s*(?:(?:hoje|ontem|anteontem),?\s*)?(?:(?:registr|lanc|anot)[ae]r?\s+)?(\d+(?:[.,]\d+)?)\s*(h|hora|horas|min|minuto|minutos)\b/.exec(f);
  if (!open || !/\b(?:projeto|no|em|para)\b/.test(f)) return undefined;
  const n = Number(open[1].replace(",", "."));
  const minutes = Math.round(open[2].startsWith("min") ? n : n * 60);
  const { project, rest } = project_phrase(text.slice(open[0].length), ctx.projects);
  if (minutes === 0 || !project) return null;
  let title = rest.replace(/\b(?:anteontem|ontem|hoje)\b/gi, "");
  title = capitalise(tidy(tidy(title).replace(/^(?:de|em|no|com)\b/i, "")));
  if (title === "") title = project.name;
  return { kind: "hours", projectId: project.id, minutes, day: date_of(text, ctx.today) ?? ctx.today, title };
}

async function move_read(text: string, ctx: ChatContext): Promise<ChatAction | null | undefined> {
  const { project, rest, named } = project_phrase(text, ctx.projects);
  const m = /^\s*mov[ea]r?\s+(?:a tarefa\s+)?["“”]?(.+?)["“”]?\s+(?:para|pra|pro)\s+(?:a coluna\s+)?["“”]?(.+?)["“”]?\s*$/.exec(fold(rest));
  if (!m) return undefined;
  const taskText = m[1].trim();
  const colText = m[2].trim();
  const search = named ? (project ? [project] : []) : ctx.projects;
  for (const p of search) {
    const board = await board_of(ctx, p.id);
    const tasks = board.tasks.filter((t) => t.id !== null);
    const task = tasks.find((t) => fold(t.title) === taskText) ?? tasks.find((t) => fold(t.title).includes(taskText));
    const cols = board.columns.filter((c) => c.id !== null);
    const col = cols.find((c) => fold(c.name) === colText) ?? cols.find((c) => fold(c.name).includes(colText));
    if (task && col)
      return { kind: "move", projectId: p.id, taskId: task.id as number, taskTitle: task.title, columnId: col.id as number, columnName: col.name };
  }
  return null;
}

function opp_read(text: string, ctx: ChatContext): ChatAction | null | undefined {
  const open = /^\s*(?:cri[ae]r?\s+(?:uma\s+)?|nova\s+)?(?:oportunidade|negocio)\b[:\s]*(?:(?:com|para|pra|de|da|do)\b)?/.exec(fold(text));
  if (!open) return undefined;
  const value = amount_of(text) ?? 0;
  const rest = " " + text.slice(open[0].length);
  const without = amount_remove(rest);
  const company = company_in(fold(without), ctx.companies);
  const at = amount_find(rest);
  let client = company?.name ?? "";
  if (!company) {
    const before = at ? rest.slice(0, at.at) : without;
    const cutAt = /[,;]| (?:de|para|pra|no valor) /i.exec(before);
    client = tidy(cutAt ? before.slice(0, cutAt.index) : before);
    if (client === "") return null;
  }
  let title: string;
  if (company) {
    const i = without.toLowerCase().indexOf(company.name.toLowerCase());
    title = i < 0 ? without : cut_span(without, i, company.name.length);
  } else {
    title = at ? rest.slice(at.at + at.length) : "";
  }
  title = tidy(title).replace(/^(?:no valor de|de|para|pra|com)\b/i, "");
  title = capitalise(tidy(title)) || "Novo negócio";
  return {
    kind: "opp",
    scope: company?.scope ?? "personal",
    companyId: company?.id ?? null,
    companyName: capitalise(client),
    title,
    value,
  };
}

function followup_read(text: string, f: string, ctx: ChatContext): ChatAction | null | undefined {
  const company = company_in(f, ctx.companies);
  const fo = FOLLOW_OPEN.exec(f);
  const calling = !fo && CALL_OPEN.test(f) && company !== null;
  if (!fo && !calling) return undefined;
  if (!company) return null;
  const line = fo ? text.slice(fo[0].length) : text;
  const read = capture_line_read(line, ctx.companies, noon(ctx.today));
  let title = read.title;
  if (fo) {
    const i = title.toLowerCase().indexOf(company.name.trim().toLowerCase());
    title = tidy(i < 0 ? title : cut_span(title, i, company.name.trim().length));
    if (title === "") title = `Falar com ${company.name}`;
  }
  return { kind: "followup", companyId: company.id, title: capitalise(title), date: read.date ?? ctx.today, time: read.time ?? "" };
}

function task_read(text: string, f: string, ctx: ChatContext): ChatAction | null | undefined {
  const open = /^\s*(?:(?:cri[ae]r?\s+(?:uma\s+)?|nova\s+|adicion[ae]r?\s+(?:uma\s+)?)?tarefa\b|lembrar de\b)/.exec(f);
  if (!open && !CALL_OPEN.test(f)) return undefined;
  const bare = open ? text.slice(open[0].length) : text;
  const { project: named, rest } = project_phrase(bare, ctx.projects);
  const project = named ?? ctx.projects.find((p) => p.methods.includes("gtd")) ?? ctx.projects[0] ?? null;
  const read = capture_line_read(rest, [], noon(ctx.today));
  const fr = fold(rest);
  const priority = has_word(fr, "urgente") ? 4 : has_word(fr, "prioridade alta") || has_word(fr, "importante") ? 3 : 0;
  const title = capitalise(tidy(read.title.replace(/\b(?:urgente|prioridade alta|importante)\b/gi, "")));
  if (title === "") return null;
  return { kind: "task", projectId: project?.id ?? null, title, date: read.date ?? "", time: read.time ?? "", tags: read.tags, priority };
}

/** A follow-up order whose client the CRM does not know: the name as typed and the clients close to it. */
export interface ClientMissing {
  typed: string;
  close: ChatCompany[];
  date: string;
  time: string;
}

const NAME_GLUE = new Set(["com", "para", "pra", "pro", "de", "da", "do", "das", "dos", "e"]);
const CLOSE_SHOWN = 3;

const name_words = (text: string) =>
  fold(text)
    .split(/[^a-z0-9]+/)
    .filter((w) => w.length >= 3 && !NAME_GLUE.has(w));

/** Whether two words differ by at most one letter changed, added or left out. */
function one_edit(a: string, b: string): boolean {
  if (Math.abs(a.length - b.length) > 1) return false;
  let i = 0;
  while (i < a.length && i < b.length && a[i] === b[i]) i++;
  const ra = a.slice(i);
  const rb = b.slice(i);
  return ra.slice(1) === rb.slice(1) || ra.slice(1) === rb || ra === rb.slice(1);
}

/** Whether a typed word stands for a word of a name: the same, its start, or one letter off. */
function word_near(typed: string, word: string): boolean {
  if (typed === word || word.startsWith(typed) || typed.startsWith(word)) return true;
  return typed.length >= 4 && word.length >= 4 && one_edit(typed, word);
}

/** The clients whose names share most words with the typed name; ties keep the CRM's order. */
export function companies_close(typed: string, companies: readonly ChatCompany[]): ChatCompany[] {
  const words = name_words(typed);
  return companies
    .map((c, i) => {
      const own = name_words(c.name);
      return { c, i, score: words.filter((w) => own.some((o) => word_near(w, o))).length };
    })
    .filter((x) => x.score > 0)
    .sort((a, b) => b.score - a.score || a.i - b.i)
    .slice(0, CLOSE_SHOWN)
    .map((x) => x.c);
}

/**
 * A text that opens as a follow-up but names no client of the CRM: what it names instead, the
 * clients close to that, and the day and time it asks for. Null for any other text, so such an
 * order is answered as such rather than sent to the notes as a question.
 */
export function client_missing(text: string, ctx: ChatContext): ClientMissing | null {
  const f = fold(text);
  const fo = FOLLOW_OPEN.exec(f);
  if (!fo || company_in(f, ctx.companies)) return null;
  const line = text.slice(fo[0].length);
  const read = capture_line_read(line, [], noon(ctx.today));
  // The reader gives the whole line back when a day or time was all it held.
  const typed = read.date !== null && read.title === line.trim() ? "" : tidy(read.title);
  if (typed === "") return null;
  return { typed, close: companies_close(typed, ctx.companies), date: read.date ?? ctx.today, time: read.time ?? "" };
}

/** The follow-up once the user picked the client: the typed words of its name left out of the title. */
export function followup_for(missing: ClientMissing, company: ChatCompany): ChatAction {
  const own = name_words(company.name);
  const left = missing.typed
    .split(/\s+/)
    .filter((w) => {
      const [folded] = name_words(w);
      return folded === undefined ? !NAME_GLUE.has(fold(w)) : !own.some((o) => word_near(folded, o));
    })
    .join(" ");
  const title = capitalise(tidy(left)) || `Falar com ${company.name}`;
  return { kind: "followup", companyId: company.id, title, date: missing.date, time: missing.time };
}

/** One order read out of a whole text, or null. */
export async function order_read(text: string, ctx: ChatContext): Promise<ChatAction | null> {
  const f = fold(text);
  if (/\bsprint\b/.test(f) && /\b(?:(?:cri|mont|abr)[ae]r?|nova)\b/.test(f)) return sprint_read(text, f, ctx);
  const steps: (() => ChatAction | null | undefined | Promise<ChatAction | null | undefined>)[] = [
    () => finance_read(text, ctx),
    () => hours_read(text, f, ctx),
    () => move_read(text, ctx),
    () => opp_read(text, ctx),
    () => followup_read(text, f, ctx),
    () => task_read(text, f, ctx),
  ];
  for (const step of steps) {
    const got = await step();
    if (got !== undefined) return got;
  }
  return null;
}

/** The parts of a text joined by ";", line feeds, "e depois" or "e também". */
export function order_parts(text: string): string[] {
  return text
    .split(/\s*;\s*|\s*\n\s*|\s+e depois\s+|\s+e tamb[eé]m\s+/i)
    .map((p) => p.trim())
    .filter((p) => p !== "");
}

/** The orders of a text: one per part when every part is one, else the whole text as one, else none. */
export async function chat_actions_parse(text: string, ctx: ChatContext): Promise<ChatAction[]> {
  const parts = order_parts(text);
  if (parts.length >= 2) {
    const got: ChatAction[] = [];
    for (const p of parts) {
      const a = await order_read(p, ctx);
      if (!a) break;
      got.push(a);
    }
    if (got.length === parts.length) return got;
  }
  const one = await order_read(text, ctx);
  return one ? [one] : [];
}

async function list_or_empty(call: Call, name: string, args?: Record<string, unknown>): Promise<unknown[]> {
  try {
    const v = await call(name, args);
    return Array.isArray(v) ? v : [];
  } catch {
    return [];
  }
}

/** The context of one text: open projects, the companies of the given scopes, today, an empty board cache. */
export async function chat_context_load(call: Call, scopes: readonly string[], today: string): Promise<ChatContext> {
  const [projects, ...lists] = await Promise.all([
    list_or_empty(call, "projects_list"),
    ...scopes.map((scope) => list_or_empty(call, "crm_companies", { scope })),
  ]);
  return {
    projects: (projects as Project[]).filter((p) => !p.archived),
    companies: (lists.flat() as ChatCompany[]).filter((c) => typeof c?.name === "string" && typeof c?.id === "number"),
    today,
    boards: new Map(),
    call,
  };
}

/** The scopes whose companies the chat knows: personal and every organization not archived. */
export async function chat_scopes(call: Call): Promise<string[]> {
  const orgs = (await list_or_empty(call, "orgs_list")) as { id: number; archived?: boolean }[];
  return ["personal", ...orgs.filter((o) => !o.archived).map((o) => `org:${o.id}`)];
}

/** What the chat makes of a text: its orders, or a follow-up whose client is unknown, or neither. */
export interface OrdersRead {
  actions: ChatAction[];
  ctx: ChatContext;
  missing?: ClientMissing | null;
}

/** The chat's reader of orders: a fresh context for each text, then the rules. */
export function chat_orders(call: Call, today: () => string): (text: string) => Promise<OrdersRead> {
  return async (text) => {
    const ctx = await chat_context_load(call, await chat_scopes(call), today());
    const actions = await chat_actions_parse(text, ctx);
    return { actions, ctx, missing: actions.length === 0 ? client_missing(text, ctx) : null };
  };
}
