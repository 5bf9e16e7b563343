// The two-computer sync pass: the device files of the shared folder, the decision of a pass,
// switching sync on and off and renaming, the turns, taking in the other computer's version, and
// two computers with data folders and keyrings of their own in one process, sharing one folder or
// two folders kept alike by the fake cloud client.
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/wiring.h"
#include "business/cloud/cloud.h"
#include "business/cloud/lineage.h"
#include "business/cloud/stamp.h"
#include "business/cloud/versions.h"
#include "business/sync.h"
#include "business/sync/devices.h"
#include "common/base64.h"
#include "common/crypto.h"
#include "common/files.h"
#include "common/sql.h"
#include "fixtures/live.h"
#include "fixtures/sync_computers.h"
#include "pick.h"
#include "platform/vault.h"

namespace fs = std::filesystem;

namespace {

const std::string password = "senha muito boa";
const std::string key32(32, 'k');
const std::string set_id = "0123456789abcdef";

// --- device files ---

struct SyncDevices : ::testing::Test {
  TempDir shared{"sync-devices"};
  const fs::path folder = shared.path;

  Device dev(const std::string& id, const std::string& paired_at = "2026-01-01T10:00:00") {
    Device d;
    d.id = id;
    d.name = "pc " + id;
    d.paired_at = paired_at;
    d.open = true;
    d.heartbeat = 1700000000;
    return d;
  }
  // A device file holding `json` sealed for `sealed_set`, under the name of `set_id`.
  void raw_file(const std::string& id, const std::string& json, const std::string& around = "",
                const std::string& sealed_set = set_id) {
    auto sealed = aead_seal(key32, json, sealed_set);
    ASSERT_TRUE(sealed.ok());
    std::ofstream(folder / sync_device_file_name(set_id, id), std::ios::binary)
        << around << base64_encode(*sealed) << around;
  }
  std::vector<std::string> ids() {
    std::vector<std::string> out;
    for (const auto& d : sync_devices_list(folder, set_id, key32)) out.push_back(d.id);
    return out;
  }
};

TEST_F(SyncDevices, DeviceFilesReadAsWrittenAndOthersAreLeftOut) {
  Device a = dev("aaaaaaaaaaaa");
  a.revoked = {"cccccccccccc"};
  a.released = true;
  a.base_file = "quorvelle-" + set_id + "-20260101-100000.qbak";
  ASSERT_TRUE(sync_device_write(folder, set_id, key32, a).ok());
  EXPECT_FALSE(fs::exists(folder / (sync_device_file_name(set_id, a.id) + ".part")));
  auto listed = sync_devices_list(folder, set_id, key32);
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0], a);

  raw_file("b1", R"({"id":"b1","pairedAt":"2026-01-01T10:00:00"})", "\n  ");  // blanks around: read
  raw_file("b2", R"({"id":"b2","open":1})");                                  // open not a boolean
  raw_file("b3", R"({"id":"b3","id":"b3"})");                                 // a key twice
  raw_file("b4", R"({"id":"b4","heartbeat":1.5})");                           // not an integer
  raw_file("b5", R"(["b5"])");                                                // not an object
  raw_file("b6", R"({"id":"b6"})", "", "fedcba9876543210");                   // another set's seal
  std::ofstream(folder / (sync_device_file_name(set_id, "b7") + ".part")) << "x";
  fs::create_directories(folder / sync_device_file_name(set_id, "b8"));
  std::ofstream(folder / sync_device_file_name(set_id, "b9")) << "não é base64";
  raw_file("b0", R"({"id":"b0","extra":{"x":[1]}})");  // no pairedAt: first; unknown key skipped
  EXPECT_EQ(ids(), (std::vector<std::string>{"b0", "aaaaaaaaaaaa", "b1"}));
  auto b1 = sync_devices_list(folder, set_id, key32)[2];
  EXPECT_TRUE(b1.revoked.empty());
  EXPECT_FALSE(b1.open);
  EXPECT_TRUE(sync_devices_list(folder / "nenhuma", set_id, key32).empty());
  EXPECT_TRUE(sync_devices_list(folder, set_id, std::string(32, 'x')).empty());
}

TEST_F(SyncDevices, RemovalsCountOnlyFromComputersNotRemovedThemselves) {
  auto named = [&](std::string id, std::vector<std::string> revoked) {
    Device d = dev(id);
    d.revoked = std::move(revoked);
    return d;
  };
  struct Case {
    std::vector<Device> devices;
    std::set<std::string> removed;
  };
  const Case cases[] = {
      {{named("A", {"B"}), named("B", {"C"}), named("C", {})}, {"B"}},
      {{named("A", {"B"}), named("B", {"A"})}, {}},
      {{named("A", {"B", "C"}), named("B", {})}, {"B", "C"}},
      {{named("A", {}), named("B", {})}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(sync_revoked_ids(c.devices), c.removed);
}

TEST_F(SyncDevices, AnAnnouncedVersionNotYetHereIsArriving) {
  const std::string here_file = "quorvelle-" + set_id + "-20260101-100000.qbak";
  std::ofstream(folder / here_file) << "x";
  fs::create_directories(folder / "pasta.qbak");
  auto with = [&](std::string id, std::string base, std::vector<std::string> revoked = {}) {
    Device d = dev(id);
    d.base_file = std::move(base);
    d.revoked = std::move(revoked);
    return d;
  };
  struct Case {
    std::vector<Device> devices;
    std::string arriving;  // empty: none
  };
  const Case cases[] = {
      {{with("me", "falta.qbak")}, ""},                  // never this computer's own
      {{with("me", ""), with("other", "")}, ""},         // nothing announced
      {{with("me", ""), with("other", here_file)}, ""},  // already here
      {{with("me", ""), with("other", "falta.qbak")}, "other"},
      {{with("me", ""), with("other", "pasta.qbak")}, "other"},        // a folder is not the file
      {{with("me", "", {"other"}), with("other", "falta.qbak")}, ""},  // removed
  };
  for (const auto& c : cases) {
    auto found = sync_arriving_device(c.devices, "me", folder);
    EXPECT_EQ(found ? found->id : "", c.arriving);
  }
}

TEST_F(SyncDevices, BaseFilesInUseAndPairFiles) {
  TempDir db_dir{"sync-devices-db"};
  LiveDb live;
  live.open(db_dir.path, std::nullopt);
  SyncState s;
  s.base_file = "meu.qbak";
  ASSERT_TRUE(sync_state_write(live.conn(), s).ok());
  EXPECT_EQ(sync_base_files_in_use(live.conn(), folder / "nenhuma", set_id, key32), std::set<std::string>{"meu.qbak"});
  Device a = dev("a"), b = dev("b"), c = dev("c");
  a.base_file = "dele.qbak";
  b.base_file = "meu.qbak";
  c.revoked = {"a"};  // removed ones keep their base too
  for (const auto& d : {a, b, c}) ASSERT_TRUE(sync_device_write(folder, set_id, key32, d).ok());
  EXPECT_EQ(sync_base_files_in_use(live.conn(), folder, set_id, key32),
            (std::set<std::string>{"dele.qbak", "meu.qbak"}));

  struct Case {
    std::string text;
    bool reads;
  };
  const Case cases[] = {
      {R"({"set":"s","expires":10,"by":"d","wrap":"w","mais":true})", true},
      {R"({"set":"s","expires":10,"wrap":"w"})", false},
      {R"({"set":"s","expires":10.5,"by":"d","wrap":"w"})", false},
      {R"({"set":"s","expires":10,"by":"d","by":"e","wrap":"w"})", false},
      {"não é json", false},
  };
  for (const auto& c : cases) EXPECT_EQ(pair_file_parse(c.text).ok(), c.reads) << c.text;
  PairFile p{"s", -5, "d", "w"};
  EXPECT_EQ(pair_file_json(p), R"({"set":"s","expires":-5,"by":"d","wrap":"w"})");
  EXPECT_EQ(*pair_file_parse(pair_file_json(p)), p);
  live.db.conn.reset();
}

// A version as the folder lists it: its digest, what it builds on, who wrote it and when (UTC).
SyncVersion ver(std::string hash, std::string base, std::string device, int64_t utc,
                std::vector<std::string> chain = {}) {
  SyncVersion v;
  v.file = "v-" + hash;
  v.hash = std::move(hash);
  v.base = std::move(base);
  v.device_id = std::move(device);
  v.utc = utc;
  v.chain = std::move(chain);
  return v;
}

TEST(SyncPlan, DecidesByWhatEachVersionBuildsOnNeverByNamesOrClocks) {
  // "me" is this computer, "ot" the other; `local` is the data here now, `last` right after the
  // last exchange, `base` the version that exchange matched.
  struct Case {
    const char* name;
    std::vector<SyncVersion> versions;
    std::string base, last, local;
    SyncChoice choice;
    std::string tip, ancestor;  // empty: none
    std::set<std::string> damaged = {};
  };
  const Case cases[] = {
      {"no version, changed here", {}, "b", "l", "h", SyncChoice::push, "", ""},
      {"no version, nothing changed: the folder lost it", {}, "b", "h", "h", SyncChoice::push, "", ""},
      {"its own base, unchanged", {ver("b", "", "me", 10)}, "b", "h", "h", SyncChoice::nothing, "", ""},
      {"its own base, changed since", {ver("b", "", "me", 10)}, "b", "l", "h", SyncChoice::push, "", ""},
      {"the folder holds exactly this data",
       {ver("b", "", "me", 10), ver("h", "b", "ot", 20)},
       "b",
       "l",
       "h",
       SyncChoice::nothing,
       "h",
       ""},
      {"the other built on this base, nothing changed here",
       {ver("b", "", "me", 10), ver("n", "b", "ot", 20)},
       "b",
       "h",
       "h",
       SyncChoice::pull,
       "n",
       "b"},
      {"the other built on this base, both changed",
       {ver("b", "", "me", 10), ver("n", "b", "ot", 20)},
       "b",
       "l",
       "h",
       SyncChoice::merge,
       "n",
       "b"},
      {"never exchanged: the other whole", {ver("n", "", "ot", 20)}, "", "", "h", SyncChoice::pull, "n", ""},
      // The other never saw this computer's push: merged on what both include, never pulled.
      {"written without this computer's push",
       {ver("x", "", "ot", 5), ver("a", "x", "me", 10, {"x"}), ver("n", "x", "ot", 20, {"x"})},
       "a",
       "h",
       "h",
       SyncChoice::merge,
       "n",
       "x"},
      // The tip's chain names the other's own versions first: the one of them this computer merged
      // is older than this computer's merge of it, which the other took in too.
      {"merged on the newest version both include",
       {ver("b1", "", "ot", 10), ver("a2", "b1", "me", 20, {"b1"}), ver("b3", "a2", "ot", 30, {"a2", "b1"}),
        ver("a5", "a2", "me", 40, {"a2", "b1"}), ver("b4", "b3", "ot", 50, {"b3", "b1", "a2"})},
       "a5",
       "h",
       "h",
       SyncChoice::merge,
       "b4",
       "a2"},
      // A clock moved back: the newer version carries the older stamp, its chain says which is newer.
      {"a clock set back",
       {ver("b", "", "me", 100), ver("n1", "b", "ot", 300, {"b"}), ver("n2", "n1", "ot", 200, {"n1", "b"})},
       "b",
       "h",
       "h",
       SyncChoice::pull,
       "n2",
       "b"},
      {"an ancestor of the base is never taken in",
       {ver("o", "", "ot", 900), ver("b", "o", "ot", 10, {"o"})},
       "b",
       "h",
       "h",
       SyncChoice::nothing,
       "",
       ""},
      {"a version written here that the record never took in",
       {ver("b", "", "me", 10), ver("y", "b", "me", 20, {"b"})},
       "b",
       "l",
       "h",
       SyncChoice::push,
       "",
       ""},
      {"the other's older file from before it pulled this computer's",
       {ver("o", "", "ot", 10), ver("b", "o", "me", 20, {"o"})},
       "b",
       "h",
       "h",
       SyncChoice::nothing,
       "",
       ""},
      {"a damaged tip counts as not there",
       {ver("b", "", "me", 10), ver("n1", "b", "ot", 20, {"b"}), ver("n2", "n1", "ot", 30, {"n1", "b"})},
       "b",
       "h",
       "h",
       SyncChoice::pull,
       "n1",
       "b",
       {"v-n2"}},
      {"every foreign version damaged",
       {ver("b", "", "me", 10), ver("n", "b", "ot", 20)},
       "b",
       "l",
       "h",
       SyncChoice::push,
       "",
       "",
       {"v-n"}},
      {"two heads of the other: the newer",
       {ver("b", "", "me", 10), ver("n1", "b", "ot", 20), ver("n2", "b", "ot", 30)},
       "b",
       "h",
       "h",
       SyncChoice::pull,
       "n2",
       "b"},
      {"an older build's files: the base alone links them",
       {ver("b", "", "", 10), ver("n1", "b", "", 20), ver("n2", "n1", "", 15)},
       "b",
       "h",
       "h",
       SyncChoice::pull,
       "n2",
       "b"},
  };
  for (const auto& c : cases) {
    const SyncLineage lineage(c.versions);
    const SyncPlan p = sync_plan(lineage, SyncPosition{"me", c.base, {}, c.last, c.local, ""}, c.damaged);
    EXPECT_EQ(static_cast<int>(p.choice), static_cast<int>(c.choice)) << c.name;
    EXPECT_EQ(p.tip ? p.tip->hash : "", c.tip) << c.name;
    EXPECT_EQ(p.ancestor, c.ancestor) << c.name;
  }
}

TEST(SyncPlan, ANewVersionIncludesItsBaseAndEveryVersionThisComputerWrote) {
  const SyncLineage lineage({ver("x", "", "ot", 5), ver("a", "x", "me", 10, {"x"}), ver("y", "a", "me", 20, {"a", "x"}),
                             ver("n", "x", "ot", 30, {"x"})});
  auto at = [](std::string device, std::string base, std::vector<std::string> chain = {}) {
    return SyncPosition{std::move(device), std::move(base), std::move(chain), "", "", ""};
  };
  EXPECT_EQ(sync_chain_for(lineage, at("me", "n")), (std::vector<std::string>{"n", "y", "a", "x"}));
  EXPECT_EQ(sync_chain_for(lineage, at("me", "gone", {"n", "x"})),
            (std::vector<std::string>{"gone", "y", "a", "n", "x"}))
      << "the recorded chain stands in for a base whose file is gone";
  EXPECT_TRUE(sync_chain_for(lineage, at("", "")).empty());
}

// A computer known only by its device id.
SyncPosition pairing(std::string id) {
  SyncPosition p;
  p.device_id = std::move(id);
  return p;
}

// Two computers that each wrote a version the other has not taken in agree on whose rows yield:
// exactly one of them keeps its own. Once one has taken the other's version in, it yields as usual.
TEST(SyncPlan, TwoComputersMergingAtOnceAgreeOnWhoseRowsYield) {
  const SyncLineage crossed({ver("p", "", "me", 5), ver("a1", "p", "me", 10, {"p"}), ver("b1", "p", "ot", 11, {"p"})});
  const SyncVersion& a = crossed.versions()[1];
  const SyncVersion& b = crossed.versions()[2];
  EXPECT_EQ(sync_merge_there_yields(crossed, pairing("me"), b), a.hash < b.hash);
  EXPECT_EQ(sync_merge_there_yields(crossed, pairing("ot"), a), b.hash < a.hash);
  EXPECT_NE(sync_merge_there_yields(crossed, pairing("me"), b), sync_merge_there_yields(crossed, pairing("ot"), a));
  // The other side's digest sorts first this time: the roles turn with it.
  const SyncLineage turned({ver("p", "", "me", 5), ver("z9", "p", "me", 10, {"p"}), ver("b1", "p", "ot", 11, {"p"})});
  EXPECT_FALSE(sync_merge_there_yields(turned, pairing("me"), turned.versions()[2]));
  EXPECT_TRUE(sync_merge_there_yields(turned, pairing("ot"), turned.versions()[1]));

  const SyncLineage seen(
      {ver("p", "", "me", 5), ver("a1", "p", "me", 10, {"p"}), ver("b1", "a1", "ot", 11, {"a1", "p"})});
  EXPECT_FALSE(sync_merge_there_yields(seen, pairing("me"), seen.versions()[2])) << "the tip includes all this computer wrote";
  EXPECT_FALSE(sync_merge_there_yields(seen, pairing(""), seen.versions()[2]));
}

// The folder's headers are read again only for a file whose size or modification time changed,
// or that is new; a file gone is forgotten. An unchanged one keeps what was read, which the test
// shows by spoiling a file's bytes behind an unchanged size and time.
TEST(SyncVersionsRead, ReadsOnlyTheHeadersOfNewOrChangedFiles) {
  TempDir shared{"sync-headers"};
  const fs::path folder = shared.path;
  auto write = [&](const std::string& stamp, const std::string& hash, const std::string& device = "Notebook") {
    Meta m;
    m.at = "2026-01-01T00:00:00";
    m.device = device;
    m.device_id = "bbbbbbbbbbbb";
    m.hash = std::string(64, hash[0]);
    const fs::path file = folder / ("quorvelle-" + set_id + "-" + stamp + ".qbak");
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        << cloud_file_assemble("plain", set_id, "pw", "rk", m, key32).value();
    return file;
  };
  auto hashes = [&] {
    std::vector<std::string> out;
    for (const auto& v : sync_versions_read(folder, set_id, key32)) out.push_back(v.file + " " + v.hash.substr(0, 1));
    std::sort(out.begin(), out.end());
    return out;
  };
  const std::string one = "quorvelle-" + set_id + "-20260101-000000.qbak",
                    two = "quorvelle-" + set_id + "-20260102-000000.qbak";
  const fs::path first = write("20260101-000000", "a");
  const fs::path second = write("20260102-000000", "b");
  ASSERT_EQ(hashes(), (std::vector<std::string>{one + " a", two + " b"}));

  // Same size, same time: what was read stands.
  const auto written = fs::last_write_time(first);
  const auto size = fs::file_size(first);
  std::ofstream(first, std::ios::binary | std::ios::trunc) << std::string(size, 'x');
  fs::last_write_time(first, written);
  EXPECT_EQ(hashes(), (std::vector<std::string>{one + " a", two + " b"}));
  // A new time: read again, and no longer a version.
  fs::last_write_time(first, written + std::chrono::seconds(1));
  EXPECT_EQ(hashes(), (std::vector<std::string>{two + " b"}));

  // Rewritten with another version of the same size at another time, and a new file.
  const auto before = fs::last_write_time(second);
  write("20260102-000000", "c");
  fs::last_write_time(second, before + std::chrono::seconds(1));
  write("20260103-000000", "d");
  const std::string three = "quorvelle-" + set_id + "-20260103-000000.qbak";
  EXPECT_EQ(hashes(), (std::vector<std::string>{two + " c", three + " d"}));
  // Another size at the same time is read again too.
  const auto third_time = fs::last_write_time(folder / three);
  const auto third_size = fs::file_size(folder / three);
  write("20260103-000000", "f", "Notebook do escritório");
  fs::last_write_time(folder / three, third_time);
  ASSERT_NE(fs::file_size(folder / three), third_size);
  EXPECT_EQ(hashes(), (std::vector<std::string>{two + " c", three + " f"}));

  // A file gone is gone, and one put back under its name is read again.
  fs::remove(second);
  EXPECT_EQ(hashes(), (std::vector<std::string>{three + " f"}));
  write("20260102-000000", "e");
  fs::last_write_time(second, before + std::chrono::seconds(1));
  EXPECT_EQ(hashes(), (std::vector<std::string>{two + " e", three + " f"}));
}

// --- one computer and more ---

std::vector<std::string> versions(const fs::path& folder) {
  std::vector<std::string> out;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(folder, ec))
    if (e.path().extension() == ".qbak") out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

using Computer = SyncComputer;

struct SyncPass : ::testing::Test {
  TempDir shared{"sync-shared"};
  const fs::path folder = shared.path / "Quorvelle";
  Computer pc;

  void SetUp() override {
    platform::vault_use_memory();
    pc.start("", "Escritorio");
  }
  void TearDown() override {
    sync_background_passes_allow(true);
    platform::vault_accounts_prefix("");
    unsetenv("COMPUTERNAME");
  }
  void setup(Computer& c, const fs::path& where) {
    Answer a = c.call("cloud_setup", {{"folder", where.string()}, {"password", password}});
    ASSERT_TRUE(a.ok) << a.text;
  }
  void remove_versions() {
    for (const auto& v : versions(folder)) fs::remove(folder / v);
  }
  // A second computer that restores `file` of `from`'s folder with the password.
  void restore_from(Computer& c, const fs::path& file) {
    dialog_path_record(file.string(), DialogKind::Open);
    Answer a = c.call("cloud_restore_from", {{"path", file.string()}, {"secret", password}});
    ASSERT_TRUE(a.ok) << a.text;
  }
  std::string stamp_ago(int64_t secs) {
    return pc.text("SELECT strftime('%Y-%m-%dT%H:%M:%S', 'now', 'localtime', '-" + std::to_string(secs) + " seconds')");
  }
};

TEST_F(SyncPass, EnableChecksTheBackupAndTakesAPlainVersionAsBase) {
  EXPECT_EQ(pc.call("sync_enable").text, "ligue o backup na nuvem antes");
  setup(pc, shared.path);
  const std::string set = pc.record().set;
  (void)platform::vault_delete("cloud-" + set);
  EXPECT_EQ(pc.call("sync_enable").text, "a chave do backup não está neste computador");
  EXPECT_EQ(pc.call("sync_rename", {{"name", "x"}}).text, "a chave do backup não está neste computador");
  EXPECT_EQ(pc.call("sync_rename", {{"name", "   "}}).text, "escreva um nome") << "before anything else";
  pc.here();
  ASSERT_TRUE(cloud_key_store(set, key32).ok());
  fs::rename(folder, shared.path / "fora");
  EXPECT_EQ(pc.call("sync_enable").text, "a pasta " + folder.string() + " não está acessível agora");
  fs::rename(shared.path / "fora", folder);
  EXPECT_FALSE(pc.state().enabled);
  EXPECT_EQ(pc.audit().find("sync.enable"), std::string::npos);

  // A plain backup made before sync: the base both computers start from.
  pc.company("Antes");
  Answer b = pc.call("cloud_backup_now");
  ASSERT_TRUE(b.ok) << b.text;
  const std::string plain = Json::parse(b.text)["file"];
  ASSERT_FALSE(pc.record().enabled);
  next_second();
  // The audit entries since that backup are local changes: pushed, from that base.
  EXPECT_EQ(pc.pass("sync_enable"), R"({"action":"push","conflicts":0,"mergedAuto":0,"from":""})");
  EXPECT_TRUE(pc.record().enabled) << "automatic backups turned on first";
  SyncState s = pc.state();
  EXPECT_TRUE(s.enabled);
  EXPECT_EQ(s.device_id.size(), 12u);
  EXPECT_EQ(s.device_name, "Escritorio");
  EXPECT_NE(s.base_file, plain);
  auto was = cloud_file_open(folder / plain, key32);
  auto pushed = cloud_file_open(folder / s.base_file, key32);
  ASSERT_TRUE(was.ok() && pushed.ok());
  EXPECT_EQ(pushed->meta.base, was->meta.hash);
  EXPECT_EQ(pushed->meta.device_id, s.device_id);
  EXPECT_EQ(s.base_hash, pushed->meta.hash);
  EXPECT_EQ(s.last_hash, pushed->meta.hash);
  EXPECT_NE(pc.audit().find("sync.enable {}"), std::string::npos);
  auto d = pc.device(folder);
  ASSERT_TRUE(d);
  EXPECT_TRUE(d->open);
  EXPECT_EQ(d->base_file, s.base_file);

  const auto before = pc.state();
  EXPECT_EQ(pc.call("sync_enable").text, "já está ligado");
  EXPECT_EQ(pc.state(), before) << "no pass ran";
}

TEST_F(SyncPass, RenameAndDisable) {
  setup(pc, shared.path);
  EXPECT_EQ(pc.call("sync_rename", {{"name", "Casa"}}).text, "dois computadores está desligado");
  ASSERT_EQ(pc.action("sync_enable"), "push");
  const std::string fifty(50, 'n');
  EXPECT_EQ(pc.call("sync_rename", {{"name", " \t" + fifty + "  "}}).text, "null");
  EXPECT_EQ(pc.state().device_name, std::string(40, 'n'));
  EXPECT_EQ(pc.device(folder)->name, std::string(40, 'n'));

  // A missing device file is written anew, open and with nobody removed.
  const std::string own = folder / sync_device_file_name(pc.record().set, pc.state().device_id);
  fs::remove(own);
  EXPECT_EQ(pc.call("sync_rename", {{"name", "Casa"}}).text, "null");
  auto d = pc.device(folder);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->name, "Casa");
  EXPECT_TRUE(d->open);
  EXPECT_TRUE(d->revoked.empty());
  EXPECT_EQ(d->base_file, pc.state().base_file);

  // Off with the shared folder gone: off all the same, keeping only what the data last matched.
  fs::rename(folder, shared.path / "fora");
  const SyncState on = pc.state();
  EXPECT_EQ(pc.call("sync_disable").text, "null");
  SyncState kept;
  kept.base_hash = on.base_hash;
  kept.base_file = on.base_file;
  kept.base_chain = on.base_chain;
  kept.last_hash = on.last_hash;
  kept.conflicts = on.conflicts;
  EXPECT_EQ(pc.state(), kept);
  fs::rename(shared.path / "fora", folder);
  EXPECT_TRUE(fs::exists(own)) << "the folder was away";
  EXPECT_EQ(pc.call("sync_disable").text, "null");
  EXPECT_NE(pc.audit().find("sync.disable {}"), std::string::npos);
  EXPECT_TRUE(pc.record().enabled) << "the cloud backup is left alone";
  EXPECT_EQ(pc.action(), "off");
}

// A conflict waiting for review holds the side that lost: turning sync off and on keeps it.
TEST_F(SyncPass, AConflictWaitingForReviewOutlivesSyncTurnedOffAndOn) {
  setup(pc, shared.path);
  ASSERT_EQ(pc.action("sync_enable"), "push");
  SyncState s = pc.state();
  Conflict k;
  k.table = "companies";
  k.key = "1";
  k.cols = {"id", "name"};
  k.local = std::vector<Json>{1, "Aqui"};
  k.remote = std::vector<Json>{1, "Lá"};
  k.chosen = "local";
  s.conflicts = {k};
  s.merged_at = "2026-12-30T10:00:00";
  s.merged_from = "Notebook";
  ASSERT_TRUE(sync_state_write(pc.conn(), s).ok());
  ASSERT_EQ(pc.call("sync_disable").text, "null");
  EXPECT_EQ(pc.state().conflicts, std::vector<Conflict>{k});
  ASSERT_TRUE(pc.call("sync_enable").ok);
  EXPECT_EQ(pc.state().conflicts, std::vector<Conflict>{k});
  EXPECT_EQ(pc.status()["conflicts"].size(), 1u);
  EXPECT_EQ(pc.state().merged_from, "Notebook");
}

TEST_F(SyncPass, WithoutAVersionEachModeDecidesWhetherToPush) {
  setup(pc, shared.path);
  ASSERT_EQ(pc.action("sync_enable"), "push");
  struct Case {
    SyncPassMode mode;
    int64_t every_hours;
    int64_t ago;  // seconds since the last backup; -1: never (a margin below the interval: the clock ticks on)
    std::string action;
  };
  const Case cases[] = {
      {SyncPassMode::startup, 0, -1, "waiting"}, {SyncPassMode::manual, 0, 60, "push"},
      {SyncPassMode::handoff, 0, 60, "push"},    {SyncPassMode::closing, 0, 60, "push"},
      {SyncPassMode::timer, 0, -1, "push"},      {SyncPassMode::timer, 0, 14390, "waiting"},
      {SyncPassMode::timer, 0, 14400, "push"},   {SyncPassMode::timer, 6, 21590, "waiting"},
      {SyncPassMode::timer, 6, 21600, "push"},
  };
  for (const auto& c : cases) {
    remove_versions();
    cloud::Config rec = pc.record();
    rec.every_hours = c.every_hours;
    rec.last_at = c.ago < 0 ? "" : stamp_ago(c.ago);
    rec.last_hash.clear();
    ASSERT_TRUE(cloud_config_write(pc.conn(), rec).ok());
    EXPECT_EQ(pc.run(c.mode), c.action) << static_cast<int>(c.mode) << " " << c.ago;
    EXPECT_EQ(versions(folder).size(), c.action == "push" ? 1u : 0u);
    if (c.action == "push") {
      const SyncState s = pc.state();
      EXPECT_EQ(s.base_file, versions(folder)[0]);
      EXPECT_EQ(s.last_action, "push");
      EXPECT_EQ(pc.device(folder)->base_file, s.base_file);
    }
  }
}

TEST_F(SyncPass, OffWritesNothingAndAFailureIsKeptUntilAPassSucceeds) {
  setup(pc, shared.path);
  ASSERT_EQ(pc.action("sync_enable"), "push");
  const fs::path own = folder / sync_device_file_name(pc.record().set, pc.state().device_id);
  const std::string device_bytes = file_text(own);

  fs::rename(folder, shared.path / "fora");
  EXPECT_EQ(pc.call("sync_now").text, "a pasta " + folder.string() + " não está acessível agora");
  const std::string failed = pc.state().last_error;
  EXPECT_TRUE(failed.ends_with(" · a pasta " + folder.string() + " não está acessível agora")) << failed;
  EXPECT_EQ(failed.size(), 19 + std::string(" · a pasta ").size() + folder.string().size() +
                               std::string(" não está acessível agora").size());
  fs::rename(shared.path / "fora", folder);

  for (const char* how : {"disabled", "no set"}) {
    cloud::Config rec = pc.record();
    cloud::Config off = rec;
    if (std::string(how) == "disabled")
      off.enabled = false;
    else
      off.set.clear();
    ASSERT_TRUE(cloud_config_write(pc.conn(), off).ok());
    const auto before = pc.state();
    EXPECT_EQ(pc.pass(), R"({"action":"off","conflicts":0,"mergedAuto":0,"from":""})") << how;
    EXPECT_EQ(pc.state(), before) << how;
    EXPECT_EQ(file_text(own), device_bytes) << how;
    ASSERT_TRUE(cloud_config_write(pc.conn(), rec).ok());
  }
  EXPECT_EQ(pc.action(), "nothing");
  EXPECT_EQ(pc.state().last_error, "");
}

TEST_F(SyncPass, TurnsFollowTheModes) {
  setup(pc, shared.path);
  ASSERT_EQ(pc.action("sync_enable"), "push");
  auto turn = [&] {
    auto d = pc.device(folder);
    return d ? std::string(d->open ? "open" : "closed") + (d->released ? " released" : "") : "none";
  };
  EXPECT_EQ(pc.action("sync_handoff"), "nothing");
  EXPECT_EQ(turn(), "open released");
  EXPECT_EQ(pc.run(SyncPassMode::timer), "nothing");
  EXPECT_EQ(turn(), "open released") << "a timer pass keeps the turn as it was";
  EXPECT_EQ(pc.action(), "nothing");
  EXPECT_EQ(turn(), "open") << "a manual pass takes it back";
  EXPECT_EQ(pc.action("sync_handoff"), "nothing");
  pc.company("Nova");
  next_second();
  cloud::Config rec = pc.record();
  rec.last_at.clear();
  ASSERT_TRUE(cloud_config_write(pc.conn(), rec).ok());
  EXPECT_EQ(pc.run(SyncPassMode::timer), "push");
  EXPECT_EQ(turn(), "open") << "a timer push takes it back";
  EXPECT_EQ(pc.action("sync_handoff"), "nothing");
  EXPECT_EQ(pc.run(SyncPassMode::closing), "nothing");
  EXPECT_EQ(turn(), "closed");
  const std::string since = pc.state().open_since;
  pc.exec("UPDATE settings SET value = json_set(value, '$.openSince', 'antes') WHERE key = 'sync.state'");
  EXPECT_EQ(pc.run(SyncPassMode::startup), "nothing");
  EXPECT_EQ(turn(), "open");
  EXPECT_NE(pc.state().open_since, "antes") << "renewed at start-up";

  // The cloud timer and the close run the pass while sync is on, whatever `onClose` says.
  rec = pc.record();
  rec.on_close = false;
  ASSERT_TRUE(cloud_config_write(pc.conn(), rec).ok());
  pc.here();
  unattended_backup(pc.app, true);
  EXPECT_EQ(turn(), "closed");
  unattended_backup(pc.app, false);
  EXPECT_EQ(turn(), "open");
}

TEST_F(SyncPass, RemovedByTheOtherComputer) {
  setup(pc, shared.path);
  ASSERT_EQ(pc.action("sync_enable"), "push");
  const std::string set = pc.record().set, me = pc.state().device_id, key = pc.data_key();
  // A removal by a computer that is removed itself does not count.
  Device other, third;
  other.id = "aaaaaaaaaaaa";
  other.name = "Notebook";
  other.revoked = {me};
  third.id = "bbbbbbbbbbbb";
  third.revoked = {other.id};
  ASSERT_TRUE(sync_device_write(folder, set, key, other).ok());
  ASSERT_TRUE(sync_device_write(folder, set, key, third).ok());
  EXPECT_EQ(pc.action(), "nothing");
  fs::remove(folder / sync_device_file_name(set, third.id));

  pc.exec("UPDATE settings SET value = json_set(value, '$.lastError', 'antes') WHERE key = 'sync.state'");
  pc.events.clear();
  pc.here();
  sync_background_run(pc.app, SyncPassMode::timer);
  ASSERT_EQ(pc.events.size(), 1u);
  EXPECT_EQ(pc.events[0].first, "sync-changed");
  EXPECT_EQ(pc.events[0].second["action"], "removed");
  SyncState s = pc.state();
  EXPECT_FALSE(s.enabled);
  EXPECT_EQ(s.device_id, me);
  EXPECT_EQ(s.last_error, "antes");
  EXPECT_FALSE(pc.record().enabled);
  EXPECT_FALSE(pc.record().set.empty());
  pc.here();
  EXPECT_FALSE(cloud_key_load(set)->has_value());
  EXPECT_FALSE(fs::exists(folder / sync_device_file_name(set, me)));
  EXPECT_NE(pc.audit().find("sync.removed {}"), std::string::npos);
  EXPECT_EQ(pc.action(), "off");
}

TEST_F(SyncPass, BackgroundPassesTellThePageOnlyOfNewData) {
  setup(pc, shared.path);
  ASSERT_EQ(pc.action("sync_enable"), "push");
  pc.here();
  sync_background_run(pc.app, SyncPassMode::startup);
  sync_background_run(pc.app, SyncPassMode::timer);
  EXPECT_TRUE(pc.events.empty()) << "nothing new";
  fs::rename(folder, shared.path / "fora");
  sync_background_run(pc.app, SyncPassMode::startup);
  EXPECT_TRUE(pc.events.empty());
  EXPECT_FALSE(pc.state().last_error.empty()) << "a failed background pass is kept";
  fs::rename(shared.path / "fora", folder);
  sync_background_passes_allow(false);
  sync_background_run(pc.app, SyncPassMode::startup);
  EXPECT_FALSE(pc.state().last_error.empty()) << "no pass ran";
  sync_background_passes_allow(true);
  sync_background_run(pc.app, SyncPassMode::startup);
  EXPECT_EQ(pc.state().last_error, "");
}

struct SyncTwo : SyncPass {
  Computer other;
  void SetUp() override {
    SyncPass::SetUp();
    other.start("notebook.", "Notebook");
  }
  // The first computer with sync on and one version pushed; the second restored from it with the
  // password and turned on.
  void pair(const fs::path& second_folder) {
    setup(pc, shared.path);
    pc.company("Do escritorio");
    pc.setting_raw("vault.path", "\"/notas/escritorio\"");
    ASSERT_EQ(pc.action("sync_enable"), "push");
    const std::string first = pc.state().base_file;
    other.setting_raw("vault.path", "\"/notas/notebook\"");
    other.company("Do notebook, antes");
    restore_from(other, second_folder / first);
    EXPECT_EQ(other.pass("sync_enable"), R"({"action":"pull","conflicts":0,"mergedAuto":0,"from":"Escritorio"})");
  }
};

TEST_F(SyncTwo, EachChangeReachesTheOther) {
  const std::string cache = other.text("PRAGMA cache_size");
  pair(folder);
  EXPECT_EQ(other.text("PRAGMA cache_size"), cache) << "a pull gives back the room it took for the whole database";
  EXPECT_EQ(other.companies(), std::vector<std::string>{"Do escritorio"});
  EXPECT_EQ(other.setting("vault.path"), "\"/notas/notebook\"");
  EXPECT_EQ(other.record().last_hash, "");
  EXPECT_EQ(other.record().folder, folder.string());
  SyncState s = other.state();
  EXPECT_EQ(s.device_name, "Notebook");
  EXPECT_EQ(s.base_file, pc.state().base_file);
  EXPECT_EQ(s.last_action, "pull");
  EXPECT_FALSE(s.last_hash.empty());
  EXPECT_NE(other.audit().find("sync.pull {\"file\":\"" + s.base_file + "\",\"from\":\"Escritorio\"}"),
            std::string::npos)
      << other.audit();
  EXPECT_EQ(other.action(), "nothing");
  EXPECT_EQ(pc.action(), "nothing");

  // In turn: each change travels, and a computer that changed nothing takes the other whole.
  for (int round = 0; round < 2; ++round) {
    const std::string n = std::to_string(round);
    other.company("Notebook " + n);
    next_second();
    EXPECT_EQ(other.action(), "push");
    other.events.clear();
    pc.events.clear();
    pc.here();
    sync_background_run(pc.app, SyncPassMode::timer);
    ASSERT_EQ(pc.events.size(), 1u);
    EXPECT_EQ(pc.events[0].second, Json::parse(R"({"action":"pull","conflicts":0,"mergedAuto":0,"from":"Notebook"})"));
    EXPECT_EQ(pc.setting("vault.path"), "\"/notas/escritorio\"");
    pc.company("Escritorio " + n);
    next_second();
    EXPECT_EQ(pc.action(), "push");
    EXPECT_EQ(other.action(), "pull");
    EXPECT_EQ(other.companies(), pc.companies());
  }
  EXPECT_EQ(pc.companies(),
            (std::vector<std::string>{"Do escritorio", "Escritorio 0", "Escritorio 1", "Notebook 0", "Notebook 1"}));
  EXPECT_EQ(pc.state().device_id, pc.device(folder)->id);
  EXPECT_NE(pc.state().device_id, other.state().device_id);

  // A third computer finds the set full.
  Computer third;
  third.start("terceiro.", "Terceiro");
  third.here();
  restore_from(third, folder / pc.state().base_file);
  const std::string full = third.call("sync_enable").text;
  EXPECT_TRUE(full == "já há 2 computadores (Escritorio e Notebook); remova um no outro antes" ||
              full == "já há 2 computadores (Notebook e Escritorio); remova um no outro antes")
      << full;
}

// Backups of one computer made before sync is turned on are that computer's own line: the first
// pass pushes on top of the newest, every later backup reaches the folder, and a second computer
// joining later counts none of them as changes it lacks.
TEST_F(SyncTwo, BackupsOfOneComputerBeforeSyncAreItsOwnLine) {
  setup(pc, shared.path);
  std::vector<std::string> plain;
  for (const char* n : {"Primeira", "Segunda", "Terceira"}) {
    pc.company(n);
    Answer b = pc.call("cloud_backup_now");
    ASSERT_TRUE(b.ok) << b.text;
    plain.push_back(Json::parse(b.text)["file"]);
    next_second();
  }
  pc.company("Depois dos backups");
  EXPECT_EQ(pc.pass("sync_enable"), R"({"action":"push","conflicts":0,"mergedAuto":0,"from":""})");
  auto pushed = cloud_file_open(folder / pc.state().base_file, pc.data_key());
  ASSERT_TRUE(pushed.ok()) << pushed.error();
  for (const auto& f : plain) {
    auto was = cloud_file_open(folder / f, pc.data_key());
    ASSERT_TRUE(was.ok()) << was.error();
    EXPECT_NE(std::find(pushed->meta.chain.begin(), pushed->meta.chain.end(), was->meta.hash), pushed->meta.chain.end())
        << f << " is in the pushed version";
  }

  pc.company("Mais tarde");
  Answer later = pc.call("cloud_backup_now");
  ASSERT_TRUE(later.ok) << later.text;
  EXPECT_TRUE(fs::exists(folder / Json::parse(later.text)["file"].get<std::string>()));
  EXPECT_EQ(pc.action(), "push") << "the backup's audit entry";
  EXPECT_EQ(pc.action(), "nothing");
  EXPECT_EQ(pc.state().last_error, "");

  restore_from(other, folder / pc.state().base_file);
  EXPECT_EQ(other.action("sync_enable"), "pull");
  EXPECT_EQ(other.companies(), pc.companies());
  other.company("No notebook");
  next_second();
  EXPECT_EQ(other.action(), "push");
  EXPECT_EQ(pc.action(), "pull");
  EXPECT_EQ(pc.companies(), (std::vector<std::string>{"Depois dos backups", "Mais tarde", "No notebook", "Primeira",
                                                      "Segunda", "Terceira"}));
  EXPECT_EQ(other.action(), "nothing");
  EXPECT_EQ(pc.action(), "nothing");
}

// Passes on both computers until neither has anything to take in: they then hold the same data.
void settle(Computer& a, Computer& b) {
  for (int round = 0; round < 4; ++round) {
    next_second();
    const std::string x = a.action(), y = b.action();
    if (x == "nothing" && y == "nothing") break;
  }
  EXPECT_EQ(a.action(), "nothing");
  EXPECT_EQ(b.action(), "nothing");
  EXPECT_EQ(a.companies(), b.companies());
}

// Sync turned off for a while and on again, alone or beside a computer that kept syncing, with or
// without backups made meanwhile: what was written while it was off is pushed or merged, never
// replaced by the version it last shared; and the other computer's backups go on meanwhile.
TEST_F(SyncTwo, WorkDoneWithSyncOffReachesEveryComputer) {
  struct Case {
    const char* name;
    bool beside;  // the other computer keeps syncing meanwhile
    bool backup;  // a backup made while sync is off
  };
  const Case cases[] = {
      {"alone", false, false},
      {"alone, with a backup meanwhile", false, true},
      {"beside the other", true, false},
      {"beside the other, with a backup meanwhile", true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir place{"sync-trip"};
    const fs::path where = place.path / "Quorvelle";
    Computer office, laptop;
    office.start(std::string("escritorio-") + (c.beside ? "b" : "a") + (c.backup ? "1." : "0."), "Escritorio");
    laptop.start(std::string("notebook-") + (c.beside ? "b" : "a") + (c.backup ? "1." : "0."), "Notebook");
    setup(office, place.path);
    office.company("Antes");
    ASSERT_EQ(office.action("sync_enable"), "push");
    if (c.beside) {
      restore_from(laptop, where / office.state().base_file);
      ASSERT_EQ(laptop.action("sync_enable"), "pull");
    }
    ASSERT_EQ(office.call("sync_disable").text, "null");
    office.company("Na viagem");
    next_second();
    if (c.backup) {
      Answer b = office.call("cloud_backup_now");
      ASSERT_TRUE(b.ok) << b.text;
    }
    std::vector<std::string> all{"Antes", "Na viagem"};
    if (c.beside) {
      laptop.company("No notebook");
      next_second();
      const std::string a = laptop.action();
      EXPECT_EQ(a, c.backup ? "merge" : "push") << "the office's backup is merged, never a stop";
      Answer b = laptop.call("cloud_backup_now");
      EXPECT_TRUE(b.ok) << b.text;
      all.push_back("No notebook");
      std::sort(all.begin(), all.end());
    }
    next_second();
    Answer on = office.call("sync_enable");
    ASSERT_TRUE(on.ok) << on.text;
    const std::string first = Json::parse(on.text)["action"];
    EXPECT_TRUE(first == "push" || first == "merge") << on.text;
    EXPECT_EQ(office.companies(), all) << on.text;
    if (c.beside) {
      next_second();
      EXPECT_NE(laptop.action(), "nothing");
      EXPECT_EQ(laptop.companies(), all);
      settle(office, laptop);
    }
    EXPECT_EQ(office.state().last_error, "");
  }
}

// Whose a version is rests on the id each computer keeps in its data folder: two computers of one
// name are two, and the second's work, made on a restore of the first's backup, reaches the first.
TEST_F(SyncTwo, TwoComputersOfOneNameAreTwo) {
  for (const bool same : {true, false}) {
    SCOPED_TRACE(same ? "one name" : "two names");
    TempDir place{"sync-names"};
    const fs::path where = place.path / "Quorvelle";
    Computer first, second;
    first.start(std::string("primeiro-") + (same ? "s." : "d."), "Notebook");
    second.start(std::string("segundo-") + (same ? "s." : "d."), same ? "Notebook" : "Notebook novo");
    setup(first, place.path);
    first.company("Do primeiro");
    Answer b1 = first.call("cloud_backup_now");
    ASSERT_TRUE(b1.ok) << b1.text;
    next_second();
    restore_from(second, where / Json::parse(b1.text)["file"].get<std::string>());
    second.company("Do segundo");
    Answer b2 = second.call("cloud_backup_now");
    ASSERT_TRUE(b2.ok) << b2.text;
    next_second();
    const std::string on = first.pass("sync_enable");
    EXPECT_EQ(on.find("erro"), std::string::npos) << on;
    EXPECT_EQ(first.companies(), (std::vector<std::string>{"Do primeiro", "Do segundo"}))
        << "the second's backup builds on the first's: " << on;
    next_second();
    EXPECT_EQ(second.action("sync_enable").find("erro"), std::string::npos);
    EXPECT_EQ(second.companies(), (std::vector<std::string>{"Do primeiro", "Do segundo"}));
    settle(first, second);
    EXPECT_NE(first.state().device_id, second.state().device_id);
  }
}

// A computer restored with the password that backs up with sync off: its backups build on the
// version it restored, so the computer that syncs merges them, and its own backups and passes go on.
TEST_F(SyncTwo, ARestoredComputersBackupsNeverStopTheOneThatSyncs) {
  setup(pc, shared.path);
  pc.company("No escritorio");
  ASSERT_EQ(pc.action("sync_enable"), "push");
  restore_from(other, folder / pc.state().base_file);
  next_second();
  other.company("No notebook");
  Answer plain = other.call("cloud_backup_now");
  ASSERT_TRUE(plain.ok) << plain.text;
  pc.company("Outra");
  Answer backup = pc.call("cloud_backup_now");
  EXPECT_TRUE(backup.ok) << backup.text;
  next_second();
  EXPECT_EQ(pc.action(), "merge");
  EXPECT_EQ(pc.companies(), (std::vector<std::string>{"No escritorio", "No notebook", "Outra"}));
  EXPECT_TRUE(pc.call("cloud_backup_now").ok);
  EXPECT_EQ(pc.state().last_error, "");
  EXPECT_FALSE(other.state().enabled);

  // One whose versions to merge on are all gone from the folder stays there for consultation,
  // and the line goes on without it.
  other.company("Mais uma");
  next_second();
  Answer again = other.call("cloud_backup_now");
  ASSERT_TRUE(again.ok) << again.text;
  const std::string kept = Json::parse(again.text)["file"];
  for (const auto& v : versions(folder))
    if (v != kept && v != pc.state().base_file) fs::remove(folder / v);
  pc.company("Depois");
  next_second();
  EXPECT_EQ(pc.action(), "push");
  EXPECT_EQ(pc.state().last_error, "");
  EXPECT_TRUE(fs::exists(folder / kept));
  EXPECT_TRUE(pc.call("cloud_backup_now").ok);
}

// A first pass that is refused leaves sync off, says what it met, and the backups go on.
TEST_F(SyncTwo, ARefusedFirstPassLeavesSyncOffAndSaysWhatItMet) {
  setup(pc, shared.path);
  pc.company("No escritorio");
  ASSERT_EQ(pc.action("sync_enable"), "push");
  const std::string shared_first = pc.state().base_file;
  restore_from(other, folder / shared_first);
  other.company("No notebook");
  Answer plain = other.call("cloud_backup_now");
  ASSERT_TRUE(plain.ok) << plain.text;
  next_second();
  pc.company("Depois");
  ASSERT_EQ(pc.action(), "merge");
  // What both last held is gone from the folder, and each changed since.
  fs::remove(folder / shared_first);
  fs::remove(folder / Json::parse(plain.text)["file"].get<std::string>());
  other.company("Mais");
  const SyncState before = other.state();
  const std::string refused = other.call("sync_enable").text;
  EXPECT_EQ(refused,
            "os dois computadores mexeram, mas a versão de onde este partiu não está mais na pasta; as duas versões "
            "continuam no backup para consultar; a sincronização continua desligada e os backups seguem como antes");
  EXPECT_FALSE(other.state().enabled);
  EXPECT_EQ(other.state().base_hash, before.base_hash) << "what its data last matched stays";
  EXPECT_EQ(sync_devices_list(folder, other.record().set, other.data_key()).size(), 1u) << "its device file went";
  EXPECT_EQ(other.action(), "off");
  Answer backup = other.call("cloud_backup_now");
  ASSERT_TRUE(backup.ok) << backup.text;
  EXPECT_TRUE(fs::exists(folder / Json::parse(backup.text)["file"].get<std::string>()));
}

TEST_F(SyncTwo, BothChangedMergeOrStopWithNothingChanged) {
  pair(folder);
  pc.company("So no escritorio");
  // Made apart: two new rows under one id made in the same millisecond pass for one record that
  // crossed merges brought to both computers.
  std::this_thread::sleep_for(std::chrono::milliseconds(3));
  other.company("So no notebook");
  next_second();
  ASSERT_EQ(other.action(), "push");
  const auto before = pc.companies();
  const auto files = versions(folder);
  // Its base gone from the folder: the pass stops before anything changes, and says why.
  const fs::path base = folder / pc.state().base_file;
  const fs::path aside = pc.home.path / "base-aside";
  fs::rename(base, aside);
  EXPECT_EQ(pc.call("sync_now").text,
            "os dois computadores mexeram, mas a versão de onde este partiu não está mais na pasta; as duas "
            "versões continuam no backup para consultar");
  EXPECT_EQ(pc.companies(), before);
  fs::rename(aside, base);
  EXPECT_EQ(versions(folder), files) << "both versions stay";
  // With the base back, the two sides merge: each computer's new company is in the result.
  auto merged = json_parse(pc.call("sync_now").text);
  ASSERT_TRUE(merged.ok());
  EXPECT_EQ((*merged)["action"], "merge");
  EXPECT_EQ((*merged)["conflicts"], 0);
  EXPECT_EQ((*merged)["from"], "Notebook");
  EXPECT_EQ(pc.companies(), (std::vector<std::string>{"Do escritorio", "So no escritorio", "So no notebook"}));
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(pc.home.path / "tmp", ec))
    ADD_FAILURE() << "left " << e.path().filename();
}

// A proposal edited here that the other computer deleted and whose number it issued again, and a
// timer running on both: the merge renumbers the first, keeps the second for the review, says so
// in its answer and its audit entry, and the passes after it go on.
TEST_F(SyncTwo, AMergeSaysWhatItRenumberedAndLeftOutAndTheNextPassesGoOn) {
  pair(folder);
  const std::string doc = "INSERT INTO documents (id, scope, kind, number, title, issued_at) VALUES ";
  const std::string timer = "INSERT INTO time_entries (scope, title, day, running_since, source) VALUES ";
  pc.exec(doc + "(1, 'personal', 'proposta', 1, 'Site', '2026-01-02')");
  next_second();
  ASSERT_EQ(pc.action(), "push");
  ASSERT_EQ(other.action(), "pull");
  other.exec("DELETE FROM documents;" + doc + "(2, 'personal', 'proposta', 1, 'Loja', '2026-01-03');" + timer +
             "('personal', 'lá', '2026-01-03', '2026-01-03T10:00:00', 'timer')");
  next_second();
  ASSERT_EQ(other.action(), "push");
  pc.exec("UPDATE documents SET title = 'Site novo', updated_at = '2026-01-03T00:00:00.000Z';" + timer +
          "('personal', 'aqui', '2026-01-03', '2026-01-03T09:00:00', 'timer')");
  next_second();
  auto merged = json_parse(pc.pass());
  ASSERT_TRUE(merged.ok()) << merged.error();
  EXPECT_EQ((*merged)["action"], "merge") << merged->dump();
  EXPECT_EQ((*merged)["conflicts"], 2);
  EXPECT_EQ((*merged)["renumbered"], Json::parse(R"([{"table":"documents","id":1,"from":1,"to":2}])"));
  ASSERT_EQ((*merged)["skipped"].size(), 1u);
  EXPECT_TRUE((*merged)["skipped"][0].get<std::string>().starts_with("time_entries: ")) << merged->dump();
  EXPECT_EQ(pc.column("SELECT id || ':' || number || ':' || title FROM documents ORDER BY id"),
            (std::vector<std::string>{"1:2:Site novo", "2:1:Loja"}));
  const std::string audit = pc.audit();
  EXPECT_NE(audit.find(R"("renumbered":[{"from":1,"id":1,"table":"documents","to":2}])"), std::string::npos) << audit;
  EXPECT_NE(audit.find(R"("skipped":["time_entries: )"), std::string::npos) << audit;
  EXPECT_NE(audit.find(R"("from":"Notebook")"), std::string::npos) << audit;
  next_second();
  EXPECT_EQ(pc.action(), "nothing");
  EXPECT_EQ(other.action(), "pull");
  EXPECT_EQ(other.column("SELECT title FROM documents ORDER BY id"), (std::vector<std::string>{"Site novo", "Loja"}));

  // The timer left out goes in from the review once the other one has stopped.
  const auto conflicts = pc.state().conflicts;
  const auto at =
      std::find_if(conflicts.begin(), conflicts.end(), [](const Conflict& c) { return c.table == "time_entries"; });
  ASSERT_NE(at, conflicts.end());
  const Json choose = {{"index", at - conflicts.begin()}, {"takeLocal", true}};
  EXPECT_FALSE(pc.call("sync_resolve", choose).ok);
  pc.exec("UPDATE time_entries SET running_since = NULL, minutes = 60");
  Answer taken = pc.call("sync_resolve", choose);
  EXPECT_TRUE(taken.ok) << taken.text;
  EXPECT_EQ(pc.column("SELECT title || ':' || (running_since IS NOT NULL) FROM time_entries ORDER BY id"),
            (std::vector<std::string>{"lá:0", "aqui:1"}));
}

TEST_F(SyncTwo, AnInstallThatCannotReadTheLocalSettingsChangesNothing) {
  pair(folder);
  pc.company("Nova");
  next_second();
  ASSERT_EQ(pc.action(), "push");
  other.here();
  auto opened = cloud_file_open(folder / pc.state().base_file, other.data_key());
  ASSERT_TRUE(opened.ok());
  auto snapshot = cloud_snapshot_make(other.conn(), other.home.path / "tmp");
  ASSERT_TRUE(snapshot.ok());
  auto prepared = sync_pull_prepare(other.home.path / "tmp", opened->plain, *snapshot);
  ASSERT_TRUE(prepared.ok()) << prepared.error();
  const auto before = other.companies();
  const auto copies = std::distance(fs::directory_iterator(other.db.backups_dir), fs::directory_iterator());
  other.exec("ALTER TABLE settings RENAME TO settings_fora");
  auto r = sync_install(other.conn(), other.db, prepared->path(), other.state());
  EXPECT_FALSE(r.ok());
  EXPECT_EQ(other.companies(), before);
  EXPECT_EQ(std::distance(fs::directory_iterator(other.db.backups_dir), fs::directory_iterator()), copies)
      << "no safety copy: the swap never began";
  other.exec("ALTER TABLE settings_fora RENAME TO settings");
  EXPECT_TRUE(other.state().enabled);
}

TEST_F(SyncTwo, AVersionStillArrivingIsWaitedFor) {
  TempDir second_cloud{"sync-cloud-b"};
  const fs::path mirror = second_cloud.path / "Quorvelle";
  fs::create_directories(mirror);
  auto client = [&](const std::string& flags = "") {
    const std::string cmd = std::string(QUORVELLE_SOURCE_DIR) + "/tests/fakes/fake-cloud-client '" + folder.string() +
                            "' '" + mirror.string() + "' " + flags;
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  };
  setup(pc, shared.path);
  pc.company("Do escritorio");
  ASSERT_EQ(pc.action("sync_enable"), "push");
  client();
  restore_from(other, mirror / pc.state().base_file);
  ASSERT_EQ(other.action("sync_enable"), "pull");
  client();
  ASSERT_EQ(pc.action(), "nothing");

  // Nothing pending here: waits while the version is held or cut short, then takes it.
  pc.company("Nova no escritorio");
  next_second();
  ASSERT_EQ(pc.action(), "push");
  std::string announced = pc.state().base_file;
  const fs::path other_device = mirror / sync_device_file_name(other.record().set, other.state().device_id);
  for (const char* flag : {"--hold", "--cut"}) {
    client(std::string(flag) + " " + announced);
    fs::remove(other_device);
    const size_t before = versions(mirror).size();
    EXPECT_EQ(other.pass(), R"({"action":"arriving","conflicts":0,"mergedAuto":0,"from":"Escritorio"})") << flag;
    EXPECT_TRUE(fs::exists(other_device)) << "the device file is still written";
    EXPECT_EQ(versions(mirror).size(), before) << flag;
  }
  client();
  EXPECT_EQ(file_text(mirror / announced), file_text(folder / announced)) << "delivered whole";
  EXPECT_EQ(other.action(), "pull");
  EXPECT_EQ(other.companies(), pc.companies());
  client();

  // Changes pending here: still waits, and then both changed.
  pc.company("Outra no escritorio");
  next_second();
  ASSERT_EQ(pc.action(), "push");
  announced = pc.state().base_file;
  other.company("Pendente no notebook");
  client("--hold " + announced);
  EXPECT_EQ(other.action(), "arriving");
  const auto mine = other.companies();
  EXPECT_EQ(std::count(mine.begin(), mine.end(), "Outra no escritorio"), 0) << "nothing taken in yet";
  EXPECT_EQ(std::count(mine.begin(), mine.end(), "Pendente no notebook"), 1);
  client();
  auto merged = json_parse(other.call("sync_now").text);
  ASSERT_TRUE(merged.ok());
  EXPECT_EQ((*merged)["action"], "merge");
  EXPECT_EQ((*merged)["from"], "Escritorio");
  const auto both = other.companies();
  EXPECT_EQ(std::count(both.begin(), both.end(), "Outra no escritorio"), 1);
  EXPECT_EQ(std::count(both.begin(), both.end(), "Pendente no notebook"), 1);
}

// --- what arrives late, under clocks that differ, or damaged ---

// The local clock as a time zone sets it: "AAA-1" is an hour ahead of UTC, "AAA0" is UTC.
void local_clock(const char* tz) {
  setenv("TZ", tz, 1);
  tzset();
}

struct SyncLate : SyncTwo {
  void TearDown() override {
    unsetenv("TZ");
    tzset();
    SyncTwo::TearDown();
  }
  // Both computers end with the same companies, each of `names` among them.
  void both_hold(const std::vector<std::string>& names) {
    EXPECT_EQ(pc.companies(), other.companies());
    for (const auto& n : names) {
      const auto here = pc.companies();
      EXPECT_EQ(std::count(here.begin(), here.end(), n), 1) << n;
    }
  }
};

TEST_F(SyncLate, AVersionWrittenWithoutThisComputersPushIsMergedNotTakenWhole) {
  pair(folder);
  const fs::path device = folder / sync_device_file_name(pc.record().set, pc.state().device_id);
  const std::string announced_before = file_text(device);
  pc.company("Do escritorio, a caminho");
  ASSERT_EQ(pc.action(), "push");
  // The cloud client has not delivered the version, nor the device file that names it, to the
  // notebook when the notebook pushes.
  const std::string late = pc.state().base_file, announced = file_text(device);
  fs::rename(folder / late, shared.path / late);
  std::ofstream(device, std::ios::binary | std::ios::trunc) << announced_before;
  other.company("Do notebook");
  next_second();
  ASSERT_EQ(other.action(), "push");
  fs::rename(shared.path / late, folder / late);
  std::ofstream(device, std::ios::binary | std::ios::trunc) << announced;

  EXPECT_EQ(pc.action(), "merge") << "nothing changed here since the push, but the other never saw it";
  EXPECT_EQ(other.action(), "pull");
  EXPECT_EQ(pc.action(), "nothing");
  both_hold({"Do escritorio", "Do escritorio, a caminho", "Do notebook"});
}

// Both computers merge at once, each before the other's merge has arrived: the two results build
// on each other's versions, and the passes after them settle on one set of data with every record
// once, however the new rows' ids and numbers clashed, and whether or not either computer went on
// working between its push and its merge.
struct SyncCrossed : SyncLate {
  const std::string doc = "INSERT INTO documents (scope, kind, number, title, issued_at) VALUES ";
  const std::string tx = "INSERT INTO transactions (scope, kind, description, amount, due) VALUES ";

  // Each computer pushes a new company before the other's version arrives, then both merge before
  // the other's merge arrives.
  void merge_at_once(bool meanwhile) {
    pair(folder);
    const fs::path device = folder / sync_device_file_name(pc.record().set, pc.state().device_id);
    // Hides the version `pc` just wrote, and the device file that announces it, until `back`.
    struct Hidden {
      fs::path file, aside;
      std::string announced;
    };
    auto hide = [&](const std::string& announced_before) {
      Hidden h{folder / pc.state().base_file, shared.path / pc.state().base_file, file_text(device)};
      fs::rename(h.file, h.aside);
      std::ofstream(device, std::ios::binary | std::ios::trunc) << announced_before;
      return h;
    };
    auto back = [&](const Hidden& h) {
      fs::rename(h.aside, h.file);
      std::ofstream(device, std::ios::binary | std::ios::trunc) << h.announced;
    };
    std::string announced = file_text(device);
    pc.company("Nova no escritorio");
    pc.exec(doc + "('personal', 'proposta', 1, 'Site', '2026-01-02');" + tx +
            "('personal', 'in', 'Sinal do site', 100000, '2026-01-05')");
    ASSERT_EQ(pc.action(), "push");
    Hidden first = hide(announced);
    other.company("Nova no notebook");
    other.exec(doc + "('personal', 'proposta', 1, 'Loja', '2026-01-02');" + tx +
               "('personal', 'in', 'Sinal da loja', 50000, '2026-01-06')");
    next_second();
    ASSERT_EQ(other.action(), "push");
    back(first);
    if (meanwhile) {
      pc.company("Depois do envio, escritorio");
      pc.exec(doc + "('personal', 'proposta', 2, 'Extra', '2026-01-03');" + tx +
              "('personal', 'out', 'Hospedagem', 3000, '2026-01-07')");
      other.company("Depois do envio, notebook");
    }

    announced = file_text(device);
    next_second();
    ASSERT_EQ(pc.action(), "merge");
    Hidden merged = hide(announced);
    ASSERT_EQ(other.action(), "merge") << "the office's merge has not arrived";
    back(merged);
  }
  void settle() {
    for (int round = 0; round < 4; ++round) {
      next_second();
      for (Computer* c : {&pc, &other}) {
        Answer a = c->call("sync_now");
        ASSERT_TRUE(a.ok) << "round " << round << ": " << a.text;
      }
    }
    EXPECT_EQ(pc.action(), "nothing");
    EXPECT_EQ(other.action(), "nothing");
  }
  // A record the other computer made before the merges, deleted here after them, this computer
  // merging first: both merges hold it, so the merge after them must build on both.
  void deleted_after(Computer& deleting, const std::string& gone, const std::string& kept) {
    ASSERT_NO_FATAL_FAILURE(merge_at_once(false));
    deleting.exec("DELETE FROM companies WHERE name = '" + gone + "'");
    next_second();
    EXPECT_EQ(deleting.action(), "merge");
    ASSERT_NO_FATAL_FAILURE(settle());
    both_hold({"Do escritorio", kept});
    const auto here = pc.companies();
    EXPECT_EQ(std::count(here.begin(), here.end(), gone), 0) << "the deletion came back";
  }
  void crossed(bool meanwhile) {
    ASSERT_NO_FATAL_FAILURE(merge_at_once(meanwhile));
    ASSERT_NO_FATAL_FAILURE(settle());
    std::vector<std::string> companies = {"Do escritorio", "Nova no escritorio", "Nova no notebook"};
    std::vector<std::string> titles = {"Loja", "Site"};
    std::vector<std::string> money = {"in:100000", "in:50000"};
    if (meanwhile) {
      companies.insert(companies.end(), {"Depois do envio, escritorio", "Depois do envio, notebook"});
      titles.insert(titles.begin(), "Extra");
      money.insert(money.end(), "out:3000");
    }
    both_hold(companies);
    EXPECT_EQ(pc.companies().size(), companies.size());
    const std::string docs = "SELECT title || ':' || number FROM documents ORDER BY title";
    EXPECT_EQ(pc.column(docs), other.column(docs));
    EXPECT_EQ(pc.column("SELECT title FROM documents ORDER BY title"), titles);
    EXPECT_EQ(pc.text("SELECT count(DISTINCT number) FROM documents"), std::to_string(titles.size()));
    const std::string cash = "SELECT kind || ':' || amount FROM transactions ORDER BY kind, amount DESC";
    EXPECT_EQ(pc.column(cash), money) << "each amount counted once";
    EXPECT_EQ(other.column(cash), money);
  }
};

TEST_F(SyncCrossed, TwoMergesAtOnceSettleWithEveryRecordOnce) { crossed(false); }

TEST_F(SyncCrossed, TwoMergesAtOnceSettleWhileBothKeptWorking) { crossed(true); }

TEST_F(SyncCrossed, ADeletionInTheOfficeAfterTwoMergesAtOnceStaysDeleted) {
  deleted_after(pc, "Nova no notebook", "Nova no escritorio");
}

TEST_F(SyncCrossed, ADeletionOnTheNotebookAfterTwoMergesAtOnceStaysDeleted) {
  deleted_after(other, "Nova no escritorio", "Nova no notebook");
}

TEST_F(SyncLate, AClockSetBackNeverTakesAnOlderVersionIn) {
  local_clock("AAA-1");
  pair(folder);
  other.company("Antes da mudança de hora");
  ASSERT_EQ(other.action(), "push");
  ASSERT_EQ(pc.action(), "pull");
  // Summer time ends on the notebook: its next version is named an hour before the last.
  local_clock("AAA0");
  other.company("Depois da mudança de hora");
  ASSERT_EQ(other.action(), "push");
  EXPECT_EQ(other.action(), "nothing") << "its own newest version is not reverted by an older name";
  EXPECT_EQ(pc.action(), "pull");
  both_hold({"Antes da mudança de hora", "Depois da mudança de hora"});

  // The office works an hour ahead of the notebook: the order still follows what builds on what.
  local_clock("AAA-1");
  pc.company("No escritorio, adiantado");
  ASSERT_EQ(pc.action(), "push");
  local_clock("AAA0");
  EXPECT_EQ(other.action(), "pull");
  other.company("No notebook, atrasado");
  ASSERT_EQ(other.action(), "push");
  local_clock("AAA-1");
  EXPECT_EQ(pc.action(), "pull");
  both_hold({"No escritorio, adiantado", "No notebook, atrasado"});
}

TEST_F(SyncLate, NoWriteReplacesAVersionOfTheSameSecond) {
  pair(folder);
  // Whatever names this second and the next ones give, a file already there is never replaced.
  const std::string prefix = backup_set_prefix(pc.record().set), id = pc.state().device_id;
  std::vector<fs::path> taken;
  for (int ahead = 0; ahead < 4; ++ahead) {
    const std::string stamp = stamp_compact(
        pc.text("SELECT strftime('%Y-%m-%dT%H:%M:%S', 'now', 'localtime', '+" + std::to_string(ahead) + " seconds')"));
    for (const std::string& name : {prefix + stamp + ".qbak", prefix + id + "-" + stamp + ".qbak"}) {
      if (name == pc.state().base_file) continue;
      fs::copy_file(folder / pc.state().base_file, folder / name, fs::copy_options::skip_existing);
      taken.push_back(folder / name);
    }
  }
  std::map<fs::path, std::string> before;
  for (const auto& t : taken) before[t] = file_text(t);
  pc.company("Clique duplo");
  ASSERT_EQ(pc.action(), "push");
  for (const auto& [path, bytes] : before) EXPECT_EQ(file_text(path), bytes) << path.filename();
  EXPECT_FALSE(before.contains(folder / pc.state().base_file)) << "a name of its own";
  EXPECT_EQ(other.action(), "pull");
  both_hold({"Clique duplo"});
}

TEST_F(SyncLate, ADamagedVersionCountsAsNotThereAndIsNamed) {
  pair(folder);
  other.company("Estragada no caminho");
  ASSERT_EQ(other.action(), "push");
  const std::string damaged = other.state().base_file;
  {
    std::fstream f(folder / damaged, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(-40, std::ios::end);
    f.put('\x5a');
  }
  pc.company("Do escritorio, depois");
  auto r = json_parse(pc.call("sync_now").text);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ((*r)["action"], "push") << r->dump();
  EXPECT_EQ((*r)["damaged"], Json::array({damaged}));
  EXPECT_TRUE(pc.call("cloud_backup_now").ok) << "a backup is not held back by a version that does not open";
  ASSERT_EQ(pc.action(), "push") << "the backup's audit line";
  // The notebook still holds its change in its data: it merges with what the office wrote.
  EXPECT_EQ(other.action(), "merge");
  EXPECT_EQ(pc.action(), "pull");
  both_hold({"Estragada no caminho", "Do escritorio, depois"});
}

}  // namespace

namespace {

// --- passes killed at each step, two computers through the real executable ---

using Box = SyncBox;

struct SyncKilled : ::testing::Test {
  TempDir shared{"sync-killed"};
  const fs::path cloud = shared.path;
  const fs::path folder = cloud / "Quorvelle";
  Box a, b;

  void SetUp() override {
    a.start("Escritorio");
    b.start("Notebook");
  }
  void restore_from(Box& box, const fs::path& path) {
    Outcome r = box.restore_picked(path, password);
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_NE(r.out.find("pre-restauracao"), std::string::npos) << r.out;
  }
  std::string own(Box& box, const std::string& field) {
    return box.text("SELECT json_extract(value, '$." + field + "') FROM settings WHERE key = 'sync.state'");
  }
  // After the kill and one manual pass on each: the same data on both, every change kept, each
  // computer's own record and state, every version sound.
  void alike(const std::string& point, const std::vector<std::string>& names, const std::string& a_id,
             const std::string& b_id) {
    EXPECT_EQ(a.companies(), names) << point;
    EXPECT_EQ(b.companies(), names) << point;
    EXPECT_EQ(own(a, "deviceId"), a_id) << point;
    EXPECT_EQ(own(b, "deviceId"), b_id) << point;
    for (Box* box : {&a, &b}) {
      EXPECT_EQ(own(*box, "enabled"), "1") << point;
      EXPECT_EQ(own(*box, "lastError"), "") << point << " " << box->name;
      EXPECT_EQ(box->text("SELECT json_extract(value, '$.folder') FROM settings WHERE key = 'cloud.backup'"),
                folder.string())
          << point;
      EXPECT_EQ(box->text("SELECT value FROM settings WHERE key = 'vault.path'"), "\"/" + box->name + "\"") << point;
      std::error_code ec;
      for (const auto& e : fs::directory_iterator(box->data / "tmp", ec))
        ADD_FAILURE() << point << " left " << e.path();
    }
    for (const auto& v : versions(folder)) EXPECT_TRUE(a.ok("cloud_verify", {{"file", v}}).is_object()) << v;
  }
};

TEST_F(SyncKilled, NoChangeIsLostWhereverAPushOrAPullIsCut) {
  a.ok("cloud_setup", {{"folder", cloud.string()}, {"password", password}});
  a.exec(
      "INSERT INTO companies (scope, name) VALUES ('personal', 'A0');"
      "INSERT OR REPLACE INTO settings (key, value) VALUES ('vault.path', '\"/Escritorio\"')");
  ASSERT_EQ(a.ok("sync_enable").value("action", ""), "push");
  b.ok("cloud_status");  // its data folder and database
  b.exec("INSERT OR REPLACE INTO settings (key, value) VALUES ('vault.path', '\"/Notebook\"')");
  restore_from(b, folder / versions(folder).back());
  ASSERT_EQ(b.ok("sync_enable").value("action", ""), "pull");
  const std::string a_id = own(a, "deviceId"), b_id = own(b, "deviceId");
  std::vector<std::string> names = {"A0"};
  alike("pareados", names, a_id, b_id);

  // The harness makes no pass of its own; the loopback door makes the start-up pass.
  const std::string set = a.text("SELECT json_extract(value, '$.set') FROM settings WHERE key = 'cloud.backup'");
  const fs::path a_device = folder / sync_device_file_name(set, a_id);
  const std::string sealed = file_text(a_device);
  const fs::path script = a.home / "portas.sh";
  std::ofstream(script) << "(echo '{\"cmd\":\"cloud_status\"}'; sleep 1) | " << QUORVELLE_BIN
                        << " --test-mode repl >/dev/null\n";
  ASSERT_EQ(a.shell("sh '" + script.string() + "'").status, 0);
  EXPECT_EQ(file_text(a_device), sealed) << "repl";
  std::ofstream(script, std::ios::trunc) << QUORVELLE_BIN << " --test-mode serve >/dev/null & pid=$!\n"
                                         << "for i in $(seq 100); do sleep 0.1; cmp -s '" << a_device.string() << "' '"
                                         << (a.home / "antes").string() << "' || break; done\n"
                                         << "kill $pid; wait $pid; true\n";
  std::ofstream(a.home / "antes", std::ios::binary) << sealed;
  ASSERT_EQ(a.shell("sh '" + script.string() + "'").status, 0);
  EXPECT_NE(file_text(a_device), sealed) << "serve";
  EXPECT_EQ(own(a, "lastError"), "");

  for (const char* point : {"file-part-written", "cloud-version-renamed", "sync-pushed"}) {
    const std::string n = std::string("empurra ") + point;
    a.exec("INSERT INTO companies (scope, name) VALUES ('personal', '" + n + "')");
    names.push_back(n);
    Outcome r = a.run("sync_now", Json::object(), point);
    ASSERT_EQ(r.status, test_crash_status) << point << ": " << r.err << r.out;
    a.pass();
    b.pass();
    std::sort(names.begin(), names.end());
    alike(point, names, a_id, b_id);
  }
  for (const char* point : {"sync-pull-prepared", "restore-copied", "sync-installed"}) {
    const std::string n = std::string("puxa ") + point;
    a.exec("INSERT INTO companies (scope, name) VALUES ('personal', '" + n + "')");
    names.push_back(n);
    ASSERT_EQ(a.pass(), "push") << point;
    Outcome r = b.run("sync_now", Json::object(), point);
    ASSERT_EQ(r.status, test_crash_status) << point << ": " << r.err << r.out;
    // The state the killed pull installed with the data is this computer's.
    EXPECT_EQ(own(b, "deviceId"), b_id) << point;
    b.pass();
    a.pass();
    std::sort(names.begin(), names.end());
    alike(point, names, a_id, b_id);
  }
}

// Two passes of one computer at once (a double click, or the window's pass beside a script's),
// over and over, pushing and taking in: each does its work or refuses with the folder's lock
// message, never anything else, and nothing is lost.
TEST_F(SyncKilled, TwoPassesOfOneComputerAtOnceOnlyEverRefuseForTheLock) {
  a.ok("cloud_setup", {{"folder", cloud.string()}, {"password", password}});
  a.exec("INSERT INTO companies (scope, name) VALUES ('personal', 'A0')");
  ASSERT_EQ(a.ok("sync_enable").value("action", ""), "push");
  b.ok("cloud_status");
  restore_from(b, folder / versions(folder).back());
  ASSERT_EQ(b.ok("sync_enable").value("action", ""), "pull");

  const fs::path script = a.home / "dois.sh";
  {
    std::ofstream out(script);
    for (int n : {1, 2})
      out << "(" << QUORVELLE_BIN << " --test-mode call sync_now >'"
          << (a.home / ("saida" + std::to_string(n))).string() << "' 2>'"
          << (a.home / ("erros" + std::to_string(n))).string() << "'; echo $? >'"
          << (a.home / ("status" + std::to_string(n))).string() << "') &\n";
    out << "wait\n";
  }
  std::vector<std::string> names = {"A0"};
  for (int round = 0; round < 16; ++round) {
    // Even rounds push what changed here; odd ones take in what the other computer pushed.
    const std::string n = "R" + std::to_string(round);
    names.push_back(n);
    if (round % 2 == 0) {
      a.exec("INSERT INTO companies (scope, name) VALUES ('personal', '" + n + "')");
    } else {
      b.pass();  // takes in what the computer pushed before
      b.exec("INSERT INTO companies (scope, name) VALUES ('personal', '" + n + "')");
      ASSERT_EQ(b.pass(), "push") << round;
    }
    next_second();
    ASSERT_EQ(a.shell("sh '" + script.string() + "'").status, 0);
    for (int k : {1, 2}) {
      const std::string status = file_text(a.home / ("status" + std::to_string(k)));
      const std::string out = file_text(a.home / ("saida" + std::to_string(k)));
      const std::string err = file_text(a.home / ("erros" + std::to_string(k)));
      if (status == "0\n") continue;
      const std::string why = command_error(err);
      // A start that waited out the other's swap and then its writes past the busy wait is refused
      // before any pass, with the database's own message (seen on a loaded machine).
      if (status == "101\n" && why.find(sql_busy_message) != std::string::npos) continue;
      EXPECT_EQ(status, "1\n") << round << ": " << err;
      // Refused by the pass lock, or, taking in while the other pass holds its share, by the swap.
      EXPECT_TRUE(why == sync_pass_busy || why == data_lock_busy)
          << "round " << round << ", pass " << k << ": " << err << out;
    }
    // Whatever the two did, the next single pass finds the computer in step or pushes or takes in.
    const std::string next = a.pass();
    EXPECT_TRUE(next == "nothing" || next == "push" || next == "pull" || next == "merge") << round << ": " << next;
  }
  ASSERT_NE(b.pass(), "erro");
  ASSERT_NE(a.pass(), "erro");
  std::sort(names.begin(), names.end());
  EXPECT_EQ(a.companies(), names);
  EXPECT_EQ(b.companies(), names);
  EXPECT_EQ(own(a, "lastError"), "");
  for (const auto& e : fs::directory_iterator(folder))
    EXPECT_FALSE(e.path().filename().string().ends_with(".part")) << e.path();
}

}  // namespace
