// The texts and counts of the Importar dados screen, as plain functions over the read, the plan
// and the back end's answers.
import type { CompanyIn, Decision, Plan } from "./plan";
import { tasksFromTable, transactionsFromTable } from "./plan";
import type { ImportRead, ImportTable, SourceId } from "./sources";

export interface ImportSource {
  id: SourceId;
  name: string;
  label: string;
  accept: string[];
}

/** The sources in display order, with the extensions each picker accepts. */
export const importSources: ImportSource[] = [
  { id: "notion", name: "Notion", label: ".ZIP", accept: [".zip"] },
  { id: "trello", name: "Trello", label: ".JSON", accept: [".json"] },
  { id: "keep", name: "Google Keep", label: ".ZIP", accept: [".zip", ".json"] },
  { id: "financas", name: "Planilha de finanças", label: ".CSV · .XLSX", accept: [".csv", ".xlsx", ".txt"] },
  { id: "contatos", name: "Planilha de contatos", label: ".CSV · .XLSX · .VCF", accept: [".csv", ".xlsx", ".vcf", ".txt"] },
];

/** What the drop area's picker accepts. */
export const DROP_ACCEPT = [".zip", ".json", ".csv", ".xlsx", ".txt", ".vcf"];

export function sourceName(id: string): string {
  return importSources.find((s) => s.id === id)?.name ?? id;
}

/** The source a read came from. */
export function readSource(read: ImportRead): SourceId {
  return read.kind === "tables" ? read.source : read.kind;
}

/** The number, a space and the singular word for exactly 1, else the plural. */
export function countWord(n: number, one: string, many: string): string {
  return `${n} ${n === 1 ? one : many}`;
}

/** The answer of `import_matches` for one company. */
export interface Match {
  id: number;
  name: string;
  reason: string;
  suggest: Decision;
}

/** A company of the screen: what the plan sends, plus the match it shows. */
export interface ScreenCompany extends CompanyIn {
  match: Match | null;
}

/** The read's companies with their matches; each decision starts at the suggestion. */
export function companiesWithMatches(companies: CompanyIn[], matches: (Match | null)[]): ScreenCompany[] {
  return companies.map((c, i) => {
    const match = matches[i] ?? null;
    return { ...c, match, decision: match ? match.suggest : "new", mergeId: match ? match.id : null };
  });
}

/** The companies as the plan takes them: without the match details. */
export function companiesForPlan(companies: ScreenCompany[]): CompanyIn[] {
  return companies.map(({ match: _match, ...c }) => c);
}

export interface PlanCounts {
  newProjects: number;
  tasks: number;
  newCompanies: number;
  joined: number;
  skipped: number;
  people: number;
  entries: number;
  notes: number;
}

export function planCounts(plan: Plan): PlanCounts {
  const by = (d: Decision) => plan.companies.filter((c) => c.decision === d).length;
  return {
    newProjects: plan.projects.filter((p) => p.existingId === null && p.tasks.length > 0).length,
    tasks: plan.projects.reduce((n, p) => n + p.tasks.length, 0),
    newCompanies: plan.companies.filter((c) => c.decision !== "merge" && c.decision !== "skip").length,
    joined: by("merge"),
    skipped: by("skip"),
    people: plan.companies.filter((c) => c.decision !== "skip").reduce((n, c) => n + c.contacts.length, 0),
    entries: plan.transactions.length,
    notes: plan.notes.length,
  };
}

/** Whether the plan brings anything in. */
export function canImport(c: PlanCounts): boolean {
  return c.tasks + c.newCompanies + c.joined + c.entries + c.notes > 0;
}

/** The summary bar's sentence: the parts shown in bold, or null for "nothing to import". */
export function summaryParts(c: PlanCounts): { parts: string[]; tail: string } | null {
  const parts: string[] = [];
  if (c.tasks > 0) {
    const tasks = countWord(c.tasks, "tarefa", "tarefas");
    parts.push(c.newProjects > 0 ? `${countWord(c.newProjects, "projeto novo", "projetos novos")} com ${tasks}` : tasks);
  }
  if (c.newCompanies > 0) parts.push(countWord(c.newCompanies, "empresa nova", "empresas novas"));
  if (c.joined > 0) parts.push(countWord(c.joined, "juntada", "juntadas"));
  if (c.people > 0) parts.push(countWord(c.people, "pessoa", "pessoas"));
  if (c.entries > 0) parts.push(`até ${countWord(c.entries, "lançamento", "lançamentos")}`);
  if (c.notes > 0) parts.push(`${countWord(c.notes, "nota", "notas")} no Conhecimento`);
  if (parts.length === 0) return null;
  return { parts, tail: `${c.skipped > 0 ? `; ${countWord(c.skipped, "pulada", "puladas")}` : ""}. Dá para desfazer tudo depois.` };
}

export const NOTHING_TO_IMPORT = "Nada para importar com estas escolhas.";

/** The summary sentence as plain text. */
export function summarySentence(c: PlanCounts): string {
  const s = summaryParts(c);
  return s ? `Vão entrar ${s.parts.join(", ")}${s.tail}` : NOTHING_TO_IMPORT;
}

/** The hint beside a table's destination, and whether it shows in the warning colour. */
export function destHint(table: ImportTable, companies: ScreenCompany[], chosenProject: number | null): { text: string; warn: boolean } {
  switch (table.dest) {
    case "tarefas": {
      if (chosenProject !== null) return { text: "no projeto escolhido abaixo", warn: false };
      const projects = countWord(tasksFromTable(table).length, "projeto", "projetos");
      const field = table.head.some((h) => /projeto|project/i.test(h)) ? ", pelo campo Projeto" : "";
      return { text: `${projects}${field}; status vira A fazer, Fazendo e Feito`, warn: false };
    }
    case "crm": {
      const matched = companies.filter((c) => c.match !== null).length;
      if (matched > 0) return { text: `${countWord(matched, "parecida", "parecidas")}: conferir abaixo`, warn: true };
      return { text: "nenhuma parecida com o CRM", warn: false };
    }
    case "financas": {
      const { rows, errors } = transactionsFromTable(table);
      const bad = errors > 0 ? `; ${countWord(errors, "linha sem data ou valor", "linhas sem data ou valor")}` : "";
      return { text: `${countWord(rows.length, "lançamento", "lançamentos")}${bad}; os que já existem ficam de fora`, warn: false };
    }
    default:
      return { text: "não entra", warn: false };
  }
}

/** The read with every table of `name` sent to `dest`. */
export function readWithDest(read: ImportRead, name: string, dest: ImportTable["dest"]): ImportRead {
  if (read.kind !== "tables") return read;
  return { ...read, tables: read.tables.map((t) => (t.name === name ? { ...t, dest } : t)) };
}


/** The first option of the project choice: new projects, named after the board or table. */
export function newProjectOption(read: ImportRead, name: string): string {
  return read.kind === "tables" && read.source === "notion" ? `Novos projetos (banco “${name}”)` : `Novo projeto: ${name}`;
}

export interface ProjectRef {
  id: number;
  name: string;
  scope: string;
  archived?: boolean;
}

/** The warning shown while new projects would repeat the name of one the scope already has. */
export function sameNameWarning(name: string, projects: ProjectRef[], chosen: number | null): string | null {
  if (chosen !== null) return null;
  const key = name.trim().toLowerCase();
  if (!projects.some((p) => p.name.trim().toLowerCase() === key)) return null;
  return `Já existe um projeto “${name}”. Se for o mesmo quadro, importar de novo repete as tarefas.`;
}

/** What identifies a company of the file beside its name: e-mail, site or a phone. */
export function companyContactLine(c: CompanyIn): string {
  return c.contacts[0]?.email || c.site || c.phone || c.contacts[0]?.phone || "";
}

// --- history ---

export interface Batch {
  id: number;
  scope: string;
  source: string;
  file: string;
  summary: string;
  skipped: string;
  at: string;
  undoneAt: string | null;
  edited: number;
}

function same_day(a: Date, b: Date): boolean {
  return a.getFullYear() === b.getFullYear() && a.getMonth() === b.getMonth() && a.getDate() === b.getDate();
}

const two = (n: number) => String(n).padStart(2, "0");

/** A batch's time in local time: "hoje 14h05", "ontem 18h02" or "05/03 09h30". */
export function whenText(at: string, now: Date = new Date()): string {
  const t = new Date(at);
  if (Number.isNaN(t.getTime())) return at;
  const clock = `${two(t.getHours())}h${two(t.getMinutes())}`;
  if (same_day(t, now)) return `hoje ${clock}`;
  if (same_day(t, new Date(now.getFullYear(), now.getMonth(), now.getDate() - 1))) return `ontem ${clock}`;
  return `${two(t.getDate())}/${two(t.getMonth() + 1)} ${clock}`;
}

/** The line under a batch: when, and whether it was undone or changed since. */
export function batchLine(b: Batch, now: Date = new Date()): string {
  if (b.undoneAt !== null) return `${whenText(b.at, now)} · desfeita`;
  if (b.edited > 0) return `${whenText(b.at, now)} · ${countWord(b.edited, "item mexido", "itens mexidos")} depois`;
  return whenText(b.at, now);
}

/** The question asked in place before a batch is undone. */
export function undoQuestion(b: Batch): string {
  const edited = b.edited > 0 ? ` ${countWord(b.edited, "item foi mexido", "itens foram mexidos")} depois da importação e sai junto.` : "";
  const after = b.source === "keep" ? "Nota que você mexeu depois fica no Conhecimento." : "Empresas que já existiam voltam como eram.";
  return `Tirar ${b.summary}?${edited} ${after}`;
}

export interface UndoAnswer {
  removed: number;
  restored: number;
  kept: number;
}

export function undoMessage(u: UndoAnswer): string {
  const restored = u.restored > 0 ? `, ${countWord(u.restored, "empresa voltou", "empresas voltaram")} como era` : "";
  const kept = u.kept > 0 ? ` ${countWord(u.kept, "nota mexida depois ficou", "notas mexidas depois ficaram")} no Conhecimento.` : "";
  return `Desfeito: ${countWord(u.removed, "item tirado", "itens tirados")}${restored}.${kept}`;
}

export interface RunAnswer {
  batchId: number;
  projects: number;
  tasks: number;
  companies: number;
  merged: number;
  contacts: number;
  transactions: number;
  notes: number;
  skipped: number;
  summary: string;
}

export function resultText(r: RunAnswer): string {
  const skipped =
    r.skipped > 0 ? ` ${countWord(r.skipped, "linha já existia ou estava sem dados", "linhas já existiam ou estavam sem dados")}.` : "";
  return `Importado: ${r.summary}.${skipped}`;
}

/** The buttons of the result box: the pages that received something. */
export function resultLinks(r: RunAnswer): { label: string; route: string }[] {
  const links: { label: string; route: string }[] = [];
  if (r.tasks > 0) links.push({ label: "Abrir Projetos", route: "/projetos" });
  if (r.companies + r.merged > 0) links.push({ label: "Abrir o CRM", route: "/crm" });
  if (r.transactions > 0) links.push({ label: "Abrir Finanças", route: "/financas" });
  if (r.notes > 0) links.push({ label: "Abrir o Conhecimento", route: "/cerebro" });
  return links;
}

// --- the Keep and Trello sections ---

export const TAKEOUT_ADDRESS = "takeout.google.com";

/** The line that says what the Keep notes become, split around its bold folder name. */
export function keepLine(read: Extract<ImportRead, { kind: "keep" }>): string {
  const lists = read.notes.filter((n) => n.checklist > 0).length;
  return `${countWord(read.notes.length, "nota", "notas")}${lists > 0 ? `, ${countWord(lists, "com lista", "com listas")}` : ""}`;
}

/** What stays out of a Keep import, after the fixed sentence. */
export function keepLeftOut(read: Extract<ImportRead, { kind: "keep" }>): string {
  let out = "";
  if (read.trashed > 0) out += ` ${countWord(read.trashed, "nota na lixeira fica", "notas na lixeira ficam")} de fora.`;
  if (read.attachments > 0) out += ` ${countWord(read.attachments, "anexo (imagem ou áudio) fica", "anexos (imagens ou áudios) ficam")} de fora: a nota avisa onde estava.`;
  return out;
}

export function keepArchivedLabel(archived: number): string {
  return `Trazer também as ${countWord(archived, "nota arquivada", "notas arquivadas")} (entram marcadas como arquivadas)`;
}

export function trelloCardsLine(archived: number): string {
  const base = "Cartão vira tarefa: nome, descrição, data de entrega, checklist e etiquetas. Etiqueta “urgente” ou vermelha vira prioridade alta.";
  return archived > 0 ? `${base} ${countWord(archived, "cartão arquivado fica", "cartões arquivados ficam")} de fora.` : base;
}
