// The data folder's lock: programs on one data folder share it, and a swap of the database (a
// restore, a pull) goes ahead only while no other program has the folder open.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <future>
#include <thread>

#include "backup.h"
#include "fixtures/sync_computers.h"
#include "restore.h"

namespace fs = std::filesystem;

namespace {

const std::string busy = "outro processo do Quorvelle está usando esta pasta de dados: feche-o e tente de novo";
const std::string password = "senha muito boa";

// Waits (a minute at most, against a hang) until `done` holds.
bool eventually(const std::function<bool()>& done) {
  for (int i = 0; i < 1200; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return done();
}

// --- the lock in this process ---

struct DataLockHere : ::testing::Test {
  TempDir tmp{"trava"};
  const fs::path dir = tmp.path;
};

TEST_F(DataLockHere, ProgramsShareTheFolderAndTheLastShareLetsGo) {
  auto mine = data_lock_share(dir);
  ASSERT_TRUE(mine.ok()) << mine.error();
  EXPECT_TRUE(mine->held());
  EXPECT_EQ(fs::status(dir / "quorvelle.lock").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  OtherProgram other(dir);
  EXPECT_TRUE(other.share());
  other.let_go();
  EXPECT_FALSE(other.alone());

  // A second database of this process on the folder shares the same hold.
  auto second = data_lock_share(dir);
  ASSERT_TRUE(second.ok()) << second.error();
  { DataLock gone = std::move(*mine); }
  EXPECT_FALSE(other.alone()) << "the second share still holds";
  { DataLock gone = std::move(*second); }
  EXPECT_TRUE(other.alone()) << "no share left";
  other.let_go();
}

TEST_F(DataLockHere, ASwapGoesAheadOnlyAloneAndGivesTheShareBack) {
  auto mine = data_lock_share(dir);
  ASSERT_TRUE(mine.ok()) << mine.error();
  OtherProgram other(dir);
  ASSERT_TRUE(other.share());
  auto refused = data_lock_swap(dir);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), busy);
  other.let_go();
  EXPECT_FALSE(other.alone()) << "the refusal kept this process's share";
  other.let_go();

  {
    auto swap = data_lock_swap(dir);
    ASSERT_TRUE(swap.ok()) << swap.error();
    EXPECT_FALSE(other.share()) << "a swap holds it alone";
    {
      auto nested = data_lock_swap(dir);
      ASSERT_TRUE(nested.ok()) << nested.error();
    }
    EXPECT_FALSE(other.share()) << "the outer swap still holds it alone";
  }
  EXPECT_TRUE(other.share()) << "back to shared";
  other.let_go();
  EXPECT_FALSE(other.alone()) << "this process's share is back";
}

TEST_F(DataLockHere, ASwapWithoutAShareHoldsTheLockForItsLengthOnly) {
  OtherProgram other(dir);
  ASSERT_TRUE(other.share());
  auto refused = data_lock_swap(dir);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), busy);
  other.let_go();
  {
    auto swap = data_lock_swap(dir);
    ASSERT_TRUE(swap.ok()) << swap.error();
    EXPECT_FALSE(other.share());
  }
  EXPECT_TRUE(other.alone()) << "nothing left held";
  other.let_go();
}

// Two programs that both have the folder open and both try to swap it, over and over: neither may
// ever go ahead. (Linux lets a shared lock go while it tries to make it exclusive; two tries at
// once must not let one of them in while the other still has its database open.)
TEST_F(DataLockHere, TwoProgramsTryingToSwapAtOnceNeverGetIn) {
  // Both have the folder open before either tries, and keep it open until both are done.
  int ready[2], go[2], done[2], end[2];
  for (int* p : {ready, go, done, end}) ASSERT_EQ(::pipe(p), 0);
  auto step = [](int to, int from) {
    char c = 1;
    if (to >= 0 && ::write(to, &c, 1) != 1) ::_exit(3);
    if (from >= 0 && ::read(from, &c, 1) != 1) ::_exit(3);
  };
  auto contend = [&]() -> int {
    auto mine = data_lock_share(dir);
    if (!mine) return 2;
    step(ready[1], go[0]);
    int got_in = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
    while (std::chrono::steady_clock::now() < until)
      if (auto swap = data_lock_swap(dir)) ++got_in;
    step(done[1], end[0]);
    return got_in > 0 ? 1 : 0;
  };
  pid_t kids[2];
  for (auto& k : kids) {
    k = ::fork();
    ASSERT_GE(k, 0);
    if (k == 0) ::_exit(contend());
  }
  for (auto [to, from] :
       {std::pair{-1, ready[0]}, std::pair{-1, ready[0]}, std::pair{go[1], -1}, std::pair{go[1], -1},
        std::pair{-1, done[0]}, std::pair{-1, done[0]}, std::pair{end[1], -1}, std::pair{end[1], -1}}) {
    char c = 1;
    if (to >= 0) {
      ASSERT_EQ(::write(to, &c, 1), 1);
    }
    if (from >= 0) {
      ASSERT_EQ(::read(from, &c, 1), 1);
    }
  }
  for (pid_t k : kids) {
    int status = 0;
    ASSERT_EQ(::waitpid(k, &status, 0), k);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "a swap went ahead while the other program had the folder open";
  }
  for (int* p : {ready, go, done, end}) {
    ::close(p[0]);
    ::close(p[1]);
  }
}

TEST_F(DataLockHere, AShareWaitsABoundedTimeForAProgramHoldingTheLockAlone) {
  OtherProgram other(dir);
  ASSERT_TRUE(other.alone());
  int told = 0;
  const auto started = std::chrono::steady_clock::now();
  auto refused = data_lock_share(dir, [&] { ++told; });
  const auto waited = std::chrono::steady_clock::now() - started;
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), data_lock_swap_waited);
  EXPECT_EQ(told, 1);
  EXPECT_GE(waited, data_lock_wait);

  // Let go during the wait, the share is taken then.
  told = 0;
  std::thread letting_go([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    other.let_go();
  });
  auto taken = data_lock_share(dir, [&] { ++told; });
  letting_go.join();
  ASSERT_TRUE(taken.ok()) << taken.error();
  EXPECT_EQ(told, 1);
  EXPECT_FALSE(other.alone());
}

TEST_F(DataLockHere, OneSetUpAtATimeWhateverHoldsTheShares) {
  auto mine = data_lock_share(dir);
  ASSERT_TRUE(mine.ok()) << mine.error();
  auto first = data_lock_setup(dir);
  ASSERT_TRUE(first.ok()) << first.error();
  OtherProgram other(dir);
  EXPECT_TRUE(other.share()) << "a set-up keeps out no share";
  other.let_go();

  int told = 0;
  auto second = std::async(std::launch::async, [&] { return data_lock_setup(dir, [&] { ++told; }); });
  EXPECT_EQ(second.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
  { DataSetup gone = std::move(*first); }
  auto got = second.get();
  ASSERT_TRUE(got.ok()) << got.error();
  EXPECT_EQ(told, 1);
  // Held long past the wait, the next one is refused, saying what it waited for.
  auto third = data_lock_setup(dir);
  ASSERT_FALSE(third.ok());
  EXPECT_EQ(third.error(), data_lock_setup_waited);
}

// Starts on a database that exists only look at the set-up: looks never keep each other out, a
// set-up keeps them out, and a look keeps out a set-up.
TEST_F(DataLockHere, LooksAtTheSetUpShareItAndWaitOnlyForASetUp) {
  auto first = data_lock_setup_look(dir);
  ASSERT_TRUE(first.ok()) << first.error();
  const auto asked = std::chrono::steady_clock::now();
  auto second = data_lock_setup_look(dir, [] { ADD_FAILURE() << "a look waited for a look"; });
  ASSERT_TRUE(second.ok()) << second.error();
  EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(1));

  auto setting_up = std::async(std::launch::async, [&] { return data_lock_setup(dir); });
  EXPECT_EQ(setting_up.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
  { DataSetup gone = std::move(*first); }
  { DataSetup gone = std::move(*second); }
  auto held = setting_up.get();
  ASSERT_TRUE(held.ok()) << held.error();

  int told = 0;
  auto refused = data_lock_setup_look(dir, [&] { ++told; });
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), data_lock_setup_waited);
  EXPECT_EQ(told, 1);
  { DataSetup gone = std::move(*held); }
  EXPECT_TRUE(data_lock_setup_look(dir).ok());
}

// A second pass is refused at once, not queued: what it would push is what the first one pushes.
TEST_F(DataLockHere, OneSyncPassAtATimeRefusedAtOnceAndApartFromTheOtherHolds) {
  auto mine = data_lock_share(dir);
  ASSERT_TRUE(mine.ok()) << mine.error();
  auto setting_up = data_lock_setup(dir);
  ASSERT_TRUE(setting_up.ok()) << "a set-up and a pass keep each other out of nothing";
  auto first = data_lock_pass(dir);
  ASSERT_TRUE(first.ok()) << first.error();
  OtherProgram other(dir);
  EXPECT_TRUE(other.share()) << "a pass keeps out no share";
  other.let_go();

  const auto asked = std::chrono::steady_clock::now();
  auto second = data_lock_pass(dir);
  ASSERT_FALSE(second.ok());
  EXPECT_EQ(second.error(), sync_pass_busy);
  EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(1)) << "refused without waiting";

  // Another process's pass: the same byte, taken on a descriptor of its own.
  struct flock byte {};
  byte.l_type = F_WRLCK;
  byte.l_whence = SEEK_SET;
  byte.l_start = 2;
  byte.l_len = 1;
  EXPECT_NE(::fcntl(other.fd, F_OFD_SETLK, &byte), 0) << "held by this process's pass";
  { DataSetup gone = std::move(*first); }
  ASSERT_EQ(::fcntl(other.fd, F_OFD_SETLK, &byte), 0) << "let go with the pass";
  auto third = data_lock_pass(dir);
  ASSERT_FALSE(third.ok());
  EXPECT_EQ(third.error(), sync_pass_busy);
  byte.l_type = F_UNLCK;
  ASSERT_EQ(::fcntl(other.fd, F_OFD_SETLK, &byte), 0);
  EXPECT_TRUE(data_lock_pass(dir).ok());
}

TEST_F(DataLockHere, AFolderWhoseLockFileCannotBeMadeFailsToShare) {
  fs::create_directory(dir / "quorvelle.lock");
  auto r = data_lock_share(dir);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().rfind("não foi possível travar a pasta de dados: ", 0), 0u) << r.error();
}

// A database a test opens itself holds no share, yet its restore waits for other programs too.
TEST(DataLockRestore, IsRefusedBeforeAnythingWhileAnotherProgramHasTheFolder) {
  TempDir tmp{"trava-restaura"};
  LiveDb live;
  live.open(tmp.path);
  live.exec("INSERT INTO organizations (id, name) VALUES ('antes', 'Antes')");
  auto copy = db_backup(live.conn(), live.db.backups_dir, "manual", 10);
  ASSERT_TRUE(copy.ok()) << copy.error();
  live.exec("INSERT INTO organizations (id, name) VALUES ('depois', 'Depois')");
  std::vector<std::string> before;
  for (const auto& e : fs::directory_iterator(live.db.backups_dir)) before.push_back(e.path().filename().string());

  OtherProgram other(tmp.path);
  ASSERT_TRUE(other.share());
  auto r = db_restore_from_file(live.conn(), copy->path, live.db.backups_dir, 10, live_db_key);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), busy);
  EXPECT_EQ(live.column("SELECT id FROM organizations ORDER BY id"), (std::vector<std::string>{"antes", "depois"}));
  std::vector<std::string> after;
  for (const auto& e : fs::directory_iterator(live.db.backups_dir)) after.push_back(e.path().filename().string());
  EXPECT_EQ(after, before) << "no safety copy, no temporary file";

  other.let_go();
  auto done = db_restore_from_file(live.conn(), copy->path, live.db.backups_dir, 10, live_db_key);
  ASSERT_TRUE(done.ok()) << done.error();
  EXPECT_EQ(live.column("SELECT id FROM organizations ORDER BY id"), std::vector<std::string>{"antes"});
  EXPECT_TRUE(other.alone()) << "the restore let the lock go";
}

// --- programs side by side, through the executable ---

// A `repl` kept open on a box's data folder, as a window would be: a keyring of its own holding
// the same database key, one command answered, its input held open until stop().
struct OpenRepl {
  TempDir place{"repl-aberto"};
  const fs::path stop_mark = place.path / "fim", status_file = place.path / "status", out = place.path / "saida";
  bool running = false;

  void start(const SyncBox& box) {
    const std::string wrapper = std::string(QUORVELLE_SOURCE_DIR) + "/tests/fakes/with-keyring --home '" +
                                (place.path / "chaveiro").string() + "' ";
    const std::string store = wrapper + "sh -c 'printf %s " + SyncBox::db_key +
                              " | secret-tool store --label=\"Quorvelle: teste.banco.chave\" service dev.quorvelle.app "
                              "account teste.banco.chave' >/dev/null 2>&1";
    ASSERT_EQ(std::system(store.c_str()), 0);
    const fs::path script = place.path / "repl.sh";
    std::ofstream(script) << "(echo '{\"cmd\":\"app_mode\"}'; while [ ! -e '" << stop_mark.string()
                          << "' ]; do sleep 0.05; done) | XDG_DATA_HOME='" << box.home.string() << "' " << wrapper
                          << QUORVELLE_BIN << " --test-mode repl >'" << out.string() << "' 2>'" << out.string()
                          << ".erros'\n"
                          << "echo $? >'" << status_file.string() << ".part' && mv '" << status_file.string()
                          << ".part' '" << status_file.string() << "'\n";
    ASSERT_EQ(std::system(("sh '" + script.string() + "' </dev/null >/dev/null 2>&1 &").c_str()), 0);
    running = true;
    // Its first answer comes once its start-up is done, and with it the folder's share.
    ASSERT_TRUE(eventually([&] { return file_text(out).find('\n') != std::string::npos; })) << file_text(out);
    ASSERT_EQ(file_text(out).rfind("{\"ok\":", 0), 0u) << file_text(out) << file_text(out.string() + ".erros");
  }
  // Closes its input and waits for its end; its exit status.
  std::string stop() {
    if (!running) return "";
    running = false;
    std::ofstream(stop_mark) << "";
    EXPECT_TRUE(eventually([&] { return fs::exists(status_file); })) << "the repl did not end";
    return file_text(status_file);
  }
  ~OpenRepl() { stop(); }
};

std::vector<std::string> names_of(const Json& list) {
  std::vector<std::string> out;
  for (const auto& b : list) out.push_back(b["name"].get<std::string>());
  return out;
}

TEST(DataLockDoors, ARestoreWaitsUntilNoOtherProgramHasTheFolderOpen) {
  SyncBox box;
  box.start("Escritorio");
  box.spaced = false;
  const std::string name = box.ok("backup_now").value("name", "");
  ASSERT_FALSE(name.empty());
  box.exec("INSERT INTO companies (scope, name) VALUES ('personal', 'Depois')");

  OpenRepl beside;
  ASSERT_NO_FATAL_FAILURE(beside.start(box));
  Outcome refused = box.run("backup_restore", {{"name", name}});
  EXPECT_EQ(refused.status, 1) << refused.out;
  EXPECT_EQ(refused.err, busy + "\n");
  EXPECT_EQ(box.companies(), std::vector<std::string>{"Depois"});
  EXPECT_EQ(box.safety_copies(), 0u);

  // Every other command works beside it, writers too.
  Outcome set = box.run("setting_set", {{"key", "backup.auto"}, {"value", false}});
  EXPECT_EQ(set.status, 0) << set.err;
  EXPECT_EQ(box.text("SELECT value FROM settings WHERE key = 'backup.auto'"), "false");
  EXPECT_EQ(names_of(box.ok("backups_list")), std::vector<std::string>{name});

  EXPECT_EQ(beside.stop(), "0\n");
  Outcome done = box.run("backup_restore", {{"name", name}});
  EXPECT_EQ(done.status, 0) << done.err;
  EXPECT_EQ(box.companies(), std::vector<std::string>{});
  EXPECT_EQ(box.safety_copies(), 1u);
}

// A program that holds the lock alone and never lets go (anything that takes the lock file) keeps
// no door waiting for good: each waits data_lock_wait, saying so, then ends with status 101 and the
// lock's message. One that lets go during the wait lets the start go on.
TEST(DataLockDoors, AStartWaitsABoundedTimeForAProgramHoldingTheFolderAlone) {
  SyncBox box;
  box.start("Escritorio");
  box.spaced = false;
  box.ok("app_mode");  // its data folder and database
  OtherProgram holder(box.data);
  ASSERT_TRUE(holder.alone());
  const std::string waiting = "esperando outro processo do Quorvelle…\n";
  struct Door {
    const char* name;
    std::string command;
  };
  const std::string bin = std::string("timeout 20 ") + QUORVELLE_BIN + " --test-mode ";
  for (const Door& d :
       {Door{"call", bin + "call app_mode"}, Door{"repl", bin + "repl"}, Door{"serve", bin + "serve"}}) {
    Outcome r = box.shell(d.command);
    EXPECT_EQ(r.status, 101) << d.name << ": " << r.err;
    EXPECT_EQ(r.err.rfind(waiting, 0), 0u) << d.name << ": " << r.err;
    EXPECT_TRUE(r.err.ends_with(std::string(data_lock_swap_waited) + "\n")) << d.name << ": " << r.err;
    EXPECT_EQ(r.out, "") << d.name;
  }

  fs::remove(box.home / "err.txt");
  auto started = std::async(std::launch::async, [&] { return box.run("app_mode"); });
  ASSERT_TRUE(eventually([&] { return file_text(box.home / "err.txt").find(waiting) != std::string::npos; }));
  holder.let_go();
  Outcome r = started.get();
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, waiting);
}

// Many writers started at once on one database, every process (the keyring's too) held to one
// processor as a loaded machine holds them, beside a program that keeps the folder open: none
// waits on another's start (its keyring lookup above all), so every one is served, whatever the
// order the processor runs them in.
TEST(DataLockDoors, ManyWritersStartedAtOnceOnOneProcessorAreAllServed) {
  SyncBox box;
  box.start("Escritorio");
  box.spaced = false;
  box.ok("app_mode");  // its data folder and database
  OpenRepl beside;
  ASSERT_NO_FATAL_FAILURE(beside.start(box));
  constexpr int writers = 80, rounds = 2;
  const fs::path script = box.home / "muitos.sh";
  {
    std::ofstream out(script);
    out << "for r in $(seq " << rounds << "); do\n"
        << "  for i in $(seq " << writers << "); do (" << QUORVELLE_BIN
        << " --test-mode call org_save \"{\\\"id\\\":null,\\\"name\\\":\\\"Empresa $r-$i\\\"}\" >/dev/null "
        << "2>'" << box.home.string() << "'/erros-$r-$i; echo $? >'" << box.home.string() << "'/status-$r-$i) & done\n"
        << "  wait\n"
        << "done\n";
  }
  Outcome r = keyring_shell(box.home, "sh '" + script.string() + "'", "", "taskset -c 0 env ");
  ASSERT_EQ(r.status, 0) << r.err;
  int served = 0;
  for (int round = 1; round <= rounds; ++round)
    for (int i = 1; i <= writers; ++i) {
      const std::string k = std::to_string(round) + "-" + std::to_string(i);
      const bool ok = file_text(box.home / ("status-" + k)) == "0\n";
      served += ok;
      EXPECT_TRUE(ok) << "writer " << k << ", status " << file_text(box.home / ("status-" + k)) << ": "
                      << file_text(box.home / ("erros-" + k));
    }
  EXPECT_EQ(served, writers * rounds);
  EXPECT_EQ(box.text("SELECT count(*) FROM organizations WHERE name LIKE 'Empresa %'"),
            std::to_string(writers * rounds));
  EXPECT_EQ(beside.stop(), "0\n");
}

// Two programs started at once on a fresh install (no database, no key): one makes the key and the
// database, the other waits for it and opens them, every time.
TEST(DataLockDoors, TwoProgramsAtAFreshInstallBothOpenTheOneDatabase) {
  TempDir home{"instalacao"};
  const fs::path script = home.path / "duas.sh";
  constexpr int tries = 30;
  {
    std::ofstream out(script);
    out << "for i in $(seq " << tries << "); do\n"
        << "  secret-tool clear service dev.quorvelle.app account teste.banco.chave\n"
        << "  d='" << home.path.string() << "'/vez$i; mkdir -p \"$d\"\n"
        << "  for n in 1 2; do (XDG_DATA_HOME=\"$d\" " << QUORVELLE_BIN
        << " --test-mode call db_info >\"$d/saida$n\" 2>\"$d/erros$n\"; echo $? >\"$d/status$n\") & done\n"
        << "  wait\n"
        << "  XDG_DATA_HOME=\"$d\" " << QUORVELLE_BIN
        << " --test-mode call db_info >\"$d/saida3\" 2>\"$d/erros3\"; echo $? >\"$d/status3\"\n"
        << "done\n";
  }
  Outcome r = keyring_shell(home.path, "sh '" + script.string() + "'");
  ASSERT_EQ(r.status, 0) << r.err;
  int opened = 0;
  for (int i = 1; i <= tries; ++i) {
    const fs::path d = home.path / ("vez" + std::to_string(i));
    bool all = true;
    for (int n = 1; n <= 3; ++n) {
      const std::string k = std::to_string(n);
      const bool ok = file_text(d / ("status" + k)) == "0\n";
      all = all && ok;
      EXPECT_TRUE(ok) << "try " << i << ", program " << n << ": " << file_text(d / ("erros" + k));
    }
    opened += all;
  }
  EXPECT_EQ(opened, tries);
}

// Two computers paired through a shared folder; the second takes in what the first pushed only
// while no other program has its data folder open.
struct DataLockSync : ::testing::Test {
  TempDir shared{"trava-nuvem"};
  const fs::path cloud = shared.path;
  const fs::path folder = cloud / "Quorvelle";
  SyncBox a, b;

  void SetUp() override {
    a.start("Escritorio");
    b.start("Notebook");
  }
  std::string restore_from(SyncBox& box, const fs::path& path) {
    Outcome r = box.restore_picked(path, password);
    EXPECT_EQ(r.status, 0) << r.err;
    return r.out;
  }
  std::vector<std::string> versions() {
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec))
      if (e.path().extension() == ".qbak") out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }
};

TEST_F(DataLockSync, APullAndACloudRestoreWaitUntilNoOtherProgramHasTheFolderOpen) {
  a.ok("cloud_setup", {{"folder", cloud.string()}, {"password", password}});
  a.exec("INSERT INTO companies (scope, name) VALUES ('personal', 'A0')");
  ASSERT_EQ(a.ok("sync_enable").value("action", ""), "push");
  b.ok("cloud_status");
  ASSERT_NE(restore_from(b, folder / versions().back()).find("pre-restauracao"), std::string::npos);
  ASSERT_EQ(b.ok("sync_enable").value("action", ""), "pull");
  a.exec("INSERT INTO companies (scope, name) VALUES ('personal', 'A1')");
  ASSERT_EQ(a.pass(), "push");
  const size_t copies = b.safety_copies();

  OpenRepl beside;
  ASSERT_NO_FATAL_FAILURE(beside.start(b));
  Outcome pull = b.run("sync_now");
  EXPECT_EQ(pull.status, 1) << pull.out;
  EXPECT_EQ(pull.err, busy + "\n");
  EXPECT_EQ(b.companies(), std::vector<std::string>{"A0"});
  const std::string why = b.own("lastError");
  EXPECT_TRUE(why.ends_with(" · " + busy)) << why;
  EXPECT_EQ(restore_from(b, folder / versions().back()), "{\"err\":" + Json(busy).dump() + "}\n");
  EXPECT_EQ(b.companies(), std::vector<std::string>{"A0"});
  EXPECT_EQ(b.safety_copies(), copies);
  EXPECT_EQ(b.ok("sync_status").value("enabled", false), true) << "other commands work beside it";

  EXPECT_EQ(beside.stop(), "0\n");
  EXPECT_EQ(b.pass(), "pull");
  EXPECT_EQ(b.companies(), (std::vector<std::string>{"A0", "A1"}));
  EXPECT_EQ(b.own("lastError"), "");
}

}  // namespace
