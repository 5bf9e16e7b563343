// The commands the Prospecção screen calls, typed.
import { command_call } from "../bridge/command";
import type { ApifyUsage, GmapsStatus, Lead, Profile, ProspectCampaign } from "./records";

export const prospect_profile = (scope: string) => command_call<Profile>("prospect_profile", { scope });
export const prospect_leads = (scope: string) => command_call<Lead[]>("prospect_leads", { scope, campaignId: null, status: [] });
export const prospect_campaigns = (scope: string) => command_call<ProspectCampaign[]>("prospect_campaigns", { scope });
export const prospect_gmaps_status = (scope: string) => command_call<GmapsStatus>("prospect_gmaps_status", { scope });
/** Whether an Apify key is stored; a failure counts as none. */
export const prospect_apify_status = () => command_call<boolean>("prospect_apify_status").then((v) => v === true, () => false);
export const prospect_apify_usage = () => command_call<ApifyUsage | null>("prospect_apify_usage");
export const prospect_profile_save = (profile: Profile) => command_call<number>("prospect_profile_save", { profile });
export const prospect_gmaps_download = () => command_call<string>("prospect_gmaps_download");
export const prospect_apify_key = (key: string | null) => command_call<boolean>("prospect_apify_key", { key });
export const prospect_icp_note = (scope: string, scopeName: string, today: string) =>
  command_call<string>("prospect_icp_note", { scope, scopeName, today });
export const prospect_open = (url: string) => command_call<null>("prospect_open", { url });
