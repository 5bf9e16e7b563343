// The import commands on a full scope (100,000 tasks, 50,000 transactions, 5,000 companies with
// 15,000 contacts), each through the dispatcher beside its bare SQL in the same run (goal: 2×):
// - a run of 20,000 tasks in 20 projects, 2,000 companies with 4,000 contacts and 20,000
//   transactions, beside the same rows and items inserted in one transaction;
// - the undo of that batch, beside the bare deletes by id;
// - 200 and 2,000 probes, beside the company and contact queries alone;
// - the list of 30 batches of 10,000 task items, beside its list and count queries alone.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bare_sql.h"
#include "bench_app.h"
#include "common/sql.h"

namespace {

// The seeding and bare inserts spell 'personal' as a literal, so changing this value alone would
// make the queries and arguments look at a scope with no rows.
const std::string scope = "personal";

// The workspace shared by the run, undo and matches benchmarks through data(). It is seeded in one
// transaction, which spares a commit per row.
struct Data : BenchApp {
  Data() : BenchApp("importer", 'i') {
    (void)sql_exec(conn(), "BEGIN");
    for (int p = 0; p < 100; ++p) {
      (void)sql_exec(conn(), "INSERT INTO projects (scope, name) VALUES ('personal', 'P" + std::to_string(p) + "')");
      // Taken before the next insert, because SQLite keeps just the latest rowid of the connection
      // and the board column below replaces it.
      const int64_t pid = sqlite3_last_insert_rowid(conn());
      (void)sql_exec(conn(), "INSERT INTO board_columns (project_id, name, ord, done) VALUES (" + std::to_string(pid) +
                                 ", 'A fazer', 1, 0)");
      const int64_t col = sqlite3_last_insert_rowid(conn());
      Stmt t(conn(), "INSERT INTO tasks (project_id, column_id, title, ord) VALUES (?1, ?2, ?3, ?4)");
      for (int i = 0; i < 1000; ++i)
        (void)t.reset().bind(1, pid).bind(2, col).bind(3, "t" + std::to_string(i)).bind(4, int64_t{i}).run().ok();
    }
    Stmt x(conn(),
           "INSERT INTO transactions (scope, kind, description, category, amount, due) VALUES ('personal', 'out', ?1, "
           "?2, ?3, ?4)");
    // Descriptions repeat every 3,000 rows, and since 3,000 is even a description keeps one
    // category: "Desc 7" has "Casa" each time it comes back, "Desc 8" an empty one. The day is i %
    // 28 + 1, padded below 10: i = 8 gives "09" and i = 9 gives "10", so the date exists in any
    // month.
    for (int i = 0; i < 50000; ++i)
      (void)x.reset()
          .bind(1, "Desc " + std::to_string(i % 3000))
          .bind(2, i % 2 ? "Casa" : "")
          .bind(3, int64_t{100 + i})
          .bind(4, "2024-01-" + std::string(i % 28 < 9 ? "0" : "") + std::to_string(i % 28 + 1))
          .run()
          .ok();
    Stmt c(conn(), "INSERT INTO companies (scope, name, site, phone) VALUES ('personal', ?1, ?2, ?3)");
    Stmt k(conn(), "INSERT INTO contacts (company_id, name, email, phone) VALUES (?1, ?2, ?3, ?4)");
    for (int i = 0; i < 5000; ++i) {
      const std::string n = std::to_string(i);
      (void)c.reset().bind(1, "Empresa " + n).bind(2, "empresa" + n + ".com.br").bind(3, "81 3000" + n).run().ok();
      // Kept for the three contacts, whose own inserts move the last rowid on.
      const int64_t id = sqlite3_last_insert_rowid(conn());
      // i * 3 + j numbers the contacts without repeats, so no two share a phone: contact 1 of
      // company 2 gets "81 91000007".
      for (int j = 0; j < 3; ++j)
        (void)k.reset()
            .bind(1, id)
            .bind(2, "Pessoa " + std::to_string(j))
            .bind(3, "p" + std::to_string(j) + "@empresa" + n + ".com.br")
            .bind(4, "81 9" + std::to_string(1000000 + i * 3 + j))
            .run()
            .ok();
    }
    (void)sql_exec(conn(), "COMMIT");
  }
};

// Built on the first call, which the benchmarks make ahead of their timed loop, and kept until the
// program exits. Benchmarks that add rows therefore have to take them out again, or the later ones
// would measure a larger scope.
Data& data() {
  static Data d;
  return d;
}

// Builds the import_run arguments. The round goes into the transaction keys ("imp:0:17"), so two
// batches never carry the same key as long as their rounds differ; names and titles repeat from
// batch to batch.
std::string plan_args(int round) {
  Json projects = Json::array();
  for (int p = 0; p < 20; ++p) {
    Json tasks = Json::array();
    // Multiples of 3 go to "done", which makes 334 of the 1,000 tasks done and 666 to do. The bare
    // run splits its tasks the same way.
    for (int i = 0; i < 1000; ++i)
      tasks.push_back({{"title", "Importada " + std::to_string(i)}, {"column", i % 3 ? "todo" : "done"}});
    projects.push_back({{"name", "Novo " + std::to_string(p)}, {"tasks", tasks}});
  }
  Json companies = Json::array();
  for (int i = 0; i < 2000; ++i)
    companies.push_back({{"name", "Nova " + std::to_string(i)},
                         {"contacts",
                          {{{"name", "A"}, {"email", "a" + std::to_string(i) + "@x.com"}},
                           {{"name", "B"}, {"email", "b" + std::to_string(i) + "@x.com"}}}}});
  Json txs = Json::array();
  // Numbers below 3,000 in the 4,000-long cycle repeat descriptions of the seeded transactions,
  // which is three rows in four; the others are new to the scope. Amounts are negative, from -5000
  // down to -24999.
  for (int i = 0; i < 20000; ++i)
    txs.push_back({{"date", "2025-02-" + std::string(i % 28 < 9 ? "0" : "") + std::to_string(i % 28 + 1)},
                   {"description", "Desc " + std::to_string(i % 4000)},
                   {"amount", -(5000 + i)},
                   {"key", "imp:" + std::to_string(round) + ":" + std::to_string(i)}});
  return json_write(Json{{"plan",
                          {{"scope", scope},
                           {"source", "notion"},
                           {"projects", projects},
                           {"companies", companies},
                           {"transactions", txs}}}});
}

// Times the dispatch of import_run alone. Each iteration undoes its own batch while the timer is
// stopped, so the next one starts from the same scope.
void BM_ImportRun(benchmark::State& state) {
  auto& d = data();
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // Building and writing the JSON of some 46,000 rows would weigh on the figure, so it happens
    // with the timer stopped.
    const std::string args = plan_args(round++);
    state.ResumeTiming();
    Answer a = d.send("import_run", args);
    state.PauseTiming();
    auto r = json_parse(a.text);
    // The undo needs the batch id from the answer, so it is sent just when that answer parses.
    if (r.ok()) d.send("import_undo", json_write(Json{{"id", (*r)["batchId"]}}));
    // The library stops the timer itself when the loop ends and expects it to be running, so the
    // pause has to be closed here.
    state.ResumeTiming();
  }
}
// A fixed count keeps the rounds at 0 to 2, clear of those of the undo benchmarks, which start at
// 100 and 200.
BENCHMARK(BM_ImportRun)->Unit(benchmark::kMillisecond)->Iterations(3);

// Writes by hand the rows and items of such a batch. Statements are prepared once per iteration,
// inside the timing, and reused for all rows of their table.
void BM_ImportRunBare(benchmark::State& state) {
  auto& d = data();
  sqlite3* c = d.conn();
  for (auto _ : state) {
    (void)sql_exec(c, "BEGIN IMMEDIATE");
    (void)sql_exec(c,
                   "INSERT INTO import_batches (scope, source, file, summary) VALUES ('personal', 'notion', '', '')");
    // Held for the whole iteration, as every item points at it and the undo below is asked for by
    // this id.
    const int64_t batch = sqlite3_last_insert_rowid(c);
    // One item per project, task, company, contact and transaction; the 60 board columns get none.
    Stmt item(c, "INSERT INTO import_items (batch_id, tbl, row_id) VALUES (?1, ?2, ?3)");
    Stmt proj(c, "INSERT INTO projects (scope, name) VALUES ('personal', ?1)");
    Stmt col(c, "INSERT INTO board_columns (project_id, name, ord, wip, done) VALUES (?1, ?2, ?3, NULL, ?4)");
    Stmt task(c,
              "INSERT INTO tasks (project_id, column_id, title, notes, priority, labels, checklist, ord) VALUES "
              "(?1, ?2, ?3, '', 0, '[]', '[]', ?4)");
    for (int p = 0; p < 20; ++p) {
      (void)proj.reset().bind(1, "Novo " + std::to_string(p)).run().ok();
      // Read before the item is written: import_items is filled over the same connection, so
      // afterwards the last rowid would be the item's.
      const int64_t pid = sqlite3_last_insert_rowid(c);
      (void)item.reset().bind(1, batch).bind(2, "projects").bind(3, pid).run().ok();
      int64_t cols[3];
      // Three columns with ord 1 to 3, the last one marked done.
      for (int k = 0; k < 3; ++k) {
        (void)col.reset().bind(1, pid).bind(2, "c").bind(3, int64_t{k + 1}).bind(4, int64_t{k == 2}).run().ok();
        cols[k] = sqlite3_last_insert_rowid(c);
      }
      for (int i = 0; i < 1000; ++i) {
        (void)task.reset()
            .bind(1, pid)
            .bind(2, cols[i % 3 ? 0 : 2])
            .bind(3, "Importada " + std::to_string(i))
            .bind(4, int64_t{i})
            .run()
            .ok();
        (void)item.reset()
            .bind(1, batch)
            .bind(2, "tasks")
            .bind(3, static_cast<int64_t>(sqlite3_last_insert_rowid(c)))
            .run()
            .ok();
      }
    }
    Stmt co(c, "INSERT INTO companies (scope, name, source) VALUES ('personal', ?1, 'x')");
    Stmt ct(c, "INSERT INTO contacts (company_id, name, email) VALUES (?1, ?2, ?3)");
    for (int i = 0; i < 2000; ++i) {
      (void)co.reset().bind(1, "Nova " + std::to_string(i)).run().ok();
      const int64_t id = sqlite3_last_insert_rowid(c);
      (void)item.reset().bind(1, batch).bind(2, "companies").bind(3, id).run().ok();
      for (const char* who : {"a", "b"}) {
        (void)ct.reset().bind(1, id).bind(2, who).bind(3, who + std::to_string(i) + "@x.com").run().ok();
        (void)item.reset()
            .bind(1, batch)
            .bind(2, "contacts")
            .bind(3, static_cast<int64_t>(sqlite3_last_insert_rowid(c)))
            .run()
            .ok();
      }
    }
    // ?3 is bound once and fills both due and paid_at. The direction is in kind, so the plan's
    // -5000 is stored here as 'out' with 5000.
    Stmt tx(c,
            "INSERT INTO transactions (scope, kind, description, amount, due, paid_at, import_key) VALUES "
            "('personal', 'out', ?1, ?2, ?3, ?3, ?4)");
    // The "bare:" keys carry no round and are the same in every iteration, so the previous batch
    // has to be undone before this loop runs again.
    for (int i = 0; i < 20000; ++i) {
      (void)tx.reset()
          .bind(1, "Desc " + std::to_string(i % 4000))
          .bind(2, int64_t{5000 + i})
          .bind(3, "2025-02-" + std::string(i % 28 < 9 ? "0" : "") + std::to_string(i % 28 + 1))
          .bind(4, "bare:" + std::to_string(i))
          .run()
          .ok();
      (void)item.reset()
          .bind(1, batch)
          .bind(2, "transactions")
          .bind(3, static_cast<int64_t>(sqlite3_last_insert_rowid(c)))
          .run()
          .ok();
    }
    (void)sql_exec(c, "COMMIT");
    state.PauseTiming();
    // The program's own undo can clear these rows because the loop above recorded the batch and
    // its items in the tables that an import fills.
    d.send("import_undo", json_write(Json{{"id", batch}}));
    state.ResumeTiming();
  }
}
BENCHMARK(BM_ImportRunBare)->Unit(benchmark::kMillisecond)->Iterations(3);

// The undo of a 40,000-item batch (the run above has 44,020), and the bare deletes by id.
void BM_ImportUndo(benchmark::State& state) {
  auto& d = data();
  // Starts away from the rounds of BM_ImportRun, so the transaction keys of the two never meet.
  int round = 100;
  for (auto _ : state) {
    state.PauseTiming();
    auto r = json_parse(d.send("import_run", plan_args(round++)).text);
    // Written before the timer resumes, so that the timed part is the dispatch of the undo.
    // Without a parsed answer the id falls back to 0.
    const std::string args = json_write(Json{{"id", r.ok() ? (*r)["batchId"] : Json(0)}});
    state.ResumeTiming();
    d.send("import_undo", args);
  }
}
BENCHMARK(BM_ImportUndo)->Unit(benchmark::kMillisecond)->Iterations(3);

// Imports a batch and reads its item list with the timer stopped, then times one transaction of
// deletes by primary key.
void BM_ImportUndoBare(benchmark::State& state) {
  auto& d = data();
  sqlite3* c = d.conn();
  int round = 200;
  for (auto _ : state) {
    state.PauseTiming();
    auto r = json_parse(d.send("import_run", plan_args(round++)).text);
    const int64_t batch = r.ok() ? (*r)["batchId"].get<int64_t>() : 0;
    std::vector<std::pair<std::string, int64_t>> items;
    {
      // Latest item first, so rows are deleted in the reverse of the order in which they were
      // recorded.
      Stmt s(c, "SELECT tbl, row_id FROM import_items WHERE batch_id = ?1 ORDER BY rowid DESC");
      s.bind(1, batch);
      while (s.step()) items.emplace_back(s.text(0), s.int64(1));
    }
    state.ResumeTiming();
    (void)sql_exec(c, "BEGIN IMMEDIATE");
    // The positions are what the choice of k below relies on: "companies" gives 2, the third
    // statement. A new table needs a place in both, since a name that is not recognised falls
    // through to 4 and would delete from projects.
    Stmt del[5] = {Stmt(c, "DELETE FROM transactions WHERE id = ?1"), Stmt(c, "DELETE FROM contacts WHERE id = ?1"),
                   Stmt(c, "DELETE FROM companies WHERE id = ?1"), Stmt(c, "DELETE FROM tasks WHERE id = ?1"),
                   Stmt(c, "DELETE FROM projects WHERE id = ?1")};
    for (const auto& [tbl, id] : items) {
      int k = tbl == "transactions" ? 0 : tbl == "contacts" ? 1 : tbl == "companies" ? 2 : tbl == "tasks" ? 3 : 4;
      (void)del[k].reset().bind(1, id).run().ok();
    }
    (void)sql_exec(c, "COMMIT");
    // The mark on the batch is bookkeeping beyond the bare deletes, so it stays out of the figure.
    // The rows of import_items are left in place.
    state.PauseTiming();
    (void)sql_exec(c, "UPDATE import_batches SET undone_at = 'x' WHERE id = " + std::to_string(batch));
    state.ResumeTiming();
  }
}
BENCHMARK(BM_ImportUndoBare)->Unit(benchmark::kMillisecond)->Iterations(3);

// No name, address, site or phone here equals a seeded one: those are "Empresa", "empresa…com.br"
// and area code 81, these "Loja", "loja…net" and 11.
std::string probes_args(int n) {
  Json probes = Json::array();
  for (int i = 0; i < n; ++i)
    probes.push_back({{"name", "Loja " + std::to_string(i)},
                      {"emails", {"x" + std::to_string(i) + "@loja" + std::to_string(i) + ".com"}},
                      {"site", "loja" + std::to_string(i) + ".net"},
                      {"phones", {"11 5555" + std::to_string(i)}}});
  return json_write(Json{{"scope", scope}, {"probes", probes}});
}

void BM_ImportMatches(benchmark::State& state) {
  auto& d = data();
  const std::string args = probes_args(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(d.send("import_matches", args).text.size());
}
BENCHMARK(BM_ImportMatches)->Arg(200)->Arg(2000)->Unit(benchmark::kMillisecond);

// Takes no probe count, because it reads every company of the scope and all their contacts
// whatever is being looked for; the one figure stands beside both sizes above.
void BM_ImportMatchesBare(benchmark::State& state) {
  auto& d = data();
  sqlite3* c = d.conn();
  for (auto _ : state) {
    std::vector<int64_t> ids;
    {
      Stmt s(c, "SELECT id, name, site, phone FROM companies WHERE scope = ?1");
      s.bind(1, scope);
      while (s.step()) ids.push_back(s.int64(0));
    }
    // Prepared once and run per company, so 5,000 runs return the 15,000 seeded contacts. The rows
    // are stepped over and counted without reading their columns.
    Stmt k(c, "SELECT email, phone FROM contacts WHERE company_id = ?1");
    size_t rows = 0;
    for (int64_t id : ids) {
      k.reset().bind(1, id);
      while (k.step()) ++rows;
    }
    benchmark::DoNotOptimize(rows);
  }
}
BENCHMARK(BM_ImportMatchesBare)->Unit(benchmark::kMillisecond);

// 30 batches of 10,000 task items each, on a workspace of their 300,000 tasks.
struct Batches : BenchApp {
  // Kept in a database of its own, so its 300,000 tasks do not slow the benchmarks on data().
  Batches() : BenchApp("import-batches", 'b') {
    (void)sql_exec(conn(), "BEGIN");
    (void)sql_exec(conn(), "INSERT INTO projects (scope, name) VALUES ('personal', 'P')");
    const int64_t pid = sqlite3_last_insert_rowid(conn());
    (void)sql_exec(conn(), "INSERT INTO board_columns (project_id, name, ord, done) VALUES (" + std::to_string(pid) +
                               ", 'A fazer', 1, 0)");
    const int64_t col = sqlite3_last_insert_rowid(conn());
    Stmt b(conn(),
           "INSERT INTO import_batches (scope, source, file, summary, at) VALUES ('personal', 'trello', '', '', ?1)");
    Stmt t(conn(), "INSERT INTO tasks (project_id, column_id, title, ord) VALUES (?1, ?2, 't', ?3)");
    Stmt i(conn(), "INSERT INTO import_items (batch_id, tbl, row_id) VALUES (?1, 'tasks', ?2)");
    // Each batch gets its own day, 2025-01-01 to 2025-01-30, so ordering by at never has to fall
    // back on the id. More than 31 batches would run past the end of January.
    for (int n = 0; n < 30; ++n) {
      (void)b.reset()
          .bind(1, "2025-01-" + std::string(n < 9 ? "0" : "") + std::to_string(n + 1) + "T10:00:00Z")
          .run()
          .ok();
      const int64_t batch = sqlite3_last_insert_rowid(conn());
      for (int k = 0; k < 10000; ++k) {
        (void)t.reset().bind(1, pid).bind(2, col).bind(3, int64_t{k}).run().ok();
        (void)i.reset().bind(1, batch).bind(2, static_cast<int64_t>(sqlite3_last_insert_rowid(conn()))).run().ok();
      }
    }
    (void)sql_exec(conn(), "COMMIT");
  }
};

Batches& batches() {
  static Batches d;
  return d;
}

void BM_ImportBatches(benchmark::State& state) {
  auto& d = batches();
  const std::string args = json_write(Json{{"scope", scope}});
  for (auto _ : state) benchmark::DoNotOptimize(d.send("import_batches", args).text.size());
}
BENCHMARK(BM_ImportBatches)->Unit(benchmark::kMillisecond);

// Runs the list query and, for each batch it returns, one count of the items whose row changed
// after the import.
void BM_ImportBatchesBare(benchmark::State& state) {
  auto& d = batches();
  sqlite3* c = d.conn();
  for (auto _ : state) {
    Stmt s(c,
           "SELECT id, scope, source, file, summary, skipped, at, undone_at FROM import_batches WHERE scope = ?1 "
           "ORDER BY at DESC, id DESC LIMIT 30");
    // ?1 and ?2 are each bound once and serve both halves. The halves are apart because row_id
    // points into a different table depending on tbl; with task items alone, the second half adds
    // 0 here.
    Stmt count(c,
               "SELECT (SELECT COUNT(*) FROM import_items i JOIN tasks t ON t.id = i.row_id WHERE i.batch_id = ?1 AND "
               "i.tbl = 'tasks' AND t.updated_at > ?2) + (SELECT COUNT(*) FROM import_items i JOIN transactions x ON "
               "x.id = i.row_id WHERE i.batch_id = ?1 AND i.tbl = 'transactions' AND x.updated_at > ?2)");
    s.bind(1, scope);
    int64_t edited = 0;
    while (s.step()) {
      // Columns count from 0, so 6 is the batch's at, the moment that updated_at is compared with.
      // The count runs while the list is still being stepped, which works because they are
      // separate statements.
      count.reset().bind(1, s.int64(0)).bind(2, s.text(6));
      if (count.step()) edited += count.int64(0);
    }
    benchmark::DoNotOptimize(edited);
  }
}
BENCHMARK(BM_ImportBatchesBare)->Unit(benchmark::kMillisecond);

}  // namespace
