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
