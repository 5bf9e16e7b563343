// The records of the Campanhas screen as `mkt_data` and `crm_opportunities` give them.

export interface Campaign {
  id: number | null;
  scope: string;
  name: string;
  slug: string;
  channel: string;
  paid: boolean;
  notes: string;
  archived: boolean;
}

export interface Spend {
  id: number | null;
  campaignId: number;
  day: string;
  /** Cents. */
  amount: number;
  note: string;
  financeTx: number | null;
}

export interface Link {
  id: number | null;
  campaignId: number;
  destination: string;
  placement: string;
  content: string;
  url: string;
  createdAt: string;
}

export interface Touch {
  id: number | null;
  companyId: number;
  channel: string;
  campaignId: number | null;
  linkId: number | null;
  at: string;
  note: string;
}

export interface MktCompany {
  id: number;
  name: string;
  source: string;
  /** Creation day. */
  created: string;
}

export interface MktData {
  campaigns: Campaign[];
  spend: Spend[];
  links: Link[];
  touches: Touch[];
  companies: MktCompany[];
}

/** The fields of a CRM opportunity the figures read. */
export interface MktOpportunity {
  companyId: number;
  company: string;
  stage: string;
  /** Cents. */
  value: number;
  closedAt: string | null;
}

export const MKT_EMPTY: MktData = { campaigns: [], spend: [], links: [], touches: [], companies: [] };
