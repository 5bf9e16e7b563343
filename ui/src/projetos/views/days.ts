// Calendar days as "AAAA-MM-DD" texts, counted in UTC so that no time zone shifts a day.
import { today_text } from "../../kit/format";

function utc(day: string): number {
  return Date.UTC(Number(day.slice(0, 4)), Number(day.slice(5, 7)) - 1, Number(day.slice(8, 10)));
}

export function day_add(day: string, n: number): string {
  return new Date(utc(day) + n * 86_400_000).toISOString().slice(0, 10);
}

/** Whole days from `a` to `b` (negative when `b` comes first). */
export function day_diff(a: string, b: string): number {
  return Math.round((utc(b) - utc(a)) / 86_400_000);
}

/** The local day of a stored UTC stamp ("…T…Z"); a bare day stays as it is. */
export function local_day(stamp: string): string {
  if (!stamp.endsWith("Z")) return stamp.slice(0, 10);
  const d = new Date(stamp);
  return Number.isNaN(d.getTime()) ? stamp.slice(0, 10) : today_text(d);
}

/** "AAAA-MM-DD" as "DD/MM/AAAA". */
export function day_br(day: string): string {
  return `${day.slice(8, 10)}/${day.slice(5, 7)}/${day.slice(0, 4)}`;
}

/** "AAAA-MM-DD" as "DD/MM". */
export function day_short(day: string): string {
  return `${day.slice(8, 10)}/${day.slice(5, 7)}`;
}

/** The UTC stamp of a local day's midnight, in the stored form "…T…Z", to compare stored stamps as text. */
export function day_start_stamp(day: string): string {
  return new Date(Number(day.slice(0, 4)), Number(day.slice(5, 7)) - 1, Number(day.slice(8, 10))).toISOString();
}

/**
 * Whether a stored stamp falls on a local day from `from` to `to`, given the stamps of the first
 * midnight and of the one after the last; UTC stamps compare as text, anything else by its day.
 */
export function stamp_within(stamp: string, from: string, to: string, lo: string, hi: string): boolean {
  if (stamp.length === 24 && stamp.charCodeAt(23) === 90) return stamp >= lo && stamp < hi;
  const d = local_day(stamp);
  return d >= from && d <= to;
}
