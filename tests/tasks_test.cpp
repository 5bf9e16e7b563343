// Projects, board columns and the task record, on a real encrypted database through the command
// dispatcher.
#include "tasks.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tasks_fixture.h"

namespace {

// Ids 1 to 3 hold only for the first project of a fresh database, so this text can be compared
// with project 1's board alone. A second project's default board has ids 4 to 6.
const std::string default_columns = R"([{"id":1,"name":"A fazer","color":"#8A93B4","wip":null,"done":false},)"
                                    R"({"id":2,"name":"Fazendo","color":"#E0A800","wip":3,"done":false},)"
                                    R"({"id":3,"name":"Feito","color":"#1D6B45","wip":null,"done":true}])";

// --- projects ---

TEST_F(Work, ProjectWithoutSetupGetsTheDefaultBoard) {
  // The name is stored without its outer whitespace, line break included, and a null description
  // becomes an empty text. The answer is the bare id of the new project.
  EXPECT_EQ(ok("project_save", R"({"scope":"personal","name":"  Alfa \n","description":null})"), "1");
  EXPECT_EQ(ok("board_get", R"({"projectId":1})"), R"({"columns":)" + default_columns + R"(,"tasks":[]})");
  // In SQLite, joining NULL with || makes the whole result NULL, so the unset review day goes
  // through coalesce to keep the other fields visible.
  EXPECT_EQ(text("SELECT name || '|' || description || '|' || methods || '|' || focus_rule || '|' || "
                 "coalesce(review_day, 'none') || '|' || status FROM projects"),
            R"(Alfa||["kanban","lista"]|mit3|none|ativo)");
  EXPECT_EQ(audit(), "project.create {\"id\":1}\n");
}

// The door refuses a scope that is no scope key before the body looks at the name.
TEST_F(Work, ProjectNameAndScopeAreChecked) {
  // The first case has both a bad scope and a blank name and gets the scope message. The second
  // shows that a non-breaking space and a tab count as blank. Scope keys are case-sensitive, and
  // the part after "org:" may not be empty, hold a space or hold accented letters. Giving an id
  // doesn't skip the check.
  struct Case {
    const char* args;
    const char* want;
  } cases[] = {
      {R"({"scope":"org:","name":"   "})", "escopo inválido"},
      {R"({"scope":"personal","name":"\u00a0\t"})", "dê um nome ao projeto"},
      {R"({"scope":"org:","name":"A"})", "escopo inválido"},
      {R"({"scope":"Personal","name":"A"})", "escopo inválido"},
      {R"({"scope":"org:ação","name":"A"})", "escopo inválido"},
      {R"({"scope":"org:a b","name":"A"})", "escopo inválido"},
      {R"({"id":1,"scope":"org:","name":"A"})", "escopo inválido"},
  };
  for (const auto& c : cases) EXPECT_EQ(err("project_save", c.args), c.want) << c.args;
  EXPECT_EQ(ok("project_save", R"({"scope":"org:acme-01","name":"A"})"), "1");
  // One row and one audit entry after seven refusals: a refused call leaves neither.
  EXPECT_EQ(count("SELECT count(*) FROM projects"), 1);
  EXPECT_EQ(audit(), "project.create {\"id\":1}\n");
}

TEST_F(Work, ProjectSetupGivesColumnsMethodsAndRules) {
  // In the array form the first slot is the id, so "Pronto" is taken for an id, and the refusal
  // names that member and not a missing name.
  EXPECT_EQ(err("project_save", R"({"scope":"personal","name":"P","setup":{"methods":[],"columns":[["Pronto"]]}})"),
            "`setup.columns[0].id` precisa ser um número inteiro")
      << "a column given as an array is read by position";
  EXPECT_EQ(count("SELECT count(*) FROM projects"), 0);

  // Each odd value here has its own outcome. Methods lose the unknown "xyz" and the second
  // "lista", and "kanban" comes out first though it was sent second. The id 99 is ignored, as a
  // new project's columns get fresh ids. A wip of 0 becomes null. Column names are trimmed, while
  // the description keeps its spaces.
  EXPECT_EQ(ok("project_save", R"({"scope":"personal","name":"P","description":"  com espaços  ","setup":{
      "methods":["lista","kanban","xyz","lista","okr"],"preset":"agencia","reviewDay":6,
      "columns":[{"id":99,"name":"Backlog","wip":0,"done":false},
                 {"name":" Em revisão ","color":"#123456","wip":2,"done":false},
                 {"name":"Pronto","done":true}]}})"),
            "1");
  EXPECT_EQ(ok("board_get", R"({"projectId":1})"),
            R"({"columns":[{"id":1,"name":"Backlog","color":null,"wip":null,"done":false},)"
            R"({"id":2,"name":"Em revisão","color":"#123456","wip":2,"done":false},)"
            R"({"id":3,"name":"Pronto","color":null,"wip":null,"done":true}],"tasks":[]})");
  // Positions count from 1 in list order and are stored as real numbers, hence "1.0" and not "1".
  EXPECT_EQ(text("SELECT group_concat(ord, ',') FROM board_columns"), "1.0,2.0,3.0");
  EXPECT_EQ(text("SELECT description || '|' || methods || '|' || preset || '|' || focus_rule || '|' || review_day "
                 "FROM projects"),
            R"(  com espaços  |["kanban","lista","okr"]|agencia|mit3|6)");
}

TEST_F(Work, SetupWithoutColumnsGetsTheDefaultBoard) {
  // An empty column list in a setup means the default board, whereas columns_save refuses an empty
  // list. The method list gains "kanban" even when the caller doesn't send it.
  ok("project_save", R"({"scope":"personal","name":"S","setup":{"methods":["scrum"],"columns":[]}})");
  EXPECT_EQ(text("SELECT methods || focus_rule FROM projects"), R"(["kanban","scrum"]mit3)");
  EXPECT_EQ(ok("board_get", R"({"projectId":1})"), R"({"columns":)" + default_columns + R"(,"tasks":[]})");
}

TEST_F(Work, SetupThatFailsItsCheckCreatesNothing) {
  // The second case breaks two rules and gets the focus rule message, so that check comes before
  // the one on reviewDay. Focus rules are case-sensitive: "MIT3" is refused while "mit3" is the
  // default. The values 7 and -1 lie just outside the accepted 0 to 6. In the last case a valid
  // column comes before the blank one, and still nothing is created.
  struct Case {
    const char* setup;
    const char* want;
  } cases[] = {
      {R"({"methods":[],"focusRule":"MIT3"})", "regra do foco desconhecida"},
      {R"({"methods":[],"focusRule":"MIT3","reviewDay":9})", "regra do foco desconhecida"},
      {R"({"methods":[],"reviewDay":7})", "dia da revisão inválido"},
      {R"({"methods":[],"reviewDay":-1})", "dia da revisão inválido"},
      {R"({"methods":[],"columns":[{"name":"A","done":false},{"name":" \u2003","done":true}]})",
       "toda coluna precisa de nome"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(err("project_save", std::string(R"({"scope":"personal","name":"P","setup":)") + c.setup + "}"), c.want)
        << c.setup;
  // Counts can't be negative, so a sum of zero means that both tables are empty.
  EXPECT_EQ(count("SELECT count(*) FROM projects") + count("SELECT count(*) FROM board_columns"), 0);
  // These setups cover both ends of the reviewDay range, 0 and 6, and leave members out in turn. A
  // missing focus rule is stored as mit3 and a missing day as NULL, printed below as "-".
  for (const char* setup : {R"({"methods":[],"reviewDay":0,"focusRule":"135"})", R"({"methods":[],"reviewDay":6})",
                            R"({"methods":[],"focusRule":"ivy"})"})
    ok("project_save", std::string(R"({"scope":"personal","name":"P","setup":)") + setup + "}");
  EXPECT_EQ(text("SELECT group_concat(focus_rule || '/' || coalesce(review_day, '-'), ',') FROM projects"),
            "135/0,mit3/6,ivy/-");
}

TEST_F(Work, UpdatingAProjectChangesOnlyScopeNameAndDescription) {
  project("Antes");
  // The setup sent with an id has no effect: methods, focus rule and the three default columns
  // stay as creation left them. The name is trimmed, the description is not.
  ok("project_save",
     R"({"id":1,"scope":"org:acme","name":" Depois ","description":" d ","setup":{"methods":["gtd"],"focusRule":"ivy",
        "columns":[{"name":"Só","done":true}]}})");
  EXPECT_EQ(text("SELECT scope || '|' || name || '|' || description || '|' || methods || '|' || focus_rule FROM "
                 "projects"),
            R"(org:acme|Depois| d |["kanban","lista"]|mit3)");
  EXPECT_EQ(count("SELECT count(*) FROM board_columns"), 3);
  EXPECT_EQ(audit(), "project.create {\"id\":1}\nproject.update {\"id\":1}\n");
}

TEST_F(Work, UpdatingAProjectThatDoesNotExistFailsAndChangesNothing) {
  project("Único");
  // An unknown id is an error and doesn't create a project. project_para, project_review_done and
  // project_archive differ: they answer null for an unknown id.
  EXPECT_EQ(err("project_save", R"({"id":42,"scope":"personal","name":"Outro"})"), "projeto não encontrado");
  EXPECT_EQ(text("SELECT group_concat(id || name) FROM projects"), "1Único");
  EXPECT_EQ(audit(), "project.create {\"id\":1}\n");
}

TEST_F(Work, ProjectCreationInsideACallersTransactionNestsInIt) {
  // SQLite refuses a BEGIN inside an open transaction, so project_upsert has to work within the
  // caller's one and must neither commit it nor roll it back.
  exec("BEGIN");
  auto id = project_upsert(conn(), std::nullopt, "personal", "Automação", "", std::nullopt);
  ASSERT_TRUE(id.ok()) << id.error();
  EXPECT_EQ(sqlite3_get_autocommit(conn()), 0) << "the caller's transaction is still open";
  // The setup is filled by position, and "x" sits in the focus rule's place. The call fails its
  // check while the caller's transaction holds a good project.
  auto bad = project_upsert(conn(), std::nullopt, "personal", "Ruim", "",
                            MethodSetup{{}, std::nullopt, std::string("x"), std::nullopt, {}});
  EXPECT_EQ(bad.error(), "regra do foco desconhecida");
  // The three columns of the earlier project are still there, so the failed call undid nothing
  // that the caller had already written.
  EXPECT_EQ(count("SELECT count(*) FROM board_columns WHERE project_id = " + std::to_string(*id)), 3);
  // The rollback would leave the project in place if project_upsert had committed by itself.
  exec("ROLLBACK");
  EXPECT_EQ(count("SELECT count(*) FROM projects"), 0);

  // A failure after the insert takes the whole project back, and only it.
  exec("BEGIN");
  // This project is made before the trigger exists, so its columns go in normally. It stands for
  // the caller's earlier work, which must survive the next failure.
  project_upsert(conn(), std::nullopt, "personal", "Fica", "", std::nullopt).value();
  // The trigger stops the column insert, which comes after the project's own insert. RAISE(ABORT)
  // undoes just the failing statement and keeps the transaction open, so the row for "Some" would
  // stay unless project_upsert took it back itself.
  exec("CREATE TEMP TRIGGER no_columns BEFORE INSERT ON board_columns BEGIN SELECT RAISE(ABORT, 'sem colunas'); END");
  auto failed = project_upsert(conn(), std::nullopt, "personal", "Some", "", std::nullopt);
  EXPECT_EQ(failed.error(), "sem colunas");
  // COMMIT needs an open transaction, so this step also depends on the failed call having left the
  // caller's one alone.
  exec("COMMIT");
  EXPECT_EQ(text("SELECT group_concat(name) FROM projects"), "Fica");
}

TEST_F(Work, ProjectMethods) {
  project();
  EXPECT_EQ(err("project_methods", R"({"id":9,"setup":{"methods":["gtd"]}})"), "projeto não encontrado");
  // Unknown and repeated methods are dropped and "kanban" is added: gtd, gtd, foo is stored as
  // kanban, gtd.
  ok("project_methods", R"({"id":1,"setup":{"methods":["gtd","gtd","foo"],"focusRule":"135","reviewDay":2}})");
  // The three fields are joined without separators, so the ending "1352" is focus rule 135
  // followed by review day 2.
  EXPECT_EQ(text("SELECT methods || focus_rule || review_day FROM projects"), R"(["kanban","gtd"]1352)");
  // The two nulls act differently: a null focus rule keeps the stored 135, while a null reviewDay
  // clears the stored 2.
  ok("project_methods", R"({"id":1,"setup":{"methods":[],"focusRule":null,"reviewDay":null}})");
  EXPECT_EQ(text("SELECT methods || focus_rule || coalesce(review_day, '-') FROM projects"), R"(["kanban"]135-)");
  EXPECT_EQ(err("project_methods", R"({"id":1,"setup":{"methods":[],"reviewDay":7}})"), "dia da revisão inválido");
  // Column names in the setup are checked by this command too, although its successful calls above
  // send no columns.
  EXPECT_EQ(err("project_methods", R"({"id":1,"setup":{"methods":[],"columns":[{"name":"","done":true}]}})"),
            "toda coluna precisa de nome");
  // The audit keeps the methods as they were sent, duplicates and unknown names included, and not
  // the cleaned list that is stored. The three refused calls add no entry.
  EXPECT_EQ(audit(),
            "project.create {\"id\":1}\n"
            "project.methods {\"id\":1,\"methods\":[\"gtd\",\"gtd\",\"foo\"]}\n"
            "project.methods {\"id\":1,\"methods\":[]}\n");
}

TEST_F(Work, ProjectParaDrawerAndFolder) {
  project();
  // A path is trimmed, and a blank, empty or absent one is stored as NULL. Two dots are refused
  // wherever they stand, even inside a name such as "a..b", and so is a colon, as in "x:y". A
  // leading slash or backslash is refused as well.
  struct Case {
    const char* args;
    const char* want;  // stored kind|path, or the message
    bool ok;
  } cases[] = {
      {R"({"id":1,"kind":"area","brainPath":" Clientes/ACME "})", "area|Clientes/ACME", true},
      {R"({"id":1,"kind":"resource","brainPath":"   "})", "resource|NULL", true},
      {R"({"id":1,"kind":"project","brainPath":"x/y"})", "project|x/y", true},
      {R"({"id":1,"kind":"project"})", "project|NULL", true},
      {R"({"id":1,"kind":"area","brainPath":""})", "area|NULL", true},
      {R"({"id":1,"kind":"Area"})", "gaveta desconhecida", false},
      {R"({"id":1,"kind":"area","brainPath":"../x"})", "a pasta precisa ser um caminho dentro da base de conhecimento",
       false},
      {R"({"id":1,"kind":"area","brainPath":"a..b"})", "a pasta precisa ser um caminho dentro da base de conhecimento",
       false},
      {R"({"id":1,"kind":"area","brainPath":"/abs"})", "a pasta precisa ser um caminho dentro da base de conhecimento",
       false},
      {R"({"id":1,"kind":"area","brainPath":"\\x"})", "a pasta precisa ser um caminho dentro da base de conhecimento",
       false},
      {R"({"id":1,"kind":"area","brainPath":"C:\\x"})", "a pasta precisa ser um caminho dentro da base de conhecimento",
       false},
      {R"({"id":1,"kind":"area","brainPath":"x:y"})", "a pasta precisa ser um caminho dentro da base de conhecimento",
       false},
  };
  for (const auto& c : cases) {
    // Every case starts from the same known row. Without this reset, a path left by the case
    // before could pass for a result, and a refused call couldn't be seen to change nothing.
    exec("UPDATE projects SET para_kind = 'project', brain_path = 'antes'");
    if (c.ok) {
      EXPECT_EQ(ok("project_para", c.args), "null");
      // Joining a NULL path would make the whole text NULL, so coalesce gives it a printable form.
      // The refusal branch can do without, because its path must still be "antes".
      EXPECT_EQ(text("SELECT para_kind || '|' || coalesce(brain_path, 'NULL') FROM projects"), c.want) << c.args;
    } else {
      EXPECT_EQ(err("project_para", c.args), c.want) << c.args;
      EXPECT_EQ(text("SELECT para_kind || '|' || brain_path FROM projects"), "project|antes");
    }
  }
  EXPECT_EQ(ok("project_para", R"({"id":77,"kind":"area"})"), "null");
}

TEST_F(Work, ProjectReviewDayOnTheCalendar) {
  project();
  // 2028 is a leap year, so 29 February exists. The same day in 2025 is refused below.
  EXPECT_EQ(ok("project_review_done", R"({"id":1,"day":"2028-02-29"})"), "null");
  EXPECT_EQ(text("SELECT review_at FROM projects"), "2028-02-29");
  // The form is strict: slashes, a one-digit month, a trailing space and a full-width digit all
  // fail. Dates that are well formed but not on the calendar, such as 2025-13-45, get the same
  // message.
  for (const char* day : {"2025/01/01", "2025-1-01", "2025-01-01 ", "２025-01-01", "2025-13-45", "2025-02-29"})
    EXPECT_EQ(err("project_review_done", std::string(R"({"id":1,"day":")") + day + "\"}"),
              "data no formato AAAA-MM-DD");
  // An unknown project is answered with null, as a known one is. Neither call adds an audit entry,
  // so the log still holds just the creation.
  EXPECT_EQ(ok("project_review_done", R"({"id":5,"day":"2025-01-01"})"), "null");
  EXPECT_EQ(audit(), "project.create {\"id\":1}\n");
}

TEST_F(Work, ArchivingStampsAgainAndUnarchivingClears) {
  project();
  // The old stamp tells a fresh one apart: if archiving kept an existing time, the comparison with
  // '2020' below would fail. That comparison works on text because ISO dates sort in time order,
  // and each underscore in the LIKE pattern matches exactly one character.
  exec("UPDATE projects SET archived_at = '2000-01-01T00:00:00.000Z'");
  EXPECT_EQ(ok("project_archive", R"({"id":1,"archived":true})"), "null");
  EXPECT_EQ(
      count("SELECT count(*) FROM projects WHERE archived_at > '2020' AND archived_at LIKE '____-__-__T__:__:__.___Z'"),
      1);
  EXPECT_EQ(ok("project_archive", R"({"id":1,"archived":false})"), "null");
  // Unarchiving twice and archiving an unknown project both succeed, and each call is still
  // written to the audit.
  EXPECT_EQ(ok("project_archive", R"({"id":1,"archived":false})"), "null");
  EXPECT_EQ(ok("project_archive", R"({"id":8,"archived":true})"), "null");
  EXPECT_EQ(text("SELECT coalesce(archived_at, 'NULL') FROM projects"), "NULL");
  EXPECT_EQ(count("SELECT count(*) FROM board_columns"), 3);
  EXPECT_EQ(audit(),
            "project.create {\"id\":1}\nproject.archive {\"id\":1}\nproject.unarchive {\"id\":1}\n"
            "project.unarchive {\"id\":1}\nproject.archive {\"id\":8}\n");
}

TEST_F(Work, ProjectListOrderCountsAndMethods) {
  EXPECT_EQ(ok("projects_list"), "[]");
  project("Beta");
  project("alpha");
  project("Aardvark");
  ok("project_archive", R"({"id":3,"archived":true})");
  // This text isn't JSON, and the list in the next statement holds a number among its names. Both
  // rows are read as just "kanban": one bad item discards the whole list, so "okr" is lost too.
  exec("UPDATE projects SET methods = 'não é JSON' WHERE id = 1");
  exec("UPDATE projects SET methods = '[\"okr\",1]' WHERE id = 2");
  task(1);                     // A fazer: open
  task(1, R"("columnId":3)");  // Feito: done
  task(1, R"("columnId":3)");
  // A task without a column counts as open. Project 1 therefore shows one open task, this one, and
  // two done tasks, those in Feito.
  exec("UPDATE tasks SET column_id = NULL WHERE id = 1");  // no column: still open
  // Active projects come first and archived ones last, so Aardvark closes the list despite its
  // name. Within a group the case of letters is ignored: "alpha" goes before "Beta", though a
  // plain byte comparison would put the capital B first.
  EXPECT_EQ(ok("projects_list"),
            R"([{"id":2,"scope":"personal","name":"alpha","description":"","archived":false,"open":0,"done":0,)"
            R"("methods":["kanban"],"preset":null,"focusRule":"mit3","reviewDay":null,"reviewAt":null,)"
            R"("paraKind":"project","brainPath":null},)"
            R"({"id":1,"scope":"personal","name":"Beta","description":"","archived":false,"open":1,"done":2,)"
            R"("methods":["kanban"],"preset":null,"focusRule":"mit3","reviewDay":null,"reviewAt":null,)"
            R"("paraKind":"project","brainPath":null},)"
            R"({"id":3,"scope":"personal","name":"Aardvark","description":"","archived":true,"open":0,"done":0,)"
            R"("methods":["kanban","lista"],"preset":null,"focusRule":"mit3","reviewDay":null,"reviewAt":null,)"
            R"("paraKind":"project","brainPath":null}])");
}

// --- board columns ---

TEST_F(Work, ColumnsSavedReversedTakeNewPositionsAndCatchLooseTasks) {
  project();
  int64_t loose = task(1);
  exec("UPDATE tasks SET column_id = NULL");
  // The list order sets the new positions, whatever the ids, and object and array columns can be
  // mixed. The loose task goes to the first column of the new list, here Feito, and gets a
  // completion time because that is a done column.
  std::string board = ok("columns_save", R"({"projectId":1,"columns":[
      {"id":3,"name":"Feito","color":"#1D6B45","done":true},{"id":2,"name":"Fazendo","wip":3,"done":false},
      [1,"A fazer","#8A93B4",null,false]]})");
  // Only the part before the tasks is compared, since the task record carries times that change
  // from run to run. Fazendo was sent without a color, so its stored one is cleared and not kept.
  EXPECT_EQ(board.substr(0, board.find(",\"tasks\"")),
            R"({"columns":[{"id":3,"name":"Feito","color":"#1D6B45","wip":null,"done":true},)"
            R"({"id":2,"name":"Fazendo","color":null,"wip":3,"done":false},)"
            R"({"id":1,"name":"A fazer","color":"#8A93B4","wip":null,"done":false}])");
  EXPECT_EQ(text("SELECT group_concat(id || ':' || ord, ' ') FROM (SELECT * FROM board_columns ORDER BY id)"),
            "1:3.0 2:2.0 3:1.0");
  EXPECT_EQ(task_field(loose, "column_id"), "3");
  EXPECT_NE(task_field(loose, "done_at"), "NULL");
}

TEST_F(Work, ColumnLeftOutIsDeletedAndItsTasksMoveToTheFirst) {
  project();
  int64_t doing = task(1, R"("columnId":2)");
  int64_t done = task(1, R"("columnId":3)");
  // An uncommon position makes it visible that the move changes the task's column and leaves its
  // ord alone.
  exec("UPDATE tasks SET ord = 7.5 WHERE id = " + std::to_string(doing));
  ok("columns_save",
     R"({"projectId":1,"columns":[{"id":1,"name":"A fazer","done":false},{"id":3,"name":"Feito","done":true}]})");
  EXPECT_EQ(count("SELECT count(*) FROM board_columns WHERE id = 2"), 0);
  EXPECT_EQ(task_field(doing, "column_id || '|' || ord"), "1|7.5");
  EXPECT_EQ(task_field(done, "column_id"), "3");
}

TEST_F(Work, DoneFirstColumnAndSwitchedFlagsMoveCompletionTimes) {
  project();
  int64_t doing = task(1, R"("columnId":2)");
  int64_t done = task(1, R"("columnId":3)");
  // Kept for comparison: the later save must not give a new completion time to a task that was
  // already done.
  const std::string first_done_at = task_field(done, "done_at");
  // "Fazendo" leaves; the first column of the new list is a done column.
  ok("columns_save",
     R"({"projectId":1,"columns":[{"id":3,"name":"Feito","done":true},{"id":1,"name":"A fazer","done":false}]})");
  // The task from the deleted Fazendo lands in Feito, now first in the list, and so becomes done
  // without anyone moving it there.
  EXPECT_EQ(task_field(doing, "column_id"), "3");
  EXPECT_NE(task_field(doing, "done_at"), "NULL");
  EXPECT_EQ(task_field(done, "done_at"), first_done_at);
  // Switching the flag off clears the times; on again gives them back.
  ok("columns_save",
     R"({"projectId":1,"columns":[{"id":3,"name":"Feito","done":false},{"id":1,"name":"A fazer","done":false}]})");
  // Both tasks sit in Feito by now, so switching off that one flag clears every completion time in
  // the table.
  EXPECT_EQ(count("SELECT count(*) FROM tasks WHERE done_at IS NOT NULL"), 0);
  ok("columns_save",
     R"({"projectId":1,"columns":[{"id":1,"name":"A fazer","done":true},{"id":3,"name":"Feito","done":false}]})");
  EXPECT_EQ(count("SELECT count(*) FROM tasks WHERE done_at IS NOT NULL"), 0) << "no task sits in A fazer";
  // A task created directly in a done column gets its completion time at once, without a move.
  int64_t todo = task(1, R"("columnId":1)");
  EXPECT_NE(task_field(todo, "done_at"), "NULL");
}

TEST_F(Work, WipLimitsOfZeroOrLessMeanNoLimit) {
  project();
  // Columns without an id are new, so these get 4 to 6, and the three old ones, absent from the
  // list, are deleted. That is why the project still has three columns afterwards.
  std::string board = ok("columns_save", R"({"projectId":1,"columns":[{"name":"A","wip":0,"done":false},
      {"name":"B","wip":-2,"done":false},{"name":"C","wip":2,"done":true}]})");
  EXPECT_EQ(board, R"({"columns":[{"id":4,"name":"A","color":null,"wip":null,"done":false},)"
                   R"({"id":5,"name":"B","color":null,"wip":null,"done":false},)"
                   R"({"id":6,"name":"C","color":null,"wip":2,"done":true}],"tasks":[]})");
  EXPECT_EQ(count("SELECT count(*) FROM board_columns WHERE project_id = 1"), 3);
}

TEST_F(Work, AnotherProjectsColumnIsRefusedAndBothBoardsStay) {
  project("Um");
  project("Dois");
  task(1, R"("columnId":2)");
  task(2, R"("columnId":6)");
  // The whole boards are kept as text, tasks and completion times included, so any change on
  // either side shows up in the comparisons below.
  const std::string one = ok("board_get", R"({"projectId":1})");
  const std::string two = ok("board_get", R"({"projectId":2})");
  // Column 5 belongs to project 2, whose default board has ids 4 to 6. It stands last in the list,
  // after a new column and a rename that are valid alone, so the refusal must leave those
  // unapplied too.
  EXPECT_EQ(
      err("columns_save", R"({"projectId":1,"columns":[{"name":"Nova","done":false},{"id":1,"name":"X","done":true},
      {"id":5,"name":"Roubada","done":false}]})"),
      "coluna de outro projeto");
  EXPECT_EQ(ok("board_get", R"({"projectId":1})"), one);
  EXPECT_EQ(ok("board_get", R"({"projectId":2})"), two);
  EXPECT_EQ(count("SELECT count(*) FROM board_columns"), 6);
}

TEST_F(Work, ColumnListsThatFailTheirChecksChangeNothing) {
  project();
  const std::string before = ok("board_get", R"({"projectId":1})");
  EXPECT_EQ(err("columns_save", R"({"projectId":1,"columns":[]})"), "o quadro precisa de pelo menos uma coluna");
  // The valid new column before the blank one shows that a bad entry refuses the whole list, and
  // not just itself.
  EXPECT_EQ(err("columns_save",
                R"({"projectId":1,"columns":[{"name":"Nova","done":false},{"id":2,"name":"  ","done":false}]})"),
            "toda coluna precisa de nome");
  // The done flag has no default: a column without it is refused, and the message gives the
  // column's index, counted from 0.
  EXPECT_EQ(err("columns_save", R"({"projectId":1,"columns":[{"name":"Sem done"}]})"),
            "`columns[0].done` é obrigatório");
  EXPECT_EQ(err("columns_save", R"({"projectId":1,"columns":{}})"),
            "`columns` precisa ser uma lista");
  EXPECT_EQ(ok("board_get", R"({"projectId":1})"), before);
}

TEST_F(Work, UnknownProjectHasAnEmptyBoardAndNoNewColumns) {
  // Reading the board of an unknown project is no error. Saving columns for it fails at the
  // foreign key, so the caller gets SQLite's own English message and the insert leaves nothing
  // behind.
  EXPECT_EQ(ok("board_get", R"({"projectId":12})"), R"({"columns":[],"tasks":[]})");
  EXPECT_EQ(err("columns_save", R"({"projectId":12,"columns":[{"name":"A","done":false}]})"),
            "FOREIGN KEY constraint failed");
  EXPECT_EQ(count("SELECT count(*) FROM board_columns"), 0);
}

TEST_F(Work, ColumnResolution) {
  project("Um");
  project("Dois");
  EXPECT_EQ(*task_column_resolve(conn(), 1, 2), 2);
  EXPECT_EQ(*task_column_resolve(conn(), 1, 5), 1) << "another project's column gives the first column";
  EXPECT_EQ(*task_column_resolve(conn(), 1, 999), 1);
  // With no column asked for, the first column of the project is the answer, the same as for an id
  // that doesn't exist.
  EXPECT_EQ(*task_column_resolve(conn(), 1, std::nullopt), 1);
  EXPECT_EQ(task_column_resolve(conn(), 77, std::nullopt).error(), "projeto não encontrado");
  // With its columns gone, project 2 still exists. Resolving a column then writes a new default
  // board and returns its first column, so this call can change the database. An unknown project
  // gets an error instead.
  exec("DELETE FROM board_columns WHERE project_id = 2");
  auto made = task_column_resolve(conn(), 2, std::nullopt);
  ASSERT_TRUE(made.ok()) << made.error();
  EXPECT_EQ(text("SELECT name FROM board_columns WHERE id = " + std::to_string(*made)), "A fazer");
  // The fields are joined without separators: "#E0A80030" is the color #E0A800, then wip 3, then
  // done 0. A dash stands for a NULL wip.
  EXPECT_EQ(text("SELECT group_concat(name || ord || coalesce(color, '-') || coalesce(wip, '-') || done, ' ') FROM "
                 "(SELECT * FROM board_columns WHERE project_id = 2 ORDER BY ord)"),
            "A fazer1.0#8A93B4-0 Fazendo2.0#E0A80030 Feito3.0#1D6B45-1");
}

// --- the task record ---

TEST(TaskRecord, KeyedFormWithOnlyTheRequiredMembers) {
  // projectId and title are the only members a record must have. The rest come out as null, or as
  // zero, false, an empty text or an empty list, according to the member.
  auto t = task_from_json(*json_parse(R"({"projectId":3,"title":"Ligar"})"));
  ASSERT_TRUE(t.ok()) << t.error();
  OJson j = *t;
  EXPECT_EQ(json_write(j),
            R"({"id":null,"projectId":3,"columnId":null,"title":"Ligar","notes":"","priority":0,"due":null,)"
            R"("estimateMin":null,"labels":[],"checklist":[],"notePath":null,"ord":0.0,"doneAt":null,)"
            R"("createdAt":null,"quadrant":null,"focusDay":null,"focusSlot":null,"spentMin":0,"schedStart":null,)"
            R"("schedMin":null,"milestone":false,"gtdList":null,"context":null,"energy":null,"waitingFor":null,)"
            R"("waitingSince":null,"points":null,"sprintId":null,"krId":null,"scopeId":null,"prio":null})");
}

TEST(TaskRecord, TextWriterMatchesTheTreeWriter) {
  // The second record fills every member, with the lowest and highest 64-bit integers, control
  // characters, multi-byte text and a nested checklist. The escapes stand in raw strings, so
  // json_parse decodes them and not the C++ compiler.
  const char* records[] = {
      R"({"projectId":3,"title":"Ligar"})",
      R"({"id":-9223372036854775808,"projectId":9223372036854775807,"columnId":0,"title":"a\"b\\c\n\t\r\b\f\u0001\u001f\u007f",
          "notes":"Ação 日本 😀","priority":-1,"due":"2025-01-01","estimateMin":5,"labels":["x","","é"],
          "checklist":[{"text":"a","done":false,"n":{"z":1,"a":[1,2.5,null]}},"s",3,-0.0,true,null,[]],
          "notePath":"a/b.md","ord":-0.0,"doneAt":"d","createdAt":"c","quadrant":1,"focusDay":"f","focusSlot":2,
          "spentMin":3,"schedStart":"s","schedMin":4,"milestone":true,"gtdList":"g","context":"c","energy":1,
          "waitingFor":"w","waitingSince":"ws","points":5,"sprintId":6,"krId":7,"scopeId":8,"prio":"{\"a\":1}"})",
  };
  for (const char* r : records) {
    Task t = *task_from_json(*json_parse(r));
    // These positions cover the shapes a number's text can take: whole values that need their
    // ".0", fractions, negatives, and sizes large or small enough for an exponent. The two writers
    // must agree on each.
    for (double ord : {0.0, 1.0, 2.5, 0.1, 1e15, 1e16, 1e20, 1e-7, 123456789.125, -3.0}) {
      t.ord = ord;
      std::string text;
      task_to_json(t, text);
      EXPECT_EQ(text, json_write(OJson(t))) << r << " ord " << ord;
    }
  }
  Task odd = *task_from_json(*json_parse(R"({"projectId":1,"title":"x"})"));
  // The bad bytes are set on the record directly, so they reach the writers without passing
  // through json_parse. The space after each hex escape matters: C++ takes as many hex digits as
  // follow, so "\xfe" joined to "byte" would swallow the b.
  odd.title = "bad \xff\xfe byte, then \xe2\x82 cut";
  // The first sequence is a surrogate encoded as three bytes, the second a slash encoded in two
  // bytes where one is enough. UTF-8 allows neither.
  odd.notes = "surrogate \xed\xa0\x80 and overlong \xc0\xaf";
  // JSON has no form for NaN, so both writers put null.
  odd.ord = std::nan("");
  std::string text;
  task_to_json(odd, text);
  EXPECT_EQ(text, json_write(OJson(odd)));
  EXPECT_NE(text.find(R"("ord":null)"), std::string::npos);
}

TEST(TaskRecord, ReadingRefusals) {
  // Eleven items, the fewest a positional record may have, from id to notePath. The closing
  // bracket is left off so that the cases can add more items. The twelfth is ord, as in the
  // ",1.5]" case.
  const std::string nulls11 = "[null,1,null,\"T\",\"\",0,null,null,[],[],null";
  // Members are checked in the record's order, not in the order of the text: with title 5 sent
  // before columnId "x", the refusal is about columnId. An integer must be written as one, so 2.0
  // and 1e2 fail. 9223372036854775808 is one more than a 64-bit integer holds. A list member may
  // be left out but not be null, and unknown members are ignored.
  struct Case {
    std::string json;
    std::string want;  // the refusal, or "" for a record that reads
  } cases[] = {
      {"{}", "`projectId` é obrigatório"},
      {R"({"projectId":1})", "`title` é obrigatório"},
      {R"({"projectId":1,"Title":"x"})", "`title` é obrigatório"},
      {R"({"projectId":1,"title":7})", "`title` precisa ser um texto"},
      {R"({"projectId":1,"title":"a","priority":2.0})", "`priority` precisa ser um número inteiro, sem casas decimais"},
      {R"({"projectId":1,"title":"a","priority":1e2})", "`priority` precisa ser um número inteiro, sem casas decimais"},
      {R"({"projectId":9223372036854775808,"title":"a"})",
       "`projectId` é um número grande demais"},
      {R"({"projectId":18446744073709551616,"title":"a"})",
       "`projectId` é um número grande demais"},
      {R"({"projectId":1,"title":"a","milestone":1})", "`milestone` precisa ser verdadeiro ou falso"},
      {R"({"projectId":1,"title":"a","labels":null})", "`labels` precisa ser uma lista"},
      {R"({"projectId":1,"title":"a","labels":["x",1]})", "`labels[1]` precisa ser um texto"},
      {R"({"projectId":1,"title":"a","notes":null})", "`notes` precisa ser um texto"},
      {R"({"projectId":1,"title":"a","ord":"1"})", "`ord` precisa ser um número"},
      {R"({"projectId":1,"title":"a","prio":{"moscow":"must"}})", "`prio` precisa ser um texto"},
      {R"({"title":5,"columnId":"x","projectId":1})", "`columnId` precisa ser um número inteiro"},
      {R"({"projectId":1,"title":"a","project":"P","column":"C","columnColor":null,"done":true})", ""},
      {R"({"projectId":1,"title":"a","title":"b"})", ""},
      {"7", "precisa ser um objeto"},
      {"[]", "precisa ser uma lista de 11 a 31 itens"},
      {"[null]", "precisa ser uma lista de 11 a 31 itens"},
      {"[null,1]", "precisa ser uma lista de 11 a 31 itens"},
      {"[null,1,null]", "precisa ser uma lista de 11 a 31 itens"},
      {R"([null,1,null,"T"])", "precisa ser uma lista de 11 a 31 itens"},
      {R"([null,1,null,"T","",0])", "precisa ser uma lista de 11 a 31 itens"},
      {R"([null,1,null,"T","",0,null])", "precisa ser uma lista de 11 a 31 itens"},
      {R"([null,1,null,"T","",0,null,null])", "precisa ser uma lista de 11 a 31 itens"},
      {R"([null,1,null,"T","",0,null,null,[],[]])", "precisa ser uma lista de 11 a 31 itens"},
      {nulls11 + "]", ""},
      {nulls11 + ",1.5]", ""},
  };
  for (const auto& c : cases) {
    auto t = task_from_json(*json_parse(c.json));
    EXPECT_EQ(t.ok() ? "" : t.error(), c.want) << c.json;
  }
  std::string long_array = "[null,1,null,\"T\"";
  // Four items plus one null for each i from 4 to 31 make 32, one over the limit.
  for (int i = 4; i < 32; ++i) long_array += ",null";
  long_array += "]";
  EXPECT_EQ(task_from_json(*json_parse(long_array)).error(), "`notes` precisa ser um texto")
      << "notes refuses null before the length is looked at";
  // The first 21 items, through milestone, have valid values, and the nulls for i from 21 to 31
  // bring the total to 32. The members after milestone accept null, so the length is all that can
  // be refused here.
  std::string too_long = nulls11 + ",1.5,null,null,null,null,null,0,null,null,false";
  for (int i = 21; i < 32; ++i) too_long += ",null";
  EXPECT_EQ(task_from_json(*json_parse(too_long + "]")).error(), "precisa ser uma lista de 11 a 31 itens");
  // Of two members with the same name the last one wins. The task builder of the fixture relies on
  // this when a test passes its own title after the default one.
  EXPECT_EQ(task_from_json(*json_parse(R"({"projectId":1,"title":"a","title":"b"})"))->title, "b");
  EXPECT_EQ(task_from_json(*json_parse(R"({"projectId":1,"title":"a","ord":3})"))->ord, 3.0);
  // prio is a text that happens to hold JSON. It is carried through as it stands, without being
  // parsed into the record.
  EXPECT_EQ(*task_from_json(*json_parse(R"({"projectId":1,"title":"a","prio":"{\"ice\":{}}"})"))->prio,
            R"({"ice":{}})");
}

TEST_F(Work, TaskArgumentRefusalsComeFromTheCommandLayer) {
  project();
  // The same refusals as from task_from_json, with the argument's name put in front: "title"
  // becomes "task.title", and the length message, which names no member, gets "task".
  EXPECT_EQ(err("task_save", R"({"task":[null,1,null,"T"]})"),
            "`task` precisa ser uma lista de 11 a 31 itens");
  EXPECT_EQ(err("task_save", R"({"task":{"projectId":1}})"),
            "`task.title` é obrigatório");
  EXPECT_EQ(count("SELECT count(*) FROM tasks"), 0);
  EXPECT_EQ(ok("task_save", R"({"task":[null,1,null,"Posicional","",0,null,null,[],[],null]})"), "1");
}

TEST_F(Work, TaskIsWrittenWithEveryMemberInOrder) {
  project();
  task(1, R"("checklist":[{"text":"a","done":false,"text":"b"},"solto",3],"prio":" {\"moscow\":\"must\"} ")");
  // Id, position and creation time are set to fixed values so that the whole record can be
  // compared as exact text.
  exec("UPDATE tasks SET id = 7, ord = 2.5, created_at = '2025-01-02T03:04:05.678Z'");
  // The default columns are skipped by their length, which leaves the text from the tasks on. In
  // the checklist the last "text" wins, and items that aren't objects are kept. The spaces around
  // the prio text stay too.
  EXPECT_EQ(ok("board_get", R"({"projectId":1})").substr(std::string(R"({"columns":)" + default_columns).size()),
            R"(,"tasks":[{"id":7,"projectId":1,"columnId":1,"title":"Tarefa","notes":"","priority":0,"due":null,)"
            R"("estimateMin":null,"labels":[],"checklist":[{"done":false,"text":"b"},"solto",3],"notePath":null,)"
            R"("ord":2.5,"doneAt":null,"createdAt":"2025-01-02T03:04:05.678Z","quadrant":null,"focusDay":null,)"
            R"("focusSlot":null,"spentMin":0,"schedStart":null,"schedMin":null,"milestone":false,"gtdList":null,)"
            R"("context":null,"energy":null,"waitingFor":null,"waitingSince":null,"points":null,"sprintId":null,)"
            R"("krId":null,"scopeId":null,"prio":" {\"moscow\":\"must\"} "}]})");
  EXPECT_EQ(task_field(7, "checklist"), R"([{"done":false,"text":"b"},"solto",3])");
}

TEST_F(Work, StoredValuesAreReadLeniently) {
  project();
  int64_t a = task(1);
  int64_t b = task(1);
  int64_t c = task(1);
  int64_t bad = task(1);
  // Lists are taken whole or not at all: labels with one number among them, or an object in place
  // of the checklist, read as empty. A milestone counts as set for 1 and not for 2, and prio keeps
  // any text.
  exec(
      "UPDATE tasks SET labels = '[\"x\",1]', checklist = '{\"a\":1}', milestone = 2, prio = 'qualquer  coisa', "
      "ord = 4 WHERE id = " +
      std::to_string(a));
  // Labels that aren't JSON read as empty, while spaces around a valid list do no harm.
  exec("UPDATE tasks SET labels = 'palavras soltas', checklist = ' [1] ', milestone = 1 WHERE id = " +
       std::to_string(b));
  exec("UPDATE tasks SET labels = ' [\"ok\"] ' WHERE id = " + std::to_string(c));
  // SQLite can keep text in a number column, so this row holds a slot that can't be read as a
  // number. The load still succeeds and leaves out this one row, with no error to the caller.
  exec("UPDATE tasks SET focus_slot = 'x' WHERE id = " + std::to_string(bad));
  auto board = board_load(conn(), 1);
  ASSERT_TRUE(board.ok()) << board.error();
  ASSERT_EQ(board->tasks.size(), 3u) << "the unreadable row is left out";
  const Task* ta = nullptr;
  for (const auto& t : board->tasks) {
    if (*t.id == a) ta = &t;
    EXPECT_NE(*t.id, bad);
    if (*t.id == b) {
      EXPECT_TRUE(t.labels.empty());
      EXPECT_EQ(Json(t.checklist).dump(), "[1]");
      EXPECT_TRUE(t.milestone);
    }
    if (*t.id == c) {
      EXPECT_EQ(t.labels, std::vector<std::string>{"ok"});
    }
  }
  ASSERT_NE(ta, nullptr);
  EXPECT_TRUE(ta->labels.empty());
  EXPECT_TRUE(ta->checklist.empty());
  EXPECT_FALSE(ta->milestone);
  EXPECT_EQ(*ta->prio, "qualquer  coisa");
  EXPECT_EQ(ta->ord, 4.0);
  // The position was set as the whole number 4 but is written as 4.0, the form of a real number.
  EXPECT_NE(ok("board_get", R"({"projectId":1})").find(R"("ord":4.0,)"), std::string::npos);
}

}  // namespace

TEST_F(Work, BoardWrittenAsTextEqualsTheRecordWriter) {
  int64_t p = project("Texto direto");
  // The builder writes its default title first, so the title given here replaces it, the last of
  // two equal members being the one that counts.
  task(p, R"("title":"Linha\nnova \u0007 e \"aspas\"","labels":["a/b","ç"],"estimateMin":30)");
  task(p, R"("title":"Segunda","checklist":[{"z":1,"a":{"y":2,"b":3}}],"ord":2.5)");
  auto g = db_lock(*app.db);
  ASSERT_TRUE(g.ok());
  auto board = board_load(g->conn(), p);
  ASSERT_TRUE(board.ok()) << board.error();
  std::string text;
  write_json(*board, text);
  // write_json writes the board straight to text, and the other side goes through a JSON tree. The
  // texts must match byte for byte, escapes and the nested checklist included.
  EXPECT_EQ(text, json_write(OJson(*board)));
}

// board_get reads every row into one record: nothing of a full row may stay in the next, emptier
// one, nor of a row left out as unreadable.
TEST_F(Work, BoardGetAnswersTheBoardsTextWithNothingCarriedFromRowToRow) {
  int64_t p = project("Linha a linha");
  // The order of the four tasks matters. The unreadable row, with a label and a due date of its
  // own, stands between the full task and the empty one, so a value left over from either would
  // show up in "Vazia".
  task(p, R"("title":"Cheia","notes":"notas","due":"2025-03-14","labels":["a","b"],"checklist":[{"text":"x"}],)"
          R"("estimateMin":30,"schedStart":"2025-03-14T09:00","schedMin":60,"ord":1)");
  int64_t bad = task(p, R"("title":"Ilegível","labels":["c"],"due":"2025-04-01","ord":2)");
  task(p, R"("title":"Vazia","ord":3)");
  int64_t old = task(p, R"("title":"Rótulos à moda antiga","ord":4)");
  exec("UPDATE tasks SET focus_slot = 'x' WHERE id = " + std::to_string(bad));
  // The doubled backslash puts the six characters of a JSON escape into the stored text. It has to
  // be read as ç and written out as that letter, as the last check expects.
  exec("UPDATE tasks SET labels = '[\"\\u00e7\", \"d\"]', checklist = ' [1] ' WHERE id = " + std::to_string(old));
  std::string expected;
  {
    // The inner block gives the lock back before board_get goes through the dispatcher to the same
    // database.
    auto g = db_lock(*app.db);
    ASSERT_TRUE(g.ok());
    auto board = board_load(g->conn(), p);
    ASSERT_TRUE(board.ok()) << board.error();
    ASSERT_EQ(board->tasks.size(), 3u);
    write_json(*board, expected);
  }
  EXPECT_EQ(ok("board_get", "{\"projectId\":" + std::to_string(p) + "}"), expected);
  // Only "Vazia" can match this run of empty members: the full task has notes, and the last one
  // has labels. Finding it shows that nothing was carried into that row.
  EXPECT_NE(expected.find(R"("notes":"","priority":0,"due":null,"estimateMin":null,"labels":[],"checklist":[],)"
                          R"("notePath":null)"),
            std::string::npos);
  EXPECT_NE(expected.find(R"("labels":["ç","d"],"checklist":[1])"), std::string::npos);
}
