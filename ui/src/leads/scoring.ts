// The Prospecção screen's rules of display: score classes, the wizard's steps, the chips, the
// weight line, the campaign grid and what a load changes in the screen's state.
import type { GmapsStatus, Lead, Profile, ProspectCampaign, SearchForm, SignalCfg, SourceId } from "./records";
import { SOURCES, WIZARD_STEPS } from "./records";

export type ScoreClass = "A" | "B" | "C";

/** A for 70 or more, B for 45 to 69, C below; the grid colours a cell's average by the same bounds. */
export function score_class(score: number): ScoreClass {
  if (score >= 70) return "A";
  if (score >= 45) return "B";
  return "C";
}

export const WIZARD_LAST = WIZARD_STEPS.length;
/** The `step` a finished wizard stores. */
export const WIZARD_DONE = WIZARD_LAST + 1;

/** The page the wizard opens at: the stored step within 1..5, and step 1 again once it was finished. */
export function wizard_open_step(stored: number): number {
  if (!Number.isFinite(stored) || stored >= WIZARD_DONE) return 1;
  return Math.min(WIZARD_LAST, Math.max(1, Math.trunc(stored)));
}

/** The `step` saved on the way to page `next`: the wizard never records less progress than it had. */
export function wizard_step_saved(stored: number, next: number): number {
  return Math.max(Number.isFinite(stored) ? stored : 1, next);
}

/** The label of the button that moves on from page `step` (1-based); null on the last page. */
export function wizard_next_label(step: number): string | null {
  const next = WIZARD_STEPS[step];
  return step >= WIZARD_LAST || !next ? null : `Próximo: ${next.name.toLowerCase()}`;
}

/** Whether page `n` shows as done in the side list: it lies before the furthest page reached. */
export function wizard_step_done(n: number, stored: number, current: number): boolean {
  return n < Math.max(Number.isFinite(stored) ? stored : 1, current);
}

/** The list with `entry` added trimmed; unchanged when it is blank or equals an item ignoring case. */
export function chip_add(list: readonly string[], entry: string): string[] {
  const item = entry.trim();
  if (item === "") return [...list];
  const folded = item.toLowerCase();
  if (list.some((x) => x.toLowerCase() === folded)) return [...list];
  return [...list, item];
}

/** The sum of the weights of the signals that are on. */
export function weight_sum(signals: readonly SignalCfg[]): number {
  return signals.reduce((sum, s) => (s.on ? sum + s.weight : sum), 0);
}

/** The line under the signal rows. */
export function weight_line(signals: readonly SignalCfg[]): string {
  const sum = weight_sum(signals);
  const head = `Soma dos pesos: ${sum}`;
  if (sum === 0) return `${head} · ligue pelo menos um sinal.`;
  if (sum === 100) return head;
  return `${head} · tudo bem: a nota usa a proporção de cada peso no total, então ela sempre vai até 100.`;
}

/** A grid axis: the profile's items, then the campaigns' values, trimmed, no blanks, no exact repeats. */
export function grid_axis(first: readonly string[], then: readonly string[]): string[] {
  const out: string[] = [];
  for (const raw of [...first, ...then]) {
    const v = raw.trim();
    if (v !== "" && !out.includes(v)) out.push(v);
  }
  return out;
}

export interface GridAxes {
  rows: string[];
  cols: string[];
}

/** Segments as rows and cities as columns. */
export function grid_axes(profile: Pick<Profile, "segments" | "cities">, campaigns: readonly ProspectCampaign[]): GridAxes {
  return {
    rows: grid_axis(
      profile.segments,
      campaigns.map((c) => c.segment),
    ),
    cols: grid_axis(
      profile.cities,
      campaigns.map((c) => c.city),
    ),
  };
}

/** The campaign of a cell, found by segment and city ignoring case (and the blanks around them). */
export function grid_cell(campaigns: readonly ProspectCampaign[], segment: string, city: string): ProspectCampaign | null {
  const s = segment.trim().toLowerCase();
  const c = city.trim().toLowerCase();
  return campaigns.find((x) => x.segment.trim().toLowerCase() === s && x.city.trim().toLowerCase() === c) ?? null;
}

/** A cell offers "+ buscar" when it has no campaign, or one without leads. */
export function cell_searches(campaign: ProspectCampaign | null): boolean {
  return campaign === null || campaign.leads === 0;
}

/** The source the search form takes from a grid cell: the map scraper once it is ready, else the spreadsheet. */
export function cell_source(gmaps: GmapsStatus | null): SourceId {
  return gmaps?.ready ? "gmaps" : "csv";
}

/** A bar's share of the campaign's leads, 0 to 100. */
export function bar_share(count: number, leads: number): number {
  if (leads <= 0) return 0;
  return Math.max(0, Math.min(100, Math.round((count / leads) * 100)));
}

/** The Triagem tab's label: its count of new leads within the campaign filter, when there are any. */
export function triage_label(leads: readonly Lead[], campaign: number | null): string {
  let n = 0;
  for (let i = 0; i < leads.length; i++) if (leads[i].status === "new" && (campaign === null || leads[i].campaignId === campaign)) n++;
  return n > 0 ? `Triagem · ${n}` : "Triagem";
}

export interface Loaded {
  profile: Profile | null;
  leads: Lead[] | null;
  gmaps: GmapsStatus | null;
}

/**
 * What the answers of a load change: the empty segment and city of the search form take the
 * profile's first ones; a missing profile sets the wizard flag; with the map scraper chosen in the
 * profile and ready, a scope without leads moves from the spreadsheet to Google Maps. A load that
 * failed (null) changes nothing of its own.
 */
export function load_defaults(form: SearchForm, loaded: Loaded): { form: SearchForm; wizard: boolean } {
  const { profile, leads, gmaps } = loaded;
  let next = form;
  if (profile) {
    if (next.segment === "" && profile.segments.length > 0) next = { ...next, segment: profile.segments[0] };
    if (next.city === "" && profile.cities.length > 0) next = { ...next, city: profile.cities[0] };
    if (profile.sources.includes("gmaps") && gmaps?.ready && next.source === "csv" && leads !== null && leads.length === 0)
      next = { ...next, source: "gmaps" };
  }
  return { form: next, wizard: profile !== null && !profile.exists };
}

/** The scraper's state as the wizard and the Campanhas tab show it; null when it must be installed. */
export function scraper_ready_text(gmaps: GmapsStatus | null): string | null {
  return gmaps?.ready ? `pronto (${gmaps.version})` : null;
}

/** The sources list with `id` switched on or off, in catalogue order. */
export function source_toggle(sources: readonly string[], id: SourceId, on: boolean): string[] {
  const set = new Set(sources);
  if (on) set.add(id);
  else set.delete(id);
  return SOURCES.map((s) => s.id).filter((s) => set.has(s));
}

/** The approach's channel, "whatsapp" when unset or unknown to the choice. */
export function approach_channel(approach: Profile["approach"]): string {
  const c = approach?.channel;
  return c === "email" || c === "ligacao" || c === "whatsapp" ? c : "whatsapp";
}

/** The follow-up days, 3 when unset, within 1..30. */
export function approach_cadence(approach: Profile["approach"]): number {
  const d = approach?.cadenceDays;
  if (typeof d !== "number" || !Number.isFinite(d)) return 3;
  return Math.min(30, Math.max(1, Math.round(d)));
}

export function approach_text(approach: Profile["approach"], key: "message" | "aiNotes"): string {
  const v = approach?.[key];
  return typeof v === "string" ? v : "";
}

/** The side panel's "where" line, or null while both lists are empty. */
export function icp_where(profile: Pick<Profile, "segments" | "cities">): { segments: string; cities: string } | null {
  if (profile.segments.length === 0 && profile.cities.length === 0) return null;
  return {
    segments: profile.segments.length > 0 ? profile.segments.join(", ") : "segmentos a definir",
    cities: profile.cities.length > 0 ? profile.cities.join(", ") : "cidades a definir",
  };
}

/** The screen's name for a scope: the scope tab's name, "Pessoal" for one that no longer exists. */
export function scope_name(scopes: ReadonlyArray<{ id: string; name: string }>, scope: string): string {
  return scopes.find((s) => s.id === scope)?.name ?? "Pessoal";
}

/** A signal's value as its field shows it: a number with a decimal comma ("4,5"), other texts unchanged. */
export function signal_value_text(kind: string, value: string): string {
  return kind === "number" ? value.replaceAll(".", ",") : value;
}
