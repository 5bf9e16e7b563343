import type { ScopeOption } from "../store/page_store";

/**
 * The scope tabs of a screen that works in one scope at a time; hidden when there is only one.
 * With another `label` it serves any small choice of tabs.
 */
export function ScopeTabs({ scopes, value, onChange, label = "Escopo" }: { scopes: ScopeOption[]; value: string; onChange: (id: string) => void; label?: string }) {
  if (scopes.length < 2) return null;
  return (
    <div role="tablist" aria-label={label} className="flex flex-wrap gap-1 rounded-lg border border-line bg-raised p-1">
      {scopes.map((s) => (
        <button
          key={s.id}
          type="button"
          role="tab"
          aria-selected={s.id === value}
          onClick={() => onChange(s.id)}
          className={`h-8 rounded-md px-3 text-[13.5px] font-medium transition-colors ${
            s.id === value ? "bg-card text-fg shadow-sm" : "text-muted hover:text-fg"
          }`}
        >
          {s.name}
        </button>
      ))}
    </div>
  );
}
