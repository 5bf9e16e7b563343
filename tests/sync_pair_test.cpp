// Pairing a second computer with a code, joining with it, removing the other computer, and the
// sync status, with computers that each have a data folder, keyring and name of their own in one
// process and one shared folder.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "ai.h"
#include "business/cloud/cloud.h"
#include "business/sync.h"
#include "business/sync/devices.h"
#include "common/crypto.h"
#include "common/files.h"
#include "common/sql.h"
#include "fixtures/live.h"
#include "fixtures/sync_computers.h"
#include "lib/ai_settings.h"
#include "platform/vault.h"

namespace fs = std::filesystem;

namespace {

const std::string password = "senha muito boa";
const char* no_pair_here =
    "não achei um código de pareamento nesta pasta; gere um no outro computador e confira se a pasta já "
    "sincronizou";

using Computer = SyncComputer;

struct SyncPair : ::testing::Test {
  TempDir shared{"sync-pair-shared"};
  const fs::path folder = shared.path / "Quorvelle";
  Computer pc, other;

  void SetUp() override {
    platform::vault_use_memory();
    pc.start("", "Escritorio");
    other.start("notebook.", "Notebook");
  }
  void TearDown() override {
    platform::vault_accounts_prefix("");
    unsetenv("COMPUTERNAME");
  }
  // The first computer backs up into the shared folder with sync on and one version pushed.
  void first_on() {
    Answer a = pc.call("cloud_setup", {{"folder", shared.path.string()}, {"password", password}});
    ASSERT_TRUE(a.ok) << a.text;
    pc.company("Do escritorio");
    pc.setting_raw("vault.path", "\"/notas/escritorio\"");
    ASSERT_EQ(pc.action("sync_enable"), "push");
  }
  std::string code() {
    Answer a = pc.call("sync_pair_code");
    EXPECT_TRUE(a.ok) << a.text;
    return a.ok ? Json::parse(a.text).get<std::string>() : "";
  }
  Answer join(Computer& c, const std::string& code, const fs::path& where = {}) {
    return c.call("sync_join", {{"folder", (where.empty() ? folder : where).string()}, {"code", code}});
  }
  fs::path pair_path() { return folder / sync_pair_file_name(pc.record().set); }
  void expires_at(int64_t when) {
    std::ifstream in(pair_path());
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto p = pair_file_parse(text);
    ASSERT_TRUE(p.ok()) << p.error();
    p->expires = when;
    std::ofstream(pair_path(), std::ios::trunc) << pair_file_json(*p);
  }
  // Another computer's device file of pc's set, written through the library.
  void device_file(const std::string& id, const std::string& name, int64_t age, bool open, bool released,
                   const std::string& base_file = "") {
    Device d;
    d.id = id;
    d.name = name;
    d.paired_at = "2026-01-01T10:00:00";
    d.open = open;
    d.released = released;
    d.heartbeat = static_cast<int64_t>(unix_now_secs()) - age;
    d.base_file = base_file;
    ASSERT_TRUE(sync_device_write(folder, pc.record().set, pc.data_key(), d).ok());
  }
};

TEST_F(SyncPair, PairCodeNeedsTheBackupSyncAndRoom) {
  EXPECT_EQ(pc.call("sync_pair_code").text, "ligue o backup na nuvem antes");
  Answer a = pc.call("cloud_setup", {{"folder", shared.path.string()}, {"password", password}});
  ASSERT_TRUE(a.ok) << a.text;
  EXPECT_EQ(pc.call("sync_pair_code").text, "ligue os dois computadores neste antes");
  EXPECT_FALSE(fs::exists(pair_path()));
  ASSERT_EQ(pc.action("sync_enable"), "push");

  const std::string c = code();
  EXPECT_TRUE(std::regex_match(c, std::regex("[2-9A-HJKMNP-Z]{4}-[2-9A-HJKMNP-Z]{4}-[2-9A-HJKMNP-Z]{4}"))) << c;
  std::ifstream in(pair_path());
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto p = pair_file_parse(text);
  ASSERT_TRUE(p.ok()) << text;
  EXPECT_EQ(p->set, pc.record().set);
  EXPECT_EQ(p->by, pc.state().device_id);
  EXPECT_EQ(p->wrap.size(), 104u);
  EXPECT_EQ(text.find(c), std::string::npos) << "the code never goes into the folder";
  const int64_t left = p->expires - static_cast<int64_t>(unix_now_secs());
  EXPECT_TRUE(left >= 598 && left <= 600) << left;
  EXPECT_EQ(pair_file_find(folder), pc.record().set);
  EXPECT_EQ(pair_file_find(shared.path), std::nullopt);

  device_file("bbbbbbbbbbbb", "Velho", 0, true, false);
  EXPECT_EQ(pc.call("sync_pair_code").text, "2 de 2: remova o computador antigo antes de parear outro");
}

TEST_F(SyncPair, JoinTakesTheCodeAsTypedOnce) {
  first_on();
  EXPECT_EQ(join(other, "AAAA-BBBB-CCCC").text, no_pair_here);

  // Two codes: only the newest opens, and a wrong one leaves the file for the right one.
  const std::string older = code();
  const std::string newer = code();
  EXPECT_EQ(join(other, older).text, "código errado");
  EXPECT_EQ(join(other, newer.substr(0, 13)).text, "código errado");
  EXPECT_TRUE(fs::exists(pair_path()));

  // The same code typed in other forms, each joining; leaving again frees the slot.
  const std::vector<std::function<std::string(const std::string&)>> forms = {
      [](const std::string& c) {
        std::string l = c;
        std::transform(l.begin(), l.end(), l.begin(), ::tolower);
        return l;
      },
      [](const std::string& c) { return "  " + c.substr(0, 4) + "." + c.substr(5, 4) + " " + c.substr(10) + " "; },
      [](const std::string& c) { return c.substr(0, 4) + c.substr(5, 4) + c.substr(10); },
  };
  std::string current = newer;
  for (size_t i = 0; i < forms.size(); ++i) {
    if (i) current = code();
    Answer j = join(other, forms[i](current));
    ASSERT_TRUE(j.ok) << i << ": " << j.text;
    EXPECT_EQ(j.text, "\"Escritorio\"");
    EXPECT_FALSE(fs::exists(pair_path())) << "spent";
    EXPECT_EQ(join(other, current).text, no_pair_here);
    ASSERT_TRUE(other.call("sync_disable").ok);
  }
}

TEST_F(SyncPair, JoinRefusals) {
  first_on();
  // Valid until the slack for the two clocks has passed after the second `expires` names; gone
  // one second later.
  const std::string c1 = code();
  expires_at(static_cast<int64_t>(unix_now_secs()) - sync_pair_clock_slack_secs - 1);
  EXPECT_EQ(join(other, c1).text, "o código venceu (vale 10 minutos); gere outro no outro computador");
  EXPECT_FALSE(fs::exists(pair_path()));
  EXPECT_EQ(join(other, c1).text, no_pair_here);

  // A pairing "file" that is not a regular file, one that does not parse, and one that lies
  // under another set's name.
  fs::create_directories(pair_path());
  EXPECT_EQ(join(other, c1).text, "não há código de pareamento ativo; gere um no outro computador");
  fs::remove(pair_path());
  code();
  std::ofstream(pair_path(), std::ios::trunc) << "{\"set\":";
  EXPECT_EQ(join(other, c1).text, "arquivo de pareamento inválido");
  const std::string c2 = code();
  const fs::path foreign = folder / sync_pair_file_name("fedcba9876543210");
  fs::rename(pair_path(), foreign);
  EXPECT_EQ(join(other, c2).text, "código errado");
  fs::remove(foreign);

  // A code that opened the key in a folder without a version stays for another try.
  const std::string c3 = code();
  const fs::path aside = shared.path / "aside";
  fs::create_directories(aside);
  for (const auto& e : fs::directory_iterator(folder))
    if (e.path().extension() == ".qbak") fs::rename(e.path(), aside / e.path().filename());
  EXPECT_EQ(join(other, c3).text, "a pasta ainda não tem nenhuma versão; espere o outro computador gravar");
  EXPECT_TRUE(fs::exists(pair_path()));
  for (const auto& e : fs::directory_iterator(aside)) fs::rename(e.path(), folder / e.path().filename());

  // A full set stops the join after the code opened the key and before any data change.
  const std::string c4 = code();
  device_file("bbbbbbbbbbbb", "Velho", 0, true, false);
  other.company("Do notebook");
  EXPECT_EQ(join(other, c4).text, "já há 2 computadores; remova um no outro antes");
  EXPECT_EQ(other.companies(), std::vector<std::string>{"Do notebook"});
  EXPECT_FALSE(other.state().enabled);
  EXPECT_EQ(other.safety_copies(), 0u);
  EXPECT_EQ(other.audit().find("sync.join"), std::string::npos);
}

// What the folder's client leaves beside the files (conflict copies, files of older sets brought
// back) counts for nothing; clocks apart within the turns' slack still pair; nothing is written
// through a link at the pairing file's name.
TEST_F(SyncPair, TheFoldersCopiesOldFilesAndLinksChangeNothing) {
  first_on();
  const std::string set = pc.record().set;
  const fs::path own = folder / sync_device_file_name(set, pc.state().device_id);
  const std::string stem = own.stem().string();
  std::string upper = pc.state().device_id;
  for (auto& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  for (const std::string& copy : {stem + " (conflicted copy).qdev", stem + ".sync-conflict-20261230-101010.qdev",
                                  "quorvelle-" + set + "-dev-" + upper + ".qdev"})
    fs::copy_file(own, folder / copy);
  EXPECT_EQ(sync_devices_list(folder, set, pc.data_key()).size(), 1u) << "each computer once, by its own name";
  EXPECT_EQ(pc.status()["devices"].size(), 1u) << pc.status().dump();

  // A pairing file of an older set, long expired, and a copy of the live one: the code's own opens.
  const std::string c1 = code();
  std::ifstream in(pair_path());
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto stale = pair_file_parse(text);
  ASSERT_TRUE(stale.ok());
  stale->set = "0000000000000000";
  stale->expires = 1700000000;
  for (const char* old : {"0000000000000000", "ffffffffffffffff"})
    std::ofstream(folder / sync_pair_file_name(old)) << pair_file_json(*stale);
  fs::copy_file(pair_path(), folder / (pair_path().stem().string() + " (1).qpair"));
  // Written by a clock 11 minutes ahead of this one.
  expires_at(static_cast<int64_t>(unix_now_secs()) - 660);
  Answer j = join(other, c1);
  ASSERT_TRUE(j.ok) << j.text;
  EXPECT_EQ(j.text, "\"Escritorio\"");
  EXPECT_EQ(sync_active_devices(sync_devices_list(folder, set, pc.data_key())).size(), 2u);
  ASSERT_TRUE(other.call("sync_disable").ok);

  // A link at the pairing file's name is refused, and what it points at stays as it was.
  const fs::path target = shared.path / "do-usuario.txt";
  std::ofstream(target) << "meu texto";
  fs::remove(pair_path());
  fs::create_symlink(target, pair_path());
  Answer refused = pc.call("sync_pair_code");
  EXPECT_EQ(refused.text, "o arquivo de pareamento na pasta não é um arquivo comum; apague-o e tente de novo");
  std::ifstream kept(target);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(kept)), std::istreambuf_iterator<char>()), "meu texto");
  fs::remove(pair_path());
  EXPECT_FALSE(code().empty());
  EXPECT_FALSE(fs::is_symlink(pair_path()));
}

// Every refusal after the code opened the key leaves the pairing file, so the same code joins
// once the cause is gone; only the join that is done spends it.
TEST_F(SyncPair, ARefusedJoinLeavesTheCodeForAnotherTry) {
  first_on();
  const std::string c = code();
  other.company("Do notebook");
  const std::string busy = "outro processo do Quorvelle está usando esta pasta de dados: feche-o e tente de novo";
  const fs::path aside = shared.path / "aside";
  fs::create_directories(aside);
  auto move_versions = [](const fs::path& from, const fs::path& to) {
    for (const auto& e : fs::directory_iterator(from))
      if (e.path().extension() == ".qbak") fs::rename(e.path(), to / e.path().filename());
  };
  OtherProgram window(data_lock_folder(other.db.db_path));
  struct Case {
    const char* name;
    std::function<void()> cause, gone;
    std::string want;
  };
  const Case cases[] = {
      {"the window of this computer is open", [&] { ASSERT_TRUE(window.share()); }, [&] { window.let_go(); }, busy},
      {"the folder has no version yet", [&] { move_versions(folder, aside); }, [&] { move_versions(aside, folder); },
       "a pasta ainda não tem nenhuma versão; espere o outro computador gravar"},
      {"the set has two computers", [&] { device_file("bbbbbbbbbbbb", "Velho", 0, true, false); },
       [&] { fs::remove(folder / sync_device_file_name(pc.record().set, "bbbbbbbbbbbb")); },
       "já há 2 computadores; remova um no outro antes"},
  };
  for (const Case& k : cases) {
    k.cause();
    EXPECT_EQ(join(other, c).text, k.want) << k.name;
    EXPECT_TRUE(fs::exists(pair_path())) << k.name;
    EXPECT_EQ(other.companies(), std::vector<std::string>{"Do notebook"}) << k.name;
    EXPECT_EQ(other.safety_copies(), 0u) << k.name;
    EXPECT_EQ(other.data_key(), "") << k.name << ": no key of the set stays behind";
    k.gone();
  }
  Answer j = join(other, c);
  ASSERT_TRUE(j.ok) << j.text;
  EXPECT_EQ(other.companies(), std::vector<std::string>{"Do escritorio"});
  EXPECT_FALSE(fs::exists(pair_path())) << "spent by the join that was done";
}

// The keyring may take its time; while the join waits for it, other programs may still open the
// data folder (their start waits only a few seconds for a swap). One that opens it right then
// makes the join refuse, with no key of the set left behind.
TEST_F(SyncPair, AJoinWaitingForTheKeyringKeepsNoOtherProgramFromStarting) {
  first_on();
  const std::string c = code();
  OtherProgram starting(data_lock_folder(other.db.db_path));
  std::vector<bool> could_start;
  platform::vault_memory_before_each([&] {
    could_start.push_back(starting.share());
    starting.let_go();
  });
  Answer j = join(other, c);
  platform::vault_memory_before_each(nullptr);
  ASSERT_TRUE(j.ok) << j.text;
  ASSERT_FALSE(could_start.empty());
  for (size_t i = 0; i < could_start.size(); ++i)
    EXPECT_TRUE(could_start[i]) << "keyring call " << i << " waited with the folder's lock held alone";

  ASSERT_TRUE(other.call("sync_disable").ok);
  other.here();
  ASSERT_TRUE(credential_delete("cloud-" + pc.record().set).ok());
  const std::string again = code();
  // The other program opens the folder while the keyring stores the key, and stays.
  platform::vault_memory_before_each([&] { (void)starting.share(); });
  EXPECT_EQ(join(other, again).text,
            "outro processo do Quorvelle está usando esta pasta de dados: feche-o e tente de novo");
  platform::vault_memory_before_each(nullptr);
  starting.let_go();
  EXPECT_EQ(other.data_key(), "");
  EXPECT_TRUE(fs::exists(pair_path()));
}

TEST_F(SyncPair, JoinReplacesTheDataAndRegisters) {
  first_on();
  other.company("Do notebook, antes");
  other.setting_raw("vault.path", "\"/notas/notebook\"");
  const std::string c = code();
  // The parent of the shared folder: its "Quorvelle" sub-folder is the one stored.
  Answer j = join(other, c, shared.path);
  ASSERT_TRUE(j.ok) << j.text;
  EXPECT_EQ(j.text, "\"Escritorio\"");
  EXPECT_EQ(other.companies(), std::vector<std::string>{"Do escritorio"});
  EXPECT_EQ(other.setting("vault.path"), "\"/notas/notebook\"");
  EXPECT_EQ(other.safety_copies(), 1u);
  const cloud::Config r = other.record();
  EXPECT_EQ(r.folder, folder.string());
  EXPECT_EQ(r.set, pc.record().set);
  EXPECT_EQ(r.wrap_pw, pc.record().wrap_pw);
  EXPECT_TRUE(r.enabled && r.on_close);
  EXPECT_EQ(r.every_hours, 4);
  EXPECT_EQ(other.data_key(), pc.data_key());
  const SyncState s = other.state();
  EXPECT_TRUE(s.enabled);
  EXPECT_EQ(s.device_name, "Notebook");
  EXPECT_EQ(s.base_file, pc.state().base_file);
  EXPECT_EQ(s.base_hash, pc.state().base_hash);
  EXPECT_EQ(s.last_hash.size(), 64u);
  EXPECT_NE(s.device_id, pc.state().device_id);
  auto d = other.device(folder);
  ASSERT_TRUE(d);
  EXPECT_TRUE(d->open);
  EXPECT_EQ(d->base_file, s.base_file);
  const std::string audit = other.audit();
  EXPECT_TRUE(
      std::regex_search(audit, std::regex(R"(sync\.join \{"from":"Escritorio","safety":"[^"]*pre-restauracao)")))
      << audit;
  EXPECT_EQ(other.action(), "nothing");
  EXPECT_EQ(pc.action(), "nothing");
}

TEST_F(SyncPair, TwoComputersPairChangeAndRemove) {
  first_on();
  ASSERT_TRUE(join(other, code()).ok);
  EXPECT_EQ(other.companies(), std::vector<std::string>{"Do escritorio"});

  // A change on each reaches the other through passes.
  other.company("Do notebook");
  next_second();
  EXPECT_EQ(other.action(), "push");
  EXPECT_TRUE(pc.status()["behind"].get<bool>());
  EXPECT_EQ(pc.action(), "pull");
  EXPECT_FALSE(pc.status()["behind"].get<bool>());
  pc.company("Do escritorio, depois");
  next_second();
  EXPECT_EQ(pc.action(), "push");
  EXPECT_EQ(other.action(), "pull");
  EXPECT_EQ(other.companies(), pc.companies());
  EXPECT_EQ(pc.companies().size(), 3u);

  // Removing: the own id, the recovery key as password, then the password.
  const std::string old_set = pc.record().set;
  const std::string old_key = pc.data_key();
  const std::string other_id = other.state().device_id;
  EXPECT_EQ(pc.call("sync_remove", {{"id", pc.state().device_id}, {"password", "x"}}).text,
            "para tirar este computador, use Desligar");
  SyncState with_conflict = pc.state();
  with_conflict.conflicts.push_back(
      Conflict{"companies", "[1]", {"id"}, std::vector<Json>{1}, std::nullopt, "local", {}});
  ASSERT_TRUE(sync_state_write(pc.conn(), with_conflict).ok());
  const std::string wrong =
      "senha do backup errada (a chave de recuperação não serve aqui; se esqueceu a senha, troque-a antes no cartão "
      "do backup)";
  EXPECT_EQ(pc.call("sync_remove", {{"id", other_id}, {"password", "errada"}}).text, wrong);
  EXPECT_EQ(pc.record().set, old_set) << "nothing changed";
  const std::string before_pc = pc.state().base_file;

  Answer removed = pc.call("sync_remove", {{"id", other_id}, {"password", password}});
  ASSERT_TRUE(removed.ok) << removed.text;
  const std::string rk = Json::parse(removed.text).get<std::string>();
  EXPECT_TRUE(std::regex_match(rk, std::regex("([2-9A-HJKMNP-Z]{4}-){7}[2-9A-HJKMNP-Z]{4}"))) << rk;
  const cloud::Config moved = pc.record();
  EXPECT_NE(moved.set, old_set);
  EXPECT_EQ(moved.set.size(), 16u);
  EXPECT_NE(pc.data_key(), old_key);
  pc.here();
  EXPECT_FALSE(*cloud_key_load(old_set)) << "the old key is gone";
  const SyncState s = pc.state();
  EXPECT_TRUE(s.conflicts.empty());
  EXPECT_TRUE(s.enabled);
  EXPECT_FALSE(s.base_file.empty()) << "the first version of the new set";
  EXPECT_NE(s.base_file, before_pc);
  EXPECT_NE(pc.audit().find("sync.remove {\"id\":\"" + other_id + "\",\"rotated\":true}"), std::string::npos);
  // The new set holds this computer alone; the old one keeps its mark.
  auto alone = sync_devices_list(folder, moved.set, pc.data_key());
  ASSERT_EQ(alone.size(), 1u);
  EXPECT_EQ(alone[0].base_file, s.base_file);
  auto old_devices = sync_devices_list(folder, old_set, old_key);
  auto mine =
      std::find_if(old_devices.begin(), old_devices.end(), [&](const Device& d) { return d.id == s.device_id; });
  ASSERT_NE(mine, old_devices.end());
  EXPECT_EQ(mine->revoked, std::vector<std::string>{other_id});
  EXPECT_FALSE(mine->open);
  // The new set's version opens with the same password under the new recovery key too.
  auto newest = cloud_file_check(folder / s.base_file);
  ASSERT_TRUE(newest.ok());
  EXPECT_EQ(cloud_key_unlock(newest->header.wrap_pw, "", password), pc.data_key());
  EXPECT_EQ(cloud_key_unlock("", newest->header.wrap_rk, rk), pc.data_key());

  // The recovery key of the new set is no password either.
  EXPECT_EQ(pc.call("sync_remove", {{"id", other_id}, {"password", rk}}).text, wrong);

  // The removed computer finds out in its next pass, and its data stay.
  const auto kept = other.companies();
  EXPECT_EQ(other.action(), "removed");
  EXPECT_EQ(other.action(), "off");
  EXPECT_EQ(other.companies(), kept);
}

TEST_F(SyncPair, RemovingMarksOnceAndBuildsAMissingOwnFile) {
  first_on();
  const std::string set = pc.record().set, key = pc.data_key(), me = pc.state().device_id;
  // Own device file gone: the mark goes into a new one built from the state; an id already
  // named is not repeated.
  fs::remove(folder / sync_device_file_name(set, me));
  Device d;
  d.id = me;
  d.name = "Escritorio";
  d.revoked = {"cccccccccccc"};
  Answer r = pc.call("sync_remove", {{"id", "cccccccccccc"}, {"password", password}});
  ASSERT_TRUE(r.ok) << r.text;
  auto listed = sync_devices_list(folder, set, key);
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].id, me);
  EXPECT_EQ(listed[0].name, "Escritorio");
  EXPECT_EQ(listed[0].revoked, std::vector<std::string>{"cccccccccccc"});

  const std::string set2 = pc.record().set, key2 = pc.data_key();
  d.revoked = {"cccccccccccc"};
  d.paired_at = pc.state().paired_at;
  d.open = true;
  ASSERT_TRUE(sync_device_write(folder, set2, key2, d).ok());
  r = pc.call("sync_remove", {{"id", "cccccccccccc"}, {"password", password}});
  ASSERT_TRUE(r.ok) << r.text;
  listed = sync_devices_list(folder, set2, key2);
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].revoked, std::vector<std::string>{"cccccccccccc"});
  // A computer alone in the new set can pair again.
  EXPECT_TRUE(pc.call("sync_pair_code").ok);
}

TEST_F(SyncPair, StatusShowsTurnsArrivalsAndWhatIsBehind) {
  Json fresh = pc.status();
  EXPECT_EQ(fresh, Json::parse(R"({"available":false,"enabled":false,"folder":"","me":"","meName":"Escritorio",
    "openSince":"","devices":[],"max":2,"otherOpen":null,"lastAt":"","lastAction":"","lastError":"","mergedAt":"",
    "mergedFrom":"","mergedAuto":0,"conflicts":[],"behind":false,"arriving":null})"));
  EXPECT_EQ(pc.call("sync_status").text.find("\"available\""), 1u) << "keys in the order of the record";

  first_on();
  const std::string me = pc.state().device_id;
  // This computer handed over, so the other's own record alone decides whether it holds the turn.
  Device mine = *pc.device(folder);
  mine.released = true;
  ASSERT_TRUE(sync_device_write(folder, pc.record().set, pc.data_key(), mine).ok());
  struct Case {
    int64_t age;
    bool open, released;
    bool other_open, has_turn, shown_open;
  };
  const Case cases[] = {
      {899, true, false, true, true, true}, {900, true, false, false, false, false},
      {0, true, true, false, false, true},  {0, false, false, false, false, false},
      {-60, true, false, true, true, true},  // ahead of this clock: fresh
  };
  for (const auto& c : cases) {
    device_file("bbbbbbbbbbbb", "Notebook", c.age, c.open, c.released);
    Json s = pc.status();
    EXPECT_TRUE(s["available"].get<bool>());
    EXPECT_EQ(s["me"], me);
    ASSERT_EQ(s["devices"].size(), 2u) << c.age;
    const Json& other_view = s["devices"][0]["id"] == me ? s["devices"][1] : s["devices"][0];
    const Json& my_view = s["devices"][0]["id"] == me ? s["devices"][0] : s["devices"][1];
    EXPECT_EQ(s["otherOpen"], c.other_open ? Json("Notebook") : Json(nullptr)) << c.age;
    EXPECT_EQ(other_view["hasTurn"], c.has_turn) << c.age;
    EXPECT_EQ(other_view["open"], c.shown_open) << c.age;
    EXPECT_FALSE(other_view["isMe"].get<bool>());
    EXPECT_TRUE(my_view["isMe"].get<bool>());
    EXPECT_FALSE(my_view["hasTurn"].get<bool>()) << c.age;
    EXPECT_EQ(my_view.value("released", Json(nullptr)), Json(true));
    EXPECT_FALSE(s["behind"].get<bool>()) << c.age;
  }

  // An announced version not yet here: arriving and behind; this computer's own never is.
  device_file("bbbbbbbbbbbb", "Notebook", 0, true, false, "quorvelle-falta.qbak");
  Json s = pc.status();
  EXPECT_EQ(s["arriving"], "Notebook");
  EXPECT_TRUE(s["behind"].get<bool>());
  // Removed by a computer that is not removed itself: gone from the list.
  device_file("cccccccccccc", "Juiz", 0, true, false);
  Device judge = *pc.device(folder, "cccccccccccc");
  judge.revoked = {"bbbbbbbbbbbb"};
  ASSERT_TRUE(sync_device_write(folder, pc.record().set, pc.data_key(), judge).ok());
  s = pc.status();
  EXPECT_EQ(s["arriving"], nullptr);
  EXPECT_EQ(s["devices"].size(), 2u);

  // Sync off here: the computers still listed, nothing waited for.
  fs::remove(folder / sync_device_file_name(pc.record().set, "cccccccccccc"));
  device_file("bbbbbbbbbbbb", "Notebook", 0, true, false, "quorvelle-falta.qbak");
  SyncState off = pc.state();
  off.enabled = false;
  ASSERT_TRUE(sync_state_write(pc.conn(), off).ok());
  s = pc.status();
  EXPECT_EQ(s["devices"].size(), 2u);
  EXPECT_EQ(s["otherOpen"], nullptr);
  EXPECT_EQ(s["arriving"], nullptr);
  EXPECT_FALSE(s["behind"].get<bool>());

  // Conflicts carry their index in the list.
  off.enabled = true;
  off.conflicts = {Conflict{"companies", "[1]", {"id"}, std::vector<Json>{1}, std::nullopt, "local", {}},
                   Conflict{"companies", "[2]", {"id"}, std::nullopt, std::vector<Json>{2}, "remote", {}}};
  ASSERT_TRUE(sync_state_write(pc.conn(), off).ok());
  s = pc.status();
  ASSERT_EQ(s["conflicts"].size(), 2u);
  EXPECT_EQ(s["conflicts"][1]["index"], 1);
  EXPECT_EQ(s["conflicts"][1]["chosen"], "remote");
}

TEST_F(SyncPair, StatusGivesTheTurnToOneComputerOnly) {
  first_on();
  ASSERT_TRUE(join(other, code()).ok);
  const std::string set = pc.record().set, key = pc.data_key();
  const std::string mine = pc.state().device_id, theirs = other.state().device_id;
  const std::map<std::string, std::string> names = {{mine, "Escritorio"}, {theirs, "Notebook"}};
  // Each computer's view: exactly `holder` has the turn (none for ""), and the other one's name is
  // `otherOpen` only where the holder is not the computer asking.
  auto turn_is = [&](const std::string& holder, const std::string& what) {
    for (Computer* c : {&pc, &other}) {
      const Json s = c->status();
      ASSERT_EQ(s["devices"].size(), 2u) << what;
      for (const Json& d : s["devices"])
        EXPECT_EQ(d["hasTurn"].get<bool>(), d["id"] == holder) << what << ", seen on " << c->name << ": " << d;
      const std::string me = c->state().device_id;
      EXPECT_EQ(s["otherOpen"], holder.empty() || holder == me ? Json(nullptr) : Json(names.at(holder)))
          << what << ", seen on " << c->name;
    }
  };
  // Right after the pairing both programs run and neither handed over: the first computer wrote
  // the newest version, so it holds the turn, and the new one is told so.
  turn_is(mine, "just paired");

  struct Side {
    int64_t age;
    bool open, released;
  };
  struct Case {
    const char* what;
    Side me, them;
    std::string newest_by;  // writer of the newest version in the folder
    std::string holder;
  };
  const std::string stranger = "cccccccccccc";
  const Case cases[] = {
      {"both running, this one wrote last", {0, true, false}, {0, true, false}, mine, mine},
      {"both running, the other wrote last", {0, true, false}, {0, true, false}, theirs, theirs},
      {"the last writer handed over", {0, true, true}, {60, true, false}, mine, theirs},
      {"the last writer closed", {60, true, false}, {0, false, false}, theirs, mine},
      {"the last writer went silent", {60, true, false}, {900, true, false}, theirs, mine},
      {"neither wrote last: the one heard from last", {120, true, false}, {30, true, false}, stranger, theirs},
      {"neither wrote last: this one heard from last", {30, true, false}, {120, true, false}, stranger, mine},
      {"nobody runs", {900, true, false}, {0, false, false}, mine, ""},
  };
  int n = 0;
  for (const auto& c : cases) {
    for (const auto& [id, side] : {std::pair{mine, c.me}, std::pair{theirs, c.them}}) {
      Device d = *pc.device(folder, id);
      d.open = side.open;
      d.released = side.released;
      d.heartbeat = static_cast<int64_t>(unix_now_secs()) - side.age;
      ASSERT_TRUE(sync_device_write(folder, set, key, d).ok());
    }
    // A newer version than any before, whose Meta names its writer.
    Meta m;
    m.at = "2099-01-01T00:00:00";
    m.device = c.newest_by == theirs ? "Notebook" : "Escritorio";
    m.device_id = c.newest_by;
    m.hash = std::string(63, 'a') + std::to_string(n % 10);
    auto bytes = cloud_file_assemble("dados", set, pc.record().wrap_pw, pc.record().wrap_rk, m, key);
    ASSERT_TRUE(bytes.ok()) << bytes.error();
    std::ofstream(folder / ("quorvelle-" + set + "-20990101-00000" + std::to_string(n++) + ".qbak"), std::ios::binary)
        << *bytes;
    turn_is(c.holder, c.what);
  }
}

TEST_F(SyncPair, TheOtherComputerIsCalledByTheNameItsCardShows) {
  first_on();
  ASSERT_TRUE(pc.call("sync_rename", {{"name", "Desktop do estúdio"}}).ok);
  // The version taken in carries the system name it was written under.
  Answer j = join(other, code());
  ASSERT_TRUE(j.ok) << j.text;
  EXPECT_EQ(Json::parse(j.text), "Desktop do estúdio");

  // The last merge's computer, as the record keeps it and as the status shows it.
  struct Case {
    const char* recorded;
    const char* shown;
  };
  const Case cases[] = {
      {"Escritorio", "Desktop do estúdio"},          // its system name, in the Meta of its versions
      {"Desktop do estúdio", "Desktop do estúdio"},  // the listed name already
      {"Antigo", "Antigo"},                          // no listed computer wrote under it
      {"", ""},
  };
  for (const auto& c : cases) {
    SyncState s = other.state();
    s.merged_at = *c.recorded ? local_now_stamp() : "";
    s.merged_from = c.recorded;
    ASSERT_TRUE(sync_state_write(other.conn(), s).ok());
    EXPECT_EQ(other.status()["mergedFrom"], c.shown) << c.recorded;
  }
}

}  // namespace

namespace {

// --- joins and removals killed at each step, through the real executable ---

// Only the passes wait for a second of their own here.
struct Box : SyncBox {
  Box() { spaced = false; }
};

struct SyncPairKilled : ::testing::Test {
  TempDir shared{"sync-pair-killed"};
  const fs::path folder = shared.path / "Quorvelle";
  Box a, b;

  void SetUp() override {
    a.start("Escritorio");
    b.start("Notebook");
    a.ok("cloud_setup", {{"folder", shared.path.string()}, {"password", password}});
    a.exec("INSERT INTO companies (scope, name) VALUES ('personal', 'A0')");
    ASSERT_EQ(a.ok("sync_enable").value("action", ""), "push");
    b.ok("cloud_status");  // its data folder and database
    b.exec("INSERT OR REPLACE INTO settings (key, value) VALUES ('vault.path', '\"/Notebook\"')");
  }
  Outcome join(const std::string& crash_at = "") {
    const std::string code = a.ok("sync_pair_code").get<std::string>();
    return b.run("sync_join", {{"folder", folder.string()}, {"code", code}}, crash_at);
  }
};

TEST_F(SyncPairKilled, AJoinCutAnywhereLeavesWholeDataAndRunsAgain) {
  struct Case {
    std::string point;
    bool replaced;
  };
  for (const Case& c : {Case{"sync-join-key-opened", false}, Case{"sync-join-restored", true}}) {
    b.exec("DELETE FROM companies; INSERT INTO companies (scope, name) VALUES ('personal', 'B0')");
    const size_t copies = b.safety_copies();
    const std::string code = a.ok("sync_pair_code").get<std::string>();
    Outcome r = b.run("sync_join", {{"folder", folder.string()}, {"code", code}}, c.point);
    ASSERT_EQ(r.status, test_crash_status) << c.point << ": " << r.err << r.out;
    EXPECT_EQ(b.text("PRAGMA integrity_check"), "ok") << c.point;
    EXPECT_EQ(b.companies(), std::vector<std::string>{c.replaced ? "A0" : "B0"}) << c.point;
    EXPECT_EQ(b.safety_copies(), copies + (c.replaced ? 1 : 0)) << c.point;
    // A join cut short leaves the code: a wrong one is told so, the same one joins and is spent.
    Outcome wrong = b.run("sync_join", {{"folder", folder.string()}, {"code", "AAAA-BBBB-CCCC"}});
    EXPECT_NE(wrong.status, 0) << c.point;
    EXPECT_NE(wrong.err.find("código errado"), std::string::npos) << c.point << wrong.out << wrong.err;
    Outcome again = b.run("sync_join", {{"folder", folder.string()}, {"code", code}});
    ASSERT_EQ(again.status, 0) << c.point << ": " << again.err << again.out;
    EXPECT_NE(again.out.find("\"Escritorio\""), std::string::npos) << c.point << again.out;
    Outcome spent = b.run("sync_join", {{"folder", folder.string()}, {"code", code}});
    EXPECT_NE(spent.status, 0) << c.point;
    EXPECT_NE(spent.err.find(no_pair_here), std::string::npos) << c.point << spent.out << spent.err;
    EXPECT_EQ(b.companies(), std::vector<std::string>{"A0"}) << c.point;
    EXPECT_EQ(b.own("enabled"), "1") << c.point;
    EXPECT_EQ(b.text("SELECT value FROM settings WHERE key = 'vault.path'"), "\"/Notebook\"") << c.point;
    EXPECT_EQ(b.pass(), "nothing") << c.point;
    b.ok("sync_disable");  // frees the slot for the next case
  }
}

TEST_F(SyncPairKilled, ARemovalCutAnywhereStillRemoves) {
  for (const char* point : {"sync-remove-marked", "sync-remove-rotated", "sync-remove-first-backup"}) {
    Outcome j = join();
    ASSERT_EQ(j.status, 0) << point << ": " << j.err << j.out;
    const std::string b_id = b.own("deviceId");
    const std::string old_set = a.text("SELECT json_extract(value, '$.set') FROM settings WHERE key = 'cloud.backup'");
    Outcome r = a.run("sync_remove", {{"id", b_id}, {"password", password}}, point);
    ASSERT_EQ(r.status, test_crash_status) << point << ": " << r.err << r.out;
    EXPECT_NE(a.pass(), "erro") << point;
    for (const auto& e : fs::directory_iterator(folder)) {
      if (e.path().extension() != ".qbak") continue;
      auto checked = cloud_file_check(e.path());
      ASSERT_TRUE(checked.ok()) << e.path();
      if (checked->header.set == old_set) {
        EXPECT_TRUE(cloud_key_unlock(checked->header.wrap_pw, "", password)) << point << " " << e.path();
      }
    }
    EXPECT_EQ(b.pass(), "removed") << point;
    EXPECT_EQ(b.pass(), "off") << point;
    // The next case pairs a fresh second computer into whichever set `a` is in now.
    b.exec("DELETE FROM settings WHERE key = 'sync.state'");
  }
}

}  // namespace

namespace {

// --- files of the shared folder that are FIFOs, or become one between a look and the open ---

using namespace std::chrono_literals;

// Runs `work` on a thread of its own and tells whether it came back within a bound far beyond its
// normal time. One that did not is waiting on one of the FIFOs: their other ends are opened until
// it returns, so that a wait fails the test instead of holding the suite.
bool returns_promptly(const std::function<void()>& work, const std::vector<fs::path>& fifos) {
  std::promise<void> done;
  std::future<void> finished = done.get_future();
  std::thread t([&] {
    work();
    done.set_value();
  });
  const bool prompt = finished.wait_for(15s) == std::future_status::ready;
  while (finished.wait_for(20ms) != std::future_status::ready)
    for (const auto& f : fifos) {
      const int r = ::open(f.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
      const int w = ::open(f.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      std::this_thread::sleep_for(5ms);
      if (w >= 0) ::close(w);
      if (r >= 0) ::close(r);
    }
  t.join();
  return prompt;
}

// Puts, over and over, a regular file and a FIFO in turn under `name` (each kept under a name of
// its own in `keep`, so that a reader caught on the FIFO can still be let go), until stopped.
struct Swapper {
  fs::path name, keep, regular, fifo;
  std::atomic<bool> stop{false};
  std::thread t;

  Swapper(const fs::path& target, const fs::path& keep_dir) : name(target), keep(keep_dir) {
    fs::create_directories(keep);
    regular = keep / "regular";
    fifo = keep / "fifo";
    fs::rename(name, regular);
    EXPECT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    t = std::thread([this] {
      const fs::path step = keep / "step";
      while (!stop.load()) {
        for (const fs::path& from : {regular, fifo}) {
          ::unlink(step.c_str());
          if (::link(from.c_str(), step.c_str()) == 0) ::rename(step.c_str(), name.c_str());
        }
      }
    });
  }
  ~Swapper() {
    stop.store(true);
    t.join();
  }
};

TEST_F(SyncPair, ADeviceFileSwappedForAFifoIsNeverWaitedOn) {
  first_on();
  const std::string set = pc.record().set, key = pc.data_key();
  const fs::path own = folder / sync_device_file_name(set, pc.state().device_id);
  size_t listed = 0;
  {
    Swapper swap(own, shared.path / "keep");
    EXPECT_TRUE(returns_promptly(
        [&] {
          for (int i = 0; i < 3000; ++i) listed += sync_devices_list(folder, set, key).size();
        },
        {swap.fifo}))
        << "a listing waited on a FIFO put in place of a device file after it was looked at";
  }
  EXPECT_GT(listed, 0u) << "the regular file in between is read";
}

TEST_F(SyncPair, APairingFileSwappedForAFifoIsNeverWaitedOn) {
  first_on();
  const std::string c = code();
  expires_at(static_cast<int64_t>(unix_now_secs()) - sync_pair_clock_slack_secs - 1);
  size_t expired = 0;
  {
    Swapper swap(pair_path(), shared.path / "keep");
    EXPECT_TRUE(returns_promptly(
        [&] {
          // The join deletes an expired file; the swap puts it back.
          for (int i = 0; i < 600; ++i)
            expired += join(other, c).text == "o código venceu (vale 10 minutos); gere outro no outro computador";
        },
        {swap.fifo}))
        << "a join waited on a FIFO put in place of the pairing file after it was looked at";
  }
  EXPECT_GT(expired, 0u) << "the regular file in between is read";
}

TEST_F(SyncPair, FifosInTheSharedFolderNeverHoldACommand) {
  first_on();
  ASSERT_TRUE(join(other, code()).ok);
  const std::string set = pc.record().set, key = pc.data_key();
  const fs::path other_file = folder / sync_device_file_name(set, other.state().device_id);
  const fs::path own_part = folder / (sync_device_file_name(set, pc.state().device_id) + ".part");
  fs::remove(other_file);
  ASSERT_EQ(mkfifo(other_file.c_str(), 0600), 0);
  ASSERT_EQ(mkfifo(own_part.c_str(), 0600), 0);
  ASSERT_EQ(mkfifo(pair_path().c_str(), 0600), 0);
  const std::vector<fs::path> fifos = {other_file, own_part, pair_path()};

  struct Case {
    const char* what;
    std::function<void()> run;
  };
  const Case cases[] = {
      {"the device list", [&] { EXPECT_EQ(sync_devices_list(folder, set, key).size(), 1u) << "the FIFO is left out"; }},
      {"the status", [&] { EXPECT_EQ(pc.status()["devices"].size(), 1u); }},
      {"a pass, whose own device file is written through a FIFO's name", [&] { EXPECT_EQ(pc.action(), "nothing"); }},
      {"a pairing code written where a FIFO lies",
       [&] {
         Answer a = pc.call("sync_pair_code");
         EXPECT_FALSE(a.ok);
         EXPECT_EQ(a.text, "o arquivo de pareamento na pasta não é um arquivo comum; apague-o e tente de novo");
       }},
      {"a join that reads the pairing file",
       [&] {
         EXPECT_EQ(join(other, "AAAA-BBBB-CCCC").text,
                   "não há código de pareamento ativo; gere um no outro computador");
       }},
  };
  for (const auto& c : cases) EXPECT_TRUE(returns_promptly(c.run, fifos)) << c.what << " waited on a FIFO";
}

}  // namespace
