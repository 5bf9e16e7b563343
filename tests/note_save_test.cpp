// Saving a note over the file that holds it: what the save keeps of the file (permissions, line
// ends), what a failed or killed save leaves in the notes folder, and the start that clears it.
// Real files in temporary folders, a small tmpfs for a full disk, the real executable for a kill.
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "common/files.h"
#include "common/sql.h"
#include "fixtures/live.h"
#include "lib/settings.h"
#include "notes.h"

namespace fs = std::filesystem;

namespace {

// Every entry below `folder`, relative, sorted.
std::vector<std::string> tree(const fs::path& folder) {
  // The walk also yields dot files and folders, so a leftover like ".b.md.quorvelle-tmp" shows up
  // in the result; comparing the whole list therefore proves that nothing extra stayed behind.
  std::vector<std::string> out;
  for (auto& e : fs::recursive_directory_iterator(folder)) out.push_back(fs::relative(e.path(), folder).string());
  std::sort(out.begin(), out.end());
  return out;
}

// Stores the temporary root as "vault.path", so a test can save the same file two ways: by calling
// note_file_save with root, or by sending the note_write command, which is given only a relative
// path.
struct NoteSave : LiveNotes {
  void SetUp() override {
    LiveNotes::SetUp();
    ASSERT_TRUE(setting_put(conn(), "vault.path", Json(root.string())).ok());
  }
  mode_t mode_of(const std::string& rel) {
    struct stat st;
    EXPECT_EQ(::stat((root / rel).c_str(), &st), 0) << rel;
    // The mask drops the file type bits that stat puts in st_mode and keeps the permissions plus
    // setuid, setgid and sticky, so the result compares directly with values such as 0640.
    return st.st_mode & 07777;
  }
};

TEST_F(NoteSave, KeepsTheNotesPermissions) {
  // 0400 has no write bit even for the owner: the save must still succeed and leave the note
  // read-only.
  for (mode_t mode : {0600, 0640, 0644, 0400, 0664}) {
    write("a.md", "antes\n");
    ASSERT_EQ(::chmod((root / "a.md").c_str(), mode), 0);
    auto r = note_file_save(root, "a.md", "depois\n", std::nullopt);
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(file_text(root / "a.md"), "depois\n");
    EXPECT_EQ(mode_of("a.md"), mode) << std::oct << mode;
  }
  // Through the command too, and a temporary file left by an earlier save lends none of its own.
  write("b.md", "segredo\n");
  // The note is 0600 and the leftover temporary file 0666. If the save took over that file with
  // its mode, the private note would end up readable by everyone.
  ASSERT_EQ(::chmod((root / "b.md").c_str(), 0600), 0);
  write(".b.md.quorvelle-tmp", "resto");
  ASSERT_EQ(::chmod((root / ".b.md.quorvelle-tmp").c_str(), 0666), 0);
  Answer a = send_json("note_write", {{"path", "b.md"}, {"content", "segredo novo\n"}, {"base", nullptr}});
  ASSERT_TRUE(a.ok) << a.text;
  EXPECT_EQ(mode_of("b.md"), 0600u);
  // The leftover temporary file must be gone too, not just ignored.
  EXPECT_EQ(tree(root), (std::vector<std::string>{"a.md", "b.md"}));

  // A new note takes the umask's permissions, as any new file.
  mode_t was = ::umask(022);
  ASSERT_TRUE(note_file_save(root, "nova.md", "oi", std::nullopt).ok());
  ::umask(was);
  // New files start from 0666, and 0666 without the bits of 022 is 0644. The umask belongs to the
  // whole process, so the earlier value is put back before this check.
  EXPECT_EQ(mode_of("nova.md"), 0644u);
}

TEST_F(NoteSave, KeepsTheLineEndsOfTheFile) {
  // `before` holds the bytes on disk, `typed` the text handed to the save, mostly with bare LF as
  // an editor gives it, and `after` the exact bytes expected on disk.
  struct Case {
    const char* name;
    std::string before, typed, after;
  };
  // In the mixed case "linha um" ends in CRLF and is changed, so "linha 1" gets CRLF, while the
  // front matter and "linha dois" keep their LF. When the typed text holds a CR of its own nothing
  // is converted: "a" loses its CRLF there because it was typed with LF.
  const std::vector<Case> cases = {
      {"one word in a CRLF note, front matter included",
       "---\r\ntags: [a]\r\n---\r\n# Título\r\n\r\nUma frase aqui.\r\nFim\r\n",
       "---\ntags: [a]\n---\n# Título\n\nUma frase ali.\nFim\n",
       "---\r\ntags: [a]\r\n---\r\n# Título\r\n\r\nUma frase ali.\r\nFim\r\n"},
      {"lines typed at the end and in the middle take CRLF", "a\r\nb\r\n", "a\nnova\nb\nmais\n",
       "a\r\nnova\r\nb\r\nmais\r\n"},
      {"no end after the last line stays so", "a\r\nb", "a\nb!", "a\r\nb!"},
      {"an end added after the last line", "a\r\nb", "a\nb\n", "a\r\nb\r\n"},
      {"a mixed file keeps each untouched line's end", "---\nx: 1\n---\r\nlinha um\r\nlinha dois\n",
       "---\nx: 1\n---\nlinha 1\nlinha dois\n", "---\nx: 1\n---\r\nlinha 1\r\nlinha dois\n"},
      {"lines removed", "a\r\nb\r\nc\r\n", "a\nc\n", "a\r\nc\r\n"},
      {"CR-only file edited", "a\rb\r", "a\nbb\n", "a\rbb\r"},
      {"an LF file stays LF", "a\nb\n", "a\nc\n", "a\nc\n"},
      {"text that brings its own CRs is written as it is", "a\r\nb\r\n", "a\nb\r\n", "a\nb\r\n"},
      {"emptied", "a\r\nb\r\n", "", ""},
  };
  for (const auto& c : cases) {
    write("n.md", c.before);
    auto r = note_file_save(root, "n.md", c.typed, std::nullopt);
    ASSERT_TRUE(r.ok()) << c.name << ": " << r.error();
    EXPECT_EQ(file_text(root / "n.md"), c.after) << c.name;
  }

  // Through the command, as the editor saves.
  write("crlf.md", "---\r\ntitulo: X\r\n---\r\ncorpo\r\n");
  Answer a = send_json("note_write",
                       {{"path", "crlf.md"}, {"content", "---\ntitulo: X\n---\ncorpo novo\n"}, {"base", nullptr}});
  ASSERT_TRUE(a.ok) << a.text;
  EXPECT_EQ(file_text(root / "crlf.md"), "---\r\ntitulo: X\r\n---\r\ncorpo novo\r\n");

  // The limit counts the bytes the file gets.
  write("grande.md", "x\r\n");
  // Each "y\n" is 2 bytes, so the typed text itself stays within note_max_bytes. The file has CRLF
  // ends, so each line would take 3 bytes on disk, half as much again, and that passes the limit.
  std::string lines;
  while (lines.size() + 2 <= note_max_bytes) lines += "y\n";
  auto big = note_file_save(root, "grande.md", lines, std::nullopt);
  ASSERT_FALSE(big.ok());
  EXPECT_EQ(big.error(), "nota grande demais (mais de 2 MB)");
  EXPECT_EQ(file_text(root / "grande.md"), "x\r\n");
}

// --- a save that cannot be written ---

TEST_F(NoteSave, AFullDiskFailsInPortugueseAndGivesTheSpaceBack) {
  TempDir mount_point("cheio");
  const fs::path disk = mount_point.path;
  if (::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=256k,mode=0700") != 0)
    GTEST_SKIP() << "no tmpfs can be mounted here: " << std::strerror(errno);
  // Declared after mount_point, so it is destroyed first: the tmpfs is detached before the folder
  // under it is removed, also when an ASSERT returns early. A failed mount skips the test before
  // this object exists.
  struct Unmount {
    fs::path at;
    ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
  } unmount{disk};

  const fs::path vault = disk / "Notas";
  fs::create_directories(vault);
  std::ofstream(vault / "a.md", std::ios::binary) << "original\n";
  // The disk filled but for a few pages.
  {
    // Each block is flushed so that the next statvfs counts it. The loop stops with at most 16 KiB
    // free: too little for the 128 KiB note, but enough that the failure comes from running out of
    // space partway through the text.
    std::ofstream filler(disk / "enchimento", std::ios::binary);
    const std::string block(4096, 'z');
    struct statvfs v;
    while (::statvfs(disk.c_str(), &v) == 0 && v.f_bavail * v.f_frsize > 16 * 1024) filler << block << std::flush;
  }
  struct statvfs before;
  ASSERT_EQ(::statvfs(disk.c_str(), &before), 0);

  auto r = note_file_save(vault, "a.md", std::string(128 * 1024, 'n'), std::nullopt);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), sql_full_message);
  EXPECT_EQ(file_text(vault / "a.md"), "original\n");
  EXPECT_EQ(tree(vault), std::vector<std::string>{"a.md"}) << "the temporary file is gone";
  struct statvfs after;
  ASSERT_EQ(::statvfs(disk.c_str(), &after), 0);
  // Free space is compared as well as names, because a temporary file that was unlinked but still
  // open would be missing from the tree and yet hold its blocks.
  EXPECT_EQ(after.f_bavail, before.f_bavail) << "the failed save holds no space";

  // Creating has no earlier file to fall back on, so after the failure no partial b.md may remain.
  auto created = note_file_create(vault, "b.md", std::string(128 * 1024, 'n'));
  ASSERT_FALSE(created.ok());
  EXPECT_EQ(created.error(), sql_full_message);
  EXPECT_EQ(tree(vault), std::vector<std::string>{"a.md"});
}

TEST_F(NoteSave, AFileSizeLimitFailsInPortugueseAndLeavesNoTemporaryFile) {
  // In a child, so the limit binds no other test.
  int pipefd[2];
  // The child's result has to travel as text: a failed expectation inside the forked process would
  // not reach the parent's test report.
  ASSERT_EQ(::pipe(pipefd), 0);
  write("a.md", "original\n");
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(pipefd[0]);
    ::signal(SIGXFSZ, SIG_IGN);
    // With SIGXFSZ ignored, a write past 8192 bytes fails with an error instead of killing the
    // child, so the save can report it. The 64 KiB text is well past that limit.
    struct rlimit limit = {8192, 8192};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    auto r = note_file_save(root, "a.md", std::string(64 * 1024, 'n'), std::nullopt);
    std::string said = r.ok() ? "salvou" : r.error();
    (void)!::write(pipefd[1], said.data(), said.size());
    ::_exit(0);
  }
  ::close(pipefd[1]);
  std::string said;
  char buf[512];
  // Reads until end of file, which comes only once every write end is closed; that is why the
  // parent closes its own copy first.
  for (ssize_t n; (n = ::read(pipefd[0], buf, sizeof buf)) > 0;) said.append(buf, static_cast<size_t>(n));
  ::close(pipefd[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_EQ(said, "o arquivo ficaria maior do que este sistema permite (nada desta ação foi gravado)");
  EXPECT_EQ(file_text(root / "a.md"), "original\n");
  EXPECT_EQ(tree(root), std::vector<std::string>{"a.md"});
}

// --- a save killed midway, then a start ---

struct KilledSave : KeyringHome {
  const fs::path vault = home / "Notas";

  // The executable in test mode (the crash points need it); with `crash_at`, ended there.
  Outcome run(const std::string& args, const std::string& crash_at = "") {
    std::string env = crash_at.empty() ? "" : "env QUORVELLE_TEST_CRASH_AT=" + crash_at + " ";
    // The arguments go through a shell, so callers put the JSON in single quotes, and the JSON
    // itself must not contain one.
    return shell(env + QUORVELLE_BIN + " --test-mode " + args);
  }
  static void put(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
  }
};

TEST_F(KilledSave, TheNextStartRemovesOnlyOurTemporaryFiles) {
  put(vault / "a.md", "original\n");
  put(vault / "pasta" / "b.md", "b\n");
  // The setting is stored by one process and read by the later ones, since every run is a fresh
  // start of the executable.
  Json set = {{"key", "vault.path"}, {"value", vault.string()}};
  Outcome connected = run("call setting_set '" + set.dump() + "'");
  ASSERT_EQ(connected.status, 0) << connected.err;

  Json save = {{"path", "pasta/b.md"}, {"content", "b editado\n"}, {"base", nullptr}};
  Outcome killed = run("call note_write '" + save.dump() + "'", "note-temp-written");
  // The special exit status shows that the run ended at the crash point and not through an
  // ordinary error.
  ASSERT_EQ(killed.status, test_crash_status) << killed.err;
  ASSERT_TRUE(fs::exists(vault / "pasta" / ".b.md.quorvelle-tmp")) << "the kill left the temporary file";
  EXPECT_EQ(file_text(vault / "pasta" / "b.md"), "b\n");

  // Another earlier kill's, and names that are not a save's own.
  put(vault / ".a.md.quorvelle-tmp", "meio");
  // Each name misses the pattern in one way: not a .md note, no leading dot, something after the
  // suffix, inside a dot folder, or no note name before ".md".
  const std::vector<std::string> others = {
      ".a.txt.quorvelle-tmp",          "a.md.quorvelle-tmp", ".a.md.quorvelle-tmp.bak",
      ".obsidian/.c.md.quorvelle-tmp", ".md.quorvelle-tmp",
  };
  for (const auto& name : others) put(vault / name, "alheio");
  // A folder with a fully matching name must stay, since only files are removed.
  fs::create_directories(vault / ".d.md.quorvelle-tmp");

  // The command itself does not matter here; any start of the executable has to do the clearing,
  // both at the top of the vault and in its subfolders.
  Outcome started = run("call db_info");
  ASSERT_EQ(started.status, 0) << started.err;
  EXPECT_FALSE(fs::exists(vault / ".a.md.quorvelle-tmp"));
  EXPECT_FALSE(fs::exists(vault / "pasta" / ".b.md.quorvelle-tmp"));
  for (const auto& name : others) EXPECT_EQ(file_text(vault / name), "alheio") << name;
  EXPECT_TRUE(fs::is_directory(vault / ".d.md.quorvelle-tmp"));
  EXPECT_EQ(file_text(vault / "a.md"), "original\n");
  EXPECT_EQ(file_text(vault / "pasta" / "b.md"), "b\n");
}

}  // namespace
