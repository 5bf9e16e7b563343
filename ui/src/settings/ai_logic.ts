// The rules of the notes folder and AI cards, kept out of the components so tables can test them.
import type { NoticeTone } from "../kit/Notice";

/** What `vault_check` answers for a folder. */
export interface VaultCheck {
  exists: boolean;
  obsidian: boolean;
  notes: number;
  capped: boolean;
}

export interface LocalModel {
  name: string;
  embedding: boolean;
}

/** What `ai_status` answers. */
export interface AiStatus {
  ollama: boolean;
  ollamaError: string | null;
  models: LocalModel[];
  embedReady: boolean;
  vectorsDone: number;
  vectorsTotal: number;
  keys: Record<string, boolean>;
}

// Grouped by hand: pt-BR in Intl leaves four-digit numbers ungrouped.
function thousands(n: number): string {
  return String(Math.trunc(n)).replace(/\B(?=(\d{3})+(?!\d))/g, ".");
}

/** The line a folder check shows, with its tone. */
export function vault_check_text(c: VaultCheck): { tone: NoticeTone; text: string } {
  if (!c.exists) return { tone: "error", text: "Pasta não encontrada." };
  return { tone: "ok", text: `${c.capped ? "Mais de " : ""}${thousands(c.notes)} notas .md${c.obsidian ? " · veio do Obsidian" : ""}` };
}

/** The field differs from a stored, non-empty folder. */
export function vault_unsaved(stored: string, field: string): boolean {
  return stored !== "" && field.trim() !== stored;
}

export type AiMode = "auto" | "local" | "external";

export const AI_MODES: ReadonlyArray<{ id: AiMode; label: string }> = [
  { id: "auto", label: "Automático: local quando estiver ligado, senão o externo (com sua permissão)" },
  { id: "local", label: "Só local (nada sai do computador)" },
  { id: "external", label: "Só externo (com sua permissão a cada envio)" },
];

export function ai_mode(settings: Record<string, unknown>): AiMode {
  const v = settings["ai.mode"];
  return v === "local" || v === "external" ? v : "auto";
}

export interface AiProvider {
  id: string;
  name: string;
  /** The suggested model, or null when the user names one. */
  model: string | null;
  /** Its terms neither log nor train on what is sent. */
  private: boolean;
  /** Where its keys are made, without scheme; null when there is no such page. */
  keyPage: string | null;
}

export const AI_PROVIDERS: readonly AiProvider[] = [
  { id: "groq", name: "Groq", model: "llama-3.3-70b-versatile", private: true, keyPage: "console.groq.com/keys" },
  { id: "gemini", name: "Google Gemini", model: "gemini-2.0-flash", private: false, keyPage: "aistudio.google.com/app/apikey" },
  {
    id: "openrouter",
    name: "OpenRouter",
    model: "meta-llama/llama-3.3-70b-instruct:free",
    private: false,
    keyPage: "openrouter.ai/keys",
  },
  { id: "custom", name: "Outro (compatível com OpenAI)", model: null, private: false, keyPage: null },
];

export function provider_id(settings: Record<string, unknown>): string {
  const v = settings["ai.provider"];
  return typeof v === "string" && v !== "" ? v : "groq";
}

export function provider_row(id: string): AiProvider {
  return AI_PROVIDERS.find((p) => p.id === id) ?? AI_PROVIDERS[0];
}

/** The settings a change of provider writes, in order: the provider, then its suggested model. */
export function provider_writes(id: string): Array<[string, string]> {
  const row = AI_PROVIDERS.find((p) => p.id === id);
  const writes: Array<[string, string]> = [["ai.provider", id]];
  if (row?.model) writes.push(["ai.externalModel", row.model]);
  return writes;
}

export function chat_models(status: AiStatus | null): LocalModel[] {
  return status ? status.models.filter((m) => !m.embedding) : [];
}

export interface EmbedView {
  running: boolean;
  done: number;
  total: number;
}

/** The meaning-search line: its tone and text, or null for the install hint. */
export function meaning_line(status: AiStatus | null, embed: EmbedView): { tone: NoticeTone; text: string } | "hint" {
  if (!status) return { tone: "muted", text: "Verificando…" };
  if (!status.embedReady) return "hint";
  const tone: NoticeTone = embed.total > 0 && embed.done >= embed.total ? "ok" : "muted";
  const text = embed.running
    ? `Gerando vetores… ${embed.done} de ${embed.total} trechos`
    : `${status.vectorsDone} de ${status.vectorsTotal} trechos com vetor (bge-m3, local).`;
  return { tone, text };
}

/** What the meaning search lacks while its model is not ready, said as the user can act on it. */
export function meaning_hint(ollama_on: boolean, mode: AiMode): string {
  if (!ollama_on) return "Para buscar por significado, abra o Ollama (a IA local) e baixe nele o modelo de busca bge-m3.";
  if (mode === "external")
    return "Falta o modelo de busca bge-m3 no Ollama. Para baixá-lo aqui, escolha em “Quem responde no chat” uma opção com a IA local.";
  return "Falta o modelo de busca bge-m3: baixe-o em “Modelos para baixar”, logo abaixo.";
}

export function can_catch_up(status: AiStatus | null, running: boolean): boolean {
  return !!status && status.embedReady && !running && status.vectorsDone < status.vectorsTotal;
}

export interface CatalogueRow {
  id: string;
  name: string;
  kind: "chat" | "embed";
  use: string;
  gb: number;
  ramGb: number;
  minShowRam?: number;
  vendor: string;
  license: string;
}

export const MODEL_CATALOGUE: readonly CatalogueRow[] = [
  {
    id: "qwen3.5:4b",
    name: "Qwen3.5 4B",
    kind: "chat",
    gb: 3.3,
    ramGb: 8,
    vendor: "Alibaba (Qwen)",
    license: "Apache 2.0 (uso livre, inclusive comercial)",
    use: "Conversar com as notas e o chat do dia a dia. Bom em português.",
  },
  { id: "bge-m3", name: "bge-m3", kind: "embed", gb: 1.2, ramGb: 4, vendor: "BAAI", license: "MIT", use: "Busca por significado no Conhecimento." },
  {
    id: "phi4-mini",
    name: "Phi-4-mini (3,8B)",
    kind: "chat",
    gb: 2.5,
    ramGb: 4,
    vendor: "Microsoft",
    license: "MIT",
    use: "Para computadores mais fracos. Respostas curtas, melhor em inglês.",
  },
  {
    id: "llama3.2:3b",
    name: "Llama 3.2 3B",
    kind: "chat",
    gb: 2,
    ramGb: 6,
    vendor: "Meta",
    license: "Llama Community License (livre até 700 milhões de usuários por mês)",
    use: "Leve. É o modelo usado hoje nos testes do app.",
  },
  {
    id: "gemma4:e4b",
    name: "Gemma 4 E4B",
    kind: "chat",
    gb: 6.6,
    ramGb: 12,
    minShowRam: 16,
    vendor: "Google",
    license: "Termos do Gemma (permite uso comercial, com regras de uso)",
    use: "Respostas melhores, ainda leve.",
  },
  {
    id: "gemma4:12b",
    name: "Gemma 4 12B",
    kind: "chat",
    gb: 8,
    ramGb: 16,
    minShowRam: 16,
    vendor: "Google",
    license: "Termos do Gemma",
    use: "A melhor qualidade da lista. Resumos e textos mais longos.",
  },
  {
    id: "llama3.1:8b",
    name: "Llama 3.1 8B",
    kind: "chat",
    gb: 4.9,
    ramGb: 12,
    minShowRam: 16,
    vendor: "Meta",
    license: "Llama Community License",
    use: "Alternativa equilibrada, muito testada.",
  },
];

/** The memory the rows are judged by: 8 GB while unknown. */
export function effective_memory(memory: number): number {
  return memory > 0 ? memory : 8;
}

export function row_offered(row: CatalogueRow, memory: number): boolean {
  return row.minShowRam === undefined || effective_memory(memory) >= row.minShowRam;
}

export function row_fits(row: CatalogueRow, memory: number): boolean {
  return effective_memory(memory) >= row.ramGb;
}

/** Listed under its own name, or, for a name without a tag, under the default tag. */
export function row_installed(row: CatalogueRow, status: AiStatus | null): boolean {
  if (!status) return false;
  return status.models.some((m) => m.name === row.id || (!row.id.includes(":") && m.name === `${row.id}:latest`));
}

const one_decimal = new Intl.NumberFormat("pt-BR", { maximumFractionDigits: 1 });

/** "3,3 GB · conversa", "1,2 GB · busca". */
export function row_size_text(row: CatalogueRow): string {
  return `${one_decimal.format(row.gb)} GB · ${row.kind === "embed" ? "busca" : "conversa"}`;
}

/** The bar's width in percent: the event's share, never below 3 so the bar shows at once. */
export function bar_width(pct: number): number {
  return Math.min(100, Math.max(3, Number.isFinite(pct) ? pct : 0));
}

export interface PullProgress {
  model: string;
  pct: number;
  detail: string;
}

/** An `ai-pull` payload, or null for anything else. */
export function pull_progress(payload: unknown): PullProgress | null {
  if (!payload || typeof payload !== "object") return null;
  const p = payload as Record<string, unknown>;
  if (typeof p.model !== "string" || typeof p.pct !== "number") return null;
  return { model: p.model, pct: p.pct, detail: typeof p.detail === "string" ? p.detail : "" };
}

/** A failed download under the list. */
export function pull_error(id: string, message: string): string {
  return `${id}: ${message}`;
}

/** Whole gigabytes from `ai_ram`; 0 for anything that is not a positive number. */
export function memory_of(answer: unknown): number {
  return typeof answer === "number" && Number.isFinite(answer) && answer > 0 ? Math.round(answer) : 0;
}
