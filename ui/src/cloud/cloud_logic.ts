// What the cloud backup screens show, decided without a DOM: the badge, the version list by period
// and its change lines, the password meter, the recovery-key check and the browsing panel's choices.
import { ago_text, backup_overdue, stamp_parse, when_text } from "../kit/format";

/** What `cloud_status` answers. */
export interface CloudStatus {
  configured: boolean;
  keyHere: boolean;
  enabled: boolean;
  folder: string;
  folderOk: boolean;
  everyHours: number;
  onClose: boolean;
  passwordAt: string;
  lastAt: string;
  lastFile: string;
  lastError: string;
  device: string;
  peekAt: string;
}

/** One folder that `cloud_detect` found. */
export interface CloudFolder {
  name: string;
  path: string;
}

/** The sealed description of a version; missing counts read as 0. */
export interface Meta {
  at: string;
  device: string;
  bytes?: number;
  projects?: number;
  openTasks?: number;
  doneTasks?: number;
  companies?: number;
  documents?: number;
  transactions?: number;
  hoursMin?: number;
  /** The two-computer id of the computer that wrote it, when it had one. */
  deviceId?: string;
}

/** One file of `cloud_versions`. */
export interface BackupVersion {
  file: string;
  bytes: number;
  ownSet: boolean;
  meta: Meta | null;
}

export const cloudFrequencies = [
  { hours: 1, label: "A cada hora" },
  { hours: 4, label: "A cada 4 horas" },
  { hours: 24, label: "Uma vez por dia" },
] as const;

export type PeriodKey = "h48" | "d30" | "m6" | "y2";

export const cloudPeriods: ReadonlyArray<{ key: PeriodKey; label: string; limit: number }> = [
  { key: "h48", label: "48 h", limit: 48 },
  { key: "d30", label: "30 dias", limit: 720 },
  { key: "m6", label: "6 meses", limit: 4392 },
  { key: "y2", label: "2 anos", limit: 17544 },
];

/** Backups are on and the last failed, none was made, or the last is over two intervals old. */
export function cloudLate(s: CloudStatus, now: Date = new Date()): boolean {
  return backup_overdue({ enabled: s.enabled, everyHours: s.everyHours, lastAt: s.lastAt, lastError: s.lastError }, now);
}

export type BadgeState = { text: string; tone: "muted" | "error" | "ok" };

/** The badge at the card's top right. */
export function cloud_badge(s: CloudStatus, now: Date = new Date()): BadgeState {
  if (!s.configured) return { text: "Desligado", tone: "muted" };
  if (!s.enabled) return { text: "Configurado · desligado", tone: "muted" };
  if (cloudLate(s, now)) {
    if (s.lastError) return { text: "Com erro", tone: "error" };
    return { text: `Atrasado · último ${ago_text(s.lastAt, now)}`, tone: "error" };
  }
  return { text: `Ligado · último ${ago_text(s.lastAt, now)}`, tone: "ok" };
}

/** The arguments of `cloud_set` that change one value and keep the status's others. */
export function cloud_set_args(
  s: CloudStatus,
  change: { enabled?: boolean; everyHours?: number; onClose?: boolean; folder?: string },
): { enabled: boolean; everyHours: number; onClose: boolean; folder: string | null } {
  return {
    enabled: change.enabled ?? s.enabled,
    everyHours: change.everyHours ?? s.everyHours,
    onClose: change.onClose ?? s.onClose,
    folder: change.folder ?? null,
  };
}

const n = (v: number | undefined) => (typeof v === "number" ? v : 0);

function signed(delta: number, one: string, many: string): string {
  return `${delta > 0 ? "+" : ""}${delta} ${Math.abs(delta) === 1 ? one : many}`;
}

/** What changed from the previous (older) version: "+1 projeto, 2 tarefas concluídas, 1h30 em Horas". */
export function cloudChanges(meta: Meta, prev: Meta | null): string {
  if (!prev) return "primeira versão";
  const parts: string[] = [];
  const counted: Array<[keyof Meta, string, string]> = [
    ["projects", "projeto", "projetos"],
    ["companies", "cliente no CRM", "clientes no CRM"],
    ["documents", "documento", "documentos"],
    ["transactions", "lançamento", "lançamentos"],
  ];
  for (const [key, one, many] of counted) {
    const d = n(meta[key] as number | undefined) - n(prev[key] as number | undefined);
    if (d !== 0) parts.push(signed(d, one, many));
  }
  const done = n(meta.doneTasks) - n(prev.doneTasks);
  if (done > 0) parts.push(`${done} ${done === 1 ? "tarefa concluída" : "tarefas concluídas"}`);
  const tasks = n(meta.openTasks) - n(prev.openTasks) + done;
  if (tasks > 0) parts.push(`+${tasks} ${tasks === 1 ? "tarefa" : "tarefas"}`);
  const minutes = n(meta.hoursMin) - n(prev.hoursMin);
  if (minutes > 0) parts.push(`${Math.floor(minutes / 60)}h${String(minutes % 60).padStart(2, "0")} em Horas`);
  return parts.length === 0 ? "sem mudanças grandes" : parts.join(", ");
}

export interface VersionRow {
  version: BackupVersion & { meta: Meta };
  previous: Meta | null;
}

/** The versions of this set that carry a description, newest first as received. */
export function own_versions(list: readonly BackupVersion[]): Array<BackupVersion & { meta: Meta }> {
  return list.filter((v): v is BackupVersion & { meta: Meta } => v.ownSet === true && v.meta !== null && typeof v.meta === "object");
}

/**
 * The rows of one period: own versions whose age in hours is at most the period's limit and above
 * the limit of the period before it. Each row's previous version is the next own one, in any period.
 */
export function period_rows(list: readonly BackupVersion[], period: PeriodKey, now: Date = new Date()): VersionRow[] {
  const own = own_versions(list);
  const i = cloudPeriods.findIndex((p) => p.key === period);
  const upper = cloudPeriods[i].limit;
  const lower = i === 0 ? -1 : cloudPeriods[i - 1].limit;
  const rows: VersionRow[] = [];
  own.forEach((v, k) => {
    const age = (now.getTime() - stamp_parse(v.meta.at).getTime()) / 3_600_000;
    if (age <= upper && age > lower) rows.push({ version: v, previous: own[k + 1]?.meta ?? null });
  });
  return rows;
}

/** The "Senha" tile's line: "Definida em 05/03 · chave de recuperação salva". */
export function password_line(passwordAt: string): string {
  const at = passwordAt ? ` em ${passwordAt.slice(8, 10)}/${passwordAt.slice(5, 7)}` : "";
  return `Definida${at} · chave de recuperação salva`;
}

/**
 * The computers of the two-computer set as its card names them (`sync_status`): this one's id and
 * every listed computer's name by id.
 */
export interface Writers {
  me: string;
  names: Readonly<Record<string, string>>;
}

export const NO_WRITERS: Writers = { me: "", names: {} };

/** The computers of a `sync_status` answer, read defensively. */
export function writers_read(v: unknown): Writers {
  if (!v || typeof v !== "object") return NO_WRITERS;
  const o = v as { me?: unknown; devices?: unknown };
  const names: Record<string, string> = {};
  if (Array.isArray(o.devices))
    for (const d of o.devices as Array<{ id?: unknown; name?: unknown }>)
      if (typeof d?.id === "string" && d.id !== "" && typeof d.name === "string" && d.name !== "") names[d.id] = d.name;
  return { me: typeof o.me === "string" ? o.me : "", names };
}

/**
 * Who wrote a version: "este computador" for this one, a computer of the set by the name its card
 * shows (a version keeps the system name its computer had when it wrote), else that system name.
 */
export function version_writer(meta: Meta, device: string, writers: Writers = NO_WRITERS): string {
  const id = meta.deviceId ?? "";
  if (id !== "" && id === writers.me) return "este computador";
  if (id !== "" && Object.hasOwn(writers.names, id)) return writers.names[id];
  return meta.device === device ? "este computador" : meta.device;
}

/** The line of a version: its date and who wrote it. */
export function version_title(meta: Meta, device: string, now: Date = new Date(), writers: Writers = NO_WRITERS): string {
  return `${when_text(meta.at, now)} · ${version_writer(meta, device, writers)}`;
}

/** The message after a verification, with the version's date in lower case. */
export function verified_text(at: string, now: Date = new Date()): string {
  return `Conferido: a versão de ${when_text(at, now).toLowerCase()} abre com a sua chave, o banco está íntegro e as contagens batem.`;
}

/**
 * The message after a restore from a file on this computer: the notes folder and the app lock are
 * this computer's own and never inside a backup, so it says where each stands here now.
 */
export function restored_from_text(safety: string, here: { notesFolder: boolean; lockOn: boolean }): string {
  const notes = here.notesFolder
    ? "A pasta das notas não vem no backup: Conhecimento segue com a pasta deste computador."
    : "A pasta das notas não vem no backup: em Conhecimento, escolha onde as notas estão antes de abri-las.";
  const lock = here.lockOn ? "" : " O bloqueio do app fica desligado neste computador até você ligá-lo em Segurança.";
  return `Dados restaurados e backup na nuvem ligado nesta pasta. O estado anterior foi guardado como backup local (${safety}). ${notes}${lock}`;
}

export interface Strength {
  level: 0 | 1 | 2 | 3;
  text: string;
}

/** The wizard's meter; it advises only, the back end keeps its own rule. */
export function passwordStrength(text: string): Strength {
  const kinds = [/[a-z]/, /[A-Z]/, /[0-9]/, /[^a-zA-Z0-9]/].filter((r) => r.test(text)).length;
  if (text.length < 10) return { level: 0, text: "pelo menos 10 caracteres" };
  if (text.length >= 16 || (text.length >= 12 && kinds >= 3)) return { level: 3, text: "forte" };
  if (kinds >= 2) return { level: 2, text: "boa; uma frase longa é ainda melhor" };
  return { level: 1, text: "fraca: misture letras, números ou use uma frase" };
}

/** The recovery key's groups, split at "-". */
export function key_groups(key: string): string[] {
  return key.split("-");
}

/** The 2nd and 7th groups typed back (blanks and case do not count) and the box ticked. */
export function key_confirmed(key: string, second: string, seventh: string, kept: boolean): boolean {
  const g = key_groups(key);
  if (!kept || g.length < 7) return false;
  return second.trim().toUpperCase() === g[1] && seventh.trim().toUpperCase() === g[6];
}

const esc = (t: string) => t.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;");

/** The small page printed with the recovery key. */
export function key_print_html(key: string, now: Date = new Date()): string {
  return `<!doctype html><html lang="pt-BR"><head><meta charset="utf-8"><title>Chave de recuperação do Quorvelle</title>
<style>body{font-family:sans-serif;margin:48px;color:#111}h1{font-size:20px}
.key{font-family:monospace;font-size:26px;letter-spacing:.08em;border:2px dashed #555;padding:20px;margin:24px 0;word-break:break-all}</style></head>
<body><h1>Chave de recuperação · backup do Quorvelle</h1><div class="key">${esc(key)}</div>
<p>Abre os backups criptografados (.qbak) se você esquecer a senha. Guarde longe do computador. Quem tiver esta chave e os arquivos consegue ler os seus dados.</p>
<p>Criada em ${now.toLocaleDateString("pt-BR")}.</p></body></html>`;
}

export const WIZARD_TITLES = ["Onde guardar", "Crie uma senha", "Guarde a sua chave de recuperação", "Primeiro backup"] as const;
export const WIZARD_PARTS = ["Pasta", "Senha", "Chave de recuperação", "Primeiro backup"] as const;

// The browsing panel.

export type PeekKind = "projects" | "tasks" | "companies" | "documents" | "transactions";
export type PeekFilter = "all" | "deleted" | "changed";

export interface PeekKindCount {
  kind: string;
  total: number;
  deleted: number;
  changed: number;
}

export interface PeekTab {
  token: string;
  file: string;
  at: string;
  device: string;
  tabs: PeekKindCount[];
}

export interface PeekText {
  title: string;
  sub: string;
  body: string;
}

export interface PeekItem extends PeekText {
  id: number;
  state: "deleted" | "changed" | "same";
  now: PeekText | null;
  canBring: boolean;
}

/** The kinds in catalogue order, with their tab label and the text after bringing one back. */
export const PEEK_KINDS: ReadonlyArray<{ kind: PeekKind; label: string; brought: string | null }> = [
  { kind: "projects", label: "Projetos", brought: null },
  { kind: "tasks", label: "Tarefas", brought: "Tarefa de volta no projeto." },
  { kind: "companies", label: "Clientes", brought: "Cliente de volta no CRM, com os contatos." },
  { kind: "documents", label: "Documentos", brought: null },
  { kind: "transactions", label: "Lançamentos", brought: "Lançamento de volta em Finanças." },
];

/** Where the panel starts: the first kind with deletions, else the first with changes, else all tasks. */
export function peek_start(tabs: readonly PeekKindCount[]): { kind: PeekKind; filter: PeekFilter } {
  const known = (k: string) => PEEK_KINDS.find((p) => p.kind === k)?.kind;
  for (const p of PEEK_KINDS) {
    const t = tabs.find((c) => c.kind === p.kind);
    if (t && t.deleted > 0) return { kind: known(t.kind)!, filter: "deleted" };
  }
  for (const p of PEEK_KINDS) {
    const t = tabs.find((c) => c.kind === p.kind);
    if (t && t.changed > 0) return { kind: known(t.kind)!, filter: "changed" };
  }
  return { kind: "tasks", filter: "all" };
}

/** The text copied from an item: title, sub and body, the empty ones left out, a blank line between. */
export function peek_copy_text(item: PeekText): string {
  return [item.title, item.sub, item.body].filter((t) => t !== "").join("\n\n");
}

/** The one line of an empty list. */
export function peek_empty_text(filter: PeekFilter, applied: string): string {
  if (applied.trim() !== "") return "Nada com essa busca.";
  if (filter === "deleted") return "Nada apagado desde esta versão.";
  if (filter === "changed") return "Nada mudou desde esta versão.";
  return "Nada aqui nesta versão.";
}

/** How many items a list holds at most; a full list asks for a search. */
export const PEEK_LIST_MAX = 300;
