// The client report list of one scope holding 500 reports of about 50 KB of content each, through
// the dispatcher, beside the bare SQL that reads the fourteen columns and parses each content
// text once, measured in the same run on the same connection (goal: within 3×).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "bare_sql.h"
#include "bench_app.h"
#include "business/creport.h"
#include "common/sql.h"
#include "lib/gate.h"

namespace {

constexpr int reports = 500;
constexpr size_t content_bytes = 50'000;

// A content snapshot shaped like the page's: cards, task lists, hour groups, payments.
std::string content(int n) {
  Json done = Json::array(), groups = Json::array(), payments = Json::array();
  for (int i = 0; i < 60; ++i)
    done.push_back({{"title", "Tarefa entregue número " + std::to_string(i) + " do relatório " + std::to_string(n)},
                    {"doneAt", "2025-03-" + std::to_string(10 + i % 18)}});
  for (int i = 0; i < 6; ++i) groups.push_back({{"label", "Grupo " + std::to_string(i)}, {"minutes", 90 * i}});
  for (int i = 0; i < 12; ++i)
    payments.push_back({{"label", "Parcela " + std::to_string(i)}, {"amount", 150000}, {"due", "2025-03-15"},
                        {"paidAt", nullptr}});
  Json c = {{"done", done},   {"hoursGroups", groups},   {"payments", payments},
            {"minutes", 1410}, {"progress", 0.42},       {"projectName", "Site institucional"}};
  std::string text = json_write(c);
  // Fill up to the size with a long free text, as a written summary would be.
  c["summary"] = std::string(text.size() < content_bytes ? content_bytes - text.size() - 14 : 0, 'a');
  return json_write(c);
}

struct Data : BenchApp {
  Data() : BenchApp("creport", 'r') {
    (void)sql_exec(conn(), "INSERT INTO projects (scope, name) VALUES ('personal', 'Site')");
    (void)sql_exec(conn(), "BEGIN");
    Stmt ins(conn(),
             "INSERT INTO client_reports (scope, kind, number, project_id, title, period_from, period_to, note, data) "
             "VALUES ('personal', 'projeto', ?1, 1, ?2, '2025-03-01', '2025-03-31', 'Olá! Segue o relatório.', ?3)");
    for (int i = 1; i <= reports; ++i) (void)ins.reset().bind(1, int64_t{i}).bind(2, "Relatório " + std::to_string(i)).bind(3, content(i)).run();
    // Another scope's reports, which the list must pass over.
    Stmt other(conn(),
               "INSERT INTO client_reports (scope, kind, number, title, period_from, period_to, data) "
               "VALUES ('org:outra', 'extrato', ?1, 'x', '2025-03-01', '2025-03-31', '{}')");
    for (int i = 1; i <= reports; ++i) (void)other.reset().bind(1, int64_t{i}).run();
    (void)sql_exec(conn(), "COMMIT");
    (void)sql_exec(conn(), "ANALYZE");
  }
};

Data& data() {
  static Data d;
  return d;
}

void BM_CreportList500(benchmark::State& state) {
  auto& d = data();
  size_t bytes = 0;
  for (auto _ : state) {
    Answer a = d.send("creport_list", R"({"scope":"personal"})");
    bytes = a.text.size();
    benchmark::DoNotOptimize(a);
  }
  state.counters["answer_MB"] = static_cast<double>(bytes) / 1e6;
}
BENCHMARK(BM_CreportList500)->Unit(benchmark::kMillisecond);

void BM_CreportList500BareSql(benchmark::State& state) {
  auto& d = data();
  const std::string sql =
      "SELECT id, scope, kind, number, project_id, company_id, title, period_from, period_to, note, data, sent_at, "
      "channel, created_at FROM client_reports WHERE scope = ?1 ORDER BY number DESC";
  for (auto _ : state) {
    sqlite3_stmt* s = bare_sql::prepare(d.conn(), sql, {std::string("personal")});
    size_t n = 0;
    while (sqlite3_step(s) == SQLITE_ROW) {
      for (int c = 0; c < 14; ++c) n += static_cast<size_t>(sqlite3_column_bytes(s, c));
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, 10));
      Json parsed = Json::parse(text, text + sqlite3_column_bytes(s, 10), nullptr, false);
      n += parsed.size();
    }
    sqlite3_finalize(s);
    benchmark::DoNotOptimize(n);
  }
}
BENCHMARK(BM_CreportList500BareSql)->Unit(benchmark::kMillisecond);

}  // namespace
