import { type ReactNode, useId } from "react";

export interface SettingsCardProps {
  title: ReactNode;
  /** A small line above the title naming the card's group. */
  kicker?: ReactNode;
  desc: ReactNode;
  aside?: ReactNode;
  children: ReactNode;
}

export function SettingsCard({ title, kicker, desc, aside, children }: SettingsCardProps) {
  const id = useId();
  return (
    // The card's own width decides whether its text sits beside the fields: at 1024 px the window
    // leaves too little room beside the menu for both.
    <section aria-labelledby={id} className="anim-rise @container rounded-lg border border-line bg-card p-6">
      <div className="grid gap-4 @3xl:grid-cols-[260px_1fr] @3xl:gap-6">
        <div>
          {kicker && <p className="mb-1 font-mono text-[11px] tracking-[0.18em] text-muted uppercase">{kicker}</p>}
          <div className="flex items-center justify-between gap-2">
            <h2 id={id} className="text-[17px] font-semibold">{title}</h2>
            {aside}
          </div>
          <p className="mt-1 text-[13.5px] text-muted">{desc}</p>
        </div>
        <div className="flex min-w-0 flex-col gap-4">{children}</div>
      </div>
    </section>
  );
}

/** A card's answer to the last action: green when done, red (and announced) when refused. */
export type CardMessage = { tone: "ok" | "error"; text: string };

export function CardMessageLine({ message }: { message: CardMessage | null }) {
  if (!message) return null;
  return message.tone === "error" ? (
    <p role="alert" className="text-[13.5px] text-error">
      {message.text}
    </p>
  ) : (
    <p role="status" className="text-[13.5px] font-medium text-ok">
      {message.text}
    </p>
  );
}

/** A card's first line: the answer to the last action, with the card's badge at the top right. */
export function CardTopLine({ message, badge }: { message: CardMessage | null; badge: ReactNode }) {
  return (
    <div className="flex items-start justify-between gap-3">
      <div className="min-w-0 flex-1">
        <CardMessageLine message={message} />
      </div>
      <span className="shrink-0 whitespace-nowrap">{badge}</span>
    </div>
  );
}

/** The looks of a settings card's text links and of its tiles with their small heading. */
export const CARD_LINK = "text-[13px] font-medium text-link hover:underline disabled:opacity-50";
export const CARD_TILE = "flex min-w-0 flex-col gap-1.5 rounded-md border border-line bg-raised p-3.5";
export const CARD_TILE_HEAD = "font-mono text-[11px] tracking-[0.16em] text-muted uppercase";
