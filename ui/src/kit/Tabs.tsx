/** A small row of tabs in a raised tray: a screen's views, filters or periods. */
export function PillTabs<T extends string>({
  label,
  options,
  value,
  onChange,
  wrap = false,
}: {
  label: string;
  options: ReadonlyArray<{ id: T; label: string }>;
  value: T;
  onChange: (id: T) => void;
  /** Lets the tabs run onto a second line where the row is narrow. */
  wrap?: boolean;
}) {
  return (
    <div role="tablist" aria-label={label} className={`flex ${wrap ? "flex-wrap " : ""}gap-1 rounded-lg border border-line bg-raised p-1`}>
      {options.map((o) => (
        <button
          key={o.id}
          type="button"
          role="tab"
          aria-selected={o.id === value}
          onClick={() => onChange(o.id)}
          className={`h-8 rounded-md px-3 text-[13.5px] font-medium transition-colors ${o.id === value ? "bg-card text-fg shadow-sm" : "text-muted hover:text-fg"}`}
        >
          {o.label}
        </button>
      ))}
    </div>
  );
}

/** Tabs over a line, the chosen one underlined: the filters of a list, the pages of a preview. */
export function LineTabs<T extends string>({
  label,
  options,
  value,
  onChange,
  wrap = false,
}: {
  label: string;
  options: ReadonlyArray<{ id: T; label: string }>;
  value: T;
  onChange: (id: T) => void;
  wrap?: boolean;
}) {
  return (
    <div role="tablist" aria-label={label} className={`flex ${wrap ? "flex-wrap " : ""}gap-1 border-b border-line`}>
      {options.map((o) => (
        <button
          key={o.id}
          type="button"
          role="tab"
          aria-selected={o.id === value}
          onClick={() => onChange(o.id)}
          className={`-mb-px h-9 border-b-2 px-3 text-[14px] ${o.id === value ? "border-accent font-medium text-fg" : "border-transparent text-muted hover:text-fg"}`}
        >
          {o.label}
        </button>
      ))}
    </div>
  );
}
