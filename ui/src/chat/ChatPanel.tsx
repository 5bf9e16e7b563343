import { ArrowUp, FileText, Loader2, ShieldAlert, X } from "lucide-react";
import { useEffect, useRef, useState } from "react";
import { Button } from "../kit/Button";
import { focus_later } from "../kit/focus";
import { ChatActionCard } from "./actions/ChatActionCard";
import { ChatDoneList } from "./actions/ChatDoneList";
import type { Call, ChatAction, ChatContext } from "./actions/parse";
import type { ActionsOutcome } from "./session";
import {
  type AiChoice,
  type ChatMessage,
  type ChatPrepared,
  type ChunkHit,
  type ConsentChoice,
  answer_paragraphs,
  client_missing_text,
  consent_texts,
  provider_line,
  send_refusal,
  send_text,
  source_label,
  source_place,
} from "./chat_logic";

export const EMPTY_TEXT =
  "Pergunte sobre o que está nas suas notas, e eu respondo citando de onde tirei cada coisa. Ex.: \"o que decidi sobre preço?\". Ou peça: \"despesa 110 Figma\", \"tarefa revisar contrato sexta 10h\", \"crie uma sprint de 2 semanas no projeto Site com as urgentes\". Nada é gravado sem você confirmar.";

export interface ChatPanelProps {
  messages: ChatMessage[];
  onClose: () => void;
  onSend: (text: string) => void;
  onConsent: (id: number, choice: ConsentChoice, remember: boolean) => void;
  onOpen: (source: ChunkHit) => void;
  onActions?: (id: number, outcome: ActionsOutcome) => void;
  /** The client picked on the card of a client not found. */
  onClient?: (id: number, companyId: number) => void;
  /** The command bridge and router for the day's list of what the chat did. */
  call?: Call;
  navigate?: (to: string) => void;
}

/** The chat docked at the right of the content box. */
export function ChatPanel({ messages, onClose, onSend, onConsent, onOpen, onActions, onClient, call, navigate }: ChatPanelProps) {
  const [input, setInput] = useState("");
  const list = useRef<HTMLDivElement>(null);
  const box = useRef<HTMLTextAreaElement>(null);
  // Opened from the keyboard or a button, the panel is where the user goes on typing.
  useEffect(() => box.current?.focus(), []);
  // A card or button that held the focus may be gone with this change: the input takes it back.
  useEffect(() => focus_later(() => box.current), [messages]);
  // Only the list scrolls: scrolling an element into view would also move the clipped frame.
  useEffect(() => {
    const el = list.current;
    if (el && typeof el.scrollTo === "function") el.scrollTo({ top: el.scrollHeight, behavior: "smooth" });
  }, [messages]);

  const ready = send_text(input, messages);
  const refusal = send_refusal(input, messages);
  const send = () => {
    if (ready === null) return;
    onSend(ready);
    setInput("");
  };

  return (
    <section
      aria-label="Quorvelle Chat"
      className="anim-slide-in flex w-[400px] shrink-0 flex-col border-l border-line bg-panel"
      // Escape from anywhere in the panel closes it, unless a control inside used the key itself
      // or a card waits for confirmation: then Escape is the card's "Cancelar".
      onKeyDown={(e) => {
        if (e.key !== "Escape" || e.defaultPrevented || messages.some((m) => m.kind === "actions")) return;
        e.preventDefault();
        onClose();
      }}
    >
      <div className="flex h-12 shrink-0 items-center justify-between border-b border-line px-4">
        <p className="font-serif text-[15px]">Quorvelle Chat</p>
        <button
          type="button"
          onClick={onClose}
          aria-label="Fechar chat"
          title="Fechar chat"
          className="flex size-8 items-center justify-center rounded-md text-muted hover:bg-raised hover:text-fg"
        >
          <X size={16} aria-hidden />
        </button>
      </div>
      <div ref={list} role="log" aria-label="Conversa" className="flex min-h-0 flex-1 flex-col gap-3 overflow-y-auto p-4">
        {messages.length === 0 && <p className="text-[13.5px] leading-relaxed text-muted">{EMPTY_TEXT}</p>}
        {messages.map((m) => (
          <Message key={m.id} message={m} onConsent={onConsent} onOpen={onOpen} onActions={onActions} onClient={onClient} navigate={navigate} />
        ))}
        {call && navigate && <ChatDoneList call={call} navigate={navigate} />}
      </div>
      {refusal !== null && (
        <p role="status" className="shrink-0 border-t border-line px-3 pt-2 text-[12.5px] text-muted">
          {refusal}
        </p>
      )}
      <form
        className={`flex shrink-0 items-end gap-2 p-3 ${refusal === null ? "border-t border-line" : ""}`}
        onSubmit={(e) => {
          e.preventDefault();
          send();
        }}
      >
        <textarea
          ref={box}
          value={input}
          onChange={(e) => setInput(e.target.value)}
          onKeyDown={(e) => {
            if (e.key === "Enter" && !e.shiftKey && !e.nativeEvent.isComposing) {
              e.preventDefault();
              send();
            }
          }}
          rows={2}
          aria-label="Mensagem para o chat"
          placeholder="Pergunte ou peça: crie, lance, mova…"
          className="min-h-10 flex-1 resize-none rounded-md border border-line-strong bg-card px-3 py-2 text-[13.5px] text-fg placeholder:text-faint focus:border-accent focus:outline-none"
        />
        <button
          type="submit"
          disabled={ready === null}
          aria-label="Enviar mensagem"
          title="Enviar (Enter)"
          className="flex size-10 shrink-0 items-center justify-center rounded-md bg-accent text-on-accent hover:bg-accent-strong disabled:opacity-40"
        >
          <ArrowUp size={16} strokeWidth={2} aria-hidden />
        </button>
      </form>
    </section>
  );
}

function Message({
  message: m,
  onConsent,
  onOpen,
  onActions,
  onClient,
  navigate,
}: {
  message: ChatMessage;
  onConsent: ChatPanelProps["onConsent"];
  onOpen: ChatPanelProps["onOpen"];
  onActions: ChatPanelProps["onActions"];
  onClient: ChatPanelProps["onClient"];
  navigate: ChatPanelProps["navigate"];
}) {
  switch (m.kind) {
    case "user":
      return (
        <p className="max-w-[85%] self-end rounded-lg bg-accent-soft px-3 py-2 text-[13.5px] break-words whitespace-pre-wrap">
          {m.text}
        </p>
      );
    case "thinking":
      return (
        <p role="status" className="flex items-center gap-2 text-[13px] text-muted">
          <Loader2 size={14} className="shrink-0 animate-spin" aria-hidden />
          {m.text}
        </p>
      );
    case "notice":
      return (
        <div className="rounded-lg border border-line bg-raised/60 px-3 py-2.5 text-[13px] text-muted" data-kind="notice">
          <p className="break-words">{m.text}</p>
          {m.settings && navigate && (
            <div className="mt-2">
              <Button onClick={() => navigate("/configuracoes")}>Abrir Configurações</Button>
            </div>
          )}
          {m.sources && m.sources.length > 0 && <Sources label="Notas que encontrei" sources={m.sources} onOpen={onOpen} />}
        </div>
      );
    case "client":
      return (
        <div className="rounded-lg border border-line bg-raised/60 px-3 py-2.5 text-[13px] text-muted" data-kind="notice">
          <p className="break-words">{client_missing_text(m.missing)}</p>
          <div className="mt-2 flex flex-wrap gap-2">
            {m.missing.close.map((c) => (
              <Button key={c.id} onClick={() => onClient?.(m.id, c.id)}>
                {c.name}
              </Button>
            ))}
            {navigate && (
              <Button variant="ghost" onClick={() => navigate("/crm")}>
                Abrir o CRM
              </Button>
            )}
          </div>
        </div>
      );
    case "answer":
      return <Answer text={m.text} sources={m.sources} provider={m.provider} onOpen={onOpen} />;
    case "consent":
      return <ConsentCard id={m.id} prep={m.prep} onConsent={onConsent} />;
    case "actions":
      return (
        <ChatActionCard
          actions={m.actions as ChatAction[]}
          ctx={m.ctx as ChatContext}
          onDone={(text) => onActions?.(m.id, { kind: "done", text })}
          onCancel={() => onActions?.(m.id, { kind: "cancel" })}
          onAsk={() => onActions?.(m.id, { kind: "ask" })}
        />
      );
  }
}

function Answer({ text, sources, provider, onOpen }: { text: string; sources: ChunkHit[]; provider: AiChoice; onOpen: (s: ChunkHit) => void }) {
  return (
    <article className="rounded-lg border border-line bg-card px-3.5 py-3 text-[13.5px] leading-relaxed" data-kind="answer">
      <div className="flex flex-col gap-2">
        {answer_paragraphs(text, sources).map((p, i) => (
          <p key={i} className={p.inference ? "border-l-2 border-line-strong pl-3 text-muted italic" : "break-words"} data-inference={p.inference || undefined}>
            {p.pieces.map((piece, j) =>
              piece.kind === "text" ? (
                <span key={j}>{piece.text}</span>
              ) : (
                <button
                  key={j}
                  type="button"
                  title={piece.source.title}
                  onClick={() => onOpen(piece.source)}
                  className="mx-0.5 inline-flex h-[18px] min-w-[18px] items-center justify-center rounded bg-accent-soft px-1 align-[1px] font-mono text-[11px] text-link not-italic hover:bg-accent hover:text-on-accent"
                >
                  {piece.source.n}
                </button>
              ),
            )}
          </p>
        ))}
      </div>
      {sources.length > 0 && <Sources label="Fontes" sources={sources} onOpen={onOpen} />}
      <p className="mt-2.5 text-[11.5px] text-faint">{provider_line(provider)}</p>
    </article>
  );
}

function Sources({ label, sources, onOpen }: { label: string; sources: ChunkHit[]; onOpen: (s: ChunkHit) => void }) {
  return (
    <div className="mt-2.5 border-t border-line pt-2">
      <p className="mb-1 text-[11.5px] font-medium tracking-wide text-faint uppercase">{label}</p>
      <ul className="flex flex-col">
        {sources.map((s) => (
          <li key={`${s.n}-${s.chunk_id}`}>
            <button
              type="button"
              onClick={() => onOpen(s)}
              title={s.path}
              className="flex w-full items-baseline gap-2 rounded px-1.5 py-1 text-left text-[12.5px] text-fg hover:bg-hover"
            >
              <span className="w-4 shrink-0 font-mono text-[11px] text-faint">{s.n}</span>
              <span className="min-w-0 flex-1 truncate">{source_label(s)}</span>
            </button>
          </li>
        ))}
      </ul>
    </div>
  );
}

function ConsentCard({ id, prep, onConsent }: { id: number; prep: ChatPrepared; onConsent: ChatPanelProps["onConsent"] }) {
  const [remember, setRemember] = useState(false);
  const t = consent_texts(prep);
  return (
    <section aria-label="Isto vai sair do seu computador" className="rounded-lg border border-amber-line bg-amber-bg px-3.5 py-3 text-[13px] text-amber-fg">
      <h3 className="flex items-center gap-2 font-medium">
        <ShieldAlert size={15} aria-hidden />
        Isto vai sair do seu computador
      </h3>
      <p className="mt-1.5">
        {t.to}
        {t.what}
      </p>
      {prep.sources.length > 0 && (
        <ul className="mt-1.5 flex flex-col gap-0.5">
          {prep.sources.map((s) => (
            <li key={`${s.n}-${s.chunk_id}`} title={s.text} className="flex items-baseline gap-1.5 text-[12.5px]">
              <FileText size={12} className="shrink-0 translate-y-[1px]" aria-hidden />
              <span className="min-w-0 break-all">{source_place(s)}</span>
            </li>
          ))}
        </ul>
      )}
      <label className="mt-2.5 flex items-center gap-2 text-[12.5px]">
        <input type="checkbox" checked={remember} onChange={(e) => setRemember(e.target.checked)} className="accent-[var(--t-accent)]" />
        Não perguntar de novo até fechar o app
      </label>
      <div className="mt-3 flex flex-wrap gap-2">
        <Button variant="primary" onClick={() => onConsent(id, "send", remember)}>
          Enviar
        </Button>
        {t.questionOnly && <Button onClick={() => onConsent(id, "question", remember)}>Só a pergunta</Button>}
        <Button variant="ghost" onClick={() => onConsent(id, "cancel", remember)}>
          Cancelar
        </Button>
      </div>
    </section>
  );
}
