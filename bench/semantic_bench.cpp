// Hybrid search over QUORVELLE_BENCH_VECTORS stored 1,024-value vectors (200,000 by default), one
// per passage, on the encrypted database, with the fake local AI server embedding the queries:
//   - the floor: a bare in-memory dot-product loop over the same floats (a row-major copy),
//     vectorised freely: memory bandwidth is the limit;
//   - the vector scan (semantic_nearest, n = 40) with its in-memory copy warm, beside the floor
//     measured in the same benchmark, pass for pass (counters floor_ms and x_floor), and beside
//     the same bare loop over a copy in the scan's own block layout (floor_blocked_ms,
//     x_floor_blocked);
//   - the search step under the lock (semantic_search_hybrid) and the whole brain_search_hybrid
//     (lock, counts, the embedding request over loopback HTTP, the search);
//   - what a search costs after another write (the passages' count and highest id checked), after
//     the copy was dropped (the whole table read again, under the lock or in slices with the lock
//     taken per slice), and the plain scan of the encrypted table that every query would pay
//     without the copy.
// Run: quorvelle_bench --benchmark_filter=Semantic
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <thread>

#include "ai_local.h"
#include "db.h"
#include "index.h"
#include "semantic.h"
#include "tests/fakes/fake_ollama.h"

namespace fs = std::filesystem;

namespace {

constexpr size_t dims = 1024;
constexpr int passages_per_note = 10;

const char* const vocabulary[] = {
    "reunião",  "cliente",  "projeto",   "proposta", "contrato",  "prazo",    "orçamento", "equipe",     "entrega",
    "revisão",  "análise",  "relatório", "semana",   "pagamento", "serviço",  "produto",   "vendas",     "marketing",
    "campanha", "conteúdo", "roteiro",   "vídeo",    "ideia",     "problema", "risco",     "custo",      "preço",
    "lucro",    "margem",   "caixa",     "banco",    "saldo",     "aprovado", "pendente",  "urgente",    "simples",
    "enviar",   "receber",  "ajustar",   "testar",   "publicar",  "cobrar",   "agendar",   "estratégia", "meta"};

size_t vector_total() {
  const char* n = std::getenv("QUORVELLE_BENCH_VECTORS");
  return n ? std::max<size_t>(1000, std::strtoull(n, nullptr, 10)) : 200'000;
}

// The database, the fake server, and a row-major copy of the stored floats for the floor.
struct World {
  fs::path dir;
  AppDb db;
  std::unique_ptr<fakes::FakeOllama> fake;
  size_t total = vector_total();
  std::vector<float> floats;                     // total × dims, row-major, the values stored
  std::vector<std::unique_ptr<float[]>> blocks;  // the same values in blocks of 32 vectors, value-major

  World() {
    char tmpl[] = "/tmp/quorvelle-semantic-bench-XXXXXX";
    dir = mkdtemp(tmpl);
    db.db_path = dir / "quorvelle.db";
    db.conn = db_open(db.db_path, std::string(64, 'b')).value();
    (void)db_migrate(db.conn.get());
    fake = std::make_unique<fakes::FakeOllama>();
    local_ai_test_seams_allow(true);
    setenv("QUORVELLE_TEST_OLLAMA_URL", fake->url().c_str(), 1);
    fill();
  }
  ~World() {
    db.conn.reset();
    fs::remove_all(dir);
  }

  // Passages of a few words each; each vector leans towards the fake embedding of its passage's
  // text, plus dense noise, so that queries find neighbours by meaning.
  void fill() {
    sqlite3* c = db.conn.get();
    std::mt19937 rng(3);
    std::uniform_int_distribution<size_t> word(0, std::size(vocabulary) - 1);
    std::normal_distribution<float> noise(0.0f, 1.0f / 32.0f);
    floats.resize(total * dims);
    (void)sql_exec(c, "BEGIN");
    Stmt note(c, "INSERT INTO notes (id, path, title, mtime, size) VALUES (?1, ?2, ?3, 0, 0)");
    Stmt chunk(c, "INSERT INTO chunks (id, note_id, ord, heading, text) VALUES (?1, ?2, ?3, ?4, ?5)");
    Stmt fts(c, "INSERT INTO chunks_fts (rowid, title, heading, text) VALUES (?1, ?2, ?3, ?4)");
    sqlite3_stmt* vec = nullptr;
    sqlite3_prepare_v2(c, "INSERT INTO chunk_vectors (chunk_id, model, vec) VALUES (?1, 'bge-m3', ?2)", -1, &vec,
                       nullptr);
    for (size_t id = 1; id <= total; ++id) {
      const int64_t note_id = static_cast<int64_t>((id - 1) / passages_per_note + 1);
      if ((id - 1) % passages_per_note == 0) {
        const std::string title = "Nota " + std::to_string(note_id);
        (void)note.reset().bind(1, note_id).bind(2, "n/" + std::to_string(note_id) + ".md").bind(3, title).run();
      }
      std::string text;
      for (int w = 0; w < 12; ++w) text += std::string(w ? " " : "") + vocabulary[word(rng)];
      const std::string heading = "Seção " + std::to_string((id - 1) % passages_per_note);
      (void)chunk.reset()
          .bind(1, static_cast<int64_t>(id))
          .bind(2, note_id)
          .bind(3, static_cast<int64_t>((id - 1) % passages_per_note))
          .bind(4, heading)
          .bind(5, text)
          .run();
      (void)fts.reset().bind(1, static_cast<int64_t>(id)).bind(2, "Nota").bind(3, heading).bind(4, text).run();
      Embedding v = fakes::FakeOllama::embedding(text);
      double norm = 0;
      for (auto& x : v) {
        x = 0.6f * x + noise(rng);
        norm += double(x) * x;
      }
      for (auto& x : v) x = static_cast<float>(x / std::sqrt(norm));
      std::copy(v.begin(), v.end(), floats.begin() + static_cast<ptrdiff_t>((id - 1) * dims));
      const std::string bytes = vector_encode(v);
      sqlite3_reset(vec);
      sqlite3_bind_int64(vec, 1, static_cast<int64_t>(id));
      sqlite3_bind_blob(vec, 2, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
      sqlite3_step(vec);
    }
    sqlite3_finalize(vec);
    (void)sql_exec(c, "COMMIT");
    for (size_t first = 0; first < total; first += 32) {
      blocks.emplace_back(new float[dims * 32]());
      for (size_t l = 0; l < 32 && first + l < total; ++l)
        for (size_t i = 0; i < dims; ++i) blocks.back()[i * 32 + l] = floats[(first + l) * dims + i];
    }
  }
};

World& world() {
  static World w;
  return w;
}

const std::string query_text = "quanto custa o orçamento da campanha";
const Embedding& query_vector() {
  static const Embedding q = fakes::FakeOllama::embedding(query_text);
  return q;
}

// The floor: every stored float read once and multiplied with the query's value at its place,
// with as many independent sums as the vector unit likes and no per-vector work at all. Not the
// ranking's arithmetic: only its speed limit, memory bandwidth.
__attribute__((target("avx2,fma"))) float floor_pass(const float* data, size_t rows, const float* q) {
  float acc[64] = {};
  for (size_t r = 0; r < rows; ++r) {
    const float* v = data + r * dims;
    for (size_t i = 0; i < dims; i += 64)
      for (size_t l = 0; l < 64; ++l) acc[l] += q[i + l] * v[i + l];
  }
  float sum = 0;
  for (float a : acc) sum += a;
  return sum;
}

// The same floor over the blocked copy: one pass of 32 dot products per block, as the scan's
// layout reads them, with nothing done with the results.
__attribute__((target("avx2,fma"))) float floor_blocked_pass(const std::vector<std::unique_ptr<float[]>>& blocks,
                                                             const float* q) {
  float acc[32] = {};
  for (const auto& b : blocks) {
    const float* block = b.get();
    for (size_t i = 0; i < dims; ++i)
      for (size_t l = 0; l < 32; ++l) acc[l] += q[i] * block[i * 32 + l];
  }
  float sum = 0;
  for (float a : acc) sum += a;
  return sum;
}

double ms_since(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

void BM_SemanticFloor(benchmark::State& state) {
  World& w = world();
  for (auto _ : state) benchmark::DoNotOptimize(floor_pass(w.floats.data(), w.total, query_vector().data()));
  state.counters["vectors"] = double(w.total);
  state.counters["GB/s"] =
      benchmark::Counter(double(w.total * dims * sizeof(float)) / 1e9, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_SemanticFloor)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The scan, each pass followed by a floor pass outside the timing, so both meet the same
// conditions; the counters are the medians and their ratio.
void BM_SemanticScan(benchmark::State& state) {
  World& w = world();
  sqlite3* c = w.db.conn.get();
  (void)semantic_nearest(c, query_vector(), 40);  // the copy is made once, outside the timing
  std::vector<double> scans, floors, blocked;
  for (auto _ : state) {
    auto t = std::chrono::steady_clock::now();
    auto r = semantic_nearest(c, query_vector(), 40);
    benchmark::DoNotOptimize(r);
    scans.push_back(ms_since(t));
    state.PauseTiming();
    t = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(floor_pass(w.floats.data(), w.total, query_vector().data()));
    floors.push_back(ms_since(t));
    t = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(floor_blocked_pass(w.blocks, query_vector().data()));
    blocked.push_back(ms_since(t));
    state.ResumeTiming();
  }
  state.counters["vectors"] = double(w.total);
  state.counters["scan_ms"] = median(scans);
  state.counters["floor_ms"] = median(floors);
  state.counters["x_floor"] = median(scans) / median(floors);
  state.counters["floor_blocked_ms"] = median(blocked);
  state.counters["x_floor_blocked"] = median(scans) / median(blocked);
}
BENCHMARK(BM_SemanticScan)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_SemanticSearchStep(benchmark::State& state) {
  World& w = world();
  sqlite3* c = w.db.conn.get();
  (void)semantic_nearest(c, query_vector(), 40);
  size_t hits = 0;
  for (auto _ : state) {
    auto r = semantic_search_hybrid(c, query_text, query_vector(), 30);
    hits = r ? r->size() : 0;
    benchmark::DoNotOptimize(r);
  }
  state.counters["hits"] = double(hits);
}
BENCHMARK(BM_SemanticSearchStep)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_SemanticBrainSearchHybrid(benchmark::State& state) {
  World& w = world();
  (void)semantic_nearest(w.db.conn.get(), query_vector(), 40);
  bool semantic = false;
  for (auto _ : state) {
    auto r = brain_search_hybrid(w.db, query_text, 30);
    semantic = r && r->semantic;
    benchmark::DoNotOptimize(r);
  }
  state.counters["semantic"] = semantic;
}
BENCHMARK(BM_SemanticBrainSearchHybrid)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_SemanticScanAfterAnotherWrite(benchmark::State& state) {
  World& w = world();
  sqlite3* c = w.db.conn.get();
  (void)semantic_nearest(c, query_vector(), 40);
  for (auto _ : state) {
    state.PauseTiming();
    (void)sql_exec(c, "INSERT INTO audit_log (action, detail) VALUES ('bench', '{}')");
    state.ResumeTiming();
    auto r = semantic_nearest(c, query_vector(), 40);
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_SemanticScanAfterAnotherWrite)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_SemanticScanCold(benchmark::State& state) {
  World& w = world();
  sqlite3* c = w.db.conn.get();
  for (auto _ : state) {
    semantic_cache_drop(c);
    auto r = semantic_nearest(c, query_vector(), 40);
    benchmark::DoNotOptimize(r);
  }
  (void)semantic_nearest(c, query_vector(), 40);
}
BENCHMARK(BM_SemanticScanCold)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same read in slices of 4,096 rows with the lock taken per slice, as brain_search_hybrid
// does; `lock_max_ms` is the longest wait of another thread that takes the lock meanwhile.
void BM_SemanticWarmInSlices(benchmark::State& state) {
  World& w = world();
  double worst = 0;
  for (auto _ : state) {
    semantic_cache_drop(w.db.conn.get());
    std::atomic<bool> done{false};
    std::thread other([&] {
      while (!done.load()) {
        const auto t = std::chrono::steady_clock::now();
        { auto g = db_lock(w.db); }
        worst =
            std::max(worst, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count());
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    });
    auto r = semantic_cache_warm(w.db);
    done = true;
    other.join();
    benchmark::DoNotOptimize(r);
  }
  state.counters["lock_max_ms"] = worst;
}
BENCHMARK(BM_SemanticWarmInSlices)->Unit(benchmark::kMillisecond)->Iterations(2);

// What each query would pay without the copy: the table read and decoded, similarities computed
// one vector at a time, everything sorted.
void BM_SemanticTableScanWithoutCopy(benchmark::State& state) {
  World& w = world();
  sqlite3* c = w.db.conn.get();
  const Embedding& q = query_vector();
  for (auto _ : state) {
    std::vector<std::pair<int64_t, float>> all;
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(c, "SELECT chunk_id, vec FROM chunk_vectors WHERE model = 'bge-m3'", -1, &s, nullptr);
    while (sqlite3_step(s) == SQLITE_ROW) {
      const char* p = static_cast<const char*>(sqlite3_column_blob(s, 1));
      Embedding v = vector_decode(std::string_view(p, static_cast<size_t>(sqlite3_column_bytes(s, 1))));
      float dot = 0, nq = 0, nv = 0;
      for (size_t i = 0; i < v.size() && v.size() == q.size(); ++i) {
        dot += q[i] * v[i];
        nq += q[i] * q[i];
        nv += v[i] * v[i];
      }
      all.emplace_back(sqlite3_column_int64(s, 0), nq && nv ? dot / (std::sqrt(nv) * std::sqrt(nq)) : 0.0f);
    }
    sqlite3_finalize(s);
    std::stable_sort(all.begin(), all.end(), [](auto& a, auto& b) { return a.second > b.second; });
    all.resize(std::min<size_t>(40, all.size()));
    benchmark::DoNotOptimize(all);
  }
}
BENCHMARK(BM_SemanticTableScanWithoutCopy)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
