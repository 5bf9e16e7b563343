// The business command set: the routing list and the dispatcher's catalogue.
#include "business/commands.h"

#include <array>

#include "business/automations.h"
#include "business/bots/bots.h"
#include "business/briefing.h"
#include "business/charge.h"
#include "business/cloud/cloud.h"
#include "business/creport.h"
#include "business/crm.h"
#include "business/docs.h"
#include "business/externa.h"
#include "business/extrato.h"
#include "business/hours.h"
#include "business/importer.h"
#include "business/mkt.h"
#include "business/models.h"
#include "business/peek.h"
#include "business/prospect.h"
#include "business/prospect/enrich.h"
#include "business/prospect/outreach.h"
#include "business/social.h"
#include "business/sync.h"
#include "business/sync/resolve.h"

namespace {

using Text = std::string;
using Int = int64_t;
using OptText = std::optional<std::string>;
using OptInt = std::optional<int64_t>;
using Texts = std::vector<std::string>;
using Ints = std::vector<int64_t>;
using TextPairs = std::vector<std::pair<std::string, std::string>>;
// The table below passes this as the second argument of a row. It is the ordinary choice: the
// bodies that hold the database lock and query SQLite, such as the creport ones, are registered
// with it. The alias only shortens the row; the meaning of the value belongs to the Runs type in
// lib/command.h, so check there before moving a row from one mode to the other.
constexpr Runs call = Runs::call;
// The second mode is chosen row by row, not by subsystem. In prospecting, for instance,
// prospect_apify_key and prospect_apify_status use call while prospect_apify_usage and
// prospect_apify_search use task, and among the bots bot_runs is a call while bot_run is a task. A
// new row therefore can't copy the mode of its neighbour; it has to be decided for its own body.
constexpr Runs task = Runs::task;

// These are the same 161 names as in the rows table, in another order: auto_list is fifth here,
// while its row comes after those of the bots. A new command has to be added in both places, since
// nothing in this file compares the two lists. The size is written out and has to grow with the
// list: one initialiser too many does not compile, but one too few does, and leaves an empty name
// at the end. The text must match the first argument of the row exactly, and it need not resemble
// the function, as finance_import runs statement_import.
constexpr std::array<std::string_view, 161> names = {
    "ai_key_set", "ai_key_clear", "finance_import", "finance_import_preview", "auto_list", "auto_save",
    "auto_delete", "auto_runs",
    "auto_rehearse", "auto_run_now", "auto_undo", "auto_rerun", "auto_confirm", "doc_list", "doc_save",
    "doc_status", "doc_receipt", "doc_delete", "doc_versions", "doc_brand_get", "doc_brand_save",
    "crm_companies", "crm_lost_counts", "crm_company_save", "crm_company_delete", "crm_contacts",
    "crm_contact_save", "crm_contact_delete", "crm_opportunities", "crm_opp_save", "crm_opp_move",
    "crm_opp_win", "crm_opp_lose", "crm_opp_delete", "crm_interactions", "crm_interaction_add",
    "crm_interaction_delete", "prospect_profile", "prospect_profile_save", "prospect_campaigns",
    "prospect_campaign_ensure", "prospect_campaign_delete", "prospect_leads", "prospect_import",
    "prospect_lead_update", "prospect_decide", "prospect_merge", "prospect_keep_separate", "prospect_delete",
    "prospect_to_crm", "prospect_gmaps_status", "prospect_gmaps_set", "prospect_gmaps_search",
    "outreach_prepare", "outreach_generate", "outreach_whatsapp", "prospect_gmaps_download",
    "prospect_apify_key", "prospect_apify_status", "prospect_apify_usage", "prospect_apify_search",
    "prospect_enrich", "prospect_icp_note", "prospect_open", "social_posts", "social_post_save",
    "social_post_move", "social_post_reschedule", "social_post_delete", "social_publish_open",
    "social_variations_prepare", "social_variations", "mkt_data", "mkt_campaign_save", "mkt_campaign_delete",
    "mkt_spend_add", "mkt_spend_delete", "mkt_link_save", "mkt_link_delete", "mkt_touch_save",
    "mkt_touch_delete", "mkt_match_url", "hours_list", "hours_unbilled", "hours_running", "hours_start",
    "hours_stop", "hours_save", "hours_delete", "hours_cell", "hours_bill", "hours_rates", "hours_rate_set",
    "creport_list", "creport_save", "creport_sent", "creport_delete", "creport_packages",
    "creport_package_set", "creport_write_html", "charge_items", "charge_history", "charge_log",
    "charge_undo", "charge_whatsapp", "charge_email", "briefing_meetings", "briefing_gather",
    "briefing_latest", "briefing_build", "briefing_after", "briefing_note", "import_matches", "import_run",
    "import_batches", "import_undo", "models_list", "model_save", "model_delete", "model_apply",
    "model_stats", "model_from_project", "model_export", "cloud_status", "cloud_detect", "cloud_setup",
    "cloud_set", "cloud_backup_now", "cloud_versions", "cloud_verify", "cloud_restore", "cloud_restore_from",
    "cloud_password", "cloud_peek_open", "cloud_peek_list", "cloud_peek_tabs", "cloud_peek_bring",
    "cloud_peek_close", "sync_status", "sync_enable", "sync_disable", "sync_now", "sync_handoff",
    "sync_rename", "sync_remove", "sync_pair_code", "sync_join", "sync_resolve", "sync_conflicts_done",
    "bots_list", "bot_save", "bot_examples_save", "bot_reset", "bot_archive", "bot_prepare", "bot_run",
    "bot_runs", "bot_recs", "rec_decide", "rec_rate", "rec_to_task",
};

// Grouped by the subsystem that owns the bodies; within a group in catalogue order.
const CommandRow rows[] = {
    // knowledge base and AI
    cmd<&ai_key_set>("ai_key_set", call, {"provider", "key"}),
    cmd<&ai_key_clear>("ai_key_clear", call, {"provider"}),
    // finance, billing, hours and documents
    cmd<&statement_import>("finance_import", call, {"scope", "account", "rows"}),
    cmd<&statement_outlook>("finance_import_preview", call, {"scope", "rows"}),
    cmd<&doc_list_body>("doc_list", call, {"scope"}),
    cmd<&doc_save_body>("doc_save", call, {"doc"}),
    cmd<&doc_status_body>("doc_status", call, {"id", "status", "today", "income"}),
    cmd<&doc_receipt_body>("doc_receipt", call, {"installment", "today"}),
    cmd<&doc_delete_body>("doc_delete", call, {"id"}),
    cmd<&doc_versions_body>("doc_versions", call, {"id"}),
    cmd<&doc_brand_get_body>("doc_brand_get", call, {"scope"}),
    cmd<&doc_brand_save_body>("doc_brand_save", call, {"scope", "data"}),
    cmd<&hours_list_body>("hours_list", call, {"scope", "from", "to"}),
    cmd<&hours_unbilled_body>("hours_unbilled", call, {"scope"}),
    cmd<&hours_running_body>("hours_running", call, {}),
    cmd<&hours_start_body>("hours_start", call, {"entry", "now"}),
    cmd<&hours_stop_body>("hours_stop", call, {"now"}),
    cmd<&hours_save_body>("hours_save", call, {"entry"}),
    cmd<&hours_delete_body>("hours_delete", call, {"id"}),
    cmd<&hours_cell_body>("hours_cell", call, {"row", "day", "minutes"}),
    cmd<&hours_bill_body>("hours_bill", call, {"ids", "document"}),
    cmd<&hours_rates_body>("hours_rates", call, {"scope"}),
    cmd<&hours_rate_set_body>("hours_rate_set", call, {"kind", "id", "rate"}),
    cmd<&charge_items_body>("charge_items", call, {"scope", "from", "to"}),
    cmd<&charge_history_body>("charge_history", call, {"tx"}),
    cmd<&charge_log_body>("charge_log", call, {"tx", "tone", "channel", "message", "day"}),
    cmd<&charge_undo_body>("charge_undo", call, {"id"}),
    cmd<&charge_whatsapp_body>("charge_whatsapp", call, {"tx", "phone", "text", "tone", "day"}),
    cmd<&charge_email_body>("charge_email", call, {"tx", "to", "subject", "text", "tone", "day"}),
    // CRM and client reports
    cmd<&crm_companies_body>("crm_companies", call, {"scope"}),
    cmd<&crm_lost_counts_body>("crm_lost_counts", call, {}),
    cmd<&crm_company_save_body>("crm_company_save", call, {"company"}),
    cmd<&crm_company_delete_body>("crm_company_delete", call, {"id"}),
    cmd<&crm_contacts_body>("crm_contacts", call, {"scope"}),
    cmd<&crm_contact_save_body>("crm_contact_save", call, {"contact"}),
    cmd<&crm_contact_delete_body>("crm_contact_delete", call, {"id"}),
    cmd<&crm_opportunities_body>("crm_opportunities", call, {"scope"}),
    cmd<&crm_opp_save_body>("crm_opp_save", call, {"opp", "today"}),
    cmd<&crm_opp_move_body>("crm_opp_move", call, {"id", "stage", "ord", "today"}),
    cmd<&crm_opp_win_body>("crm_opp_win", call, {"id", "today", "income"}),
    cmd<&crm_opp_lose_body>("crm_opp_lose", call, {"id", "today", "reason"}),
    cmd<&crm_opp_delete_body>("crm_opp_delete", call, {"id"}),
    cmd<&crm_interactions_body>("crm_interactions", call, {"companyId"}),
    cmd<&crm_interaction_add_body>("crm_interaction_add", call, {"interaction"}),
    cmd<&crm_interaction_delete_body>("crm_interaction_delete", call, {"id"}),
    cmd<&creport_list_body>("creport_list", call, {"scope"}),
    cmd<&creport_save_body>("creport_save", call, {"report"}),
    cmd<&creport_sent_body>("creport_sent", call, {"id", "channel", "day"}),
    cmd<&creport_delete_body>("creport_delete", call, {"id"}),
    cmd<&creport_packages_body>("creport_packages", call, {"scope"}),
    cmd<&creport_package_set_body>("creport_package_set", call, {"company", "minutes", "fee"}),
    cmd<&creport_write_html_body>("creport_write_html", call, {"path", "html"}),
    // meeting briefings
    cmd<&briefing_meetings_body>("briefing_meetings", call, {"scope", "from", "to"}),
    cmd<&briefing_gather_body>("briefing_gather", call, {"company", "today"}),
    cmd<&briefing_latest_body>("briefing_latest", call, {"company"}),
    cmd<&briefing_build_body>("briefing_build", task,
                              {"company", "meetingAt", "meetingTitle", "today", "consent", "useAi"}),
    cmd<&briefing_after_body>("briefing_after", call, {"company", "opportunity", "text", "day"}),
    cmd<&briefing_note_body>("briefing_note", call, {"client", "markdown", "today"}),
    // prospecting
    cmd<&prospect_profile>("prospect_profile", call, {"scope"}),
    cmd<&prospect_profile_save>("prospect_profile_save", call, {"profile"}),
    cmd<&prospect_campaigns>("prospect_campaigns", call, {"scope"}),
    cmd<&prospect_campaign_ensure>("prospect_campaign_ensure", call, {"scope", "segment", "city"}),
    cmd<&prospect_campaign_delete>("prospect_campaign_delete", call, {"id"}),
    cmd<&prospect_leads>("prospect_leads", call, {"scope", "campaignId", "status", "brief", "id", "table"}),
    cmd<&prospect_import>("prospect_import", call, {"scope", "campaignId", "source", "rows"}),
    cmd<&prospect_lead_update>("prospect_lead_update", call, {"id", "lead"}),
    cmd<&prospect_decide>("prospect_decide", call, {"id", "status"}),
    cmd<&prospect_merge>("prospect_merge", call, {"keep", "drop"}),
    cmd<&prospect_keep_separate>("prospect_keep_separate", call, {"id"}),
    cmd<&prospect_delete>("prospect_delete", call, {"id"}),
    cmd<&prospect_to_crm>("prospect_to_crm", call, {"id", "today", "segment"}),
    cmd<&prospect_gmaps_status>("prospect_gmaps_status", task, {"scope"}),
    cmd<&prospect_gmaps_set>("prospect_gmaps_set", task, {"path"}),
    cmd<&prospect_gmaps_search>("prospect_gmaps_search", task, {"scope", "segment", "city", "depth"}),
    cmd<&outreach_prepare>("outreach_prepare", call, {"leadId", "companyId"}),
    cmd<&outreach_generate>("outreach_generate", task, {"leadId", "companyId", "template", "consent"}),
    cmd<&outreach_whatsapp>("outreach_whatsapp", call, {"phone", "text", "companyId", "opportunityId", "today"}),
    cmd<&prospect_gmaps_download>("prospect_gmaps_download", task, {}),
    cmd<&prospect_apify_key>("prospect_apify_key", call, {"key"}),
    cmd<&prospect_apify_status>("prospect_apify_status", call, {}),
    cmd<&prospect_apify_usage>("prospect_apify_usage", task, {}),
    cmd<&prospect_apify_search>("prospect_apify_search", task, {"scope", "segment", "city", "limit"}),
    cmd<&prospect_enrich>("prospect_enrich", task, {"ids"}),
    cmd<&prospect_icp_note>("prospect_icp_note", call, {"scope", "scopeName", "today"}),
    cmd<&prospect_open>("prospect_open", call, {"url"}),
    // marketing and social media
    cmd<&social_posts_body>("social_posts", call, {"scope"}),
    cmd<&social_post_save_body>("social_post_save", call, {"post", "now"}),
    cmd<&social_post_move_body>("social_post_move", call, {"id", "status", "now"}),
    cmd<&social_post_reschedule_body>("social_post_reschedule", call, {"id", "day"}),
    cmd<&social_post_delete_body>("social_post_delete", call, {"id"}),
    cmd<&social_publish_open_body>("social_publish_open", call, {"id", "network"}),
    cmd<&social_variations_prepare_body>("social_variations_prepare", call, {}),
    cmd<&social_variations_body>("social_variations", task, {"title", "caption", "networks", "consent"}),
    cmd<&mkt_data_body>("mkt_data", call, {"scope"}),
    cmd<&mkt_campaign_save_body>("mkt_campaign_save", call, {"campaign"}),
    cmd<&mkt_campaign_delete_body>("mkt_campaign_delete", call, {"id"}),
    cmd<&mkt_spend_add_body>("mkt_spend_add", call, {"spend", "toFinance"}),
    cmd<&mkt_spend_delete_body>("mkt_spend_delete", call, {"id"}),
    cmd<&mkt_link_save_body>("mkt_link_save", call, {"link"}),
    cmd<&mkt_link_delete_body>("mkt_link_delete", call, {"id"}),
    cmd<&mkt_touch_save_body>("mkt_touch_save", call, {"touch"}),
    cmd<&mkt_touch_delete_body>("mkt_touch_delete", call, {"id"}),
    cmd<&mkt_match_url_body>("mkt_match_url", call, {"scope", "url"}),
    // business models and templates
    cmd<&models_list_body>("models_list", call, {"scope"}),
    cmd<&model_save_body>("model_save", call, {"model"}),
    cmd<&model_delete_body>("model_delete", call, {"id"}),
    cmd<&model_apply_body>("model_apply", call, {"input"}),
    cmd<&model_stats_body>("model_stats", call, {"scope"}),
    cmd<&model_from_project_body>("model_from_project", call, {"project"}),
    cmd<&model_export_body>("model_export", call, {"path", "text"}),
    // bots
    cmd<&bots_list_body>("bots_list", call, {}),
    cmd<&bot_save_body>("bot_save", call, {"id", "name", "role", "instructions", "perms"}),
    cmd<&bot_examples_save_body>("bot_examples_save", call, {"id", "examples"}),
    cmd<&bot_reset_body>("bot_reset", call, {"id"}),
    cmd<&bot_archive_body>("bot_archive", call, {"id"}),
    cmd<&bot_prepare_body>("bot_prepare", task, {"botId", "question", "today"}),
    cmd<&bot_run_body>("bot_run", task, {"botId", "question", "today", "history", "consent"}),
    cmd<&bot_runs_body>("bot_runs", call, {"botId", "limit"}),
    cmd<&bot_recs_body>("bot_recs", call, {"status", "botId", "limit"}),
    cmd<&rec_decide_body>("rec_decide", call, {"id", "status"}),
    cmd<&rec_rate_body>("rec_rate", call, {"id", "rating"}),
    cmd<&rec_to_task_body>("rec_to_task", call, {"id", "projectId", "due"}),
    // automations
    cmd<&auto_list_body>("auto_list", call, {}),
    cmd<&auto_save_body>("auto_save", call, {"automation"}),
    cmd<&auto_delete_body>("auto_delete", call, {"id"}),
    cmd<&auto_runs_body>("auto_runs", call, {"automationId", "limit"}),
    cmd<&auto_rehearse_body>("auto_rehearse", call, {"automation"}),
    cmd<&auto_run_now_body>("auto_run_now", call, {}),
    cmd<&auto_undo_body>("auto_undo", call, {"runId"}),
    cmd<&auto_rerun_body>("auto_rerun", call, {"runId"}),
    cmd<&auto_confirm_body>("auto_confirm", call, {"runId", "send"}),
    // import and export
    cmd<&import_matches>("import_matches", call, {"scope", "probes"}),
    cmd<&import_run>("import_run", call, {"plan"}),
    cmd<&import_batches>("import_batches", call, {"scope"}),
    cmd<&import_undo>("import_undo", call, {"id"}),
    // backup, cloud and restore
    cmd<&cloud_status>("cloud_status", call, {}),
    cmd<&cloud_detect>("cloud_detect", call, {}),
    cmd<&cloud_setup>("cloud_setup", call, {"folder", "password"}),
    cmd<&cloud_set>("cloud_set", call, {"enabled", "everyHours", "onClose", "folder"}),
    cmd<&cloud_backup_now>("cloud_backup_now", call, {}),
    cmd<&cloud_versions>("cloud_versions", call, {}),
    cmd<&cloud_verify>("cloud_verify", call, {"file"}),
    cmd<&cloud_restore>("cloud_restore", call, {"file"}),
    cmd<&cloud_restore_from>("cloud_restore_from", call, {"path", "secret"}),
    cmd<&cloud_password>("cloud_password", call, {"current", "newPassword"}),
    cmd<&cloud_peek_open>("cloud_peek_open", call, {"file"}),
    cmd<&cloud_peek_list>("cloud_peek_list", call, {"kind", "filter", "q"}),
    cmd<&cloud_peek_tabs>("cloud_peek_tabs", call, {}),
    cmd<&cloud_peek_bring>("cloud_peek_bring", call, {"kind", "id"}),
    cmd<&cloud_peek_close>("cloud_peek_close", call, {"token"}),
    // two-computer sync
    cmd<&sync_status>("sync_status", call, {}),
    cmd<&sync_enable>("sync_enable", call, {}),
    cmd<&sync_disable>("sync_disable", call, {}),
    cmd<&sync_now>("sync_now", call, {}),
    cmd<&sync_handoff>("sync_handoff", call, {}),
    cmd<&sync_rename>("sync_rename", call, {"name"}),
    cmd<&sync_remove>("sync_remove", call, {"id", "password"}),
    cmd<&sync_pair_code>("sync_pair_code", call, {}),
    cmd<&sync_join>("sync_join", call, {"folder", "code"}),
    cmd<&sync_resolve>("sync_resolve", call, {"index", "takeLocal"}),
    cmd<&sync_conflicts_done>("sync_conflicts_done", call, {}),
};

}  // namespace

// The span points straight at the constexpr array, so nothing is copied and the view stays valid
// for the whole run of the program. The names are string literals and the array is a compile-time
// constant, so even an initialiser of a global in another source file can read them. The length
// comes from the array type: 161 entries, including any left empty by a size that is larger than
// the list.
std::span<const std::string_view> business_command_names() { return names; }

// The length is deduced from the table, so a new row needs no count changed here, unlike the names
// array. Each row ties a public name to a function and to the names of its arguments. For the
// bodies in creport.cpp those follow the order of the C++ parameters without the AppDb:
// creport_sent lists id, channel and day, just as creport_sent_body takes them. Swapping two
// parameters of a body therefore means checking its row too, above all when both have the same
// type and the compiler could not tell them apart.
std::span<const CommandRow> business_commands() { return rows; }
