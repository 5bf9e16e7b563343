// Browsing a backup version of 100,000 tasks, 20,000 companies with 40,000 contacts and 50,000
// transactions, 1 % of each deleted and 1 % changed in the live data since: the tab counts, the
// task list (all, and with a search) and bringing back a company with 20 contacts, each beside
// the bare queries on a browsing connection with its one keyed attach, measured in the same run.
#include <benchmark/benchmark.h>

#include "bench_app.h"
#include "business/cloud/cloud.h"
#include "business/peek.h"
#include "common/sql.h"
#include "platform/vault.h"

namespace fs = std::filesystem;

namespace {

// One world for every benchmark here: a live database is filled and backed up, then edited, and
// the backup is opened for browsing, so that the comparison has deleted, changed and equal rows to
// find. The order matters: the backup has to hold the rows before the edits, and `cloud` is built
// from `app.dir`, so `app` stays declared first.
struct Browsed {
  BenchApp app{"peek", 'n'};
  fs::path cloud = app.dir / "nuvem";
  std::string file;
  int64_t big_company = 0;

  Browsed() {
    bench_vault_use_memory();
    db_key_remember(std::string(64, 'n'));  // the live key, as the browsing connection attaches it
    fs::create_directories(cloud);
    sqlite3* c = app.conn();
    (void)sql_exec(c, "BEGIN");
    (void)sql_exec(c, "INSERT INTO projects (scope, name) VALUES ('personal', 'Grande')");
    (void)sql_exec(c, "INSERT INTO board_columns (project_id, name, ord) VALUES (1, 'A fazer', 1)");
    (void)sql_exec(c,
                   "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100000) "
                   "INSERT INTO tasks (project_id, column_id, title, ord, notes) "
                   "SELECT 1, 1, 'Tarefa ' || i, i, 'notas ' || i FROM n");
    (void)sql_exec(c,
                   "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000) "
                   "INSERT INTO companies (scope, name, city) SELECT 'personal', 'Empresa ' || i, 'Cidade' FROM n");
    (void)sql_exec(c,
                   "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 40000) "
                   "INSERT INTO contacts (company_id, name) SELECT (i - 1) / 2 + 1, 'Contato ' || i FROM n");
    (void)sql_exec(c,
                   "INSERT INTO companies (scope, name) VALUES ('personal', 'Com vinte');"
                   "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20) "
                   "INSERT INTO contacts (company_id, name) SELECT (SELECT max(id) FROM companies), 'C' || i FROM n");
    (void)sql_exec(c,
                   "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 50000) "
                   "INSERT INTO transactions (scope, kind, description, amount, due) "
                   "SELECT 'personal', 'in', 'Lançamento ' || i, 1000 + i, '2026-01-01' FROM n");
    (void)sql_exec(c, "COMMIT");
    // No company is inserted after 'Com vinte', so the highest id is the one with 20 contacts. It
    // is read before the edits below delete that row from the live data.
    big_company = sql_int(c, "SELECT max(id) FROM companies");
    app.send("cloud_setup", Json{{"folder", cloud.string()}, {"password", "senha do benchmark"}}.dump());
    // The answer names the backup file just written; that name is what opens the same version for
    // browsing further down.
    Answer a = app.send("cloud_backup_now", "{}");
    file = Json::parse(a.text)["file"];
    (void)sql_exec(c,
                   "BEGIN; DELETE FROM tasks WHERE id % 100 = 0; UPDATE tasks SET title = title || '!' WHERE id % 100 "
                   "= 1; DELETE FROM companies WHERE id % 100 = 0 OR id = " +
                       std::to_string(big_company) +
                       "; UPDATE companies SET city = 'Outra' WHERE id % 100 = 1; DELETE FROM transactions WHERE id % "
                       "100 = 0; UPDATE transactions SET amount = amount + 1 WHERE id % 100 = 1; COMMIT");
    // With ids counted from 1, the edits removed 1,000 tasks (100, 200, ... 100000) and changed
    // another 1,000 (1, 101, ... 99901). Companies lose 200 the same way plus the big one, and
    // transactions lose 500.
    app.send("cloud_peek_open", Json{{"file", file}}.dump());
  }
  static int64_t sql_int(sqlite3* c, const std::string& sql) {
    Stmt s(c, sql);
    return s.step() ? s.int64(0) : 0;
  }
  // Each call opens a new connection, which its caller owns and closes by letting it go out of
  // scope. It needs the copy's path, so it comes after `cloud_peek_open`.
  Conn browse() { return peek_connect(peek_copy_path().value(), app.db.db_path).value(); }
};

// Built on the first call, which the benchmarks make before their timed loop, and shared from then
// on: a benchmark that writes has to put the live data back for the ones after it.
Browsed& browsed() {
  static Browsed b;
  return b;
}

void BM_PeekTabs(benchmark::State& state) {
  Browsed& b = browsed();
  for (auto _ : state) benchmark::DoNotOptimize(b.app.send("cloud_peek_tabs", "{}"));
}
BENCHMARK(BM_PeekTabs)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_PeekTabsBareBaseline(benchmark::State& state) {
  Browsed& b = browsed();
  std::vector<std::string> counts;
  {
    Conn c = b.browse();
    // A comparison such as `st = 'deleted'` is 1 or 0 in SQLite, so its sum counts the rows. Over
    // no rows the sum is NULL, which COALESCE turns into 0.
    for (const auto& k : peek_kinds())
      counts.push_back("SELECT count(*), COALESCE(sum(st = 'deleted'), 0), COALESCE(sum(st = 'changed'), 0) FROM (" +
                       peek_compare_sql(c.get(), k) + ")");
  }
  for (auto _ : state) {
    // The SQL text was made beforehand, but connecting stays inside the timing, so every pass pays
    // for its own attach.
    Conn c = b.browse();
    for (const auto& sql : counts) {
      Stmt s(c.get(), sql);
      // An aggregate without GROUP BY gives exactly one row, so a single step does the whole
      // count.
      benchmark::DoNotOptimize(s.step());
    }
  }
}
BENCHMARK(BM_PeekTabsBareBaseline)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_PeekListTasks(benchmark::State& state) {
  Browsed& b = browsed();
  const std::string args = Json{{"kind", "tasks"}, {"filter", "all"}, {"q", state.range(0) ? "99" : ""}}.dump();
  for (auto _ : state) benchmark::DoNotOptimize(b.app.send("cloud_peek_list", args));
}
BENCHMARK(BM_PeekListTasks)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_PeekListTasksBareBaseline(benchmark::State& state) {
  Browsed& b = browsed();
  std::string sql;
  {
    Conn c = b.browse();
    // Deleted rows come first, then changed ones, then the rest by `ord`. The limit applies after
    // this ordering, so all matching rows are still compared.
    sql = "SELECT id, title, sub, body, st FROM (" + peek_compare_sql(c.get(), *peek_kind_find("tasks").value()) +
          ") WHERE (?2 = '' OR title LIKE ?2 OR sub LIKE ?2 OR body LIKE ?2) ORDER BY CASE st WHEN 'deleted' THEN 0 "
          "WHEN 'changed' THEN 1 ELSE 2 END, ord LIMIT 300";
  }
  // Argument 0 gives an empty pattern, which `?2 = ''` lets through for every row; argument 1
  // keeps rows with 99 anywhere, such as 'Tarefa 1990'.
  const std::string pattern = state.range(0) ? "%99%" : "";
  for (auto _ : state) {
    Conn c = b.browse();
    Stmt s(c.get(), sql);
    s.bind(2, pattern);
    while (s.step()) benchmark::DoNotOptimize(s.int64(0));
  }
}
BENCHMARK(BM_PeekListTasksBareBaseline)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_PeekBringCompany20(benchmark::State& state) {
  Browsed& b = browsed();
  const std::string args = Json{{"kind", "companies"}, {"id", b.big_company}}.dump();
  for (auto _ : state) {
    Answer a = b.app.send("cloud_peek_bring", args);
    // Takes the company out again, untimed, so that the next pass finds it missing as the first
    // did. The answer's text is used as the id of the row brought back.
    state.PauseTiming();
    (void)sql_exec(b.app.conn(), "DELETE FROM companies WHERE id = " + a.text);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_PeekBringCompany20)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_PeekBringBareBaseline(benchmark::State& state) {
  Browsed& b = browsed();
  // Unlike the reading baselines, this one writes, so it attaches the copy to the app's own live
  // connection.
  sqlite3* c = b.app.conn();
  const fs::path copy = peek_copy_path().value();
  // The same id serves the insert and the delete, because `SELECT *` copies the id too. It also
  // matches columns by position, so both tables need the same columns in the same order.
  const std::string id = std::to_string(b.big_company);
  for (auto _ : state) {
    (void)db_attach(c, copy, "peek", std::nullopt);
    (void)sql_exec(c, "BEGIN IMMEDIATE");
    (void)sql_exec(c, "INSERT INTO main.companies SELECT * FROM peek.companies WHERE id = " + id);
    // The loop steps this to its end before COMMIT and DETACH; a read still open on `peek` would
    // keep SQLite from detaching it, and the next pass attaches under that name again.
    Stmt s(c, "SELECT id FROM peek.contacts WHERE company_id = " + id);
    while (s.step()) (void)sql_exec(c, "INSERT INTO main.contacts SELECT * FROM peek.contacts WHERE id = " + s.text(0));
    (void)sql_exec(c, "COMMIT");
    (void)sql_exec(c, "DETACH DATABASE peek");
    state.PauseTiming();
    (void)sql_exec(c, "DELETE FROM companies WHERE id = " + id);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_PeekBringBareBaseline)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
