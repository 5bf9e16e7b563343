// Secrets in memory: the running program leaves no core dump, and the pages that hold a secret
// are left out of any dump the system still makes.
#include "platform/secrets.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "fixtures/live.h"

namespace fs = std::filesystem;

namespace {

// The core files the system left in `dir` (its pattern here is a file named "core…" in the
// crashed process's folder).
int cores_in(const fs::path& dir) {
  int n = 0;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().filename().string().rfind("core", 0) == 0) ++n;
  return n;
}

// A script that starts `program` in `dir` with cores allowed, sends it `first_line`, waits for
// its first answer, crashes it with SIGSEGV, waits for its end and prints its answers.
std::string crash_script(const fs::path& dir, const std::string& program, const std::string& first_line) {
  std::ofstream(dir / "first") << first_line << "\n";
  std::ofstream(dir / "crash.sh") << "cd '" << dir.string() << "' || exit 1\n"
                                  << "ulimit -c unlimited\n"
                                  << "mkfifo pipe\n"
                                  << program << " <pipe >answers 2>errors &\n"
                                  << "pid=$!\n"
                                  << "exec 3>pipe\n"
                                  << "cat first >&3\n"
                                  << "i=0; while [ ! -s answers ] && [ $i -lt 600 ]; do sleep 0.1; i=$((i+1)); done\n"
                                  << "kill -SEGV $pid\n"
                                  << "wait $pid\n"
                                  << "exec 3>&-\n"
                                  << "cat answers\n";
  return "sh '" + (dir / "crash.sh").string() + "'";
}

struct CrashDump : KeyringHome {};

TEST_F(CrashDump, TheRunningProgramLeavesNoCoreWithItsSecrets) {
  // First a process of the same user in the same place, so the test knows the system would dump.
  const fs::path control = home / "control";
  fs::create_directories(control);
  Outcome c = shell(crash_script(control, "sh -c 'read x; echo ok; exec sleep 60'", "x"));
  ASSERT_EQ(c.out, "ok\n") << c.err;
  if (cores_in(control) == 0) GTEST_SKIP() << "this system writes no core files here";

  // Each door without a window, crashed once its set-up has read the database key (and, for the
  // harness, once a password rests in the security state).
  struct Case {
    const char* name;
    std::string program, first_line, answer_start;
  } cases[] = {
      {"repl", std::string(QUORVELLE_BIN) + " repl",
       R"({"cmd":"sec_setup_password","args":{"password":"segredo-de-teste-42"}})", "{\"ok\":null}\n"},
      {"serve", std::string(QUORVELLE_BIN) + " serve", "", "http://127.0.0.1:"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    const fs::path dir = home / k.name;
    fs::create_directories(dir);
    Outcome r = shell(crash_script(dir, k.program, k.first_line));
    ASSERT_EQ(r.out.substr(0, k.answer_start.size()), k.answer_start) << r.err << file_text(dir / "errors");
    EXPECT_EQ(cores_in(dir), 0) << "a crash of the program left a core file";
  }
}

// Another process of the same unprivileged user tries to read the running program's environment,
// which the kernel guards as it guards its memory: refused for a process that is not dumpable,
// read from an ordinary process of the same user.
TEST_F(CrashDump, AnotherProcessOfTheUserCannotReadTheRunningProgram) {
  if (::geteuid() != 0 || std::system("command -v setpriv >/dev/null") != 0)
    GTEST_SKIP() << "needs root and setpriv to run the program as another user";
  const std::string user = "65534";
  const fs::path dir = home / "probe";
  fs::create_directories(dir);
  std::ofstream(dir / "probe.sh")
      << "cd '" << dir.string() << "' || exit 1\n"
      << "mkfifo pipe\n"
      << QUORVELLE_BIN << " repl <pipe >answers 2>errors &\n"
      << "pid=$!\n"
      << "sleep 60 & other=$!\n"
      << "exec 3>pipe\n"
      << "echo '{\"cmd\":\"app_mode\"}' >&3\n"
      << "i=0; while [ ! -s answers ] && [ $i -lt 600 ]; do sleep 0.1; i=$((i+1)); done\n"
      << "for p in $pid $other; do cat /proc/$p/environ >/dev/null 2>&1 && echo lida || echo recusada; done\n"
      << "kill $other; exec 3>&-; wait $pid\n";
  ASSERT_EQ(std::system(("chown -R " + user + ":" + user + " '" + home.string() + "'").c_str()), 0);
  const std::string cmd = "cd / && setpriv --reuid=" + user + " --regid=" + user + " --clear-groups env HOME='" +
                          home.string() + "' XDG_DATA_HOME='" + home.string() + "' " + QUORVELLE_SOURCE_DIR +
                          "/tests/fakes/with-keyring --home '" + (home / "keyring").string() + "' sh '" +
                          (dir / "probe.sh").string() + "' >'" + (dir / "out").string() + "' 2>'" +
                          (dir / "err").string() + "'";
  const int status = std::system(cmd.c_str());
  ASSERT_EQ(WEXITSTATUS(status), 0) << file_text(dir / "err") << file_text(dir / "errors");
  ASSERT_NE(file_text(dir / "answers").find("\"dataDir\""), std::string::npos) << file_text(dir / "errors");
  EXPECT_EQ(file_text(dir / "out"), "recusada\nlida\n") << "the program, then an ordinary process of the user";
}

// The pages of a SecretText carry the kernel's "dd" (do not dump) flag.
TEST(SecretText, ItsPagesAreLeftOutOfDumps) {
  platform::SecretText secret("chave-do-banco-de-teste");
  ASSERT_EQ(secret.view(), "chave-do-banco-de-teste");
  const auto at = reinterpret_cast<uintptr_t>(secret.view().data());
  std::ifstream maps("/proc/self/smaps");
  std::string line;
  bool inside = false, seen = false;
  while (std::getline(maps, line)) {
    uintptr_t from = 0, to = 0;
    char dash = 0;
    std::istringstream head(line);
    if (head >> std::hex >> from >> dash >> to && dash == '-') {
      inside = from <= at && at < to;
      continue;
    }
    if (inside && line.rfind("VmFlags:", 0) == 0) {
      seen = true;
      EXPECT_NE((line + " ").find(" dd "), std::string::npos) << line;
    }
  }
  EXPECT_TRUE(seen) << "no mapping holds the secret";

  secret.assign("outra");
  EXPECT_EQ(secret.view(), "outra");
}

TEST(SecretText, WipeEmptiesTheText) {
  std::string password = "uma senha qualquer, longa o bastante para o heap";
  platform::secret_wipe(password);
  EXPECT_TRUE(password.empty());
}

}  // namespace
