// The CRM's records as the back end answers them, and the blank ones the screen sends to create.

export interface Company {
  id: number | null;
  scope: string;
  name: string;
  segment: string;
  city: string;
  site: string;
  instagram: string;
  phone: string;
  notes: string;
  source: string;
  icpScore: number | null;
  legalBasis: string;
  notePath: string | null;
  openValue: number;
  openCount: number;
  lastContact: string | null;
}

export interface Contact {
  id: number | null;
  companyId: number;
  name: string;
  role: string;
  phone: string;
  email: string;
  decides: boolean;
  notes: string;
}

export interface Opportunity {
  id: number | null;
  companyId: number;
  contactId: number | null;
  title: string;
  /** Cents; of one month when `monthly`. */
  value: number;
  monthly: boolean;
  stage: string;
  chance: number;
  stageAt: string;
  followUpAt: string | null;
  followUp: string;
  lostReason: string;
  closedAt: string | null;
  financeTx: number | null;
  notePath: string | null;
  ord: number;
  createdAt: string;
  /** The company's name. */
  company: string;
  contact: string | null;
  scope: string;
}

export interface Interaction {
  id: number | null;
  companyId: number;
  opportunityId: number | null;
  kind: string;
  text: string;
  at: string;
}

/** What a win records in the ledger. */
export interface WinIncome {
  due: string;
  category: string;
  account: string;
}

export function company_blank(scope: string, name = ""): Company {
  return {
    id: null,
    scope,
    name,
    segment: "",
    city: "",
    site: "",
    instagram: "",
    phone: "",
    notes: "",
    source: "",
    icpScore: null,
    legalBasis: "",
    notePath: null,
    openValue: 0,
    openCount: 0,
    lastContact: null,
  };
}

export function contact_blank(companyId: number, name = ""): Contact {
  return { id: null, companyId, name, role: "", phone: "", email: "", decides: false, notes: "" };
}
