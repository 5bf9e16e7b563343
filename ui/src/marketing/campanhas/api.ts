// The commands the Campanhas screen calls, typed.
import { command_call } from "../../bridge/command";
import type { Campaign, MktData, MktOpportunity } from "./records";

export const mkt_data = (scope: string) => command_call<MktData>("mkt_data", { scope });
export const crm_opportunities = (scope: string) => command_call<MktOpportunity[]>("crm_opportunities", { scope });
export const mkt_campaign_save = (campaign: Campaign) => command_call<number>("mkt_campaign_save", { campaign });
export const mkt_campaign_delete = (id: number) => command_call<null>("mkt_campaign_delete", { id });
export const mkt_spend_add = (spend: { id: null; campaignId: number; day: string; amount: number; note: string; financeTx: null }, toFinance: boolean) =>
  command_call<number>("mkt_spend_add", { spend, toFinance });
export const mkt_spend_delete = (id: number) => command_call<null>("mkt_spend_delete", { id });
