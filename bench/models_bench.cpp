// The business model library of a full scope: 2,000 models of about 20 KB of contents each. The
// list runs through the dispatcher beside its bare statement plus one parse of each stored text,
// measured in the same run on the same connection (goal: within 2×).
#include <benchmark/benchmark.h>

#include <string>

#include "bare_sql.h"
#include "bench_app.h"
#include "business/models.h"
#include "db.h"

namespace {

constexpr int models = 2000;
constexpr size_t contents_bytes = 20000;
const std::string scope = "org:agencia";

// A package of eight stages of ten tasks with its texts, grown to about `bytes` of compact text.
Json package(int n, size_t bytes) {
  Json stages = Json::array();
  for (int s = 0; s < 8; ++s) {
    Json tasks = Json::array();
    for (int t = 0; t < 10; ++t)
      tasks.push_back({{"title", "Tarefa " + std::to_string(t) + " da etapa " + std::to_string(s)}, {"min", 30 * t}});
    stages.push_back({{"name", "Etapa " + std::to_string(s + 1)}, {"tasks", tasks}});
  }
  Json d = {{"area", "design"},
            {"name", "Modelo " + std::to_string(n)},
            {"about", "Identidade visual completa"},
            {"kind", "fechado"},
            {"weeks", 6},
            {"months", 0},
            {"payDay", 5},
            {"validDays", 15},
            {"pay", {{{"pct", 50}, {"when", "inicio"}}, {{"pct", 50}, {"when", "fim"}}}},
            {"stages", stages},
            {"extras", Json::array()},
            {"contract", "Contrato de prestação de serviços entre {{marca.nome}} e {{cliente.nome}}."}};
  std::string proposal = "**Proposta** para {{cliente.nome}}.\n\n";
  while (json_write(d).size() + proposal.size() < bytes) proposal += "Escopo: {{escopo}}. Prazo: {{prazo}}. Ação. ";
  d["proposal"] = proposal;
  return d;
}

struct Data : BenchApp {
  Data() : BenchApp("models", 'm') {
    (void)sql_exec(conn(), "BEGIN");
    Stmt insert(conn(),
                "INSERT INTO biz_models (scope, area, name, origin, data) VALUES (?1, 'design', ?2, 'zero', ?3)");
    for (int i = 0; i < models; ++i)
      (void)insert.reset()
          .bind(1, scope)
          .bind(2, (i % 2 ? "modelo " : "Modelo ") + std::to_string(models - i))
          .bind(3, json_write(package(i, contents_bytes)))
          .run()
          .ok();
    (void)sql_exec(conn(), "COMMIT");
  }
};

Data& data() {
  static Data d;
  return d;
}

void BM_ModelsList(benchmark::State& state) {
  auto& d = data();
  const std::string args = json_write(Json{{"scope", scope}});
  size_t bytes = 0;
  for (auto _ : state) bytes = d.send("models_list", args).text.size();
  state.counters["answer_mb"] = static_cast<double>(bytes) / 1e6;
}
BENCHMARK(BM_ModelsList)->Unit(benchmark::kMillisecond);

// The list's statement read bare, and each stored text parsed once.
void BM_ModelsListBareSqlAndParse(benchmark::State& state) {
  auto& d = data();
  const std::string sql =
      "SELECT id, scope, area, name, origin, data, created_at, updated_at FROM biz_models WHERE scope = ?1 "
      "ORDER BY name COLLATE NOCASE, id";
  for (auto _ : state) {
    sqlite3_stmt* s = bare_sql::prepare(d.conn(), sql, {scope});
    size_t n = 0;
    while (sqlite3_step(s) == SQLITE_ROW) {
      for (int c = 0; c < 8; ++c) n += static_cast<size_t>(sqlite3_column_bytes(s, c));
      auto text = reinterpret_cast<const char*>(sqlite3_column_text(s, 5));
      auto parsed = json_parse(std::string_view(text, static_cast<size_t>(sqlite3_column_bytes(s, 5))));
      n += parsed ? parsed->size() : 0;
    }
    sqlite3_finalize(s);
    benchmark::DoNotOptimize(n);
  }
}
BENCHMARK(BM_ModelsListBareSqlAndParse)->Unit(benchmark::kMillisecond);

}  // namespace
