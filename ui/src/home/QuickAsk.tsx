import { ArrowUp, ChevronsUpDown, Plus } from "lucide-react";
import { useEffect, useMemo, useRef, useState } from "react";
import { command_call } from "../bridge/command";
import { ChatActionCard } from "../chat/actions/ChatActionCard";
import { type ChatAction, type ChatContext, chat_actions_parse, chat_context_load } from "../chat/actions/parse";
import { ask_send } from "../events/page_events";
import { day_today } from "../kit/days";
import { focus_later } from "../kit/focus";
import { useScopeOptions } from "../store/page_store";
import { ASK_EXAMPLES, DONE_SHOWN_MS, ask_key, done_line, parse_scheduler } from "./hero";
import { rise } from "./HomeHero";

/** The home's box where one sentence becomes an action to confirm, or a question to the chat. */
export function QuickAsk() {
  const options = useScopeOptions();
  const scope_ids = options.map((o) => o.id).join("\n");
  const [text, setText] = useState("");
  const [context, setContext] = useState<ChatContext | null>(null);
  const [proposals, setProposals] = useState<ChatAction[]>([]);
  const [dismissed, setDismissed] = useState("");
  const [done, setDone] = useState<string | null>(null);
  const [reload, setReload] = useState(0);
  const card = useRef<HTMLDivElement>(null);
  const box = useRef<HTMLTextAreaElement>(null);
  const scheduler = useMemo(() => parse_scheduler(chat_actions_parse, setProposals), []);

  useEffect(() => {
    let live = true;
    chat_context_load(command_call, scope_ids.split("\n"), day_today()).then((c) => live && setContext(c));
    return () => {
      live = false;
    };
  }, [scope_ids, reload]);

  useEffect(() => scheduler.update(text, context, dismissed), [text, context, dismissed, scheduler]);
  useEffect(() => () => scheduler.cancel(), [scheduler]);

  useEffect(() => {
    if (done === null) return;
    const t = setTimeout(() => setDone(null), DONE_SHOWN_MS);
    return () => clearTimeout(t);
  }, [done]);

  const proposing = proposals.length > 0 && context !== null;
  const clear = () => {
    setText("");
    setProposals([]);
  };
  const send = (onlyAsk: boolean) => {
    if (ask_send(text, onlyAsk)) clear();
  };
  const dismiss = () => {
    setDismissed(text);
    setProposals([]);
    focus_later(() => box.current);
  };
  const confirm = () => card.current?.querySelector("button")?.click();
  const carried_out = (message: string) => {
    setDone(done_line(message));
    clear();
    setReload((n) => n + 1);
    // The card that held the focus is gone: the box takes it, ready for the next sentence.
    focus_later(() => box.current);
  };

  return (
    <div className="flex flex-col gap-3" style={rise(0.15)}>
      <div
        className="rounded-xl border border-line-strong bg-card p-3"
        style={{ boxShadow: "0 14px 36px -16px color-mix(in srgb, var(--t-accent) 35%, transparent)" }}
      >
        <textarea
          ref={box}
          rows={2}
          value={text}
          aria-label="Peça algo ao Quorvelle"
          placeholder="Registre uma despesa de R$ 110 com software..."
          onChange={(e) => {
            setText(e.target.value);
            setDone(null);
          }}
          onKeyDown={(e) => {
            const act = ask_key(e.key, e.shiftKey, proposing);
            if (act === null) return;
            e.preventDefault();
            if (act === "confirm") confirm();
            else if (act === "send") send(false);
            else dismiss();
          }}
          className="w-full resize-none bg-transparent px-2 py-1 text-[15px] outline-none placeholder:text-faint"
        />
        <div className="mt-2 flex items-center gap-2">
          <button
            type="button"
            aria-label="Anexar"
            title="Anexar"
            className="flex size-9 items-center justify-center rounded-full border border-line-strong text-muted hover:bg-raised"
          >
            <Plus size={16} aria-hidden />
          </button>
          <button
            type="button"
            className="flex h-9 items-center gap-1 rounded-md px-2 text-[13px] text-muted hover:bg-raised"
          >
            Local
            <ChevronsUpDown size={14} aria-hidden />
          </button>
          <button
            type="button"
            aria-label="Enviar"
            title="Enviar"
            disabled={text.trim() === ""}
            onClick={() => (proposing ? confirm() : send(false))}
            className="ml-auto flex size-9 items-center justify-center rounded-full bg-accent text-on-accent disabled:opacity-40"
          >
            <ArrowUp size={16} aria-hidden />
          </button>
        </div>
      </div>
      {proposing && context && (
        <div ref={card}>
          <ChatActionCard
            key={JSON.stringify(proposals)}
            actions={proposals}
            ctx={context}
            compact
            onDone={carried_out}
            onCancel={dismiss}
            onAsk={() => send(true)}
          />
        </div>
      )}
      {done !== null && (
        <p role="status" className="rounded-md bg-ok-bg px-3 py-2 text-[13px] text-ok">
          {done}
        </p>
      )}
      {text === "" && done === null && (
        <div role="group" aria-label="Exemplos" className="flex flex-wrap justify-center gap-2">
          {ASK_EXAMPLES.map((ex) => (
            <button
              key={ex}
              type="button"
              onClick={() => setText(ex)}
              className="h-7 rounded-full border border-line bg-card px-3 text-[12.5px] text-muted hover:border-accent hover:text-fg"
            >
              {ex}
            </button>
          ))}
        </div>
      )}
    </div>
  );
}
