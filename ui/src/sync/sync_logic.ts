// What the two-computer card and the frame's watcher show, decided without a DOM.
import { ago_text, when_text } from "../kit/format";
import type { BadgeTone as KitBadgeTone } from "../kit/Badge";

export interface SyncDevice {
  id: string;
  name: string;
  isMe: boolean;
  hasTurn: boolean;
  open: boolean;
  heartbeat: number;
  pairedAt: string;
  /** It handed the turn over and has not taken it back. */
  released?: boolean;
}

export interface ConflictView {
  index: number;
  table: string;
  what: string;
  title: string;
  /** One entry per differing column: name, this computer's text, the other's text. */
  diff: Array<[string, string, string]>;
  localDeleted: boolean;
  remoteDeleted: boolean;
  chosen: "local" | "remote" | string;
}

/** The answer of `sync_status`. */
export interface SyncStatus {
  enabled: boolean;
  available: boolean;
  folder: string;
  devices: SyncDevice[];
  max: number;
  meName: string;
  openSince: string;
  otherOpen: string | null;
  arriving: string | null;
  behind: boolean;
  conflicts: ConflictView[];
  lastError: string;
  lastAt: string;
  lastAction: string;
  mergedAt: string;
  mergedFrom: string;
  mergedAuto: number;
}

/** The answer of a pass (`sync_now`, `sync_handoff`, `sync_enable`) and the payload of "sync-changed". */
export interface SyncPassResult {
  action: string;
  from?: string;
  mergedAuto?: unknown;
  conflicts?: unknown;
  /** Merge only, when not empty: the rows from here the merged data refused, kept in the review. */
  skipped?: unknown;
  /** Merge only, when not empty: the documents from here that took the next free number. */
  renumbered?: unknown;
}

function count(v: unknown): number {
  return typeof v === "number" && Number.isFinite(v) ? v : 0;
}

function list_count(v: unknown): number {
  return Array.isArray(v) ? v.length : 0;
}

function merge_notes(r: SyncPassResult): string {
  const left = list_count(r.skipped);
  const moved = list_count(r.renumbered);
  let out = "";
  if (left > 0)
    out +=
      left === 1
        ? " 1 item daqui não coube na junção; está na lista para você ver."
        : ` ${left} itens daqui não couberam na junção; estão na lista para você ver.`;
  if (moved > 0)
    out +=
      moved === 1
        ? " 1 documento daqui ficou com o próximo número livre."
        : ` ${moved} documentos daqui ficaram com o próximo número livre.`;
  return out;
}

/** "1 mudança juntada sozinha" or "{n} mudanças juntadas sozinhas". */
export function merged_text(n: number): string {
  return n === 1 ? "1 mudança juntada sozinha" : `${n} mudanças juntadas sozinhas`;
}

/** The one-line report of a pass. */
export function report_text(r: SyncPassResult): string {
  const from = r.from ?? "";
  switch (r.action) {
    case "pull":
      return `Dados atualizados com a versão de ${from}.`;
    case "merge": {
      const c = count(r.conflicts);
      return `Os dois mexeram: ${merged_text(count(r.mergedAuto))}${c > 0 ? ` e ${c} no mesmo item para você ver` : ""}.${merge_notes(r)}`;
    }
    case "push":
      return "Gravado na pasta. O outro computador pega ao abrir.";
    case "waiting":
      return "Há mudanças aqui; elas vão para a pasta ao fechar ou em \u201cPassar a vez agora\u201d.";
    case "arriving":
      return `A versão de ${from || "outro computador"} ainda está chegando pela pasta. Este pega assim que ela aparecer.`;
    case "removed":
      return "Este computador foi removido no outro. A sincronização foi desligada aqui.";
    case "off":
      return "Dois computadores está desligado.";
    default:
      return "Em dia: nada novo na pasta.";
  }
}

/** Whether a pass changed the data here, so that the page store reads it again. */
export function pass_changed_data(r: SyncPassResult): boolean {
  return r.action === "pull" || r.action === "merge";
}

/** Last use of another computer from its heartbeat in seconds since 1970: "nunca", "agora", "há 5 min"… */
export function last_use_text(heartbeat: number, now: Date = new Date()): string {
  if (!heartbeat) return "nunca";
  const d = new Date(heartbeat * 1000);
  const p = (n: number) => String(n).padStart(2, "0");
  const stamp = `${d.getFullYear()}-${p(d.getMonth() + 1)}-${p(d.getDate())}T${p(d.getHours())}:${p(d.getMinutes())}:${p(d.getSeconds())}`;
  return ago_text(stamp, now);
}

/** "{DD}/{MM}" of a stamp; empty for an empty stamp. */
export function short_date(stamp: string): string {
  if (!stamp || stamp.length < 10) return "";
  return `${stamp.slice(8, 10)}/${stamp.slice(5, 7)}`;
}

/** "{HH:MM}" of a stamp. */
export function clock_text(stamp: string): string {
  return stamp.slice(11, 16);
}

/** The day label of a stamp, in lower case: "hoje, 14:05", "ontem, 09:00", "05/03, 10:00". */
export function day_label(stamp: string, now: Date = new Date()): string {
  return when_text(stamp, now).toLowerCase();
}

const LABELS: Record<string, string> = {
  name: "Nome",
  title: "Título",
  city: "Cidade",
  phone: "Telefone",
  email: "E-mail",
  notes: "Notas",
  description: "Descrição",
  column_id: "Coluna",
  priority: "Prioridade",
  due: "Prazo",
  due_date: "Prazo",
  amount: "Valor",
  value: "Valor",
  status: "Situação",
  stage: "Estágio",
  segment: "Segmento",
  site: "Site",
  instagram: "Instagram",
  minutes: "Minutos",
  role: "Cargo",
  category: "Categoria",
};

/** A column's label in the conflict review. */
export function column_label(column: string): string {
  return Object.hasOwn(LABELS, column) ? LABELS[column] : column.replaceAll("_", " ");
}

export type BadgeTone = Exclude<KitBadgeTone, "accent">;

/** Texts that the card's badge and the sidebar's line share. */
export const conflicts_text = (n: number) => `Os dois mexeram · ${n} para ver`;
export const arriving_text = (name: string) => `Chegando a versão de ${name}`;
export const BEHIND_TEXT = "Versão nova do outro na pasta";

/** The card's badge: the first condition that holds. */
export function sync_badge(s: SyncStatus): { text: string; tone: BadgeTone } {
  if (!s.enabled) return { text: "Desligado", tone: "muted" };
  if (s.conflicts.length > 0) return { text: conflicts_text(s.conflicts.length), tone: "amber" };
  if (s.lastError) return { text: "Com erro", tone: "error" };
  if (s.arriving) return { text: arriving_text(s.arriving), tone: "amber" };
  if (s.behind) return { text: BEHIND_TEXT, tone: "amber" };
  return { text: `Em dia · ${s.devices.length} de ${s.max}`, tone: "ok" };
}

/** The place of the conflict on show: the kept position, or the last when the list became shorter. */
export function review_position(kept: number, total: number): number {
  if (total <= 0) return 0;
  return Math.min(Math.max(0, kept), total - 1);
}

/** Laptop for names with "note", "laptop" or "book" in any case; monitor for the rest. */
export function device_icon(name: string): "laptop" | "monitor" {
  return /note|laptop|book/i.test(name) ? "laptop" : "monitor";
}

/** The number of ASCII letters and digits in a typed code. */
export function code_chars(code: string): number {
  return (code.match(/[A-Za-z0-9]/g) ?? []).length;
}

/** Whether "Parear e pegar os dados" can be sent. */
export function join_ready(folder: string, code: string): boolean {
  return folder.trim() !== "" && code_chars(code) >= 12;
}

/** The code as shown: every "-" as " · ". */
export function code_shown(code: string): string {
  return code.replaceAll("-", " · ");
}

/**
 * A computer's turn in words: "com a vez"; "passou a vez" once it handed over; "sem a vez" while
 * the other one holds it.
 */
export function turn_text(d: Pick<SyncDevice, "hasTurn" | "released">): string {
  if (d.hasTurn) return "com a vez";
  return d.released ? "passou a vez" : "sem a vez";
}

/** The places of the set: "2 de 2 vagas ocupadas; nenhuma livre", "1 de 2 vagas ocupadas; 1 livre". */
export function places_text(taken: number, max: number): string {
  const free = Math.max(0, max - taken);
  return `${taken} de ${max} vagas ocupadas; ${free === 0 ? "nenhuma livre" : free === 1 ? "1 livre" : `${free} livres`}`;
}

/** The label of the other computer in the review. */
export function other_label(s: Pick<SyncStatus, "mergedFrom">): string {
  return s.mergedFrom || "o outro computador";
}

/** The texts of the two choice buttons of the review. */
export function choice_labels(meName: string, other: string): [string, string] {
  return [meName === other ? "Ficar com a daqui" : `Ficar com a do ${meName}`, `Ficar com a do ${other}`];
}

/** The text of "Última troca" by the last action. */
export function last_action_text(action: string): string {
  if (action === "pull") return "pegou a versão do outro";
  if (action === "push") return "gravou na pasta";
  if (action === "merge") return "juntou as duas";
  return "conferiu a pasta";
}

/** The watcher's flags, kept for as long as the frame lives. */
export interface WatchFlags {
  waiting: boolean;
  answered: boolean;
  arrivalSeen: boolean;
}

export const WATCH_START: WatchFlags = { waiting: false, answered: false, arrivalSeen: false };

type WatchStatus = Pick<SyncStatus, "enabled" | "otherOpen" | "arriving">;

/** Whether the watcher sends "quorvelle:sync" every 15 s. */
export function watch_polls_fast(s: WatchStatus | null, f: WatchFlags): boolean {
  return f.waiting || (!!s && s.enabled && !!s.arriving);
}

/** The flags after a status arrived, and whether the watcher now runs its own pass. */
export function watch_step(s: WatchStatus, f: WatchFlags): { flags: WatchFlags; pass: boolean } {
  let flags = f;
  if (s.enabled && s.arriving) flags = { ...flags, arrivalSeen: true };
  if (!s.otherOpen && !s.arriving && (flags.waiting || flags.arrivalSeen))
    return { flags: { ...flags, waiting: false, arrivalSeen: false }, pass: true };
  return { flags, pass: false };
}

export interface WatchDialog {
  title: string;
  text: string;
  waiting: boolean;
}

/** The watcher's dialog, or null when none shows. */
export function watch_dialog(s: WatchStatus | null, f: WatchFlags): WatchDialog | null {
  if (!s || !s.enabled) return null;
  if (s.otherOpen && (!f.answered || f.waiting)) {
    const other = s.otherOpen;
    return f.waiting
      ? { title: `${other} ainda está aberto`, text: `Esperando ${other} fechar ou passar a vez. Assim que ele gravar, este pega a versão dele.`, waiting: true }
      : {
          title: `${other} ainda está aberto`,
          text: "Ele está com a vez. O melhor é fechar o Quorvelle lá (ou tocar em \u201cPassar a vez agora\u201d). Se mexer nos dois ao mesmo tempo, o Quorvelle junta depois e pergunta só o que bater no mesmo item.",
          waiting: false,
        };
  }
  if (f.waiting && s.arriving) {
    const other = s.arriving;
    return {
      title: `Chegando a versão de ${other}`,
      text: `${other} já passou a vez, mas o arquivo ainda está chegando pela pasta da nuvem. Este pega a versão assim que ela aparecer.`,
      waiting: true,
    };
  }
  return null;
}

/** A status answer read defensively: missing members get their empty values. */
export function status_read(v: unknown): SyncStatus | null {
  if (!v || typeof v !== "object") return null;
  const o = v as Record<string, unknown>;
  const str = (k: string) => (typeof o[k] === "string" ? (o[k] as string) : "");
  const name = (k: string) => (typeof o[k] === "string" && o[k] !== "" ? (o[k] as string) : null);
  return {
    enabled: o.enabled === true,
    available: o.available === true,
    folder: str("folder"),
    devices: Array.isArray(o.devices) ? (o.devices as SyncDevice[]) : [],
    max: typeof o.max === "number" ? o.max : 2,
    meName: str("meName"),
    openSince: str("openSince"),
    otherOpen: name("otherOpen"),
    arriving: name("arriving"),
    behind: o.behind === true,
    conflicts: Array.isArray(o.conflicts) ? (o.conflicts as ConflictView[]) : [],
    lastError: str("lastError"),
    lastAt: str("lastAt"),
    lastAction: str("lastAction"),
    mergedAt: str("mergedAt"),
    mergedFrom: str("mergedFrom"),
    mergedAuto: typeof o.mergedAuto === "number" ? o.mergedAuto : 0,
  };
}
