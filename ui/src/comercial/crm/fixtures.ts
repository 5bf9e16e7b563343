// A deal of the tests, at its blank values unless told.
import type { Opportunity } from "./records";

const TODAY = "2024-03-15";

export function opp(over: Partial<Opportunity> = {}): Opportunity {
  return {
    id: 1,
    companyId: 1,
    contactId: null,
    title: "Site",
    value: 0,
    monthly: false,
    stage: "identificado",
    chance: 5,
    stageAt: TODAY,
    followUpAt: null,
    followUp: "",
    lostReason: "",
    closedAt: null,
    financeTx: null,
    notePath: null,
    ord: 0,
    createdAt: `${TODAY}T10:00:00`,
    company: "Padaria",
    contact: null,
    scope: "personal",
    ...over,
  };
}

