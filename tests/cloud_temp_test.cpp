// Temporary database copies: the owner deletes the copy with its side files, and a copy left by
// a killed owner goes at the next start.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "business/cloud/temp.h"
#include "common/files.h"
#include "fixtures/live.h"

namespace fs = std::filesystem;

namespace {

// The inner block ends the life of both owners, the Result's TempDb and the one moved from it,
// before the deletion checks; only `made`, a copy of the path, outlives it.
TEST(CloudTempDb, ReleaseDeletesTheCopyAndItsSideFilesWhereTheyExist) {
  TempDir tmp{"cloud-temp"};
  const fs::path folder = tmp.path / "a" / "tmp";
  fs::path made;
  {
    auto t = temp_db_path(folder, "nuvem-");
    ASSERT_TRUE(t.ok()) << t.error();
    made = t->path();
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_EQ(made.parent_path(), folder);
    const std::string name = made.filename().string();
    ASSERT_EQ(name.size(), 6 + 12 + 3) << name;
    EXPECT_EQ(name.substr(0, 6), "nuvem-");
    // The search starts after the six-letter prefix, so the first character that is not lowercase
    // hex must be the dot at 6 + 12 = 18.
    EXPECT_EQ(name.find_first_not_of("0123456789abcdef", 6), 18u) << name;
    EXPECT_EQ(name.substr(18), ".db");
    EXPECT_FALSE(fs::exists(made)) << "only the path is chosen";
    std::ofstream(made) << "copia";
    std::ofstream(made.string() + "-wal") << "wal";
    std::ofstream(made.string() + "-shm") << "shm";
    std::ofstream(folder / "outro.db") << "fica";

    // Both objects are destroyed at the end of the block, so the source must give up its path or
    // the same files would have two owners.
    TempDb moved = std::move(*t);
    EXPECT_EQ(moved.path(), made);
    EXPECT_TRUE(t->path().empty()) << "the source owns nothing after the hand-over";
  }
  // No "-journal" was written, so a missing side file is covered too.
  for (const char* ending : {"", "-journal", "-wal", "-shm"})
    EXPECT_FALSE(fs::exists(made.string() + ending)) << ending;
  EXPECT_TRUE(fs::exists(folder / "outro.db"));

  { auto never = temp_db_path(folder, "conferir-"); }  // never created: nothing to delete, nothing raised
  std::ofstream(tmp.path / "blocked") << "x";
  EXPECT_FALSE(temp_db_path(tmp.path / "blocked" / "tmp", "nuvem-").ok()) << "a folder that cannot be made";
}

// The folders the program makes (the data folder's tmp, the parents it needs) are never writable
// by group or others, whatever the umask; folders that were there keep their modes.
TEST(FoldersCreate, NewFoldersIgnoreTheUmaskAndOldOnesKeepTheirModes) {
  TempDir tmp{"folders"};
  const fs::path old = tmp.path / "velha";
  // The mode is set by chmod afterwards because the umask cuts the one given at creation.
  fs::create_directory(old);
  ::chmod(old.c_str(), 0775);
  const mode_t before = ::umask(0);
  // `made` lists the folders the call has to create, parents included. A request of 0777 gives
  // 0777 & ~022 = 0755; 0700 has no group or other bits to lose.
  struct Case {
    fs::path folder;
    unsigned mode;
    std::vector<fs::path> made;
    unsigned want;
  } cases[] = {
      {old / "a" / "b", 0700, {old / "a", old / "a" / "b"}, 0700},
      {tmp.path / "c", 0777, {tmp.path / "c"}, 0755},
      {tmp.path / "d" / "tmp", 0700, {tmp.path / "d", tmp.path / "d" / "tmp"}, 0700},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder.string());
    auto r = folders_create(c.folder, c.mode);
    ASSERT_TRUE(r.ok()) << r.error();
    for (const auto& f : c.made) {
      struct stat st {};
      ASSERT_EQ(::stat(f.c_str(), &st), 0) << f;
      EXPECT_EQ(st.st_mode & 07777, c.want) << f;
    }
  }
  // Both calls run under the zero umask, but their results are asserted once it is restored, since
  // a failed ASSERT leaves the test at once.
  auto copy = temp_db_path(tmp.path / "dados" / "tmp", "nuvem-");
  auto data = folder_make_private(tmp.path / "casa" / "dev.quorvelle.app");
  ::umask(before);
  ASSERT_TRUE(copy.ok()) << copy.error();
  ASSERT_TRUE(data.ok()) << data.error();
  for (const fs::path& f :
       {tmp.path / "dados", tmp.path / "dados" / "tmp", tmp.path / "casa", tmp.path / "casa" / "dev.quorvelle.app"}) {
    struct stat st {};
    ASSERT_EQ(::stat(f.c_str(), &st), 0) << f;
    EXPECT_EQ(st.st_mode & 07777, 0700u) << f;
  }
  struct stat st {};
  ASSERT_EQ(::stat(old.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0775u) << "an existing folder is left as it was";

  // The error names the component in the way, "arquivo", and not the folder asked for.
  std::ofstream(tmp.path / "arquivo") << "x";
  auto blocked = folders_create(tmp.path / "arquivo" / "dentro", 0700);
  ASSERT_FALSE(blocked.ok());
  EXPECT_EQ(blocked.error(), "um trecho do caminho não é uma pasta: " + (tmp.path / "arquivo").string());
}

// Removal must go on after the main file's failure. There is no "-wal" here, so an absent side
// file must not stop it either.
TEST(CloudTempDb, SidecarsGoEvenWhenTheMainFileCannot) {
  TempDir tmp{"cloud-temp"};
  const fs::path db = tmp.path / "x.db";
  fs::create_directories(db / "inside");  // a non-empty folder in its place: its removal fails
  std::ofstream(db.string() + "-journal") << "j";
  std::ofstream(db.string() + "-shm") << "s";
  db_sidecars_remove(db);
  EXPECT_TRUE(fs::exists(db));
  EXPECT_FALSE(fs::exists(db.string() + "-journal"));
  EXPECT_FALSE(fs::exists(db.string() + "-shm"));
}

struct CloudTempKilled : KeyringHome {};

TEST_F(CloudTempKilled, AKilledOwnerLeavesItsCopyForTheNextStart) {
  const fs::path data = home / "dev.quorvelle.app";
  const fs::path tmp = data / "tmp";
  pid_t child = fork();
  ASSERT_GE(child, 0);
  // The child ends by _exit or by the signal; returning would run the rest of the test program a
  // second time.
  if (child == 0) {
    auto t = temp_db_path(tmp, "nuvem-");
    if (!t) _exit(1);
    std::ofstream(t->path()) << "copia";
    std::ofstream(t->path().string() + "-journal") << "j";
    std::ofstream(t->path().string() + "-wal") << "w";
    std::ofstream(t->path().string() + "-shm") << "s";
    // The random name exists only in the child, so a file carries it to the parent. Each temporary
    // stream is flushed and closed at the end of its statement, before the kill.
    std::ofstream(tmp / "nome.txt") << t->path().filename().string();
    // SIGKILL cannot be caught, so TempDb's destructor does not run and the four files stay.
    raise(SIGKILL);
    _exit(2);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
  const std::string name = file_text(tmp / "nome.txt");
  for (const char* ending : {"", "-journal", "-wal", "-shm"})
    EXPECT_TRUE(fs::exists(tmp / (name + ending))) << "left by the kill: " << ending;

  // Running the executable is the next start; the sweep must be done when it exits.
  Outcome r = shell(std::string(QUORVELLE_BIN) + " call db_info");
  ASSERT_EQ(r.status, 0) << r.err;
  for (const char* ending : {"", "-journal", "-wal", "-shm"})
    EXPECT_FALSE(fs::exists(tmp / (name + ending))) << "swept at the start: " << ending;
  // The sweep leaves a file in the same folder that is not a database copy.
  EXPECT_TRUE(fs::exists(tmp / "nome.txt"));
}

}  // namespace
