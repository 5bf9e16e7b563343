// Browser storage of this computer's web view. Every key begins with `quorvelle.`; an absent,
// empty or unreadable value gives the owner's default, and a failed write is ignored.

function storage(): Storage | null {
  try {
    return typeof window === "undefined" ? null : window.localStorage;
  } catch {
    return null;
  }
}

/** The stored text, or `fallback` when absent, empty or unreadable. */
export function storage_read(key: string, fallback: string): string {
  try {
    const v = storage()?.getItem(key);
    return v === null || v === undefined || v === "" ? fallback : v;
  } catch {
    return fallback;
  }
}

/** Like `storage_read`, but any value outside `allowed` also gives the default. */
export function storage_read_choice<T extends string>(key: string, allowed: readonly T[], fallback: T): T {
  const v = storage_read(key, fallback);
  return (allowed as readonly string[]).includes(v) ? (v as T) : fallback;
}

/** The stored JSON value, or `fallback` when absent or not JSON. */
export function storage_read_json<T>(key: string, fallback: T): T {
  const text = storage_read(key, "");
  if (text === "") return fallback;
  try {
    return JSON.parse(text) as T;
  } catch {
    return fallback;
  }
}

export function storage_write(key: string, value: string): void {
  try {
    storage()?.setItem(key, value);
  } catch {
    // The state then lasts only until the page is closed.
  }
}

export function storage_remove(key: string): void {
  try {
    storage()?.removeItem(key);
  } catch {
    // As for a failed write.
  }
}

/** The key under which a screen that works in a scope remembers it. */
export function scope_key(screen: string): string {
  return `quorvelle.${screen}.scope`;
}

/** The scope a screen remembers; `personal` by default. Archived organizations are still read. */
export function scope_read(screen: string): string {
  return storage_read(scope_key(screen), "personal");
}

export function scope_write(screen: string, scope: string): void {
  storage_write(scope_key(screen), scope);
}

/** The register of browser-storage keys with their owners' defaults. */
export const STORAGE_KEYS = {
  theme: { key: "quorvelle.theme", values: ["light", "dark"], fallback: "light" },
  // The sidebar's scope; each screen's own is a key named `…Scope` below.
  scope: "quorvelle.scope",
  helpPrefix: "quorvelle.help.",
  promoClosed: "quorvelle.promo.closed",
  segmentPrev: "quorvelle.segment.prev",
  homeScope: "quorvelle.home.scope",
  bizScope: "quorvelle.biz.scope",
  bizPeriod: { key: "quorvelle.biz.period", values: ["mes", "tri", "ano"], fallback: "mes" },
  notified: "quorvelle.notified",
  briefingWarn: "quorvelle.briefing.warn",
  briefingAuto: "quorvelle.briefing.auto",
  novidadesVista: "quorvelle.novidades.vista",
  tutorial: "quorvelle.tutorial",
  testeFase4: "quorvelle.teste.fase4",
  crmScope: "quorvelle.crm.scope",
  crmView: { key: "quorvelle.crm.view", fallback: "funil" },
  reportsScope: "quorvelle.reports.scope",
  briefingScope: "quorvelle.briefing.scope",
  prospectScope: "quorvelle.prospect.scope",
  apifyAccepted: "quorvelle.apify.accepted",
  mktScope: "quorvelle.mkt.scope",
  socialScope: "quorvelle.social.scope",
  modelsScope: "quorvelle.models.scope",
  modelsTab: { key: "quorvelle.models.tab", fallback: "design" },
  docsScope: "quorvelle.docs.scope",
  hoursScope: "quorvelle.hours.scope",
  hoursTab: { key: "quorvelle.hours.tab", values: ["dia", "semana"], fallback: "dia" },
  chargesScope: "quorvelle.charges.scope",
  chargesView: { key: "quorvelle.charges.view", values: ["fila", "calendario"], fallback: "fila" },
  importScope: "quorvelle.import.scope",
  prioMode: { key: "quorvelle.prio.mode", fallback: "rice" },
  cronogramaModo: { key: "quorvelle.cronograma.modo", fallback: "bloqueios" },
} as const;

/** The keys under which the screens remember their scopes: the register's `…Scope` entries. */
export function screen_scope_keys(): string[] {
  return Object.entries(STORAGE_KEYS).flatMap(([name, key]) => (name.endsWith("Scope") && typeof key === "string" ? [key] : []));
}

/** "0" turns a switch off; anything else, absence included, leaves it on. */
export function storage_switch_on(key: string): boolean {
  return storage_read(key, "1") !== "0";
}
