// Calendar days of the project views as "AAAA-MM-DD" texts and stored stamps read as local days;
// the day arithmetic is the kit's.
import { today_text } from "../../kit/format";

/** The local day of a stored UTC stamp ("…T…Z"); a bare day stays as it is. */
export function local_day(stamp: string): string {
  if (!stamp.endsWith("Z")) return stamp.slice(0, 10);
  const d = new Date(stamp);
  return Number.isNaN(d.getTime()) ? stamp.slice(0, 10) : today_text(d);
}

const month_days = [31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31];

/** The number written by the two digits at `i`, or -1 when either is not a digit. */
function two_digits(text: string, i: number): number {
  const a = text.charCodeAt(i) - 48;
  const b = text.charCodeAt(i + 1) - 48;
  return a >= 0 && a <= 9 && b >= 0 && b <= 9 ? a * 10 + b : -1;
}

/**
 * The same day as `local_day` for any text, without parsing text for a stored stamp
 * "AAAA-MM-DDTHH:MM:SS.sssZ" whose fields are all in range: its digits give the instant. Anything
 * else (2026-02-30, which the engine rolls over; 24:00; other forms) goes through `local_day`.
 */
export function stored_stamp_day(stamp: string): string {
  const c = two_digits(stamp, 0);
  const y = two_digits(stamp, 2);
  const mo = two_digits(stamp, 5);
  const d = two_digits(stamp, 8);
  const h = two_digits(stamp, 11);
  const mi = two_digits(stamp, 14);
  const s = two_digits(stamp, 17);
  const cs = two_digits(stamp, 20);
  const ms = stamp.charCodeAt(22) - 48;
  // Years before 100 stay out: Date.UTC reads them as 19xx.
  if (
    stamp.length !== 24 ||
    stamp.charCodeAt(23) !== 90 ||
    stamp.charCodeAt(4) !== 45 ||
    stamp.charCodeAt(7) !== 45 ||
    stamp.charCodeAt(10) !== 84 ||
    stamp.charCodeAt(13) !== 58 ||
    stamp.charCodeAt(16) !== 58 ||
    stamp.charCodeAt(19) !== 46 ||
    c < 1 ||
    y < 0 ||
    mo < 1 ||
    mo > 12 ||
    d < 1 ||
    h < 0 ||
    h > 23 ||
    mi < 0 ||
    mi > 59 ||
    s < 0 ||
    s > 59 ||
    cs < 0 ||
    !(ms >= 0 && ms <= 9)
  )
    return local_day(stamp);
  const year = c * 100 + y;
  const leap = year % 4 === 0 && (year % 100 !== 0 || year % 400 === 0);
  if (d > (mo === 2 && leap ? 29 : month_days[mo - 1])) return local_day(stamp);
  const at = new Date(Date.UTC(year, mo - 1, d, h, mi, s, cs * 10 + ms));
  // Off by a day, the day of the month always differs; a four-digit year reads as it is written.
  return at.getDate() === d && year >= 1000 ? stamp.slice(0, 10) : today_text(at);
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
