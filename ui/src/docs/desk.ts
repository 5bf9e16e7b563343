// The logic of the Contratos screen: the Mesa's cards, rows and filters, the status buttons with
// their questions, versions, the brand dialog's rules and the editor's templates, splits and checks.
import { day_distance, day_read, month_shift } from "../kit/days";
import { money_text } from "../kit/format";
import { money_text_parse } from "../financas/statement";
import type { Tx } from "../financas/ledger";
import { DOC_KIND_NAMES, DOC_STATUS_NAMES, type Doc, type DocBrand, type DocKind, type DocStatus, type Installment, type Item } from "./page/types";
import { brand_image_pattern, doc_default_body, doc_items_total, doc_label } from "./page/page";

// ---- CRM and ledger records, as the screen reads them ----

export interface Company {
  id: number | null;
  scope: string;
  name: string;
}

export interface Contact {
  id: number | null;
  companyId: number;
  name: string;
  decides: boolean;
}

export interface Opportunity {
  id: number | null;
  companyId: number;
  contactId: number | null;
  title: string;
  value: number;
  stage: string;
}

export interface DocVersion {
  version: number;
  note: string;
  snapshot: Record<string, unknown> | null;
  createdAt: string;
}

// ---- days ----

const short_format = new Intl.DateTimeFormat("pt-BR", { day: "2-digit", month: "short" });

/** "10 de mar": day and short month name of a day text, without the month's full stop. */
export function short_day_text(day: string | null | undefined): string {
  if (!day) return "";
  const m = /^(\d{4})-(\d{2})-(\d{2})/.exec(day);
  if (!m) return day.slice(0, 10);
  const date = new Date(Number(m[1]), Number(m[2]) - 1, Number(m[3]), 12);
  if (Number.isNaN(date.getTime())) return day.slice(0, 10);
  return short_format.format(date).replace(".", "");
}

// ---- installments on the Mesa ----

export type PartState = "paga" | "atrasada" | "a receber";

/** A linked installment's state on `today`: paid, overdue or still to come. */
export function part_state(p: Installment, today: string): PartState {
  if (p.paidAt !== null) return "paga";
  return p.due < today ? "atrasada" : "a receber";
}

export interface PartCounts {
  linked: number;
  paid: number;
  overdue: number;
}

export function part_counts(doc: Doc, today: string): PartCounts {
  const linked = doc.installments.filter((p) => p.financeTx !== null);
  return {
    linked: linked.length,
    paid: linked.filter((p) => p.paidAt !== null).length,
    overdue: linked.filter((p) => part_state(p, today) === "atrasada").length,
  };
}

export interface PartDot {
  state: PartState;
  tooltip: string;
}

/** The PARCELAS cell: one dot for each of the first 12 linked installments, and its text. */
export function parts_cell(doc: Doc, today: string): { dots: PartDot[]; text: string } {
  const dots = doc.installments
    .filter((p) => p.financeTx !== null)
    .slice(0, 12)
    .map((p) => {
      const state = part_state(p, today);
      return { state, tooltip: `${p.n}ª · ${short_day_text(p.due)} · ${state}` };
    });
  if (doc.kind === "recibo") return { dots, text: "recibo" };
  const c = part_counts(doc, today);
  if (c.linked === 0) return { dots, text: doc.installments.length ? `${doc.installments.length}x a definir no aceite` : "à vista no aceite" };
  return { dots, text: `${c.paid} de ${c.linked} paga(s)${c.overdue ? ` · ${c.overdue} atrasada(s)` : ""}` };
}

/** The line under a row's title: label, version, sent day and closing. */
export function doc_row_subline(doc: Doc): string {
  let line = `${doc_label(doc)} · v${doc.version}`;
  if (doc.sentAt) line += ` · enviada ${short_day_text(doc.sentAt)}`;
  if (doc.closedAt && doc.status !== "enviada") line += ` · ${DOC_STATUS_NAMES[doc.status].toLowerCase()} ${short_day_text(doc.closedAt)}`;
  return line;
}

/** The three lines of a document in the compact list beside the editor. */
export function compact_lines(doc: Doc, today: string): { title: string; status: string; line1: string; line2: string } {
  const c = part_counts(doc, today);
  let line2 = `${doc_label(doc)} · v${doc.version}`;
  if (c.linked > 0) line2 += ` · ${c.paid}/${doc.installments.length} paga(s)`;
  if (c.overdue > 0) line2 += ` · ${c.overdue} atrasada(s)`;
  return {
    title: doc.title,
    status: DOC_STATUS_NAMES[doc.status],
    line1: `${DOC_KIND_NAMES[doc.kind]} · ${doc.clientName.trim() || "sem cliente"} · ${money_text(doc_items_total(doc.items))}`,
    line2,
  };
}

export type InstallmentState =
  | { kind: "none" }
  | { kind: "receipt"; receiptId: number }
  | { kind: "paid"; text: string }
  | { kind: "overdue"; text: string }
  | { kind: "due"; text: string };

export function installment_state(p: Installment, today: string): InstallmentState {
  if (p.financeTx === null) return { kind: "none" };
  if (p.receiptId !== null) return { kind: "receipt", receiptId: p.receiptId };
  if (p.paidAt !== null) return { kind: "paid", text: `Recebida ${short_day_text(p.paidAt)}` };
  return p.due < today ? { kind: "overdue", text: "Atrasada" } : { kind: "due", text: "A receber" };
}

// ---- the Mesa ----

export interface DeskCard {
  label: string;
  count: number;
  line: string;
  alarm?: boolean;
}

export function desk_cards(docs: readonly Doc[], today: string): DeskCard[] {
  const sum = (list: readonly Doc[]) => list.reduce((s, d) => s + doc_items_total(d.items), 0);
  const drafts = docs.filter((d) => d.status === "rascunho");
  const sent = docs.filter((d) => d.status === "enviada");
  const closed = docs.filter((d) => d.status === "aceita" || d.status === "assinado");
  const sentDays = sent.map((d) => d.sentAt).filter((s): s is string => !!s);
  const oldest = sentDays.length ? sentDays.reduce((a, b) => (b < a ? b : a)) : null;
  const open = docs
    .filter((d) => d.status !== "cancelado")
    .flatMap((d) => d.installments)
    .filter((p) => p.financeTx !== null && p.paidAt === null);
  const late = open.filter((p) => p.due < today);
  const coming = open.filter((p) => p.due >= today);
  const amount = (list: Installment[]) => list.reduce((s, p) => s + p.amount, 0);
  return [
    { label: "Rascunhos", count: drafts.length, line: `${money_text(sum(drafts))} em preparo` },
    {
      label: "Enviadas",
      count: sent.length,
      line: oldest === null ? "nada esperando resposta" : `a mais antiga há ${day_distance(oldest.slice(0, 10), today)} dia(s)`,
    },
    { label: "Aceitas e assinados", count: closed.length, line: `${money_text(sum(closed))} fechados` },
    { label: "A receber", count: coming.length, line: `${money_text(amount(coming))} em parcelas` },
    { label: "Atrasadas", count: late.length, line: late.length ? money_text(amount(late)) : "nenhuma", alarm: late.length > 0 },
  ];
}

export type KindFilter = "todos" | DocKind;

export const KIND_FILTERS: ReadonlyArray<{ id: KindFilter; label: string }> = [
  { id: "todos", label: "Todos" },
  { id: "proposta", label: "Propostas" },
  { id: "contrato", label: "Contratos" },
  { id: "recibo", label: "Recibos" },
];

export function desk_filter(docs: readonly Doc[], kind: KindFilter, search: string): Doc[] {
  const q = search.trim().toLowerCase();
  return docs.filter((d) => (kind === "todos" || d.kind === kind) && (q === "" || `${d.title} ${d.clientName}`.toLowerCase().includes(q)));
}

// ---- status buttons ----

export interface StatusAction {
  label: string;
  to: DocStatus;
  main: boolean;
  ask: string | null;
}

/**
 * Another accepted or signed document of the same CRM client, of the same total, whose installments
 * are in the ledger and whose deal is not this one's: most likely the same job, which accepting this
 * one would book a second time. None without a client or when this one's deal already holds money.
 */
export function same_job_in_ledger(doc: Doc, docs: readonly Doc[]): Doc | null {
  if (doc.companyId === null || (doc.dealInLedger && doc.opportunityId !== null)) return null;
  const total = doc_items_total(doc.items);
  return (
    docs.find(
      (d) =>
        d.id !== doc.id &&
        d.companyId === doc.companyId &&
        (d.status === "aceita" || d.status === "assinado") &&
        (doc.opportunityId === null || d.opportunityId !== doc.opportunityId) &&
        doc_items_total(d.items) === total &&
        d.installments.some((p) => p.financeTx !== null),
    ) ?? null
  );
}

export function acceptance_question(doc: Doc, docs: readonly Doc[] = []): string {
  const n = Math.max(1, doc.installments.length);
  const count = n === 1 ? "Uma parcela de" : `${n} parcelas somando`;
  const crm = doc.opportunityId !== null ? ", e a oportunidade no CRM fica como ganha" : "";
  // The money of one deal enters the ledger once: the back end makes no second set.
  if (doc.dealInLedger && doc.opportunityId !== null)
    return `Confirmar? A receita deste negócio já está em Finanças como "a receber" (do ganho no CRM ou de outro documento): nada entra de novo${crm}. Depois disso o documento não muda mais.`;
  const money = money_text(doc_items_total(doc.items));
  const twin = same_job_in_ledger(doc, docs);
  if (twin) {
    const tie = twin.opportunityId !== null ? ` Se é o mesmo trabalho, use "Ligar à oportunidade dela": nada entra de novo.` : "";
    return `Atenção: ${doc_label(twin)} "${twin.title}", do mesmo cliente e do mesmo total (${money}), já está em Finanças.${tie} Confirmando, ${count.toLowerCase()} ${money} entra${n > 1 ? "m" : ""} em Finanças como "a receber" de novo${crm}. Depois disso o documento não muda mais.`;
  }
  return `Confirmar? ${count} ${money} entra${n > 1 ? "m" : ""} em Finanças como "a receber"${crm}. Depois disso o documento não muda mais.`;
}

export const DELETE_QUESTION = "Apagar este documento e as versões dele?";
const CANCEL_DOC = "Cancelar? As parcelas ainda não recebidas saem de Finanças; as recebidas ficam.";
const CANCEL_RECEIPT = "Cancelar este recibo? Ele fica guardado como cancelado.";
const CANCEL_HOURS_RECEIPT =
  'Cancelar este recibo? Ele fica guardado como cancelado e as horas voltam para "A faturar". O recebimento que ele lançou sai de Finanças; um que já estava lá fica.';

/** Whether issuing the receipt records its money: a receipt of billed hours that proves no installment. */
export function receipt_records_income(doc: Doc): boolean {
  return doc.kind === "recibo" && doc.billsHours === true && doc.receiptOf === null;
}

export function receipt_issue_question(doc: Doc): string {
  const day = doc.issuedAt.replace(/^(\d{4})-(\d{2})-(\d{2})$/, "$3/$2/$1");
  return `Emitir? ${money_text(doc_items_total(doc.items))} entra em Finanças como recebido em ${day}. Se esse dinheiro já está lá (uma linha do extrato, por exemplo), escolha-o abaixo e nada entra de novo. Depois disso o recibo não muda mais.`;
}

/**
 * The received incomes a receipt of hours may be tied to: of its amount, held by no document of
 * the scope, newest first.
 */
export function receipt_income_choices(doc: Doc, txs: readonly Tx[], docs: readonly Doc[]): Tx[] {
  const total = doc_items_total(doc.items);
  const held = new Set(docs.flatMap((d) => d.installments.map((p) => p.financeTx)).filter((x) => x !== null));
  return txs
    .filter((t) => t.id !== null && t.kind === "in" && t.paidAt !== null && t.amount === total && !held.has(t.id))
    .sort((a, b) => (b.paidAt ?? "").localeCompare(a.paidAt ?? "") || (b.id ?? 0) - (a.id ?? 0));
}

/** The status buttons for a document's kind and stored status, and whether "Apagar" is offered. */
export function doc_status_actions(doc: Doc, docs: readonly Doc[] = []): { actions: StatusAction[]; canDelete: boolean } {
  const accept = acceptance_question(doc, docs);
  const a = (label: string, to: DocStatus, main: boolean, ask: string | null = null): StatusAction => ({ label, to, main, ask });
  let actions: StatusAction[] = [];
  const { kind, status } = doc;
  if (kind === "recibo") {
    if (status === "rascunho") actions = [a("Emitir recibo", "emitido", true, receipt_records_income(doc) ? receipt_issue_question(doc) : null)];
    else if (status === "emitido") actions = [a("Cancelar", "cancelado", false, receipt_records_income(doc) ? CANCEL_HOURS_RECEIPT : CANCEL_RECEIPT)];
  } else if (status === "rascunho") {
    actions =
      kind === "proposta"
        ? [a("Marcar como enviada", "enviada", true), a("Aceita em mãos", "aceita", false, accept)]
        : [a("Marcar como enviado", "enviada", true), a("Assinado", "assinado", false, accept)];
  } else if (status === "enviada") {
    actions =
      kind === "proposta"
        ? [a("Aceita", "aceita", true, accept), a("Recusada", "recusada", false)]
        : [a("Assinado", "assinado", true, accept), a("Recusado", "recusada", false)];
  } else if (status === "aceita" || status === "assinado") {
    actions = [a("Cancelar", "cancelado", false, CANCEL_DOC)];
  }
  const canDelete = !(status === "aceita" || status === "assinado" || status === "emitido");
  return { actions, canDelete };
}

export const CLOSED_STATUSES: readonly DocStatus[] = ["aceita", "assinado", "emitido", "cancelado"];

export function doc_read_only(doc: Pick<Doc, "status">): boolean {
  return CLOSED_STATUSES.includes(doc.status);
}

/** The editor's notice for a closed document, or for a sent or refused one an edit would reopen. */
export function doc_notice(doc: Doc): string | null {
  if (doc.status === "cancelado") return "Cancelado. O documento não muda mais.";
  if (doc_read_only(doc)) {
    const day = doc.closedAt ? short_day_text(doc.closedAt) : "—";
    return `${DOC_STATUS_NAMES[doc.status]} em ${day}. O documento não muda mais; para outra condição, cancele e crie outro.`;
  }
  if (doc.status === "enviada" || doc.status === "recusada") {
    const sent = doc.sentAt ? ` em ${short_day_text(doc.sentAt)}` : "";
    return `${DOC_STATUS_NAMES[doc.status]}${sent}. Se você editar, abre a versão ${doc.version + 1} em rascunho; a enviada fica em Versões.`;
  }
  return null;
}

// ---- versions ----

/** A version's note with its days as DD/MM/AAAA. */
export function version_note(note: string): string {
  return note.replace(/(\d{4})-(\d{2})-(\d{2})/g, "$3/$2/$1");
}

export function version_total(v: DocVersion): number {
  const total = v.snapshot?.total;
  return typeof total === "number" ? total : 0;
}

const SNAPSHOT_KEYS = ["title", "clientName", "clientDoc", "items", "body", "validDays", "payment", "issuedAt"] as const;

/** The document as a version showed it: the current record overlaid with the snapshot. */
export function version_doc(doc: Doc, v: DocVersion): Doc | null {
  const snap = v.snapshot;
  if (snap === null || typeof snap !== "object" || Array.isArray(snap)) return null;
  const out: Doc = { ...doc, version: v.version };
  for (const key of SNAPSHOT_KEYS) if (key in snap) (out as unknown as Record<string, unknown>)[key] = snap[key];
  const parts = Array.isArray(snap.installments) ? (snap.installments as Array<Partial<Installment>>) : [];
  out.installments = parts.map((p, i) => ({
    id: null,
    n: typeof p.n === "number" ? p.n : i + 1,
    description: typeof p.description === "string" ? p.description : "",
    due: typeof p.due === "string" ? p.due : "",
    amount: typeof p.amount === "number" ? p.amount : 0,
    financeTx: null,
    paidAt: null,
    receiptId: null,
  }));
  if (!Array.isArray(out.items)) out.items = [];
  return out;
}

// ---- the brand ----

const PIX_IN_FOOTER = /(?:chave\s*)?pix\s*:\s*([^·|\n]+)/i;

export function footer_has_pix(footer: string | undefined): boolean {
  return PIX_IN_FOOTER.test(footer ?? "");
}

/** A Pix key written in the footer moves to the brand's Pix field when that field is blank. */
export function brand_pix_from_footer(brand: DocBrand): DocBrand {
  const footer = brand.footer ?? "";
  if ((brand.pix ?? "").trim() !== "" || footer === "") return brand;
  const m = PIX_IN_FOOTER.exec(footer);
  if (!m) return brand;
  const rest = (footer.slice(0, m.index) + footer.slice(m.index + m[0].length))
    .trim()
    .replace(/^[·|]\s*/, "")
    .replace(/\s*[·|]$/, "")
    .replace(/\s*[·|]\s*[·|]\s*/g, " · ")
    .trim();
  return { ...brand, pix: m[1].trim(), footer: rest };
}

/** The brand the dialog starts from. */
export function brand_start(stored: DocBrand): DocBrand {
  return brand_pix_from_footer({ color: "#2238C4", font: "serif", showPix: true, ...stored });
}

/** The dialog warns when the Pix would print twice, once from its field and once in the footer. */
export function brand_pix_twice(brand: DocBrand): boolean {
  return (brand.pix ?? "").trim() !== "" && brand.showPix !== false && footer_has_pix(brand.footer);
}

/** What "Salvar marca" sends: the edited brand without the empty image and support-colour keys. */
export function brand_save_object(brand: DocBrand): DocBrand {
  const out: DocBrand = { ...brand };
  for (const key of ["logo", "logoDark", "signature", "color2"] as const) if (!out[key]) delete out[key];
  return out;
}

export const IMAGE_LIMIT = 1_048_576;

export interface ImageWhat {
  what: string;
  feminine: boolean;
}

export function image_too_big(w: ImageWhat): string {
  return `a imagem ${w.feminine ? "da" : "do"} ${w.what} passa de 1 MB: diminua e tente de novo`;
}

export function image_wrong_kind(w: ImageWhat): string {
  return `use PNG, JPG, WEBP ou SVG para ${w.feminine ? "a" : "o"} ${w.what}`;
}

export function image_unreadable(w: ImageWhat): string {
  return `não deu para ler a imagem ${w.feminine ? "da" : "do"} ${w.what}`;
}

/** The check of a picked image: its size first, then the data URL it reads as. */
export function image_check(size: number, dataUrl: string | null, w: ImageWhat): string | null {
  if (size > IMAGE_LIMIT) return image_too_big(w);
  if (dataUrl === null) return null;
  return brand_image_pattern.test(dataUrl) ? null : image_wrong_kind(w);
}

function blank_doc(scope: string, kind: DocKind): Doc {
  return {
    id: null,
    scope,
    kind,
    number: 0,
    title: "",
    status: "rascunho",
    companyId: null,
    contactId: null,
    opportunityId: null,
    clientName: "",
    clientDoc: "",
    items: [],
    body: "",
    validDays: 0,
    payment: "",
    account: "",
    version: 1,
    issuedAt: "",
    sentAt: null,
    closedAt: null,
    receiptOf: null,
    installments: [],
    updatedAt: "",
  };
}

function installment(n: number, due: string, amount: number, description = ""): Installment {
  return { id: null, n, description, due, amount, financeTx: null, paidAt: null, receiptId: null };
}

/** The example document of the brand dialog's preview. */
export function brand_sample_doc(kind: DocKind, scope: string, now: Date = new Date()): Doc {
  const doc: Doc = {
    ...blank_doc(scope, kind),
    id: 1,
    number: 4,
    title: "Site novo",
    clientName: "Cliente de exemplo",
    body: doc_default_body(kind),
    validDays: kind === "proposta" ? 15 : 0,
    payment: "Pix",
    issuedAt: now.toISOString().slice(0, 10),
  };
  if (kind === "recibo") {
    doc.items = [{ name: 'Parcela 1/2 de "Site novo"', qty: 1, value: 300000 }];
  } else {
    doc.items = [
      { name: "Site com agendamento", qty: 1, value: 480000 },
      { name: "Treinamento da equipe", qty: 2, value: 60000 },
    ];
    doc.installments = [installment(1, "2026-12-10", 300000), installment(2, "2027-01-10", 300000)];
  }
  return doc;
}

// ---- the editor ----

const NEW_TITLES: Record<DocKind, string> = { proposta: "Nova proposta", contrato: "Novo contrato", recibo: "Novo recibo" };

/** A new document of a kind, as "+ Novo" saves it. */
export function doc_template(kind: DocKind, scope: string, today: string): Doc {
  return {
    ...blank_doc(scope, kind),
    title: NEW_TITLES[kind],
    body: doc_default_body(kind),
    validDays: kind === "proposta" ? 15 : 0,
    payment: "Pix",
    issuedAt: today,
  };
}

/** The total split into `count` installments a month apart; the last takes what the division leaves. */
export function installments_split(total: number, count: number, first: string, descriptions: readonly string[] = []): Installment[] {
  if (!(count > 0) || !(total > 0) || day_read(first) === null) return [];
  const each = Math.floor(total / count);
  return Array.from({ length: count }, (_, i) =>
    installment(i + 1, month_shift(first, i), i === count - 1 ? total - each * (count - 1) : each, descriptions[i] ?? ""),
  );
}

export interface SplitPreset {
  label: string;
  count: number;
  descriptions: string[];
}

export const SPLIT_PRESETS: readonly SplitPreset[] = [
  { label: "À vista", count: 1, descriptions: ["À vista"] },
  { label: "50% + 50%", count: 2, descriptions: ["Entrada", "Na entrega"] },
  { label: "3x", count: 3, descriptions: [] },
];

/** The first check that fails before saving, or null. `valueTexts` are the lines' typed values. */
export function doc_pre_save_check(doc: Doc, valueTexts: ReadonlyArray<string | undefined> = []): string | null {
  if (doc.title.trim() === "") return "Dê um título ao documento.";
  for (let i = 0; i < doc.items.length; i++) {
    const text = (valueTexts[i] ?? "").trim();
    if (text !== "" && money_text_parse(text) === null) return `Valor inválido no item ${i + 1}. Use, por exemplo, 1.200,00.`;
  }
  if (doc.items.some((item) => item.name.trim() === "")) return "Todo item precisa de um nome.";
  if (doc.kind !== "recibo" && doc.installments.length > 0) {
    const sum = doc.installments.reduce((s, p) => s + p.amount, 0);
    const total = doc_items_total(doc.items);
    if (sum !== total) return `As parcelas somam ${money_text(sum)}, mas o total é ${money_text(total)}. Use "Recalcular parcelas".`;
  }
  return null;
}

/** The editor's notice while the installments do not add up to the total. */
export function parts_mismatch(doc: Doc): string | null {
  if (doc.kind === "recibo" || doc.installments.length === 0) return null;
  const sum = doc.installments.reduce((s, p) => s + p.amount, 0);
  const total = doc_items_total(doc.items);
  return sum === total ? null : `As parcelas somam ${money_text(sum)} e o total é ${money_text(total)}.`;
}

export const ITEM_NEGATIVE = "o valor do item não pode ser negativo";

/** Whether a typed value reads as a negative amount, which the line refuses. */
export function item_value_negative(text: string): boolean {
  const cents = money_text_parse(text.trim());
  return cents !== null && cents < 0;
}

/** A line's typed value: the cents it converts to when zero or more, else the line unchanged. */
export function item_value_typed(item: Item, text: string): Item {
  const cents = money_text_parse(text.trim());
  return cents !== null && cents >= 0 ? { ...item, value: cents } : item;
}

export function is_open_opportunity(o: Opportunity): boolean {
  return o.stage !== "ganho" && o.stage !== "perdido";
}

/**
 * The deals a document of the company may be tied to: the open ones, the one it is tied to, and a
 * won one whose money another accepted or signed document brought in, so a contract signed after
 * its proposal was accepted books nothing again.
 */
export function doc_opportunity_choices(doc: Doc, opportunities: readonly Opportunity[], docs: readonly Doc[]): Opportunity[] {
  const closing = new Set(
    docs.filter((d) => d.id !== doc.id && (d.status === "aceita" || d.status === "assinado") && d.opportunityId !== null).map((d) => d.opportunityId),
  );
  return opportunities.filter(
    (o) => o.companyId === doc.companyId && (is_open_opportunity(o) || o.id === doc.opportunityId || (o.stage === "ganho" && closing.has(o.id))),
  );
}

/** Whether the title is still one the editor made: none, the new document's, or its deal's. */
function title_automatic(doc: Doc, opportunities: readonly Opportunity[]): boolean {
  const title = doc.title.trim();
  if (title === "" || doc.title === NEW_TITLES[doc.kind]) return true;
  return doc.opportunityId !== null && opportunities.some((o) => o.id === doc.opportunityId && o.title === doc.title);
}

/**
 * The document after choosing a CRM company: its name, deciding contact and first open deal. The
 * deal's title becomes the document's only over a title the user did not type.
 */
export function company_choice(doc: Doc, company: Company, contacts: readonly Contact[], opportunities: readonly Opportunity[]): Doc {
  const own = contacts.filter((c) => c.companyId === company.id);
  const contact = own.find((c) => c.decides) ?? own[0] ?? null;
  const opp = opportunities.find((o) => o.companyId === company.id && is_open_opportunity(o)) ?? null;
  const out: Doc = {
    ...doc,
    companyId: company.id,
    clientName: company.name,
    contactId: contact?.id ?? null,
    opportunityId: opp?.id ?? null,
  };
  if (opp && doc.items.length === 0) {
    if (title_automatic(doc, opportunities)) out.title = opp.title;
    out.items = [{ name: opp.title, qty: 1, value: opp.value }];
  }
  return out;
}

/** "Fora do CRM (digitar)": the name stays as typed, the links go. */
export function company_clear(doc: Doc): Doc {
  return { ...doc, companyId: null, contactId: null, opportunityId: null };
}

/** Brand notices: the Mesa's and the empty editor pane's ending after "sua marca". */
export function brand_missing(brand: DocBrand): boolean {
  return (brand.name ?? "").trim() === "";
}
