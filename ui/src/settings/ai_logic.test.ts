import { describe, expect, it } from "vitest";
import {
  AI_PROVIDERS,
  type AiStatus,
  MODEL_CATALOGUE,
  ai_mode,
  bar_width,
  can_catch_up,
  chat_models,
  meaning_hint,
  meaning_line,
  memory_of,
  provider_row,
  provider_writes,
  pull_progress,
  row_fits,
  row_installed,
  row_offered,
  row_size_text,
  vault_check_text,
  vault_unsaved,
} from "./ai_logic";

const status = (over: Partial<AiStatus> = {}): AiStatus => ({
  ollama: true,
  ollamaError: null,
  models: [],
  embedReady: true,
  vectorsDone: 0,
  vectorsTotal: 0,
  keys: {},
  ...over,
});

const row = (id: string) => MODEL_CATALOGUE.find((r) => r.id === id)!;
const offered = (memory: number) => MODEL_CATALOGUE.filter((r) => row_offered(r, memory)).map((r) => r.id);

describe("the folder check", () => {
  it.each([
    [{ exists: true, obsidian: false, notes: 0, capped: false }, "ok", "0 notas .md"],
    [{ exists: true, obsidian: false, notes: 1234, capped: false }, "ok", "1.234 notas .md"],
    [{ exists: true, obsidian: true, notes: 12345, capped: false }, "ok", "12.345 notas .md · veio do Obsidian"],
    [{ exists: true, obsidian: false, notes: 50000, capped: true }, "ok", "Mais de 50.000 notas .md"],
    [{ exists: false, obsidian: false, notes: 0, capped: false }, "error", "Pasta não encontrada."],
  ])("%o reads as %s %s", (check, tone, text) => {
    expect(vault_check_text(check)).toEqual({ tone, text });
  });

  it.each([
    ["", "", false],
    ["", "/home/ana/notas", false],
    ["/home/ana/notas", "/home/ana/notas", false],
    ["/home/ana/notas", "  /home/ana/notas  ", false],
    ["/home/ana/notas", "/home/ana/outra", true],
    ["/home/ana/notas", "", true],
  ])("stored %j, field %j: unsaved %s", (stored, field, unsaved) => {
    expect(vault_unsaved(stored, field)).toBe(unsaved);
  });
});

describe("the chat settings", () => {
  it.each([
    [{}, "auto"],
    [{ "ai.mode": "local" }, "local"],
    [{ "ai.mode": "external" }, "external"],
    [{ "ai.mode": "outro" }, "auto"],
  ])("mode of %o is %s", (settings, mode) => {
    expect(ai_mode(settings)).toBe(mode);
  });

  it.each([
    ["groq", [["ai.provider", "groq"], ["ai.externalModel", "llama-3.3-70b-versatile"]]],
    ["gemini", [["ai.provider", "gemini"], ["ai.externalModel", "gemini-2.0-flash"]]],
    ["openrouter", [["ai.provider", "openrouter"], ["ai.externalModel", "meta-llama/llama-3.3-70b-instruct:free"]]],
    // No suggestion: the model the user typed stays.
    ["custom", [["ai.provider", "custom"]]],
  ])("choosing %s writes %j", (id, writes) => {
    expect(provider_writes(id)).toEqual(writes);
  });

  it("only Groq is private, and an unknown id falls back to the first row", () => {
    expect(AI_PROVIDERS.filter((p) => p.private).map((p) => p.id)).toEqual(["groq"]);
    expect(provider_row("nenhum").id).toBe("groq");
    expect(AI_PROVIDERS.map((p) => p.name)).toEqual(["Groq", "Google Gemini", "OpenRouter", "Outro (compatível com OpenAI)"]);
  });

  it("chat models leave out the ones that only make vectors, and none while the status is missing", () => {
    const s = status({ models: [{ name: "bge-m3:latest", embedding: true }, { name: "llama3.2:3b", embedding: false }] });
    expect(chat_models(s).map((m) => m.name)).toEqual(["llama3.2:3b"]);
    expect(chat_models(null)).toEqual([]);
  });
});

describe("the meaning-search line", () => {
  const idle = { running: false, done: 0, total: 0 };
  it.each([
    ["no status", null, idle, { tone: "muted", text: "Verificando…" }],
    ["no bge-m3", status({ embedReady: false }), idle, "hint"],
    ["nothing indexed", status(), idle, { tone: "muted", text: "0 de 0 trechos com vetor (bge-m3, local)." }],
    [
      "all embedded",
      status({ vectorsDone: 4, vectorsTotal: 4 }),
      { running: false, done: 4, total: 4 },
      { tone: "ok", text: "4 de 4 trechos com vetor (bge-m3, local)." },
    ],
    [
      "half way",
      status({ vectorsDone: 2, vectorsTotal: 4 }),
      { running: false, done: 2, total: 4 },
      { tone: "muted", text: "2 de 4 trechos com vetor (bge-m3, local)." },
    ],
    [
      "running",
      status({ vectorsDone: 2, vectorsTotal: 4 }),
      { running: true, done: 3, total: 4 },
      { tone: "muted", text: "Gerando vetores… 3 de 4 trechos" },
    ],
  ])("%s", (_, s, embed, line) => {
    expect(meaning_line(s, embed)).toEqual(line);
  });

  it.each([
    [false, "auto", "Para buscar por significado, abra o Ollama (a IA local) e baixe nele o modelo de busca bge-m3."],
    [false, "external", "Para buscar por significado, abra o Ollama (a IA local) e baixe nele o modelo de busca bge-m3."],
    [true, "auto", "Falta o modelo de busca bge-m3: baixe-o em “Modelos para baixar”, logo abaixo."],
    [true, "local", "Falta o modelo de busca bge-m3: baixe-o em “Modelos para baixar”, logo abaixo."],
    [true, "external", "Falta o modelo de busca bge-m3 no Ollama. Para baixá-lo aqui, escolha em “Quem responde no chat” uma opção com a IA local."],
  ] as const)("the hint with the server on %s and mode %s", (on, mode, text) => {
    expect(meaning_hint(on, mode)).toBe(text);
  });

  it.each([
    ["missing passages", status({ vectorsDone: 1, vectorsTotal: 3 }), false, true],
    ["all embedded", status({ vectorsDone: 3, vectorsTotal: 3 }), false, false],
    ["loop running", status({ vectorsDone: 1, vectorsTotal: 3 }), true, false],
    ["no bge-m3", status({ embedReady: false, vectorsDone: 1, vectorsTotal: 3 }), false, false],
    ["no status", null, false, false],
  ])("Gerar agora with %s: %s", (_, s, running, shown) => {
    expect(can_catch_up(s, running)).toBe(shown);
  });
});

describe("the model catalogue", () => {
  const ALL = ["qwen3.5:4b", "bge-m3", "phi4-mini", "llama3.2:3b", "gemma4:e4b", "gemma4:12b", "llama3.1:8b"];
  const SMALL = ["qwen3.5:4b", "bge-m3", "phi4-mini", "llama3.2:3b"];

  it.each([
    [32, ALL],
    [16, ALL],
    [15, SMALL],
    [8, SMALL],
    [4, SMALL],
    // Unknown memory (ai_ram failed) counts as 8 GB.
    [0, SMALL],
  ])("%i GB offers %j", (memory, ids) => {
    expect(offered(memory)).toEqual(ids);
  });

  it.each([
    [16, []],
    [8, []],
    [0, []],
    [6, ["qwen3.5:4b"]],
    [4, ["qwen3.5:4b", "llama3.2:3b"]],
  ])("of the offered rows, %i GB warns on %j", (memory, ids) => {
    const warned = MODEL_CATALOGUE.filter((r) => row_offered(r, memory) && !row_fits(r, memory)).map((r) => r.id);
    expect(warned).toEqual(ids);
  });

  it("the warning texts name what each row asks", () => {
    expect([row("llama3.2:3b").ramGb, row("qwen3.5:4b").ramGb]).toEqual([6, 8]);
    expect(MODEL_CATALOGUE).toHaveLength(7);
  });

  it.each([
    ["bge-m3", ["bge-m3"], true],
    ["bge-m3", ["bge-m3:latest"], true],
    ["bge-m3", ["bge-m3:567m"], false],
    ["llama3.2:3b", ["llama3.2:3b"], true],
    ["llama3.2:3b", ["llama3.2:3b:latest"], false],
    ["llama3.2:3b", ["llama3.2:latest"], false],
    ["phi4-mini", [], false],
  ])("%s with %j installed: %s", (id, names, installed) => {
    expect(row_installed(row(id), status({ models: names.map((name) => ({ name, embedding: false })) }))).toBe(installed);
  });

  it("nothing is installed while the status is missing", () => {
    expect(row_installed(row("bge-m3"), null)).toBe(false);
  });

  it.each([
    ["qwen3.5:4b", "3,3 GB · conversa"],
    ["bge-m3", "1,2 GB · busca"],
    ["llama3.2:3b", "2 GB · conversa"],
    ["gemma4:12b", "8 GB · conversa"],
  ])("%s reads %s", (id, text) => {
    expect(row_size_text(row(id))).toBe(text);
  });
});

describe("the download's progress", () => {
  it.each([
    [0, 3],
    [2, 3],
    [50, 50],
    [100, 100],
    [140, 100],
    [Number.NaN, 3],
  ])("%d percent draws %d", (pct, width) => {
    expect(bar_width(pct)).toBe(width);
  });

  it.each([
    [{ model: "bge-m3", pct: 50, detail: "0,6 de 1,2 GB" }, { model: "bge-m3", pct: 50, detail: "0,6 de 1,2 GB" }],
    [{ model: "bge-m3", pct: 5 }, { model: "bge-m3", pct: 5, detail: "" }],
    [{ pct: 5 }, null],
    ["texto", null],
    [null, null],
  ])("payload %j is %j", (payload, progress) => {
    expect(pull_progress(payload)).toEqual(progress);
  });

  it.each([
    [16, 16],
    [15.6, 16],
    [0, 0],
    [-3, 0],
    ["16", 0],
    [null, 0],
  ])("ai_ram %j is %i GB", (answer, gb) => {
    expect(memory_of(answer)).toBe(gb);
  });
});
