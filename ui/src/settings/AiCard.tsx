import { KeyRound, RotateCcw, Sparkles } from "lucide-react";
import { useCallback, useEffect, useRef, useState } from "react";
import { command_call, error_text } from "../bridge/command";
import { Badge } from "../kit/Badge";
import { Button } from "../kit/Button";
import { Notice, type NoticeTone } from "../kit/Notice";
import { SettingsCard } from "../kit/SettingsCard";
import { useUnsaved } from "../kit/unsaved";
import { embed_catch_up, setting_text, setting_write, usePageStore } from "../store/page_store";
import {
  AI_MODES,
  AI_PROVIDERS,
  type AiStatus,
  ai_mode,
  can_catch_up,
  chat_models,
  meaning_hint,
  meaning_line,
  provider_id,
  provider_row,
  provider_writes,
} from "./ai_logic";
import { LocalModelList } from "./LocalModelList";

type Message = { tone: NoticeTone; text: string } | null;

const SELECT = "h-10 w-full rounded-md border border-line-strong bg-raised px-3 text-[14px]";
const FIELD = "h-10 w-full rounded-md border border-line-strong bg-raised px-3 font-mono text-[13px]";

// A failed write leaves the stored value, which the control goes on showing.
const write = (key: string, value: unknown) => void setting_write(key, value).catch(() => {});

/** "IA e privacidade": who answers in the chat, the local server and models, the external provider. */
export function AiCard() {
  const { settings, embed } = usePageStore();
  const [status, setStatus] = useState<AiStatus | null>(null);
  const [key, setKey] = useState("");
  const [message, setMessage] = useState<Message>(null);
  const live = useRef(true);

  const refresh = useCallback(async () => {
    try {
      const s = await command_call<AiStatus>("ai_status");
      if (live.current) setStatus(s);
    } catch (e) {
      if (live.current) setMessage({ tone: "error", text: error_text(e) });
    }
  }, []);

  useEffect(() => {
    live.current = true;
    // A local server started meanwhile is seen when the user comes back to the window.
    const focus = () => void refresh();
    window.addEventListener("focus", focus);
    return () => {
      live.current = false;
      window.removeEventListener("focus", focus);
    };
  }, [refresh]);

  // On mount and whenever the embedding loop moves, so the counts follow it.
  useEffect(() => {
    void refresh();
  }, [embed.done, refresh]);

  const mode = ai_mode(settings);
  const pid = provider_id(settings);
  const row = provider_row(pid);
  const models = chat_models(status);
  const stored = status?.keys?.[pid] === true;
  const line = meaning_line(status, embed);

  const key_save = async (): Promise<boolean> => {
    setMessage(null);
    try {
      await command_call("ai_key_set", { provider: pid, key });
      if (!live.current) return true;
      setKey("");
      setMessage({ tone: "ok", text: "Chave guardada no chaveiro do sistema." });
      await refresh();
      return true;
    } catch (e) {
      if (live.current) setMessage({ tone: "error", text: error_text(e) });
      return false;
    }
  };
  useUnsaved(key !== "", key_save);

  const key_clear = async () => {
    setMessage(null);
    try {
      await command_call("ai_key_clear", { provider: pid });
    } catch (e) {
      if (live.current) setMessage({ tone: "error", text: error_text(e) });
    }
    await refresh();
  };

  return (
    <SettingsCard
      title="IA e privacidade"
      desc="A IA lê só os trechos das suas notas que respondem à pergunta. Local fica no seu computador; externo só recebe algo depois que você vê e aprova o que vai sair."
      aside={status?.ollama ? <Badge tone="ok">Ollama ligado</Badge> : <Badge tone="muted">Ollama desligado</Badge>}
    >
      <div className="flex flex-col gap-4 text-[13.5px]">
        <div className="flex flex-col gap-2">
          <p className="font-medium">Busca por significado</p>
          {line === "hint" ? <Notice tone="muted">{meaning_hint(status?.ollama === true, mode)}</Notice> : <Notice tone={line.tone}>{line.text}</Notice>}
          {/* Without the model, the hint already says what the catch-up's failure would. */}
          {embed.error && line !== "hint" && <Notice tone="error">{embed.error}</Notice>}
          {can_catch_up(status, embed.running) && (
            <div>
              <Button icon={Sparkles} onClick={() => void embed_catch_up()}>
                Gerar agora
              </Button>
            </div>
          )}
        </div>

        <label className="flex flex-col gap-1.5">
          <span className="font-medium">Quem responde no chat</span>
          <select className={SELECT} value={mode} onChange={(e) => write("ai.mode", e.target.value)}>
            {AI_MODES.map((m) => (
              <option key={m.id} value={m.id}>
                {m.label}
              </option>
            ))}
          </select>
        </label>

        {mode !== "external" && (
          <div className="flex flex-col gap-1.5">
            <span id="ai-local-model" className="font-medium">
              Modelo local (Ollama)
            </span>
            {models.length > 0 ? (
              <select
                aria-labelledby="ai-local-model"
                className={SELECT}
                value={setting_text(settings, "ai.localModel")}
                onChange={(e) => write("ai.localModel", e.target.value)}
              >
                <option value="">Escolha um modelo</option>
                {models.map((m) => (
                  <option key={m.name} value={m.name}>
                    {m.name}
                  </option>
                ))}
              </select>
            ) : (
              <div className="flex flex-wrap items-center gap-2">
                <div className="min-w-[240px] flex-1">
                  <Notice tone="muted">
                    Nenhum modelo de conversa instalado. Para 8 GB de memória, baixe um modelo de 3B em “Modelos para baixar”, logo abaixo.
                  </Notice>
                </div>
                <Button variant="ghost" icon={RotateCcw} onClick={() => void refresh()}>
                  Verificar de novo
                </Button>
              </div>
            )}
          </div>
        )}

        {mode !== "external" && <LocalModelList status={status} refresh={refresh} />}

        {mode !== "local" && (
          <div className="flex flex-col gap-3 rounded-md border border-line p-4">
            <label className="flex flex-col gap-1.5">
              <span className="font-medium">Provedor externo</span>
              <select
                className={SELECT}
                value={pid}
                onChange={(e) => {
                  for (const [k, v] of provider_writes(e.target.value)) write(k, v);
                }}
              >
                {AI_PROVIDERS.map((p) => (
                  <option key={p.id} value={p.id}>
                    {p.name}
                  </option>
                ))}
              </select>
            </label>
            {!row.private && (
              <Notice tone="error">
                Atenção: a política deste provedor permite registrar ou usar para treino o que você envia. Prefira para perguntas sem
                dado sensível.
              </Notice>
            )}
            {row.id === "custom" && (
              <label className="flex flex-col gap-1.5">
                <span>Endereço da API (https)</span>
                <input
                  className={FIELD}
                  spellCheck={false}
                  placeholder="https://api.exemplo.com.br/v1"
                  value={setting_text(settings, "ai.externalBase")}
                  onChange={(e) => write("ai.externalBase", e.target.value)}
                />
              </label>
            )}
            <div className="flex flex-col gap-1.5">
              <label className="flex flex-col gap-1.5">
                <span>Modelo</span>
                <input
                  className={FIELD}
                  spellCheck={false}
                  placeholder={row.model ?? "nome-do-modelo"}
                  value={setting_text(settings, "ai.externalModel")}
                  onChange={(e) => write("ai.externalModel", e.target.value)}
                />
              </label>
              <span className="text-[12.5px] text-faint">
                Sugestão; confira o nome atual no site do provedor.{row.keyPage && ` Chave em ${row.keyPage}.`}
              </span>
            </div>
            <div className="flex flex-wrap gap-2">
              <input
                type="password"
                aria-label="Chave da API"
                autoComplete="off"
                placeholder={stored ? "Chave guardada (digite para trocar)" : "Cole a chave da API"}
                value={key}
                onChange={(e) => setKey(e.target.value)}
                className="h-10 min-w-[240px] flex-1 rounded-md border border-line-strong bg-raised px-3 text-[14px]"
              />
              <Button variant="primary" icon={KeyRound} onClick={() => void key_save()}>
                Guardar chave
              </Button>
              {stored && (
                <Button variant="ghost" onClick={() => void key_clear()}>
                  Remover
                </Button>
              )}
            </div>
            <Notice tone="muted">
              {stored
                ? "Chave guardada no chaveiro do sistema. Ela nunca fica no banco do Quorvelle nem aparece de novo na tela."
                : "Sem chave, o provedor externo não é usado."}
            </Notice>
          </div>
        )}

        {message && <Notice tone={message.tone}>{message.text}</Notice>}
      </div>
    </SettingsCard>
  );
}
