// Browsing a cloud backup version beside the live data, through the dispatcher: the open view and
// its copy, the comparison of each kind with the live rows, the lists and their texts, and
// bringing deleted records back; the kills inside it through the real executable.
#include "business/peek.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "business/cloud/cloud.h"
#include "common/files.h"
#include "common/sql.h"
#include "fixtures/live.h"
#include "platform/vault.h"

namespace fs = std::filesystem;

namespace {

// A live database keyed as the process attaches it, a backup set in a folder of its own and the
// version written from the data each test puts in first.
struct Peek : LiveApp {
  // The parent of the backup folder: SetUp gives this path to cloud_setup, while the version files
  // are read and written one level down, in folder().
  TempDir cloud_dir{"peek-cloud"};
  fs::path folder() { return cloud_dir.path / "Quorvelle"; }

  // The base SetUp is not called. The order matters: the database is open and attached, and the
  // vault is in memory, before cloud_setup goes through the dispatcher.
  void SetUp() override {
    open(dir, db_key_current());
    mode.data_dir = dir.string();
    attach(db);
    platform::vault_use_memory();
    Answer a = send_json("cloud_setup", {{"folder", cloud_dir.path.string()}, {"password", "senha muito boa"}});
    ASSERT_TRUE(a.ok) << a.text;
  }
  // With nullopt in place of a token, whichever view is still open is closed, so no view carries
  // over into the next test. This comes before the base takes the live app down.
  void TearDown() override {
    peek_close(std::nullopt);
    LiveApp::TearDown();
  }
  std::string backup() { return Json::parse(ok("cloud_backup_now"))["file"].get<std::string>(); }
  // Reads the set from the configuration on each call, so it follows whatever cloud_setup stored
  // and has to run after it.
  std::string data_key() { return cloud_key_load(cloud_config_read(conn()).set)->value(); }
  // OJson keeps the keys in the order they were written, so tests can compare key order and dumped
  // text. tabs() and tab() parse into Json, which sorts keys: the same tab dumps as kind, total,
  // deleted, changed here and as changed, deleted, kind, total there.
  OJson open_version(const std::string& file) {
    return OJson::parse(ok("cloud_peek_open", Json{{"file", file}}.dump()));
  }
  OJson list(const std::string& kind, const std::string& filter = "all", const std::string& q = "") {
    return OJson::parse(ok("cloud_peek_list", Json{{"kind", kind}, {"filter", filter}, {"q", q}}.dump()));
  }
  Json tabs() { return Json::parse(ok("cloud_peek_tabs")); }
  // Gives a null Json when no tab has that kind, so a comparison with it fails in the test instead
  // of throwing here.
  Json tab(const std::string& kind) {
    for (const auto& t : tabs())
      if (t["kind"] == kind) return t;
    return Json();
  }
  // The names in the app's tmp folder, where the decrypted copy of an open version lives. If the
  // folder does not exist, the error code overload gives an end iterator and the list is empty.
  std::vector<std::string> copies() {
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir / "tmp", ec)) out.push_back(e.path().filename().string());
    return out;
  }
  // A copy of `file` sealed again after `sql` ran on its plain database, under `name`.
  void altered(const std::string& file, const std::string& sql, const std::string& name) {
    auto opened = cloud_file_open(folder() / file, data_key());
    ASSERT_TRUE(opened.ok()) << opened.error();
    const fs::path plain = dir / "alterar.db";
    // The unnamed stream is closed at the end of this statement, so all bytes are on disk before
    // SQLite opens the file.
    std::ofstream(plain, std::ios::binary | std::ios::trunc) << opened->plain;
    {
      // The inner block ends the connection before the file is read back below: Conn takes over
      // the raw handle and closes it at the brace.
      sqlite3* raw = nullptr;
      ASSERT_EQ(sqlite3_open_v2(plain.c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
      Conn c(raw);
      auto r = sql_exec(c.get(), sql);
      ASSERT_TRUE(r.ok()) << r.error();
    }
    const Header& h = opened->header;
    // Everything but the size is kept from the original, so the altered version reports the same
    // time and device.
    Meta meta = opened->meta;
    const std::string bytes = file_text(plain);
    meta.bytes = static_cast<int64_t>(bytes.size());  // as a writer records it
    // The set and both wraps come from the original header and the data key is the same one, so
    // the app opens the result like any other version of its set.
    auto sealed = cloud_file_assemble(bytes, h.set, h.wrap_pw, h.wrap_rk, meta, data_key());
    ASSERT_TRUE(sealed.ok());
    std::ofstream(folder() / name, std::ios::binary) << *sealed;
    fs::remove(plain);
  }
  // Builds a name that the configured set accepts. Tests use stamps such as 20200101-000000 so
  // that the name can't collide with the one backup() has just written.
  std::string stamp_name(const std::string& stamp) {
    return backup_set_prefix(cloud_config_read(conn()).set) + stamp + ".qbak";
  }
};

// Follows a single view through its states. At most one is open, it is known by its token, and its
// decrypted copy in tmp carries the same name, so copies() shows which view is alive at each step.
TEST_F(Peek, OpeningReplacingAndClosingTheView) {
  exec("INSERT INTO companies (scope, name) VALUES ('personal', 'Acme')");
  const std::string file = backup();
  // A backup alone opens nothing: the tabs answer with an error, while the status answers normally
  // with an empty peekAt.
  EXPECT_EQ(err("cloud_peek_tabs"), "nenhuma versão aberta para consulta");
  EXPECT_EQ(Json::parse(ok("cloud_status"))["peekAt"], "");

  OJson first = open_version(file);
  std::vector<std::string> keys;
  for (const auto& [k, v] : first.items()) keys.push_back(k);
  // Comparing the whole vector checks the order of the keys as well as their presence.
  EXPECT_EQ(keys, (std::vector<std::string>{"token", "file", "at", "device", "tabs"}));
  const std::string token = first["token"];
  // The token is also the base name of the decrypted copy, which the check on copies() below
  // relies on.
  EXPECT_TRUE(std::regex_match(token, std::regex("consulta-[0-9a-f]{12}"))) << token;
  EXPECT_EQ(first["file"], file);
  auto meta = cloud_file_open(folder() / file, data_key())->meta;
  EXPECT_EQ(first["at"], meta.at);
  EXPECT_EQ(first["device"], meta.device);
  std::vector<std::string> kinds;
  for (const auto& t : first["tabs"]) kinds.push_back(t["kind"]);
  EXPECT_EQ(kinds, (std::vector<std::string>{"projects", "tasks", "companies", "documents", "transactions"}));
  // The one company was not touched after the backup, so it counts in the total and in neither of
  // the other two.
  EXPECT_EQ(first["tabs"][2].dump(), R"({"kind":"companies","total":1,"deleted":0,"changed":0})");
  EXPECT_EQ(Json::parse(ok("cloud_status"))["peekAt"], meta.at);
  EXPECT_EQ(copies(), std::vector<std::string>{token + ".db"});

  // Failing before the version is read leaves the open view as it was.
  for (auto [name, error] : {std::pair<std::string, std::string>{"../x.qbak", "nome de arquivo inválido"},
                             {"quorvelle-x.QBAK", "nome de arquivo inválido"},
                             {stamp_name("29990101-000000"), "versão não encontrada na pasta"}}) {
    // The first name steps out of the folder and the second ends in .QBAK instead of .qbak, so
    // both are refused as names. The third is well formed but has no file. The copy must still be
    // the one of the first token after each.
    EXPECT_EQ(err("cloud_peek_open", Json{{"file", name}}.dump()), error) << name;
    EXPECT_EQ(copies(), std::vector<std::string>{token + ".db"}) << name;
  }
  EXPECT_EQ(tabs().size(), 5u);

  // A second version replaces the first; closing with the old token leaves it.
  OJson second = open_version(file);
  EXPECT_NE(second["token"], token);
  EXPECT_EQ(copies(), std::vector<std::string>{second["token"].get<std::string>() + ".db"});
  // Closing with a token that is no longer current answers null like a real close, yet the five
  // tabs are still there. A late close from an earlier view therefore can't shut the newer one.
  EXPECT_EQ(ok("cloud_peek_close", Json{{"token", token}}.dump()), "null");
  EXPECT_EQ(tabs().size(), 5u);

  // One that fails to decrypt has closed the previous one first.
  std::string bytes = file_text(folder() / file);
  // One bit of the last byte is flipped and the length stays the same. The name is valid and the
  // file exists, so the failure comes only when the contents are decrypted, past the point where
  // the open view is kept.
  bytes.back() = static_cast<char>(bytes.back() ^ 1);
  std::ofstream(folder() / stamp_name("20200101-000000"), std::ios::binary) << bytes;
  EXPECT_EQ(err("cloud_peek_open", Json{{"file", stamp_name("20200101-000000")}}.dump()),
            "o arquivo foi alterado ou está corrompido");
  EXPECT_TRUE(copies().empty());
  EXPECT_EQ(err("cloud_peek_tabs"), "nenhuma versão aberta para consulta");
  EXPECT_EQ(Json::parse(ok("cloud_status"))["peekAt"], "");

  // A copy left by an ended process goes with the next opening; closing without a token works.
  std::ofstream(dir / "tmp" / "consulta-000000000000.db") << "x";
  OJson third = open_version(file);
  EXPECT_EQ(copies(), std::vector<std::string>{third["token"].get<std::string>() + ".db"});
  EXPECT_EQ(ok("cloud_peek_close", "{}"), "null");
  EXPECT_TRUE(copies().empty());
  // Closing when nothing is open is not an error, so callers may close without first asking
  // whether there is a view.
  EXPECT_EQ(ok("cloud_peek_close", "{}"), "null");

  // Locking the app closes the view.
  open_version(file);
  // Locking needs a password in place, so it is set and confirmed first, with the view already
  // open.
  ASSERT_TRUE(send_json("sec_setup_password", {{"password", "uma senha de trava"}}).ok);
  ASSERT_TRUE(send_json("sec_setup_finish", {{"confirm", ""}}).ok);
  ASSERT_TRUE(send_json("sec_lock", {{"reason", "botao"}}).ok);
  EXPECT_TRUE(copies().empty());
  // Called directly and not through the dispatcher, so the answer comes from the view itself and
  // not from what the dispatcher says while the app is locked.
  EXPECT_EQ(cloud_peek_tabs(db).error(), "nenhuma versão aberta para consulta");
}

// Each company has one fate after the backup: 1 is deleted, 2 and 3 are changed, 4 is deleted and
// its id reused, 5 is untouched. The second half takes columns away, first from the live table and
// then from the version.
TEST_F(Peek, TheVersionComparedWithTheLiveRows) {
  exec(
      "INSERT INTO companies (id, scope, name, instagram) VALUES (1, 'personal', 'Apagada', ''), "
      "(2, 'personal', 'Mudou', ''), (3, 'personal', 'Igual', '@antes'), (4, 'personal', 'Reusada', '');"
      "INSERT INTO companies (id, scope, name, created_at) VALUES (5, 'personal', 'Sem data', '2020-01-01')");
  const std::string file = backup();
  // Id 4 comes back as another company with another created_at. The version's row must still count
  // as deleted, so an equal id is not enough to make two rows the same record. Row 3 differs in
  // instagram alone, which matters once that column is dropped.
  exec(
      "DELETE FROM companies WHERE id IN (1, 4);"
      "UPDATE companies SET name = 'Mudou agora', segment = 'varejo' WHERE id = 2;"
      "INSERT INTO companies (id, scope, name, created_at) VALUES (4, 'personal', 'Outra', '2030-01-01');"
      "UPDATE companies SET instagram = '@depois' WHERE id = 3");
  open_version(file);
  OJson all = list("companies");
  std::vector<std::string> got;
  for (const auto& i : all) got.push_back(i["title"].get<std::string>() + ":" + i["state"].get<std::string>());
  // Deleted rows come first, then changed, then same, and by title inside each group. Titles are
  // the version's own: row 2 shows as "Mudou" although the live row is now "Mudou agora".
  EXPECT_EQ(got, (std::vector<std::string>{"Apagada:deleted", "Reusada:deleted", "Igual:changed", "Mudou:changed",
                                           "Sem data:same"}));
  const OJson& changed = all[3];
  // `now` holds the live row's texts, built like the item's own, so the two can be shown side by
  // side.
  EXPECT_EQ(changed["now"].dump(), R"j({"title":"Mudou agora","sub":"varejo · 0 contato(s)","body":""})j");
  // Only a deleted record can be brought back. A changed one still has its live row, which
  // bringing back would have to overwrite.
  EXPECT_EQ(changed["canBring"], false);
  EXPECT_EQ(all[0]["canBring"], true);
  EXPECT_TRUE(all[0]["now"].is_null());
  std::vector<std::string> item_keys;
  for (const auto& [k, v] : all[0].items()) item_keys.push_back(k);
  EXPECT_EQ(item_keys, (std::vector<std::string>{"id", "title", "sub", "body", "state", "now", "canBring"}));

  // With `instagram` only in the version its change is not seen, and the live text no longer reads.
  exec("ALTER TABLE companies DROP COLUMN instagram");
  // Changed goes from 2 to 1. The comparison covers the columns both sides have, so "Igual", which
  // differed only in instagram, now counts as same.
  EXPECT_EQ(tab("companies").dump(), R"({"changed":1,"deleted":2,"kind":"companies","total":5})");
  all = list("companies");
  got.clear();
  for (const auto& i : all) got.push_back(i["title"].get<std::string>() + ":" + i["state"].get<std::string>());
  EXPECT_EQ(got, (std::vector<std::string>{"Apagada:deleted", "Reusada:deleted", "Mudou:changed", "Igual:same",
                                           "Sem data:same"}));
  // A changed item may have a null `now`, as here where the live text can't be read, so null does
  // not by itself mean deleted.
  EXPECT_TRUE(all[2]["now"].is_null());

  // A version whose documents lack a column of their select: that tab counts nothing.
  altered(file, "ALTER TABLE documents DROP COLUMN client_name", stamp_name("20200101-000000"));
  // The opening still succeeds. The broken kind reports zeros and an empty list, and the companies
  // tab beside it keeps its total of 5.
  OJson old = open_version(stamp_name("20200101-000000"));
  EXPECT_EQ(old["tabs"][3].dump(), R"({"kind":"documents","total":0,"deleted":0,"changed":0})");
  EXPECT_EQ(old["tabs"][2]["total"], 5);
  EXPECT_EQ(list("documents").size(), 0u);
}

// One small set of rows per kind pins the texts, then the tasks serve for filters and search, and
// 401 projects for the cap on a list's length.
TEST_F(Peek, ListsFilterSearchOrderAndTexts) {
  const int64_t p = insert("INSERT INTO projects (scope, name, description) VALUES ('personal', 'Site', 'Novo site')");
  const std::string ps = std::to_string(p);
  exec("INSERT INTO board_columns (project_id, name, ord) VALUES (" + ps + ", 'Fazendo', 1)");
  // The column's id is taken from board_columns itself, which holds one row at this point. With a
  // second column this would insert the task twice. The third checklist entry has no text and must
  // not show in the body.
  exec("INSERT INTO tasks (project_id, column_id, title, ord, due, done_at, notes, checklist) SELECT " + ps +
       ", id, 'beta', 1, '2026-02-01', '2026-01-05', 'notas', "
       "'[{\"text\":\"um\",\"done\":true},{\"text\":\"dois\",\"done\":false},{\"done\":true}]' FROM board_columns");
  // One checklist is not JSON and the other is an empty list. The unreadable one must give an
  // empty body and not an error.
  exec("INSERT INTO tasks (project_id, title, ord, checklist) VALUES (" + ps + ", 'Alfa', 2, 'não é json'), (" + ps +
       ", 'gama 100% certo', 3, '[]')");
  // Amounts are whole cents: 123450 shows as R$ 1234,50 and 5 as R$ 0,05. The second row has an
  // empty account and category to show that blank parts are left out.
  exec(
      "INSERT INTO transactions (scope, kind, description, amount, due, paid_at, account, category) VALUES "
      "('personal', 'out', 'Aluguel', 123450, '2026-03-01', NULL, 'Banco', 'Casa'), "
      "('personal', 'in', 'Venda', 5, '2026-04-01', '2026-04-02', '', '')");
  // The second item has neither quantity nor value and is missing from the expected body.
  exec(
      "INSERT INTO documents (scope, kind, number, title, status, client_name, items, body, version, issued_at) "
      "VALUES ('personal', 'proposta', 12, 'Site', 'enviada', 'Acme', "
      "'[{\"qty\":2,\"name\":\"Página\",\"value\":150000},{\"name\":\"sem valor\"}]', 'Corpo', 2, '2026-01-10')");
  const int64_t c = insert(
      "INSERT INTO companies (scope, name, segment, phone, notes) VALUES "
      "('personal', 'Acme', 'varejo', '1199', 'boa')");
  exec("INSERT INTO contacts (company_id, name, role, email) VALUES (" + std::to_string(c) +
       ", 'Ana', 'sócia', 'a@x'), (" + std::to_string(c) + ", 'Bia', '', '')");
  // Counts from 1 to 400 and inserts P001 to P400. With "Site" that makes 401 projects, more than
  // one list returns.
  exec(
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 400) "
      "INSERT INTO projects (scope, name) SELECT 'personal', printf('P%03d', i) FROM n");
  const std::string file = backup();
  // Deleted only after the backup, so the version still has these rows and lists them as deleted.
  exec("DELETE FROM projects WHERE name IN ('P399', 'P400'); DELETE FROM tasks WHERE title = 'gama 100% certo'");
  open_version(file);

  OJson tasks = list("tasks");
  ASSERT_EQ(tasks.size(), 3u);
  EXPECT_EQ(tasks[0]["title"], "gama 100% certo");
  EXPECT_EQ(tasks[1]["title"], "Alfa") << "by lower-cased title";
  // The parts are project, column, due date and state, joined by a middle dot. A done_at that is
  // set gives "concluída"; the task "Alfa", with no column, due or done_at, gives only the project
  // and "sem coluna".
  EXPECT_EQ(tasks[2]["sub"], "Site · Fazendo · prazo 2026-02-01 · concluída");
  // Notes and checklist are separated by a blank line, and the entry without text leaves no line
  // of its own.
  EXPECT_EQ(tasks[2]["body"], "notas\n\n[x] um\n[ ] dois");
  EXPECT_EQ(tasks[1]["sub"], "Site · sem coluna");
  EXPECT_EQ(tasks[1]["body"], "");

  OJson money = list("transactions");
  ASSERT_EQ(money.size(), 2u);
  EXPECT_EQ(money[0]["title"], "Venda") << "latest due first";
  // The sign comes from the kind, + for "in" and − for "out", since the stored amount is positive
  // in both rows. A null paid_at reads as "previsto".
  EXPECT_EQ(money[0]["sub"], "+ R$ 0,05 · vence 2026-04-01 · pago em 2026-04-02");
  EXPECT_EQ(money[1]["sub"], "− R$ 1234,50 · vence 2026-03-01 · previsto · Banco · Casa");
  OJson docs = list("documents");
  ASSERT_EQ(docs.size(), 1u);
  // The number is padded to four digits: 12 becomes 0012.
  EXPECT_EQ(docs[0]["title"], "Proposta nº 0012 · Site");
  EXPECT_EQ(docs[0]["sub"], "enviada · Acme · v2 · 2026-01-10");
  // The price is the value of one unit, not multiplied by the quantity: 2 with 150000 shows R$
  // 1500,00.
  EXPECT_EQ(docs[0]["body"], "2 × Página · R$ 1500,00\n\nCorpo");
  OJson firms = list("companies");
  EXPECT_EQ(firms[0]["sub"], "varejo · 2 contato(s)");
  // Ana's line joins name, role and email. Bia has both of the others empty, so her line is the
  // bare name with no dots left over.
  EXPECT_EQ(firms[0]["body"], "Telefone: 1199\nboa\nContatos:\nAna · sócia · a@x\nBia");

  struct Case {
    std::string filter, q;
    size_t count;
    std::string first;
  };
  // A filter that is not recognized shows everything: "same" and "Deleted" with a capital both
  // give all 3. The search ignores case and outer blanks and looks in title, sub and body. The
  // underscore in "g_m" stands for any one character and so finds "gam" in "gama", as in an SQL
  // LIKE pattern.
  const Case cases[] = {
      {"same", "", 3, "gama 100% certo"},
      {"whatever", "   ", 3, "gama 100% certo"},
      {"deleted", "", 1, "gama 100% certo"},
      {"Deleted", "", 3, "gama 100% certo"},
      {"changed", "", 0, ""},
      {"all", "ALFA", 1, "Alfa"},
      {"all", "100%", 1, "gama 100% certo"},
      {"all", "g_m", 1, "gama 100% certo"},
      {"all", "sem col", 2, "gama 100% certo"},
      {"all", "[x]", 1, "beta"},
  };
  for (const auto& k : cases) {
    OJson l = list("tasks", k.filter, k.q);
    EXPECT_EQ(l.size(), k.count) << k.filter << " / " << k.q;
    // When no rows are expected there is no first title to read.
    if (k.count) {
      EXPECT_EQ(l[0]["title"], k.first) << k.filter << " / " << k.q;
    }
  }

  OJson projects = list("projects");
  // The list stops at 300 of 401. Because deleted rows sort first, P399 and P400 are kept although
  // their names come late; the other 298 places go to P001 to P298.
  ASSERT_EQ(projects.size(), 300u);
  EXPECT_EQ(projects[0]["title"], "P399");
  EXPECT_EQ(projects[1]["title"], "P400");
  EXPECT_EQ(projects[2]["title"], "P001");
  EXPECT_EQ(projects[0]["sub"], "ativo · 0 tarefa(s)");
  EXPECT_EQ(err("cloud_peek_list", R"({"kind":"notes","filter":"all","q":""})"), "tipo inválido");
}

// Bringing back copies one record from the open version into the live data. The steps move from
// the plain case to ones where the record's column, its project or its id is no longer available,
// and end with the refusals.
TEST_F(Peek, BringingRecordsBack) {
  const int64_t p = insert("INSERT INTO projects (scope, name) VALUES ('personal', 'Fica')");
  const int64_t gone_p = insert("INSERT INTO projects (scope, name) VALUES ('personal', 'Vai')");
  const std::string ps = std::to_string(p);
  // Once column B is deleted this is the project's only column, so a task that stood in B has to
  // land here.
  const int64_t first_col = insert("INSERT INTO board_columns (project_id, name, ord) VALUES (" + ps + ", 'A', 1)");
  const int64_t old_col = insert("INSERT INTO board_columns (project_id, name, ord) VALUES (" + ps + ", 'B', 2)");
  const int64_t sprint = insert("INSERT INTO sprints (project_id, name, start_day, end_day) VALUES (" + ps +
                                ", 'S1', '2026-01-01', '2026-01-14')");
  const int64_t in_col = insert("INSERT INTO tasks (project_id, column_id, title, ord) VALUES (" + ps + ", " +
                                std::to_string(old_col) + ", 'Na coluna', 1)");
  const int64_t col_gone =
      insert("INSERT INTO tasks (project_id, column_id, sprint_id, title, ord) VALUES (" + ps + ", " +
             std::to_string(old_col) + ", " + std::to_string(sprint) + ", 'Sem coluna', 2)");
  const int64_t orphan =
      insert("INSERT INTO tasks (project_id, title, ord) VALUES (" + std::to_string(gone_p) + ", 'Órfã', 1)");
  const int64_t firm = insert("INSERT INTO companies (scope, name) VALUES ('personal', 'Acme')");
  exec("INSERT INTO contacts (company_id, name) VALUES (" + std::to_string(firm) + ", 'Ana'), (" +
       std::to_string(firm) + ", 'Bia')");
  const int64_t taken = insert(
      "INSERT INTO transactions (scope, kind, description, amount, due) VALUES "
      "('personal', 'in', 'Antiga', 100, '2026-01-01')");
  const int64_t imported = insert(
      "INSERT INTO transactions (scope, kind, description, amount, due, import_key) "
      "VALUES ('personal', 'in', 'Do extrato', 100, '2026-01-01', 'linha-7')");
  const std::string file = backup();
  // Another row takes over the import key 'linha-7' after the backup. Bringing the old one back
  // then breaks the unique pair of scope and import_key, which is used at the end of the test.
  exec("DELETE FROM transactions WHERE id = " + std::to_string(imported) +
       "; INSERT INTO transactions (scope, kind, description, amount, due, import_key) VALUES ('personal', 'in', "
       "'Outra do extrato', 100, '2026-01-01', 'linha-7')");
  // Read before the row is deleted, to check later that the returned row keeps its original
  // creation time and not the time of its return.
  const std::string taken_at = text("SELECT created_at FROM transactions WHERE id = " + std::to_string(taken));

  exec("DELETE FROM tasks WHERE id = " + std::to_string(in_col));
  exec("DELETE FROM companies WHERE id = " + std::to_string(firm));
  exec("DELETE FROM transactions WHERE id = " + std::to_string(taken));
  // Takes the id of the deleted transaction with a different created_at, so the version's row
  // counts as deleted while its id is not free.
  exec("INSERT INTO transactions (id, scope, kind, description, amount, due, created_at) VALUES (" +
       std::to_string(taken) + ", 'personal', 'out', 'Nova', 7, '2026-05-01', '2030-01-01')");
  open_version(file);
  // Returns the whole answer, since refusals are compared through the same text field as the new
  // id.
  auto bring = [&](const std::string& kind, int64_t id) {
    return send_json("cloud_peek_bring", {{"kind", kind}, {"id", id}});
  };
  Answer a = bring("tasks", in_col);
  ASSERT_TRUE(a.ok) << a.text;
  EXPECT_EQ(a.text, std::to_string(in_col)) << "kept its id";
  // The column still exists at this point, so the task goes back to it and not to the first one.
  EXPECT_EQ(text("SELECT column_id FROM tasks WHERE id = " + a.text), std::to_string(old_col));
  // The row is alive again and a second call is refused, so repeating the command can't duplicate
  // a record.
  EXPECT_EQ(bring("tasks", in_col).text, "este item ainda existe nos dados de agora");

  // Done with the view already open: what can be brought back depends on the live data at the time
  // of the call, not at the time of the opening.
  exec("DELETE FROM tasks WHERE id = " + std::to_string(col_gone) + "; DELETE FROM board_columns WHERE id = " +
       std::to_string(old_col) + "; DELETE FROM sprints; DELETE FROM projects WHERE id = " + std::to_string(gone_p));

  // Its column and its sprint are both gone. The column falls back to the one that is left and the
  // sprint becomes null; COALESCE turns that null into a word the test can compare.
  a = bring("tasks", col_gone);
  ASSERT_TRUE(a.ok) << a.text;
  EXPECT_EQ(text("SELECT column_id || ' ' || COALESCE(sprint_id, 'nula') FROM tasks WHERE id = " + a.text),
            std::to_string(first_col) + " nula");
  // A missing project has no such fallback, so the task is refused.
  EXPECT_EQ(bring("tasks", orphan).text,
            "O projeto desta tarefa também foi apagado. Use \"Copiar texto\" ou restaure a versão inteira.");

  const int64_t before = count("SELECT count(*) FROM companies");
  // The contacts come back with their company and point to the id it was answered with, in their
  // old order.
  a = bring("companies", firm);
  ASSERT_TRUE(a.ok) << a.text;
  EXPECT_EQ(count("SELECT count(*) FROM companies"), before + 1);
  EXPECT_EQ(column("SELECT name FROM contacts WHERE company_id = " + a.text + " ORDER BY id"),
            (std::vector<std::string>{"Ana", "Bia"}));

  a = bring("transactions", taken);
  ASSERT_TRUE(a.ok) << a.text;
  // The row "Nova" keeps its id and the returned one gets another, so callers must use the id in
  // the answer and not the one they asked for.
  EXPECT_NE(a.text, std::to_string(taken)) << "its id was taken";
  EXPECT_EQ(text("SELECT description || ' ' || created_at FROM transactions WHERE id = " + a.text),
            "Antiga " + taken_at);
  // The audit entry has both the id in the version and the new one, so a record that changed its
  // id can still be traced.
  EXPECT_NE(audit().find("cloud.peek_bring {\"file\":\"" + file + "\",\"id\":" + std::to_string(taken) +
                         ",\"kind\":\"transactions\",\"newId\":" + a.text + "}"),
            std::string::npos)
      << audit();

  struct Case {
    std::string kind;
    int64_t id;
    std::string error;
  };
  // The kind is checked before the record: no document was ever inserted here, yet documents
  // answer that they can only be copied and not that the item is missing. A kind the view does not
  // have gets a message of its own.
  const Case refusals[] = {
      {"projects", p, "este tipo só dá para copiar"},
      {"documents", 1, "este tipo só dá para copiar"},
      {"notes", 1, "tipo inválido"},
      {"tasks", 99999, "item não encontrado na versão"},
  };
  for (const auto& r : refusals) EXPECT_EQ(bring(r.kind, r.id).text, r.error) << r.kind;
  const int64_t rows = count("SELECT count(*) FROM transactions");
  // SQLite's own message reaches the caller unchanged, and the row count shows that the failed
  // insert left nothing behind.
  EXPECT_EQ(bring("transactions", imported).text,
            "UNIQUE constraint failed: transactions.scope, transactions.import_key");
  EXPECT_EQ(count("SELECT count(*) FROM transactions"), rows);
  // After successes, refusals and a failed insert, no database named `peek` is left attached to
  // the live connection.
  EXPECT_EQ(count("SELECT count(*) FROM pragma_database_list WHERE name = 'peek'"), 0) << "detached";
  peek_close(std::nullopt);
  EXPECT_EQ(bring("tasks", in_col).text, "nenhuma versão aberta para consulta");
}

TEST(PeekRowValues, OneValuePerNameInOrder) {
  // The blob is built with an explicit length, since a plain literal would end at its leading zero
  // byte and come out empty.
  SqlValue one{SQLITE_INTEGER, 1, 0, {}}, text{SQLITE_TEXT, 0, 0, "a"}, blob{SQLITE_BLOB, 0, 0, std::string("\0b", 2)};
  const RowMap row = {{"a", one}, {"b", text}, {"c", blob}, {"unused", one}};
  struct Case {
    std::vector<std::string> names;
    std::vector<SqlValue> want;
  };
  // The result follows the order of the names, not of the row. A name the row lacks gives a
  // default SqlValue, so positions stay aligned with the names, and a repeated name repeats its
  // value. "unused" is not asked for and does not appear.
  const Case cases[] = {
      {{"c", "a", "b"}, {blob, one, text}},
      {{"a", "missing", "a"}, {one, SqlValue{}, one}},
      {{}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(peek_row_values(c.names, row), c.want) << c.names.size();
}

}  // namespace

namespace {

// --- kills inside browsing, through the real executable ---

const std::string peek_db_key = std::string(64, 'f');

// The program runs as its own process with its own keyring and home, and the tests look at its
// database and tmp folder between runs.
struct PeekKilled : KeyringHome {
  const fs::path data = home / "dev.quorvelle.app.teste";  // crash points need test mode
  const fs::path cloud = home / "nuvem";

  // The key is stored before the program first runs. It has to be the one live() uses, or the test
  // could not open the database the program writes.
  void SetUp() override {
    fs::create_directories(cloud);
    Outcome r = shell("sh -c 'printf %s " + peek_db_key +
                      " | secret-tool store --label=\"Quorvelle: teste.banco.chave\" service dev.quorvelle.app "
                      "account teste.banco.chave'");
    ASSERT_EQ(r.status, 0) << r.err;
  }
  // The commands in one process, as the view lives in it; its answer lines.
  Outcome repl(const std::vector<Json>& calls, const std::string& crash_at = "") {
    std::string input;
    // One JSON command per line on standard input; the input then ends, which ends the process.
    for (const auto& c : calls) input += c.dump() + "\n";
    // The crash point is set through `env` on this one command line, so it does not reach later
    // runs.
    std::string env = crash_at.empty() ? "" : "env QUORVELLE_TEST_CRASH_AT=" + crash_at + " ";
    return shell(env + QUORVELLE_BIN + " --test-mode repl", input);
  }
  static Json call(const std::string& cmd, const Json& args = Json::object()) { return {{"cmd", cmd}, {"args", args}}; }
  // Opens the program's database from the test process. Callers keep it in a block of its own so
  // that it is closed before the program runs again. On failure the test is marked failed and an
  // empty Conn is returned.
  Conn live() {
    auto c = db_open(data / "quorvelle.db", peek_db_key);
    EXPECT_TRUE(c.ok()) << c.error();
    return c ? std::move(*c) : Conn();
  }
  std::vector<std::string> copies() {
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(data / "tmp", ec)) out.push_back(e.path().filename().string());
    return out;
  }
};

TEST_F(PeekKilled, ABringCutShortLeavesNothingAndAnOpenCutShortLeavesNoView) {
  Outcome r = repl({call("cloud_setup", {{"folder", cloud.string()}, {"password", "senha muito boa"}})});
  ASSERT_EQ(r.status, 0) << r.err;
  int64_t firm = 0;
  {
    Conn c = live();
    ASSERT_TRUE(sql_exec(c.get(), "INSERT INTO companies (scope, name) VALUES ('personal', 'Acme')").ok());
    firm = sqlite3_last_insert_rowid(c.get());
    ASSERT_TRUE(sql_exec(c.get(), "INSERT INTO contacts (company_id, name) VALUES (" + std::to_string(firm) +
                                      ", 'Ana'), (" + std::to_string(firm) + ", 'Bia')")
                    .ok());
  }
  r = repl({call("cloud_backup_now")});
  ASSERT_EQ(r.status, 0) << r.err;
  // The run had a single command, so the whole output is one JSON answer and can be parsed as it
  // is.
  const std::string file = Json::parse(r.out)["ok"]["file"];
  {
    Conn c = live();
    ASSERT_TRUE(sql_exec(c.get(), "DELETE FROM companies").ok());
  }
  const std::vector<Json> open_and_bring = {call("cloud_peek_open", {{"file", file}}),
                                            call("cloud_peek_bring", {{"kind", "companies"}, {"id", firm}})};

  // The process ends after a row was copied. Finding neither company nor contacts afterwards shows
  // that a bring is all or nothing: a company must not appear without its contacts.
  r = repl(open_and_bring, "peek-bring-row-copied");
  ASSERT_EQ(r.status, test_crash_status) << r.err << r.out;
  {
    Conn c = live();
    EXPECT_EQ(sql_count(c.get(), "SELECT count(*) FROM companies"), 0);
    EXPECT_EQ(sql_count(c.get(), "SELECT count(*) FROM contacts"), 0);
  }
  // The same two commands without the crash succeed, so the interrupted run left nothing in the
  // way. The id is still free and the company gets it back.
  r = repl(open_and_bring);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("{\"ok\":" + std::to_string(firm) + "}"), std::string::npos) << r.out;
  {
    Conn c = live();
    EXPECT_EQ(
        sql_column(c.get(), "SELECT name FROM contacts WHERE company_id = " + std::to_string(firm) + " ORDER BY id"),
        (std::vector<std::string>{"Ana", "Bia"}));
  }

  // Here the process ends with the decrypted copy already on disk. Nothing could clean up, so
  // exactly one copy is expected until the next start.
  r = repl({call("cloud_peek_open", {{"file", file}})}, "peek-copy-written");
  ASSERT_EQ(r.status, test_crash_status) << r.err << r.out;
  ASSERT_EQ(copies().size(), 1u);
  EXPECT_TRUE(copies()[0].starts_with("consulta-")) << copies()[0];
  r = repl({call("cloud_status"), call("cloud_peek_tabs")});
  ASSERT_EQ(r.status, 0) << r.err;
  // A view does not outlive its process: the new one reports an empty peekAt and has no tabs, even
  // though a copy was lying there when it started.
  EXPECT_NE(r.out.find("\"peekAt\":\"\""), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("{\"err\":\"nenhuma versão aberta para consulta\"}"), std::string::npos) << r.out;
  EXPECT_TRUE(copies().empty()) << "the start swept the copy";
}

// A program that ends cleanly closes the open view and takes its decrypted copy with it, through
// each door without a window (the window's own end is in the window smoke test).
TEST_F(PeekKilled, AViewOpenAtACleanEndLeavesNoDecryptedCopy) {
  Outcome r = repl({call("cloud_setup", {{"folder", cloud.string()}, {"password", "senha muito boa"}})});
  ASSERT_EQ(r.status, 0) << r.err;
  r = repl({call("cloud_backup_now")});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string file = Json::parse(r.out)["ok"]["file"];
  const Json open = call("cloud_peek_open", {{"file", file}});

  // The loopback door: opened through a request, ended by SIGTERM; the copy is listed while open.
  const fs::path address = home / "address.txt", listed = home / "listed.txt";
  // The script starts the server in the background and polls for its address line up to 600 times
  // at 0.05 s, about 30 s. It cuts port and token out of that line, sends the opening, and lists
  // tmp while the view is open. The closing `wait` gives the script the server's exit status, so
  // the check for status 0 covers a clean end after SIGTERM.
  std::ofstream(home / "serve.sh") << std::string(QUORVELLE_BIN) + " --test-mode serve >'" + address.string() +
                                          "' 2>/dev/null & pid=$!\n"
                                          "i=0; until [ -s '" +
                                          address.string() +
                                          "' ] || [ $i -gt 600 ]; do sleep 0.05; i=$((i+1)); done\n"
                                          "line=$(cat '" +
                                          address.string() +
                                          "'); port=${line#http://127.0.0.1:}; port=${port%%/*}; "
                                          "token=${line##*token=}\n"
                                          "curl -s -H \"Host: 127.0.0.1:$port\" -H \"X-Quorvelle-Token: $token\" "
                                          "-H 'Content-Type: application/json' --data '" +
                                          open.dump() +
                                          "' http://127.0.0.1:$port/invoke\n"
                                          "ls '" +
                                          (data / "tmp").string() + "' >'" + listed.string() +
                                          "'\n"
                                          "kill -TERM $pid; wait $pid\n";

  struct Door {
    const char* name;
    std::function<Outcome()> run;
  };
  // Each door ends in its own way: repl when its input runs out, call after its one command, serve
  // by the signal in the script.
  const Door doors[] = {
      {"repl", [&] { return repl({open}); }},
      {"call",
       [&] {
         return shell(std::string(QUORVELLE_BIN) + " --test-mode call cloud_peek_open '" + open["args"].dump() + "'");
       }},
      {"serve", [&] { return shell("sh '" + (home / "serve.sh").string() + "'"); }},
  };
  for (const auto& d : doors) {
    r = d.run();
    ASSERT_EQ(r.status, 0) << d.name << ": " << r.err << r.out;
    // The token proves that the view was opened; without it an empty tmp folder would prove
    // nothing.
    EXPECT_NE(r.out.find("\"token\""), std::string::npos) << d.name << ": " << r.out;
    EXPECT_EQ(copies(), std::vector<std::string>{}) << d.name;
  }
  // The listing taken while the server ran starts with a copy's name, so the copy did exist and
  // was removed at the end. rfind with position 0 tests for a prefix.
  EXPECT_EQ(file_text(listed).rfind("consulta-", 0), 0u) << file_text(listed);
}

}  // namespace
