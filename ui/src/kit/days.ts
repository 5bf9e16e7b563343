// Local calendar days as "AAAA-MM-DD": the one module of day arithmetic of the page. The days are
// counted by date-fns on the local date at noon, so a change of daylight-saving time never moves a
// day, and a text is a day only when the calendar has it.
import { addDays, addMonths, differenceInCalendarDays } from "date-fns";

const two = (n: number) => String(n).padStart(2, "0");

/** A local date as "AAAA-MM-DD"; the present day when none is given. Years under 1000 keep no leading zeros. */
export function today_text(now: Date = new Date()): string {
  return `${now.getFullYear()}-${two(now.getMonth() + 1)}-${two(now.getDate())}`;
}

/** A local date as the four-digit "AAAA-MM-DD" that day texts are. */
function day_text(d: Date): string {
  return `${String(d.getFullYear()).padStart(4, "0")}-${two(d.getMonth() + 1)}-${two(d.getDate())}`;
}

/** The local date at noon of a day text; read as written, so call it on a day that day_read passed. */
export function day_date(day: string): Date {
  const d = new Date(Number(day.slice(0, 4)), Number(day.slice(5, 7)) - 1, Number(day.slice(8, 10)), 12);
  // Years below 100 would be read as 19xx.
  d.setFullYear(Number(day.slice(0, 4)));
  return d;
}

/** `text` when it is exactly a day of the calendar written "AAAA-MM-DD", else null (2024-02-30, 2024-13-01, 2024-1-05). */
export function day_read(text: string): string | null {
  if (!/^\d{4}-\d{2}-\d{2}$/.test(text)) return null;
  return day_text(day_date(text)) === text ? text : null;
}

export function day_today(now: Date = new Date()): string {
  return today_text(now);
}

/** The day `n` days after `day` (before it when `n` is negative). */
export function day_add(day: string, n: number): string {
  return day_text(addDays(day_date(day), n));
}

/** Whole days from day `from` to day `to` (negative when `to` comes first); null when either is not a day. */
export function days_between(from: string, to: string): number | null {
  if (day_read(from) === null || day_read(to) === null) return null;
  return differenceInCalendarDays(day_date(to), day_date(from));
}

/** Whole days from `from` to `to` (negative when `to` comes first); 0 when either is not a day. */
export function day_distance(from: string, to: string): number {
  return days_between(from, to) ?? 0;
}

/** The same day `n` months later (earlier for a negative `n`), clamped to the last day of a shorter month. */
export function month_shift(day: string, n: number): string {
  return day_text(addMonths(day_date(day), n));
}

export function month_first(now: Date = new Date()): string {
  return today_text(new Date(now.getFullYear(), now.getMonth(), 1, 12));
}

export function month_last(now: Date = new Date()): string {
  return today_text(new Date(now.getFullYear(), now.getMonth() + 1, 0, 12));
}

/** The Monday of the week holding `now`; weeks run Monday to Sunday. */
export function week_monday(now: Date = new Date()): string {
  const today = day_today(now);
  const weekday = (day_date(today).getDay() + 6) % 7;
  return day_add(today, -weekday);
}

/** Day and month of a day or time text: "07/03". */
export function day_short(text: string): string {
  return `${text.slice(8, 10)}/${text.slice(5, 7)}`;
}

/** Day and month in the current year, with the whole year in another: "07/03", "05/01/2027". */
export function day_short_year(text: string, now: Date = new Date()): string {
  const year = text.slice(0, 4);
  return year === String(now.getFullYear()) ? day_short(text) : `${day_short(text)}/${year}`;
}

/** The first and last day of a month counted from 0. */
export function month_range(year: number, month: number): { from: string; to: string } {
  const first = `${String(year).padStart(4, "0")}-${two(month + 1)}-01`;
  return { from: first, to: day_add(month_shift(first, 1), -1) };
}

const MONTHS = ["janeiro", "fevereiro", "março", "abril", "maio", "junho", "julho", "agosto", "setembro", "outubro", "novembro", "dezembro"];

/** "março" for any day of that month. */
export function month_name(day: string): string {
  return MONTHS[Number(day.slice(5, 7)) - 1];
}

/** "março de 2026" for any day of that month. */
export function month_label(day: string): string {
  return `${month_name(day)} de ${day.slice(0, 4)}`;
}
