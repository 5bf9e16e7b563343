// Hours commands over 200,000 time entries in five scopes across five years: the personal scope
// holds 100,000 of them, 2,000 tasks and 300 companies, and 20,000 of its entries are unbilled.
// Each command runs through the dispatcher beside the bare SQL its answer needs, in the same run
// on the same connection (goal: within 3×). Lists go through `time_entries_day`.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bare_sql.h"
#include "bench_app.h"
#include "db.h"
#include "lib/gate.h"
#include "security.h"

namespace fs = std::filesystem;

namespace {

constexpr int entries_total = 200000;
constexpr int entries_personal = 100000;
// The remaining 80,000 personal entries are billed 400 to a document, which needs exactly 200
// documents. fill() writes both 200 and 400 as literals, so changing this count or
// entries_personal means changing them too; otherwise entries would point past the last receipt.
constexpr int unbilled_personal = 20000;
constexpr int tasks = 2000;
constexpr int companies = 300;
// The benchmark names and the audit detail in BM_HoursBill500BareSql spell out 500 on their own,
// so they have to change together with this value.
constexpr int bill_batch = 500;
// The position in this array also gives the row ids: fill() inserts one project and one company
// per scope in this order, so the scope at index 3, org:c, owns project 4 and company 4. The
// personal scope must stay first because fill() uses index 0 for it.
const char* const scopes[] = {"personal", "org:a", "org:b", "org:c", "org:d"};

// Ends in an open WHERE so that each baseline can append its own condition and then entry_order.
// The left joins keep entries that have no company, project, task or document. For an entry
// without a document the CASE yields NULL, and concatenation carries that through, so the label is
// NULL; receipt 7 gives "Recibo nº 0007". The last column is 1 only while the linked document
// exists and is not cancelled.
const std::string entry_sql =
    "SELECT t.id, t.scope, t.company_id, t.project_id, t.task_id, t.title, t.day, t.start, t.minutes, "
    "t.billable, t.rate, t.running_since, t.source, c.name, p.name, k.title, t.document_id, "
    "CASE d.kind WHEN 'recibo' THEN 'Recibo' WHEN 'proposta' THEN 'Proposta' WHEN 'contrato' THEN 'Contrato' END "
    "|| ' nº ' || printf('%04d', d.number), (d.id IS NOT NULL AND d.status <> 'cancelado') "
    "FROM time_entries t LEFT JOIN companies c ON c.id = t.company_id LEFT JOIN projects p ON p.id = t.project_id "
    "LEFT JOIN tasks k ON k.id = t.task_id LEFT JOIN documents d ON d.id = t.document_id WHERE ";
// Entries without a start time sort after the timed ones of their day, because '99:99' compares
// above any real HH:MM text. The id settles ties, which keeps the order stable.
const std::string entry_order = " ORDER BY t.day, COALESCE(t.start, '99:99'), t.id";

// Day number n (0 = 2021-01-01) as AAAA-MM-DD, through the database's own calendar.
std::string day_text(sqlite3* conn, int n) {
  sqlite3_stmt* s = bare_sql::prepare(conn, "SELECT date('2021-01-01', '+' || ?1 || ' days')", {int64_t{n}});
  sqlite3_step(s);
  // The text has to be copied before the finalize below, since SQLite frees the column buffer
  // along with the statement.
  std::string out(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)));
  sqlite3_finalize(s);
  return out;
}

struct Data : BenchApp {
  // Ids that the benchmarks pass on. fill() sets project and task to 1 as literals, which holds
  // only when the tables start out empty; draft is read back from the connection instead.
  int64_t project = 0, task = 0, draft = 0;
  std::vector<int64_t> bill_ids;
  std::string cell_row;

  Data() : BenchApp("hours", 'f') { fill(); }

  // Runs in one transaction so that 200,000 inserts do not each pay for a commit, then runs
  // ANALYZE so that the planner has statistics for both the commands and the bare SQL. The order
  // of the inserts matters: later rows refer to projects, companies, tasks and documents by the
  // ids that insertion order gives them.
  void fill() {
    (void)sql_exec(conn(), "BEGIN");
    for (const char* scope : scopes) {
      bare_sql::write(conn(), "INSERT INTO projects (scope, name) VALUES (?1, ?2)",
                      {std::string(scope), std::string("Projeto ") + scope});
      bare_sql::write(conn(), "INSERT INTO companies (scope, name) VALUES (?1, ?2)",
                      {std::string(scope), std::string("Cliente ") + scope});
    }
    project = 1;
    // Starts at 1 because the scope loop has already added one personal company, so the scope ends
    // up with 300.
    for (int c = 1; c < companies; ++c)
      bare_sql::write(conn(), "INSERT INTO companies (scope, name) VALUES ('personal', ?1)",
                      {"Empresa " + std::to_string(c)});
    for (int k = 0; k < tasks; ++k)
      bare_sql::write(conn(), "INSERT INTO tasks (project_id, title, ord) VALUES (1, ?1, ?2)",
                      {"Tarefa " + std::to_string(k), int64_t{k}});
    task = 1;
    // Documents that hold the billed hours of the personal scope, 400 entries each.
    for (int n = 1; n <= 200; ++n)
      bare_sql::write(conn(),
                      "INSERT INTO documents (scope, kind, number, title, status, issued_at) VALUES "
                      "('personal', 'recibo', ?1, 'Recibo', 'emitido', '2025-01-01')",
                      {int64_t{n}});
    // Inserted after the 200 receipts so that those keep ids 1 to 200, the range the entries
    // compute below. This draft is the document the billing benchmarks attach their batch to.
    bare_sql::write(conn(),
                    "INSERT INTO documents (scope, kind, number, title, status, issued_at) VALUES "
                    "('personal', 'proposta', 1, 'Rascunho', 'rascunho', '2025-01-01')",
                    {});
    draft = sqlite3_last_insert_rowid(conn());

    const int days = 5 * 365;
    std::vector<std::string> day_texts;
    // Each date is worked out once here and then looked up by index, which spares a calendar query
    // for every one of the 200,000 entries.
    for (int d = 0; d < days; ++d) day_texts.push_back(day_text(conn(), d));
    sqlite3_stmt* ins = nullptr;
    sqlite3_prepare_v2(conn(),
                       "INSERT INTO time_entries (scope, company_id, project_id, task_id, title, day, start, minutes, "
                       "billable, rate, source, document_id) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12)",
                       -1, &ins, nullptr);
    for (int i = 0; i < entries_total; ++i) {
      const bool personal = i < entries_personal;
      // Rows outside the personal scope rotate through indexes 1 to 4, so each of the four
      // organisations receives 25,000.
      const int scope = personal ? 0 : 1 + (i - entries_personal) % 4;
      const int n = personal ? i : i - entries_personal;
      // Rounded up so that the rows fit within the five years: 100,000 / 1,825 + 1 = 55 a day for
      // the personal scope, and 25,000 / 1,825 + 1 = 14 a day for each other scope.
      const int per_day = personal ? entries_personal / days + 1 : (entries_total - entries_personal) / 4 / days + 1;
      // Days fill up in order. Personal row 46,750 falls on day 850, which is 2023-05-01, the
      // first day of the week that the list benchmarks read. For the other scopes n is first
      // divided by 4, as four consecutive rows belong to four different scopes. The min keeps the
      // index inside day_texts if the counts are changed.
      const int day = std::min(days - 1, n / (personal ? 1 : 4) / per_day);
      char start[6];
      // Hours run from 08 to 17 and minutes from 00 to 59, so the text is five characters and
      // fills the buffer exactly with its terminator.
      std::snprintf(start, sizeof start, "%02d:%02d", 8 + n % 10, (n * 7) % 60);
      // Personal: the last 20,000 unbilled, the rest billed four hundred to a document.
      std::optional<int64_t> doc;
      // Rows 0 to 399 go to document 1 and row 79,999 goes to document 200. From row 80,000 on,
      // doc stays empty and the entry counts as unbilled.
      if (personal && i < entries_personal - unbilled_personal) doc = 1 + i / 400;
      // The values must stay in the order of the placeholders ?1 to ?12. The explicit Value in the
      // conditional ones gives both branches a common type, so that nullptr can stand for SQL
      // NULL. One entry in five has no start time, which exercises the '99:99' fallback of
      // entry_order.
      std::vector<bare_sql::Value> v = {std::string(scopes[scope]),
                                        personal ? int64_t{1 + i % companies} : int64_t{1 + scope},
                                        int64_t{1 + scope},
                                        personal ? bare_sql::Value(int64_t{1 + i % tasks}) : nullptr,
                                        "Trabalho " + std::to_string(i % 50),
                                        day_texts[day],
                                        i % 5 ? bare_sql::Value(std::string(start)) : nullptr,
                                        int64_t{15 + i % 120},
                                        int64_t{1},
                                        int64_t{12000},
                                        std::string(i % 3 ? "manual" : "timer"),
                                        doc ? bare_sql::Value(*doc) : nullptr};
      bare_sql::bind(ins, v);
      sqlite3_step(ins);
    }
    sqlite3_finalize(ins);
    // A cell of five entries: four from the timer and one typed by hand.
    for (int k = 0; k < 5; ++k)
      bare_sql::write(conn(),
                      "INSERT INTO time_entries (scope, project_id, title, day, minutes, billable, rate, source) "
                      "VALUES ('personal', 1, 'Célula', '2025-06-02', 10, 1, 9000, ?1)",
                      {std::string(k < 4 ? "timer" : "manual")});
    // Has to describe the five rows above exactly: same scope, project, title and billable flag,
    // with no company and no task. BM_HoursCell splices it into its arguments as the row of the
    // cell.
    cell_row = R"({"scope":"personal","projectId":1,"title":"Célula","billable":true})";
    // The entries the billing benchmark attaches and releases.
    for (int k = 0; k < bill_batch; ++k) {
      bare_sql::write(conn(),
                      "INSERT INTO time_entries (scope, title, day, minutes, billable, rate) VALUES "
                      "('personal', 'A faturar', '2025-07-01', 30, 1, 12000)",
                      {});
      // Read right after its own insert, because the next insert on this connection replaces the
      // value.
      bill_ids.push_back(sqlite3_last_insert_rowid(conn()));
    }
    (void)sql_exec(conn(), "COMMIT");
    (void)sql_exec(conn(), "ANALYZE");
  }

  // Builds the arguments as text. With ids 7 and 8 and draft 201 the result is
  // {"ids":[7,8],"document":201}.
  std::string bill_args() const {
    std::string ids = "[";
    for (size_t i = 0; i < bill_ids.size(); ++i) ids += (i ? "," : "") + std::to_string(bill_ids[i]);
    return "{\"ids\":" + ids + "],\"document\":" + std::to_string(draft) + "}";
  }
};

// The database is built on the first call and shared by every benchmark here. Each one calls this
// before its timing loop, so the fill is never measured, but rows that one benchmark leaves behind
// are seen by the next.
Data& data() {
  static Data d;
  return d;
}

// --- lists ---

void BM_HoursListWeek(benchmark::State& state) {
  auto& d = data();
  for (auto _ : state)
    benchmark::DoNotOptimize(d.send("hours_list", R"({"scope":"personal","from":"2023-05-01","to":"2023-05-07"})"));
}
BENCHMARK(BM_HoursListWeek)->Unit(benchmark::kMicrosecond);

void BM_HoursListWeekBareSql(benchmark::State& state) {
  auto& d = data();
  // The chosen week holds 7 × 55 = 385 generated personal entries.
  const std::string sql = entry_sql + "t.scope = ?1 AND t.day BETWEEN ?2 AND ?3" + entry_order;
  for (auto _ : state)
    benchmark::DoNotOptimize(bare_sql::query(d.conn(), sql, {std::string("personal"), std::string("2023-05-01"),
                                                             std::string("2023-05-07")}));
}
BENCHMARK(BM_HoursListWeekBareSql)->Unit(benchmark::kMicrosecond);

void BM_HoursUnbilled(benchmark::State& state) {
  auto& d = data();
  for (auto _ : state) benchmark::DoNotOptimize(d.send("hours_unbilled", R"({"scope":"personal"})"));
}
BENCHMARK(BM_HoursUnbilled)->Unit(benchmark::kMillisecond);

void BM_HoursUnbilledBareSql(benchmark::State& state) {
  auto& d = data();
  // An entry is unbilled when it has no document or its document was cancelled; running timers and
  // entries of zero minutes are left out. After fill() that means the 20,000 generated rows plus
  // the 5 of the cell and the 500 of the billing batch.
  const std::string sql = entry_sql +
                          "t.scope = ?1 AND t.billable = 1 AND t.running_since IS NULL AND t.minutes > 0 AND "
                          "(d.id IS NULL OR d.status = 'cancelado')" +
                          entry_order;
  for (auto _ : state) benchmark::DoNotOptimize(bare_sql::query(d.conn(), sql, {std::string("personal")}));
}
BENCHMARK(BM_HoursUnbilledBareSql)->Unit(benchmark::kMillisecond);

// --- the timesheet cell ---

void BM_HoursCell(benchmark::State& state) {
  auto& d = data();
  // Alternates the requested total between 60 and 61 minutes, so that successive calls never ask
  // for the value the previous one set.
  int i = 0;
  for (auto _ : state) {
    const std::string args =
        "{\"row\":" + d.cell_row + ",\"day\":\"2025-06-02\",\"minutes\":" + std::to_string(60 + (i++ % 2)) + "}";
    benchmark::DoNotOptimize(d.send("hours_cell", args));
  }
}
BENCHMARK(BM_HoursCell)->Unit(benchmark::kMicrosecond);

// The cell read, the checks of the new entry, one delete and one insert in a transaction.
void BM_HoursCellBareSql(benchmark::State& state) {
  auto& d = data();
  // Uses IS rather than = for company, project and task, because a comparison with = never matches
  // NULL, and this cell has neither company nor task.
  const std::string cell_sql = entry_sql +
                               "t.scope = ?1 AND t.company_id IS ?2 AND t.project_id IS ?3 AND t.task_id IS ?4 AND "
                               "t.title = ?5 AND t.billable = ?6 AND t.day = ?7" +
                               entry_order;
  int i = 0;
  for (auto _ : state) {
    // With no transaction open, a savepoint starts one and releasing it commits, so the delete and
    // the insert below land together.
    bare_sql::write(d.conn(), "SAVEPOINT bare", {});
    size_t n = bare_sql::query(d.conn(), cell_sql,
                               {std::string("personal"), nullptr, int64_t{1}, nullptr, std::string("Célula"),
                                int64_t{1}, std::string("2025-06-02")});
    // Removes the newest hand-typed entry of the cell, which the insert below replaces. One row
    // out and one row in keeps the cell at five entries however many iterations run.
    bare_sql::write(d.conn(),
                    "DELETE FROM time_entries WHERE id = (SELECT MAX(id) FROM time_entries WHERE title = 'Célula' "
                    "AND source = 'manual')",
                    {});
    n += bare_sql::query(d.conn(), "SELECT scope FROM projects WHERE id = ?1", {int64_t{1}});
    // The four timer entries of 10 minutes make 40, so a typed entry of 20 or 21 brings the cell
    // to the same 60 or 61 minutes that BM_HoursCell asks for.
    bare_sql::write(d.conn(),
                    "INSERT INTO time_entries (scope, company_id, project_id, task_id, title, day, start, minutes, "
                    "billable, rate, source) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, 'manual')",
                    {std::string("personal"), nullptr, int64_t{1}, nullptr, std::string("Célula"),
                     std::string("2025-06-02"), nullptr, int64_t{20 + (i++ % 2)}, int64_t{1}, int64_t{9000}});
    bare_sql::write(d.conn(), "RELEASE bare", {});
    benchmark::DoNotOptimize(n);
  }
}
BENCHMARK(BM_HoursCellBareSql)->Unit(benchmark::kMicrosecond);

// --- the timer ---

void BM_HoursStartStop(benchmark::State& state) {
  auto& d = data();
  const std::string entry =
      R"({"now":"2025-08-01T09:00:00","entry":{"scope":"personal","title":"Foco","billable":true,"taskId":)" +
      std::to_string(d.task) + "}}";
  for (auto _ : state) {
    benchmark::DoNotOptimize(d.send("hours_start", entry));
    benchmark::DoNotOptimize(d.send("hours_stop", R"({"now":"2025-08-01T09:25:00"})"));
  }
}
BENCHMARK(BM_HoursStartStop)->Unit(benchmark::kMicrosecond);

// What a start and a stop need: the task and project checks, the rate, the running row, the
// elapsed time, the two updates, the insert and the entry read back, each in a transaction.
void BM_HoursStartStopBareSql(benchmark::State& state) {
  auto& d = data();
  const std::string by_id = entry_sql + "t.id = ?1" + entry_order;
  // Ends whichever timer is running, in any scope, and returns its entry id, or 0 when none is. It
  // opens no transaction of its own, so callers wrap it in a savepoint to keep the entry and the
  // time spent on its task in step.
  auto stop = [&](const char* now) {
    sqlite3_stmt* s =
        bare_sql::prepare(d.conn(), "SELECT id, running_since, task_id FROM time_entries WHERE running_since IS NOT NULL", {});
    if (sqlite3_step(s) == SQLITE_ROW) {
      const int64_t id = sqlite3_column_int64(s, 0);
      // Copied, along with the ids, before the statement is finalized, as the pointer would not
      // outlive it.
      const std::string since(reinterpret_cast<const char*>(sqlite3_column_text(s, 1)));
      const int64_t task = sqlite3_column_int64(s, 2);
      sqlite3_finalize(s);
      sqlite3_stmt* e = bare_sql::prepare(d.conn(), "SELECT (julianday(?1) - julianday(?2)) * 1440.0",
                                          {std::string(now), since});
      sqlite3_step(e);
      // The fraction is dropped and the result raised to at least 1, so a timer stopped after 30
      // seconds, 0.5 minutes, still records one minute.
      const int64_t minutes = std::max<int64_t>(1, static_cast<int64_t>(sqlite3_column_double(e, 0)));
      sqlite3_finalize(e);
      bare_sql::write(d.conn(), "UPDATE time_entries SET minutes = ?1, running_since = NULL WHERE id = ?2",
                      {minutes, id});
      bare_sql::write(d.conn(),
                      "UPDATE tasks SET spent_min = spent_min + ?1, updated_at = strftime('%Y-%m-%dT%H:%M:%fZ', "
                      "'now') WHERE id = ?2",
                      {minutes, task});
      return id;
    }
    sqlite3_finalize(s);
    // Typed as int64_t because a lambda with a deduced return type needs the same type from every
    // return.
    return int64_t{0};
  };
  for (auto _ : state) {
    size_t n = bare_sql::query(d.conn(), "SELECT project_id FROM tasks WHERE id = ?1", {d.task});
    n += bare_sql::query(d.conn(), "SELECT scope FROM projects WHERE id = ?1", {d.project});
    n += bare_sql::query(d.conn(), "SELECT rate FROM project_rates WHERE project_id = ?1", {d.project});
    bare_sql::write(d.conn(), "SAVEPOINT bare", {});
    // A start first ends any timer still running. When the previous iteration has stopped its own,
    // this costs only the lookup and returns 0.
    stop("2025-08-01T09:00:00");
    bare_sql::write(d.conn(),
                    "INSERT INTO time_entries (scope, company_id, project_id, task_id, title, day, start, minutes, "
                    "running_since, billable, rate, source) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, 0, ?8, ?9, ?10, 'timer')",
                    {std::string("personal"), nullptr, d.project, d.task, std::string("Foco"), std::string("2025-08-01"),
                     std::string("09:00"), std::string("2025-08-01T09:00:00"), int64_t{1}, int64_t{0}});
    // Has to be taken before another insert on the connection; it names the entry read back below.
    const int64_t id = sqlite3_last_insert_rowid(d.conn());
    bare_sql::write(d.conn(), "RELEASE bare", {});
    n += bare_sql::query(d.conn(), by_id, {id});
    bare_sql::write(d.conn(), "SAVEPOINT bare", {});
    // Finds the entry just inserted through its running_since and closes it. The finished row
    // stays in the table, so the ledger grows by one entry per iteration.
    const int64_t stopped = stop("2025-08-01T09:25:00");
    bare_sql::write(d.conn(), "RELEASE bare", {});
    n += bare_sql::query(d.conn(), by_id, {stopped});
    benchmark::DoNotOptimize(n);
  }
}
BENCHMARK(BM_HoursStartStopBareSql)->Unit(benchmark::kMicrosecond);

// --- billing ---

void release_batch(Data& d) {
  // Finds the batch by its title, which fill() gives to no other entries. Detaching the entries
  // lets the next iteration bill the same ids again, and emptying the audit log keeps it from
  // growing with the iteration count. Both callers run this with the timer paused.
  bare_sql::write(d.conn(), "UPDATE time_entries SET document_id = NULL WHERE title = 'A faturar'", {});
  bare_sql::write(d.conn(), "DELETE FROM audit_log", {});
}

void BM_HoursBill500(benchmark::State& state) {
  auto& d = data();
  const std::string args = d.bill_args();
  for (auto _ : state) {
    benchmark::DoNotOptimize(d.send("hours_bill", args));
    state.PauseTiming();
    release_batch(d);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_HoursBill500)->Unit(benchmark::kMillisecond);

// The document, then each entry read by id and attached, in one transaction, and the audit row.
void BM_HoursBill500BareSql(benchmark::State& state) {
  auto& d = data();
  const std::string by_id = entry_sql + "t.id = ?1" + entry_order;
  for (auto _ : state) {
    size_t n = bare_sql::query(d.conn(), "SELECT scope, status FROM documents WHERE id = ?1", {d.draft});
    bare_sql::write(d.conn(), "SAVEPOINT bare", {});
    // Both statements are prepared once and bound again for each of the 500 entries, so the loop
    // measures the reads and updates rather than repeated parsing.
    sqlite3_stmt* read = bare_sql::prepare(d.conn(), by_id, {});
    sqlite3_stmt* attach =
        bare_sql::prepare(d.conn(), "UPDATE time_entries SET document_id = ?1 WHERE id = ?2", {});
    for (int64_t id : d.bill_ids) {
      bare_sql::bind(read, {id});
      n += bare_sql::read_all(read);
      bare_sql::bind(attach, {d.draft, id});
      sqlite3_step(attach);
    }
    // Finalized before the release, so neither statement is still open when the transaction
    // commits.
    sqlite3_finalize(read);
    sqlite3_finalize(attach);
    bare_sql::write(d.conn(), "RELEASE bare", {});
    bare_sql::write(d.conn(), "INSERT INTO audit_log (action, detail) VALUES ('hours.bill', ?1)",
                    {std::string("{\"document\":1,\"entries\":500}")});
    benchmark::DoNotOptimize(n);
    state.PauseTiming();
    release_batch(d);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_HoursBill500BareSql)->Unit(benchmark::kMillisecond);

}  // namespace
