// The links view's own logic: the placements, the tracked address of the preview, the remembered
// destination and the sizes of a QR picture.
import { command_call } from "../../bridge/command";
import { PageStore, store_patch } from "../../store/page_store";
import { slugify } from "./format";
import type { Campaign } from "./records";

export interface Placement {
  id: string;
  label: string;
  source: string;
  medium: string;
}

/** The back end's placements, in its order: the page's copy for its pills, labels and previews. */
export const PLACEMENTS: readonly Placement[] = [
  { id: "instagram-bio", label: "Bio do Instagram", source: "instagram", medium: "social" },
  { id: "instagram-ads", label: "Anúncio no Instagram", source: "instagram", medium: "cpc" },
  { id: "google-ads", label: "Google Ads", source: "google", medium: "cpc" },
  { id: "email", label: "E-mail", source: "newsletter", medium: "email" },
  { id: "whatsapp", label: "WhatsApp", source: "whatsapp", medium: "mensagem" },
  { id: "linkedin", label: "LinkedIn", source: "linkedin", medium: "social" },
  { id: "impresso", label: "Impresso (QR code)", source: "impresso", medium: "qrcode" },
];
export const PLACEMENT_START = "instagram-bio";

export function placement_label(id: string): string {
  return PLACEMENTS.find((p) => p.id === id)?.label ?? id;
}

/**
 * The tracked address the back end builds for a link, from the destination as typed: the UTM
 * parameters before any fragment, joined to an existing query, nothing percent-encoded.
 */
export function utmUrl(destination: string, slug: string, placement: string, variation: string): string {
  const text = destination.trim();
  const hash = text.indexOf("#");
  const base = hash < 0 ? text : text.slice(0, hash);
  const fragment = hash < 0 ? "" : text.slice(hash);
  const sep = !base.includes("?") ? "?" : base.endsWith("?") || base.endsWith("&") ? "" : "&";
  const p = PLACEMENTS.find((x) => x.id === placement);
  const content = slugify(variation);
  return `${base}${sep}utm_source=${p?.source ?? "outro"}&utm_medium=${p?.medium ?? "outro"}&utm_campaign=${slug}${content ? `&utm_content=${content}` : ""}${fragment}`;
}

/** What the list shows of an address: the part after its first "?", or all of it without one. */
export function link_query(url: string): string {
  const q = url.indexOf("?");
  return q < 0 ? url : url.slice(q + 1);
}

/** The campaign the builder keeps: the chosen one while it is active, else the first active one. */
export function campaign_kept(active: readonly Campaign[], chosen: number | null): number | null {
  return active.some((c) => c.id === chosen) ? chosen : (active[0]?.id ?? null);
}

// The destination is text the user typed (a client's address, its paths): it is kept in the
// encrypted database as the setting "mkt.dest", one address per scope, never in the web view's
// storage. The page store mirrors it.
export const DEST_SETTING = "mkt.dest";
/** Where an earlier version kept it, one key per scope; read once to move it, then removed. */
export const DEST_BROWSER_PREFIX = "quorvelle.mkt.dest.";

function dest_map(): Record<string, string> {
  const v = PageStore.get().settings[DEST_SETTING];
  if (v === null || typeof v !== "object" || Array.isArray(v)) return {};
  const out: Record<string, string> = {};
  for (const [scope, url] of Object.entries(v)) if (typeof url === "string") out[scope] = url;
  return out;
}

function dest_save(map: Record<string, string>) {
  store_patch({ settings: { ...PageStore.get().settings, [DEST_SETTING]: map } });
  command_call("setting_set", { key: DEST_SETTING, value: map }).catch(() => {});
}

/** The destination last saved in this scope, else "https://". */
export function dest_read(scope: string): string {
  const v = dest_map()[scope];
  return v === undefined || v === "" ? "https://" : v;
}

export function dest_write(scope: string, destination: string): void {
  dest_save({ ...dest_map(), [scope]: destination.trim() });
}

/** Moves the destinations an earlier version left in the web view's storage into the setting. */
export function dest_move_from_browser(browser: Pick<Storage, "length" | "key" | "getItem" | "removeItem"> | null = local_storage()): void {
  if (!browser) return;
  try {
    const found: Record<string, string> = {};
    for (let i = 0; i < browser.length; i++) {
      const key = browser.key(i);
      if (key?.startsWith(DEST_BROWSER_PREFIX)) found[key.slice(DEST_BROWSER_PREFIX.length)] = browser.getItem(key) ?? "";
    }
    const scopes = Object.keys(found);
    if (scopes.length === 0) return;
    for (const scope of scopes) browser.removeItem(DEST_BROWSER_PREFIX + scope);
    const kept = dest_map();
    const moved = { ...kept };
    for (const scope of scopes) if (moved[scope] === undefined && found[scope] !== "") moved[scope] = found[scope];
    if (Object.keys(moved).length !== Object.keys(kept).length) dest_save(moved);
  } catch {
    // Storage refused: nothing to move.
  }
}

function local_storage(): Storage | null {
  try {
    return window.localStorage;
  } catch {
    return null;
  }
}

/** A QR picture's sizes for n modules a side: a quiet zone of 4 around, and the PNG near 1024 px. */
export function qr_sizes(n: number): { units: number; scale: number; pixels: number } {
  const units = n + 8;
  const scale = Math.ceil(1024 / units);
  return { units, scale, pixels: units * scale };
}
