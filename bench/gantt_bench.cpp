// The Gantt plan of a large project: the command through the dispatcher and the operation alone,
// beside the bare SQL its answer needs, measured in the same run on the same encrypted database
// of 100,000 tasks in 200 projects (one project with 5,000 tasks, each with a planned start and
// one or two dependencies).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bench_app.h"
#include "db.h"
#include "gantt.h"
#include "lib/gate.h"
#include "security.h"

namespace fs = std::filesystem;

namespace {

constexpr int64_t projects = 200;
constexpr int64_t tasks_total = 100000;
constexpr int64_t big_tasks = 5000;

struct Workload : BenchApp {
  int64_t big = 0;  // the project with 5,000 tasks

  Workload() : BenchApp("gantt", 'g') { seed(); }

  void seed() {
    sqlite3* c = db.conn.get();
    (void)sql_exec(c, "BEGIN").ok();
    Stmt project(c, "INSERT INTO projects (scope, name) VALUES ('personal', ?1)");
    Stmt column(c, "INSERT INTO board_columns (project_id, name, ord, done) VALUES (?1, ?2, ?3, ?4)");
    Stmt task(c, "INSERT INTO tasks (project_id, column_id, title, ord, due) VALUES (?1, ?2, ?3, ?4, ?5)");
    Stmt start(c, "INSERT INTO task_plan (task_id, start_day) VALUES (?1, ?2)");
    Stmt dep(c, "INSERT INTO task_deps (task_id, depends_on) VALUES (?1, ?2)");
    std::vector<int64_t> first_column;
    for (int64_t p = 0; p < projects; ++p) {
      (void)project.reset().bind(1, "Projeto " + std::to_string(p)).run();
      const int64_t pid = sqlite3_last_insert_rowid(c);
      if (p == 0) big = pid;
      for (int64_t k = 0; k < 3; ++k) {
        (void)column.reset()
            .bind(1, pid)
            .bind(2, "Coluna " + std::to_string(k))
            .bind(3, double(k + 1))
            .bind(4, int64_t(k == 2))
            .run();
        if (k == 0) first_column.push_back(sqlite3_last_insert_rowid(c));
      }
    }
    // Tasks of a project are inserted in runs of ten interleaved with other projects, so its rows
    // lie scattered over the table as they would after months of use.
    const int64_t others = tasks_total - big_tasks;
    int64_t big_done = 0, other_done = 0, previous_in[projects] = {}, before_previous = 0;
    while (big_done < big_tasks || other_done < others) {
      for (int64_t p = 0; p < projects; ++p) {
        for (int64_t k = 0; k < 10; ++k) {
          if (p == 0 ? big_done >= big_tasks : other_done >= others) break;
          const int64_t n = p == 0 ? big_done++ : other_done++;
          const std::string day =
              "2026-" + std::string(n % 12 < 9 ? "0" : "") + std::to_string(n % 12 + 1) + "-1" + std::to_string(n % 10);
          (void)task.reset()
              .bind(1, big + p)
              .bind(2, first_column[p])
              .bind(3, "Tarefa " + std::to_string(n))
              .bind(4, double(n))
              .bind(5, day)
              .run();
          const int64_t tid = sqlite3_last_insert_rowid(c);
          if (p == 0 || n % 3 == 0) (void)start.reset().bind(1, tid).bind(2, day).run();
          if (previous_in[p]) (void)dep.reset().bind(1, tid).bind(2, previous_in[p]).run();
          if (p == 0 && n % 2 == 0 && before_previous) (void)dep.reset().bind(1, tid).bind(2, before_previous).run();
          if (p == 0) before_previous = previous_in[p];
          previous_in[p] = tid;
        }
      }
    }
    (void)sql_exec(c, "COMMIT").ok();
    (void)sql_exec(c, "ANALYZE").ok();
  }
};

Workload& work() {
  static Workload w;
  return w;
}

Answer send(App& app, const std::string& name, Json args) {
  std::promise<Answer> done;
  auto f = done.get_future();
  Call c;
  c.name = name;
  c.args = std::move(args);
  c.respond = [&done](Answer a) { done.set_value(std::move(a)); };
  serve_call(app, std::move(c));
  return f.get();
}

void BM_GanttPlanCommand(benchmark::State& state) {
  Workload& w = work();
  const Json args{{"projectId", w.big}};
  size_t bytes = 0;
  for (auto _ : state) {
    Answer a = send(w.app, "gantt_plan", args);
    bytes = a.text.size();
    benchmark::DoNotOptimize(a);
  }
  state.counters["answer_bytes"] = double(bytes);
}
BENCHMARK(BM_GanttPlanCommand)->Unit(benchmark::kMillisecond);

void BM_GanttPlanOperation(benchmark::State& state) {
  Workload& w = work();
  size_t starts = 0, deps = 0;
  for (auto _ : state) {
    auto plan = gantt_plan_load(w.db, w.big);
    starts = plan->starts.size();
    deps = plan->deps.size();
    benchmark::DoNotOptimize(plan);
  }
  state.counters["starts"] = double(starts);
  state.counters["deps"] = double(deps);
}
BENCHMARK(BM_GanttPlanOperation)->Unit(benchmark::kMillisecond);

// The two statements the answer needs, stepped on the same connection into plain vectors: no
// lock, no record, no JSON.
void BM_GanttPlanBareSqlBaseline(benchmark::State& state) {
  Workload& w = work();
  sqlite3* c = w.db.conn.get();
  for (auto _ : state) {
    std::vector<std::pair<int64_t, std::string>> starts;
    std::vector<std::pair<int64_t, int64_t>> deps;
    Stmt s(c,
           "SELECT p.task_id, p.start_day FROM task_plan p JOIN tasks t ON t.id = p.task_id "
           "WHERE t.project_id = ?1 AND p.start_day IS NOT NULL");
    s.bind(1, w.big);
    while (s.step()) starts.emplace_back(s.int64(0), s.text(1));
    Stmt d(c,
           "SELECT d.task_id, d.depends_on FROM task_deps d JOIN tasks t ON t.id = d.task_id "
           "WHERE t.project_id = ?1 ORDER BY d.task_id, d.depends_on");
    d.bind(1, w.big);
    while (d.step()) deps.emplace_back(d.int64(0), d.int64(1));
    benchmark::DoNotOptimize(starts);
    benchmark::DoNotOptimize(deps);
  }
}
BENCHMARK(BM_GanttPlanBareSqlBaseline)->Unit(benchmark::kMillisecond);

}  // namespace
