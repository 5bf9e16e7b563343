// The notes index on a generated notes folder (QUORVELLE_BENCH_NOTES notes, 10,000 by default,
// about 20 passages each of Portuguese text with wiki links), on the encrypted database:
//   - the first full index, beside a baseline that only reads the same files and inserts the same
//     rows with bare SQL in one transaction (the rows analysed beforehand, outside the timing);
//   - a re-scan with nothing changed, and one after editing 10 notes;
//   - a re-scan after every note changed, beside the first full index of the same notes in the same
//     run, with the longest wait of a command started meanwhile from another thread;
//   - brain_search queries, beside the bare FTS5 query they are built on.
// Run: quorvelle_bench --benchmark_filter=Notes
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <thread>

#include "db.h"
#include "index.h"
#include "lib/settings.h"
#include "notes.h"

namespace fs = std::filesystem;

namespace {

const char* const words[] = {
    "reunião",    "decisão",  "cliente",   "projeto",  "proposta", "contrato",   "prazo",     "orçamento", "equipe",
    "entrega",    "revisão",  "próximos",  "passos",   "ação",     "análise",    "relatório", "mês",       "semana",
    "hoje",       "amanhã",   "conversa",  "ligação",  "mensagem", "pagamento",  "nota",      "fiscal",    "serviço",
    "produto",    "vendas",   "marketing", "campanha", "conteúdo", "roteiro",    "vídeo",     "post",      "ideia",
    "hipótese",   "fato",     "dúvida",    "pergunta", "resposta", "caminho",    "solução",   "problema",  "risco",
    "custo",      "preço",    "valor",     "lucro",    "margem",   "caixa",      "banco",     "conta",     "saldo",
    "com",        "para",     "sobre",     "depois",   "antes",    "porque",     "então",     "também",    "muito",
    "pouco",      "bem",      "mal",       "sempre",   "nunca",    "ainda",      "já",        "mais",      "menos",
    "Ana",        "João",     "Márcia",    "Sérgio",   "Luíza",    "Otávio",     "São",       "Paulo",     "Belém",
    "aprovado",   "pendente", "concluído", "atrasado", "urgente",  "importante", "simples",   "difícil",   "rápido",
    "acompanhar", "combinar", "enviar",    "receber",  "ajustar",  "testar",     "publicar",  "cobrar",    "agendar"};

// Word frequencies follow a Zipf law over the frequent words above and many rarer ones made of
// Portuguese syllables, so that common words match many passages and most words few.
struct Vocabulary {
  std::vector<std::string> list;
  std::discrete_distribution<size_t> pick;
  Vocabulary() {
    const char* const syllables[] = {"ca",  "de",  "ri",  "men", "to", "ção", "pa",  "lo",  "ver", "sa", "ta", "mo",
                                     "bra", "gem", "dor", "cia", "li", "ne",  "ro",  "te",  "que", "es", "in", "con",
                                     "pro", "tra", "vi",  "da",  "ma", "ba",  "ção", "ões", "ên",  "ló", "gi", "ú"};
    for (auto w : words) list.emplace_back(w);
    std::mt19937 rng(1);
    std::uniform_int_distribution<size_t> syl(0, std::size(syllables) - 1);
    std::uniform_int_distribution<int> len(2, 4);
    while (list.size() < 30'000) {
      std::string w;
      for (int k = len(rng); k > 0; --k) w += syllables[syl(rng)];
      list.push_back(std::move(w));
    }
    std::vector<double> weights;
    for (size_t r = 0; r < list.size(); ++r) weights.push_back(1.0 / double(r + 1));
    pick = std::discrete_distribution<size_t>(weights.begin(), weights.end());
  }
};

std::string sentence(std::mt19937& rng, int n) {
  static Vocabulary vocabulary;
  std::string out;
  for (int i = 0; i < n; ++i) {
    if (i) out += ' ';
    out += vocabulary.list[vocabulary.pick(rng)];
  }
  return out;
}

std::string note_name(int i) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "p%02d/n%05d.md", i % 100, i);
  return buf;
}

std::string note_text(std::mt19937& rng, int i, int total) {
  std::uniform_int_distribution<int> other(0, total - 1);
  std::string t = "---\ntags: [trabalho]\n---\n# Nota " + std::to_string(i) + " " + sentence(rng, 3) + "\n";
  t += sentence(rng, 30) + ".\n\n";
  for (int s = 1; s <= 19; ++s) {
    t += "## Seção " + std::to_string(s) + " " + sentence(rng, 2) + "\n";
    t += sentence(rng, 45) + ".";
    if (s % 4 == 0) {
      std::string target = note_name(other(rng));
      target.resize(target.size() - 3);
      t += " Ver [[" + target + "|" + sentence(rng, 1) + "]].";
    }
    t += "\n\n";
  }
  return t;
}

int note_total() {
  const char* n = std::getenv("QUORVELLE_BENCH_NOTES");
  return n ? std::max(10, std::atoi(n)) : 10'000;
}

struct Folder {
  fs::path dir;
  fs::path root;
  int total = note_total();
  std::vector<std::string> paths;
  Folder() {
    char tmpl[] = "/tmp/quorvelle-notes-bench-XXXXXX";
    dir = mkdtemp(tmpl);
    root = dir / "Notas";
    std::mt19937 rng(42);
    for (int i = 0; i < total; ++i) {
      paths.push_back(note_name(i));
      fs::path p = root / paths.back();
      fs::create_directories(p.parent_path());
      std::ofstream(p, std::ios::binary) << note_text(rng, i, total);
    }
  }
  ~Folder() { fs::remove_all(dir); }
};

Folder& folder() {
  static Folder f;
  return f;
}

// A new encrypted database, migrated, connected to the folder.
std::unique_ptr<AppDb> fresh_db(const char* name) {
  auto db = std::make_unique<AppDb>();
  fs::path file = folder().dir / name;
  fs::remove(file);
  fs::remove(fs::path(file.string() + "-wal"));
  fs::remove(fs::path(file.string() + "-shm"));
  db->conn = db_open(file, std::string(64, 'b')).value();
  (void)db_migrate(db->conn.get());
  (void)setting_put(db->conn.get(), "vault.path", Json(folder().root.string()));
  return db;
}

int64_t passage_total(sqlite3* conn) { return chunks_count(conn).value(); }

void BM_NotesBaselineReadAndInsert(benchmark::State& state) {
  // The rows of every note, made beforehand: the baseline only reads and inserts.
  std::vector<ParsedNote> parsed;
  for (const auto& p : folder().paths) {
    std::ifstream in(folder().root / p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    parsed.push_back(note_parse(ss.str(), p));
  }
  int64_t passages = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto db = fresh_db("baseline.db");
    sqlite3* conn = db->conn.get();
    state.ResumeTiming();
    std::vector<std::string> texts;
    texts.reserve(folder().paths.size());
    for (const auto& e : fs::recursive_directory_iterator(folder().root)) {
      if (!e.is_regular_file()) continue;
      std::ifstream in(e.path(), std::ios::binary);
      std::stringstream ss;
      ss << in.rdbuf();
      texts.push_back(ss.str());
    }
    benchmark::DoNotOptimize(texts.data());
    (void)sql_exec(conn, "BEGIN");
    Stmt note(conn, "INSERT INTO notes (path, title, mtime, size) VALUES (?1, ?2, ?3, ?4)");
    Stmt chunk(conn, "INSERT INTO chunks (note_id, ord, heading, text) VALUES (?1, ?2, ?3, ?4)");
    Stmt fts(conn, "INSERT INTO chunks_fts (rowid, title, heading, text) VALUES (?1, ?2, ?3, ?4)");
    Stmt link(conn, "INSERT INTO note_links (note_id, target) VALUES (?1, ?2)");
    for (size_t i = 0; i < parsed.size(); ++i) {
      const auto& n = parsed[i];
      (void)note.reset().bind(1, folder().paths[i]).bind(2, n.title).bind(3, int64_t{1}).bind(4, int64_t{1}).run();
      int64_t id = sqlite3_last_insert_rowid(conn);
      int64_t ord = 0;
      for (const auto& p : n.passages) {
        (void)chunk.reset().bind(1, id).bind(2, ord++).bind(3, p.heading).bind(4, p.text).run();
        int64_t cid = sqlite3_last_insert_rowid(conn);
        (void)fts.reset().bind(1, cid).bind(2, n.title).bind(3, p.heading.value_or("")).bind(4, p.text).run();
      }
      for (const auto& t : n.links) (void)link.reset().bind(1, id).bind(2, t).run();
    }
    (void)sql_exec(conn, "COMMIT");
    state.PauseTiming();
    passages = passage_total(conn);
    state.ResumeTiming();
  }
  state.counters["notes/s"] = benchmark::Counter(double(folder().total), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["passages"] = double(passages);
}
BENCHMARK(BM_NotesBaselineReadAndInsert)->Unit(benchmark::kMillisecond)->Iterations(2);

AppDb& indexed_db() {
  static std::unique_ptr<AppDb> db;
  if (!db) {
    db = fresh_db("index.db");
    (void)index_scan(*db);
  }
  return *db;
}

void BM_NotesFirstIndex(benchmark::State& state) {
  IndexStats s;
  for (auto _ : state) {
    state.PauseTiming();
    auto db = fresh_db("first.db");
    state.ResumeTiming();
    auto r = index_scan(*db);
    if (!r)
      state.SkipWithError(r.error().c_str());
    else
      s = *r;
  }
  state.counters["notes/s"] = benchmark::Counter(double(folder().total), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["passages"] = double(s.chunks);
}
BENCHMARK(BM_NotesFirstIndex)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_NotesRescanUnchanged(benchmark::State& state) {
  AppDb& db = indexed_db();
  for (auto _ : state) {
    auto r = index_scan(db);
    if (!r || r->added + r->updated + r->removed != 0) state.SkipWithError("a re-scan found changes");
  }
}
BENCHMARK(BM_NotesRescanUnchanged)->Unit(benchmark::kMillisecond);

void BM_NotesRescanTenEdited(benchmark::State& state) {
  AppDb& db = indexed_db();
  std::mt19937 rng(7);
  int64_t stamp = 1'800'000'000;
  for (auto _ : state) {
    state.PauseTiming();
    for (int k = 0; k < 10; ++k) {
      const std::string& rel = folder().paths[(k * 997 + stamp) % folder().paths.size()];
      fs::path p = folder().root / rel;
      std::ofstream(p, std::ios::app) << "\n\n## Editada\n" << sentence(rng, 20) << "\n";
      struct timespec times[2] = {{stamp, 0}, {stamp, 0}};
      utimensat(AT_FDCWD, p.c_str(), times, 0);
    }
    ++stamp;
    state.ResumeTiming();
    auto r = index_scan(db);
    if (!r || r->updated == 0) state.SkipWithError("the edited notes were not re-indexed");
  }
}
BENCHMARK(BM_NotesRescanTenEdited)->Unit(benchmark::kMillisecond);

// Runs `brain_stats` (which waits for db_lock) over and over from a thread of its own while alive,
// keeping the longest time one call took.
struct CommandProbe {
  AppDb& db;
  std::atomic<bool> stop = false;
  std::atomic<int64_t> longest_us = 0;
  std::thread thread;
  explicit CommandProbe(AppDb& d) : db(d) {
    thread = std::thread([this] {
      while (!stop) {
        auto t0 = std::chrono::steady_clock::now();
        auto r = brain_stats(db);
        benchmark::DoNotOptimize(r);
        int64_t us =
            std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0).count();
        if (us > longest_us) longest_us = us;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    });
  }
  double stop_ms() {
    stop = true;
    thread.join();
    return double(longest_us) / 1000.0;
  }
};

// Gives every note of the folder new content and a new time, as a sync of the whole folder would.
void change_every_note(int64_t stamp) {
  for (const auto& rel : folder().paths) {
    fs::path p = folder().root / rel;
    std::ofstream(p, std::ios::app) << "\n\n## Revisada " << stamp << "\n";
    struct timespec times[2] = {{stamp, 0}, {stamp, 0}};
    utimensat(AT_FDCWD, p.c_str(), times, 0);
  }
}

double ms_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// The first full index and then a re-scan after every note changed, on the same database, timed
// by hand so that both come from one run. Goal: the re-scan within 1.5 times the first index.
void BM_NotesRescanAllChanged(benchmark::State& state) {
  int64_t stamp = 1'900'000'000;
  double first_ms = 0, rescan_ms = 0, first_wait_ms = 0, rescan_wait_ms = 0;
  for (auto _ : state) {
    auto db = fresh_db("all-changed.db");
    {
      CommandProbe probe(*db);
      auto t0 = std::chrono::steady_clock::now();
      auto r = index_scan(*db);
      first_ms = ms_since(t0);
      first_wait_ms = probe.stop_ms();
      if (!r || r->added != folder().total) state.SkipWithError("the first index missed notes");
    }
    change_every_note(stamp++);
    CommandProbe probe(*db);
    auto t0 = std::chrono::steady_clock::now();
    auto r = index_scan(*db);
    rescan_ms = ms_since(t0);
    rescan_wait_ms = probe.stop_ms();
    if (!r || r->updated != folder().total) state.SkipWithError("the changed notes were not all re-indexed");
    state.SetIterationTime(rescan_ms / 1000.0);
  }
  state.counters["first_ms"] = first_ms;
  state.counters["rescan_ms"] = rescan_ms;
  state.counters["ratio"] = rescan_ms / first_ms;
  state.counters["first_wait_ms"] = first_wait_ms;
  state.counters["rescan_wait_ms"] = rescan_wait_ms;
}
BENCHMARK(BM_NotesRescanAllChanged)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

// From many matches (two of the most frequent words) to none (numbers the text never holds).
const char* const queries[] = {"decisão cliente", "reunião com Ana", "orçamento", "prox", "R$ 500,00 pagamento"};

void BM_NotesSearch(benchmark::State& state) {
  AppDb& db = indexed_db();
  const char* query = queries[state.range(0)];
  size_t hits = 0;
  for (auto _ : state) {
    auto r = brain_search(db, query, std::nullopt);
    if (!r)
      state.SkipWithError(r.error().c_str());
    else
      hits = r->size();
  }
  state.SetLabel(query);
  state.counters["hits"] = double(hits);
}
BENCHMARK(BM_NotesSearch)->Unit(benchmark::kMillisecond)->DenseRange(0, 4);

// The ranked full-text query alone: no notes, no snippet, no one-hit-per-note.
void BM_NotesSearchBareFtsBaseline(benchmark::State& state) {
  AppDb& db = indexed_db();
  const char* query = queries[state.range(0)];
  std::string expr = fts_match_query(query).value();
  size_t rows = 0;
  for (auto _ : state) {
    auto g = db_lock(db);
    Stmt s(g->conn(),
           "SELECT rowid FROM chunks_fts WHERE chunks_fts MATCH ?1 ORDER BY bm25(chunks_fts, 8.0, 3.0, 1.0) LIMIT 60");
    s.bind(1, expr);
    rows = 0;
    while (s.step()) ++rows;
  }
  state.SetLabel(query);
  state.counters["rows"] = double(rows);
}
BENCHMARK(BM_NotesSearchBareFtsBaseline)->Unit(benchmark::kMillisecond)->DenseRange(0, 4);

}  // namespace
