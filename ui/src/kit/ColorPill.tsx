import type { CSSProperties, ReactNode } from "react";

/** A pill in a user-chosen colour, mixed into the card colour so its text stays readable in both themes;
 *  it keeps to one line and cuts a long text, whose whole shows in the tooltip. */
export function ColorPill({ color, title, children, className = "" }: { color: string; title: string; children: ReactNode; className?: string }) {
  return (
    <span
      className={`chip-pill inline-block max-w-full truncate rounded-full px-2 py-0.5 text-[12px] font-semibold ${className}`}
      style={{ "--chip": color } as CSSProperties}
      title={title}
    >
      {children}
    </span>
  );
}
