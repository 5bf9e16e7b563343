// The test script's state and report: for each touched step its status (worked / failed / not
// checked) and the tester's note, kept in browser storage on this computer.
import { storage_read_json, storage_write } from "../events/storage";
import { TEST_STEPS, type TestStep } from "./steps";

export const CHECKLIST_KEY = "quorvelle.teste.fase4";

export type StepStatus = "ok" | "bug";

export interface StepMark {
  status?: StepStatus;
  note?: string;
}

export type Checklist = Record<string, StepMark>;

/** The stored state; anything that is not an object of marks reads as empty. */
export function checklist_read(): Checklist {
  const v = storage_read_json<unknown>(CHECKLIST_KEY, {});
  if (v === null || typeof v !== "object" || Array.isArray(v)) return {};
  const out: Checklist = {};
  for (const [id, mark] of Object.entries(v as Record<string, unknown>)) {
    if (mark === null || typeof mark !== "object") continue;
    const m = mark as Record<string, unknown>;
    const status = m.status === "ok" || m.status === "bug" ? m.status : undefined;
    out[id] = { ...(status ? { status } : {}), ...(typeof m.note === "string" ? { note: m.note } : {}) };
  }
  return out;
}

export function checklist_write(state: Checklist): void {
  storage_write(CHECKLIST_KEY, JSON.stringify(state));
}

/** A toggle: sets `status`, or clears it when the step already has it. The note always stays. */
export function status_toggle(state: Checklist, id: string, status: StepStatus): Checklist {
  const mark = state[id] ?? {};
  const next: StepMark = { ...mark };
  if (mark.status === status) delete next.status;
  else next.status = status;
  return { ...state, [id]: next };
}

export function note_set(state: Checklist, id: string, note: string): Checklist {
  return { ...state, [id]: { ...(state[id] ?? {}), note } };
}

/** Steps with a status, whichever. */
export function checked_count(state: Checklist, steps: readonly TestStep[] = TEST_STEPS): number {
  return steps.filter((s) => state[s.id]?.status !== undefined).length;
}

const two = (n: number) => String(n).padStart(2, "0");

/** "dd/mm/aaaa, hh:mm:ss" in local time. */
export function stamp_br(now: Date): string {
  return `${two(now.getDate())}/${two(now.getMonth() + 1)}/${now.getFullYear()}, ${two(now.getHours())}:${two(now.getMinutes())}:${two(now.getSeconds())}`;
}

/** The plain-text report: a header line, a blank line, then one line per step and its note. */
export function report_text(state: Checklist, now: Date, steps: readonly TestStep[] = TEST_STEPS): string {
  const lines = [`Teste da fase 4 · ${stamp_br(now)} · ${checked_count(state, steps)} de ${steps.length} passos`, ""];
  for (const s of steps) {
    const mark = state[s.id] ?? {};
    const box = mark.status === "ok" ? "[ok]" : mark.status === "bug" ? "[PROBLEMA]" : "[ ]";
    lines.push(`${box} ${s.title}`);
    if (mark.note) lines.push(`    ${mark.note}`);
  }
  return lines.join("\n");
}
