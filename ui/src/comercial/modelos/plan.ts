// What applying a model creates, worked out in the page: tasks with due dates, the price, the
// document items and installments, the scope and deadline texts, and the documents themselves.
import type { Doc, Installment, Item } from "../../docs/page/types";
import { type ModelPackage, type ModelStage, stage_minutes } from "../../data/models";
import { day_add, month_shift } from "../../kit/days";
import { money_text } from "../../kit/format";
import { hours_text } from "./logic";

export interface PlanTask {
  title: string;
  stage: string;
  estimateMin: number;
  due: string;
}

/** An installment of the plan, before the documents exist. */
export type PlanInstallment = Pick<Installment, "id" | "n" | "description" | "due" | "amount">;

export interface Plan {
  end: string;
  minutes: number;
  computed: number;
  total: number;
  tasks: PlanTask[];
  items: Item[];
  installments: PlanInstallment[];
  escopo: string;
  prazo: string;
}

// --- days ---

const two = (n: number) => String(n).padStart(2, "0");

/** Day `d` of the `k`-th month after the start's (0: the start's own), or that month's last day. */
export function day_of_month(start: string, k: number, d: number): string {
  const first = month_shift(`${start.slice(0, 8)}01`, k);
  const last = Number(day_add(month_shift(first, 1), -1).slice(8, 10));
  return `${first.slice(0, 8)}${two(Math.min(d, last))}`;
}

/** "02/03/2026". */
export function dmy(day: string): string {
  return `${day.slice(8, 10)}/${day.slice(5, 7)}/${day.slice(0, 4)}`;
}

/** "02/03". */
export function dm(day: string): string {
  return `${day.slice(8, 10)}/${day.slice(5, 7)}`;
}

// --- money fields ---

/** A rate or total field in cents; none for a blank field or one that is no number. */
export function money_field_read(text: string): number | null {
  if (text.trim() === "") return null;
  const kept = text.replace(/[^0-9,.-]/g, "").replace(/\./g, "").replace(",", ".");
  const n = Number(kept);
  if (!Number.isFinite(n)) return null;
  return Math.round(n * 100);
}

const field_format = new Intl.NumberFormat("pt-BR", { minimumFractionDigits: 2, maximumFractionDigits: 2 });

/** Cents as a field shows them: "1.234,56". */
export function money_field_write(cents: number): string {
  return field_format.format(cents / 100);
}

// --- the plan ---

function first_lower(text: string): string {
  return text.length === 0 ? text : text[0].toLowerCase() + text.slice(1);
}

/** The stages and the ticked extras, in order. */
export function included_groups(pkg: Pick<ModelPackage, "stages" | "extras">, extras: readonly boolean[]): ModelStage[] {
  return [...pkg.stages, ...pkg.extras.filter((_, i) => extras[i])];
}

const task_min = (t: { min?: unknown }) => (typeof t.min === "number" && Number.isFinite(t.min) ? t.min : 0);

export function applyPlan({
  pkg,
  extras,
  start,
  total: typed,
  rate,
}: {
  pkg: ModelPackage;
  extras: readonly boolean[];
  start: string;
  total: number | null;
  rate: number | null;
}): Plan {
  const groups = included_groups(pkg, extras);
  const minutes = groups.reduce((s, g) => s + stage_minutes(g), 0);
  const monthly = pkg.kind === "mensal";
  const months = Math.max(1, pkg.months || 0);
  const span = monthly ? 30 : Math.max(1, Math.round((pkg.weeks || 0) * 7));
  const end = monthly ? day_add(day_of_month(start, months, 1), -1) : day_add(start, span - 1);

  const tasks: PlanTask[] = [];
  let running = 0;
  for (const g of groups)
    for (const t of g.tasks) {
      const min = task_min(t);
      running += min;
      const offset = Math.max(0, Math.ceil((running * span) / Math.max(1, minutes)) - 1);
      tasks.push({ title: t.title, stage: g.name, estimateMin: min, due: day_add(start, offset) });
    }

  const computed = Math.round((minutes * (rate ?? 0)) / 60) * (monthly ? months : 1);
  const total = typed !== null && typed >= 0 ? typed : computed;

  const items: Item[] = [];
  if (monthly) {
    const fee = Math.floor(total / months);
    if (fee * months === total) items.push({ name: `${pkg.name} · mensalidade`, qty: months, value: fee });
    else
      items.push(
        { name: `${pkg.name} · mensalidade`, qty: months - 1, value: fee },
        { name: `${pkg.name} · último mês`, qty: 1, value: total - fee * (months - 1) },
      );
  } else {
    let left = total;
    groups.forEach((g, i) => {
      const value = i === groups.length - 1 ? left : Math.round((total * stage_minutes(g)) / Math.max(1, minutes));
      left -= value;
      items.push({ name: g.name, qty: 1, value });
    });
  }

  const installments: PlanInstallment[] = [];
  if (total > 0) {
    if (monthly) {
      const each = Math.floor(total / months);
      const day = pkg.payDay || 5;
      for (let i = 1; i <= months; i++) {
        const due = day_of_month(start, i - 1, day);
        installments.push({
          id: null,
          n: i,
          description: `Mês ${i}`,
          due: due < start ? start : due,
          amount: i === months ? total - each * (months - 1) : each,
        });
      }
    } else {
      const pay = pkg.pay.length ? pkg.pay : [{ pct: 100, when: "inicio" as const }];
      const sum = pay.reduce((s, p) => s + (Number(p.pct) || 0), 0) || 100;
      let left = total;
      pay.forEach((p, i) => {
        const amount = i === pay.length - 1 ? left : Math.round((total * (Number(p.pct) || 0)) / sum);
        left -= amount;
        const [description, due] =
          p.when === "fim" ? ["Na entrega", end] : p.when === "meio" ? ["No meio do projeto", day_add(start, Math.floor(span / 2))] : ["Na assinatura", start];
        if (amount > 0) installments.push({ id: null, n: i + 1, description, due, amount });
      });
    }
  }

  const escopo = groups.map((g) => `• ${g.name}: ${g.tasks.map((t) => first_lower(t.title)).join(", ")}`).join("\n");
  const length = monthly ? `${pkg.months} ${pkg.months === 1 ? "mês" : "meses"}` : `${pkg.weeks} ${pkg.weeks === 1 ? "semana" : "semanas"}`;
  const prazo = `${length}, de ${dmy(start)} a ${dmy(end)}`;
  return { end, minutes, computed, total, tasks, items, installments, escopo, prazo };
}

/** "sem parcelas (sem valor definido)", "R$ 100,00 em 02/03" or "3 parcelas: … · … · … …". */
export function installments_summary(list: PlanInstallment[]): string {
  if (list.length === 0) return "sem parcelas (sem valor definido)";
  const one = (i: PlanInstallment) => `${money_text(i.amount)} em ${dm(i.due)}`;
  if (list.length === 1) return one(list[0]);
  return `${list.length} parcelas: ${list.slice(0, 3).map(one).join(" · ")}${list.length > 3 ? " …" : ""}`;
}

/** The document of an application, its body with the scope and the deadline filled in. */
export function planDocument(
  kind: "proposta" | "contrato",
  pkg: ModelPackage,
  plan: Plan,
  scope: string,
  clientName: string,
  title: string,
  issuedAt: string,
): Doc {
  const text = (kind === "proposta" ? pkg.proposal : pkg.contract) ?? "";
  const body = text.replace(/\{\{\s*escopo\s*\}\}/g, () => plan.escopo).replace(/\{\{\s*prazo\s*\}\}/g, () => plan.prazo);
  return {
    id: null,
    scope,
    kind,
    number: 0,
    title,
    status: "rascunho",
    companyId: null,
    contactId: null,
    opportunityId: null,
    clientName,
    clientDoc: "",
    items: plan.items,
    body,
    validDays: kind === "proposta" ? pkg.validDays : 0,
    payment: "",
    account: "",
    version: 1,
    issuedAt,
    sentAt: null,
    closedAt: null,
    receiptOf: null,
    installments: plan.installments.map((i) => ({ ...i, financeTx: null, paidAt: null, receiptId: null })),
    updatedAt: "",
  };
}

export function project_description(model_name: string, today: string, plan: Plan): string {
  return `Criado do modelo "${model_name}" em ${dmy(today)}. Prazo: ${plan.prazo}.`;
}

export function result_message(tasks: number, contract: boolean, opportunity_created: boolean): string {
  return `Criado: projeto com ${tasks} tarefas, proposta${contract ? " e contrato" : ""} em rascunho${opportunity_created ? " e oportunidade nova no CRM" : ""}.`;
}

/** "26h × R$ 100,00 = R$ 2.600,00" and, for a monthly model, the hours of a month and the months. */
export function calculation_text(pkg: ModelPackage, plan: Plan, rate: number | null): string {
  const monthly = pkg.kind === "mensal";
  const months = Math.max(1, pkg.months || 0);
  const hours = `${hours_text(plan.minutes)}${monthly ? " por mês" : ""}`;
  const price = rate ? money_text(rate) : "R$ —";
  return `${hours} × ${price}${monthly ? ` × ${months} meses` : ""} = ${money_text(plan.computed)}`;
}
