// The whole lead behind a lead of the brief list, for the panels that show all of it.
import { useCallback, useEffect, useState } from "react";
import { error_text } from "../bridge/command";
import { Button } from "../kit/Button";
import { prospect_lead } from "./api";
import type { LeadBrief, LeadFull } from "./records";

export const LEAD_GONE_TEXT = "o lead não está mais nesta lista";

export interface WholeLead {
  /** Null until the first answer for that lead is in. */
  lead: LeadFull | null;
  /** Why the lead could not be asked for, while none of it is in. */
  error: string | null;
  retry: () => void;
}

/**
 * `lead` with every member: its own members as the list has them now, the others from the whole
 * lead asked by its id, again at each new list (every action reloads it).
 */
export function useWholeLead(scope: string, lead: LeadBrief | null, list: readonly LeadBrief[]): WholeLead {
  const [whole, setWhole] = useState<LeadFull | null>(null);
  const [failed, setFailed] = useState<{ id: number; text: string } | null>(null);
  const [attempt, setAttempt] = useState(0);
  const id = lead?.id ?? null;
  useEffect(() => {
    if (id === null) return;
    let current = true;
    prospect_lead(scope, id).then(
      (l) => {
        if (!current) return;
        if (l) {
          setWhole(l);
          setFailed(null);
        } else {
          setFailed({ id, text: LEAD_GONE_TEXT });
        }
      },
      (e) => {
        if (current) setFailed({ id, text: error_text(e) });
      },
    );
    return () => {
      current = false;
    };
  }, [scope, id, list, attempt]);
  const retry = useCallback(() => setAttempt((n) => n + 1), []);
  if (!lead || !whole || whole.id !== lead.id) return { lead: null, error: failed?.id === id ? failed.text : null, retry };
  return { lead: { ...whole, ...lead }, error: null, retry };
}

/** The panel's place while the whole lead is asked for, or why it could not be, with another try. */
export function LeadOpening({ state, className }: { state: WholeLead; className: string }) {
  if (state.error !== null)
    return (
      <div role="alert" className={`${className} flex flex-col items-start gap-3`}>
        <p className="text-[14px] text-error">Não foi possível abrir o lead: {state.error}.</p>
        <Button onClick={state.retry}>Tentar de novo</Button>
      </div>
    );
  return (
    <p className={`${className} text-[14px] text-muted`} aria-busy="true">
      Abrindo o lead…
    </p>
  );
}
