// The headless harness end to end: the real executable, a temporary data folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "common/json.h"
#include "fixtures/live.h"

namespace fs = std::filesystem;

namespace {

// Runs the real executable as a separate process and judges it by exit status, stdout, stderr and
// what it leaves on disk and in the keyring. Each test goes through `run`, which puts the binary's
// path before the arguments and can feed text to its input. What one run leaves in the `home`
// folder or the keyring is what the next one finds, so the order of runs inside a test matters.
// `call` answers one command, while `repl` answers a line of input at a time.
struct Harness : KeyringHome {
  Outcome run(const std::string& args, const std::string& input = "") {
    return shell(std::string(QUORVELLE_BIN) + " " + args, input);
  }
};

TEST_F(Harness, CallAnswersOnStdoutOrFailsOnStderr) {
  Outcome r = run("call task_save '{}'");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "`task` é obrigatório\n");

  r = run("call bot_runx");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "o comando `bot_runx` não existe\n");

  // The two failed calls above were already starts of the program and created the database, so
  // this third one reports `freshInstall` as false.
  r = run("call app_mode");
  EXPECT_EQ(r.status, 0) << r.err;
  std::string dir = (home / "dev.quorvelle.app").string();
  EXPECT_EQ(r.out, "{\"test\":false,\"dataDir\":\"" + dir + "\",\"freshInstall\":false,\"installModel\":null}\n");
  EXPECT_TRUE(fs::is_directory(dir));

  // The test mode's folder is new too: this start creates its database.
  r = run("--test-mode call app_mode");
  std::string test_dir = (home / "dev.quorvelle.app.teste").string();
  EXPECT_EQ(r.out, "{\"test\":true,\"dataDir\":\"" + test_dir + "\",\"freshInstall\":true,\"installModel\":null}\n");

  r = run("call app_mode '{not json'");
  EXPECT_EQ(r.status, 1);
  // Characters count from 1: `{` is 1, `n` could still begin `null`, and the `o` at 3 is the first
  // that cannot fit.
  EXPECT_EQ(r.err, "argumentos JSON inválidos: JSON inválido perto do caractere 3\n");
}

TEST_F(Harness, FreshInstallMarker) {
  fs::create_directories(home / "dev.quorvelle.app");
  // The temporary stream closes at the end of this statement, so the marker is complete on disk
  // before the program starts.
  std::ofstream(home / "dev.quorvelle.app" / "welcome.pending") << R"({"model":"llama3.2:3b"})";
  Outcome r = run("call app_mode");
  EXPECT_NE(r.out.find("\"freshInstall\":true,\"installModel\":\"llama3.2:3b\"}"), std::string::npos) << r.out;
  EXPECT_EQ(run("call app_welcome_done").out, "null\n");
  EXPECT_FALSE(fs::exists(home / "dev.quorvelle.app" / "welcome.pending"));
  EXPECT_NE(run("call app_mode").out.find("\"freshInstall\":false"), std::string::npos);
}

// Without an installer's marker, the start that creates the database is the new installation:
// only it, and only until the first opening is answered.
TEST_F(Harness, TheStartThatCreatesTheDatabaseIsAFreshInstall) {
  // One process answers all three lines, so the change from true to false has to happen while it
  // runs, not at the next start.
  const std::string ask = "{\"cmd\":\"app_mode\"}\n{\"cmd\":\"app_welcome_done\"}\n{\"cmd\":\"app_mode\"}\n";
  Outcome first = run("repl", ask);
  ASSERT_EQ(first.status, 0) << first.err;
  const std::string fresh = "\"freshInstall\":true";
  size_t at = first.out.find(fresh);
  ASSERT_NE(at, std::string::npos) << first.out;
  // Searching from `at + 1` skips the first match, so a second `true`, from the `app_mode` after
  // the welcome, would be found here.
  EXPECT_EQ(first.out.find(fresh, at + 1), std::string::npos) << "still after app_welcome_done: " << first.out;
  EXPECT_NE(first.out.find("\"freshInstall\":false", at), std::string::npos) << first.out;
  ASSERT_TRUE(fs::exists(home / "dev.quorvelle.app" / "quorvelle.db"));

  Outcome next = run("call app_mode");
  EXPECT_NE(next.out.find("\"freshInstall\":false,\"installModel\":null}"), std::string::npos) << next.out;

  // A folder left without its database is a new installation again.
  fs::remove(home / "dev.quorvelle.app" / "quorvelle.db");
  // SQLite's write-ahead log and shared-memory files belong to the removed database and must go
  // with it. `fs::remove` just returns false when one of them does not exist.
  for (const char* companion : {"-wal", "-shm"})
    fs::remove(home / "dev.quorvelle.app" / ("quorvelle.db" + std::string(companion)));
  EXPECT_NE(run("call app_mode").out.find("\"freshInstall\":true"), std::string::npos);
}

TEST_F(Harness, ReplAnswersEachLineInOrder) {
  // Nine lines go in and eight answers come out: the blank line gets none. A failed line becomes
  // an `err` answer and the session goes on, ending with status 0.
  Outcome r = run("repl",
                  "{\"cmd\":\"app_welcome_done\"}\n"
                  "\n"
                  "{\"cmd\":\"bot_runs\"}\n"
                  "nada\n"
                  "{\"cmd\":\"org_save\",\"args\":{\"name\":3}}\n"
                  "{\"cmd\":\"ai_ram\",\"args\":{}}\n"
                  "{\"cmd\":\"nada_disso\"}\n"
                  "{\"cmd\":\"finance_save\",\"args\":{\"tx\":{\"amount\":1.5}}}\n"
                  "{\"cmd\":\"finance_save\",\"args\":{\"tx\":{\"amount\":123456789012345678901234}}}\n");
  EXPECT_EQ(r.status, 0) << r.err;
  std::vector<std::string> lines;
  size_t at = 0;
  for (size_t nl; (nl = r.out.find('\n', at)) != std::string::npos; at = nl + 1)
    lines.push_back(r.out.substr(at, nl - at));
  ASSERT_EQ(lines.size(), 8u) << r.out;
  EXPECT_EQ(lines[0], "{\"ok\":null}");
  EXPECT_EQ(lines[1].rfind("{\"", 0), 0u) << lines[1];
  EXPECT_EQ(lines[2],
            "{\"err\":\"linha inválida: esperado {\\\"cmd\\\": \\\"nome\\\", \\\"args\\\": {…}} (JSON inválido perto "
            "do caractere 2)\"}");
  EXPECT_EQ(lines[3], "{\"err\":\"`name` precisa ser um texto\"}");
  EXPECT_EQ(lines[4].rfind("{\"ok\":", 0), 0u) << lines[4];
  EXPECT_EQ(lines[5], "{\"err\":\"o comando `nada_disso` não existe\"}");
  // The two amounts fail for different reasons: 1.5 has a fraction, while the 24-digit number is
  // whole but too long for 64 bits. Each message names the nested field by its path.
  EXPECT_EQ(lines[6], "{\"err\":\"`tx.amount` precisa ser um número inteiro, sem casas decimais\"}");
  EXPECT_EQ(lines[7], "{\"err\":\"`tx.amount` é um número grande demais\"}");
}

TEST_F(Harness, FirstStartMakesAnEncryptedMigratedDatabase) {
  Outcome r = run("call db_info");
  ASSERT_EQ(r.status, 0) << r.err;
  auto info = Json::parse(r.out);
  // A new database runs every migration, so the version and the applied count match, and both
  // numbers here change when a migration is added.
  EXPECT_EQ(info["schemaVersion"], 42);
  EXPECT_EQ(info["startup"]["migrationsApplied"], 42);
  EXPECT_TRUE(info["startup"]["backupBeforeMigration"].is_null());
  fs::path db = home / "dev.quorvelle.app" / "quorvelle.db";
  std::ifstream f(db, std::ios::binary);
  std::string head(16, '\0');
  f.read(head.data(), 16);
  // An unencrypted SQLite file begins with these 16 bytes. The explicit length keeps the closing
  // zero byte; without it the string would have 15 characters and differ from `head` whatever the
  // file held.
  EXPECT_NE(head, std::string("SQLite format 3\0", 16));
  EXPECT_EQ(Json::parse(run("call db_info").out)["startup"]["migrationsApplied"], 0);
}

TEST_F(Harness, EncryptedDatabaseWithoutItsKeyIsRefusedAndLeftAlone) {
  ASSERT_EQ(run("call db_info").status, 0);
  fs::path db = home / "dev.quorvelle.app" / "quorvelle.db";
  ASSERT_EQ(shell("secret-tool clear service dev.quorvelle.app account banco.chave").status, 0);
  auto before = fs::file_size(db);
  auto stamp = fs::last_write_time(db);
  Outcome r = run("call db_info");
  // A start that cannot open the database exits with 101, apart from the 1 of a command that
  // fails.
  EXPECT_EQ(r.status, 101);
  EXPECT_NE(r.err.find("o banco está cifrado, mas a chave dele não está no chaveiro do sistema."), std::string::npos)
      << r.err;
  EXPECT_EQ(r.err.rfind("Não foi possível abrir o banco em ", 0), 0u) << r.err;
  EXPECT_EQ(fs::file_size(db), before);
  EXPECT_EQ(fs::last_write_time(db), stamp);
  // No replacement key may be stored: a new one could not open the existing file.
  EXPECT_EQ(shell("secret-tool lookup service dev.quorvelle.app account banco.chave").out, "");
}

TEST_F(Harness, TestModeKeepsAWorkspaceOfItsOwn) {
  ASSERT_EQ(run("call org_save '{\"name\":\"Real\"}'").status, 0);
  Outcome r = run("--test-mode call org_save '{\"name\":\"Agência Exemplo\"}'");
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_EQ(run("--test-mode call project_save '{\"scope\":\"personal\",\"name\":\"Teste\"}'").status, 0);

  // Each mode sees only its own records, in its own folder, with its own database key.
  auto names = [&](const std::string& mode) {
    // `mode` brings its own trailing space, so an empty string gives a plain `call`.
    std::string out;
    for (auto& o : Json::parse(run(mode + "call orgs_list").out)) out += o["name"].get<std::string>() + ";";
    return out;
  };
  EXPECT_EQ(names(""), "Real;");
  EXPECT_EQ(names("--test-mode "), "Agência Exemplo;");
  EXPECT_EQ(run("call projects_list").out, "[]\n");
  EXPECT_TRUE(fs::exists(home / "dev.quorvelle.app" / "quorvelle.db"));
  EXPECT_TRUE(fs::exists(home / "dev.quorvelle.app.teste" / "quorvelle.db"));
  std::string real_key = shell("secret-tool lookup service dev.quorvelle.app account banco.chave").out;
  // Both modes use the same keyring service; only the `teste.` prefix on the account keeps their
  // secrets apart.
  std::string test_key = shell("secret-tool lookup service dev.quorvelle.app account teste.banco.chave").out;
  EXPECT_EQ(real_key.size(), 64u);
  EXPECT_EQ(test_key.size(), 64u);
  EXPECT_NE(real_key, test_key);

  // An AI key stored in test mode never reaches the real workspace.
  ASSERT_EQ(run("--test-mode call ai_key_set '{\"provider\":\"groq\",\"key\":\"gsk-teste\"}'").status, 0);
  EXPECT_EQ(shell("secret-tool lookup service dev.quorvelle.app account groq").out, "");
  EXPECT_EQ(shell("secret-tool lookup service dev.quorvelle.app account teste.groq").out, "gsk-teste");
}

}  // namespace
