// Every writer into the notes folder, whatever subsystem it belongs to, takes the notes' own road:
// a folder on the way that is a link (or a file) is refused, and nothing is written where it leads.
// Real encrypted database and notes folder, through the command dispatcher.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "fixtures/live.h"
#include "lib/settings.h"

namespace fs = std::filesystem;

namespace {

struct NoteWriters : LiveNotes {
  void SetUp() override {
    LiveNotes::SetUp();
    ASSERT_TRUE(setting_put(conn(), "vault.path", Json(root.string())).ok());
  }
};

std::string link_refusal(const std::string& folder) {
  return folder +
         " é um atalho (link simbólico) ou um arquivo, não uma pasta: o Quorvelle só lê e grava notas em pastas de "
         "verdade dentro da base";
}

struct Writer {
  const char* name;
  const char* folder;  // the folder of the notes folder it writes into
  const char* command;
  Json args;
};

std::vector<Writer> writers() {
  const Json keep_plan{{"scope", "personal"}, {"source", "keep"}, {"notes", {{{"name", "Lista"}, {"content", "x"}}}}};
  return {
      {"new note", "atalho", "note_create", {{"path", "atalho/n.md"}, {"content", "x"}}},
      {"saved note", "atalho", "note_write", {{"path", "atalho/n.md"}, {"content", "x"}}},
      {"daily note", "diario", "note_daily", {{"day", "2026-03-15"}}},
      {"Keep import", "Importado do Keep", "import_run", {{"plan", keep_plan}}},
      {"ideal-client note", "prospeccao", "prospect_icp_note",
       {{"scope", "personal"}, {"scopeName", "Pessoal"}, {"today", "2026-03-15"}}},
      {"briefing note", "briefings", "briefing_note",
       {{"client", "Acme"}, {"markdown", "# B\n"}, {"today", "2026-03-15"}}},
  };
}

TEST_F(NoteWriters, NoWriterGoesThroughALinkedFolder) {
  const fs::path outside = dir / "fora";
  fs::create_directories(outside);
  for (const auto& c : writers()) {
    fs::create_directory_symlink(outside, root / c.folder);
    Answer a = send_json(c.command, c.args);
    EXPECT_FALSE(a.ok) << c.name;
    EXPECT_EQ(a.text, link_refusal(c.folder)) << c.name;
    EXPECT_TRUE(fs::is_empty(outside)) << c.name << " wrote through the link";
    fs::remove(root / c.folder);
    // A file where the folder should be is no folder either.
    std::ofstream(root / c.folder) << "arquivo";
    a = send_json(c.command, c.args);
    EXPECT_EQ(a.text, link_refusal(c.folder)) << c.name << " (a file)";
    fs::remove(root / c.folder);
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM import_batches"), 0);
  EXPECT_EQ(audit(), "");
}

// Whatever the umask, a folder a writer makes in the notes folder is never open to others' writes.
TEST_F(NoteWriters, AFolderAWriterMakesIsNotWritableByOthers) {
  const mode_t before = ::umask(0);
  for (const auto& c : writers()) {
    Answer a = send_json(c.command, c.args);
    EXPECT_TRUE(a.ok) << c.name << ": " << a.text;
    struct stat st {};
    ASSERT_EQ(::stat((root / c.folder).c_str(), &st), 0) << c.name;
    EXPECT_EQ(st.st_mode & 022, 0u) << c.name << std::oct << " made its folder " << (st.st_mode & 07777);
  }
  ::umask(before);
}

}  // namespace
