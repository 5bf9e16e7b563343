// The month's figures, chart, list and entry form of the Finanças screen, from the ledger's lists.
import { money_parse, money_text } from "../kit/format";
import { month_shift } from "../kit/days";

export type Kind = "in" | "out";

export interface Tx {
  id: number | null;
  scope: string;
  kind: Kind;
  description: string;
  category: string;
  account: string;
  amount: number;
  due: string;
  paidAt: string | null;
  notes: string;
}

export interface FinanceNames {
  categories: string[];
  accounts: string[];
  incomes: string[];
  expenses: string[];
}

export interface ProjectRef {
  name: string;
  scope: string;
  archived: boolean;
}

const SHORT = ["jan", "fev", "mar", "abr", "mai", "jun", "jul", "ago", "set", "out", "nov", "dez"];

/** "05 mar" */
export function day_month_text(day: string): string {
  return `${day.slice(8, 10)} ${SHORT[Number(day.slice(5, 7)) - 1]}`;
}

/** "DD/MM/AAAA" */
export function day_br(day: string): string {
  return `${day.slice(8, 10)}/${day.slice(5, 7)}/${day.slice(0, 4)}`;
}

export function effective_day(tx: Tx): string {
  return tx.paidAt ?? tx.due;
}

export type Status = "Recebido" | "Pago" | "Atrasado" | "A receber" | "A pagar";

export function tx_status(tx: Tx, today: string): Status {
  if (tx.paidAt !== null) return tx.kind === "in" ? "Recebido" : "Pago";
  if (tx.due < today) return "Atrasado";
  return tx.kind === "in" ? "A receber" : "A pagar";
}

/** The transactions whose effective day lies in the month. */
export function month_txs(list: Tx[], from: string, to: string): Tx[] {
  return list.filter((t) => {
    const d = effective_day(t);
    return d >= from && d <= to;
  });
}

export interface MonthFigures {
  received: number;
  incomes: number;
  paid: number;
  expenses: number;
  overdue: number;
  overdueIn: number;
  overdueOut: number;
  result: number;
}

export function month_figures(month: Tx[], overdue: Tx[]): MonthFigures {
  const f: MonthFigures = { received: 0, incomes: 0, paid: 0, expenses: 0, overdue: 0, overdueIn: 0, overdueOut: 0, result: 0 };
  for (const t of month) {
    if (t.kind === "in") {
      f.incomes += t.amount;
      if (t.paidAt !== null) f.received += t.amount;
    } else {
      f.expenses += t.amount;
      if (t.paidAt !== null) f.paid += t.amount;
    }
  }
  for (const t of overdue) {
    f.overdue += t.amount;
    if (t.kind === "in") f.overdueIn++;
    else f.overdueOut++;
  }
  f.result = f.incomes - f.expenses;
  return f;
}

/** The overdue card's line: "1 a receber · 2 a pagar vencido(s)", or "Nada vencido". */
export function overdue_line(f: MonthFigures): string {
  const parts: string[] = [];
  if (f.overdueIn > 0) parts.push(`${f.overdueIn} a receber`);
  if (f.overdueOut > 0) parts.push(`${f.overdueOut} a pagar`);
  return parts.length === 0 ? "Nada vencido" : `${parts.join(" · ")} vencido(s)`;
}

/** A signed amount: "+ R$ 10,00", "− R$ 10,00". */
export function signed_money(cents: number, kind: Kind): string {
  return `${kind === "in" ? "+ " : "− "}${money_text(cents)}`;
}

/** The month's result; a negative one with "− " and its absolute value. */
export function result_text(cents: number): string {
  return cents < 0 ? `− ${money_text(-cents)}` : money_text(cents);
}

export interface WeekBucket {
  label: string;
  first: number;
  last: number;
  inTotal: number;
  inPaid: number;
  outTotal: number;
  outPaid: number;
}

/** Buckets 1–7, 8–14, 15–21, 22–28 and 29 to the month's end when the month has it. */
export function week_buckets(month: Tx[], month_last: string): WeekBucket[] {
  const days = Number(month_last.slice(8, 10));
  const buckets: WeekBucket[] = [];
  for (let first = 1; first <= days && first <= 29; first += 7) {
    const last = first === 29 ? days : first + 6;
    buckets.push({ label: `${first}–${last}`, first, last, inTotal: 0, inPaid: 0, outTotal: 0, outPaid: 0 });
  }
  for (const t of month) {
    const d = Number(effective_day(t).slice(8, 10));
    const b = buckets.find((x) => d >= x.first && d <= x.last);
    if (!b) continue;
    if (t.kind === "in") {
      b.inTotal += t.amount;
      if (t.paidAt !== null) b.inPaid += t.amount;
    } else {
      b.outTotal += t.amount;
      if (t.paidAt !== null) b.outPaid += t.amount;
    }
  }
  return buckets;
}

/** A bar's outer height (% of the largest bar, at least 3 when not zero) and its paid share (%). */
export function bar_height(total: number, paid: number, largest: number): { outer: number; inner: number } {
  if (total <= 0) return { outer: 0, inner: 0 };
  return { outer: Math.max(3, (total / Math.max(1, largest)) * 100), inner: (paid / total) * 100 };
}

export function bars_largest(buckets: WeekBucket[]): number {
  return Math.max(1, ...buckets.flatMap((b) => [b.inTotal, b.outTotal]));
}

export function bucket_tooltip(b: WeekBucket): string {
  return `Dias ${b.label}: entrou ${money_text(b.inPaid)} de ${money_text(b.inTotal)} previstos; saiu ${money_text(b.outPaid)} de ${money_text(b.outTotal)} previstos`;
}

export type Filter = "todos" | "receber" | "pagar" | "atrasados" | "realizados";

export const FILTERS: { id: Filter; label: string }[] = [
  { id: "todos", label: "Todos" },
  { id: "receber", label: "A receber" },
  { id: "pagar", label: "A pagar" },
  { id: "atrasados", label: "Atrasados" },
  { id: "realizados", label: "Realizados" },
];

function keeps(t: Tx, filter: Filter, today: string): boolean {
  switch (filter) {
    case "todos":
      return true;
    case "receber":
      return t.kind === "in" && t.paidAt === null;
    case "pagar":
      return t.kind === "out" && t.paidAt === null;
    case "atrasados":
      return tx_status(t, today) === "Atrasado";
    case "realizados":
      return t.paidAt !== null;
  }
}

/** Overdue ones from other months, then the month's, filtered and sorted by effective day and id. */
export function list_rows(month: Tx[], overdue: Tx[], filter: Filter, today: string): Tx[] {
  const ids = new Set(month.map((t) => t.id));
  return [...overdue.filter((t) => !ids.has(t.id)), ...month]
    .filter((t) => keeps(t, filter, today))
    .sort((a, b) => {
      const da = effective_day(a);
      const db = effective_day(b);
      return da < db ? -1 : da > db ? 1 : (a.id ?? 0) - (b.id ?? 0);
    });
}

export type ScopeType = "personal" | "org";
export const scope_type = (scope: string): ScopeType => (scope === "personal" ? "personal" : "org");

export const INCOME_CATEGORIES: Record<ScopeType, string[]> = {
  personal: ["Salário", "Freela", "Pró-labore", "Rendimentos", "Reembolso", "Venda de algo", "Presente"],
  org: ["Serviços", "Vendas", "Mensalidade de cliente", "Projeto", "Reembolso", "Rendimentos"],
};
export const EXPENSE_CATEGORIES: Record<ScopeType, string[]> = {
  personal: ["Moradia", "Mercado", "Contas da casa", "Transporte", "Saúde", "Educação", "Lazer", "Restaurante", "Assinaturas", "Cartão de crédito", "Impostos", "Investimento"],
  org: ["Fornecedores", "Ferramentas e software", "Impostos", "Contador", "Marketing e anúncios", "Salários e pró-labore", "Aluguel e estrutura", "Equipamentos", "Tarifas bancárias"],
};
export const EXPENSE_DESCRIPTIONS: Record<ScopeType, string[]> = {
  personal: ["Aluguel", "Condomínio", "Energia", "Água", "Internet", "Celular", "Mercado", "Academia", "Plano de saúde", "Fatura do cartão"],
  org: ["Contador", "DAS Simples", "Aluguel do escritório", "Internet", "Hospedagem e domínio", "Assinaturas de software", "Anúncios", "Fornecedor"],
};
export const ACCOUNT_SUGGESTIONS = ["Nubank", "Itaú", "Bradesco", "Banco do Brasil", "Caixa", "Santander", "Inter", "C6 Bank", "Mercado Pago", "PicPay", "Dinheiro"];

export function category_suggestions(scope: string, kind: Kind): string[] {
  return (kind === "in" ? INCOME_CATEGORIES : EXPENSE_CATEGORIES)[scope_type(scope)];
}

export interface Chips {
  title: string;
  chips: string[];
  /** Shown for an income when there is no project at all. */
  hint: string | null;
}

/** The description chips of the form: at most 12, without repeats. */
export function suggestion_chips(tx: Tx, projects: ProjectRef[], names: FinanceNames): Chips {
  const unique = (list: string[]) => [...new Set(list.filter((s) => s.trim() !== ""))].slice(0, 12);
  if (tx.kind === "out") return { title: "Sugestões", chips: unique([...names.expenses, ...EXPENSE_DESCRIPTIONS[scope_type(tx.scope)]]), hint: null };
  const active = projects.filter((p) => !p.archived);
  const own = active.filter((p) => p.scope === tx.scope);
  const chosen = own.length > 0 ? own : active;
  return {
    title: own.length > 0 ? "Dos seus projetos" : "Usados antes",
    chips: unique([...chosen.map((p) => p.name), ...names.incomes]),
    hint: projects.length === 0 ? "Crie seus clientes e projetos em Projetos: eles aparecem aqui para escolher." : null,
  };
}

/** Switching kind drops a category that was one of the old kind's fixed suggestions. */
export function kind_switch(tx: Tx, kind: Kind): Tx {
  if (kind === tx.kind) return tx;
  const fixed = category_suggestions(tx.scope, tx.kind).includes(tx.category);
  return { ...tx, kind, category: fixed ? "" : tx.category };
}

/** The paid day a ticked "Já recebi"/"Já paguei" sets: the due day when it has come, else today. */
export function paid_tick_day(due: string, today: string): string {
  return due <= today ? due : today;
}

/** The due days of a repetition of n in total, one month apart, clamped to each month's length. */
export function repetition_days(due: string, n: number): string[] {
  return Array.from({ length: Math.max(1, n) }, (_, i) => month_shift(due, i));
}

export const REPEAT_CHOICES = [1, 2, 3, 6, 12, 24];

export function repeat_label(n: number): string {
  return n === 1 ? "Só este mês" : `Todo mês, ${n} vezes no total`;
}

/** The amount as the form prefills it: "1.500,00"; empty for zero. */
export function amount_input_text(cents: number): string {
  if (cents === 0) return "";
  return new Intl.NumberFormat("pt-BR", { minimumFractionDigits: 2, maximumFractionDigits: 2 }).format(cents / 100);
}

/** The largest amount the ledger stores, in cents: one billion reais. */
export const AMOUNT_MAX = 100_000_000_000;

/**
 * The form's checks. The amount reads as a person types it ("1.500" is fifteen hundred), not by the
 * statement rule that takes a single dot as the decimal mark.
 */
export function form_check(amount_text: string, description: string): { error: string } | { amount: number } {
  const amount = money_parse(amount_text);
  // Digits past what a number holds read as no amount; they are still a value over the limit.
  const huge = amount === null && /^[\sR$]*\d[\d.\s]{12,}(,\d*)?\s*$/.test(amount_text);
  if (huge || (amount !== null && amount > AMOUNT_MAX)) return { error: "Digite um valor de até R$ 1.000.000.000,00." };
  if (amount === null || amount <= 0) return { error: "Digite um valor maior que zero, como 1.250,00." };
  if (description.trim() === "") return { error: "Dê uma descrição ao lançamento." };
  return { amount };
}

/** The transactions a save writes: the first as edited, then unpaid copies a month apart. */
export function repetition_txs(tx: Tx, n: number): Tx[] {
  return repetition_days(tx.due, n).map((due, i) => (i === 0 ? tx : { ...tx, id: null, paidAt: null, due }));
}

/** A new transaction: an expense due today when today is in the month shown, else on its first day. */
export function tx_new(scope: string, accounts: string[], today: string, from: string, to: string): Tx {
  return {
    id: null,
    scope,
    kind: "out",
    description: "",
    category: "",
    account: accounts[0] ?? "",
    amount: 0,
    due: today >= from && today <= to ? today : from,
    paidAt: null,
    notes: "",
  };
}

/** A list's choices: the fixed suggestions and the used values that are not among them. */
export function choice_groups(fixed: string[], used: string[]): { fixed: string[]; used: string[] } {
  return { fixed, used: [...new Set(used.filter((u) => u !== "" && !fixed.includes(u)))] };
}

/** Category and account of a list line, or "Sem categoria". */
export function category_line(t: Tx): string {
  const parts = [t.category, t.account].filter((s) => s !== "");
  return parts.length === 0 ? "Sem categoria" : parts.join(" · ");
}
