// The headless harness end to end: the real executable, a temporary data folder.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

struct Outcome {
  int status;
  std::string out;
  std::string err;
};

struct Harness : ::testing::Test {
  fs::path home;
  void SetUp() override {
    char tmpl[] = "/tmp/quorvelle-harness-XXXXXX";
    home = mkdtemp(tmpl);
  }
  void TearDown() override { fs::remove_all(home); }

  // Runs the executable through /bin/sh with XDG_DATA_HOME pointed at the temporary folder.
  Outcome run(const std::string& args, const std::string& input = "") {
    fs::path in = home / "in.txt", out = home / "out.txt", err = home / "err.txt";
    std::ofstream(in) << input;
    std::string cmd = "XDG_DATA_HOME='" + home.string() + "' " + QUORVELLE_BIN + " " + args + " <'" + in.string() +
                      "' >'" + out.string() + "' 2>'" + err.string() + "'";
    int raw = std::system(cmd.c_str());
    auto slurp = [](const fs::path& p) {
      std::ifstream f(p);
      return std::string(std::istreambuf_iterator<char>(f), {});
    };
    return {WEXITSTATUS(raw), slurp(out), slurp(err)};
  }
};

TEST_F(Harness, CallAnswersOnStdoutOrFailsOnStderr) {
  Outcome r = run("call task_save '{}'");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "invalid args `task` for command `task_save`: command task_save missing required key task\n");

  r = run("call bot_runx");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "Command bot_runx not found\n");

  r = run("call app_mode");
  EXPECT_EQ(r.status, 0) << r.err;
  std::string dir = (home / "dev.quorvelle.app").string();
  EXPECT_EQ(r.out, "{\"test\":false,\"dataDir\":\"" + dir + "\",\"freshInstall\":false,\"installModel\":null}\n");
  EXPECT_TRUE(fs::is_directory(dir));

  r = run("--test-mode call app_mode");
  EXPECT_NE(r.out.find("{\"test\":true,"), std::string::npos) << r.out;

  r = run("call app_mode '{not json'");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("argumentos JSON inválidos"), std::string::npos) << r.err;
}

TEST_F(Harness, FreshInstallMarker) {
  fs::create_directories(home / "dev.quorvelle.app");
  std::ofstream(home / "dev.quorvelle.app" / "welcome.pending") << R"({"model":"llama3.2:3b"})";
  Outcome r = run("call app_mode");
  EXPECT_NE(r.out.find("\"freshInstall\":true,\"installModel\":\"llama3.2:3b\"}"), std::string::npos) << r.out;
  EXPECT_EQ(run("call app_welcome_done").out, "null\n");
  EXPECT_FALSE(fs::exists(home / "dev.quorvelle.app" / "welcome.pending"));
  EXPECT_NE(run("call app_mode").out.find("\"freshInstall\":false"), std::string::npos);
}

TEST_F(Harness, ReplAnswersEachLineInOrder) {
  Outcome r = run("repl",
              "{\"cmd\":\"app_welcome_done\"}\n"
              "\n"
              "{\"cmd\":\"brain_index\"}\n"
              "nada\n"
              "{\"cmd\":\"org_save\",\"args\":{\"name\":3}}\n"
              "{\"cmd\":\"ai_ram\",\"args\":{}}\n");
  EXPECT_EQ(r.status, 0) << r.err;
  std::vector<std::string> lines;
  size_t at = 0;
  for (size_t nl; (nl = r.out.find('\n', at)) != std::string::npos; at = nl + 1) lines.push_back(r.out.substr(at, nl - at));
  ASSERT_EQ(lines.size(), 5u) << r.out;
  EXPECT_EQ(lines[0], "{\"ok\":null}");
  EXPECT_EQ(lines[1], "{\"err\":\"ainda não disponível nesta versão: brain_index\"}");
  EXPECT_EQ(lines[2].rfind("{\"err\":\"linha inválida", 0), 0u) << lines[2];
  EXPECT_EQ(lines[3], "{\"err\":\"invalid args `name` for command `org_save`: invalid type: integer `3`, expected a string\"}");
  EXPECT_EQ(lines[4].rfind("{\"ok\":", 0), 0u) << lines[4];
}

}  // namespace
