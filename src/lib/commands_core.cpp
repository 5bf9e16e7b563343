// The core command set, in catalogue order.
#include "ai.h"
#include "ai_local.h"
#include "backup.h"
#include "extras.h"
#include "finance.h"
#include "gantt.h"
#include "index.h"
#include "lib/core.h"
#include "lib/gate.h"
#include "lib/orgs.h"
#include "lib/settings.h"
#include "notes.h"
#include "pick.h"
#include "restore.h"
#include "scrum.h"
#include "semantic.h"
#include "shape.h"
#include "tasks.h"
#include "update.h"

namespace {

using Text = std::string;
using Int = int64_t;
using OptText = std::optional<std::string>;
using OptInt = std::optional<int64_t>;
using OptBool = std::optional<bool>;
using OptCount = std::optional<uint64_t>;
using Texts = std::vector<std::string>;
using Ints = std::vector<int64_t>;
using TextPairs = std::vector<std::pair<std::string, std::string>>;
// Rows marked so run their adapter inside dispatch, on the thread that called serve_call, and
// respond before it returns. On the command thread this holds up what is queued behind: if
// `brain_search` took two seconds, a `db_info` posted after it would wait those two seconds. In
// return, two such bodies posted there never overlap, which is what lets app_welcome_done clear
// fresh_install and app_mode copy it without a lock. A body that waits for the network, a dialog
// or the user belongs under `task`.
constexpr Runs call = Runs::call;
// Rows marked so go through run_task to a pool of 16 threads, and dispatch returns without waiting
// for the body. With sixteen long calls running, a seventeenth waits for a free thread while the
// command thread goes on serving `call` rows. Bodies here can therefore overlap each other and any
// `call` row, and answers can arrive in another order than the calls, so state reached through
// AppDb&, Sec& or AppMode& needs its own locking. The work owns the moved Call and a copy of App,
// but keeps a bare pointer to its row.
constexpr Runs task = Runs::task;

// Keys pair with the body's parameters from left to right, state parameters skipped: in
// `task_move` the first decoded parameter reads "id", the second "columnId", the third "ord".
// Swapping two keys whose parameters share a type still compiles and swaps their values; with a
// key too few, the last parameter looks up an empty name. A row holds at most max_command_keys (8)
// keys. Names carry rules too: a `sec_` prefix lets a command through while the application is
// locked, and a key "name" or "title" is held to text_name_max characters. A body taking Sec& has
// its argument texts wiped after the run.
const CommandRow rows[] = {
    // application core
    cmd<&app_mode>("app_mode", call, {}),
    cmd<&app_notify>("app_notify", call, {"title", "body"}),
    cmd<&app_page_error>("app_page_error", call, {"screen", "message", "stack"}),
    cmd<&app_welcome_done>("app_welcome_done", call, {}),
    cmd<&backup_now>("backup_now", call, {}),
    cmd<&backup_restore>("backup_restore", call, {"name"}),
    cmd<&backups_list>("backups_list", call, {}),
    cmd<&db_info>("db_info", call, {}),
    cmd<&org_archive>("org_archive", call, {"id", "archived"}),
    cmd<&org_save>("org_save", call, {"id", "name"}),
    cmd<&orgs_list>("orgs_list", call, {}),
    cmd<&setting_set>("setting_set", call, {"key", "value"}),
    cmd<&settings_all>("settings_all", call, {}),
    cmd<&update_check>("update_check", task, {"probe"}),
    cmd<&update_install>("update_install", task, {"when"}),
    cmd<&workspace_seed>("workspace_seed", call, {"orgs"}),
    // knowledge base and AI
    cmd<&ai_ram>("ai_ram", call, {}),
    cmd<&ai_pull>("ai_pull", task, {"model"}),
    cmd<&ai_status>("ai_status", task, {}),
    cmd<&brain_check_root>("brain_check_root", call, {"root"}),
    cmd<&brain_create>("brain_create", task, {"root", "dirs", "files"}),
    cmd<&brain_embed_step>("brain_embed_step", task, {}),
    cmd<&brain_index>("brain_index", task, {}),
    cmd<&brain_read>("brain_read", call, {"path"}),
    cmd<&brain_resolve>("brain_resolve", call, {"target"}),
    cmd<&brain_search>("brain_search", call, {"query", "limit"}),
    cmd<&brain_search_hybrid>("brain_search_hybrid", task, {"query", "limit"}),
    cmd<&brain_stats>("brain_stats", call, {}),
    cmd<&chat_prepare>("chat_prepare", task, {"question"}),
    cmd<&chat_send>("chat_send", task, {"question", "chunkIds", "history", "consent"}),
    cmd<&note_create>("note_create", call, {"path", "content"}),
    cmd<&note_daily>("note_daily", call, {"day"}),
    cmd<&note_links>("note_links", call, {"path"}),
    cmd<&note_write>("note_write", call, {"path", "content", "base", "version"}),
    cmd<&notes_graph>("notes_graph", call, {}),
    cmd<&notes_list>("notes_list", call, {}),
    cmd<&notes_plugins>("notes_plugins", call, {}),
    cmd<&vault_check>("vault_check", task, {"path"}),
    // work management
    cmd<&board_get>("board_get", call, {"projectId"}),
    cmd<&calendar_range>("calendar_range", call, {"from", "to", "scope"}),
    cmd<&calendar_unscheduled>("calendar_unscheduled", call, {"limit"}),
    cmd<&columns_save>("columns_save", call, {"projectId", "columns"}),
    cmd<&cycle_close_body>("cycle_close", call, {"id", "day"}),
    cmd<&cycle_save_body>("cycle_save", call, {"cycle"}),
    cmd<&cycles_list_body>("cycles_list", call, {"projectId"}),
    cmd<&gantt_dep_insert>("gantt_dep_add", call, {"task", "on"}),
    cmd<&gantt_dep_delete>("gantt_dep_remove", call, {"task", "on"}),
    cmd<&gantt_plan_load>("gantt_plan", call, {"projectId"}),
    cmd<&gantt_start_store>("gantt_start", call, {"task", "day"}),
    cmd<&kr_delete_body>("kr_delete", call, {"id"}),
    cmd<&kr_save_body>("kr_save", call, {"kr"}),
    cmd<&objective_delete_body>("objective_delete", call, {"id"}),
    cmd<&objective_save_body>("objective_save", call, {"projectId", "id", "title"}),
    cmd<&okr_list_body>("okr_list", call, {"projectId"}),
    cmd<&project_archive>("project_archive", call, {"id", "archived"}),
    cmd<&project_methods>("project_methods", call, {"id", "setup"}),
    cmd<&project_para>("project_para", call, {"id", "kind", "brainPath"}),
    cmd<&project_review_done>("project_review_done", call, {"id", "day"}),
    cmd<&project_save>("project_save", call, {"id", "scope", "name", "description", "setup"}),
    cmd<&projects_list>("projects_list", call, {}),
    cmd<&report_delete_body>("report_delete", call, {"id"}),
    cmd<&report_save_body>("report_save", call, {"report"}),
    cmd<&reports_list_body>("reports_list", call, {"projectId"}),
    cmd<&scope_delete_body>("scope_delete", call, {"id"}),
    cmd<&scope_move_body>("scope_move", call, {"id", "hill", "day"}),
    cmd<&scope_save_body>("scope_save", call, {"scope"}),
    cmd<&scopes_list_body>("scopes_list", call, {"cycleId"}),
    cmd<&sprint_close_body>("sprint_close", call, {"id", "day", "retro", "outcome"}),
    cmd<&sprint_delete_body>("sprint_delete", call, {"id"}),
    cmd<&sprint_save_body>("sprint_save", call, {"sprint"}),
    cmd<&sprints_list_body>("sprints_list", call, {"projectId"}),
    cmd<&task_delete>("task_delete", call, {"id"}),
    cmd<&task_log_time>("task_log_time", call, {"id", "minutes"}),
    cmd<&task_move>("task_move", call, {"id", "columnId", "ord"}),
    cmd<&task_save>("task_save", call, {"task"}),
    cmd<&task_schedule>("task_schedule", call, {"id", "start", "minutes"}),
    cmd<&tasks_open>("tasks_open", call, {"limit", "scope"}),
    // finance
    cmd<&finance_delete_body>("finance_delete", call, {"id"}),
    cmd<&finance_list_body>("finance_list", call, {"scope", "from", "to"}),
    cmd<&finance_names_body>("finance_names", call, {"scope"}),
    cmd<&finance_overdue_body>("finance_overdue", call, {"scope", "today"}),
    cmd<&finance_paid_body>("finance_paid", call, {"id", "day"}),
    cmd<&finance_save_body>("finance_save", call, {"tx"}),
    // business models and templates
    cmd<&template_delete_body>("template_delete", call, {"id"}),
    cmd<&template_save_body>("template_save", call, {"template"}),
    cmd<&templates_list_body>("templates_list", call, {}),
    // import and export
    cmd<&extras_capture_open>("extras_capture_open", task, {}),
    cmd<&extras_company_anonymize>("extras_company_anonymize", call, {"id"}),
    cmd<&extras_company_export>("extras_company_export", call, {"id", "path"}),
    cmd<&extras_export_all>("extras_export_all", call, {"dir", "day"}),
    cmd<&extras_ics_save>("extras_ics_save", call, {"path", "stamp"}),
    cmd<&extras_prefs>("extras_prefs", call, {}),
    cmd<&extras_prefs_set>("extras_prefs_set", call, {"prefs"}),
    cmd<&pick_folder>("pick_folder", task, {"title"}),
    cmd<&pick_open>("pick_open", task, {"title", "label", "exts", "multiple", "anyFile"}),
    cmd<&pick_save>("pick_save", task, {"title", "defaultName", "ext", "label"}),
    // security and app lock
    cmd<&sec_back>("sec_back", call, {}),
    cmd<&sec_change_password>("sec_change_password", call, {"old", "new"}),
    cmd<&sec_codes_new>("sec_codes_new", call, {}),
    cmd<&sec_codes_regen>("sec_codes_regen", call, {"password"}),
    cmd<&sec_disable>("sec_disable", call, {"password"}),
    cmd<&sec_hello_check>("sec_hello_check", task, {}),
    cmd<&sec_hello_set>("sec_hello_set", task, {"password", "on"}),
    cmd<&sec_lock>("sec_lock", call, {"reason"}),
    cmd<&sec_prefs>("sec_prefs", call, {"idleMin", "lockWithWindows"}),
    cmd<&sec_setup_cancel>("sec_setup_cancel", call, {}),
    cmd<&sec_setup_finish>("sec_setup_finish", call, {"confirm", "idleMin"}),
    cmd<&sec_setup_password>("sec_setup_password", call, {"password"}),
    cmd<&sec_status>("sec_status", call, {}),
    cmd<&sec_totp_check>("sec_totp_check", call, {"code"}),
    cmd<&sec_totp_new>("sec_totp_new", call, {"name"}),
    cmd<&sec_totp_save>("sec_totp_save", call, {"password", "code"}),
    cmd<&sec_unlock_code>("sec_unlock_code", call, {"code"}),
    cmd<&sec_unlock_hello>("sec_unlock_hello", task, {}),
    cmd<&sec_unlock_password>("sec_unlock_password", call, {"password"}),
    cmd<&sec_unlock_recovery>("sec_unlock_recovery", call, {"code"}),
};

}  // namespace

// The span views `rows` itself and copies nothing; its length comes from the array, so a new row
// needs no count updated. The array's static storage matters: work posted for a `task` row holds a
// pointer to its CommandRow and reads it after dispatch has returned, so rows built in a temporary
// container would dangle. find_row scans from the front, so if two rows shared a name the first
// would answer and the second would never run. A name of 7 to 25 characters also listed in
// business_names goes to the business set, and invoke_gate then does not look here.
std::span<const CommandRow> core_commands() { return rows; }
