// Sync passes over a database of about 100 MiB (200,000 tasks with notes, 50,000 transactions):
// a pass that finds nothing to do beside the bare VACUUM INTO of the same database and a listing of
// the shared folder, and a pull of the other computer's version beside decrypting that file and
// the bare online copy of its data into an encrypted database. Baselines are measured in the same
// run.
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>

#include "bench_app.h"
#include "business/cloud/cloud.h"
#include "business/sync.h"
#include "cloud_workspace.h"
#include "common/crypto.h"
#include "common/sql.h"

namespace fs = std::filesystem;

namespace {

struct Synced {
  BenchApp app{"sync", 'n'};
  fs::path cloud = app.dir / "nuvem";
  fs::path folder;
  std::string key;
  std::string set;
  std::string plain;  // the data of the version the pulls bring in
  int next = 0;

  Synced() {
    cloud_workspace_fill(app, cloud);
    app.send("sync_enable", "{}");
    cloud::Config c = cloud_config_read(app.conn());
    folder = c.folder;
    set = c.set;
    key = cloud_key_load(set)->value();
    const SyncState s = sync_state_read(app.conn());
    auto opened = cloud_file_open(folder / s.base_file, key);
    if (opened) plain = std::move(opened->plain);
  }
  // A newer version by another computer, built on this computer's base, holding the same data
  // under a digest of its own.
  fs::path other_version() {
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "20990101-%06d", ++next);
    Meta m;
    m.at = "2099-01-01T00:00:00";
    m.device = "Outro";
    m.device_id = "aaaaaaaaaaaa";
    m.bytes = static_cast<int64_t>(plain.size());
    m.hash = sha256_hex("outro " + std::to_string(next));
    const SyncState here = sync_state_read(app.conn());
    m.base = here.base_hash;
    m.chain = {here.base_hash};
    m.utc = 4070908800 + next;
    cloud::Config c = cloud_config_read(app.conn());
    auto file = cloud_file_assemble(plain, set, c.wrap_pw, c.wrap_rk, m, key);
    const fs::path path = folder / ("quorvelle-" + set + "-" + stamp + ".qbak");
    std::ofstream(path, std::ios::binary) << file.value();
    return path;
  }
};

Synced& synced() {
  static Synced s;
  return s;
}

void BM_SyncPassNothing(benchmark::State& state) {
  Synced& s = synced();
  for (auto _ : state) {
    Answer a = s.app.send("sync_now", "{}");
    if (!a.ok || a.text.find("\"nothing\"") == std::string::npos) state.SkipWithError(a.text.c_str());
  }
}
BENCHMARK(BM_SyncPassNothing)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_VacuumIntoAndListingBaseline(benchmark::State& state) {
  Synced& s = synced();
  const fs::path path = s.app.dir / "bare.db";
  for (auto _ : state) {
    fs::remove(path);
    Stmt v(s.app.conn(), "VACUUM INTO ?1");
    (void)v.bind(1, db_uri_with_key(path, std::nullopt)).run();
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    benchmark::DoNotOptimize(bytes);
    size_t n = 0;
    for (const auto& e : fs::directory_iterator(s.folder)) n += e.path().filename().string().size();
    benchmark::DoNotOptimize(n);
  }
  fs::remove(path);
}
BENCHMARK(BM_VacuumIntoAndListingBaseline)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SyncPull(benchmark::State& state) {
  Synced& s = synced();
  for (auto _ : state) {
    state.PauseTiming();
    s.other_version();
    state.ResumeTiming();
    Answer a = s.app.send("sync_now", "{}");
    if (!a.ok || a.text.find("\"pull\"") == std::string::npos) state.SkipWithError(a.text.c_str());
  }
}
BENCHMARK(BM_SyncPull)->Unit(benchmark::kMillisecond)->Iterations(3);

// Decrypting the version, then its data into an encrypted database: VACUUM INTO under the key (the
// engine copies pages only between databases of one cipher) and the online copy.
void BM_DecryptAndOnlineCopyBaseline(benchmark::State& state) {
  Synced& s = synced();
  const fs::path version = s.other_version();
  const fs::path plain = s.app.dir / "bare-plain.db", keyed = s.app.dir / "bare-keyed.db",
                 target = s.app.dir / "bare-target.db";
  const std::string key(64, 'b');
  for (auto _ : state) {
    db_sidecars_remove(plain);
    db_sidecars_remove(keyed);
    db_sidecars_remove(target);
    auto opened = cloud_file_open(version, s.key);
    std::ofstream(plain, std::ios::binary) << opened->plain;
    sqlite3* raw = nullptr;
    sqlite3_open_v2(plain.c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr);
    Conn from(raw);
    Stmt vacuum(from.get(), "VACUUM INTO ?1");
    (void)vacuum.bind(1, db_uri_with_key(keyed, key)).run();
    Conn source = db_open(keyed, key).value();
    Conn to = db_open(target, key).value();
    sqlite3_backup* copy = sqlite3_backup_init(to.get(), "main", source.get(), "main");
    while (copy && sqlite3_backup_step(copy, 256) == SQLITE_OK) {
    }
    if (copy) sqlite3_backup_finish(copy);
  }
  db_sidecars_remove(plain);
  db_sidecars_remove(keyed);
  db_sidecars_remove(target);
  fs::remove(version);
}
BENCHMARK(BM_DecryptAndOnlineCopyBaseline)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
