import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { PAGE_INITIAL, PageStore, store_patch } from "../store/page_store";
import { type FakeBridge, type Handler, answer, bridge_install, bridge_remove, deferred, refuse, settle } from "../testing/fake_bridge";
import { AiCard } from "./AiCard";
import type { AiStatus } from "./ai_logic";
import { KnowledgeFolderCard } from "./KnowledgeFolderCard";

const STATUS: AiStatus = {
  ollama: true,
  ollamaError: null,
  models: [
    { name: "bge-m3:latest", embedding: true },
    { name: "llama3.2:3b", embedding: false },
  ],
  embedReady: true,
  vectorsDone: 3,
  vectorsTotal: 3,
  keys: { custom: false, gemini: false, groq: false, openrouter: false },
};

let fake: FakeBridge;

function install(handlers: Record<string, Handler> = {}) {
  fake = bridge_install({
    setting_set: answer(null),
    ai_status: answer(STATUS),
    ai_ram: answer(16),
    brain_index: answer({ notes: 0 }),
    ...handlers,
  });
}

async function acting(fn: () => void) {
  await act(async () => {
    fn();
    await settle();
  });
}

async function mount(ui: React.ReactElement, settings: Record<string, unknown> = {}) {
  store_patch({ settings });
  render(ui);
  await act(() => settle());
}

const calls = (cmd: string) => fake.calls.filter((c) => c.cmd === cmd).map((c) => c.args);
const writes = () => calls("setting_set");
const card = (name: string) => screen.getByRole("region", { name });

beforeEach(() => {
  PageStore.set({ ...PAGE_INITIAL, ready: true, loaded: true });
  install();
});
afterEach(() => {
  cleanup();
  bridge_remove();
});

describe("KnowledgeFolderCard", () => {
  it("checks the field as typed, and typing removes the result", async () => {
    install({ vault_check: answer({ exists: true, obsidian: true, notes: 50000, capped: true }) });
    await mount(<KnowledgeFolderCard />);
    const field = screen.getByLabelText("Pasta da base de conhecimento");
    expect(field.getAttribute("placeholder")).toBe("/home/voce/Documentos/notas");
    await acting(() => fireEvent.change(field, { target: { value: " /home/ana/notas " } }));
    await acting(() => fireEvent.click(screen.getByRole("button", { name: "Verificar" })));
    expect(calls("vault_check")).toEqual([{ path: " /home/ana/notas " }]);
    expect(screen.getByText("Mais de 50.000 notas .md · veio do Obsidian")).toBeTruthy();
    await acting(() => fireEvent.change(field, { target: { value: "/home/ana/nota" } }));
    expect(screen.queryByText("Mais de 50.000 notas .md · veio do Obsidian")).toBeNull();
  });

  it("reads Verificando… while the check runs and shows a missing folder", async () => {
    const wait = deferred();
    install({ vault_check: () => wait.promise });
    await mount(<KnowledgeFolderCard />);
    await acting(() => fireEvent.click(screen.getByRole("button", { name: "Verificar" })));
    expect(screen.getByRole("button", { name: "Verificando…" })).toHaveProperty("disabled", true);
    await acting(() => wait.resolve({ exists: false, obsidian: false, notes: 0, capped: false }));
    expect(screen.getByText("Pasta não encontrada.")).toBeTruthy();
    expect(screen.getByRole("button", { name: "Verificar" })).toBeTruthy();
  });

  it("saves the trimmed field; an empty one stores the empty text and reads Não definido", async () => {
    await mount(<KnowledgeFolderCard />, { "vault.path": "/home/ana/notas" });
    const c = card("Conhecimento");
    expect(within(c).getByText("Definido")).toBeTruthy();
    const field = screen.getByLabelText("Pasta da base de conhecimento") as HTMLInputElement;
    expect(field.value).toBe("/home/ana/notas");
    expect(screen.queryByText("Alteração não salva.")).toBeNull();
    await acting(() => fireEvent.change(field, { target: { value: "  /home/ana/outra " } }));
    expect(screen.getByText("Alteração não salva.")).toBeTruthy();
    await acting(() => fireEvent.click(screen.getByRole("button", { name: "Salvar" })));
    expect(writes()[0]).toEqual({ key: "vault.path", value: "/home/ana/outra" });
    expect(field.value).toBe("/home/ana/outra");
    expect(screen.queryByText("Alteração não salva.")).toBeNull();
    await acting(() => fireEvent.change(field, { target: { value: "   " } }));
    await acting(() => fireEvent.click(screen.getByRole("button", { name: "Salvar" })));
    expect(writes().at(-1)).toEqual({ key: "vault.path", value: "" });
    expect(within(c).getByText("Não definido")).toBeTruthy();
  });

  it("a failed save keeps the typed text and the unsaved note", async () => {
    install({ setting_set: refuse("disco cheio") });
    await mount(<KnowledgeFolderCard />, { "vault.path": "/home/ana/notas" });
    const field = screen.getByLabelText("Pasta da base de conhecimento") as HTMLInputElement;
    await acting(() => fireEvent.change(field, { target: { value: "/home/ana/outra" } }));
    await acting(() => fireEvent.click(screen.getByRole("button", { name: "Salvar" })));
    expect(field.value).toBe("/home/ana/outra");
    expect(screen.getByText("Alteração não salva.")).toBeTruthy();
    expect(screen.getByText("disco cheio")).toBeTruthy();
  });

  it("follows a write made elsewhere, and the checkbox writes vault.sensitive", async () => {
    await mount(<KnowledgeFolderCard />, { "vault.path": "/a", "vault.sensitive": true });
    const box = screen.getByRole("checkbox", { name: /Incluir pastas sensíveis/ }) as HTMLInputElement;
    expect(box.checked).toBe(true);
    await acting(() => store_patch({ settings: { "vault.path": "/b", "vault.sensitive": true } }));
    expect((screen.getByLabelText("Pasta da base de conhecimento") as HTMLInputElement).value).toBe("/b");
    await acting(() => fireEvent.click(box));
    expect(writes()).toEqual([{ key: "vault.sensitive", value: false }]);
  });
});

describe("AiCard", () => {
  it("shows the server, the counts in the ok tone and no Gerar agora when all passages are embedded", async () => {
    store_patch({ embed: { running: false, done: 3, total: 3, error: null } });
    await mount(<AiCard />);
    const c = card("IA e privacidade");
    expect(within(c).getByText("Ollama ligado")).toBeTruthy();
    const counts = within(c).getByText("3 de 3 trechos com vetor (bge-m3, local).");
    expect(counts.className).toContain("text-ok");
    expect(within(c).queryByRole("button", { name: "Gerar agora" })).toBeNull();
  });

  it("offers Gerar agora while passages lack vectors and shows the loop's error", async () => {
    install({ ai_status: answer({ ...STATUS, vectorsDone: 1, vectorsTotal: 3 }), brain_embed_step: answer({ embedded: 2, done: 3, total: 3 }) });
    store_patch({ embed: { running: false, done: 1, total: 3, error: "o modelo bge-m3 não está instalado no Ollama" } });
    await mount(<AiCard />);
    expect(screen.getByText("1 de 3 trechos com vetor (bge-m3, local).").className).toContain("text-muted");
    expect(screen.getByText("o modelo bge-m3 não está instalado no Ollama")).toBeTruthy();
    await acting(() => fireEvent.click(screen.getByRole("button", { name: "Gerar agora" })));
    expect(fake.names()).toContain("brain_embed_step");
  });

  it("with the server off: badge, hints, no chat model and every Baixar disabled", async () => {
    install({
      ai_status: answer({ ...STATUS, ollama: false, ollamaError: "Ollama: não foi possível conectar", models: [], embedReady: false }),
    });
    await mount(<AiCard />);
    const c = card("IA e privacidade");
    expect(within(c).getByText("Ollama desligado")).toBeTruthy();
    expect(c.textContent).toContain("Para buscar por significado, abra o Ollama (a IA local) e baixe nele o modelo de busca bge-m3.");
    expect(c.textContent).toContain("Nenhum modelo de conversa instalado. Para 8 GB de memória, baixe um modelo de 3B em “Modelos para baixar”, logo abaixo.");
    expect(c.textContent).not.toContain("ollama pull");
    expect(c.textContent).toContain("não está rodando");
    const downloads = within(c).getAllByRole("button", { name: "Baixar" });
    expect(downloads).toHaveLength(7);
    for (const b of downloads) expect(b).toHaveProperty("disabled", true);
    const before = calls("ai_status").length;
    await acting(() => fireEvent.click(within(c).getByRole("button", { name: "Verificar de novo" })));
    expect(calls("ai_status").length).toBe(before + 1);
  });

  it("before the status arrives: Verificando…, Ollama desligado and the no-model hint; a failure shows its text", async () => {
    install({ ai_status: refuse("falhou o status") });
    await mount(<AiCard />);
    const c = card("IA e privacidade");
    expect(within(c).getByText("Verificando…")).toBeTruthy();
    expect(within(c).getByText("Ollama desligado")).toBeTruthy();
    expect(c.textContent).toContain("Nenhum modelo de conversa instalado.");
    expect(within(c).getByText("falhou o status")).toBeTruthy();
  });

  it("refreshes on focus and on each change of embed.done", async () => {
    await mount(<AiCard />);
    const n = calls("ai_status").length;
    await acting(() => window.dispatchEvent(new Event("focus")));
    expect(calls("ai_status").length).toBe(n + 1);
    await acting(() => store_patch({ embed: { ...PageStore.get().embed, done: 5 } }));
    expect(calls("ai_status").length).toBe(n + 2);
  });

  it("the mode and the local model each write once per change", async () => {
    await mount(<AiCard />, { "ai.localModel": "llama3.2:3b" });
    const selects = screen.getAllByRole("combobox");
    const [modeSelect, localSelect] = selects;
    expect((localSelect as HTMLSelectElement).value).toBe("llama3.2:3b");
    expect(within(localSelect).getAllByRole("option").map((o) => o.textContent)).toEqual(["Escolha um modelo", "llama3.2:3b"]);
    await acting(() => fireEvent.change(localSelect, { target: { value: "" } }));
    await acting(() => fireEvent.change(modeSelect, { target: { value: "external" } }));
    expect(writes()).toEqual([
      { key: "ai.localModel", value: "" },
      { key: "ai.mode", value: "external" },
    ]);
    // External only: the local parts go, the provider box stays.
    expect(screen.queryByText("Modelo local (Ollama)")).toBeNull();
    expect(screen.queryByText("Modelos para baixar")).toBeNull();
    expect(screen.getByText("Provedor externo")).toBeTruthy();
  });

  it.each([
    ["gemini", "Google Gemini", [{ key: "ai.provider", value: "gemini" }, { key: "ai.externalModel", value: "gemini-2.0-flash" }], true, false],
    ["custom", "Outro (compatível com OpenAI)", [{ key: "ai.provider", value: "custom" }], true, true],
    ["groq", "Groq", [{ key: "ai.provider", value: "groq" }, { key: "ai.externalModel", value: "llama-3.3-70b-versatile" }], false, false],
  ])("choosing %s writes %j", async (id, _name, expected, warned, base) => {
    await mount(<AiCard />, { "ai.provider": "openrouter", "ai.externalModel": "meu-modelo" });
    const provider = screen.getByRole("combobox", { name: "Provedor externo" });
    await acting(() => fireEvent.change(provider, { target: { value: id } }));
    expect(writes()).toEqual(expected);
    expect(screen.queryByText(/Atenção: a política deste provedor/) !== null).toBe(warned);
    expect(screen.queryByText("Endereço da API (https)") !== null).toBe(base);
    if (id === "custom") {
      expect((screen.getByRole("textbox", { name: "Modelo" }) as HTMLInputElement).value).toBe("meu-modelo");
      expect(screen.getByRole("textbox", { name: "Modelo" }).getAttribute("placeholder")).toBe("nome-do-modelo");
    }
  });

  it("the text fields write on every keystroke", async () => {
    await mount(<AiCard />, { "ai.provider": "custom" });
    await acting(() => fireEvent.change(screen.getByRole("textbox", { name: "Endereço da API (https)" }), { target: { value: "https://x/v1" } }));
    await acting(() => fireEvent.change(screen.getByRole("textbox", { name: "Modelo" }), { target: { value: "m" } }));
    expect(writes()).toEqual([
      { key: "ai.externalBase", value: "https://x/v1" },
      { key: "ai.externalModel", value: "m" },
    ]);
  });

  it("an empty key shows the core's refusal; a key is stored, shown as stored and can be removed", async () => {
    let stored = false;
    install({
      ai_status: () => ({ ...STATUS, keys: { ...STATUS.keys, groq: stored } }),
      ai_key_set: (args) => {
        if (String(args.key).trim() === "") return Promise.reject("chave vazia ou longa demais");
        stored = true;
        return null;
      },
      ai_key_clear: () => {
        stored = false;
        return null;
      },
    });
    await mount(<AiCard />);
    const key = screen.getByLabelText("Chave da API") as HTMLInputElement;
    expect(key.getAttribute("placeholder")).toBe("Cole a chave da API");
    expect(screen.getByText("Sem chave, o provedor externo não é usado.")).toBeTruthy();
    await acting(() => fireEvent.click(screen.getByRole("button", { name: "Guardar chave" })));
    expect(calls("ai_key_set")).toEqual([{ provider: "groq", key: "" }]);
    expect(screen.getByText("chave vazia ou longa demais")).toBeTruthy();

    await acting(() => fireEvent.change(key, { target: { value: "gsk_segredo" } }));
    await acting(() => fireEvent.click(screen.getByRole("button", { name: "Guardar chave" })));
    expect(key.value).toBe("");
    expect(screen.getByText("Chave guardada no chaveiro do sistema.")).toBeTruthy();
    expect(
      screen.getByText("Chave guardada no chaveiro do sistema. Ela nunca fica no banco do Quorvelle nem aparece de novo na tela."),
    ).toBeTruthy();
    expect(key.getAttribute("placeholder")).toBe("Chave guardada (digite para trocar)");
    expect(screen.queryByText("chave vazia ou longa demais")).toBeNull();

    await acting(() => fireEvent.click(screen.getByRole("button", { name: "Remover" })));
    expect(calls("ai_key_clear")).toEqual([{ provider: "groq" }]);
    expect(screen.queryByRole("button", { name: "Remover" })).toBeNull();
    expect(key.getAttribute("placeholder")).toBe("Cole a chave da API");
  });

  it("mode local hides the provider box", async () => {
    await mount(<AiCard />, { "ai.mode": "local" });
    expect(screen.queryByText("Provedor externo")).toBeNull();
    expect(screen.queryByLabelText("Chave da API")).toBeNull();
    expect(screen.getByText("Modelos para baixar")).toBeTruthy();
  });
});

describe("LocalModelList", () => {
  const rows = () => within(screen.getByRole("list", { name: "Modelos para baixar" })).getAllByRole("listitem");
  const row = (name: string) => within(screen.getByRole("list", { name: "Modelos para baixar" })).getByRole("listitem", { name });

  it.each([
    [16, 7, "· este computador tem 16 GB de memória"],
    [8, 4, "· este computador tem 8 GB de memória"],
    // Unknown memory: judged as 8 GB, no memory text.
    [0, 4, null],
  ])("%i GB from ai_ram shows %i rows", async (gb, count, heading) => {
    install({ ai_ram: answer(gb) });
    await mount(<AiCard />);
    expect(rows()).toHaveLength(count);
    if (heading) expect(screen.getByText(heading)).toBeTruthy();
    else expect(screen.queryByText(/este computador tem/)).toBeNull();
    expect(screen.getByText("Nomes e tamanhos do catálogo do Ollama (7 modelos; os maiores só aparecem com 16 GB ou mais).")).toBeTruthy();
  });

  it("a failed ai_ram counts as 8 GB", async () => {
    install({ ai_ram: refuse("sem sysinfo") });
    await mount(<AiCard />);
    expect(rows()).toHaveLength(4);
    expect(row("Qwen3.5 4B").textContent).not.toContain("Pede");
  });

  it("4 GB warns but still lets both rows download", async () => {
    install({ ai_ram: answer(4), ai_status: answer({ ...STATUS, models: [] }) });
    await mount(<AiCard />);
    expect(within(row("Llama 3.2 3B")).getByText(/Pede 6 GB de memória\./).textContent).toBe(" Pede 6 GB de memória.");
    expect(within(row("Qwen3.5 4B")).getByText(/Pede 8 GB de memória\./).textContent).toBe(" Pede 8 GB de memória.");
    expect(within(row("Qwen3.5 4B")).getByRole("button", { name: "Baixar" })).toHaveProperty("disabled", false);
  });

  it("a download shows its progress, blocks the others and ends installed after the refresh", async () => {
    const pull = deferred();
    let installed = false;
    install({
      ai_status: () => ({ ...STATUS, embedReady: installed, models: installed ? [{ name: "bge-m3:latest", embedding: true }] : [] }),
      ai_pull: () => pull.promise,
    });
    await mount(<AiCard />);
    await acting(() => fireEvent.click(within(row("bge-m3")).getByRole("button", { name: "Baixar" })));
    expect(calls("ai_pull")).toEqual([{ model: "bge-m3" }]);
    expect(within(row("bge-m3")).getByRole("button", { name: "Baixando…" })).toHaveProperty("disabled", true);
    expect(within(row("bge-m3")).getByText("começando")).toBeTruthy();
    for (const b of screen.getAllByRole("button", { name: "Baixar" })) expect(b).toHaveProperty("disabled", true);
    await acting(() => fake.emit("ai-pull", { model: "bge-m3", pct: 50, detail: "0,6 de 1,2 GB" }));
    expect(within(row("bge-m3")).getByText("0,6 de 1,2 GB")).toBeTruthy();
    const bar = within(row("bge-m3")).getByRole("progressbar");
    expect((bar.firstElementChild as HTMLElement).style.width).toBe("50%");
    installed = true;
    await acting(() => pull.resolve(null));
    expect(within(row("bge-m3")).getByText("instalado")).toBeTruthy();
    expect(within(row("bge-m3")).queryByRole("progressbar")).toBeNull();
    // The card's counts came back with the refresh: bge-m3 is there now.
    expect(screen.getByText("3 de 3 trechos com vetor (bge-m3, local).")).toBeTruthy();
    for (const b of screen.getAllByRole("button", { name: "Baixar" })) expect(b).toHaveProperty("disabled", false);
  });

  it("a failed download names the model under the list and frees the button", async () => {
    install({ ai_status: answer({ ...STATUS, models: [] }), ai_pull: refuse("o download não terminou") });
    await mount(<AiCard />);
    await acting(() => fireEvent.click(within(row("bge-m3")).getByRole("button", { name: "Baixar" })));
    expect(screen.getByText("bge-m3: o download não terminou")).toBeTruthy();
    expect(within(row("bge-m3")).getByRole("button", { name: "Baixar" })).toHaveProperty("disabled", false);
    expect(within(row("bge-m3")).queryByRole("progressbar")).toBeNull();
  });
});
