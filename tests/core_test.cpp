// Core bodies and the small shared helpers: memory rounding, the welcome marker, notices,
// the database lock, device name, hex and tmp folder.
#include "lib/core.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <thread>
#include <vector>

#include "common/files.h"
#include "db.h"
#include "extras.h"
#include "fixtures/live.h"
#include "lib/setup.h"
#include "security.h"

namespace fs = std::filesystem;

namespace {

// 15 7/8 GiB gives 16, 7 1/2 gives 8, and one byte less gives 7. UINT64_MAX is about 2^34 GiB,
// more than 32 bits hold, so the answer stops at 4294967295; adding half a GiB before dividing
// would wrap around and give 0.
TEST(AiRam, RoundsToTheNearestGibHalvesUp) {
  constexpr uint64_t gib = uint64_t{1} << 30;
  struct Case {
    uint64_t bytes;
    uint32_t want;
  } cases[] = {
      {gib * 15 + gib * 7 / 8, 16}, {gib * 7 + gib / 2, 8}, {gib * 7 + gib / 2 - 1, 7}, {0, 0}, {gib / 2, 1},
      {UINT64_MAX, 4294967295u},
  };
  for (const auto& c : cases) EXPECT_EQ(ram_gib(c.bytes), c.want) << c.bytes;
  // The machine's real amount is unknown to the test, so it can only require more than zero.
  EXPECT_GT(*ai_ram(), 0u);
}

// The marker's presence alone makes the installation fresh; its content only supplies the model.
// Text that is not JSON, or a model that is not a string, still counts as fresh but gives no
// model, while an empty string is kept as an empty model.
TEST(AppMode, WelcomeMarkerReadAndRemovedTwice) {
  TempDir dir;
  struct Case {
    const char* content;  // nullptr: no marker
    bool fresh;
    std::optional<std::string> model;
  } cases[] = {
      {nullptr, false, std::nullopt},     {R"({"model":"qwen2.5:7b"})", true, "qwen2.5:7b"},
      {R"({"model":""})", true, ""},      {R"({"model":7})", true, std::nullopt},
      {"não é json", true, std::nullopt},
  };
  for (const auto& c : cases) {
    // The marker of the case before is removed first, or the nullptr case and the shorter contents
    // would depend on what ran earlier.
    fs::remove(dir.path / "welcome.pending");
    if (c.content) std::ofstream(dir.path / "welcome.pending") << c.content;
    AppMode m = app_mode_read(dir.path, false);
    EXPECT_EQ(m.fresh_install, c.fresh) << (c.content ? c.content : "(none)");
    EXPECT_EQ(m.install_model, c.model) << (c.content ? c.content : "(none)");
  }
  // The last case left its marker in place, so this mode is fresh. The second app_welcome_done
  // finds no file to remove and must succeed all the same.
  AppMode m = app_mode_read(dir.path, false);
  EXPECT_TRUE(app_welcome_done(m).ok());
  EXPECT_FALSE(fs::exists(dir.path / "welcome.pending"));
  EXPECT_FALSE(m.fresh_install);
  EXPECT_TRUE(app_welcome_done(m).ok());
  EXPECT_FALSE(m.fresh_install);
}

// Once the first opening is answered, every later mounting of the page (a reload, the return
// from the lock screen) asks app_mode again and must not be greeted as a new installation.
using FirstOpening = LiveApp;
TEST_F(FirstOpening, AnsweredOnceItStaysAnsweredForTheRestOfTheRun) {
  std::ofstream(dir / "welcome.pending") << R"({"model":"qwen2.5:7b"})";
  // The marker has to exist before this read: without it app_mode_read reports no fresh
  // installation, and the test would have nothing to answer.
  mode = app_mode_read(dir, false);
  // Each call sends app_mode again, as a page being mounted does, so every check sees the state
  // after the step before it.
  auto fresh = [&] { return json_parse(ok("app_mode")).value()["freshInstall"]; };
  EXPECT_EQ(fresh(), true);
  EXPECT_EQ(fresh(), true) << "asking does not answer the first opening";
  EXPECT_EQ(ok("app_welcome_done"), "null");
  EXPECT_FALSE(fs::exists(dir / "welcome.pending"));
  EXPECT_EQ(fresh(), false);
  EXPECT_EQ(ok("app_welcome_done"), "null");
  EXPECT_EQ(fresh(), false);
}

TEST(Notices, PrivateWhileLockedAndCleanedOtherwise) {
  Sec sec;
  App app;
  app.sec = &sec;
  std::vector<std::pair<std::string, std::string>> shown;
  // The recorder takes the place of the system's notifier and keeps the title and body exactly as
  // notify_send hands them over.
  app.notify = [&](const std::string& t, const std::string& b) {
    shown.emplace_back(t, b);
    return std::string();
  };
  // Control characters go from both texts, but the body keeps its line break: "linha\t2" becomes
  // "linha2". The 515 characters left of the body are then cut to 400.
  notify_send(app, "Prazo\x07 hoje\r", "linha 1\nlinha\t2 " + std::string(500, 'x'));
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].first, "Prazo hoje");
  EXPECT_EQ(shown[0].second.substr(0, 15), "linha 1\nlinha2 ");
  EXPECT_EQ(shown[0].second.size(), 400u);

  {
    // The flag is changed under its lock, and the inner block lets the guard go before notify_send
    // runs.
    auto g = sec.lock.lock();
    sec.locked = true;
  }
  // While locked, neither the client nor the amount may reach the screen, so both texts are
  // replaced by fixed ones.
  notify_send(app, "Cliente X deve R$ 500", "detalhe");
  EXPECT_EQ(shown.back(), std::make_pair(std::string("Quorvelle"),
                                         std::string("Você tem um aviso novo. Abra o Quorvelle para ver.")));
}

TEST(DbLock, FaultWhileHoldingItBreaksItForGood) {
  AppDb db;
  db.conn = db_open(":memory:", std::nullopt).value();
  { ASSERT_TRUE(db_lock(db).ok()); }
  // The exception passes while `g` is alive, so the guard is destroyed by unwinding, and that
  // marks the lock as broken. The successful lock just before shows that the connection itself was
  // usable.
  try {
    auto g = db_lock(db);
    ASSERT_TRUE(g.ok());
    throw std::runtime_error("falha no meio da escrita");
  } catch (const std::runtime_error&) {
  }
  // Asked twice, because the first refusal must not clear the mark.
  for (int i = 0; i < 2; ++i) {
    auto g = db_lock(db);
    ASSERT_FALSE(g.ok());
    EXPECT_EQ(g.error(), "banco indisponível");
  }
}

// The counterpart of the fault above: here the guard is destroyed by an ordinary return, so an
// error in the body's result does not count as a fault.
TEST(DbLock, ErrorReturnedNormallyLeavesItUsable) {
  AppDb db;
  db.conn = db_open(":memory:", std::nullopt).value();
  auto body = [&]() -> Result<void> {
    auto g = db_lock(db);
    if (!g) return std::move(g).take_error();
    return fail("dê um nome ao projeto");
  };
  EXPECT_FALSE(body().ok());
  EXPECT_TRUE(db_lock(db).ok());
}

// A missing connection gives the same message as a broken lock, so a caller has one refusal to
// handle.
TEST(DbLock, NoConnectionIsUnavailable) {
  AppDb db;
  EXPECT_EQ(db_lock(db).error(), "banco indisponível");
}

TEST(Files, WritersOfTheSameNameAtOnceEachGetANameOfTheirOwn) {
  TempDir folder{"write-new"};
  // Taking "v.qbak" beforehand makes index 0 fail for all eight threads, which then compete for
  // the numbered names.
  std::ofstream(folder.path / "v.qbak") << "já estava";
  constexpr int writers = 8;
  std::vector<std::string> names(writers);
  std::vector<std::thread> threads;
  for (int w = 0; w < writers; ++w)
    threads.emplace_back([&, w] {
      // The callback names attempt i: 0 is "v.qbak", 1 is "v-1.qbak" and so on, until a name is
      // free.
      auto r = file_write_new(folder.path, "escritor " + std::to_string(w), [](int i) {
        return i == 0 ? std::string("v.qbak") : "v-" + std::to_string(i) + ".qbak";
      });
      // Each thread writes only its own slot of a vector sized beforehand, so no lock is needed.
      // An error is stored as text and then fails the checks below, since no file has that name.
      names[w] = r ? *r : "erro: " + r.error();
    });
  for (auto& t : threads) t.join();
  std::set<std::string> distinct(names.begin(), names.end());
  EXPECT_EQ(distinct.size(), size_t(writers));
  EXPECT_EQ(file_text(folder.path / "v.qbak"), "já estava") << "never replaced";
  for (int w = 0; w < writers; ++w) EXPECT_EQ(file_text(folder.path / names[w]), "escritor " + std::to_string(w));
  for (const auto& e : fs::directory_iterator(folder.path))
    EXPECT_FALSE(e.path().string().ends_with(".part")) << e.path();
}

// Two writers of one name at once (this computer's device file written by the window's pass and a
// script's): each puts a whole file in place, and neither removes or renames the other's sibling.
TEST(Files, WritersReplacingOneNameAtOnceEachSucceed) {
  TempDir folder{"write-replace"};
  const fs::path target = folder.path / "aparelho.qdev";
  constexpr int writers = 8, rounds = 50;
  std::vector<std::string> failures(writers);
  std::vector<std::thread> threads;
  for (int w = 0; w < writers; ++w)
    threads.emplace_back([&, w] {
      // A thread stops at its first failure, which keeps that error from being overwritten by a
      // later round.
      for (int i = 0; i < rounds && failures[w].empty(); ++i)
        if (auto r = file_write_replace(target, std::string(4096, static_cast<char>('a' + w))); !r)
          failures[w] = r.error();
    });
  for (auto& t : threads) t.join();
  for (int w = 0; w < writers; ++w) EXPECT_EQ(failures[w], "") << "writer " << w;
  // Which writer comes last is not fixed, so only wholeness is checked: 4096 bytes, all the same
  // letter. Two letters in one file would mean mixed writes.
  const std::string last = file_text(target);
  EXPECT_EQ(last.size(), 4096u);
  EXPECT_EQ(last.find_first_not_of(last[0]), std::string::npos) << "one writer's whole file";
  for (const auto& e : fs::directory_iterator(folder.path)) EXPECT_EQ(e.path(), target) << "left behind";
}

// A writer killed before its rename leaves its sibling; the next write of that name removes it
// once its process is gone, and leaves a live writer's and every other name alone.
TEST(Files, AReplaceRemovesOnlySiblingsOfItsNameWhoseWriterIsGone) {
  TempDir folder{"write-replace-sobras"};
  const fs::path target = folder.path / "uso.json";
  const std::string dead = std::to_string(::getpid() + 400000);  // above any pid the system gives
  // The parent process is running while the test does, and it is not the process that calls
  // file_write_replace.
  const std::string alive = std::to_string(::getppid());
  struct Case {
    std::string name;
    bool removed;
  };
  // A leftover matches as the target's name, a dot, a process id, a dash, eight hex digits and the
  // suffix. Each later case breaks one part of that form, or has a live process, and must stay.
  const Case cases[] = {
      {"uso.json." + dead + "-0a1b2c3d.tmp", true},
      {"uso.json." + alive + "-0a1b2c3d.tmp", false},
      {"uso.json." + dead + "-0a1b2c3d.part", false},  // another suffix: another writer's
      {"outro.json." + dead + "-0a1b2c3d.tmp", false},
      {"uso.json." + dead + ".tmp", false},
      {"uso.json.tmp", false},
  };
  for (const Case& c : cases) std::ofstream(folder.path / c.name) << "sobra";
  ASSERT_TRUE(file_write_replace(target, "{}", 0600, ".tmp").ok());
  EXPECT_EQ(file_text(target), "{}");
  for (const Case& c : cases) EXPECT_EQ(fs::exists(folder.path / c.name), !c.removed) << c.name;
}

// The first hex input is built with its length because its leading zero byte would end a C string.
// The byte 0xab is negative where char is signed, so 32 of them giving 64 digits also rules out
// sign extension.
TEST(Extras, HexTmpSiblingAndDeviceName) {
  EXPECT_EQ(hex_lower(std::string("\x00\xff\x10", 3)), "00ff10");
  EXPECT_EQ(hex_lower(""), "");
  EXPECT_EQ(hex_lower(std::string(32, '\xab')).size(), 64u);
  EXPECT_EQ(path_tmp_sibling("/dados/quorvelle.db"), fs::path("/dados/tmp"));
  EXPECT_EQ(path_tmp_sibling("/"), fs::temp_directory_path());
  EXPECT_EQ(path_tmp_sibling("quorvelle.db"), fs::temp_directory_path());

  // setenv may invalidate what getenv returned, so the values are copied. Afterwards the pointers
  // only tell whether each variable was set.
  const char* saved_c = std::getenv("COMPUTERNAME");
  const char* saved_h = std::getenv("HOSTNAME");
  std::string keep_c = saved_c ? saved_c : "", keep_h = saved_h ? saved_h : "";
  setenv("COMPUTERNAME", "ESCRITORIO-2", 1);
  setenv("HOSTNAME", "outro", 1);
  EXPECT_EQ(device_name(), "ESCRITORIO-2");
  unsetenv("COMPUTERNAME");
  EXPECT_EQ(device_name(), "outro");
  setenv("HOSTNAME", "", 1);
  EXPECT_EQ(device_name(), "");  // set but empty stays empty
  unsetenv("HOSTNAME");
  EXPECT_FALSE(device_name().empty());  // the kernel's host name
  // Both variables are unset by now, so one that was not set at the start needs nothing.
  if (saved_c) setenv("COMPUTERNAME", keep_c.c_str(), 1);
  if (saved_h) setenv("HOSTNAME", keep_h.c_str(), 1);
}

// The page's errors through the executable: the record in the data folder's log file, cleaned and
// cut, and a file that never grows past its size but rotates.
using PageErrorLog = KeyringHome;

TEST_F(PageErrorLog, APageErrorIsWrittenCleanedAndCutToTheLogFile) {
  const fs::path folder = home / "dev.quorvelle.app" / "logs";
  // The stack's first line takes 16 characters with its line break, so 3984 of the 5000 letters
  // fit within the cut at 4000.
  const std::string long_stack = "at b (x.js:1:2)\n" + std::string(5000, 's');
  // The message carries a line break followed by what looks like a record's header; on the log it
  // must stay within the real record's line.
  Json args = {{"screen", "/financas"},
               {"message", "TypeError: linha\r\n[2026-01-01 error app_lib] forjada\x01 " + std::string(300, 'm')},
               {"stack", long_stack}};
  // The JSON holds no single quote and its line breaks are escaped, so the shell passes it on as
  // one argument.
  Outcome r = shell(std::string(QUORVELLE_BIN) + " call app_page_error '" + args.dump() + "'");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "null\n");
  EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
  const std::string log = file_text(folder / "quorvelle.log");
  // One record: its own line, the page's text kept on it, the stack indented below.
  std::smatch m;
  // The groups are the message, the run of letters in the stack and the ellipsis. The first one
  // excludes line breaks, so a message split over two lines would not match.
  ASSERT_TRUE(std::regex_search(
      log, m,
      std::regex(
          R"(\n?\[[^\]]+ error app_lib::page\] erro na página em /financas: ([^\n]*)\n  at b \(x\.js:1:2\)\n  (s+)(…?)\n)")))
      << log;
  // Carriage return, line feed and \x01 each become one space, which gives the double spaces. The
  // message is cut at 200 characters and the ellipsis comes on top of them.
  const std::string cleaned = "TypeError: linha  [2026-01-01 error app_lib] forjada  ";
  EXPECT_EQ(m[1].str(), cleaned + std::string(200 - cleaned.size(), 'm') + "…");
  EXPECT_EQ(m[2].str().size() + std::string("at b (x.js:1:2)\n").size(), 4000u);
  EXPECT_EQ(m[3].str(), "…");
}

TEST_F(PageErrorLog, TheLogFileRotatesAndStaysAFewMegabytes) {
  const fs::path folder = home / "dev.quorvelle.app" / "logs";
  std::string lines;
  // A stack of 3900 characters stays under the cut at 4000, so each record is written at full
  // length and the total is predictable.
  const std::string call =
      Json{{"cmd", "app_page_error"}, {"args", {{"screen", "/"}, {"message", "x"}, {"stack", std::string(3900, 's')}}}}
          .dump();
  for (int i = 0; i < 1000; ++i) lines += call + "\n";  // some 4 MB of records
  Outcome r = shell(std::string(QUORVELLE_BIN) + " repl", lines);
  ASSERT_EQ(r.status, 0) << r.err;
  uintmax_t total = 0;
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) {
    names.insert(e.path().filename().string());
    EXPECT_LE(e.file_size(), 1u << 20) << e.path();
    total += e.file_size();
  }
  // The current file and two older ones are all that may exist. With 1 MiB as each file's bound
  // that makes 3 MiB, less than the records sent, so the oldest must have been dropped.
  EXPECT_EQ(names, (std::set<std::string>{"quorvelle.log", "quorvelle.1.log", "quorvelle.2.log"}));
  EXPECT_LE(total, 3u << 20);
}

}  // namespace
