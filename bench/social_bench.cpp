// The post list of one scope out of two, 40,000 posts in all with networks, media and metrics
// filled. The command runs through the dispatcher and stands beside its bare statement with every
// column read, measured in the same run on the same encrypted file (goal: within 2×).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "bare_sql.h"
#include "bench_app.h"
#include "db.h"

namespace {

// Times one read of the posts table in two ways, as a dispatcher command and as a bare statement
// over the same connection. Data fills the table once, and both benchmarks then ask for the
// 'personal' scope, which holds 20,000 of the rows. The fill ends before either timing loop
// starts, so its cost stays out of the results.
constexpr int posts = 40000;
const char* const statuses[] = {"ideia", "rascunho", "aprovacao", "agendado", "publicado"};
const char* const networks[] = {R"(["instagram"])", R"(["instagram","linkedin"])", R"(["tiktok","x"])",
                                R"(["facebook","x","youtube"])"};

struct Data : BenchApp {
  Data() : BenchApp("social", 's') {
    (void)sql_exec(conn(), "BEGIN");
    // One prepared statement inside one transaction serves the whole fill, so it pays for a single
    // commit instead of 40,000.
    Stmt s(conn(),
           "INSERT INTO social_posts (scope, title, caption, hashtags, networks, status, scheduled_at, published_at, "
           "media, approval_note, metrics, ord) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12)");
    char at[20];
    for (int i = 0; i < posts; ++i) {
      std::snprintf(at, sizeof at, "2025-%02d-%02dT%02d:30", 1 + i % 12, 1 + i % 28, 8 + i % 10);
      const char* status = statuses[i % 5];
      // Columns vary by separate moduli of i. For i = 49: odd, so 'personal'; 49 % 4 = 1, two
      // networks; 49 % 5 = 4, 'publicado' with metrics and published_at; 49 % 7 = 0, so no
      // scheduled_at.
      s.reset()
          .bind(1, i % 2 ? "personal" : "org:acme")
          .bind(2, "Post número " + std::to_string(i))
          .bind(3, "Legenda do post com algumas frases sobre o serviço, o cliente e a oferta da semana.")
          .bind(4, "#marketing #academia #saude")
          .bind(5, networks[i % 4])
          .bind(6, status)
          .bind(7, i % 7 ? std::optional<std::string>(at) : std::nullopt)
          .bind(8, i % 5 == 4 ? std::optional<std::string>(at) : std::nullopt)
          .bind(9, R"(["/fotos/post-)" + std::to_string(i) + R"(.jpg","/fotos/capa.png"])")
          .bind(10, i % 3 ? "" : "cliente aprovou")
          .bind(11, i % 5 == 4 ? R"({"alcance":1200,"cliques":30,"curtidas":85})" : "{}")
          .bind(12, static_cast<double>(i + 1));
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

void BM_SocialPosts(benchmark::State& state) {
  auto& d = data();
  for (auto _ : state) benchmark::DoNotOptimize(d.send("social_posts", R"({"scope":"personal"})"));
}
BENCHMARK(BM_SocialPosts)->Unit(benchmark::kMillisecond);

void BM_SocialPostsBareSql(benchmark::State& state) {
  auto& d = data();
  const std::string sql =
      "SELECT id, scope, title, caption, hashtags, networks, status, scheduled_at, published_at, media, "
      "approval_note, metrics, created_at FROM social_posts WHERE scope = ?1 "
      "ORDER BY COALESCE(scheduled_at, '9999'), ord, id";
  for (auto _ : state) benchmark::DoNotOptimize(bare_sql::query(d.conn(), sql, {std::string("personal")}));
}
BENCHMARK(BM_SocialPostsBareSql)->Unit(benchmark::kMillisecond);

}  // namespace
