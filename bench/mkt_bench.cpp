// The marketing data of one scope out of two, each with 5,000 companies, 200 campaigns, 20,000
// spend entries, 5,000 links and 20,000 touches. The command runs through the dispatcher and
// stands beside its five statements read bare, measured in the same run on the same encrypted
// file (goal: within 2×).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "bare_sql.h"
#include "bench_app.h"
#include "db.h"

namespace {

constexpr int companies = 5000;
constexpr int campaigns = 200;
constexpr int spend_rows = 20000;
constexpr int links = 5000;
// Must stay at least as large as links, and links a multiple of campaigns, for the pairing of
// touches with links and campaigns in fill() to hold.
constexpr int touches = 20000;
const char* const placements[] = {"instagram-bio", "instagram-ads", "google-ads", "email",
                                  "whatsapp",      "linkedin",      "impresso"};

// Fills the benchmark database once. Both scopes get rows of the same shape, so a read for
// org:acme has to leave out half of each table.
struct Data : BenchApp {
  Data() : BenchApp("mkt", 'm') {
    (void)sql_exec(conn(), "BEGIN");
    // Both fills share one transaction, so the inserts don't pay for a commit each. ANALYZE runs
    // after the commit, so the query planner gets statistics on the full tables.
    for (const std::string scope : {"personal", "org:acme"}) fill(scope);
    (void)sql_exec(conn(), "COMMIT");
    (void)sql_exec(conn(), "ANALYZE");
  }

  void fill(const std::string& scope) {
    Stmt company(conn(), "INSERT INTO companies (scope, name, source) VALUES (?1, ?2, ?3)");
    Stmt campaign(conn(),
                  "INSERT INTO mkt_campaigns (scope, name, slug, channel, paid, notes, archived) "
                  "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
    Stmt spend(conn(), "INSERT INTO mkt_spend (campaign_id, day, amount, note) VALUES (?1, ?2, ?3, ?4)");
    Stmt link(conn(), "INSERT INTO mkt_links (campaign_id, destination, placement, content) VALUES (?1, ?2, ?3, ?4)");
    Stmt touch(conn(),
               "INSERT INTO mkt_touches (company_id, channel, campaign_id, link_id, at, note) "
               "VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
    // The first rowid of each parent table in this scope. Children compute their parent's id as
    // first + i % count, which relies on each parent's rows being inserted in one unbroken loop
    // with consecutive rowids.
    int64_t first_company = 0, first_campaign = 0, first_link = 0;
    for (int c = 0; c < companies; ++c) {
      company.reset().bind(1, scope).bind(2, "Empresa " + std::to_string(c)).bind(3, c % 3 ? "Instagram" : "");
      (void)company.run().ok();
      if (c == 0) first_company = sqlite3_last_insert_rowid(conn());
    }
    for (int c = 0; c < campaigns; ++c) {
      // Odd campaigns are paid Meta Ads and even ones unpaid Google Ads. Every tenth is archived,
      // 20 of the 200, which gives the sort by archived two groups.
      campaign.reset()
          .bind(1, scope)
          .bind(2, "Campanha " + std::to_string(c))
          .bind(3, "campanha-" + std::to_string(c))
          .bind(4, c % 2 ? "Meta Ads" : "Google Ads")
          .bind(5, int64_t{c % 2})
          .bind(6, "anotações da campanha")
          .bind(7, int64_t{c % 10 == 0});
      (void)campaign.run().ok();
      if (c == 0) first_campaign = sqlite3_last_insert_rowid(conn());
    }
    char day[16];
    for (int i = 0; i < spend_rows; ++i) {
      // The day stops at 28, so the date exists in every month: i = 40 gives 2025-05-13. The ten
      // characters and the terminator fit in the buffer.
      std::snprintf(day, sizeof day, "2025-%02d-%02d", 1 + i % 12, 1 + i % 28);
      spend.reset()
          .bind(1, first_campaign + i % campaigns)
          .bind(2, std::string(day))
          .bind(3, int64_t{1000 + i})
          .bind(4, "impulsionamento");
      (void)spend.run().ok();
    }
    for (int i = 0; i < links; ++i) {
      link.reset()
          .bind(1, first_campaign + i % campaigns)
          .bind(2, "https://site.com.br/pagina-" + std::to_string(i % 40) + (i % 5 ? "" : "?a=1#topo"))
          .bind(3, placements[i % 7])
          .bind(4, i % 3 ? "variacao-" + std::to_string(i % 9) : std::string());
      (void)link.run().ok();
      if (i == 0) first_link = sqlite3_last_insert_rowid(conn());
    }
    for (int i = 0; i < touches; ++i) {
      std::snprintf(day, sizeof day, "2025-%02d-%02d", 1 + i % 12, 1 + i % 28);
      // One touch in four has no campaign. Links go to odd i, which are never multiples of 4, so a
      // touch with a link has a campaign too. That campaign is also the link's own: i = 5201 takes
      // campaign offset 1 and link offset 201, and 201 % 200 is 1.
      const bool tagged = i % 4 != 0;
      touch.reset()
          .bind(1, first_company + i % companies)
          .bind(2, tagged ? "Meta Ads" : "Indicação")
          .bind(3, tagged ? std::optional<int64_t>(first_campaign + i % campaigns) : std::nullopt)
          .bind(4, i % 2 ? std::optional<int64_t>(first_link + i % links) : std::nullopt)
          .bind(5, std::string(day))
          .bind(6, i % 5 ? "" : "veio pelo anúncio");
      (void)touch.run().ok();
    }
  }
};

// Built on the first call, which both benchmarks make before their timed loop, so filling the
// tables is not measured.
Data& data() {
  static Data d;
  return d;
}

// Each statement takes the scope as its sole parameter, so one argument list serves all five. In
// SQLite, CROSS JOIN keeps the left table as the outer loop: the scope's campaigns or companies
// are found first, then their children.
const char* const bare_statements[] = {
    "SELECT id, name, source, created_at FROM companies WHERE scope = ?1 ORDER BY name COLLATE NOCASE",
    "SELECT id, scope, name, slug, channel, paid, notes, archived FROM mkt_campaigns WHERE scope = ?1 "
    "ORDER BY archived, name COLLATE NOCASE",
    "SELECT s.id, s.campaign_id, s.day, s.amount, s.note, s.finance_tx FROM mkt_campaigns c "
    "CROSS JOIN mkt_spend s ON s.campaign_id = c.id WHERE c.scope = ?1 ORDER BY s.day DESC, s.id DESC",
    "SELECT l.id, l.campaign_id, l.destination, l.placement, l.content, l.created_at, c.slug "
    "FROM mkt_campaigns c CROSS JOIN mkt_links l ON l.campaign_id = c.id WHERE c.scope = ?1 ORDER BY l.id DESC",
    "SELECT t.id, t.company_id, t.channel, t.campaign_id, t.link_id, t.at, t.note FROM companies co "
    "CROSS JOIN mkt_touches t ON t.company_id = co.id WHERE co.scope = ?1 ORDER BY t.at, t.id",
};

void BM_MktData(benchmark::State& state) {
  auto& d = data();
  size_t bytes = 0;
  for (auto _ : state) {
    Answer a = d.send("mkt_data", R"({"scope":"org:acme"})");
    bytes = a.text.size();
    benchmark::DoNotOptimize(a);
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_MktData)->Unit(benchmark::kMillisecond);

void BM_MktDataBareSql(benchmark::State& state) {
  auto& d = data();
  for (auto _ : state) {
    size_t n = 0;
    // The results are added up and handed to DoNotOptimize, so the reads stay in the measured
    // work.
    for (const char* sql : bare_statements) n += bare_sql::query(d.conn(), sql, {std::string("org:acme")});
    benchmark::DoNotOptimize(n);
  }
}
BENCHMARK(BM_MktDataBareSql)->Unit(benchmark::kMillisecond);

}  // namespace
