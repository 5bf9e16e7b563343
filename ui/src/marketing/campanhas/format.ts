// The screen's own texts for money, returns, days and periods, and its constants.
import { day_add, day_date, month_first, month_label, month_last, month_shift } from "../../kit/days";
import { money_text, today_text } from "../../kit/format";
import type { Period } from "./figures";
import type { Campaign } from "./records";

export const CHANNELS = [
  "Google Ads",
  "Meta Ads",
  "TikTok Ads",
  "LinkedIn Ads",
  "Instagram orgânico",
  "Indicação",
  "Prospecção",
  "E-mail",
  "WhatsApp",
  "Site",
  "Evento",
  "Outro",
] as const;
export const PAID_CHANNELS: readonly string[] = ["Google Ads", "Meta Ads", "TikTok Ads", "LinkedIn Ads"];

export const is_paid_channel = (channel: string) => PAID_CHANNELS.includes(channel);

/** The channel options of a campaign: the fixed list, then its own channel when it is another. */
export function channel_options(own: string): string[] {
  return (CHANNELS as readonly string[]).includes(own) || own === "" ? [...CHANNELS] : [...CHANNELS, own];
}

export function campaign_new(scope: string): Campaign {
  return { id: null, scope, name: "", slug: "", channel: "Google Ads", paid: true, notes: "", archived: false };
}

/** Centavos as the rest of the app writes money: "R$ 1.234,50"; "—" for null. */
export function mkt_money(cents: number | null): string {
  return cents === null ? "—" : money_text(cents);
}

/** A return on spend to one decimal: "2,5x"; "—" for null. */
export function roas_text(roas: number | null): string {
  if (roas === null) return "—";
  const tenths = Math.round(roas * 10);
  return `${Math.floor(tenths / 10)},${tenths % 10}x`;
}

/** "AAAA-MM-DD" as "DD/MM"; "—" for an empty text. */
export function short_day(text: string): string {
  return text ? `${text.slice(8, 10)}/${text.slice(5, 7)}` : "—";
}

/**
 * Typed money in centavos, where a dot is always a thousands mark and the first comma the decimal
 * point: "1.5" gives 1500, "12,5" gives 1250; unreadable text gives 0. Read from the digits, so no
 * binary fraction ever reaches the amount.
 */
export function typed_cents(typed: string): number {
  const t = typed.replace(/[^0-9,.-]/g, "").replace(/\./g, "").replace(",", ".");
  const m = /^(-?)(\d*)(?:\.(\d*))?$/.exec(t);
  if (!m || (m[2] === "" && (m[3] ?? "") === "")) return 0;
  const frac = (m[3] ?? "").padEnd(3, "0");
  const cents = Number(m[2] || "0") * 100 + Number(frac.slice(0, 2)) + (Number(frac[2]) >= 5 ? 1 : 0);
  if (!Number.isSafeInteger(cents)) return 0;
  return m[1] && cents !== 0 ? -cents : cents;
}

/** The page's slug: lower case, accents dropped, runs of other characters one "-", at most 60. */
export function slugify(text: string): string {
  return text
    .trim()
    .toLowerCase()
    .normalize("NFD")
    .replace(/[\u0300-\u036f]/g, "")
    .replace(/[^a-z0-9]+/g, "-")
    .replace(/^-+|-+$/g, "")
    .slice(0, 60)
    .replace(/-+$/, "");
}

/** The month the screen holds: its first day at noon. */
export function month_of(now: Date): Date {
  return new Date(now.getFullYear(), now.getMonth(), 1, 12);
}

export function month_step(month: Date, n: number): Date {
  return day_date(month_shift(today_text(month_of(month)), n));
}

export function month_period(month: Date): Period {
  return { from: month_first(month), to: month_last(month) };
}

export function last_90_period(now: Date): Period {
  const today = today_text(now);
  return { from: day_add(today, -89), to: today };
}

export const LAST_90_LABEL = "Últimos 90 dias";

export function period_label(month: Date, last90: boolean): string {
  return last90 ? LAST_90_LABEL : month_label(month_first(month));
}

export const capitalised = (text: string) => text.charAt(0).toUpperCase() + text.slice(1);
