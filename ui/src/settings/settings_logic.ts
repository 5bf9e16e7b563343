// The settings screen's plain logic: the card order, the display helpers of the data and
// organizations cards, and how their settings are read and typed.

/** The fifteen card titles, top to bottom. The screen places every one of them, always. */
export const SETTINGS_CARD_TITLES = [
  "Seu negócio",
  "Do jeito que você fala",
  "Segurança",
  "Backup criptografado na sua nuvem",
  "Um computador por vez, pela sua pasta",
  "Dados e backups",
  "Conhecimento",
  "Organizações",
  "IA e privacidade",
  "Atualizações",
  "Notificações",
  "IA externa",
  "Captura rápida",
  "Exportar tudo",
  "Teste do app",
] as const;

/** What `db_info` answers. */
export interface DbInfo {
  path: string;
  backupsDir: string;
  bytes: number;
  schemaVersion: number;
  latestSchema: number;
  startup: {
    migrationsApplied?: unknown;
    backupBeforeMigration: string | null;
    autoBackup?: string | null;
    backupBeforeEncryption?: string | null;
  };
}

/** One backup file as `backups_list` and `backup_now` answer it. */
export interface BackupFile {
  name: string;
  path: string;
  bytes: number;
  /** Seconds since 1970-01-01 UTC. */
  modified: number;
}

/** A byte count in B, KB or MB with one decimal and a decimal point: "1.5 KB". */
const one_decimal = new Intl.NumberFormat("pt-BR", { minimumFractionDigits: 1, maximumFractionDigits: 1 });

export function size_text(n: number): string {
  if (n < 1024) return `${n} B`;
  if (n < 1024 * 1024) return `${one_decimal.format(n / 1024)} KB`;
  return `${one_decimal.format(n / (1024 * 1024))} MB`;
}

const two = (n: number) => String(n).padStart(2, "0");

/** Seconds since 1970 as the local "DD/MM/AAAA, HH:MM". */
export function stamp_text(seconds: number): string {
  const d = new Date(seconds * 1000);
  return `${two(d.getDate())}/${two(d.getMonth() + 1)}/${d.getFullYear()}, ${two(d.getHours())}:${two(d.getMinutes())}`;
}

/** The daily automatic backup is on unless `backup.auto` is exactly false. */
export function backup_auto_on(settings: Record<string, unknown>): boolean {
  return settings["backup.auto"] !== false;
}

export const KEEP_DEFAULT = 10;

/** The number the "Manter" field shows: the stored `backup.keep`, 10 when there is none. */
export function keep_shown(settings: Record<string, unknown>): number {
  const v = settings["backup.keep"];
  return typeof v === "number" && Number.isFinite(v) ? v : KEEP_DEFAULT;
}

/** What a typed "Manter" value stores: the rounded whole number when it lies in 1..100, else nothing. */
export function keep_parse(typed: string): number | null {
  if (typed.trim() === "") return null;
  const n = Math.round(Number(typed));
  return Number.isFinite(n) && n >= 1 && n <= 100 ? n : null;
}

/** "1 projeto", "0 projetos", "2 projetos". */
export function projects_text(n: number): string {
  return `${n} ${n === 1 ? "projeto" : "projetos"}`;
}

/** The schema badge's text and tone. */
export function schema_badge(info: DbInfo): { text: string; tone: "ok" | "muted" } {
  if (info.schemaVersion === info.latestSchema) return { text: "Banco em dia", tone: "ok" };
  return { text: info.schemaVersion < info.latestSchema ? "Banco por atualizar" : "Banco de uma versão mais nova", tone: "muted" };
}
