// What a pull works with, on real files: the file it installs, built from the other computer's image
// and this computer's snapshot (their data, this computer's local settings and notes index), and the
// snapshot itself.
#include <gtest/gtest.h>

#include "business/cloud/restore.h"
#include "business/cloud/writer.h"
#include "business/sync/merge.h"
#include "business/sync/pass.h"
#include "common/crypto.h"
#include "fixtures/live.h"

namespace fs = std::filesystem;

namespace {

struct Side : LiveDb {
  TempDir dir{"sync-pull"};
  explicit Side(const std::string& who) {
    open(dir.path);
    exec("INSERT INTO companies (scope, name) VALUES ('personal', 'Empresa de " + who + "')");
    setting_raw("vault.path", "\"/notas/" + who + "\"");
    setting_raw("ui.theme", "\"" + who + "\"");
    exec("INSERT INTO notes (id, path, title, mtime, size) VALUES (1, '" + who + ".md', 'Nota de " + who + "', 1, 1)");
    exec("INSERT INTO chunks (id, note_id, ord, text) VALUES (1, 1, 0, 'texto de " + who + "')");
    exec("INSERT INTO chunks_fts (rowid, title, heading, text) VALUES (1, 'Nota de " + who + "', '', 'texto de " + who +
         "')");
  }
  std::string image() {
    auto s = cloud_snapshot_make(conn(), dir.path / "tmp");
    EXPECT_TRUE(s.ok()) << s.error();
    return s.ok() ? *s : "";
  }
};

std::vector<std::string> left_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  return names;
}

TEST(SyncPullPrepare, TakesTheirDataWithThisComputersSettingsAndNotesIndex) {
  Side la("la"), aqui("aqui");
  const std::string remote = la.image(), local = aqui.image();
  const std::string local_digest = sha256_hex(local);
  TempDir tmp{"sync-pull-tmp"};

  auto prepared = sync_pull_prepare(tmp.path, remote, local);
  ASSERT_TRUE(prepared.ok()) << prepared.error();
  EXPECT_EQ(left_in(tmp.path), std::vector<std::string>{prepared->path().filename().string()})
      << "the file to install is the only one written";
  EXPECT_TRUE(prepared->path().filename().string().starts_with("sync-novo-"));
  EXPECT_EQ(sha256_hex(local), local_digest) << "the snapshot is only read";

  auto novo = cloud_plain_open(prepared->path());
  ASSERT_TRUE(novo.ok()) << novo.error();
  struct Expect {
    const char* sql;
    const char* value;
  } cases[] = {
      {"SELECT group_concat(name) FROM companies", "Empresa de la"},
      {"SELECT value FROM settings WHERE key = 'ui.theme'", "\"la\""},
      {"SELECT value FROM settings WHERE key = 'vault.path'", "\"/notas/aqui\""},
      {"SELECT group_concat(title) FROM notes", "Nota de aqui"},
      {"SELECT group_concat(text) FROM chunks", "texto de aqui"},
      {"SELECT count(*) FROM chunks_fts WHERE chunks_fts MATCH 'aqui'", "1"},
      {"SELECT count(*) FROM chunks_fts WHERE chunks_fts MATCH 'la'", "0"},
      {"PRAGMA integrity_check", "ok"},
  };
  for (const auto& c : cases) EXPECT_EQ(sql_text(novo->get(), c.sql), c.value) << c.sql;
  novo->reset();

  const fs::path path = prepared->path();
  { TempDb gone = std::move(*prepared); }
  EXPECT_FALSE(fs::exists(path));
}

TEST(SyncPullPrepare, ASnapshotThatIsNoDatabaseFailsAndLeavesNothing) {
  Side la("la");
  const std::string remote = la.image();
  TempDir tmp{"sync-pull-tmp"};
  for (const std::string& local : {std::string(4096, 'x'), remote.substr(0, 100)}) {
    auto prepared = sync_pull_prepare(tmp.path, remote, local);
    EXPECT_FALSE(prepared.ok()) << local.size();
    EXPECT_TRUE(left_in(tmp.path).empty()) << local.size();
  }
}

// A pull takes the other computer's records without origins. The file it installs records them as
// that computer's, so that a merge of two versions on a base older than the pull (this computer's
// version after it, the other's own) meets each once; without them each side reads it as its own
// writer's new row: two records, one of which a later merge loses. An origin of another record
// under the same id does not stand for it.
TEST(SyncPullPrepare, RecordsTheOriginsOfTheRecordsTheOtherComputerMade) {
  Side aqui("aqui");
  const std::string before = aqui.image();
  aqui.exec(
      "INSERT INTO companies (scope, name, created_at) VALUES ('personal', 'Nova de lá', '2026-01-02T00:00:00.000Z')");
  aqui.exec(
      "INSERT INTO companies (scope, name, created_at) VALUES ('personal', 'Movida', '2026-01-03T00:00:00.000Z')");
  aqui.exec(
      "INSERT INTO sync_origins (tbl, origin, id) SELECT 'companies', 'A:9:2026-01-03T00:00:00.000Z', id FROM "
      "companies WHERE name = 'Movida'");
  // An older record that sat at the new one's id, deleted since, leaves its origin there.
  aqui.exec(
      "INSERT INTO sync_origins (tbl, origin, id) SELECT 'companies', 'A:4:2025-12-31T00:00:00.000Z', id FROM "
      "companies WHERE name = 'Nova de lá'");
  const std::string theirs = aqui.image();
  TempDir tmp{"sync-pull-tmp"};
  const fs::path under = tmp.path / "under.db", head = tmp.path / "theirs.db", result = tmp.path / "result.db";
  ASSERT_TRUE(temp_db_write(under, before).ok());
  ASSERT_TRUE(temp_db_write(head, theirs).ok());
  for (const std::string maker : {"", "B"}) {
    SCOPED_TRACE(maker.empty() ? "no maker named" : "the maker named");
    auto prepared = sync_pull_prepare(tmp.path, theirs, before, maker);
    ASSERT_TRUE(prepared.ok()) << prepared.error();
    {
      auto novo = cloud_plain_open(prepared->path());
      ASSERT_TRUE(novo.ok()) << novo.error();
      EXPECT_EQ(sql_text(novo->get(),
                         "SELECT group_concat(origin, '|') FROM (SELECT origin FROM sync_origins WHERE "
                         "tbl = 'companies' ORDER BY origin)"),
                maker.empty()
                    ? "A:4:2025-12-31T00:00:00.000Z|A:9:2026-01-03T00:00:00.000Z"
                    : "A:4:2025-12-31T00:00:00.000Z|A:9:2026-01-03T00:00:00.000Z|B:2:2026-01-02T00:00:00.000Z");
    }
    auto m = sync_merge(under, prepared->path(), head, result, false, MergeSides{"A", "B"});
    ASSERT_TRUE(m.ok()) << m.error();
    auto merged = cloud_plain_open(result);
    ASSERT_TRUE(merged.ok()) << merged.error();
    EXPECT_EQ(sql_text(merged->get(), "SELECT count(*) FROM companies WHERE name = 'Nova de lá'"),
              maker.empty() ? "2" : "1");
  }
}

// The snapshot writes its throw-away copy without flushes; the live connection's own flushing must
// be what it was afterwards, or every later commit would be at risk.
TEST(CloudSnapshot, LeavesTheLiveConnectionFlushingAsItWas) {
  Side live("aqui");
  for (const char* level : {"0", "1", "2", "3"}) {
    live.exec(std::string("PRAGMA synchronous = ") + level);
    EXPECT_FALSE(live.image().empty());
    EXPECT_EQ(live.text("PRAGMA synchronous"), level);
  }
}

}  // namespace
