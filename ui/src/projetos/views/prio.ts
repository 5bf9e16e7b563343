// Prioritisation: the RICE, ICE and MoSCoW scores a task keeps in `prio` (the text of one JSON
// object), the order they give, and the edit of one member.
import type { Task } from "../task";
import { task_is_done } from "./columns";

export type PrioMode = "rice" | "ice" | "moscow";

export const PRIO_MODES: ReadonlyArray<{ id: PrioMode; label: string }> = [
  { id: "rice", label: "RICE" },
  { id: "ice", label: "ICE" },
  { id: "moscow", label: "MoSCoW" },
];

export const PRIO_MODE_KEY = "quorvelle.prio.mode";

export const MOSCOW: ReadonlyArray<{ id: string; label: string; short: string }> = [
  { id: "must", label: "Must (obrigatório)", short: "Must" },
  { id: "should", label: "Should (importante)", short: "Should" },
  { id: "could", label: "Could (desejável)", short: "Could" },
  { id: "wont", label: "Won't (agora não)", short: "Won't" },
];

/** The members of each numeric method with their names and the bounds the inputs offer. */
export const PRIO_FIELDS: Record<"rice" | "ice", ReadonlyArray<{ key: string; label: string; min: number; max?: number; step: number }>> = {
  rice: [
    { key: "r", label: "Alcance (pessoas/mês)", min: 0, step: 1 },
    { key: "i", label: "Impacto (0,25–3)", min: 0.25, max: 3, step: 0.25 },
    { key: "c", label: "Confiança (%)", min: 0, max: 100, step: 5 },
    { key: "e", label: "Esforço (semanas)", min: 0, step: 0.5 },
  ],
  ice: [
    { key: "i", label: "Impacto (1–10)", min: 1, max: 10, step: 1 },
    { key: "c", label: "Confiança (1–10)", min: 1, max: 10, step: 1 },
    { key: "e", label: "Facilidade (1–10)", min: 1, max: 10, step: 1 },
  ],
};

type Obj = Record<string, unknown>;

function is_obj(v: unknown): v is Obj {
  return v !== null && typeof v === "object" && !Array.isArray(v);
}

/** The stored text as an object; anything that does not read as one is no score. */
export function prio_read(text: string | null): Obj | null {
  if (text === null || text.trim() === "") return null;
  try {
    const v: unknown = JSON.parse(text);
    return is_obj(v) ? v : null;
  } catch {
    return null;
  }
}

function num(o: Obj, key: string): number | null {
  const v = o[key];
  return typeof v === "number" && Number.isFinite(v) ? v : null;
}

/** One number of a method's member object, or null. */
export function prio_number(p: Obj | null, mode: "rice" | "ice", key: string): number | null {
  const m = p?.[mode];
  return is_obj(m) ? num(m, key) : null;
}

/** RICE = r × i × c ÷ 100 ÷ e; null when a member is missing or the effort is not above zero. */
export function rice_score(p: Obj | null): number | null {
  const [r, i, c, e] = ["r", "i", "c", "e"].map((k) => prio_number(p, "rice", k));
  if (r === null || i === null || c === null || e === null || e <= 0) return null;
  return (r * i * c) / 100 / e;
}

/** ICE = i × c × e; null when a member is missing. */
export function ice_score(p: Obj | null): number | null {
  const [i, c, e] = ["i", "c", "e"].map((k) => prio_number(p, "ice", k));
  if (i === null || c === null || e === null) return null;
  return i * c * e;
}

/** The MoSCoW class's place in its order (0 must … 3 wont), or null. */
export function moscow_rank(p: Obj | null): number | null {
  const v = p?.moscow;
  const i = MOSCOW.findIndex((m) => m.id === v);
  return i < 0 ? null : i;
}

export interface PrioRow {
  task: Task;
  /** RICE or ICE score, or the MoSCoW rank; null = no score. */
  score: number | null;
}

interface Scores {
  rice: number | null;
  ice: number | null;
  moscow: number | null;
}

// Reading the JSON text is most of an order's cost, and a fresh board read brings the same texts
// again: the scores are kept by text. Bounded, as texts change while the user types.
const scores_cache = new Map<string, Scores>();

export function prio_scores(text: string | null): Scores {
  if (text === null) return { rice: null, ice: null, moscow: null };
  let s = scores_cache.get(text);
  if (s === undefined) {
    const p = prio_read(text);
    s = { rice: rice_score(p), ice: ice_score(p), moscow: moscow_rank(p) };
    if (scores_cache.size >= 20_000) scores_cache.clear();
    scores_cache.set(text, s);
  }
  return s;
}

/**
 * The open tasks ranked by the method: RICE and ICE by score, highest first; MoSCoW by its order.
 * Ties keep the order given (the board's); tasks without a score come last.
 */
export function prio_order(mode: PrioMode, tasks: readonly Task[], done: ReadonlySet<number>): PrioRow[] {
  const rows: PrioRow[] = [];
  const none: PrioRow[] = [];
  for (const t of tasks) {
    if (task_is_done(t, done)) continue;
    const score = prio_scores(t.prio)[mode];
    (score === null ? none : rows).push({ task: t, score });
  }
  // Array sort is stable, so equal scores keep the board's order.
  rows.sort(mode === "moscow" ? (a, b) => (a.score as number) - (b.score as number) : (a, b) => (b.score as number) - (a.score as number));
  return rows.concat(none);
}

/**
 * The `prio` text after changing one member: every other member (of this method and of the others,
 * and any the page does not know) is kept. `value` null removes the member; an object left empty
 * is no score (null).
 */
export function prio_set(text: string | null, mode: PrioMode, key: string | null, value: number | string | null): string | null {
  const p: Obj = { ...(prio_read(text) ?? {}) };
  if (mode === "moscow") {
    if (value === null || value === "") delete p.moscow;
    else p.moscow = value;
  } else if (key !== null) {
    const m: Obj = is_obj(p[mode]) ? { ...(p[mode] as Obj) } : {};
    if (value === null || value === "") delete m[key];
    else m[key] = value;
    if (Object.keys(m).length === 0) delete p[mode];
    else p[mode] = m;
  }
  return Object.keys(p).length === 0 ? null : JSON.stringify(p);
}

/** A score as shown: whole when whole, else two decimals, in Brazilian form. */
export function score_text(n: number): string {
  return Number.isInteger(n) ? n.toLocaleString("pt-BR") : n.toLocaleString("pt-BR", { minimumFractionDigits: 2, maximumFractionDigits: 2 });
}
