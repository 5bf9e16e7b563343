// Prospecting's roads in: 5,000 rows imported into a scope that already holds 20,000 leads (half
// the rows with a phone, 10% exact duplicates, 10% look-alikes), and the campaign list of 200
// campaigns over 50,000 leads and 5,000 opportunities, each beside the bare SQL it needs,
// measured in the same run on the same encrypted file (goal: within 2×).
#include <benchmark/benchmark.h>

#include <string>

#include "bare_sql.h"
#include "bench_app.h"
#include "business/prospect.h"

namespace {

constexpr int existing = 20000;
// Duplicates and look-alikes point at lead 2 * i + 1, at most 9,983 here, so existing has to stay
// at least twice this number for them to find their lead.
constexpr int batch = 5000;

// Seven digits follow the 7, so lead 7 gets "(19) 970000007". The numbers that start with 3
// further down can never equal one of these.
std::string phone_of(int i) { return "(19) 9" + std::to_string(70000000 + i); }

// Holds the seeded scope and the same incoming rows in two forms: JSON text for the program,
// decoded leads for the bare SQL. Both benchmarks call undo() after each iteration to get the
// seeded leads back.
struct ImportData : BenchApp {
  // The id of the last seeded lead. undo() deletes whatever lies above it, so nothing meant to
  // stay may be inserted after it is read.
  int64_t last_id = 0;
  std::string rows;  // the `rows` argument
  // In the order of the JSON rows; the bare benchmark works out its keys and scores from these.
  std::vector<LeadIn> parsed;

  ImportData() : BenchApp("prospect-import", 'i') {
    (void)sql_exec(conn(), "BEGIN");
    Stmt s(conn(),
           "INSERT INTO leads (scope, name, city, phone, source, match_key, score) VALUES ('personal', ?1, ?2, ?3, "
           "'gmaps', ?4, 10)");
    // Odd leads have a phone and are in Americana, even ones have no phone and are in Limeira. The
    // rows below aim at odd leads for that reason.
    for (int i = 0; i < existing; ++i) {
      LeadIn l;
      l.name = "Padaria Existente " + std::to_string(i);
      l.city = i % 2 ? "Americana" : "Limeira";
      l.phone = i % 2 ? phone_of(i) : "";
      // The key comes from the same function that the bare benchmark applies to the incoming rows,
      // so equal leads get equal keys.
      s.reset().bind(1, l.name).bind(2, l.city).bind(3, l.phone).bind(4, lead_match_key(l));
      (void)s.run().ok();
    }
    (void)sql_exec(conn(), "COMMIT");
    (void)sql_exec(conn(), "ANALYZE");
    last_id = sqlite3_last_insert_rowid(conn());

    Json list = Json::array();
    for (int i = 0; i < batch; ++i) {
      // rating and reviews are set on every row, and the bare insert relies on it when it
      // dereferences both.
      Json r = {{"city", "Americana"}, {"site", i % 3 ? "padaria.com.br" : ""}, {"rating", 4.6}, {"reviews", 60}};
      if (i % 10 == 0) {  // an exact duplicate of an existing lead with a phone
        // Row 10 repeats lead 21 with its name, city and phone "(19) 970000021".
        r["name"] = "Padaria Existente " + std::to_string(2 * i + 1);
        r["phone"] = phone_of(2 * i + 1);
      } else if (i % 10 == 1) {  // a look-alike of an existing lead
        // Row 11 becomes "PADARIA EXISTENTE 23 LTDA" with the phone "(19) 31000011": close to lead
        // 23 in name and in the same city, but with another number.
        r["name"] = "PADARIA EXISTENTE " + std::to_string(2 * i + 1) + " LTDA";
        r["phone"] = "(19) 3" + std::to_string(1000000 + i);
      } else {
        r["name"] = "Padaria Nova " + std::to_string(i);
        // Even rows keep no phone at all, so part of the new leads can be told apart by name and
        // city alone.
        if (i % 2) r["phone"] = "(19) 3" + std::to_string(2000000 + i);
      }
      list.push_back(r);
      parsed.push_back(decode::read<LeadIn>(r).value());
    }
    rows = json_write(Json{{"scope", "personal"}, {"campaignId", nullptr}, {"source", "csv"}, {"rows", list}});
  }
  // Outside the timing; without the foreign-key checks, each of which would scan the table for
  // leads pointing at the deleted one.
  void undo() {
    (void)sql_exec(conn(), "PRAGMA foreign_keys = OFF");
    (void)sql_exec(conn(), "DELETE FROM leads WHERE id > " + std::to_string(last_id));
    (void)sql_exec(conn(), "PRAGMA foreign_keys = ON");
    (void)sql_exec(conn(), "DELETE FROM audit_log");
  }
};

ImportData& import_data() {
  static ImportData d;
  return d;
}

// Through the dispatcher with the arguments as the door hands them over, already parsed: the
// reading of the page's JSON text is the door's, not the import's.
void BM_ProspectImport(benchmark::State& state) {
  auto& d = import_data();
  // Parsed once; each iteration takes a copy with the timer stopped, because the call is moved
  // into serve_call and cannot be used again.
  const Json args = json_parse(d.rows).value();
  for (auto _ : state) {
    state.PauseTiming();
    Call call;
    call.name = "prospect_import";
    call.args = args;
    Answer out;
    // The callback writes into a local of this iteration, and out is read as soon as serve_call
    // returns, so the answer must have arrived by then.
    call.respond = [&out](Answer a) { out = std::move(a); };
    state.ResumeTiming();
    serve_call(d.app, std::move(call));
    benchmark::DoNotOptimize(out);
    state.PauseTiming();
    if (!out.ok) state.SkipWithError(out.text.c_str());
    // Without this the second iteration would find all 5,000 rows already in the scope and measure
    // an import of duplicates.
    d.undo();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_ProspectImport)->Unit(benchmark::kMillisecond);

// One read of the scope's ids, names and cities, 5,000 match-key look-ups and 5,000 inserts of
// precomputed values in one transaction.
void BM_ProspectImportBareSql(benchmark::State& state) {
  auto& d = import_data();
  // Keys, criteria and scores run parallel to parsed: index i is the same row in all four. They
  // are worked out before the loop, so matching and scoring cost nothing in the bare figure.
  std::vector<std::string> keys, criteria;
  std::vector<int64_t> scores;
  const std::vector<SignalCfg> signals = prospect_profile_load(d.conn(), "personal").value().signals;
  for (const auto& r : d.parsed) {
    keys.push_back(lead_match_key(r));
    const LeadScore scored = lead_score(r, signals);
    scores.push_back(scored.score);
    criteria.push_back(criteria_json(scored.criteria));
  }
  for (auto _ : state) {
    bare_sql::write(d.conn(), "BEGIN IMMEDIATE", {});
    benchmark::DoNotOptimize(
        bare_sql::query(d.conn(), "SELECT id, name, city FROM leads WHERE scope = ?1", {std::string("personal")}));
    sqlite3_stmt* look =
        bare_sql::prepare(d.conn(), "SELECT id FROM leads WHERE scope = ?1 AND match_key = ?2 LIMIT 1", {});
    sqlite3_stmt* ins = bare_sql::prepare(
        d.conn(),
        "INSERT INTO leads (scope, campaign_id, name, category, city, district, address, phone, email, site, "
        "instagram, rating, reviews, employees, source, source_ref, match_key, score, criteria, dup_of) VALUES (?1, "
        "?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19, ?20)",
        {});
    for (size_t i = 0; i < d.parsed.size(); ++i) {
      const LeadIn& r = d.parsed[i];
      bare_sql::bind(look, {std::string("personal"), keys[i]});
      // A key already in the scope skips the row. The look-up runs in the same transaction as the
      // inserts, so it also sees rows added earlier in this loop. Neither statement is reset here;
      // that is left to bare_sql::bind.
      if (sqlite3_step(look) == SQLITE_ROW) continue;
      // Values go by position and must follow the column list above; the three nulls are
      // campaign_id, employees and dup_of.
      bare_sql::bind(ins, {std::string("personal"),
                           nullptr,
                           r.name,
                           r.category,
                           r.city,
                           r.district,
                           r.address,
                           r.phone,
                           r.email,
                           r.site,
                           r.instagram,
                           *r.rating,
                           *r.reviews,
                           nullptr,
                           std::string("csv"),
                           r.source_ref,
                           keys[i],
                           scores[i],
                           criteria[i],
                           nullptr});
      sqlite3_step(ins);
    }
    sqlite3_finalize(look);
    sqlite3_finalize(ins);
    bare_sql::write(d.conn(), "COMMIT", {});
    state.PauseTiming();
    d.undo();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_ProspectImportBareSql)->Unit(benchmark::kMillisecond);

struct CampaignData : BenchApp {
  CampaignData() : BenchApp("prospect-campaigns", 'k') {
    (void)sql_exec(conn(), "BEGIN");
    // 20 segments with ten cities each, so the city decides the order within a segment.
    Stmt camp(conn(), "INSERT INTO prospect_campaigns (scope, segment, city) VALUES ('personal', ?1, ?2)");
    for (int c = 0; c < 200; ++c)
      (void)camp.reset()
          .bind(1, "Segmento " + std::to_string(c % 20))
          .bind(2, "Cidade " + std::to_string(c))
          .run()
          .ok();
    Stmt company(conn(), "INSERT INTO companies (scope, name) VALUES ('personal', ?1)");
    for (int c = 0; c < 2500; ++c) (void)company.reset().bind(1, "Empresa " + std::to_string(c)).run().ok();
    const char* stages[] = {"identificado", "qualificado", "contato", "proposta", "perdido"};
    Stmt opp(conn(),
             "INSERT INTO opportunities (company_id, title, stage, stage_at) VALUES (?1, 'Site', ?2, '2025-01-02')");
    // Relies on the companies having ids 1 to 2,500, as they do in a table filled from empty. Each
    // gets two opportunities, o and o + 2500, and both have the same stage because 2,500 is a
    // multiple of 5.
    for (int o = 0; o < 5000; ++o) (void)opp.reset().bind(1, int64_t{1 + o % 2500}).bind(2, stages[o % 5]).run().ok();
    Stmt lead(conn(),
              "INSERT INTO leads (scope, campaign_id, name, source, match_key, score, status, company_id) VALUES "
              "('personal', ?1, ?2, 'gmaps', ?2, ?3, ?4, ?5)");
    // Each campaign gets 250 leads. The 'crm' ones fall on l % 200 = 0, 20, … 180, so ten
    // campaigns consist of them entirely and the other 190 have none. Lead 40 belongs to campaign
    // 41 and company 3, whose two opportunities are at "contato".
    for (int l = 0; l < 50000; ++l) {
      const bool crm = l % 20 == 0;
      lead.reset()
          .bind(1, int64_t{1 + l % 200})
          .bind(2, "Lead " + std::to_string(l))
          .bind(3, int64_t{l % 101})
          .bind(4, crm ? "crm" : "new")
          .bind(5, crm ? std::optional<int64_t>(1 + (l / 20) % 2500) : std::nullopt);
      (void)lead.run().ok();
    }
    (void)sql_exec(conn(), "COMMIT");
    (void)sql_exec(conn(), "ANALYZE");
  }
};

CampaignData& campaign_data() {
  static CampaignData d;
  return d;
}

void BM_ProspectCampaigns(benchmark::State& state) {
  auto& d = campaign_data();
  for (auto _ : state) benchmark::DoNotOptimize(d.send("prospect_campaigns", R"({"scope":"personal"})"));
}
BENCHMARK(BM_ProspectCampaigns)->Unit(benchmark::kMillisecond);

void BM_ProspectCampaignsBareSql(benchmark::State& state) {
  auto& d = campaign_data();
  // Five figures per campaign, each from its own subquery over that campaign's leads. The fourth
  // counts opportunities, not leads: the 250 leads of campaign 41 give 500, while campaign 1,
  // whose companies are all at "identificado", gives 0. A campaign without leads would get zeros
  // and a null average.
  const std::string sql =
      "SELECT p.id, p.scope, p.segment, p.city, p.searched_at, "
      "(SELECT COUNT(*) FROM leads l WHERE l.campaign_id = p.id), "
      "(SELECT COUNT(*) FROM leads l WHERE l.campaign_id = p.id AND l.score >= 45), "
      "(SELECT COUNT(*) FROM leads l WHERE l.campaign_id = p.id AND l.status = 'crm'), "
      "(SELECT COUNT(*) FROM leads l JOIN opportunities o ON o.company_id = l.company_id WHERE l.campaign_id = p.id "
      "AND o.stage NOT IN ('identificado', 'qualificado')), "
      "(SELECT CAST(ROUND(AVG(l.score)) AS INTEGER) FROM leads l WHERE l.campaign_id = p.id) "
      "FROM prospect_campaigns p WHERE p.scope = ?1 ORDER BY p.segment COLLATE NOCASE, p.city COLLATE NOCASE";
  for (auto _ : state) benchmark::DoNotOptimize(bare_sql::query(d.conn(), sql, {std::string("personal")}));
}
BENCHMARK(BM_ProspectCampaignsBareSql)->Unit(benchmark::kMillisecond);

}  // namespace
