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
