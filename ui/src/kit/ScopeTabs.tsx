import type { ScopeOption } from "../store/page_store";
import { PillTabs } from "./Tabs";

/**
 * The scope tabs of a screen that works in one scope at a time; hidden when there is only one.
 * With another `label` it serves any small choice of tabs.
 */
export function ScopeTabs({ scopes, value, onChange, label = "Escopo" }: { scopes: ScopeOption[]; value: string; onChange: (id: string) => void; label?: string }) {
  if (scopes.length < 2) return null;
  return <PillTabs label={label} options={scopes.map((s) => ({ id: s.id, label: s.name }))} value={value} onChange={onChange} wrap />;
}
