// Cloud backups over a database of about 100 MiB (200,000 tasks with notes, 50,000 transactions):
// a backup on request and an automatic check with nothing changed, each beside the bare
// VACUUM INTO it stands on; a verification beside decrypting the file, writing the plain copy, its
// integrity check and three counts; a restore beside the online copy of that plain copy into an encrypted database
// and its integrity check; and the version list over 1,000 files beside reading the first 64 KiB
// of each. Baselines are measured in the same run.
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>

#include "bench_app.h"
#include "business/cloud/cloud.h"
#include "cloud_workspace.h"
#include "common/crypto.h"
#include "common/files.h"
#include "common/sql.h"

namespace fs = std::filesystem;

namespace {

struct Big {
  BenchApp app{"cloud", 'n'};
  fs::path cloud = app.dir / "nuvem";

  Big() { cloud_workspace_fill(app, cloud); }
  fs::path tmp() { return app.dir / "tmp"; }
};

Big& big() {
  static Big b;
  return b;
}

// The bare copy: VACUUM INTO a plain file, read back.
std::string bare_vacuum(sqlite3* conn, const fs::path& path) {
  fs::remove(path);
  Stmt v(conn, "VACUUM INTO ?1");
  (void)v.bind(1, db_uri_with_key(path, std::nullopt)).run();
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  fs::remove(path);
  return bytes;
}

void BM_CloudBackupNow(benchmark::State& state) {
  Big& b = big();
  for (auto _ : state) benchmark::DoNotOptimize(b.app.send("cloud_backup_now", "{}"));
}
BENCHMARK(BM_CloudBackupNow)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_VacuumIntoAndWriteBaseline(benchmark::State& state) {
  Big& b = big();
  for (auto _ : state) {
    std::string bytes = bare_vacuum(b.app.conn(), b.app.dir / "bare.db");
    std::ofstream(b.app.dir / "bare.out", std::ios::binary) << bytes;
  }
}
BENCHMARK(BM_VacuumIntoAndWriteBaseline)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same with the bytes flushed to the disk before the rename, as a version is written.
void BM_VacuumIntoAndWriteFlushedBaseline(benchmark::State& state) {
  Big& b = big();
  for (auto _ : state) {
    std::string bytes = bare_vacuum(b.app.conn(), b.app.dir / "bare.db");
    (void)file_write_replace(b.app.dir / "bare.out", bytes);
  }
}
BENCHMARK(BM_VacuumIntoAndWriteFlushedBaseline)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_CloudAutoUnchanged(benchmark::State& state) {
  Big& b = big();
  const std::string key = cloud_key_load(cloud_config_read(b.app.conn()).set)->value();
  (void)cloud_backup_write(b.app.conn(), b.tmp(), key, true);  // lastHash of these data
  for (auto _ : state) {
    auto w = cloud_backup_write(b.app.conn(), b.tmp(), key, false);
    if (!w || w->file) state.SkipWithError("an unchanged check wrote a file");
  }
}
BENCHMARK(BM_CloudAutoUnchanged)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_VacuumIntoBaseline(benchmark::State& state) {
  Big& b = big();
  for (auto _ : state) benchmark::DoNotOptimize(bare_vacuum(b.app.conn(), b.app.dir / "bare.db"));
}
BENCHMARK(BM_VacuumIntoBaseline)->Unit(benchmark::kMillisecond)->Iterations(3);

// One version of the big database: its file, the set's key and its decrypted bytes.
struct Version {
  std::string file;
  fs::path path;
  std::string key;
  std::string plain;
  Version() {
    Big& b = big();
    auto written = cloud_backup_now(b.app.db);
    file = written ? (*written)["file"].get<std::string>() : "";
    cloud::Config c = cloud_config_read(b.app.conn());
    path = fs::path(c.folder) / file;
    key = cloud_key_load(c.set)->value();
    auto opened = cloud_file_open(path, key);
    if (opened) plain = std::move(opened->plain);
  }
};

Version& version() {
  static Version v;
  return v;
}

Conn plain_open(const fs::path& path) {
  sqlite3* raw = nullptr;
  sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  return Conn(raw);
}

void BM_CloudVerify(benchmark::State& state) {
  Big& b = big();
  const std::string args = Json{{"file", version().file}}.dump();
  for (auto _ : state) {
    Answer a = b.app.send("cloud_verify", args);
    if (!a.ok) state.SkipWithError(a.text.c_str());
  }
}
BENCHMARK(BM_CloudVerify)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_VerifyBareBaseline(benchmark::State& state) {
  Version& v = version();
  const fs::path path = big().app.dir / "conferir-bare.db";
  for (auto _ : state) {
    auto opened = cloud_file_open(v.path, v.key);
    if (!opened) {
      state.SkipWithError(opened.error().c_str());
      break;
    }
    std::ofstream(path, std::ios::binary | std::ios::trunc) << opened->plain;
    {
      Conn c = plain_open(path);
      benchmark::DoNotOptimize(sql_exec(c.get(), "PRAGMA integrity_check").ok());
      benchmark::DoNotOptimize(backup_counts_read(c.get()));
    }
    fs::remove(path);
  }
}
BENCHMARK(BM_VerifyBareBaseline)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_CloudRestore(benchmark::State& state) {
  Big& b = big();
  const std::string args = Json{{"file", version().file}}.dump();
  for (auto _ : state) {
    Answer a = b.app.send("cloud_restore", args);
    if (!a.ok) state.SkipWithError(a.text.c_str());
  }
}
BENCHMARK(BM_CloudRestore)->Unit(benchmark::kMillisecond)->Iterations(3);

// The database engine copies pages only between databases of the same cipher, so the plain copy
// reaches an encrypted database by VACUUM INTO under the key; then the online copy of that into
// the encrypted target and its integrity check.
void BM_RestoreBareBaseline(benchmark::State& state) {
  Version& v = version();
  const fs::path dir = big().app.dir;
  const fs::path plain = dir / "restaurar-bare.db", keyed = dir / "cifrada.db", target = dir / "alvo.db";
  const std::string key(64, 'b');
  std::ofstream(plain, std::ios::binary | std::ios::trunc) << v.plain;
  for (auto _ : state) {
    db_sidecars_remove(keyed);
    db_sidecars_remove(target);
    {
      Conn from = plain_open(plain);
      Stmt vacuum(from.get(), "VACUUM INTO ?1");
      (void)vacuum.bind(1, db_uri_with_key(keyed, key)).run();
      Conn source = db_open(keyed, key).value();
      Conn to = db_open(target, key).value();
      sqlite3_backup* copy = sqlite3_backup_init(to.get(), "main", source.get(), "main");
      if (!copy) {
        state.SkipWithError(sqlite3_errmsg(to.get()));
        break;
      }
      int rc;
      while ((rc = sqlite3_backup_step(copy, 256)) == SQLITE_OK) {
      }
      sqlite3_backup_finish(copy);
      if (rc != SQLITE_DONE) {
        state.SkipWithError(sqlite3_errmsg(to.get()));
        break;
      }
      benchmark::DoNotOptimize(sql_exec(to.get(), "PRAGMA integrity_check").ok());
    }
  }
  db_sidecars_remove(keyed);
  db_sidecars_remove(target);
  fs::remove(plain);
}
BENCHMARK(BM_RestoreBareBaseline)->Unit(benchmark::kMillisecond)->Iterations(3);

// 1,000 version files of 256 KiB of one set, each with its Meta.
struct Folder {
  fs::path dir;
  std::string key = std::string(32, 'k');
  Folder() {
    char tmpl[] = "/tmp/quorvelle-cloud-versions-bench-XXXXXX";
    dir = mkdtemp(tmpl);
    const std::string plain = random_bytes(256 * 1024).value();
    Meta m;
    m.at = "2026-01-01T00:00:00";
    const std::string file = cloud_file_assemble(plain, "0123456789abcdef", "pw", "rk", m, key).value();
    for (int i = 0; i < 1000; ++i) {
      char name[64];
      std::snprintf(name, sizeof name, "quorvelle-0123456789abcdef-2026%04d-000000.qbak", i);
      std::ofstream(dir / name, std::ios::binary) << file;
    }
  }
  ~Folder() { fs::remove_all(dir); }
};

Folder& folder() {
  static Folder f;
  return f;
}

void BM_CloudVersions1000(benchmark::State& state) {
  Folder& f = folder();
  for (auto _ : state) benchmark::DoNotOptimize(cloud_versions_scan(f.dir, "0123456789abcdef", f.key));
}
BENCHMARK(BM_CloudVersions1000)->Unit(benchmark::kMillisecond);

void BM_ReadFirst64KiBBaseline(benchmark::State& state) {
  Folder& f = folder();
  std::string buf(64 * 1024, '\0');
  for (auto _ : state) {
    for (const auto& e : fs::directory_iterator(f.dir)) {
      std::ifstream in(e.path(), std::ios::binary);
      in.read(buf.data(), static_cast<std::streamsize>(buf.size()));
      benchmark::DoNotOptimize(buf);
    }
  }
}
BENCHMARK(BM_ReadFirst64KiBBaseline)->Unit(benchmark::kMillisecond);

}  // namespace
