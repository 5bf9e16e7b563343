// The document records as the back end reads and writes them (doc_list, doc_save, doc_brand_get).

export type DocKind = "proposta" | "contrato" | "recibo";
export type DocStatus = "rascunho" | "enviada" | "aceita" | "recusada" | "assinado" | "emitido" | "cancelado";
export type PageModel = "classica" | "faixa" | "minimal";
export type BrandFont = "serif" | "sans" | "mono";

/** One line of a document: `value` is the unit price in cents. */
export interface Item {
  name: string;
  qty: number;
  value: number;
}

/** One installment; `financeTx`, `paidAt` and `receiptId` are computed by the back end when listed. */
export interface Installment {
  id: number | null;
  n: number;
  description: string;
  due: string;
  amount: number;
  financeTx: number | null;
  paidAt: string | null;
  receiptId: number | null;
}

export interface Doc {
  id: number | null;
  scope: string;
  kind: DocKind;
  number: number;
  title: string;
  status: DocStatus;
  companyId: number | null;
  contactId: number | null;
  opportunityId: number | null;
  clientName: string;
  clientDoc: string;
  items: Item[];
  body: string;
  validDays: number;
  payment: string;
  account: string;
  version: number;
  issuedAt: string;
  sentAt: string | null;
  closedAt: string | null;
  receiptOf: number | null;
  installments: Installment[];
  updatedAt: string;
  /**
   * Listed documents only: the deal's receivables are in the ledger already, through its win in
   * the CRM or another document, so accepting or signing this one adds none.
   */
  dealInLedger?: boolean;
  /** Listed documents only: time entries are billed to it, so an issued receipt records its money. */
  billsHours?: boolean;
}

/** The brand of a scope; every key is optional and the page gives each its fallback. */
export interface DocBrand {
  name?: string;
  taxId?: string;
  phone?: string;
  email?: string;
  address?: string;
  pix?: string;
  bank?: string;
  showPix?: boolean;
  footer?: string;
  color?: string;
  color2?: string;
  font?: BrandFont;
  templates?: Partial<Record<DocKind, PageModel>>;
  logo?: string;
  logoDark?: string;
  signature?: string;
}

export const DOC_KIND_NAMES: Record<DocKind, string> = {
  proposta: "Proposta",
  contrato: "Contrato",
  recibo: "Recibo",
};

export const DOC_STATUS_NAMES: Record<DocStatus, string> = {
  rascunho: "Rascunho",
  enviada: "Enviada",
  aceita: "Aceita",
  recusada: "Recusada",
  assinado: "Assinado",
  emitido: "Emitido",
  cancelado: "Cancelado",
};

export const PAGE_MODEL_NAMES: Record<PageModel, string> = {
  classica: "Clássica",
  faixa: "Faixa de cor",
  minimal: "Minimal",
};
