// The import of plans: reading the plan, the all-or-nothing run with its note files, company
// matching, the batch list and undo, on a real encrypted database through the command dispatcher.
#include "business/importer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <limits>
#include <thread>

#include "common/crypto.h"
#include "common/files.h"
#include "common/sql.h"
#include "fixtures/live.h"

namespace fs = std::filesystem;

namespace {

// Drives the import commands by name through the dispatcher and checks the answers, the stored
// rows and the files left on disk. A plan goes in as JSON through run; ran and refused wrap it for
// the two outcomes, and undo takes the batchId that a finished run answered. A plan with notes
// needs connect first, because the Keep folder lies under the folder that the vault.path setting
// names. The second fixture starts the real binary instead, ends it in the middle of a run, and
// compares the folder after the next start with what the database records.
struct Importer : LiveNotes {
  fs::path keep() const { return root / "Importado do Keep"; }
  // The setting is stored as JSON text, so the path goes in as a quoted JSON string and not as
  // bare characters.
  void connect() { setting_raw("vault.path", json_write(Json(root.string()))); }

  Answer run(const Json& plan) { return send_json("import_run", Json{{"plan", plan}}); }
  // A refusal is recorded as a failure but does not stop the test, and a reply that is not JSON
  // gives a null value. Comparisons made on the result then fail too, so the first failure, which
  // prints the reply, is the one to read.
  Json ran(const Json& plan) {
    Answer a = run(plan);
    EXPECT_TRUE(a.ok) << a.text;
    auto j = json_parse(a.text);
    return j ? *j : Json();
  }
  // Returns the reply's text in both outcomes, so a plan accepted by mistake shows its result
  // record in the caller's comparison with the expected message.
  std::string refused(const Json& plan) {
    Answer a = run(plan);
    EXPECT_FALSE(a.ok) << a.text;
    return a.text;
  }
  Json batches(const std::string& scope = "personal") {
    auto j = json_parse(ok("import_batches", json_write(Json{{"scope", scope}})));
    return j ? *j : Json();
  }
  Answer undo(int64_t id) { return send_json("import_undo", Json{{"id", id}}); }
  Json matches(const Json& probes, const std::string& scope = "personal") {
    auto j = json_parse(ok("import_matches", json_write(Json{{"scope", scope}, {"probes", probes}})));
    return j ? *j : Json();
  }
  // Rows a failed run could have left: batches, items, projects, companies, transactions and files.
  std::string traces() {
    size_t files = 0;
    std::error_code ec;
    // The folder may not exist yet, and a directory iterator built on a missing path throws. The
    // check turns that case into zero files.
    if (fs::exists(keep(), ec))
      for (auto it = fs::directory_iterator(keep()); it != fs::directory_iterator(); ++it) ++files;
    // The counts are compared as one string, so their order is part of each expectation: in "0 0 0
    // 1 0 0" the 1 is the fourth number, a company that the test itself inserted.
    return std::to_string(count("SELECT COUNT(*) FROM import_batches")) + " " +
           std::to_string(count("SELECT COUNT(*) FROM import_items")) + " " +
           std::to_string(count("SELECT COUNT(*) FROM projects")) + " " +
           std::to_string(count("SELECT COUNT(*) FROM companies")) + " " +
           std::to_string(count("SELECT COUNT(*) FROM transactions")) + " " + std::to_string(files);
  }
  std::vector<std::string> keep_files() {
    std::vector<std::string> out;
    std::error_code ec;
    if (fs::exists(keep(), ec))
      for (const auto& e : fs::directory_iterator(keep())) out.push_back(e.path().filename().string());
    // Directory order is unspecified, so the names are sorted by byte. A space sorts before a dot,
    // which is why "Lista 2.md" comes before "Lista.md" in the expected lists.
    std::sort(out.begin(), out.end());
    return out;
  }
};

// The extra pair of braces around the project makes a list of one object. With a single pair the
// value would be the object itself, and the reader wants a list there.
Json project_plan(const Json& tasks, const std::string& name = "Site") {
  return Json{{"scope", "personal"}, {"source", "trello"}, {"projects", {{{"name", name}, {"tasks", tasks}}}}};
}

// The sign of the amount carries the direction: -1500 is stored as kind "out" with amount 1500,
// and 200 as kind "in" with amount 200. The key is what makes a row count as already imported.
Json tx(const std::string& date, const std::string& description, int64_t amount, const std::string& key) {
  return Json{{"date", date}, {"description", description}, {"amount", amount}, {"key", key}};
}

// The account is a default for the whole plan: a row that carries its own account keeps it, as the
// test of exported rows shows with "Itaú" beside "Nubank".
Json finance_plan(const Json& rows, const std::string& account = "") {
  return Json{{"scope", "personal"}, {"source", "financas"}, {"account", account}, {"transactions", rows}};
}

TEST_F(Importer, PlansThatDoNotReadAreRefusedBeforeAnyWork) {
  // The arguments are raw text because the spelling of a number matters here. 2.0 and 1e3 have
  // whole values but are written as decimals, so they are refused as integers. 9223372036854775808
  // is one above the largest 64-bit signed value and gets a message of its own, not a wrapped or
  // rounded amount.
  struct Case {
    const char* args;
    const char* reason;  // what follows the lead-in
  } cases[] = {
      {R"({"plan":{"scope":"personal","source":"trello","projects":[{"name":"P","tasks":[{"title":"t","priority":2.0}]}]}})",
       "`plan.projects[0].tasks[0].priority` precisa ser um número inteiro, sem casas decimais"},
      {R"({"plan":{"projects":[{"name":"P","tasks":[{"title":"t","labels":null}]}]}})",
       "`plan.projects[0].tasks[0].labels` precisa ser uma lista"},
      {R"({"plan":{"transactions":[{"amount":1.5}]}})",
       "`plan.transactions[0].amount` precisa ser um número inteiro, sem casas decimais"},
      {R"({"plan":{"transactions":[{"amount":1e3}]}})",
       "`plan.transactions[0].amount` precisa ser um número inteiro, sem casas decimais"},
      {R"({"plan":{"projects":[{"existingId":"3"}]}})", "`plan.projects[0].existingId` precisa ser um número inteiro"},
      {R"({"plan":{"scope":null}})", "`plan.scope` precisa ser um texto"},
      {R"({"plan":{"transactions":[{"amount":9223372036854775808}]}})",
       "`plan.transactions[0].amount` é um número grande demais"},
      {R"({"plan":"tudo"})", "`plan` precisa ser um objeto"},
      {R"({})", "`plan` é obrigatório"},
  };
  for (const auto& c : cases) {
    std::string msg = err("import_run", c.args);
    // Two checks per message: it must open with the path of the value inside the plan, and it must
    // contain the exact reason. A path such as plan.projects[0].tasks[0].priority counts list
    // entries from zero.
    EXPECT_TRUE(msg.starts_with("`plan")) << c.args << " → " << msg;
    EXPECT_NE(msg.find(c.reason), std::string::npos) << c.args << " → " << msg;
  }
  // The probes of company matching must read as strictly as a plan: null is not taken for an empty
  // list.
  std::string probes = err("import_matches", R"({"scope":"personal","probes":[{"emails":null}]})");
  EXPECT_TRUE(probes.starts_with("`probes")) << probes;
  EXPECT_EQ(traces(), "0 0 0 0 0 0");
}

TEST_F(Importer, NewProjectGetsThePlainBoardAndItsTasksInPlace) {
  // Each task bends one rule. Priorities are held to 0 through 4, so -3 becomes 0 and 9 becomes 4.
  // A due date not written as year-month-day is dropped while its task stays. Blank labels and
  // checklist steps vanish and the others are trimmed. A task with a blank title is not created
  // and counts as the one skipped.
  Json plan = project_plan({{{"title", "a"}, {"column", "todo"}, {"priority", -3}},
                            {{"title", "b"}, {"column", "doing"}, {"priority", 9}, {"due", "2025-01-31"}},
                            {{"title", "c"},
                             {"column", "done"},
                             {"labels", {" x ", "", "y"}},
                             {"checklist", {{{"text", " passo "}, {"done", true}}, {{"text", " "}}}},
                             {"due", "31/01/2025"}},
                            {{"title", "  "}}});
  // These are the sender's own remarks on what it left out. They are trimmed, blanks are dropped,
  // and they stand before the run's own count in the batch's skipped text, joined by a comma.
  plan["leftOut"] = {" 2 arquivados ", ""};
  Answer a = run(plan);
  // The raw text is compared, not the parsed value, because only the text shows the order of the
  // keys and that counts of zero are written too.
  EXPECT_EQ(
      a.text,
      R"({"batchId":1,"projects":1,"tasks":3,"companies":0,"merged":0,"contacts":0,"transactions":0,"notes":0,"skipped":1,"summary":"1 projeto, 3 tarefas"})")
      << "every key, in record order";
  // In SQL, joining text with NULL gives NULL, so each column that may be NULL is spelled out
  // first; otherwise one empty limit would wipe out the whole line. The middle column starts with
  // a limit of 3, and only the last one is marked done.
  EXPECT_EQ(column("SELECT name || '|' || ord || '|' || coalesce(wip, 'NULL') || '|' || done || '|' || "
                   "coalesce(color, 'NULL') FROM board_columns ORDER BY ord"),
            (std::vector<std::string>{"A fazer|1.0|NULL|0|NULL", "Fazendo|2.0|3|0|NULL", "Feito|3.0|NULL|1|NULL"}));
  // The last field tells whether done_at was set: it is 1 for the task that landed in the column
  // marked done and 0 for the other two.
  EXPECT_EQ(column("SELECT t.title || '|' || c.name || '|' || t.priority || '|' || coalesce(t.due, 'NULL') || '|' || "
                   "t.labels || '|' || t.checklist || '|' || (t.done_at IS NOT NULL) FROM tasks t JOIN board_columns c "
                   "ON c.id = t.column_id ORDER BY t.id"),
            (std::vector<std::string>{"a|A fazer|0|NULL|[]|[]|0", "b|Fazendo|4|2025-01-31|[]|[]|0",
                                      R"(c|Feito|0|NULL|["x","y"]|[{"done":true,"text":"passo"}]|1)"}));
  EXPECT_EQ(text("SELECT summary || '|' || skipped FROM import_batches"),
            "1 projeto, 3 tarefas|2 arquivados, 1 já existia ou sem dados");
  // The project and its three tasks are recorded in the order they were made. The three board
  // columns get no record of their own, so undoing the run has to remove them along with their
  // project.
  EXPECT_EQ(column("SELECT tbl FROM import_items ORDER BY rowid"),
            (std::vector<std::string>{"projects", "tasks", "tasks", "tasks"}));
  EXPECT_EQ(
      audit(),
      "import.run {\"batch\":1,\"scope\":\"personal\",\"source\":\"trello\",\"summary\":\"1 projeto, 3 tarefas\"}\n");
}

TEST_F(Importer, TasksOfAnExistingProjectGoToTheEndOfTheirColumns) {
  int64_t p = insert("INSERT INTO projects (scope, name) VALUES ('personal', 'Velho')");
  // A board with no column marked done: "done" tasks go to the last column, without done_at.
  int64_t open1 =
      insert("INSERT INTO board_columns (project_id, name, ord) VALUES (" + std::to_string(p) + ", 'Um', 1)");
  // This column stays empty before the import, so the test also sees where numbering starts when
  // there is no task to follow.
  insert("INSERT INTO board_columns (project_id, name, ord) VALUES (" + std::to_string(p) + ", 'Dois', 2)");
  exec("INSERT INTO tasks (project_id, column_id, title, ord) VALUES (" + std::to_string(p) + ", " +
       std::to_string(open1) + ", 'antiga', 7.5)");
  Json plan{{"scope", "personal"},
            {"source", "notion"},
            {"projects",
             {{{"name", "ignorado"},
               {"existingId", p},
               {"tasks",
                {{{"title", "n1"}}, {{"title", "n2"}, {"column", "TODO"}}, {{"title", "f"}, {"column", "done"}}}}}}}};
  Json r = ran(plan);
  EXPECT_EQ(r["projects"], 0);
  EXPECT_EQ(r["summary"], "3 tarefas");
  // New tasks follow the highest ord of their column in steps of one: after 7.5 come 8.5 and 9.5.
  // The empty column starts at 1.0. The old task keeps its place.
  EXPECT_EQ(column("SELECT t.title || '|' || c.name || '|' || t.ord || '|' || (t.done_at IS NOT NULL) FROM tasks t "
                   "JOIN board_columns c ON c.id = t.column_id ORDER BY t.id"),
            (std::vector<std::string>{"antiga|Um|7.5|0", "n1|Um|8.5|0", "n2|Um|9.5|0", "f|Dois|1.0|0"}));
  // The project was the user's before the run. Recording it as an item would let an undo delete it
  // together with everything in it.
  EXPECT_EQ(count("SELECT COUNT(*) FROM import_items WHERE tbl = 'projects'"), 0);

  // The id exists, but in another scope. The answer is the same as for an id that does not exist
  // at all, so it does not reveal that there is such a project elsewhere.
  int64_t other = insert("INSERT INTO projects (scope, name) VALUES ('org:b', 'Outro')");
  plan["projects"][0]["existingId"] = other;
  EXPECT_EQ(refused(plan), "projeto não encontrado neste escopo");
}

TEST_F(Importer, RefusedRunsLeaveNothingBehind) {
  connect();
  // A company outside the personal scope serves as a merge target that must not be accepted. It is
  // also the single row that every later count of traces expects.
  int64_t elsewhere = insert("INSERT INTO companies (scope, name) VALUES ('org:b', 'Fora')");
  Json note = {{"name", "Lista"}, {"content", "# oi\n"}};
  // Several plans put valid work before the faulty entry, such as the company "Nova" ahead of a
  // bad merge, or a good project ahead of a nameless one, so a refusal also has to take back what
  // came first. "Nothing new" holds a skipped company, a row with amount 0 and a project without
  // tasks: none of these counts as something to import. The scope is checked before anything else,
  // so an empty plan fails on it.
  struct Case {
    const char* name;
    Json plan;
    const char* message;
  } cases[] = {
      {"empty plan", Json::object(), "escopo inválido"},
      {"scope", Json{{"scope", "org:"}, {"source", "keep"}}, "escopo inválido"},
      {"source", Json{{"scope", "personal"}, {"source", "Trello"}}, "fonte inválida"},
      {"merge without target",
       Json{{"scope", "personal"},
            {"source", "contatos"},
            {"notes", {note}},
            {"companies", {{{"name", "X"}, {"decision", "merge"}}}}},
       "juntar sem a empresa de destino"},
      {"merge into another scope",
       Json{{"scope", "personal"},
            {"source", "contatos"},
            {"notes", {note}},
            {"companies", {{{"name", "Nova"}}, {{"name", "X"}, {"decision", "merge"}, {"mergeId", elsewhere}}}}},
       "empresa para juntar não encontrada"},
      {"project without name",
       Json{{"scope", "personal"},
            {"source", "keep"},
            {"notes", {note, note}},
            {"projects",
             {{{"name", "Ok"}, {"tasks", {{{"title", "t"}}}}}, {{"name", " "}, {"tasks", {{{"title", "t"}}}}}}}},
       "projeto sem nome"},
      {"nothing new",
       Json{{"scope", "personal"},
            {"source", "financas"},
            {"companies", {{{"name", "X"}, {"decision", "skip"}}}},
            {"transactions", {tx("2025-01-01", "x", 0, "k")}},
            {"projects", {{{"name", "vazio"}}}}},
       "nada para importar: tudo já existia ou ficou de fora"},
      {"note too big",
       Json{{"scope", "personal"},
            {"source", "keep"},
            {"notes", {note, {{"name", "grande"}, {"content", std::string(500001, 'x')}}}}},
       "uma das notas é grande demais"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(refused(c.plan), c.message) << c.name;
    // The database and folder are shared by all the cases, so something left by one would show up
    // again in the cases after it. The label names the first case where the counts go wrong.
    EXPECT_EQ(traces(), "0 0 0 1 0 0") << c.name;
  }
  // A refused run writes no audit entry either; the log is still empty after all of the cases.
  EXPECT_EQ(audit(), "");
}

TEST_F(Importer, NotesNeedAConnectedFolderThatExists) {
  // The only note is blank and would be dropped, yet without a connected folder the plan is
  // refused for that reason. The connection is checked whenever the plan lists notes, before their
  // contents are weighed.
  Json blank_notes{{"scope", "personal"}, {"source", "keep"}, {"notes", {{{"name", "x"}, {"content", " \n"}}}}};
  EXPECT_EQ(refused(blank_notes), "nenhuma base de conhecimento conectada");
  connect();
  EXPECT_EQ(refused(blank_notes), "nada para importar: tudo já existia ou ficou de fora")
      << "blank notes count nowhere";
  // A setting that names a missing folder is a different case from no setting and gets another
  // message. The run must not create the folder, since a vault that has gone missing may be one
  // that is just not mounted.
  setting_raw("vault.path", json_write(Json((dir / "sumiu").string())));
  EXPECT_EQ(refused(Json{{"scope", "personal"}, {"source", "keep"}, {"notes", {{{"name", "x"}, {"content", "y"}}}}}),
            "conecte uma base de conhecimento antes de importar notas");
  EXPECT_FALSE(fs::exists(dir / "sumiu"));
}

TEST_F(Importer, NotesAreSavedUnderFreeNamesExactlyAsSent) {
  connect();
  // The user's own file already holds the first name, so the two notes called "Lista" move on to
  // "Lista 2.md" and "Lista 3.md".
  write("Importado do Keep/Lista.md", "minha");
  // Exactly the largest accepted size. The refusal test sends 500001 bytes, so the two together
  // fix the limit on both sides.
  const std::string big(500000, 'a');
  Json notes = Json::array();
  // "CON" and "..." cannot serve as file names, so both fall back to "Nota", and the second of
  // them becomes "Nota 2". Together with "a/b:c", the two lists and the big note that makes six
  // files; the blank note is left out.
  for (const char* name : {"Lista", " Lista ", "CON", "...", "a/b:c"})
    notes.push_back({{"name", name}, {"content", std::string("---\ntitulo: ") + name + "\n---\ncorpo ç\n"}});
  notes.push_back({{"name", "vazia"}, {"content", "   "}});
  notes.push_back({{"name", "grande"}, {"content", big}});
  Json r = ran(Json{{"scope", "personal"}, {"source", "keep"}, {"notes", notes}});
  EXPECT_EQ(r["notes"], 6);
  EXPECT_EQ(r["summary"], "6 notas");
  EXPECT_EQ(keep_files(), (std::vector<std::string>{"Lista 2.md", "Lista 3.md", "Lista.md", "Nota 2.md", "Nota.md",
                                                    "a b c.md", "grande.md"}));
  EXPECT_EQ(file_text(keep() / "Lista.md"), "minha") << "an existing file is never opened";
  // Only the file name is tidied. The content keeps the untrimmed " Lista " with its spaces, and
  // the non-ASCII letter comes back as the same bytes.
  EXPECT_EQ(file_text(keep() / "Lista 3.md"), "---\ntitulo:  Lista \n---\ncorpo ç\n");
  EXPECT_EQ(file_text(keep() / "a b c.md"), "---\ntitulo: a/b:c\n---\ncorpo ç\n");
  EXPECT_EQ(file_text(keep() / "grande.md"), big);
  auto prev = json_parse(text("SELECT prev FROM import_items WHERE tbl = 'notes' ORDER BY rowid LIMIT 1"));
  ASSERT_TRUE(prev.ok());
  EXPECT_EQ((*prev)["path"], (keep() / "Lista 2.md").string());
  EXPECT_EQ((*prev)["hash"].get<std::string>().size(), 64u);
  // A note has no row in a table, so its item carries row_id 0 and is found again through the path
  // and hash kept in prev.
  EXPECT_EQ(count("SELECT COUNT(*) FROM import_items WHERE tbl = 'notes' AND row_id = 0"), 6);
}

TEST_F(Importer, NoteFilesGoWhenTheDatabaseWorkFails) {
  connect();
  // Both notes are valid and the fault sits in the project, so the refusal comes from the database
  // side. Files still in the folder afterwards would be notes that no batch knows about and no
  // undo could reach.
  Json plan{{"scope", "personal"},
            {"source", "keep"},
            {"notes", {{{"name", "Um"}, {"content", "1"}}, {{"name", "Dois"}, {"content", "2"}}}},
            {"projects", {{{"existingId", 99}}}}};
  EXPECT_EQ(refused(plan), "projeto não encontrado neste escopo");
  EXPECT_EQ(keep_files(), std::vector<std::string>{});
  EXPECT_EQ(traces(), "0 0 0 0 0 0");
}

TEST_F(Importer, NoteStems) {
  // Windows reserves device names such as CON in either case, with an extension, and with
  // superscript digits as in "COM¹", so those become "Nota". Separators, control characters and
  // the signs # ^ [ ] turn into spaces, and runs of spaces shrink to one. Dots and spaces at the
  // end go. A name with nothing left also becomes "Nota".
  struct Case {
    const char* name;
    const char* stem;
  } cases[] = {
      {"Lista", "Lista"},
      {"  a \t b\n", "a b"},
      {"CON", "Nota"},
      {"con.txt", "Nota"},
      {"COM¹", "Nota"},
      {"...", "Nota"},
      {"a/b:c", "a b c"},
      {"x#^[]y", "x y"},
      {"fim. . .", "fim"},
      {"tab\x01\u0085z", "tab z"},
      {"", "Nota"},
      // Names that open again: no part of dots only, no leading dot, no ".." anywhere.
      {"../../../etc/passwd", "etc passwd"},
      {". ..nota", "nota"},
      {"Ideias... soltas", "Ideias. soltas"},
      {".oculta", "oculta"},
      {".. / ..", "Nota"},
  };
  for (const auto& c : cases) EXPECT_EQ(note_file_stem(c.name), c.stem) << c.name;
  // The length limit counts 80 characters, not bytes: 79 letters and the accented one make 80
  // characters in 81 bytes, and the accented letter must survive whole while ".b" falls off.
  EXPECT_EQ(note_file_stem(std::string(79, 'a') + "é.b"), std::string(79, 'a') + "é");

  // A file name holds 255 bytes: the stem leaves room for " 500.md" and is cut between characters.
  auto times = [](const std::string& piece, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += piece;
    return out;
  };
  // The suffix " 500.md" takes 7 of the 255 bytes, which leaves 248 for the stem. That holds 62 of
  // these characters. After one or two narrow letters only 61 fit, since 1 + 62 * 4 is 249 and 2 +
  // 62 * 4 is 250. Eighty characters of two bytes need just 160, so there the character limit
  // decides.
  const std::string wide = "\U0001D538";  // four bytes
  struct Long {
    const char* label;
    std::string name, stem;
  } longs[] = {
      {"64 wide", times(wide, 64), times(wide, 62)},
      {"one narrow, then wide", "a" + times(wide, 80), "a" + times(wide, 61)},
      {"two narrow, then wide", "ab" + times(wide, 70), "ab" + times(wide, 61)},
      {"80 of two bytes", times("é", 80), times("é", 80)},
      {"dots at the cut", times(wide, 61) + " ...." + wide, times(wide, 61)},
  };
  for (const auto& c : longs) {
    EXPECT_EQ(note_file_stem(c.name), c.stem) << c.label;
    EXPECT_LE(c.stem.size() + std::string(" 500.md").size(), 255u) << c.label;
  }
}

TEST_F(Importer, NotesWithTheLongestNamesAreSaved) {
  connect();
  std::string name;
  // Eighty four-byte characters make 320 bytes, more than a file name may hold, so the save works
  // only if the stem was shortened first. Both notes share the name, which puts the number " 2" to
  // the test on the longest stem.
  for (int i = 0; i < 80; ++i) name += "\U0001D538";
  Json r = ran(Json{{"scope", "personal"},
                    {"source", "keep"},
                    {"notes", {{{"name", name}, {"content", "1"}}, {{"name", name}, {"content", "2"}}}}});
  EXPECT_EQ(r["notes"], 2);
  const std::string stem = note_file_stem(name);
  EXPECT_EQ(keep_files(), (std::vector<std::string>{stem + " 2.md", stem + ".md"}));
  // This helper swaps each forbidden character for one space and does nothing more: the colon and
  // the space after it leave two spaces, and the end is not trimmed. Joining and trimming belong
  // to note_file_stem.
  EXPECT_EQ(file_name_chars_clean("a/b: c?"), "a b  c ");
}

TEST_F(Importer, FinanceRowsEnterOnceWithTheirCategory) {
  // These rows are the history the category is taken from. For an outgoing "Mercado" the later
  // "Comida" wins over "Casa", the newest row is passed over because its category is blank, and
  // the one in the other scope is not looked at.
  exec(
      "INSERT INTO transactions (scope, kind, description, category, amount, due) VALUES "
      "('personal', 'out', 'Mercado', 'Casa', 100, '2024-01-01'), "
      "('personal', 'out', 'Mercado', 'Comida', 100, '2024-02-01'), "
      "('personal', 'out', 'Mercado', '', 100, '2024-03-01'), "
      "('org:b', 'out', 'Mercado', 'Outro', 100, '2024-04-01'), "
      "('personal', 'in', 'Luz', 'Contas', 700, '2025-02-02')");
  // Two of the eight rows enter. The others fall out for one reason each: a match with an older
  // row, a date not written as year-month-day, a blank description, a blank key, an amount that
  // cannot be made positive, and a key already used by the first row. The smallest 64-bit value
  // has no positive counterpart, and amounts are stored without a sign.
  Json rows = {tx("2025-01-05", "Mercado", -1500, "imp:2025-01-05|Mercado|-1500"),
               tx("2025-01-06", "mercado", 200, "k2"),
               tx("2025-02-02", "LUZ", 700, "k3"),  // same day, amount and kind as an older row
               tx("05/01/2025", "x", 1, "k4"),
               tx("2025-01-07", " ", 1, "k5"),
               tx("2025-01-07", "y", 1, " "),
               tx("2025-01-07", "z", std::numeric_limits<int64_t>::min(), "k6"),
               tx("2025-01-05", "Outra", -1500, "imp:2025-01-05|Mercado|-1500")};
  Json r = ran(finance_plan(rows, "  Nubank "));
  EXPECT_EQ(r["transactions"], 2);
  EXPECT_EQ(r["skipped"], 6);
  EXPECT_EQ(r["summary"], "2 lançamentos");
  // A row with no paid date of its own counts as paid on its date, so due and paid_at agree. The
  // second row is incoming, and the history of "Mercado" is all outgoing, so its category stays
  // blank.
  EXPECT_EQ(
      column("SELECT kind || '|' || description || '|' || category || '|' || account || '|' || amount || '|' || "
             "due || '|' || paid_at || '|' || import_key FROM transactions WHERE account = 'Nubank' ORDER BY id"),
      (std::vector<std::string>{"out|Mercado|Comida|Nubank|1500|2025-01-05|2025-01-05|imp:2025-01-05|Mercado|-1500",
                                "in|mercado||Nubank|200|2025-01-06|2025-01-06|k2"}));
  EXPECT_EQ(text("SELECT skipped FROM import_batches"), "6 já existiam ou sem dados");

  // Every key is known by now, and the faulty rows are still faulty, so the same rows add nothing.
  // The run is refused and leaves no empty batch in the list.
  EXPECT_EQ(refused(finance_plan(rows)), "nada para importar: tudo já existia ou ficou de fora");
  EXPECT_EQ(batches().size(), 1u);
}

TEST_F(Importer, RowsOfOurOwnExportComeBackAsTheyWentOut) {
  // Three rows cover the optional fields: one sets all of them and must keep its own account and
  // paid date, one is only planned and must get no paid date, and one sets none and takes the
  // plan's account and its own date.
  Json paid_late = tx("2025-02-10", "Projeto site", 120000, "imp:2025-02-10|Projeto site|120000");
  paid_late["paidAt"] = "2025-02-08";
  paid_late["category"] = "Serviços";
  paid_late["account"] = "Itaú";
  paid_late["notes"] = "parcela 1 de 2";
  Json planned = tx("2025-03-05", "Internet", -9990, "imp:2025-03-05|Internet|-9990");
  planned["planned"] = true;
  Json plain = tx("2025-02-12", "Pix", 4550, "ofx:123");
  Json r = ran(finance_plan({paid_late, planned, plain}, "Nubank"));
  EXPECT_EQ(r["transactions"], 3);
  // The planned row has a NULL paid_at, which would turn the whole joined line into NULL, so it is
  // replaced by a word first.
  EXPECT_EQ(column("SELECT kind || '|' || description || '|' || category || '|' || account || '|' || amount || '|' || "
                   "due || '|' || ifnull(paid_at, 'previsto') || '|' || notes || '|' || import_key FROM transactions "
                   "ORDER BY id"),
            (std::vector<std::string>{"in|Projeto site|Serviços|Itaú|120000|2025-02-10|2025-02-08|parcela 1 de "
                                      "2|imp:2025-02-10|Projeto site|120000",
                                      "out|Internet||Nubank|9990|2025-03-05|previsto||imp:2025-03-05|Internet|-9990",
                                      "in|Pix||Nubank|4550|2025-02-12|2025-02-12||ofx:123"}));
}

TEST_F(Importer, AContactKeepsItsNotes) {
  // A contact has one phone field, so the sender puts further numbers and addresses into the
  // notes. They must arrive unchanged, with the line break between them.
  Json plan{{"scope", "personal"},
            {"source", "contatos"},
            {"companies",
             {{{"name", "Ana Lima"},
               {"contacts",
                {{{"name", "Ana Lima"},
                  {"phone", "+55 11 98765-4321"},
                  {"notes", "Telefone (work): +55 11 3333-4444\nE-mail (home): ana@casa.com"}}}}}}}};
  EXPECT_EQ(ran(plan)["contacts"], 1);
  EXPECT_EQ(text("SELECT phone || '|' || notes FROM contacts"),
            "+55 11 98765-4321|Telefone (work): +55 11 3333-4444\nE-mail (home): ana@casa.com");
}

TEST_F(Importer, MergeCompletesACompanyAndUndoGivesItsValuesBack) {
  int64_t id = insert(
      "INSERT INTO companies (scope, name, segment, city, site, phone, notes) VALUES "
      "('personal', 'Padaria', 'Pães', '', 'pao.com', '', 'Cliente antigo.')");
  exec("INSERT INTO contacts (company_id, name, email) VALUES (" + std::to_string(id) + ", 'Ana', 'Ana@Pao.com')");
  // Merging fills gaps and replaces nothing: the name and the segment stay, the empty city is
  // taken, and new notes go below the old ones after a blank line. Of the four contacts one is
  // added. The first has the address of the existing Ana apart from capitals, the third repeats
  // the second, and the fourth is blank.
  Json plan{{"scope", "personal"},
            {"source", "contatos"},
            {"companies",
             {{{"name", "Padaria Nova"},
               {"segment", "Outro"},
               {"city", " Recife "},
               {"notes", " Prefere e-mail. "},
               {"decision", "merge"},
               {"mergeId", id},
               {"contacts",
                {{{"name", "Ana B"}, {"email", "ANA@pao.com"}},
                 {{"name", ""}, {"email", " Bia@Pao.com "}, {"role", " Dona "}},
                 {{"name", "Bia de novo"}, {"email", "bia@pao.com"}},
                 {{"name", " "}, {"email", ""}}}}}}}};
  Json r = ran(plan);
  EXPECT_EQ(r["merged"], 1);
  EXPECT_EQ(r["contacts"], 1);
  EXPECT_EQ(r["summary"], "1 juntada, 1 pessoa");
  const std::string fields =
      "SELECT name || '|' || segment || '|' || city || '|' || site || '|' || notes FROM companies";
  EXPECT_EQ(text(fields), "Padaria|Pães|Recife|pao.com|Cliente antigo.\n\nPrefere e-mail.");
  EXPECT_EQ(column("SELECT name || '|' || role || '|' || email FROM contacts ORDER BY id"),
            (std::vector<std::string>{"Ana||Ana@Pao.com", "bia@pao.com|Dona|bia@pao.com"}));
  // The values from before the merge are kept for all the fields a merge may fill, not just the
  // ones it changed. The undo writes them back from here.
  EXPECT_EQ(text("SELECT prev FROM import_items WHERE tbl = 'companies'"),
            R"({"city":"","notes":"Cliente antigo.","phone":"","segment":"Pães","site":"pao.com"})");

  // Merged again: nothing new, so no item is recorded for the company.
  Json again = ran(plan);
  // The company still counts as merged in the summary even though nothing in it changed.
  EXPECT_EQ(again["summary"], "1 juntada");
  EXPECT_EQ(count("SELECT COUNT(*) FROM import_items WHERE batch_id = 2"), 0);

  int64_t batch = r["batchId"];
  Answer u = undo(batch);
  ASSERT_TRUE(u.ok) << u.text;
  // The removed row is the added contact, and the restored one is the company with its earlier
  // values. The contact that was there before the run stays.
  EXPECT_EQ(u.text, R"({"removed":1,"restored":1,"kept":0})");
  EXPECT_EQ(text(fields), "Padaria|Pães||pao.com|Cliente antigo.");
  EXPECT_EQ(count("SELECT COUNT(*) FROM contacts"), 1);
  EXPECT_EQ(undo(batch).text, "esta importação já foi desfeita");
  EXPECT_EQ(undo(999).text, "importação não encontrada");
  Json list = batches();
  // The newest batch comes first, so the undone one is the second entry. An undone batch stays in
  // the list with the time of its undo, and its edited count is 0.
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[1]["id"], batch);
  EXPECT_TRUE(list[1]["undoneAt"].is_string());
  EXPECT_EQ(list[1]["edited"], 0);
  EXPECT_NE(audit().find("import.undo {\"batch\":1,\"kept\":0,\"removed\":1,\"restored\":1}"), std::string::npos);
}

TEST_F(Importer, UndoTakesBackWhatTheRunCreatedAfterTheUserChangedIt) {
  Json plan{{"scope", "personal"},
            {"source", "notion"},
            {"projects", {{{"name", "P"}, {"tasks", {{{"title", "t1"}}, {{"title", "t2"}}}}}}},
            {"companies", {{{"name", "Nova"}, {"contacts", {{{"name", "Zé"}}}}}}},
            {"transactions", {tx("2025-01-01", "a", 10, "k1"), tx("2025-01-02", "b", 20, "k2")}}};
  Json r = ran(plan);
  EXPECT_EQ(r["summary"], "1 projeto, 2 tarefas, 1 empresa, 1 pessoa, 2 lançamentos");
  EXPECT_EQ(r["companies"], 1);
  EXPECT_EQ(text("SELECT source FROM companies"), "Importado do Notion");
  int64_t batch = r["batchId"];
  EXPECT_EQ(batches()[0]["edited"], 0);
  // Times are stored as text in an order that sorts by date, so a year of 9999 is later than any
  // time the run could have written and marks the row as changed by the user.
  exec("UPDATE tasks SET title = 't1!', updated_at = '9999-01-01T00:00:00.000Z' WHERE title = 't1'");
  exec("UPDATE transactions SET updated_at = '9999-01-01T00:00:00.000Z' WHERE description = 'a'");
  exec("DELETE FROM tasks WHERE title = 't2'");
  // The changed task and the changed transaction count. The deleted task has no row left to
  // compare, so it adds nothing.
  EXPECT_EQ(batches()[0]["edited"], 2);
  EXPECT_EQ(batches("org:nenhum").size(), 0u);
  Answer u = undo(batch);
  ASSERT_TRUE(u.ok) << u.text;
  // project, task t1, company, contact, two transactions; the deleted task counts for nothing.
  EXPECT_EQ(u.text, R"({"removed":6,"restored":0,"kept":0})");
  // One sum over all the tables, board columns included. Those were never recorded as items, so
  // they can only be gone because their project went.
  EXPECT_EQ(count("SELECT (SELECT COUNT(*) FROM projects) + (SELECT COUNT(*) FROM tasks) + (SELECT COUNT(*) FROM "
                  "companies) + (SELECT COUNT(*) FROM contacts) + (SELECT COUNT(*) FROM transactions) + (SELECT "
                  "COUNT(*) FROM board_columns)"),
            0);
}

// A row the run made and that went without its record (a deletion taken in from the other computer,
// an older copy put back) frees its id, and the next record made takes it: the undo takes back
// only the rows the run made, never a later one under their ids.
TEST_F(Importer, UndoLeavesARecordMadeLaterUnderAnIdTheRunHad) {
  Json plan{{"scope", "personal"},
            {"source", "contatos"},
            {"projects", {{{"name", "Importado"}, {"tasks", {{{"title", "t"}}}}}}},
            {"companies", {{{"name", "Importada"}, {"contacts", {{{"name", "Zé"}}}}}}},
            {"transactions", {tx("2025-01-01", "a", 10, "k1")}}};
  const int64_t batch = ran(plan)["batchId"];
  // SQLite gives a new row the highest id in the table plus one, unless the table is declared to
  // avoid reuse. Emptying the tables therefore makes the next rows start again at the ids the run
  // had.
  exec("DELETE FROM contacts; DELETE FROM companies; DELETE FROM projects; DELETE FROM transactions");
  // Stored times have a resolution of one millisecond. Without the pause a new record could carry
  // the same time as one of the run's.
  std::this_thread::sleep_for(std::chrono::milliseconds(5));  // a later moment, as any later record's
  const int64_t project = std::stoll(ok("project_save", R"({"scope":"personal","name":"Meu"})"));
  ok("task_save", json_write(Json{{"task", {{"projectId", project}, {"title", "minha"}}}}));
  const int64_t company = std::stoll(ok(
      "crm_company_save", json_write(Json{{"company", {{"id", nullptr}, {"scope", "personal"}, {"name", "Minha"}}}})));
  ok("crm_contact_save", json_write(Json{{"contact", {{"companyId", company}, {"name", "Eu"}}}}));
  exec(
      "INSERT INTO transactions (scope, kind, description, amount, due) VALUES ('personal', 'in', 'meu', 500, "
      "'2025-02-01')");
  // This checks the setup itself: every table must really hold a row under an id that the batch
  // recorded. Without it the undo could find nothing at all and the test would pass without having
  // tried the case.
  EXPECT_EQ(text("SELECT group_concat(tbl || '=' || (SELECT count(*) FROM import_items i WHERE i.tbl = t.tbl AND "
                 "i.row_id IN (SELECT id FROM projects UNION ALL SELECT id FROM tasks UNION ALL SELECT id FROM "
                 "companies UNION ALL SELECT id FROM contacts UNION ALL SELECT id FROM transactions)), ',') FROM "
                 "(SELECT DISTINCT tbl FROM import_items) t"),
            "projects=1,tasks=1,companies=1,contacts=1,transactions=1")
      << "every new record took an id the run had";
  Answer u = undo(batch);
  ASSERT_TRUE(u.ok) << u.text;
  // The newer records are not counted as kept either; kept is for what the run made and the user
  // changed.
  EXPECT_EQ(u.text, R"({"removed":0,"restored":0,"kept":0})");
  EXPECT_EQ(text("SELECT (SELECT group_concat(name) FROM projects) || ' ' || (SELECT group_concat(title) FROM tasks) "
                 "|| ' ' || (SELECT group_concat(name) FROM companies) || ' ' || (SELECT group_concat(name) FROM "
                 "contacts) || ' ' || (SELECT group_concat(description) FROM transactions)"),
            "Meu minha Minha Eu meu");
}

TEST_F(Importer, UndoKeepsEditedNoteFilesAndRemovesAnEmptiedFolder) {
  connect();
  Json plan{
      {"scope", "personal"},
      {"source", "keep"},
      {"notes",
       {{{"name", "A"}, {"content", "a"}}, {{"name", "B"}, {"content", "b"}}, {{"name", "C"}, {"content", "c"}}}}};
  int64_t first = ran(plan)["batchId"];
  // A has its first content, B is rewritten in place, and C is moved out of the folder. The undo
  // removes A, keeps B because its content differs from what was written, and counts C nowhere
  // since nothing is left at its path.
  write("Importado do Keep/B.md", "mudou");
  fs::rename(keep() / "C.md", root / "C.md");
  Answer u = undo(first);
  ASSERT_TRUE(u.ok) << u.text;
  EXPECT_EQ(u.text, R"({"removed":1,"restored":0,"kept":1})");
  EXPECT_EQ(keep_files(), std::vector<std::string>{"B.md"});
  EXPECT_TRUE(fs::exists(root / "C.md"));

  int64_t second =
      ran(Json{{"scope", "personal"}, {"source", "keep"}, {"notes", {{{"name", "D"}, {"content", "d"}}}}})["batchId"];
  // With B gone, D is the only file left, so undoing the second run empties the folder. The first
  // undo had to leave it in place for the sake of B.
  fs::remove(keep() / "B.md");
  ASSERT_TRUE(undo(second).ok);
  EXPECT_FALSE(fs::exists(keep())) << "the emptied folder goes";
  EXPECT_TRUE(fs::exists(root / "C.md"));
}

TEST_F(Importer, BatchListShowsTheThirtyNewest) {
  for (int i = 0; i < 31; ++i)
    exec("INSERT INTO import_batches (scope, source, file, summary) VALUES ('personal', 'trello', 'f" +
         std::to_string(i) + "', 's')");
  // Integer division pairs the ids up on one day: 30 and 31 both give 1 + 15, the 16th, while id 1
  // stands alone on the 1st. Thirty entries from the newest down end at id 2, and id 1 drops off.
  exec("UPDATE import_batches SET at = printf('2025-01-%02dT00:00:00.000Z', 1 + id / 2)");
  // A batch of another scope with the highest id of all. It must neither appear in the personal
  // list nor take up one of the thirty places.
  exec("INSERT INTO import_batches (scope, source, file, summary) VALUES ('org:b', 'keep', 'x', 's')");
  const std::string raw = ok("import_batches", R"({"scope":"personal"})");
  // The raw text fixes the order of the keys, and that a batch not undone is written with null.
  // File "f30" belongs to id 31 because the loop counts from 0 and the ids from 1.
  EXPECT_TRUE(raw.starts_with(
      R"([{"id":31,"scope":"personal","source":"trello","file":"f30","summary":"s","skipped":"","at":"2025-01-16T00:00:00.000Z","undoneAt":null,"edited":0},)"))
      << raw;
  Json list = batches();
  ASSERT_EQ(list.size(), 30u);
  EXPECT_EQ(list[0]["id"], 31);
  EXPECT_EQ(list[1]["id"], 30) << "equal times: higher id first";
  EXPECT_EQ(list[29]["id"], 2);
}

TEST_F(Importer, KeysOfCompanyMatching) {
  // The name key drops company endings such as LTDA, Cia. and S/A, so "S.A." alone leaves nothing.
  // The site key takes the host without scheme or leading www, keeps a port, and is empty for text
  // without a dot and for known mailbox services. A subdomain such as mail.gmail.com is not one of
  // those. The phone key is the last eight digits, and fewer than eight give none: "1234-567" has
  // seven.
  struct Case {
    const char* in;
    const char* name;
    const char* site;
    const char* phone;
  } cases[] = {
      {"Padaria Pão-Quente LTDA.", "padaria pao quente", "padaria pão-quente ltda.", ""},
      {"Silva & Filhos S/A", "silva filhos", "", ""},
      {"ACME Cia.", "acme", "acme cia.", ""},
      {"S.A.", "", "s.a.", ""},
      {"HTTPS://www.LojaSol.com.br/contato", "https www lojasol com br contato", "lojasol.com.br", ""},
      {"https://https://http://www.www.a.b:8080/x", "https https http www www b 8080 x", "a.b:8080", ""},
      {" vendas@LOJASOL.com.br ", "vendas lojasol com br", "lojasol.com.br", ""},
      {"ana@gmail.com", "ana gmail com", "", ""},
      {"x@mail.gmail.com", "x mail gmail com", "mail.gmail.com", ""},
      {"localhost", "localhost", "", ""},
      {"+55 (81) 9 9876-5432", "55 81 9 9876 5432", "", "98765432"},
      {"1234-567", "1234 567", "", ""},
      {"Ñandú Æble", "ñandu æble", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(name_key(c.in), c.name) << c.in;
    EXPECT_EQ(site_domain(c.in), c.site) << c.in;
    EXPECT_EQ(phone_key(c.in), c.phone) << c.in;
  }
  EXPECT_EQ(email_key(" A@B "), std::optional<std::string>("a@b"));
  EXPECT_EQ(email_key("ab"), std::nullopt);
}

TEST_F(Importer, PeopleOfOneMailboxServiceOrOfAnAlikeNameAreNotMergedByDefault) {
  auto person = [&](const std::string& name, const std::string& email, const std::string& phone) {
    int64_t id = insert("INSERT INTO companies (scope, name) VALUES ('personal', " + sql_quote(name) + ")");
    exec("INSERT INTO contacts (company_id, name, email, phone) VALUES (" + std::to_string(id) + ", " +
         sql_quote(name) + ", " + sql_quote(email) + ", " + sql_quote(phone) + ")");
    return id;
  };
  // Ana has an address at a public mailbox service and a phone, and Bruno one at a company's own
  // domain. The probes differ in just which of these they share.
  const int64_t ana = person("Ana Souza", "ana.souza@hotmail.com.br", "(11) 98888-1111");
  const int64_t bruno = person("Bruno Lima", "bruno@acmeconsultoria.com.br", "");
  // An empty id means that no company may be offered. The suggestion is tested apart from the
  // reason because the two can move separately: Ana Souza Prado has the reason "nome parecido"
  // both times, but the same phone turns "new" into "merge". The numbers agree on their last eight
  // digits, 88881111.
  struct Case {
    const char* name;
    Json probe;
    std::optional<int64_t> id;
    const char* reason;
    const char* suggest;
  };
  const Case cases[] = {
      {"another person at the same personal mailbox service",
       {{"name", "Carla Dias"}, {"emails", {"carla.dias@hotmail.com.br"}}},
       std::nullopt,
       "",
       ""},
      {"a name that only begins the other, nothing else in common",
       {{"name", "Ana Souza Prado"}, {"emails", {"anaprado@uol.com.br"}}},
       ana,
       "nome parecido",
       "new"},
      {"a name that begins the other and the same phone",
       {{"name", "Ana Souza Prado"}, {"phones", {"11988881111"}}},
       ana,
       "nome parecido",
       "merge"},
      {"the same e-mail is the same person",
       {{"name", "Ana S."}, {"emails", {"ANA.SOUZA@hotmail.com.br"}}},
       ana,
       "mesmo e-mail",
       "merge"},
      {"a colleague at the company's own domain",
       {{"name", "Rita"}, {"emails", {"rita@acmeconsultoria.com.br"}}},
       bruno,
       "mesmo domínio",
       "merge"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Json m = matches(Json::array({c.probe}));
    // A probe without a match still has its place in the answer, as null, so answers and probes
    // line up by position.
    if (!c.id) {
      EXPECT_TRUE(m[0].is_null()) << m.dump();
      continue;
    }
    EXPECT_EQ(m[0]["id"], *c.id);
    EXPECT_EQ(m[0]["reason"], c.reason);
    EXPECT_EQ(m[0]["suggest"], c.suggest);
  }
  // An empty key means that the domain identifies nobody. If one of these services gave a key, any
  // two people using it would look like one company.
  for (const char* domain : {"outlook.com.br", "bol.com.br", "ig.com.br", "globo.com", "live.com", "msn.com", "me.com",
                             "icloud.com", "yahoo.com.br", "terra.com.br"})
    EXPECT_EQ(site_domain(std::string("x@") + domain), "") << domain;
}

TEST_F(Importer, MatchingFindsTheFirstCompanyOfTheFirstPass) {
  auto company = [&](const std::string& name, const std::string& site, const std::string& phone) {
    return insert("INSERT INTO companies (scope, name, site, phone) VALUES ('personal', " + sql_quote(name) + ", " +
                  sql_quote(site) + ", " + sql_quote(phone) + ")");
  };
  int64_t padaria = company("Padaria Pao Quente", "", "");
  int64_t sol = company("Sol", "", "");
  // The company "Sol" has no site of its own. Its domain is known only through the address of a
  // contact, which is what the site probe further down has to find.
  exec("INSERT INTO contacts (company_id, name, email, phone) VALUES (" + std::to_string(sol) +
       ", 'V', 'vendas@LOJASOL.com.br', ''), (" + std::to_string(sol) + ", 'G', 'dono@gmail.com', '')");
  int64_t fone = company("Fone", "", "(81) 3222-1111");
  int64_t mail = company("Outra", "", "");
  exec("INSERT INTO contacts (company_id, name, email) VALUES (" + std::to_string(mail) + ", 'P', 'p@padaria.net')");
  // The same name in another scope, which must not be offered to a personal probe.
  insert("INSERT INTO companies (scope, name) VALUES ('org:b', 'Padaria Pao Quente')");

  // Each probe is matched in passes, and the e-mail pass comes before the name pass. The sixth
  // probe shows it: its name begins that of the first company, but its address belongs to the last
  // one, and the address wins.
  Json m = matches({{{"name", "Padaria Pão-Quente LTDA."}},
                    {{"emails", {"outro@gmail.com"}}},
                    {{"emails", {" DONO@gmail.com "}}},
                    {{"site", "HTTPS://www.LojaSol.com.br/contato"}},
                    {{"phones", {"+55 81 3222 1111"}}},
                    {{"name", "Padaria Pão"}, {"emails", {"P@padaria.net"}}},
                    {{"name", "Pada"}},
                    {{"name", "Padar"}},
                    {{"name", "S.A."}, {"phones", {"1111"}}}});
  EXPECT_EQ(m[0].dump(), R"({"id":)" + std::to_string(padaria) +
                             R"(,"name":"Padaria Pao Quente","reason":"nome parecido","suggest":"merge"})");
  EXPECT_TRUE(m[1].is_null()) << "two addresses at one webmail service";
  EXPECT_EQ(m[2]["id"], sol);
  EXPECT_EQ(m[2]["reason"], "mesmo e-mail");
  EXPECT_EQ(m[3]["id"], sol);
  EXPECT_EQ(m[3]["reason"], "mesmo domínio");
  EXPECT_EQ(m[4]["id"], fone);
  EXPECT_EQ(m[4]["reason"], "mesmo telefone");
  // A phone number alone is a reason to leave the entry out by default, not to merge it.
  EXPECT_EQ(m[4]["suggest"], "skip");
  EXPECT_EQ(m[5]["id"], mail) << "an e-mail beats a name found earlier";
  EXPECT_TRUE(m[6].is_null()) << "a short key matches only itself";
  // Five bytes are the least that may begin another name: "padar" finds the bakery, while "pada"
  // with four does not.
  EXPECT_EQ(m[7]["id"], padaria);
  EXPECT_TRUE(m[8].is_null());
  EXPECT_EQ(m[7]["suggest"], "new") << "a name that only begins the other is offered, not chosen";
  EXPECT_EQ(matches(Json::array()), Json::array());
  // A scope without companies answers one null per probe and not an empty list.
  EXPECT_EQ(matches({{{"name", "Padaria Pao Quente"}}}, "org:nada"), Json::array({nullptr}));
  EXPECT_EQ(err("import_matches", R"({"scope":"x","probes":[]})"), "escopo inválido");
}

TEST_F(Importer, SimilarNamesGoToTheFirstCompanyInOrder) {
  auto company = [&](const std::string& name) {
    return insert("INSERT INTO companies (scope, name) VALUES ('personal', " + sql_quote(name) + ")");
  };
  // Keys: "mercado azul norte", "mercado", "mercado azul" twice, "casa" twice; names in id order
  // are also in binary order, whichever the company query walks.
  const int64_t norte = company("MERCADO AZUL NORTE");
  const int64_t mercado = company("Mercado");
  company("Mercado Azul");
  company("Mercado Azul S.A.");
  const int64_t casa = company("CASA");
  company("Casa ME");

  // The first company in id order whose key equals the probe's, begins it or is begun by it is the
  // one expected, and an exact match gets no preference. "Mercado Azul" therefore goes to the
  // earlier "MERCADO AZUL NORTE". The beginning is compared by bytes and not by words, as
  // "Mercados" shows. An id of 0 stands for no match.
  const std::vector<std::pair<std::string, int64_t>> cases{
      {"Mercado Azul", norte},             // equal to a later key, begins an earlier one
      {"Mercado Azul Sul", mercado},       // two shorter keys begin it
      {"mercado azul norte ltda", norte},  // one key begins it
      {"Merca", norte},                    // five bytes begin three keys
      {"Mercad", norte},
      {"Casa", casa},      // a short key equal to two
      {"Casa Grande", 0},  // a short key begins nothing
      {"Mercados", mercado},
      {"Azul", 0},
  };
  Json probes = Json::array();
  for (const auto& [name, _] : cases) probes.push_back({{"name", name}});
  const Json m = matches(probes);
  // The loop reads both lists by the same index, so a shorter answer has to stop the test here.
  ASSERT_EQ(m.size(), cases.size());
  for (size_t i = 0; i < cases.size(); ++i) {
    if (cases[i].second == 0)
      EXPECT_TRUE(m[i].is_null()) << cases[i].first;
    else
      EXPECT_EQ(m[i]["id"], cases[i].second) << cases[i].first;
  }
}

}  // namespace

namespace {

TEST_F(Importer, NoteFileFailuresUndoTheRunsOtherFiles) {
  connect();
  fs::create_directories(keep());
  std::ofstream(keep() / "Cheio.md") << "x";
  // Takes the plain name and the numbers 2 through 500, which are all the names a note may try.
  // The second note then has nowhere to go, after the first has already been written.
  for (int i = 2; i <= 500; ++i) std::ofstream(keep() / ("Cheio " + std::to_string(i) + ".md")) << "x";
  Json plan{{"scope", "personal"},
            {"source", "keep"},
            {"notes", {{{"name", "Primeira"}, {"content", "1"}}, {{"name", "Cheio"}, {"content", "2"}}}}};
  // The message names the last file tried together with the system's own error text.
  EXPECT_EQ(refused(plan), "Cheio 500.md: File exists");
  // The first note was saved before the second failed, so the run has to take its own file back
  // while the 500 older ones stay as they were.
  EXPECT_FALSE(fs::exists(keep() / "Primeira.md"));
  EXPECT_EQ(file_text(keep() / "Cheio 500.md"), "x");
  EXPECT_EQ(count("SELECT COUNT(*) FROM import_batches"), 0);

  // The folder of imported notes cannot be made where a file holds its name.
  fs::remove_all(keep());
  std::ofstream(keep()) << "arquivo";
  std::string msg = refused(plan);
  // The wording depends on the system call that fails, so the test asks just for some message and
  // for the file to be untouched.
  EXPECT_FALSE(msg.empty());
  EXPECT_EQ(file_text(keep()), "arquivo");
  EXPECT_EQ(count("SELECT COUNT(*) FROM import_batches"), 0);
}

TEST_F(Importer, ACommittedBatchIsAnsweredEvenWhenItsAuditEntryFails) {
  // Makes every write to the audit log fail. The batch is committed before its entry is written,
  // so a failure reported at that point would invite the user to import the same plan again.
  exec("CREATE TRIGGER no_audit BEFORE INSERT ON audit_log BEGIN SELECT RAISE(ABORT, 'sem auditoria'); END");
  Json r = ran(project_plan({{{"title", "a"}}}));
  EXPECT_EQ(r["summary"], "1 projeto, 1 tarefa");
  EXPECT_EQ(batches().size(), 1u);
  // With the same trigger in place, a plan that is refused still answers with its own reason.
  EXPECT_EQ(refused(project_plan({{{"title", "b"}}}, " ")), "projeto sem nome");
}

// A row the run made and the user then deleted leaves its id free, and the next row of that table
// takes it: the undo must leave that newer row alone, whatever table it is in.
TEST_F(Importer, UndoLeavesARowThatTookTheIdOfOneTheRunMadeAndTheUserDeleted) {
  struct Case {
    const char* table;
    const char* command;  // deletes what the run made there (the highest id)
    const char* add;      // the user's own row, made afterwards
  };
  const Case cases[] = {
      {"tasks", "task_delete",
       "INSERT INTO tasks (project_id, title, ord) SELECT id, 'Minha', 9 FROM projects WHERE name = 'Meu'"},
      {"companies", "crm_company_delete", "INSERT INTO companies (scope, name) VALUES ('personal', 'Minha')"},
      {"contacts", "crm_contact_delete",
       "INSERT INTO contacts (company_id, name) SELECT id, 'Minha' FROM companies WHERE name = 'Minha empresa'"},
      {"transactions", "finance_delete",
       "INSERT INTO transactions (scope, due, description, amount, kind) VALUES ('personal', '2025-02-01', 'Minha', "
       "500, 'in')"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.table);
    // All the cases share one database. Without clearing it the rows of the case before would
    // raise the highest id, and the freed id would no longer be the one this case expects.
    exec(
        "DELETE FROM import_batches; DELETE FROM transactions; DELETE FROM contacts; DELETE FROM companies; "
        "DELETE FROM tasks; DELETE FROM board_columns; DELETE FROM projects");
    // The user's own project and company, made first, hold the user's rows: the run's go with the undo.
    exec(
        "INSERT INTO projects (scope, name) VALUES ('personal', 'Meu'); "
        "INSERT INTO companies (scope, name) VALUES ('personal', 'Minha empresa')");
    // Two tasks and two transactions are imported, so when the last one is deleted the undo still
    // has another of the run's rows to take back beside the user's new one.
    Json plan{{"scope", "personal"},
              {"source", "notion"},
              {"projects", {{{"name", "P"}, {"tasks", {{{"title", "t0"}}, {{"title", "t1"}}}}}}},
              {"companies", {{{"name", "Nova"}, {"contacts", {{{"name", "Zé"}}}}}}},
              {"transactions", {tx("2025-01-01", "a", 10, "k1"), tx("2025-01-02", "b", 20, "k2")}}};
    Json r = ran(plan);
    const std::string table = c.table;
    // The run's rows are the newest in each table, so the highest id is one of them. Deleting that
    // very row is what lets the next insert receive the same id.
    const int64_t freed = count("SELECT MAX(id) FROM " + table);
    ok(c.command, json_write(Json{{"id", freed}}));
    const int64_t mine = insert(c.add);
    // If the id were not reused, the undo would have nothing to confuse, and the check at the end
    // would prove nothing.
    ASSERT_EQ(mine, freed) << "the new row takes the freed id";
    Answer u = undo(r["batchId"]);
    ASSERT_TRUE(u.ok) << u.text;
    EXPECT_EQ(count("SELECT COUNT(*) FROM " + table + " WHERE id = " + std::to_string(mine)), 1);
  }
}

// The same for a company the run completed: its earlier values are not written over a newer one's.
TEST_F(Importer, UndoGivesNoOldValuesToACompanyThatTookTheIdOfAMergedOne) {
  // The city starts out empty so that the merge changes the company and records its earlier
  // values. Writing those back would blank the city of the newer company.
  int64_t co = insert("INSERT INTO companies (scope, name, city) VALUES ('personal', 'Antiga', '')");
  Json plan{{"scope", "personal"},
            {"source", "contatos"},
            {"companies", {{{"name", "Antiga"}, {"city", "Recife"}, {"decision", "merge"}, {"mergeId", co}}}}};
  Answer a = run(plan);
  ASSERT_TRUE(a.ok) << a.text;
  auto r = json_parse(a.text);
  ASSERT_TRUE(r.ok());
  ok("crm_company_delete", json_write(Json{{"id", co}}));
  // The new company differs from the old one in name and city, so old values written over it would
  // show.
  const int64_t mine = insert("INSERT INTO companies (scope, name, city) VALUES ('personal', 'Minha', 'Natal')");
  ASSERT_EQ(mine, co);
  Answer u = undo((*r)["batchId"]);
  ASSERT_TRUE(u.ok) << u.text;
  EXPECT_EQ(text("SELECT name || ' ' || city FROM companies WHERE id = " + std::to_string(mine)), "Minha Natal");
}

TEST_F(Importer, UndoLeavesWhatTheRunDidNotCreate) {
  int64_t p = insert("INSERT INTO projects (scope, name) VALUES ('personal', 'Velho')");
  insert("INSERT INTO board_columns (project_id, name, ord) VALUES (" + std::to_string(p) + ", 'Um', 1)");
  int64_t co = insert("INSERT INTO companies (scope, name) VALUES ('personal', 'Antiga')");
  // The array form of the records reads too: fields in their order, trailing ones defaulted.
  Answer a = send("import_run", R"({"plan":["personal","contatos"," lista.csv ","",[["",)" + std::to_string(p) +
                                    R"(,[["nova"]]]],[["Antiga","","Recife","","","",[],"merge",)" +
                                    std::to_string(co) + "]]]}");
  ASSERT_TRUE(a.ok) << a.text;
  auto r = json_parse(a.text);
  ASSERT_TRUE(r.ok());
  // The task went into a project that already existed, so no project is counted. The company was
  // merged, not created.
  EXPECT_EQ((*r)["summary"], "1 tarefa, 1 juntada");
  EXPECT_EQ(text("SELECT file FROM import_batches"), "lista.csv");
  // Deletes the merged company before the undo. With no company to write the old values to,
  // restored stays 0, and the one removed row is the imported task.
  exec("DELETE FROM companies WHERE id = " + std::to_string(co));
  Answer u = undo((*r)["batchId"]);
  ASSERT_TRUE(u.ok) << u.text;
  EXPECT_EQ(u.text, R"({"removed":1,"restored":0,"kept":0})");
  EXPECT_EQ(text("SELECT name FROM projects"), "Velho");
  EXPECT_EQ(count("SELECT COUNT(*) FROM tasks"), 0);
}

}  // namespace

// A Keep import killed while it writes its notes, through the real program: whatever the moment,
// the next start leaves in the folder only the notes a batch records.
const std::string killed_db_key = std::string(64, 'e');

// Every call to repl is a process of its own, so each one is also a fresh start of the program
// with its clean-up. The test reads the database and the folder directly between those starts,
// when no program is running on them.
struct ImportKilled : KeyringHome {
  const fs::path data = home / "dev.quorvelle.app.teste";  // crash points need test mode
  const fs::path vault = home / "Base";
  fs::path keep() const { return vault / "Importado do Keep"; }

  void SetUp() override {
    fs::create_directories(vault);
    // The key goes into the keyring before the first start, so the program and recorded open the
    // database with the same one. printf adds no line break, which echo would make part of the
    // stored secret.
    Outcome r = shell("sh -c 'printf %s " + killed_db_key +
                      " | secret-tool store --label=\"Quorvelle: teste.banco.chave\" service dev.quorvelle.app "
                      "account teste.banco.chave'");
    ASSERT_EQ(r.status, 0) << r.err;
    // The vault is set through the program itself, so this first start also shows that keyring and
    // database work before any test kills a run.
    r = repl({call("setting_set", {{"key", "vault.path"}, {"value", vault.string()}})});
    ASSERT_EQ(r.status, 0) << r.err;
  }
  static Json call(const std::string& cmd, const Json& args = Json::object()) { return {{"cmd", cmd}, {"args", args}}; }
  static Json keep_run(int notes) {
    Json list = Json::array();
    // The content depends on the number: note 1 is 2000 times the letter b, because one is added
    // to 'a'. The test with identical bytes counts on exactly this.
    for (int i = 1; i <= notes; ++i)
      list.push_back({{"name", "Nota " + std::to_string(i)}, {"content", std::string(2000, 'a' + i % 26)}});
    return call("import_run", {{"plan", {{"scope", "personal"}, {"source", "keep"}, {"notes", list}}}});
  }
  // Feeds one JSON call per line to the program and returns when it ends. A crash point is passed
  // in the environment of that single process, so the next start runs without it.
  Outcome repl(const std::vector<Json>& calls, const std::string& crash_at = "") {
    std::string input;
    for (const auto& c : calls) input += c.dump() + "\n";
    std::string env = crash_at.empty() ? "" : "env QUORVELLE_TEST_CRASH_AT=" + crash_at + " ";
    return shell(env + QUORVELLE_BIN + " --test-mode repl", input);
  }
  // Every entry of the Keep folder, hidden ones too.
  std::vector<std::string> files() {
    std::vector<std::string> out;
    std::error_code ec;
    // With an error code, opening a missing folder gives an empty range and does not throw, so a
    // folder that was never made reads as no files.
    for (const auto& e : fs::directory_iterator(keep(), ec)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }
  std::vector<std::string> recorded() {
    auto c = db_open(data / "quorvelle.db", killed_db_key);
    EXPECT_TRUE(c.ok()) << c.error();
    if (!c) return {};
    auto paths =
        sql_column(c->get(), "SELECT json_extract(prev, '$.path') FROM import_items WHERE tbl = 'notes' ORDER BY 1");
    std::vector<std::string> out;
    // Items store full paths. Just the file names are kept, so that the list can be compared with
    // what files returns.
    for (const auto& p : paths) out.push_back(fs::path(p).filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }
  // A start of the program (it sweeps), then what the folder holds beside what is recorded and
  // the user's own files; no run's list is left.
  void expect_only_recorded(const std::string& when, const std::vector<std::string>& theirs = {}) {
    // The call itself is unimportant: it is a cheap way to have the program start, sweep and exit
    // in good order.
    Outcome r = repl({call("import_batches", {{"scope", "personal"}})});
    ASSERT_EQ(r.status, 0) << when << ": " << r.err;
    std::vector<std::string> want = recorded();
    want.insert(want.end(), theirs.begin(), theirs.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(files(), want) << when;
    // A run's list must be gone after the sweep whether the run was committed or not. One that
    // stayed behind would be worked through again on later starts.
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(data / "tmp", ec))
      EXPECT_FALSE(e.path().filename().string().starts_with("importacao-")) << when << ": " << e.path();
  }
};

TEST_F(ImportKilled, EveryCrashPointLeavesOnlyRecordedNotesAndTheUsersOwnFile) {
  fs::create_directories(keep());
  std::ofstream(keep() / "Nota 1.md") << "minha";  // the user's, under the first note's name
  struct Case {
    const char* point;
    size_t recorded_after;
  };
  // The order matters, as the cases share a database and a folder. The first two must leave no
  // record, and the third is the first to leave five. Were it earlier, the counts of the following
  // cases would include its notes.
  const Case cases[] = {
      {"import-note-part-written", 0},  // the first note's copy made, not moved
      {"import-note-written", 0},       // the first note under its name
      {"import-committed", 5},          // stored, the run's list still there
  };
  for (const auto& k : cases) {
    // The status is compared with the one a crash point exits with. A run that finished normally,
    // or failed for another reason, would otherwise pass for a crash.
    Outcome r = repl({keep_run(5)}, k.point);
    ASSERT_EQ(r.status, test_crash_status) << k.point << ": " << r.err << r.out;
    expect_only_recorded(k.point, {"Nota 1.md"});
    EXPECT_EQ(recorded().size(), k.recorded_after) << k.point;
    EXPECT_EQ(file_text(keep() / "Nota 1.md"), "minha") << k.point;
  }
  // Only the first note had to step aside for the user's file. That the others have their plain
  // names shows that the files of the two earlier crashes were really cleared; otherwise they
  // would carry numbers too.
  EXPECT_EQ(recorded(), (std::vector<std::string>{"Nota 1 2.md", "Nota 2.md", "Nota 3.md", "Nota 4.md", "Nota 5.md"}));
}

TEST_F(ImportKilled, AKillAtAnyMomentLeavesOnlyRecordedNotes) {
  // Kills at growing delays land before, among and after the note writes.
  for (int delay_ms : {30, 80, 150, 250, 400, 700}) {
    // Three hundred notes make the run long enough for some of the delays to fall among the
    // writes. A run that finishes before its kill stays recorded, and the next one takes further
    // free names.
    Json line = keep_run(300);
    std::ofstream(home / "plan.jsonl") << line.dump() << "\n";
    // Signal 9 cannot be caught, so the program gets no chance to tidy up. The closing true makes
    // the shell's status 0 in both cases, whether the kill hit a running process or one that had
    // already ended.
    Outcome r = shell("sh -c '" + std::string(QUORVELLE_BIN) + " --test-mode repl < \"" +
                      (home / "plan.jsonl").string() + "\" >/dev/null 2>&1 & pid=$!; sleep " +
                      std::to_string(delay_ms / 1000.0) + "; kill -9 $pid; wait $pid; true'");
    ASSERT_EQ(r.status, 0) << r.err;
    expect_only_recorded("killed after " + std::to_string(delay_ms) + " ms");
  }
}

TEST_F(ImportKilled, AUsersNoteWithTheSameBytesUnderATriedNameStays) {
  // The user's file holds exactly what the first note carries, as the same export imported
  // elsewhere and brought by the cloud client would; the run tried its name, then took the next.
  fs::create_directories(keep());
  // The same 2000 letters that keep_run gives its first note. Comparing contents would therefore
  // take this file for the run's own, and something else has to tell them apart.
  const std::string same(2000, 'b');
  std::ofstream(keep() / "Nota 1.md") << same;
  Outcome r = repl({keep_run(5)}, "import-note-written");
  ASSERT_EQ(r.status, test_crash_status) << r.err << r.out;
  // The user's file must stay, and the copy which the run had just saved under the next name must
  // go.
  expect_only_recorded("after the kill", {"Nota 1.md"});
  EXPECT_EQ(file_text(keep() / "Nota 1.md"), same);
}

// Journals as a run of this or an older build leaves them, and hand-made ones that name what no
// run writes: only the two forms of a run's files, in the current vault's Keep folder, go.
TEST_F(ImportKilled, TheSweepActsOnlyOnTheFormsARunWritesInTheKeepFolder) {
  fs::create_directories(keep());
  // Nearly all the files share these bytes, so the hash fits in every path line but one. Whatever
  // stays does so because of its place, its form or its identity, and not by chance of content.
  const std::string bytes(300, 'x'), hash = sha256_hex(bytes);
  auto put = [&](const fs::path& p) { std::ofstream(p) << bytes; };
  const fs::path outside = home / "fora.md", sibling = vault / "Minha.md";
  put(outside);
  put(sibling);
  put(home / "fora.txt");
  fs::create_directories(home / "Outra" / "Importado do Keep");
  put(home / "Outra" / "Importado do Keep" / "Velha.md");
  // A link inside the folder that points outside it. Its name has the right form and its target
  // the right content, but it is not a file that a run wrote.
  fs::create_symlink(outside, keep() / "Elo.md");
  fs::create_directories(keep() / "Sub");
  put(keep() / "Sub" / "Dentro.md");
  put(keep() / "Notas.txt");
  put(keep() / ".0123456789ab.md.part");   // a run's copy: goes
  put(keep() / ".0123456789ab.txt.part");  // not a run's form
  put(keep() / "Refusada.md");             // tried first and refused: the user's
  put(keep() / "Tomada 2.md");             // the name the older run took: goes
  put(keep() / "Outra tomada.md");         // inode another file's: stays
  put(keep() / "Pega.md");                 // the run's own file under the name it took: goes
  put(keep() / "Mudada.md");               // the run's own file, changed since: stays
  // The device and inode numbers tell one file from another even when name and content agree. They
  // are read after the files are made so that the list can name the right file, or on purpose a
  // wrong one.
  struct stat st = {}, changed = {}, other = {};
  ASSERT_EQ(::stat((keep() / "Pega.md").c_str(), &st), 0);
  ASSERT_EQ(::stat(outside.c_str(), &other), 0);  // a file that surely is not "Outra tomada.md"
  ASSERT_EQ(::stat((keep() / "Mudada.md").c_str(), &changed), 0);
  const std::string k = keep().string() + "/";
  // A part line opens the entries of one note, and the path lines after it are the names tried for
  // it. Without inode numbers the last name before the next part line is taken as the one used, so
  // "Refusada.md" stays and "Tomada 2.md" goes. The other part lines name files that do not exist;
  // they give each path a note of its own, so that it is judged by its own form.
  const Json old_lines[] = {
      {{"part", (home / "fora.txt").string()}},
      {{"part", k + ".0123456789ab.md.part"}},
      {{"part", k + ".0123456789ab.txt.part"}},
      {{"path", k + "Refusada.md"}, {"hash", hash}},
      {{"path", k + "Tomada 2.md"}, {"hash", hash}},
      {{"part", k + ".aaaaaaaaaaaa.md.part"}},
      {{"path", k + "../Minha.md"}, {"hash", hash}},
      {{"part", k + ".bbbbbbbbbbbb.md.part"}},
      {{"path", k + "Elo.md"}, {"hash", hash}},
      {{"part", k + ".cccccccccccc.md.part"}},
      {{"path", k + "Sub/Dentro.md"}, {"hash", hash}},
      {{"part", k + ".dddddddddddd.md.part"}},
      {{"path", k + "Notas.txt"}, {"hash", hash}},
      {{"part", k + ".eeeeeeeeeeee.md.part"}},
      {{"path", (home / "Outra" / "Importado do Keep" / "Velha.md").string()}, {"hash", hash}},
      {{"part", k + ".ffffffffffff.md.part"}},
      {{"path", outside.string()}, {"hash", hash}},
      {{"part", k + ".101010101010.md.part"}},
      {{"path", k + "Outra tomada.md"},
       {"hash", hash},
       {"dev", uint64_t(other.st_dev)},
       {"ino", uint64_t(other.st_ino)}},
      {{"part", k + ".202020202020.md.part"}},
      {{"path", k + "Pega.md"}, {"hash", hash}, {"dev", uint64_t(st.st_dev)}, {"ino", uint64_t(st.st_ino)}},
      {{"part", k + ".303030303030.md.part"}},
      {{"path", k + "Mudada.md"},
       {"hash", "outra"},
       {"dev", uint64_t(changed.st_dev)},
       {"ino", uint64_t(changed.st_ino)}},
  };
  fs::create_directories(data / "tmp");
  {
    // The inner block closes the stream, and with it writes out the whole list, before the program
    // starts and reads it.
    std::ofstream j(data / "tmp" / "importacao-0a0b0c0d0e0f.jsonl");
    for (const auto& l : old_lines) j << l.dump() << "\n";
  }
  // No import has run, so nothing is recorded and this list is all that may remain. Missing from
  // it are the one proper copy, "Tomada 2.md" and "Pega.md", the last with matching inode numbers
  // and hash. "Mudada.md" has the right inode but another hash, and "Outra tomada.md" the right
  // hash but another file's inode.
  expect_only_recorded("after the sweep", {"Elo.md", "Notas.txt", ".0123456789ab.txt.part", "Refusada.md",
                                           "Outra tomada.md", "Mudada.md", "Sub"});
  // The listing covers just the top of the Keep folder, so the files beyond it and the one in its
  // subfolder are read one by one.
  for (const fs::path& p : {outside, sibling, home / "fora.txt", home / "Outra" / "Importado do Keep" / "Velha.md",
                            keep() / "Sub" / "Dentro.md"})
    EXPECT_EQ(file_text(p), bytes) << p;
}

TEST_F(ImportKilled, NothingGoesWhenTheKeepFolderIsALink) {
  const fs::path elsewhere = home / "Alhures";
  fs::create_directories(elsewhere);
  std::ofstream(elsewhere / ".0123456789ab.md.part") << "x";
  // The Keep folder is itself a link here. The listed file has exactly the form of a run's copy,
  // so the link is the only thing that can hold the sweep back.
  fs::create_directory_symlink(elsewhere, keep());
  fs::create_directories(data / "tmp");
  std::ofstream(data / "tmp" / "importacao-0a0b0c0d0e0f.jsonl")
      << Json{{"part", (keep() / ".0123456789ab.md.part").string()}}.dump() << "\n";
  Outcome r = repl({call("import_batches", {{"scope", "personal"}})});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(fs::exists(elsewhere / ".0123456789ab.md.part"));
  // The list goes even though nothing it names was removed, so the next start does not meet it
  // again.
  EXPECT_FALSE(fs::exists(data / "tmp" / "importacao-0a0b0c0d0e0f.jsonl"));
}
