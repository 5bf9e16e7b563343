// Finance commands over a large ledger: 200,000 transactions in 10 scopes, one of them holding
// 100,000 over five years with about 1,000 distinct descriptions. Each command runs through the
// dispatcher and stands beside the bare SQL its answer needs, measured in the same run on the same
// connection (goal: within 3×).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bare_sql.h"
#include "bench_app.h"
#include "db.h"
#include "finance.h"
#include "lib/gate.h"
#include "security.h"

namespace fs = std::filesystem;

namespace {

constexpr int large_rows = 100000;
constexpr int other_rows = 100000;  // spread over nine other scopes
constexpr int days = 1827;          // 2020-01-01 .. 2024-12-31
constexpr int import_rows = 5000;
constexpr int import_matches = 1000;
const std::string large = "personal";
const std::string today = "2024-07-01";

std::string day_text(int n) {
  using namespace std::chrono;
  const year_month_day d{sys_days{year{2020} / January / 1} + std::chrono::days{n}};
  char buf[11];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", static_cast<int>(d.year()), static_cast<unsigned>(d.month()),
                static_cast<unsigned>(d.day()));
  return buf;
}

// One statement row of the planned import.
struct ImportLine {
  std::string date, description, kind, key;
  int64_t amount;
  std::optional<int64_t> match;
};

struct Data : BenchApp {
  int64_t last_seeded = 0;  // rows above this id were written by an import and are removed again
  std::string import_args;  // finance_import of 5,000 rows into the large scope
  std::vector<ImportLine> lines;

  Data() : BenchApp("finance", 'f') {
    fill();
    plan_import();
  }

  void fill() {
    (void)sql_exec(conn(), "BEGIN");
    Stmt insert(conn(),
                "INSERT INTO transactions (scope, kind, description, category, account, amount, due, paid_at) "
                "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
    for (int i = 0; i < large_rows + other_rows; ++i) {
      const bool in_large = i < large_rows;
      const std::string scope = in_large ? large : "org:escopo-" + std::to_string(1 + i % 9);
      const std::string due = day_text(in_large ? static_cast<int>(int64_t{i} * days / large_rows) : i % days);
      // Most rows before the chosen today are paid on their day; one in ten stays open.
      const bool paid = due < today && i % 10 != 0;
      insert.reset()
          .bind(1, scope)
          .bind(2, i % 3 == 0 ? "in" : "out")
          .bind(3, "Descrição " + std::to_string(i % 1000))
          .bind(4, i % 7 == 0 ? std::string() : "Categoria " + std::to_string(i % 40))
          .bind(5, i % 4 == 0 ? std::string() : "Conta " + std::to_string(i % 5))
          .bind(6, int64_t{100 + i % 100000})
          .bind(7, due)
          .bind(8, paid ? std::optional<std::string>(due) : std::nullopt);
      (void)insert.run().ok();
    }
    (void)sql_exec(conn(), "COMMIT");
    last_seeded = sqlite3_last_insert_rowid(conn());
  }

  // 5,000 statement rows of the second half of 2024, the first 1,000 settling open expected rows
  // of the large scope; the rest new, with descriptions the scope has used before.
  void plan_import() {
    Stmt open(conn(),
              "SELECT id, kind, amount, due FROM transactions WHERE scope = ?1 AND paid_at IS NULL AND due >= ?2 "
              "ORDER BY id LIMIT ?3");
    open.bind(1, large).bind(2, today).bind(3, int64_t{import_matches});
    while (open.step()) {
      const int64_t amount = open.text(1) == "in" ? open.int64(2) : -open.int64(2);
      lines.push_back({open.text(3), "PIX " + std::to_string(lines.size()), open.text(1),
                       "ofx:m" + std::to_string(lines.size()), amount, open.int64(0)});
    }
    for (int i = static_cast<int>(lines.size()); i < import_rows; ++i) {
      const int64_t amount = (i % 3 == 0 ? 1 : -1) * int64_t{1000 + i};
      lines.push_back({day_text(days - 184 + i % 184), "Descrição " + std::to_string(i % 1000),
                       amount > 0 ? "in" : "out", "ofx:n" + std::to_string(i), amount, std::nullopt});
    }
    Json rows = Json::array();
    for (const auto& l : lines) {
      Json row = {{"date", l.date}, {"description", l.description}, {"amount", l.amount}, {"key", l.key}};
      row["matchId"] = l.match ? Json(*l.match) : Json(nullptr);
      rows.push_back(std::move(row));
    }
    import_args = json_write(Json{{"scope", large}, {"account", "Nubank"}, {"rows", rows}});
  }

  // Puts the ledger back as fill() left it.
  void undo_import() {
    Stmt gone(conn(), "DELETE FROM transactions WHERE id > ?1");
    (void)gone.bind(1, last_seeded).run().ok();
    Stmt reopen(
        conn(),
        "UPDATE transactions SET paid_at = NULL, import_key = NULL WHERE scope = ?1 AND import_key IS NOT NULL");
    (void)reopen.bind(1, large).run().ok();
  }
};

Data& data() {
  static Data d;
  return d;
}

const std::string tx_select = "SELECT " + std::string(tx_columns) + " FROM transactions ";

// --- finance_list of one month of the large scope ---

void BM_FinanceListMonth(benchmark::State& state) {
  auto& d = data();
  const std::string args = R"({"scope":"personal","from":"2024-03-01","to":"2024-03-31"})";
  for (auto _ : state) benchmark::DoNotOptimize(d.send("finance_list", args));
}
BENCHMARK(BM_FinanceListMonth)->Unit(benchmark::kMillisecond);

void BM_FinanceListMonthBareSql(benchmark::State& state) {
  auto& d = data();
  const std::string sql =
      tx_select + "WHERE scope = ?1 AND ((due BETWEEN ?2 AND ?3) OR (paid_at BETWEEN ?2 AND ?3)) ORDER BY due, id";
  for (auto _ : state)
    benchmark::DoNotOptimize(
        bare_sql::query(d.conn(), sql, {large, std::string("2024-03-01"), std::string("2024-03-31")}));
}
BENCHMARK(BM_FinanceListMonthBareSql)->Unit(benchmark::kMillisecond);

// --- finance_overdue of the large scope ---

void BM_FinanceOverdue(benchmark::State& state) {
  auto& d = data();
  const std::string args = R"({"scope":"personal","today":")" + today + "\"}";
  for (auto _ : state) benchmark::DoNotOptimize(d.send("finance_overdue", args));
}
BENCHMARK(BM_FinanceOverdue)->Unit(benchmark::kMillisecond);

void BM_FinanceOverdueBareSql(benchmark::State& state) {
  auto& d = data();
  const std::string sql = tx_select + "WHERE scope = ?1 AND paid_at IS NULL AND due < ?2 ORDER BY due";
  for (auto _ : state) benchmark::DoNotOptimize(bare_sql::query(d.conn(), sql, {large, today}));
}
BENCHMARK(BM_FinanceOverdueBareSql)->Unit(benchmark::kMillisecond);

// --- finance_names of the large scope ---

void BM_FinanceNames(benchmark::State& state) {
  auto& d = data();
  for (auto _ : state) benchmark::DoNotOptimize(d.send("finance_names", R"({"scope":"personal"})"));
}
BENCHMARK(BM_FinanceNames)->Unit(benchmark::kMillisecond);

void BM_FinanceNamesBareSql(benchmark::State& state) {
  auto& d = data();
  auto names = [](const std::string& col, const std::string& kind) {
    return "SELECT " + col + " FROM transactions WHERE scope = ?1 AND " + col + " <> ''" + kind + " GROUP BY " + col +
           " ORDER BY count(*) DESC, max(id) DESC LIMIT 30";
  };
  for (auto _ : state) {
    size_t n = bare_sql::query(d.conn(), names("category", ""), {large});
    n += bare_sql::query(d.conn(), names("account", ""), {large});
    n += bare_sql::query(d.conn(), names("description", " AND kind = 'in'"), {large});
    n += bare_sql::query(d.conn(), names("description", " AND kind = 'out'"), {large});
    benchmark::DoNotOptimize(n);
  }
}
BENCHMARK(BM_FinanceNamesBareSql)->Unit(benchmark::kMillisecond);

// --- finance_import of 5,000 rows, 1,000 of them settling expected rows ---

void BM_FinanceImport(benchmark::State& state) {
  auto& d = data();
  for (auto _ : state) {
    Answer a = d.send("finance_import", d.import_args);
    if (a.text != R"({"inserted":4000,"matched":1000,"skipped":0})") state.SkipWithError(a.text.c_str());
    state.PauseTiming();
    d.undo_import();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_FinanceImport)->Unit(benchmark::kMillisecond)->Iterations(5);

// The statements each row needs (key lookup, then the update or the insert) in one transaction,
// plus one read of the scope's descriptions and categories.
void BM_FinanceImportBareSql(benchmark::State& state) {
  auto& d = data();
  sqlite3* c = d.conn();
  for (auto _ : state) {
    sqlite3_exec(c, "BEGIN", nullptr, nullptr, nullptr);
    size_t n = bare_sql::query(
        c, "SELECT id, description, category FROM transactions WHERE scope = ?1 AND category <> ''", {large});
    sqlite3_stmt* seen = bare_sql::prepare(c, "SELECT id FROM transactions WHERE scope = ?1 AND import_key = ?2", {});
    sqlite3_stmt* settle = bare_sql::prepare(
        c,
        "UPDATE transactions SET paid_at = ?1, import_key = ?2, account = CASE WHEN account = '' THEN ?3 ELSE "
        "account END, updated_at = strftime('%Y-%m-%dT%H:%M:%fZ', 'now') "
        "WHERE id = ?4 AND scope = ?5 AND paid_at IS NULL AND kind = ?6",
        {});
    sqlite3_stmt* insert = bare_sql::prepare(c,
                                             "INSERT INTO transactions (scope, kind, description, category, account, "
                                             "amount, due, paid_at, import_key) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, "
                                             "?7, ?8)",
                                             {});
    for (const auto& l : d.lines) {
      bare_sql::bind(seen, {large, l.key});
      n += bare_sql::read_all(seen);
      if (l.match) {
        bare_sql::bind(settle, {l.date, l.key, std::string("Nubank"), *l.match, large, l.kind});
        sqlite3_step(settle);
      } else {
        bare_sql::bind(insert, {large, l.kind, l.description, std::string("Categoria 1"), std::string("Nubank"),
                                l.amount < 0 ? -l.amount : l.amount, l.date, l.key});
        sqlite3_step(insert);
      }
    }
    sqlite3_finalize(seen);
    sqlite3_finalize(settle);
    sqlite3_finalize(insert);
    sqlite3_exec(c, "COMMIT", nullptr, nullptr, nullptr);
    benchmark::DoNotOptimize(n);
    state.PauseTiming();
    d.undo_import();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_FinanceImportBareSql)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
