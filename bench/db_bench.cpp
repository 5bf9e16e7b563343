// The database's costs: opening the encrypted file (the key derivation dominates every start) and
// the settings commands, each with a plain-file baseline measured in the same run.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <map>
#include <memory>

#include "db.h"
#include "lib/settings.h"

namespace fs = std::filesystem;

namespace {

// Makes one encrypted and one plain database, both migrated, in a temporary directory and times
// the same work on each: opening the file, then storing one setting and reading them all. files()
// owns the directory until the program ends, and live() keeps one open connection per file, so the
// settings benchmarks do not time an open. keyed.db must be opened with the same key everywhere.
struct Files {
  fs::path dir;
  Files() {
    // mkdtemp replaces the X's in place, so this has to be a writable array and not a pointer to a
    // literal.
    char tmpl[] = "/tmp/quorvelle-bench-XXXXXX";
    dir = mkdtemp(tmpl);
    auto keyed = db_open(dir / "keyed.db", std::string(64, 'a'));
    (void)db_migrate(keyed->get());
    auto plain = db_open(dir / "plain.db", std::nullopt);
    (void)db_migrate(plain->get());
  }
  ~Files() { fs::remove_all(dir); }
};

Files& files() {
  static Files f;
  return f;
}

void BM_OpenEncrypted(benchmark::State& state) {
  for (auto _ : state) {
    // The result dies at the end of each pass, so closing is timed too and the next pass opens
    // from scratch.
    auto c = db_open(files().dir / "keyed.db", std::string(64, 'a'));
    benchmark::DoNotOptimize(c);
  }
}
BENCHMARK(BM_OpenEncrypted)->Unit(benchmark::kMillisecond);

void BM_OpenPlainBaseline(benchmark::State& state) {
  for (auto _ : state) {
    auto c = db_open(files().dir / "plain.db", std::nullopt);
    benchmark::DoNotOptimize(c);
  }
}
BENCHMARK(BM_OpenPlainBaseline)->Unit(benchmark::kMillisecond);

// The key matters only on the first call for a name; later calls return the connection already
// open. Each AppDb sits behind its own pointer, so returned references stay valid as the map
// grows.
AppDb& live(const char* name, std::optional<std::string> key) {
  static std::map<std::string, std::unique_ptr<AppDb>> dbs;
  auto& slot = dbs[name];
  if (!slot) {
    slot = std::make_unique<AppDb>();
    slot->conn = db_open(files().dir / name, key).value();
  }
  return *slot;
}

void settings_round(benchmark::State& state, AppDb& db) {
  int i = 0;
  for (auto _ : state) {
    // The counter makes each stored name differ from the one before: Ana 0, Ana 1 and so on.
    auto r = setting_set(db, "profile.name", Json("Ana " + std::to_string(i++)));
    auto all = settings_all(db);
    benchmark::DoNotOptimize(r);
    benchmark::DoNotOptimize(all);
  }
}

void BM_SettingSetAndAllEncrypted(benchmark::State& state) { settings_round(state, live("keyed.db", std::string(64, 'a'))); }
BENCHMARK(BM_SettingSetAndAllEncrypted)->Unit(benchmark::kMicrosecond);

void BM_SettingSetAndAllPlainBaseline(benchmark::State& state) { settings_round(state, live("plain.db", std::nullopt)); }
BENCHMARK(BM_SettingSetAndAllPlainBaseline)->Unit(benchmark::kMicrosecond);

}  // namespace
