// The rules of display of the Lista and Triagem tabs and the message box: the texts built from the
// back end's answers, the counts, the triage queue and which key presses act.
import { phones_same } from "../kit/phone";
import { score_class } from "./scoring";
import type { ApifyUsage, Lead, LeadBrief, ProspectCampaign } from "./records";

export interface ImportResult {
  inserted: number;
  already: number;
  similar: number;
  skipped: number;
}

export interface EnrichResult {
  checked: number;
  instagram: number;
  email: number;
  whatsapp: number;
  failed: number;
}

export function import_message(label: string, r: ImportResult): string {
  let text = `${label}: ${r.inserted} novo(s)`;
  if (r.already !== 0) text += `, ${r.already} já estava(m) na lista`;
  if (r.similar !== 0) text += `, ${r.similar} parecido(s) com outro lead (marcados para juntar)`;
  if (r.skipped !== 0) text += `, ${r.skipped} linha(s) sem nome`;
  return `${text}.`;
}

/** The status line after a lead typed by hand was saved. */
export const manual_saved_text = (name: string) => `Lead salvo: ${name.trim()}.`;

/** The id of the newest lead of `after` that `before` did not have; null when none is new. */
export function added_lead(before: readonly Lead[], after: readonly Lead[]): number | null {
  const known = new Set(before.map((l) => l.id));
  let top: number | null = null;
  for (const l of after) if (!known.has(l.id) && (top === null || l.id > top)) top = l.id;
  return top;
}

export const enrich_progress = (n: number) => `Visitando o site de ${n} lead(s) para achar Instagram, e-mail e WhatsApp…`;

export function enrich_message(r: EnrichResult): string {
  let text = `Sites visitados: ${r.checked}. Instagram achado em ${r.instagram}, e-mail em ${r.email}, WhatsApp em ${r.whatsapp}`;
  if (r.failed !== 0) text += `; ${r.failed} site(s) não abriram`;
  return `${text}.`;
}

export const search_progress = (segment: string, city: string, where: "Google Maps" | "Apify") =>
  `Buscando "${segment} em ${city}" no ${where}… ${where === "Apify" ? "leva até 2 minutos." : "pode levar alguns minutos."}`;

/** "US$ 4,76": two decimals with a decimal comma. */
export const usd = (n: number) => `US$ ${n.toFixed(2).replace(".", ",")}`;

/** The day and month of the cycle's end ("2026-02-01…" gives "01/02"), "—" without one. */
export function renewal_date(cycleEnd: string): string {
  if (cycleEnd === "") return "—";
  return `${cycleEnd.slice(8, 10)}/${cycleEnd.slice(5, 7)}`;
}

/** The usage bar: its share 0..100 and its tone. */
export function usage_bar(u: ApifyUsage): { share: number; tone: "danger" | "warn" | "ok" } {
  const share = u.limitUsd > 0 ? Math.min(100, Math.max(0, (u.usedUsd / u.limitUsd) * 100)) : 0;
  return { share, tone: u.blocked ? "danger" : share > 80 ? "warn" : "ok" };
}

export const usage_line = (u: ApifyUsage) => `Apify este mês: ${usd(u.usedUsd)} de ${usd(u.limitUsd)} · renova em ${renewal_date(u.cycleEnd)}`;

/** The tooltip of the Apify choice, one line per entry. */
export function usage_tooltip(state: { usage: ApifyUsage | null; error: string | null } | null): string {
  if (!state) return "Consultando o uso do mês no Apify…";
  if (state.error !== null || !state.usage) return `Não deu para consultar o uso: ${state.error ?? ""}`;
  const u = state.usage;
  const share = Math.round(usage_bar(u).share);
  const date = renewal_date(u.cycleEnd);
  const rest = u.blocked
    ? `Limite atingido: buscas travadas até ${date}.`
    : `Sobram ${usd(Math.max(0, u.limitUsd - u.usedUsd))} · renova em ${date}. Uma busca de 40 empresas custa uns US$ 0,16 no plano Free.`;
  return ["Uso do Apify neste mês", `${usd(u.usedUsd)} de ${usd(u.limitUsd)} (${share}%)`, rest, "O Apify atualiza o uso com alguns minutos de atraso."].join("\n");
}

/** Whether the site's WhatsApp and the source's phone are both there and differ. */
export const phones_differ = (whatsapp: string, phone: string) => whatsapp !== "" && phone !== "" && !phones_same(whatsapp, phone);

/** The Instagram as shown ("@handle" for a profile address) and the address it opens. */
export function instagram_view(value: string): { text: string; url: string } {
  const v = value.trim();
  const web = /^https?:\/\//i.test(v);
  if (web) {
    const m = /^https?:\/\/(?:www\.)?instagram\.com\/([^/?#]+)\/?$/i.exec(v);
    return { text: m ? `@${m[1]}` : v, url: v };
  }
  const handle = v.replace(/^@/, "");
  return { text: `@${handle}`, url: `https://www.instagram.com/${handle}` };
}

export type StatusFilter = "new" | "skipped" | "crm" | "dropped" | "all";

export const STATUS_BUTTONS: ReadonlyArray<{ id: StatusFilter; label: string }> = [
  { id: "new", label: "Novos" },
  { id: "skipped", label: "Pulados" },
  { id: "crm", label: "No CRM" },
  { id: "dropped", label: "Descartados" },
  { id: "all", label: "Todos" },
];

export const in_campaign = (leads: readonly Lead[], campaign: number | null) => (campaign === null ? [...leads] : leads.filter((l) => l.campaignId === campaign));

/** The brief list as the back end sends it for thousands of leads: the field names once, each lead the array of its values. */
export interface LeadTable {
  columns: readonly string[];
  rows: readonly (readonly unknown[])[];
}

/**
 * The brief list's leads as objects. Each member is written by name from its column's index, not
 * in a loop over the names: in the window's script interpreter that is a third of the time.
 */
export function table_leads(table: LeadTable): LeadBrief[] {
  const c = (name: string) => table.columns.indexOf(name);
  const [id, campaignId, name, category, city, district, email, site, instagram, rating, reviews, source, score, status, dupOf, dupName, whatsapp] = [
    c("id"),
    c("campaignId"),
    c("name"),
    c("category"),
    c("city"),
    c("district"),
    c("email"),
    c("site"),
    c("instagram"),
    c("rating"),
    c("reviews"),
    c("source"),
    c("score"),
    c("status"),
    c("dupOf"),
    c("dupName"),
    c("whatsapp"),
  ];
  return table.rows.map(
    (r) =>
      ({
        id: r[id],
        campaignId: r[campaignId],
        name: r[name],
        category: r[category],
        city: r[city],
        district: r[district],
        email: r[email],
        site: r[site],
        instagram: r[instagram],
        rating: r[rating],
        reviews: r[reviews],
        source: r[source],
        score: r[score],
        status: r[status],
        dupOf: r[dupOf],
        dupName: r[dupName],
        whatsapp: r[whatsapp],
      }) as LeadBrief,
  );
}

export function status_counts(leads: readonly Lead[], campaign: number | null): Record<StatusFilter, number> {
  const c = { new: 0, skipped: 0, crm: 0, dropped: 0, all: 0 };
  for (const l of in_campaign(leads, campaign)) {
    c.all++;
    if (l.status in c) c[l.status as Exclude<StatusFilter, "all">]++;
  }
  return c;
}

export function filtered_leads(leads: readonly Lead[], campaign: number | null, status: StatusFilter): Lead[] {
  return in_campaign(leads, campaign).filter((l) => status === "all" || l.status === status);
}

/**
 * The lead of the detail panel: the selected one, also while the filter hides it (a lead just sent
 * to the CRM from "Novos"), else the first one shown; a selected lead that is gone gives way too.
 */
export function chosen_lead<L extends Lead>(leads: readonly L[], shown: readonly L[], selected: number | null): L | null {
  return (selected === null ? undefined : leads.find((l) => l.id === selected)) ?? shown[0] ?? null;
}

export function class_counts(leads: readonly Lead[]): { A: number; B: number; C: number } {
  const c = { A: 0, B: 0, C: 0 };
  for (const l of leads) c[score_class(l.score)]++;
  return c;
}

const text = (v: unknown) => (typeof v === "string" ? v : "");

/** A lead worth a visit to its site: it has one, lacks some contact, and is not in the CRM. */
export const needs_enrich = (l: Lead) =>
  text(l.site) !== "" && (text(l.instagram) === "" || text(l.email) === "" || text(l.whatsapp) === "") && l.status !== "crm";

/**
 * What the list's filters show, in one pass over the leads: the campaign's counts by status
 * (status_counts), the leads shown (filtered_leads), their classes (class_counts) and those worth a
 * visit (needs_enrich). In the window's script interpreter each pass over 20,000 leads costs
 * milliseconds before the list is drawn.
 */
export function list_view<L extends Lead>(leads: readonly L[], campaign: number | null, status: StatusFilter) {
  const counts = { new: 0, skipped: 0, crm: 0, dropped: 0, all: 0 };
  const classes = { A: 0, B: 0, C: 0 };
  const shown: L[] = [];
  const to_enrich: L[] = [];
  for (let i = 0; i < leads.length; i++) {
    const l = leads[i];
    if (campaign !== null && l.campaignId !== campaign) continue;
    counts.all++;
    if (l.status in counts) counts[l.status as Exclude<StatusFilter, "all">]++;
    if (status !== "all" && l.status !== status) continue;
    shown.push(l);
    classes[score_class(l.score)]++;
    if (needs_enrich(l)) to_enrich.push(l);
  }
  return { counts, shown, classes, to_enrich };
}

/** The new leads of the filter, highest score first (ties keep the back end's order). */
export function triage_queue(leads: readonly Lead[], campaign: number | null): Lead[] {
  return in_campaign(leads, campaign)
    .filter((l) => l.status === "new")
    .sort((a, b) => b.score - a.score);
}

export function campaign_name(c: Pick<ProspectCampaign, "segment" | "city">): string {
  return `${c.segment} em ${c.city}`;
}

export interface KeyInfo {
  key: string;
  ctrlKey: boolean;
  metaKey: boolean;
  altKey: boolean;
  /** The focused element's tag name, upper case, and whether it is editable. */
  tag: string;
  editable: boolean;
}

export type TriageAction = "crm" | "skipped" | "dropped";

/** The triage action of a key press, or null: no modifier, and not while typing or choosing. */
export function triage_key(k: KeyInfo, busy: boolean): TriageAction | null {
  if (busy || k.ctrlKey || k.metaKey || k.altKey) return null;
  if (k.editable || k.tag === "INPUT" || k.tag === "TEXTAREA" || k.tag === "SELECT") return null;
  switch (k.key.toLowerCase()) {
    case "e":
      return "crm";
    case "p":
      return "skipped";
    case "x":
      return "dropped";
    default:
      return null;
  }
}

/** "4,7 (80)": the rating with a decimal comma and the reviews (0 when null); "—" without a rating. */
export function rating_text(rating: unknown, reviews: unknown): string {
  if (typeof rating !== "number") return "—";
  return `${String(rating).replace(".", ",")} (${typeof reviews === "number" ? reviews : 0})`;
}

/** A criterion's points as the detail shows them. */
export function criterion_text(c: { points: number; max: number; state: string }): string {
  if (c.state === "yes") return `+${c.points}`;
  if (c.state === "no") return `0 de ${c.max}`;
  return "sem dado";
}

/** The same, on a triage tile. */
export function criterion_tile(c: { points: number; state: string }): string {
  if (c.state === "yes") return `+${c.points}`;
  if (c.state === "no") return "0";
  return "?";
}

/** Where the phone came from, after it: nothing for a lead typed by hand. */
export function phone_origin(source: string): string {
  if (source === "csv") return " · telefone da planilha";
  if (source === "apify") return " · telefone do Apify";
  if (source === "gmaps") return " · telefone do Google Maps";
  return "";
}

/** A number field of the lead form: the decimal comma accepted, and anything else than a number gives null. */
export function form_number(text: string, whole: boolean): number | null {
  const t = text.trim().replace(",", ".");
  if (!/^[+-]?(\d+\.?\d*|\.\d+)$/.test(t)) return null;
  const n = Number(t);
  return whole ? Math.round(n) : n;
}

export type MainKind = "download" | "gmaps" | "apify" | "csv" | "manual";

/** The search form's main button for the chosen source: its label, whether it is disabled and what it does. */
export function main_button(
  source: string,
  gmaps: { ready: boolean; running: boolean; waitSecs: number } | null,
  blocked: string | null,
  busy: boolean,
): { kind: MainKind; label: string; disabled: boolean } {
  let b: { kind: MainKind; label: string; disabled: boolean };
  if (source === "gmaps" && !gmaps?.ready) return { kind: "download", label: "Baixar o Google Maps (61 MB)", disabled: false };
  if (source === "gmaps") {
    const wait = gmaps?.waitSecs ?? 0;
    b = { kind: "gmaps", label: wait > 0 ? `Espere ${wait} s` : "Buscar", disabled: wait > 0 || gmaps?.running === true };
  } else if (source === "apify") b = { kind: "apify", label: blocked ? "Limite do Apify atingido" : "Buscar no Apify", disabled: blocked !== null };
  else if (source === "csv") b = { kind: "csv", label: "Importar planilha", disabled: false };
  else b = { kind: "manual", label: "Adicionar lead", disabled: false };
  if (busy) b = { ...b, label: b.kind === "gmaps" || b.kind === "apify" ? "Buscando…" : "Aguarde…", disabled: true };
  return b;
}
