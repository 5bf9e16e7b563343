// The core command set, in catalogue order.
#include "lib/core.h"
#include "lib/gate.h"
#include "lib/orgs.h"
#include "lib/pending_records.h"
#include "lib/settings.h"
#include "notes.h"
#include "scrum.h"
#include "shape.h"
#include "tasks.h"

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
constexpr Runs call = Runs::call;
constexpr Runs task = Runs::task;

const CommandRow rows[] = {
    // application core
    cmd<&app_mode>("app_mode", call, {}),
    cmd<&app_notify>("app_notify", call, {"title", "body"}),
    cmd<&app_welcome_done>("app_welcome_done", call, {}),
    pending<AppDb>("backup_now", call, {}),
    pending<AppDb, Text>("backup_restore", call, {"name"}),
    pending<AppDb>("backups_list", call, {}),
    cmd<&db_info>("db_info", call, {}),
    cmd<&org_archive>("org_archive", call, {"id", "archived"}),
    cmd<&org_save>("org_save", call, {"id", "name"}),
    cmd<&orgs_list>("orgs_list", call, {}),
    cmd<&setting_set>("setting_set", call, {"key", "value"}),
    cmd<&settings_all>("settings_all", call, {}),
    pending<App, OptBool>("update_check", task, {"probe"}),
    pending<App, OptText>("update_install", task, {"when"}),
    cmd<&workspace_seed>("workspace_seed", call, {"orgs"}),
    // knowledge base and AI
    cmd<&ai_ram>("ai_ram", call, {}),
    pending<App, AppDb, Text>("ai_pull", task, {"model"}),
    pending<AppDb>("ai_status", task, {}),
    pending<Text>("brain_check_root", call, {"root"}),
    pending<AppDb, Text, Texts, std::vector<BrainFile>>("brain_create", task, {"root", "dirs", "files"}),
    pending<AppDb>("brain_embed_step", task, {}),
    pending<AppDb>("brain_index", task, {}),
    pending<AppDb, Text>("brain_read", call, {"path"}),
    pending<AppDb, Text>("brain_resolve", call, {"target"}),
    pending<AppDb, Text, OptCount>("brain_search", call, {"query", "limit"}),
    pending<AppDb, Text, OptCount>("brain_search_hybrid", task, {"query", "limit"}),
    pending<AppDb>("brain_stats", call, {}),
    pending<AppDb, Text>("chat_prepare", task, {"question"}),
    pending<AppDb, Text, Ints, TextPairs, bool>("chat_send", task, {"question", "chunkIds", "history", "consent"}),
    pending<AppDb, Text, Text>("note_create", call, {"path", "content"}),
    pending<AppDb, Text>("note_daily", call, {"day"}),
    pending<AppDb, Text>("note_links", call, {"path"}),
    pending<AppDb, Text, Text, OptInt>("note_write", call, {"path", "content", "base"}),
    pending<AppDb>("notes_graph", call, {}),
    pending<AppDb>("notes_list", call, {}),
    pending<AppDb>("notes_plugins", call, {}),
    pending<Text>("vault_check", task, {"path"}),
    // work management
    pending<AppDb, Int>("board_get", call, {"projectId"}),
    pending<AppDb, Text, Text>("calendar_range", call, {"from", "to"}),
    pending<AppDb, OptInt>("calendar_unscheduled", call, {"limit"}),
    pending<AppDb, Int, std::vector<Column>>("columns_save", call, {"projectId", "columns"}),
    pending<AppDb, Int, Text>("cycle_close", call, {"id", "day"}),
    pending<AppDb, Cycle>("cycle_save", call, {"cycle"}),
    pending<AppDb, Int>("cycles_list", call, {"projectId"}),
    pending<AppDb, Int, Int>("gantt_dep_add", call, {"task", "on"}),
    pending<AppDb, Int, Int>("gantt_dep_remove", call, {"task", "on"}),
    pending<AppDb, Int>("gantt_plan", call, {"projectId"}),
    pending<AppDb, Int, OptText>("gantt_start", call, {"task", "day"}),
    pending<AppDb, Int>("kr_delete", call, {"id"}),
    pending<AppDb, Kr>("kr_save", call, {"kr"}),
    pending<AppDb, Int>("objective_delete", call, {"id"}),
    pending<AppDb, Int, OptInt, Text>("objective_save", call, {"projectId", "id", "title"}),
    pending<AppDb, Int>("okr_list", call, {"projectId"}),
    pending<AppDb, Int, bool>("project_archive", call, {"id", "archived"}),
    pending<AppDb, Int, MethodSetup>("project_methods", call, {"id", "setup"}),
    pending<AppDb, Int, Text, OptText>("project_para", call, {"id", "kind", "brainPath"}),
    pending<AppDb, Int, Text>("project_review_done", call, {"id", "day"}),
    pending<AppDb, OptInt, Text, Text, OptText, std::optional<MethodSetup>>("project_save", call,
                                                                       {"id", "scope", "name", "description", "setup"}),
    pending<AppDb>("projects_list", call, {}),
    pending<AppDb, Int>("report_delete", call, {"id"}),
    pending<AppDb, Report>("report_save", call, {"report"}),
    pending<AppDb, Int>("reports_list", call, {"projectId"}),
    pending<AppDb, Int>("scope_delete", call, {"id"}),
    pending<AppDb, Int, Int, Text>("scope_move", call, {"id", "hill", "day"}),
    pending<AppDb, CycleScope>("scope_save", call, {"scope"}),
    pending<AppDb, Int>("scopes_list", call, {"cycleId"}),
    pending<AppDb, Int, Text, Text, OptText>("sprint_close", call, {"id", "day", "retro", "outcome"}),
    pending<AppDb, Int>("sprint_delete", call, {"id"}),
    pending<AppDb, Sprint>("sprint_save", call, {"sprint"}),
    pending<AppDb, Int>("sprints_list", call, {"projectId"}),
    pending<AppDb, Int>("task_delete", call, {"id"}),
    pending<AppDb, Int, Int>("task_log_time", call, {"id", "minutes"}),
    pending<AppDb, Int, Int, double>("task_move", call, {"id", "columnId", "ord"}),
    pending<AppDb, Task>("task_save", call, {"task"}),
    pending<AppDb, Int, OptText, OptInt>("task_schedule", call, {"id", "start", "minutes"}),
    pending<AppDb, OptInt>("tasks_open", call, {"limit"}),
    // finance
    pending<AppDb, Int>("finance_delete", call, {"id"}),
    pending<AppDb, Text, Text, Text>("finance_list", call, {"scope", "from", "to"}),
    pending<AppDb, Text>("finance_names", call, {"scope"}),
    pending<AppDb, Text, Text>("finance_overdue", call, {"scope", "today"}),
    pending<AppDb, Int, OptText>("finance_paid", call, {"id", "day"}),
    pending<AppDb, Tx>("finance_save", call, {"tx"}),
    // business models and templates
    pending<AppDb, Int>("template_delete", call, {"id"}),
    pending<AppDb, UserTemplate>("template_save", call, {"template"}),
    pending<AppDb>("templates_list", call, {}),
    // import and export
    pending<App>("extras_capture_open", task, {}),
    pending<AppDb, Int>("extras_company_anonymize", call, {"id"}),
    pending<AppDb, Int, Text>("extras_company_export", call, {"id", "path"}),
    pending<AppDb, Text, Text>("extras_export_all", call, {"dir", "day"}),
    pending<AppDb, Text, Text>("extras_ics_save", call, {"path", "stamp"}),
    pending<AppDb>("extras_prefs", call, {}),
    pending<AppDb, Prefs>("extras_prefs_set", call, {"prefs"}),
    pending<App, Text>("pick_folder", task, {"title"}),
    pending<App, Text, Text, Texts, bool>("pick_open", task, {"title", "label", "exts", "multiple"}),
    pending<App, Text, Text, Text, Text>("pick_save", task, {"title", "defaultName", "ext", "label"}),
    // security and app lock
    pending<AppDb, Sec>("sec_back", call, {}),
    pending<AppDb, Sec, Text, Text>("sec_change_password", call, {"old", "new"}),
    pending<Sec>("sec_codes_new", call, {}),
    pending<AppDb, Sec, Text>("sec_codes_regen", call, {"password"}),
    pending<AppDb, Sec, Text>("sec_disable", call, {"password"}),
    pending<App>("sec_hello_check", task, {}),
    pending<App, Text, bool>("sec_hello_set", task, {"password", "on"}),
    pending<AppDb, Sec, Text>("sec_lock", call, {"reason"}),
    pending<AppDb, Sec, OptCount, bool>("sec_prefs", call, {"idleMin", "lockWithWindows"}),
    pending<Sec>("sec_setup_cancel", call, {}),
    pending<AppDb, Sec, Text, OptInt>("sec_setup_finish", call, {"confirm", "idleMin"}),
    pending<AppDb, Sec, Text>("sec_setup_password", call, {"password"}),
    pending<AppDb, Sec>("sec_status", call, {}),
    pending<AppDb, Sec, Text>("sec_totp_check", call, {"code"}),
    pending<AppDb, Sec, Text>("sec_totp_new", call, {"name"}),
    pending<AppDb, Sec, Text, Text>("sec_totp_save", call, {"password", "code"}),
    pending<AppDb, Sec, Text>("sec_unlock_code", call, {"code"}),
    pending<App>("sec_unlock_hello", task, {}),
    pending<AppDb, Sec, Text>("sec_unlock_password", call, {"password"}),
    pending<AppDb, Sec, Text>("sec_unlock_recovery", call, {"code"}),
};

}  // namespace

std::span<const CommandRow> core_commands() { return rows; }
