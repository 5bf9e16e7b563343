// Automation records, their JSON forms, the listing and the command bodies.
#include "business/automations.h"

#include <algorithm>
#include <array>
#include <limits>
#include <span>

#include "common/rows.h"
#include "common/sql.h"
#include "common/text.h"
#include "db.h"
#include "lib/settings.h"

namespace {

// The position in this list is the value of TriggerKind: read_value casts the index it finds to
// the enum and to_json indexes the list with the enum. A new kind must take the same place in
// both, or stored triggers read back as another kind.
constexpr std::array<std::string_view, 6> trigger_kinds = {"doc_accepted", "opp_stage", "task_done",
                                                           "tx_overdue",   "lead_icp",  "weekly"};
// Tied to ActKind by position in the same way, in both directions.
constexpr std::array<std::string_view, 7> act_kinds = {"create_project", "create_task", "notify", "followup",
                                                       "lead_to_crm",    "message",     "digest"};

// The fields of each variant, read from the same object as `kind` (which they skip as unknown).
struct StageFields {
  std::string stage;
};
struct ContainsFields {
  std::string contains;
};
struct DaysFields {
  int64_t days;
};
struct MinFields {
  int64_t min;
};
// Both are unsigned, so a weekly trigger once read has no negative part, and auto_save_body needs
// to test only the upper bounds, 6 and 23.
struct WeeklyFields {
  uint32_t weekday;
  uint32_t hour;
};
struct NameFields {
  std::string name;
};
struct TaskFields {
  std::string title;
  int64_t in_days;
  int64_t priority;
  std::optional<int64_t> project_id;
};
struct TextFields {
  std::string text;
};
struct FollowupFields {
  std::string text;
  int64_t in_days;
};

// Lists the accepted kinds inside the refusal, each in backticks and parted by commas, so the
// message follows the arrays without being edited by hand.
std::string unknown_variant(std::span<const std::string_view> kinds) {
  std::string out = "`kind` precisa ser um destes: ";
  for (size_t i = 0; i < kinds.size(); ++i) {
    if (i) out += ", ";
    out += "`" + std::string(kinds[i]) + "`";
  }
  return out;
}

// The index of the object's `kind` among `kinds`, or the reader's refusal.
template <size_t N>
Result<size_t> kind_read(const Json& v, const std::array<std::string_view, N>& kinds) {
  // The checks go from the outside in (object, presence, type, known name), so the refusal names
  // the first thing that is wrong. Looking up "kind" relies on the object test having passed.
  if (!v.is_object()) return fail(decode::invalid_type(v, "um objeto com `kind`"));
  auto it = v.find("kind");
  if (it == v.end()) return fail(decode::missing_field("kind"));
  if (!it->is_string()) return fail(decode::at("kind", decode::invalid_type(*it, "um texto")));
  // A reference into `v`, not a copy; it holds because `v` outlives this call.
  const auto& given = it->get_ref<const std::string&>();
  for (size_t i = 0; i < N; ++i)
    if (same_name(kinds[i], given)) return i;
  return fail(unknown_variant(kinds));
}

// Gives false, with `out` untouched, for whatever is not a whole number that fits int64_t. The
// JSON parser keeps non-negative integers as unsigned, so both forms have to be handled: -5 goes
// through the first branch and 5 through the second.
bool json_integer(const Json& v, int64_t& out) {
  if (v.is_number_integer() && !v.is_number_unsigned()) {
    out = v.get<int64_t>();
    return true;
  }
  // The bound is tested before the cast: 9223372036854775807 passes, while 9223372036854775808 is
  // refused instead of wrapping to a negative id. Floating values such as 3.0 match neither
  // branch.
  if (v.is_number_unsigned() && v.get<uint64_t>() <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
    out = static_cast<int64_t>(v.get<uint64_t>());
    return true;
  }
  return false;
}

// A stored JSON text as one value; anything after it but white space fails the whole reading.
template <class T>
Result<T> stored_read(std::string_view text) {
  auto parsed = json_parse(text);
  if (!parsed) return std::move(parsed).take_error();
  return decode::read<T>(*parsed);
}

// The local clock's date; empty when it cannot be read.
std::string local_today(sqlite3* conn) {
  Stmt s(conn,
         "SELECT date('now', 'localtime'), strftime('%Y-%m-%dT%H:%M', 'now', 'localtime'), "
         "CAST(strftime('%w', 'now', 'localtime') AS INTEGER), CAST(strftime('%H', 'now', 'localtime') AS INTEGER)");
  // The type test turns a NULL date into the empty answer, along with a failed prepare or step.
  if (!s.ok() || !s.step() || s.kind(0) != SQLITE_TEXT) return {};
  return s.text(0);
}

}  // namespace

// These specializations stand outside the unnamed namespace, because they must be declared in a
// namespace that encloses decode, and ahead of the readers below, because a specialization has to
// be declared before the first use that would instantiate it.
template <>
struct decode::Record<StageFields> {
  static constexpr std::string_view name = "OppStage";
  static constexpr auto fields = std::make_tuple(field("stage", &StageFields::stage));
};
template <>
struct decode::Record<ContainsFields> {
  static constexpr std::string_view name = "TaskDone";
  static constexpr auto fields = std::make_tuple(field("contains", &ContainsFields::contains, Rule::defaulted));
};
template <>
struct decode::Record<DaysFields> {
  static constexpr std::string_view name = "TxOverdue";
  static constexpr auto fields = std::make_tuple(field("days", &DaysFields::days));
};
template <>
struct decode::Record<MinFields> {
  static constexpr std::string_view name = "LeadIcp";
  static constexpr auto fields = std::make_tuple(field("min", &MinFields::min));
};
template <>
struct decode::Record<WeeklyFields> {
  static constexpr std::string_view name = "Weekly";
  static constexpr auto fields =
      std::make_tuple(field("weekday", &WeeklyFields::weekday), field("hour", &WeeklyFields::hour));
};
template <>
struct decode::Record<NameFields> {
  static constexpr std::string_view name = "CreateProject";
  static constexpr auto fields = std::make_tuple(field("name", &NameFields::name));
};
template <>
struct decode::Record<TaskFields> {
  static constexpr std::string_view name = "CreateTask";
  // The key spellings must stay equal to those to_json writes for a create_task action, since
  // stored actions come back through this record. Only `title` has no rule of its own.
  static constexpr auto fields =
      std::make_tuple(field("title", &TaskFields::title), field("inDays", &TaskFields::in_days, Rule::defaulted),
                      field("priority", &TaskFields::priority, Rule::defaulted),
                      field("projectId", &TaskFields::project_id, Rule::optional_defaulted));
};
template <>
struct decode::Record<TextFields> {
  static constexpr std::string_view name = "Text";
  static constexpr auto fields = std::make_tuple(field("text", &TextFields::text));
};
template <>
struct decode::Record<FollowupFields> {
  static constexpr std::string_view name = "Followup";
  static constexpr auto fields =
      std::make_tuple(field("text", &FollowupFields::text), field("inDays", &FollowupFields::in_days, Rule::defaulted));
};

// --- readers ---

Result<Trigger> read_value(const Json& v, decode::Tag<Trigger>) {
  // Two passes over one object: first `kind` alone, then the small record for that kind. This way
  // a missing field is reported against the chosen variant only.
  auto kind = kind_read(v, trigger_kinds);
  if (!kind) return std::move(kind).take_error();
  Trigger t;
  // kind_read answers an index below the size of trigger_kinds, so the cast lands on the
  // enumerator of the same position.
  t.kind = static_cast<TriggerKind>(*kind);
  // There is no default branch, so a compiler that warns about unhandled enumerators can point
  // here when a kind is added.
  switch (t.kind) {
    case TriggerKind::doc_accepted:
      break;
    case TriggerKind::opp_stage: {
      auto f = decode::read<StageFields>(v);
      if (!f) return std::move(f).take_error();
      t.stage = std::move(f->stage);
      break;
    }
    case TriggerKind::task_done: {
      auto f = decode::read<ContainsFields>(v);
      if (!f) return std::move(f).take_error();
      t.contains = std::move(f->contains);
      break;
    }
    case TriggerKind::tx_overdue: {
      auto f = decode::read<DaysFields>(v);
      if (!f) return std::move(f).take_error();
      t.days = f->days;
      break;
    }
    case TriggerKind::lead_icp: {
      auto f = decode::read<MinFields>(v);
      if (!f) return std::move(f).take_error();
      t.min = f->min;
      break;
    }
    case TriggerKind::weekly: {
      auto f = decode::read<WeeklyFields>(v);
      if (!f) return std::move(f).take_error();
      t.weekday = f->weekday;
      t.hour = f->hour;
      break;
    }
  }
  // Only the members that belong to the chosen kind were assigned; code that uses a Trigger must
  // look at `kind` before the rest.
  return t;
}

// Works like the Trigger reader, with act_kinds and the action records. The vector reader behind
// actions_from_text needs this overload for its elements.
Result<Act> read_value(const Json& v, decode::Tag<Act>) {
  auto kind = kind_read(v, act_kinds);
  if (!kind) return std::move(kind).take_error();
  Act a;
  a.kind = static_cast<ActKind>(*kind);
  switch (a.kind) {
    case ActKind::create_project: {
      auto f = decode::read<NameFields>(v);
      if (!f) return std::move(f).take_error();
      a.name = std::move(f->name);
      break;
    }
    case ActKind::create_task: {
      auto f = decode::read<TaskFields>(v);
      if (!f) return std::move(f).take_error();
      a.title = std::move(f->title);
      a.in_days = f->in_days;
      a.priority = f->priority;
      a.project_id = f->project_id;
      break;
    }
    // The two kinds have the same single field and differ only in `kind`, so one record serves
    // both.
    case ActKind::notify:
    case ActKind::message: {
      auto f = decode::read<TextFields>(v);
      if (!f) return std::move(f).take_error();
      a.text = std::move(f->text);
      break;
    }
    case ActKind::followup: {
      auto f = decode::read<FollowupFields>(v);
      if (!f) return std::move(f).take_error();
      a.text = std::move(f->text);
      a.in_days = f->in_days;
      break;
    }
    // Nothing but `kind` is read for these two; other keys in the object are ignored.
    case ActKind::lead_to_crm:
    case ActKind::digest:
      break;
  }
  return a;
}

// --- writers ---

void to_json(OJson& j, const Trigger& t) {
  // Whatever `j` held is replaced, so the result has only the keys set below.
  j = OJson::object();
  j["kind"] = trigger_kinds[static_cast<size_t>(t.kind)];
  // Just the fields of the current kind are written, so values left in other members, say a
  // `stage` in a trigger since switched to weekly, do not reach the stored text. Each key must
  // match the record that reads it back.
  switch (t.kind) {
    case TriggerKind::doc_accepted:
      break;
    case TriggerKind::opp_stage:
      j["stage"] = t.stage;
      break;
    case TriggerKind::task_done:
      j["contains"] = t.contains;
      break;
    case TriggerKind::tx_overdue:
      j["days"] = t.days;
      break;
    case TriggerKind::lead_icp:
      j["min"] = t.min;
      break;
    case TriggerKind::weekly:
      j["weekday"] = t.weekday;
      j["hour"] = t.hour;
      break;
  }
}

void to_json(OJson& j, const Condition& c) {
  j = OJson::object();
  j["field"] = c.field;
  j["op"] = c.op;
  j["value"] = OJson(c.value);
}

void to_json(OJson& j, const Act& a) {
  j = OJson::object();
  j["kind"] = act_kinds[static_cast<size_t>(a.kind)];
  switch (a.kind) {
    case ActKind::create_project:
      j["name"] = a.name;
      break;
    case ActKind::create_task:
      j["title"] = a.title;
      j["inDays"] = a.in_days;
      j["priority"] = a.priority;
      j["projectId"] = a.project_id;
      break;
    case ActKind::notify:
    case ActKind::message:
      j["text"] = a.text;
      break;
    case ActKind::followup:
      j["text"] = a.text;
      j["inDays"] = a.in_days;
      break;
    case ActKind::lead_to_crm:
    case ActKind::digest:
      break;
  }
}

void to_json(OJson& j, const Automation& a) {
  j = OJson::object();
  j["id"] = a.id;
  j["name"] = a.name;
  j["enabled"] = a.enabled;
  // This line and the next two go through the to_json overloads above, so the listing shows a
  // trigger in the same form in which it is stored.
  j["trigger"] = a.trigger;
  j["conditions"] = a.conditions;
  j["actions"] = a.actions;
  j["recipe"] = a.recipe;
  j["runs"] = a.runs;
  j["lastAt"] = a.last_at;
  j["lastStatus"] = a.last_status;
  j["waiting"] = a.waiting;
}

void to_json(OJson& j, const TriggerEvent& e) {
  j = OJson::object();
  j["key"] = e.key;
  j["subject"] = e.subject;
  j["title"] = e.title;
  j["scope"] = e.scope;
  j["value"] = e.value;
  j["at"] = e.at;
  j["companyId"] = e.company_id;
  j["oppId"] = e.opp_id;
  j["projectId"] = e.project_id;
  j["leadId"] = e.lead_id;
  j["phone"] = e.phone;
}

// The keys depend on `t`, and undo_entry reads them back from the stored detail. A key renamed
// here without a change there makes older or newer runs impossible to undo properly.
void to_json(OJson& j, const DoneEntry& d) {
  j = OJson::object();
  j["t"] = d.t;
  // A notification leaves no row behind, so it is written without an `id` and the undo has nothing
  // to look up.
  if (d.t == "notify") {
    j["text"] = d.text;
    return;
  }
  j["id"] = d.id;
  if (d.t == "followup") {
    // `prevAt` and `prev` are what undo puts back, while `at` and `text` are the run's own values,
    // which undo compares with the row to see whether it was edited since.
    j["prevAt"] = d.prev_at;
    j["prev"] = d.prev;
    j["at"] = d.at;
    j["text"] = d.text;
  } else if (d.t == "task") {
    j["at"] = d.at;
  } else if (d.t == "lead") {
    j["company"] = d.company;
  } else if (d.t == "project" && d.made) {
    j["made"] = *d.made;
  }
}

void to_json(OJson& j, const PendingMessage& p) {
  j = OJson::object();
  j["channel"] = p.channel;
  j["phone"] = p.phone;
  j["to"] = p.to;
  j["text"] = p.text;
}

void to_json(OJson& j, const RunDetail& d) {
  // The stored detail of a run: auto_undo_body works from `done`, and auto_confirm_body hands out
  // `pending`.
  j = OJson::object();
  j["done"] = d.done;
  j["pending"] = d.pending;
  j["event"] = d.event;
}

void to_json(OJson& j, const RehearsalLine& l) {
  j = OJson::object();
  j["subject"] = l.subject;
  j["title"] = l.title;
  j["at"] = l.at;
  j["value"] = l.value;
  j["wouldRun"] = l.would_run;
  j["note"] = l.note;
}

// The three writers make the text kept in the automations table, and the three readers below take
// it back. An empty list is stored as [], which reads back as an empty list.
std::string trigger_text(const Trigger& t) { return json_write(OJson(t)); }
std::string conditions_text(const std::vector<Condition>& c) { return json_write(OJson(c)); }
std::string actions_text(const std::vector<Act>& a) { return json_write(OJson(a)); }
Result<Trigger> trigger_from_text(std::string_view text) { return stored_read<Trigger>(text); }
Result<std::vector<Condition>> conditions_from_text(std::string_view text) {
  return stored_read<std::vector<Condition>>(text);
}
Result<std::vector<Act>> actions_from_text(std::string_view text) { return stored_read<std::vector<Act>>(text); }

// --- listing ---

Result<std::vector<Automation>> automations_load(sqlite3* conn, std::string_view filter) {
  // Skipped runs are left out of the count, the last time and the last status. With one run ok,
  // one waiting and one skipped, `runs` is 2 and `waiting` is 1. Two runs with the same `at` are
  // ordered by id, so the last status is that of the later row.
  std::string sql =
      "SELECT a.id, a.name, a.enabled, a.trigger, a.conditions, a.actions, a.recipe, "
      "(SELECT count(*) FROM automation_runs r WHERE r.automation_id = a.id AND r.status <> 'skipped'), "
      "(SELECT max(at) FROM automation_runs r WHERE r.automation_id = a.id AND r.status <> 'skipped'), "
      "(SELECT status FROM automation_runs r WHERE r.automation_id = a.id AND r.status <> 'skipped' "
      "ORDER BY at DESC, id DESC LIMIT 1), "
      "(SELECT count(*) FROM automation_runs r WHERE r.automation_id = a.id AND r.status = 'waiting') "
      "FROM automations a ";
  // `filter` goes into the statement as it stands, between FROM and ORDER BY. It must be empty or
  // a whole WHERE clause written in code, using the alias `a`; values from outside do not belong
  // in it.
  sql += filter;
  sql += " ORDER BY a.id";
  Stmt s(conn, sql);
  if (!s.ok()) return fail(s.error());
  std::vector<Automation> out;
  while (s.step()) {
    RowReader r(s);
    Automation a{};
    a.id = r.integer(0);
    a.name = r.text(1);
    a.enabled = r.integer(2) == 1;
    const std::string trigger = r.text(3), conditions = r.text(4), actions = r.text(5);
    a.recipe = r.text(6);
    a.runs = r.integer(7);
    // An automation that has not run yet has NULL in the last time and the last status, hence the
    // optional reads here and on the next line.
    a.last_at = r.opt_text(8);
    a.last_status = r.opt_text(9);
    a.waiting = r.integer(10);
    // The reader gathers failures over all the columns, so one test after the last of them covers
    // the row. A row that does not read is passed over and the others are still listed.
    if (!r.ok()) continue;
    auto t = trigger_from_text(trigger);
    // Without a readable trigger the automation is left out of the list, whereas conditions or
    // actions that do not read leave their list empty and the automation stays.
    if (!t) continue;
    a.trigger = std::move(*t);
    if (auto c = conditions_from_text(conditions)) a.conditions = std::move(*c);
    if (auto x = actions_from_text(actions)) a.actions = std::move(*x);
    out.push_back(std::move(a));
  }
  return out;
}

// --- command bodies ---

Result<std::vector<Automation>> auto_list_body(AppDb& db) {
  // The lock is taken here and not in automations_load, which works on a bare connection and can
  // therefore also be called by code already holding the lock.
  return with_db_lock(db, [&](sqlite3* conn) { return automations_load(conn, ""); });
}

Result<int64_t> auto_save_body(AppDb& db, const Automation& automation) {
  // The checks need no database, so they come before the lock. The trimmed name is the one tested
  // and stored: a name of blanks only counts as empty.
  const std::string name = trim_unicode_space(automation.name);
  if (name.empty()) return fail("dê um nome à automação");
  if (automation.actions.empty()) return fail("escolha pelo menos uma ação");
  // One lead_to_crm action among several is enough to tie the whole automation to the lead
  // trigger.
  bool lead = false;
  for (const Act& a : automation.actions)
    if (a.kind == ActKind::lead_to_crm) lead = true;
  if (lead && automation.trigger.kind != TriggerKind::lead_icp)
    return fail("\"mandar o lead para o funil\" só vale com o gatilho de lead");
  if (!lead && automation.trigger.kind == TriggerKind::weekly &&
      (automation.trigger.weekday > 6 || automation.trigger.hour > 23))
    return fail("dia ou hora inválidos");

  return with_db_lock(db, [&](sqlite3* conn) -> Result<int64_t> {
    const std::string trigger = trigger_text(automation.trigger);
    const std::string conditions = conditions_text(automation.conditions);
    const std::string actions = actions_text(automation.actions);
    const int64_t enabled = automation.enabled ? 1 : 0;
    int64_t id = 0;
    // An id means an existing automation to change; no id means a new row.
    if (automation.id) {
      // In an UPDATE, SQLite evaluates the right-hand sides on the row as it was, so the CASE sees
      // the old `enabled`. Only a change from 0 to 1 stamps `enabled_at`; saving an automation
      // that is already on, or switching it off, keeps the earlier stamp. `recipe` is not among
      // the columns set, so an edit leaves it alone.
      Stmt s(conn,
             "UPDATE automations SET name = ?1, trigger = ?2, conditions = ?3, actions = ?4, enabled_at = CASE "
             "WHEN enabled = 0 AND ?5 = 1 THEN strftime('%Y-%m-%dT%H:%M:%fZ', 'now') ELSE enabled_at END, "
             "enabled = ?5, updated_at = strftime('%Y-%m-%dT%H:%M:%fZ', 'now') WHERE id = ?6");
      TRY(s.bind(1, name)
              .bind(2, trigger)
              .bind(3, conditions)
              .bind(4, actions)
              .bind(5, enabled)
              .bind(6, *automation.id)
              .run());
      // A save of an automation deleted meanwhile must not look saved and switched on.
      if (sqlite3_changes(conn) == 0) return fail("automação não encontrada");
      id = *automation.id;
    } else {
      Stmt s(conn,
             "INSERT INTO automations (name, enabled, trigger, conditions, actions, recipe) "
             "VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
      TRY(s.bind(1, name)
              .bind(2, enabled)
              .bind(3, trigger)
              .bind(4, conditions)
              .bind(5, actions)
              .bind(6, automation.recipe)
              .run());
      // Has to be read before audit_write, since another insert on this connection would replace
      // the value.
      id = sqlite3_last_insert_rowid(conn);
    }
    (void)audit_write(conn, "automation.save", Json{{"id", id}, {"name", automation.name}});
    return id;
  });
}

Result<void> auto_delete_body(AppDb& db, int64_t id) {
  return with_db_lock(db, [&](sqlite3* conn) {
    // Deleting an id that does not exist changes no rows and still counts as success.
    Stmt s(conn, "DELETE FROM automations WHERE id = ?1");
    return s.bind(1, id).run();
  });
}

Result<JsonText> auto_runs_body(AppDb& db, const std::optional<int64_t>& automation_id,
                                const std::optional<int64_t>& limit) {
  return with_db_lock(db, [&](sqlite3* conn) -> Result<JsonText> {
    // The limit stands in the text, and the filter on the automation only when one is named: a
    // bound value the planner looks at makes the library prepare the statement again at its
    // first step. Every negative limit means no limit.
    const int64_t rows = limit.value_or(100);
    // The inner join leaves out runs whose automation is gone, and skipped runs are not listed. A
    // limit of 0 gives an empty array; only digits from an int64_t or -1 are ever put into the
    // text.
    Stmt s(conn, std::string("SELECT r.id, r.automation_id, a.name, r.at, r.subject, r.status, r.summary, r.detail, "
                             "json_valid(r.detail) FROM automation_runs r JOIN automations a ON a.id = "
                             "r.automation_id WHERE ") +
                     (automation_id ? "r.automation_id = ?1 AND " : "") +
                     "r.status <> 'skipped' ORDER BY r.at DESC, r.id DESC LIMIT " +
                     (rows < 0 ? std::string("-1") : std::to_string(rows)));
    if (!s.ok()) return fail(s.error());
    // ?1 is in the statement only under this same condition, so the two tests must change
    // together.
    if (automation_id) s.bind(1, *automation_id);
    // Written while the rows are read, straight from the columns; a row whose columns do not
    // read fails the whole list. A detail that is not valid JSON is {}.
    JsonText out;
    std::string& t = out.text;
    t += '[';
    // keys[c] belongs to column c + 2, from the automation's name in column 2 to the summary in
    // column 6. Reordering the SELECT means reordering this list.
    static constexpr std::string_view keys[] = {",\"automation\":", ",\"at\":", ",\"subject\":",
                                                ",\"status\":", ",\"summary\":"};
    bool first = true;
    while (s.step()) {
      const auto unreadable = [&] { return fail("linha de execução ilegível: " + std::to_string(s.int64(0))); };
      const auto id = s.integer_only(0), automation = s.integer_only(1);
      if (!id || !automation) return unreadable();
      // Taken before the comma, so that the length of the first row can be measured below.
      const size_t before = t.size();
      if (!first) t += ',';
      t += "{\"id\":";
      number_json(t, *id);
      t += ",\"automationId\":";
      number_json(t, *automation);
      for (int c = 0; c < 5; ++c) {
        t += keys[c];
        const auto text = s.text_only(c + 2);
        if (!text || !text_json_utf8(t, *text)) return unreadable();
      }
      t += ",\"detail\":";
      // json_valid gives NULL for a NULL detail and 0 for broken text; both lead to {}.
      if (const auto valid = s.integer_only(8); valid && *valid != 0) {
        const auto detail = s.text_only(7);
        if (!detail || !utf8_valid(*detail)) return unreadable();
        // The detail is pasted in without being parsed and written again, so the two checks above,
        // valid JSON and valid UTF-8, are what keep the whole answer well formed.
        t += *detail;
      } else {
        t += "{}";
      }
      t += '}';
      // Room for the rest, each row about as long as the first; a limit past a page's worth
      // says nothing about how many rows there are.
      if (first && rows > 1)
        t.reserve(t.size() + (t.size() - before + 64) * static_cast<size_t>(std::min<int64_t>(rows - 1, 1000)));
      first = false;
    }
    // The loop ends in the same way on the last row and on an error, so the difference must be
    // checked before the array is closed.
    if (s.failed()) return fail(s.error());
    t += ']';
    return out;
  });
}

// Scans the events of the last 30 days for this trigger and answers one line for each. Events that
// fail the conditions are kept, with `would_run` false and a note, so the user sees what would be
// passed over. The automation comes from the caller and need not be saved.
Result<std::vector<RehearsalLine>> auto_rehearse_body(AppDb& db, const Automation& automation) {
  return with_db_lock(db, [&](sqlite3* conn) -> Result<std::vector<RehearsalLine>> {
    const std::string today = local_today(conn);
    // SQLite makes the start of the window as a UTC stamp in the same format that auto_save_body
    // uses for its own stamps.
    Stmt cut(conn, "SELECT strftime('%Y-%m-%dT%H:%M:%fZ', 'now', '-30 days')");
    if (!cut.ok()) return fail(cut.error());
    if (!cut.step()) return fail(cut.failed() ? cut.error() : "Query returned no rows");
    const std::string since = cut.text(0);
    auto events = trigger_scan(conn, automation.trigger, since, today);
    if (!events) return std::move(events).take_error();
    std::vector<RehearsalLine> out;
    out.reserve(events->size());
    for (const TriggerEvent& e : *events) {
      const bool run = conditions_match(e, automation.conditions);
      // The values are matched by position, so this order must follow the members of
      // RehearsalLine.
      out.push_back({e.subject, e.title, e.at, e.value, run, run ? "" : "a condição não bateu: pularia"});
    }
    return out;
  });
}

// Runs one whole pass over `db`, with no lock held here, and answers the number of runs it
// reports.
Result<int64_t> auto_run_now_body(AppDb& db) {
  auto pass = automations_pass(db);
  if (!pass) return std::move(pass).take_error();
  return pass->runs;
}

// Settles a waiting message and hands its `pending` part to the caller. Nothing is sent here:
// `send` only decides which status is recorded, and both choices return the message.
Result<Json> auto_confirm_body(AppDb& db, int64_t run_id, bool send) {
  return with_db_lock(db, [&](sqlite3* conn) -> Result<Json> {
    // The status test makes confirmation a one-time step: after the update below, a second call
    // for the same run finds no row and is refused.
    Stmt s(conn, "SELECT detail FROM automation_runs WHERE id = ?1 AND status = 'waiting'");
    if (s.ok()) s.bind(1, run_id);
    if (!s.ok() || !s.step() || s.kind(0) != SQLITE_TEXT) return fail("esta mensagem não está mais esperando");
    // Parsed before the update, while the row is current, but judged only afterwards: a detail
    // that cannot be read does not stop the status from changing, and the answer is then null.
    auto detail = json_parse(s.text(0));
    Stmt u(conn, "UPDATE automation_runs SET status = ?1 WHERE id = ?2");
    TRY(u.bind(1, send ? "sent" : "dismissed").bind(2, run_id).run());
    if (!detail || !detail->is_object()) return Json(nullptr);
    auto it = detail->find("pending");
    return it == detail->end() ? Json(nullptr) : *it;
  });
}

// Removes the record of the run and then makes a full pass. The number returned is that of the
// pass, which may include runs of other automations.
Result<int64_t> auto_rerun_body(AppDb& db, int64_t run_id) {
  auto deleted = with_db_lock(db, [&](sqlite3* conn) -> Result<void> {
    SqlSavepoint sp(conn, "automation_rerun");  // the status read is the status deleted on
    TRY(sp.begin());
    Stmt s(conn, "SELECT status FROM automation_runs WHERE id = ?1");
    if (!s.ok()) return fail(s.error());
    s.bind(1, run_id);
    if (!s.step()) return fail(s.failed() ? s.error() : "execução não encontrada");
    const std::string status = s.text(0);
    // Runs that worked or still wait for an answer are refused, since their effects or their
    // message are still there. A run marked "undone" or "dismissed" gets past this test.
    if (status == "ok" || status == "sent" || status == "waiting")
      return fail("ela já rodou certo: para repetir, desfaça antes");
    Stmt d(conn, "DELETE FROM automation_runs WHERE id = ?1");
    TRY(d.bind(1, run_id).run());
    return sp.commit();
  });
  // The pass starts only after the delete went through, and after the lambda has ended and given
  // up the lock.
  if (!deleted) return std::move(deleted).take_error();
  auto pass = automations_pass(db);
  if (!pass) return std::move(pass).take_error();
  return pass->runs;
}

namespace {

// Every (table, column) whose declared reference names `parent`, read from the schema so that a
// table added later counts too.
Result<std::vector<std::pair<std::string, std::string>>> references_to(sqlite3* conn, std::string_view parent) {
  // Joins each table with its own foreign key list, one row for each referencing column. Only the
  // schema's side is lowercased, so `parent` must be given in lower case. "from" and "table" are
  // quoted because they are SQL keywords.
  Stmt s(conn,
         "SELECT m.name, f.\"from\" FROM sqlite_master m, pragma_foreign_key_list(m.name) f "
         "WHERE m.type = 'table' AND lower(f.\"table\") = ?1 ORDER BY m.name, f.\"from\"");
  if (!s.ok()) return fail(s.error());
  s.bind(1, parent);
  std::vector<std::pair<std::string, std::string>> out;
  while (s.step()) out.emplace_back(s.text(0), s.text(1));
  if (s.failed()) return fail(s.error());
  return out;
}

// Quotes a name for use in SQL, doubling any quote inside it: a"b becomes "a""b". Table and column
// names cannot be bound as parameters, so they need this.
std::string identifier(std::string_view name) {
  std::string out = "\"";
  for (char c : name) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

// Whether a row of any table but `except` names `id` through one of `refs`.
Result<bool> referenced(sqlite3* conn, const std::vector<std::pair<std::string, std::string>>& refs, int64_t id,
                        std::string_view except) {
  for (const auto& [table, column] : refs) {
    // An empty `except` matches no table name, so all references count; that is how the task
    // branch below calls it.
    if (table == except) continue;
    // One query for each pair, and the first hit ends the search. EXISTS stops at the first
    // matching row, so large tables are not counted through.
    Stmt s(conn, "SELECT EXISTS (SELECT 1 FROM " + identifier(table) + " WHERE " + identifier(column) + " = ?1)");
    if (!s.ok()) return fail(s.error());
    s.bind(1, id);
    if (!s.step()) return fail(s.failed() ? s.error() : "Query returned no rows");
    if (s.int64(0)) return true;
  }
  return false;
}

// A missing key, a null and a value of another type all give nullopt. The caller must pass an
// object; auto_undo_body skips entries that are not.
std::optional<std::string> json_text(const Json& e, const char* key) {
  auto it = e.find(key);
  if (it == e.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// Takes back one done entry when its row is still as the run left it; otherwise leaves the row
// and adds what stayed to `kept`. `run_at` dates a task entry that holds no stamp of its own.
Result<void> undo_entry(sqlite3* conn, const Json& e, const std::string& kind, int64_t id, const std::string& run_at,
                        std::vector<std::string>& kept) {
  if (kind == "project") {
    Stmt s(conn, "SELECT name FROM projects WHERE id = ?1");
    if (!s.ok()) return fail(s.error());
    s.bind(1, id);
    // A project that is already gone is a success that adds nothing to `kept`, so the caller
    // counts the entry as taken back.
    if (!s.step()) return s.failed() ? fail(s.error()) : Result<void>{};
    const std::string name = s.text(0);
    // Renamed, described, moved on or given columns of the user's: the project is theirs now.
    if (auto made = e.find("made"); made != e.end()) {
      auto now = project_as_made(conn, id);
      if (!now) return std::move(now).take_error();
      // Compares the project as it is now with the whole value recorded by the run, so any
      // difference in what project_as_made covers is enough to keep it.
      if (Json(*now) != *made) {
        kept.push_back("o projeto \"" + text_in_message(name) + "\" ficou, porque mudou depois");
        return {};
      }
    }
    // Its columns came with it; anything else that names it (tasks, hours, notes, reports) is
    // work the run did not do, and deleting the project would take it along or orphan it.
    auto refs = references_to(conn, "projects");
    if (!refs) return std::move(refs).take_error();
    auto used = referenced(conn, *refs, id, "board_columns");
    if (!used) return std::move(used).take_error();
    if (*used) {
      kept.push_back("o projeto \"" + text_in_message(name) + "\" ficou, porque tem trabalho feito depois");
      return {};
    }
    Stmt x(conn, "DELETE FROM projects WHERE id = ?1");
    TRY(x.bind(1, id).run());
    // Runs after the delete, and its result is the result of the entry: a failure here fails the
    // undo.
    return import_items_prune(conn);
  }
  if (kind == "task") {
    Stmt s(conn, "SELECT title, updated_at FROM tasks WHERE id = ?1");
    if (!s.ok()) return fail(s.error());
    s.bind(1, id);
    if (!s.step()) return s.failed() ? fail(s.error()) : Result<void>{};
    const std::string title = s.text(0), updated = s.text(1);
    const std::optional<std::string> at = json_text(e, "at");
    // With its own stamp the task must match exactly; without one, an update no later than the run
    // will do. The second test compares text, so it orders times correctly only while both stamps
    // share one fixed-width format.
    bool unchanged = at ? updated == *at : updated <= run_at;
    // An untouched stamp is not enough: a row elsewhere that names the task is later work too, and
    // keeps it under the same message.
    if (unchanged) {
      auto refs = references_to(conn, "tasks");
      if (!refs) return std::move(refs).take_error();
      auto used = referenced(conn, *refs, id, "");
      if (!used) return std::move(used).take_error();
      unchanged = !*used;
    }
    if (!unchanged) {
      kept.push_back("a tarefa \"" + text_in_message(title) + "\" ficou, porque mudou depois");
      return {};
    }
    Stmt x(conn, "DELETE FROM tasks WHERE id = ?1");
    TRY(x.bind(1, id).run());
    return import_items_prune(conn);
  }
  if (kind == "followup") {
    const std::optional<std::string> prev_at = json_text(e, "prevAt");
    const std::string prev = json_text(e, "prev").value_or("");
    const std::optional<std::string> at = json_text(e, "at"), text = json_text(e, "text");
    // Put back only over the run's own value; without it recorded, the run's value is unknown.
    if (at && text) {
      // The comparison sits in the WHERE clause, so check and write are one statement. An absent
      // or null `prevAt` is bound from an empty optional, and a missing `prev` becomes an empty
      // text.
      Stmt x(conn,
             "UPDATE opportunities SET follow_up_at = ?1, follow_up = ?2 WHERE id = ?3 AND follow_up_at IS ?4 AND "
             "follow_up = ?5");
      TRY(x.bind(1, prev_at).bind(2, prev).bind(3, id).bind(4, *at).bind(5, *text).run());
      if (sqlite3_changes(conn) > 0) return {};
    }
    // Reached when the run's values were not recorded or no longer match. If the opportunity is
    // gone there is nothing to report; if it is there, its follow-up is named as kept.
    Stmt s(conn, "SELECT title FROM opportunities WHERE id = ?1");
    if (!s.ok()) return fail(s.error());
    s.bind(1, id);
    if (!s.step()) return s.failed() ? fail(s.error()) : Result<void>{};
    kept.push_back("o follow-up de \"" + text_in_message(s.text(0)) + "\" ficou, porque mudou depois");
    return {};
  }
  // The one kind that refuses by design; the caller recognises it by `kind` and keeps what was
  // undone before it.
  if (kind == "lead") return fail("o lead já foi para o funil; para desfazer, apague a empresa no CRM");
  // A notification, or a kind not known here, has nothing to take back and passes as a success.
  return {};
}

// Moves the entries at `taken` of the run's `done` to the end of its `undone`, in their order.
Result<void> run_detail_taken_back(sqlite3* conn, int64_t run_id, const std::string& detail_text,
                                   std::vector<size_t> taken) {
  // Parsing without exceptions gives a discarded value for bad text, which the object test below
  // turns away, leaving the row as it was.
  OJson detail = OJson::parse(detail_text, nullptr, false);
  if (!detail.is_object() || !detail.contains("done") || !detail["done"].is_array()) return {};
  // The caller collects the indexes from last to first, and binary_search needs them ascending.
  std::sort(taken.begin(), taken.end());
  OJson left = OJson::array();
  // Creates the key as null when the run has no `undone` yet; the next line makes it an array.
  // Entries from an earlier partial undo stay, and new ones go after them.
  OJson& undone = detail["undone"];
  if (!undone.is_array()) undone = OJson::array();
  // The key is known to exist, so this lookup inserts nothing that could move what `undone` refers
  // to.
  const OJson& done = detail["done"];
  // With `done` holding A, B, C and `taken` holding 2, `left` becomes A, B and C is added to
  // `undone`.
  for (size_t i = 0; i < done.size(); ++i)
    (std::binary_search(taken.begin(), taken.end(), i) ? undone : left).push_back(done[i]);
  // Only after the loop, because `done` refers to the very value replaced here.
  detail["done"] = std::move(left);
  Stmt u(conn, "UPDATE automation_runs SET detail = ?1 WHERE id = ?2");
  return u.bind(1, json_write(detail)).bind(2, run_id).run();
}

}  // namespace

Result<Json> auto_undo_body(AppDb& db, int64_t run_id) {
  return with_db_lock(db, [&](sqlite3* conn) -> Result<Json> {
    // Read and write in one transaction taken for writing at once: the rows checked are the
    // rows changed.
    SqlSavepoint sp(conn, "automation_undo");
    TRY(sp.begin());
    Stmt s(conn, "SELECT status, detail, at FROM automation_runs WHERE id = ?1");
    if (!s.ok()) return fail(s.error());
    s.bind(1, run_id);
    if (!s.step()) return fail(s.failed() ? s.error() : "execução não encontrada");
    const std::string status = s.text(0), detail_text = s.text(1), run_at = s.text(2);
    std::vector<std::string> kept;
    // Undoing a run twice does nothing to the rows: the second call skips to the audit entry and
    // answers null.
    if (status != "undone") {
      auto detail = json_parse(detail_text);
      const Json none = Json::array();
      // Points at the empty array until a real `done` list is found, so a detail that does not
      // read simply gives the loop nothing to visit.
      const Json* done = &none;
      if (detail && detail->is_object()) {
        auto it = detail->find("done");
        if (it != detail->end() && it->is_array()) done = &*it;
      }
      std::vector<size_t> taken;  // entries taken back (or already gone), newest first
      // Counts down without going below zero: three entries are visited as 2, 1, 0, and none for
      // an empty list. The backward order matters, because a task made in a project of the same
      // run must go first, or its reference would make the project look used.
      for (size_t i = done->size(); i-- > 0;) {
        const Json& e = (*done)[i];
        if (!e.is_object()) continue;
        int64_t id = 0;
        // An entry without an id, such as a notification, or with one that does not fit int64_t,
        // goes on with 0.
        if (auto it = e.find("id"); it != e.end() && !json_integer(*it, id)) id = 0;
        auto t = e.find("t");
        if (t == e.end() || !t->is_string()) continue;
        const std::string& kind = t->get_ref<const std::string&>();
        const size_t kept_before = kept.size();
        auto r = undo_entry(conn, e, kind, id, run_at, kept);
        if (r) {
          // undo_entry also succeeds when it leaves a row in place, so growth of `kept` is the
          // only sign that the entry stays in `done`. Kinds with nothing to take back are not
          // collected either.
          if (kept.size() == kept_before && (kind == "project" || kind == "task" || kind == "followup"))
            taken.push_back(i);
          continue;
        }
        if (kind != "lead") return std::move(r).take_error();  // a failure takes back nothing
        // What was taken back before a lead stays taken back, and the run says so: those entries
        // leave `done` for `undone`, so the run lists only what is still there.
        if (!taken.empty()) TRY(run_detail_taken_back(conn, run_id, detail_text, taken));
        // Commits although the answer is an error, so the entries undone so far are not lost. The
        // status is not set to "undone" on this path, and a later call can go on with the entries
        // left in `done`.
        TRY(sp.commit());
        return std::move(r).take_error();
      }
      // Set even when some entries were kept: those are named in the answer, and a further undo
      // will not try them again.
      Stmt u(conn, "UPDATE automation_runs SET status = 'undone' WHERE id = ?1");
      TRY(u.bind(1, run_id).run());
    }
    (void)audit_write(conn, "automation.undo", Json{{"run", run_id}});
    TRY(sp.commit());
    // Null means that nothing had to be left behind; otherwise the reasons are joined into one
    // sentence, parted by semicolons.
    if (kept.empty()) return Json(nullptr);
    std::string answer = "Desfeito em parte: ";
    for (size_t i = 0; i < kept.size(); ++i) answer += (i ? "; " : "") + kept[i];
    return Json(answer + ".");
  });
}
