// Work-management commands over a large database: 100,000 tasks in 200 projects, one of them with
// 5,000 tasks. Each command runs through the dispatcher and stands beside the bare SQL its answer
// needs, measured in the same run on the same connection (goal: within 3×).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "bare_sql.h"
#include "bench_app.h"
#include "db.h"
#include "lib/gate.h"
#include "security.h"
#include "tasks.h"

namespace fs = std::filesystem;

namespace {

constexpr int projects = 200;
constexpr int large_tasks = 5000;
constexpr int all_tasks = 100000;

// The database, built once per run in a temporary folder.
struct Data : BenchApp {
  int64_t large = 0;  // the project with 5,000 tasks
  int64_t small = 0;  // another project, which receives the new tasks
  int64_t todo = 0;   // columns of the large project
  int64_t done = 0;
  int64_t moved = 0;  // a task of the large project that the benchmarks save and move

  Data() : BenchApp("tasks", 'b') { fill(); }

  void fill() {
    (void)sql_exec(conn(), "BEGIN");
    for (int p = 0; p < projects; ++p)
      (void)project_upsert(conn(), std::nullopt, p % 3 ? "personal" : "org:acme", "Projeto " + std::to_string(p), "",
                           std::nullopt)
          .value();
    large = 1;
    small = 2;
    Stmt col(conn(), "SELECT id FROM board_columns WHERE project_id = ?1 ORDER BY ord");
    col.bind(1, large);
    col.step();
    todo = col.int64(0);
    col.step();
    col.step();
    done = col.int64(0);

    Stmt insert(conn(),
                "INSERT INTO tasks (project_id, column_id, title, notes, priority, due, labels, ord, done_at, "
                "sched_start, sched_min) VALUES (?1, (SELECT id FROM board_columns WHERE project_id = ?1 "
                "ORDER BY ord LIMIT 1 OFFSET ?2), ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)");
    for (int i = 0; i < all_tasks; ++i) {
      const int64_t project = i < large_tasks ? large : 2 + (i - large_tasks) % (projects - 1);
      const int column = i % 3;
      char due[11], start[17];
      std::snprintf(due, sizeof due, "2025-%02d-%02d", 1 + (i / 7) % 12, 1 + i % 28);
      std::snprintf(start, sizeof start, "2025-%02d-%02dT%02d:00", 1 + (i / 11) % 12, 1 + (i / 3) % 28, 8 + i % 10);
      insert.reset()
          .bind(1, project)
          .bind(2, int64_t{column})
          .bind(3, "Tarefa número " + std::to_string(i))
          .bind(4, i % 4 ? std::string() : std::string("Notas com algum texto para ler e escrever de volta."))
          .bind(5, int64_t{i % 5})
          .bind(6, i % 10 < 7 ? std::optional<std::string>(due) : std::nullopt)
          .bind(7, i % 2 ? "[]" : "[\"cliente\",\"design\"]")
          .bind(8, double(i))
          .bind(9, column == 2 ? std::optional<std::string>("2025-01-01T00:00:00.000Z") : std::nullopt)
          .bind(10, i % 5 == 0 ? std::optional<std::string>(start) : std::nullopt)
          .bind(11, i % 5 == 0 ? std::optional<int64_t>(60) : std::nullopt);
      (void)insert.run().ok();
    }
    (void)sql_exec(conn(), "COMMIT");
    Stmt pick(conn(), "SELECT id FROM tasks WHERE project_id = ?1 AND column_id = ?2 ORDER BY id LIMIT 1");
    pick.bind(1, large).bind(2, todo).step();
    moved = pick.int64(0);
  }
};

Data& data() {
  static Data d;
  return d;
}

size_t bare_query(const std::string& sql, const std::vector<SqlValue>& params) {
  return bare_sql::query(data().conn(), sql, params);
}

void bare_write(const std::string& sql, const std::vector<SqlValue>& params) {
  bare_sql::write(data().conn(), sql, params);
}

std::string qualified_task_columns() {
  std::string out, rest(task_columns);
  size_t at = 0;
  while (true) {
    size_t cut = rest.find(", ", at);
    out += (out.empty() ? "t." : ", t.") + rest.substr(at, cut == std::string::npos ? std::string::npos : cut - at);
    if (cut == std::string::npos) return out;
    at = cut + 2;
  }
}

// --- board_get of the large project ---

void BM_BoardGetLarge(benchmark::State& state) {
  auto& d = data();
  const std::string args = "{\"projectId\":" + std::to_string(d.large) + "}";
  for (auto _ : state) benchmark::DoNotOptimize(d.send("board_get", args));
}
BENCHMARK(BM_BoardGetLarge)->Unit(benchmark::kMillisecond);

void BM_BoardGetLargeBareSql(benchmark::State& state) {
  auto& d = data();
  for (auto _ : state) {
    size_t n = bare_query("SELECT id, name, color, wip, done FROM board_columns WHERE project_id = ?1 ORDER BY ord",
                          {d.large});
    n +=
        bare_query("SELECT " + std::string(task_columns) + " FROM tasks WHERE project_id = ?1 ORDER BY ord", {d.large});
    benchmark::DoNotOptimize(n);
  }
}
BENCHMARK(BM_BoardGetLargeBareSql)->Unit(benchmark::kMillisecond);

// What board_get would cost if the dispatcher could pass an answer already written as JSON text:
// the same load, the tasks written by task_to_json instead of through a JSON tree.
void BM_BoardGetLargeTextWriter(benchmark::State& state) {
  auto& d = data();
  for (auto _ : state) {
    auto g = db_lock(d.db);
    auto board = board_load(g->conn(), d.large);
    std::string out = "{\"columns\":" + json_write(OJson(board->columns)) + ",\"tasks\":[";
    for (size_t i = 0; i < board->tasks.size(); ++i) {
      if (i) out += ',';
      task_to_json(board->tasks[i], out);
    }
    out += "]}";
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_BoardGetLargeTextWriter)->Unit(benchmark::kMillisecond);

// --- task_save: an edit of one task of the large project ---

void BM_TaskSaveUpdate(benchmark::State& state) {
  auto& d = data();
  int i = 0;
  for (auto _ : state) {
    std::string args = "{\"task\":{\"id\":" + std::to_string(d.moved) + ",\"projectId\":" + std::to_string(d.large) +
                       ",\"columnId\":" + std::to_string(d.todo) + ",\"title\":\"Editada " + std::to_string(i++) +
                       "\",\"priority\":2,\"due\":\"2025-06-01\",\"labels\":[\"cliente\"]}}";
    benchmark::DoNotOptimize(d.send("task_save", std::move(args)));
  }
}
BENCHMARK(BM_TaskSaveUpdate)->Unit(benchmark::kMicrosecond);

void BM_TaskSaveUpdateBareSql(benchmark::State& state) {
  auto& d = data();
  int i = 0;
  for (auto _ : state)
    bare_write(
        "UPDATE tasks SET column_id = ?1, title = ?2, priority = 2, due = '2025-06-01', labels = '[\"cliente\"]', "
        "updated_at = strftime('%Y-%m-%dT%H:%M:%fZ', 'now') WHERE id = ?3 AND project_id = ?4",
        {d.todo, "Editada " + std::to_string(i++), d.moved, d.large});
}
BENCHMARK(BM_TaskSaveUpdateBareSql)->Unit(benchmark::kMicrosecond);

// --- task_move: the same task in and out of the done column ---

void BM_TaskMove(benchmark::State& state) {
  auto& d = data();
  int i = 0;
  for (auto _ : state) {
    const int64_t column = i % 2 ? d.todo : d.done;
    std::string args = "{\"id\":" + std::to_string(d.moved) + ",\"columnId\":" + std::to_string(column) +
                       ",\"ord\":" + std::to_string(10000 + i++) + ".5}";
    benchmark::DoNotOptimize(d.send("task_move", std::move(args)));
  }
}
BENCHMARK(BM_TaskMove)->Unit(benchmark::kMicrosecond);

void BM_TaskMoveBareSql(benchmark::State& state) {
  auto& d = data();
  int i = 0;
  for (auto _ : state) {
    const bool into_done = i % 2 == 0;
    bare_write(
        "UPDATE tasks SET column_id = ?1, ord = ?2, updated_at = strftime('%Y-%m-%dT%H:%M:%fZ', 'now'), "
        "done_at = CASE WHEN ?4 THEN COALESCE(done_at, strftime('%Y-%m-%dT%H:%M:%fZ', 'now')) END WHERE id = ?3",
        {into_done ? d.done : d.todo, 10000.5 + i, d.moved, int64_t{into_done}});
    ++i;
  }
}
BENCHMARK(BM_TaskMoveBareSql)->Unit(benchmark::kMicrosecond);

// --- tasks_open with the page's default limit ---

void BM_TasksOpen(benchmark::State& state) {
  auto& d = data();
  for (auto _ : state) benchmark::DoNotOptimize(d.send("tasks_open", "{}"));
}
BENCHMARK(BM_TasksOpen)->Unit(benchmark::kMillisecond);

void BM_TasksOpenBareSql(benchmark::State& state) {
  const std::string sql = "SELECT " + qualified_task_columns() +
                          ", p.name, COALESCE(b.name, '') FROM tasks t JOIN projects p ON p.id = t.project_id "
                          "LEFT JOIN board_columns b ON b.id = t.column_id WHERE COALESCE(b.done, 0) = 0 AND "
                          "p.archived_at IS NULL ORDER BY t.due IS NULL, t.due, t.priority DESC LIMIT ?1";
  for (auto _ : state) benchmark::DoNotOptimize(bare_query(sql, {int64_t{50}}));
}
BENCHMARK(BM_TasksOpenBareSql)->Unit(benchmark::kMillisecond);

// --- calendar_range over one month ---

void BM_CalendarRangeMonth(benchmark::State& state) {
  auto& d = data();
  size_t rows = 0;
  for (auto _ : state) {
    Answer a = d.send("calendar_range", R"({"from":"2025-03-01","to":"2025-03-31"})");
    rows = a.text.size();
    benchmark::DoNotOptimize(a);
  }
  state.counters["bytes"] = static_cast<double>(rows);
}
BENCHMARK(BM_CalendarRangeMonth)->Unit(benchmark::kMillisecond);

const char* calendar_from_join =
    ", p.name, COALESCE(b.name, ''), b.color, COALESCE(b.done, 0) FROM tasks t JOIN projects p ON p.id = "
    "t.project_id LEFT JOIN board_columns b ON b.id = t.column_id WHERE p.archived_at IS NULL AND ";

// The rows the answer needs: ids from the due-day and block indexes, then the rows in id order.
// Parameters: the first day, the last day, the day after it.
const char* calendar_by_ids =
    "(t.id IN (SELECT id FROM tasks WHERE due BETWEEN ?1 AND ?2 UNION ALL SELECT id FROM tasks "
    "WHERE sched_start >= ?1 AND sched_start < ?3))";

// The two index ranges joined by OR, which reads the rows in index order. The same parameters.
const char* calendar_or_form = "((t.due BETWEEN ?1 AND ?2) OR (t.sched_start >= ?1 AND t.sched_start < ?3))";

// The block's day cut by substr, which no index serves (a scan of every task). Parameters: the
// first day, the last day.
const char* calendar_substr_form = "((t.due BETWEEN ?1 AND ?2) OR (substr(t.sched_start, 1, 10) BETWEEN ?1 AND ?2))";

// The calendar's rows read bare, chosen by `where`.
void calendar_bare(benchmark::State& state, const char* where, const std::vector<SqlValue>& params) {
  const std::string sql = "SELECT " + qualified_task_columns() + calendar_from_join + where;
  for (auto _ : state) benchmark::DoNotOptimize(bare_query(sql, params));
}

void BM_CalendarRangeMonthBareSql(benchmark::State& state) {
  calendar_bare(state, calendar_by_ids,
                {std::string("2025-03-01"), std::string("2025-03-31"), std::string("2025-03-32")});
}
BENCHMARK(BM_CalendarRangeMonthBareSql)->Unit(benchmark::kMillisecond);

// For comparison: the OR form.
void BM_CalendarRangeMonthOrForm(benchmark::State& state) {
  calendar_bare(state, calendar_or_form,
                {std::string("2025-03-01"), std::string("2025-03-31"), std::string("2025-03-32")});
}
BENCHMARK(BM_CalendarRangeMonthOrForm)->Unit(benchmark::kMillisecond);

// For comparison: the substr form.
void BM_CalendarRangeMonthSubstrForm(benchmark::State& state) {
  calendar_bare(state, calendar_substr_form, {std::string("2025-03-01"), std::string("2025-03-31")});
}
BENCHMARK(BM_CalendarRangeMonthSubstrForm)->Unit(benchmark::kMillisecond);

// One day, as the notification scheduler asks.
void BM_CalendarRangeDay(benchmark::State& state) {
  auto& d = data();
  for (auto _ : state) benchmark::DoNotOptimize(d.send("calendar_range", R"({"from":"2025-03-14","to":"2025-03-14"})"));
}
BENCHMARK(BM_CalendarRangeDay)->Unit(benchmark::kMillisecond);

void BM_CalendarRangeDayBareSql(benchmark::State& state) {
  calendar_bare(state, calendar_by_ids,
                {std::string("2025-03-14"), std::string("2025-03-14"), std::string("2025-03-15")});
}
BENCHMARK(BM_CalendarRangeDayBareSql)->Unit(benchmark::kMillisecond);

void BM_CalendarRangeDaySubstrForm(benchmark::State& state) {
  calendar_bare(state, calendar_substr_form, {std::string("2025-03-14"), std::string("2025-03-14")});
}
BENCHMARK(BM_CalendarRangeDaySubstrForm)->Unit(benchmark::kMillisecond);

// --- task_save of a new task (last: it grows a small project) ---

void BM_TaskSaveNew(benchmark::State& state) {
  auto& d = data();
  const std::string args = "{\"task\":{\"projectId\":" + std::to_string(d.small) +
                           ",\"title\":\"Nova\",\"due\":\"2025-06-01\",\"labels\":[\"cliente\"]}}";
  for (auto _ : state) benchmark::DoNotOptimize(d.send("task_save", args));
}
BENCHMARK(BM_TaskSaveNew)->Unit(benchmark::kMicrosecond);

void BM_TaskSaveNewBareSql(benchmark::State& state) {
  auto& d = data();
  for (auto _ : state) {
    bare_write(
        "INSERT INTO tasks (project_id, column_id, title, due, labels, ord) VALUES (?1, ?2, 'Nova', "
        "'2025-06-01', '[\"cliente\"]', (SELECT COALESCE(MAX(ord), 0) + 1 FROM tasks WHERE project_id = ?1 "
        "AND column_id = ?2))",
        {d.small, d.small * 3 - 2});
    // The audit entry is part of the result.
    bare_write("INSERT INTO audit_log (action, detail) VALUES ('task.create', ?1)",
               {"{\"id\":" + std::to_string(sqlite3_last_insert_rowid(d.conn())) + ",\"project\":2}"});
  }
}
BENCHMARK(BM_TaskSaveNewBareSql)->Unit(benchmark::kMicrosecond);

}  // namespace
