// Project reports: the snapshot of a period that the page builds and stores, and the plain text
// that "Copiar como texto" puts on the clipboard.
import type { Column, Task } from "../task";
import type { Objective, Report, Sprint } from "./api";
import { day_add } from "../../kit/days";
import { day_br, day_start_stamp, stamp_within, stored_stamp_day } from "./days";
import { kr_progress, with_unit } from "./okr";
import { outcome_label, report_parse } from "./sprint";

export interface Snapshot {
  v: 1;
  totals: { total: number; done: number; open: number; overdue: number };
  delivered: Array<{ title: string; at: string }>;
  created: number;
  overdue: Array<{ title: string; due: string }>;
  upcoming: Array<{ title: string; due: string }>;
  milestones: string[];
  focusMin: number;
  sprintsClosed: Array<{ name: string; planned: number; done: number; outcome: string | null }>;
  activeSprint: { name: string; goal: string; planned: number; done: number } | null;
  krs: Array<{ title: string; current: number; target: number; unit: string; pct: number | null; confidence: number }>;
  gtd: { inbox: number; waiting: number } | null;
  columns: Array<{ name: string; count: number }>;
}

export interface SnapshotInput {
  columns: readonly Column[];
  tasks: readonly Task[];
  sprints: readonly Sprint[];
  objectives: readonly Objective[];
  /** Whether the project uses GTD. */
  gtd: boolean;
  from: string;
  to: string;
  today: string;
}

/**
 * The figures of a period in one pass over the tasks. Delivered and created count by the local day
 * of `doneAt` and `createdAt` within the period; overdue and upcoming (due within 14 days) look at
 * the open tasks from `today`; `focusMin` sums the minutes logged on the tasks.
 */
export function report_snapshot(p: SnapshotInput): Snapshot {
  const ids = p.columns.map((c) => c.id);
  const flags = p.columns.map((c) => c.done);
  const counts = new Int32Array(ids.length);
  // Column ids are integers close together: a table from id to position answers each task with
  // one read. Other ids keep a scan of the handful of columns; either way the first column wins.
  let base = Infinity;
  let top = -Infinity;
  let dense = true;
  for (const id of ids) {
    if (id === null) continue;
    if (!Number.isSafeInteger(id)) dense = false;
    if (id < base) base = id;
    if (id > top) top = id;
  }
  let slot: Int32Array | null = null;
  if (dense && top - base < 4096) {
    slot = new Int32Array(top - base + 1).fill(-1);
    for (let i = ids.length - 1; i >= 0; i--) {
      const id = ids[i];
      if (id !== null) slot[id - base] = i;
    }
  }
  const soon = day_add(p.today, 14);
  const far_first = p.today <= soon;
  // Compared as text against the period's bounds, so that no stamp is parsed in the loop.
  const lo = day_start_stamp(p.from);
  const hi = day_start_stamp(day_add(p.to, 1));
  // A stamp inside [lo, hi) shares their common start and has its next character between theirs;
  // that one character turns most stamps away without a text comparison.
  let at_gate = 0;
  while (at_gate < lo.length && lo.charCodeAt(at_gate) === hi.charCodeAt(at_gate)) at_gate++;
  const gate_lo = lo.charCodeAt(at_gate);
  const gate_hi = hi.charCodeAt(at_gate);
  const open = p.sprints.find((s) => s.closedAt === null) ?? null;
  const openId = open === null ? undefined : open.id;
  const { from, to, today, tasks } = p;
  const ncol = ids.length;
  let done_n = 0;
  let overdue_n = 0;
  const delivered: Snapshot["delivered"] = [];
  const overdue: Snapshot["overdue"] = [];
  const upcoming: Snapshot["upcoming"] = [];
  const milestones: string[] = [];
  let created = 0;
  let focusMin = 0;
  let planned = 0;
  let doneOpen = 0;
  let inbox = 0;
  let waiting = 0;
  for (let k = 0; k < tasks.length; k++) {
    const t = tasks[k];
    focusMin += t.spentMin;
    let done = false;
    const c = t.columnId;
    if (c !== null) {
      let at = -1;
      if (slot !== null) {
        const i = slot[c - base];
        if (i !== undefined) at = i;
      } else
        for (let i = 0; i < ncol; i++)
          if (ids[i] === c) {
            at = i;
            break;
          }
      if (at >= 0) {
        counts[at]++;
        done = flags[at];
      }
    }
    if (t.sprintId === openId && t.points !== null) {
      planned += t.points;
      if (done) doneOpen += t.points;
    }
    // Stored UTC stamps are judged here, without a call per task; other forms go by their day.
    const made = t.createdAt;
    if (made !== null) {
      if (made.length === 24 && made.charCodeAt(23) === 90) {
        const g = made.charCodeAt(at_gate);
        if (g >= gate_lo && g <= gate_hi && made >= lo && made < hi) created++;
      } else if (stamp_within(made, from, to, lo, hi)) created++;
    }
    if (done) {
      done_n++;
      const at = t.doneAt;
      if (at === null) continue;
      let inside: boolean;
      if (at.length === 24 && at.charCodeAt(23) === 90) {
        const g = at.charCodeAt(at_gate);
        inside = g >= gate_lo && g <= gate_hi && at >= lo && at < hi;
      } else inside = stamp_within(at, from, to, lo, hi);
      if (inside) {
        delivered.push({ title: t.title, at: stored_stamp_day(at) });
        if (t.milestone) milestones.push(t.title);
      }
      continue;
    }
    const g = t.gtdList;
    if (g !== null) {
      if (g === "inbox") inbox++;
      else if (g === "waiting") waiting++;
    }
    const due = t.due;
    if (due !== null) {
      // A date beyond the 14 days is settled by one comparison, while soon sorts after today.
      if (far_first && due > soon) continue;
      if (due < today) {
        overdue_n++;
        overdue.push({ title: t.title, due });
      } else if (due <= soon) upcoming.push({ title: t.title, due });
    }
  }
  const totals = { total: tasks.length, done: done_n, open: tasks.length - done_n, overdue: overdue_n };
  // Only the short list is sorted; the others keep the task order.
  upcoming.sort((a, b) => (a.due < b.due ? -1 : a.due > b.due ? 1 : 0));
  const sprintsClosed: Snapshot["sprintsClosed"] = [];
  for (const s of p.sprints) {
    if (s.closedAt === null || s.closedAt < p.from || s.closedAt > p.to) continue;
    const r = report_parse(s.report);
    sprintsClosed.push({ name: s.name, planned: r?.planned ?? 0, done: r?.done ?? 0, outcome: s.outcome });
  }
  const krs: Snapshot["krs"] = [];
  for (const o of p.objectives)
    for (const k of o.krs)
      krs.push({ title: k.title, current: k.current, target: k.target, unit: k.unit, pct: kr_progress(k), confidence: k.confidence });
  return {
    v: 1,
    totals,
    delivered,
    created,
    overdue,
    upcoming,
    milestones,
    focusMin,
    sprintsClosed,
    activeSprint: open === null ? null : { name: open.name, goal: open.goal, planned, done: doneOpen },
    krs,
    gtd: p.gtd ? { inbox, waiting } : null,
    columns: p.columns.map((c, i) => ({ name: c.name, count: counts[i] })),
  };
}

/** The default title of a report of a period. */
export function report_title(from: string, to: string): string {
  return from === to ? `Resumo de ${day_br(from)}` : `Resumo de ${day_br(from)} a ${day_br(to)}`;
}

/** The stored snapshot, or null when its text is not one (a report from elsewhere). */
export function snapshot_parse(data: string): Partial<Snapshot> | null {
  try {
    const o = JSON.parse(data) as unknown;
    return o !== null && typeof o === "object" && !Array.isArray(o) ? (o as Partial<Snapshot>) : null;
  } catch {
    return null;
  }
}

function hm(min: number): string {
  const h = Math.floor(min / 60);
  const m = min % 60;
  return h === 0 ? `${m} min` : m === 0 ? `${h} h` : `${h} h ${m} min`;
}

/** A stored report as plain text, to paste into a message or a note. */
export function report_text(r: Report, project: string): string {
  const s = snapshot_parse(r.data) ?? {};
  const lines: string[] = [];
  lines.push(r.title.trim() === "" ? report_title(r.periodFrom, r.periodTo) : r.title.trim());
  lines.push(`Projeto: ${project}`);
  lines.push(`Período: ${day_br(r.periodFrom)} a ${day_br(r.periodTo)}`);
  if (r.note.trim() !== "") lines.push("", r.note.trim());
  const section = (title: string, items: string[]) => {
    if (items.length === 0) return;
    lines.push("", `${title}:`, ...items.map((i) => `- ${i}`));
  };
  if (s.totals) {
    const t = s.totals;
    lines.push("", `Tarefas: ${t.total} no total, ${t.done} feitas, ${t.open} abertas, ${t.overdue} atrasadas`);
  }
  if (typeof s.created === "number") lines.push(`Criadas no período: ${s.created}`);
  if (typeof s.focusMin === "number" && s.focusMin > 0) lines.push(`Tempo registrado: ${hm(s.focusMin)}`);
  section("Entregas", (s.delivered ?? []).map((d) => `${d.title} (${day_br(d.at)})`));
  section("Marcos", s.milestones ?? []);
  section("Atrasadas", (s.overdue ?? []).map((d) => `${d.title} (prazo ${day_br(d.due)})`));
  section("Próximos 14 dias", (s.upcoming ?? []).map((d) => `${d.title} (prazo ${day_br(d.due)})`));
  if (s.activeSprint)
    section("Sprint em andamento", [
      `${s.activeSprint.name}: ${s.activeSprint.done} de ${s.activeSprint.planned} pontos${s.activeSprint.goal ? ` · meta: ${s.activeSprint.goal}` : ""}`,
    ]);
  section(
    "Sprints encerradas",
    (s.sprintsClosed ?? []).map((x) => `${x.name}: ${x.done} de ${x.planned} pontos · ${outcome_label(x.outcome)}`),
  );
  section(
    "Resultados-chave",
    (s.krs ?? []).map((k) => `${k.title}: ${with_unit(k.current, k.unit)} de ${with_unit(k.target, k.unit)}${k.pct === null ? "" : ` (${k.pct}%)`}`),
  );
  if (s.gtd) lines.push("", `GTD: ${s.gtd.inbox} na caixa de entrada, ${s.gtd.waiting} aguardando`);
  section("Colunas", (s.columns ?? []).map((c) => `${c.name}: ${c.count}`));
  return lines.join("\n");
}
