// What a failing disk or file system makes the program say, through the real executable: each
// failure injected with real means (a file-size limit, a folder where a file should be, another
// process holding the database), each answer in Portuguese, naming what failed and where.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "db.h"
#include "fixtures/live.h"

namespace fs = std::filesystem;

namespace {

const std::string io_db_key(64, 'f');

struct IoErrors : KeyringHome {
  const fs::path data = home / "dev.quorvelle.app.teste";
  const fs::path vault = home / "Notas";
  const fs::path picker = home / "picker.json";
  const fs::path out = home / "destino";

  void SetUp() override {
    fs::create_directories(vault);
    fs::create_directories(out);
    Outcome r = shell("sh -c 'printf %s " + io_db_key +
                      " | secret-tool store --label=\"Quorvelle: teste.banco.chave\" service dev.quorvelle.app "
                      "account teste.banco.chave'");
    ASSERT_EQ(r.status, 0) << r.err;
    r = repl({call("setting_set", {{"key", "vault.path"}, {"value", vault.string()}})});
    ASSERT_EQ(r.status, 0) << r.err;
  }
  static Json call(const std::string& cmd, const Json& args = Json::object()) { return {{"cmd", cmd}, {"args", args}}; }
  // The program in test mode on `calls`, with files limited to `blocks` of 512 bytes when given
  // (the signal a file past the limit raises ignored, so the write itself fails).
  Outcome repl(const std::vector<Json>& calls, int blocks = 0) {
    std::string input;
    for (const auto& c : calls) input += c.dump() + "\n";
    const fs::path script = home / "run.sh";
    std::ofstream(script) << "trap '' XFSZ\n"
                          << (blocks ? "ulimit -f " + std::to_string(blocks) + "\n" : "")
                          << "exec env -u DISPLAY -u WAYLAND_DISPLAY QUORVELLE_TEST_PICKER='" << picker.string() << "' "
                          << QUORVELLE_BIN << " --test-mode repl\n";
    return shell("sh '" + script.string() + "'", input);
  }
  // The first error a run answered, else what it said on standard error.
  static std::string first_error(const Outcome& r) {
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
      auto j = json_parse(line);
      if (j && j->is_object() && j->contains("err")) return (*j)["err"].get<std::string>();
    }
    return command_error(r.err);
  }
  static Json company(int i, const std::string& notes = "") {
    return call(
        "crm_company_save",
        {{"company",
          {{"id", nullptr}, {"scope", "personal"}, {"name", "Empresa " + std::to_string(i)}, {"notes", notes}}}});
  }
};

TEST_F(IoErrors, EachFailureIsSaidInPortugueseWithWhatAndWhere) {
  const std::string db_file = (data / "quorvelle.db").string();
  const std::string at_start = "Não foi possível abrir o banco em " + data.string() + ": ";
  const std::string disk = "o disco falhou ao ler ou gravar o banco de dados em " + db_file + "; tente de novo";
  // A file may grow to 1 MiB, past the database's size: the writes that grow the database fail.
  const int mib = 2048;
  std::vector<Json> companies;
  for (int i = 0; i < 500; ++i) companies.push_back(company(i, std::string(3000, 'n')));
  struct Case {
    const char* name;
    std::function<void()> arrange;
    std::vector<Json> calls;
    int blocks;
    std::string said;
  };
  std::vector<Case> cases = {
      {"start: the database's log is a folder",
       [&] {
         fs::remove(data / "quorvelle.db-wal");
         fs::create_directory(data / "quorvelle.db-wal");
       },
       {call("db_info")},
       0,
       at_start + "não deu para abrir o arquivo do banco de dados em " + db_file +
           ": confira se a pasta de dados existe e pode ser gravada"},
      {"start: no file may grow", [] {}, {call("db_info")}, 1, at_start + disk},
      {"note save: a folder holds the note's name",
       [&] { fs::create_directories(vault / "a.md"); },
       {call("note_write", {{"path", "a.md"}, {"content", "x"}})},
       0,
       "a.md é uma pasta, não uma nota"},
      // Control characters take six bytes each in the JSON file: it outgrows the limit first.
      {"full export: a file may not grow",
       [&] {
         std::vector<Json> wide;
         for (int i = 0; i < 100; ++i) wide.push_back(company(1000 + i, std::string(3000, '\x01')));
         ASSERT_EQ(repl(wide).status, 0);
         std::ofstream(picker) << json_write(Json::array({out.string()}));
       },
       {call("pick_folder", {{"title", "a"}}),
        call("extras_export_all", {{"dir", out.string()}, {"day", "2025-03-10"}})},
       mib,
       "não deu para gravar quorvelle.json na exportação: o arquivo ficou grande demais para o disco"},
      {"company save: the database may not grow", [] {}, companies, mib, disk},
  };
  for (auto& c : cases) {
    c.arrange();
    Outcome r = repl(c.calls, c.blocks);
    EXPECT_EQ(first_error(r), c.said) << c.name << "\n" << r.out.substr(0, 400) << r.err;
    std::error_code ec;
    if (fs::is_directory(data / "quorvelle.db-wal", ec)) fs::remove_all(data / "quorvelle.db-wal", ec);
    fs::remove_all(vault / "a.md", ec);
  }
}

// Another process holding the database: the refusal names a process, not a window.
TEST_F(IoErrors, ABusyDatabaseNamesAnotherProcess) {
  auto conn = db_open(data / "quorvelle.db", io_db_key);
  ASSERT_TRUE(conn.ok()) << conn.error();
  ASSERT_TRUE(sql_exec(conn->get(), "BEGIN IMMEDIATE").ok());
  Outcome r = repl({company(1)});
  EXPECT_EQ(first_error(r), "Não foi possível abrir o banco em " + data.string() +
                                ": banco ocupado por outro processo do Quorvelle; tente de novo")
      << r.out << r.err;
  ASSERT_TRUE(sql_exec(conn->get(), "ROLLBACK").ok());
}

// Many programs writing at once: each one that ends while another holds the log leaves it for
// the last one, and says nothing in English about it.
TEST_F(IoErrors, ManyProgramsAtOnceEndWithoutAWordInEnglish) {
  const int programs = 16;
  const fs::path script = home / "many.sh";
  {
    std::ofstream s(script);
    for (int i = 0; i < programs; ++i)
      s << "echo '" << company(i).dump() << "' | " << QUORVELLE_BIN << " --test-mode repl >'" << (home / "out").string()
        << i << "' 2>'" << (home / "err").string() << i << "' &\n";
    s << "wait\n";
  }
  Outcome r = shell("sh '" + script.string() + "'");
  ASSERT_EQ(r.status, 0) << r.err;
  for (int i = 0; i < programs; ++i) {
    const std::string out = file_text(home / ("out" + std::to_string(i)));
    const std::string err = file_text(home / ("err" + std::to_string(i)));
    EXPECT_TRUE(out.starts_with("{\"ok\":") ||
                out == "{\"err\":\"banco ocupado por outro processo do Quorvelle; tente de novo\"}\n")
        << i << ": " << out << err;
    EXPECT_EQ(err.find("locked"), std::string::npos) << i << ": " << err;
  }
}

}  // namespace
