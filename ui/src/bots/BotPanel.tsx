// The side panel of the selected bot: its conversation, its settings and its history.
import { Loader2, Send, X } from "lucide-react";
import { useEffect, useRef, useState } from "react";
import { LineTabs } from "../kit/Tabs";
import { BotAvatar } from "./BotAvatar";
import { BotEditor } from "./BotEditor";
import { type Entry, conversation_busy, count_text, open_recs, perms_summary, reads_footer, rec_latest, run_counts_text, run_time_text } from "./bots";
import { ConsentPanel } from "./ConsentPanel";
import type { Bot, BotRec, BotRun, ProjectRef, RecStatus } from "./records";
import { RecCard } from "./RecCard";

type ConsentEntry = Extract<Entry, { from: "consent" }>;

export function BotPanel({
  bot,
  tab,
  onTab,
  recs,
  runs,
  projects,
  entries,
  onAsk,
  onConsentSend,
  onConsentCancel,
  onTask,
  onDecide,
  onReload,
  onArchived,
  onError,
  onClose,
  fresh = false,
}: {
  bot: Bot;
  tab: number;
  onTab: (tab: number) => void;
  recs: BotRec[];
  runs: BotRun[];
  projects: ProjectRef[];
  entries: Entry[];
  onAsk: (question: string) => void;
  onConsentSend: (e: ConsentEntry) => void;
  onConsentCancel: (e: ConsentEntry) => void;
  onTask: (rec: BotRec, projectId: number, due: string | null) => Promise<void>;
  onDecide: (rec: BotRec, status: RecStatus) => void;
  onReload: () => void;
  onArchived: () => void;
  onError: (text: string) => void;
  onClose: () => void;
  /** The bot was just created from "Criar bot". */
  fresh?: boolean;
}) {
  const open = open_recs(recs, bot.id);
  const card = (r: BotRec) => <RecCard key={r.id} rec={r} projects={projects} onTask={onTask} onDecide={onDecide} />;
  return (
    // In a narrow window the panel gives up width before the bots' list beside it is squeezed.
    <aside aria-label={`Bot ${bot.name}`} className="side-panel relative flex w-[440px] max-w-[42%] min-w-[320px] shrink flex-col border-l border-line bg-panel">
      <button
        type="button"
        aria-label="Fechar painel do bot"
        onClick={onClose}
        className="absolute top-2 right-2 rounded p-1 opacity-0 focus:opacity-100"
      >
        <X size={16} aria-hidden />
      </button>
      <div className="flex items-center gap-3 px-5 pt-5 pb-3">
        <BotAvatar botKey={bot.key} name={bot.name} size={48} />
        <div className="min-w-0">
          <p className="truncate font-serif text-[20px]">{bot.name}</p>
          <p className="text-[12.5px] text-muted">{perms_summary(bot.perms)}</p>
        </div>
      </div>
      <div className="px-5">
        <LineTabs
          label="Seções do bot"
          options={[
            { id: "0", label: open.length > 0 ? `Conversa · ${open.length}` : "Conversa" },
            { id: "1", label: "Ajustes" },
            { id: "2", label: "Histórico" },
          ]}
          value={String(tab)}
          onChange={(id) => onTab(Number(id))}
        />
      </div>
      {tab === 0 && (
        <Conversation
          bot={bot}
          entries={entries}
          open={open}
          recs={recs}
          card={card}
          onAsk={onAsk}
          onConsentSend={onConsentSend}
          onConsentCancel={onConsentCancel}
        />
      )}
      {tab === 1 && (
        <div className="min-h-0 flex-1 overflow-y-auto px-5 py-4">
          <BotEditor bot={bot} onReload={onReload} onArchived={onArchived} onError={onError} fresh={fresh} />
        </div>
      )}
      {tab === 2 && (
        <div className="min-h-0 flex-1 overflow-y-auto px-5 py-4">
          <History bot={bot} runs={runs} recs={recs} card={card} />
        </div>
      )}
    </aside>
  );
}

function Conversation({
  bot,
  entries,
  open,
  recs,
  card,
  onAsk,
  onConsentSend,
  onConsentCancel,
}: {
  bot: Bot;
  entries: Entry[];
  open: BotRec[];
  recs: BotRec[];
  card: (r: BotRec) => React.ReactNode;
  onAsk: (question: string) => void;
  onConsentSend: (e: ConsentEntry) => void;
  onConsentCancel: (e: ConsentEntry) => void;
}) {
  const [input, setInput] = useState("");
  const end = useRef<HTMLDivElement>(null);
  useEffect(() => {
    end.current?.scrollIntoView?.({ behavior: "smooth", block: "end" });
  }, [entries.length]);
  const busy = conversation_busy(entries);
  const send = () => {
    const q = input.trim();
    if (q === "" || busy) return;
    setInput("");
    onAsk(q);
  };
  return (
    <>
      <div aria-live="polite" aria-label="Conversa" className="flex min-h-0 flex-1 flex-col gap-3 overflow-y-auto px-5 py-4">
        {entries.length === 0 &&
          (open.length > 0 ? (
            <>
              <p className="font-mono text-[11px] tracking-[0.16em] text-muted">ESPERANDO VOCÊ</p>
              {open.map(card)}
            </>
          ) : (
            <p className="text-[13.5px] text-muted">
              Pergunte algo da área do {bot.name} ou peça a revisão do dia. Ex.: "o que precisa da minha atenção esta semana?"
            </p>
          ))}
        {entries.map((e) => {
          if (e.from === "user")
            return (
              <p key={e.id} className="max-w-[85%] self-end rounded-lg bg-accent-soft px-3 py-2 text-[14px]">
                {e.text}
              </p>
            );
          if (e.from === "thinking")
            return (
              <p key={e.id} className="flex items-center gap-2 text-[13px] text-muted">
                <Loader2 size={14} className="animate-spin" aria-hidden />
                {e.text}
              </p>
            );
          if (e.from === "notice")
            return (
              <p key={e.id} className="rounded-md border border-line bg-raised px-3 py-2 text-[13px]">
                {e.text}
              </p>
            );
          if (e.from === "consent")
            return (
              <ConsentPanel
                key={e.id}
                prep={e.prep}
                request={e.question !== "" ? "a pergunta" : "o pedido da rotina"}
                onSend={() => onConsentSend(e)}
                onCancel={() => onConsentCancel(e)}
              />
            );
          return (
            <div key={e.id} className="flex flex-col gap-2" data-bot-answer="">
              <p className="text-[14px] whitespace-pre-line">{e.run.answer}</p>
              {e.run.recs.map((r) => card(rec_latest(recs, r)))}
              <p className="font-mono text-[11.5px] text-faint">{reads_footer(e.run)}</p>
            </div>
          );
        })}
        <div ref={end} />
      </div>
      <div className="flex flex-col gap-2 border-t border-line px-5 py-3">
        <button type="button" className="self-start text-[13px] text-link hover:underline" disabled={busy} onClick={() => onAsk("")}>
          Revisar o dia com o {bot.name}
        </button>
        <form
          className="flex items-center gap-2"
          onSubmit={(ev) => {
            ev.preventDefault();
            send();
          }}
        >
          <label className="sr-only" htmlFor="bot-question">
            Pergunte ao bot
          </label>
          <input
            id="bot-question"
            className="h-10 min-w-0 flex-1 rounded-full border border-line-strong bg-card px-4 text-[14px] placeholder:text-faint focus:border-accent"
            placeholder={`Pergunte ao ${bot.name}…`}
            value={input}
            onChange={(ev) => setInput(ev.target.value)}
          />
          <button
            type="submit"
            aria-label="Enviar"
            disabled={input.trim() === "" || busy}
            className="flex size-10 shrink-0 items-center justify-center rounded-full bg-accent text-on-accent hover:bg-accent-strong disabled:opacity-50"
          >
            <Send size={16} aria-hidden />
          </button>
        </form>
      </div>
    </>
  );
}

function History({ bot, runs, recs, card }: { bot: Bot; runs: BotRun[]; recs: BotRec[]; card: (r: BotRec) => React.ReactNode }) {
  const mine = runs.filter((r) => r.botId === bot.id);
  const dismissed = recs.filter((r) => r.botId === bot.id && r.status === "dismissed");
  return (
    <div className="flex flex-col gap-3">
      {mine.length === 0 ? (
        <p className="text-[13.5px] text-muted">Este bot ainda não rodou. Faça uma pergunta ou rode a rotina.</p>
      ) : (
        <ul className="flex flex-col gap-2">
          {mine.map((r) => (
            <li key={r.id} className="flex flex-col gap-1 rounded-lg border border-line px-3 py-2 text-[13px]">
              <div className="flex items-center gap-2">
                <span className="font-mono text-[11.5px] text-faint">{run_time_text(r.createdAt)}</span>
                <span className="min-w-0 flex-1 truncate font-medium">{r.kind === "routine" ? "Rotina" : `Pergunta: ${r.question}`}</span>
                <span className="shrink-0 text-muted">{count_text(r.recs.length, "recomendação", "recomendações")}</span>
              </div>
              <p className="line-clamp-2 text-muted">{r.answer}</p>
              <p className="font-mono text-[11px] text-faint">{run_counts_text(r, recs)}</p>
            </li>
          ))}
        </ul>
      )}
      {dismissed.length > 0 && (
        <details>
          <summary className="cursor-pointer text-[13px] text-link">Dispensadas</summary>
          <div className="mt-2 flex flex-col gap-2">{dismissed.map(card)}</div>
        </details>
      )}
    </div>
  );
}
