// The notes index: the folder walk and its exclusions, the scan and its invariants, full-text
// search, link resolution against the index and the counts, on a real encrypted database migrated
// to the latest schema, with a small notes folder made by each test, and through the dispatcher.
#include "index.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include "fixtures/live.h"
#include "lib/settings.h"
#include "notes.h"

namespace fs = std::filesystem;

namespace {

// SetUp connects `root`, so a test only has to write files there and call `scan()`. Nothing is
// indexed until that call, so tests can change the folder or the settings between scans and
// compare the results.
struct Index : LiveNotes {
  void SetUp() override {
    LiveNotes::SetUp();
    connect(root);
  }

  // Both settings are written on every call, so `connect(folder)` alone also puts the sensitive
  // flag back to false. The index does not change here; the new settings show in the next scan.
  void connect(const fs::path& folder, bool sensitive = false) {
    ASSERT_TRUE(setting_put(conn(), "vault.path", Json(folder.string())).ok());
    ASSERT_TRUE(setting_put(conn(), "vault.sensitive", Json(sensitive)).ok());
  }
  // A failed scan is recorded as a test failure and gives all-zero stats, so the test runs on.
  // Tests that expect the scan to fail call `index_scan` themselves.
  IndexStats scan() {
    auto r = index_scan(db);
    EXPECT_TRUE(r.ok()) << r.error();
    return r.ok() ? *r : IndexStats{};
  }
  // The order is by bytes, so capitals come before small letters: "Nota.MD" sorts ahead of
  // "exato.md". The expected lists below are written in that order.
  std::vector<std::string> indexed() { return column("SELECT path FROM notes ORDER BY path"); }
  // Every chunk has exactly one full-text row with its id, and there are no others.
  void expect_invariants() {
    // Equal totals alone could hide a missing row balanced by a stray one. Together with the join
    // on `rowid` in the next check, which must reach every chunk, they prove a one-to-one match.
    EXPECT_EQ(count("SELECT count(*) FROM chunks"), count("SELECT count(*) FROM chunks_fts"));
    EXPECT_EQ(count("SELECT count(*) FROM chunks c JOIN chunks_fts f ON f.rowid = c.id"),
              count("SELECT count(*) FROM chunks"));
    // A note without any passage could not be found by search, so every indexed note must have at
    // least one.
    EXPECT_EQ(count("SELECT count(*) FROM notes n WHERE NOT EXISTS (SELECT 1 FROM chunks c WHERE c.note_id = n.id)"),
              0);
  }
};

// A configured templates folder matches by exact case and whole name from the top of the folder:
// "Meus Modelos2/x.md" and "meus modelos/x.md" stay in. The built-in names match in any case and
// at any depth, but only as folders, so "templates.md" is an ordinary note.
TEST(IndexPaths, ExcludedPlaces) {
  struct Case {
    const char* path;
    std::optional<std::string> templates;
    bool excluded;
  } cases[] = {
      {"Meus Modelos/x.md", "Meus Modelos", true},
      {"Meus Modelos/a/b.md", "Meus Modelos", true},
      {"meus modelos/x.md", "Meus Modelos", false},
      {"Meus Modelos.md", "Meus Modelos", false},
      {"Meus Modelos2/x.md", "Meus Modelos", false},
      {"Arquivo/Templates/y.md", std::nullopt, true},
      {"_templates/z.md", std::nullopt, true},
      {"PLANTILLAS/w.md", std::nullopt, true},
      {"a/Modelos/b/c.md", std::nullopt, true},
      {"templates.md", std::nullopt, false},
      {"notas/modelos.md", std::nullopt, false},
      {"templates-velhos/x.md", std::nullopt, false},
      {"x.md", std::nullopt, false},
  };
  for (const auto& c : cases) EXPECT_EQ(index_path_excluded(c.path, c.templates), c.excluded) << c.path;
}

// Every word is quoted so that FTS5 reads it as text and not as an operator, and only the last
// gets `*`, which makes it a prefix. Punctuation, including `_`, separates words. Fifteen words
// are cut to twelve, and the star then goes on the twelfth, "doze". Input without a single word,
// invalid UTF-8 included, gives no expression at all.
TEST(IndexSearch, MatchExpressions) {
  struct Case {
    const char* text;
    std::optional<std::string> want;
  } cases[] = {
      {"R$ 500,00", R"("R" "500" "00"*)"},
      {"e-mail", R"("e" "mail"*)"},
      {"reunião com ana", R"("reunião" "com" "ana"*)"},
      {"  \"aspas\" * (x) _y_ ", R"("aspas" "x" "y"*)"},
      {"um dois três quatro cinco seis sete oito nove dez onze doze treze catorze quinze",
       R"("um" "dois" "três" "quatro" "cinco" "seis" "sete" "oito" "nove" "dez" "onze" "doze"*)"},
      {"Ⅻ ²x", R"("Ⅻ" "²x"*)"},
      {"", std::nullopt},
      {"  ... -- !! ", std::nullopt},
      {"\xFF\xFE", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(fts_match_query(c.text), c.want) << c.text;
}

// Each file written here stands for one rule of the walk or the scan, so the list of indexed paths
// shows at once which rule broke. Adding a file means changing the counts below as well.
TEST_F(Index, FixtureVaultIsIndexedAsTheRulesSayAndASecondScanChangesNothing) {
  write("Nota.MD", "# Nota maiúscula\ntexto");
  write(".rascunho.md", "oculto");
  write("Nota.markdown", "outra extensão");
  // This file is over the size limit and is skipped. The next one is exactly `note_max_bytes` long
  // and is indexed, so the limit itself is still allowed.
  write("grande.md", std::string(3 * 1024 * 1024, 'a'));
  write("exato.md", std::string(note_max_bytes, 'b'));
  // The sensitive names count only for a folder at the top and only as spelled: "Finanças" with a
  // cedilla and "projetos/pessoal" are both indexed.
  write("Financas/a.md", "sensível");
  write("pessoal/b.md", "sensível");
  write("Finanças/c.md", "com cedilha");
  write("projetos/pessoal/d.md", "pessoal mais fundo");
  // This folder and "Arquivo/Templates" stay out although `templates.json` below names another
  // one: the built-in names apply in addition to the configured folder.
  write("_templates/z.md", "modelo");
  write("Arquivo/Templates/y.md", "modelo");
  write("templates.md", "nome de arquivo apenas");
  write(".obsidian/app.json", "{}");
  write(".obsidian/notas/e.md", "dentro do .obsidian");
  write("Meus Modelos/x.md", "modelo do usuário");
  write("meus modelos/x.md", "outra caixa");
  // The slashes around the name are dropped before comparing, so "/Meus Modelos/" keeps out "Meus
  // Modelos/x.md". Case still matters, which leaves "meus modelos/x.md" in the index.
  write(".obsidian/templates.json", R"({"folder": "/Meus Modelos/"})");
  write("modelo.md", "# Reunião {{title}}\n");

  auto first = scan();
  EXPECT_EQ(indexed(), (std::vector<std::string>{"Finanças/c.md", "Nota.MD", "exato.md", "meus modelos/x.md",
                                                 "projetos/pessoal/d.md", "templates.md"}));
  EXPECT_EQ(first.scanned, 7);  // the template note is found but not indexed
  EXPECT_EQ(first.added, 6);
  EXPECT_EQ(first.updated, 0);
  EXPECT_EQ(first.removed, 0);
  EXPECT_EQ(first.notes, 6);
  EXPECT_EQ(first.chunks, count("SELECT count(*) FROM chunks"));
  expect_invariants();

  // No file changed, so no row may be written. The template note has no row of its own, yet it is
  // counted as scanned again and must not turn up as added.
  auto second = scan();
  EXPECT_EQ(second.scanned, 7);
  EXPECT_EQ(second.added + second.updated + second.removed, 0);
  EXPECT_EQ(second.notes, 6);

  Answer a = send("brain_index");
  ASSERT_TRUE(a.ok) << a.text;
  auto stats = *json_parse(a.text);
  EXPECT_EQ(stats["added"], 0);
  // The raw text is compared because the parsed object would not show that "scanned" is written
  // first.
  EXPECT_EQ(a.text.substr(0, 12), "{\"scanned\":7");
  EXPECT_EQ(audit(), "") << "a scan that changed nothing writes no audit entry";
}

// Of the five notes, three lie in a sensitive top folder, "PESSOAL" among them because case is
// ignored. They enter when the flag goes on and leave when it goes off, each time only through a
// scan.
TEST_F(Index, SensitiveFoldersFollowTheSetting) {
  write("Financas/a.md", "x");
  write("pessoal/b.md", "x");
  write("PESSOAL/b2.md", "x");
  write("Finanças/c.md", "x");
  write("projetos/pessoal/d.md", "x");
  scan();
  EXPECT_EQ(indexed(), (std::vector<std::string>{"Finanças/c.md", "projetos/pessoal/d.md"}));
  connect(root, true);
  auto s = scan();
  EXPECT_EQ(s.added, 3);
  EXPECT_EQ(indexed(), (std::vector<std::string>{"Financas/a.md", "Finanças/c.md", "PESSOAL/b2.md", "pessoal/b.md",
                                                 "projetos/pessoal/d.md"}));
  connect(root, false);
  s = scan();
  EXPECT_EQ(s.removed, 3) << "turning the flag off removes them at the next scan";
}

// A folder that is not there must not be taken for an empty one: the scan would then remove every
// note. It has to fail before touching any row, so "a.md" stays indexed.
TEST_F(Index, MissingFolderOrAFileIsRefusedAndNothingChanges) {
  write("a.md", "x");
  scan();
  // A path to a regular file gets the same error as a path that does not exist.
  for (fs::path bad : {dir / "nao-existe", root / "a.md"}) {
    connect(bad);
    auto r = index_scan(db);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "pasta do Conhecimento não encontrada: " + bad.string());
    EXPECT_EQ(indexed(), std::vector<std::string>{"a.md"});
  }
}

// SetUp has already stored a path, so the row is deleted to get the state before any folder was
// connected.
TEST_F(Index, NoFolderConnected) {
  exec("DELETE FROM settings WHERE key = 'vault.path'");
  Answer a = send("brain_index");
  EXPECT_FALSE(a.ok);
  EXPECT_EQ(a.text, "nenhuma base de conhecimento conectada");
}

TEST_F(Index, TouchedFileIsReindexedWithNewPassageIdsNeverReused) {
  write("a.md", "# A\num\n\ndois");
  write("b.md", "# B\ntrês");
  set_mtime("a.md", 1'700'000'000);
  scan();
  // The ids are taken before the second scan, while the old passages of "b.md" still exist.
  auto before = column("SELECT c.id FROM chunks c JOIN notes n ON n.id = c.note_id WHERE n.path = 'b.md'");
  // The scan deletes the top rows before new ones go in, so "highest id plus one" counted over the
  // remaining rows would give an old id to a new passage. Anything still holding that id would
  // then point at the wrong text.
  int64_t top = count("SELECT max(id) FROM chunks");
  // b.md holds the highest ids: re-indexing it must not hand them out again.
  set_mtime("b.md", 1'700'000'100);
  // The text of "b.md" is the same as before, so the new file time alone causes the re-indexing.
  // That time lies before the moment the file was written: a different time counts as a change,
  // not only a later one.
  auto s = scan();
  EXPECT_EQ(s.updated, 1);
  EXPECT_EQ(s.added + s.removed, 0);
  auto after = column("SELECT c.id FROM chunks c JOIN notes n ON n.id = c.note_id WHERE n.path = 'b.md'");
  ASSERT_EQ(after.size(), 1u);
  EXPECT_GT(std::stoll(after[0]), top);
  EXPECT_NE(before, after);
  expect_invariants();
}

// A `{{...}}` placeholder in the title marks a note as a template. "t.md" therefore never gets a
// row, and "n.md" loses the one it had.
TEST_F(Index, TemplateTitleKeepsANoteOutAndRemovesOneThatBecomesATemplate) {
  write("t.md", "# Modelo {{date}}\n");
  write("n.md", "# Nota\n");
  set_mtime("n.md", 1'700'000'000);
  auto s = scan();
  EXPECT_EQ(indexed(), std::vector<std::string>{"n.md"});
  write("n.md", "# Agora {{title}}\n");
  set_mtime("n.md", 1'700'000'500);
  s = scan();
  // The file still exists and did change, but since its row goes away it counts as removed and not
  // as updated.
  EXPECT_EQ(s.removed, 1);
  EXPECT_EQ(s.updated, 0);
  EXPECT_TRUE(indexed().empty());
}

TEST_F(Index, UnreadableFileKeepsItsRowsUntilItCanBeRead) {
  write("a.md", "# Decisão\nok");
  set_mtime("a.md", 1'700'000'000);
  scan();
  // These bytes are not valid UTF-8, so the note cannot be read as text. It is still counted as
  // scanned, but its old title and passages stay instead of being lost.
  write("a.md", "\xFF\xFE n\xE3o \xE9 UTF-8");
  set_mtime("a.md", 1'700'000'100);
  auto s = scan();
  EXPECT_EQ(s.scanned, 1);
  EXPECT_EQ(s.added + s.updated + s.removed, 0);
  EXPECT_EQ(column("SELECT title FROM notes"), std::vector<std::string>{"Decisão"});
  write("a.md", "# Conserto\n");
  // Once the file is readable again with a new time, it is picked up as a normal update of the row
  // that was kept.
  set_mtime("a.md", 1'700'000'200);
  s = scan();
  EXPECT_EQ(s.updated, 1);
  EXPECT_EQ(column("SELECT title FROM notes"), std::vector<std::string>{"Conserto"});
}

TEST_F(Index, DeletedFileTakesItsPassagesLinksAndVectorsAlong) {
  write("a.md", "# A\n[[b]] e [[c|C]]\n\n## Dois\ntexto");
  write("b.md", "b");
  scan();
  // The vectors are put in by hand so that there is something to delete along with the passages.
  // "a.md" has two passages and "b.md" one, which makes three vectors, and only the one of "b.md"
  // may be left at the end.
  exec("INSERT INTO chunk_vectors (chunk_id, model, vec) SELECT id, 'bge-m3', x'00000000' FROM chunks");
  // Links are stored as written, whether or not the target exists: there is no note "c", but its
  // link is counted.
  EXPECT_EQ(count("SELECT count(*) FROM note_links"), 2);
  fs::remove(root / "a.md");
  auto s = scan();
  EXPECT_EQ(s.removed, 1);
  EXPECT_EQ(s.notes, 1);
  EXPECT_EQ(count("SELECT count(*) FROM note_links"), 0);
  EXPECT_EQ(count("SELECT count(*) FROM chunk_vectors"), 1);
  expect_invariants();
}

TEST_F(Index, ChangedNotesGetTheirRowsReplacedAndUnchangedOnesKeepTheirs) {
  // Twelve notes, each with two links and two passages, every passage with a vector.
  for (int i = 0; i < 12; ++i) {
    std::string n = std::to_string(i);
    write("n" + n + ".md", "# Nota " + n + "\n[[velho" + n + "]] [[comum]]\n\n## Parte\ntexto antigo " + n);
    set_mtime("n" + n + ".md", 1'700'000'000);
  }
  scan();
  exec("INSERT INTO chunk_vectors (chunk_id, model, vec) SELECT id, 'bge-m3', x'00000000' FROM chunks");
  // A note's passages (id and text), link targets and vector count, each as one text.
  auto rows_of = [&](const std::string& path) {
    const std::string note = "(SELECT id FROM notes WHERE path = '" + path + "')";
    // Each query is an aggregate and so returns exactly one row even when the note has nothing,
    // which is what makes `.at(0)` valid.
    return std::vector<std::string>{
        column("SELECT group_concat(id || ':' || text, '|') FROM chunks WHERE note_id = " + note).at(0),
        column("SELECT group_concat(target, '|') FROM note_links WHERE note_id = " + note).at(0),
        column("SELECT count(*) FROM chunk_vectors WHERE chunk_id IN (SELECT id FROM chunks WHERE note_id = " + note +
               ")")
            .at(0)};
  };
  std::vector<std::vector<std::string>> before;
  for (int i = 0; i < 12; ++i) before.push_back(rows_of("n" + std::to_string(i) + ".md"));
  // Every passage written by the next scan must get an id above this one, including those that
  // replace rows deleted in the same scan.
  const int64_t old_top = count("SELECT max(id) FROM chunks");

  // Even notes change (new links, new text); n1 becomes a template, n3 is deleted, a new one arrives.
  for (int i = 0; i < 12; i += 2) {
    std::string n = std::to_string(i);
    write("n" + n + ".md", "# Nota " + n + "\n[[novo" + n + "]]\n\n## Parte\ntexto novo " + n);
    set_mtime("n" + n + ".md", 1'700'000'900);
  }
  write("n1.md", "# Modelo {{date}}\n");
  set_mtime("n1.md", 1'700'000'900);
  fs::remove(root / "n3.md");
  write("nova.md", "# Nova\n[[comum]]");
  // Six even notes are updated, n1 and n3 are removed and nova.md is added, so 12 - 2 + 1 = 11
  // notes remain.
  auto s = scan();
  EXPECT_EQ(s.updated, 6);
  EXPECT_EQ(s.removed, 2);
  EXPECT_EQ(s.added, 1);
  EXPECT_EQ(s.notes, 11);

  for (int i = 0; i < 12; i += 2) {
    std::string n = std::to_string(i);
    auto now = rows_of("n" + n + ".md");
    // The new text has a single link, so this also proves that the old link to "comum" went away
    // and was not kept beside the new one.
    EXPECT_EQ(now[1], "novo" + n) << n;
    EXPECT_EQ(now[2], "0") << n << ": vectors of the old passages are gone";
    EXPECT_EQ(now[0].find("antigo"), std::string::npos) << now[0];
    EXPECT_NE(now[0].find("texto novo " + n), std::string::npos) << now[0];
    for (const auto& id :
         column("SELECT c.id FROM chunks c JOIN notes n ON n.id = c.note_id WHERE n.path = 'n" + n + ".md'"))
      EXPECT_GT(std::stoll(id), old_top) << n << ": a re-indexed passage gets a new id";
  }
  // The loop starts at 5 because n1 and n3 are gone. For n5, n7, n9 and n11 the ids, texts, links
  // and vector counts must equal those taken before the scan.
  for (int i = 5; i < 12; i += 2) {
    EXPECT_EQ(rows_of("n" + std::to_string(i) + ".md"), before[i]) << i << ": an unchanged note keeps every row";
  }
  // Nothing of the removed notes is left, and nothing anywhere points at a missing row.
  EXPECT_EQ(count("SELECT count(*) FROM note_links WHERE note_id NOT IN (SELECT id FROM notes)"), 0);
  EXPECT_EQ(count("SELECT count(*) FROM chunks WHERE note_id NOT IN (SELECT id FROM notes)"), 0);
  EXPECT_EQ(count("SELECT count(*) FROM chunk_vectors WHERE chunk_id NOT IN (SELECT id FROM chunks)"), 0);
  EXPECT_EQ(count("SELECT count(*) FROM note_links WHERE target = 'comum'"), 4 + 1);  // n5, n7, n9, n11, nova
  int64_t kept_vectors = 0;
  // Only the unchanged notes still have vectors: the new passages, those of nova.md included, were
  // never given any.
  for (int i = 5; i < 12; i += 2) kept_vectors += std::stoll(before[i][2]);
  EXPECT_GT(kept_vectors, 0);
  EXPECT_EQ(count("SELECT count(*) FROM chunk_vectors"), kept_vectors);
  expect_invariants();
  EXPECT_EQ(count("PRAGMA foreign_keys"), 1) << "the connection enforces foreign keys again";
  auto found = [&](const std::string& words) {
    return count("SELECT count(*) FROM chunks_fts WHERE chunks_fts MATCH '" + words + "'");
  };
  // Most passages went in that scan (the full-text table was made anew); now only one note changes.
  EXPECT_EQ(found("antigo"), 4);
  // "novo" is matched as a whole word, so a link such as "novo4" does not count. The hits come
  // from the text "texto novo 4", one for each of the six even notes.
  EXPECT_EQ(found("novo"), 6);
  write("n5.md", "# Nota 5\n[[novo5]]\n\n## Parte\ntexto novo 5");
  set_mtime("n5.md", 1'700'001'000);
  s = scan();
  EXPECT_EQ(s.updated, 1);
  EXPECT_EQ(s.added + s.removed, 0);
  // n5 moves from one word to the other: "antigo" drops from 4 to 3 and "novo" rises from 6 to 7.
  // A full-text row left behind from the old passage would keep the first count at 4.
  EXPECT_EQ(found("antigo"), 3);
  EXPECT_EQ(found("novo"), 7);
  EXPECT_EQ(rows_of("n7.md"), before[7]);
  EXPECT_EQ(rows_of("n5.md")[1], "novo5");
  expect_invariants();
  EXPECT_EQ(count("PRAGMA foreign_keys"), 1);
}

// Symbolic links are skipped whether they lead to a file, to a folder, or back to a note inside
// the same folder. Text from outside must never become searchable.
TEST_F(Index, LinksAreNeverFollowedNorIndexed) {
  fs::path outside = dir / "fora";
  fs::create_directories(outside / "pasta");
  std::ofstream(outside / "segredo.md") << "# Segredo\nsenha do banco";
  std::ofstream(outside / "pasta" / "x.md") << "# X\nsenha";
  write("dentro.md", "# Dentro\nnada");
  fs::create_symlink(outside / "segredo.md", root / "link.md");
  fs::create_symlink(outside / "pasta", root / "pasta-link");
  fs::create_symlink(root / "dentro.md", root / "atalho.md");
  // Opening a FIFO for reading blocks until somebody writes to it. The file type must therefore be
  // checked before opening, or the scan would hang on this name ending in ".md".
  ASSERT_EQ(mkfifo((root / "fila.md").c_str(), 0600), 0);
  auto s = scan();
  EXPECT_EQ(s.scanned, 1);
  EXPECT_EQ(indexed(), std::vector<std::string>{"dentro.md"});
  EXPECT_EQ(count("SELECT count(*) FROM chunks_fts WHERE chunks_fts MATCH 'senha'"), 0);
}

// Only links found inside the folder are skipped. The connected path itself is followed, so a user
// may point the setting at a link.
TEST_F(Index, TheNotesFolderItselfMayBeALink) {
  write("a.md", "x");
  fs::create_directory_symlink(root, dir / "atalho");
  connect(dir / "atalho");
  EXPECT_EQ(scan().added, 1);
}

TEST_F(Index, ClearingEmptiesAllFourTablesEvenInsideATransaction) {
  write("a.md", "# A\n[[b]]");
  scan();
  // SQLite refuses a `BEGIN` inside an open transaction, so `index_clear` must also work within
  // the one its caller has started, and must leave it open for the `COMMIT`.
  exec("BEGIN");
  ASSERT_TRUE(index_clear(conn()).ok());
  exec("COMMIT");
  for (auto t : {"notes", "chunks", "chunks_fts", "note_links"})
    EXPECT_EQ(count(std::string("SELECT count(*) FROM ") + t), 0) << t;
  EXPECT_EQ(scan().added, 1) << "the next scan fills it again";
}

TEST_F(Index, ClearingIsAllOrNothing) {
  write("a.md", "# A\n[[b]]");
  scan();
  // A trigger makes the last delete fail; nothing may be left half-cleared.
  exec("CREATE TEMP TRIGGER no_delete BEFORE DELETE ON notes BEGIN SELECT RAISE(ABORT, 'recusado'); END");
  auto r = index_clear(conn());
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "recusado");
  // The links and full-text rows must still be there although only the delete on `notes` was
  // refused.
  EXPECT_EQ(count("SELECT count(*) FROM note_links"), 1);
  EXPECT_EQ(count("SELECT count(*) FROM chunks_fts"), 1);
  EXPECT_EQ(count("SELECT count(*) FROM notes"), 1);
  exec("DROP TRIGGER no_delete");
  // Autocommit is on only when no transaction is open, so this shows that the failed clear ended
  // the one it began.
  EXPECT_TRUE(sqlite3_get_autocommit(conn())) << "no transaction left open";
}

TEST_F(Index, ADatabaseFailureRollsTheWholeScanBack) {
  write("a.md", "# A\n");
  scan();
  write("b.md", "# B\n");
  fs::remove(root / "a.md");
  // "b.md" has no links and can be written, while the link in "c.md" sets off the trigger. The
  // failure thus comes in a scan that also has a note to add and one to remove.
  exec("CREATE TEMP TRIGGER no_links BEFORE INSERT ON note_links BEGIN SELECT RAISE(ABORT, 'sem links'); END");
  write("c.md", "# C\n[[a]]");
  auto r = index_scan(db);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "sem links");
  // "a.md" is still listed although its file is gone, and "b.md" is absent although nothing was
  // wrong with it: the scan is applied as a whole or not at all.
  EXPECT_EQ(indexed(), std::vector<std::string>{"a.md"});
  expect_invariants();
  EXPECT_EQ(count("PRAGMA foreign_keys"), 1) << "the connection enforces foreign keys again";
}

TEST_F(Index, ScanAfterAClearReadsEveryNoteAgain) {
  write("a.md", "# A\n");
  write("b.md", "# B\n");
  scan();
  // The folder is unchanged but the index is empty: every note is read again and added back.
  ASSERT_TRUE(index_clear(conn()).ok());
  // Changes are judged against the rows in the database. Anything remembered from the earlier scan
  // would make these unchanged files look already indexed and leave the index empty.
  auto s = scan();
  EXPECT_EQ(s.added, 2);
  EXPECT_EQ(s.notes, 2);
}

TEST_F(Index, BrainIndexAuditsWhatChanged) {
  write("a.md", "# A\n");
  Answer a = send("brain_index");
  ASSERT_TRUE(a.ok) << a.text;
  auto j = *json_parse(a.text);
  EXPECT_EQ(j["added"], 1);
  // Only the three change counts go into the audit entry, not the totals, and the keys are in
  // alphabetical order.
  EXPECT_EQ(audit(), "brain.index {\"added\":1,\"removed\":0,\"updated\":0}\n");
}

TEST_F(Index, TheLockIsFreeWhileTheFolderIsRead) {
  // Many files make a walk that lasts; meanwhile a command must get the lock quickly.
  for (int i = 0; i < 3000; ++i) write("p" + std::to_string(i / 100) + "/n" + std::to_string(i) + ".md", "# N\ntexto");
  // `std::launch::async` makes the scan run on its own thread instead of waiting for `get()`. If
  // an assertion below returns early, the destructor of the future still waits for that thread, so
  // the scan cannot outlive the fixture it uses.
  auto running = std::async(std::launch::async, [&] { return index_scan(db); });
  int quick = 0;
  // `wait_for` with zero only polls. The loop ends after 50 tries or as soon as the scan is done,
  // whichever comes first.
  for (int i = 0; i < 50 && running.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready; ++i) {
    auto t0 = std::chrono::steady_clock::now();
    {
      // The inner block frees the lock before the pause; held through the sleep, it would slow
      // down the very scan being measured.
      auto g = db_lock(db);
      ASSERT_TRUE(g.ok());
    }
    if (std::chrono::steady_clock::now() - t0 < std::chrono::milliseconds(50)) ++quick;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  auto r = running.get();
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->added, 3000);
  // A scan that held the lock during the whole walk would make the first attempt wait for it to
  // finish.
  EXPECT_GT(quick, 0);
}

// --- search ---

struct Search : Index {
  // The five notes are indexed before each search test. The two "peso" notes hold the same word,
  // one in its title and one only in its text, to compare their ranking. A test that writes more
  // notes must scan again.
  void SetUp() override {
    Index::SetUp();
    write("decisoes.md", "# Decisões do mês\nA Decisão foi tomada em reunião.\n\n## Custos\nR$ 500,00 por mês");
    write("projeto.md", "# Projeto Alfa\nalfa beta\n\n## Outra\nalfa gama");
    write("solto.md", "Texto antes de qualquer título com palavra zeta.\n\n# Título\nmais");
    write("peso-titulo.md", "# Ômega\nômega aqui");
    write("peso-texto.md", "# Outra coisa\nfalamos de ômega aqui e ali, bem longe do título, entre muitas palavras");
    scan();
  }
  // This calls the search directly, with the caller's limit. The default and the upper limit of
  // the command are tested through the dispatcher further down.
  std::vector<SearchHit> search(const std::string& q, uint64_t n = 20) {
    auto r = index_search_text(conn(), q, n);
    EXPECT_TRUE(r.ok()) << r.error();
    return r.ok() ? *r : std::vector<SearchHit>{};
  }
};

TEST_F(Search, FoldedAccentsAndPrefixOnTheLastWord) {
  // Accents and case are ignored, "decis" matches as a prefix, and "custos 500" joins a word of
  // the heading with one of the text below it.
  for (auto q : {"decisao", "decis", "DECISÃO", "custos 500"}) {
    auto hits = search(q);
    ASSERT_FALSE(hits.empty()) << q;
    EXPECT_EQ(hits[0].path, "decisoes.md") << q;
  }
  // This becomes "decis" "foi"*, and no note has "decis" as a whole word.
  EXPECT_TRUE(search("decis foi").empty()) << "only the last word is a prefix";
  EXPECT_FALSE(search("decisão foi").empty());
  auto money = search("R$ 500,00");
  ASSERT_EQ(money.size(), 1u);
  EXPECT_EQ(money[0].heading, "Custos");
  // The bytes 0x02 and 0x03 enclose each matched word in a snippet. The literal is split because a
  // hex escape takes in every hex digit that follows, so "\x02500" would be read as one character.
  EXPECT_NE(money[0].snippet.find("\x02"
                                  "500\x03"),
            std::string::npos)
      << money[0].snippet;
}

// A query without words and a limit of zero both give an empty list and not an error.
TEST_F(Search, EmptyQueriesFindNothing) {
  EXPECT_TRUE(search("").empty());
  EXPECT_TRUE(search(" ?! -- ").empty());
  EXPECT_TRUE(search("alfa", 0).empty());
}

TEST_F(Search, OneHitPerNoteTitleWeighsMostHeadingNullBeforeTheFirstHeading) {
  // "alfa" is in both passages of projeto.md, but a note is returned only once.
  auto alfa = search("alfa");
  ASSERT_EQ(alfa.size(), 1u);
  EXPECT_EQ(alfa[0].title, "Projeto Alfa");
  auto omega = search("ômega");
  ASSERT_EQ(omega.size(), 2u);
  // Both notes have the word in their text, so the one that also has it in the title must come
  // first.
  EXPECT_EQ(omega[0].path, "peso-titulo.md");
  auto zeta = search("zeta");
  ASSERT_EQ(zeta.size(), 1u);
  EXPECT_EQ(zeta[0].heading, std::nullopt);
  EXPECT_EQ(zeta[0].title, "solto") << "a heading after a paragraph is no title";
}

// A note's file name finds it, also where a heading gives it another title, and also after a scan
// that writes the full-text rows anew.
TEST_F(Search, ANoteIsFoundByItsFileNameWhateverItsTitle) {
  // The first heading comes after a paragraph, so the title falls back to the file name. The
  // second note is the opposite case: its heading gives the title, and the file name must be found
  // all the same.
  write("Cálculo diferencial.md", "Introdução do curso.\n\n# Unidade 2\nlimites");
  write("relatorio-trimestral.md", "# Números do trimestre\ntexto");
  scan();
  struct Case {
    const char* query;
    const char* path;
    const char* title;
  } cases[] = {
      {"calculo diferencial", "Cálculo diferencial.md", "Cálculo diferencial"},
      {"unidade 2", "Cálculo diferencial.md", "Cálculo diferencial"},
      {"relatorio trimestral", "relatorio-trimestral.md", "Números do trimestre"},
      {"numeros do trimestre", "relatorio-trimestral.md", "Números do trimestre"},
  };
  auto check = [&](const char* when) {
    for (const auto& c : cases) {
      auto hits = search(c.query);
      ASSERT_FALSE(hits.empty()) << when << ": " << c.query;
      EXPECT_EQ(hits[0].path, c.path) << when << ": " << c.query;
      EXPECT_EQ(hits[0].title, c.title) << when << ": " << c.query;
    }
  };
  check("first scan");
  int64_t later = 1'700'000'000;
  for (const auto& e : fs::recursive_directory_iterator(root))
    if (e.is_regular_file()) {
      // The temporary stream closes at the end of this statement, so the write is finished before
      // `set_mtime` runs and cannot change the time again.
      std::ofstream(e.path(), std::ios::app) << "\nmais uma linha";
      set_mtime(fs::relative(e.path(), root).string(), ++later);
    }
  scan();
  check("every note changed");
  expect_invariants();
}

// A heading with only sub-headings under it holds words a search must find.
TEST_F(Search, AHeadingOverSubHeadingsIsFound) {
  // "Solução de problemas" has no text of its own before the next heading. If only text made
  // passages, its words would be in no full-text row.
  write("guia.md", "# Guia\n## Solução de problemas\n### Rede\ncabo solto\n### Energia\nfonte");
  scan();
  auto hits = search("solucao de problemas");
  // The sub-headings do not carry the words of the heading above them, and the note still appears
  // once.
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0].path, "guia.md");
  EXPECT_EQ(hits[0].heading, "Solução de problemas");
  // The literal is split before "de" because both letters are hex digits and would be read as part
  // of the escape.
  EXPECT_EQ(hits[0].snippet,
            "\x02Solução\x03 \x02"
            "de\x03 \x02problemas\x03")
      << "the heading is the snippet";
  EXPECT_EQ(search("cabo")[0].heading, "Rede") << "the passages under it keep their own heading";
  expect_invariants();
}

TEST_F(Search, LimitsThroughTheCommand) {
  // 130 matching notes are more than the cap, so a limit of 500 shows the cut to 100. A missing or
  // null limit means 20, and zero is taken literally.
  for (int i = 0; i < 130; ++i) write("muitos/n" + std::to_string(i) + ".md", "# N\npalavra comum");
  scan();
  auto hits = [&](const std::string& args) {
    Answer a = send("brain_search", args);
    EXPECT_TRUE(a.ok) << a.text;
    return json_parse(a.text)->size();
  };
  EXPECT_EQ(hits(R"({"query":"comum"})"), 20u);
  EXPECT_EQ(hits(R"({"query":"comum","limit":null})"), 20u);
  EXPECT_EQ(hits(R"({"query":"comum","limit":500})"), 100u);
  EXPECT_EQ(hits(R"({"query":"comum","limit":0})"), 0u);
  EXPECT_EQ(hits(R"({"query":"comum","limit":3})"), 3u);
  // A negative limit is refused rather than raised to zero, with a message that begins with the
  // name of the parameter.
  Answer bad = send("brain_search", R"({"query":"comum","limit":-1})");
  EXPECT_FALSE(bad.ok);
  EXPECT_EQ(bad.text.rfind("`limit", 0), 0u) << bad.text;
  Answer one = send("brain_search", R"({"query":"zeta"})");
  ASSERT_TRUE(one.ok);
  auto j = *json_parse(one.text);
  EXPECT_EQ(one.text.substr(0, 9), "[{\"path\":");
  // A passage before the first heading has a null heading in the JSON, not an empty string.
  EXPECT_TRUE(j[0]["heading"].is_null());
}

// --- resolution against the index ---

struct Resolve : Index {
  // An error gives "<erro>" instead of an empty result, so it cannot pass for the "no such note"
  // that several cases expect.
  std::optional<std::string> resolve(const std::string& target) {
    auto r = index_resolve_link(conn(), target);
    EXPECT_TRUE(r.ok()) << r.error();
    return r.ok() ? *r : std::optional<std::string>("<erro>");
  }
};

TEST_F(Resolve, TargetsAgainstTheIndex) {
  // Among several notes with the wanted name the shortest path wins: "zz/Alpha.md" has 11
  // characters and "a/b/Alpha.md" 12, although the latter comes first in the alphabet.
  write("zz/Alpha.md", "x");
  write("a/b/Alpha.md", "x");
  write("projetos/alpha.md", "x");
  write("x/projetos/alpha.md", "x");
  // `%` and `_` are wildcards in SQL `LIKE`. They must be matched literally, or the target could
  // also fit the next note, "100abcpronto".
  write("x/100%_pronto.md", "x");
  write("x/100abcpronto.md", "x");
  write("X/Sub/Nota.md", "x");
  // A title is matched too, ignoring case. Two notes share this one, and again the shorter path is
  // returned.
  write("vendas/pv.md", "# Plano de Vendas\n");
  write("vendas/outra/pv2.md", "# Plano de Vendas\n");
  write("acao.md", "# Ação\n");
  scan();
  struct Case {
    const char* target;
    std::optional<std::string> want;
  } cases[] = {
      {"  Alpha.md  ", "zz/Alpha.md"},
      {"Alpha", "zz/Alpha.md"},
      {"projetos\\alpha", "projetos/alpha.md"},
      {"PROJETOS/ALPHA", "projetos/alpha.md"},
      {"lpha", std::nullopt},
      {"100%_pronto", "x/100%_pronto.md"},
      {"Sub/Nota", "X/Sub/Nota.md"},
      {"plano de vendas", "vendas/pv.md"},
      {"AÇÃO", "acao.md"},
      {"Ação", "acao.md"},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {".md", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(resolve(c.target), c.want) << c.target;
  // "zz/Alpha.md" also ends in the target, but now a note has exactly that path from the top of
  // the folder.
  write("Alpha.md", "x");
  scan();
  EXPECT_EQ(resolve("alpha"), "Alpha.md") << "an exact path wins over shorter suffixes";
  // SQLite's built-in case folding covers ASCII only, so "á" and "Á" would not match without
  // separate Unicode handling.
  write("Área de trabalho.md", "x");
  scan();
  EXPECT_EQ(resolve("área de trabalho"), "Área de trabalho.md") << "Unicode case folding";

  Answer a = send("brain_resolve", R"({"target":"Alpha"})");
  ASSERT_TRUE(a.ok);
  EXPECT_EQ(a.text, "\"Alpha.md\"");
  // A target that leads nowhere is a normal answer: the command succeeds and returns JSON null.
  a = send("brain_resolve", R"({"target":"ninguém"})");
  ASSERT_TRUE(a.ok);
  EXPECT_EQ(a.text, "null");
}

// A link to an attachment goes to that file: notes first, then any other file of the folder,
// never one the index keeps out.
TEST_F(Resolve, AttachmentsThroughTheCommand) {
  // "foto.png" fits both files and the shorter path wins, while "FOTOS/foto.PNG" picks the deeper
  // one by its folder, ignoring case. Without its extension, "foto" finds no attachment.
  write("anexos/foto.png", "png");
  write("anexos/fotos/foto.png", "png");
  // The target "relatorio.pdf" fits this note once ".md" is added and also fits the real PDF; the
  // note comes first.
  write("Relatorio.pdf.md", "# Relatório\n");
  write("Relatorio.pdf", "pdf");
  // This file and the next two lie in a template, a sensitive and a hidden folder. They exist on
  // disk but must resolve to null, or a link would open what the index leaves out.
  write("modelos/modelo.docx", "x");
  write("pessoal/extrato.pdf", "x");
  write(".obsidian/foto.png", "x");
  scan();
  struct Case {
    const char* target;
    const char* want;
  } cases[] = {
      {"foto.png", R"("anexos/foto.png")"},
      {"FOTOS/foto.PNG", R"("anexos/fotos/foto.png")"},
      {"relatorio.pdf", R"("Relatorio.pdf.md")"},
      {"modelo.docx", "null"},
      {"extrato.pdf", "null"},
      {".obsidian/foto.png", "null"},
      {"foto", "null"},
  };
  for (const auto& c : cases) {
    Answer a = send("brain_resolve", Json{{"target", c.target}}.dump());
    ASSERT_TRUE(a.ok) << a.text;
    EXPECT_EQ(a.text, c.want) << c.target;
  }
}

TEST_F(Index, StatsCountNotesAndPassages) {
  Answer a = send("brain_stats");
  ASSERT_TRUE(a.ok);
  // With nothing scanned yet the command still succeeds, with zero counts.
  EXPECT_EQ(a.text, R"({"notes":0,"chunks":0})");
  write("a.md", "# A\num\n\n## B\ndois");
  scan();
  a = send("brain_stats");
  // Each of the two headings starts a passage of its own, so one note gives two.
  EXPECT_EQ(a.text, R"({"notes":1,"chunks":2})");
}

}  // namespace
