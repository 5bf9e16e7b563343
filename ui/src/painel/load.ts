// The panel's four list calls, made together; only the newest choice's answer lands.
import { command_call, error_text } from "../bridge/command";
import { type BusinessFigures, type FiguresChoice, type PanelEntry, type PanelOpp, type PanelTx, panel_compute, panel_period } from "./panel";

export type Call = (command: string, args: Record<string, unknown>) => Promise<unknown>;

export type LoadResult = { figures: BusinessFigures; error: null } | { figures: null; error: string };

const list = <T>(v: unknown): T[] => (Array.isArray(v) ? (v as T[]) : []);

/**
 * The four calls at once. A failure of the ledger or the overdue list is the load's error; the CRM
 * and the hours count as empty lists when they fail.
 */
export async function panel_load(choice: FiguresChoice, today: string, call: Call = command_call): Promise<LoadResult> {
  const p = panel_period(choice.kind, choice.anchor);
  const from = p.prevFrom < p.windowFrom ? p.prevFrom : p.windowFrom;
  const [txs, overdue, opps, hours] = await Promise.allSettled([
    call("finance_list", { scope: choice.scope, from, to: p.to }),
    call("finance_overdue", { scope: choice.scope, today }),
    call("crm_opportunities", { scope: choice.scope }),
    call("hours_list", { scope: choice.scope, from: p.from, to: p.to }),
  ]);
  if (txs.status === "rejected") return { figures: null, error: error_text(txs.reason) };
  if (overdue.status === "rejected") return { figures: null, error: error_text(overdue.reason) };
  const figures = panel_compute({
    choice,
    today,
    txs: list<PanelTx>(txs.value),
    overdue: list<PanelTx>(overdue.value),
    opps: opps.status === "fulfilled" ? list<PanelOpp>(opps.value) : [],
    hours: hours.status === "fulfilled" ? list<PanelEntry>(hours.value) : [],
  });
  return { figures, error: null };
}

/** Starts loads one after another; an answer reaches `land` only while its load is the newest. */
export function panel_loader(land: (r: LoadResult) => void, call: Call = command_call) {
  let newest = 0;
  return (choice: FiguresChoice, today: string) => {
    const mine = ++newest;
    void panel_load(choice, today, call).then((r) => {
      if (mine === newest) land(r);
    });
  };
}
