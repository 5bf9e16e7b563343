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
