// The whole lead behind a lead of the brief list, for the panels that show all of it.
import { useEffect, useState } from "react";
import { prospect_lead } from "./api";
import type { LeadBrief, LeadFull } from "./records";

/**
 * `lead` with every member: its own members as the list has them now, the others from the whole
 * lead asked by its id, again at each new list (every action reloads it). Null until the first
 * answer for that lead is in, and for a lead the scope no longer has.
 */
export function useWholeLead(scope: string, lead: LeadBrief | null, list: readonly LeadBrief[]): LeadFull | null {
  const [whole, setWhole] = useState<LeadFull | null>(null);
  const id = lead?.id ?? null;
  useEffect(() => {
    if (id === null) return;
    let current = true;
    prospect_lead(scope, id).then(
      (l) => {
        if (current && l) setWhole(l);
      },
      () => undefined,
    );
    return () => {
      current = false;
    };
  }, [scope, id, list]);
  if (!lead || !whole || whole.id !== lead.id) return null;
  return { ...whole, ...lead };
}
