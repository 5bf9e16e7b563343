/*
 * Stores reusable project models, turns one into a project with its opportunity and documents,
 * reports how models performed, and rebuilds a model from a finished or running project. The
 * `_body` functions that touch the database run a helper under with_db_lock, and the helper works
 * on the connection it is handed. Applying a model writes a biz_model_uses row holding the model's
 * data and planned minutes; the statistics and the rebuild from a project later read that row.
 * model_data_check guards saving, applying and exporting alike, so a change to it moves all three.
 * Export uses no database and replaces its target file through a temporary sibling.
 */
#include "business/models.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <limits>

#include "business/crm.h"
#include "common/files.h"
#include "common/sql.h"
#include "common/text.h"
#include "lib/orgs.h"
#include "lib/settings.h"
#include "pick.h"
#include "tasks.h"

namespace {

// Messages quote at most this many characters of what the page sent.
constexpr size_t quoted_chars = 200;

// The sizes compared are in bytes, but the cut is by characters, so the ellipsis appears only when
// something was dropped: 250 characters give 200 and "…", while 200 come back as they are.
std::string shortened(std::string_view text) {
  std::string kept = text_take_chars(text, quoted_chars);
  if (kept.size() < text.size()) kept += "…";
  return kept;
}

// Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), so "ação" is 6 bytes but 4
// characters. A combining accent counts as a character of its own.
size_t code_points(std::string_view text) {
  return static_cast<size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// A member's value, or null for a missing member or a value that is not an object.
const Json* member(const Json& object, const char* key) {
  // The pointer leads into `object` and is good only while that object lives unchanged. A key
  // present with JSON null gives a non-null pointer, which is why callers also test the value's
  // type.
  if (!object.is_object()) return nullptr;
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

// A task's time counts only as a JSON integer that fits 64 signed bits.
bool minutes_out_of_range(const Json& min) {
  // The accepted range is 0 to 100000, both ends included: 100000 passes, 100001 and -1 are
  // refused.
  constexpr int64_t most = 100000;
  // The unsigned case must come first: the library's is_number_integer is also true for unsigned
  // values, and reading a huge one as int64_t would wrap to a negative number.
  if (min.is_number_unsigned()) {
    const auto u = min.get<uint64_t>();
    return u <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) && u > static_cast<uint64_t>(most);
  }
  if (min.is_number_integer()) {
    const auto i = min.get<int64_t>();
    return i < 0 || i > most;
  }
  // Fractions, texts and null end here and are not refused, so readers of `min` cannot count on
  // finding an integer.
  return false;
}

// Answers the first fault found, in the order name, task list, then each task's title and time.
// The name is checked first because the later messages quote it.
Result<void> stage_check(const Json& stage) {
  const Json* name = member(stage, "name");
  // A missing name, a name of another type and a blank one all become the empty text and share one
  // message.
  const std::string trimmed = name && name->is_string() ? trim_unicode_space(name->get_ref<const std::string&>()) : "";
  if (trimmed.empty()) return fail("toda etapa precisa de nome");
  const std::string named = "\"" + shortened(trimmed) + "\"";
  const Json* tasks = member(stage, "tasks");
  if (!tasks || !tasks->is_array()) return fail("a etapa " + named + " precisa de tarefas");
  if (tasks->empty()) return fail("a etapa " + named + " precisa de pelo menos uma tarefa");
  for (const Json& task : *tasks) {
    // A task that is not an object has no members, so it fails here with the title message.
    const Json* title = member(task, "title");
    if (!title || !title->is_string() || trim_unicode_space(title->get_ref<const std::string&>()).empty())
      return fail("toda tarefa da etapa " + named + " precisa de título");
    const Json* min = member(task, "min");
    if (min && minutes_out_of_range(*min)) return fail("tempo inválido numa tarefa da etapa " + named);
  }
  return {};
}

// Column numbers follow the SELECT in models_load; change both together. When the stored data does
// not parse, `data` keeps its default and the row is still listed, so one bad row does not hide
// the others.
UserModel model_from_row(const Stmt& s) {
  UserModel m;
  m.id = s.int64(0);
  m.scope = s.text(1);
  m.area = s.text(2);
  m.name = s.text(3);
  m.origin = s.text(4);
  if (auto parsed = json_parse(s.text(5))) m.data = std::move(*parsed);
  m.created_at = s.text(6);
  m.updated_at = s.text(7);
  return m;
}

bool is_one_of(std::string_view text, std::span<const std::string_view> keys) {
  return std::find(keys.begin(), keys.end(), text) != keys.end();
}

// NOCASE folds ASCII letters only, so accented capitals sort apart from their small letters; the
// id gives equal names a stable order.
Result<UserModelList> models_load(sqlite3* conn, const std::string& scope) {
  Stmt s(conn,
         "SELECT id, scope, area, name, origin, data, created_at, updated_at FROM biz_models WHERE scope = ?1 "
         "ORDER BY name COLLATE NOCASE, id");
  if (!s.ok()) return fail(s.error());
  s.bind(1, scope);
  UserModelList out;
  while (s.step()) out.rows.push_back(model_from_row(s));
  // step() is false both at the end of the rows and on an error, so without this test a read
  // broken halfway would pass for a short list.
  if (s.failed()) return fail(s.error());
  return out;
}

// Inserts when the model has no id and updates otherwise, after the same checks for both. The
// trimmed name is what gets measured and stored, so outer spaces do not count towards the limit.
Result<int64_t> model_store(sqlite3* conn, const UserModel& m) {
  const std::string name = trim_unicode_space(m.name);
  if (name.empty()) return fail("dê um nome ao modelo");
  if (code_points(name) > model_name_max_chars) return fail("nome longo demais (até 120 caracteres)");
  if (!model_scope_check(m.scope)) return fail("escopo inválido");
  if (!is_one_of(m.area, model_areas)) return fail("área desconhecida");
  TRY(model_data_check(m.data));
  const std::string data = json_write(m.data);

  if (!m.id) {
    // An unknown origin is replaced by "zero" instead of refused. Only an insert stores it; the
    // update leaves the stored origin alone.
    const std::string_view origin = is_one_of(m.origin, model_origins) ? std::string_view(m.origin) : "zero";
    Stmt insert(conn, "INSERT INTO biz_models (scope, area, name, origin, data) VALUES (?1, ?2, ?3, ?4, ?5)");
    TRY(insert.bind(1, m.scope).bind(2, m.area).bind(3, name).bind(4, origin).bind(5, data).run());
    return sqlite3_last_insert_rowid(conn);
  }
  // The scope is part of the condition and not of the SET list, so a model cannot be moved to
  // another scope by saving it.
  Stmt update(conn,
              "UPDATE biz_models SET area = ?3, name = ?4, data = ?5, "
              "updated_at = strftime('%Y-%m-%dT%H:%M:%fZ', 'now') WHERE id = ?1 AND scope = ?2");
  TRY(update.bind(1, *m.id).bind(2, m.scope).bind(3, m.area).bind(4, name).bind(5, data).run());
  // SQLite counts matched rows even when their values stay the same, so zero means that no row has
  // this id within this scope.
  if (sqlite3_changes(conn) == 0) return fail("modelo não encontrado");
  return *m.id;
}

// --- applying ---

constexpr size_t apply_tasks_max = 300;
// The same ceiling as minutes_out_of_range. With at most 300 tasks the planned total stays within
// 30,000,000, far from overflowing.
constexpr int64_t apply_estimate_max = 100000;
constexpr int64_t apply_rate_max = 100000000;


// Checks only the shape: "u:7" passes, while a bare "p:" is refused because nothing follows the
// prefix. Whether such a model exists is not looked up.
bool model_key_check(std::string_view key) {
  return key.size() > 2 && (key.starts_with("p:") || key.starts_with("u:"));
}

// Everything that can be refused before anything is written.
Result<void> apply_check(sqlite3* conn, const Apply& in) {
  if (!model_scope_check(in.scope)) return fail("escopo inválido");
  if (!date_ymd_check(in.today)) return fail("data no formato AAAA-MM-DD");
  if (!model_key_check(in.model_key)) return fail("modelo desconhecido");
  TRY(model_data_check(in.data));
  if (trim_unicode_space(in.project_name).empty()) return fail("dê um nome ao projeto");
  if (in.tasks.empty() || in.tasks.size() > apply_tasks_max) return fail("o projeto precisa de 1 a 300 tarefas");
  // Titles are judged trimmed, as project_insert stores them. Due date and estimate may be absent;
  // an estimate of 0 is accepted.
  for (const ApplyTask& t : in.tasks) {
    const std::string title = trim_unicode_space(t.title);
    if (title.empty()) return fail("toda tarefa precisa de título");
    if (t.due && !date_ymd_check(*t.due)) return fail("prazo da tarefa no formato AAAA-MM-DD");
    if (t.estimate_min && (*t.estimate_min < 0 || *t.estimate_min > apply_estimate_max))
      return fail("tempo inválido em \"" + shortened(title) + "\"");
  }
  if (in.rate && (*in.rate < 0 || *in.rate > apply_rate_max)) return fail("valor por hora inválido");
  // Each document must be of the kind its slot stands for, since document_insert copies the kind
  // as sent.
  if (in.proposal.kind != "proposta" || (in.contract && in.contract->kind != "contrato"))
    return fail("tipo de documento inválido");

  // The company is read last, after the checks that need no query. A failed read answers the
  // database's error, so it is not mistaken for a missing client.
  Stmt company(conn, "SELECT scope FROM companies WHERE id = ?1");
  if (!company.ok()) return fail(company.error());
  company.bind(1, in.company_id);
  if (!company.step()) {
    if (company.failed()) return fail(company.error());
    return fail("cliente não encontrado no CRM");
  }
  // A company without a scope is reported as not found, before its scope is compared as text.
  if (company.is_null(0)) return fail("cliente não encontrado no CRM");
  if (company.text(0) != in.scope) return fail("o cliente é de outro escopo");
  return {};
}

// Writes the project, its board columns, its tasks and, when there is one, its hourly rate. It
// opens no transaction, so a failure midway leaves rows that the caller has to roll back.
Result<int64_t> project_insert(sqlite3* conn, const Apply& in) {
  Stmt project(conn, "INSERT INTO projects (scope, name, description) VALUES (?1, ?2, ?3)");
  TRY(project.bind(1, in.scope)
          .bind(2, trim_unicode_space(in.project_name))
          .bind(3, trim_unicode_space(in.project_description))
          .run());
  // Read at once, because the inserts that follow replace the connection's last row id.
  const int64_t project_id = sqlite3_last_insert_rowid(conn);

  // Every task starts in the board's first column.
  auto todo = default_columns_insert(conn, project_id);
  if (!todo) return std::move(todo).take_error();

  Stmt task(conn,
            "INSERT INTO tasks (project_id, column_id, title, due, estimate_min, labels, ord) "
            "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
  if (!task.ok()) return fail(task.error());
  // Counting up from 1 keeps the tasks in the order the page sent them.
  double ord = 1.0;
  for (const ApplyTask& t : in.tasks) {
    const std::string stage = trim_unicode_space(t.stage);
    // The stage survives only as the task's single label; task_stage reads it back when the
    // project is turned into a model. A blank stage stores an empty array.
    const std::string labels = stage.empty() ? "[]" : json_write(Json::array({stage}));
    // One prepared statement serves every task: it is reset and all seven parameters are bound
    // again, so an absent due date or estimate does not inherit the previous task's.
    TRY(task.reset()
            .bind(1, project_id)
            .bind(2, *todo)
            .bind(3, trim_unicode_space(t.title))
            .bind(4, t.due)
            .bind(5, t.estimate_min)
            .bind(6, labels)
            .bind(7, ord)
            .run());
    ord += 1.0;
  }

  // A rate of 0 is treated like no rate: no row is written.
  if (in.rate && *in.rate > 0) {
    Stmt rate(conn, "INSERT INTO project_rates (project_id, rate) VALUES (?1, ?2)");
    TRY(rate.bind(1, project_id).bind(2, *in.rate).run());
  }
  return project_id;
}

// The given opportunity after its checks, or a new one worth the proposal's items; with whether
// it was created.
Result<std::pair<int64_t, bool>> opportunity_for(sqlite3* conn, const Apply& in) {
  // A given opportunity must belong to the same client and still be open; it is then linked as it
  // stands, without taking the proposal's value.
  if (in.opportunity_id) {
    auto opp = crm_opp_load(conn, *in.opportunity_id);
    if (!opp) return std::move(opp).take_error();
    if (opp->company_id != in.company_id) return fail("a oportunidade é de outro cliente");
    if (opp->stage == "ganho" || opp->stage == "perdido")
      return fail("a oportunidade já foi fechada; escolha uma aberta ou crie uma nova");
    return std::pair{*in.opportunity_id, false};
  }
  Opportunity o{};
  o.company_id = in.company_id;
  o.contact_id = in.contact_id;
  o.title = trim_unicode_space(in.project_name);
  o.stage = "diagnostico";
  o.chance = 45;
  // The value comes from the proposal's items as sent; the monthly amount is a separate figure of
  // the request.
  o.value = doc_items_total(in.proposal.items);
  o.monthly = in.monthly;
  auto id = crm_opp_upsert(conn, o, in.today);
  if (!id) return std::move(id).take_error();
  return std::pair{*id, true};
}

// A draft copy of a document of the page, tied to the client, the contact and the opportunity.
Result<int64_t> document_insert(sqlite3* conn, const Apply& in, Doc doc, int64_t opportunity_id) {
  // `doc` is a copy, so the request stays intact. Identity, ties and status are overwritten
  // whatever the page sent, while the remaining fields go through unchanged.
  doc.id = std::nullopt;
  doc.scope = in.scope;
  doc.company_id = in.company_id;
  doc.contact_id = in.contact_id;
  doc.opportunity_id = opportunity_id;
  doc.receipt_of = std::nullopt;
  doc.status = "rascunho";
  return doc_upsert(conn, doc);
}

// The order matters: the documents need the opportunity's id, and the use row needs the ids of the
// project and documents. A failure returns at once with earlier rows still written, so this must
// run inside a transaction.
Result<ApplyResult> apply_writes(sqlite3* conn, const Apply& in) {
  ApplyResult out{};
  auto project = project_insert(conn, in);
  if (!project) return std::move(project).take_error();
  out.project_id = *project;

  auto opp = opportunity_for(conn, in);
  if (!opp) return std::move(opp).take_error();
  out.opportunity_id = opp->first;
  out.opportunity_created = opp->second;

  auto proposal = document_insert(conn, in, in.proposal, out.opportunity_id);
  if (!proposal) return std::move(proposal).take_error();
  out.proposal_id = *proposal;
  if (in.contract) {
    auto contract = document_insert(conn, in, *in.contract, out.opportunity_id);
    if (!contract) return std::move(contract).take_error();
    out.contract_id = *contract;
  }

  // Tasks without an estimate add 0 to the plan.
  int64_t planned = 0;
  for (const ApplyTask& t : in.tasks) planned += t.estimate_min.value_or(0);
  // The model's data is stored whole, so a later rebuild from this project does not depend on the
  // saved model still existing or being unchanged.
  Stmt use(conn,
           "INSERT INTO biz_model_uses (scope, model_key, model_name, data, project_id, proposal_id, contract_id, "
           "company_id, planned_min) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)");
  TRY(use.bind(1, in.scope)
          .bind(2, in.model_key)
          .bind(3, trim_unicode_space(in.model_name))
          .bind(4, json_write(in.data))
          .bind(5, out.project_id)
          .bind(6, out.proposal_id)
          .bind(7, out.contract_id)
          .bind(8, in.company_id)
          .bind(9, planned)
          .run());
  return out;
}

// A transaction that takes the write lock at once, since its writers read before they write.
// Rolled back when dropped without commit().
class ImmediateTransaction {
 public:
  // Opens nothing yet; begin() does, because a constructor could not return its failure.
  explicit ImmediateTransaction(sqlite3* conn) : conn_(conn) {}
  ~ImmediateTransaction() {
    if (open_) (void)sql_exec(conn_, "ROLLBACK");
  }
  // A copy would issue a second ROLLBACK for the same transaction.
  ImmediateTransaction(const ImmediateTransaction&) = delete;
  ImmediateTransaction& operator=(const ImmediateTransaction&) = delete;

  Result<void> begin() {
    TRY(sql_exec(conn_, "BEGIN IMMEDIATE"));
    // Set only after BEGIN succeeded, so a failed begin leaves nothing for the destructor to undo.
    open_ = true;
    return {};
  }
  Result<void> commit() {
    TRY(sql_exec(conn_, "COMMIT"));
    // Cleared only after COMMIT succeeded; when it fails, for example on a busy database, the
    // destructor still rolls back.
    open_ = false;
    return {};
  }

 private:
  sqlite3* conn_;
  bool open_ = false;
};

// The audit entry comes first and outside the transaction, so it stays even when the request is
// refused, and its own failure is ignored. Returning a failed `out` drops `tx`, which undoes the
// partial writes.
Result<ApplyResult> model_apply_locked(sqlite3* conn, const Apply& in) {
  (void)audit_write(conn, "model_apply", Json{{"model", in.model_key}});
  TRY(apply_check(conn, in));
  ImmediateTransaction tx(conn);
  TRY(tx.begin());
  auto out = apply_writes(conn, in);
  if (!out) return out;
  TRY(tx.commit());
  return out;
}

// --- statistics ---

// Per use of the scope, in key and id order: key, planned minutes, stopped minutes of its
// project, and whether that project has tasks and all of them in existing done columns. The
// minutes are summed once per project in one pass, since time_entries has no index on project_id.
constexpr const char* model_uses_sql = R"(
WITH spent AS (
  SELECT project_id, SUM(minutes) AS minutes FROM time_entries
  WHERE running_since IS NULL
    AND project_id IN (SELECT project_id FROM biz_model_uses WHERE scope = ?1 AND project_id IS NOT NULL)
  GROUP BY project_id)
SELECT u.model_key, u.planned_min, COALESCE(s.minutes, 0),
  u.project_id IS NOT NULL
  AND EXISTS (SELECT 1 FROM tasks t WHERE t.project_id = u.project_id)
  AND NOT EXISTS (SELECT 1 FROM tasks t LEFT JOIN board_columns c ON c.id = t.column_id
                  WHERE t.project_id = u.project_id AND (c.id IS NULL OR c.done = 0))
FROM biz_model_uses u LEFT JOIN spent s ON s.project_id = u.project_id
WHERE u.scope = ?1
ORDER BY u.model_key, u.id)";

// Folds consecutive rows into one entry per model key, which works only because the query sorts by
// key. `planned` and `real` belong to the last entry of `out`.
Result<std::vector<ModelStat>> model_stats_load(sqlite3* conn, const std::string& scope) {
  Stmt s(conn, model_uses_sql);
  if (!s.ok()) return fail(s.error());
  s.bind(1, scope);
  std::vector<ModelStat> out;
  int64_t planned = 0, real = 0;
  // Writes the averages of the last entry, so it must run before the next one is pushed and once
  // more after the loop. With no finished use they stay null, which also avoids dividing by zero.
  auto close_row = [&] {
    if (out.empty() || out.back().finished == 0) return;
    // Whole-number division drops the remainder: finished uses planned at 100 and 201 minutes
    // average 150.
    out.back().planned_avg_min = planned / out.back().finished;
    out.back().real_avg_min = real / out.back().finished;
  };
  while (s.step()) {
    std::string key = s.text(0);
    if (out.empty() || !same_name(out.back().model_key, key)) {
      close_row();
      out.push_back(ModelStat{std::move(key), 0, 0, std::nullopt, std::nullopt});
      planned = real = 0;
    }
    ModelStat& row = out.back();
    ++row.uses;
    const int64_t minutes = s.int64(2);
    // A use is finished when its project's tasks are all done and some time was recorded. Planned
    // minutes are added only here, so both averages cover the same uses.
    if (minutes > 0 && s.int64(3) != 0) {
      ++row.finished;
      planned += s.int64(1);
      real += minutes;
    }
  }
  if (s.failed()) return fail(s.error());
  close_row();
  return out;
}

// --- a model from a project ---

// The project's tasks in board order with their stopped minutes. The minutes are summed in one
// grouped pass over the time entries of the project's tasks, since time_entries has no index on
// task_id.
constexpr const char* project_tasks_sql = R"(
WITH spent AS (
  SELECT task_id, SUM(minutes) AS minutes FROM time_entries
  WHERE running_since IS NULL AND task_id IN (SELECT id FROM tasks WHERE project_id = ?1)
  GROUP BY task_id)
SELECT t.title, t.labels, t.estimate_min, t.spent_min, COALESCE(s.minutes, 0)
FROM tasks t
LEFT JOIN board_columns c ON c.id = t.column_id
LEFT JOIN spent s ON s.task_id = t.id
WHERE t.project_id = ?1
ORDER BY c.id IS NOT NULL, c.ord, t.ord, t.id)";

// The stage a task belongs to: its first label when the labels are a JSON array of texts whose
// first is not blank, kept as stored; "Etapas" otherwise.
std::string task_stage(const std::string& labels) {
  // Examples: ["Design","urgente"] gives "Design"; [], ["Design",3] and unreadable text give
  // "Etapas". One label that is not a text discards the whole list.
  static const std::string fallback = "Etapas";
  auto parsed = json_parse(labels);
  if (!parsed || !parsed->is_array() || parsed->empty()) return fallback;
  for (const Json& l : *parsed)
    if (!l.is_string()) return fallback;
  const auto& first = parsed->front().get_ref<const std::string&>();
  return trim_unicode_space(first).empty() ? fallback : first;
}

// Collects the tasks with their best known minutes, groups them by stage in the order of the model
// last applied to the project, and puts the groups into a copy of that model's data. It only
// reads; saving the result is a separate call.
Result<Json> model_from_project_locked(sqlite3* conn, int64_t project) {
  Stmt p(conn, "SELECT name, scope FROM projects WHERE id = ?1");
  if (!p.ok()) return fail(p.error());
  p.bind(1, project);
  if (!p.step()) return fail(p.failed() ? p.error() : "projeto não encontrado");
  const std::string name = p.text(0), scope = p.text(1);

  struct Task {
    std::string title, stage;
    int64_t min;
  };
  std::vector<Task> tasks;
  Stmt t(conn, project_tasks_sql);
  if (!t.ok()) return fail(t.error());
  t.bind(1, project);
  while (t.step()) {
    const int64_t real = t.int64(4), spent = t.int64(3);
    // Time entries win over the task's own spent time, which wins over the estimate. With 0, 40
    // and 60 the result is 40; with 0, 0 and no estimate it is 0.
    const int64_t min = real > 0 ? real : spent > 0 ? spent : t.is_null(2) ? 0 : t.int64(2);
    tasks.push_back(Task{t.text(0), task_stage(t.text(1)), min});
  }
  if (t.failed()) return fail(t.error());
  if (tasks.empty()) return fail("o projeto não tem tarefas para virar modelo");

  std::optional<Json> snapshot;
  // A project may have several uses; the newest one supplies the snapshot.
  Stmt u(conn, "SELECT data FROM biz_model_uses WHERE project_id = ?1 ORDER BY id DESC LIMIT 1");
  if (!u.ok()) return fail(u.error());
  u.bind(1, project);
  if (u.step()) {
    // Data that does not parse counts as no snapshot, and the stages then follow board order
    // alone.
    if (auto parsed = json_parse(u.text(0))) snapshot = std::move(*parsed);
  } else if (u.failed()) {
    return fail(u.error());
  }

  // Groups seeded by the snapshot's stages then extras; only the first of two equal names fills.
  std::vector<std::pair<std::string, Json>> groups;
  // Stages go before extras so that the rebuilt list keeps the model's order. Names are taken as
  // stored, without trimming.
  for (const char* key : {"stages", "extras"}) {
    const Json* list = snapshot ? member(*snapshot, key) : nullptr;
    if (!list || !list->is_array()) continue;
    for (const Json& stage : *list)
      if (const Json* n = member(stage, "name"); n && n->is_string())
        groups.emplace_back(n->get<std::string>(), Json::array());
  }
  int64_t total = 0;
  for (Task& task : tasks) {
    total += task.min;
    Json item = {{"title", std::move(task.title)}, {"min", task.min}};
    // Groups added along the way are searched too, so later tasks of a stage the snapshot lacks
    // join the group its first task created.
    auto it = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return same_name(g.first, task.stage); });
    if (it == groups.end())
      groups.emplace_back(std::move(task.stage), Json::array({std::move(item)}));
    else
      it->second.push_back(std::move(item));
  }
  Json stages = Json::array();
  // Stages of the snapshot that received no task are left out; the result needs tasks in every
  // stage to pass stage_check.
  for (auto& [stage, items] : groups)
    if (!items.empty()) stages.push_back({{"name", stage}, {"tasks", std::move(items)}});

  // A snapshot that is valid JSON but not an object seeded no groups above and is refused here,
  // before members are set on it.
  if (snapshot && !snapshot->is_object()) return fail("modelo de origem inválido");
  // Other members of the snapshot carry over. Extras become empty because those that were used are
  // now ordinary stages.
  Json out = snapshot ? std::move(*snapshot) : Json::object();
  out["stages"] = std::move(stages);
  out["extras"] = Json::array();
  out["fromProject"] = {{"id", project}, {"name", name}, {"scope", scope}, {"minutes", total}};
  return out;
}

// --- model files ---

bool is_model_file(const Json& file) {
  const Json* marker = member(file, "quorvelle");
  return marker && marker->is_string() && marker->get_ref<const std::string&>() == "modelo";
}

// `text` into `target` through a sibling ".part" file, flushed before and after the rename.
Result<void> file_replace(const std::filesystem::path& target, std::string_view text) {
  // The sibling lies in the same folder, hence normally on the same file system, where rename
  // replaces the target in one step: a reader sees the old file or the new one, not half of
  // either.
  std::filesystem::path part = target;
  part += ".part";
  auto said = [&](int err) {
    return fail("não deu para gravar " + text_in_message(target.filename().string()) + ": " + sys_error_text(err));
  };
  // Removes the partial file before answering. The error number arrives by value, so unlink cannot
  // change what the message reports.
  auto failed = [&](int err) -> Result<void> {
    ::unlink(part.c_str());
    return said(err);
  };
  const int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  // Nothing was created here, so there is no partial file to remove.
  if (fd < 0) return said(errno);
  if (const int err = fd_write_all(fd, text); err != 0) {
    ::close(fd);
    return failed(err);
  }
  if (::fsync(fd) != 0) {
    // Kept before close, which may overwrite errno.
    const int err = errno;
    ::close(fd);
    return failed(err);
  }
  // A late write error can surface at close. The descriptor is not closed again afterwards, since
  // its number may already be in use elsewhere.
  if (::close(fd) != 0) return failed(errno);
  if (::rename(part.c_str(), target.c_str()) != 0) return failed(errno);
  // The file is in place; a folder that cannot be flushed does not undo it.
  (void)path_flush(target.parent_path().empty() ? "." : target.parent_path(), true);
  return {};
}

}  // namespace

void to_json(OJson& j, const ApplyResult& r) {
  j = OJson{{"projectId", r.project_id},
            {"proposalId", r.proposal_id},
            {"contractId", r.contract_id},
            {"opportunityId", r.opportunity_id},
            {"opportunityCreated", r.opportunity_created}};
}

void to_json(OJson& j, const ModelStat& s) {
  j = OJson{{"modelKey", s.model_key},
            {"uses", s.uses},
            {"finished", s.finished},
            {"plannedAvgMin", s.planned_avg_min},
            {"realAvgMin", s.real_avg_min}};
}

// The keys are written by hand with their leading commas, so the order of these calls is the order
// in the output. `data` goes in as nested JSON, not as a quoted text.
void user_model_to_json(const UserModel& m, std::string& out) {
  auto text = [&](const char* key, const std::string& v) {
    out += key;
    text_json(out, v);
  };
  out += "{\"id\":";
  value_json(out, m.id);
  text(",\"scope\":", m.scope);
  text(",\"area\":", m.area);
  text(",\"name\":", m.name);
  text(",\"origin\":", m.origin);
  out += ",\"data\":";
  out += json_write(m.data);
  text(",\"createdAt\":", m.created_at);
  text(",\"updatedAt\":", m.updated_at);
  out += '}';
}

void write_json(const UserModelList& l, std::string& out) {
  out += '[';
  for (size_t i = 0; i < l.rows.size(); ++i) {
    if (i) out += ',';
    user_model_to_json(l.rows[i], out);
  }
  out += ']';
}

Result<void> model_data_check(const Json& data) {
  if (!data.is_object()) return fail("modelo inválido");
  // The limit applies to the data as json_write renders it, the same form that is stored, not to
  // the text the page sent.
  if (json_write(data).size() > model_data_max_bytes) return fail("modelo grande demais");
  const Json* stages = member(data, "stages");
  if (!stages || !stages->is_array()) return fail("o modelo precisa de etapas");
  if (stages->empty()) return fail("o modelo precisa de pelo menos uma etapa");
  for (const Json& stage : *stages) TRY(stage_check(stage));
  // Extras are optional: when absent or not an array they are skipped, but an array must hold
  // stages as complete as the main ones.
  if (const Json* extras = member(data, "extras"); extras && extras->is_array())
    for (const Json& extra : *extras) TRY(stage_check(extra));
  return {};
}

bool model_scope_check(std::string_view scope) { return scope_key_check(scope); }

Result<UserModelList> models_list_body(AppDb& db, const std::string& scope) {
  return with_db_lock<UserModelList>(db, [&](sqlite3* conn) { return models_load(conn, scope); });
}

Result<int64_t> model_save_body(AppDb& db, const UserModel& model) {
  return with_db_lock<int64_t>(db, [&](sqlite3* conn) { return model_store(conn, model); });
}

// Deletes by id alone, whatever the scope, and does not ask how many rows went.
Result<void> model_delete_body(AppDb& db, int64_t id) {
  return with_db_lock<void>(db, [&](sqlite3* conn) {
    Stmt del(conn, "DELETE FROM biz_models WHERE id = ?1");
    return del.bind(1, id).run();
  });
}

Result<ApplyResult> model_apply_body(AppDb& db, const Apply& input) {
  return with_db_lock<ApplyResult>(db, [&](sqlite3* conn) { return model_apply_locked(conn, input); });
}

Result<std::vector<ModelStat>> model_stats_body(AppDb& db, const std::string& scope) {
  return with_db_lock<std::vector<ModelStat>>(db, [&](sqlite3* conn) { return model_stats_load(conn, scope); });
}

Result<Json> model_from_project_body(AppDb& db, int64_t project) {
  return with_db_lock<Json>(db, [&](sqlite3* conn) { return model_from_project_locked(conn, project); });
}

// Checks the content before the path, so a bad model is refused without looking at the target.
// What gets written is the text exactly as received, not a fresh rendering of the parsed JSON.
Result<void> model_export_body(const std::string& path, const std::string& text) {
  if (text.size() > model_file_max_bytes) return fail("modelo grande demais");
  auto file = json_parse(text);
  if (!file || !is_model_file(*file)) return fail("modelo inválido");
  const Json* model = member(*file, "model");
  // A file without a model is checked as null, which gives the same "modelo inválido" as a model
  // that is not an object.
  TRY(model_data_check(model ? *model : Json(nullptr)));
  auto target = save_path_check(path, "modelo");
  if (!target) return std::move(target).take_error();
  return file_replace(*target, text);
}
