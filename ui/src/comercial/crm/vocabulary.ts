// The settings card's copy of the CRM vocabulary `ui.vocab`: the six words, the ten stages and the
// loss reasons as the card edits them, and the whole object it writes back.
import { OPEN_STAGES, STAGE_DEFAULT_NAMES, STAGE_KEYS, type StageKey, stage_label } from "../../crm/stages";
import { DEFAULT_LOSS_REASONS, type TermKey, type Vocab } from "./funnel";

export const TERM_KEYS: readonly TermKey[] = ["empresa", "empresas", "oportunidade", "oportunidades", "projeto", "proposta"];

/** The longest stage name, as the board's rename field allows. */
export const STAGE_NAME_MAX = 40;

export interface LossReason {
  name: string;
  hidden: boolean;
}

export interface VocabDraft {
  /** The typed word per key; empty keeps the default word. */
  terms: Record<TermKey, string>;
  /** The name per stage (the current label to begin with) and, for open stages, whether it is hidden. */
  stages: Record<StageKey, { name: string; hidden: boolean }>;
  lost: LossReason[];
}

const object_of = (v: unknown): Record<string, unknown> =>
  v !== null && typeof v === "object" && !Array.isArray(v) ? (v as Record<string, unknown>) : {};

const defaults_lost = (): LossReason[] => DEFAULT_LOSS_REASONS.map((name) => ({ name, hidden: false }));

/** The card's fields from the stored vocabulary; reasons start from the CRM's defaults when it has none. */
export function vocab_draft(vocab: Vocab): VocabDraft {
  const stored_terms = object_of(vocab.terms);
  const terms = {} as Record<TermKey, string>;
  for (const k of TERM_KEYS) {
    const t = stored_terms[k];
    terms[k] = typeof t === "string" ? t.trim() : "";
  }
  const stored_stages = object_of(vocab.stages);
  const stages = {} as VocabDraft["stages"];
  for (const s of STAGE_KEYS) stages[s] = { name: stage_label(vocab, s), hidden: object_of(stored_stages[s]).hidden === true };
  const lost = Array.isArray(vocab.lost)
    ? vocab.lost.map((e) => {
        const o = object_of(e);
        return { name: typeof o.name === "string" ? o.name : "", hidden: o.hidden === true };
      })
    : defaults_lost();
  return { terms, stages, lost };
}

const same_lost = (a: readonly LossReason[], b: readonly LossReason[]) =>
  a.length === b.length && a.every((r, i) => r.name === b[i].name && r.hidden === b[i].hidden);

/**
 * The whole vocabulary to store: the card's words, stage names and hidden marks, and reasons over
 * what was stored. A blank word, or a stage name that is blank or its default, removes its
 * override; blank reasons are dropped. Members the card does not edit (`pack`, other keys of a
 * stage or of `terms`) stay as they were, and an untouched list of default reasons is not written.
 */
export function vocab_write(vocab: Vocab, draft: VocabDraft): Vocab {
  const terms = { ...object_of(vocab.terms) };
  for (const k of TERM_KEYS) {
    const t = draft.terms[k].trim();
    if (t === "") delete terms[k];
    else terms[k] = t;
  }
  const stages = { ...object_of(vocab.stages) };
  for (const s of STAGE_KEYS) {
    const entry = { ...object_of(stages[s]) };
    const name = draft.stages[s].name.trim().slice(0, STAGE_NAME_MAX);
    if (name === "" || name === STAGE_DEFAULT_NAMES[s]) delete entry.name;
    else entry.name = name;
    if (OPEN_STAGES.includes(s)) {
      if (draft.stages[s].hidden) entry.hidden = true;
      else delete entry.hidden;
    }
    if (Object.keys(entry).length === 0) delete stages[s];
    else stages[s] = entry;
  }
  const lost = draft.lost.map((r) => ({ name: r.name.trim(), hidden: r.hidden })).filter((r) => r.name !== "");
  const out: Vocab = { ...vocab, terms, stages, lost };
  if (!Array.isArray(vocab.lost) && same_lost(lost, defaults_lost())) delete out.lost;
  return out;
}

// The reasons list: each change answers a new list.

export function lost_add(list: readonly LossReason[], name: string): LossReason[] {
  const n = name.trim();
  return n === "" ? [...list] : [...list, { name: n, hidden: false }];
}

export function lost_change(list: readonly LossReason[], i: number, change: Partial<LossReason>): LossReason[] {
  return list.map((r, j) => (j === i ? { ...r, ...change } : r));
}

export function lost_remove(list: readonly LossReason[], i: number): LossReason[] {
  return list.filter((_, j) => j !== i);
}

/** Moves a reason one place up (-1) or down (+1); at an end nothing moves. */
export function lost_shift(list: readonly LossReason[], i: number, by: -1 | 1): LossReason[] {
  const j = i + by;
  if (i < 0 || i >= list.length || j < 0 || j >= list.length) return [...list];
  const out = [...list];
  [out[i], out[j]] = [out[j], out[i]];
  return out;
}
