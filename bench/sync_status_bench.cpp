// The sync status over a shared folder of 1,000 versions and two device files, beside the bare
// work it needs: listing the folder with each version's size and time (what tells a version new
// or changed since the last poll), reading the newest version's header and its Meta, and reading
// the device files. Baselines are measured in the same run.
#include <benchmark/benchmark.h>

#include <fstream>

#include "bench_app.h"
#include "business/cloud/cloud.h"
#include "business/sync.h"
#include "business/sync/devices.h"
#include "common/crypto.h"
#include "platform/vault.h"

namespace fs = std::filesystem;

namespace {

const std::string set = "0123456789abcdef";

struct Shared {
  BenchApp app{"sync-status", 's'};
  fs::path folder = app.dir / "Quorvelle";
  std::string key = std::string(32, 'k');

  Shared() {
    bench_vault_use_memory();
    fs::create_directories(folder);
    (void)cloud_key_store(set, key);
    cloud::Config c;
    c.enabled = true;
    c.folder = folder.string();
    c.set = set;
    c.wrap_pw = "pw";
    c.wrap_rk = "rk";
    (void)cloud_config_write(app.conn(), c);
    SyncState s;
    s.enabled = true;
    s.device_id = "aaaaaaaaaaaa";
    s.device_name = "Escritorio";
    (void)sync_state_write(app.conn(), s);

    const std::string plain = random_bytes(64 * 1024).value();
    Meta m;
    m.at = "2026-01-01T00:00:00";
    m.device = "Notebook";
    m.device_id = "bbbbbbbbbbbb";
    m.hash = std::string(64, '0');
    const std::string file = cloud_file_assemble(plain, set, "pw", "rk", m, key).value();
    for (int i = 0; i < 1000; ++i) {
      char name[64];
      std::snprintf(name, sizeof name, "quorvelle-%s-2026%04d-000000.qbak", set.c_str(), i);
      std::ofstream(folder / name, std::ios::binary) << file;
    }
    for (const char* id : {"aaaaaaaaaaaa", "bbbbbbbbbbbb"}) {
      Device d;
      d.id = id;
      d.name = id;
      d.open = true;
      (void)sync_device_write(folder, set, key, d);
    }
  }
};

Shared& shared() {
  static Shared s;
  return s;
}

void BM_SyncStatus1000(benchmark::State& state) {
  Shared& s = shared();
  for (auto _ : state) benchmark::DoNotOptimize(s.app.send("sync_status", "{}"));
}
BENCHMARK(BM_SyncStatus1000)->Unit(benchmark::kMillisecond);

void BM_ListNewestHeaderDevicesBaseline(benchmark::State& state) {
  Shared& s = shared();
  for (auto _ : state) {
    std::string newest;
    uint64_t sizes = 0;
    for (const auto& e : fs::directory_iterator(s.folder)) {
      std::string name = e.path().filename().string();
      if (!name.ends_with(".qbak")) continue;
      sizes += fs::file_size(e.path());
      benchmark::DoNotOptimize(fs::last_write_time(e.path()));
      if (name > newest) newest = std::move(name);
    }
    benchmark::DoNotOptimize(sizes);
    auto checked = cloud_file_check(s.folder / newest);
    benchmark::DoNotOptimize(cloud_header_read(checked->header, s.key));
    benchmark::DoNotOptimize(sync_devices_list(s.folder, set, s.key));
  }
}
BENCHMARK(BM_ListNewestHeaderDevicesBaseline)->Unit(benchmark::kMillisecond);

}  // namespace
