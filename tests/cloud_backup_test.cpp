// Cloud backups through the dispatcher on live databases, with temporary folders standing in for
// the cloud folder: set-up, backups on request, on the timer and at close, the version list, the
// thinning and the password change; the stamp and name rules on their own.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/wiring.h"
#include "business/cloud/cloud.h"
#include "business/sync/devices.h"
#include "business/sync/state.h"
#include "common/files.h"
#include "common/sql.h"
#include "extras.h"
#include "fixtures/live.h"
#include "platform/vault.h"

namespace fs = std::filesystem;

namespace {

// --- stamps and names ---

TEST(CloudStamps, CompactDaysAndSeconds) {
  EXPECT_EQ(stamp_compact("2026-03-01T09:05:07"), "20260301-090507");
  struct Case {
    std::string text;
    std::optional<int64_t> days;
  };
  const Case days[] = {
      {"19700101", 0},           {"19691231", -1},           {"20000301", 11017},        {"20260101-000000", 20454},
      {"20240229", 19782},       {"19700132", 31},           {"20240301", 19783},        {"20231231", 19722},
      {"19700229", 59},          {"19701301", 365},          {"19700001", -31},          {"00000301", -719468},
      {"1970010", std::nullopt}, {"2026ab01", std::nullopt}, {"20 60101", std::nullopt},
  };
  for (const auto& c : days) EXPECT_EQ(date_to_days(c.text), c.days) << c.text;

  struct SecCase {
    std::string text;
    std::optional<int64_t> secs;
  };
  const SecCase secs[] = {
      {"19700101-000000", 0},           {"19700102-010203", 86400 + 3723}, {"19700101x000001extra", 1},
      {"19700101-00000", std::nullopt}, {"19700101-0000zz", std::nullopt},
  };
  for (const auto& c : secs) EXPECT_EQ(stamp_to_secs(c.text), c.secs) << c.text;

  const std::string now = local_now_stamp();
  EXPECT_TRUE(std::regex_match(now, std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d)"))) << now;
}

TEST(CloudNames, SetMembershipAndStamps) {
  struct Case {
    std::string name;
    bool in_abc;
    std::optional<std::string> stamp;
  };
  const Case cases[] = {
      {"quorvelle-abc-20260101-000000.qbak", true, "20260101-000000"},
      {"quorvelle-abc-.qbak", true, ""},
      {"quorvelle-abc-20260101-000000.qbak.part", false, std::nullopt},
      {"quorvelle-abc-20260101-000000.QBAK", false, std::nullopt},
      {"quorvelle-abcd-20260101-000000.qbak", false, std::nullopt},
      {"Quorvelle-abc-20260101-000000.qbak", false, std::nullopt},
      {"quorvelle-abc-\xff.qbak", false, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(backup_name_in_set("abc", fs::path("/pasta") / c.name), c.in_abc) << c.name;
    EXPECT_EQ(backup_stamp_in_set("quorvelle-abc-", c.name), c.stamp) << c.name;
  }
  EXPECT_FALSE(backup_name_in_set("ab", "/pasta/quorvelle-abc-20260101-000000.qbak"));
  EXPECT_FALSE(backup_name_in_set("abc", "/pasta/"));

  std::vector<BackupVersion> v;
  for (const char* n : {"quorvelle-b-20251231-235959.qbak", "quorvelle-a-20260101-000000.qbak", "1.qbak",
                        "quorvelle-b-20260101-000000.qbak", "quorvelle-a-20250601-120000.qbak"})
    v.push_back({n, 0, false, std::nullopt});
  backup_versions_order(v);
  std::vector<std::string> names;
  for (const auto& e : v) names.push_back(e.file);
  EXPECT_EQ(names, (std::vector<std::string>{"quorvelle-a-20260101-000000.qbak", "quorvelle-b-20260101-000000.qbak",
                                             "quorvelle-b-20251231-235959.qbak", "quorvelle-a-20250601-120000.qbak",
                                             "1.qbak"}))
      << "newest first, equal keys in listing order, a short name compared whole";

  std::vector<fs::path> paths = {"/p/quorvelle-a-20260102-000000.qbak", "/p/quorvelle-a-20251231-000000.qbak",
                                 "/p/quorvelle-a-20260101-000000.qbak"};
  backup_paths_order(paths);
  EXPECT_EQ(paths.back(), fs::path("/p/quorvelle-a-20260102-000000.qbak"));
  EXPECT_EQ(paths.front(), fs::path("/p/quorvelle-a-20251231-000000.qbak"));
}

// --- thinning over named files ---

TEST(CloudThinning, KeepsTwoDaysThenDaysWeeksMonths) {
  TempDir folder{"cloud-thin"};
  const std::string p = "quorvelle-s-", q = "quorvelle-outro-";
  auto touch = [&](const std::string& name) { std::ofstream(folder.path / name) << "x"; };
  // Now is 2026-06-15 12:00:00.
  const std::vector<std::string> stay = {
      p + "20260615-110000.qbak",
      p + "20260615-100000.qbak",
      p + "20260615-090000.qbak",
      p + "20260615-080000.qbak",
      p + "20260615-070000.qbak",
      p + "20260615-060000.qbak",
      p + "20260615-050000.qbak",
      p + "20260615-040000.qbak",
      p + "20260615-030000.qbak",
      p + "20260615-020000.qbak",
      p + "20260614-020000.qbak",  // ten today, one yesterday
      p + "20260605-180000.qbak",  // newest of 10 days ago
      p + "20260301-120000.qbak",  // a Sunday; its Thursday-to-Wednesday week also holds the 26th
      p + "20251115-120000.qbak",  // one a month beyond 183 days
      p + "20300101-000000.qbak",  // in the future
      p + "20230101-000000.qbak",  // three years old but a paired computer's base
      p + "garbage.qbak",          // a stamp that does not read
      q + "20230101-000000.qbak",  // another set
      p + "20230101-000001.qbak.part",
      p + "20230101-000002.QBAK",
      "notas.txt",
  };
  const std::vector<std::string> go = {
      p + "20260605-090000.qbak", p + "20260605-010000.qbak",  // older ones of that day
      p + "20260226-120000.qbak",                              // same week as the 1st of March
      p + "20251101-120000.qbak",                              // same month as the 15th
      p + "20230615-120000.qbak",                              // three years old
  };
  for (const auto& n : stay) touch(n);
  for (const auto& n : go) touch(n);
  cloud_versions_prune(folder.path, "s", "2026-06-15T12:00:00", {p + "20230101-000000.qbak"});
  for (const auto& n : stay) EXPECT_TRUE(fs::exists(folder.path / n)) << n;
  for (const auto& n : go) EXPECT_FALSE(fs::exists(folder.path / n)) << n;

  cloud_versions_prune(folder.path, "s", "não é uma data", {});
  EXPECT_TRUE(fs::exists(folder.path / (p + "20260605-180000.qbak"))) << "an unreadable now deletes nothing";
  cloud_versions_prune(folder.path / "sumiu", "s", "2026-06-15T12:00:00", {});  // no folder: nothing happens
}

// --- the commands on live databases ---

struct CloudBackup : LiveApp {
  TempDir cloud_dir{"cloud-folder"};
  const std::string password = "senha muito boa";

  void SetUp() override {
    LiveApp::SetUp();
    platform::vault_use_memory();
  }
  cloud::Config record() { return cloud_config_read(conn()); }
  void store(const cloud::Config& c) { ASSERT_TRUE(cloud_config_write(conn(), c).ok()); }
  // Sets up into the cloud folder; the recovery key.
  std::string setup() {
    Json args = {{"folder", cloud_dir.path.string()}, {"password", password}};
    Answer a = send_json("cloud_setup", args);
    EXPECT_TRUE(a.ok) << a.text;
    return Json::parse(a.text).get<std::string>();
  }
  fs::path backups() { return cloud_dir.path / "Quorvelle"; }
  std::vector<std::string> files() {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(backups())) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }
  std::string data_key() { return cloud_key_load(record().set)->value(); }
  std::string stamp_ago(const std::string& modifier) {
    return text("SELECT strftime('%Y-%m-%dT%H:%M:%S', 'now', 'localtime', '" + modifier + "')");
  }
  Json backup_now() { return Json::parse(ok("cloud_backup_now")); }
};

// Under umask 000 the backups' folder the set-up makes stays the user's: nobody else can put
// or swap a file among the backups.
TEST_F(CloudBackup, TheFolderTheSetUpMakesIsTheOwnersAlone) {
  const mode_t before = ::umask(0);
  setup();
  ::umask(before);
  struct stat st {};
  ASSERT_EQ(::stat(backups().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0700u);
}

TEST_F(CloudBackup, SetupChecksPasswordThenFolder) {
  const std::string nine = "123456789";
  struct Case {
    std::string folder, password, error;
  };
  const Case cases[] = {
      {"pasta/relativa", nine, "use uma senha de pelo menos 10 caracteres"},
      {"pasta/relativa", password, "escolha a pasta"},
      {(cloud_dir.path / "sumiu").string(), password, "a pasta não existe"},
  };
  for (const auto& c : cases) {
    Answer a = send_json("cloud_setup", {{"folder", c.folder}, {"password", c.password}});
    EXPECT_FALSE(a.ok);
    EXPECT_EQ(a.text, c.error) << c.folder;
  }
  EXPECT_FALSE(fs::exists(cloud_dir.path / "sumiu"));
  EXPECT_TRUE(fs::is_empty(cloud_dir.path));
  EXPECT_EQ(count("SELECT count(*) FROM settings WHERE key = 'cloud.backup'"), 0);

  // A folder named exactly "Quorvelle" is used as it is; other letter case gets a sub-folder.
  fs::create_directories(cloud_dir.path / "Quorvelle");
  fs::create_directories(cloud_dir.path / "quorvelle");
  Answer a =
      send_json("cloud_setup", {{"folder", (cloud_dir.path / "quorvelle").string()}, {"password", "áéíóúâêôãõ"}});
  ASSERT_TRUE(a.ok) << a.text;
  EXPECT_EQ(record().folder, (cloud_dir.path / "quorvelle" / "Quorvelle").string());
  const std::string first_set = record().set;
  const std::string rk = setup();
  EXPECT_NE(record().set, first_set) << "a second set-up makes a new set";
  EXPECT_TRUE(cloud_key_load(first_set)->has_value()) << "the previous set's key stays";
  EXPECT_EQ(rk.size(), 39u);
  EXPECT_TRUE(std::regex_match(rk, std::regex(R"([2-9A-HJKMNP-Z]{4}(-[2-9A-HJKMNP-Z]{4}){7})"))) << rk;
  EXPECT_NE(rk, Json::parse(a.text).get<std::string>());

  cloud::Config c = record();
  EXPECT_EQ(c.folder, backups().string());
  EXPECT_FALSE(c.enabled);
  EXPECT_TRUE(c.on_close);
  EXPECT_EQ(c.every_hours, 4);
  EXPECT_EQ(c.set.size(), 16u);
  for (const auto* f : {&c.last_at, &c.last_file, &c.last_hash, &c.last_error}) EXPECT_EQ(*f, "");
  EXPECT_EQ(c.password_at.size(), 19u);
  EXPECT_TRUE(key_unwrap(c.wrap_pw, password).has_value());
  EXPECT_EQ(key_unwrap(c.wrap_rk, rk), key_unwrap(c.wrap_pw, password));
  Json s = Json::parse(ok("cloud_status"));
  EXPECT_EQ(s["configured"], true);
  EXPECT_EQ(s["keyHere"], true);
  EXPECT_TRUE(fs::is_empty(backups())) << "set-up writes no backup";
  EXPECT_EQ(audit(), "cloud.setup {\"folder\":\"" + (cloud_dir.path / "quorvelle" / "Quorvelle").string() +
                         "\"}\ncloud.setup {\"folder\":\"" + backups().string() + "\"}\n");
}

TEST_F(CloudBackup, BackupNowWritesAVersionWithCountsAndNoCloudSettings) {
  EXPECT_EQ(err("cloud_backup_now"),
            "a chave do backup não está neste computador; restaure com a senha para continuar");
  setup();
  exec("INSERT INTO companies (scope, name) VALUES ('personal', 'Acme'), ('personal', 'Beta')");
  exec(R"(INSERT INTO settings (key, value) VALUES ('sync.state', '{"deviceId":""}'), ('sync.outro', '1'))");
  Json w = backup_now();
  const std::string name = w["file"];
  EXPECT_TRUE(std::regex_match(name, std::regex("quorvelle-" + record().set + R"(-\d{8}-\d{6}\.qbak)"))) << name;
  EXPECT_EQ(OJson::parse(ok("cloud_backup_now")).begin().key(), "file");
  EXPECT_EQ(w["at"].get<std::string>().size(), 19u);

  auto opened = cloud_file_open(backups() / record().last_file, data_key());
  ASSERT_TRUE(opened.ok()) << opened.error();
  const Meta& m = opened->meta;
  EXPECT_EQ(m.companies, 2);
  EXPECT_EQ(m.schema, db_latest_schema);
  EXPECT_EQ(m.bytes, static_cast<int64_t>(opened->plain.size()));
  EXPECT_EQ(m.device, device_name());
  EXPECT_EQ(m.device_id, "") << "written with sync off";
  // With sync off too, a version says which computer wrote it and what it builds on.
  auto first = cloud_file_open(backups() / name, data_key());
  ASSERT_TRUE(first.ok()) << first.error();
  EXPECT_EQ(first->meta.base, "");
  EXPECT_EQ(m.base, first->meta.hash);
  EXPECT_EQ(m.chain, std::vector<std::string>{first->meta.hash});
  EXPECT_EQ(m.writer.size(), 12u);
  EXPECT_EQ(first->meta.writer, m.writer);
  EXPECT_GT(m.utc, 0);
  EXPECT_EQ(m.hash, record().last_hash);
  EXPECT_EQ(m.hash.size(), 64u);

  // The copy inside is a plain database without the cloud record or the sync state.
  const fs::path plain = dir / "plain.db";
  std::ofstream(plain, std::ios::binary) << opened->plain;
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open_v2(plain.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  Conn copy(raw);
  EXPECT_EQ(sql_count(copy.get(), "SELECT count(*) FROM companies"), 2);
  EXPECT_EQ(sql_count(copy.get(), "SELECT count(*) FROM settings WHERE key = 'cloud.backup' OR key LIKE 'sync.%'"), 0);
  EXPECT_EQ(count("SELECT count(*) FROM settings WHERE key LIKE 'sync.%'"), 2) << "the live rows stay";

  Json s = Json::parse(ok("cloud_status"));
  EXPECT_EQ(s["lastFile"], record().last_file);
  EXPECT_EQ(s["lastError"], "");
  EXPECT_NE(audit().find("cloud.backup {\"file\":\"" + name + "\"}"), std::string::npos) << audit();
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(dir / "tmp")) left.push_back(e.path().filename().string());
  EXPECT_TRUE(left.empty()) << "the clean copy is gone";
}

TEST_F(CloudBackup, TimerBacksUpWhenDueAndSkipsUnchangedData) {
  setup();
  ASSERT_EQ(ok("cloud_set", R"({"enabled":true,"everyHours":4,"onClose":false})"), "null");
  cloud_backup_auto(app, false);  // lastAt empty: due at once
  cloud::Config first = record();
  ASSERT_FALSE(first.last_file.empty());
  EXPECT_EQ(files().size(), 1u);

  // Not due yet: nothing moves.
  cloud::Config c = first;
  c.last_at = stamp_ago("-3 hours");
  store(c);
  cloud_backup_auto(app, false);
  EXPECT_EQ(record(), c);

  // everyHours 0 counts as 4; due, but the data did not change: no file, lastAt moves.
  c.every_hours = 0;
  c.last_at = stamp_ago("-5 hours");
  c.last_error = "antigo · erro";
  store(c);
  cloud_backup_auto(app, false);
  cloud::Config after = record();
  EXPECT_EQ(files().size(), 1u);
  EXPECT_EQ(after.last_error, "");
  EXPECT_NE(after.last_at, c.last_at);
  EXPECT_EQ(after.last_file, first.last_file);

  // A lastAt in the future or that does not read stops the timer.
  for (std::string at : {stamp_ago("+1 day"), std::string("ontem")}) {
    exec("INSERT INTO companies (scope, name) VALUES ('personal', 'Nova')");
    c = record();
    c.last_at = at;
    store(c);
    cloud_backup_auto(app, false);
    EXPECT_EQ(record(), c) << at;
  }

  // Changed data and due: a new version.
  c.last_at = stamp_ago("-5 hours");
  store(c);
  cloud_backup_auto(app, false);
  EXPECT_NE(record().last_hash, first.last_hash);
  EXPECT_EQ(record().last_error, "");

  // Disabled: nothing at all.
  c = record();
  c.enabled = false;
  c.last_at = "";
  store(c);
  cloud_backup_auto(app, false);
  cloud_backup_auto(app, true);
  EXPECT_EQ(record(), c);
}

TEST_F(CloudBackup, CloseBacksUpOnlyWithOnClose) {
  setup();
  ASSERT_EQ(ok("cloud_set", R"({"enabled":true,"everyHours":24,"onClose":false})"), "null");
  cloud_backup_auto(app, true);
  EXPECT_TRUE(files().empty());
  ASSERT_EQ(ok("cloud_set", R"({"enabled":true,"everyHours":24,"onClose":true})"), "null");
  cloud::Config c = record();
  c.last_at = stamp_ago("-1 minute");  // the timer would not be due
  store(c);
  cloud_backup_auto(app, true);
  EXPECT_EQ(files().size(), 1u);
}

TEST_F(CloudBackup, AutomaticFailuresAreStoredWithoutMovingLastAt) {
  setup();
  ASSERT_EQ(ok("cloud_set", R"({"enabled":true,"everyHours":1,"onClose":true})"), "null");
  cloud::Config c = record();
  c.last_at = stamp_ago("-2 hours");
  store(c);
  fs::remove_all(backups());
  for (int round = 0; round < 2; ++round) {
    cloud_backup_auto(app, false);
    cloud::Config after = record();
    EXPECT_EQ(after.last_at, c.last_at);
    EXPECT_TRUE(std::regex_match(after.last_error,
                                 std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d · a pasta )" + backups().string() +
                                            R"( não existe mais; o programa da nuvem está instalado\?)")))
        << after.last_error;
  }
  EXPECT_EQ(err("cloud_backup_now"),
            "a pasta " + backups().string() + " não existe mais; o programa da nuvem está instalado?");

  // Another set id that this computer holds no key for.
  fs::create_directories(backups());
  c = record();
  c.set = "00000000000000ff";
  store(c);
  cloud_backup_auto(app, false);
  cloud::Config keyless = record();
  EXPECT_EQ(keyless.last_at, c.last_at);
  EXPECT_TRUE(keyless.last_error.ends_with(" · a chave do backup não está neste computador")) << keyless.last_error;
  EXPECT_EQ(keyless.last_error.size(), 19 + std::string(" · a chave do backup não está neste computador").size());
  EXPECT_TRUE(files().empty());
}

TEST_F(CloudBackup, SyncOnRunsThePassAndGuardsTheWrite) {
  setup();
  ASSERT_EQ(ok("cloud_set", R"({"enabled":true,"everyHours":1,"onClose":false})"), "null");
  Json first = backup_now();
  const std::string first_hash = record().last_hash;

  SyncState s;
  s.enabled = true;
  s.device_id = "dispositivo-1";
  s.base_hash = "outra";
  ASSERT_TRUE(sync_state_write(conn(), s).ok());
  cloud::Config c = record();
  c.last_at = "";
  store(c);
  unattended_backup(app, false);
  unattended_backup(app, true);
  // The pass stands in for the backup: the folder's only version is this computer's own, written
  // with sync off, so the pass pushes on it, a version under this computer's id.
  EXPECT_EQ(sync_state_read(conn()).last_action, "push");
  EXPECT_NE(record().last_file.find("-dispositivo-1-"), std::string::npos) << record().last_file;
  EXPECT_EQ(record().last_error, "");

  // With that version as the base the write goes, is recorded as a push and its Meta names both.
  s.base_hash = first_hash;
  ASSERT_TRUE(sync_state_write(conn(), s).ok());
  Json w = backup_now();
  SyncState after = sync_state_read(conn());
  EXPECT_EQ(after.base_hash, record().last_hash);
  EXPECT_EQ(after.last_hash, record().last_hash);
  EXPECT_EQ(after.base_file, w["file"]);
  EXPECT_EQ(after.last_action, "push");
  EXPECT_EQ(after.last_at.size(), 19u);
  auto opened = cloud_file_open(backups() / w["file"].get<std::string>(), data_key());
  ASSERT_TRUE(opened.ok());
  EXPECT_EQ(opened->meta.device_id, "dispositivo-1");
  EXPECT_EQ(opened->meta.base, first_hash);

  // A version of the set's other computer that this one has not taken in: this data folder then
  // stands for another computer, with an id of its own.
  fs::remove(fs::path(sqlite3_db_filename(conn(), "main")).parent_path() / "computador.id");
  const SyncState mine = sync_state_read(conn());
  SyncState elsewhere = mine;
  elsewhere.device_id = "dispositivo-2";
  elsewhere.base_hash = first_hash;
  elsewhere.base_chain.clear();
  ASSERT_TRUE(sync_state_write(conn(), elsewhere).ok());
  exec("INSERT INTO companies (scope, name) VALUES ('personal', 'Do outro lado')");
  EXPECT_EQ(err("cloud_backup_now"),
            "há uma versão mais nova do outro computador na pasta; sincronize antes de gravar");
  ASSERT_TRUE(sync_state_write(conn(), mine).ok());

  // A three-year-old version that this computer's base names is spared by the thinning.
  const std::string old = backup_set_prefix(record().set) + stamp_compact(stamp_ago("-3 years")) + ".qbak";
  fs::copy_file(backups() / first["file"].get<std::string>(), backups() / old);
  s = sync_state_read(conn());
  s.enabled = false;
  s.base_file = old;
  ASSERT_TRUE(sync_state_write(conn(), s).ok());
  Device theirs;
  theirs.id = "outro0000000";
  theirs.base_file = old;
  ASSERT_TRUE(sync_device_write(backups(), record().set, data_key(), theirs).ok());
  Json plain = backup_now();
  EXPECT_TRUE(fs::exists(backups() / old)) << "the other computer's base";
  const SyncState off = sync_state_read(conn());
  EXPECT_EQ(off.base_file, plain["file"]) << "with sync off, the backup is what the data last matched";
  EXPECT_EQ(off.last_action, s.last_action) << "no push recorded with sync off";
}

TEST_F(CloudBackup, ThinningAfterAWrite) {
  setup();
  const std::string p = backup_set_prefix(record().set);
  const std::string old = p + stamp_compact(stamp_ago("-3 years")) + ".qbak";
  const std::string yesterday = p + stamp_compact(stamp_ago("-1 day")) + ".qbak";
  std::ofstream(backups() / old) << "x";
  std::ofstream(backups() / yesterday) << "x";
  std::ofstream(backups() / ("quorvelle-outro-" + stamp_compact(stamp_ago("-3 years")) + ".qbak")) << "x";
  backup_now();
  EXPECT_FALSE(fs::exists(backups() / old));
  EXPECT_TRUE(fs::exists(backups() / yesterday));
  EXPECT_EQ(files().size(), 3u);
}

// Writes a version of another set, sealed under its own key, named by the test.
void foreign_version(const fs::path& folder, const std::string& name, const std::string& set) {
  Meta m;
  m.at = "2026-01-01T00:00:00";
  auto file = cloud_file_assemble("plain", set, "pw", "rk", m, std::string(32, 'o'));
  ASSERT_TRUE(file.ok());
  std::ofstream(folder / name, std::ios::binary) << *file;
}

TEST_F(CloudBackup, VersionsListBothSetsNewestFirst) {
  EXPECT_EQ(ok("cloud_versions"), "[]");
  setup();
  EXPECT_EQ(ok("cloud_versions"), "[]");
  const std::string mine = backup_now()["file"];
  const std::string other_set = "1111111111111111";
  const std::string newer = "quorvelle-" + other_set + "-29990101-000000.qbak";
  const std::string older = "quorvelle-" + other_set + "-20000101-000000.qbak";
  foreign_version(backups(), newer, other_set);
  foreign_version(backups(), older, other_set);
  std::ofstream(backups() / ("quorvelle-" + record().set + "-29990101-000001.qbak")) << "não é um backup";
  fs::copy_file(backups() / mine, backups() / (mine.substr(0, mine.size() - 5) + ".QBAK"));
  fs::copy_file(backups() / mine, backups() / (mine + ".part"));

  OJson list = OJson::parse(ok("cloud_versions"));
  ASSERT_EQ(list.size(), 3u) << list.dump();
  EXPECT_EQ(list[0]["file"], newer);
  EXPECT_EQ(list[1]["file"], mine);
  EXPECT_EQ(list[2]["file"], older);
  std::vector<std::string> keys;
  for (const auto& [k, v] : list[1].items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"file", "bytes", "ownSet", "meta"}));
  EXPECT_EQ(list[1]["ownSet"], true);
  EXPECT_EQ(list[1]["bytes"], fs::file_size(backups() / mine));
  EXPECT_EQ(list[1]["meta"]["hash"], record().last_hash);
  EXPECT_EQ(list[1]["meta"].begin().key(), "at");
  for (int i : {0, 2}) {
    EXPECT_EQ(list[i]["ownSet"], false);
    EXPECT_TRUE(list[i]["meta"].is_null());
  }

  auto latest = cloud_latest_version(backups(), record().set, data_key());
  ASSERT_TRUE(latest.has_value());
  EXPECT_EQ(latest->file, mine) << "the other set's newer file has no readable Meta";
  EXPECT_EQ(latest->hash, record().last_hash);

  // Without the key: listed, without Meta.
  cloud::Config c = record();
  c.set = "2222222222222222";
  store(c);
  list = OJson::parse(ok("cloud_versions"));
  ASSERT_EQ(list.size(), 3u);
  for (const auto& v : list) EXPECT_TRUE(v["meta"].is_null());
  platform::vault_memory_fail_with("chaveiro trancado");
  EXPECT_EQ(err("cloud_versions"), "chaveiro trancado");
  platform::vault_memory_fail_with(std::nullopt);
}

// What the folder's client and a killed backup leave there: a copy of an older version lists by
// the time written inside it, not above newer ones; a backup killed midway leaves a temporary file
// that this computer's next backup removes, while another computer's and a running one's stay.
TEST_F(CloudBackup, CopiesAndLeftoversInTheFolderKeepTheirPlace) {
  setup();
  const std::string older = backup_now()["file"];
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  exec("INSERT INTO companies (scope, name) VALUES ('personal', 'Depois')");
  const std::string newer = backup_now()["file"];
  const std::string copy = fs::path(older).stem().string() + " (conflicted copy).qbak";
  fs::copy_file(backups() / older, backups() / copy);
  OJson listed = OJson::parse(ok("cloud_versions"));
  ASSERT_EQ(listed.size(), 3u);
  EXPECT_EQ(listed[0]["file"], newer);

  std::ifstream id_file(fs::path(sqlite3_db_filename(conn(), "main")).parent_path() / "computador.id");
  std::string me;
  std::getline(id_file, me);
  ASSERT_EQ(me.size(), 12u);
  const std::string prefix = backup_set_prefix(record().set) + "20260101-000000.";
  const std::string dead = prefix + me + "-999999999-aaaaaaaaaaaa.qbak.part";
  const std::string running = prefix + me + "-" + std::to_string(::getpid()) + "-bbbbbbbbbbbb.qbak.part";
  const std::string theirs = prefix + "0123456789ab-999999999-cccccccccccc.qbak.part";
  for (const auto& n : {dead, running, theirs}) std::ofstream(backups() / n) << "meio";
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  backup_now();
  EXPECT_FALSE(fs::exists(backups() / dead));
  EXPECT_TRUE(fs::exists(backups() / running));
  EXPECT_TRUE(fs::exists(backups() / theirs));
}

TEST_F(CloudBackup, PasswordChangeNeedsTheOldSecretAndWritesAVersion) {
  const std::string rk = setup();
  EXPECT_EQ(err("cloud_password", R"({"current":"x","newPassword":"curta"})"),
            "use uma senha de pelo menos 10 caracteres");
  cloud::Config before = record();
  EXPECT_EQ(err("cloud_password", R"({"current":"senha errada!","newPassword":"senha nova e longa"})"),
            "senha atual ou chave de recuperação errada");
  before.last_hash = "h";
  store(before);
  EXPECT_EQ(err("cloud_password", R"({"current":"senha errada!","newPassword":"senha nova e longa"})"),
            "senha atual ou chave de recuperação errada");
  EXPECT_EQ(record(), before) << "wrapPw, passwordAt and lastHash stay";

  // A version under the old key, then the change: the backups move to a new set under a new key.
  const std::string old_key = data_key();
  const std::string old_version = backup_now()["file"];
  std::string typed;
  for (char ch : rk)
    if (ch != '-') typed += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  Answer changed = send_json("cloud_password", {{"current", typed}, {"newPassword", "senha nova e longa"}});
  ASSERT_TRUE(changed.ok) << changed.text;
  const std::string rk2 = Json::parse(changed.text).get<std::string>();
  EXPECT_NE(rk2, rk);
  cloud::Config after = record();
  EXPECT_NE(after.set, before.set);
  EXPECT_NE(after.wrap_rk, before.wrap_rk);
  EXPECT_NE(data_key(), old_key);
  EXPECT_FALSE(cloud_key_load(before.set)->has_value()) << "the old key leaves the vault";
  EXPECT_EQ(key_unwrap(after.wrap_rk, rk2), data_key());
  std::vector<std::string> now = files();
  now.erase(std::remove(now.begin(), now.end(), old_version), now.end());
  ASSERT_EQ(now.size(), 1u) << "a version at once";
  auto checked = cloud_file_check(backups() / now[0]);
  ASSERT_TRUE(checked.ok());
  EXPECT_EQ(checked->header.set, after.set);
  EXPECT_EQ(key_unwrap(checked->header.wrap_pw, "senha nova e longa"), data_key());
  EXPECT_FALSE(cloud_file_open(backups() / now[0], old_key).ok()) << "a keyring with the old key opens nothing new";
  // The version of before still opens with the old password and the old recovery key.
  auto old_checked = cloud_file_check(backups() / old_version);
  ASSERT_TRUE(old_checked.ok());
  EXPECT_EQ(key_unwrap(old_checked->header.wrap_pw, password), old_key);
  EXPECT_EQ(cloud_key_unlock("", old_checked->header.wrap_rk, rk), old_key);
  EXPECT_NE(after.last_hash, "h");
  EXPECT_NE(audit().find("cloud.password {\"rotated\":true}"), std::string::npos);

  // The new recovery key works again, on a computer that lacks the key and with the folder gone.
  ASSERT_TRUE(platform::vault_delete("cloud-" + after.set).ok());
  fs::remove_all(backups());
  Answer again = send_json("cloud_password", {{"current", rk2}, {"newPassword", "terceira senha boa"}});
  ASSERT_TRUE(again.ok) << again.text;
  EXPECT_FALSE(fs::exists(backups())) << "no backup without the folder";
  EXPECT_EQ(record().last_hash, "");
  EXPECT_EQ(key_unwrap(record().wrap_pw, "terceira senha boa"), data_key()) << "the new key is in the vault";

  // A key on this computer that differs from the unwrapped one.
  ASSERT_TRUE(cloud_key_store(record().set, std::string(32, 'z')).ok());
  EXPECT_EQ(err("cloud_password", R"({"current":"terceira senha boa","newPassword":"quarta senha boa"})"),
            "senha atual ou chave de recuperação errada");
}

// While another computer syncs with this one, its keyring must keep opening the set: only the
// password's wrap changes, and the answer carries no new recovery key.
TEST_F(CloudBackup, APasswordChangeBesideAPairedComputerKeepsTheKey) {
  const std::string rk = setup();
  backup_now();
  SyncState s;
  s.enabled = true;
  s.device_id = "aaaaaaaaaaaa";
  ASSERT_TRUE(sync_state_write(conn(), s).ok());
  Device other;
  other.id = "bbbbbbbbbbbb";
  other.name = "Notebook";
  ASSERT_TRUE(sync_device_write(backups(), record().set, data_key(), other).ok());
  const cloud::Config before = record();
  const std::string key = data_key();
  ASSERT_EQ(send_json("cloud_password", {{"current", password}, {"newPassword", "senha nova e longa"}}).text, "null");
  EXPECT_EQ(record().set, before.set);
  EXPECT_EQ(record().wrap_rk, before.wrap_rk);
  EXPECT_EQ(data_key(), key);
  EXPECT_EQ(key_unwrap(record().wrap_pw, "senha nova e longa"), key);
  EXPECT_EQ(cloud_key_unlock("", record().wrap_rk, rk), key);
}

// Two data folders with keys of their own back up into one folder.
TEST(CloudTwoComputers, EachSeesTheOtherAsAnotherSet) {
  platform::vault_use_memory();
  TempDir shared{"cloud-shared"}, a_dir{"cloud-a"}, b_dir{"cloud-b"};
  LiveDb a, b;
  a.open(a_dir.path);
  b.open(b_dir.path);
  AppHarness ha, hb;
  ha.attach(a.db);
  hb.attach(b.db);
  for (AppHarness* h : {&ha, &hb})
    ASSERT_TRUE(h->send_json("cloud_setup", {{"folder", shared.path.string()}, {"password", "senha comum boa"}}).ok);
  const fs::path folder = shared.path / "Quorvelle";
  const std::string a_set = cloud_config_read(a.conn()).set, b_set = cloud_config_read(b.conn()).set;
  ASSERT_NE(a_set, b_set);
  // Old versions of both sets: each thinning removes only its own.
  const std::string a_old = backup_set_prefix(a_set) + "20000101-000000.qbak";
  const std::string b_old = backup_set_prefix(b_set) + "20000101-000000.qbak";
  std::ofstream(folder / a_old) << "x";
  std::ofstream(folder / b_old) << "x";
  ASSERT_TRUE(ha.send("cloud_backup_now").ok);
  EXPECT_FALSE(fs::exists(folder / a_old));
  EXPECT_TRUE(fs::exists(folder / b_old));
  ASSERT_TRUE(hb.send("cloud_backup_now").ok);
  EXPECT_FALSE(fs::exists(folder / b_old));

  for (auto [h, own] : {std::pair{&ha, a_set}, std::pair{&hb, b_set}}) {
    OJson list = OJson::parse(h->ok("cloud_versions"));
    ASSERT_EQ(list.size(), 2u);
    for (const auto& v : list) {
      const bool mine = v["file"].get<std::string>().starts_with(backup_set_prefix(own));
      EXPECT_EQ(v["ownSet"], mine);
      EXPECT_EQ(v["meta"].is_null(), !mine);
    }
  }
  a.db.conn.reset();
  b.db.conn.reset();
}

}  // namespace

namespace {

// --- killed at each crash point, through the real executable ---

struct CloudKilled : KeyringHome {
  const fs::path data = home / "dev.quorvelle.app.teste";  // crash points need test mode
  const fs::path cloud = home / "nuvem";
  const fs::path folder = cloud / "Quorvelle";

  void SetUp() override { fs::create_directories(cloud); }
  // The executable in test mode; with `crash_at`, ended at that crash point.
  Outcome run(const std::string& command, const Json& args = Json::object(), const std::string& crash_at = "") {
    std::string env = crash_at.empty() ? "" : "env QUORVELLE_TEST_CRASH_AT=" + crash_at + " ";
    std::string quoted = args.dump();
    return shell(env + QUORVELLE_BIN + " --test-mode call " + command + " '" + quoted + "'");
  }
  Json ok(const std::string& command, const Json& args = Json::object()) {
    Outcome r = run(command, args);
    EXPECT_EQ(r.status, 0) << command << ": " << r.err << r.out;
    auto j = json_parse(r.out);
    return j ? *j : Json();
  }
  void killed(const std::string& command, const Json& args, const std::string& point) {
    Outcome r = run(command, args, point);
    ASSERT_EQ(r.status, test_crash_status) << point << ": " << r.err << r.out;
  }
  Json setup() { return ok("cloud_setup", {{"folder", cloud.string()}, {"password", "senha muito boa"}}); }
  std::vector<std::string> entries(const fs::path& dir) {
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }
  // Every listed version of the own set opens its Meta; how many there are.
  size_t own_versions_whole() {
    size_t n = 0;
    for (const auto& v : ok("cloud_versions")) {
      EXPECT_TRUE(v["ownSet"].get<bool>()) << v.dump();
      EXPECT_FALSE(v["meta"].is_null()) << v.dump();
      ++n;
    }
    return n;
  }
};

// A start sweeps the plain copies that a crash left in tmp/, but never while another program has
// the data folder open: the copy may be the one that program is writing or reading right now.
TEST_F(CloudKilled, AStartSweepsPlainCopiesOnlyWhileNoOtherProgramHasTheFolder) {
  setup();
  const fs::path copy = data / "tmp" / "nuvem-0123456789ab.db";
  fs::create_directories(copy.parent_path());
  std::ofstream(copy) << "em uso";
  ASSERT_TRUE(fs::exists(copy));
  {
    const int other = ::open((data / "quorvelle.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(other, 0);
    ASSERT_EQ(::flock(other, LOCK_SH | LOCK_NB), 0);
    ok("cloud_status");
    EXPECT_TRUE(fs::exists(copy)) << "another program's copy stays";
    ::close(other);
  }
  ok("cloud_status");
  EXPECT_FALSE(fs::exists(copy)) << "alone, the start sweeps it";
}

TEST_F(CloudKilled, EachPointLeavesWholeVersionsAndTheNextBackupWorks) {
  setup();
  const std::string first = ok("cloud_backup_now")["file"];
  ASSERT_FALSE(first.empty());
  const Json status = ok("cloud_status");

  // Mid-copy: the plain copy stays until the next start sweeps it.
  killed("cloud_backup_now", Json::object(), "cloud-snapshot-made");
  std::vector<std::string> left = entries(data / "tmp");
  ASSERT_EQ(left.size(), 1u);
  EXPECT_TRUE(left[0].starts_with("nuvem-")) << left[0];
  EXPECT_EQ(ok("cloud_status")["lastFile"], first);
  EXPECT_TRUE(entries(data / "tmp").empty());

  // Before the rename: only a ".part", the record as before.
  killed("cloud_backup_now", Json::object(), "file-part-written");
  EXPECT_EQ(ok("cloud_status"), status);
  size_t parts = 0;
  for (const auto& e : entries(folder)) parts += e.ends_with(".qbak.part");
  EXPECT_EQ(parts, 1u);
  EXPECT_EQ(own_versions_whole(), 1u);

  // After the rename: the new version whole, the record as before.
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));  // a new name
  killed("cloud_backup_now", Json::object(), "cloud-version-renamed");
  EXPECT_EQ(ok("cloud_status")["lastFile"], first);
  EXPECT_EQ(own_versions_whole(), 2u);

  // Mid-thinning: two old copies to delete, the kill after the first.
  const std::string prefix = first.substr(0, first.size() - std::string("20260101-000000.qbak").size());
  for (const char* stamp : {"20000101-000000", "20000201-000000"})
    fs::copy_file(folder / first, folder / (prefix + stamp + ".qbak"));
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  killed("cloud_backup_now", Json::object(), "cloud-pruning");
  EXPECT_EQ(own_versions_whole(), 4u) << "one old copy left";

  // Set-up again, killed once the new key is stored: the previous record stays.
  const Json before = ok("cloud_status");
  killed("cloud_setup", {{"folder", cloud.string()}, {"password", "outra senha boa"}}, "cloud-key-stored");
  EXPECT_EQ(ok("cloud_status"), before);
  EXPECT_EQ(own_versions_whole(), 4u);

  // Password written, killed before its backup: the next backup opens with the new password.
  killed("cloud_password", {{"current", "senha muito boa"}, {"newPassword", "senha nova e boa"}},
         "cloud-password-written");
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  const std::string last = ok("cloud_backup_now")["file"];
  auto checked = cloud_file_check(folder / last);
  ASSERT_TRUE(checked.ok()) << checked.error();
  EXPECT_TRUE(key_unwrap(checked->header.wrap_pw, "senha nova e boa").has_value());
  EXPECT_FALSE(key_unwrap(checked->header.wrap_pw, "senha muito boa").has_value());
  // The versions of before stay, in the set they were written in; the new key's set has the new one.
  size_t own = 0, before_change = 0;
  for (const auto& v : ok("cloud_versions")) ++(v["ownSet"].get<bool>() ? own : before_change);
  EXPECT_EQ(own, 1u);
  EXPECT_GE(before_change, 4u);
  EXPECT_EQ(ok("cloud_status")["lastFile"], last);
}

}  // namespace
