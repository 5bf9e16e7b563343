/*
 * Loads, serialises and edits the schedule of a project: start days in task_plan and waiting pairs
 * in task_deps. Neither table is filtered by a project of its own; the queries reach it by joining
 * tasks. The public operations hold the database lock from their first line to their return, so
 * the checks before a write still hold when the write happens. Adding a dependency is the delicate
 * path, since it alone keeps the graph free of circles and within one project.
 */
#include "gantt.h"

#include "common/sql.h"
#include "common/text.h"
#include "lib/settings.h"

namespace {}  // namespace

void to_json(OJson& j, const GanttPlan& p) {
  // Built in place with reserved arrays: a large project's plan holds thousands of pairs.
  auto pairs = [](const auto& list) {
    OJson out = OJson::array();
    // Access to the underlying array type is needed to reserve, which the JSON value itself does
    // not offer.
    auto& items = out.get_ref<OJson::array_t&>();
    items.reserve(list.size());
    for (const auto& [first, second] : list) {
      OJson pair = OJson::array();
      auto& two = pair.get_ref<OJson::array_t&>();
      two.reserve(2);
      two.emplace_back(first);
      two.emplace_back(second);
      items.push_back(std::move(pair));
    }
    return out;
  };
  j = OJson::object();
  j["starts"] = pairs(p.starts);
  j["deps"] = pairs(p.deps);
}

void write_json(const GanttPlan& p, std::string& out) {
  // Sized for typical plans: the fixed text takes 23 bytes, `[123456,"2024-03-01"],` takes 22 of
  // its 24 and `[12345,12346],` takes 14 of its 16. Longer ids only cost a reallocation.
  out.reserve(out.size() + 24 + p.starts.size() * 24 + p.deps.size() * 16);
  out += "{\"starts\":[";
  for (size_t i = 0; i < p.starts.size(); ++i) {
    if (i) out += ',';
    out += '[';
    number_json(out, p.starts[i].first);
    out += ',';
    text_json(out, p.starts[i].second);
    out += ']';
  }
  out += "],\"deps\":[";
  for (size_t i = 0; i < p.deps.size(); ++i) {
    if (i) out += ',';
    out += '[';
    number_json(out, p.deps[i].first);
    out += ',';
    number_json(out, p.deps[i].second);
    out += ']';
  }
  out += "]}";
}

Result<GanttPlan> gantt_plan_load(AppDb& db, int64_t project_id) {
  // One hold of the lock covers both queries, so the starts and the dependencies describe the same
  // moment.
  auto g = db_lock(db);
  if (!g) return std::move(g).take_error();
  sqlite3* conn = g->conn();
  GanttPlan plan;

  Stmt starts(conn,
              "SELECT p.task_id, p.start_day FROM task_plan p JOIN tasks t ON t.id = p.task_id "
              "WHERE t.project_id = ?1 AND p.start_day IS NOT NULL");
  if (!starts.ok()) return fail(starts.error());
  starts.bind(1, project_id);
  while (starts.step()) {
    if (starts.is_null(0) || starts.is_null(1)) continue;
    plan.starts.emplace_back(starts.int64(0), starts.text(1));
  }

  // Only the waiting task is matched against the project; the ordering makes the list stable
  // between loads.
  Stmt deps(conn,
            "SELECT d.task_id, d.depends_on FROM task_deps d JOIN tasks t ON t.id = d.task_id "
            "WHERE t.project_id = ?1 ORDER BY d.task_id, d.depends_on");
  if (!deps.ok()) return fail(deps.error());
  deps.bind(1, project_id);
  while (deps.step()) {
    if (deps.is_null(0) || deps.is_null(1)) continue;
    plan.deps.emplace_back(deps.int64(0), deps.int64(1));
  }
  return plan;
}

Result<void> gantt_start_store(AppDb& db, int64_t task, const std::optional<std::string>& day) {
  auto g = db_lock(db);
  if (!g) return std::move(g).take_error();
  sqlite3* conn = g->conn();
  if (day && !date_ymd_check(*day)) return fail("data no formato AAAA-MM-DD");

  Stmt exists(conn, "SELECT id FROM tasks WHERE id = ?1");
  if (!exists.ok()) return fail(exists.error());
  // step() is false both when there is no row and when the read fails, so failed() has to be asked
  // before `found` is trusted.
  const bool found = exists.bind(1, task).step();
  if (exists.failed()) return fail(exists.error());
  if (!found) return fail("tarefa não encontrada");

  // A task has at most one plan row: the first call inserts it, later ones overwrite its day.
  // Clearing stores NULL, which gantt_plan_load filters out.
  Stmt store(conn,
             "INSERT INTO task_plan (task_id, start_day) VALUES (?1, ?2) "
             "ON CONFLICT(task_id) DO UPDATE SET start_day = excluded.start_day");
  return store.bind(1, task).bind(2, day).run();
}

Result<int64_t> task_project_get(sqlite3* conn, int64_t task) {
  Stmt s(conn, "SELECT project_id FROM tasks WHERE id = ?1");
  if (!s.ok()) return fail(s.error());
  const bool found = s.bind(1, task).step();
  if (s.failed()) return fail(s.error());
  if (!found) return fail("tarefa não encontrada");
  return s.int64(0);
}

Result<void> gantt_dep_insert(AppDb& db, int64_t task, int64_t on) {
  auto g = db_lock(db);
  if (!g) return std::move(g).take_error();
  sqlite3* conn = g->conn();
  // The circle query below would not catch this case: it starts from what `on` waits for, so a
  // task without dependencies would find nothing and be stored as waiting for itself.
  if (task == on) return fail("uma tarefa não depende dela mesma");

  auto task_project = task_project_get(conn, task);
  if (!task_project) return std::move(task_project).take_error();
  auto on_project = task_project_get(conn, on);
  if (!on_project) return std::move(on_project).take_error();
  if (*task_project != *on_project) return fail("as duas tarefas precisam ser do mesmo projeto");

  // UNION (not UNION ALL) drops repeats, so the walk ends even on data that already holds a circle.
  Stmt circle(conn,
              "WITH RECURSIVE up(id) AS (SELECT depends_on FROM task_deps WHERE task_id = ?1 "
              "UNION SELECT d.depends_on FROM task_deps d JOIN up ON d.task_id = up.id)\n"
              "SELECT COUNT(*) FROM up WHERE id = ?2");
  if (!circle.ok()) return fail(circle.error());
  // The walk starts at `on` and collects everything it waits for, looking for `task`. With 2
  // waiting for 1 and 3 waiting for 2, adding "1 waits for 3" collects 2 and then 1, so it is
  // refused; "3 waits for 1" collects nothing and is allowed. Swapping the two binds would test
  // the wrong direction.
  const bool counted = circle.bind(1, on).bind(2, task).step();
  if (circle.failed()) return fail(circle.error());
  if (counted && circle.int64(0) > 0) return fail("isso faria um círculo: uma tarefa ficaria esperando a si mesma");

  Stmt insert(conn, "INSERT OR IGNORE INTO task_deps (task_id, depends_on) VALUES (?1, ?2)");
  TRY(insert.bind(1, task).bind(2, on).run());
  return audit_write(conn, "gantt.dep", Json{{"on", on}, {"task", task}});
}

// Needs no check of the graph, since taking a dependency away cannot create a circle.
Result<void> gantt_dep_delete(AppDb& db, int64_t task, int64_t on) {
  auto g = db_lock(db);
  if (!g) return std::move(g).take_error();
  Stmt del(g->conn(), "DELETE FROM task_deps WHERE task_id = ?1 AND depends_on = ?2");
  return del.bind(1, task).bind(2, on).run();
}
