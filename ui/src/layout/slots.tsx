// The places of the frame that later parts of the program fill: the chat panel, the update
// banner, the guide overlay and the two-computer watcher. Until then each
// place holds a small stand-in that keeps the frame's behaviour (open, close, keep the
// conversation) without pretending to be the feature.
import { X } from "lucide-react";
import { Link } from "react-router";

/** One message of the conversation the layout keeps while it is mounted. */
export interface ChatMessage {
  text: string;
  mode: "ask" | "auto";
}

/** The chat panel docked at the right of the content box. */
export function ChatPanelSlot({ messages, onClose }: { messages: ChatMessage[]; onClose: () => void }) {
  return (
    <section aria-label="Quorvelle Chat" className="anim-slide-in flex w-[400px] shrink-0 flex-col border-l border-line bg-panel">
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
      <div className="flex min-h-0 flex-1 flex-col gap-2 overflow-y-auto p-4">
        {messages.map((m, i) => (
          <p key={i} className="self-end rounded-lg bg-accent-soft px-3 py-2 text-[13.5px]">
            {m.text}
          </p>
        ))}
        <p className="text-[13.5px] text-muted">O chat chega numa próxima versão do Quorvelle.</p>
      </div>
    </section>
  );
}

/** The strip at the top of the page area while the program runs in test mode. */
export function TestModeStrip() {
  return (
    <div className="sticky top-0 z-20 flex items-center gap-1.5 border-b border-amber-line bg-amber-bg px-4 py-1.5 text-[12.5px] text-amber-fg">
      <strong>Modo de teste</strong>
      <span className="flex-1">banco separado: seus dados reais não são tocados.</span>
      <Link to="/teste" className="underline">
        Roteiro de teste
      </Link>
    </div>
  );
}

/** The update banner at the top of the page area; it also carries the release-notes dialog. */
export function UpdateBannerSlot(_: { testMode: boolean }) {
  return null;
}

/** The guide overlay over the frame. */
export function GuideOverlaySlot() {
  return null;
}

/** The two-computer watcher's toast and dialog over the frame. */
export function SyncWatcherSlot() {
  return null;
}
