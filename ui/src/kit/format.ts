// Formatters and parsers that turn money, times, sizes and dates into Portuguese text and back.
import { day_read } from "./days";

const money_format = new Intl.NumberFormat("pt-BR", { style: "currency", currency: "BRL" });

/** An amount in cents as Brazilian reais: "R$ 1.234,56"; a negative amount with a leading minus. */
export function money_text(cents: number): string {
  return money_format.format(cents / 100);
}

/**
 * Typed money in cents, or null when the text is not a number. Takes Brazilian and English
 * separators; parentheses or a leading minus make it negative. A single dot followed by exactly
 * three digits is a thousands separator, as a Brazilian user means "1.500".
 */
export function money_parse(typed: string): number | null {
  let t = typed.replace(/[R$\s]/g, "");
  if (t === "") return null;
  const negative = t.startsWith("-") || (t.endsWith(")") && t.slice(0, -1).includes("("));
  t = t.replace(/[-()]/g, "");
  const comma = t.includes(",");
  const dot = t.includes(".");
  if (comma && dot) {
    const decimal = t.lastIndexOf(",") > t.lastIndexOf(".") ? "," : ".";
    t = t.split(decimal === "," ? "." : ",").join("");
    if (decimal === ",") t = t.replace(",", ".");
  } else if (comma) {
    t = t.replace(",", ".");
  } else if (dot) {
    const dots = t.split(".").length - 1;
    if (dots > 1 || /^\d+\.\d{3}$/.test(t)) t = t.split(".").join("");
  }
  const m = /^(\d*)(?:\.(\d*))?$/.exec(t);
  if (!m || (m[1] === "" && (m[2] ?? "") === "")) return null;
  const whole = m[1] === "" ? 0 : Number(m[1]);
  const frac = (m[2] ?? "").padEnd(3, "0");
  let cents = whole * 100 + Number(frac.slice(0, 2)) + (Number(frac[2]) >= 5 ? 1 : 0);
  if (!Number.isFinite(cents) || !Number.isSafeInteger(cents)) return null;
  if (negative && cents !== 0) cents = -cents;
  return cents;
}

/**
 * Cents of text.slice(from, to) when it is an optional minus, 1 to 15 digits and optionally a "."
 * or "," with 1 or 2 digits, read digit by digit in place; null for any other shape.
 */
export function money_plain_cents(text: string, from = 0, to = text.length): number | null {
  const n = to;
  let i = from < to && text.charCodeAt(from) === 45 ? from + 1 : from;
  const negative = i > from;
  const digits_from = i;
  let whole = 0;
  for (; i < n; i++) {
    const d = text.charCodeAt(i) - 48;
    if (d < 0 || d > 9) break;
    whole = whole * 10 + d;
  }
  const digits = i - digits_from;
  if (digits < 1 || digits > 15) return null;
  let frac = 0;
  if (i < n) {
    const mark = text.charCodeAt(i);
    const rest = n - i - 1;
    if ((mark !== 46 && mark !== 44) || rest < 1 || rest > 2) return null;
    const d1 = text.charCodeAt(i + 1) - 48;
    const d2 = rest === 2 ? text.charCodeAt(i + 2) - 48 : 0;
    if (d1 < 0 || d1 > 9 || d2 < 0 || d2 > 9) return null;
    frac = d1 * 10 + d2;
  }
  const cents = whole * 100 + frac;
  return negative && cents !== 0 ? -cents : cents;
}

/**
 * Money typed, written by a bank or stored by a workbook, in cents: a single "." is the decimal
 * mark here; two or more dots alone, or a dot before a comma, separate thousands; an exponent
 * ("1.5E+3") is read. A minus before or after the number, or parentheses, make it negative. Null
 * when the text is not a number.
 */
export function money_text_parse(text: string): number | null {
  // The usual shapes of a bank file, read without the general rules; they give the same result.
  const plain = money_plain_cents(text);
  if (plain !== null) return plain;
  let t = text.replace(/[R$\s]/g, "");
  if (t === "") return null;
  // Some banks write the minus after the number ("1.234,56-").
  const negative = t.startsWith("-") || t.endsWith("-") || (t.endsWith(")") && t.slice(0, -1).includes("("));
  // A minus right after an exponent mark is the exponent's own sign, not the amount's.
  t = t.replace(/([eE])-(?=\d)/g, "$1~").replace(/[-()]/g, "");
  const comma = t.includes(",");
  const dot = t.includes(".");
  if (comma && dot) {
    if (t.lastIndexOf(",") > t.lastIndexOf(".")) t = t.split(".").join("").replace(",", ".");
    else t = t.split(",").join("");
  } else if (comma) {
    t = t.replace(",", ".");
  } else if (dot && t.indexOf(".") !== t.lastIndexOf(".")) {
    t = t.split(".").join("");
  }
  if (t === "") return 0;
  const m = /^(\d*)(?:\.(\d*))?(?:[eE]([+~]?)(\d+))?$/.exec(t);
  if (!m || (m[1] === "" && (m[2] ?? "") === "")) return null;
  const cents = m[4] === undefined ? cents_of(m[1], m[2] ?? "", 0) : cents_of(m[1], m[2] ?? "", (m[3] === "~" ? -1 : 1) * Number(m[4]));
  if (cents === null) return null;
  return negative && cents !== 0 ? -cents : cents;
}

/** Cents of the decimal whole.frac × 10^exp, halves rounded up, shifted digit by digit; null when too large. */
function cents_of(whole: string, frac: string, exp: number): number | null {
  if (exp > 20) return /[1-9]/.test(whole + frac) ? null : 0;
  const digits = whole + frac;
  const point = whole.length + exp + 2;
  let int_part: string;
  let rest: string;
  if (point <= 0) {
    int_part = "0";
    rest = "0".repeat(Math.min(-point, 2)) + digits;
  } else {
    int_part = digits.slice(0, point).padEnd(point, "0");
    rest = digits.slice(point);
  }
  const cents = Number(int_part || "0") + (rest !== "" && rest.charCodeAt(0) >= 53 ? 1 : 0);
  return Number.isSafeInteger(cents) ? cents : null;
}

/** A message as a sentence: the back end's texts begin in lower case to fit inside others. */
export function sentence_text(text: string): string {
  return text.charAt(0).toLocaleUpperCase("pt-BR") + text.slice(1);
}

/**
 * A time text as a local time: exactly 19 characters ("AAAA-MM-DDTHH:MM:SS") is a local date and
 * time; anything else is a date ("AAAA-MM-DD" at its start) at local midnight. Invalid text gives
 * an invalid date.
 */
export function stamp_parse(text: string): Date {
  if (text.length === 19) {
    const full = /^(\d{4})-(\d{2})-(\d{2})[T ](\d{2}):(\d{2}):(\d{2})$/.exec(text);
    if (full) return new Date(+full[1], +full[2] - 1, +full[3], +full[4], +full[5], +full[6]);
  }
  const day = /^(\d{4})-(\d{2})-(\d{2})/.exec(text);
  return day ? new Date(+day[1], +day[2] - 1, +day[3]) : new Date(NaN);
}

/** How long ago, in Portuguese: "agora", "há 5 min", "há 3 h", "há 2 dias"; "nunca" for nothing. */
export function ago_text(text: string | null | undefined, now: Date = new Date()): string {
  if (text === null || text === undefined || text === "") return "nunca";
  const t = stamp_parse(text).getTime();
  if (Number.isNaN(t)) return "nunca";
  const minutes = Math.max(0, Math.round((now.getTime() - t) / 60_000));
  if (minutes < 1) return "agora";
  if (minutes < 60) return `há ${minutes} min`;
  if (minutes < 2880) return `há ${Math.round(minutes / 60)} h`;
  return `há ${Math.round(minutes / 1440)} dias`;
}

function same_day(a: Date, b: Date): boolean {
  return a.getFullYear() === b.getFullYear() && a.getMonth() === b.getMonth() && a.getDate() === b.getDate();
}

/** "Hoje, 14:05", "Ontem, 23:59", "05/03, 10:00", or "05/03/2023, 10:00" in another year. */
export function when_text(text: string, now: Date = new Date()): string {
  const clock = text.slice(11, 16);
  const t = stamp_parse(text);
  if (same_day(t, now)) return `Hoje, ${clock}`;
  const yesterday = new Date(now.getFullYear(), now.getMonth(), now.getDate() - 1);
  if (same_day(t, yesterday)) return `Ontem, ${clock}`;
  const year = text.slice(0, 4);
  const date = `${text.slice(8, 10)}/${text.slice(5, 7)}`;
  return `${year === String(now.getFullYear()) ? date : `${date}/${year}`}, ${clock}`;
}

const mb_format = new Intl.NumberFormat("pt-BR", { maximumFractionDigits: 1 });

/** Bytes as megabytes with at most one decimal: "1,5 MB". */
export function size_mb_text(bytes: number): string {
  return `${mb_format.format(bytes / 1_048_576)} MB`;
}

// Day arithmetic lives with the other calendar days; these two are asked for from here too.
export { days_between, today_text } from "./days";

/**
 * A day written in a file or typed, as "AAAA-MM-DD": day/month/year at the start (a two-digit year
 * is 20xx, else four digits), else an "AAAA-MM-DD" start. What follows is ignored. Null when there
 * is none, or when the day it names is not on the calendar (31/02/2024, 2024-13-45, a five-digit year).
 */
export function date_text_parse(text: string): string | null {
  const br = /^(\d{1,2})\/(\d{1,2})\/(\d{4}|\d{2})(?!\d)/.exec(text);
  if (br) {
    const year = br[3].length === 2 ? `20${br[3]}` : br[3];
    return day_read(`${year}-${br[2].padStart(2, "0")}-${br[1].padStart(2, "0")}`);
  }
  const iso = /^(\d{4}-\d{2}-\d{2})(?!\d)/.exec(text);
  return iso ? day_read(iso[1]) : null;
}

// Windows-1252 differs from Latin-1 only in 0x80..0x9F; five of those codes are unassigned and
// stand for themselves, as browsers decode them. Decoded here so that every engine agrees.
const CP1252_HIGH = [
  0x20ac, 0x81, 0x201a, 0x192, 0x201e, 0x2026, 0x2020, 0x2021, 0x2c6, 0x2030, 0x160, 0x2039, 0x152, 0x8d, 0x17d, 0x8f,
  0x90, 0x2018, 0x2019, 0x201c, 0x201d, 0x2022, 0x2013, 0x2014, 0x2dc, 0x2122, 0x161, 0x203a, 0x153, 0x9d, 0x17e, 0x178,
];

function cp1252_decode(data: Uint8Array): string {
  let out = "";
  for (let i = 0; i < data.length; i += 4096) {
    const part = Array.from(data.subarray(i, i + 4096), (b) => (b >= 0x80 && b <= 0x9f ? CP1252_HIGH[b - 0x80] : b));
    out += String.fromCharCode(...part);
  }
  return out;
}

/** A picked file's bytes as text: UTF-8 strictly, else Windows-1252. */
export function text_decode(bytes: ArrayBuffer | Uint8Array): string {
  const data = bytes instanceof Uint8Array ? bytes : new Uint8Array(bytes);
  try {
    return new TextDecoder("utf-8", { fatal: true }).decode(data);
  } catch {
    return cp1252_decode(data);
  }
}

/** A chosen file's text: UTF-8 strictly, else Windows-1252. */
export async function file_text_read(file: { arrayBuffer(): Promise<ArrayBuffer> }): Promise<string> {
  return text_decode(await file.arrayBuffer());
}

/** The cloud-backup status members that say whether a backup is overdue. */
export interface CloudBackupStatus {
  enabled: boolean;
  everyHours: number;
  lastAt: string;
  lastError: string;
}

/** Backups are on and the last one failed, none was made, or the last is over two intervals old. */
export function backup_overdue(status: CloudBackupStatus, now: Date = new Date()): boolean {
  if (!status.enabled) return false;
  if (status.lastError) return true;
  if (!status.lastAt) return true;
  const last = stamp_parse(status.lastAt).getTime();
  if (Number.isNaN(last)) return true;
  return now.getTime() - last > status.everyHours * 2 * 3_600_000;
}

const whole_format = new Intl.NumberFormat("pt-BR", { style: "currency", currency: "BRL", maximumFractionDigits: 0, minimumFractionDigits: 0 });

/** An amount in cents as whole reais, rounded: "R$ 1.235" for 123 456 cents. */
export function money_whole_text(cents: number): string {
  return whole_format.format(Math.round(cents / 100));
}
