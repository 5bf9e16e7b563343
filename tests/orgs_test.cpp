// Scopes, organization ids, the organization commands and the workspace seed, on a real migrated
// database and through the command dispatcher.
#include "lib/orgs.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "fixtures/live.h"
#include "lib/settings.h"

namespace {

// The check looks at the string alone: either exactly "personal", or "org:" followed by at least
// one ASCII letter, digit or hyphen. It takes no database, so a key can pass while no such
// organization exists. "org:ACME" and "org:-" pass even though org_slug yields neither as an id.
TEST(Scope, KeyCheckIsByFormOnly) {
  struct Case {
    const char* scope;
    bool ok;
  } cases[] = {
      {"personal", true},  {"org:acme-2", true}, {"org:ACME", true},    {"org:a", true},
      {"org:-", true},     {"org:", false},      {"org:acme_2", false}, {"personal ", false},
      {"Personal", false}, {"ORG:acme", false},  {"org:ação", false},   {"org:a b", false},
      {"", false},         {"org", false},       {"org:acme/x", false}, {"pessoal", false},
  };
  for (const auto& c : cases) EXPECT_EQ(scope_key_check(c.scope), c.ok) << c.scope;
}

// Accented Latin letters fold to their base letter and ASCII is lowercased. Each run of anything
// else becomes one hyphen, hyphens at the ends are dropped, and an empty result falls back to
// "org". Letters without a folding act as separators: "Ærø" keeps only "r", and "Straße" splits
// into "stra-e". In the combining accent case the accent and the space after it form one run,
// hence a single hyphen in "cafe-bar".
TEST(Slug, BaseIdFromName) {
  struct Case {
    const char* name;
    const char* id;
  } cases[] = {
      {"Minha Empresa", "minha-empresa"},
      {"  Ação & Cia.  ", "acao-cia"},
      {"São João 2", "sao-joao-2"},
      {"!!!", "org"},
      {"---", "org"},
      {"", "org"},
      {"ÁGUA Viva!", "agua-viva"},
      {"Crème brûlée", "creme-brulee"},
      {"Ærø", "r"},
      {"株式会社", "org"},
      {"ÑANDÚ ÇÀÏÕ", "nandu-caio"},
      {"Straße", "stra-e"},
      {"Cafe\xCC\x81 Bar", "cafe-bar"},  // a combining accent is not folded into its letter
      {"a--b__c", "a-b-c"},
      {"ÀÁÂÃÄ ÈÉÊË ÌÍÎÏ ÒÓÔÕÖ ÙÚÛÜ", "aaaaa-eeee-iiii-ooooo-uuuu"},
      {"åæðøýþÿx", "x"},
      {"x÷y", "x-y"},
  };
  for (const auto& c : cases) EXPECT_EQ(org_slug(c.name), c.id) << c.name;
}

// The literals are split after the escapes because a hex escape takes in every hex digit that
// follows, so the "A" of "Acme" would otherwise become part of the last byte.
TEST(Slug, TrimRemovesUnicodeWhiteSpaceAtBothEnds) {
  struct Case {
    const char* text;
    const char* want;
  } cases[] = {
      {"  Acme  ", "Acme"},
      {"\t\n\r Acme\n", "Acme"},
      {"\xC2\xA0"
       "Acme"
       "\xE3\x80\x80",
       "Acme"},  // no-break space, ideographic space
      {"\xE2\x80\xA8"
       "A  B"
       "\xE2\x80\x83",
       "A  B"},  // line separator, em space; inner spaces stay
      {"   ", ""},
      {"", ""},
      {"\xE2\x80\x8B"
       "Acme",
       "\xE2\x80\x8B"
       "Acme"},  // zero-width space is not white space
  };
  for (const auto& c : cases) EXPECT_EQ(trim_unicode_space(c.text), c.want) << c.text;
}

struct Orgs : LiveApp {
  std::string save(const char* name) {
    // Passing no id asks for a new organization. A failure is recorded without stopping the test,
    // and the empty string returned then avoids reading a value that the result does not hold.
    auto r = org_save(db, std::nullopt, name);
    EXPECT_TRUE(r.ok()) << name << ": " << r.error();
    return r.ok() ? *r : "";
  }
};

// When the base id is taken, a number is added, starting at 2. The name is trimmed first, so "
// Acme " competes for the same base as "Acme". Names with nothing usable share the fallback, which
// is why "!!!", "---" and "日本" become org, org-2 and org-3.
TEST_F(Orgs, RepeatedNamesGetNumberedIds) {
  EXPECT_EQ(save("Acme"), "acme");
  EXPECT_EQ(save("Acme"), "acme-2");
  EXPECT_EQ(save(" Acme "), "acme-3");
  EXPECT_EQ(save("!!!"), "org");
  EXPECT_EQ(save("---"), "org-2");
  EXPECT_EQ(save("日本"), "org-3");
  EXPECT_EQ(audit(),
            "org.create {\"id\":\"acme\",\"name\":\"Acme\"}\n"
            "org.create {\"id\":\"acme-2\",\"name\":\"Acme\"}\n"
            "org.create {\"id\":\"acme-3\",\"name\":\"Acme\"}\n"
            "org.create {\"id\":\"org\",\"name\":\"!!!\"}\n"
            "org.create {\"id\":\"org-2\",\"name\":\"---\"}\n"
            "org.create {\"id\":\"org-3\",\"name\":\"日本\"}\n");
}

TEST_F(Orgs, NamesAreStoredTrimmedAsTyped) {
  EXPECT_EQ(save("\xC2\xA0 ÁGUA Viva! \n"), "agua-viva");
  EXPECT_EQ(text("SELECT name FROM organizations WHERE id = 'agua-viva'"), "ÁGUA Viva!");
  // In LIKE each underscore matches exactly one character, so this checks the 24-character shape
  // of the timestamp, with milliseconds and a final Z, but not that the places hold digits.
  EXPECT_EQ(count("SELECT count(*) FROM organizations WHERE id = 'agua-viva' AND archived_at IS NULL "
                  "AND created_at LIKE '____-__-__T__:__:__.___Z'"),
            1);
}

// Projects point to their organization through a scope built from its id, so an id that followed
// the name would cut them off. Renaming acme-2 to "Beta" therefore must not turn it into "beta".
TEST_F(Orgs, RenameKeepsTheId) {
  save("Acme");
  save("Acme");
  auto r = org_save(db, std::string("acme-2"), "  Beta ");
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(*r, "acme-2");
  EXPECT_EQ(text("SELECT name FROM organizations WHERE id = 'acme-2'"), "Beta");
  EXPECT_EQ(text("SELECT action || ' ' || detail FROM audit_log ORDER BY id DESC LIMIT 1"),
            R"(org.rename {"id":"acme-2","name":"Beta"})");
}

TEST_F(Orgs, BlankNameIsRefusedWithOrWithoutAnId) {
  save("Acme");
  // The last name is an ideographic space: blankness is judged after the Unicode trim, not by
  // ASCII spaces alone.
  for (const char* name : {"", "   ", "\t\n", "\xE3\x80\x80"}) {
    EXPECT_EQ(org_save(db, std::nullopt, name).error(), "dê um nome à organização") << name;
    EXPECT_EQ(org_save(db, std::string("acme"), name).error(), "dê um nome à organização") << name;
  }
  EXPECT_EQ(text("SELECT name FROM organizations WHERE id = 'acme'"), "Acme");
  // The single entry comes from creating Acme; the eight refused calls add none.
  EXPECT_EQ(count("SELECT count(*) FROM audit_log"), 1);
}

TEST_F(Orgs, AnIdThatNamesNoOrganizationIsNotFoundAndLeavesNoAuditEntry) {
  save("Acme");
  EXPECT_EQ(org_save(db, std::string("nada"), "Beta").error(), "organização não encontrada");
  EXPECT_EQ(org_archive(db, "nada", true).error(), "organização não encontrada");
  EXPECT_EQ(org_archive(db, "nada", false).error(), "organização não encontrada");
  // Ids are matched with case, so "ACME" does not find acme, although scope_key_check accepts
  // "org:ACME".
  EXPECT_EQ(org_save(db, std::string("ACME"), "Beta").error(), "organização não encontrada");
  EXPECT_EQ(count("SELECT count(*) FROM audit_log"), 1);
  EXPECT_EQ(count("SELECT count(*) FROM organizations"), 1);
}

TEST_F(Orgs, ArchiveAndUnarchive) {
  save("Acme");
  ASSERT_TRUE(org_archive(db, "acme", true).ok());
  std::string first = text("SELECT archived_at FROM organizations WHERE id = 'acme'");
  EXPECT_EQ(first.size(), 24u) << first;
  // Timestamps have millisecond resolution, so without a pause both archive calls could store the
  // same text. Their fixed width makes the string comparison below follow time order.
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_TRUE(org_archive(db, "acme", true).ok());
  EXPECT_GT(text("SELECT archived_at FROM organizations WHERE id = 'acme'"), first) << "archiving again moves the time";
  ASSERT_TRUE(org_archive(db, "acme", false).ok());
  EXPECT_EQ(count("SELECT count(*) FROM organizations WHERE id = 'acme' AND archived_at IS NULL"), 1);
  ASSERT_TRUE(org_archive(db, "acme", false).ok()) << "unarchiving an active organization is no error";
  EXPECT_EQ(audit(),
            "org.create {\"id\":\"acme\",\"name\":\"Acme\"}\n"
            "org.archive {\"id\":\"acme\"}\n"
            "org.archive {\"id\":\"acme\"}\n"
            "org.unarchive {\"id\":\"acme\"}\n"
            "org.unarchive {\"id\":\"acme\"}\n");
  EXPECT_TRUE(scope_key_check("org:acme"));
}

// For these commands the audit entry is not atomic with the change: an error can come back after
// the row was written. Repeating the failed create would thus find "beta" taken and add beta-2.
// workspace_seed behaves differently and undoes everything.
TEST_F(Orgs, AFailedAuditEntryKeepsTheChangeAndReportsTheFailure) {
  save("Acme");
  exec("DROP TABLE audit_log");
  auto r = org_save(db, std::nullopt, "Beta");
  EXPECT_EQ(r.error(), "no such table: audit_log");
  EXPECT_EQ(count("SELECT count(*) FROM organizations WHERE id = 'beta'"), 1);
  EXPECT_EQ(org_archive(db, "acme", true).error(), "no such table: audit_log");
  EXPECT_EQ(count("SELECT count(*) FROM organizations WHERE archived_at IS NOT NULL"), 1);
}

TEST_F(Orgs, ListShowsActiveFirstThenArchivedByNameIgnoringCase) {
  EXPECT_EQ(send("orgs_list").text, "[]");
  save("Gama");
  save("beta");
  save("Alfa");
  save("delta");
  ASSERT_TRUE(org_archive(db, "alfa", true).ok());
  // The project count compares the whole scope, so 'org:gamax' does not count for gama, and it
  // includes projects of any status: one 'ativo' and one 'arquivado' give 2.
  exec(
      "INSERT INTO projects (scope, name, status) VALUES ('org:gama', 'P1', 'ativo'), ('org:gama', 'P2', 'arquivado'),"
      " ('org:gamax', 'P3', 'ativo'), ('personal', 'P4', 'ativo')");
  // A plain byte order would put "Gama" before "beta", since capitals sort first. Alfa comes last
  // only because it is archived.
  EXPECT_EQ(send("orgs_list").text, R"([{"id":"beta","name":"beta","archived":false,"projects":0},)"
                                    R"({"id":"delta","name":"delta","archived":false,"projects":0},)"
                                    R"({"id":"gama","name":"Gama","archived":false,"projects":2},)"
                                    R"({"id":"alfa","name":"Alfa","archived":true,"projects":0}])");
}

TEST_F(Orgs, CommandsAnswerThroughTheDispatcher) {
  // Successful replies are JSON, so an id arrives in quotes, while errors are plain text. A
  // missing id and a null id both mean create.
  EXPECT_EQ(send("org_save", R"({"name":"Acme"})").text, "\"acme\"");
  EXPECT_EQ(send("org_save", R"({"id":null,"name":"Acme"})").text, "\"acme-2\"");
  EXPECT_EQ(send("org_save", R"({"id":"acme","name":"Acme Ltda"})").text, "\"acme\"");
  EXPECT_EQ(send("org_save", R"({"id":"nada","name":"X"})").text, "organização não encontrada");
  EXPECT_EQ(send("org_save", R"({"name":"  "})").text, "dê um nome à organização");
  EXPECT_EQ(send("org_archive", R"({"id":"acme","archived":true})").text, "null");
  EXPECT_EQ(send("org_archive", R"({"id":"acme"})").text,
            "`archived` é obrigatório");
  // Even an empty list sets the seed mark, so the second call answers false.
  EXPECT_EQ(send("workspace_seed", R"({"orgs":[]})").text, "true");
  EXPECT_EQ(send("workspace_seed", R"({"orgs":[]})").text, "false");
}

TEST_F(Orgs, SeedCreatesOrganizationsProjectsAndBoardColumnsOnce) {
  // The first field is turned into the id by the slug rules, the second is the stored name and the
  // third lists the projects. Names are trimmed on the way in.
  std::vector<SeedOrg> orgs = {{"Minha Empresa", " Minha Empresa ", {" Site ", "App"}}};
  auto r = workspace_seed(db, orgs);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_TRUE(*r);
  EXPECT_EQ(text("SELECT id || '|' || name FROM organizations"), "minha-empresa|Minha Empresa");
  EXPECT_EQ(count("SELECT count(*) FROM projects WHERE scope = 'org:minha-empresa'"), 2);
  EXPECT_EQ(text("SELECT group_concat(name, ',') FROM (SELECT name FROM projects ORDER BY id)"), "Site,App");
  // Three columns for each of the two projects.
  EXPECT_EQ(count("SELECT count(*) FROM board_columns"), 6);
  // typeof shows that ord is stored as a real and not an integer; std::to_string then prints it
  // with six decimals.
  Stmt s(conn(),
         "SELECT name, typeof(ord), ord, color, wip, done FROM board_columns WHERE project_id = "
         "(SELECT min(id) FROM projects) ORDER BY ord");
  std::string cols;
  while (s.step())
    cols += s.text(0) + "|" + s.text(1) + "|" + std::to_string(s.real(2)) + "|" + s.text(3) + "|" +
            (s.is_null(4) ? "null" : s.text(4)) + "|" + s.text(5) + "\n";
  EXPECT_EQ(cols,
            "A fazer|real|1.000000|#8A93B4|null|0\n"
            "Fazendo|real|2.000000|#E0A800|3|0\n"
            "Feito|real|3.000000|#1D6B45|null|1\n");
  EXPECT_EQ(text("SELECT value FROM settings WHERE key = 'seed.done'"), "true");
  // The seed writes one summary entry with the number of organizations given, and no org.create
  // entries.
  EXPECT_EQ(audit(), "workspace.seed {\"orgs\":1}\n");

  auto again = workspace_seed(db, orgs);
  ASSERT_TRUE(again.ok());
  EXPECT_FALSE(*again);
  EXPECT_EQ(count("SELECT count(*) FROM projects"), 2);
  EXPECT_EQ(count("SELECT count(*) FROM audit_log"), 1);
}

// Unlike org_save, the seed reuses a taken id instead of numbering it, and leaves that row's name
// and archived state alone. It also accepts an empty name.
TEST_F(Orgs, SeedKeepsAnExistingOrganizationButStillAddsItsProjects) {
  save("Acme");
  ASSERT_TRUE(org_archive(db, "acme", true).ok());
  std::vector<SeedOrg> orgs = {{"acme", "Outro Nome", {"P"}}, {"Nova", "", {}}};
  ASSERT_TRUE(workspace_seed(db, orgs).ok());
  EXPECT_EQ(text("SELECT name FROM organizations WHERE id = 'acme'"), "Acme");
  EXPECT_EQ(count("SELECT count(*) FROM organizations WHERE id = 'acme' AND archived_at IS NOT NULL"), 1);
  EXPECT_EQ(count("SELECT count(*) FROM projects WHERE scope = 'org:acme'"), 1);
  // The brackets tell an empty name from NULL, because concatenating NULL would give NULL.
  EXPECT_EQ(text("SELECT '[' || name || ']' FROM organizations WHERE id = 'nova'"), "[]") << "an empty name is stored";
  EXPECT_EQ(text("SELECT detail FROM audit_log WHERE action = 'workspace.seed'"), R"({"orgs":2})");
}

// The presence of the key decides, not its value, so even a stored false blocks the seed.
TEST_F(Orgs, SeedCountsAsDoneWhateverValueSeedDoneHolds) {
  ASSERT_TRUE(setting_put(conn(), "seed.done", false).ok());
  auto r = workspace_seed(db, {{"acme", "Acme", {}}});
  ASSERT_TRUE(r.ok());
  EXPECT_FALSE(*r);
  EXPECT_EQ(count("SELECT count(*) FROM organizations"), 0);
}

TEST_F(Orgs, AFailedSeedUndoesEveryWriteAndCanRunAgain) {
  // The trigger fails the seed at the board columns, when the project row they refer to has
  // already been inserted, so the zero counts below prove a rollback.
  exec("CREATE TRIGGER recusa BEFORE INSERT ON board_columns BEGIN SELECT RAISE(ABORT, 'coluna recusada'); END");
  std::vector<SeedOrg> orgs = {{"acme", "Acme", {"P"}}};
  auto r = workspace_seed(db, orgs);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "coluna recusada");
  EXPECT_EQ(count("SELECT count(*) FROM organizations"), 0);
  EXPECT_EQ(count("SELECT count(*) FROM projects"), 0);
  // The mark must vanish with the rest, or the retry below would answer false and create nothing.
  EXPECT_EQ(count("SELECT count(*) FROM settings"), 0);
  EXPECT_EQ(count("SELECT count(*) FROM audit_log"), 0);
  // SQLite returns nonzero here only when the connection is outside a transaction.
  EXPECT_NE(sqlite3_get_autocommit(conn()), 0) << "no transaction left open";

  exec("DROP TRIGGER recusa");
  auto again = workspace_seed(db, orgs);
  ASSERT_TRUE(again.ok()) << again.error();
  EXPECT_TRUE(*again);
  EXPECT_EQ(count("SELECT count(*) FROM board_columns"), 3);
}

// The audit entry belongs to the seed's transaction, so losing it also takes back the
// organizations and the mark.
TEST_F(Orgs, AFailedSeedAuditEntryUndoesTheSeed) {
  exec("DROP TABLE audit_log");
  auto r = workspace_seed(db, {{"acme", "Acme", {"P"}}});
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "no such table: audit_log");
  EXPECT_EQ(count("SELECT count(*) FROM organizations"), 0);
  EXPECT_EQ(count("SELECT count(*) FROM settings WHERE key = 'seed.done'"), 0);
}

}  // namespace

// Another window seeding the same file while this one waits for the write lock: this one finds
// the mark under the lock and writes nothing more.
TEST_F(Orgs, SeedDoneByAnotherProcessMeanwhileWritesNothing) {
  auto other = db_open(db.db_path, live_db_key);
  ASSERT_TRUE(other.ok()) << other.error();
  const auto orgs_before = sql_count(conn(), "SELECT count(*) FROM organizations");
  // IMMEDIATE takes the write lock at once, before any write, so the seed in the thread cannot
  // start writing until the COMMIT.
  ASSERT_TRUE(sql_exec(other->get(), "BEGIN IMMEDIATE").ok());
  // Starting as a failure makes the check after the join fail if the thread never stores a result.
  Result<bool> seeded = fail(std::string("não rodou"));
  std::thread waiting([&] { seeded = workspace_seed(db, {SeedOrg{"acme", "Acme", {}}}); });
  // This gives the thread time to reach the lock while the mark is still uncommitted. A seed that
  // looked for the mark only before locking would have missed it and gone on to create acme.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ASSERT_TRUE(setting_put(other->get(), "seed.done", true).ok());
  ASSERT_TRUE(sql_exec(other->get(), "COMMIT").ok());
  // The thread writes seeded by reference, so it must have ended before the result is read.
  waiting.join();
  ASSERT_TRUE(seeded.ok()) << seeded.error();
  EXPECT_FALSE(*seeded);
  EXPECT_EQ(sql_count(conn(), "SELECT count(*) FROM organizations"), orgs_before);
}
