// What the sidebar's status lines, scope label and item menu show, decided without a DOM.
import { ago_text, backup_overdue, when_text } from "../kit/format";
import { BEHIND_TEXT, arriving_text, conflicts_text } from "../sync/sync_logic";

/** How a status line is coloured: red, amber, or faint text with the success dot. */
export type LineTone = "error" | "amber" | "ok";

export interface StatusLine {
  text: string;
  tooltip: string;
  tone: LineTone;
}

/** The members of `sync_status` that the sidebar reads. */
export interface SyncStatus {
  enabled?: boolean;
  devices?: Array<{ name?: string; isMe?: boolean; hasTurn?: boolean }>;
  conflicts?: unknown[];
  lastError?: string | null;
  arriving?: string | null;
  behind?: boolean;
}

/** The two-computer line, or null when sync is off or never answered. */
export function sync_line(s: SyncStatus | null): StatusLine | null {
  if (!s || s.enabled !== true) return null;
  const conflicts = Array.isArray(s.conflicts) ? s.conflicts.length : 0;
  const error = s.lastError ?? "";
  let text: string;
  if (conflicts > 0) text = conflicts_text(conflicts);
  else if (error !== "") text = "Dois computadores com erro";
  else if (s.arriving) text = arriving_text(s.arriving);
  else if (s.behind === true) text = BEHIND_TEXT;
  else {
    const turn = (s.devices ?? []).find((d) => d.hasTurn === true);
    const who = !turn ? "ninguém" : turn.isMe ? "este" : (turn.name ?? "");
    text = `Em dia · ${who} com a vez`;
  }
  const tone: LineTone = error !== "" ? "error" : conflicts > 0 || s.behind === true ? "amber" : "ok";
  return { text, tooltip: error !== "" ? error : text, tone };
}

/** The members of `cloud_status` that the sidebar reads. */
export interface CloudStatus {
  enabled?: boolean;
  everyHours?: number;
  lastAt?: string | null;
  lastError?: string | null;
  peekAt?: string | null;
}

/** The cloud-backup line; before any answer it reads as not enabled. */
export function cloud_line(s: CloudStatus | null, now: Date = new Date()): StatusLine {
  if (s?.peekAt) {
    return {
      text: `Consultando: ${when_text(s.peekAt, now).toLowerCase()}`,
      tooltip: "Uma versão do backup está aberta só para consultar",
      tone: "amber",
    };
  }
  if (!s || s.enabled !== true) return { text: "Local · offline", tooltip: "Tudo local, sem nuvem", tone: "ok" };
  const status = {
    enabled: true,
    everyHours: typeof s.everyHours === "number" ? s.everyHours : 0,
    lastAt: s.lastAt ?? "",
    lastError: s.lastError ?? "",
  };
  const ago = ago_text(status.lastAt, now);
  if (backup_overdue(status, now)) {
    if (status.lastError !== "")
      return { text: "Backup na nuvem com erro", tooltip: `Backup na nuvem: ${status.lastError}`, tone: "error" };
    return { text: `Nuvem atrasada · ${ago}`, tooltip: "Backup na nuvem: passou do intervalo sem backup", tone: "error" };
  }
  return { text: `Local · nuvem ${ago}`, tooltip: `Backup criptografado na nuvem: último ${ago}`, tone: "ok" };
}

/** "v" and the first two parts of a dotted version: "0.3.1" gives "v0.3". */
export function version_label(version: string): string {
  return `v${version.split(".").slice(0, 2).join(".")}`;
}

/** The item menu's top: at the pointer, but never lower than the window height minus 230 px. */
export function item_menu_top(y: number, windowHeight: number): number {
  return Math.max(0, Math.min(y, windowHeight - 230));
}

export type ItemMenuAction = "show" | "hide" | "rename" | "restore-name" | "customise";

export interface ItemMenuEntry {
  action: ItemMenuAction;
  text: string;
  disabled: boolean;
}

/** The item menu's entries, in order, for a module shown under `label` (its catalogue label given). */
export function item_menu_entries(path: string, label: string, catalogueLabel: string, hidden: boolean): ItemMenuEntry[] {
  const entries: ItemMenuEntry[] = [
    hidden
      ? { action: "show", text: "Mostrar no menu", disabled: false }
      : { action: "hide", text: "Esconder do menu", disabled: path === "/" },
    { action: "rename", text: "Renomear", disabled: false },
  ];
  if (label !== catalogueLabel) entries.push({ action: "restore-name", text: `Voltar ao nome ${catalogueLabel}`, disabled: false });
  entries.push({ action: "customise", text: "Personalizar o menu todo", disabled: false });
  return entries;
}
