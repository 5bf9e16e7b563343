#pragma once
// Sprints with their closing report, objectives with their key results, and project reports.
//
// The operations work on a connection whose db_lock the caller holds. Each one checks all of its
// arguments before its first write, so a refused call changes nothing; a database failure comes
// back as the database's own text with no lead-in ("FOREIGN KEY constraint failed" for a project
// or objective that does not exist). None writes the audit log: the command bodies at the end of
// this file do, where a command asks for it.
//
// Where an operation needs several writes to stand or fall together it runs them inside a
// savepoint: a transaction of its own when the connection has none open, nested inside the
// caller's otherwise, so it never commits or ends a caller's transaction.
//
// Days are texts AAAA-MM-DD tested by shape only (ten bytes, ASCII digits, "-" as the fifth and
// eighth byte); names and titles are trimmed of Unicode white space at both ends.
#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/decode.h"
#include "common/json.h"
#include "common/result.h"
#include "db.h"

// --- records ---

// A sprint of a project. `closed_at`, `retro`, `report` and `outcome` are written only by
// sprint_finish, all four at once; `report` and `retro` travel as JSON texts, never as objects.
struct Sprint {
  std::optional<int64_t> id;  // none: a new sprint
  int64_t project_id;
  std::string name;
  std::string goal;
  std::string start_day;
  std::string end_day;
  std::optional<std::string> closed_at;  // the closing day; none while open
  std::string retro;
  std::string report;
  std::optional<std::string> outcome;  // "hit", "partial" or "miss"
};

template <>
struct decode::Record<Sprint> {
  static constexpr std::string_view name = "Sprint";
  static constexpr auto fields = std::make_tuple(
      field("id", &Sprint::id, Rule::optional), field("projectId", &Sprint::project_id), field("name", &Sprint::name),
      field("goal", &Sprint::goal, Rule::defaulted), field("startDay", &Sprint::start_day),
      field("endDay", &Sprint::end_day), field("closedAt", &Sprint::closed_at, Rule::optional_defaulted),
      field("retro", &Sprint::retro, Rule::defaulted), field("report", &Sprint::report, Rule::defaulted),
      field("outcome", &Sprint::outcome, Rule::optional_defaulted));
};
// All ten keys in field order; none as null.
void to_json(OJson& j, const Sprint& s);

// A key result of an objective. Progress is (current − start_value) ÷ (target − start_value),
// computed by the page; the back end keeps target ≠ start_value.
struct Kr {
  std::optional<int64_t> id;  // none: a new key result
  int64_t objective_id;
  std::string title;
  double start_value;
  double target;
  double current;
  std::string unit;
  int64_t confidence = 2;  // 1 baixa, 2 média, 3 alta; the reading default of an absent key
};

template <>
struct decode::Record<Kr> {
  static constexpr std::string_view name = "Kr";
  static constexpr auto fields =
      std::make_tuple(field("id", &Kr::id, Rule::optional), field("objectiveId", &Kr::objective_id),
                      field("title", &Kr::title), field("startValue", &Kr::start_value, Rule::defaulted),
                      field("target", &Kr::target), field("current", &Kr::current, Rule::defaulted),
                      field("unit", &Kr::unit, Rule::defaulted), field("confidence", &Kr::confidence, Rule::defaulted));
};
void to_json(OJson& j, const Kr& k);

// An objective with its key results; only ever written, never read from an argument.
struct Objective {
  int64_t id;
  std::string title;
  std::vector<Kr> krs;
};
void to_json(OJson& j, const Objective& o);

// A saved project report: a snapshot of a period that the page assembles and the back end keeps
// unchanged in `data` (JSON text). After creation only `title` and `note` change.
struct Report {
  std::optional<int64_t> id;
  int64_t project_id;
  std::optional<std::string> created_at;  // set by the database; ignored on input
  std::string period_from;
  std::string period_to;
  std::string title;
  std::string data;
  std::string note;
};

template <>
struct decode::Record<Report> {
  static constexpr std::string_view name = "Report";
  static constexpr auto fields = std::make_tuple(
      field("id", &Report::id, Rule::optional), field("projectId", &Report::project_id),
      field("createdAt", &Report::created_at, Rule::optional_defaulted), field("periodFrom", &Report::period_from),
      field("periodTo", &Report::period_to), field("title", &Report::title), field("data", &Report::data),
      field("note", &Report::note, Rule::defaulted));
};
void to_json(OJson& j, const Report& r);

// --- sprints ---

// Creates (no id) or edits a sprint; gives its id. Checks in order: a blank name, "dê um nome à
// sprint"; a day without the day shape or an end before the start (text order), "datas da sprint
// inválidas". An edit changes name, goal and days of the sprint with that id in that project,
// open or closed, and fails with "sprint não encontrada" when there is none. A new sprint is
// refused with "encerre a sprint atual antes de começar outra" while the project has an open one.
// The record's closing members are never written here.
Result<int64_t> sprint_upsert(sqlite3* conn, const Sprint& sprint);

// Closes an open sprint on `day`: stores the retrospective as sent, the outcome (none stores
// null) and the closing report, and sends the sprint's unfinished tasks back to the backlog, all
// in one savepoint. Gives the number of tasks sent back. Checks in order: "data no formato
// AAAA-MM-DD"; an outcome other than "hit", "partial", "miss", "resultado da meta inválido"; no
// open sprint with that id, "sprint não encontrada ou já encerrada" (nothing changed).
//
// The report is compact JSON with the keys delivered (titles of the done tasks), done (their
// points), krs (the titles of their key results, each title once, in order of first appearance),
// planned (points of all the sprint's tasks) and returned (titles of the other tasks); tasks in
// ascending `ord`, then id; missing points count 0; a task is done when its column's done flag
// is 1 (a task without a column is not).
Result<int64_t> sprint_finish(sqlite3* conn, int64_t id, std::string_view day, std::string_view retro,
                              const std::optional<std::string>& outcome);

// Deletes an open sprint; its tasks return to the backlog by the schema's foreign key. An unknown
// or closed sprint fails with "só dá para desfazer uma sprint que ainda não foi encerrada".
Result<void> sprint_remove(sqlite3* conn, int64_t id);

// Every sprint of the project, by start day, then id. Rows that cannot be read are left out.
Result<std::vector<Sprint>> sprints_load(sqlite3* conn, int64_t project_id);

// --- objectives and key results ---

// Renames (with an id) or appends an objective; gives its id. A blank title fails with "escreva o
// objetivo"; an id that names no objective of that project fails with "objetivo não encontrado".
Result<int64_t> objective_upsert(sqlite3* conn, int64_t project_id, std::optional<int64_t> id, std::string_view title);

// Unlinks the tasks from the objective's key results, deletes those and then the objective, in
// one savepoint: a failure leaves everything as it was. An unknown id changes nothing.
Result<void> objective_remove(sqlite3* conn, int64_t id);

// The project's objectives in position order (then id), each with its key results in the same
// order. One statement for the objectives, then one prepared statement run per objective.
Result<std::vector<Objective>> okr_load(sqlite3* conn, int64_t project_id);

// Updates (with an id; the objective stays) or appends a key result; gives its id. Checks in
// order: a blank title, "escreva o resultado-chave"; a non-finite number or target equal to the
// start value, "a meta precisa ser diferente do ponto de partida"; confidence outside 1 to 3,
// "confiança inválida"; an id that names no key result, "resultado-chave não encontrado".
Result<int64_t> kr_upsert(sqlite3* conn, const Kr& kr);

// Unlinks the key result's tasks and deletes it, in one savepoint. An unknown id changes nothing.
Result<void> kr_remove(sqlite3* conn, int64_t id);

// --- project reports ---

// Creates (no id) or retitles a report; gives its id. Checks in order, updates too: a period day
// without the day shape or an end before the start, "período inválido"; `data` that is not one
// JSON value (white space around it allowed), "resumo inválido". An edit writes only the trimmed
// title and the note, and fails with "resumo não encontrado" when no report has that id. A new
// report stores period, trimmed title, data and note as received.
Result<int64_t> report_upsert(sqlite3* conn, const Report& report);

// Deletes a report; an unknown id is no error.
Result<void> report_remove(sqlite3* conn, int64_t id);

// The project's reports, newest first (creation time, then id, both descending).
Result<std::vector<Report>> reports_load(sqlite3* conn, int64_t project_id);

// --- command bodies: each takes db_lock ("banco indisponível") and runs one operation ---

Result<std::vector<Sprint>> sprints_list_body(AppDb& db, int64_t project_id);
Result<int64_t> sprint_save_body(AppDb& db, const Sprint& sprint);
Result<void> sprint_delete_body(AppDb& db, int64_t id);
// sprint_finish, then the audit entry "sprint.close" {back_to_backlog, id}. When that entry
// cannot be written the sprint stays closed and the failure is the answer.
Result<int64_t> sprint_close_body(AppDb& db, int64_t id, const std::string& day, const std::string& retro,
                                  const std::optional<std::string>& outcome);

Result<std::vector<Objective>> okr_list_body(AppDb& db, int64_t project_id);
Result<int64_t> objective_save_body(AppDb& db, int64_t project_id, const std::optional<int64_t>& id,
                                    const std::string& title);
Result<void> objective_delete_body(AppDb& db, int64_t id);
Result<int64_t> kr_save_body(AppDb& db, const Kr& kr);
Result<void> kr_delete_body(AppDb& db, int64_t id);

Result<std::vector<Report>> reports_list_body(AppDb& db, int64_t project_id);
// report_upsert, then for a report sent without an id the audit entry "report.create" {id,
// project}. When that entry cannot be written the report stays and the failure is the answer.
Result<int64_t> report_save_body(AppDb& db, const Report& report);
Result<void> report_delete_body(AppDb& db, int64_t id);
