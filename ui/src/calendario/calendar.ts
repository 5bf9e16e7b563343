// The calendar's arithmetic: weeks and months of local days, blocks placed into hours and lanes,
// and where a dropped item lands. Days are "AAAA-MM-DD" texts and starts "AAAA-MM-DDTHH:MM", as
// the back end stores them, so nothing here goes through time zones.
import { day_add, day_date } from "../kit/days";
import type { Task } from "../projetos/task";

/** One element of `calendar_range` and `calendar_unscheduled`. */
export interface CalendarTask {
  task: Task;
  project: string;
  column: string;
  columnColor: string | null;
  done: boolean;
}

export const HOUR_PX = 48;
export const PX_PER_MIN = HOUR_PX / 60;
export const STEP_MIN = 15;
export const DAY_MIN = 24 * 60;
/** A block without `schedMin` is drawn as the back end books it. */
export const BLOCK_DEFAULT_MIN = 60;

const two = (n: number) => String(n).padStart(2, "0");

/** The seven days, Monday first, of the week holding `day`. */
export function week_days(day: string): string[] {
  const back = (day_date(day).getDay() + 6) % 7;
  const monday = day_add(day, -back);
  return Array.from({ length: 7 }, (_, i) => day_add(monday, i));
}

/** Every day of the month holding `day`. */
export function month_days(day: string): string[] {
  const d = day_date(day);
  const count = new Date(d.getFullYear(), d.getMonth() + 1, 0).getDate();
  return Array.from({ length: count }, (_, i) => `${day.slice(0, 8)}${two(i + 1)}`);
}

const MONTHS = ["janeiro", "fevereiro", "março", "abril", "maio", "junho", "julho", "agosto", "setembro", "outubro", "novembro", "dezembro"];
export const WEEKDAY_SHORT = ["dom", "seg", "ter", "qua", "qui", "sex", "sáb"];

export function month_title(day: string): string {
  return `${MONTHS[Number(day.slice(5, 7)) - 1]} de ${day.slice(0, 4)}`;
}

/** "22 – 28 de dezembro de 2026", "29 de dezembro – 4 de janeiro de 2027", across years in full. */
export function week_title(days: string[]): string {
  const a = days[0];
  const b = days[days.length - 1];
  const da = Number(a.slice(8, 10));
  const db = Number(b.slice(8, 10));
  if (a.slice(0, 7) === b.slice(0, 7)) return `${da} – ${db} de ${month_title(b)}`;
  if (a.slice(0, 4) === b.slice(0, 4)) return `${da} de ${MONTHS[Number(a.slice(5, 7)) - 1]} – ${db} de ${month_title(b)}`;
  return `${da} de ${month_title(a)} – ${db} de ${month_title(b)}`;
}

export const weekday_of = (day: string) => WEEKDAY_SHORT[day_date(day).getDay()];

/** Minutes since midnight of a start text, or null when it is not "AAAA-MM-DDTHH:MM". */
export function start_minutes(start: string): number | null {
  const m = /^\d{4}-\d{2}-\d{2}T(\d{2}):(\d{2})$/.exec(start);
  if (!m) return null;
  const h = Number(m[1]);
  const min = Number(m[2]);
  return h < 24 && min < 60 ? h * 60 + min : null;
}

export const min_to_px = (min: number) => min * PX_PER_MIN;
export const px_to_min = (px: number) => px / PX_PER_MIN;

/** The start a drop gives: the day, and the top (px from the day's midnight) rounded to 15 minutes inside the day. */
export function drop_start(day: string, topPx: number): string {
  const snapped = Math.round(px_to_min(topPx) / STEP_MIN) * STEP_MIN;
  const min = Math.min(Math.max(snapped, 0), DAY_MIN - STEP_MIN);
  return `${day}T${two(Math.floor(min / 60))}:${two(min % 60)}`;
}

/** A block drawn in a day: its item, minutes from midnight to its top and bottom, and its lane among `lanes`. */
export interface Placed {
  item: CalendarTask;
  top: number;
  bottom: number;
  lane: number;
  lanes: number;
}

/**
 * The blocks of each day, side by side where they overlap: a group of blocks that overlap one
 * another (directly or through others) shares its lanes, each block taking the first lane free at
 * its start. Blocks are cut at midnight; an unreadable start is left out.
 */
export function blocks_place(items: readonly CalendarTask[], days: readonly string[]): Map<string, Placed[]> {
  const out = new Map<string, Placed[]>(days.map((d) => [d, []]));
  for (const item of items) {
    const s = item.task.schedStart;
    if (s === null) continue;
    const list = out.get(s.slice(0, 10));
    const top = start_minutes(s);
    if (!list || top === null) continue;
    const len = Math.max(item.task.schedMin ?? BLOCK_DEFAULT_MIN, 1);
    list.push({ item, top, bottom: Math.min(top + len, DAY_MIN), lane: 0, lanes: 1 });
  }
  for (const list of out.values()) {
    list.sort((a, b) => a.top - b.top || b.bottom - a.bottom || (a.item.task.id ?? 0) - (b.item.task.id ?? 0));
    let group: Placed[] = [];
    let ends: number[] = [];
    let groupEnd = -1;
    const close = () => {
      for (const p of group) p.lanes = ends.length;
    };
    for (const p of list) {
      if (p.top >= groupEnd) {
        close();
        group = [];
        ends = [];
      }
      let lane = ends.findIndex((end) => end <= p.top);
      if (lane < 0) {
        lane = ends.length;
        ends.push(p.bottom);
      } else ends[lane] = p.bottom;
      p.lane = lane;
      group.push(p);
      groupEnd = Math.max(groupEnd, p.bottom);
    }
    close();
  }
  return out;
}

/** The tasks due on each of the days, in title order. */
export function due_by_day(items: readonly CalendarTask[], days: readonly string[]): Map<string, CalendarTask[]> {
  const out = new Map<string, CalendarTask[]>(days.map((d) => [d, []]));
  for (const item of items) {
    const due = item.task.due;
    if (due !== null) out.get(due)?.push(item);
  }
  for (const list of out.values()) list.sort((a, b) => a.task.title.localeCompare(b.task.title, "pt-BR"));
  return out;
}

/**
 * The timeline: each task on its due day, or on its block's day when it has none; within a day
 * milestones first, then by title.
 */
export function timeline_days(items: readonly CalendarTask[], days: readonly string[]): Map<string, CalendarTask[]> {
  const out = new Map<string, CalendarTask[]>(days.map((d) => [d, []]));
  for (const item of items) {
    const day = item.task.due ?? item.task.schedStart?.slice(0, 10) ?? null;
    if (day !== null) out.get(day)?.push(item);
  }
  for (const list of out.values()) {
    list.sort((a, b) => Number(b.task.milestone) - Number(a.task.milestone) || a.task.title.localeCompare(b.task.title, "pt-BR"));
  }
  return out;
}

/** "09:30 – 10:15" for a placed block. */
export function span_text(top: number, bottom: number): string {
  const t = (m: number) => `${two(Math.floor(m / 60) % 24)}:${two(m % 60)}`;
  return `${t(top)} – ${t(bottom)}`;
}

/** The colour of an item: its column's, else the accent. */
export const item_color = (item: CalendarTask) => item.columnColor ?? "var(--t-accent)";
