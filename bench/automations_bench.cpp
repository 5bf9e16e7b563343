// Automations over a busy workspace: 50 enabled automations over every trigger kind, on for a
// year, with 20,000 completed tasks, 5,000 accepted proposals, 10,000 overdue receivables and
// 5,000 leads, every event already run (about 60,000 runs); 150 more automations, off, bring the
// runs to 100,000. A pass that finds nothing new stands beside the bare SQL of its scans plus one
// de-duplication lookup per event on one reused statement; `auto_list` and `auto_runs` beside
// their bare SQL (goal: within 2×); `auto_runs` is held to the bare SQL with the check of each
// detail its answer makes (its plain bare SQL stays for comparison). The pass holds the database lock throughout, so its time is the longest wait
// it can give the page.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bare_sql.h"
#include "bench_app.h"
#include "business/automations.h"
#include "db.h"
#include "tasks.h"

namespace {

constexpr int tasks_done = 20000;
constexpr int proposals = 5000;
constexpr int receivables = 10000;
constexpr int leads = 5000;
constexpr int companies = 1000;
constexpr int opportunities = 1000;
constexpr int batches = 10;  // task titles carry "lote N"
// Rows automation_runs holds once fill() ends; the runs of the first real pass count toward it.
constexpr int listed_runs = 100000;
// Opportunities take these by o % 8, so each stage gets 125 of the 1,000.
const char* const stages[] = {"identificado", "qualificado", "contato",  "conversa",
                              "reuniao",      "diagnostico", "proposta", "negociacao"};

// BenchApp's constructor has opened and migrated the database by the time fill() runs, so conn()
// is ready for the seeding.
struct Data : BenchApp {
  std::vector<Automation> enabled;
  // What the first pass answered, kept only for the line printed at the end of fill().
  int64_t pass_runs = 0;

  Data() : BenchApp("automations", 'a') { fill(); }

  // The order matters: source rows and automations are committed first, then a real pass turns
  // them into runs, then filler runs top the table up to listed_runs, and ANALYZE comes last so
  // that the planner's statistics describe the final tables. One transaction around each bulk
  // insert avoids a commit per row.
  void fill() {
    (void)sql_exec(conn(), "BEGIN");
    std::vector<int64_t> projects;
    for (int p = 0; p < 100; ++p)
      projects.push_back(
          project_upsert(conn(), std::nullopt, "personal", "Projeto " + std::to_string(p), "", std::nullopt).value());
    Stmt task(conn(),
              "INSERT INTO tasks (project_id, title, ord, done_at) VALUES (?1, ?2, ?3, "
              "strftime('%Y-%m-%dT%H:%M:%fZ', 'now', ?4))");
    // Each task was done 1 to 360 days ago, after the automations' enabled_at of 366 days ago, so
    // all of them are events. Task 27 is "Tarefa 27 lote 7", in projects[27], done 28 days ago.
    for (int i = 0; i < tasks_done; ++i)
      (void)task.reset()
          .bind(1, projects[i % projects.size()])
          .bind(2, "Tarefa " + std::to_string(i) + " lote " + std::to_string(i % batches))
          .bind(3, int64_t{i})
          .bind(4, "-" + std::to_string(1 + i % 360) + " days")
          .run()
          .ok();
    // The ids are not read back: the opportunities and proposals below count on a fresh table
    // numbering the companies from 1 to 1000 in insertion order.
    Stmt company(conn(), "INSERT INTO companies (scope, name, phone) VALUES ('personal', ?1, ?2)");
    for (int c = 0; c < companies; ++c)
      (void)company.reset()
          .bind(1, "Cliente " + std::to_string(c))
          .bind(2, "81 9" + std::to_string(10000000 + c))
          .run()
          .ok();
    Stmt opp(conn(),
             "INSERT INTO opportunities (company_id, title, value, stage, stage_at) VALUES (?1, 'Site', ?2, ?3, "
             "date('now', ?4))");
    // Opportunity 9 belongs to company 10, has the value 100009 and entered "qualificado" (9 % 8 =
    // 1) 10 days ago.
    for (int o = 0; o < opportunities; ++o)
      (void)opp.reset()
          .bind(1, int64_t{1 + o % companies})
          .bind(2, int64_t{100000 + o})
          .bind(3, stages[o % 8])
          .bind(4, "-" + std::to_string(1 + o % 300) + " days")
          .run()
          .ok();
    Stmt doc(conn(),
             "INSERT INTO documents (scope, kind, number, title, status, company_id, opportunity_id, issued_at, "
             "updated_at) VALUES ('personal', 'proposta', ?1, ?2, 'aceita', ?3, ?4, '2025-01-01', "
             "strftime('%Y-%m-%dT%H:%M:%fZ', 'now', ?5))");
    // Company and opportunity use the same remainder, so a proposal points to an opportunity of
    // its own company: proposal 1500 gets company 501 and opportunity 501, and that opportunity
    // was inserted for company 501.
    for (int i = 0; i < proposals; ++i)
      (void)doc.reset()
          .bind(1, int64_t{i + 1})
          .bind(2, "Proposta " + std::to_string(i))
          .bind(3, int64_t{1 + i % companies})
          .bind(4, int64_t{1 + i % opportunities})
          .bind(5, "-" + std::to_string(1 + i % 350) + " days")
          .run()
          .ok();
    Stmt tx(conn(),
            "INSERT INTO transactions (scope, kind, description, amount, due) VALUES ('personal', 'in', ?1, ?2, "
            "date('now', ?3))");
    // Names run to twice the number of companies, so half the receivables match no company:
    // "Cliente 500" exists, "Cliente 1500" does not. Due dates lie 15 to 354 days back. One due 15
    // days ago is already an event for the 7-day automation but not for the 30-day one.
    for (int i = 0; i < receivables; ++i)
      (void)tx.reset()
          .bind(1, "Cliente " + std::to_string(i % (2 * companies)))
          .bind(2, int64_t{5000 + i})
          .bind(3, "-" + std::to_string(15 + i % 340) + " days")
          .run()
          .ok();
    Stmt lead(conn(),
              "INSERT INTO leads (scope, name, source, match_key, score, phone, created_at) VALUES ('personal', ?1, "
              "'manual', ?1, ?2, ?3, strftime('%Y-%m-%dT%H:%M:%fZ', 'now', ?4))");
    // Scores cycle through 0 to 99, so a minimum of 50 takes 2,500 leads and a minimum of 90 takes
    // 500.
    for (int i = 0; i < leads; ++i)
      (void)lead.reset()
          .bind(1, "Lead " + std::to_string(i))
          .bind(2, int64_t{i % 100})
          .bind(3, "81 3" + std::to_string(1000000 + i))
          .bind(4, "-" + std::to_string(1 + i % 360) + " days")
          .run()
          .ok();

    // 50 enabled: 2 proposals, 8 stages, 10 task batches, 2 receivables, 2 leads, 26 weekly.
    Stmt automation(conn(),
                    "INSERT INTO automations (name, enabled, trigger, actions, enabled_at) VALUES (?1, ?2, ?3, ?4, "
                    "strftime('%Y-%m-%dT%H:%M:%fZ', 'now', '-366 days'))");
    const std::string notify = R"([{"kind":"notify","text":"{cliente}: {titulo}"}])";
    int made = 0;
    // Inserts one automation with the next number in its name and the shared notify action; `on`
    // goes straight into the enabled column. Ids follow the order of the calls, which the filler
    // runs rely on.
    auto add = [&](const std::string& trigger, int64_t on) {
      (void)automation.reset()
          .bind(1, "Automação " + std::to_string(++made))
          .bind(2, on)
          .bind(3, trigger)
          .bind(4, notify)
          .run()
          .ok();
    };
    for (int i = 0; i < 2; ++i) add(R"({"kind":"doc_accepted"})", 1);
    for (const char* s : stages) add(std::string(R"({"kind":"opp_stage","stage":")") + s + "\"}", 1);
    // "Lote" has a capital here and none in the task titles, so a match must ignore case. Batch
    // numbers are single digits, so "lote 1" takes just the 2,000 tasks of batch 1; with more than
    // ten batches it would also be found in "lote 10".
    for (int b = 0; b < batches; ++b) add(R"({"kind":"task_done","contains":"Lote )" + std::to_string(b) + "\"}", 1);
    for (int d : {7, 30}) add(R"({"kind":"tx_overdue","days":)" + std::to_string(d) + "}", 1);
    for (int m : {50, 90}) add(R"({"kind":"lead_icp","min":)" + std::to_string(m) + "}", 1);
    // 26 automations over 7 weekdays and 24 hours: the last two wrap round to hours 0 and 1, on
    // weekdays 3 and 4.
    for (int w = 0; w < 26; ++w)
      add(R"({"kind":"weekly","weekday":)" + std::to_string(w % 7) + R"(,"hour":)" + std::to_string(w % 24) + "}", 1);
    // The 50 enabled ones come first, so these get ids 51 to 200, the range the filler runs below
    // are spread over. Adding an enabled automation above shifts it.
    for (int i = 0; i < 150; ++i) add(R"({"kind":"doc_accepted"})", 0);
    (void)sql_exec(conn(), "COMMIT");

    // The first pass runs every event once.
    pass_runs = std::stoll(send("auto_run_now", "{}").text);
    // Counted from the table, not taken from the pass's answer, because the filler loop starts at
    // this number; if the pass had already written listed_runs rows or more, no filler would be
    // added.
    const int64_t have = count("SELECT count(*) FROM automation_runs");
    (void)sql_exec(conn(), "BEGIN");
    // The detail is valid JSON in the same shape for every filler row, so a validity check has to
    // read it to the end.
    Stmt run(conn(),
             "INSERT INTO automation_runs (automation_id, event_key, at, subject, status, summary, detail) VALUES "
             "(?1, ?2, strftime('%Y-%m-%dT%H:%M:%fZ', 'now', ?3), 'Cliente', ?4, 'aviso no sistema', "
             "'{\"done\":[{\"t\":\"notify\",\"text\":\"Cliente: Proposta\"}],\"pending\":null,\"event\":{}}')");
    // Since 5 divides 150, all filler runs of one automation share a status: automation 53 has i %
    // 150 = 2 and gets only "skipped" ones. A fifth of the filler is thus left out by queries that
    // drop skipped runs.
    const char* statuses[] = {"ok", "error", "skipped", "undone", "waiting"};
    for (int64_t i = have; i < listed_runs; ++i)
      (void)run.reset()
          .bind(1, int64_t{51 + i % 150})
          .bind(2, "doc:" + std::to_string(i))
          .bind(3, "-" + std::to_string(i % 1000) + " minutes")
          .bind(4, statuses[i % 5])
          .run()
          .ok();
    (void)sql_exec(conn(), "COMMIT");
    (void)sql_exec(conn(), "ANALYZE");
    // Loaded once here so that the bare pass can walk the same triggers without the cost of
    // loading and parsing them in its timed loop.
    enabled = automations_load(conn(), "WHERE a.enabled = 1").value();
    std::fprintf(stderr, "primeira passada: %lld execuções; %lld execuções ao todo\n",
                 static_cast<long long>(pass_runs),
                 static_cast<long long>(count("SELECT count(*) FROM automation_runs")));
  }

  // A count(*) yields a row whenever it runs, so -1 means the statement itself failed.
  int64_t count(const std::string& sql) {
    Stmt s(conn(), sql);
    return s.step() ? s.int64(0) : -1;
  }
};

// Built on the first call and shared by the benchmarks of this file. They call it ahead of their
// timed loop, so the long seeding is never part of a measurement, whichever of them runs first.
Data& data() {
  static Data d;
  return d;
}

void BM_AutoPassNothingNew(benchmark::State& state) {
  auto& d = data();
  for (auto _ : state) {
    Answer a = d.send("auto_run_now", "{}");
    // The answer's text is the number of runs made. Anything but 0 means the pass did real work,
    // so the benchmark is reported as an error instead of giving a misleading time.
    if (a.text != "0") state.SkipWithError(("a passada achou algo: " + a.text).c_str());
  }
}
BENCHMARK(BM_AutoPassNothingNew)->Unit(benchmark::kMillisecond);

// Each automation's scan read bare, and one lookup per event of its key on one reused statement.
void BM_AutoPassBareSql(benchmark::State& state) {
  auto& d = data();
  const std::string since_sql = "SELECT enabled_at FROM automations WHERE id = ?1";
  for (auto _ : state) {
    // Prepared once per pass inside the timed loop, so preparing counts toward the baseline, while
    // each event only rebinds. The empty list leaves both parameters NULL until `lookup` binds
    // them.
    sqlite3_stmt* seen = bare_sql::prepare(
        d.conn(), "SELECT count(*) FROM automation_runs WHERE automation_id = ?1 AND event_key = ?2", {});
    // Used by the overdue receivables alone, which know their client only by name.
    sqlite3_stmt* company =
        bare_sql::prepare(d.conn(), "SELECT id, phone FROM companies WHERE scope = ?1 AND lower(name) = lower(?2)", {});
    sqlite3_stmt* clock = bare_sql::prepare(d.conn(), "SELECT date('now', 'localtime')", {});
    sqlite3_step(clock);
    // The text is copied into a string because SQLite frees the column's memory when the statement
    // is finalized.
    const std::string today = reinterpret_cast<const char*>(sqlite3_column_text(clock, 0));
    sqlite3_finalize(clock);
    size_t n = 0;
    // count(*) returns a row even when nothing matches, and read_all adds the lowest bit of an
    // integer. An event that ran once therefore adds 1 to n, and one that never ran adds 0.
    auto lookup = [&](int64_t id, const std::string& key) {
      bare_sql::bind(seen, {id, key});
      n += bare_sql::read_all(seen);
    };
    for (const Automation& a : d.enabled) {
      const int64_t id = *a.id;
      // The moment the automation was enabled is the cut of its scan: older events don't count. It
      // is read for each automation, on a statement of its own, as part of the measured cost.
      sqlite3_stmt* cut = bare_sql::prepare(d.conn(), since_sql, {id});
      sqlite3_step(cut);
      const std::string since = reinterpret_cast<const char*>(sqlite3_column_text(cut, 0));
      sqlite3_finalize(cut);
      const Trigger& t = a.trigger;
      // Runs one scan and looks up the key of each row. `key` is called while the statement stands
      // on the row, so it may read its columns; an empty string means the row is no event and
      // needs no lookup.
      auto walk = [&](const std::string& sql, const std::vector<bare_sql::Value>& params, auto&& key) {
        sqlite3_stmt* s = bare_sql::prepare(d.conn(), sql, params);
        while (sqlite3_step(s) == SQLITE_ROW) {
          std::string k = key(s);
          if (!k.empty()) lookup(id, k);
        }
        sqlite3_finalize(s);
      };
      // For columns that hold text: a std::string must not be built from the null pointer SQLite
      // returns for NULL.
      auto col = [](sqlite3_stmt* s, int c) {
        return std::string(reinterpret_cast<const char*>(sqlite3_column_text(s, c)));
      };
      switch (t.kind) {
        case TriggerKind::doc_accepted:
          // The LEFT JOINs keep proposals without a company or an opportunity, with COALESCE
          // filling the gaps. An inner join would lose those events.
          walk(
              "SELECT d.id, d.title, d.scope, d.company_id, COALESCE(co.name, ''), d.opportunity_id, COALESCE(o.value, "
              "0), d.updated_at, COALESCE(co.phone, '') FROM documents d LEFT JOIN companies co ON co.id = "
              "d.company_id LEFT JOIN opportunities o ON o.id = d.opportunity_id WHERE d.kind = 'proposta' AND "
              "d.status = 'aceita' AND d.updated_at >= ?1 ORDER BY d.updated_at",
              {since}, [&](sqlite3_stmt* s) { return "doc:" + std::to_string(sqlite3_column_int64(s, 0)); });
          break;
        case TriggerKind::opp_stage:
          // stage_at holds a bare date, so the cut is shortened to its first ten characters.
          // Compared as text, "2025-03-05" sorts before "2025-03-05T08:00:00.000Z", and an
          // opportunity moved on the day of the cut would drop out.
          walk(
              "SELECT o.id, o.title, co.scope, o.company_id, co.name, o.value, o.stage_at, co.phone FROM "
              "opportunities o JOIN companies co ON co.id = o.company_id WHERE o.stage = ?1 AND o.stage_at >= ?2 "
              "ORDER BY o.stage_at",
              {t.stage, since.substr(0, 10)}, [&](sqlite3_stmt* s) {
                // Stage and date are part of the key, as in "opp:9:contato:2025-03-05", so an
                // opportunity that returns to a stage on another day is a new event.
                return "opp:" + std::to_string(sqlite3_column_int64(s, 0)) + ":" + t.stage + ":" + col(s, 6);
              });
          break;
        case TriggerKind::task_done: {
          // "Lote 3" loses its first five characters and becomes "lote 3", the spelling of the
          // seeded titles, so a plain case-sensitive find is enough below.
          const std::string needle = "lote " + t.contains.substr(5);
          walk(
              "SELECT t.id, t.title, p.scope, p.id, p.name, t.done_at FROM tasks t JOIN projects p ON p.id = "
              "t.project_id WHERE t.done_at IS NOT NULL AND t.done_at >= ?1 ORDER BY t.done_at",
              {since}, [&](sqlite3_stmt* s) {
                return col(s, 1).find(needle) == std::string::npos
                           ? std::string()
                           : "task:" + std::to_string(sqlite3_column_int64(s, 0));
              });
          break;
        }
        case TriggerKind::tx_overdue:
          // The event's date is the due date plus the trigger's days: due 2025-03-01 with 7 days
          // gives 2025-03-08. It counts once that day has come and if it is not before the cut's
          // date.
          walk(
              "SELECT id, description, scope, amount, due, date(due, '+' || ?1 || ' days') FROM transactions WHERE "
              "kind = 'in' AND paid_at IS NULL AND date(due, '+' || ?1 || ' days') <= ?2 AND date(due, '+' || ?1 || "
              "' days') >= ?3 ORDER BY due",
              {t.days, today, since.substr(0, 10)}, [&](sqlite3_stmt* s) {
                // One extra query per receivable, by scope and name, to find the client's company;
                // its result goes into n before the key is built and looked up.
                bare_sql::bind(company, {col(s, 2), col(s, 1)});
                n += bare_sql::read_all(company);
                // The days belong to the key, so the same receivable has a different key at 7 days
                // ("tx:5:7") and at 30 ("tx:5:30").
                return "tx:" + std::to_string(sqlite3_column_int64(s, 0)) + ":" + std::to_string(t.days);
              });
          break;
        case TriggerKind::lead_icp:
          walk(
              "SELECT l.id, l.name, l.scope, l.score, l.created_at, CASE WHEN l.whatsapp <> '' THEN l.whatsapp ELSE "
              "l.phone END FROM leads l WHERE l.status = 'new' AND l.score >= ?1 AND l.created_at >= ?2 ORDER BY "
              "l.created_at",
              {t.min, since}, [&](sqlite3_stmt* s) { return "lead:" + std::to_string(sqlite3_column_int64(s, 0)); });
          break;
        case TriggerKind::weekly:
          // Generates a row for each day from the cut to today, both included, since the last step
          // runs from yesterday. %w numbers the weekdays from 0 for Sunday.
          walk(
              "WITH RECURSIVE d(x) AS (SELECT date(?1) UNION ALL SELECT date(x, '+1 day') FROM d WHERE x < ?2) "
              "SELECT x, CAST(strftime('%w', x) AS INTEGER) FROM d",
              {since.substr(0, 10), today}, [&](sqlite3_stmt* s) {
                // Days of other weekdays return an empty key and are passed over, so about one row
                // in seven leads to a lookup.
                return sqlite3_column_int64(s, 1) == t.weekday ? "week:" + col(s, 0) : std::string();
              });
          break;
      }
    }
    sqlite3_finalize(seen);
    sqlite3_finalize(company);
    // Without a visible use of n, the compiler could drop the work that only feeds it.
    benchmark::DoNotOptimize(n);
  }
}
BENCHMARK(BM_AutoPassBareSql)->Unit(benchmark::kMillisecond);

void BM_AutoList(benchmark::State& state) {
  auto& d = data();
  for (auto _ : state) benchmark::DoNotOptimize(d.send("auto_list", "{}"));
}
BENCHMARK(BM_AutoList)->Unit(benchmark::kMillisecond);

void BM_AutoListBareSql(benchmark::State& state) {
  auto& d = data();
  // Four correlated subqueries run per automation. Skipped runs are left out of the count, the
  // last time and the last status; the last status takes the highest id among runs of the same
  // moment.
  const std::string sql =
      "SELECT a.id, a.name, a.enabled, a.trigger, a.conditions, a.actions, a.recipe, "
      "(SELECT count(*) FROM automation_runs r WHERE r.automation_id = a.id AND r.status <> 'skipped'), "
      "(SELECT max(at) FROM automation_runs r WHERE r.automation_id = a.id AND r.status <> 'skipped'), "
      "(SELECT status FROM automation_runs r WHERE r.automation_id = a.id AND r.status <> 'skipped' "
      "ORDER BY at DESC, id DESC LIMIT 1), "
      "(SELECT count(*) FROM automation_runs r WHERE r.automation_id = a.id AND r.status = 'waiting') "
      "FROM automations a  ORDER BY a.id";
  for (auto _ : state) benchmark::DoNotOptimize(bare_sql::query(d.conn(), sql, {}));
}
BENCHMARK(BM_AutoListBareSql)->Unit(benchmark::kMillisecond);

void BM_AutoRuns200(benchmark::State& state) {
  auto& d = data();
  for (auto _ : state) benchmark::DoNotOptimize(d.send("auto_runs", R"({"limit":200})"));
}
BENCHMARK(BM_AutoRuns200)->Unit(benchmark::kMicrosecond);

void BM_AutoRuns200BareSql(benchmark::State& state) {
  auto& d = data();
  const std::string sql =
      "SELECT r.id, r.automation_id, a.name, r.at, r.subject, r.status, r.summary, r.detail FROM automation_runs r "
      "JOIN automations a ON a.id = r.automation_id WHERE (?1 IS NULL OR r.automation_id = ?1) AND r.status <> "
      "'skipped' ORDER BY r.at DESC, r.id DESC LIMIT ?2";
  // The NULL bound to ?1 turns the automation filter off, so the 200 newest runs of all
  // automations are read.
  for (auto _ : state) benchmark::DoNotOptimize(bare_sql::query(d.conn(), sql, {nullptr, int64_t{200}}));
}
BENCHMARK(BM_AutoRuns200BareSql)->Unit(benchmark::kMicrosecond);

// The baseline `auto_runs` is held to: the same with the check the answer makes of every detail,
// which stands as {} when it is not valid JSON.
void BM_AutoRuns200BareSqlValidated(benchmark::State& state) {
  auto& d = data();
  const std::string sql =
      "SELECT r.id, r.automation_id, a.name, r.at, r.subject, r.status, r.summary, r.detail, json_valid(r.detail) "
      "FROM automation_runs r JOIN automations a ON a.id = r.automation_id WHERE (?1 IS NULL OR r.automation_id = ?1) "
      "AND r.status <> 'skipped' ORDER BY r.at DESC, r.id DESC LIMIT ?2";
  for (auto _ : state) benchmark::DoNotOptimize(bare_sql::query(d.conn(), sql, {nullptr, int64_t{200}}));
}
BENCHMARK(BM_AutoRuns200BareSqlValidated)->Unit(benchmark::kMicrosecond);

}  // namespace
