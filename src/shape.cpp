/*
 * Stores and reads cycles, the scopes inside them and user-made board templates in SQLite, and
 * turns their records into JSON. The functions that take a bare connection hold the rules and the
 * SQL and take no lock themselves; the `_body` functions at the end run one of them each under the
 * database lock. A save without an id inserts and answers the new row id, while a save with an id
 * updates that row and fails when it is gone. Input is trimmed and checked before the first
 * statement runs, so a refused record leaves the tables untouched.
 */
#include "shape.h"

#include <utility>

#include "common/sql.h"
#include "common/text.h"
#include "lib/orgs.h"

namespace {

// Rows touched by the connection's latest INSERT, UPDATE or DELETE, so it must be read right after
// the statement it is about. SQLite counts matched rows even when the new values equal the old
// ones: 0 means that no row matched, not that nothing differed.
int64_t changes(sqlite3* conn) { return sqlite3_changes64(conn); }

}  // namespace

// --- records ---

void to_json(OJson& j, const Cycle& c) {
  j = OJson::object();
  j["id"] = c.id;
  j["projectId"] = c.project_id;
  j["name"] = c.name;
  j["bet"] = c.bet;
  j["appetiteWeeks"] = c.appetite_weeks;
  j["startDay"] = c.start_day;
  j["closedAt"] = c.closed_at;
}

// The `ord` column is not part of the record; a client learns the order of the scopes only from
// their place in the list.
void to_json(OJson& j, const CycleScope& s) {
  j = OJson::object();
  j["id"] = s.id;
  j["cycleId"] = s.cycle_id;
  j["title"] = s.title;
  j["hill"] = s.hill;
  j["hillAt"] = s.hill_at;
}

void to_json(OJson& j, const UserTemplate& t) {
  j = OJson::object();
  j["id"] = t.id;
  j["name"] = t.name;
  j["about"] = t.about;
  j["data"] = t.data;
  j["createdAt"] = t.created_at;
}

// --- cycles ---

Result<int64_t> cycle_upsert(sqlite3* conn, const Cycle& cycle) {
  // Trimmed before the test, so a name made only of spaces counts as empty.
  const std::string name = trim_unicode_space(cycle.name);
  if (name.empty()) return fail("dê um nome ao ciclo");
  // Both ends are allowed: 1 and 12 weeks pass, 0 and 13 fail.
  if (!date_ymd_check(cycle.start_day) || cycle.appetite_weeks < 1 || cycle.appetite_weeks > 12)
    return fail("início ou apetite inválido");
  const std::string bet = trim_unicode_space(cycle.bet);

  // An edit matches on id and project together, so a cycle cannot be moved to, or changed through,
  // another project. It leaves `closed_at` alone: editing neither closes nor reopens a cycle.
  if (cycle.id) {
    Stmt update(
        conn,
        "UPDATE cycles SET name = ?1, bet = ?2, appetite_weeks = ?3, start_day = ?4 WHERE id = ?5 AND project_id = ?6");
    TRY(update.bind(1, name)
            .bind(2, bet)
            .bind(3, cycle.appetite_weeks)
            .bind(4, cycle.start_day)
            .bind(5, *cycle.id)
            .bind(6, cycle.project_id)
            .run());
    if (changes(conn) == 0) return fail("ciclo não encontrado");
    return *cycle.id;
  }

  // A project has at most one open cycle when a new one starts. The count and the insert below are
  // separate statements, so the caller must hold the lock across both.
  Stmt open(conn, "SELECT count(*) FROM cycles WHERE project_id = ?1 AND closed_at IS NULL");
  if (!open.ok()) return fail(open.error());
  open.bind(1, cycle.project_id);
  const int64_t open_count = open.step() ? open.int64(0) : 0;
  // `step` also returns false on an error, which would read as a count of 0 and let a second open
  // cycle in; hence this test before the count is used.
  if (open.failed()) return fail(open.error());
  if (open_count > 0) return fail("encerre o ciclo atual antes de começar outro");

  Stmt insert(conn,
              "INSERT INTO cycles (project_id, name, bet, appetite_weeks, start_day) VALUES (?1, ?2, ?3, ?4, ?5)");
  TRY(insert.bind(1, cycle.project_id)
          .bind(2, name)
          .bind(3, bet)
          .bind(4, cycle.appetite_weeks)
          .bind(5, cycle.start_day)
          .run());
  return sqlite3_last_insert_rowid(conn);
}

Result<void> cycle_finish(sqlite3* conn, int64_t id, std::string_view day) {
  if (!date_ymd_check(day)) return fail("data no formato AAAA-MM-DD");
  // The condition on `closed_at` makes closing a one-time step: a second call matches no row and
  // the first closing day stays.
  Stmt close(conn, "UPDATE cycles SET closed_at = ?1 WHERE id = ?2 AND closed_at IS NULL");
  TRY(close.bind(1, day).bind(2, id).run());
  if (changes(conn) == 0) return fail("ciclo não encontrado ou já encerrado");
  return {};
}

Result<std::vector<Cycle>> cycles_load(sqlite3* conn, int64_t project_id) {
  Stmt s(conn,
         "SELECT id, project_id, name, bet, appetite_weeks, start_day, closed_at FROM cycles "
         "WHERE project_id = ?1 ORDER BY start_day, id");
  if (!s.ok()) return fail(s.error());
  s.bind(1, project_id);
  std::vector<Cycle> out;
  while (s.step()) {
    bool unreadable = false;
    // Columns 0 to 5 must hold a value, or the row is left out of the list. Column 6, `closed_at`,
    // is exempt because null there marks a cycle that is still open.
    for (int col = 0; col < 6; ++col) unreadable = unreadable || s.is_null(col);
    if (unreadable) continue;
    out.push_back(Cycle{s.int64(0), s.int64(1), s.text(2), s.text(3), s.int64(4), s.text(5), s.opt_text(6)});
  }
  return out;
}

// --- scopes ---

Result<int64_t> scope_upsert(sqlite3* conn, const CycleScope& scope) {
  const std::string title = trim_unicode_space(scope.title);
  if (title.empty()) return fail("dê um nome à frente");
  // With an id only the title is written; the cycle and the hill position in `scope` are ignored,
  // the latter being changed by scope_hill_set.
  if (scope.id) {
    Stmt rename(conn, "UPDATE scopes SET title = ?1 WHERE id = ?2");
    TRY(rename.bind(1, title).bind(2, *scope.id).run());
    if (changes(conn) == 0) return fail("frente não encontrada");
    return *scope.id;
  }
  // A new scope goes last in its cycle: after 1, 2 and 5 it gets 6, and the first one gets 0 + 1 =
  // 1. Gaps are not refilled.
  Stmt insert(conn,
              "INSERT INTO scopes (cycle_id, title, ord) VALUES (?1, ?2, "
              "(SELECT COALESCE(MAX(ord), 0) + 1 FROM scopes WHERE cycle_id = ?1))");
  TRY(insert.bind(1, scope.cycle_id).bind(2, title).run());
  return sqlite3_last_insert_rowid(conn);
}

Result<void> scope_hill_set(sqlite3* conn, int64_t id, int64_t hill, std::string_view day) {
  if (hill < 0 || hill > 100 || !date_ymd_check(day)) return fail("posição no morro entre 0 e 100");
  Stmt move(conn, "UPDATE scopes SET hill = ?1, hill_at = ?2 WHERE id = ?3");
  return move.bind(1, hill).bind(2, day).bind(3, id).run();
}

Result<void> scope_remove(sqlite3* conn, int64_t id) {
  // Tasks outlive their scope: they are detached first, then the scope goes. Run as one unit, so a
  // failed delete does not leave the tasks detached from a scope that still exists.
  return sql_atomically<void>(conn, [&]() -> Result<void> {
    for (const char* sql :
         {"UPDATE tasks SET scope_id = NULL WHERE scope_id = ?1", "DELETE FROM scopes WHERE id = ?1"}) {
      Stmt s(conn, sql);
      TRY(s.bind(1, id).run());
    }
    return {};
  });
}

Result<std::vector<CycleScope>> scopes_load(sqlite3* conn, int64_t cycle_id) {
  Stmt s(conn, "SELECT id, cycle_id, title, hill, hill_at FROM scopes WHERE cycle_id = ?1 ORDER BY ord, id");
  if (!s.ok()) return fail(s.error());
  s.bind(1, cycle_id);
  std::vector<CycleScope> out;
  while (s.step()) {
    bool unreadable = false;
    // `hill_at`, column 4, may be null and is not tested.
    for (int col = 0; col < 4; ++col) unreadable = unreadable || s.is_null(col);
    if (unreadable) continue;
    out.push_back(CycleScope{s.int64(0), s.int64(1), s.text(2), s.int64(3), s.opt_text(4)});
  }
  return out;
}

// --- board templates ---

Result<std::vector<UserTemplate>> user_templates_load(sqlite3* conn) {
  // NOCASE folds ASCII letters only, so accented capitals and small letters still sort apart; the
  // id settles equal names.
  Stmt s(conn, "SELECT id, name, about, data, created_at FROM user_templates ORDER BY name COLLATE NOCASE, id");
  if (!s.ok()) return fail(s.error());
  std::vector<UserTemplate> out;
  while (s.step()) {
    bool unreadable = false;
    for (int col = 0; col < 5; ++col) unreadable = unreadable || s.is_null(col);
    if (unreadable) continue;
    out.push_back(UserTemplate{s.int64(0), s.text(1), s.text(2), s.text(3), s.text(4)});
  }
  return out;
}

Result<int64_t> user_template_upsert(sqlite3* conn, const UserTemplate& t) {
  const std::string name = trim_unicode_space(t.name);
  if (name.empty()) return fail("dê um nome ao modelo");
  auto parsed = json_parse(t.data);
  if (!parsed || !parsed->is_object()) return fail("modelo inválido");
  auto columns = parsed->find("columns"), methods = parsed->find("methods");
  // The `end()` tests must come before the dereferences. Only the outer shape is checked:
  // {"columns":[],"methods":[]} passes, {"columns":[]} does not.
  if (columns == parsed->end() || !columns->is_array() || methods == parsed->end() || !methods->is_array())
    return fail("modelo inválido");
  const std::string about = trim_unicode_space(t.about);

  if (t.id) {
    Stmt update(conn, "UPDATE user_templates SET name = ?1, about = ?2, data = ?3 WHERE id = ?4");
    // `data` is stored as the text received, not written out again from the parsed value, so its
    // formatting and extra keys survive.
    TRY(update.bind(1, name).bind(2, about).bind(3, t.data).bind(4, *t.id).run());
    // A template deleted meanwhile must not be reported as saved.
    if (sqlite3_changes(conn) == 0) return fail("modelo não encontrado");
    return *t.id;
  }
  Stmt insert(conn, "INSERT INTO user_templates (name, about, data) VALUES (?1, ?2, ?3)");
  TRY(insert.bind(1, name).bind(2, about).bind(3, t.data).run());
  return sqlite3_last_insert_rowid(conn);
}

Result<void> user_template_remove(sqlite3* conn, int64_t id) {
  Stmt del(conn, "DELETE FROM user_templates WHERE id = ?1");
  // Removing an id that is already gone succeeds.
  return del.bind(1, id).run();
}

// --- command bodies ---

Result<std::vector<Cycle>> cycles_list_body(AppDb& db, int64_t project_id) {
  return with_db_lock<std::vector<Cycle>>(db, [&](sqlite3* conn) { return cycles_load(conn, project_id); });
}

Result<int64_t> cycle_save_body(AppDb& db, const Cycle& cycle) {
  // One lock spans the open-cycle count, the insert and the reading of the new row id, which
  // SQLite keeps per connection.
  return with_db_lock<int64_t>(db, [&](sqlite3* conn) { return cycle_upsert(conn, cycle); });
}

Result<void> cycle_close_body(AppDb& db, int64_t id, const std::string& day) {
  return with_db_lock<void>(db, [&](sqlite3* conn) { return cycle_finish(conn, id, day); });
}

Result<std::vector<CycleScope>> scopes_list_body(AppDb& db, int64_t cycle_id) {
  return with_db_lock<std::vector<CycleScope>>(db, [&](sqlite3* conn) { return scopes_load(conn, cycle_id); });
}

Result<int64_t> scope_save_body(AppDb& db, const CycleScope& scope) {
  return with_db_lock<int64_t>(db, [&](sqlite3* conn) { return scope_upsert(conn, scope); });
}

Result<void> scope_move_body(AppDb& db, int64_t id, int64_t hill, const std::string& day) {
  return with_db_lock<void>(db, [&](sqlite3* conn) { return scope_hill_set(conn, id, hill, day); });
}

Result<void> scope_delete_body(AppDb& db, int64_t id) {
  // The lock must cover both statements: a transaction belongs to the connection, so another
  // thread's writes on it would otherwise join this one.
  return with_db_lock<void>(db, [&](sqlite3* conn) { return scope_remove(conn, id); });
}

Result<std::vector<UserTemplate>> templates_list_body(AppDb& db) {
  return with_db_lock<std::vector<UserTemplate>>(db, [&](sqlite3* conn) { return user_templates_load(conn); });
}

Result<int64_t> template_save_body(AppDb& db, const UserTemplate& t) {
  return with_db_lock<int64_t>(db, [&](sqlite3* conn) { return user_template_upsert(conn, t); });
}

Result<void> template_delete_body(AppDb& db, int64_t id) {
  return with_db_lock<void>(db, [&](sqlite3* conn) { return user_template_remove(conn, id); });
}
