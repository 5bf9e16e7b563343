// The CRM's funnel stages and the names the user gave them in the vocabulary `ui.vocab`.

export const STAGE_KEYS = [
  "identificado",
  "qualificado",
  "contato",
  "conversa",
  "reuniao",
  "diagnostico",
  "proposta",
  "negociacao",
  "ganho",
  "perdido",
] as const;

export type StageKey = (typeof STAGE_KEYS)[number];

export const STAGE_DEFAULT_NAMES: Record<StageKey, string> = {
  identificado: "Identificado",
  qualificado: "Qualificado",
  contato: "Primeiro contato",
  conversa: "Em conversa",
  reuniao: "Reunião marcada",
  diagnostico: "Diagnóstico",
  proposta: "Proposta enviada",
  negociacao: "Negociação",
  ganho: "Ganho",
  perdido: "Perdido",
};

/** The first eight stages; `ganho` and `perdido` close an opportunity. */
export const OPEN_STAGES: readonly StageKey[] = STAGE_KEYS.slice(0, 8);

function member(v: unknown, key: string): unknown {
  return v !== null && typeof v === "object" && !Array.isArray(v) ? (v as Record<string, unknown>)[key] : undefined;
}

/**
 * The stage's name as the user sees it: the vocabulary's trimmed `name` under `stages` when it is
 * a text that is not blank, else the default name ("Perdido" for any unknown key).
 */
export function stage_label(vocab: unknown, key: string): string {
  const name = member(member(member(vocab, "stages"), key), "name");
  if (typeof name === "string" && name.trim() !== "") return name.trim();
  return Object.hasOwn(STAGE_DEFAULT_NAMES, key) ? STAGE_DEFAULT_NAMES[key as StageKey] : STAGE_DEFAULT_NAMES.perdido;
}

/** The default chance of closing at each stage, in percent, as the back end keeps it. */
export const STAGE_CHANCES: Record<StageKey, number> = {
  identificado: 5,
  qualificado: 10,
  contato: 15,
  conversa: 25,
  reuniao: 35,
  diagnostico: 45,
  proposta: 60,
  negociacao: 75,
  ganho: 100,
  perdido: 0,
};

/** The colour of each stage's pill and bars. */
export const STAGE_COLORS: Record<StageKey, string> = {
  identificado: "#8A93B4",
  qualificado: "#8A93B4",
  contato: "#C9A227",
  conversa: "#C9A227",
  reuniao: "#E0A800",
  diagnostico: "#E0A800",
  proposta: "#2238C4",
  negociacao: "#2238C4",
  ganho: "#1D6B45",
  perdido: "#8A93B4",
};

/** An opportunity is open while its stage closes nothing. */
export function stage_open(stage: string): boolean {
  return stage !== "ganho" && stage !== "perdido";
}

/** A stage key as the funnel screen places it: an unknown key counts as the first stage. */
export function stage_known(stage: string): StageKey {
  return Object.hasOwn(STAGE_DEFAULT_NAMES, stage) ? (stage as StageKey) : "identificado";
}
