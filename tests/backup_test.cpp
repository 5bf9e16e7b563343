// Local backups and restore on real encrypted databases in temporary folders: names, clashes,
// retention, listing order, encryption of the copies, the restore's checks and clean-up, the two
// commands through the dispatcher, and the start-up's backups through the real executable.
#include "backup.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <thread>

#include "common/files.h"
#include "fixtures/live.h"
#include "lib/settings.h"
#include "restore.h"

// Entry p - 1 takes a schema from version p - 1 to p, so make_db can stop at an older version. The
// declaration has to stay outside the unnamed namespace below: inside it, the name would mean
// another array with internal linkage, and the link would fail.
extern const std::string_view migration_scripts[];

namespace fs = std::filesystem;

namespace {

// Both keys are 64 hexadecimal digits and differ in every position. Being letters alone, the key
// also passes unquoted through the shell command that store_key builds.
const std::string key = std::string(64, 'c');
const std::string other_key = std::string(64, 'd');
// The length is given because the text ends in a NUL byte that belongs to the header. Built from
// the literal alone, the string would stop at 15 characters and would equal no 16-byte file head.
const std::string sqlite_header("SQLite format 3\0", 16);

// A database at schema `version` holding one organization named `org`.
void make_db(const fs::path& path, const std::optional<std::string>& k, uint64_t version, const std::string& org) {
  // The ASSERT macros here return from this helper, not from the test that called it. A test whose
  // fixture failed is marked as failed but runs on with an incomplete file.
  auto c = db_open(path, k);
  ASSERT_TRUE(c.ok()) << c.error();
  // Versions count from 1 and the array from 0: version 20 runs entries 0 to 19. The organizations
  // table must exist by the version asked for, or the insert below fails.
  for (uint64_t p = 1; p <= version; ++p) ASSERT_TRUE(sql_exec(c->get(), migration_scripts[p - 1]).ok()) << p;
  ASSERT_TRUE(sql_exec(c->get(), "PRAGMA user_version = " + std::to_string(version)).ok());
  // The one bound value fills both columns, so the organization's id equals its name.
  Stmt s(c->get(), "INSERT INTO organizations (id, name) VALUES (?1, ?1)");
  ASSERT_TRUE(s.ok()) << s.error();
  ASSERT_TRUE(s.bind(1, org).run().ok());
}

// Sorted by name, so the result can be compared with a literal vector whatever order the rows were
// inserted in.
std::vector<std::string> org_names(sqlite3* c) {
  Stmt s(c, "SELECT name FROM organizations ORDER BY name");
  std::vector<std::string> out;
  while (s.step()) out.push_back(s.text(0));
  return out;
}

// The order of the list is kept, which lets the tests check the sorting as well as the contents.
std::vector<std::string> names_of(const std::vector<BackupFile>& list) {
  std::vector<std::string> out;
  for (const auto& b : list) out.push_back(b.name);
  return out;
}

// Every entry of a folder, for checks that nothing else appeared.
std::vector<std::string> entries(const fs::path& folder) {
  // With the error_code overload a missing folder gives an empty list instead of an exception.
  // Directory iteration has no defined order, so the names are sorted before two snapshots are
  // compared.
  std::vector<std::string> out;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(folder, ec)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

// Sets the access and modification times to the same whole second. A symbolic link would be
// stamped itself, not its target.
void set_mtime(const fs::path& p, int64_t t) {
  struct timespec ts[2] = {{t, 0}, {t, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, p.c_str(), ts, AT_SYMLINK_NOFOLLOW), 0) << p;
}

// An empty file, with the given time of last write when one is given.
void touch(const fs::path& p, int64_t mtime = 0) {
  // Opening an ofstream truncates, so an existing file loses its contents. An mtime of 0 means
  // "leave the current time", which is why a time at or before 1970 cannot be asked for here.
  std::ofstream(p).close();
  if (mtime) set_mtime(p, mtime);
}

int64_t now_secs() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// The members are initialized in the order declared: tmp must come before dir, and dir before
// folder. The backups folder is only named here, not created, so a test can check whether an
// operation made it.
struct Backups : ::testing::Test, LiveDb {
  TempDir tmp{"backup"};
  const fs::path dir = tmp.path, folder = dir / "backups";
  void SetUp() override { open(dir, key); }
  // The members of this class are destroyed before its bases. Without the reset, tmp would end
  // while the connection held by LiveDb was still open.
  void TearDown() override { db.conn.reset(); }
  // Fifteen characters, as in 20260101-120000, read from SQLite's own clock and time zone. Tests
  // compare it with characters 10 to 24 of a copy's name, since "quorvelle-" is ten characters
  // long.
  std::string stamp_now() {
    Stmt s(conn(), "SELECT strftime('%Y%m%d-%H%M%S', 'now', 'localtime')");
    EXPECT_TRUE(s.step());
    return s.text(0);
  }
  // A null pointer deletes the row, whereas the text "null" stores a JSON null. The retention test
  // needs both, because they are two different states of the table.
  void keep_setting(const char* json) {
    if (json)
      ASSERT_TRUE(setting_put(conn(), "backup.keep", *json_parse(json)).ok());
    else
      ASSERT_TRUE(sql_exec(conn(), "DELETE FROM settings WHERE key = 'backup.keep'").ok());
  }
};

// The first copy has a free name and carries no number. The later ones are made to clash by
// creating files under the names they would take.
TEST_F(Backups, NameIsPrefixStampLabelAndClashesAreNumbered) {
  auto first = db_backup(conn(), folder, "manual", 10);
  ASSERT_TRUE(first.ok()) << first.error();
  EXPECT_TRUE(std::regex_match(first->name, std::regex(R"(quorvelle-\d{8}-\d{6}-manual\.db)"))) << first->name;
  EXPECT_EQ(first->path, (folder / first->name).string());
  EXPECT_EQ(first->bytes, fs::file_size(folder / first->name));
  // Five seconds of slack cover the time between writing the copy and reading the clock.
  EXPECT_LE(std::abs(static_cast<int64_t>(first->modified) - now_secs()), 5);

  // Both earlier names of this second are taken: the copy gets the next number. Retried when
  // the clock ticks over between reading the stamp and the copy.
  for (int attempt = 0; attempt < 5; ++attempt) {
    std::string stamp = stamp_now();
    std::string base = "quorvelle-" + stamp + "-auto";
    std::error_code ec;
    // The check matters on a retry. If the previous copy landed in the next second, it may already
    // be this attempt's base name, and touch would empty that real copy.
    if (!fs::exists(folder / (base + ".db"))) touch(folder / (base + ".db"));
    if (!fs::exists(folder / (base + "-2.db"))) touch(folder / (base + "-2.db"));
    // A retention of 50 keeps pruning away from the placeholders. With a small number they could
    // be removed and the numbering would have nothing to show.
    auto third = db_backup(conn(), folder, "auto", 50);
    ASSERT_TRUE(third.ok()) << third.error();
    // The clock moved on between the stamp and the copy, so the copy had no taken names to avoid.
    // This attempt proves nothing and is made again with a fresh stamp.
    if (third->name.substr(10, 15) != stamp) continue;
    EXPECT_EQ(third->name, base + "-3.db");
    auto fourth = db_backup(conn(), folder, "auto", 50);
    ASSERT_TRUE(fourth.ok());
    // The second may also end between these two copies. The number 4 is therefore expected only
    // when the stamp is still the same.
    if (fourth->name.substr(10, 15) == stamp) {
      EXPECT_EQ(fourth->name, base + "-4.db");
    }
    break;
  }
  for (const auto& e : entries(folder)) EXPECT_EQ(e.find(".part"), std::string::npos) << e;
}

// Two readings of the same clock bracket the copy. The stamps have a fixed width and run from year
// to second, so comparing the strings compares the times.
TEST_F(Backups, StampIsTheDatabasesLocalTime) {
  std::string before = stamp_now();
  auto b = db_backup(conn(), folder, "manual", 10);
  ASSERT_TRUE(b.ok());
  std::string stamp = b->name.substr(10, 15);
  EXPECT_GE(stamp, before);
  EXPECT_LE(stamp, stamp_now());
}

TEST_F(Backups, CopiesStayEncryptedWithTheLiveKey) {
  ASSERT_TRUE(sql_exec(conn(), "INSERT INTO organizations (id, name) VALUES ('acme', 'Acme')").ok());
  auto b = db_backup(conn(), folder, "manual", 10);
  ASSERT_TRUE(b.ok()) << b.error();
  fs::path copy = b->path;
  // An encrypted file does not begin with SQLite's plain header, so the raw bytes are checked
  // before any connection is involved.
  EXPECT_NE(file_head(copy), sqlite_header);
  EXPECT_FALSE(db_file_is_plain(copy));
  // A wrong key gives the same message as a file that is no database: without the right key the
  // two look alike.
  EXPECT_EQ(db_open_probe(copy, other_key).error(),
            "o arquivo não é um banco válido (ou está cifrado com outra chave)");
  auto probe = db_open_probe(copy, key);
  ASSERT_TRUE(probe.ok()) << probe.error();
  // The probe also succeeds on plain files, as the restore tests show; this flag tells that the
  // key was what opened the copy.
  EXPECT_TRUE(probe->keyed);
  EXPECT_EQ(org_names(probe->conn.get()), std::vector<std::string>{"Acme"});
  EXPECT_EQ(*db_schema_version(probe->conn.get()), db_latest_schema);

  // A plain connection gives a plain copy.
  auto plain = db_open(dir / "claro.db", std::nullopt);
  ASSERT_TRUE(sql_exec(plain->get(), "CREATE TABLE x(a); INSERT INTO x VALUES (1);").ok());
  // The copy takes its encryption from the connection it is made from, not from a key of the
  // process. That is how a database can be copied as it stands before it is encrypted.
  auto pb = db_backup(plain->get(), folder, "pre-cifragem", 11);
  ASSERT_TRUE(pb.ok()) << pb.error();
  EXPECT_EQ(file_head(pb->path), sqlite_header);
}

TEST_F(Backups, RetentionFromTheSetting) {
  // Non-negative whole numbers are clamped to 1..100, so 0 gives 1 and 250 gives 100. Everything
  // else falls back to 10: -3 is not clamped up to 1, and 5.0 is refused as a floating-point
  // number although its value is whole.
  struct Case {
    const char* json;  // null: key absent
    uint64_t want;
  } cases[] = {
      {nullptr, 10}, {"0", 1},    {"1", 1},    {"7", 7},   {"99", 99},   {"100", 100}, {"250", 100}, {"\"5\"", 10},
      {"5.5", 10},   {"5.0", 10}, {"1e1", 10}, {"-3", 10}, {"true", 10}, {"null", 10}, {"[5]", 10},  {"{\"n\":5}", 10},
  };
  for (const auto& c : cases) {
    keep_setting(c.json);
    EXPECT_EQ(backup_keep_get(conn()), c.want) << (c.json ? c.json : "absent");
  }
  // With the table gone the query itself fails. That case also has to give the default, so that a
  // copy can still be made from a database whose settings cannot be read.
  ASSERT_TRUE(sql_exec(conn(), "DROP TABLE settings").ok());
  EXPECT_EQ(backup_keep_get(conn()), 10u);
}

TEST_F(Backups, PruningKeepsTheNewestWhateverTheLabel) {
  fs::create_directories(folder);
  // Eleven old "auto" copies, one even older "pre-migracao", and files that are not copies.
  std::vector<std::string> autos;
  // Running from 10 to 20 keeps the seconds at two digits, so the names have equal length and sort
  // by time.
  for (int i = 10; i <= 20; ++i) autos.push_back("quorvelle-20200101-0000" + std::to_string(i) + "-auto.db");
  for (const auto& n : autos) touch(folder / n);
  touch(folder / "quorvelle-20191231-235959-pre-migracao.db");
  touch(folder / "outro.db");
  touch(folder / ".restaurando-1.db");
  // Its stamp is older than that of any copy here. If unfinished files counted as copies, this one
  // would be the first to be pruned.
  touch(folder / "quorvelle-20190101-000000-auto.db.part");

  // With the new copy there are 13: eleven "auto", one "pre-migracao" and this one. Keeping 10
  // removes the three oldest, that is the "pre-migracao" and the "auto" copies of seconds 10 and
  // 11.
  auto b = db_backup(conn(), folder, "auto", backup_keep_get(conn()));
  ASSERT_TRUE(b.ok()) << b.error();
  auto list = backup_files_list(folder);
  ASSERT_EQ(list.size(), 10u);
  EXPECT_EQ(list.front().name, b->name);
  // Read from the back, the nine newest placeholders are seconds 20 down to 12, in the order the
  // listing should give after the new copy.
  std::vector<std::string> kept(autos.rbegin(), autos.rbegin() + 9);
  auto names = names_of(list);
  EXPECT_EQ(std::vector<std::string>(names.begin() + 1, names.end()), kept);
  EXPECT_FALSE(fs::exists(folder / "quorvelle-20191231-235959-pre-migracao.db"));
  EXPECT_FALSE(fs::exists(folder / autos[0]));
  EXPECT_FALSE(fs::exists(folder / autos[1]));
  EXPECT_TRUE(fs::exists(folder / "outro.db"));
  EXPECT_TRUE(fs::exists(folder / ".restaurando-1.db"));
  EXPECT_TRUE(fs::exists(folder / "quorvelle-20190101-000000-auto.db.part"));

  // A retention number of 0 counts as 1.
  ASSERT_TRUE(db_backup(conn(), folder, "manual", 0).ok());
  // The one file left has to be the copy just made: db_backup reports an error when pruning takes
  // its own copy, and the call above succeeded.
  EXPECT_EQ(backup_files_list(folder).size(), 1u);
}

// Age is judged by the stamp in the name. A file from the year 9999 sorts as newest and fills the
// single place, so the copy just written is the one pruned. The call then finds its file gone and
// reports that instead of returning a path to nothing.
TEST_F(Backups, ClockSetBackPrunesTheNewCopyItselfAndFails) {
  fs::create_directories(folder);
  touch(folder / "quorvelle-99991231-235959-auto.db");
  auto b = db_backup(conn(), folder, "manual", 1);
  ASSERT_FALSE(b.ok());
  EXPECT_EQ(b.error(), "No such file or directory");
  EXPECT_EQ(names_of(backup_files_list(folder)), std::vector<std::string>{"quorvelle-99991231-235959-auto.db"});
}

// Six copies with a retention of 1 would lose at least five if pruning ran. All six remaining
// shows that old copies are given up only after the new one exists.
TEST_F(Backups, FailedCopyPrunesNothingAndLeavesNoPart) {
  fs::create_directories(folder);
  for (int i = 10; i <= 15; ++i) touch(folder / ("quorvelle-20200101-0000" + std::to_string(i) + "-auto.db"));
  ASSERT_TRUE(sql_exec(conn(), "BEGIN; INSERT INTO organizations (id, name) VALUES ('x', 'x');").ok());
  auto b = db_backup(conn(), folder, "manual", 1);  // VACUUM cannot run inside a transaction
  ASSERT_FALSE(b.ok());
  EXPECT_FALSE(b.error().empty());
  // The transaction has to end before TearDown closes the connection. Rolling back also removes
  // the row inserted to open it.
  ASSERT_TRUE(sql_exec(conn(), "ROLLBACK").ok());
  EXPECT_EQ(backup_files_list(folder).size(), 6u);
  for (const auto& e : entries(folder)) EXPECT_EQ(e.find(".part"), std::string::npos) << e;
}

// A regular file stands where a folder is needed. The message names that file and not the whole
// path asked for, so the user sees which part is in the way.
TEST_F(Backups, FolderThatCannotBeCreatedSaysWhyAndWhere) {
  touch(dir / "arquivo");
  auto b = db_backup(conn(), dir / "arquivo" / "backups", "manual", 10);
  ASSERT_FALSE(b.ok());
  EXPECT_EQ(b.error(), "um trecho do caminho não é uma pasta: " + (dir / "arquivo").string());
}

TEST_F(Backups, ListIsNewestFirstWhateverTheLabel) {
  EXPECT_TRUE(backup_files_list(folder).empty());  // no folder yet
  fs::create_directories(folder);
  // This is descending byte order of the whole name. The stamp decides first, then the label, with
  // pre-restauracao above pre-migracao. A numbered copy follows its unnumbered one because '-'
  // sorts below '.', and "quorvelle-.db" comes last because '.' sorts below the digits.
  const std::vector<std::string> want = {
      "quorvelle-20260102-000000-auto.db",         "quorvelle-20260101-120000-pre-restauracao.db",
      "quorvelle-20260101-120000-pre-migracao.db", "quorvelle-20260101-120000-pre-cifragem.db",
      "quorvelle-20260101-120000-manual.db",       "quorvelle-20260101-120000-manual-2.db",
      "quorvelle-20260101-120000-auto.db",         "quorvelle-.db",
  };
  // Created in reverse and given one shared time, so neither creation order nor modification time
  // could produce the expected order by accident.
  for (auto it = want.rbegin(); it != want.rend(); ++it) touch(folder / *it, 1700000000);
  // The listing goes by name alone, so a folder named like a copy appears in it. Restoring or
  // encrypting checks the kind of file separately.
  fs::create_directory(folder / "quorvelle-20250101-000000-pasta.db");
  // Near misses of the name: another letter case in the prefix or in the extension, a suffix after
  // ".db", and other prefixes. The match is exact and case-sensitive.
  for (const char* other : {"quorvelle-x.DB", "Quorvelle-20260101-000000-auto.db", "quorvelle-x.db-wal",
                            "quorvelle-x.db.part", ".restaurando-7.db", "backup.db"})
    touch(folder / other);
  // Writing the contents changes the modification time, so the time is set afterwards.
  std::ofstream(folder / want[0]) << std::string(1234, 'x');
  set_mtime(folder / want[0], 1767312000);

  auto list = backup_files_list(folder);
  auto expected = want;
  // Its stamp from 2025 is older than the other stamped names, yet it still sorts above
  // "quorvelle-.db", so it goes in just before the last entry.
  expected.insert(expected.end() - 1, "quorvelle-20250101-000000-pasta.db");
  EXPECT_EQ(names_of(list), expected);
  EXPECT_EQ(list[0].bytes, 1234u);
  EXPECT_EQ(list[0].modified, 1767312000u);
  EXPECT_EQ(list[0].path, (folder / want[0]).string());
  EXPECT_EQ(list[1].modified, 1700000000u);
}

TEST_F(Backups, ModifiedBefore1970IsZero) {
  fs::create_directories(folder);
  fs::path p = folder / "quorvelle-19691231-000000-auto.db";
  touch(p);
  // One day before the epoch is -86400, which has no meaning in an unsigned field. A plain
  // conversion would wrap to an enormous time, far in the future, so the value is reported as 0.
  struct timespec t[2] = {{-86400, 0}, {-86400, 0}};
  // The call is made directly because set_mtime would fail the test here. A file system that
  // refuses the time is a reason to skip.
  if (utimensat(AT_FDCWD, p.c_str(), t, 0) != 0) GTEST_SKIP() << "this file system keeps no time before 1970";
  EXPECT_EQ(backup_files_list(folder).at(0).modified, 0u);
}

TEST(BackupAutoRule, AgeOfTheNewestCopy) {
  // Builds the list the rule looks at: empty for no value, otherwise a single copy with that time.
  auto list_at = [](std::optional<uint64_t> modified) {
    std::vector<BackupFile> l;
    if (modified) l.push_back(BackupFile{"quorvelle-x.db", "/x", 0, *modified});
    return l;
  };
  const uint64_t now = 1767312000;
  // A copy is due once the newest is at least 86400 seconds old, so 86399 is not enough. No copy
  // behaves like time 0, which is why a clock at 86399 makes none. A time in the future must not
  // be subtracted from now: the unsigned result would wrap and look like a huge age.
  struct Case {
    const char* name;
    std::optional<uint64_t> newest;
    uint64_t now;
    bool due;
  } cases[] = {
      {"no copy yet", std::nullopt, now, true},
      {"exactly one day", now - 86400, now, true},
      {"a week", now - 7 * 86400, now, true},
      {"one second short", now - 86399, now, false},
      {"just made", now, now, false},
      {"stamped in the future", now + 3600, now, false},
      {"clock near 1970, no copy", std::nullopt, 86399, false},
      {"copy with unknown time", 0, now, true},
  };
  for (const auto& c : cases) EXPECT_EQ(backup_auto_due(list_at(c.newest), c.now), c.due) << c.name;
}

// --- restore ---

struct Restore : Backups {
  // Sources live outside the backups folder, so whatever appears in that folder during a test was
  // put there by the restore.
  fs::path src_dir;
  // The row "Atual" marks the live data. Each test can then tell by the organization names whether
  // the database was replaced or left alone.
  void SetUp() override {
    Backups::SetUp();
    ASSERT_TRUE(sql_exec(conn(), "INSERT INTO organizations (id, name) VALUES ('atual', 'Atual')").ok());
    src_dir = dir / "fontes";
    fs::create_directories(src_dir);
  }
  // The restore works in this same process, so the process id in its temporary name is the one
  // read here.
  fs::path temp_path() const { return folder / (".restaurando-" + std::to_string(getpid()) + ".db"); }
  // SQLite may keep a write-ahead log and a shared-memory file beside a database. All three names
  // have to be gone, not just the main file.
  void expect_no_temp_files() {
    for (const char* c : {"", "-wal", "-shm"}) EXPECT_FALSE(fs::exists(temp_path().string() + c)) << c;
  }
};

TEST_F(Restore, OlderSchemaComesBackMigratedAndTheSafetyCopyHoldsTheDataBefore) {
  fs::path source = src_dir / "velho.db";
  // Version 20 is older than the current schema, so the restore has to migrate the data as well as
  // copy it.
  make_db(source, key, 20, "Antiga");
  auto safety = db_restore_from_file(conn(), source, folder, 10, key);
  ASSERT_TRUE(safety.ok()) << safety.error();
  EXPECT_TRUE(std::regex_match(*safety, std::regex(R"(quorvelle-\d{8}-\d{6}-pre-restauracao\.db)"))) << *safety;
  EXPECT_EQ(*db_schema_version(conn()), db_latest_schema);
  EXPECT_EQ(org_names(conn()), std::vector<std::string>{"Antiga"});
  // The live connection keeps working: it writes and is still encrypted with the key.
  ASSERT_TRUE(audit_write(conn(), "teste", Json::object()).ok());
  // Restoring goes through the open connection and must not change how the file on disk is stored.
  // Its first bytes still differ from the plain header.
  EXPECT_NE(file_head(dir / "quorvelle.db"), sqlite_header);

  // The result is a bare file name, to be joined with the folder. The copy opens with the live key
  // and holds "Atual", so it was taken before the data was replaced.
  auto before = db_open_probe(folder / *safety, key);
  ASSERT_TRUE(before.ok()) << before.error();
  EXPECT_TRUE(before->keyed);
  EXPECT_EQ(org_names(before->conn.get()), std::vector<std::string>{"Atual"});
  expect_no_temp_files();
  EXPECT_EQ(entries(folder), std::vector<std::string>{*safety});
}

TEST_F(Restore, PlainFileIsRestoredIntoTheEncryptedDatabase) {
  fs::path source = src_dir / "claro.db";
  make_db(source, std::nullopt, db_latest_schema, "Clara");
  auto safety = db_restore_from_file(conn(), source, folder, 10, key);
  ASSERT_TRUE(safety.ok()) << safety.error();
  EXPECT_EQ(org_names(conn()), std::vector<std::string>{"Clara"});
  // Closing the connection first makes the checks look at what reached the disk, not at what this
  // connection still holds.
  db.conn.reset();
  EXPECT_FALSE(db_file_is_plain(dir / "quorvelle.db"));
  auto reopened = db_open(dir / "quorvelle.db", key);
  ASSERT_TRUE(reopened.ok()) << reopened.error();
  EXPECT_EQ(org_names(reopened->get()), std::vector<std::string>{"Clara"});
  expect_no_temp_files();
}

TEST_F(Restore, UnusableSourcesAreRefusedAndNothingChanges) {
  make_db(src_dir / "outra-chave.db", other_key, 20, "Outra");
  make_db(src_dir / "nova.db", key, db_latest_schema, "Nova");
  {
    // The version goes one past the newest this program knows. The block closes the connection, so
    // the file is complete before the restore reads it.
    auto c = db_open(src_dir / "nova.db", key);
    ASSERT_TRUE(sql_exec(c->get(), "PRAGMA user_version = " + std::to_string(db_latest_schema + 1)).ok());
  }
  std::ofstream(src_dir / "texto.db") << std::string(8192, 'x');
  // Each case stops at a different check: the key, the format, the schema version, and whether the
  // file exists. Each is answered before the live data is touched.
  struct Case {
    const char* file;
    std::string want;
  } cases[] = {
      {"outra-chave.db", "o arquivo não é um banco válido (ou está cifrado com outra chave)"},
      {"texto.db", "o arquivo não é um banco válido (ou está cifrado com outra chave)"},
      {"nova.db", "backup de uma versão mais nova do Quorvelle (esquema " + std::to_string(db_latest_schema + 1) +
                      "); atualize o app"},
      {"sumiu.db", "arquivo não encontrado: " + (src_dir / "sumiu.db").string()},
  };
  for (const auto& c : cases) {
    auto r = db_restore_from_file(conn(), src_dir / c.file, folder, 10, key);
    ASSERT_FALSE(r.ok()) << c.file;
    EXPECT_EQ(r.error(), c.want) << c.file;
    EXPECT_EQ(org_names(conn()), std::vector<std::string>{"Atual"}) << c.file;
    EXPECT_FALSE(fs::exists(folder)) << c.file << ": no safety copy, no temporary copy";
  }
}

TEST_F(Restore, CorruptSourceIsNamedByTheFirstLineOfTheCheck) {
  fs::path source = src_dir / "estragado.db";
  {
    // An index whose declared column is not the one its entries were built from: every page
    // reads, and only the integrity check finds the index out of step with its table.
    auto c = db_open(source, std::nullopt);
    // The two columns run in opposite directions: row 1 holds 'valor 00001' and 'outro 02000'.
    // Entries built from a therefore cannot match column b. The DELETE journal mode keeps the
    // database in its single file.
    ASSERT_TRUE(sql_exec(c->get(),
                         "PRAGMA journal_mode = DELETE; CREATE TABLE t(a TEXT, b TEXT); CREATE INDEX t_a ON t(a);"
                         "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
                         "INSERT INTO t SELECT printf('valor %05d', i), printf('outro %05d', 2001 - i) FROM n;"
                         "PRAGMA writable_schema = ON;"
                         "UPDATE sqlite_schema SET sql = 'CREATE INDEX t_a ON t(b)' WHERE name = 't_a';"
                         "PRAGMA writable_schema = OFF;")
                    .ok());
  }
  auto r = db_restore_from_file(conn(), source, folder, 10, key);
  ASSERT_FALSE(r.ok());
  // Searching backwards from position 0 is a starts-with test. The rest of the message comes from
  // SQLite and is left unchecked.
  EXPECT_EQ(r.error().rfind("backup corrompido: ", 0), 0u) << r.error();
  EXPECT_EQ(org_names(conn()), std::vector<std::string>{"Atual"});
  EXPECT_FALSE(fs::exists(folder));
}

TEST_F(Restore, StaleTemporaryFilesAreGoneAfterwards) {
  fs::create_directories(folder);
  // The names carry this process's own id, so the restore meets them exactly where it wants its
  // temporary copy. It has to succeed in spite of them and leave none behind.
  for (const char* c : {"", "-wal", "-shm"}) touch(temp_path().string() + c);
  make_db(src_dir / "ok.db", key, db_latest_schema, "Nova");
  ASSERT_TRUE(db_restore_from_file(conn(), src_dir / "ok.db", folder, 10, key).ok());
  expect_no_temp_files();
}

TEST_F(Restore, FailedOnlineCopyLeavesTheLiveDataAndCleansUp) {
  // Pages of another size cannot be copied into a database in WAL mode: the copy fails after the
  // safety copy was made.
  fs::path source = src_dir / "paginas.db";
  {
    auto c = db_open(source, std::nullopt);
    // SQLite applies a new page size to an existing database only through VACUUM, and not in WAL
    // mode. The journal mode therefore has to change first.
    ASSERT_TRUE(sql_exec(c->get(), "PRAGMA journal_mode = DELETE; PRAGMA page_size = 8192; VACUUM;").ok());
  }
  // The file already exists, so its 8192-byte pages stay and the schema is built on top of them.
  // The source is then valid in every check and fails only when its pages are copied.
  make_db(source, std::nullopt, db_latest_schema, "Nova");
  auto r = db_restore_from_file(conn(), source, folder, 10, key);
  ASSERT_FALSE(r.ok());
  EXPECT_FALSE(r.error().empty());
  EXPECT_EQ(org_names(conn()), std::vector<std::string>{"Atual"});
  // A copy broken off halfway must also give back its hold on the live database. A write shows
  // this, where the read above would not.
  ASSERT_TRUE(audit_write(conn(), "teste", Json::object()).ok()) << "the live connection still writes";
  auto list = backup_files_list(folder);
  ASSERT_EQ(list.size(), 1u) << r.error();
  EXPECT_NE(list[0].name.find("-pre-restauracao"), std::string::npos) << "the safety copy stays";
  expect_no_temp_files();
}

// Ten copies already fill the retention of 10. The safety copy is allowed one place more, so the
// total becomes 11 and no existing copy is lost by restoring.
TEST_F(Restore, SafetyCopyIsPrunedWithOneMore) {
  fs::create_directories(folder);
  for (int i = 10; i < 20; ++i) touch(folder / ("quorvelle-20200101-0000" + std::to_string(i) + "-auto.db"));
  make_db(src_dir / "ok.db", key, db_latest_schema, "Nova");
  ASSERT_TRUE(db_restore_from_file(conn(), src_dir / "ok.db", folder, 10, key).ok());
  EXPECT_EQ(backup_files_list(folder).size(), 11u);
}

TEST_F(Restore, OldestCopyAtTheRetentionLimitIsNeverPrunedByItsOwnRestore) {
  fs::create_directories(folder);
  // keep + 1 copies, the oldest of them the one restored.
  const std::string oldest = "quorvelle-20200101-000000-manual.db";
  make_db(folder / oldest, key, db_latest_schema, "Velha");
  // Seconds 11 to 20 of the next day, all newer than the source. Together with it they make 11
  // copies.
  for (int i = 1; i <= 10; ++i) touch(folder / ("quorvelle-20200102-0000" + std::to_string(10 + i) + "-auto.db"));
  auto safety = db_restore_from_file(conn(), folder / oldest, folder, 10, key);
  ASSERT_TRUE(safety.ok()) << safety.error();
  EXPECT_EQ(org_names(conn()), std::vector<std::string>{"Velha"});
  auto names = names_of(backup_files_list(folder));
  EXPECT_EQ(names.front(), *safety);
  EXPECT_EQ(names.back(), oldest) << "the restored copy stays";
  // The safety copy makes 12, one over the 11 allowed. The oldest would normally go, but it is the
  // file being restored, so it is spared and the count stays at 12.
  EXPECT_EQ(names.size(), 12u) << "keep + 1 copies, and the source beside them";

  // The next ordinary copy prunes as always, the source included.
  ASSERT_TRUE(db_backup(conn(), folder, "manual", 10).ok());
  // One more copy makes 13, and with the plain limit of 10 the three oldest go. The exemption
  // lasts only for the restore itself.
  EXPECT_EQ(backup_files_list(folder).size(), 10u);
  EXPECT_FALSE(fs::exists(folder / oldest));
}

TEST_F(Restore, LiveLogIsEmptiedAfterTheCopy) {
  make_db(src_dir / "grande.db", key, db_latest_schema, "Grande");
  {
    auto c = db_open(src_dir / "grande.db", key);
    // 400 blobs of 16384 bytes are about 6.5 million bytes, enough to make a large log if the
    // copied pages were left in it.
    ASSERT_TRUE(sql_exec(c->get(),
                         "CREATE TABLE lastro(b BLOB); WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                         "WHERE i < 400) INSERT INTO lastro SELECT randomblob(16384) FROM n;")
                    .ok());
  }
  ASSERT_TRUE(db_restore_from_file(conn(), src_dir / "grande.db", folder, 10, key).ok());
  std::error_code ec;
  // Both an absent and an empty log are accepted. When the file is missing, file_size returns the
  // largest value of its type, so the error has to be looked at first.
  auto wal = fs::file_size(dir / "quorvelle.db-wal", ec);
  EXPECT_TRUE(ec || wal == 0) << wal << " bytes left in the log";
  EXPECT_EQ(org_names(conn()), std::vector<std::string>{"Grande"});
}

TEST(BackupPathResolve, NamesMustStayInsideTheFolder) {
  TempDir tmp("resolve");
  const fs::path folder = tmp.path;
  touch(folder / "quorvelle-20260101-000000-auto.db");
  // This nested file really exists, so its refusal below comes from the separator in the name and
  // not from a failed lookup.
  fs::create_directories(folder / "quorvelle-sub");
  touch(folder / "quorvelle-sub" / "x.db");
  const std::string invalid = "nome de backup inválido";
  // The names are std::string with explicit lengths where a NUL byte is inside; a C string would
  // end there and hide the rest. Names of the wrong form get one message, while a well-formed name
  // with no file gets another that repeats it.
  struct Case {
    std::string name;
    std::string want;  // empty: resolves
  } cases[] = {
      {"quorvelle-20260101-000000-auto.db", ""},
      {"../quorvelle-20260101-000000-auto.db", invalid},
      {"quorvelle-..-auto.db", invalid},
      {"quorvelle-/../../etc.db", invalid},
      {"quorvelle-sub/x.db", invalid},
      {"quorvelle-sub\\x.db", invalid},
      {"/tmp/quorvelle-x.db", invalid},
      {std::string("quorvelle-\0/x.db", 16), invalid},
      {std::string("quorvelle-a\0.db", 15), invalid},
      {"quorvelle.db", invalid},
      {"quorvelle-", invalid},
      {"Quorvelle-20260101-000000-auto.db", invalid},
      {"quorvelle-20260101-000000-auto.db.part", invalid},
      {"", invalid},
      {"quorvelle-20260101-000001-auto.db", "backup não encontrado: quorvelle-20260101-000001-auto.db"},
  };
  for (const auto& c : cases) {
    auto r = backup_path_resolve(folder, c.name);
    if (c.want.empty()) {
      ASSERT_TRUE(r.ok()) << c.name << ": " << r.error();
      EXPECT_EQ(*r, folder / c.name);
    } else {
      // A success is turned into the word "ok", so a name that resolves by mistake shows up as a
      // readable mismatch.
      EXPECT_EQ(r.ok() ? std::string("ok") : r.error(), c.want) << c.name;
    }
  }
}

TEST(BackupLabel, FromTheCopysName) {
  // The label is what lies between the stamp and ".db", less a clash number at its end:
  // "pre-cifragem-3" gives "pre-cifragem", keeping its inner hyphen. A name that does not fit the
  // whole pattern gives an empty label.
  struct Case {
    const char* name;
    const char* label;
  } cases[] = {
      {"quorvelle-20260101-120000-pre-cifragem.db", "pre-cifragem"},
      {"quorvelle-20260101-120000-pre-cifragem-3.db", "pre-cifragem"},
      {"quorvelle-20260101-120000-manual.db", "manual"},
      {"quorvelle-20260101-120000-manual-12.db", "manual"},
      {"quorvelle-20260101-120000-pre-restauracao.db", "pre-restauracao"},
      {"quorvelle-20260101-120000-.db", ""},
      {"quorvelle-x.db", ""},
      {"quorvelle-20260101-120000-auto.db.1.part", ""},
      {"outro-20260101-120000-auto.db", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(backup_label_of(c.name), c.label) << c.name;
}

// The id of a process that has ended (and was waited for).
long ended_pid() {
  pid_t child = fork();
  // _exit leaves without running the exit handlers or flushing the buffers that the child
  // inherited from the test process.
  if (child == 0) _exit(0);
  int status = 0;
  // Until it is waited for, an ended child stays as a zombie and its id still counts as existing.
  // Reaping it makes the id one of no process.
  waitpid(child, &status, 0);
  return child;
}

TEST(BackupLeftovers, InterruptedCopiesAndRestoresOfEndedProcessesGo) {
  TempDir tmp("sobras");
  const fs::path folder = tmp.path;
  const std::string dead = std::to_string(ended_pid()), self = std::to_string(getpid());
  // Two things decide: the name must have the full form of a temporary file, and the process in it
  // must have ended. A running process keeps its files, as id 1 shows, because it may still be
  // writing them.
  struct Case {
    std::string name;
    bool goes;
  } cases[] = {
      {".restaurando-" + dead + ".db", true},
      {".restaurando-" + dead + ".db-wal", true},
      {".restaurando-" + dead + ".db-shm", true},
      {".restaurando-" + self + ".db", true},  // the start-up's own process has no restore running
      {".restaurando-1.db", false},            // a process that still runs
      {".restaurando-x.db", false},
      {".restaurando-" + dead + ".dbx", false},
      {"quorvelle-20260101-120000-auto.db." + dead + ".part", true},
      {"quorvelle-20260101-120000-auto.db.part", true},  // no writer named
      {"quorvelle-20260101-120000-auto.db.1.part", false},
      // A killed restore's safety copy leaves its rollback journal beside the ".part".
      {"quorvelle-20260101-120000-pre-restauracao.db." + dead + ".part", true},
      {"quorvelle-20260101-120000-pre-restauracao.db." + dead + ".part-journal", true},
      {"quorvelle-20260101-120000-auto.db.part-journal", true},
      {"quorvelle-20260101-120000-auto.db.1.part-journal", false},
      {"quorvelle-20260101-120000-auto.db." + dead + ".journal", false},
      {"quorvelle-20260101-120000-auto.db", false},
      {"outro.db.part", false},
      {"restaurar-1.db", false},
      // The user's own files whose names only begin and end like a copy's.
      {"quorvelle-notas.part", false},
      {"quorvelle-notas.part-journal", false},
      {"quorvelle-notas." + dead + ".part", false},
      {"quorvelle-20260101-120000-auto.txt." + dead + ".part", false},
      {"quorvelle-2026-01-01-auto.db." + dead + ".part", false},
      {"quorvelle-20260101-120000-.db." + dead + ".part", false},
      {"quorvelle-20260101-120000-auto-3.db." + dead + ".part", true},
  };
  for (const auto& c : cases) touch(folder / c.name);
  fs::create_directory(folder / ("quorvelle-pasta.db." + dead + ".part"));
  fs::create_symlink(folder / "quorvelle-20260101-120000-auto.db", folder / ("quorvelle-elo.db." + dead + ".part"));

  // The expected count comes from the table itself, a true adding 1, so a new case needs no second
  // change. The loop after it checks each file, since a right total could still hide a wrong
  // choice.
  size_t going = 0;
  for (const auto& c : cases) going += c.goes;
  EXPECT_EQ(backups_leftovers_remove(folder), going);
  for (const auto& c : cases) EXPECT_EQ(fs::exists(folder / c.name), !c.goes) << c.name;
  EXPECT_TRUE(fs::is_directory(folder / ("quorvelle-pasta.db." + dead + ".part")));
  EXPECT_TRUE(fs::is_symlink(folder / ("quorvelle-elo.db." + dead + ".part")));
  // A missing folder is an ordinary state, as before the first copy, and counts as nothing
  // removed.
  EXPECT_EQ(backups_leftovers_remove(tmp.path / "nenhuma"), 0u);
}

TEST(BackupEncryptPlain, OnlyPlainRegularCopiesAreEncrypted) {
  TempDir tmp("claros");
  const fs::path folder = tmp.path / "backups";
  fs::create_directories(folder);
  make_db(folder / "quorvelle-20260101-000001-manual.db", std::nullopt, 20, "Clara");
  make_db(folder / "quorvelle-20260101-000002-manual.db", key, 20, "Cifrada");
  touch(folder / "quorvelle-20260101-000003-vazio.db");
  // Opening a FIFO for reading waits until a writer appears. The kind of file has to be checked
  // before opening, or this test would hang.
  ASSERT_EQ(mkfifo((folder / "quorvelle-20260101-000004-fila.db").c_str(), 0600), 0);
  fs::create_directory(folder / "quorvelle-20260101-000005-pasta.db");
  make_db(tmp.path / "fora.db", std::nullopt, 20, "Fora");
  // The link leads to a plain database outside the folder. Following it would rewrite a file that
  // is not a backup.
  fs::create_symlink(tmp.path / "fora.db", folder / "quorvelle-20260101-000006-elo.db");
  std::ofstream(folder / "quorvelle-20260101-000007-texto.db") << std::string(4096, 'x');
  // Noted so that an encrypted copy can be shown to be left alone: a rewrite with the same
  // contents would still change its time.
  auto cifrada_time = fs::last_write_time(folder / "quorvelle-20260101-000002-manual.db");

  // Returns the names it encrypted. Entries that are empty, not databases, or not regular files
  // are passed over without making the call fail.
  auto done = backups_encrypt_plain(folder, key);
  ASSERT_TRUE(done.ok()) << done.error();
  EXPECT_EQ(*done, std::vector<std::string>{"quorvelle-20260101-000001-manual.db"});
  auto probe = db_open_probe(folder / "quorvelle-20260101-000001-manual.db", key);
  ASSERT_TRUE(probe.ok()) << probe.error();
  EXPECT_TRUE(probe->keyed);
  EXPECT_EQ(org_names(probe->conn.get()), std::vector<std::string>{"Clara"});
  EXPECT_EQ(fs::last_write_time(folder / "quorvelle-20260101-000002-manual.db"), cifrada_time);
  EXPECT_EQ(file_head(tmp.path / "fora.db"), sqlite_header) << "a link's target is not rewritten";
  EXPECT_EQ(fs::file_size(folder / "quorvelle-20260101-000003-vazio.db"), 0u);
  EXPECT_TRUE(backups_encrypt_plain(folder, key)->empty()) << "nothing left to encrypt";
}

// --- the commands through the dispatcher ---

// The live database is keyed with whatever key the process holds (none unless another test of
// this process set it), as the command restores with that key.
struct Commands : LiveApp {
  void SetUp() override {
    // attach comes after open because it hands the opened database to the application that answers
    // the commands.
    open(dir, db_key_current());
    attach(db);
  }
  // The details of one action, oldest first. An empty result means that the action was not audited
  // in the data now live.
  std::vector<Json> audit(const std::string& action) {
    Stmt s(conn(), "SELECT detail FROM audit_log WHERE action = ?1 ORDER BY id");
    s.bind(1, action);
    std::vector<Json> out;
    while (s.step()) out.push_back(*json_parse(s.text(0)));
    return out;
  }
};

TEST_F(Commands, BackupsListWithoutAFolderIsEmpty) {
  Answer a = send_json("backups_list");
  EXPECT_TRUE(a.ok);
  EXPECT_EQ(a.text, "[]");
  // Asking for the list must not create the folder as a side effect.
  EXPECT_FALSE(fs::exists(db.backups_dir));
}

TEST_F(Commands, BackupNowMakesAManualCopyAndAuditsIt) {
  Answer a = send_json("backup_now");
  ASSERT_TRUE(a.ok) << a.text;
  // This JSON type keeps the order of the keys. With sorted keys "bytes" would come first and the
  // check of the reply's order below would mean nothing.
  OJson made = OJson::parse(a.text);
  std::vector<std::string> keys;
  for (auto it = made.begin(); it != made.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"name", "path", "bytes", "modified"}));
  std::string name = made["name"];
  EXPECT_TRUE(std::regex_match(name, std::regex(R"(quorvelle-\d{8}-\d{6}-manual\.db)"))) << name;
  EXPECT_EQ(made["path"], (db.backups_dir / name).string());
  EXPECT_EQ(made["bytes"], fs::file_size(db.backups_dir / name));
  EXPECT_EQ(audit("backup.create"), (std::vector<Json>{Json{{"file", name}}}));

  Answer list = send_json("backups_list");
  ASSERT_TRUE(list.ok);
  // Listing the copy gives the same four fields and values as making it did, so the interface can
  // use either reply.
  EXPECT_EQ(OJson::parse(list.text), OJson::array({made}));
}

TEST_F(Commands, BackupNowWhoseAuditFailsKeepsTheCopy) {
  // The copy is finished before its audit entry is written. When that entry fails the command
  // reports the error, but the copy on disk is not taken back.
  ASSERT_TRUE(sql_exec(db.conn.get(), "DROP TABLE audit_log").ok());
  Answer a = send_json("backup_now");
  EXPECT_FALSE(a.ok);
  EXPECT_EQ(a.text, "no such table: audit_log");
  EXPECT_EQ(backup_files_list(db.backups_dir).size(), 1u);
}

TEST_F(Commands, RestoreRefusesBadNamesBeforeTouchingAnything) {
  ASSERT_TRUE(send_json("backup_now").ok);
  // A snapshot of the folder after one real copy. Equality at the end shows that no refusal added
  // a safety copy or removed anything.
  auto before = entries(db.backups_dir);
  struct Case {
    const char* name;
    const char* want;
  } cases[] = {
      {"quorvelle-../../quorvelle.db", "nome de backup inválido"},
      {"../backups/quorvelle-x.db", "nome de backup inválido"},
      {"quorvelle-a\\b.db", "nome de backup inválido"},
      {"quorvelle.db", "nome de backup inválido"},
      {"quorvelle-20200101-000000-auto.db", "backup não encontrado: quorvelle-20200101-000000-auto.db"},
  };
  for (const auto& c : cases) {
    Answer a = send_json("backup_restore", Json{{"name", c.name}});
    EXPECT_FALSE(a.ok) << c.name;
    EXPECT_EQ(a.text, c.want) << c.name;
  }
  EXPECT_EQ(entries(db.backups_dir), before);
  EXPECT_EQ(send_json("backup_restore").text,
            "`name` é obrigatório");
}

TEST_F(Commands, RestoreBringsBackACopyAndAuditsIntoTheRestoredData) {
  // "Antes" goes in before the copy and "Depois" after it. Having just the first afterwards proves
  // the restore, and having both again proves the undo.
  ASSERT_TRUE(sql_exec(db.conn.get(), "INSERT INTO organizations (id, name) VALUES ('antes', 'Antes')").ok());
  Answer made = send_json("backup_now");
  ASSERT_TRUE(made.ok) << made.text;
  std::string name = OJson::parse(made.text)["name"];
  ASSERT_TRUE(sql_exec(db.conn.get(), "INSERT INTO organizations (id, name) VALUES ('depois', 'Depois')").ok());

  Answer a = send_json("backup_restore", Json{{"name", name}});
  ASSERT_TRUE(a.ok) << a.text;
  std::string safety = Json::parse(a.text).get<std::string>();
  EXPECT_TRUE(std::regex_match(safety, std::regex(R"(quorvelle-\d{8}-\d{6}-pre-restauracao(-\d+)?\.db)"))) << safety;
  EXPECT_EQ(org_names(db.conn.get()), std::vector<std::string>{"Antes"});
  // The entry is written after the data is replaced. Written earlier, it would have gone away with
  // the old data and survived only in the safety copy.
  EXPECT_EQ(audit("backup.restore"), (std::vector<Json>{Json{{"from", name}, {"safety", safety}}}));
  // backup_now audited after its copy was made, so the restored data has no such entry.
  EXPECT_EQ(audit("backup.create").size(), 0u);
  EXPECT_EQ(send_json("db_info").ok, true);

  // The safety copy undoes the restore.
  Answer undo = send_json("backup_restore", Json{{"name", safety}});
  ASSERT_TRUE(undo.ok) << undo.text;
  EXPECT_EQ(org_names(db.conn.get()), (std::vector<std::string>{"Antes", "Depois"}));
  for (const auto& e : entries(db.backups_dir)) EXPECT_NE(e.rfind(".restaurando-", 0), 0u) << e;
}

// A copy brings back the data, never this computer's settings: not an app lock that was off, nor
// a password that was changed since, nor the notes folder or AI choices of its day.
TEST_F(Commands, RestoreKeepsThisComputersSettings) {
  const std::string old_pw = "senha-antiga-1", new_pw = "senha-nova-22";
  // Returns the new copy's name, or an empty string when the command failed, so that a failure
  // does not go on to parse an error text as JSON.
  auto copy_now = [&] {
    Answer made = send_json("backup_now");
    EXPECT_TRUE(made.ok) << made.text;
    return made.ok ? OJson::parse(made.text)["name"].get<std::string>() : std::string();
  };
  // Sends a command that has to succeed and returns its parsed reply. On failure it records the
  // text and returns a null value, letting the test go on.
  auto must = [&](const std::string& name, const Json& args) {
    Answer a = send_json(name, args);
    EXPECT_TRUE(a.ok) << name << " → " << a.text;
    return a.ok ? Json::parse(a.text) : Json();
  };
  ASSERT_TRUE(setting_put(conn(), "ui.segment", "freela").ok());
  ASSERT_TRUE(setting_put(conn(), "ai.mode", "externo").ok());
  // Two copies from two moments: this one has no password set, the next one has the old password.
  // Both also hold the "ai.mode" that is deleted below.
  const std::string lock_off = copy_now();
  must("sec_setup_password", {{"password", old_pw}});
  must("sec_setup_finish", {{"confirm", ""}});
  const std::string old_password = copy_now();
  must("sec_change_password", {{"old", old_pw}, {"new", new_pw}});
  // After the copies, three kinds of change are made: ordinary data gets a new value, one local
  // setting is added and another is removed. The restore has to treat the first differently from
  // the other two.
  ASSERT_TRUE(setting_put(conn(), "ui.segment", "agencia").ok());
  ASSERT_TRUE(setting_put(conn(), "vault.path", "/notas").ok());
  ASSERT_TRUE(sql_exec(conn(), "DELETE FROM settings WHERE key = 'ai.mode'").ok());

  for (const std::string& name : {lock_off, old_password}) {
    SCOPED_TRACE(name);
    // Read just before each restore, so the comparison below is exact whatever the previous pass
    // left in the row.
    const std::string security = sql_text(conn(), "SELECT value FROM settings WHERE key = 'security'");
    must("backup_restore", {{"name", name}});
    EXPECT_EQ(must("sec_status", Json::object())["enabled"], true);
    EXPECT_EQ(sql_text(conn(), "SELECT value FROM settings WHERE key = 'security'"), security);
    EXPECT_EQ(sql_text(conn(), "SELECT value FROM settings WHERE key = 'ui.segment'"), "\"freela\"")
        << "the data comes from the copy";
    EXPECT_EQ(sql_text(conn(), "SELECT value FROM settings WHERE key = 'vault.path'"), "\"/notas\"");
    // The copy holds this key and the computer did not. Keeping local settings therefore includes
    // deleting what the copy brings, not just writing values back.
    EXPECT_EQ(sql_count(conn(), "SELECT count(*) FROM settings WHERE key = 'ai.mode'"), 0);
    // Comparing the stored row is not enough, so the lock is tried for real. The old password must
    // fail and the new one must open it, which also leaves the application unlocked for the next
    // pass.
    must("sec_lock", {{"reason", "botao"}});
    Answer old_one = send_json("sec_unlock_password", {{"password", old_pw}});
    EXPECT_FALSE(old_one.ok);
    EXPECT_EQ(old_one.text, "Senha não confere");
    EXPECT_EQ(must("sec_unlock_password", {{"password", new_pw}})["locked"], false);
  }
}

// Settings that cannot be written back leave the restored data, say so and name the copy that
// undoes it; the restore is still audited.
TEST_F(Commands, RestoreWhoseLocalSettingsFailNamesTheSafetyCopy) {
  ASSERT_TRUE(setting_put(conn(), "ai.mode", "externo").ok());
  // A trigger is part of the schema and travels inside the copy. It makes deleting "ai.mode" fail
  // in the restored database.
  ASSERT_TRUE(sql_exec(conn(),
                       "CREATE TRIGGER keep_ai BEFORE DELETE ON settings WHEN OLD.key = 'ai.mode' "
                       "BEGIN SELECT RAISE(ABORT, 'apagar recusado'); END")
                  .ok());
  Answer made = send_json("backup_now");
  ASSERT_TRUE(made.ok) << made.text;
  const std::string name = OJson::parse(made.text)["name"];
  // The live database loses both the trigger and the setting. After the restore the local absence
  // of "ai.mode" calls for a delete, and the trigger that came with the copy aborts it.
  ASSERT_TRUE(sql_exec(conn(), "DROP TRIGGER keep_ai; DELETE FROM settings WHERE key = 'ai.mode'").ok());

  Answer a = send_json("backup_restore", Json{{"name", name}});
  ASSERT_FALSE(a.ok);
  std::smatch m;
  // The group captures the name of the safety copy from the message, so the next checks can
  // confirm that this file exists and is the one audited.
  ASSERT_TRUE(std::regex_match(a.text, m,
                               std::regex("os dados foram restaurados, mas as configurações deste computador \\(trava "
                                          "do app incluída\\) não voltaram: apagar recusado\\. Para desfazer, "
                                          "restaure o backup (quorvelle-.*-pre-restauracao.*\\.db)")))
      << a.text;
  EXPECT_TRUE(fs::is_regular_file(db.backups_dir / m[1].str()));
  EXPECT_EQ(audit("backup.restore"), (std::vector<Json>{Json{{"from", name}, {"safety", m[1].str()}}}));
}

TEST_F(Commands, BadFilesNamedLikeCopiesAreRefusedAndNothingChanges) {
  ASSERT_TRUE(sql_exec(db.conn.get(), "INSERT INTO organizations (id, name) VALUES ('atual', 'Atual')").ok());
  Answer made = send_json("backup_now");
  ASSERT_TRUE(made.ok) << made.text;
  const fs::path good = db.backups_dir / OJson::parse(made.text)["name"].get<std::string>();
  const fs::path f = db.backups_dir;

  touch(f / "quorvelle-20200101-000001-vazio.db");
  {
    // A valid database at version 0 with a foreign table. Being readable is not enough to be
    // accepted as a backup.
    auto c = db_open(f / "quorvelle-20200101-000002-sem-tabelas.db", std::nullopt);
    ASSERT_TRUE(sql_exec(c->get(), "PRAGMA journal_mode = DELETE; CREATE TABLE x(a); INSERT INTO x VALUES (1);").ok());
  }
  {
    // A table named "settings" and a version within the known range are both present here, yet the
    // file is still refused as foreign.
    auto c = db_open(f / "quorvelle-20200101-000003-alheio.db", std::nullopt);
    ASSERT_TRUE(
        sql_exec(c->get(), "PRAGMA journal_mode = DELETE; CREATE TABLE settings(k); PRAGMA user_version = 7;").ok());
  }
  ASSERT_EQ(mkfifo((f / "quorvelle-20200101-000004-fila.db").c_str(), 0600), 0);
  fs::create_directory(f / "quorvelle-20200101-000005-pasta.db");
  fs::create_symlink(good, f / "quorvelle-20200101-000006-elo.db");
  {
    // Half of a real copy. Depending on what is read first it may fail to open or fail the
    // integrity check, which is why this case accepts several messages.
    std::string whole = file_text(good);
    std::ofstream(f / "quorvelle-20200101-000007-cortado.db", std::ios::binary) << whole.substr(0, whole.size() / 2);
  }
  {
    // A xorshift generator with a fixed start gives the same noise on every run, so a failure can
    // be repeated. The start must not be 0, because the shifts and XORs would then yield nothing
    // but zeros.
    std::string noise(16384, '\0');
    uint32_t x = 2463534242u;
    for (auto& ch : noise) {
      x ^= x << 13, x ^= x >> 17, x ^= x << 5;
      ch = static_cast<char>(x);
    }
    std::ofstream(f / "quorvelle-20200101-000008-aleatorio.db", std::ios::binary) << noise;
  }

  const std::string not_ours = "o backup está vazio ou não é do Quorvelle: nada foi restaurado";
  const std::string unreadable = "o arquivo não é um banco válido (ou está cifrado com outra chave)";
  struct Case {
    const char* name;
    std::string want;  // "*": one of the refusals of an unreadable or damaged file
  } cases[] = {
      {"quorvelle-20200101-000001-vazio.db", not_ours},
      {"quorvelle-20200101-000002-sem-tabelas.db", not_ours},
      {"quorvelle-20200101-000003-alheio.db", not_ours},
      {"quorvelle-20200101-000004-fila.db", "backup não encontrado: quorvelle-20200101-000004-fila.db"},
      {"quorvelle-20200101-000005-pasta.db", "backup não encontrado: quorvelle-20200101-000005-pasta.db"},
      {"quorvelle-20200101-000006-elo.db", "backup não encontrado: quorvelle-20200101-000006-elo.db"},
      {"quorvelle-20200101-000007-cortado.db", "*"},
      {"quorvelle-20200101-000008-aleatorio.db", unreadable},
  };
  // Taken after every bad file is in place, so these describe the state that each refusal must
  // leave exactly as it was.
  const std::string projects = ok("projects_list");
  const auto before = entries(f);
  for (const auto& c : cases) {
    // Should the call block on the FIFO, a writer opening it later ends the read, and the test fails.
    std::atomic<bool> answered = false, unblocked = false;
    // Waits up to 300 times 100 ms, about 30 seconds. It gives up early once the answer has
    // arrived, so a normal case adds little delay.
    std::thread watchdog([&] {
      for (int i = 0; i < 300 && !answered; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
      if (answered) return;
      unblocked = true;
      // With O_NONBLOCK the open succeeds only if a reader is waiting, and otherwise fails at once
      // instead of blocking this thread too. Closing the descriptor then gives the reader an end
      // of file.
      int fd = ::open((f / "quorvelle-20200101-000004-fila.db").c_str(), O_WRONLY | O_NONBLOCK);
      if (fd >= 0) ::close(fd);
    });
    Answer a = send_json("backup_restore", Json{{"name", c.name}});
    // Set before the join, or the join would wait out the full 30 seconds of the watchdog.
    answered = true;
    watchdog.join();
    EXPECT_FALSE(unblocked) << c.name << " waited on the file";
    EXPECT_FALSE(a.ok) << c.name;
    if (c.want == "*")
      EXPECT_TRUE(a.text == unreadable || a.text.starts_with("backup corrompido: ") ||
                  a.text == "o arquivo não é um banco válido")
          << c.name << ": " << a.text;
    else
      EXPECT_EQ(a.text, c.want) << c.name;
    EXPECT_EQ(org_names(db.conn.get()), std::vector<std::string>{"Atual"}) << c.name;
    EXPECT_EQ(ok("projects_list"), projects) << c.name;
    EXPECT_EQ(entries(f), before) << c.name << ": no safety copy, no temporary file";
  }
}

// --- start-up, through the real executable ---

struct StartupBackups : KeyringHome {
  const fs::path data = home / "dev.quorvelle.app.teste";  // the crash points need test mode, which has its own folder

  // Each command run starts the program anew, so a simple query is enough to trigger the start-up
  // work. Its reply carries the report of what that start did.
  Json startup() {
    Outcome r = run("call db_info");
    EXPECT_EQ(r.status, 0) << r.err;
    auto info = json_parse(r.out);
    EXPECT_TRUE(info.ok()) << r.out;
    return info ? (*info)["startup"] : Json();
  }
  // The database key under the test mode's account, or under `account`.
  void store_key(const std::string& account = "teste.banco.chave") {
    // printf writes the key without a newline, which would otherwise become part of the stored
    // secret.
    Outcome r = shell("sh -c 'printf %s " + key + " | secret-tool store --label=\"Quorvelle: " + account +
                      "\" service dev.quorvelle.app account " + account + "'");
    ASSERT_EQ(r.status, 0) << r.err;
  }
  // The daily rule looks at the modification time and not at the stamp in the name, so changing
  // the times is enough to simulate days passing.
  void age_all_backups(int64_t secs) {
    for (const auto& b : backup_files_list(data / "backups")) set_mtime(b.path, now_secs() - secs);
  }
  // The executable in test mode; with `crash_at`, ended at that crash point.
  Outcome run(const std::string& args, const std::string& crash_at = "") {
    std::string env = crash_at.empty() ? "" : "env QUORVELLE_TEST_CRASH_AT=" + crash_at + " ";
    return shell(env + QUORVELLE_BIN + " --test-mode " + args);
  }
  // Every file of the data folder that a plain SQLite reads, and every ".part" or restore's
  // temporary file, as paths below the data folder.
  std::vector<std::string> exposed_or_left() {
    // An empty result means that nothing under the data folder is readable without the key and
    // that no interrupted work is left. Plain files get a suffix, so a failure shows which of the
    // two problems it was.
    std::vector<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(data)) {
      std::string name = e.path().filename().string();
      std::string rel = fs::relative(e.path(), data).string();
      if (name.ends_with(".part") || name.starts_with(".restaurando-"))
        out.push_back(rel);
      else if (e.is_regular_file() && file_head(e.path()) == sqlite_header)
        out.push_back(rel + " (em claro)");
    }
    return out;
  }
  std::vector<std::pair<std::string, Json>> db_audit() {
    auto probe = db_open_probe(data / "quorvelle.db", key);
    EXPECT_TRUE(probe.ok()) << probe.error();
    std::vector<std::pair<std::string, Json>> got;
    // The probe has failed and was recorded above. Returning here keeps the query from using a
    // connection that does not exist.
    if (!probe) return got;
    Stmt s(probe->conn.get(), "SELECT action, detail FROM audit_log WHERE action LIKE 'db.%' ORDER BY id");
    while (s.step()) got.emplace_back(s.text(0), *json_parse(s.text(1)));
    return got;
  }
  std::vector<std::string> live_orgs() {
    auto probe = db_open_probe(data / "quorvelle.db", key);
    EXPECT_TRUE(probe.ok()) << probe.error();
    return probe ? org_names(probe->conn.get()) : std::vector<std::string>{};
  }
};

TEST_F(StartupBackups, StartKilledAfterTheLiveFileWasEncryptedIsFinishedByTheNext) {
  fs::create_directories(data);
  store_key();
  make_db(data / "quorvelle.db", std::nullopt, 20, "Legado");
  Outcome killed = run("call db_info", "live-encrypted");
  // The crash point ends the program with a status of its own. This check shows that the point was
  // reached and that the program did not fail for some other reason.
  ASSERT_EQ(killed.status, test_crash_status) << killed.err;
  // At this point the order of the work is visible: the live file is already encrypted while the
  // copy made beforehand is still plain. The next start has to finish from exactly this state.
  EXPECT_NE(file_head(data / "quorvelle.db"), sqlite_header);
  auto list = backup_files_list(data / "backups");
  ASSERT_EQ(list.size(), 1u);
  const std::string copy = list[0].name;
  ASSERT_EQ(file_head(list[0].path), sqlite_header) << "the kill left the copy plain";

  Json report = startup();
  EXPECT_TRUE(report["backupBeforeEncryption"].is_null()) << "this start made no copy of its own";
  EXPECT_EQ(exposed_or_left(), std::vector<std::string>{});
  auto names = names_of(backup_files_list(data / "backups"));
  EXPECT_NE(std::find(names.begin(), names.end(), copy), names.end());
  auto probe = db_open_probe(data / "backups" / copy, key);
  ASSERT_TRUE(probe.ok()) << probe.error();
  EXPECT_TRUE(probe->keyed);
  EXPECT_EQ(org_names(probe->conn.get()), std::vector<std::string>{"Legado"});
  auto audit = db_audit();
  ASSERT_FALSE(audit.empty());
  // The killed start had no chance to audit. The next one records the encryption with the name of
  // the copy it found, although its own report says that it made none.
  EXPECT_EQ(audit[0], (std::pair<std::string, Json>{"db.encrypt", Json{{"backup", copy}}}));
  EXPECT_EQ(live_orgs(), std::vector<std::string>{"Legado"});
}

TEST_F(StartupBackups, StartKilledInsideThePlainCopyLeavesNothingPlainAfterTheNext) {
  fs::create_directories(data);
  store_key();
  make_db(data / "quorvelle.db", std::nullopt, 20, "Legado");
  Outcome killed = run("call db_info", "backup-part-written");
  ASSERT_EQ(killed.status, test_crash_status) << killed.err;
  std::vector<std::string> parts;
  for (const auto& e : entries(data / "backups"))
    if (e.ends_with(".part")) parts.push_back(e);
  // A copy is written under a ".part" name first, so a kill in the middle leaves no file that
  // would be listed as a finished backup.
  ASSERT_EQ(parts.size(), 1u) << "the kill left the copy's .part";
  EXPECT_EQ(file_head(data / "backups" / parts[0]), sqlite_header);
  EXPECT_EQ(file_head(data / "quorvelle.db"), sqlite_header) << "the live file was not reached yet";

  Json report = startup();
  // Here the live file was still plain, so the work starts over: this start makes a copy of its
  // own, and the abandoned ".part" is removed.
  ASSERT_TRUE(report["backupBeforeEncryption"].is_string()) << report;
  EXPECT_EQ(exposed_or_left(), std::vector<std::string>{});
  auto audit = db_audit();
  ASSERT_FALSE(audit.empty());
  EXPECT_EQ(audit[0], (std::pair<std::string, Json>{"db.encrypt", Json{{"backup", report["backupBeforeEncryption"]}}}));
  EXPECT_EQ(live_orgs(), std::vector<std::string>{"Legado"});
}

TEST_F(StartupBackups, RestoreOfTheOldestCopyKilledAfterItsSafetyCopyKeepsThatCopy) {
  store_key();
  // The first start creates the database at the current schema. It is then opened directly to add
  // the row that marks the old data.
  startup();
  {
    auto c = db_open(data / "quorvelle.db", key);
    ASSERT_TRUE(sql_exec(c->get(), "INSERT INTO organizations (id, name) VALUES ('atual', 'Atual')").ok());
  }
  // The retention (10) plus one copies, the oldest the one to restore.
  const std::string oldest = "quorvelle-20200101-000000-manual.db";
  fs::create_directories(data / "backups");
  make_db(data / "backups" / oldest, key, db_latest_schema, "Velha");
  // Written just now, the newest of these counts as a copy of today. No daily copy joins in at the
  // starts below and disturbs the count.
  for (int i = 1; i <= 10; ++i)
    touch(data / "backups" / ("quorvelle-20200102-0000" + std::to_string(10 + i) + "-auto.db"));
  const std::string args = "call backup_restore '{\"name\":\"" + oldest + "\"}'";

  // The kill falls between the safety copy and the replacement of the live data, when the folder
  // already holds one copy more than the restore allows.
  Outcome killed = run(args, "restore-safety-copied");
  ASSERT_EQ(killed.status, test_crash_status) << killed.err;
  // This is a full start of the program, with its clearing of leftovers. The source must outlast
  // both the killed restore and this start, or the user could not try again.
  Outcome listed = run("call backups_list");
  ASSERT_EQ(listed.status, 0) << listed.err;
  std::vector<std::string> names;
  for (const auto& b : Json::parse(listed.out)) names.push_back(b["name"]);
  EXPECT_NE(std::find(names.begin(), names.end(), oldest), names.end()) << listed.out;
  EXPECT_NE(names.front().find("-pre-restauracao"), std::string::npos) << listed.out;
  EXPECT_EQ(exposed_or_left(), std::vector<std::string>{});
  EXPECT_EQ(live_orgs(), std::vector<std::string>{"Atual"}) << "the old data, untouched";

  // The same command without the crash point now runs to its end, with the earlier safety copy
  // still in the folder.
  Outcome restored = run(args);
  ASSERT_EQ(restored.status, 0) << restored.err;
  EXPECT_EQ(live_orgs(), std::vector<std::string>{"Velha"});
  names = names_of(backup_files_list(data / "backups"));
  EXPECT_NE(std::find(names.begin(), names.end(), oldest), names.end());
  EXPECT_EQ(exposed_or_left(), std::vector<std::string>{});
  std::error_code ec;
  auto wal = fs::file_size(data / "quorvelle.db-wal", ec);
  EXPECT_TRUE(ec || wal == 0) << wal << " bytes left in the log at the end";
}

TEST_F(StartupBackups, DataFolderIsOwnerOnlyWhateverTheUmask) {
  // Outside test mode: the real folder and the real key account.
  const fs::path data = home / "dev.quorvelle.app";
  fs::create_directories(data / "backups");
  store_key("banco.chave");
  make_db(data / "backups" / "quorvelle-20200101-000000-manual.db", key, 20, "Velha");
  std::ofstream(data / "anotacao.txt") << "x";
  fs::create_directories(data / "webview" / "local");
  std::ofstream(data / "webview" / "local" / "dados") << "x";
  // Everything is first opened to other users, so the test shows that a start narrows existing
  // files and folders as well as creating new ones narrowly.
  for (const auto& e : fs::recursive_directory_iterator(data))
    fs::permissions(e.path(), e.is_directory() ? fs::perms(0755) : fs::perms(0644));
  // The recursive iterator visits what is inside the folder but not the folder itself, so that one
  // is set separately.
  fs::permissions(data, fs::perms(0755));

  // Outside test mode the crash point is not honoured.
  Outcome r = shell("env QUORVELLE_TEST_CRASH_AT=backup-part-written sh -c 'umask 000; exec " +
                    std::string(QUORVELLE_BIN) + " call backup_now'");
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_TRUE(fs::exists(data / "quorvelle.db"));
  // Looks at the entry itself and not at a link's target. The mask keeps the special bits along
  // with the usual nine, so a stray one would fail the comparison.
  auto mode_of = [](const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(lstat(p.c_str(), &st), 0) << p;
    return st.st_mode & 07777;
  };
  EXPECT_EQ(mode_of(data), 0700u);
  size_t files = 0;
  for (const auto& e : fs::recursive_directory_iterator(data)) {
    if (e.is_directory()) {
      EXPECT_EQ(mode_of(e.path()), 0700u) << e.path();
    } else {
      EXPECT_EQ(mode_of(e.path()), 0600u) << e.path();
      ++files;
    }
  }
  // A lower bound, so that the loop cannot pass by visiting almost nothing. The database, the old
  // copy, the new copy and the two other files make five.
  EXPECT_GE(files, 5u) << "the database, its journals, the copies, the other files";
}

TEST_F(StartupBackups, PlainDatabaseIsCopiedEncryptedAndMigrated) {
  fs::create_directories(data / "backups");
  store_key();
  make_db(data / "quorvelle.db", std::nullopt, 20, "Legado");
  // One older copy is plain and one is already encrypted. The start has to encrypt the first and
  // leave the second untouched, as its time shows below.
  make_db(data / "backups" / "quorvelle-20200101-000000-manual.db", std::nullopt, 20, "Velha");
  make_db(data / "backups" / "quorvelle-20200101-000001-manual.db", key, 20, "Cifrada");
  auto cifrada_time = fs::last_write_time(data / "backups" / "quorvelle-20200101-000001-manual.db");

  Json report = startup();
  ASSERT_TRUE(report.is_object()) << report;
  ASSERT_TRUE(report["backupBeforeEncryption"].is_string()) << report;
  ASSERT_TRUE(report["backupBeforeMigration"].is_string()) << report;
  std::string cifragem = report["backupBeforeEncryption"], migracao = report["backupBeforeMigration"];
  EXPECT_TRUE(std::regex_match(cifragem, std::regex(R"(quorvelle-\d{8}-\d{6}-pre-cifragem\.db)"))) << cifragem;
  EXPECT_TRUE(std::regex_match(migracao, std::regex(R"(quorvelle-\d{8}-\d{6}-pre-migracao\.db)"))) << migracao;
  EXPECT_EQ(report["migrationsApplied"], db_latest_schema - 20);
  EXPECT_TRUE(report["autoBackup"].is_null()) << "the copy made before migrating is a day younger than the rule";

  EXPECT_NE(file_head(data / "quorvelle.db"), sqlite_header);
  // This covers the two old copies and the two made by this start, so the plain copy taken before
  // the encryption has been encrypted as well.
  for (const auto& b : backup_files_list(data / "backups")) {
    EXPECT_NE(file_head(b.path), sqlite_header) << b.name;
    auto probe = db_open_probe(b.path, key);
    ASSERT_TRUE(probe.ok()) << b.name << ": " << probe.error();
    EXPECT_TRUE(probe->keyed) << b.name;
  }
  EXPECT_EQ(fs::last_write_time(data / "backups" / "quorvelle-20200101-000001-manual.db"), cifrada_time);
  {
    auto copy = db_open_probe(data / "backups" / cifragem, key);
    EXPECT_EQ(org_names(copy->conn.get()), std::vector<std::string>{"Legado"});
    // Still at version 20: the copy was taken before any migration ran and can bring back the
    // database as it was.
    EXPECT_EQ(*db_schema_version(copy->conn.get()), 20u);
  }

  auto probe = db_open_probe(data / "quorvelle.db", key);
  ASSERT_TRUE(probe.ok()) << probe.error();
  EXPECT_EQ(org_names(probe->conn.get()), std::vector<std::string>{"Legado"});
  Stmt s(probe->conn.get(), "SELECT action, detail FROM audit_log WHERE action LIKE 'db.%' ORDER BY id");
  std::vector<std::pair<std::string, Json>> got;
  while (s.step()) got.emplace_back(s.text(0), *json_parse(s.text(1)));
  // The database had an audit table already, so the encryption is recorded at once and comes
  // before the migration.
  std::vector<std::pair<std::string, Json>> want = {
      {"db.encrypt", Json{{"backup", cifragem}}},
      {"db.migrate", Json{{"applied", db_latest_schema - 20}, {"version", db_latest_schema}}},
  };
  EXPECT_EQ(got, want);
  // Released before the next start, so that the program does not find another connection on its
  // database.
  probe->conn.reset();

  // The next start finds an encrypted, current database: nothing to copy.
  Json again = startup();
  // Comparing the whole object also checks that the report has these four keys and no more, with
  // null standing for a copy that was not made.
  EXPECT_EQ(again, (Json{{"migrationsApplied", 0},
                         {"backupBeforeMigration", nullptr},
                         {"autoBackup", nullptr},
                         {"backupBeforeEncryption", nullptr}}));
}

TEST_F(StartupBackups, PlainDatabaseWithoutASchemaIsEncryptedAndAuditedOnceMigrated) {
  fs::create_directories(data);
  store_key();
  {
    auto c = db_open(data / "quorvelle.db", std::nullopt);
    // There are tables but the version is still 0, so the file holds data to protect without
    // having a schema of this program.
    ASSERT_TRUE(sql_exec(c->get(), "CREATE TABLE anotacoes(a); INSERT INTO anotacoes VALUES ('guardada');").ok());
  }
  Json report = startup();
  ASSERT_TRUE(report["backupBeforeEncryption"].is_string()) << report;
  EXPECT_TRUE(report["backupBeforeMigration"].is_null()) << "schema version 0 gets no copy before migrating";
  EXPECT_EQ(report["migrationsApplied"], db_latest_schema);
  auto probe = db_open_probe(data / "quorvelle.db", key);
  ASSERT_TRUE(probe.ok()) << probe.error();
  EXPECT_TRUE(probe->keyed);
  Stmt s(probe->conn.get(), "SELECT action, detail FROM audit_log ORDER BY id");
  std::vector<std::pair<std::string, Json>> got;
  while (s.step()) got.emplace_back(s.text(0), *json_parse(s.text(1)));
  // The reverse of the order in the test above. There is no audit table until the migrations
  // create it, so the entry for the encryption has to wait and follows theirs.
  std::vector<std::pair<std::string, Json>> want = {
      {"db.migrate", Json{{"applied", db_latest_schema}, {"version", db_latest_schema}}},
      {"db.encrypt", Json{{"backup", report["backupBeforeEncryption"]}}},
  };
  EXPECT_EQ(got, want);
}

TEST_F(StartupBackups, DailyCopyFollowsTheNewestCopyAndTheSwitch) {
  // A fresh install gets no copy; the second start has none to compare with and makes one.
  EXPECT_TRUE(startup()["autoBackup"].is_null());
  // The first start has nothing worth copying, and it does not create an empty folder either.
  EXPECT_FALSE(fs::exists(data / "backups"));
  Json second = startup();
  ASSERT_TRUE(second["autoBackup"].is_string()) << second;
  EXPECT_TRUE(
      std::regex_match(second["autoBackup"].get<std::string>(), std::regex(R"(quorvelle-\d{8}-\d{6}-auto\.db)")));
  EXPECT_TRUE(startup()["autoBackup"].is_null()) << "a copy of today suppresses it";

  // A copy made in the same second as the first would be numbered and sort after it.
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  // One minute more than the limit, so the result does not depend on how long the program takes to
  // start.
  age_all_backups(86400 + 60);
  Json later = startup();
  ASSERT_TRUE(later["autoBackup"].is_string()) << later;
  EXPECT_EQ(backup_files_list(data / "backups").size(), 2u);

  Outcome off = run("call setting_set '{\"key\":\"backup.auto\",\"value\":false}'");
  ASSERT_EQ(off.status, 0) << off.err;
  // At a week old a copy would certainly be due, so the missing one can be put down to the setting
  // alone.
  age_all_backups(7 * 86400);
  EXPECT_TRUE(startup()["autoBackup"].is_null()) << "switched off";
  EXPECT_EQ(backup_files_list(data / "backups").size(), 2u);
}

}  // namespace
