// The two-computer merge on real files: the table catalogue read from the schema, the three row
// writes, the row merge of one table, the three-way merge of base, local and remote files (made
// from an encrypted live database by the migrations, then changed by SQL on each side), and the
// merge of two data folders that changed their data through their own commands.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "business/cloud/temp.h"
#include "business/cloud/writer.h"
#include "business/sync/catalogue.h"
#include "business/sync/merge.h"
#include "common/files.h"
#include "fixtures/live.h"

namespace fs = std::filesystem;

namespace {

Conn plain_open(const fs::path& path) {
  auto c = db_open(path, std::nullopt);
  EXPECT_TRUE(c.ok()) << c.error();
  return c ? std::move(*c) : Conn();
}

void plain_exec(const fs::path& path, const std::string& sql) {
  Conn c = plain_open(path);
  auto r = sql_exec(c.get(), sql);
  ASSERT_TRUE(r.ok()) << r.error() << " in " << sql;
}

const SyncTable* entry(const std::vector<SyncTable>& cat, const std::string& name) {
  for (const auto& t : cat)
    if (t.name == name) return &t;
  return nullptr;
}

SqlValue integer(int64_t v) {
  SqlValue x;
  x.type = SQLITE_INTEGER;
  x.i = v;
  return x;
}
SqlValue text(std::string v) {
  SqlValue x;
  x.type = SQLITE_TEXT;
  x.s = std::move(v);
  return x;
}
SqlValue null() { return SqlValue{}; }

// --- the catalogue ---

TEST(SyncCatalogue, ReadsKeysUpdatedAtAndReferencesFromTheSchema) {
  TempDir tmp{"catalogue"};
  Conn c = plain_open(tmp.path / "t.db");
  ASSERT_TRUE(sql_exec(c.get(),
                       "CREATE TABLE notes_archive (id INTEGER PRIMARY KEY);"
                       "CREATE TABLE chunks_fts_config (k PRIMARY KEY, v);"
                       "CREATE TABLE notesx (id INTEGER PRIMARY KEY);"
                       "create virtual table lowfts using fts5(body);"
                       "CREATE TABLE a (id INTEGER PRIMARY KEY, Updated_At TEXT);"
                       "CREATE TABLE b (id integer primary key, updated_at TEXT, updated_at2 TEXT);"
                       "CREATE TABLE c (id INT PRIMARY KEY);"
                       "CREATE TABLE d (key TEXT PRIMARY KEY, value TEXT);"
                       "CREATE TABLE e (depends_on INTEGER, task_id INTEGER, PRIMARY KEY (task_id, depends_on));"
                       "CREATE TABLE f (x, y REFERENCES a, z REFERENCES b(id), w REFERENCES c(id));"
                       "CREATE TABLE g (id INTEGER PRIMARY KEY, v) WITHOUT ROWID;"
                       "CREATE TABLE \"q\"\"t\" (\"c\"\"1\" INTEGER PRIMARY KEY);"
                       "CREATE TABLE h (id INTEGER PRIMARY KEY AUTOINCREMENT); ANALYZE;")
                  .ok());
  auto cat = sync_table_catalogue(c.get());
  ASSERT_TRUE(cat.ok()) << cat.error();
  std::vector<std::string> names;
  for (const auto& t : *cat) names.push_back(t.name);
  // The virtual table goes; its storage tables are plain tables and stay.
  EXPECT_EQ(names, (std::vector<std::string>{"a", "b", "c", "d", "e", "f", "g", "h", "lowfts_config", "lowfts_content",
                                             "lowfts_data", "lowfts_docsize", "lowfts_idx", "notesx", "q\"t"}));

  struct Case {
    std::string table;
    std::vector<size_t> key;
    bool rowid;
    std::optional<size_t> updated;
  };
  const Case cases[] = {
      {"a", {0}, true, std::nullopt},     {"b", {0}, true, 1},
      {"c", {0}, false, std::nullopt},    {"d", {0}, false, std::nullopt},
      {"e", {1, 0}, false, std::nullopt}, {"f", {}, false, std::nullopt},
      {"g", {0}, false, std::nullopt},    {"q\"t", {0}, true, std::nullopt},
  };
  for (const auto& k : cases) {
    const SyncTable* t = entry(*cat, k.table);
    ASSERT_TRUE(t) << k.table;
    EXPECT_EQ(t->key, k.key) << k.table;
    EXPECT_EQ(t->rowid_key, k.rowid) << k.table;
    EXPECT_EQ(t->updated_col, k.updated) << k.table;
  }
  const SyncTable* f = entry(*cat, "f");
  ASSERT_EQ(f->foreign_keys.size(), 3u);
  std::vector<std::string> refs;
  for (const auto& fk : f->foreign_keys)
    refs.push_back(f->columns[fk.column] + ">" + fk.parent + "." + fk.parent_column);
  std::sort(refs.begin(), refs.end());
  EXPECT_EQ(refs, (std::vector<std::string>{"w>c.id", "y>a.", "z>b.id"}));
  EXPECT_EQ(sql_ident_quote("q\"t"), "\"q\"\"t\"");

  Conn empty = plain_open(tmp.path / "empty.db");
  auto none = sync_table_catalogue(empty.get());
  ASSERT_TRUE(none.ok());
  EXPECT_TRUE(none->empty());
}

// The application's own schema as the merge sees it.
TEST(SyncCatalogue, TheApplicationSchema) {
  TempDir tmp{"catalogue"};
  LiveDb live;
  live.open(tmp.path);
  auto cat = sync_table_catalogue(live.conn());
  ASSERT_TRUE(cat.ok()) << cat.error();
  std::vector<std::string> updated;
  for (const auto& t : *cat) {
    EXPECT_FALSE(t.name == "notes" || t.name == "note_links" || t.name.starts_with("chunk")) << t.name;
    if (t.updated_col) updated.push_back(t.name);
  }
  EXPECT_EQ(updated, (std::vector<std::string>{"automations", "biz_models", "bots", "documents", "prospect_profiles",
                                               "settings", "social_posts", "tasks", "transactions"}));
  EXPECT_TRUE(entry(*cat, "import_items")->key.empty());
  const SyncTable* deps = entry(*cat, "task_deps");
  ASSERT_EQ(deps->key.size(), 2u);
  EXPECT_EQ(deps->columns[deps->key[0]], "task_id");
  for (const char* text_key : {"settings", "organizations", "prospect_profiles", "doc_brands"})
    EXPECT_FALSE(entry(*cat, text_key)->rowid_key) << text_key;
  const SyncTable* rates = entry(*cat, "company_rates");
  EXPECT_TRUE(rates->rowid_key);
  ASSERT_EQ(rates->foreign_keys.size(), 1u);
  EXPECT_EQ(rates->foreign_keys[0].parent, "companies");
  EXPECT_EQ(rates->foreign_keys[0].column, rates->key[0]);
}

TEST(SyncRows, WritesFindRowsByKeyAndKeylessRowsByEveryValue) {
  TempDir tmp{"rows"};
  Conn c = plain_open(tmp.path / "t.db");
  ASSERT_TRUE(sql_exec(c.get(),
                       "CREATE TABLE k (id INTEGER PRIMARY KEY, v TEXT, \"o\"\"dd\" BLOB);"
                       "CREATE TABLE n (a, b);"
                       "INSERT INTO k VALUES (1, 'um', x'00ff');"
                       "INSERT INTO n VALUES (1, NULL), (1, NULL), (2, 'x');")
                  .ok());
  auto cat = sync_table_catalogue(c.get());
  ASSERT_TRUE(cat.ok());
  const SyncTable& k = *entry(*cat, "k");
  const SyncTable& n = *entry(*cat, "n");
  EXPECT_EQ(row_key_where(k), "\"id\" IS ?");
  EXPECT_EQ(row_key_where(n), "\"a\" IS ? AND \"b\" IS ?");

  SqlValue blob;
  blob.type = SQLITE_BLOB;
  blob.s = std::string("\x01\x00", 2);
  auto dup = row_insert_main(c.get(), k, {integer(1), text("outro"), blob});
  EXPECT_FALSE(dup.ok());
  EXPECT_NE(dup.error().find("UNIQUE"), std::string::npos) << dup.error();
  EXPECT_EQ(sql_text(c.get(), "SELECT v FROM k WHERE id = 1"), "um");

  ASSERT_TRUE(row_update_main(c.get(), k, {integer(1), text("novo"), blob}).ok());
  EXPECT_EQ(sql_text(c.get(), "SELECT v || hex(\"o\"\"dd\") FROM k"), "novo0100");
  ASSERT_TRUE(row_update_main(c.get(), k, {integer(9), text("nada"), blob}).ok());
  ASSERT_TRUE(row_insert_main(c.get(), k, {integer(7), null(), null()}).ok());
  EXPECT_EQ(sql_count(c.get(), "SELECT count(*) FROM k"), 2);

  ASSERT_TRUE(row_delete_main(c.get(), n, {integer(1), null()}).ok());
  EXPECT_EQ(sql_count(c.get(), "SELECT count(*) FROM n WHERE a = 1"), 1);
  ASSERT_TRUE(row_update_main(c.get(), n, {integer(2), text("x")}).ok());
  ASSERT_TRUE(row_delete_main(c.get(), n, {integer(3), null()}).ok());
  EXPECT_EQ(sql_count(c.get(), "SELECT count(*) FROM n"), 2);
  ASSERT_TRUE(row_delete_main(c.get(), k, {integer(7), null(), null()}).ok());
  EXPECT_EQ(sql_count(c.get(), "SELECT count(*) FROM k"), 1);
  EXPECT_FALSE(row_insert_main(c.get(), SyncTable{"gone", {"x"}, {}, false, {}, {}}, {integer(1)}).ok());
}

TEST(SyncRows, KeyTextsAndValueEquality) {
  SqlValue real1, nan, zero, minus_zero, blob;
  real1.type = nan.type = zero.type = minus_zero.type = SQLITE_FLOAT;
  real1.d = 1.0;
  nan.d = std::nan("");
  minus_zero.d = -0.0;
  blob.type = SQLITE_BLOB;
  blob.s = "\x01\x02";
  EXPECT_FALSE(integer(1) == real1);
  EXPECT_FALSE(text("1") == integer(1));
  EXPECT_FALSE(nan == nan);
  EXPECT_TRUE(zero == minus_zero);
  EXPECT_TRUE(null() == null());
  EXPECT_EQ(merge_key_text({integer(12)}), "[12]");
  EXPECT_EQ(merge_key_text({blob, nan, text("a\"b")}), R"([{"blob":"AQI="},null,"a\"b"])");

  SyncTable keyless{"n", {"a"}, {}, false, {}, {}};
  auto idx = merge_rows_by_key(keyless, {{integer(1)}, {integer(1)}, {integer(1)}, {integer(2)}});
  std::vector<std::string> keys;
  for (const auto& [k, row] : idx.rows) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"[1]", "[1]#1", "[1]#2", "[2]"}));
  SyncTable keyed{"k", {"id", "v"}, {0}, true, {}, {}};
  auto later = merge_rows_by_key(keyed, {{integer(1), text("a")}, {integer(1), text("b")}});
  ASSERT_EQ(later.rows.size(), 1u);
  EXPECT_EQ(later.find("[1]")->at(1).s, "b");

  SyncTable dated{"t", {"id", "updated_at"}, {0}, true, 1, {}};
  struct Case {
    SqlValue local, remote;
    bool newer;
  };
  const Case cases[] = {
      {text("2026-01-02"), text("2026-01-01"), true},
      {text("2026-01-01"), text("2026-01-01"), false},
      {text("2026-01-01"), text("2026-01-02"), false},
      {text("2026-01-01x"), text("2026-01-01"), true},
      {text("\xc3\xa9"), text("z"), true},
      {integer(5), text("1"), false},
  };
  for (const auto& k : cases)
    EXPECT_EQ(merge_local_newer(dated, {integer(1), k.local}, {integer(1), k.remote}), k.newer) << k.local.s;
  EXPECT_FALSE(merge_local_newer(keyed, {integer(1), text("b")}, {integer(1), text("a")}));
}

// --- the three-way merge ---

// Base, local and remote files made from one encrypted live database through the clean copy that
// goes into every backup, then changed by SQL on each side.
struct MergeFiles : ::testing::Test {
  TempDir tmp{"merge"};
  fs::path base = tmp.path / "base.db", local = tmp.path / "local.db", remote = tmp.path / "remote.db",
           result = tmp.path / "result.db";

  void SetUp() override {
    fs::create_directories(tmp.path / "live");
    LiveDb live;
    live.open(tmp.path / "live");
    auto bytes = cloud_snapshot_make(live.conn(), tmp.path / "live" / "tmp");
    ASSERT_TRUE(bytes.ok()) << bytes.error();
    for (const auto& p : {base, local, remote}) ASSERT_TRUE(temp_db_write(p, *bytes).ok());
  }
  // The shared start: written once into the base, which both computers then copy.
  void all(const std::string& sql) {
    plain_exec(base, sql);
    for (const auto& p : {local, remote}) fs::copy_file(base, p, fs::copy_options::overwrite_existing);
  }
  Result<MergeOutcome> merge() { return sync_merge(base, local, remote, result); }
  MergeOutcome merged() {
    auto m = merge();
    EXPECT_TRUE(m.ok()) << m.error();
    return m ? *m : MergeOutcome{};
  }
  std::string in_result(const std::string& sql) {
    Conn c = plain_open(result);
    return sql_text(c.get(), sql);
  }
};

const std::string t0 = "2026-01-01T00:00:00.000Z";
const std::string seed =
    "INSERT INTO projects (id, scope, name) VALUES (1, 'personal', 'P');"
    "INSERT INTO tasks (id, project_id, title, ord, updated_at) VALUES (1, 1, 'T', 1, '" +
    t0 +
    "');"
    "INSERT INTO companies (id, scope, name) VALUES (1, 'personal', 'C');"
    "INSERT INTO organizations (id, name) VALUES ('o1', 'Org');"
    "INSERT INTO settings (key, value, updated_at) VALUES ('profile.name', '\"B\"', '" +
    t0 + "');";

std::string at(int day) { return "'2026-01-0" + std::to_string(day) + "T00:00:00.000Z'"; }

TEST_F(MergeFiles, RowMergeRules) {
  struct Case {
    const char* why;
    std::string local, remote, query, want;
    uint64_t inserted, updated, deleted;
    // the one conflict expected: table, chosen, local side present, remote side present, clash
    std::optional<std::tuple<std::string, std::string, bool, bool, std::vector<std::string>>> conflict;
  };
  const std::string title = "SELECT coalesce(group_concat(title || '|' || notes), 'none') FROM tasks WHERE id = 1";
  const Case cases[] = {
      {"only this computer changed", "UPDATE tasks SET title = 'L', updated_at = " + at(2), "", title, "L|", 0, 1, 0,
       std::nullopt},
      {"each changed another column", "UPDATE tasks SET title = 'L', updated_at = " + at(2),
       "UPDATE tasks SET notes = 'R', updated_at = " + at(3), title, "L|R", 0, 1, 0, std::nullopt},
      {"same column, local later", "UPDATE tasks SET title = 'L', updated_at = " + at(5),
       "UPDATE tasks SET title = 'R', updated_at = " + at(3), title, "L|", 0, 1, 0,
       std::tuple{"tasks", "local", true, true, std::vector<std::string>{"title"}}},
      {"same column, local earlier", "UPDATE tasks SET title = 'L', updated_at = " + at(2),
       "UPDATE tasks SET title = 'R', updated_at = " + at(3), title, "R|", 0, 1, 0,
       std::tuple{"tasks", "remote", true, true, std::vector<std::string>{"title"}}},
      {"same column, equal times", "UPDATE tasks SET title = 'L', updated_at = " + at(3),
       "UPDATE tasks SET title = 'R', updated_at = " + at(3), title, "R|", 0, 1, 0,
       std::tuple{"tasks", "remote", true, true, std::vector<std::string>{"title"}}},
      {"a company has no time to compare", "UPDATE companies SET name = 'L'", "UPDATE companies SET name = 'R'",
       "SELECT name FROM companies", "R", 0, 1, 0,
       std::tuple{"companies", "remote", true, true, std::vector<std::string>{"name"}}},
      {"both changed alike", "UPDATE companies SET name = 'X'", "UPDATE companies SET name = 'X'",
       "SELECT name FROM companies", "X", 0, 0, 0, std::nullopt},
      {"deleted here, changed there", "DELETE FROM tasks", "UPDATE tasks SET title = 'R', updated_at = " + at(3), title,
       "R|", 0, 0, 0, std::tuple{"tasks", "remote", false, true, std::vector<std::string>{}}},
      {"changed here, deleted there", "UPDATE tasks SET title = 'L', updated_at = " + at(2), "DELETE FROM tasks", title,
       "L|", 0, 0, 0, std::tuple{"tasks", "local", true, false, std::vector<std::string>{}}},
      {"deleted on both", "DELETE FROM tasks", "DELETE FROM tasks", title, "none", 0, 0, 0, std::nullopt},
      {"deleted here only", "DELETE FROM tasks", "", title, "none", 0, 0, 1, std::nullopt},
      {"deleted there only", "", "DELETE FROM tasks", title, "none", 0, 0, 0, std::nullopt},
      {"a text key added on both, no time", "INSERT INTO organizations (id, name) VALUES ('o2', 'L')",
       "INSERT INTO organizations (id, name) VALUES ('o2', 'R')", "SELECT name FROM organizations WHERE id = 'o2'", "R",
       0, 0, 0, std::tuple{"organizations", "remote", true, true, std::vector<std::string>{}}},
      {"a setting added on both, local later",
       "INSERT INTO settings (key, value, updated_at) VALUES ('profile.x', '1', " + at(4) + ")",
       "INSERT INTO settings (key, value, updated_at) VALUES ('profile.x', '2', " + at(3) + ")",
       "SELECT value FROM settings WHERE key = 'profile.x'", "1", 0, 0, 0,
       std::tuple{"settings", "local", true, true, std::vector<std::string>{}}},
      {"a new row here", "INSERT INTO companies (id, scope, name) VALUES (2, 'personal', 'N')", "",
       "SELECT name FROM companies WHERE id = 2", "N", 1, 0, 0, std::nullopt},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.why);
    for (const auto& p : {base, local, remote}) fs::remove(p);
    SetUp();
    all(seed);
    if (!k.local.empty()) plain_exec(local, k.local);
    if (!k.remote.empty()) plain_exec(remote, k.remote);
    MergeOutcome m = merged();
    EXPECT_EQ(in_result(k.query), k.want);
    EXPECT_EQ(m.inserted, k.inserted);
    EXPECT_EQ(m.updated, k.updated);
    EXPECT_EQ(m.deleted, k.deleted);
    EXPECT_TRUE(m.skipped.empty());
    if (!k.conflict) {
      EXPECT_TRUE(m.conflicts.empty()) << m.conflicts.size() << " " << m.conflicts[0].table;
      continue;
    }
    ASSERT_EQ(m.conflicts.size(), 1u);
    const Conflict& c = m.conflicts[0];
    const auto& [table, chosen, has_local, has_remote, clash] = *k.conflict;
    EXPECT_EQ(c.table, table);
    EXPECT_EQ(c.chosen, chosen);
    EXPECT_EQ(c.local.has_value(), has_local);
    EXPECT_EQ(c.remote.has_value(), has_remote);
    EXPECT_EQ(c.clash, clash);
  }
}

TEST_F(MergeFiles, ClashingNewIdsMoveAboveBothAndTheirReferencesFollow) {
  std::string companies;
  for (int id = 1; id <= 40; ++id)
    companies += "INSERT INTO companies (id, scope, name) VALUES (" + std::to_string(id) + ", 'personal', 'b');";
  all(companies);
  plain_exec(local,
             "INSERT INTO companies (id, scope, name) VALUES (41, 'personal', 'L41'), (42, 'personal', 'L42');"
             "INSERT INTO contacts (company_id, name) SELECT 41, 'contato de L41';");
  plain_exec(remote, "INSERT INTO companies (id, scope, name) VALUES (41, 'personal', 'R41')");
  MergeOutcome m = merged();
  EXPECT_EQ(m.remapped, 1u);
  EXPECT_EQ(m.inserted, 3u);
  EXPECT_TRUE(m.conflicts.empty());
  EXPECT_EQ(in_result("SELECT group_concat(id || '=' || name) FROM companies WHERE id > 40 ORDER BY id"),
            "41=R41,42=L42,43=L41");
  EXPECT_EQ(in_result("SELECT company_id FROM contacts WHERE name = 'contato de L41'"), "43");
}

TEST_F(MergeFiles, SeveralClashesTakeIdsAboveTheTopInOrder) {
  all("INSERT INTO projects (id, scope, name) VALUES (40, 'personal', 'b')");
  plain_exec(local, "INSERT INTO projects (id, scope, name) VALUES (45, 'personal', 'L45'), (41, 'personal', 'L41')");
  plain_exec(remote,
             "INSERT INTO projects (id, scope, name) VALUES (41, 'personal', 'R41'), (45, 'personal', 'R45'), "
             "(50, 'personal', 'R50');"
             "INSERT INTO tasks (id, project_id, title, ord) VALUES (7, 50, 'remota', 1)");
  // A task here under the local 45, with a schedule keyed by the task itself.
  plain_exec(local,
             "INSERT INTO tasks (id, project_id, title, ord) VALUES (7, 45, 'local', 1);"
             "INSERT INTO task_plan (task_id, start_day) VALUES (7, '2026-02-01')");
  MergeOutcome m = merged();
  EXPECT_EQ(m.remapped, 2u + 1u);
  EXPECT_EQ(in_result("SELECT group_concat(id || '=' || name) FROM (SELECT * FROM projects WHERE id > 40 ORDER BY id)"),
            "41=R41,45=R45,50=R50,51=L41,52=L45");
  // The local task 7 clashed with the remote 7 and moved to 8; its project followed 45 → 52 and
  // its schedule followed the task.
  EXPECT_EQ(in_result("SELECT group_concat(id || ':' || project_id || ':' || title) FROM "
                      "(SELECT * FROM tasks ORDER BY id)"),
            "7:50:remota,8:52:local");
  EXPECT_EQ(in_result("SELECT group_concat(task_id || '=' || start_day) FROM task_plan"), "8=2026-02-01");
}

TEST_F(MergeFiles, ARateSetOnBothComputersForOneClientStaysWithThatClient) {
  all("INSERT INTO companies (id, scope, name) VALUES (1, 'personal', 'A'), (2, 'personal', 'B')");
  plain_exec(local, "INSERT INTO company_rates (company_id, rate) VALUES (2, 15000)");
  plain_exec(remote,
             "INSERT INTO companies (id, scope, name) VALUES (3, 'personal', 'nova lá');"
             "INSERT INTO company_rates (company_id, rate) VALUES (2, 20000)");
  // A new client here that clashes with the other computer's 3, with its own rate.
  plain_exec(local,
             "INSERT INTO companies (id, scope, name) VALUES (3, 'personal', 'nova aqui');"
             "INSERT INTO company_rates (company_id, rate) VALUES (3, 9000)");
  MergeOutcome m = merged();
  EXPECT_EQ(m.remapped, 1u);
  ASSERT_EQ(m.conflicts.size(), 1u);
  EXPECT_EQ(m.conflicts[0].table, "company_rates");
  EXPECT_EQ(m.conflicts[0].key, "[2]");
  EXPECT_EQ(m.conflicts[0].chosen, "remote");
  EXPECT_EQ(in_result("SELECT group_concat(company_id || '=' || rate) FROM "
                      "(SELECT * FROM company_rates ORDER BY company_id)"),
            "2=20000,4=9000");
  EXPECT_EQ(in_result("SELECT name FROM companies WHERE id = 4"), "nova aqui");
}

// The deletion a restored parent undid, as the review shows it: the side without the row and the
// side the result took it from.
std::string deletion_in_review(const MergeOutcome& m, const std::string& table) {
  std::string out;
  for (const auto& c : m.conflicts)
    if (c.table == table)
      out += c.key + (c.local ? "" : " apagada aqui") + (c.remote ? "" : " apagada lá") + " → " + c.chosen + ";";
  return out;
}

TEST_F(MergeFiles, MissingParentsComeBackFromTheLocalRows) {
  all(seed + "INSERT INTO projects (id, scope, name) VALUES (2, 'personal', 'P2');");
  plain_exec(local, "INSERT INTO tasks (id, project_id, title, ord) VALUES (2, 2, 'nova', 1)");
  // A dangling row that no local row can mend stays as it is.
  plain_exec(remote,
             "DELETE FROM projects WHERE id = 2; PRAGMA foreign_keys = OFF;"
             "INSERT INTO contacts (id, company_id, name) VALUES (9, 99, 'órfão')");
  MergeOutcome m = merged();
  EXPECT_EQ(m.restored, 1u);
  EXPECT_EQ(in_result("SELECT group_concat(\"table\") FROM pragma_foreign_key_check"), "contacts");
  EXPECT_EQ(in_result("SELECT name FROM projects WHERE id = 2"), "P2");
  EXPECT_EQ(in_result("SELECT title FROM tasks WHERE id = 2"), "nova");
  EXPECT_EQ(deletion_in_review(m, "projects"), "[2] apagada lá → local;");
}

// This computer deleted a client while the other gave it a new contact: the client comes back from
// the base, so the contact keeps its company.
TEST_F(MergeFiles, AParentDeletedHereComesBackForTheOtherComputersNewChild) {
  all(seed + "INSERT INTO companies (id, scope, name) VALUES (2, 'personal', 'Cliente');");
  plain_exec(local, "DELETE FROM companies WHERE id = 2");
  plain_exec(remote, "INSERT INTO contacts (id, company_id, name) VALUES (5, 2, 'Nova pessoa')");
  MergeOutcome m = merged();
  EXPECT_EQ(m.restored, 1u);
  EXPECT_EQ(in_result("SELECT count(*) FROM pragma_foreign_key_check"), "0");
  EXPECT_EQ(
      in_result("SELECT ct.name || ' em ' || co.name FROM contacts ct JOIN companies co ON co.id = ct.company_id"),
      "Nova pessoa em Cliente");
  EXPECT_EQ(deletion_in_review(m, "companies"), "[2] apagada aqui → remote;");
}

TEST_F(MergeFiles, AChainOfMissingParentsComesBackSweepBySweep) {
  all(seed);
  plain_exec(local,
             "INSERT INTO time_entries (scope, task_id, title, day) VALUES ('personal', 1, 'horas', '2026-01-02')");
  plain_exec(remote, "DELETE FROM projects");  // its task goes with it
  MergeOutcome m = merged();
  EXPECT_EQ(m.restored, 2u);
  EXPECT_EQ(in_result("SELECT count(*) FROM pragma_foreign_key_check"), "0");
  EXPECT_EQ(in_result("SELECT time_entries.title || (SELECT name FROM projects) FROM time_entries JOIN tasks ON "
                      "tasks.id = task_id"),
            "horasP");
  EXPECT_EQ(deletion_in_review(m, "tasks"), "[1] apagada lá → local;");
  EXPECT_EQ(deletion_in_review(m, "projects"), "[1] apagada lá → local;");
}

TEST_F(MergeFiles, LocalSettingsAndTheNotesIndexStayWithThisComputer) {
  all(seed);
  plain_exec(local,
             "INSERT INTO settings (key, value) VALUES ('sync.state', '{\"enabled\":true}'), "
             "('vault.path', '\"/aqui\"');"
             "INSERT INTO notes (id, path, title, mtime, size) VALUES (1, 'a.md', 'daqui', 1, 1)");
  plain_exec(remote,
             "INSERT INTO settings (key, value) VALUES ('sync.state', '{\"enabled\":false}'), "
             "('vault.path', '\"/la\"'), ('backup.keep', '3');"
             "INSERT INTO notes (id, path, title, mtime, size) VALUES (1, 'b.md', 'de lá', 1, 1)");
  MergeOutcome m = merged();
  EXPECT_TRUE(m.conflicts.empty());
  EXPECT_EQ(m.inserted + m.updated + m.deleted, 0u);
  EXPECT_EQ(in_result("SELECT value FROM settings WHERE key = 'sync.state'"), "{\"enabled\":true}");
  EXPECT_EQ(in_result("SELECT value FROM settings WHERE key = 'vault.path'"), "\"/aqui\"");
  EXPECT_EQ(in_result("SELECT count(*) FROM settings WHERE key = 'backup.keep'"), "0");
  EXPECT_EQ(in_result("SELECT group_concat(title) FROM notes"), "daqui");
}

TEST_F(MergeFiles, ARefusedNewRowIsSkippedAndARepeatedNumberTakesTheNextOne) {
  all(seed +
      "INSERT INTO documents (id, scope, kind, number, title, issued_at) VALUES "
      "(1, 'personal', 'proposta', 1, 'base', '2026-01-01')");
  plain_exec(local,
             "INSERT INTO transactions (id, scope, kind, description, amount, due, import_key) VALUES "
             "(5, 'personal', 'in', 'daqui', 100, '2026-01-02', 'k1'), "
             "(6, 'personal', 'in', 'outra', 200, '2026-01-02', NULL);"
             "INSERT INTO documents (id, scope, kind, number, title, issued_at) VALUES "
             "(3, 'personal', 'proposta', 2, 'proposta daqui', '2026-01-02'), "
             "(4, 'personal', 'contrato', 1, 'contrato daqui', '2026-01-02')");
  plain_exec(remote,
             "INSERT INTO transactions (id, scope, kind, description, amount, due, import_key) VALUES "
             "(7, 'personal', 'in', 'de lá', 100, '2026-01-02', 'k1');"
             "INSERT INTO documents (id, scope, kind, number, title, issued_at) VALUES "
             "(2, 'personal', 'proposta', 2, 'proposta de lá', '2026-01-02')");
  MergeOutcome m = merged();
  ASSERT_EQ(m.skipped.size(), 1u);
  EXPECT_TRUE(m.skipped[0].starts_with("transactions: ")) << m.skipped[0];
  EXPECT_EQ(in_result("SELECT group_concat(description) FROM (SELECT * FROM transactions ORDER BY id)"), "outra,de lá");
  EXPECT_EQ(in_result("SELECT group_concat(id || ':' || kind || ':' || number) FROM "
                      "(SELECT * FROM documents ORDER BY id)"),
            "1:proposta:1,2:proposta:2,3:proposta:3,4:contrato:1");
  ASSERT_EQ(m.renumbered.size(), 1u);
  EXPECT_EQ(m.renumbered[0], (MergeRenumbered{"documents", 3, 2, 3}));
  EXPECT_EQ(m.inserted, 3u);
  EXPECT_EQ(merge_outcome_audit(m, "")["renumbered"].dump(), R"([{"from":2,"id":3,"table":"documents","to":3}])");
}

// Each kind of document counts its own numbers within its scope: a repeated contract number takes
// the next contract number, not the next after the proposals' or another scope's highest.
TEST_F(MergeFiles, ARepeatedNumberTakesTheNextOneOfItsKindAndScope) {
  const std::string doc = "INSERT INTO documents (id, scope, kind, number, title, issued_at) VALUES ";
  all(seed + doc +
      "(1, 'personal', 'proposta', 7, 'proposta', '2026-01-01'), "
      "(2, 'personal', 'contrato', 1, 'contrato', '2026-01-01'), "
      "(5, 'org:x', 'contrato', 9, 'da empresa', '2026-01-01')");
  plain_exec(local, doc + "(3, 'personal', 'contrato', 2, 'contrato daqui', '2026-01-02')");
  plain_exec(remote, doc + "(4, 'personal', 'contrato', 2, 'contrato de lá', '2026-01-02')");
  MergeOutcome m = merged();
  EXPECT_EQ(in_result("SELECT group_concat(id || ':' || kind || ':' || number) FROM "
                      "(SELECT * FROM documents WHERE scope = 'personal' ORDER BY id)"),
            "1:proposta:7,2:contrato:1,3:contrato:3,4:contrato:2");
  EXPECT_EQ(m.renumbered, (std::vector<MergeRenumbered>{{"documents", 3, 2, 3}}));
}

// A change here that a unique index refuses once the other computer's rows are in: a number that
// moved here (an earlier merge renumbered it) and that the other computer issued meanwhile takes
// the next free one; a timer started here while the other computer started another stays out and
// waits in the review. Neither stops the merge, which would otherwise fail on every pass after.
TEST_F(MergeFiles, AChangedRowThatAUniqueIndexRefusesNeverStopsTheMerge) {
  const std::string doc = "INSERT INTO documents (id, scope, kind, number, title, issued_at, created_at) VALUES ";
  const std::string entry = "INSERT INTO time_entries (id, scope, task_id, title, day, minutes, created_at) VALUES ";
  struct Case {
    const char* why;
    std::string start, local, remote, query, want;
    std::vector<MergeRenumbered> renumbered;
    bool kept;  // the local row waits in the review
  };
  const Case cases[] = {
      {"a number moved here, issued there",
       doc + "(1, 'personal', 'proposta', 1, 'Site', '2026-01-01', " + at(1) + ")",
       "UPDATE documents SET number = 2",
       doc + "(2, 'personal', 'proposta', 2, 'Loja', '2026-01-02', " + at(2) + ")",
       "SELECT group_concat(id || ':' || title || ':' || number) FROM (SELECT * FROM documents ORDER BY id)",
       "1:Site:3,2:Loja:2",
       {{"documents", 1, 2, 3}},
       false},
      {"a timer started on each",
       entry + "(1, 'personal', 1, 'aqui', '2026-01-02', 0, " + at(1) +
           "), (2, 'personal', 1, 'lá', '2026-01-02', 0, " + at(1) + ")",
       "UPDATE time_entries SET running_since = '2026-01-02T09:00:00' WHERE id = 1",
       "UPDATE time_entries SET running_since = '2026-01-02T10:00:00' WHERE id = 2",
       "SELECT group_concat(id || ':' || (running_since IS NOT NULL)) FROM (SELECT * FROM time_entries ORDER BY id)",
       "1:0,2:1",
       {},
       true},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.why);
    for (const auto& p : {base, local, remote}) fs::remove(p);
    SetUp();
    all(seed + k.start);
    plain_exec(local, k.local);
    plain_exec(remote, k.remote);
    auto m = merge();
    ASSERT_TRUE(m.ok()) << m.error();
    EXPECT_EQ(in_result(k.query), k.want);
    EXPECT_EQ(m->renumbered, k.renumbered);
    EXPECT_EQ(m->skipped.size(), k.kept ? 1u : 0u);
    if (!k.kept) continue;
    const auto c = std::find_if(m->conflicts.begin(), m->conflicts.end(),
                                [](const Conflict& x) { return x.table == "time_entries" && x.key == "[1]"; });
    ASSERT_NE(c, m->conflicts.end());
    EXPECT_EQ(c->chosen, "remote");
    EXPECT_TRUE(c->local.has_value() && c->remote.has_value());
  }
}

// Two running timers: the index allows one, so this computer's entry cannot go in; it waits in
// the review instead of vanishing.
TEST_F(MergeFiles, ANewRowThatAUniqueIndexRefusesIsKeptForTheReview) {
  all(seed);
  const std::string entry = "INSERT INTO time_entries (id, scope, task_id, title, day, running_since, source) VALUES ";
  plain_exec(local, entry + "(1, 'personal', 1, 'aqui', '2026-01-02', '2026-01-02T09:00:00', 'timer')");
  plain_exec(remote, entry + "(1, 'personal', 1, 'lá', '2026-01-02', '2026-01-02T10:00:00', 'timer')");
  MergeOutcome m = merged();
  ASSERT_EQ(m.skipped.size(), 1u);
  EXPECT_TRUE(m.skipped[0].starts_with("time_entries: ")) << m.skipped[0];
  EXPECT_EQ(m.inserted, 0u);
  EXPECT_EQ(in_result("SELECT group_concat(id || ':' || title) FROM time_entries"), "1:lá");
  ASSERT_EQ(m.conflicts.size(), 1u);
  const Conflict& c = m.conflicts[0];
  EXPECT_EQ(c.table, "time_entries");
  EXPECT_EQ(c.key, "[2]");  // its id moved above the other's before it was refused
  ASSERT_TRUE(c.local.has_value());
  EXPECT_FALSE(c.remote.has_value());
  EXPECT_EQ(c.chosen, "remote");  // the result does not hold it
  const auto title = std::find(c.cols.begin(), c.cols.end(), "title") - c.cols.begin();
  EXPECT_EQ((*c.local)[static_cast<size_t>(title)], "aqui");
  EXPECT_EQ(merge_outcome_audit(m, "Notebook")["skipped"], Json::array({m.skipped[0]}));
}

// A proposal deleted and issued again on one computer is another record, even under the same id
// and number; and a proposal brought back whose number was issued again takes the next one.
TEST_F(MergeFiles, AProposalMadeAgainIsAnotherRecordAndABroughtBackOneIsRenumbered) {
  const std::string doc = "INSERT INTO documents (id, scope, kind, number, title, issued_at, created_at) VALUES ";
  const std::string remade =
      "DELETE FROM documents; " + doc + "(1, 'personal', 'proposta', 1, 'nova', " + at(3) + ", " + at(3) + ")";
  const std::string remade_there =
      "DELETE FROM documents; " + doc + "(1, 'personal', 'proposta', 1, 'nova', " + at(3) + ", " + at(4) + ")";
  const std::string issued_again =
      "DELETE FROM documents; " + doc + "(2, 'personal', 'proposta', 1, 'nova', " + at(3) + ", " + at(3) + ")";
  const std::string edited = "UPDATE documents SET title = 'editada', updated_at = " + at(2);
  struct Case {
    const char* why;
    std::string local, remote, want;
    std::optional<std::tuple<bool, bool, std::string>> conflict;  // local side, remote side, chosen
    std::vector<MergeRenumbered> renumbered;
  };
  const Case cases[] = {
      {"made again here, edited there",
       remade,
       edited,
       "1:1:editada,2:2:nova",
       std::tuple{false, true, "remote"},
       {{"documents", 2, 1, 2}}},
      {"made again here, untouched there", remade, "", "1:1:nova", std::nullopt, {}},
      {"edited here, made again there",
       edited,
       remade,
       "1:1:nova,2:2:editada",
       std::tuple{true, false, "local"},
       {{"documents", 2, 1, 2}}},
      {"untouched here, made again there", "", remade, "1:1:nova", std::nullopt, {}},
      {"made again on both", remade, remade_there, "1:1:nova,2:2:nova", std::nullopt, {{"documents", 2, 1, 2}}},
      {"edited here, its number issued again there",
       edited,
       issued_again,
       "1:2:editada,2:1:nova",
       std::tuple{true, false, "local"},
       {{"documents", 1, 1, 2}}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.why);
    for (const auto& p : {base, local, remote}) fs::remove(p);
    SetUp();
    all(seed + doc + "(1, 'personal', 'proposta', 1, 'antiga', " + at(1) + ", " + at(1) + ")");
    if (!k.local.empty()) plain_exec(local, k.local);
    if (!k.remote.empty()) plain_exec(remote, k.remote);
    auto m = merge();
    ASSERT_TRUE(m.ok()) << m.error();
    EXPECT_EQ(in_result("SELECT group_concat(id || ':' || number || ':' || title) FROM "
                        "(SELECT * FROM documents ORDER BY id)"),
              k.want);
    EXPECT_EQ(m->renumbered, k.renumbered);
    EXPECT_TRUE(m->skipped.empty());
    if (!k.conflict) {
      EXPECT_TRUE(m->conflicts.empty()) << m->conflicts.size();
      continue;
    }
    ASSERT_EQ(m->conflicts.size(), 1u);
    const Conflict& c = m->conflicts[0];
    const auto& [has_local, has_remote, chosen] = *k.conflict;
    EXPECT_EQ(c.table, "documents");
    EXPECT_EQ(c.local.has_value(), has_local);
    EXPECT_EQ(c.remote.has_value(), has_remote);
    EXPECT_EQ(c.chosen, chosen);
    // The side the result holds is the row as written, new number included.
    if (has_local) {
      const auto number = std::find(c.cols.begin(), c.cols.end(), "number") - c.cols.begin();
      EXPECT_EQ((*c.local)[static_cast<size_t>(number)], 2);
    }
  }
}

// The other computer deleted a client and gave its id to a new one, while this computer gave the
// old client a new contact: the contact stays with the client it was made for, which comes back.
TEST_F(MergeFiles, ANewContactOfAClientWhoseIdTheOtherComputerGaveAwayKeepsItsClient) {
  const std::string co = "INSERT INTO companies (id, scope, name, created_at) VALUES ";
  all(seed + co + "(2, 'personal', 'Importada', " + at(1) + ")");
  plain_exec(local,
             "INSERT INTO contacts (id, company_id, name, created_at) VALUES (5, 2, 'Pessoa nova', " + at(3) + ")");
  plain_exec(remote, "DELETE FROM companies WHERE id = 2;" + co + "(2, 'personal', 'Outra importada', " + at(2) + ")");
  MergeOutcome m = merged();
  EXPECT_TRUE(m.skipped.empty());
  EXPECT_EQ(
      in_result("SELECT ct.name || ' em ' || co.name FROM contacts ct JOIN companies co ON co.id = ct.company_id"),
      "Pessoa nova em Importada");
  EXPECT_EQ(in_result("SELECT group_concat(name, ',') FROM (SELECT name FROM companies WHERE id > 1 ORDER BY id)"),
            "Outra importada,Importada");
}

// One computer deleted a client and gave its id to a new one, while the other gave the old client
// a new contact: whichever computer merges, and whichever side's rows yield, the contact stays
// with the client it was made for, which comes back beside the new one.
TEST_F(MergeFiles, ANewContactKeepsItsClientWhicheverComputerGaveTheClientsIdAway) {
  const std::string co = "INSERT INTO companies (id, scope, name, created_at) VALUES ";
  const std::string remade =
      "DELETE FROM companies WHERE id = 2;" + co + "(2, 'personal', 'Outra importada', " + at(2) + ")";
  const std::string child =
      "INSERT INTO contacts (id, company_id, name, created_at) VALUES (5, 2, 'Pessoa nova', " + at(3) + ")";
  for (bool remade_here : {true, false})
    for (bool yields : {false, true}) {
      SCOPED_TRACE(std::string(remade_here ? "remade here" : "remade there") +
                   (yields ? ", the other's rows yield" : ""));
      for (const auto& p : {base, local, remote}) fs::remove(p);
      SetUp();
      all(seed + co + "(2, 'personal', 'Importada', " + at(1) + ")");
      plain_exec(local, remade_here ? remade : child);
      plain_exec(remote, remade_here ? child : remade);
      auto m = sync_merge(base, local, remote, result, yields);
      ASSERT_TRUE(m.ok()) << m.error();
      EXPECT_EQ(
          in_result("SELECT ct.name || ' em ' || co.name FROM contacts ct JOIN companies co ON co.id = ct.company_id"),
          "Pessoa nova em Importada");
      EXPECT_EQ(
          in_result("SELECT group_concat(name, ',') FROM (SELECT name FROM companies WHERE id > 1 ORDER BY name)"),
          "Importada,Outra importada");
    }
}

// Two merges made at once, each of the other's older version, can leave records the base lacks or
// holds under another id at different ids than the base's: a client and a proposal are each one
// record by the origin those merges recorded for it, whatever id each side gave it.
TEST_F(MergeFiles, ARecordEachSideHoldsUnderAnotherIdThanTheBaseComesInOnce) {
  const std::string co = "INSERT INTO companies (id, scope, name, notes, created_at) VALUES ";
  const std::string doc =
      "INSERT INTO documents (id, scope, kind, number, title, issued_at, created_at, updated_at) VALUES ";
  // The base: the office's first version, its client and proposal at id 1.
  all(co + "(1, 'personal', 'Escritório', '', " + at(1) + ");" + doc +
      "(1, 'personal', 'proposta', 1, 'do escritório', " + at(1) + ", " + at(1) + ", " + at(1) + ")");
  // Both now hold the notebook's client at 1 and the office's at 2, and the proposals the same way.
  const std::string both = "DELETE FROM companies; DELETE FROM documents;" + co + "(1, 'personal', 'Notebook', '', " +
                           at(2) + "), (2, 'personal', 'Escritório', '', " + at(1) + ");" + doc +
                           "(1, 'personal', 'proposta', 1, 'do notebook', " + at(2) + ", " + at(2) + ", " + at(2) +
                           "), (2, 'personal', 'proposta', 2, 'do escritório', " + at(1) + ", " + at(1) + ", " + at(3) +
                           ");"
                           "INSERT INTO sync_origins (tbl, origin, id) VALUES ('companies', 'notebook:1:' || " +
                           at(2) + ", 1), ('companies', 'base:1:' || " + at(1) +
                           ", 2), ('documents', 'notebook:1:' || " + at(2) + ", 1), ('documents', 'base:1:' || " +
                           at(1) + ", 2);";
  plain_exec(local, both +
                        "UPDATE companies SET notes = 'anotada aqui' WHERE name = 'Escritório';"
                        "UPDATE companies SET notes = 'também' WHERE name = 'Notebook';"
                        "INSERT INTO companies (id, scope, name, created_at) VALUES (3, 'personal', 'Nova aqui', " +
                        at(5) + ");INSERT INTO contacts (company_id, name, created_at) VALUES (2, 'Pessoa daqui', " +
                        at(6) + ");");
  plain_exec(remote, both + "INSERT INTO companies (id, scope, name, created_at) VALUES (3, 'personal', 'Nova lá', " +
                         at(4) + ")");
  MergeOutcome m = merged();
  EXPECT_TRUE(m.skipped.empty());
  // The base lacks the notebook's client, so its notes changed here are a conflict: kept for the
  // review, the other computer's row in the result, as for any row new on both sides.
  ASSERT_EQ(m.conflicts.size(), 1u);
  EXPECT_EQ(m.conflicts[0].table, "companies");
  EXPECT_EQ(m.conflicts[0].key, "[1]");
  EXPECT_EQ(
      in_result("SELECT group_concat(id || '=' || name || ':' || notes) FROM (SELECT * FROM companies ORDER BY id)"),
      "1=Notebook:,2=Escritório:anotada aqui,3=Nova lá:,4=Nova aqui:");
  EXPECT_EQ(in_result("SELECT group_concat(id || ':' || number || ':' || title) FROM (SELECT * FROM documents ORDER BY "
                      "id)"),
            "1:1:do notebook,2:2:do escritório");
  EXPECT_EQ(
      in_result("SELECT ct.name || ' em ' || co.name FROM contacts ct JOIN companies co ON co.id = ct.company_id"),
      "Pessoa daqui em Escritório");
}

// This computer's new client and its contact took the ids the other computer's new ones took too;
// the other computer merged first, with this computer's rows yielding, and moved them above. This
// computer, whose file records no origin for rows it made itself, then takes that merge in on its
// own version: the moved rows are still its own records, so a deletion or an edit made here
// meanwhile holds, whichever side's rows yield now.
TEST_F(MergeFiles, RowsOfThisComputerThatTheOtherComputersMergeMovedAreStillItsOwn) {
  const std::string co = "INSERT INTO companies (id, scope, name, notes, created_at) VALUES ";
  const std::string ct = "INSERT INTO contacts (id, company_id, name, created_at) VALUES ";
  all(seed);
  const fs::path mine = tmp.path / "mine.db", theirs = tmp.path / "theirs.db", theirs_merged = tmp.path / "merged.db";
  fs::copy_file(base, mine);
  fs::copy_file(base, theirs);
  plain_exec(mine, co + "(2, 'personal', 'Daqui', '', " + at(2) + ");" + ct + "(1, 2, 'Pessoa daqui', " + at(2) + ")");
  plain_exec(theirs,
             co + "(2, 'personal', 'De lá', '', " + at(3) + ");" + ct + "(1, 2, 'Pessoa de lá', " + at(3) + ")");
  // The other computer's merge of this computer's version: this computer's rows move.
  auto first = sync_merge(base, theirs, mine, theirs_merged, true, MergeSides{"B", "A"});
  ASSERT_TRUE(first.ok()) << first.error();
  ASSERT_EQ(sql_text(plain_open(theirs_merged).get(), "SELECT id FROM companies WHERE name = 'Daqui'"), "3");
  struct Case {
    const char* why;
    std::string here;
    std::string want;  // the records of the result, by name
  };
  const Case cases[] = {
      {"deleted here", "DELETE FROM companies WHERE name = 'Daqui'", "C:|De lá:|Pessoa de lá em De lá"},
      {"noted here", "UPDATE companies SET notes = 'nota daqui' WHERE name = 'Daqui'",
       "C:|Daqui:nota daqui|De lá:|Pessoa daqui em Daqui|Pessoa de lá em De lá"},
      {"its contact deleted here", "DELETE FROM contacts WHERE name = 'Pessoa daqui'",
       "C:|Daqui:|De lá:|Pessoa de lá em De lá"},
  };
  for (const auto& k : cases)
    for (bool yields : {false, true}) {
      SCOPED_TRACE(std::string(k.why) + (yields ? ", the other's rows yield" : ", this computer's rows yield"));
      fs::copy_file(mine, local, fs::copy_options::overwrite_existing);
      plain_exec(local, k.here);
      // This computer's version is the base of the other's merge it now takes in.
      auto m = sync_merge(mine, local, theirs_merged, result, yields, MergeSides{"A", "B"});
      ASSERT_TRUE(m.ok()) << m.error();
      EXPECT_EQ(in_result("SELECT group_concat(r, '|') FROM (SELECT name || ':' || notes AS r FROM companies UNION "
                          "ALL SELECT ct.name || ' em ' || co.name FROM contacts ct JOIN companies co ON co.id = "
                          "ct.company_id ORDER BY 1)"),
                k.want);
    }
}

// An import makes its rows in one moment; the merges that brought them to each side recorded each
// one's origin, so that two merges that moved them differently still meet them once. The one
// changed on one side is one record too, new on both sides: a conflict for the review.
TEST_F(MergeFiles, RowsMadeInOneMomentMeetByTheirValues) {
  const std::string co = "INSERT INTO companies (id, scope, name, created_at) VALUES ";
  const std::string ct = "INSERT INTO contacts (id, company_id, name, created_at) VALUES ";
  all(seed);
  const std::string imported = "(0, 'personal', 'Importada 1', " + at(2) + "), (1, 'personal', 'Importada 2', " +
                               at(2) + "), (2, 'personal', 'Importada 3', " + at(2) + ");";
  auto ids_from = [&](int first) {
    std::string sql = imported;
    for (int i = 2; i >= 0; --i)
      sql.replace(sql.find("(" + std::to_string(i) + ", "), 2 + std::to_string(i).size(),
                  "(" + std::to_string(first + i) + ", ");
    return sql;
  };
  // The origin of each record, as the other computer made it, and the id each side holds it under.
  auto origins = [&](int company, int contact) {
    std::string sql = "INSERT INTO sync_origins (tbl, origin, id) VALUES ";
    for (int i = 0; i < 3; ++i)
      sql +=
          "('companies', 'la:" + std::to_string(4 + i) + ":' || " + at(2) + ", " + std::to_string(company + i) + "), ";
    for (int i = 0; i < 2; ++i)
      sql += "('contacts', 'la:" + std::to_string(1 + i) + ":' || " + at(2) + ", " + std::to_string(contact + i) +
             (i ? ");" : "), ");
    return sql;
  };
  plain_exec(local, co + ids_from(7) + ct + "(3, 7, 'Pessoa 1', " + at(2) + "), (4, 8, 'Pessoa 2', " + at(2) +
                        ");UPDATE companies SET notes = 'anotada aqui' WHERE name = 'Importada 3';" + origins(7, 3));
  plain_exec(remote, co + ids_from(4) + ct + "(1, 4, 'Pessoa 1', " + at(2) + "), (2, 5, 'Pessoa 2', " + at(2) + ");" +
                         origins(4, 1));
  MergeOutcome m = merged();
  EXPECT_TRUE(m.skipped.empty());
  // The one changed here is the one of that moment left there, new on both: a conflict for the review.
  ASSERT_EQ(m.conflicts.size(), 1u);
  EXPECT_EQ(m.conflicts[0].key, "[6]");
  EXPECT_EQ(in_result("SELECT group_concat(id || '=' || name) FROM (SELECT * FROM companies WHERE id > 1 ORDER BY id)"),
            "4=Importada 1,5=Importada 2,6=Importada 3");
  EXPECT_EQ(in_result("SELECT group_concat(ct.id || ':' || ct.name || ' em ' || co.name) FROM (SELECT * FROM contacts "
                      "ORDER BY id) ct JOIN companies co ON co.id = ct.company_id"),
            "1:Pessoa 1 em Importada 1,2:Pessoa 2 em Importada 2");
}

// The same for a large import.
TEST_F(MergeFiles, ALargeImportMadeInOneMomentMeetsOnceUnderTheOtherComputersIds) {
  all(seed);
  auto import_from = [&](int first) {
    const std::string n = "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 10000) ";
    return n + "INSERT INTO companies (id, scope, name, created_at) SELECT " + std::to_string(first) +
           " + i, 'personal', 'Importada ' || i, " + at(2) + " FROM n;" + n +
           "INSERT INTO sync_origins (tbl, origin, id) SELECT 'companies', 'la:' || (3 + i) || ':' || " + at(2) + ", " +
           std::to_string(first) + " + i FROM n;";
  };
  plain_exec(local, import_from(10) +
                        "UPDATE companies SET notes = 'anotada aqui' WHERE name = 'Importada 5000';"
                        "INSERT INTO contacts (id, company_id, name, created_at) VALUES (2, 11, 'Pessoa daqui', " +
                        at(3) + ")");
  plain_exec(remote, import_from(3));
  MergeOutcome m = merged();
  EXPECT_TRUE(m.skipped.empty());
  ASSERT_EQ(m.conflicts.size(), 1u);
  EXPECT_EQ(m.conflicts[0].key, "[5003]");
  EXPECT_EQ(in_result("SELECT count(*) || ' ' || count(DISTINCT name) || ' ' || max(id) FROM companies"),
            "10001 10001 10003");
  EXPECT_EQ(in_result("SELECT name FROM companies WHERE id = 5003"), "Importada 5000");
  EXPECT_EQ(
      in_result("SELECT ct.name || ' em ' || co.name FROM contacts ct JOIN companies co ON co.id = ct.company_id"),
      "Pessoa daqui em Importada 1");
}

// What an automation run made here, and the event it ran for, name rows by id outside any declared
// reference; those ids follow the rows that moved.
TEST_F(MergeFiles, TheIdsAnAutomationRunKeepsForItsUndoFollowMovedRows) {
  all(seed + "INSERT INTO automations (id, name, trigger) VALUES (1, 'Ao fechar', '{\"kind\":\"task_done\"}');");
  const std::string detail =
      R"({"done":[{"t":"project","id":2},{"t":"task","id":5},{"t":"notify","text":"ok"}],"pending":null,)"
      R"("event":{"key":"task:4","subject":"","title":"Fechar","scope":"personal","value":0,"at":"",)"
      R"("companyId":null,"oppId":null,"projectId":2,"leadId":null,"phone":""}})";
  // A run over rows both computers share keeps its ids.
  const std::string old_detail = R"({"done":[{"t":"task","id":1}],"pending":null,"event":{"key":"task:1"}})";
  plain_exec(local,
             "INSERT INTO projects (id, scope, name) VALUES (2, 'personal', 'Obra');"
             "INSERT INTO tasks (id, project_id, title, ord) VALUES (4, 2, 'Fechar', 1), (5, 2, 'criada', 2);"
             "INSERT INTO automation_runs (id, automation_id, event_key, status, detail) VALUES "
             "(1, 1, 'task:4', 'ok', '" +
                 detail + "'), (2, 1, 'task:1', 'ok', '" + old_detail + "')");
  plain_exec(remote,
             "INSERT INTO projects (id, scope, name) VALUES (2, 'personal', 'de lá');"
             "INSERT INTO tasks (id, project_id, title, ord) VALUES (4, 2, 'lá', 1), (5, 2, 'lá também', 2)");
  MergeOutcome m = merged();
  EXPECT_TRUE(m.conflicts.empty());
  EXPECT_EQ(in_result("SELECT group_concat(id || ':' || project_id || ':' || title) FROM "
                      "(SELECT * FROM tasks WHERE id > 1 ORDER BY id)"),
            "4:2:lá,5:2:lá também,6:3:Fechar,7:3:criada");
  EXPECT_EQ(in_result("SELECT event_key || ' ' || detail FROM automation_runs WHERE id = 1"),
            R"(task:6 {"done":[{"t":"project","id":3},{"t":"task","id":7},{"t":"notify","text":"ok"}],)"
            R"("pending":null,"event":{"key":"task:6","subject":"","title":"Fechar","scope":"personal","value":0,)"
            R"("at":"","companyId":null,"oppId":null,"projectId":3,"leadId":null,"phone":""}})");
  EXPECT_EQ(in_result("SELECT event_key || ' ' || detail FROM automation_runs WHERE id = 2"), "task:1 " + old_detail);
}

// An imported client deleted here, whose freed id a new client took, while the other computer
// edited the imported one: the import's item still names the imported client, so its undo never
// takes the new one.
TEST_F(MergeFiles, AnItemOfTheBaseKeepsNamingTheRowItRecorded) {
  all("INSERT INTO companies (id, scope, name, created_at) VALUES (1, 'personal', 'Importada', " + at(1) + ");" +
      "INSERT INTO import_batches (id, scope, source, file, summary) VALUES (1, 'personal', 'contatos', 'f', 's');"
      "INSERT INTO import_items (batch_id, tbl, row_id) VALUES (1, 'companies', 1)");
  plain_exec(local,
             "DELETE FROM companies; INSERT INTO companies (id, scope, name, created_at) VALUES "
             "(1, 'personal', 'Nova daqui', " +
                 at(3) + ")");
  plain_exec(remote, "UPDATE companies SET city = 'Recife'");
  MergeOutcome m = merged();
  EXPECT_EQ(m.remapped, 1u);
  EXPECT_EQ(in_result("SELECT group_concat(id || ':' || name) FROM (SELECT * FROM companies ORDER BY id)"),
            "1:Importada,2:Nova daqui");
  EXPECT_EQ(in_result("SELECT group_concat(row_id) FROM import_items"), "1");
  ASSERT_EQ(m.conflicts.size(), 1u);  // deleted here, edited there
  EXPECT_FALSE(m.conflicts[0].local.has_value());
}

// Rows made in one moment (an import's) are still separate records: each computer deleting a
// different one deletes both, an edit on the row the other computer deleted stays with that row
// (in the result or in the review), and two rows made at once on the two computers are two
// records, whatever their values. Merged here, merged by the other computer, and by both at once.
TEST_F(MergeFiles, RowsOfOneMomentAreSeparateRecords) {
  const std::string when = at(2);
  const std::string co = "INSERT INTO companies (id, scope, name, notes, created_at) VALUES ";
  const std::string ct = "INSERT INTO contacts (id, company_id, name, role, created_at) VALUES ";
  const std::string imported = co + "(2, 'personal', 'X1', '', " + when + "), (3, 'personal', 'X2', '', " + when +
                               ");" + ct + "(1, 1, 'P1', '', " + when + "), (2, 1, 'P2', '', " + when + ");";
  struct Held {
    std::string table, name, col, value;
  };
  struct Case {
    const char* why;
    std::string a, b;                  // what each computer did since the shared version
    std::vector<std::string> gone;     // "table:name" that no computer may hold
    std::vector<Held> held;            // in the result or in a conflict of the review
    std::map<std::string, int> count;  // "table:name" → rows of that name in the result
  };
  const Case cases[] = {
      {"companies: each deletes another",
       "DELETE FROM companies WHERE name = 'X2'",
       "DELETE FROM companies WHERE name = 'X1'",
       {"companies:X1", "companies:X2"},
       {},
       {}},
      {"companies: each deletes another, the other's deleted one noted there",
       "DELETE FROM companies WHERE name = 'X2'",
       "DELETE FROM companies WHERE name = 'X1'; UPDATE companies SET notes = 'nota de B' WHERE name = 'X2'",
       {"companies:X1"},
       {{"companies", "X2", "notes", "nota de B"}},
       {{"companies:X2", 1}}},
      {"companies: each deletes another, both note the one the other deleted",
       "DELETE FROM companies WHERE name = 'X2'; UPDATE companies SET notes = 'nota de A' WHERE name = 'X1'",
       "DELETE FROM companies WHERE name = 'X1'; UPDATE companies SET notes = 'nota de B' WHERE name = 'X2'",
       {},
       {{"companies", "X1", "notes", "nota de A"}, {"companies", "X2", "notes", "nota de B"}},
       {}},
      {"contacts: each deletes another",
       "DELETE FROM contacts WHERE name = 'P2'",
       "DELETE FROM contacts WHERE name = 'P1'",
       {"contacts:P1", "contacts:P2"},
       {},
       {}},
      {"contacts: each deletes another, the other's deleted one given a role there",
       "DELETE FROM contacts WHERE name = 'P2'",
       "DELETE FROM contacts WHERE name = 'P1'; UPDATE contacts SET role = 'cargo de B' WHERE name = 'P2'",
       {"contacts:P1"},
       {{"contacts", "P2", "role", "cargo de B"}},
       {{"contacts:P2", 1}}},
      {"contacts: each deletes another, both give the other's deleted one a role",
       "DELETE FROM contacts WHERE name = 'P2'; UPDATE contacts SET role = 'cargo de A' WHERE name = 'P1'",
       "DELETE FROM contacts WHERE name = 'P1'; UPDATE contacts SET role = 'cargo de B' WHERE name = 'P2'",
       {},
       {{"contacts", "P1", "role", "cargo de A"}, {"contacts", "P2", "role", "cargo de B"}},
       {}},
      {"a company made at once on each, different",
       co + "(4, 'personal', 'Nova de A', 'a', " + at(3) + ")",
       co + "(4, 'personal', 'Nova de B', 'b', " + at(3) + ")",
       {},
       {{"companies", "Nova de A", "notes", "a"}, {"companies", "Nova de B", "notes", "b"}},
       {{"companies:Nova de A", 1}, {"companies:Nova de B", 1}}},
      {"a company made at once on each, alike in every value",
       co + "(4, 'personal', 'Nova', 'n', " + at(3) + ")",
       co + "(4, 'personal', 'Nova', 'n', " + at(3) + ")",
       {},
       {{"companies", "Nova", "notes", "n"}},
       {{"companies:Nova", 2}}},
      {"a contact made at once on each, different",
       ct + "(3, 1, 'Pessoa de A', 'a', " + at(3) + ")",
       ct + "(3, 1, 'Pessoa de B', 'b', " + at(3) + ")",
       {},
       {{"contacts", "Pessoa de A", "role", "a"}, {"contacts", "Pessoa de B", "role", "b"}},
       {{"contacts:Pessoa de A", 1}, {"contacts:Pessoa de B", 1}}},
  };
  // Every record of the two tables by name, with its id and its values: what each computer holds.
  auto records = [](const fs::path& file) {
    Conn c = plain_open(file);
    return sql_column(c.get(),
                      "SELECT 'companies:' || name || ' #' || id || ' ' || notes FROM companies UNION ALL "
                      "SELECT 'contacts:' || name || ' #' || id || ' ' || role || ' em ' || company_id FROM contacts "
                      "ORDER BY 1");
  };
  enum Where { here, there, both };
  for (const auto& k : cases)
    for (Where where : {here, there, both}) {
      SCOPED_TRACE(std::string(k.why) + (where == here    ? ", merged here"
                                         : where == there ? ", merged there"
                                                          : ", both at once"));
      for (const auto& p : {base, local, remote}) fs::remove(p);
      SetUp();
      all(seed + imported);
      plain_exec(local, k.a);
      plain_exec(remote, k.b);
      const fs::path other = tmp.path / "other.db";
      const MergeSides a_merges{"A", "B"}, b_merges{"B", "A"};
      Result<MergeOutcome> m = where == there ? sync_merge(base, remote, local, result, false, b_merges)
                                              : sync_merge(base, local, remote, result, false, a_merges);
      ASSERT_TRUE(m.ok()) << m.error();
      std::vector<Conflict> review = m->conflicts;
      if (where == both) {
        // The other computer merges at the same time, with the same side yielding.
        auto o = sync_merge(base, remote, local, other, true, b_merges);
        ASSERT_TRUE(o.ok()) << o.error();
        review.insert(review.end(), o->conflicts.begin(), o->conflicts.end());
        EXPECT_EQ(records(result), records(other)) << "the two computers hold the records differently";
      }
      Conn r = plain_open(result);
      for (const auto& g : k.gone) {
        const auto colon = g.find(':');
        EXPECT_EQ(sql_count(r.get(), "SELECT count(*) FROM " + g.substr(0, colon) + " WHERE name = '" +
                                         g.substr(colon + 1) + "'"),
                  0)
            << g << " came back";
      }
      for (const auto& [what, n] : k.count) {
        const auto colon = what.find(':');
        EXPECT_EQ(sql_count(r.get(), "SELECT count(*) FROM " + what.substr(0, colon) + " WHERE name = '" +
                                         what.substr(colon + 1) + "'"),
                  n)
            << what;
      }
      for (const auto& h : k.held) {
        const bool in_result = sql_count(r.get(), "SELECT count(*) FROM " + h.table + " WHERE name = '" + h.name +
                                                      "' AND " + h.col + " = '" + h.value + "'") > 0;
        bool reviewed = false;
        for (const auto& c : review) {
          if (c.table != h.table) continue;
          const auto name = std::find(c.cols.begin(), c.cols.end(), "name") - c.cols.begin();
          const auto col = std::find(c.cols.begin(), c.cols.end(), h.col) - c.cols.begin();
          for (const auto& side : {c.local, c.remote})
            reviewed = reviewed || (side && (*side)[static_cast<size_t>(name)] == h.name &&
                                    (*side)[static_cast<size_t>(col)] == h.value);
        }
        EXPECT_TRUE(in_result || reviewed)
            << h.table << " " << h.name << "." << h.col << " = " << h.value << " lost; the result holds:\n"
            << ::testing::PrintToString(records(result));
      }
      // No edit lands on another record: a value written on one row is found on that row only.
      EXPECT_EQ(sql_count(r.get(),
                          "SELECT count(*) FROM companies WHERE notes LIKE 'nota de %' AND notes <> "
                          "'nota de ' || CASE name WHEN 'X1' THEN 'A' WHEN 'X2' THEN 'B' END"),
                0);
      EXPECT_EQ(sql_count(r.get(),
                          "SELECT count(*) FROM contacts WHERE role LIKE 'cargo de %' AND role <> "
                          "'cargo de ' || CASE name WHEN 'P1' THEN 'A' WHEN 'P2' THEN 'B' END"),
                0);
    }
}

TEST_F(MergeFiles, KeylessRowsMatchOnEveryValue) {
  all("INSERT INTO import_batches (id, scope, source, file, summary) VALUES (1, 'personal', 'keep', 'f', 's');"
      "INSERT INTO import_items (batch_id, tbl, row_id, prev) VALUES (1, 'notes', 0, NULL), (1, 'notes', 0, NULL), "
      "(1, 'tasks', 5, NULL);");
  plain_exec(local,
             "DELETE FROM import_items WHERE rowid = (SELECT max(rowid) FROM import_items WHERE tbl = 'notes');"
             "UPDATE import_items SET prev = '{}' WHERE tbl = 'tasks'");
  MergeOutcome m = merged();
  EXPECT_TRUE(m.conflicts.empty());
  EXPECT_EQ(m.deleted, 2u);
  EXPECT_EQ(m.inserted, 1u);
  EXPECT_EQ(in_result("SELECT group_concat(tbl || coalesce(prev, '-')) FROM import_items"), "notes-,tasks{}");
}

TEST_F(MergeFiles, VersionsMustAgreeAndTheResultPathIsReplaced) {
  for (const auto& odd : {remote, base}) {
    SCOPED_TRACE(odd.filename().string());
    for (const auto& p : {base, local, remote}) fs::remove(p);
    SetUp();
    plain_exec(odd, "PRAGMA user_version = 1");
    std::ofstream(result) << "antes";
    auto m = merge();
    ASSERT_FALSE(m.ok());
    EXPECT_EQ(m.error(),
              "os dois computadores estão em versões diferentes do Quorvelle; atualize nos dois e tente de novo");
    EXPECT_EQ(file_text(result), "antes");
  }
  for (const auto& p : {base, local, remote}) fs::remove(p);
  SetUp();
  std::ofstream(result) << "antes";
  merged();
  EXPECT_EQ(in_result("PRAGMA user_version"), std::to_string(db_latest_schema));
}

TEST_F(MergeFiles, ABaseWithoutATableFailsAtLoading) {
  plain_exec(base, "DROP TABLE company_packages");
  auto m = merge();
  ASSERT_FALSE(m.ok());
  EXPECT_NE(m.error().find("company_packages"), std::string::npos) << m.error();
}

TEST_F(MergeFiles, TheInputsAreOnlyRead) {
  all(seed);
  plain_exec(local, "UPDATE tasks SET title = 'L', updated_at = " + at(2));
  plain_exec(remote, "UPDATE tasks SET title = 'R', updated_at = " + at(3));
  const std::string before[3] = {file_text(base), file_text(local), file_text(remote)};
  merged();
  EXPECT_EQ(file_text(base), before[0]);
  EXPECT_EQ(file_text(local), before[1]);
  EXPECT_EQ(file_text(remote), before[2]);
}

TEST_F(MergeFiles, AKillBeforeTheCommitLeavesAResultThatIsNotMergedAndTheNextMergeIsTheSame) {
  all(seed);
  plain_exec(local, "UPDATE tasks SET title = 'L', updated_at = " + at(2));
  plain_exec(remote, "INSERT INTO companies (id, scope, name) VALUES (2, 'personal', 'R')");
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    setenv("QUORVELLE_TEST_CRASH_AT", "merge-rows-written", 1);
    test_crash_points_allow(true);
    (void)sync_merge(base, local, remote, result);
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), test_crash_status);
  EXPECT_EQ(in_result("SELECT title FROM tasks"), "T");  // the transaction never committed
  merged();
  EXPECT_EQ(in_result("SELECT title || (SELECT count(*) FROM companies) FROM tasks"), "L2");
}

// Two data folders that changed their data through their own commands; their clean copies merge.
struct TwoComputers : ::testing::Test {
  TempDir tmp{"two"};
  struct Computer {
    LiveDb live;
    AppHarness app;
    fs::path dir;
    // This computer's clean copy, as a backup file carries it, written to `to`.
    void snapshot(const fs::path& to) {
      auto bytes = cloud_snapshot_make(live.conn(), dir / "tmp");
      ASSERT_TRUE(bytes.ok()) << bytes.error();
      ASSERT_TRUE(temp_db_write(to, *bytes).ok());
    }
  };
  Computer a, b;
  fs::path base = tmp.path / "base.db";
  int64_t project = 0, task = 0;

  void SetUp() override {
    a.dir = tmp.path / "a";
    b.dir = tmp.path / "b";
    fs::create_directories(a.dir);
    fs::create_directories(b.dir);
    a.live.open(a.dir);
    a.app.mode.data_dir = a.dir.string();
    a.app.attach(a.live.db);
    project = a.app.ok_id("project_save", R"({"scope":"personal","name":"Casa"})");
    task = a.app.ok_id("task_save", json_write(Json{{"task", {{"projectId", project}, {"title", "Pintar"}}}}));
    a.snapshot(base);
    // The other computer starts from the shared version.
    fs::copy_file(base, b.dir / "quorvelle.db");
    b.live.open(b.dir, std::nullopt);
    b.app.mode.data_dir = b.dir.string();
    b.app.attach(b.live.db);
  }
  void retitle(Computer& c, const std::string& title) {
    c.app.ok("task_save", json_write(Json{{"task", {{"id", task}, {"projectId", project}, {"title", title}}}}));
  }
};

TEST_F(TwoComputers, EachKeepsTheOthersChanges) {
  retitle(a, "Pintar a sala");
  const int64_t company = b.app.ok_id(
      "crm_company_save", json_write(Json{{"company", {{"id", nullptr}, {"scope", "personal"}, {"name", "Tintas"}}}}));
  const int64_t added =
      b.app.ok_id("task_save", json_write(Json{{"task", {{"projectId", project}, {"title", "Comprar tinta"}}}}));
  a.snapshot(tmp.path / "a.db");
  b.snapshot(tmp.path / "b.db");
  // The second computer merges its data with the first one's version.
  auto m = sync_merge(base, tmp.path / "b.db", tmp.path / "a.db", tmp.path / "merged.db");
  ASSERT_TRUE(m.ok()) << m.error();
  EXPECT_TRUE(m->conflicts.empty());
  EXPECT_TRUE(m->skipped.empty());
  Conn r = plain_open(tmp.path / "merged.db");
  EXPECT_EQ(sql_text(r.get(), "SELECT title FROM tasks WHERE id = " + std::to_string(task)), "Pintar a sala");
  EXPECT_EQ(sql_text(r.get(), "SELECT title FROM tasks WHERE id = " + std::to_string(added)), "Comprar tinta");
  EXPECT_EQ(sql_text(r.get(), "SELECT name FROM companies WHERE id = " + std::to_string(company)), "Tintas");
  EXPECT_EQ(sql_count(r.get(), "SELECT count(*) FROM audit_log"),
            sql_count(a.live.conn(), "SELECT count(*) FROM audit_log") +
                sql_count(b.live.conn(), "SELECT count(*) FROM audit_log") -
                sql_count(plain_open(base).get(), "SELECT count(*) FROM audit_log"));
}

TEST_F(TwoComputers, TheSameTitleChangedOnBothIsOneConflict) {
  retitle(a, "Pintar de azul");
  retitle(b, "Pintar de verde");  // later, so newer
  a.snapshot(tmp.path / "a.db");
  b.snapshot(tmp.path / "b.db");
  auto m = sync_merge(base, tmp.path / "b.db", tmp.path / "a.db", tmp.path / "merged.db");
  ASSERT_TRUE(m.ok()) << m.error();
  ASSERT_EQ(m->conflicts.size(), 1u);
  EXPECT_EQ(m->conflicts[0].table, "tasks");
  EXPECT_EQ(m->conflicts[0].clash, std::vector<std::string>{"title"});
  Conn r = plain_open(tmp.path / "merged.db");
  EXPECT_EQ(sql_text(r.get(), "SELECT title FROM tasks WHERE id = " + std::to_string(task)),
            m->conflicts[0].chosen == "local" ? "Pintar de verde" : "Pintar de azul");
}

// Both computers imported clients and the first also made its own: after the merge each import's
// undo takes back its own rows and none of the other computer's.
TEST_F(TwoComputers, AnImportUndoneAfterTheMergeTakesBackOnlyItsOwnRows) {
  auto import = [](Computer& c, const std::string& file, const std::vector<std::string>& names) {
    Json companies = Json::array();
    for (const auto& n : names) companies.push_back({{"name", n}});
    Answer a = c.app.send_json(
        "import_run",
        Json{{"plan", {{"scope", "personal"}, {"source", "contatos"}, {"file", file}, {"companies", companies}}}});
    ASSERT_TRUE(a.ok) << a.text;
  };
  import(a, "a.csv", {"Importada 1", "Importada 2"});
  b.app.ok_id("crm_company_save",
              json_write(Json{{"company", {{"id", nullptr}, {"scope", "personal"}, {"name", "Tintas"}}}}));
  import(b, "b.csv", {"De B"});
  a.snapshot(tmp.path / "a.db");
  b.snapshot(tmp.path / "b.db");
  // The first computer merges: its clients and its batch clash with the second's ids and move.
  auto m = sync_merge(base, tmp.path / "a.db", tmp.path / "b.db", tmp.path / "merged.db");
  ASSERT_TRUE(m.ok()) << m.error();
  EXPECT_TRUE(m->conflicts.empty());
  EXPECT_GE(m->remapped, 3u);

  // The merged data as a computer's live database.
  const fs::path dir = tmp.path / "c";
  fs::create_directories(dir);
  fs::copy_file(tmp.path / "merged.db", dir / "quorvelle.db");
  LiveDb live;
  live.open(dir, std::nullopt);
  AppHarness app;
  app.mode.data_dir = dir.string();
  app.attach(live.db);
  auto names = [&] { return live.column("SELECT name FROM companies ORDER BY name"); };
  EXPECT_EQ(names(), (std::vector<std::string>{"De B", "Importada 1", "Importada 2", "Tintas"}));
  auto undo = [&](const std::string& file) {
    const int64_t batch = std::stoll(live.text("SELECT id FROM import_batches WHERE file = '" + file + "'"));
    return app.ok("import_undo", json_write(Json{{"id", batch}}));
  };
  EXPECT_EQ(undo("a.csv"), R"({"removed":2,"restored":0,"kept":0})");
  EXPECT_EQ(names(), (std::vector<std::string>{"De B", "Tintas"}));
  EXPECT_EQ(undo("b.csv"), R"({"removed":1,"restored":0,"kept":0})");
  EXPECT_EQ(names(), std::vector<std::string>{"Tintas"});
}

}  // namespace

// This computer imports X and Y in one moment, the other makes Z meanwhile; this computer deletes Y
// and merges the other's version (X takes the id Y left), while the other merges the import. The
// next merge of the two, built on a base older than the import (as a merge must when the version
// between is gone), sees Y only in the other's file: made here, gone here, so deleted here, on
// both computers, whichever side's rows yield; the deletion waits in the review. On the import's
// own version as the base nothing changes.
TEST_F(MergeFiles, ARecordMadeHereThatOnlyTheOtherStillHoldsWasDeletedHereWhateverTheBase) {
  const std::string ct = "INSERT INTO contacts (id, company_id, name, created_at) VALUES ";
  all(seed);
  auto p = [&](const char* n) { return tmp.path / n; };
  for (auto n : {"before", "imported", "theirs", "here", "merged_here", "merged_there"})
    fs::copy_file(base, p(n), fs::copy_options::overwrite_existing);
  plain_exec(p("imported"), ct + "(2, 1, 'X', " + at(2) + "), (3, 1, 'Y', " + at(2) + ")");
  plain_exec(p("theirs"), ct + "(2, 1, 'Z', " + at(3) + ")");
  fs::copy_file(p("imported"), p("here"), fs::copy_options::overwrite_existing);
  plain_exec(p("here"), "DELETE FROM contacts WHERE name = 'Y'");
  auto names = [](const fs::path& f) {
    return sql_text(plain_open(f).get(),
                    "SELECT group_concat(name, '|') FROM (SELECT name FROM contacts ORDER BY name)");
  };
  struct Case {
    const char* base;
    bool gone_in_review;
  };
  const Case cases[] = {{"before", true}, {"theirs", true}, {"imported", false}};
  for (bool here_yielded : {false, true}) {
    auto mine = sync_merge(p("before"), p("here"), p("theirs"), p("merged_here"), here_yielded, MergeSides{"A", "B"});
    ASSERT_TRUE(mine.ok()) << mine.error();
    auto theirs =
        sync_merge(p("before"), p("theirs"), p("imported"), p("merged_there"), !here_yielded, MergeSides{"B", "A"});
    ASSERT_TRUE(theirs.ok()) << theirs.error();
    ASSERT_EQ(names(p("merged_there")), "X|Y|Z");
    for (const auto& k : cases)
      for (bool on_a : {true, false})
        for (bool yields : {false, true}) {
          SCOPED_TRACE(std::string("base ") + k.base + (on_a ? ", merged here" : ", merged there") +
                       (yields ? ", the other's rows yield" : "") + (here_yielded ? "; earlier, these yielded" : ""));
          auto m =
              on_a ? sync_merge(p(k.base), p("merged_here"), p("merged_there"), result, yields, MergeSides{"A", "B"})
                   : sync_merge(p(k.base), p("merged_there"), p("merged_here"), result, yields, MergeSides{"B", "A"});
          ASSERT_TRUE(m.ok()) << m.error();
          EXPECT_EQ(in_result("SELECT group_concat(name, '|') FROM (SELECT name FROM contacts ORDER BY name)"), "X|Z");
          const std::string review = deletion_in_review(*m, "contacts");
          if (k.gone_in_review)
            EXPECT_NE(review.find(on_a ? "apagada aqui → local" : "apagada lá → remote"), std::string::npos) << review;
          else
            EXPECT_EQ(review, "");
        }
  }
}

// Two rows of one import, X and Y, under the ids each file recorded for them: the base (two
// versions merged) holds Y at 13 and X at 14, the other computer X at 15 and Y at 16, this computer
// only X, at 13, Y having been deleted here. X meets at this computer's 13 and Y, in the way
// there, moves above everything on both sides as one record; its deletion here holds and X stays
// X, whichever side's rows yield.
TEST_F(MergeFiles, ARecordInTheWayOfAnotherMovesWhollyAndTheTwoStayApart) {
  const std::string ct = "INSERT INTO contacts (id, company_id, name, created_at) VALUES ";
  const std::string when = "2026-01-02T00:00:00.000Z";
  auto origins = [&](int x, int y) {
    std::string sql = "INSERT INTO sync_origins (tbl, origin, id) VALUES ('contacts', 'A:12:" + when + "', " +
                      std::to_string(x) + ")";
    if (y) sql += ", ('contacts', 'A:13:" + when + "', " + std::to_string(y) + ")";
    return sql;
  };
  all(seed);
  plain_exec(base, ct + "(13, 1, 'Y', " + at(2) + "), (14, 1, 'X', " + at(2) + ");" + origins(14, 13));
  plain_exec(remote, ct + "(15, 1, 'X', " + at(2) + "), (16, 1, 'Y', " + at(2) + ");" + origins(15, 16));
  plain_exec(local, ct + "(13, 1, 'X', " + at(2) + ");" + origins(13, 0));
  for (bool yields : {false, true}) {
    SCOPED_TRACE(yields ? "the other's rows yield" : "this computer's rows yield");
    auto m = sync_merge(base, local, remote, result, yields, MergeSides{"A", "B"});
    ASSERT_TRUE(m.ok()) << m.error();
    EXPECT_EQ(in_result("SELECT group_concat(name, '|') FROM (SELECT name FROM contacts ORDER BY name)"), "X");
  }
}

// An id can be recorded under several origins: the record there now and older ones, made
// elsewhere and moved there, or deleted since. The row is the record made at its own moment,
// however the file lists them; the other computer's copy was changed, so that no likeness of
// values makes the two one.
TEST_F(MergeFiles, ARowIsTheRecordOfItsOwnMomentAmongTheOriginsOfItsId) {
  const std::string when = "2026-01-02T00:00:00.000Z";
  std::string recorded = "INSERT INTO sync_origins (tbl, origin, id) VALUES ('contacts', 'B:5:" + when + "', 5)";
  for (int i = 1; i <= 6; ++i)
    recorded += ", ('contacts', 'B:" + std::to_string(i) + ":2026-01-01T00:00:0" + std::to_string(i) + ".000Z', 5)";
  recorded += ";";
  const std::string row =
      "INSERT INTO contacts (id, company_id, name, created_at) VALUES (5, 1, 'Importada', '" + when + "');";
  all(seed);
  plain_exec(local, row + recorded);
  plain_exec(remote, row + recorded + "UPDATE contacts SET role = 'cargo' WHERE id = 5;");
  for (bool yields : {false, true}) {
    SCOPED_TRACE(yields ? "the other's rows yield" : "this computer's rows yield");
    auto m = sync_merge(base, local, remote, result, yields, MergeSides{"B", "A"});
    ASSERT_TRUE(m.ok()) << m.error();
    EXPECT_EQ(in_result("SELECT group_concat(id || ' ' || name, '|') FROM (SELECT * FROM contacts ORDER BY id)"),
              "5 Importada");
  }
}

// A version this computer took whole by a pull holds the other's record without an origin; on a
// base older than that pull it reads as new on both sides under one id. Equal in every value and
// recorded on the other side, the two are that one record; otherwise two, as new rows of each.
TEST_F(MergeFiles, ARecordTakenInByAPullMeetsTheOthersRecordedRowOnce) {
  const std::string when = "2026-01-02T00:00:00.000Z";
  const std::string row =
      "INSERT INTO contacts (id, company_id, name, created_at) VALUES (5, 1, 'Importada', '" + when + "');";
  const std::string recorded = "INSERT INTO sync_origins (tbl, origin, id) VALUES ('contacts', 'B:5:" + when + "', 5);";
  struct Case {
    const char* why;
    std::string here, there;
    std::string want;
  };
  const Case cases[] = {
      {"taken by a pull", row, row + recorded, "5 Importada"},
      {"changed here since", row + "UPDATE contacts SET role = 'cargo' WHERE id = 5;", row + recorded,
       "5 Importada|6 Importada"},
      {"made at once on both, nothing recorded", row, row, "5 Importada|6 Importada"},
  };
  all(seed);
  const fs::path start = tmp.path / "start.db";
  fs::copy_file(base, start);
  for (const auto& k : cases)
    for (bool yields : {false, true}) {
      SCOPED_TRACE(std::string(k.why) + (yields ? ", the other's rows yield" : ""));
      for (const auto& p : {local, remote}) fs::copy_file(start, p, fs::copy_options::overwrite_existing);
      plain_exec(local, k.here);
      plain_exec(remote, k.there);
      auto m = sync_merge(base, local, remote, result, yields, MergeSides{"A", "B"});
      ASSERT_TRUE(m.ok()) << m.error();
      EXPECT_EQ(in_result("SELECT group_concat(id || ' ' || name, '|') FROM (SELECT * FROM contacts ORDER BY id)"),
                k.want);
    }
}
