// The billing panel's arithmetic: unbilled entries grouped by client, the selection, the document
// lines made from time, and the documents the panel saves. Pure.
import { type Doc, type Item, item_value, qty_text } from "../docs/page";
import { day_short } from "../kit/days";
import { day_br, days_from, hm_text } from "./hours";
import type { Entry, Named } from "./types";

export type Grouping = "task" | "one" | "day";

export const GROUPINGS: { id: Grouping; label: string }[] = [
  { id: "task", label: "uma linha por tarefa" },
  { id: "one", label: "uma linha só" },
  { id: "day", label: "uma linha por dia" },
];

export const BILLING_LABEL = "Horas de serviço";

/** Lines of a document from entries: one per group text and rate, never a cent off the time. */
export function hours_lines_build(entries: Entry[], grouping: Grouping, label: string): Item[] {
  const lines = new Map<string, { name: string; minutes: number; rate: number }>();
  for (const e of entries) {
    const rate = e.rate ?? 0;
    const group = grouping === "task" ? e.title : grouping === "day" ? e.day : label;
    const key = `${group}|${rate}`;
    const line = lines.get(key);
    if (line) line.minutes += e.minutes;
    else {
      const name = grouping === "task" ? e.title : grouping === "day" ? `${label} · ${day_br(e.day)}` : label;
      lines.set(key, { name, minutes: e.minutes, rate });
    }
  }
  return [...lines.values()].map(({ name, minutes: m, rate: r }) => {
    // Hundredths of an hour, halves upward, in whole numbers so no float drifts.
    const hundredths = Math.floor((m * 100 + 30) / 60);
    const exact = Math.floor((m * r + 30) / 60);
    const full = `${name} (${Math.floor(m / 60)}h ${String(m % 60).padStart(2, "0")})`;
    const line = { name: full, qty: hundredths / 100, value: r };
    // Compared with the line's worth as the document counts it, so the two can never differ.
    return item_value(line) === exact ? line : { name: full, qty: 1, value: exact };
  });
}

export interface BillingGroup {
  /** The company's id, 0 for the entries without one. */
  companyId: number;
  name: string;
  entries: Entry[];
  amount: number;
  minutes: number;
  oldest: string;
}

/**
 * Unbilled entries by client, worth most first; ties keep the order of first appearance. A group
 * is worth what its lines bill in the grouping, not the sum of each entry rounded: entries that
 * share a line are rounded once, so the two can differ by a cent.
 */
export function billing_groups(unbilled: Entry[], grouping: Grouping = "task"): BillingGroup[] {
  const map = new Map<number, BillingGroup>();
  for (const e of unbilled) {
    const id = e.companyId ?? 0;
    let g = map.get(id);
    if (!g) {
      g = { companyId: id, name: id === 0 ? "Sem cliente" : (e.company ?? "Sem cliente"), entries: [], amount: 0, minutes: 0, oldest: e.day };
      map.set(id, g);
    }
    g.entries.push(e);
    g.minutes += e.minutes;
    if (e.day < g.oldest) g.oldest = e.day;
  }
  for (const g of map.values()) g.amount = hours_lines_build(g.entries, grouping, BILLING_LABEL).reduce((s, l) => s + item_value(l), 0);
  return [...map.values()].sort((a, b) => b.amount - a.amount);
}

/** The group the panel opens on and the ids it starts selected. */
export function billing_start(groups: BillingGroup[], unbilled: Entry[], preselected: number[] | null): { companyId: number | null; selected: number[] } {
  if (groups.length === 0) return { companyId: null, selected: [] };
  const pre = new Set(preselected ?? []);
  const first = unbilled.find((e) => e.id !== null && pre.has(e.id));
  const group = (first && groups.find((g) => g.companyId === (first.companyId ?? 0))) || groups[0];
  const ids = group.entries.map((e) => e.id as number);
  const restricted = ids.filter((id) => pre.has(id));
  return { companyId: group.companyId, selected: restricted.length > 0 ? restricted : ids };
}

/** The age of a group's oldest entry, and whether it calls for attention. */
export function age_text(oldest: string, today: string): { text: string; warn: boolean } {
  const days = Math.round(days_from(oldest, today));
  const text = days === 0 ? "hoje" : days === 1 ? "há 1 dia" : `há ${days} dias`;
  return { text, warn: days >= 14 };
}

/** A preview line's quantity: "1 un." for a priced lump, otherwise hours like "1,5h". */
export function preview_qty_text(i: Item): string {
  if (i.qty === 1 && !i.name.endsWith("(1h 00)")) return "1 un.";
  return `${qty_text(i.qty)}h`;
}

/** A listed entry's text pieces in the panel. */
export function billing_entry_text(e: Entry): { day: string; title: string; value: string | null } {
  return { day: day_short(e.day), title: e.project ? `${e.title} · ${e.project}` : e.title, value: e.rate ? null : "sem valor" };
}

export function billing_notices(group: BillingGroup | null, selected: Entry[]): string[] {
  const out: string[] = [];
  if (group && group.companyId === 0) out.push("Horas sem cliente: o recibo sai sem nome. Dá para escolher o cliente no documento depois.");
  if (selected.some((e) => !e.rate))
    out.push('Há horas sem valor por hora: elas entram com R$ 0. Defina em "Valores por hora" ou edite o registro.');
  out.push("Horas que ainda estão rodando ficam fora até o cronômetro parar.");
  return out;
}

/** The draft proposals that may take the group's hours, with their choice text. */
export function proposal_choices(docs: Doc[], companyId: number): { doc: Doc; text: string }[] {
  return docs
    .filter((d) => d.kind === "proposta" && d.status === "rascunho" && (d.companyId === null || d.companyId === companyId))
    .map((doc) => ({
      doc,
      text: `Proposta em rascunho "${doc.title}"${doc.installments.length > 0 ? " · as parcelas serão refeitas" : ""}`,
    }));
}

/** The new receipt for the lines: titled after the client, or "serviço" without one. */
/**
 * Where billed hours go: a new receipt, for hours already paid (issued, it records the money as
 * received), a new proposal, for hours still to be paid (accepted, it leaves them to receive), or
 * a draft proposal of the client by its id.
 */
export type BillingTarget = "recibo" | "proposta" | number;

export function receipt_doc(scope: string, company: Named | null, items: Item[], body: string, today: string): Doc {
  return hours_doc("recibo", scope, company, items, body, today);
}

/** A new receipt or proposal holding the billed lines, for the client of the hours. */
export function hours_doc(kind: "recibo" | "proposta", scope: string, company: Named | null, items: Item[], body: string, today: string): Doc {
  return {
    id: null,
    scope,
    kind,
    number: 0,
    title: `Horas · ${company?.name ?? "serviço"}`,
    status: "rascunho",
    companyId: company?.id ?? null,
    contactId: null,
    opportunityId: null,
    clientName: company?.name ?? "",
    clientDoc: "",
    items,
    body,
    validDays: kind === "proposta" ? 15 : 0,
    payment: "Pix",
    account: "",
    version: 1,
    issuedAt: today,
    sentAt: null,
    closedAt: null,
    receiptOf: null,
    installments: [],
    updatedAt: "",
  };
}

/** The proposal with the lines added; its installments go, since the total changes. */
export function proposal_doc(p: Doc, items: Item[]): Doc {
  return { ...p, items: [...p.items, ...items], installments: [] };
}

export function billing_heading(minutes: number, group: string): string {
  return `Faturar ${hm_text(minutes)} · ${group}`;
}

export function billing_button(minutes: number, target: BillingTarget): string {
  if (typeof target === "number") return `Adicionar ${hm_text(minutes)} à proposta`;
  return target === "proposta" ? `Criar proposta com ${hm_text(minutes)}` : `Criar recibo com ${hm_text(minutes)}`;
}
