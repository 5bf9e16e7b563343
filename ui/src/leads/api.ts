// The commands the Prospecção screen calls, typed.
import { command_call } from "../bridge/command";
import { type EnrichResult, type ImportResult, type LeadTable, table_leads } from "./lista";
import type { ApifyUsage, GmapsStatus, LeadFull, Profile, ProspectCampaign } from "./records";
import type { LeadIn } from "./spreadsheet";

export const prospect_profile = (scope: string) => command_call<Profile>("prospect_profile", { scope });
/**
 * The scope's leads with only what the list draws: a fraction of the whole answer for thousands of
 * leads, carried as a table (names once), which the page reads in much less time than objects.
 */
export const prospect_leads_brief = (scope: string) =>
  command_call<LeadTable>("prospect_leads", { scope, campaignId: null, status: [], brief: true, table: true }).then(table_leads);
/** One whole lead of the scope; null when it has none of that id. */
export const prospect_lead = (scope: string, id: number) =>
  command_call<LeadFull[]>("prospect_leads", { scope, campaignId: null, status: [], id }).then((l) => l[0] ?? null);
export const prospect_campaigns = (scope: string) => command_call<ProspectCampaign[]>("prospect_campaigns", { scope });
export const prospect_gmaps_status = (scope: string) => command_call<GmapsStatus>("prospect_gmaps_status", { scope });
/** Whether an Apify key is stored; a failure counts as none. */
export const prospect_apify_status = () => command_call<boolean>("prospect_apify_status").then((v) => v === true, () => false);
export const prospect_apify_usage = () => command_call<ApifyUsage | null>("prospect_apify_usage");
export const prospect_profile_save = (profile: Profile) => command_call<number>("prospect_profile_save", { profile });
export const prospect_gmaps_download = () => command_call<string>("prospect_gmaps_download");
export const prospect_gmaps_set = (path: string) => command_call<null>("prospect_gmaps_set", { path });
export const prospect_apify_key = (key: string | null) => command_call<boolean>("prospect_apify_key", { key });
export const prospect_icp_note = (scope: string, scopeName: string, today: string) =>
  command_call<string>("prospect_icp_note", { scope, scopeName, today });
export const prospect_open = (url: string) => command_call<null>("prospect_open", { url });

export const prospect_campaign_ensure = (scope: string, segment: string, city: string) =>
  command_call<number>("prospect_campaign_ensure", { scope, segment, city });
export const prospect_import = (scope: string, campaignId: number | null, source: "csv" | "manual", rows: LeadIn[]) =>
  command_call<ImportResult>("prospect_import", { scope, campaignId, source, rows });
export const prospect_gmaps_search = (scope: string, segment: string, city: string) =>
  command_call<ImportResult>("prospect_gmaps_search", { scope, segment, city, depth: 5 });
export const prospect_apify_search = (scope: string, segment: string, city: string) =>
  command_call<ImportResult>("prospect_apify_search", { scope, segment, city, limit: 40 });
export const prospect_enrich = (ids: number[]) => command_call<EnrichResult>("prospect_enrich", { ids });
export const prospect_to_crm = (id: number, today: string, segment: string) => command_call<number>("prospect_to_crm", { id, today, segment });
export const prospect_decide = (id: number, status: string) => command_call<unknown>("prospect_decide", { id, status });
export const prospect_merge = (keep: number, drop: number) => command_call<unknown>("prospect_merge", { keep, drop });
export const prospect_keep_separate = (id: number) => command_call<unknown>("prospect_keep_separate", { id });
export const prospect_delete = (id: number) => command_call<unknown>("prospect_delete", { id });
export const prospect_lead_update = (id: number, lead: LeadIn) => command_call<unknown>("prospect_lead_update", { id, lead });
