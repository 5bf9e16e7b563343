import { CircleHelp, X } from "lucide-react";
import { useEffect, useState } from "react";
import { Button } from "./Button";
import { type Guide, GuideBody } from "./GuideBody";
import { help_is_seen, help_mark_seen } from "./help";

// The visit in which each box opened by itself: a screen drawn again within that visit (its data
// arriving, the frame around it changing) keeps the box open, a later visit does not. A visit is a
// history entry of the router's (its key) or an address the browser went to (a typed or pasted
// address, back and forward), which the router's entries do not tell apart.
const opened_in = new Map<string, string>();
let went = 0;
if (typeof window !== "undefined") {
  window.addEventListener("popstate", () => went++);
  window.addEventListener("hashchange", () => went++);
}

function visit_now(): string {
  const state: unknown = window.history.state;
  const key = state !== null && typeof state === "object" && "key" in state ? String((state as { key: unknown }).key) : "";
  return `${went}:${key}`;
}

function opens(id: string): boolean {
  if (!help_is_seen(id)) return true;
  return opened_in.has(id) && opened_in.get(id) === visit_now();
}

/** A screen's explanation box; it opens by itself only on the first visit to the screen. */
export function HowItWorks({ id, title, guide }: { id: string; title: string; guide: Guide }) {
  const [shown, setShown] = useState(id);
  const [open, setOpen] = useState(() => opens(id));
  if (shown !== id) {
    setShown(id);
    setOpen(opens(id));
  }
  useEffect(() => {
    if (help_is_seen(id)) return;
    help_mark_seen(id);
    opened_in.set(id, visit_now());
  }, [id]);
  const close = () => {
    help_mark_seen(id);
    opened_in.delete(id);
    setOpen(false);
  };
  if (!open)
    return (
      <button
        type="button"
        onClick={() => setOpen(true)}
        className="inline-flex items-center gap-1.5 text-[13px] text-link hover:underline"
      >
        <CircleHelp size={14} aria-hidden />
        Como funciona: {title}
      </button>
    );
  return (
    <section aria-label={`Como funciona: ${title}`} className="anim-rise rounded-[14px] border border-line bg-card p-5">
      <header className="mb-4 flex items-start gap-3">
        <span className="flex size-9 shrink-0 items-center justify-center rounded-md bg-accent-soft text-link">
          <CircleHelp size={18} aria-hidden />
        </span>
        <div className="min-w-0 flex-1">
          <div className="font-mono text-[10.5px] tracking-[0.16em] text-link">COMO FUNCIONA</div>
          <h2 className="font-serif text-[19px]">{title}</h2>
        </div>
        <Button variant="ghost" icon={X} ariaLabel="Esconder explicação" title="Esconder explicação" onClick={close} />
      </header>
      <GuideBody guide={guide} />
      <div className="mt-4">
        <Button onClick={close}>Entendi, esconder</Button>
      </div>
    </section>
  );
}
