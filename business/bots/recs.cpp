// What the user decides about recommendations: listing them and the runs, deciding, rating, and
// turning one into a task.
#include <algorithm>

#include "business/bots/bots.h"
#include "business/bots/internal.h"
#include "common/sql.h"
#include "common/text.h"
#include "lib/settings.h"
#include "tasks.h"

using bots_detail::rows_walk;

namespace {

constexpr int64_t recs_default_limit = 100, recs_max_limit = 500;
constexpr int64_t runs_default_limit = 30, runs_max_limit = 200;

// A given limit is held between 1 and `most`, so 0 becomes 1 and 9999 becomes 500 for
// recommendations. `none` is used as it is when no limit was given.
int64_t limit_held(const std::optional<int64_t>& given, int64_t none, int64_t most) {
  return given ? std::clamp<int64_t>(*given, 1, most) : none;
}

// `where` goes into the SQL text as it stands, so it may hold only fixed text and parameter marks,
// with values bound afterwards. It can use the aliases x and b. The inner join leaves out a
// recommendation whose bot row is gone.
std::string rec_select(std::string_view where) {
  return "SELECT " + std::string(REC_COLUMNS) + " FROM bot_recs x JOIN bots b ON b.id = x.bot_id WHERE " +
         std::string(where);
}

}  // namespace

// An empty `statuses` means no filter by status, not an empty result. `limit` is not clamped here,
// and SQLite takes a negative LIMIT as no limit, so callers hold it first.
Result<std::vector<BotRec>> recs_load(sqlite3* conn, const std::vector<std::string>& statuses,
                                      std::optional<int64_t> bot_id, int64_t limit) {
  const size_t n = statuses.size();
  std::string where;
  if (n == 0) {
    where = "1 = 1";
  } else {
    where = "x.status IN (";
    for (size_t i = 0; i < n; ++i) where += i ? ", ?" : "?";
    where += ")";
  }
  // The bare marks of the status list take numbers 1 to n, and the bot and limit follow. With two
  // statuses the bot is ?3, used twice but bound once, and the limit is ?4.
  const std::string bot_param = std::to_string(n + 1);
  where += " AND (?" + bot_param + " IS NULL OR x.bot_id = ?" + bot_param +
           ") ORDER BY x.priority DESC, x.created_at DESC LIMIT ?" + std::to_string(n + 2);
  Stmt s(conn, rec_select(where));
  for (size_t i = 0; i < n; ++i) s.bind(static_cast<int>(i + 1), statuses[i]);
  s.bind(static_cast<int>(n + 1), bot_id).bind(static_cast<int>(n + 2), limit);
  return rows_walk<BotRec>(s, rec_row_read);
}

// "task" is refused as a status here because only rec_task_create may set it, together with the id
// of the task it made.
Result<void> rec_status_set(sqlite3* conn, int64_t id, std::string_view status) {
  if (status != "new" && status != "later" && status != "dismissed") return fail("estado inválido");
  // Going back to "new" clears the decision time, while "later" and "dismissed" stamp it. Rows
  // already turned into a task are left out, so their link to the task cannot be undone from here.
  Stmt s(conn,
         "UPDATE bot_recs SET status = ?1, decided_at = CASE WHEN ?1 = 'new' THEN NULL "
         "ELSE strftime('%Y-%m-%dT%H:%M:%fZ', 'now') END WHERE id = ?2 AND status != 'task'");
  TRY(s.bind(1, status).bind(2, id).run());
  // sqlite3_changes speaks of the last finished write on this connection, so it must be read
  // before any other statement writes. Setting the status a row already has still counts as a
  // change.
  if (sqlite3_changes(conn) == 0) return fail("recomendação não encontrada ou já virou tarefa");
  return {};
}

// The rating is apart from the status, so a recommendation that became a task can still be rated.
// Ratings 1 and -1 feed the approved and refused lists of later prompts through rated_recs_load,
// and 0 feeds neither.
Result<void> rec_rating_set(sqlite3* conn, int64_t id, int64_t rating) {
  if (rating < -1 || rating > 1) return fail("nota inválida");
  Stmt s(conn, "UPDATE bot_recs SET rating = ?1 WHERE id = ?2");
  TRY(s.bind(1, rating).bind(2, id).run());
  if (sqlite3_changes(conn) == 0) return fail("recomendação não encontrada");
  return {};
}

// Every check comes before the first write: the date, the recommendation, its status and the
// project. A refusal therefore leaves both the tasks and the recommendation as they were.
Result<int64_t> rec_task_create(sqlite3* conn, int64_t id, int64_t project_id, const std::optional<std::string>& due) {
  if (due && !date_ymd_check(*due)) return fail("prazo no formato AAAA-MM-DD");
  Stmt read(conn, rec_select("x.id = ?1"));
  read.bind(1, id);
  if (!read.step()) return fail("recomendação não encontrada");
  RowReader row(read);
  const BotRec rec = rec_row_read(row);
  if (!row.ok()) return fail("recomendação não encontrada");
  if (rec.status == "task") return fail("essa recomendação já virou tarefa");

  Stmt open(conn, "SELECT id FROM projects WHERE id = ?1 AND archived_at IS NULL");
  open.bind(1, project_id);
  auto found = row_exists(open);
  // A failed query returns its own error, and only a query that ran and found no open project asks
  // the user to choose another.
  if (!found) return std::move(found).take_error();
  if (!*found) return fail("escolha um projeto aberto");

  // Empty parts are skipped with their headings. The closing line with the bot's name is always
  // there, so the notes are never empty.
  std::string notes;
  if (!rec.why.empty()) notes += rec.why + "\n\n";
  if (!rec.fact.empty()) notes += "**Fato:** " + rec.fact + "\n\n";
  if (!rec.inference.empty()) notes += "**Inferência:** " + rec.inference + "\n\n";
  notes += "_Sugerido pelo bot " + rec.bot_name + "._";

  Task task{};
  task.project_id = project_id;
  task.title = rec.title;
  task.notes = std::move(notes);
  task.priority = rec.priority;
  task.due = due;
  task.labels = {"bot"};
  auto task_id = task_upsert(conn, task);
  if (!task_id) return task_id;

  Stmt mark(conn,
            "UPDATE bot_recs SET status = 'task', task_id = ?1, project_id = ?2, "
            "decided_at = strftime('%Y-%m-%dT%H:%M:%fZ', 'now') WHERE id = ?3");
  // If the recommendation cannot be marked, the new task is removed again. Otherwise it would stay
  // open to a second conversion and give a duplicate task. The result of the removal is ignored so
  // that the first error is the one returned.
  if (auto marked = mark.bind(1, *task_id).bind(2, project_id).bind(3, id).run(); !marked) {
    (void)task_remove(conn, *task_id);
    return std::move(marked).take_error();
  }
  return task_id;
}

// --- command bodies ---

Result<RecList> bot_recs_body(AppDb& db, const std::vector<std::string>& status, const std::optional<int64_t>& bot_id,
                              const std::optional<int64_t>& limit) {
  return with_db_lock(db, [&](sqlite3* conn) -> Result<RecList> {
    auto rows = recs_load(conn, status, bot_id, limit_held(limit, recs_default_limit, recs_max_limit));
    if (!rows) return std::move(rows).take_error();
    return RecList{std::move(*rows)};
  });
}

Result<RunList> bot_runs_body(AppDb& db, const std::optional<int64_t>& bot_id, const std::optional<int64_t>& limit) {
  return with_db_lock(db, [&](sqlite3* conn) -> Result<RunList> {
    auto rows = runs_load(conn, bot_id, limit_held(limit, runs_default_limit, runs_max_limit));
    if (!rows) return std::move(rows).take_error();
    return RunList{std::move(*rows)};
  });
}

Result<void> rec_decide_body(AppDb& db, int64_t id, const std::string& status) {
  return with_db_lock(db, [&](sqlite3* conn) -> Result<void> {
    // TRY leaves on a refused status, so only decisions that took effect reach the audit, and both
    // steps run under the same lock.
    TRY(rec_status_set(conn, id, status));
    return audit_write(conn, "bot.rec.decide", Json{{"id", id}, {"status", status}});
  });
}

Result<void> rec_rate_body(AppDb& db, int64_t id, int64_t rating) {
  return with_db_lock(db, [&](sqlite3* conn) -> Result<void> {
    TRY(rec_rating_set(conn, id, rating));
    return audit_write(conn, "bot.rec.rate", Json{{"id", id}, {"rating", rating}});
  });
}

Result<int64_t> rec_to_task_body(AppDb& db, int64_t id, int64_t project_id, const std::optional<std::string>& due) {
  return with_db_lock(db, [&](sqlite3* conn) -> Result<int64_t> {
    auto task = rec_task_create(conn, id, project_id, due);
    if (!task) return task;
    // The audit ties the recommendation, project and new task together, which is possible only
    // once the task has its id.
    TRY(audit_write(conn, "bot.rec.task", Json{{"id", id}, {"project", project_id}, {"task", *task}}));
    return task;
  });
}
