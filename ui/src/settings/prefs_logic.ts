// The rules of the preference and export cards, kept out of the components so tables can test them.
import { month_label } from "../kit/days";
import type { Prefs } from "../notices/notices";

/** What `extras_prefs` answers. */
export interface PrefsLoad {
  prefs: Prefs;
  aiMonth: string;
  aiUsed: number;
}

/** The project fields the capture select reads from `projects_list`. */
export interface ProjectRow {
  id: number;
  name: string;
  archived: boolean;
  methods?: string[];
}

/** What `extras_export_all` answers. */
export interface ExportResult {
  folder: string;
  rows: number;
  tables: number;
  projects: number;
}

export const LIMIT_ERROR = "O limite precisa ser um número inteiro (ou vazio para sem limite).";

/** The allowed-addresses field, one host per line. */
export function hosts_text(hosts: string[]): string {
  return hosts.join("\n");
}

/** The limit field of a stored limit: empty for none. */
export function limit_text(limit: number | null): string {
  return limit === null ? "" : String(limit);
}

/** The typed limit: null for an empty field, or the refusal when it is not a whole number from zero. */
export function limit_parse(text: string): { limit: number | null } | { error: string } {
  const t = text.trim();
  if (t === "") return { limit: null };
  const n = Number(t);
  if (!Number.isInteger(n) || n < 0) return { error: LIMIT_ERROR };
  return { limit: n };
}

/** The typed addresses, split at line breaks and commas, trimmed, empty parts dropped. */
export function hosts_split(text: string): string[] {
  return text
    .split(/[\n\r,]/)
    .map((h) => h.trim())
    .filter((h) => h !== "");
}

/** "Usadas em dezembro de 2026: N de L." as parts, the count to be shown in bold. */
export function usage_parts(load: PrefsLoad, limit: number | null): { before: string; used: string; after: string } {
  const month = /^\d{4}-\d{2}$/.test(load.aiMonth) ? month_label(`${load.aiMonth}-01`) : load.aiMonth;
  return { before: `Usadas em ${month}: `, used: String(load.aiUsed), after: `${limit === null ? "" : ` de ${limit}`}.` };
}

/** The project the capture files to when none is chosen: the first GTD one, else the first; none without projects. */
export function fallback_project(projects: ProjectRow[]): ProjectRow | null {
  const open = projects.filter((p) => !p.archived);
  return open.find((p) => (p.methods ?? []).includes("gtd")) ?? open[0] ?? null;
}

/** The capture select's options: "Automático" (with the fallback's name) first, then the open projects. */
export function capture_options(projects: ProjectRow[]): { value: string; label: string }[] {
  const fallback = fallback_project(projects);
  const first = { value: "", label: fallback ? `Automático (${fallback.name})` : "Automático" };
  return [first, ...projects.filter((p) => !p.archived).map((p) => ({ value: String(p.id), label: p.name }))];
}

/** The option the select shows: the stored project when it is still open, else the first option. */
export function capture_value(stored: number | null, projects: ProjectRow[]): string {
  if (stored === null) return "";
  return projects.some((p) => p.id === stored && !p.archived) ? String(stored) : "";
}

/** The stored value of a chosen option. */
export function capture_choice(value: string): number | null {
  return value === "" ? null : Number(value);
}

const count_format = new Intl.NumberFormat("pt-BR");

/** "nenhum projeto", "1 projeto", "1.234 projetos". */
function count_text(n: number, one: string, many: string): string {
  return n === 0 ? `nenhum ${one}` : `${count_format.format(n)} ${n === 1 ? one : many}`;
}

/** The export's result line, without the folder that follows it. */
export function export_text(r: ExportResult): string {
  return `Pronto: ${count_text(r.rows, "registro", "registros")} e ${count_text(r.projects, "projeto", "projetos")} exportados para `;
}
