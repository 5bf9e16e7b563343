// The cloud backup configuration and its commands through the dispatcher on a live database,
// folder detection in the executable under a home of its own, and the path checks.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "business/cloud/config.h"
#include "business/cloud/keys.h"
#include "extras.h"
#include "fixtures/live.h"
#include "platform/vault.h"

namespace fs = std::filesystem;

namespace {

// --- the record ---

TEST(CloudConfigRead, OneWronglyTypedKeyGivesTheDefaultRecord) {
  // `reads` is the expected result of parsing `text`, and `why` only labels a failure. One
  // rejected key is enough to make the whole parse fail.
  struct Case {
    const char* why;
    std::string text;
    bool reads;
  };
  // The record is accepted as an object or as a positional array of up to twelve values. A short
  // array is fine, a thirteenth element is not. Numbers are checked by type rather than range: -5
  // reads, while 4.0 is refused although it equals an integer. Unknown keys pass, a repeated known
  // key does not.
  const Case cases[] = {
      {"an object", R"({"enabled":true,"set":"s","wrapPw":"p","everyHours":24})", true},
      {"unknown keys", R"({"set":"s","wrapPw":"p","later":[{"x":1}]})", true},
      {"an array of twelve", R"([true,"/f",4,true,"s","p","r","a","b","c","d","e"])", true},
      {"an array of three", R"([true,"/f",4])", true},
      {"everyHours -5", R"({"set":"s","everyHours":-5})", true},
      {"an array of thirteen", R"([true,"/f",4,true,"s","p","r","a","b","c","d","e","x"])", false},
      {"wrapPw null", R"({"set":"s","wrapPw":null})", false},
      {"folder a number", R"({"set":"s","folder":3})", false},
      {"everyHours 4.0", R"({"set":"s","everyHours":4.0})", false},
      {"enabled as text", R"({"set":"s","enabled":"sim"})", false},
      {"set twice", R"({"set":"s","set":"t"})", false},
      {"a string", R"("cloud")", false},
  };
  TempDir tmp{"cloud-config"};
  LiveDb live;
  live.open(tmp.path);
  // Each text goes through both entry points. The parser reports the error, while the read from
  // the settings table hides it and returns a default `Config`, so its callers never see a
  // half-filled record.
  for (const auto& c : cases) {
    EXPECT_EQ(cloud_config_parse(c.text).ok(), c.reads) << c.why;
    live.setting_raw("cloud.backup", c.text);
    if (!c.reads) {
      EXPECT_EQ(cloud_config_read(live.conn()), cloud::Config{}) << c.why;
    }
  }
  // Positions map to fields in order: true is `enabled`, "/f" the folder, 4 is `every_hours`. The
  // nine positions left out keep their defaults, so `set` is empty.
  auto three = cloud_config_parse(R"([true,"/f",4])");
  EXPECT_TRUE(three->enabled);
  EXPECT_EQ(three->every_hours, 4);
  EXPECT_EQ(three->set, "");

  // The initializer follows the member order of `Config`. The text fields all differ, so two of
  // them swapped on writing or reading would break one of the comparisons below.
  cloud::Config c{true, "/pasta", 4, true, "s", "p", "r", "2026-01-01T00:00:00", "a", "b", "c", "d"};
  ASSERT_TRUE(cloud_config_write(live.conn(), c).ok());
  EXPECT_EQ(cloud_config_read(live.conn()), c);
  // The stored text is compared byte for byte: no spaces, and keys in alphabetical order rather
  // than member order. The value "d", last in the initializer, therefore appears as `lastError`,
  // ahead of `lastFile`.
  EXPECT_EQ(live.text("SELECT value FROM settings WHERE key = 'cloud.backup'"),
            R"({"enabled":true,"everyHours":4,"folder":"/pasta","lastAt":"a","lastError":"d","lastFile":"b",)"
            R"("lastHash":"c","onClose":true,"passwordAt":"2026-01-01T00:00:00","set":"s","wrapPw":"p","wrapRk":"r"})");
}

// --- the path checks ---

TEST(CloudPaths, FolderCheckTakesOnlyExistingFullPaths) {
  TempDir tmp{"cloud-paths"};
  // A regular file, to show that a path which exists but is not a folder gets the same error as a
  // missing one.
  std::ofstream(tmp.path / "arquivo") << "x";
  struct Case {
    std::string text, error;
  };
  // Blank text and anything that is not a full path give the first error; only a full path gets as
  // far as the existence check. The drive and network forms count as relative here, because a full
  // path starts with a slash on this platform.
  const Case cases[] = {
      {"", "escolha a pasta"},
      {"   ", "escolha a pasta"},
      {"pasta/relativa", "escolha a pasta"},
      {"C:\\Users\\ana\\OneDrive", "escolha a pasta"},
      {"\\\\servidor\\pasta", "escolha a pasta"},
      {(tmp.path / "sumiu").string(), "a pasta não existe"},
      {(tmp.path / "arquivo").string(), "a pasta não existe"},
  };
  for (const auto& c : cases) EXPECT_EQ(cloud_folder_check(c.text).error(), c.error) << c.text;
  // Blanks and tabs around the path are trimmed, and the result is the trimmed path, not the text
  // as typed.
  auto ok = cloud_folder_check("  " + tmp.path.string() + "\t");
  ASSERT_TRUE(ok.ok()) << ok.error();
  EXPECT_EQ(*ok, tmp.path);
}

TEST(CloudPaths, VersionPathNamesOnlyBackupFilesInTheFolder) {
  TempDir tmp{"cloud-paths"};
  const std::string name = "quorvelle-0123456789abcdef-20260101-000000.qbak";
  std::ofstream(tmp.path / name) << "x";
  // A directory whose name ends in the right suffix: it passes the name check and must still be
  // refused as a version.
  fs::create_directory(tmp.path / "pasta.qbak");
  struct Case {
    std::string name, error;
  };
  // The first six fail on the name alone: separators of either kind, a double dot, or an ending
  // other than lowercase `.qbak`. The last three have an acceptable name, even the bare `.qbak`,
  // and fail only because no such regular file is in the folder.
  const Case cases[] = {
      {"../" + name, "nome de arquivo inválido"},
      {"sub\\" + name, "nome de arquivo inválido"},
      {"a..qbak", "nome de arquivo inválido"},
      {"quorvelle-x.QBAK", "nome de arquivo inválido"},
      {"qbak", "nome de arquivo inválido"},
      {"quorvelle-x.qbak.part", "nome de arquivo inválido"},
      {"quorvelle-outro.qbak", "versão não encontrada na pasta"},
      {"pasta.qbak", "versão não encontrada na pasta"},
      {".qbak", "versão não encontrada na pasta"},
  };
  for (const auto& c : cases) EXPECT_EQ(cloud_version_path(tmp.path, c.name).error(), c.error) << c.name;
  auto found = cloud_version_path(tmp.path, name);
  ASSERT_TRUE(found.ok()) << found.error();
  EXPECT_EQ(*found, tmp.path / name);
}

// --- the commands on a live database ---

struct CloudCommands : LiveApp {
  TempDir folders{"cloud-folders"};

  // The in-memory vault is selected before each test body, so keys stored here do not go to the
  // system keyring.
  void SetUp() override {
    LiveApp::SetUp();
    platform::vault_use_memory();
  }
  // Writes the text as given, bypassing `cloud_config_write`, so a test can plant records the
  // writer would not produce.
  void store(const std::string& json) { setting_raw("cloud.backup", json); }
  Json status() { return Json::parse(ok("cloud_status")); }
};

TEST_F(CloudCommands, StatusWithoutSettingIsOffWithTheDeviceName) {
  Json s = status();
  // Parsed a second time into the ordered type, because the key order of the reply is itself being
  // checked.
  OJson ordered = OJson::parse(ok("cloud_status"));
  std::vector<std::string> keys;
  for (const auto& [k, v] : ordered.items()) keys.push_back(k);
  EXPECT_EQ(keys,
            (std::vector<std::string>{"configured", "keyHere", "enabled", "folder", "folderOk", "everyHours", "onClose",
                                      "passwordAt", "lastAt", "lastFile", "lastError", "device", "peekAt"}));
  for (const char* k : {"configured", "keyHere", "enabled", "folderOk", "onClose"}) EXPECT_EQ(s[k], false) << k;
  EXPECT_EQ(s["everyHours"], 4);
  for (const char* k : {"folder", "passwordAt", "lastAt", "lastFile", "lastError", "peekAt"}) EXPECT_EQ(s[k], "") << k;
  EXPECT_EQ(s["device"], device_name());
}

TEST_F(CloudCommands, StatusReadsTheRecordTheKeyAndTheFolder) {
  store(R"({"set":"0123456789abcdef","wrapPw":"p","everyHours":-5,"folder":")" + folders.path.string() +
        R"(","lastFile":"f.qbak","wrapRk":"segredo","lastHash":"h"})");
  Json s = status();
  EXPECT_EQ(s["configured"], true);
  EXPECT_EQ(s["keyHere"], false);
  // The record parses with -5, but the status reports the default of 4 instead of passing the bad
  // value on.
  EXPECT_EQ(s["everyHours"], 4);
  EXPECT_EQ(s["folderOk"], true);
  EXPECT_EQ(s["lastFile"], "f.qbak");
  for (const char* hidden : {"set", "wrapPw", "wrapRk", "lastHash"}) EXPECT_FALSE(s.contains(hidden)) << hidden;

  // The key is filed under the same identifier as the record's `set`, which is how the status
  // finds it.
  ASSERT_TRUE(cloud_key_store("0123456789abcdef", std::string(32, 'k')).ok());
  EXPECT_EQ(status()["keyHere"], true);
  platform::vault_memory_fail_with("chaveiro trancado");
  EXPECT_EQ(status()["keyHere"], false) << "a vault error reads as no key";
  // Clears the simulated failure so that the vault answers normally again.
  platform::vault_memory_fail_with(std::nullopt);

  // `fs::remove` deletes a directory only when it is empty, so nothing may be written into this
  // folder earlier in the test.
  fs::remove(folders.path);
  s = status();
  EXPECT_EQ(s["folderOk"], false);
  EXPECT_EQ(s["configured"], true);

  store(R"({"set":"0123456789abcdef","wrapPw":null})");
  EXPECT_EQ(status()["configured"], false) << "a null wrap reads as the default record";
}

TEST_F(CloudCommands, SetChecksFrequencyThenSetUpThenFolder) {
  // Nothing is set up yet, so a bad frequency breaks two rules at once, and the error shows which
  // is checked first. The valid values 1, 4 and 24 get past that check and stop at the missing
  // setup.
  for (int bad : {0, 2, 48, -4})
    EXPECT_EQ(err("cloud_set", R"({"enabled":true,"everyHours":)" + std::to_string(bad) + R"(,"onClose":true})"),
              "frequência inválida")
        << bad;
  for (int good : {1, 4, 24})
    EXPECT_EQ(err("cloud_set", R"({"enabled":true,"everyHours":)" + std::to_string(good) + R"(,"onClose":true})"),
              "configure o backup antes")
        << good;
  EXPECT_EQ(text("SELECT count(*) FROM settings WHERE key = 'cloud.backup'"), "0");
  // Type errors in the arguments are reported ahead of both checks above: 2.5 gets its own
  // message, not the one for a bad frequency.
  EXPECT_EQ(err("cloud_set", R"({"enabled":true,"everyHours":2.5,"onClose":true})"),
            "`everyHours` precisa ser um número inteiro, sem casas decimais");
  EXPECT_EQ(err("cloud_set", R"({"enabled":true,"everyHours":4,"onClose":true,"folder":3})"),
            "`folder` precisa ser um texto");

  const fs::path old_folder = folders.path / "Antiga", new_folder = folders.path / "Nova";
  fs::create_directories(old_folder);
  fs::create_directories(new_folder);
  store(R"({"set":"0123456789abcdef","wrapPw":"p","wrapRk":"r","folder":")" + old_folder.string() +
        R"(","everyHours":4,"onClose":true,"lastAt":"2026-01-01T00:00:00"})");
  const std::string before = text("SELECT value FROM settings WHERE key = 'cloud.backup'");
  // `Json(f).dump()` adds the quotes and escapes, so any path can be placed in the arguments.
  auto with_folder = [](const std::string& f) {
    return R"({"enabled":true,"everyHours":24,"onClose":false,"folder":)" + Json(f).dump() + "}";
  };
  EXPECT_EQ(err("cloud_set", with_folder((folders.path / "apagada").string())), "a pasta não existe");
  EXPECT_EQ(err("cloud_set", with_folder("pasta/relativa")), "escolha a pasta");
  EXPECT_EQ(text("SELECT value FROM settings WHERE key = 'cloud.backup'"), before) << "a failure writes nothing";

  EXPECT_EQ(ok("cloud_set", with_folder("  " + new_folder.string() + "  ")), "null");
  cloud::Config c = cloud_config_read(conn());
  EXPECT_EQ(c.folder, new_folder.string());
  EXPECT_TRUE(c.enabled);
  EXPECT_EQ(c.every_hours, 24);
  EXPECT_FALSE(c.on_close);

  EXPECT_EQ(ok("cloud_set", R"({"enabled":false,"everyHours":1,"onClose":true,"folder":null})"), "null");
  cloud::Config kept = cloud_config_read(conn());
  EXPECT_EQ(kept.folder, new_folder.string());
  EXPECT_EQ(kept.every_hours, 1);
  // Copying the three changed fields back from `c` lets one equality cover all the others,
  // including the wraps, `lastAt` and the folder, which a null argument must leave alone.
  kept.enabled = c.enabled;
  kept.every_hours = c.every_hours;
  kept.on_close = c.on_close;
  EXPECT_EQ(kept, c) << "only the three other fields changed";
  EXPECT_EQ(ok("cloud_set", R"({"enabled":true,"everyHours":4,"onClose":true})"), "null") << "folder left out";
  EXPECT_EQ(cloud_config_read(conn()).folder, new_folder.string());
  EXPECT_EQ(audit(), "") << "no audit entry";
}

// --- folder detection in the executable ---

struct CloudDetect : KeyringHome {
  const fs::path user = home / "keyring" / "home";  // the wrapper's HOME, kept with --home

  // Runs the built program as a separate process, with `env` placed in front of its command line.
  // The checks are EXPECT because ASSERT cannot be used in a function that returns a value;
  // unreadable output yields a null Json.
  Json detect(const std::string& env = "") {
    Outcome r = shell(env + std::string(QUORVELLE_BIN) + " call cloud_detect");
    EXPECT_EQ(r.status, 0) << r.err;
    auto j = json_parse(r.out);
    EXPECT_TRUE(j.ok()) << r.out;
    return j ? *j : Json();
  }
};

TEST_F(CloudDetect, FindsTheClientsFoldersInOrderOnce) {
  EXPECT_EQ(detect(), Json::array()) << "nothing yet";
  for (const char* f : {"OneDrive", "Dropbox", "Google Drive"}) fs::create_directories(user / f);
  std::ofstream(user / "iCloudDrive") << "um arquivo, não uma pasta";
  // The wrapper sets HOME itself, so the variable is set inside it.
  Json found = detect("env OneDrive='" + (user / "OneDrive").string() + "' ");
  // OneDrive is reachable through the variable and through the home folder, yet is listed once.
  // The plain file `iCloudDrive` is not listed.
  Json want = Json::array({{{"name", "OneDrive"}, {"path", (user / "OneDrive").string()}},
                           {{"name", "Dropbox"}, {"path", (user / "Dropbox").string()}},
                           {{"name", "Google Drive"}, {"path", (user / "Google Drive").string()}}});
  EXPECT_EQ(found, want);
  EXPECT_EQ(OJson::parse(found[0].dump()).begin().key(), "name");

  fs::create_directories(user / "Trabalho");
  fs::create_directories(user / "My Drive");
  // Two variables point to the same OneDrive folder and give one entry, while the commercial one
  // gets its own label and may point to a folder of any name.
  found = detect("env OneDriveCommercial='" + (user / "Trabalho").string() + "' OneDriveConsumer='" +
                 (user / "OneDrive").string() + "' OneDrive='" + (user / "OneDrive").string() + "' ");
  std::vector<std::string> names;
  for (const auto& e : found) names.push_back(e["name"]);
  EXPECT_EQ(names,
            (std::vector<std::string>{"OneDrive", "OneDrive (trabalho)", "Dropbox", "Google Drive", "Google Drive"}));
  // Duplicates are judged by path, not by name: `My Drive` is also reported as "Google Drive", so
  // that name appears twice with different paths.
  EXPECT_EQ(found[4]["path"], (user / "My Drive").string());
}

}  // namespace
