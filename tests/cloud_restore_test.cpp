// Verifying and restoring cloud backups through the dispatcher, on live databases with versions
// written by the backup writer; two data folders with keyrings of their own sharing one folder;
// the settings that stay with a computer on attached files; and restores killed at each step,
// through the real executable.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "business/cloud/cloud.h"
#include "business/peek.h"
#include "business/sync/local_settings.h"
#include "common/files.h"
#include "common/sql.h"
#include "fixtures/live.h"
#include "pick.h"
#include "platform/vault.h"

namespace fs = std::filesystem;

namespace {

const std::string password = "senha muito boa";

// Lower case, no dashes: how someone may type the recovery key.
std::string typed_loosely(const std::string& rk) {
  std::string out;
  // std::tolower is undefined for a negative char, so the character goes through unsigned char
  // first. "AB-CD" comes out as "abcd".
  for (char ch : rk)
    if (ch != '-') out += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return out;
}

// The plain database inside a version, as a file at `at`.
void plain_out(const fs::path& version, const std::string& key, const fs::path& at) {
  // The helper is void because ASSERT_* needs a plain return, and a failure returns from here
  // only, not from the test that called it. The result therefore goes out as a file, and any
  // earlier file at `at` is overwritten.
  auto opened = cloud_file_open(version, key);
  ASSERT_TRUE(opened.ok()) << opened.error();
  std::ofstream(at, std::ios::binary) << opened->plain;
}

// Seals the plain database at `plain` as a version named `name` beside `like`, with its set,
// wraps and Meta.
void reseal(const fs::path& like, const std::string& key, const fs::path& plain, const std::string& name,
            std::optional<Meta> meta = std::nullopt) {
  // `like` must open with `key`. Its set and wraps are borrowed so that the new file passes the
  // same checks as a written one; what a test then sees refused is the content of `plain`, not the
  // seal.
  auto opened = cloud_file_open(like, key);
  ASSERT_TRUE(opened.ok()) << opened.error();
  const Header& h = opened->header;
  // By default only `bytes` follows the new content. The counts and the hash stay those of `like`,
  // so a plain database with one project deleted still becomes a version that opens whole but
  // disagrees with its own Meta.
  Meta m = meta.value_or(opened->meta);
  const std::string bytes = file_text(plain);
  if (!meta) m.bytes = static_cast<int64_t>(bytes.size());  // as a writer records it
  auto file = cloud_file_assemble(bytes, h.set, h.wrap_pw, h.wrap_rk, m, key);
  ASSERT_TRUE(file.ok()) << file.error();
  std::ofstream(like.parent_path() / name, std::ios::binary) << *file;
}

void plain_exec(const fs::path& plain, const std::string& sql) {
  sqlite3* raw = nullptr;
  // Without SQLITE_OPEN_CREATE a missing file is an error here instead of a new empty database.
  // `c` then owns the handle and closes it on return, before a later reseal reads the file's
  // bytes.
  ASSERT_EQ(sqlite3_open_v2(plain.c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
  Conn c(raw);
  auto r = sql_exec(c.get(), sql);
  ASSERT_TRUE(r.ok()) << r.error();
}

// One computer: a data folder whose live database is keyed as the process restores with, and its
// own keyring (the in-memory vault under a prefix of its own).
struct Computer : LiveDb, AppHarness {
  TempDir home{"cloud-pc"};
  std::string vault_prefix;

  // This only remembers the prefix and leaves the keyring in use as it was. The switch happens in
  // here(), which setup, backup and data_key call for themselves; a test with two computers calls
  // it before the other commands that need this one's keys.
  void start(const std::string& prefix) {
    vault_prefix = prefix;
    open(home.path, db_key_current());
    mode.data_dir = home.path.string();
    attach(db);
  }
  // Makes this computer's keyring the one in use.
  void here() { platform::vault_accounts_prefix(vault_prefix); }
  cloud::Config record() { return cloud_config_read(conn()); }
  // Hands `folder` to the command as the parent: the versions land in a subfolder of it. The
  // answer is a JSON string holding the recovery key, so it is parsed to drop the quotes. The
  // checks are EXPECT because ASSERT_* cannot be used in a function that returns a value.
  std::string setup(const fs::path& folder) {
    here();
    Answer a = send_json("cloud_setup", {{"folder", folder.string()}, {"password", password}});
    EXPECT_TRUE(a.ok) << a.text;
    return Json::parse(a.text).get<std::string>();
  }
  // Returns the bare file name, not a path: commands take it as it is, while file operations need
  // it joined to the backup folder.
  std::string backup() {
    here();
    Answer a = send("cloud_backup_now");
    EXPECT_TRUE(a.ok) << a.text;
    return Json::parse(a.text)["file"].get<std::string>();
  }
  // The key is looked up by the set in this computer's record, so it follows the record: after a
  // password change that moves to a new set, this returns the new key. A test that needs the
  // earlier one reads it beforehand. An absent key throws at value().
  std::string data_key() {
    here();
    return cloud_key_load(record().set)->value();
  }
  fs::path tmp() { return home.path / "tmp"; }
  std::vector<std::string> tmp_entries() {
    std::vector<std::string> out;
    std::error_code ec;
    // With the error code overload a tmp folder that does not exist gives an empty list instead of
    // an exception, so "no folder" and "nothing left in it" count as the same result.
    for (const auto& e : fs::directory_iterator(tmp(), ec)) out.push_back(e.path().filename().string());
    return out;
  }
  // Every setting as "key=value", in key order.
  std::vector<std::string> settings() { return column("SELECT key || '=' || value FROM settings ORDER BY key"); }
  // A key without a row reads as "<nenhuma linha>", so absence can be compared like any other
  // value. The key is pasted into the SQL and must contain no single quote.
  std::string setting(const std::string& key) { return text("SELECT value FROM settings WHERE key = '" + key + "'"); }
  // `home` is a member and goes before the LiveDb base does. Without this reset the connection
  // would still be open on a database whose folder object had already been destroyed.
  ~Computer() { db.conn.reset(); }
};

struct CloudRestore : ::testing::Test {
  TempDir shared{"cloud-shared"};
  // Initialised from `shared`, so it has to stay declared after it. Tests pass shared.path to the
  // setup and find the versions here, one level down.
  const fs::path folder = shared.path / "Quorvelle";
  Computer pc;

  void SetUp() override {
    platform::vault_use_memory();
    pc.start("");
  }
  void TearDown() override {
    // The prefix and the hook live outside the fixture. Left set, they would carry over to the
    // next test run in the same process.
    platform::vault_accounts_prefix("");
    cloud_restore_before_settings_read(nullptr);
  }
  // This computer's own settings, which no restore may take from a version.
  void locals(Computer& c, const std::string& tag) {
    c.setting_raw("vault.path", "\"/notas/" + tag + "\"");
    c.setting_raw("shortcuts", "{\"busca\":\"" + tag + "\"}");
    // A number and a boolean cannot carry the tag, so they depend on it: "versao" gives 3 and
    // false, another tag such as "aqui" gives 7 and true. That way all four settings differ
    // between the version and the live side, and one wrongly taken from the version shows.
    c.setting_raw("backup.keep", tag == "versao" ? "3" : "7");
    c.setting_raw("security", "{\"enabled\":" + std::string(tag == "versao" ? "false" : "true") + "}");
  }
};

TEST_F(CloudRestore, VerifyAnswersTheMetaAndChangesNothing) {
  pc.setup(shared.path);
  pc.exec(
      "INSERT INTO projects (scope, name) VALUES ('personal', 'Site'), ('personal', 'App');"
      "INSERT INTO companies (scope, name) VALUES ('personal', 'Acme');"
      "INSERT INTO transactions (scope, kind, description, amount, due) VALUES ('personal', 'in', 'x', 100, "
      "'2026-01-01')");
  const std::string file = pc.backup();
  // Both snapshots are taken after the backup, so they already include what it recorded. A later
  // difference can only come from the verify calls.
  const auto settings = pc.settings();
  const auto audit = pc.audit();

  // OJson keeps members in the order they were written, which the check of the key order depends
  // on; the expected list is not alphabetical.
  OJson meta = OJson::parse(pc.ok("cloud_verify", Json{{"file", file}}.dump()));
  std::vector<std::string> keys;
  for (const auto& [k, v] : meta.items()) keys.push_back(k);
  EXPECT_EQ(keys,
            (std::vector<std::string>{"at", "device", "schema", "bytes", "hash", "projects", "openTasks", "doneTasks",
                                      "companies", "documents", "transactions", "hoursMin", "deviceId", "base", "utc",
                                      "writer"}));
  // The answer must match the Meta sealed in the file text for text, not merely have the same
  // fields.
  EXPECT_EQ(meta.dump(), OJson::parse(meta_json(cloud_file_open(folder / file, pc.data_key())->meta)).dump());
  EXPECT_EQ(meta["projects"], 2);
  EXPECT_TRUE(pc.tmp_entries().empty());
  EXPECT_EQ(pc.settings(), settings);
  EXPECT_EQ(pc.audit(), audit);

  // Damaged versions beside the good one.
  const std::string p = backup_set_prefix(pc.record().set);
  std::string bytes = file_text(folder / file);
  // Flipping one bit always changes the byte and keeps the length, so the refusal comes from the
  // content check and not from a size that no longer fits.
  bytes.back() = static_cast<char>(bytes.back() ^ 1);
  std::ofstream(folder / (p + "20200101-000000.qbak"), std::ios::binary) << bytes;
  const fs::path plain = shared.path / "plain.db";
  plain_out(folder / file, pc.data_key(), plain);
  // The sealed Meta still says two projects while the database now holds one. The next version
  // starts again from the original file, so there only the transactions differ, one recorded
  // against none present.
  plain_exec(plain, "DELETE FROM projects WHERE name = 'App'");
  reseal(folder / file, pc.data_key(), plain, p + "20200101-000001.qbak");
  plain_out(folder / file, pc.data_key(), plain);
  plain_exec(plain, "DELETE FROM transactions");
  reseal(folder / file, pc.data_key(), plain, p + "20200101-000002.qbak");

  struct Case {
    std::string file, error;
  };
  // The first two names are refused for their form, an upper-case extension and a path that leaves
  // the folder. The third is well formed but has no file behind it. The last three exist and fail
  // on what they contain.
  const Case cases[] = {
      {"quorvelle-x.QBAK", "nome de arquivo inválido"},
      {"../x.qbak", "nome de arquivo inválido"},
      {p + "29990101-000000.qbak", "versão não encontrada na pasta"},
      {p + "20200101-000000.qbak", "o arquivo foi alterado ou está corrompido"},
      {p + "20200101-000001.qbak", "as contagens não batem com as gravadas"},
      {p + "20200101-000002.qbak", "as contagens não batem com as gravadas"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(pc.err("cloud_verify", Json{{"file", c.file}}.dump()), c.error) << c.file;
    EXPECT_TRUE(pc.tmp_entries().empty()) << c.file;
  }

  // Without the set's key nothing is looked at, not even the name.
  ASSERT_TRUE(platform::vault_delete("cloud-" + pc.record().set).ok());
  for (const char* name : {"../x.qbak", "quorvelle-x.qbak"})
    EXPECT_EQ(pc.err("cloud_verify", Json{{"file", name}}.dump()), "a chave do backup não está neste computador");
  EXPECT_EQ(pc.err("cloud_restore", Json{{"file", file}}.dump()), "a chave do backup não está neste computador");
  // A keyring that fails is told apart from one that lacks the key: its own text is passed on
  // instead of the message about a missing key. The failure stays on until it is cleared with
  // nullopt.
  platform::vault_memory_fail_with("chaveiro trancado");
  EXPECT_EQ(pc.err("cloud_verify", Json{{"file", file}}.dump()), "chaveiro trancado");
  platform::vault_memory_fail_with(std::nullopt);
  EXPECT_EQ(pc.settings(), settings);
}

TEST_F(CloudRestore, RestoreBringsTheDataAndKeepsThisComputersSettings) {
  pc.setup(shared.path);
  locals(pc, "versao");
  pc.setting_raw("profile.name", "\"Na versão\"");
  pc.setting_raw("extras.prefs", "{\"so\":\"versao\"}");  // local, and this computer will not have it
  pc.exec("INSERT INTO projects (scope, name) VALUES ('personal', 'Da versão')");
  const std::string file = pc.backup();

  // The live settings change after the backup, so both sides now hold different values for the
  // same keys. If they were equal, a restore that overwrote them would go unnoticed.
  locals(pc, "aqui");
  pc.exec("DELETE FROM settings WHERE key = 'extras.prefs'");
  pc.setting_raw("profile.name", "\"Agora\"");
  pc.exec("INSERT INTO projects (scope, name) VALUES ('personal', 'Depois')");
  // Read after the backup, so it includes the hash, time and file name that backup recorded. These
  // are what the comparisons after the restore start from.
  const cloud::Config before = pc.record();
  const Json status = Json::parse(pc.ok("cloud_status"));
  const std::vector<std::string> kept = {pc.setting("vault.path"), pc.setting("shortcuts"), pc.setting("backup.keep"),
                                         pc.setting("security")};

  Answer a = pc.send_json("cloud_restore", {{"file", file}});
  ASSERT_TRUE(a.ok) << a.text;
  const std::string safety = Json::parse(a.text).get<std::string>();
  EXPECT_NE(safety.find("pre-restauracao"), std::string::npos) << safety;
  bool listed = false;
  // The returned name must also be one that backups_list shows, so the user can find the copy of
  // the data that was replaced.
  for (const auto& b : Json::parse(pc.ok("backups_list"))) listed |= b["name"] == safety;
  EXPECT_TRUE(listed) << safety;

  EXPECT_EQ(pc.column("SELECT name FROM projects ORDER BY id"), std::vector<std::string>{"Da versão"});
  EXPECT_EQ(pc.setting("profile.name"), "\"Na versão\"");
  EXPECT_EQ((std::vector<std::string>{pc.setting("vault.path"), pc.setting("shortcuts"), pc.setting("backup.keep"),
                                      pc.setting("security")}),
            kept);
  // A local key that only the version has must not slip in: keeping this computer's settings also
  // means keeping what is absent here.
  EXPECT_EQ(pc.setting("extras.prefs"), "<nenhuma linha>");
  cloud::Config after = pc.record();
  // The whole record is compared, so a field taken from the version would show. Only last_hash may
  // differ: it describes the data that were replaced, and an empty value matches no data, so it
  // cannot make the next automatic backup look unneeded.
  cloud::Config expected = before;
  expected.last_hash.clear();
  EXPECT_EQ(after, expected);
  Json now = Json::parse(pc.ok("cloud_status"));
  EXPECT_EQ(now["lastAt"], status["lastAt"]);
  EXPECT_EQ(now["lastFile"], status["lastFile"]);
  EXPECT_TRUE(pc.tmp_entries().empty());
  EXPECT_NE(pc.audit().find("cloud.restore {\"file\":\"" + file + "\",\"safety\":\"" + safety + "\"}"),
            std::string::npos)
      << pc.audit();
  // The next automatic backup is written although the data are the version's.
  ASSERT_EQ(pc.ok("cloud_set", R"({"enabled":true,"everyHours":4,"onClose":true})"), "null");
  cloud_backup_auto(pc.app, true);
  EXPECT_NE(pc.record().last_hash, "");
}

TEST_F(CloudRestore, RefusedVersionsLeaveTheLiveDataAlone) {
  pc.setup(shared.path);
  pc.exec("INSERT INTO projects (scope, name) VALUES ('personal', 'Versão')");
  const std::string file = pc.backup();
  // Added after the backup, so the live data differ from the version. A restore that went through
  // by mistake would make this project disappear.
  pc.exec("INSERT INTO projects (scope, name) VALUES ('personal', 'Depois')");
  const std::string p = backup_set_prefix(pc.record().set);
  const fs::path plain = shared.path / "plain.db";

  plain_out(folder / file, pc.data_key(), plain);
  plain_exec(plain, "PRAGMA user_version = " + std::to_string(db_latest_schema + 1));
  reseal(folder / file, pc.data_key(), plain, p + "20200101-000001.qbak");
  // An empty file is a valid SQLite database without tables. It therefore gets past opening and is
  // refused for being empty, unlike the text file further down, which has no SQLite header and
  // fails as a database.
  std::ofstream(plain, std::ios::trunc);
  reseal(folder / file, pc.data_key(), plain, p + "20200101-000002.qbak");
  plain_out(folder / file, pc.data_key(), plain);
  // This one is a real database with nearly all its tables, which shows that lacking a single
  // expected table is enough for the refusal.
  plain_exec(plain, "DROP TABLE audit_log");
  reseal(folder / file, pc.data_key(), plain, p + "20200101-000003.qbak");
  std::ofstream(plain, std::ios::trunc) << "não é um banco de dados, só texto comprido o bastante para parecer";
  reseal(folder / file, pc.data_key(), plain, p + "20200101-000004.qbak");
  // A real version grown to 100 GB of holes: refused, not read into memory.
  fs::copy_file(folder / file, folder / (p + "20200101-000005.qbak"));
  // The ull suffix is needed because 100 << 30 does not fit in an int. The result is 107374182400
  // bytes; a file system with sparse files stores almost none of them.
  fs::resize_file(folder / (p + "20200101-000005.qbak"), 100ull << 30);

  struct Case {
    std::string file, error;
  };
  const std::string not_ours = "o backup está vazio ou não é do Quorvelle: nada foi restaurado";
  // The last damaged version is answered with the name of 000004, which was itself refused just
  // before for not being a database. Being whole here means that the seal opens; the content
  // inside is not examined when a version is suggested.
  const Case cases[] = {
      {p + "20200101-000001.qbak", "backup de uma versão mais nova do Quorvelle (esquema " +
                                       std::to_string(db_latest_schema + 1) + "); atualize o app"},
      {p + "20200101-000002.qbak", not_ours},
      {p + "20200101-000003.qbak", not_ours},
      {p + "20200101-000004.qbak", "o arquivo não é um banco válido (ou está cifrado com outra chave)"},
      {p + "20200101-000005.qbak",
       "o arquivo foi alterado ou está corrompido; as versões mais antigas da pasta "
       "ainda podem ser restauradas, a mais nova inteira é " +
           p + "20200101-000004.qbak"},
      {"../" + file, "nome de arquivo inválido"},
  };
  const auto settings = pc.settings();
  for (const auto& c : cases) {
    EXPECT_EQ(pc.err("cloud_restore", Json{{"file", c.file}}.dump()), c.error) << c.file;
    EXPECT_EQ(pc.column("SELECT name FROM projects ORDER BY id"), (std::vector<std::string>{"Versão", "Depois"}));
    EXPECT_EQ(pc.settings(), settings) << c.file;
    EXPECT_TRUE(pc.tmp_entries().empty()) << c.file;
    // No safety copy may exist either, so each of these refusals has to come before the copy of
    // the live database is made.
    EXPECT_EQ(Json::parse(pc.ok("backups_list")).size(), 0u) << c.file;
  }

  // A settings read that fails stops the restore with the database's text before anything moves.
  cloud_restore_before_settings_read([](sqlite3* conn) {
    sqlite3_set_authorizer(
        conn,
        [](void*, int action, const char* table, const char*, const char*, const char*) {
          // The authorizer gets null for arguments that an action does not use, so `table` is
          // tested before it becomes a std::string. Denying the read makes SQLite refuse to
          // prepare the statement, and that gives the error text expected below.
          return action == SQLITE_READ && table && std::string(table) == "settings" ? SQLITE_DENY : SQLITE_OK;
        },
        nullptr);
  });
  Answer a = pc.send_json("cloud_restore", {{"file", file}});
  // An authorizer stays with its connection until it is replaced. The checks that follow read the
  // settings through pc.conn() and would be denied too.
  sqlite3_set_authorizer(pc.conn(), nullptr, nullptr);
  EXPECT_FALSE(a.ok);
  EXPECT_EQ(a.text, "access to settings.key is prohibited");
  EXPECT_EQ(pc.column("SELECT name FROM projects ORDER BY id"), (std::vector<std::string>{"Versão", "Depois"}));
  EXPECT_EQ(pc.settings(), settings);
  EXPECT_TRUE(pc.tmp_entries().empty());
  EXPECT_EQ(Json::parse(pc.ok("backups_list")).size(), 0u);
}

// A version cut short is refused with nothing changed, and the refusal names the newest older
// version beside it that opens whole, on this computer and on a new one alike.
TEST_F(CloudRestore, ACutShortVersionNamesTheNewestWholeOneBeforeIt) {
  pc.setup(shared.path);
  pc.exec("INSERT INTO projects (scope, name) VALUES ('personal', 'Primeira')");
  const std::string first = pc.backup();
  pc.exec("INSERT INTO projects (scope, name) VALUES ('personal', 'Segunda')");
  const std::string second_file = pc.backup();
  const std::string p = backup_set_prefix(pc.record().set);
  // Age is read from the time in the name, so renaming puts the files in a known order: 000009,
  // 000010, then the cut 000011. The copy of `older` gives a second whole version to fall back on.
  const std::string older = p + "20200101-000010.qbak", cut = p + "20200101-000011.qbak",
                    oldest = p + "20200101-000009.qbak";
  fs::rename(folder / first, folder / older);
  fs::rename(folder / second_file, folder / cut);
  fs::copy_file(folder / older, folder / oldest);
  // Kept outside the backup folder, so it is never a candidate itself. All the versions in the
  // folder get cut below, and the last part of the test needs a whole one again.
  fs::copy_file(folder / older, shared.path / "inteira.qbak");
  // Losing 40 bytes at the end leaves the header readable but breaks the sealed content, which
  // gives the "alterado ou corrompido" text. A cut inside the header is answered differently, as
  // the last part shows.
  fs::resize_file(folder / cut, fs::file_size(folder / cut) - 40);
  const std::string corrupted = "o arquivo foi alterado ou está corrompido";
  const std::string named =
      corrupted + "; as versões mais antigas da pasta ainda podem ser restauradas, a mais nova inteira é " + older;

  Computer fresh;
  fresh.start("novo.");
  fresh.here();
  const std::string path = (folder / cut).string();
  // cloud_restore_from takes only a path that came from the dialog, so the pick is recorded here.
  // A refusal does not use it up: the same path is sent again at the end of the test without a new
  // pick.
  dialog_path_record(path, DialogKind::Open);
  EXPECT_EQ(fresh.err("cloud_restore_from", Json{{"path", path}, {"secret", password}}.dump()), named);
  EXPECT_TRUE(fresh.column("SELECT name FROM projects").empty());

  const auto projects = pc.column("SELECT name FROM projects ORDER BY id");
  EXPECT_EQ(pc.err("cloud_restore", Json{{"file", cut}}.dump()), named);
  // With the older one cut too, the next whole one down is named; with none left, the refusal alone.
  fs::resize_file(folder / older, fs::file_size(folder / older) - 40);
  EXPECT_EQ(
      pc.err("cloud_restore", Json{{"file", cut}}.dump()),
      corrupted + "; as versões mais antigas da pasta ainda podem ser restauradas, a mais nova inteira é " + oldest);
  fs::resize_file(folder / oldest, fs::file_size(folder / oldest) - 40);
  EXPECT_EQ(pc.err("cloud_restore", Json{{"file", cut}}.dump()), corrupted);
  EXPECT_EQ(pc.column("SELECT name FROM projects ORDER BY id"), projects);

  // Cut inside its header, picked or listed: the newest whole one before it is named as well.
  fs::remove(folder / oldest);
  fs::remove(folder / older);
  const std::string whole = p + "20200101-000008.qbak";
  fs::copy_file(shared.path / "inteira.qbak", folder / whole);
  // Thirty bytes do not reach the end of the header, so nothing about the set or the wraps can be
  // read from this file. The message becomes "incompleto", and the older version must still be
  // found.
  fs::resize_file(folder / cut, 30);
  const std::string header_cut =
      "arquivo de backup incompleto; as versões mais antigas da pasta ainda podem ser restauradas, a mais nova "
      "inteira é " + whole;
  fresh.here();
  EXPECT_EQ(fresh.err("cloud_restore_from", Json{{"path", path}, {"secret", password}}.dump()), header_cut);
  EXPECT_EQ(pc.err("cloud_restore", Json{{"file", cut}}.dump()), header_cut);
}

// The first computer writes versions and changes its password; the second, without any cloud
// record, picks the older version and restores it with the recovery key.
TEST_F(CloudRestore, ASecondComputerRestoresFromAPickedFile) {
  Computer& first = pc;
  Computer second;
  second.start("segundo.");
  const std::string rk = first.setup(shared.path);
  const std::string pid =
      std::to_string(first.insert("INSERT INTO projects (scope, name) VALUES ('personal', 'Do primeiro')"));
  first.exec("INSERT INTO board_columns (project_id, name, ord) VALUES (" + pid + ", 'A fazer', 1)");
  // The task takes its column id from the SELECT, which gives one task for each row of
  // board_columns. The single column added above makes one task, as the check after the restore
  // expects.
  first.exec("INSERT INTO tasks (project_id, column_id, title, ord) SELECT " + pid +
             ", id, 'Tarefa', 1 FROM board_columns");
  first.setting_raw("profile.name", "\"Primeiro\"");
  // The id is kept because a restore brings the whole database with its ids: the same number finds
  // this company on the second computer, where it is deleted and brought back at the end.
  const int64_t firm = first.insert("INSERT INTO companies (scope, name) VALUES ('personal', 'Cliente')");
  first.exec("INSERT INTO contacts (company_id, name) VALUES (" + std::to_string(firm) + ", 'Ana'), (" +
             std::to_string(firm) + ", 'Bia')");
  locals(first, "versao");
  const std::string newest = first.backup();
  const std::string p = backup_set_prefix(first.record().set);
  // Older, but young enough for the thinning of the password change's backup to keep it.
  const std::string old = p + first.text("SELECT strftime('%Y%m%d-%H%M%S', 'now', 'localtime', '-1 hour')") + ".qbak";
  fs::rename(folder / newest, folder / old);
  // Alone in the set, the change moves the backups to a new set under a new key: the older version
  // keeps its set, its key and its wraps.
  const std::string set_before = first.record().set, key_before = first.data_key();
  Answer changed = first.send_json("cloud_password", {{"current", password}, {"newPassword", "a senha de agora"}});
  ASSERT_TRUE(changed.ok) << changed.text;
  // Without a new set the later checks would prove little: the restored record must name the older
  // set, and that only means something if the first computer has left it.
  ASSERT_NE(first.record().set, set_before);

  locals(second, "aqui");
  second.exec("INSERT INTO projects (scope, name) VALUES ('personal', 'Do segundo')");
  const auto second_locals = second.column(
      "SELECT key || '=' || value FROM settings WHERE key IN ('vault.path','shortcuts','backup.keep','security') "
      "ORDER BY key");
  second.here();
  const std::string path = (folder / old).string();
  const Json args = {{"path", path}, {"secret", typed_loosely(rk)}};
  EXPECT_EQ(second.err("cloud_restore_from", args.dump()),
            "escolha o arquivo .qbak do Quorvelle pela janela do sistema")
      << "typed by hand";
  const fs::path text = shared.path / "notas.txt";
  // Being picked in the dialog is not enough. A file without the .qbak extension gets the same
  // refusal as a path typed by hand.
  std::ofstream(text) << "x";
  dialog_path_record(text.string(), DialogKind::Open);
  EXPECT_EQ(second.err("cloud_restore_from", Json{{"path", text.string()}, {"secret", password}}.dump()),
            "escolha o arquivo .qbak do Quorvelle pela janela do sistema");
  dialog_path_record(path, DialogKind::Open);
  EXPECT_EQ(second.err("cloud_restore_from", Json{{"path", path}, {"secret", "senha errada demais"}}.dump()),
            "senha ou chave de recuperação errada");
  // The password of today opens only what was saved since it was set: the refusal says so.
  const std::string today = second.text("SELECT strftime('%d/%m/%Y', 'now', 'localtime')");
  // The same old file and a secret that does not open it, as above, but a different answer: this
  // secret belongs to the later password change, so the refusal can give its date and say which
  // secrets still work.
  EXPECT_EQ(second.err("cloud_restore_from", Json{{"path", path}, {"secret", "a senha de agora"}}.dump()),
            "este backup foi gravado antes da troca de senha de " + today +
                ": abra-o com a senha antiga ou com a chave de recuperação");
  EXPECT_EQ(second.column("SELECT name FROM projects"), std::vector<std::string>{"Do segundo"});

  Answer a = second.send_json("cloud_restore_from", args);
  ASSERT_TRUE(a.ok) << a.text;
  const std::string safety = Json::parse(a.text).get<std::string>();
  // The restore replaces the data and does not merge them: the second computer's own project is
  // gone from the live database, which the safety copy was made for.
  EXPECT_EQ(second.column("SELECT name FROM projects"), std::vector<std::string>{"Do primeiro"});
  EXPECT_EQ(second.column("SELECT title FROM tasks"), std::vector<std::string>{"Tarefa"});
  EXPECT_EQ(second.setting("profile.name"), "\"Primeiro\"");
  EXPECT_EQ(second.column("SELECT key || '=' || value FROM settings WHERE key IN "
                          "('vault.path','shortcuts','backup.keep','security') ORDER BY key"),
            second_locals);
  EXPECT_NE(second.audit().find("cloud.restore_from {\"file\":\"" + old + "\",\"safety\":\"" + safety + "\"}"),
            std::string::npos)
      << second.audit();

  Json s = Json::parse(second.ok("cloud_status"));
  // There was no record to keep on this computer, so a new one is made, switched on, with a
  // four-hour interval and a backup on close. The folder is that of the picked file. The times and
  // file names stay empty because this computer has not yet written a version or changed a
  // password.
  EXPECT_EQ(s["enabled"], true);
  EXPECT_EQ(s["everyHours"], 4);
  EXPECT_EQ(s["onClose"], true);
  EXPECT_EQ(s["folder"], folder.string());
  EXPECT_EQ(s["keyHere"], true);
  for (const char* k : {"passwordAt", "lastAt", "lastFile", "lastError"}) EXPECT_EQ(s[k], "") << k;
  cloud::Config c = second.record();
  // The record joins the set of the picked file, not the one the first computer uses now. The key
  // is compared with key_before for the same reason.
  EXPECT_EQ(c.set, set_before);
  EXPECT_EQ(c.last_hash, "");
  EXPECT_EQ(key_unwrap(c.wrap_pw, password), key_before) << "the newest file's wraps of its set";

  // The second's next version opens with that set's password.
  const std::string next = second.backup();
  // cloud_file_check is given no key. The header and its wraps can be read without one, and that
  // lets a computer that knows only the password get the key back.
  auto checked = cloud_file_check(folder / next);
  ASSERT_TRUE(checked.ok()) << checked.error();
  EXPECT_EQ(key_unwrap(checked->header.wrap_pw, password), key_before);
  second.here();
  EXPECT_TRUE(second.ok("cloud_verify", Json{{"file", next}}.dump()).starts_with("{\"at\""));

  // The second deletes the company, finds it in the version it came from and brings it back.
  second.exec("DELETE FROM companies WHERE id = " + std::to_string(firm));
  ASSERT_TRUE(second.send_json("cloud_peek_open", {{"file", old}}).ok);
  OJson deleted = OJson::parse(second.ok("cloud_peek_list", R"({"kind":"companies","filter":"deleted","q":""})"));
  ASSERT_EQ(deleted.size(), 1u) << deleted.dump();
  EXPECT_EQ(deleted[0]["title"], "Cliente");
  // The answer is the id of the company as it was brought back, used as it is to look up the
  // contacts that have to come along with it.
  Answer brought = second.send_json("cloud_peek_bring", {{"kind", "companies"}, {"id", deleted[0]["id"]}});
  ASSERT_TRUE(brought.ok) << brought.text;
  EXPECT_EQ(second.column("SELECT name FROM contacts WHERE company_id = " + brought.text + " ORDER BY id"),
            (std::vector<std::string>{"Ana", "Bia"}));
  peek_close(std::nullopt);
}

// The keyring may take its time; while the restore waits for it, other programs may still open
// the data folder. One that opens it right then makes the restore refuse, with no key of the set
// left behind and nothing changed.
TEST_F(CloudRestore, ARestoreFromAPickedFileWaitsForTheKeyringWithoutHoldingTheFolderAlone) {
  Computer second;
  second.start("segundo.");
  pc.setup(shared.path);
  pc.exec("INSERT INTO projects (scope, name) VALUES ('personal', 'Do primeiro')");
  const std::string path = (folder / pc.backup()).string();
  const std::string set = pc.record().set;
  second.exec("INSERT INTO projects (scope, name) VALUES ('personal', 'Do segundo')");
  second.here();
  dialog_path_record(path, DialogKind::Open);
  OtherProgram starting(data_lock_folder(second.db.db_path));
  // True only when the keyring answers and holds a key for the set; a keyring that fails and a
  // missing key both give false. It reads the keyring, so a hook still installed would run here as
  // well.
  auto set_key_here = [&] {
    second.here();
    auto k = cloud_key_load(set);
    return k && *k;
  };

  // The hook runs before each keyring call and never lets go, so from the first call on the other
  // program holds the folder and the restore cannot get it alone. The result is ignored because
  // repeated calls add nothing.
  platform::vault_memory_before_each([&] { (void)starting.share(); });
  EXPECT_EQ(second.err("cloud_restore_from", Json{{"path", path}, {"secret", password}}.dump()),
            "outro processo do Quorvelle está usando esta pasta de dados: feche-o e tente de novo");
  // The hook is removed before letting go and before set_key_here, which calls the keyring: still
  // in place, it would take the folder again.
  platform::vault_memory_before_each(nullptr);
  starting.let_go();
  EXPECT_FALSE(set_key_here());
  EXPECT_EQ(second.column("SELECT name FROM projects"), std::vector<std::string>{"Do segundo"});
  EXPECT_EQ(second.record().set, "");

  std::vector<bool> could_start;
  // This time the other program comes and goes within the hook. Each entry tells whether the
  // folder could be shared during that keyring call, and the restore finds it free again
  // afterwards.
  platform::vault_memory_before_each([&] {
    could_start.push_back(starting.share());
    starting.let_go();
  });
  Answer a = second.send_json("cloud_restore_from", {{"path", path}, {"secret", password}});
  platform::vault_memory_before_each(nullptr);
  ASSERT_TRUE(a.ok) << a.text;
  EXPECT_EQ(second.column("SELECT name FROM projects"), std::vector<std::string>{"Do primeiro"});
  EXPECT_TRUE(set_key_here());
  // Without this check the loop would pass on an empty list, which would mean that the keyring was
  // never called.
  ASSERT_FALSE(could_start.empty());
  for (size_t i = 0; i < could_start.size(); ++i)
    EXPECT_TRUE(could_start[i]) << "keyring call " << i << " waited with the folder's lock held alone";
}

// A newer file of the set lends its wraps to the new record only when it opens whole and its wrap
// of the kind typed gives the key; otherwise the next older one, down to the picked file itself.
TEST_F(CloudRestore, ARestoreFromAPickedFileTakesNoWrapItCannotCheck) {
  Computer& first = pc;
  Computer second;
  second.start("segundo.");
  const std::string rk = first.setup(shared.path);
  first.exec("INSERT INTO projects (scope, name) VALUES ('personal', 'Do primeiro')");
  const std::string p = backup_set_prefix(first.record().set);
  const std::string old = p + "20200101-000000.qbak";
  fs::rename(folder / first.backup(), folder / old);
  const std::string key = first.data_key();
  auto opened = cloud_file_open(folder / old, key);
  ASSERT_TRUE(opened.ok()) << opened.error();
  const Header h = opened->header;
  const std::string bytes = file_text(folder / old);

  // One character of a wrap changed in place: the header keeps its length, its Meta still opens.
  auto one_changed = [&](const std::string& member) {
    std::string out = bytes;
    // The header's JSON lies readable inside the file, so a wrap can be found by its member name.
    // The pattern includes the quotes and the colon, so the name alone elsewhere in the bytes does
    // not match.
    const size_t at = out.find("\"" + member + "\":\"");
    EXPECT_NE(at, std::string::npos) << member;
    // The value starts member.size() + 4 after `at`, counting three quotes and a colon; 20 more
    // lands inside the wrap. For "wrapPw" that is 6 + 4 + 20 = 30. Swapping A for B, or anything
    // else for A, always changes the character.
    char& ch = out[at + member.size() + 4 + 20];
    ch = ch == 'A' ? 'B' : 'A';
    return out;
  };
  // Sealed whole with the set's key, but carrying a wrap under a password that leaked long ago.
  auto planted = [&](const std::string& pw_wrap) {
    auto file = cloud_file_assemble(opened->plain, h.set, pw_wrap, h.wrap_rk, opened->meta, key);
    EXPECT_TRUE(file.ok()) << file.error();
    return file ? *file : std::string();
  };
  // Both wraps hold the real key of the set under other passwords. A file carrying one of them is
  // sealed correctly, so only trying the typed secret against its wrap tells whether it may be
  // used.
  const std::string leaked = *key_wrap(key, "senha vazada de antes");
  const std::string later = *key_wrap(key, "a senha de depois");

  struct Case {
    // `password_now` is the password that must open the new record's wrap, which shows which file
    // lent it. `secret` is what the user types, so it decides which kind of wrap is checked.
    std::string name, newest, secret, password_now;
  };
  // The last two cases use the same newest file. With the recovery key typed, its recovery wrap
  // gives the key, so its later password is taken over. With the old password typed, its password
  // wrap gives nothing and the picked file lends its wraps. In the second case the recovery wrap
  // is intact, but the changed header keeps the file from opening whole, so it lends nothing
  // either.
  const Case cases[] = {
      {"password wrap changed, password typed", one_changed("wrapPw"), password, password},
      {"password wrap changed, recovery key typed", one_changed("wrapPw"), typed_loosely(rk), password},
      {"recovery wrap changed, recovery key typed", one_changed("wrapRk"), typed_loosely(rk), password},
      {"planted under a leaked password, password typed", planted(leaked), password, password},
      {"sound, under a later password, recovery key typed", planted(later), typed_loosely(rk), "a senha de depois"},
      {"sound, under a later password, the old one typed", planted(later), password, password},
  };
  const fs::path newest = folder / (p + "20300101-000000.qbak");
  // All cases run on one computer, so from the second on the restore replaces the record of the
  // case before. The sixth shows it: the fifth leaves a record under "a senha de depois", and the
  // old password has to open the new one.
  for (const auto& c : cases) {
    std::ofstream(newest, std::ios::binary | std::ios::trunc) << c.newest;
    second.here();
    dialog_path_record((folder / old).string(), DialogKind::Open);
    Answer a = second.send_json("cloud_restore_from", {{"path", (folder / old).string()}, {"secret", c.secret}});
    ASSERT_TRUE(a.ok) << c.name << ": " << a.text;
    EXPECT_EQ(second.column("SELECT name FROM projects"), std::vector<std::string>{"Do primeiro"}) << c.name;
    const cloud::Config r = second.record();
    EXPECT_EQ(key_unwrap(r.wrap_pw, c.password_now), key) << c.name;
    EXPECT_EQ(cloud_key_unlock("", r.wrap_rk, rk), key) << c.name;
  }
}

// --- the settings that stay with a computer, on attached files ---

struct LocalSettingsMerge : ::testing::Test {
  TempDir tmp{"local-settings"};
  // `built` stands for the restored database and is `main` during the merge; `mine` is this
  // computer's and gets attached to it as `l`.
  LiveDb built, mine;

  void SetUp() override {
    fs::create_directories(tmp.path / "construido");
    fs::create_directories(tmp.path / "meu");
    built.open(tmp.path / "construido", std::nullopt);
    mine.open(tmp.path / "meu", std::nullopt);
  }
  void TearDown() override {
    built.db.conn.reset();
    mine.db.conn.reset();
  }
  void attach_mine() {
    // The connection of `mine` is closed before its file is attached, so everything written is in
    // the file and nobody else has it open. A test therefore fills `mine` first and does not use
    // its connection after this call.
    mine.db.conn.reset();
    auto r = db_attach(built.conn(), tmp.path / "meu" / "quorvelle.db", "l", std::nullopt);
    ASSERT_TRUE(r.ok()) << r.error();
  }
};

TEST_F(LocalSettingsMerge, LocalSettingsAndNotesIndexComeFromThisComputer) {
  // Both start without rows, so the expected list below is the complete result and not a selection
  // from the default settings.
  built.exec("DELETE FROM settings");
  mine.exec("DELETE FROM settings");
  // vault.path, sync.state and ai.mode are local keys, profile.name is not. Of the local ones only
  // vault.path is also in `mine`, so it is replaced, while the other two must disappear instead of
  // staying with the restored side's values.
  built.exec(
      "INSERT INTO settings (key, value, updated_at) VALUES ('vault.path', '\"/deles\"', 'x'), "
      "('sync.state', '{}', 'x'), ('profile.name', '\"Deles\"', 'x'), ('ai.mode', '\"off\"', 'x')");
  mine.exec(
      "INSERT INTO settings (key, value, updated_at) VALUES ('vault.path', '\"/meu\"', '2020-01-01'), "
      "('security', '{\"enabled\":true}', '2021-02-02'), ('profile.name', '\"Meu\"', 'y')");
  // The rowids 41 and 3 are far apart on purpose: finding 41 afterwards proves that the rows come
  // over with their own rowid and are not numbered again.
  mine.exec(
      "INSERT INTO notes (id, path, title, mtime, size) VALUES (7, 'a.md', 'A', 0, 1);"
      "INSERT INTO chunks_fts (rowid, title, heading, text) VALUES (41, 'A', '', 'abacaxi maduro')");
  built.exec("INSERT INTO chunks_fts (rowid, title, heading, text) VALUES (3, 'B', '', 'banana')");
  attach_mine();
  // The merge runs inside a transaction opened by the caller, who also commits it. Further down it
  // is called without one and must work as well.
  ASSERT_TRUE(sql_exec(built.conn(), "BEGIN").ok());
  auto r = settings_merge(built.conn());
  ASSERT_TRUE(r.ok()) << r.error();
  ASSERT_TRUE(sql_exec(built.conn(), "COMMIT").ok());
  EXPECT_EQ(built.column("SELECT key || '=' || value || '@' || updated_at FROM main.settings ORDER BY key"),
            (std::vector<std::string>{"profile.name=\"Deles\"@x", "security={\"enabled\":true}@2021-02-02",
                                      "vault.path=\"/meu\"@2020-01-01"}));
  // The search goes through MATCH, so the full-text index itself has to be right and not only the
  // stored rows. Finding no "banana" shows that this computer's index replaces the other one
  // instead of being added to it.
  EXPECT_EQ(built.column("SELECT rowid FROM main.chunks_fts WHERE chunks_fts MATCH 'abacaxi'"),
            std::vector<std::string>{"41"});
  EXPECT_EQ(built.count("SELECT count(*) FROM main.chunks_fts WHERE chunks_fts MATCH 'banana'"), 0);
  EXPECT_EQ(built.column("SELECT path FROM main.notes"), std::vector<std::string>{"a.md"});

  // A notes-index table that `main` lacks is passed over; one that only `l` lacks fails.
  built.exec("DROP TABLE main.chunk_vectors");
  ASSERT_TRUE(settings_merge(built.conn()).ok());
  built.exec("DROP TABLE l.note_links");
  EXPECT_EQ(settings_merge(built.conn()).error(), "no such table: l.note_links");
}

}  // namespace

namespace {

// --- restores killed at each step, through the real executable ---

const std::string db_key = std::string(64, 'e');

// Each run() is a new process, so between two steps only the files under `home` and the keyring
// carry anything over, as on a real computer after a kill. The test reads the live file through
// connections of its own.
struct CloudRestoreKilled : KeyringHome {
  const fs::path data = home / "dev.quorvelle.app.teste";  // crash points need test mode
  const fs::path cloud = home / "nuvem";
  const fs::path folder = cloud / "Quorvelle";
  const fs::path picker = home / "picker.json";

  void SetUp() override {
    fs::create_directories(cloud);
    // The test mode's database key, known to the test so it can read the live file itself.
    Outcome r = shell("sh -c 'printf %s " + db_key +
                      " | secret-tool store --label=\"Quorvelle: teste.banco.chave\" service dev.quorvelle.app "
                      "account teste.banco.chave'");
    ASSERT_EQ(r.status, 0) << r.err;
  }
  Outcome run(const std::string& command, const Json& args, const std::string& crash_at = "") {
    std::string env = crash_at.empty() ? "" : "env QUORVELLE_TEST_CRASH_AT=" + crash_at + " ";
    // The arguments are put between single quotes for the shell, so none of them may contain one.
    // The crash point travels in the environment and reaches only this process.
    return shell(env + QUORVELLE_BIN + " --test-mode call " + command + " '" + args.dump() + "'");
  }
  Json ok(const std::string& command, const Json& args = Json::object()) {
    Outcome r = run(command, args);
    EXPECT_EQ(r.status, 0) << command << ": " << r.err << r.out;
    auto j = json_parse(r.out);
    // Output that is not JSON gives a null value, which the callers' own checks then refuse, for
    // example is_string().
    return j ? *j : Json();
  }
  // Picks `path` in the open dialog and restores it with `secret`, in one process; the answer lines.
  Outcome restore_from(const fs::path& path, const std::string& secret, const std::string& crash_at = "") {
    // The picker file replaces the dialog: it lists the paths that pick_open is to answer. The
    // display variables are removed from the environment, so the run does not depend on a desktop.
    std::ofstream(picker, std::ios::trunc) << Json::array({path.string()}).dump();
    std::string env = "env -u DISPLAY -u WAYLAND_DISPLAY QUORVELLE_TEST_PICKER='" + picker.string() + "' ";
    if (!crash_at.empty()) env += "QUORVELLE_TEST_CRASH_AT=" + crash_at + " ";
    Json pick = {{"cmd", "pick_open"},
                 {"args", {{"title", "Backup"}, {"label", "Backup"}, {"exts", {"qbak"}}, {"multiple", false}}}};
    Json restore = {{"cmd", "cloud_restore_from"}, {"args", {{"path", path.string()}, {"secret", secret}}}};
    // The commands go in on standard input, one per line, and dump() without an indent keeps each
    // on its line. The pick has to come first, because the restore accepts only a path that was
    // picked.
    return shell(env + QUORVELLE_BIN + " --test-mode repl", pick.dump() + "\n" + restore.dump() + "\n");
  }
  Conn live() {
    auto c = db_open(data / "quorvelle.db", db_key);
    EXPECT_TRUE(c.ok()) << c.error();
    return c ? std::move(*c) : Conn();
  }
  void live_exec(const std::string& sql) {
    Conn c = live();
    auto r = sql_exec(c.get(), sql);
    ASSERT_TRUE(r.ok()) << r.error() << " in " << sql;
  }
  // The live data and this computer's settings as `tag` has them.
  void state(const std::string& tag) {
    // The company and profile.name travel with the data, while vault.path and shortcuts belong to
    // the computer. After a restore over "aqui" the first two must therefore read "versao" and the
    // last two still "aqui".
    live_exec("DELETE FROM companies; INSERT INTO companies (scope, name) VALUES ('personal', '" + tag +
              "');"
              "INSERT OR REPLACE INTO settings (key, value) VALUES ('profile.name', '\"" +
              tag + "\"'), ('vault.path', '\"/" + tag + "\"'), ('shortcuts', '{\"k\":\"" + tag + "\"}')");
  }
  size_t safety_copies() {
    size_t n = 0;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(data / "backups", ec))
      n += e.path().filename().string().find("pre-restauracao") != std::string::npos;
    return n;
  }
  // After the kill and a new start: a sound live file holding one whole side, this computer's
  // settings, and no decrypted copy left.
  void reopened_whole(const std::string& point, const std::string& data_side, const std::string& cloud_set) {
    // This start has to come before the checks: what a killed restore left behind is looked for
    // only once the app has run again and had its chance to clear it.
    ok("cloud_status");
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(data / "tmp", ec)) ADD_FAILURE() << point << " left " << e.path();
    Conn c = live();
    EXPECT_EQ(sql_text(c.get(), "PRAGMA integrity_check"), "ok") << point;
    EXPECT_EQ(sql_column(c.get(), "SELECT name FROM companies"), std::vector<std::string>{data_side}) << point;
    // Settings are stored as JSON, so a text value is compared with its quotes included.
    EXPECT_EQ(sql_text(c.get(), "SELECT value FROM settings WHERE key = 'profile.name'"), "\"" + data_side + "\"")
        << point;
    EXPECT_EQ(sql_text(c.get(), "SELECT value FROM settings WHERE key = 'vault.path'"), "\"/aqui\"") << point;
    EXPECT_EQ(sql_text(c.get(), "SELECT value FROM settings WHERE key = 'shortcuts'"), "{\"k\":\"aqui\"}") << point;
    // Expects the set's id, or "<nenhuma linha>" when the computer should have no cloud record at
    // all.
    EXPECT_EQ(sql_text(c.get(), "SELECT json_extract(value, '$.set') FROM settings WHERE key = 'cloud.backup'"),
              cloud_set)
        << point;
  }
};

TEST_F(CloudRestoreKilled, EveryStepLeavesOneWholeSideAndTheRestoreRunsAgain) {
  const std::string rk = ok("cloud_setup", {{"folder", cloud.string()}, {"password", password}});
  ASSERT_FALSE(rk.empty());
  state("versao");
  const std::string file = ok("cloud_backup_now")["file"];
  ASSERT_FALSE(file.empty());
  Conn first = live();
  const std::string set =
      sql_text(first.get(), "SELECT json_extract(value, '$.set') FROM settings WHERE key = 'cloud.backup'");
  // Closed before the runs start, so the test holds no connection on the live file while the
  // executable works on it.
  first.reset();

  struct Case {
    std::string point;
    // Tells which side must be found after the kill: false for the computer's own data, true for
    // the version's.
    bool swapped;
  };
  // The points follow the order of the restore. The side changes between "restore-safety-copied"
  // and "restore-copied": from then on the live file holds the version, and the settings checks
  // must still find this computer's values, even when the kill came before they were put back.
  const Case cases[] = {
      {"cloud-restore-decrypted", false}, {"restore-safety-copied", false},      {"restore-copied", true},
      {"cloud-restore-swapped", true},    {"cloud-restore-settings-back", true},
  };
  for (const auto& c : cases) {
    // The round before ended with the version's data in place, so the computer's own state is set
    // again. Otherwise both sides would look alike and the kill would prove nothing.
    state("aqui");
    const size_t before = safety_copies();
    Outcome r = run("cloud_restore", {{"file", file}}, c.point);
    ASSERT_EQ(r.status, test_crash_status) << c.point << ": " << r.err << r.out;
    reopened_whole(c.point, c.swapped ? "versao" : "aqui", set);
    if (c.swapped) {
      // If the live data were replaced, the safety copy must already exist. It is compared with
      // the count before this round because earlier rounds leave copies too.
      EXPECT_GT(safety_copies(), before) << c.point;
    }
    ASSERT_TRUE(ok("cloud_restore", {{"file", file}}).is_string()) << c.point;
    reopened_whole(c.point + " again", "versao", set);
  }

  // From a picked file on a computer without a cloud record: the record comes in with the data.
  for (const auto& c : cases) {
    state("aqui");
    // Without this row the computer counts as new. A kill before the swap must leave it without a
    // record, and one after it with the record of the file's set.
    live_exec("DELETE FROM settings WHERE key = 'cloud.backup'");
    Outcome r = restore_from(folder / file, typed_loosely(rk), c.point);
    ASSERT_EQ(r.status, test_crash_status) << c.point << ": " << r.err << r.out;
    reopened_whole("de arquivo " + c.point, c.swapped ? "versao" : "aqui", c.swapped ? set : "<nenhuma linha>");
    // The second attempt uses the password where the killed one used the recovery key, so both
    // secrets go through the real executable. The output holds the answers to two commands, so the
    // name of the safety copy is searched for in it instead of being parsed.
    r = restore_from(folder / file, password);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("pre-restauracao"), std::string::npos) << r.out;
    reopened_whole("de arquivo " + c.point + " again", "versao", set);
  }
}

}  // namespace
