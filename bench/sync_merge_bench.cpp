// The three-way merge of two computers' databases of 100,000 tasks, 50,000 transactions, 20,000
// companies and 10,000 time entries, each computer with some 2,000 changed, added or deleted
// rows (200 of them clashing: the same titles changed on both, and 300 new tasks on each side
// under the same new ids), beside the bare work it cannot avoid, measured in the same run:
// copying the remote file, reading every catalogued table's rows from the three files, and
// SQLite's integrity check of the file it leaves (the merge refuses a file that fails it).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>

#include "business/sync/catalogue.h"
#include "business/sync/merge.h"
#include "common/sql.h"
#include "db.h"

namespace fs = std::filesystem;

namespace {

// Builds a base database and two copies of it edited apart, then times their three-way merge
// against the bare copying, reading and checking. Three makes the files once, on the first call of
// three(), and both benchmarks write to the same result path. A failing statement in must() is
// only printed to stderr and the run goes on, so errors there have to be looked for in the output.
void must(sqlite3* c, const std::string& sql) {
  auto r = sql_exec(c, sql);
  if (!r) std::fprintf(stderr, "%s: %s\n", sql.c_str(), r.error().c_str());
}

// Holds the paths of the three inputs and of the merge's output, all in one temporary folder that
// lives as long as the object.
struct Three {
  fs::path dir, base, local, remote, result;

  Three() {
    // mkdtemp replaces the X characters in place, so it needs a writable buffer and not a literal.
    std::string tmpl = "/tmp/quorvelle-merge-bench-XXXXXX";
    dir = mkdtemp(tmpl.data());
    base = dir / "base.db";
    local = dir / "local.db";
    remote = dir / "remote.db";
    result = dir / "result.db";
    {
      Conn c = db_open(base, std::nullopt).value();
      (void)db_migrate(c.get()).value();
      // Rows refer to project 1 and column 1 by number, which relies on both tables being empty
      // after the migration. The time entries point at existing rows: i = 10000 gives company
      // 10001 and task 70001.
      must(c.get(),
           "BEGIN;"
           "INSERT INTO projects (scope, name) VALUES ('personal', 'Grande');"
           "INSERT INTO board_columns (project_id, name, ord) VALUES (1, 'A fazer', 1);"
           "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100000) "
           "INSERT INTO tasks (project_id, column_id, title, ord, notes, updated_at) "
           "SELECT 1, 1, 'Tarefa ' || i, i, 'notas ' || i, '2026-01-01T00:00:00.000Z' FROM n;"
           "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000) "
           "INSERT INTO companies (scope, name, city) SELECT 'personal', 'Empresa ' || i, 'Cidade' FROM n;"
           "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 50000) "
           "INSERT INTO transactions (scope, kind, description, amount, due, updated_at) "
           "SELECT 'personal', 'in', 'Lançamento ' || i, 1000 + i, '2026-01-01', '2026-01-01T00:00:00.000Z' FROM n;"
           "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 10000) "
           "INSERT INTO time_entries (scope, company_id, task_id, title, day, minutes) "
           "SELECT 'personal', i % 20000 + 1, i * 7 % 100000 + 1, 'Horas ' || i, '2026-01-01', 30 FROM n;"
           "COMMIT;");
    }
    // The connection's block has ended by now; copy_file takes the main database file alone, so
    // the data must already be in it.
    fs::copy_file(base, local);
    fs::copy_file(base, remote);
    {
      Conn c = db_open(local, std::nullopt).value();
      // Touches 500 task titles, 200 companies, 500 deleted transactions and 100 time entries, and
      // adds 300 tasks.
      must(c.get(),
           "BEGIN;"
           "UPDATE tasks SET title = title || ' aqui', updated_at = '2026-01-03T00:00:00.000Z' WHERE id % 200 = 1;"
           "UPDATE companies SET city = 'Outra' WHERE id % 100 = 2;"
           "DELETE FROM transactions WHERE id % 100 = 3;"
           "UPDATE time_entries SET minutes = 45 WHERE id % 100 = 4;"
           "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300) "
           "INSERT INTO tasks (project_id, column_id, title, ord) SELECT 1, 1, 'Nova daqui ' || i, i FROM n;"
           "COMMIT;");
    }
    {
      Conn c = db_open(remote, std::nullopt).value();
      // Titles clash where id % 200 and id % 500 are both 1, that is at ids 1, 1001, 2001 and so
      // on. The deletions spare the highest old id (100000 % 200 is 0), so new tasks here start at
      // 100001, as they do in the local copy, and the 300 ids collide.
      must(c.get(),
           "BEGIN;"
           "UPDATE tasks SET title = title || ' lá', updated_at = '2026-01-02T00:00:00.000Z' WHERE id % 500 = 1;"
           "UPDATE tasks SET notes = 'lá', updated_at = '2026-01-02T00:00:00.000Z' WHERE id % 100 = 50;"
           "DELETE FROM tasks WHERE id % 200 = 99;"
           "UPDATE transactions SET amount = amount + 1, updated_at = '2026-01-02T00:00:00.000Z' WHERE id % 100 = 5;"
           "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300) "
           "INSERT INTO tasks (project_id, column_id, title, ord) SELECT 1, 1, 'Nova de lá ' || i, i FROM n;"
           "COMMIT;");
    }
  }
  // Runs at process exit, since the one instance is a function-local static.
  ~Three() { fs::remove_all(dir); }
};

Three& three() {
  static Three t;
  return t;
}

// Expects exactly 300 remapped rows, one for each new id that both sides used; changing the number
// of tasks inserted above means changing this check too.
void BM_SyncMerge(benchmark::State& state) {
  Three& t = three();
  for (auto _ : state) {
    auto m = sync_merge(t.base, t.local, t.remote, t.result);
    if (!m)
      state.SkipWithError(m.error().c_str());
    else if (m->remapped != 300)
      state.SkipWithError("remapped");
    benchmark::DoNotOptimize(m);
  }
}
BENCHMARK(BM_SyncMerge)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SyncMergeBareBaseline(benchmark::State& state) {
  Three& t = three();
  for (auto _ : state) {
    std::error_code ec;
    // copy_file without options refuses an existing target, and an earlier iteration or
    // BM_SyncMerge may have left one.
    fs::remove(t.result, ec);
    fs::copy_file(t.remote, t.result, ec);
    sqlite3* raw = nullptr;
    sqlite3_open_v2(t.result.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, nullptr);
    Conn c(raw);
    must(c.get(), "ATTACH DATABASE '" + t.base.string() + "' AS b; ATTACH DATABASE '" + t.local.string() + "' AS l;");
    // The list of tables comes from the copy of the remote file, which is main here; base and
    // local are attached as b and l.
    auto cat = sync_table_catalogue(c.get()).value();
    size_t values = 0;
    for (const auto& table : cat)
      for (const char* schema : {"b", "l", "main"}) {
        // Rows are kept until the whole table is read, so the baseline also pays for holding them
        // in memory.
        std::vector<SqlRow> rows;
        sqlite3_stmt* s = nullptr;
        const std::string sql = std::string("SELECT * FROM ") + schema + "." + sql_ident_quote(table.name);
        // If this fails, s stays null: the column count is 0, the loop does not run and the table
        // adds nothing to the total.
        sqlite3_prepare_v2(c.get(), sql.c_str(), -1, &s, nullptr);
        const int n = sqlite3_column_count(s);
        while (sqlite3_step(s) == SQLITE_ROW) {
          SqlRow row;
          for (int i = 0; i < n; ++i) row.push_back(sql_value_read(s, i));
          rows.push_back(std::move(row));
        }
        // An unfinalized statement would keep its schema in use and make the DETACH below fail.
        sqlite3_finalize(s);
        values += rows.size();
      }
    // Without a schema name integrity_check covers attached databases too, so detaching first
    // limits it to the result file.
    must(c.get(), "DETACH DATABASE b; DETACH DATABASE l;");
    Stmt check(c.get(), "PRAGMA integrity_check");
    if (!check.ok() || !check.step() || check.text(0) != "ok") state.SkipWithError("integrity_check");
    benchmark::DoNotOptimize(values);
  }
}
BENCHMARK(BM_SyncMergeBareBaseline)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
