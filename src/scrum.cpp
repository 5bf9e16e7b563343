/*
 * Stores and reads a project's sprints, objectives with key results, and reports in SQLite, and
 * turns those records into JSON. The `_body` functions at the end take the database lock and hand
 * its connection to one operation above them; closing a sprint and creating a report also add an
 * audit entry under that same lock. The upserts trim and check their input, then update the row
 * with the given id or insert a new one, and an update that matches no row is a failure. Changes
 * that span more than one table run through sql_atomically.
 */
#include "scrum.h"

#include <cmath>
#include <set>
#include <utility>

#include "common/sql.h"
#include "common/text.h"
#include "lib/orgs.h"
#include "lib/settings.h"

namespace {

// Counts the rows of the latest INSERT, UPDATE or DELETE, so it must be read before the connection
// writes again. SQLite counts matched rows even when the values stay the same: saving an unedited
// record gives 1, and 0 means the WHERE clause found nothing. Rows altered by foreign key actions
// are not counted.
int64_t changes(sqlite3* conn) { return sqlite3_changes64(conn); }

}  // namespace

// --- records ---

void to_json(OJson& j, const Sprint& s) {
  j = OJson::object();
  j["id"] = s.id;
  j["projectId"] = s.project_id;
  j["name"] = s.name;
  j["goal"] = s.goal;
  j["startDay"] = s.start_day;
  j["endDay"] = s.end_day;
  // An open sprint has no closing day, so this key is written as null instead of being left out.
  j["closedAt"] = s.closed_at;
  j["retro"] = s.retro;
  j["report"] = s.report;
  j["outcome"] = s.outcome;
}

void to_json(OJson& j, const Kr& k) {
  j = OJson::object();
  j["id"] = k.id;
  j["objectiveId"] = k.objective_id;
  j["title"] = k.title;
  j["startValue"] = k.start_value;
  j["target"] = k.target;
  j["current"] = k.current;
  j["unit"] = k.unit;
  j["confidence"] = k.confidence;
}

void to_json(OJson& j, const Objective& o) {
  j = OJson::object();
  j["id"] = o.id;
  j["title"] = o.title;
  // Set before the loop so that an objective without key results gives an empty array, not a
  // missing key.
  j["krs"] = OJson::array();
  for (const Kr& k : o.krs) j["krs"].push_back(OJson(k));
}

void to_json(OJson& j, const Report& r) {
  j = OJson::object();
  j["id"] = r.id;
  j["projectId"] = r.project_id;
  j["createdAt"] = r.created_at;
  j["periodFrom"] = r.period_from;
  j["periodTo"] = r.period_to;
  j["title"] = r.title;
  // Assigned as a string, so the stored JSON text goes out as one quoted value and the reader has
  // to parse it again.
  j["data"] = r.data;
  j["note"] = r.note;
}

// --- sprints ---

Result<int64_t> sprint_upsert(sqlite3* conn, const Sprint& sprint) {
  const std::string name = trim_unicode_space(sprint.name);
  if (name.empty()) return fail("dê um nome à sprint");
  // Both days have the same fixed width with the year first, so comparing them as text also orders
  // them in time: "2024-09-30" < "2024-10-01". Equal days pass, which allows a one-day sprint.
  if (!date_ymd_check(sprint.start_day) || !date_ymd_check(sprint.end_day) || sprint.end_day < sprint.start_day)
    return fail("datas da sprint inválidas");
  const std::string goal = trim_unicode_space(sprint.goal);

  // Edits return from this branch and never reach the open-sprint check below; otherwise the open
  // sprint would block its own editing.
  if (sprint.id) {
    Stmt update(
        conn,
        "UPDATE sprints SET name = ?1, goal = ?2, start_day = ?3, end_day = ?4 WHERE id = ?5 AND project_id = ?6");
    TRY(update.bind(1, name)
            .bind(2, goal)
            .bind(3, sprint.start_day)
            .bind(4, sprint.end_day)
            .bind(5, *sprint.id)
            .bind(6, sprint.project_id)
            .run());
    // Zero rows means the id is unknown or belongs to another project, since the WHERE clause
    // tests both.
    if (changes(conn) == 0) return fail("sprint não encontrada");
    return *sprint.id;
  }

  // The count and the insert are separate statements with no savepoint around them; the caller's
  // db_lock is what keeps another user of this connection from adding a sprint in between.
  Stmt open(conn, "SELECT count(*) FROM sprints WHERE project_id = ?1 AND closed_at IS NULL");
  if (!open.ok()) return fail(open.error());
  open.bind(1, sprint.project_id);
  // count(*) yields one row even for an empty table, so the fallback 0 stands for a failed step.
  // The next line turns that into an error before the 0 could be taken as "no open sprint".
  const int64_t open_count = open.step() ? open.int64(0) : 0;
  if (open.failed()) return fail(open.error());
  if (open_count > 0) return fail("encerre a sprint atual antes de começar outra");

  // retro and report are not named here and take the schema's defaults. They matter for reading:
  // sprints_load skips a row where either is null.
  Stmt insert(conn, "INSERT INTO sprints (project_id, name, goal, start_day, end_day) VALUES (?1, ?2, ?3, ?4, ?5)");
  TRY(insert.bind(1, sprint.project_id)
          .bind(2, name)
          .bind(3, goal)
          .bind(4, sprint.start_day)
          .bind(5, sprint.end_day)
          .run());
  return sqlite3_last_insert_rowid(conn);
}

Result<int64_t> sprint_finish(sqlite3* conn, int64_t id, std::string_view day, std::string_view retro,
                              const std::optional<std::string>& outcome) {
  if (!date_ymd_check(day)) return fail("data no formato AAAA-MM-DD");
  if (outcome && *outcome != "hit" && *outcome != "partial" && *outcome != "miss")
    return fail("resultado da meta inválido");

  // Three steps in a fixed order: read the tasks for the report, close the sprint, release the
  // unfinished tasks. Releasing first would clear the sprint_id that the report query selects by,
  // and the unfinished tasks would vanish from `planned` and `returned`.
  return sql_atomically<int64_t>(conn, [&]() -> Result<int64_t> {
    // LEFT JOINs keep tasks that have no column or no key result; inner joins would drop them from
    // the report and its points.
    Stmt tasks(conn,
               "SELECT t.title, t.points, COALESCE(b.done, 0), k.title FROM tasks t\n"
               "LEFT JOIN board_columns b ON b.id = t.column_id LEFT JOIN okr_krs k ON k.id = t.kr_id\n"
               "WHERE t.sprint_id = ?1 ORDER BY t.ord, t.id");
    if (!tasks.ok()) return fail(tasks.error());
    tasks.bind(1, id);
    Json delivered = Json::array(), returned = Json::array(), krs = Json::array();
    std::set<std::string> kr_seen;
    int64_t planned = 0, done = 0;
    // For example, a done task of 3 points, a done task without points and an unfinished one of 5
    // give planned 8, done 3, two delivered titles and one returned.
    while (tasks.step()) {
      const std::string title = tasks.text(0);
      const int64_t points = tasks.is_null(1) ? 0 : tasks.int64(1);
      planned += points;
      if (tasks.int64(2) == 1) {
        done += points;
        delivered.push_back(title);
        if (!tasks.is_null(3)) {
          std::string kr = tasks.text(3);
          // Duplicates are detected by title, not id, so two key results with the same title
          // appear once. The set only remembers what was seen; the array keeps the order of first
          // appearance, which the set's sorting would lose.
          if (kr_seen.insert(kr).second) krs.push_back(std::move(kr));
        }
      } else {
        returned.push_back(title);
      }
    }
    // step() also ends the loop on an error, so this check keeps a partly read task list from
    // being stored as the closing report.
    if (tasks.failed()) return fail(tasks.error());
    const Json report{{"delivered", std::move(delivered)},
                      {"done", done},
                      {"krs", std::move(krs)},
                      {"planned", planned},
                      {"returned", std::move(returned)}};

    Stmt close(
        conn,
        "UPDATE sprints SET closed_at = ?1, retro = ?2, report = ?3, outcome = ?4 WHERE id = ?5 AND closed_at IS NULL");
    TRY(close.bind(1, day).bind(2, retro).bind(3, json_write(report)).bind(4, outcome).bind(5, id).run());
    // The closed_at test in the UPDATE makes a second close match no row. Failing here, before the
    // release, leaves the first report and the tasks untouched.
    if (changes(conn) == 0) return fail("sprint não encontrada ou já encerrada");

    // Done tasks keep their sprint_id. COALESCE matters for a task without a column: its subquery
    // gives NULL, and NULL = 0 is not true, so without it that task would stay in the closed
    // sprint.
    Stmt release(conn,
                 "UPDATE tasks SET sprint_id = NULL WHERE sprint_id = ?1 AND "
                 "COALESCE((SELECT done FROM board_columns b WHERE b.id = tasks.column_id), 0) = 0");
    TRY(release.bind(1, id).run());
    return changes(conn);
  });
}

Result<void> sprint_remove(sqlite3* conn, int64_t id) {
  Stmt del(conn, "DELETE FROM sprints WHERE id = ?1 AND closed_at IS NULL");
  TRY(del.bind(1, id).run());
  // The count covers the sprint row alone, not the tasks the foreign key detaches, so 0 means
  // unknown or already closed.
  if (changes(conn) == 0) return fail("só dá para desfazer uma sprint que ainda não foi encerrada");
  return {};
}

Result<std::vector<Sprint>> sprints_load(sqlite3* conn, int64_t project_id) {
  Stmt s(conn,
         "SELECT id, project_id, name, goal, start_day, end_day, closed_at, retro, report, outcome FROM sprints "
         "WHERE project_id = ?1 ORDER BY start_day, id");
  if (!s.ok()) return fail(s.error());
  s.bind(1, project_id);
  std::vector<Sprint> out;
  while (s.step()) {
    bool unreadable = false;
    // Columns 6 and 9 are left out because closed_at and outcome may be null; testing them would
    // hide every open sprint.
    for (int col : {0, 1, 2, 3, 4, 5, 7, 8}) unreadable = unreadable || s.is_null(col);
    if (unreadable) continue;
    out.push_back(Sprint{s.int64(0), s.int64(1), s.text(2), s.text(3), s.text(4), s.text(5), s.opt_text(6), s.text(7),
                         s.text(8), s.opt_text(9)});
  }
  return out;
}

// --- objectives and key results ---

Result<int64_t> objective_upsert(sqlite3* conn, int64_t project_id, std::optional<int64_t> id, std::string_view title) {
  const std::string trimmed = trim_unicode_space(title);
  if (trimmed.empty()) return fail("escreva o objetivo");
  if (id) {
    Stmt update(conn, "UPDATE okr_objectives SET title = ?1 WHERE id = ?2 AND project_id = ?3");
    TRY(update.bind(1, trimmed).bind(2, *id).bind(3, project_id).run());
    if (changes(conn) == 0) return fail("objetivo não encontrado");
    return *id;
  }
  // Positions start at 1 and follow the highest in the project: after 1, 2 and 5 comes 6. Gaps
  // left by deletions do no harm, since `ord` is only used for sorting.
  Stmt insert(conn,
              "INSERT INTO okr_objectives (project_id, title, ord) VALUES (?1, ?2, "
              "(SELECT COALESCE(MAX(ord), 0) + 1 FROM okr_objectives WHERE project_id = ?1))");
  TRY(insert.bind(1, project_id).bind(2, trimmed).run());
  return sqlite3_last_insert_rowid(conn);
}

Result<void> objective_remove(sqlite3* conn, int64_t id) {
  return sql_atomically<void>(conn, [&]() -> Result<void> {
    // The tasks must be unlinked first, because that statement finds them through the key results
    // the second one deletes. All three take the objective's id as ?1.
    for (const char* sql :
         {"UPDATE tasks SET kr_id = NULL WHERE kr_id IN (SELECT id FROM okr_krs WHERE objective_id = ?1)",
          "DELETE FROM okr_krs WHERE objective_id = ?1", "DELETE FROM okr_objectives WHERE id = ?1"}) {
      Stmt s(conn, sql);
      TRY(s.bind(1, id).run());
    }
    return {};
  });
}

Result<std::vector<Objective>> okr_load(sqlite3* conn, int64_t project_id) {
  std::vector<Objective> out;
  {
    Stmt objectives(conn, "SELECT id, title FROM okr_objectives WHERE project_id = ?1 ORDER BY ord, id");
    if (!objectives.ok()) return fail(objectives.error());
    objectives.bind(1, project_id);
    while (objectives.step()) {
      if (objectives.is_null(0) || objectives.is_null(1)) continue;
      out.push_back(Objective{objectives.int64(0), objectives.text(1), {}});
    }
    if (objectives.failed()) return fail(objectives.error());
  }
  Stmt krs(conn,
           "SELECT id, objective_id, title, start_value, target, current, unit, confidence FROM okr_krs "
           "WHERE objective_id = ?1 ORDER BY ord, id");
  if (!krs.ok()) return fail(krs.error());
  for (Objective& o : out) {
    // A statement that has been stepped must be reset before SQLite accepts a new binding, so
    // reset comes before bind for each objective.
    krs.reset().bind(1, o.id);
    while (krs.step()) {
      bool unreadable = false;
      for (int col = 0; col < 8; ++col) unreadable = unreadable || krs.is_null(col);
      if (unreadable) continue;
      o.krs.push_back(Kr{krs.int64(0), krs.int64(1), krs.text(2), krs.real(3), krs.real(4), krs.real(5), krs.text(6),
                         krs.int64(7)});
    }
    if (krs.failed()) return fail(krs.error());
  }
  return out;
}

Result<int64_t> kr_upsert(sqlite3* conn, const Kr& kr) {
  const std::string title = trim_unicode_space(kr.title);
  if (title.empty()) return fail("escreva o resultado-chave");
  // The finite tests are needed beside the equality test: NaN equals nothing, so it would pass as
  // a different target. Equal values would make the divisor of the progress zero, as with start 20
  // and target 20.
  if (!std::isfinite(kr.target) || !std::isfinite(kr.current) || !std::isfinite(kr.start_value) ||
      kr.target == kr.start_value)
    return fail("a meta precisa ser diferente do ponto de partida");
  if (kr.confidence < 1 || kr.confidence > 3) return fail("confiança inválida");
  const std::string unit = trim_unicode_space(kr.unit);

  if (kr.id) {
    Stmt update(
        conn,
        "UPDATE okr_krs SET title = ?1, start_value = ?2, target = ?3, current = ?4, unit = ?5, confidence = ?6 "
        "WHERE id = ?7");
    TRY(update.bind(1, title)
            .bind(2, kr.start_value)
            .bind(3, kr.target)
            .bind(4, kr.current)
            .bind(5, unit)
            .bind(6, kr.confidence)
            .bind(7, *kr.id)
            .run());
    if (changes(conn) == 0) return fail("resultado-chave não encontrado");
    return *kr.id;
  }
  Stmt insert(
      conn,
      "INSERT INTO okr_krs (objective_id, title, start_value, target, current, unit, confidence, ord)\n"
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, (SELECT COALESCE(MAX(ord), 0) + 1 FROM okr_krs WHERE objective_id = ?1))");
  TRY(insert.bind(1, kr.objective_id)
          .bind(2, title)
          .bind(3, kr.start_value)
          .bind(4, kr.target)
          .bind(5, kr.current)
          .bind(6, unit)
          .bind(7, kr.confidence)
          .run());
  return sqlite3_last_insert_rowid(conn);
}

Result<void> kr_remove(sqlite3* conn, int64_t id) {
  return sql_atomically<void>(conn, [&]() -> Result<void> {
    // Same order as in objective_remove: links first, then the row they point to.
    for (const char* sql : {"UPDATE tasks SET kr_id = NULL WHERE kr_id = ?1", "DELETE FROM okr_krs WHERE id = ?1"}) {
      Stmt s(conn, sql);
      TRY(s.bind(1, id).run());
    }
    return {};
  });
}

// --- project reports ---

Result<int64_t> report_upsert(sqlite3* conn, const Report& report) {
  if (!date_ymd_check(report.period_from) || !date_ymd_check(report.period_to) || report.period_to < report.period_from)
    return fail("período inválido");
  // Only tests that the text parses; the insert below stores the original text, so spacing and key
  // order survive.
  if (!Json::accept(report.data)) return fail("resumo inválido");
  const std::string title = trim_unicode_space(report.title);

  if (report.id) {
    // Period and data sent with an edit had to pass the checks above, yet they are not stored: the
    // snapshot stays as it was created.
    Stmt update(conn, "UPDATE project_reports SET note = ?1, title = ?2 WHERE id = ?3");
    TRY(update.bind(1, report.note).bind(2, title).bind(3, *report.id).run());
    if (changes(conn) == 0) return fail("resumo não encontrado");
    return *report.id;
  }
  Stmt insert(conn,
              "INSERT INTO project_reports (project_id, period_from, period_to, title, data, note) "
              "VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
  TRY(insert.bind(1, report.project_id)
          .bind(2, report.period_from)
          .bind(3, report.period_to)
          .bind(4, title)
          .bind(5, report.data)
          .bind(6, report.note)
          .run());
  return sqlite3_last_insert_rowid(conn);
}

Result<void> report_remove(sqlite3* conn, int64_t id) {
  // No row count is checked, unlike in sprint_remove, so deleting the same report twice succeeds
  // both times.
  Stmt del(conn, "DELETE FROM project_reports WHERE id = ?1");
  return del.bind(1, id).run();
}

Result<std::vector<Report>> reports_load(sqlite3* conn, int64_t project_id) {
  // The id breaks ties between reports with the same creation time, which keeps the order stable.
  Stmt s(conn,
         "SELECT id, project_id, created_at, period_from, period_to, title, data, note FROM project_reports "
         "WHERE project_id = ?1 ORDER BY created_at DESC, id DESC");
  if (!s.ok()) return fail(s.error());
  s.bind(1, project_id);
  std::vector<Report> out;
  while (s.step()) {
    bool unreadable = false;
    for (int col = 0; col < 8; ++col) unreadable = unreadable || s.is_null(col);
    if (unreadable) continue;
    out.push_back(Report{s.int64(0), s.int64(1), s.text(2), s.text(3), s.text(4), s.text(5), s.text(6), s.text(7)});
  }
  if (s.failed()) return fail(s.error());
  return out;
}

// --- command bodies ---

Result<std::vector<Sprint>> sprints_list_body(AppDb& db, int64_t project_id) {
  // The result is a vector of owned values filled while the lock is held, so the caller can use it
  // after the lock is released.
  return with_db_lock<std::vector<Sprint>>(db, [&](sqlite3* conn) { return sprints_load(conn, project_id); });
}

Result<int64_t> sprint_save_body(AppDb& db, const Sprint& sprint) {
  return with_db_lock<int64_t>(db, [&](sqlite3* conn) { return sprint_upsert(conn, sprint); });
}

Result<void> sprint_delete_body(AppDb& db, int64_t id) {
  return with_db_lock<void>(db, [&](sqlite3* conn) { return sprint_remove(conn, id); });
}

Result<int64_t> sprint_close_body(AppDb& db, int64_t id, const std::string& day, const std::string& retro,
                                  const std::optional<std::string>& outcome) {
  return with_db_lock<int64_t>(db, [&](sqlite3* conn) -> Result<int64_t> {
    auto sent_back = sprint_finish(conn, id, day, retro, outcome);
    if (!sent_back) return sent_back;
    // Runs after the savepoint of sprint_finish has ended, so a failure here cannot undo the
    // closing, but still under the same lock.
    TRY(audit_write(conn, "sprint.close", Json{{"back_to_backlog", *sent_back}, {"id", id}}));
    return sent_back;
  });
}

Result<std::vector<Objective>> okr_list_body(AppDb& db, int64_t project_id) {
  return with_db_lock<std::vector<Objective>>(db, [&](sqlite3* conn) { return okr_load(conn, project_id); });
}

Result<int64_t> objective_save_body(AppDb& db, int64_t project_id, const std::optional<int64_t>& id,
                                    const std::string& title) {
  return with_db_lock<int64_t>(db, [&](sqlite3* conn) { return objective_upsert(conn, project_id, id, title); });
}

Result<void> objective_delete_body(AppDb& db, int64_t id) {
  return with_db_lock<void>(db, [&](sqlite3* conn) { return objective_remove(conn, id); });
}

Result<int64_t> kr_save_body(AppDb& db, const Kr& kr) {
  return with_db_lock<int64_t>(db, [&](sqlite3* conn) { return kr_upsert(conn, kr); });
}

Result<void> kr_delete_body(AppDb& db, int64_t id) {
  return with_db_lock<void>(db, [&](sqlite3* conn) { return kr_remove(conn, id); });
}

Result<std::vector<Report>> reports_list_body(AppDb& db, int64_t project_id) {
  return with_db_lock<std::vector<Report>>(db, [&](sqlite3* conn) { return reports_load(conn, project_id); });
}

Result<int64_t> report_save_body(AppDb& db, const Report& report) {
  return with_db_lock<int64_t>(db, [&](sqlite3* conn) -> Result<int64_t> {
    auto id = report_upsert(conn, report);
    // Leaves early for two cases: a failed save, and an edit, which gets no audit entry. For a new
    // report `report.id` is empty, so the entry takes the id the insert returned.
    if (!id || report.id) return id;
    TRY(audit_write(conn, "report.create", Json{{"id", *id}, {"project", report.project_id}}));
    return id;
  });
}

Result<void> report_delete_body(AppDb& db, int64_t id) {
  return with_db_lock<void>(db, [&](sqlite3* conn) { return report_remove(conn, id); });
}
