#pragma once
// WHEN / IF / THEN automations: the rules and their recorded runs, the trigger scan that finds a
// rule's events since it was turned on, the action engine, the runner pass (the minute thread and
// `auto_run_now`), and the confirmation, re-run and undo of runs.
//
// An automation acts at most once per event: every pass rescans from the automation's
// `enabled_at` and relies on the unique pair (automation_id, event_key) of `automation_runs`.
// Each event's actions and its run row are kept in one savepoint, so an event either has its run
// or left nothing behind; a pass commits its events in slices and lets go of db_lock between them.
//
// Functions that take a `sqlite3*` run on the connection they are handed; the caller holds
// db_lock for the whole call and none takes it. Command bodies (those that take `AppDb&`) take
// db_lock first ("banco indisponível" when it is poisoned) and hold it for all their work.
#include <sqlite3.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/decode.h"
#include "common/json.h"
#include "common/result.h"
#include "db.h"
#include "lib/app.h"

// --- records ---

enum class TriggerKind { doc_accepted, opp_stage, task_done, tx_overdue, lead_icp, weekly };

// WHEN. Only the fields of `kind` mean anything: opp_stage `stage`; task_done `contains`;
// tx_overdue `days`; lead_icp `min`; weekly `weekday` (0 Sunday .. 6) and `hour` (0..23).
struct Trigger {
  TriggerKind kind = TriggerKind::doc_accepted;
  std::string stage;
  std::string contains;
  int64_t days = 0;
  int64_t min = 0;
  uint32_t weekday = 0;
  uint32_t hour = 0;
};

// IF: one test of the event. The runner understands value gt/lt, text contains and scope eq;
// any other combination is kept and passes.
struct Condition {
  std::string field;
  std::string op;
  Json value;
};

enum class ActKind { create_project, create_task, notify, followup, lead_to_crm, message, digest };

// THEN: one action. create_project `name`; create_task `title`, `in_days`, `priority`,
// `project_id`; notify and message `text`; followup `text`, `in_days`; the others nothing.
struct Act {
  ActKind kind = ActKind::digest;
  std::string name;
  std::string title;
  std::string text;
  int64_t in_days = 0;
  int64_t priority = 0;
  std::optional<int64_t> project_id;
};

// `runs`, `last_at`, `last_status` and `waiting` are filled by automations_load; a save ignores
// them.
struct Automation {
  std::optional<int64_t> id;
  std::string name;
  bool enabled;
  Trigger trigger;
  std::vector<Condition> conditions;
  std::vector<Act> actions;
  std::string recipe;
  int64_t runs;
  std::optional<std::string> last_at;
  std::optional<std::string> last_status;
  int64_t waiting;
};

// One event of a trigger; `key` identifies it within one automation.
struct TriggerEvent {
  std::string key;
  std::string subject;
  std::string title;
  std::string scope;
  int64_t value = 0;
  std::string at;
  std::optional<int64_t> company_id;
  std::optional<int64_t> opp_id;
  std::optional<int64_t> project_id;
  std::optional<int64_t> lead_id;
  std::string phone;
};

// What an action did, for undo: `t` is "project", "task" (with `at`, the task's updated_at as the
// run left it), "followup" (with `prev_at`, `prev`, and the run's own `at` and `text`), "lead"
// (with `company`) or "notify" (with `text`). Undo takes back only rows still as the run left them.
struct DoneEntry {
  std::string t;
  int64_t id = 0;
  std::optional<std::string> at;
  std::optional<std::string> prev_at;
  std::string prev;
  int64_t company = 0;
  std::string text;
  // A project as the run made it (project_as_made); none in runs of older builds.
  std::optional<OJson> made;
};

// A WhatsApp message that waits for the user's confirmation.
struct PendingMessage {
  std::string channel = "whatsapp";
  std::string phone;
  std::string to;
  std::string text;
};

// The `detail` of a run that went through the actions.
struct RunDetail {
  std::vector<DoneEntry> done;
  std::optional<PendingMessage> pending;
  TriggerEvent event;
};

// The result of a runner pass: run rows written with a status from the actions (condition misses
// not counted) and the notices, in the order they arose.
struct PassOutcome {
  int64_t runs = 0;
  std::vector<std::string> notices;
};

// One line of `auto_rehearse`.
struct RehearsalLine {
  std::string subject;
  std::string title;
  std::string at;
  int64_t value;
  bool would_run;
  std::string note;
};

// One run's state while its actions are carried out. `act` changes from call to call.
struct ActionContext {
  const Act* act = nullptr;
  const TriggerEvent& event;
  sqlite3* db;
  const Automation& automation;
  std::optional<int64_t> project_id;
  std::string status = "ok";
  std::vector<DoneEntry> done;
  std::optional<PendingMessage> pending;
  std::vector<std::string> summary;
  std::string today;
};

// Readers: a trigger or action is one object tagged by `kind`, its fields beside it; an unknown
// kind is refused with the text and the kinds in table order. Keys of an object are read in
// byte order and every value is read before a missing field is reported; null is no list.
Result<Trigger> read_value(const Json& v, decode::Tag<Trigger>);
Result<Act> read_value(const Json& v, decode::Tag<Act>);

template <>
struct decode::Record<Condition> {
  static constexpr std::string_view name = "Condition";
  static constexpr auto fields = std::make_tuple(field("field", &Condition::field), field("op", &Condition::op),
                                                 field("value", &Condition::value));
};

template <>
struct decode::Record<Automation> {
  static constexpr std::string_view name = "Automation";
  static constexpr auto fields = std::make_tuple(
      field("id", &Automation::id, Rule::optional_defaulted), field("name", &Automation::name),
      field("enabled", &Automation::enabled), field("trigger", &Automation::trigger),
      field("conditions", &Automation::conditions, Rule::defaulted),
      field("actions", &Automation::actions, Rule::defaulted), field("recipe", &Automation::recipe, Rule::defaulted),
      field("runs", &Automation::runs, Rule::defaulted),
      field("lastAt", &Automation::last_at, Rule::optional_defaulted),
      field("lastStatus", &Automation::last_status, Rule::optional_defaulted),
      field("waiting", &Automation::waiting, Rule::defaulted));
};

// Writers: every key in field order, null for an absent value.
void to_json(OJson& j, const Trigger& t);
void to_json(OJson& j, const Condition& c);
void to_json(OJson& j, const Act& a);
void to_json(OJson& j, const Automation& a);
void to_json(OJson& j, const TriggerEvent& e);
void to_json(OJson& j, const DoneEntry& d);
void to_json(OJson& j, const PendingMessage& p);
void to_json(OJson& j, const RunDetail& d);
void to_json(OJson& j, const RehearsalLine& l);

// The stored forms: compact JSON of a trigger, a list of conditions, a list of actions; read back
// refusing anything but white space after the value.
std::string trigger_text(const Trigger& t);
std::string conditions_text(const std::vector<Condition>& c);
std::string actions_text(const std::vector<Act>& a);
Result<Trigger> trigger_from_text(std::string_view text);
Result<std::vector<Condition>> conditions_from_text(std::string_view text);
Result<std::vector<Act>> actions_from_text(std::string_view text);

// The automations in ascending id with their run summaries. `filter` is "" (all) or
// "WHERE a.enabled = 1". A row whose trigger does not read is left out; conditions or actions
// that do not read become empty lists. Fails only when the query does not prepare.
Result<std::vector<Automation>> automations_load(sqlite3* conn, std::string_view filter);

// --- trigger scan ---

// The events of `trigger` since the stored stamp `since` (and its date part, its first ten
// characters) up to the local date `today`, in query order. Writes nothing. Fails with the
// database's text when a statement does not prepare; a row that does not read is skipped.
Result<std::vector<TriggerEvent>> trigger_scan(sqlite3* conn, const Trigger& trigger, std::string_view since,
                                               std::string_view today);

// The lower-case Portuguese accents folded to their letters (à á â ã → a, ç → c, é ê → e, í → i,
// ó ô õ → o, ú → u); callers lower-case first.
std::string fold_accents(std::string_view text);

// AAAA-MM-DD (or longer) as DD/MM; a shorter text unchanged.
std::string date_day_month(std::string_view text);

// --- action engine ---

// Carries out ctx.act and records its summary piece, done entries and pending message. Opens no
// transaction of its own (project_upsert nests as a savepoint). Fails with one message.
Result<void> action_run(ActionContext& ctx);

// {cliente} (the subject, "cliente" when empty), then {titulo}, then {valor} (money), trimmed.
std::string template_fill(std::string_view text, const TriggerEvent& event);

// What of a project the user sees as theirs once changed: {name, description, status, columns},
// the columns as {name, color, ord, wip, done} in the order they were made. Undo compares the
// record a run kept with the project as it stands. Fails with the database's text, "Query
// returned no rows" when the project is gone.
Result<OJson> project_as_made(sqlite3* conn, int64_t project_id);

// `date` moved by a signed number of days by SQLite; the date unchanged when SQLite cannot.
std::string date_add_days(sqlite3* conn, std::string_view date, int64_t days);

// --- runner ---

// True when every condition passes (see Condition); an empty list passes.
bool conditions_match(const TriggerEvent& event, const std::vector<Condition>& conditions);

// One pass over the enabled automations, in slices: each slice is one transaction begun IMMEDIATE
// of at most 200 written events or 250 ms, so a kill takes back only the open slice, whole. An
// automation deleted, turned off or edited between two slices is left to the next pass. Fails
// with the first failing statement's text; the slices committed before it stay.
//
// On a connection whose db_lock the caller holds throughout.
Result<PassOutcome> automations_pass(sqlite3* conn);
// Taking db_lock for each slice and letting it go between them, so that a long pass (a backlog of
// thousands of events) keeps no command waiting longer than one slice.
Result<PassOutcome> automations_pass(AppDb& db);

// One tick: a pass in slices (a poisoned lock: nothing), then, with the lock released, at most
// five desktop notices and `automacoes-rodaram` with the number of notices when there are any. A
// failed pass is logged as "automações: " + text on app_lib::automations.
void automations_tick(App& app);

// Starts the detached runner: a tick after `first`, then one `every` after each tick ends.
void auto_thread_start(App app, std::chrono::milliseconds first = std::chrono::seconds(20),
                       std::chrono::milliseconds every = std::chrono::seconds(60));

// --- command bodies ---

Result<std::vector<Automation>> auto_list_body(AppDb& db);
// Validates, stores and audits "automation.save" {id, name as sent}; answers the id. An id that
// names no automation fails with "automação não encontrada" and writes nothing.
Result<int64_t> auto_save_body(AppDb& db, const Automation& automation);
Result<void> auto_delete_body(AppDb& db, int64_t id);
// The runs that did not skip, newest first, at most `limit` (100 when none; a negative one: all),
// each {id, automationId, automation, at, subject, status, summary, detail}: the stored detail
// as it is when it is valid JSON, else {}. A row whose columns do not read fails the list.
Result<JsonText> auto_runs_body(AppDb& db, const std::optional<int64_t>& automation_id,
                                const std::optional<int64_t>& limit);
Result<std::vector<RehearsalLine>> auto_rehearse_body(AppDb& db, const Automation& automation);
Result<int64_t> auto_run_now_body(AppDb& db);
// Settles a waiting run ("sent" or "dismissed") and answers its pending message (or null).
Result<Json> auto_confirm_body(AppDb& db, int64_t run_id, bool send);
// Deletes a run in error, skipped, dismissed or undone and runs a pass; answers its run count.
Result<int64_t> auto_rerun_body(AppDb& db, int64_t run_id);
// Takes back the run's done entries newest first, marks it undone, audits "automation.undo", all
// in one transaction. Only what is still as the run left it goes: a project that holds anything
// else than its columns (tasks, hours, notes), a task changed or used since, a follow-up that
// no longer holds the run's value stay. Answers null, or the text that says what stayed.
Result<Json> auto_undo_body(AppDb& db, int64_t run_id);
