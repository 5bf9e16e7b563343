// The commands the Campanhas screen calls, typed.
import { command_call } from "../../bridge/command";
import type { JourneyInteraction, MktMatch } from "./journey";
import type { Campaign, Link, MktData, MktOpportunity, Touch } from "./records";

export const mkt_data = (scope: string) => command_call<MktData>("mkt_data", { scope });
export const crm_opportunities = (scope: string) => command_call<MktOpportunity[]>("crm_opportunities", { scope });
export const mkt_campaign_save = (campaign: Campaign) => command_call<number>("mkt_campaign_save", { campaign });
export const mkt_campaign_delete = (id: number) => command_call<null>("mkt_campaign_delete", { id });
export const mkt_spend_add = (spend: { id: null; campaignId: number; day: string; amount: number; note: string; financeTx: null }, toFinance: boolean) =>
  command_call<number>("mkt_spend_add", { spend, toFinance });
export const mkt_spend_delete = (id: number) => command_call<null>("mkt_spend_delete", { id });
export const mkt_link_save = (link: Link) => command_call<number>("mkt_link_save", { link });
export const mkt_link_delete = (id: number) => command_call<null>("mkt_link_delete", { id });
export const mkt_touch_save = (touch: Touch) => command_call<number>("mkt_touch_save", { touch });
export const mkt_touch_delete = (id: number) => command_call<null>("mkt_touch_delete", { id });
export const mkt_match_url = (scope: string, url: string) => command_call<MktMatch>("mkt_match_url", { scope, url });
export const crm_interactions = (companyId: number) => command_call<JourneyInteraction[]>("crm_interactions", { companyId });
