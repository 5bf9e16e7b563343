import type { CSSProperties, ReactNode } from "react";

/** A pill in a user-chosen colour, mixed into the card colour so its text stays readable in both themes;
 *  it keeps to one line and cuts a long text, whose whole shows in the tooltip. A `count` after the text
 *  is never cut. */
export function ColorPill({
  color,
  title,
  children,
  count,
  className = "",
}: {
  color: string;
  title: string;
  children: ReactNode;
  count?: ReactNode;
  className?: string;
}) {
  const look = "chip-pill max-w-full rounded-full px-2 py-0.5 text-[12px] font-semibold";
  const style = { "--chip": color } as CSSProperties;
  if (count === undefined)
    return (
      <span className={`${look} inline-block truncate ${className}`} style={style} title={title}>
        {children}
      </span>
    );
  return (
    <span className={`${look} inline-flex min-w-0 whitespace-nowrap ${className}`} style={style} title={title}>
      <span className="min-w-0 truncate">{children}</span>
      <span className="shrink-0">{count}</span>
    </span>
  );
}
