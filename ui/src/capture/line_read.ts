// Reading one typed line: a CRM client, a date, a time and #tags come out, the rest is the title.
// Pure, so the capture window and the chat's orders read a line alike.
import { fold_keep } from "../kit/fold";
import { day_add, today_text } from "../kit";

export interface LineCompany {
  id: number;
  name: string;
  scope: string;
}

export type LineKind = "inbox" | "tarefa" | "followup";

export interface LineRead<C extends LineCompany = LineCompany> {
  title: string;
  date: string | null;
  time: string | null;
  tags: string[];
  company: C | null;
  kind: LineKind;
  chips: string[];
}

const MARK = "\u0001";

const WEEKDAYS: [RegExp, number][] = [
  [/\bdomingo\b/, 0],
  [/\bsegunda(-feira)?\b/, 1],
  [/\bterca(-feira)?\b/, 2],
  [/\bquarta(-feira)?\b/, 3],
  [/\bquinta(-feira)?\b/, 4],
  [/\bsexta(-feira)?\b/, 5],
  [/\bsabado\b/, 6],
  [/\bseg\b/, 1],
  [/\bter\b/, 2],
  [/\bqua\b/, 3],
  [/\bqui\b/, 4],
  [/\bsex\b/, 5],
  [/\bsab\b/, 6],
  [/\bdom\b/, 0],
];

const two = (n: number) => String(n).padStart(2, "0");

/** The companies longest name first; the sort is stable, so ties keep the given order. */
export function by_name_length<C extends { name: string }>(list: readonly C[]): C[] {
  return [...list].sort((a, b) => b.name.trim().length - a.name.trim().length);
}

// Companies sorted and folded once per list: a line is read on every keystroke against thousands.
const prepared = new WeakMap<readonly LineCompany[], { c: LineCompany; f: string }[]>();

function companies_ready<C extends LineCompany>(companies: readonly C[]): { c: C; f: string }[] {
  let ready = prepared.get(companies);
  if (!ready) {
    ready = by_name_length(companies)
      .filter((c) => c.name.trim().length >= 3)
      .map((c) => ({ c, f: fold_keep(c.name.trim()) }));
    prepared.set(companies, ready);
  }
  return ready as { c: C; f: string }[];
}

/** The first company (longest names first) of at least 3 characters whose folded name is in the folded text. */
export function company_in<C extends LineCompany>(folded: string, companies: readonly C[]): C | null {
  for (const { c, f } of companies_ready(companies)) if (folded.includes(f)) return c;
  return null;
}

/** A day of the calendar as "AAAA-MM-DD", a day beyond the month's end carrying into the next. */
function day_of(y: number, m: number, d: number): string {
  return today_text(new Date(y, m - 1, d, 12));
}

/** Short weekday, day and month in Portuguese: "sex, 02/01". */
export function day_chip(day: string): string {
  const [y, m, d] = day.split("-").map(Number);
  const text = new Date(y, m - 1, d, 12).toLocaleDateString("pt-BR", { weekday: "short", day: "2-digit", month: "2-digit" });
  return text.replace(".", "");
}

/** Reads a line against the companies, with `now` giving today. */
export function capture_line_read<C extends LineCompany>(line: string, companies: readonly C[], now: Date = new Date()): LineRead<C> {
  let typed = ` ${line} `;
  const company = company_in(fold_keep(typed), companies);
  if (company) {
    const name = company.name.trim();
    const at = fold_keep(typed).indexOf(fold_keep(name));
    typed = typed.slice(0, at) + MARK + typed.slice(at + name.length);
  }
  // Cuts the first match of `re` on the folded line out of the typed line.
  const cut = (re: RegExp): boolean => {
    const m = re.exec(fold_keep(typed));
    if (!m) return false;
    typed = typed.slice(0, m.index) + typed.slice(m.index + m[0].length);
    return true;
  };

  const today = today_text(now);
  const [ty, tm] = today.split("-").map(Number);
  const today_wd = new Date(ty, tm - 1, Number(today.slice(8, 10)), 12).getDay();
  let date: string | null = null;
  const folded = fold_keep(typed);
  if (/\bdepois de amanha\b/.test(folded) && cut(/\s(para |pra )?depois de amanha\b/)) date = day_add(today, 2);
  else if (/\bamanha\b/.test(folded) && cut(/\s(para |pra )?amanha\b/)) date = day_add(today, 1);
  else if (/\bhoje\b/.test(folded) && cut(/\s(para |pra )?hoje\b/)) date = today;
  else {
    const dm = /\b(\d{1,2})\/(\d{1,2})(?:\/(\d{2,4}))?\b/.exec(folded);
    if (dm) {
      const d = Number(dm[1]);
      const m = Number(dm[2]);
      let y = dm[3] === undefined ? ty : dm[3].length === 2 ? 2000 + Number(dm[3]) : Number(dm[3]);
      // A month outside 1–12 is refused rather than carried into another year.
      const exists = (yy: number) => m >= 1 && m <= 12 && d >= 1 && d <= new Date(yy, m, 0, 12).getDate();
      if (dm[3] === undefined && exists(y) && day_of(y, m, d) < today) y += 1;
      if (exists(y)) {
        date = day_of(y, m, d);
        cut(/\s(no |em |dia )?\d{1,2}\/\d{1,2}(\/\d{2,4})?\b/);
      }
    } else {
      for (const [re, wd] of WEEKDAYS) {
        if (!re.test(folded)) continue;
        const n = (wd - today_wd + 7) % 7 || 7;
        date = day_add(today, n);
        cut(new RegExp(`\\s(na |no |nesta |neste |proxima |proximo )?${re.source.slice(2)}`));
        break;
      }
      if (date === null) {
        const dn = /\bdia (\d{1,2})\b/.exec(folded);
        if (dn) {
          let at = day_of(ty, tm, Number(dn[1]));
          if (at < today) at = day_of(ty, tm + 1, Number(dn[1]));
          date = at;
          cut(/\s(no )?dia \d{1,2}\b/);
        }
      }
    }
  }

  let time: string | null = null;
  const tmatch = /\b(?:as |às )?(\d{1,2})(?:h(\d{2})?|:(\d{2}))\b|\bas (\d{1,2})\b/.exec(fold_keep(typed));
  if (tmatch) {
    const hour = Number(tmatch[1] ?? tmatch[4]);
    const min = Number(tmatch[2] ?? tmatch[3] ?? 0);
    if (hour < 24 && min < 60) {
      time = `${two(hour)}:${two(min)}`;
      cut(/\s(as |às )?(\d{1,2}(h(\d{2})?|:\d{2})|as \d{1,2})\b/);
      if (date === null) date = today;
    }
  }

  const tags: string[] = [];
  for (const m of typed.matchAll(/#([\p{L}0-9_-]+)/gu)) tags.push(m[1].toLowerCase());
  typed = typed.replace(/\s#[\p{L}0-9_-]+/gu, " ");

  if (company) typed = typed.replace(MARK, company.name.trim());

  const chips: string[] = [];
  if (date !== null) chips.push(day_chip(date) + (time !== null ? `, ${time}` : ""));
  if (company) chips.push(`${company.name} (CRM)`);
  for (const t of tags) chips.push(`#${t}`);

  let title = typed
    .replace(/\s+/g, " ")
    .replace(/\s+([,.;:!?])/g, "$1")
    .trim()
    .replace(/^(de|para|pra) /i, "");
  if (title === "") title = line.trim();

  const kind: LineKind = company ? "followup" : date !== null ? "tarefa" : "inbox";
  return { title, date, time, tags, company, kind, chips };
}
