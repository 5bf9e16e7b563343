// Prospecting over 100,000 leads, 20,000 of them open in one scope, five criteria each: the lead
// list and the profile save that re-scores the scope's open leads, each beside the bare SQL it
// needs, measured in the same run on the same encrypted file (goal: within 2×).
#include <benchmark/benchmark.h>

#include <string>

#include "bare_sql.h"
#include "bench_app.h"
#include "business/prospect.h"

namespace {

constexpr int leads_total = 100000;
constexpr int leads_in_scope = 20000;
const std::string scope = "personal";

struct Data : BenchApp {
  std::string criteria;

  explicit Data(int total = leads_total) : BenchApp("prospect", 'p') { fill(total); }

  void fill(int total) {
    LeadIn sample;
    sample.site = "padaria.com.br";
    sample.rating = 4.7;
    sample.reviews = 30;
    criteria = criteria_json(lead_score(sample, signals_merge({{"site", true, 20, ""},
                                                               {"rating", true, 25, "4.5"},
                                                               {"reviews", true, 15, "50"},
                                                               {"instagram", true, 20, ""},
                                                               {"district", true, 20, ""}}))
                                 .criteria);
    (void)sql_exec(conn(), "BEGIN");
    Stmt s(conn(),
           "INSERT INTO leads (scope, name, category, city, district, address, phone, email, site, instagram, "
           "rating, reviews, employees, source, source_ref, match_key, score, criteria, status) "
           "VALUES (?1, ?2, 'Padaria', 'Americana', ?3, ?4, ?5, '', ?6, ?7, ?8, ?9, NULL, 'gmaps', ?10, ?11, ?12, "
           "?13, 'new')");
    for (int i = 0; i < total; ++i) {
      const bool mine = i % (total / leads_in_scope) == 0;
      const std::string n = std::to_string(i);
      s.reset()
          .bind(1, mine ? scope : "org:outra" + std::to_string(i % 7))
          .bind(2, "Padaria número " + n)
          .bind(3, i % 3 ? "Centro" : "Vila Nova")
          .bind(4, "Rua das Flores, " + n)
          .bind(5, "(19) 9" + std::to_string(80000000 + i))
          .bind(6, i % 2 ? "padaria" + n + ".com.br" : "")
          .bind(7, i % 4 ? "@padaria" + n : "")
          .bind(8, 3.0 + (i % 21) / 10.0)
          .bind(9, int64_t{i % 200})
          .bind(10, "https://maps.example/place/" + n)
          .bind(11, "t:199" + std::to_string(80000000 + i))
          .bind(12, int64_t{i % 101})
          .bind(13, criteria);
      (void)s.run().ok();
    }
    (void)sql_exec(conn(), "COMMIT");
    (void)sql_exec(conn(), "ANALYZE");
  }
};

Data& data() {
  static Data d;
  return d;
}

// The window's workspace: the scope's 20,000 leads alone.
Data& scope_alone() {
  static Data d(leads_in_scope);
  return d;
}

const std::string list_sql = "SELECT " + std::string(LEAD_COLUMNS) +
                             " FROM leads l LEFT JOIN leads d ON d.id = l.dup_of WHERE l.scope = ?1 AND (?2 IS NULL "
                             "OR l.campaign_id = ?2) ORDER BY l.score DESC, l.id";

void BM_ProspectLeads(benchmark::State& state) {
  auto& d = data();
  for (auto _ : state)
    benchmark::DoNotOptimize(d.send("prospect_leads", R"({"scope":"personal","campaignId":null,"status":[]})"));
}
BENCHMARK(BM_ProspectLeads)->Unit(benchmark::kMillisecond);

void BM_ProspectLeadsBareSql(benchmark::State& state) {
  auto& d = data();
  for (auto _ : state) benchmark::DoNotOptimize(bare_sql::query(d.conn(), list_sql, {scope, nullptr}));
}
BENCHMARK(BM_ProspectLeadsBareSql)->Unit(benchmark::kMillisecond);

// The lead list of a database of the scope's 20,000 leads alone under page caches of several sizes
// (KiB), with the memory the cache holds after it: what the connection's cache size is chosen
// from. The size the program opens with comes back after each case.
void BM_ProspectLeadsCacheKiB(benchmark::State& state) {
  auto& d = scope_alone();
  int64_t chosen = -2000;
  if (Stmt s(d.conn(), "PRAGMA cache_size"); s.step()) chosen = s.int64(0);
  (void)sql_exec(d.conn(), "PRAGMA cache_size = -" + std::to_string(state.range(0)));
  for (auto _ : state)
    benchmark::DoNotOptimize(
        d.send("prospect_leads", R"({"scope":"personal","campaignId":null,"status":[],"brief":true})"));
  int used = 0, highest = 0;
  sqlite3_db_status(d.conn(), SQLITE_DBSTATUS_CACHE_USED, &used, &highest, 0);
  state.counters["cache_MB"] = used / 1048576.0;
  (void)sql_exec(d.conn(), "PRAGMA cache_size = " + std::to_string(chosen));
}
BENCHMARK(BM_ProspectLeadsCacheKiB)
    ->Arg(2000)
    ->Arg(8192)
    ->Arg(16384)
    ->Arg(32768)
    ->Arg(65536)
    ->Arg(131072)
    ->Unit(benchmark::kMillisecond);

// Every save re-scores the same 20,000 open leads: the weights alternate so each run writes.
void BM_ProspectProfileSave(benchmark::State& state) {
  auto& d = data();
  int round = 0;
  for (auto _ : state) {
    const std::string weight = std::to_string(20 + (++round % 2));
    benchmark::DoNotOptimize(
        d.send("prospect_profile_save", R"({"profile":{"scope":"personal","signals":[)"
                                        R"({"id":"site","on":true,"weight":)" +
                                            weight +
                                            R"(},{"id":"rating","on":true,"weight":25,"value":"4.5"},)"
                                            R"({"id":"reviews","on":true,"weight":15,"value":"50"},)"
                                            R"({"id":"instagram","on":true,"weight":20},)"
                                            R"({"id":"district","on":true,"weight":20,"value":"Centro"}],"step":3}})"));
  }
}
BENCHMARK(BM_ProspectProfileSave)->Unit(benchmark::kMillisecond);

// The same SELECT, then 20,000 updates of precomputed values in one transaction through one
// prepared statement.
void BM_ProspectProfileSaveBareSql(benchmark::State& state) {
  auto& d = data();
  std::vector<int64_t> ids;
  {
    sqlite3_stmt* s = bare_sql::prepare(d.conn(), "SELECT id FROM leads WHERE scope = ?1", {scope});
    while (sqlite3_step(s) == SQLITE_ROW) ids.push_back(sqlite3_column_int64(s, 0));
    sqlite3_finalize(s);
  }
  int round = 0;
  for (auto _ : state) {
    const int64_t score = 40 + (++round % 2);
    bare_sql::write(d.conn(), "BEGIN IMMEDIATE", {});
    benchmark::DoNotOptimize(bare_sql::query(d.conn(), list_sql, {scope, nullptr}));
    sqlite3_stmt* u = bare_sql::prepare(d.conn(), "UPDATE leads SET score = ?1, criteria = ?2 WHERE id = ?3", {});
    for (int64_t id : ids) {
      bare_sql::bind(u, {score, d.criteria, id});
      sqlite3_step(u);
    }
    sqlite3_finalize(u);
    bare_sql::write(d.conn(), "COMMIT", {});
  }
}
BENCHMARK(BM_ProspectProfileSaveBareSql)->Unit(benchmark::kMillisecond);

}  // namespace
