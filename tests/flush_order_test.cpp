// Crash-safe writers, through the real executable with the system calls it makes recorded
// (tests/fakes/syscall_trace.cpp preloaded): every file put in place under its name was flushed
// under its sibling name first, and its folder is flushed after the name changed. Without the
// first flush a power cut can leave an empty file under the real name; without the second, a
// name change the program already reported done.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "fixtures/sync_computers.h"

namespace fs = std::filesystem;

namespace {

struct Event {
  std::string call;  // fsync or rename
  fs::path path, to;
};

fs::path canonical_or_as_is(const std::string& p) {
  std::error_code ec;
  fs::path c = fs::weakly_canonical(p, ec);
  return ec ? fs::path(p).lexically_normal() : c;
}

std::vector<Event> trace_read(const fs::path& file) {
  std::vector<Event> out;
  std::istringstream lines(file_text(file));
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    Event e;
    std::string a, b;
    words >> e.call >> a >> b;
    e.path = canonical_or_as_is(a);
    if (!b.empty()) e.to = canonical_or_as_is(b);
    out.push_back(std::move(e));
  }
  return out;
}

struct FlushOrder : ::testing::Test {
  TempDir shared{"flush-nuvem"};
  SyncBox box;
  const fs::path trace = box.home / "chamadas.txt";

  void SetUp() override {
    box.start("Escritorio");
    box.spaced = false;
    box.ok("app_mode");  // its data folder and database, before anything is recorded
  }
  // Runs the command with its system calls recorded; the outcome.
  Outcome traced(const std::string& command, const Json& args) {
    fs::remove(trace);
    return box.shell(std::string("env LD_PRELOAD='") + QUORVELLE_SYSCALL_TRACE + "' QUORVELLE_TRACE_FILE='" +
                     trace.string() + "' " + QUORVELLE_BIN + " --test-mode call " + command + " '" + args.dump() + "'");
  }
};

TEST_F(FlushOrder, EveryCrashSafeWriterFlushesTheFileBeforeItsNameAndTheFolderAfter) {
  const fs::path notes = box.home / "Notas";
  fs::create_directories(notes);
  std::string copy;
  struct Case {
    const char* writer;
    std::function<void()> before;
    std::string command;
    std::function<Json()> args;
    std::string name_ends;  // the files the writer puts in place
  };
  const Case cases[] = {
      {"a version of the cloud backup (a new name)",
       [&] {
         box.ok("cloud_setup", {{"folder", shared.path.string()}, {"password", "senha muito boa"}});
       },
       "cloud_backup_now", [] { return Json::object(); }, ".qbak"},
      {"this computer's device file (a name replaced)", [] {}, "sync_enable", [] { return Json::object(); }, ".qdev"},
      {"the safety copy of a database swap", [&] { copy = box.ok("backup_now").value("name", ""); }, "backup_restore",
       [&] {
         return Json{{"name", copy}};
       },
       "-pre-restauracao.db"},
      {"a note saved",
       [&] {
         box.exec("INSERT OR REPLACE INTO settings (key, value) VALUES ('vault.path', " +
                  sql_quote(Json(notes.string()).dump()) + ")");
       },
       "note_write",
       [] {
         return Json{{"path", "Reunião.md"}, {"content", "# Pauta\n"}, {"base", nullptr}};
       },
       "Reunião.md"},
      {"a note created", [] {}, "note_create",
       [] {
         return Json{{"path", "Nova.md"}, {"content", "nova\n"}};
       },
       "Nova.md"},
  };
  for (const Case& c : cases) {
    c.before();
    Outcome r = traced(c.command, c.args());
    ASSERT_EQ(r.status, 0) << c.writer << ": " << r.err << r.out;
    const std::vector<Event> events = trace_read(trace);
    size_t put = 0;
    for (size_t i = 0; i < events.size(); ++i) {
      const Event& e = events[i];
      if (e.call != "rename" || !e.to.filename().string().ends_with(c.name_ends)) continue;
      ++put;
      bool file_flushed = false, folder_flushed = false;
      for (size_t j = 0; j < i; ++j)
        file_flushed = file_flushed || (events[j].call == "fsync" && events[j].path == e.path);
      for (size_t j = i + 1; j < events.size(); ++j)
        folder_flushed = folder_flushed || (events[j].call == "fsync" && events[j].path == e.to.parent_path());
      EXPECT_TRUE(file_flushed) << c.writer << ": " << e.path << " renamed unflushed to " << e.to;
      EXPECT_TRUE(folder_flushed) << c.writer << ": the folder of " << e.to << " never flushed after the rename";
    }
    EXPECT_GE(put, 1u) << c.writer << ": no file put in place; calls:\n" << file_text(trace);
  }
}

}  // namespace
