// Bots over a busy history: 20 bots, 10,000 runs with 50,000 recommendations (a fifth still new)
// and 200 organisations. Each command runs through the dispatcher and stands beside the bare SQL
// its answer needs, measured in the same run on the same connection (goal: within 2×).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bare_sql.h"
#include "bench_app.h"
#include "business/bots/bots.h"
#include "db.h"

namespace {

// Together with the six built-in bots these make the 20 of the workspace.
constexpr int user_bots = 14;
constexpr int runs = 10000;
constexpr int recs_per_run = 5;
constexpr int orgs = 200;
// "later" stands twice so that the list has five entries and "new" takes exactly one fifth: 10,000
// recommendations new, 20,000 later, 10,000 task and 10,000 dismissed.
const char* const statuses[] = {"new", "later", "task", "dismissed", "later"};

struct Data : BenchApp {
  // Filled in the order bots_load returns them, so an index such as bot_ids[4] names the same bot
  // in both halves of a comparison.
  std::vector<int64_t> bot_ids;

  Data() : BenchApp("bots", 'b') { fill(); }

  // Bots come first because each run needs a bot id, and each run comes before its recommendations
  // because they carry its id. ANALYZE closes the seeding so that the planner knows the final
  // tables.
  void fill() {
    (void)bots_load(conn()).value();
    for (int i = 0; i < user_bots; ++i)
      (void)bot_upsert(conn(), std::nullopt, "Bot " + std::to_string(i), "papel", "Instruções do bot.", BotPerms{})
          .value();
    for (const auto& b : bots_load(conn()).value()) bot_ids.push_back(b.id);
    (void)sql_exec(conn(), "BEGIN");
    Stmt org(conn(), "INSERT INTO organizations (id, name) VALUES (?1, ?2)");
    for (int i = 0; i < orgs; ++i) {
      org.reset().bind(1, "org-" + std::to_string(i)).bind(2, "Organização " + std::to_string(i) + " Ltda");
      (void)org.run().ok();
    }
    (void)sql_exec(conn(), "INSERT INTO projects (scope, name) VALUES ('personal', 'Casa'), ('org:org-7', 'Portal')");
    Stmt run(conn(),
             "INSERT INTO bot_runs (bot_id, kind, answer, provider, model, reads, created_at) "
             "VALUES (?1, 'routine', ?2, 'ollama', 'llama3.2:3b', ?3, ?4)");
    Stmt rec(conn(),
             "INSERT INTO bot_recs (bot_id, run_id, title, why, fact, inference, priority, status, created_at, scope) "
             "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)");
    for (int r = 0; r < runs; ++r) {
      // Runs are dealt to the bots in turn: with 20 bots, run 23 goes to bot_ids[3].
      const int64_t bot = bot_ids[static_cast<size_t>(r) % bot_ids.size()];
      char at[32];
      // Days stop at 28, so the date is valid in every month. Run 100 becomes
      // 2025-05-17T04:40:00.000Z. The pattern repeats every 840 runs, so about twelve runs share
      // each moment and an order by time alone would leave ties.
      std::snprintf(at, sizeof at, "2025-%02d-%02dT%02d:%02d:00.000Z", 1 + r % 12, 1 + r % 28, r % 24, r % 60);
      run.reset()
          .bind(1, bot)
          .bind(2, "Resumo da rodada " + std::to_string(r) + ": tudo em ordem, com dois pontos de atenção.")
          .bind(3, R"(["Finanças: resumo do mês e 3 lançamentos pendentes","Tarefas: 4 de 12 abertas"])")
          .bind(4, std::string(at));
      (void)run.run().ok();
      // Must be read before the recommendations are inserted, since each of those inserts changes
      // the connection's last row id.
      const int64_t run_id = sqlite3_last_insert_rowid(conn());
      for (int k = 0; k < recs_per_run; ++k) {
        // Numbers the recommendations from 0 to 49,999 across runs. Because a run has five, n % 5
        // equals k, and each run holds exactly one new recommendation, its first. For run 1 and k
        // = 2, n is 7: status "task", priority 3, scope "personal"; every third n has a NULL
        // scope.
        const int n = r * recs_per_run + k;
        rec.reset()
            .bind(1, bot)
            .bind(2, run_id)
            .bind(3, "Cobrar o cliente " + std::to_string(n))
            .bind(4, "O recebível venceu há 5 dias.")
            .bind(5, "Recebível de R$ 1.200,00 vencido em 2025-03-05 (Finanças)")
            .bind(6, "Pode atrasar o fluxo do mês.")
            .bind(7, int64_t{n % 4})
            .bind(8, statuses[n % 5])
            .bind(9, std::string(at))
            .bind(10, n % 3 ? std::optional<std::string>("personal") : std::nullopt);
        (void)rec.run().ok();
      }
    }
    (void)sql_exec(conn(), "COMMIT");
    (void)sql_exec(conn(), "ANALYZE");
  }
};

// The first call seeds the workspace; callers fetch it before their timed loop so that the seeding
// stays out of the times.
Data& data() {
  static Data d;
  return d;
}

// Ends in a space so that a caller can append its WHERE clause. The aliases x and b are what those
// clauses and the column list refer to.
const std::string rec_sql = "SELECT " + std::string(REC_COLUMNS) + " FROM bot_recs x JOIN bots b ON b.id = x.bot_id ";

// --- bots_list ---

void BM_BotsList(benchmark::State& state) {
  auto& d = data();
  for (auto _ : state) benchmark::DoNotOptimize(d.send("bots_list", "{}"));
}
BENCHMARK(BM_BotsList)->Unit(benchmark::kMicrosecond);

// The six probes for missing built-in bots and the list with its two correlated values.
void BM_BotsListBareSql(benchmark::State& state) {
  auto& d = data();
  for (auto _ : state) {
    // OR IGNORE makes an insert that clashes with an existing row a no-op, so for bots already
    // stored this costs the probe of the unique index and adds nothing.
    for (const auto& b : builtin_bots)
      bare_sql::write(d.conn(),
                      "INSERT OR IGNORE INTO bots (key, name, role, instructions, perms, builtin, ord) "
                      "VALUES (?1, ?2, ?3, ?4, ?5, 1, ?6)",
                      {std::string(b.key), std::string(b.name), std::string(b.role), std::string(b.instructions),
                       perms_text(b.perms), 0.0});
    benchmark::DoNotOptimize(
        bare_sql::query(d.conn(),
                        "SELECT b.id, b.key, b.name, b.role, b.instructions, b.perms, b.builtin, "
                        "(SELECT MAX(created_at) FROM bot_runs r WHERE r.bot_id = b.id), "
                        "(SELECT COUNT(*) FROM bot_recs x WHERE x.bot_id = b.id AND x.status = 'new'), b.examples "
                        "FROM bots b WHERE b.archived_at IS NULL ORDER BY b.ord, b.id",
                        {}));
  }
}
BENCHMARK(BM_BotsListBareSql)->Unit(benchmark::kMicrosecond);

// --- bot_recs ---

void BM_BotRecs(benchmark::State& state) {
  auto& d = data();
  for (auto _ : state)
    benchmark::DoNotOptimize(d.send("bot_recs", R"({"status":["new","later","task","dismissed"],"limit":300})"));
}
BENCHMARK(BM_BotRecs)->Unit(benchmark::kMillisecond);

void BM_BotRecsBareSql(benchmark::State& state) {
  auto& d = data();
  // SQLite gives each plain ? the next number after the highest used so far, so the four statuses
  // take 1 to 4 and the explicit ?5 and ?6 follow without overlap.
  const std::string sql = rec_sql +
                          "WHERE x.status IN (?, ?, ?, ?) AND (?5 IS NULL OR x.bot_id = ?5) "
                          "ORDER BY x.priority DESC, x.created_at DESC LIMIT ?6";
  for (auto _ : state)
    benchmark::DoNotOptimize(bare_sql::query(d.conn(), sql,
                                             {std::string("new"), std::string("later"), std::string("task"),
                                              std::string("dismissed"), nullptr, int64_t{300}}));
}
BENCHMARK(BM_BotRecsBareSql)->Unit(benchmark::kMillisecond);

// --- bot_runs ---

void BM_BotRuns(benchmark::State& state) {
  auto& d = data();
  const std::string args = "{\"limit\":" + std::to_string(state.range(0)) + "}";
  for (auto _ : state) benchmark::DoNotOptimize(d.send("bot_runs", args));
}
BENCHMARK(BM_BotRuns)->Arg(40)->Arg(200)->Unit(benchmark::kMillisecond);

// The run list, then one recommendation query per run on one prepared statement.
void BM_BotRunsBareSql(benchmark::State& state) {
  auto& d = data();
  // The same 40 or 200 that the command's benchmark puts in its arguments, so each size stands
  // beside its own baseline.
  const int64_t limit = state.range(0);
  for (auto _ : state) {
    sqlite3_stmt* list = bare_sql::prepare(
        d.conn(),
        "SELECT r.id, r.bot_id, b.name, r.kind, r.question, r.answer, r.provider, r.model, r.reads, r.created_at "
        "FROM bot_runs r JOIN bots b ON b.id = r.bot_id WHERE (?1 IS NULL OR r.bot_id = ?1) "
        "ORDER BY r.created_at DESC, r.id DESC LIMIT ?2",
        {nullptr, limit});
    std::vector<int64_t> ids;
    size_t n = 0;
    // Only the ids are kept, for the second query. Column 0 is the id, and the sizes of the other
    // nine are summed so that each value is really fetched.
    while (sqlite3_step(list) == SQLITE_ROW) {
      ids.push_back(sqlite3_column_int64(list, 0));
      for (int c = 1; c < 10; ++c) n += static_cast<size_t>(sqlite3_column_bytes(list, c));
    }
    sqlite3_finalize(list);
    // Prepared once with nothing bound; bind() resets it before each new id, which SQLite requires
    // before a stepped statement can take new values.
    sqlite3_stmt* recs = bare_sql::prepare(d.conn(), rec_sql + "WHERE x.run_id = ?1 ORDER BY x.id", {});
    for (int64_t id : ids) {
      bare_sql::bind(recs, {id});
      n += bare_sql::read_all(recs);
    }
    sqlite3_finalize(recs);
    benchmark::DoNotOptimize(n);
  }
}
BENCHMARK(BM_BotRunsBareSql)->Arg(40)->Arg(200)->Unit(benchmark::kMillisecond);

// --- bot_run_save ---

std::vector<RecDraft> five_drafts() {
  // The titles name organisations 0, 40, 80, 120 and 160, all among the 200 seeded, so a search by
  // name can succeed. Projects alternate between "Portal" and "casa", the latter in lower case
  // against the stored "Casa". Priorities run 1, 2, 3, 1, 2.
  std::vector<RecDraft> out;
  for (int k = 0; k < 5; ++k) {
    RecDraft r{};
    r.title = "Cobrar a Organização " + std::to_string(k * 40) + " Ltda";
    r.why = "O recebível venceu há 5 dias.";
    r.fact = k == 4 ? "gasto pessoal de março" : "Recebível de R$ 1.200,00 vencido em 2025-03-05";
    r.inference = "Pode atrasar o fluxo.";
    r.project = k % 2 ? "casa" : "Portal";
    r.priority = 1 + k % 3;
    out.push_back(r);
  }
  return out;
}

// Each iteration leaves one run and five recommendations in the shared database, so the tables
// grow while this is timed, and benchmarks that run later in the process read the larger tables.
void BM_BotRunSave(benchmark::State& state) {
  auto& d = data();
  Bot bot{};
  bot.id = d.bot_ids[4];
  const auto drafts = five_drafts();
  const std::vector<std::string> reads = {"Finanças: resumo do mês e 3 lançamentos pendentes"};
  for (auto _ : state)
    benchmark::DoNotOptimize(
        bot_run_save(d.conn(), bot, "routine", "", "Resumo da rodada.", "ollama", "llama3.2:3b", reads, drafts));
}
BENCHMARK(BM_BotRunSave)->Unit(benchmark::kMicrosecond);

// The savepoint, the run, the organisations, and per recommendation the project match, its scope
// and the row.
void BM_BotRunSaveBareSql(benchmark::State& state) {
  auto& d = data();
  const int64_t bot = d.bot_ids[4];
  const auto drafts = five_drafts();
  for (auto _ : state) {
    // With no transaction open, this savepoint starts one, and its RELEASE commits it. Each
    // iteration therefore pays for one commit, not one per statement.
    sqlite3_exec(d.conn(), "SAVEPOINT quorvelle_work", nullptr, nullptr, nullptr);
    bare_sql::write(
        d.conn(),
        "INSERT INTO bot_runs (bot_id, kind, question, answer, provider, model, reads) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)",
        {bot, std::string("routine"), std::string(), std::string("Resumo da rodada."), std::string("ollama"),
         std::string("llama3.2:3b"), std::string(R"(["Finanças: resumo do mês e 3 lançamentos pendentes"])")});
    // Taken right after the run's insert, because the first recommendation would replace it.
    const int64_t run_id = sqlite3_last_insert_rowid(d.conn());
    size_t n = bare_sql::query(
        d.conn(), "SELECT id, name FROM organizations WHERE archived_at IS NULL ORDER BY length(name) DESC", {});
    for (const auto& r : drafts) {
      sqlite3_stmt* match = bare_sql::prepare(
          d.conn(), "SELECT id FROM projects WHERE archived_at IS NULL AND lower(name) = lower(?1) LIMIT 1",
          {r.project});
      // Stays 0 when no project matches; the scope query below then runs all the same and finds no
      // row.
      int64_t project = 0;
      if (sqlite3_step(match) == SQLITE_ROW) project = sqlite3_column_int64(match, 0);
      sqlite3_finalize(match);
      n += bare_sql::query(d.conn(), "SELECT scope FROM projects WHERE id = ?1", {project});
      // The matched project and its scope are not stored: the row gets a NULL project and a fixed
      // scope, so the lookups count only through their time.
      bare_sql::write(d.conn(),
                      "INSERT INTO bot_recs (bot_id, run_id, title, why, fact, inference, priority, project_id, scope) "
                      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)",
                      {bot, run_id, r.title, r.why, r.fact, r.inference, r.priority, nullptr, std::string("org:x")});
    }
    sqlite3_exec(d.conn(), "RELEASE quorvelle_work", nullptr, nullptr, nullptr);
    benchmark::DoNotOptimize(n);
  }
}
BENCHMARK(BM_BotRunSaveBareSql)->Unit(benchmark::kMicrosecond);

}  // namespace
