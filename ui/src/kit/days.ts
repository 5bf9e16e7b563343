// Local calendar days as "AAAA-MM-DD". Arithmetic runs on the local date at noon, so a change of
// daylight-saving time never moves a day.
import { today_text } from "./format";

function noon(day: string): Date {
  const [y, m, d] = day.split("-").map(Number);
  return new Date(y, m - 1, d, 12);
}

export function day_today(now: Date = new Date()): string {
  return today_text(now);
}

/** The day `n` days after `day` (before it when `n` is negative). */
export function day_add(day: string, n: number): string {
  const t = noon(day);
  t.setDate(t.getDate() + n);
  return today_text(t);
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
  const weekday = (noon(today).getDay() + 6) % 7;
  return day_add(today, -weekday);
}

/** Day and month of a day or time text: "07/03". */
export function day_short(text: string): string {
  return `${text.slice(8, 10)}/${text.slice(5, 7)}`;
}

const two = (n: number) => String(n).padStart(2, "0");

/** The first and last day of a month counted from 0. */
export function month_range(year: number, month: number): { from: string; to: string } {
  const last = new Date(Date.UTC(year, month + 1, 0)).getUTCDate();
  return { from: `${year}-${two(month + 1)}-01`, to: `${year}-${two(month + 1)}-${two(last)}` };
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
