// The records the Prospecção screen receives and sends, and its built-in catalogues.

export interface SignalCfg {
  id: string;
  on: boolean;
  weight: number;
  value: string;
}

export interface Approach {
  channel?: unknown;
  message?: unknown;
  cadenceDays?: unknown;
  aiNotes?: unknown;
  [key: string]: unknown;
}

export interface Profile {
  scope: string;
  offer: string;
  segments: string[];
  cities: string[];
  signals: SignalCfg[];
  sources: string[];
  approach: Approach | null;
  step: number;
  exists: boolean;
}

export interface ProspectCampaign {
  id: number;
  scope: string;
  segment: string;
  city: string;
  searchedAt: string | null;
  leads: number;
  good: number;
  inCrm: number;
  replied: number;
  avg: number | null;
}

export interface Criterion {
  id: string;
  label: string;
  points: number;
  max: number;
  state: string;
}

/** A lead as the back end sends it, whole or brief; the screen's frame reads only a few members. */
export interface Lead {
  id: number;
  campaignId: number | null;
  name: string;
  status: string;
  score: number;
  [key: string]: unknown;
}

export interface GmapsStatus {
  path: string | null;
  ready: boolean;
  error: string | null;
  version: string;
  running: boolean;
  waitSecs: number;
}

export interface ApifyUsage {
  usedUsd: number;
  limitUsd: number;
  cycleEnd: string;
  blocked: string | null;
}

export type SignalKind = "none" | "number" | "list";

export interface SignalRow {
  id: string;
  name: string;
  hint: string;
  kind: SignalKind;
  unit?: string;
}

export const SIGNALS: readonly SignalRow[] = [
  { id: "site", name: "Tem site próprio", hint: "lido do Google Maps ou da planilha", kind: "none" },
  { id: "rating", name: "Avaliação mínima no Google", hint: "nota de 0 a 5", kind: "number", unit: "nota" },
  { id: "reviews", name: "Mais avaliações que", hint: "sinal de movimento", kind: "number", unit: "avaliações" },
  { id: "instagram", name: "Tem Instagram", hint: "da planilha (o Google Maps raramente traz)", kind: "none" },
  { id: "district", name: "No bairro-alvo", hint: "bairros separados por vírgula", kind: "list" },
  { id: "email", name: "Tem e-mail", hint: "achado no site da empresa", kind: "none" },
  { id: "employees", name: "Mais funcionários que", hint: "só com planilha", kind: "number", unit: "pessoas" },
];

export type SourceId = "gmaps" | "csv" | "manual" | "apify";

export const SOURCES: ReadonlyArray<{ id: SourceId; name: string; hint: string }> = [
  { id: "gmaps", name: "Google Maps", hint: "roda no seu computador, por trás, uma busca por vez" },
  { id: "csv", name: "Planilha (CSV)", hint: "importa e reconhece as colunas" },
  { id: "manual", name: "Cadastro manual", hint: "um lead por vez" },
  { id: "apify", name: "Apify", hint: "com a sua chave; o Apify cobra por empresa coletada" },
];

export const CHANNELS: ReadonlyArray<{ id: string; label: string }> = [
  { id: "whatsapp", label: "WhatsApp" },
  { id: "email", label: "E-mail" },
  { id: "ligacao", label: "Ligação" },
];

export const WIZARD_STEPS: ReadonlyArray<{ name: string; sub: string }> = [
  { name: "O que você vende", sub: "e para quem" },
  { name: "Segmentos e cidades", sub: "onde procurar" },
  { name: "Sinais e pesos", sub: "a nota de 0 a 100" },
  { name: "Fontes", sub: "de onde vêm os leads" },
  { name: "Abordagem", sub: "canal, mensagem, follow-up" },
];

export type ProspectTab = "lista" | "triagem" | "campanhas" | "icp";

/** The search form of the Lista tab. */
export interface SearchForm {
  segment: string;
  city: string;
  source: SourceId;
}

/** A lead with every member the back end sends. */
export interface LeadFull extends Lead {
  scope: string;
  category: string;
  city: string;
  district: string;
  address: string;
  phone: string;
  email: string;
  site: string;
  instagram: string;
  rating: number | null;
  reviews: number | null;
  employees: number | null;
  source: string;
  sourceRef: string;
  criteria: Criterion[];
  dupOf: number | null;
  dupName: string | null;
  companyId: number | null;
  legalBasis: string;
  createdAt: string;
  whatsapp: string;
}

/**
 * A lead of the brief list: what the list's rows, filters and counts, the triage queue and the home
 * screen read. The
 * detail takes the rest (criteria, address, phone, legal basis…) from the whole lead, asked by its id.
 */
export type LeadBrief = Lead &
  Pick<LeadFull, "category" | "city" | "district" | "email" | "site" | "instagram" | "rating" | "reviews" | "source" | "dupOf" | "dupName" | "whatsapp">;
