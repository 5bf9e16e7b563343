// CRM commands over one large scope: 5,000 companies, 10,000 contacts, 20,000 opportunities and
// 200,000 interactions, one company holding 5,000 of them. Each command runs through the
// dispatcher and stands beside the bare SQL its answer needs, measured in the same run on the same
// connection (goal: within 3×).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "bare_sql.h"
#include "bench_app.h"
#include "business/crm.h"
#include "db.h"
#include "lib/gate.h"
#include "security.h"

namespace fs = std::filesystem;

namespace {

// Seeds one database on first use, then times pairs of benchmarks over it: one sends a JSON
// command, its twin runs hand-written SQL on the same connection. They all reach the data through
// data(), which builds it once, so what one benchmark writes is still there for the next. The four
// listing pairs are registered ahead of the writes and by default run first, on the rows as fill()
// left them. The edit pair has to stay before the move pair, since an edit stays within its stage
// only while the row is still in contato.
constexpr int companies = 5000;
constexpr int contacts_per_company = 2;
constexpr int opps_per_company = 4;
constexpr int interactions = 200000;
// Interactions 0 to 4,999 go to the first company; the other 195,000 are dealt out to 4,999
// companies, about 39 each.
constexpr int busiest_share = 5000;  // interactions of the first company
const std::string scope = "personal";
const std::string today = "2025-03-07";
// fill() picks from this list modulo 10, so adding or removing a stage means changing that number
// too. The last two, ganho and perdido, are the closed stages that companies_sql leaves out of its
// open totals.
const char* const stage_keys[] = {"identificado", "qualificado", "contato",    "conversa", "reuniao",
                                  "diagnostico",  "proposta",    "negociacao", "ganho",    "perdido"};
// Picked modulo 7 in fill(). Rows of kind estagio do not count when companies_sql looks for a
// company's latest interaction.
const char* const kinds[] = {"ligacao", "whatsapp", "email", "reuniao", "visita", "nota", "estagio"};

struct Data : BenchApp {
  int64_t busiest = 0;
  int64_t edited = 0;  // the opportunity the edit and move benchmarks work on

  // The base class and the zero initialisers above are done before this body runs, so fill() can
  // use conn() and the ids it stores are kept.
  Data() : BenchApp("crm", 'f') { fill(); }

  // One transaction holds the 235,000 bulk inserts; without it each would commit separately and
  // setup would be far slower. ANALYZE then gives the query planner statistics for the filled
  // tables.
  void fill() {
    (void)sql_exec(conn(), "BEGIN");
    Stmt company(conn(),
                 "INSERT INTO companies (scope, name, segment, city, phone, notes) VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
    Stmt contact(conn(), "INSERT INTO contacts (company_id, name, email, decides) VALUES (?1, ?2, ?3, ?4)");
    Stmt opp(conn(),
             "INSERT INTO opportunities (company_id, title, value, monthly, stage, chance, stage_at, ord) "
             "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
    Stmt note(conn(), "INSERT INTO interactions (company_id, kind, text, at) VALUES (?1, ?2, ?3, ?4)");
    // Runs on across companies, from 1 to 20,000, so no two seeded opportunities share a position.
    int64_t ord = 0;
    for (int c = 0; c < companies; ++c) {
      // The statement is prepared once and reused. SQLite takes new bindings only after a reset,
      // which is why each chain starts with one.
      company.reset()
          .bind(1, scope)
          .bind(2, "Empresa " + std::to_string(c))
          .bind(3, "Segmento " + std::to_string(c % 30))
          .bind(4, "Cidade " + std::to_string(c % 50))
          .bind(5, "81 9" + std::to_string(10000000 + c))
          .bind(6, "anotações da empresa " + std::to_string(c));
      (void)company.run().ok();
      // Must be read before the contacts go in, because each later insert on this connection
      // replaces the last rowid.
      const int64_t id = sqlite3_last_insert_rowid(conn());
      if (c == 0) busiest = id;
      for (int k = 0; k < contacts_per_company; ++k) {
        // People are numbered through the whole scope: company 3 gets Pessoa 6 and Pessoa 7, and
        // the first of the two decides.
        contact.reset()
            .bind(1, id)
            .bind(2, "Pessoa " + std::to_string(c * contacts_per_company + k))
            .bind(3, "p" + std::to_string(c) + "@x.com")
            .bind(4, int64_t{k == 0 ? 1 : 0});
        (void)contact.run().ok();
      }
      for (int k = 0; k < opps_per_company; ++k) {
        // Neighbouring companies start one stage apart. Company 8 gets ganho, perdido,
        // identificado and qualificado, so two of its four opportunities are open.
        const char* stage = stage_keys[(c + k) % 10];
        // Values cycle from 10,000 to 200,000 and chances stay within 0 to 100: company 8's first
        // opportunity has value 90,000 and chance 56. The day has a fixed leading zero, so the
        // date holds only for up to nine opportunities per company.
        opp.reset()
            .bind(1, id)
            .bind(2, "Projeto " + std::to_string(k))
            .bind(3, int64_t{10000 * (1 + (c + k) % 20)})
            .bind(4, int64_t{k == 3 ? 1 : 0})
            .bind(5, stage)
            .bind(6, int64_t{(c * 7 + k) % 101})
            .bind(7, "2025-01-0" + std::to_string(1 + k))
            .bind(8, ++ord);
        (void)opp.run().ok();
      }
    }
    // The busiest company first, then the rest spread over the others.
    for (int i = 0; i < interactions; ++i) {
      // Relies on the company ids being consecutive from busiest. The remainder runs from 0 to
      // 4,998, which reaches busiest + 1 to busiest + 4,999: i = 5000 lands on busiest + 2 and i =
      // 9998 on busiest + 1.
      const int64_t company_id = i < busiest_share ? busiest : busiest + 1 + (i % (companies - 1));
      char at[20];
      // One entry in three carries a time, the others only a date, and the day stops at 28 so that
      // it exists in February too. For i = 27 the text is 2024-04-28T10:30, 16 characters, which
      // fit the buffer with their terminator.
      std::snprintf(at, sizeof at, i % 3 ? "2024-%02d-%02d" : "2024-%02d-%02dT10:30", 1 + i % 12, 1 + i % 28);
      note.reset()
          .bind(1, company_id)
          .bind(2, kinds[i % 7])
          .bind(3, "Conversa número " + std::to_string(i))
          .bind(4, std::string(at));
      (void)note.run().ok();
    }
    (void)sql_exec(conn(), "COMMIT");
    (void)sql_exec(conn(), "ANALYZE");
    // Has the company, value, stage and chance that the edit benchmark sends, so among those
    // fields an edit changes only the title.
    Opportunity target{};
    target.company_id = busiest;
    target.title = "Alvo";
    target.value = 5000;
    target.stage = "contato";
    target.chance = 15;
    edited = crm_opp_upsert(conn(), target, today).value();
  }
};

// The static is built at the first call. The benchmarks call this before their loops, so the
// filling is not timed, and repeated runs reuse the same rows.
Data& data() {
  static Data d;
  return d;
}

// The sum and the count must keep the same stage filter to describe the same opportunities. SUM
// over no rows is NULL, hence the COALESCE; COUNT gives 0 by itself, and MAX stays NULL for a
// company with no interactions.
const std::string companies_sql =
    "SELECT co.id, co.scope, co.name, co.segment, co.city, co.site, co.instagram, co.phone, co.notes, co.source, "
    "co.icp_score, co.legal_basis, co.note_path, "
    "(SELECT COALESCE(SUM(o.value), 0) FROM opportunities o WHERE o.company_id = co.id AND o.stage NOT IN ('ganho', "
    "'perdido')), "
    "(SELECT COUNT(*) FROM opportunities o WHERE o.company_id = co.id AND o.stage NOT IN ('ganho', 'perdido')), "
    "(SELECT MAX(i.at) FROM interactions i WHERE i.company_id = co.id AND i.kind <> 'estagio') "
    "FROM companies co WHERE co.scope = ?1 ORDER BY co.name COLLATE NOCASE";
// Ends before any WHERE so that callers can append a scope filter with its order, or a single id.
// The contact needs a LEFT JOIN: fill() names no contact on its opportunities, and an inner join
// would drop them.
const std::string opp_sql =
    "SELECT o.id, o.company_id, o.contact_id, o.title, o.value, o.monthly, o.stage, o.chance, o.stage_at, "
    "o.follow_up_at, o.follow_up, o.lost_reason, o.closed_at, o.finance_tx, o.note_path, o.ord, o.created_at, "
    "co.name, ct.name, co.scope FROM opportunities o JOIN companies co ON co.id = o.company_id "
    "LEFT JOIN contacts ct ON ct.id = o.contact_id";
const std::string label_sql = "SELECT value FROM settings WHERE key = 'ui.vocab'";

// --- the four listings ---

void BM_CrmCompanies(benchmark::State& state) {
  auto& d = data();
  // DoNotOptimize keeps the compiler from discarding an answer that nothing else reads.
  for (auto _ : state) benchmark::DoNotOptimize(d.send("crm_companies", R"({"scope":"personal"})"));
}
BENCHMARK(BM_CrmCompanies)->Unit(benchmark::kMillisecond);

void BM_CrmCompaniesBareSql(benchmark::State& state) {
  auto& d = data();
  for (auto _ : state) benchmark::DoNotOptimize(bare_sql::query(d.conn(), companies_sql, {scope}));
}
BENCHMARK(BM_CrmCompaniesBareSql)->Unit(benchmark::kMillisecond);

void BM_CrmContacts(benchmark::State& state) {
  auto& d = data();
  for (auto _ : state) benchmark::DoNotOptimize(d.send("crm_contacts", R"({"scope":"personal"})"));
}
BENCHMARK(BM_CrmContacts)->Unit(benchmark::kMillisecond);

void BM_CrmContactsBareSql(benchmark::State& state) {
  auto& d = data();
  // Built outside the loop so that only the query is timed. Contacts are scoped through their
  // company, and the 5,000 who decide sort ahead of the rest.
  const std::string sql =
      "SELECT ct.id, ct.company_id, ct.name, ct.role, ct.phone, ct.email, ct.decides, ct.notes FROM contacts ct "
      "JOIN companies co ON co.id = ct.company_id WHERE co.scope = ?1 ORDER BY ct.decides DESC, ct.name COLLATE NOCASE";
  for (auto _ : state) benchmark::DoNotOptimize(bare_sql::query(d.conn(), sql, {scope}));
}
BENCHMARK(BM_CrmContactsBareSql)->Unit(benchmark::kMillisecond);

void BM_CrmOpportunities(benchmark::State& state) {
  auto& d = data();
  for (auto _ : state) benchmark::DoNotOptimize(d.send("crm_opportunities", R"({"scope":"personal"})"));
}
BENCHMARK(BM_CrmOpportunities)->Unit(benchmark::kMillisecond);

void BM_CrmOpportunitiesBareSql(benchmark::State& state) {
  auto& d = data();
  // The id settles ties in ord, which can arise because the bare move writes low positions that
  // seeded opportunities already hold.
  const std::string sql = opp_sql + " WHERE co.scope = ?1 ORDER BY o.ord, o.id";
  for (auto _ : state) benchmark::DoNotOptimize(bare_sql::query(d.conn(), sql, {scope}));
}
BENCHMARK(BM_CrmOpportunitiesBareSql)->Unit(benchmark::kMillisecond);

void BM_CrmInteractionsBusiest(benchmark::State& state) {
  auto& d = data();
  const std::string args = "{\"companyId\":" + std::to_string(d.busiest) + "}";
  for (auto _ : state) benchmark::DoNotOptimize(d.send("crm_interactions", args));
}
BENCHMARK(BM_CrmInteractionsBusiest)->Unit(benchmark::kMillisecond);

void BM_CrmInteractionsBusiestBareSql(benchmark::State& state) {
  auto& d = data();
  // ISO dates sort correctly as text. A plain date is a prefix of the same day with a time, so in
  // descending order the timed entry comes first; equal values fall back to the higher id.
  const std::string sql =
      "SELECT id, company_id, opportunity_id, kind, text, at FROM interactions WHERE company_id = ?1 "
      "ORDER BY at DESC, id DESC";
  for (auto _ : state) benchmark::DoNotOptimize(bare_sql::query(d.conn(), sql, {d.busiest}));
}
BENCHMARK(BM_CrmInteractionsBusiestBareSql)->Unit(benchmark::kMillisecond);

// --- writes of one opportunity ---

void BM_CrmOppSaveCreate(benchmark::State& state) {
  auto& d = data();
  // The null id makes this a creation, so each pass adds an opportunity and the table grows during
  // the run. The company is an ordinary seeded one, which leaves the busiest company's history
  // alone.
  const std::string args = "{\"opp\":{\"id\":null,\"companyId\":" + std::to_string(d.busiest + 7) +
                           ",\"title\":\"Nova\",\"value\":1000,\"stage\":\"contato\",\"chance\":15},\"today\":\"" +
                           today + "\"}";
  for (auto _ : state) benchmark::DoNotOptimize(d.send("crm_opp_save", args));
}
BENCHMARK(BM_CrmOppSaveCreate)->Unit(benchmark::kMicrosecond);

// What a creation needs: the company, the next position, the row, the label and the history entry.
void BM_CrmOppSaveCreateBareSql(benchmark::State& state) {
  auto& d = data();
  const int64_t company = d.busiest + 7;
  for (auto _ : state) {
    size_t n = bare_sql::query(d.conn(), "SELECT scope FROM companies WHERE id = ?1", {company});
    // An aggregate without GROUP BY returns one row even for an empty table, and COALESCE turns
    // its NULL into 0, so the first position would be 1. The value is read before the finalize,
    // which ends the row's life.
    sqlite3_stmt* next = bare_sql::prepare(d.conn(), "SELECT COALESCE(MAX(ord), 0) + 1 FROM opportunities", {});
    sqlite3_step(next);
    const int64_t ord = sqlite3_column_int64(next, 0);
    sqlite3_finalize(next);
    bare_sql::write(
        d.conn(),
        "INSERT INTO opportunities (company_id, contact_id, title, value, monthly, stage, chance, stage_at, "
        "follow_up_at, follow_up, note_path, ord) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12)",
        {company, nullptr, std::string("Nova"), int64_t{1000}, int64_t{0}, std::string("contato"), int64_t{15}, today,
         nullptr, std::string(), nullptr, ord});
    // Taken before the history insert below, which would replace it with the interaction's own
    // rowid.
    const int64_t id = sqlite3_last_insert_rowid(d.conn());
    n += bare_sql::query(d.conn(), label_sql, {});
    bare_sql::write(
        d.conn(), "INSERT INTO interactions (company_id, opportunity_id, kind, text, at) VALUES (?1, ?2, ?3, ?4, ?5)",
        {company, id, std::string("estagio"), std::string("Oportunidade criada em Primeiro contato"), today});
    benchmark::DoNotOptimize(n);
  }
}
BENCHMARK(BM_CrmOppSaveCreateBareSql)->Unit(benchmark::kMicrosecond);

void BM_CrmOppSaveEdit(benchmark::State& state) {
  auto& d = data();
  int i = 0;
  for (auto _ : state) {
    // The title flips between Alvo 1 and Alvo 0, so consecutive saves in a run differ. The id is
    // filled in, which makes this an edit where the creation sends null.
    const std::string args = "{\"opp\":{\"id\":" + std::to_string(d.edited) +
                             ",\"companyId\":" + std::to_string(d.busiest) + ",\"title\":\"Alvo " +
                             std::to_string(++i % 2) +
                             "\",\"value\":5000,\"stage\":\"contato\",\"chance\":15},\"today\":\"" + today + "\"}";
    benchmark::DoNotOptimize(d.send("crm_opp_save", args));
  }
}
BENCHMARK(BM_CrmOppSaveEdit)->Unit(benchmark::kMicrosecond);

// What an edit within its stage needs: the company, the stored row, the update.
void BM_CrmOppSaveEditBareSql(benchmark::State& state) {
  auto& d = data();
  int i = 0;
  for (auto _ : state) {
    size_t n = bare_sql::query(d.conn(), "SELECT scope FROM companies WHERE id = ?1", {d.busiest});
    n += bare_sql::query(d.conn(), opp_sql + " WHERE o.id = ?1", {d.edited});
    // One bound value serves several places: ?6 sets the stage and steers both CASE expressions.
    // With contato, closed_at becomes NULL and lost_reason empty; a closed stage would keep the
    // stored closed_at, and only perdido keeps the reason.
    bare_sql::write(d.conn(),
                    "UPDATE opportunities SET contact_id = ?2, title = ?3, value = ?4, monthly = ?5, stage = ?6, "
                    "chance = ?7, stage_at = ?8, follow_up_at = ?9, follow_up = ?10, note_path = ?11, "
                    "closed_at = CASE WHEN ?6 IN ('ganho', 'perdido') THEN closed_at ELSE NULL END, "
                    "lost_reason = CASE WHEN ?6 = 'perdido' THEN lost_reason ELSE '' END WHERE id = ?1",
                    {d.edited, nullptr, "Alvo " + std::to_string(++i % 2), int64_t{5000}, int64_t{0},
                     std::string("contato"), int64_t{15}, std::string("2025-01-02"), nullptr, std::string(), nullptr});
    benchmark::DoNotOptimize(n);
  }
}
BENCHMARK(BM_CrmOppSaveEditBareSql)->Unit(benchmark::kMicrosecond);

void BM_CrmOppMove(benchmark::State& state) {
  auto& d = data();
  int i = 0;
  for (auto _ : state) {
    ++i;
    // Odd passes go to reuniao and even ones to contato, so consecutive moves in a run change the
    // stage and need the labels and the history entry.
    const std::string args = "{\"id\":" + std::to_string(d.edited) + ",\"stage\":\"" + (i % 2 ? "reuniao" : "contato") +
                             "\",\"ord\":" + std::to_string(i) + ",\"today\":\"" + today + "\"}";
    benchmark::DoNotOptimize(d.send("crm_opp_move", args));
  }
}
BENCHMARK(BM_CrmOppMove)->Unit(benchmark::kMicrosecond);

// What a move to another stage needs: the stored row (read again by the save), the company, the
// update, the two labels, the history entry and the position.
void BM_CrmOppMoveBareSql(benchmark::State& state) {
  auto& d = data();
  int i = 0;
  for (auto _ : state) {
    const std::string stage = ++i % 2 ? "reuniao" : "contato";
    size_t n = bare_sql::query(d.conn(), opp_sql + " WHERE o.id = ?1", {d.edited});
    n += bare_sql::query(d.conn(), "SELECT scope FROM companies WHERE id = ?1", {d.busiest});
    n += bare_sql::query(d.conn(), opp_sql + " WHERE o.id = ?1", {d.edited});
    // Unlike the bare edit, this sets stage_at to today, because the stage changes. The chance is
    // 35 in both directions.
    bare_sql::write(d.conn(),
                    "UPDATE opportunities SET contact_id = ?2, title = ?3, value = ?4, monthly = ?5, stage = ?6, "
                    "chance = ?7, stage_at = ?8, follow_up_at = ?9, follow_up = ?10, note_path = ?11, "
                    "closed_at = CASE WHEN ?6 IN ('ganho', 'perdido') THEN closed_at ELSE NULL END, "
                    "lost_reason = CASE WHEN ?6 = 'perdido' THEN lost_reason ELSE '' END WHERE id = ?1",
                    {d.edited, nullptr, std::string("Alvo"), int64_t{5000}, int64_t{0}, stage, int64_t{35}, today,
                     nullptr, std::string(), nullptr});
    n += bare_sql::query(d.conn(), label_sql, {});
    n += bare_sql::query(d.conn(), label_sql, {});
    bare_sql::write(d.conn(),
                    "INSERT INTO interactions (company_id, opportunity_id, kind, text, at) VALUES (?1, ?2, ?3, ?4, ?5)",
                    {d.busiest, d.edited, std::string("estagio"), std::string("Movida: A → B"), today});
    // The update above does not touch ord, so the position needs a statement of its own.
    bare_sql::write(d.conn(), "UPDATE opportunities SET ord = ?2 WHERE id = ?1", {d.edited, int64_t{i}});
    benchmark::DoNotOptimize(n);
  }
}
BENCHMARK(BM_CrmOppMoveBareSql)->Unit(benchmark::kMicrosecond);

}  // namespace
