// Sprints with their closing report, objectives and key results, and project reports, on a real
// encrypted database migrated to the latest schema and through the command dispatcher.
#include "scrum.h"

#include <gtest/gtest.h>

#include "fixtures/live.h"

namespace {

// Helpers that write rows straight into the tables, so a test can set up states the commands would
// refuse or that need no command. The aliases Sprints, Okr and Reports further down all name this
// one type; they exist to give each group of tests its own suite name, so a change here reaches
// all three.
struct ScrumDb : LiveApp {
  // A project with the columns "A fazer" and "Feito" (done); gives the project's id.
  int64_t project(const std::string& name = "Projeto") {
    // sql_quote supplies the surrounding quotes itself, which is why none stand around the name
    // here, unlike the literal 'personal'.
    int64_t p = insert("INSERT INTO projects (scope, name) VALUES ('personal', " + sql_quote(name) + ")");
    // Both column ids are overwritten on each call. After a second project() they belong to the
    // newer project, so a test with two projects must create the first one's tasks before making
    // the second, or save the ids.
    todo_col = insert("INSERT INTO board_columns (project_id, name, ord, done) VALUES (" + std::to_string(p) +
                      ", 'A fazer', 1, 0)");
    done_col = insert("INSERT INTO board_columns (project_id, name, ord, done) VALUES (" + std::to_string(p) +
                      ", 'Feito', 2, 1)");
    return p;
  }
  // Gives text to splice unquoted into SQL: 7 becomes 7 and an empty optional becomes the keyword
  // NULL, so the column is really null rather than holding a string.
  static std::string opt(std::optional<int64_t> v) { return v ? std::to_string(*v) : "NULL"; }
  // Inserts the task directly, so no command rule applies: it can be put into a sprint that is
  // already closed, or have no column at all. The ord is a double, which lets a test slip a task
  // between two others, as 2.5 between 2 and 3.
  int64_t task(int64_t p, const std::string& title, double ord, std::optional<int64_t> column,
               std::optional<int64_t> points = std::nullopt, std::optional<int64_t> sprint = std::nullopt,
               std::optional<int64_t> kr = std::nullopt) {
    return insert("INSERT INTO tasks (project_id, column_id, title, ord, points, sprint_id, kr_id) VALUES (" +
                  std::to_string(p) + ", " + opt(column) + ", " + sql_quote(title) + ", " + std::to_string(ord) + ", " +
                  opt(points) + ", " + opt(sprint) + ", " + opt(kr) + ")");
  }
  // Zero until project() has run. A task given one of these ids before that would point at column
  // 0 instead of a column made here.
  int64_t todo_col = 0, done_col = 0;
};

// Builds the arguments of sprint_save. The name goes through Json and is escaped, but the days are
// pasted as they are, so they must hold no quote or backslash. extra lands right after endDay and
// must begin with its own comma, as in ,"id":7.
std::string sprint_json(int64_t project, const std::string& name, const std::string& start, const std::string& end,
                        const std::string& extra = "") {
  return R"({"sprint":{"projectId":)" + std::to_string(project) + R"(,"name":)" + Json(name).dump() +
         R"(,"startDay":")" + start + R"(","endDay":")" + end + "\"" + extra + "}}";
}

// --- sprints ---

using Sprints = ScrumDb;

// The second row has a name made of one ideographic space (U+3000) together with two nonsense
// days. It must get the name message, which proves both that trimming goes beyond ASCII blanks and
// that the name is checked before the days.
TEST_F(Sprints, SaveChecksNameThenDays) {
  int64_t p = project();
  // The day rows cover separate rules: order of the two ends, zero padding, the separator, nothing
  // after the tenth character, and the calendar itself. 2026-13-45 and 2026-02-29 have the right
  // shape and are refused because no such day exists.
  struct Case {
    const char* name;
    const char* start;
    const char* end;
    const char* want;  // nullptr: accepted
  } cases[] = {
      {"   ", "2026-03-01", "2026-03-14", "dê um nome à sprint"},
      {"\xE3\x80\x80", "bad", "worse", "dê um nome à sprint"},
      {"S", "2026-03-01", "2026-02-28", "datas da sprint inválidas"},
      {"S", "2026-3-01", "2026-03-14", "datas da sprint inválidas"},
      {"S", "2026/03/01", "2026/03/14", "datas da sprint inválidas"},
      {"S", "2026-03-01", "2026-03-01 ", "datas da sprint inválidas"},
      {"S", "2026-03-01", "", "datas da sprint inválidas"},
      {"S", "2026-13-45", "2026-13-45", "datas da sprint inválidas"},
      {"S", "2026-02-28", "2026-02-29", "datas da sprint inválidas"},
  };
  for (const auto& c : cases) EXPECT_EQ(err("sprint_save", sprint_json(p, c.name, c.start, c.end)), c.want) << c.name;
  // A refused save must not leave a row behind, whichever check stopped it.
  EXPECT_EQ(count("SELECT count(*) FROM sprints"), 0);

  // Same day for both ends is accepted, the leap day too.
  int64_t s = ok_id("sprint_save", sprint_json(p, "Um dia", "2028-02-29", "2028-02-29"));
  EXPECT_EQ(text("SELECT start_day || '|' || end_day FROM sprints WHERE id = " + std::to_string(s)),
            "2028-02-29|2028-02-29");
}

TEST_F(Sprints, NameAndGoalAreTrimmedDaysStoredAsSent) {
  int64_t p = project();
  int64_t s =
      ok_id("sprint_save", sprint_json(p, "\t Sprint 1 \n", "2026-03-01", "2026-03-14", R"(,"goal":"  Lançar  ")"));
  // closed_at and outcome are tested with IS NULL because joining a null with || would turn the
  // whole result null. The parentheses matter too, since || binds tighter than IS. The three bars
  // in a row in the expected text are the empty retro and the empty report.
  EXPECT_EQ(text("SELECT name || '|' || goal || '|' || start_day || '|' || end_day || '|' || retro || '|' || report "
                 "|| '|' || (closed_at IS NULL) || '|' || (outcome IS NULL) FROM sprints WHERE id = " +
                 std::to_string(s)),
            "Sprint 1|Lançar|2026-03-01|2026-03-14|||1|1");
  EXPECT_EQ(audit(), "") << "saving a sprint writes no audit entry";
}

TEST_F(Sprints, OneOpenSprintPerProject) {
  // The rule is about state, not about dates: S1 runs in April and still blocks a March sprint in
  // the same project, although the two do not overlap. The other project is not affected.
  int64_t p = project();
  int64_t other = project("Outro");
  int64_t first = ok_id("sprint_save", sprint_json(p, "S1", "2026-04-01", "2026-04-14"));
  // Even one whose days all lie ahead counts as open.
  EXPECT_EQ(err("sprint_save", sprint_json(p, "S2", "2026-03-01", "2026-03-14")),
            "encerre a sprint atual antes de começar outra");
  EXPECT_TRUE(send("sprint_save", sprint_json(other, "Outra", "2026-03-01", "2026-03-14")).ok);
  // Editing the open one with its id is fine.
  EXPECT_EQ(ok_id("sprint_save",
                  sprint_json(p, "S1 editada", "2026-04-02", "2026-04-15", ",\"id\":" + std::to_string(first))),
            first);
  // Closing answers with the number of tasks that went back to the backlog, here 0 because the
  // sprint has none. Once it is closed, the project can start S2.
  EXPECT_EQ(ok("sprint_close", R"({"id":)" + std::to_string(first) + R"(,"day":"2026-04-15","retro":""})"), "0");
  int64_t second = ok_id("sprint_save", sprint_json(p, "S2", "2026-04-16", "2026-04-30"));
  EXPECT_NE(second, first);
  // A closed sprint can still be edited; its closing data stay.
  EXPECT_EQ(ok_id("sprint_save", sprint_json(p, "S1 de novo", "2026-04-01", "2026-04-14",
                                             R"(,"closedAt":null,"retro":"x","report":"y","outcome":"miss","id":)" +
                                                 std::to_string(first))),
            first);
  // The edit sent its own closedAt, retro, report and outcome. They are accepted without an error
  // and ignored, so the day and the report written by the close remain. The edit also passes while
  // S2 is open, because the one-open rule stops new sprints, not edits.
  EXPECT_EQ(text("SELECT name || '|' || closed_at || '|' || report FROM sprints WHERE id = " + std::to_string(first)),
            R"(S1 de novo|2026-04-15|{"delivered":[],"done":0,"krs":[],"planned":0,"returned":[]})");
}

// An edit has to match both the id and the project. The second attempt uses an unknown id in a
// project that already has an open sprint, and the answer is still "not found" rather than the
// request to close the current one.
TEST_F(Sprints, EditOfAMissingOrForeignSprintIsNotFoundAndChangesNothing) {
  int64_t p = project();
  int64_t other = project("Outro");
  int64_t s = ok_id("sprint_save", sprint_json(p, "S1", "2026-04-01", "2026-04-14"));
  EXPECT_EQ(
      err("sprint_save", sprint_json(other, "Tomada", "2026-05-01", "2026-05-14", ",\"id\":" + std::to_string(s))),
      "sprint não encontrada");
  EXPECT_EQ(err("sprint_save", sprint_json(p, "Fantasma", "2026-05-01", "2026-05-14", ",\"id\":999")),
            "sprint não encontrada");
  EXPECT_EQ(text("SELECT name || '|' || start_day FROM sprints"), "S1|2026-04-01");
  EXPECT_EQ(count("SELECT count(*) FROM sprints"), 1);
}

// Arguments can come as an object with named keys or as an array in record order. These cases fail
// while the record is being read, so the messages name the field at fault instead of a sprint
// rule.
TEST_F(Sprints, RecordReaderRules) {
  int64_t p = project();
  const std::string P = std::to_string(p);
  // The project id 1.0 is refused although its value is whole, because the reader looks at how the
  // number is written. The two arrays hold 5 and 11 items, one outside each end of the accepted
  // range of 6 to 10.
  struct Case {
    const char* name;
    std::string args;
    const char* want;  // nullptr: accepted
  } cases[] = {
      {"null goal",
       R"({"sprint":{"projectId":)" + P + R"(,"name":"S","goal":null,"startDay":"2026-01-01","endDay":"2026-01-02"}})",
       "`sprint.goal` precisa ser um texto"},
      {"missing name", R"({"sprint":{"projectId":)" + P + R"(,"startDay":"2026-01-01","endDay":"2026-01-02"}})",
       "`sprint.name` é obrigatório"},
      {"float project", R"({"sprint":{"projectId":1.0,"name":"S","startDay":"2026-01-01","endDay":"2026-01-02"}})",
       "`sprint.projectId` precisa ser um número inteiro, sem casas decimais"},
      {"short array", R"({"sprint":[null,)" + P + R"(,"S","","2026-01-01"]})",
       "`sprint` precisa ser uma lista de 6 a 10 itens"},
      {"long array", R"({"sprint":[null,)" + P + R"(,"S","","2026-01-01","2026-01-02",null,"","",null,1]})",
       "`sprint` precisa ser uma lista de 6 a 10 itens"},
      {"text", R"({"sprint":"S"})",
       "`sprint` precisa ser um objeto"},
      {"missing key", R"({})",
       "`sprint` é obrigatório"},
  };
  for (const auto& c : cases) EXPECT_EQ(err("sprint_save", c.args), c.want) << c.name;
  // The six leading values are enough in the array form; an absent goal is empty.
  int64_t s = ok_id("sprint_save", R"({"sprint":[null,)" + P + R"(,"Array","","2026-01-01","2026-01-02"]})");
  EXPECT_EQ(text("SELECT name || '|' || goal FROM sprints WHERE id = " + std::to_string(s)), "Array|");
}

TEST_F(Sprints, ProjectThatDoesNotExistFailsOnTheForeignKey) {
  // Nothing looks the project up beforehand: the error text is SQLite's own, passed on unchanged.
  // The test therefore also shows that foreign keys are enforced on this connection.
  EXPECT_EQ(err("sprint_save", sprint_json(4242, "S", "2026-01-01", "2026-01-02")), "FOREIGN KEY constraint failed");
  EXPECT_EQ(count("SELECT count(*) FROM sprints"), 0);
}

// The numbers: A has 3 points and is done, B is done without points and counts as 0, C has 5 and
// is unfinished. So planned is 3 + 0 + 5 = 8 and done is 3. The 13 points of the task outside the
// sprint appear in neither sum.
TEST_F(Sprints, CloseStoresTheExactReportAndReleasesUnfinishedTasks) {
  int64_t p = project();
  int64_t obj =
      insert("INSERT INTO okr_objectives (project_id, title, ord) VALUES (" + std::to_string(p) + ", 'Crescer', 1)");
  int64_t vendas = insert("INSERT INTO okr_krs (objective_id, title, target, ord) VALUES (" + std::to_string(obj) +
                          ", 'Vendas', 10, 1)");
  int64_t s = ok_id("sprint_save", sprint_json(p, "S1", "2026-03-01", "2026-03-14"));
  int64_t a = task(p, "A", 1, done_col, 3, s, vendas);
  int64_t b = task(p, "B", 2, done_col, std::nullopt, s);
  int64_t c = task(p, "C", 3, todo_col, 5, s, vendas);
  task(p, "Fora da sprint", 4, done_col, 13);

  // The retro is an opaque string that happens to contain JSON, and it has to come back character
  // for character. The answer 1 counts C, the one task released.
  EXPECT_EQ(
      ok("sprint_close",
         R"({"id":)" + std::to_string(s) +
             R"(,"day":"2026-03-14","retro":"{\"bom\":\"ritmo\",\"melhorar\":\"\",\"acao\":\"x\"}","outcome":"partial"})"),
      "1");
  // Compared as exact text, so the order of the keys is part of the expectation. Vendas is listed
  // because of A; C is linked to it as well but is not done.
  EXPECT_EQ(text("SELECT report FROM sprints WHERE id = " + std::to_string(s)),
            R"({"delivered":["A","B"],"done":3,"krs":["Vendas"],"planned":8,"returned":["C"]})");
  EXPECT_EQ(text("SELECT closed_at || '|' || retro || '|' || outcome FROM sprints WHERE id = " + std::to_string(s)),
            R"(2026-03-14|{"bom":"ritmo","melhorar":"","acao":"x"}|partial)");
  // The audit entry carries the same count that the command answered, under back_to_backlog, and
  // nothing from the retro or the report.
  EXPECT_EQ(audit(), "sprint.close {\"back_to_backlog\":1,\"id\":" + std::to_string(s) + "}\n");
  // Done tasks stay with the closed sprint; C goes back with its column, points and key result.
  EXPECT_EQ(count("SELECT count(*) FROM tasks WHERE sprint_id = " + std::to_string(s) + " AND id IN (" +
                  std::to_string(a) + ", " + std::to_string(b) + ")"),
            2);
  EXPECT_EQ(
      text("SELECT (sprint_id IS NULL) || '|' || column_id || '|' || points || '|' || kr_id FROM tasks WHERE id = " +
           std::to_string(c)),
      "1|" + std::to_string(todo_col) + "|5|" + std::to_string(vendas));

  // The closed sprint is listed with every key.
  EXPECT_EQ(
      ok("sprints_list", R"({"projectId":)" + std::to_string(p) + "}"),
      R"([{"id":)" + std::to_string(s) + R"(,"projectId":)" + std::to_string(p) +
          R"(,"name":"S1","goal":"","startDay":"2026-03-01","endDay":"2026-03-14","closedAt":"2026-03-14",)"
          R"("retro":"{\"bom\":\"ritmo\",\"melhorar\":\"\",\"acao\":\"x\"}",)"
          R"("report":"{\"delivered\":[\"A\",\"B\"],\"done\":3,\"krs\":[\"Vendas\"],\"planned\":8,\"returned\":[\"C\"]}",)"
          R"("outcome":"partial"}])");
}

// Covers what the plain case leaves out: a sprint without tasks, repeated key results, tasks
// without points, a task without a column and a title that contains quotes.
TEST_F(Sprints, ReportEdgeCases) {
  int64_t p = project();
  int64_t obj =
      insert("INSERT INTO okr_objectives (project_id, title, ord) VALUES (" + std::to_string(p) + ", 'O', 1)");
  auto kr = [&](const char* title) {
    // All three key results get the same ord, so their own position cannot decide how the report
    // orders them.
    return insert("INSERT INTO okr_krs (objective_id, title, target, ord) VALUES (" + std::to_string(obj) + ", " +
                  sql_quote(title) + ", 1, 1)");
  };
  int64_t vendas = kr("Vendas"), leads = kr("Leads \"quentes\""), so_aberto = kr("Só aberto");

  // No tasks: three empty lists and both sums 0.
  int64_t empty = ok_id("sprint_save", sprint_json(p, "Vazia", "2026-01-01", "2026-01-14"));
  // This close is also needed for the next step, since the project could not take a second sprint
  // while this one is open.
  EXPECT_EQ(ok("sprint_close", R"({"id":)" + std::to_string(empty) + R"(,"day":"2026-01-14","retro":""})"), "0");
  EXPECT_EQ(text("SELECT report FROM sprints WHERE id = " + std::to_string(empty)),
            R"({"delivered":[],"done":0,"krs":[],"planned":0,"returned":[]})");

  // A key result moved by two done tasks with a third between them is listed once; one moved
  // only by unfinished tasks is not listed; a task with no column is not done.
  int64_t s = ok_id("sprint_save", sprint_json(p, "Cheia", "2026-02-01", "2026-02-14"));
  // Planned is 2 + 1 + 4 = 7, with the two tasks without points adding 0, and done is 2 + 1 = 3.
  // The 4 points without a column count as planned but not as done. Vendas comes from the first
  // and third tasks and must appear once.
  task(p, "Primeira", 1, done_col, 2, s, vendas);
  task(p, "Segunda", 2, done_col, 1, s, leads);
  task(p, "Sem coluna", 2.5, std::nullopt, 4, s, so_aberto);
  task(p, "Terceira", 3, done_col, std::nullopt, s, vendas);
  task(p, "Aberta", 4, todo_col, std::nullopt, s, so_aberto);
  // The day lies before the planned end of 14 February, and the close accepts it. An outcome sent
  // as null is treated like one left out.
  EXPECT_EQ(ok("sprint_close", R"({"id":)" + std::to_string(s) + R"(,"day":"2026-02-10","retro":"","outcome":null})"),
            "2");
  // Both task lists follow ord: Sem coluna at 2.5 comes before Aberta at 4 among the returned
  // ones.
  EXPECT_EQ(text("SELECT report FROM sprints WHERE id = " + std::to_string(s)),
            R"({"delivered":["Primeira","Segunda","Terceira"],"done":3,"krs":["Vendas","Leads \"quentes\""],)"
            R"("planned":7,"returned":["Sem coluna","Aberta"]})");
  // The text helper shows a null column as the word NULL, which sets it apart from an empty
  // string.
  EXPECT_EQ(text("SELECT outcome FROM sprints WHERE id = " + std::to_string(s)), "NULL");
}

// The first case has both a bad day and a bad outcome and must get the day message, which fixes
// the order of the two checks. Outcomes are case-sensitive, so HIT is refused where hit passes,
// and an empty string does not stand for "no outcome".
TEST_F(Sprints, CloseRefusalsInOrderAndNothingTwice) {
  int64_t p = project();
  int64_t s = ok_id("sprint_save", sprint_json(p, "S1", "2026-03-01", "2026-03-14"));
  task(p, "Aberta", 1, todo_col, 1, s);
  const std::string S = std::to_string(s);
  struct Case {
    std::string args;
    const char* want;
  } cases[] = {
      {R"({"id":)" + S + R"(,"day":"2025-3-01","retro":"","outcome":"HIT"})", "data no formato AAAA-MM-DD"},
      {R"({"id":)" + S + R"(,"day":"2026/03/14","retro":""})", "data no formato AAAA-MM-DD"},
      {R"({"id":)" + S + R"(,"day":"2026-03-14","retro":"","outcome":"HIT"})", "resultado da meta inválido"},
      {R"({"id":)" + S + R"(,"day":"2026-03-14","retro":"","outcome":""})", "resultado da meta inválido"},
      {R"({"id":999,"day":"2026-03-14","retro":""})", "sprint não encontrada ou já encerrada"},
      {R"({"id":)" + S + R"(,"day":"2026-03-14"})",
       "`retro` é obrigatório"},
  };
  for (const auto& c : cases) EXPECT_EQ(err("sprint_close", c.args), c.want) << c.args;
  // After all the refusals the sprint must still be open; otherwise the close below would fail for
  // the wrong reason.
  EXPECT_EQ(text("SELECT closed_at FROM sprints"), "NULL");

  // The 15th is one day past the planned end and is accepted, so the closing day is not tied to
  // the sprint's own range.
  EXPECT_EQ(ok("sprint_close", R"({"id":)" + S + R"(,"day":"2026-03-15","retro":"r","outcome":"hit"})"), "1");
  // Put into the closed sprint by direct insert, as bait: if the second close got as far as
  // releasing tasks, this unfinished one would lose its sprint.
  task(p, "Nova", 2, todo_col, 1, s);
  EXPECT_EQ(err("sprint_close", R"({"id":)" + S + R"(,"day":"2026-03-16","retro":"outra"})"),
            "sprint não encontrada ou já encerrada");
  EXPECT_EQ(text("SELECT closed_at || '|' || retro || '|' || outcome FROM sprints"), "2026-03-15|r|hit");
  // Aberta was already released by the first close, so the one task counted here is Nova.
  EXPECT_EQ(count("SELECT count(*) FROM tasks WHERE sprint_id IS NOT NULL"), 1)
      << "the second close left the tasks alone";
  EXPECT_EQ(count("SELECT count(*) FROM audit_log WHERE action = 'sprint.close'"), 1);
}

// Closing writes the sprint row, then releases the tasks, and the two must hold or fail together.
// Otherwise a sprint could end up closed while its unfinished tasks are still attached to it.
TEST_F(Sprints, AFailedCloseLeavesNothingBehind) {
  int64_t p = project();
  int64_t s = ok_id("sprint_save", sprint_json(p, "S1", "2026-03-01", "2026-03-14"));
  // The trigger fires per updated row, so without an unfinished task in the sprint nothing would
  // fail and the test would prove nothing.
  task(p, "Aberta", 1, todo_col, 1, s);
  // The release of the tasks fails after the sprint row was written.
  exec(
      "CREATE TEMP TRIGGER no_release BEFORE UPDATE OF sprint_id ON tasks BEGIN SELECT RAISE(ABORT, 'liberação "
      "falhou'); END");
  EXPECT_EQ(err("sprint_close", R"({"id":)" + std::to_string(s) + R"(,"day":"2026-03-14","retro":"r"})"),
            "liberação falhou");
  // All three closing fields are back to their state before the call: closed_at is null, retro and
  // report are empty.
  EXPECT_EQ(text("SELECT (closed_at IS NULL) || '|' || retro || '|' || report FROM sprints"), "1||");
  EXPECT_EQ(count("SELECT count(*) FROM tasks WHERE sprint_id IS NOT NULL"), 1);
  EXPECT_EQ(audit(), "");
  // SQLite reports autocommit as on whenever no transaction is open. One left behind by the
  // failure would swallow the writes of later commands.
  EXPECT_TRUE(sqlite3_get_autocommit(conn())) << "no transaction was left open";
}

// Calls the function directly rather than through the dispatcher, because the caller has to own
// the transaction. SQLite refuses a BEGIN inside another, so the function must cope with one that
// is already running.
TEST_F(Sprints, CloseInsideACallersTransactionLeavesTheCommitToTheCaller) {
  int64_t p = project();
  int64_t s = ok_id("sprint_save", sprint_json(p, "S1", "2026-03-01", "2026-03-14"));
  exec("BEGIN");
  auto r = sprint_finish(conn(), s, "2026-03-14", "", std::nullopt);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_FALSE(sqlite3_get_autocommit(conn())) << "the caller's transaction is still open";
  exec("ROLLBACK");
  // The rollback takes the close with it. Had the function committed on its own, closed_at would
  // hold the day here.
  EXPECT_EQ(text("SELECT closed_at FROM sprints"), "NULL");
}

// Deleting an open sprint keeps its tasks and clears their link. A sprint that is gone and one
// that is closed get the same refusal, so deleting twice is an error here, unlike for key results,
// objectives and reports.
TEST_F(Sprints, DeleteOnlyWhileOpen) {
  int64_t p = project();
  int64_t s = ok_id("sprint_save", sprint_json(p, "S1", "2026-03-01", "2026-03-14"));
  int64_t t = task(p, "Na sprint", 1, todo_col, 2, s);
  EXPECT_EQ(ok("sprint_delete", R"({"id":)" + std::to_string(s) + "}"), "null");
  EXPECT_EQ(text("SELECT sprint_id FROM tasks WHERE id = " + std::to_string(t)), "NULL");
  EXPECT_EQ(err("sprint_delete", R"({"id":)" + std::to_string(s) + "}"),
            "só dá para desfazer uma sprint que ainda não foi encerrada");

  // Possible without closing anything, since the delete above left the project with no open
  // sprint.
  int64_t closed = ok_id("sprint_save", sprint_json(p, "S2", "2026-04-01", "2026-04-14"));
  ok("sprint_close", R"({"id":)" + std::to_string(closed) + R"(,"day":"2026-04-14","retro":""})");
  EXPECT_EQ(err("sprint_delete", R"({"id":)" + std::to_string(closed) + "}"),
            "só dá para desfazer uma sprint que ainda não foi encerrada");
  EXPECT_EQ(count("SELECT count(*) FROM sprints"), 1);
  // Searches for the action instead of expecting an empty log, because the close above did write
  // an entry.
  EXPECT_EQ(audit().find("sprint.delete"), std::string::npos);
}

// The list is sorted by start day, then by id. Tarde has the lowest id and comes last. Cedo B was
// inserted before Cedo A and stays ahead of it, so the name plays no part in the tie.
TEST_F(Sprints, ListOrderAndArgumentErrors) {
  int64_t p = project();
  // Rows written directly: two open sprints and equal start days only happen that way.
  int64_t late = insert("INSERT INTO sprints (project_id, name, start_day, end_day) VALUES (" + std::to_string(p) +
                        ", 'Tarde', '2026-05-01', '2026-05-14')");
  int64_t early2 = insert("INSERT INTO sprints (project_id, name, start_day, end_day) VALUES (" + std::to_string(p) +
                          ", 'Cedo B', '2026-01-01', '2026-01-14')");
  int64_t early1 = insert("INSERT INTO sprints (project_id, name, start_day, end_day) VALUES (" + std::to_string(p) +
                          ", 'Cedo A', '2026-01-01', '2026-01-14')");
  auto list = json_parse(ok("sprints_list", R"({"projectId":)" + std::to_string(p) + "}"));
  ASSERT_TRUE(list.ok());
  ASSERT_EQ(list->size(), 3u);
  EXPECT_EQ((*list)[0]["id"], early2);
  EXPECT_EQ((*list)[1]["id"], early1);
  EXPECT_EQ((*list)[2]["id"], late);
  // An unknown project gives an empty list, not an error.
  EXPECT_EQ(ok("sprints_list", R"({"projectId":777})"), "[]");
  // Text is not converted, even when it holds a plain number.
  EXPECT_EQ(err("sprints_list", R"({"projectId":"3"})"),
            "`projectId` precisa ser um número inteiro");
  EXPECT_EQ(err("sprints_list", R"({"projectId":3.5})"),
            "`projectId` precisa ser um número inteiro, sem casas decimais");
}

// The exception leaves the block while the guard is held, so the guard is destroyed during
// unwinding. From then on the lock refuses to hand out the database, and commands answer with an
// error instead of working on data left in an unknown state.
TEST_F(Sprints, BrokenLockAnswersBancoIndisponivel) {
  try {
    auto g = db.lock.lock();
    throw std::runtime_error("falha com o banco na mão");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(err("sprints_list", R"({"projectId":1})"), "banco indisponível");
  // Both the period and the data are invalid here, yet the answer is about the database: access to
  // it is settled before the report is checked.
  EXPECT_EQ(err("report_save", R"({"report":{"projectId":1,"periodFrom":"x","periodTo":"y","title":"","data":"{"}})"),
            "banco indisponível");
}

// --- objectives and key results ---

using Okr = ScrumDb;

TEST_F(Okr, ObjectivesAreTrimmedAppendedAndRenamedOnlyInTheirProject) {
  int64_t p = project();
  int64_t other = project("Outro");
  const std::string P = std::to_string(p);
  EXPECT_EQ(err("objective_save", R"({"projectId":)" + P + R"(,"title":" \t "})"), "escreva o objetivo");
  int64_t o1 = ok_id("objective_save", R"({"projectId":)" + P + R"(,"title":"  Crescer  "})");
  int64_t o2 = ok_id("objective_save", R"({"projectId":)" + P + R"(,"id":null,"title":"Reter"})");
  // The position is a real number, hence 1.0 and 2.0. An explicit null id means the same as no id:
  // a new objective is appended.
  EXPECT_EQ(text("SELECT group_concat(title || '@' || ord, ';') FROM okr_objectives"), "Crescer@1.0;Reter@2.0");
  // After the one with ord 2 is deleted, the next new one gets 2 again.
  EXPECT_EQ(ok("objective_delete", R"({"id":)" + std::to_string(o2) + "}"), "null");
  int64_t o3 = ok_id("objective_save", R"({"projectId":)" + P + R"(,"title":"Lucrar"})");
  // A new objective goes one past the highest ord still present. With Reter gone the highest is 1,
  // so Lucrar gets 2.
  EXPECT_EQ(text("SELECT ord FROM okr_objectives WHERE id = " + std::to_string(o3)), "2.0");

  EXPECT_EQ(ok_id("objective_save",
                  R"({"projectId":)" + P + R"(,"id":)" + std::to_string(o1) + R"(,"title":" Crescer 2x "})"),
            o1);
  EXPECT_EQ(text("SELECT title FROM okr_objectives WHERE id = " + std::to_string(o1)), "Crescer 2x");
  // Another project's objective, or a deleted one, is not found and keeps its title.
  EXPECT_EQ(err("objective_save", R"({"projectId":)" + std::to_string(other) + R"(,"id":)" + std::to_string(o1) +
                                      R"(,"title":"Tomado"})"),
            "objetivo não encontrado");
  // An unknown id is an error and does not create a row. The listing below would otherwise show a
  // third title.
  EXPECT_EQ(err("objective_save", R"({"projectId":)" + P + R"(,"id":999,"title":"Volta"})"), "objetivo não encontrado");
  EXPECT_EQ(text("SELECT group_concat(title, ';') FROM okr_objectives ORDER BY id"), "Crescer 2x;Lucrar");
  EXPECT_EQ(err("objective_save", R"({"projectId":4242,"title":"Sem projeto"})"), "FOREIGN KEY constraint failed");
  EXPECT_EQ(audit(), "");
}

// The first case breaks three rules at once, with a blank title, a target equal to the start and a
// confidence of 9, and must get the title message. The case "equal at zero" sends no startValue:
// it defaults to 0 and so collides with the target 0.
TEST_F(Okr, KeyResultChecksInOrderAndDefaults) {
  int64_t p = project();
  int64_t o = ok_id("objective_save", R"({"projectId":)" + std::to_string(p) + R"(,"title":"O"})");
  const std::string O = std::to_string(o);
  // Confidence runs from 1 to 3, so 0 and 4 are the nearest refused values. 2.0 fails earlier, in
  // the reader, for being written with a decimal part.
  struct Case {
    const char* name;
    std::string kr;
    const char* want;
  } cases[] = {
      {"title first", R"({"objectiveId":)" + O + R"(,"title":"  ","target":5,"startValue":5,"confidence":9})",
       "escreva o resultado-chave"},
      {"equal target", R"({"objectiveId":)" + O + R"(,"title":"T","target":5,"startValue":5})",
       "a meta precisa ser diferente do ponto de partida"},
      {"equal at zero", R"({"objectiveId":)" + O + R"(,"title":"T","target":0})",
       "a meta precisa ser diferente do ponto de partida"},
      {"confidence 0", R"({"objectiveId":)" + O + R"(,"title":"T","target":1,"confidence":0})", "confiança inválida"},
      {"confidence 4", R"({"objectiveId":)" + O + R"(,"title":"T","target":1,"confidence":4})", "confiança inválida"},
      {"confidence 2.0", R"({"objectiveId":)" + O + R"(,"title":"T","target":1,"confidence":2.0})",
       "`kr.confidence` precisa ser um número inteiro, sem casas decimais"},
      {"null unit", R"({"objectiveId":)" + O + R"(,"title":"T","target":1,"unit":null})",
       "`kr.unit` precisa ser um texto"},
      {"no target", R"({"objectiveId":)" + O + R"(,"title":"T"})",
       "`kr.target` é obrigatório"},
      {"short array", R"([null,)" + O + R"(,"T",0])",
       "`kr` precisa ser uma lista de 5 a 8 itens"},
      {"no objective", R"({"objectiveId":4242,"title":"T","target":1})", "FOREIGN KEY constraint failed"},
  };
  for (const auto& c : cases) EXPECT_EQ(err("kr_save", R"({"kr":)" + c.kr + "}"), c.want) << c.name;
  EXPECT_EQ(count("SELECT count(*) FROM okr_krs"), 0);

  // The target may lie below the start, for a number that should fall, here from 18 to 8.5. Title
  // and unit are trimmed. What is not sent gets a default: current 0, whatever the start value is,
  // and confidence 2.
  int64_t down = ok_id(
      "kr_save", R"({"kr":{"objectiveId":)" + O + R"(,"title":" Churn ","startValue":18,"target":8.5,"unit":" % "}})");
  EXPECT_EQ(
      text("SELECT title || '|' || start_value || '|' || target || '|' || current || '|' || unit || '|' || confidence "
           "|| '|' || ord FROM okr_krs WHERE id = " +
           std::to_string(down)),
      "Churn|18.0|8.5|0.0|%|2|1.0");
  // The shortest accepted array: id, objective, title, start value and target. Its ord of 2 shows
  // that key results are appended within their objective as objectives are within a project.
  int64_t arr = ok_id("kr_save", R"({"kr":[null,)" + O + R"(,"Array",0,3]})");
  EXPECT_EQ(text("SELECT start_value || '|' || current || '|' || unit || '|' || confidence || '|' || ord FROM okr_krs "
                 "WHERE id = " +
                 std::to_string(arr)),
            "0.0|0.0||2|2.0");
}

// An update that names another objective is accepted, but the key result does not move:
// objective_id stays at O1 and ord at 1, while the other fields change. A sprint sent with a
// foreign project is refused instead.
TEST_F(Okr, KeyResultUpdateStaysUnderItsObjective) {
  int64_t p = project();
  int64_t o1 = ok_id("objective_save", R"({"projectId":)" + std::to_string(p) + R"(,"title":"O1"})");
  int64_t o2 = ok_id("objective_save", R"({"projectId":)" + std::to_string(p) + R"(,"title":"O2"})");
  int64_t k = ok_id("kr_save", R"({"kr":{"objectiveId":)" + std::to_string(o1) + R"(,"title":"K","target":10}})");
  EXPECT_EQ(ok_id("kr_save", R"({"kr":{"id":)" + std::to_string(k) + R"(,"objectiveId":)" + std::to_string(o2) +
                                 R"(,"title":"K2","startValue":1,"target":10,"current":4,"unit":"h","confidence":3}})"),
            k);
  EXPECT_EQ(
      text("SELECT objective_id || '|' || title || '|' || current || '|' || confidence || '|' || ord FROM okr_krs"),
      std::to_string(o1) + "|K2|4.0|3|1.0");
  // Confirms that an unknown id is not turned into an insert; the count below stays at 1.
  EXPECT_EQ(err("kr_save", R"({"kr":{"id":999,"objectiveId":)" + std::to_string(o1) + R"(,"title":"X","target":10}})"),
            "resultado-chave não encontrado");
  EXPECT_EQ(count("SELECT count(*) FROM okr_krs"), 1);
}

// Tasks outlive what they are linked to. Deleting a key result clears kr_id on its tasks, and
// deleting an objective does the same for the tasks of all its key results.
TEST_F(Okr, DeletesUnlinkTheirTasks) {
  int64_t p = project();
  int64_t o = ok_id("objective_save", R"({"projectId":)" + std::to_string(p) + R"(,"title":"O"})");
  int64_t k1 = ok_id("kr_save", R"({"kr":{"objectiveId":)" + std::to_string(o) + R"(,"title":"K1","target":10}})");
  int64_t k2 = ok_id("kr_save", R"({"kr":{"objectiveId":)" + std::to_string(o) + R"(,"title":"K2","target":10}})");
  // Three tasks on K1 and one on K2 make the two deletes tell apart: the first must unlink exactly
  // 3, the second brings the total to 4.
  for (int i = 0; i < 3; ++i) task(p, "k1-" + std::to_string(i), i, todo_col, std::nullopt, std::nullopt, k1);
  task(p, "k2", 9, todo_col, std::nullopt, std::nullopt, k2);

  EXPECT_EQ(ok("kr_delete", R"({"id":)" + std::to_string(k1) + "}"), "null");
  EXPECT_EQ(count("SELECT count(*) FROM tasks WHERE kr_id IS NULL"), 3);
  EXPECT_EQ(count("SELECT count(*) FROM tasks"), 4);
  // Deleting an id that does not exist succeeds quietly, so repeating a delete does no harm.
  EXPECT_EQ(ok("kr_delete", R"({"id":999})"), "null");

  EXPECT_EQ(ok("objective_delete", R"({"id":)" + std::to_string(o) + "}"), "null");
  EXPECT_EQ(count("SELECT count(*) FROM tasks WHERE kr_id IS NULL"), 4);
  EXPECT_EQ(count("SELECT count(*) FROM okr_krs") + count("SELECT count(*) FROM okr_objectives"), 0);
  EXPECT_EQ(ok("objective_delete", R"({"id":999})"), "null");
  EXPECT_EQ(audit(), "");
}

// The triggers block the delete of the row itself, while the tasks have to be unlinked as part of
// the same command. The link must therefore survive, or a failed delete would silently cost the
// tasks their key result.
TEST_F(Okr, AFailedDeleteLeavesEverythingAsItWas) {
  int64_t p = project();
  int64_t o = ok_id("objective_save", R"({"projectId":)" + std::to_string(p) + R"(,"title":"O"})");
  int64_t k = ok_id("kr_save", R"({"kr":{"objectiveId":)" + std::to_string(o) + R"(,"title":"K","target":10}})");
  int64_t t = task(p, "ligada", 1, todo_col, std::nullopt, std::nullopt, k);

  exec(
      "CREATE TEMP TRIGGER keep_objectives BEFORE DELETE ON okr_objectives BEGIN SELECT RAISE(ABORT, 'objetivo "
      "preso'); END");
  EXPECT_EQ(err("objective_delete", R"({"id":)" + std::to_string(o) + "}"), "objetivo preso");
  EXPECT_EQ(text("SELECT kr_id FROM tasks WHERE id = " + std::to_string(t)), std::to_string(k));
  EXPECT_EQ(count("SELECT count(*) FROM okr_krs"), 1);

  // The objective trigger is still in place, but kr_delete does not touch that table, so the error
  // text shows which trigger stopped it.
  exec("CREATE TEMP TRIGGER keep_krs BEFORE DELETE ON okr_krs BEGIN SELECT RAISE(ABORT, 'resultado preso'); END");
  EXPECT_EQ(err("kr_delete", R"({"id":)" + std::to_string(k) + "}"), "resultado preso");
  EXPECT_EQ(text("SELECT kr_id FROM tasks WHERE id = " + std::to_string(t)), std::to_string(k));
  EXPECT_TRUE(sqlite3_get_autocommit(conn()));

  // Inside a caller's transaction the delete nests and leaves the end to the caller.
  exec("DROP TRIGGER keep_objectives; DROP TRIGGER keep_krs");
  exec("BEGIN");
  // Direct call, so that the open transaction belongs to the test. The rollback below must bring
  // the objective back, which it could not do after a commit inside the function.
  ASSERT_TRUE(objective_remove(conn(), o).ok());
  EXPECT_FALSE(sqlite3_get_autocommit(conn()));
  exec("ROLLBACK");
  EXPECT_EQ(count("SELECT count(*) FROM okr_objectives"), 1);
}

// B is inserted before A, and K2 before K1, each pair with equal ord. The expected order is the
// order of insertion, so sorting by title would fail the test.
TEST_F(Okr, ListShapeAndOrder) {
  int64_t p = project();
  EXPECT_EQ(ok("okr_list", R"({"projectId":)" + std::to_string(p) + "}"), "[]");
  EXPECT_EQ(ok("okr_list", R"({"projectId":777})"), "[]");
  const std::string P = std::to_string(p);
  // Equal positions come in id order.
  int64_t b = insert("INSERT INTO okr_objectives (project_id, title, ord) VALUES (" + P + ", 'B', 1)");
  int64_t a = insert("INSERT INTO okr_objectives (project_id, title, ord) VALUES (" + P + ", 'A', 1)");
  int64_t k2 = insert(
      "INSERT INTO okr_krs (objective_id, title, start_value, target, current, unit, confidence, ord) "
      "VALUES (" +
      std::to_string(b) + ", 'K2', 0, 100, 40, '%', 3, 5)");
  // Leaves out start_value, current, unit and confidence, so the listing shows the table's own
  // defaults: 0.0, 0.0, an empty unit and 2.
  int64_t k1 =
      insert("INSERT INTO okr_krs (objective_id, title, target, ord) VALUES (" + std::to_string(b) + ", 'K1', 2.5, 5)");
  // Whole values of real columns are printed with a decimal part, as 100.0, whereas confidence is
  // an integer. An objective without key results carries an empty list, not a missing key.
  EXPECT_EQ(ok("okr_list", R"({"projectId":)" + P + "}"),
            R"([{"id":)" + std::to_string(b) + R"(,"title":"B","krs":[{"id":)" + std::to_string(k2) +
                R"(,"objectiveId":)" + std::to_string(b) +
                R"(,"title":"K2","startValue":0.0,"target":100.0,"current":40.0,"unit":"%","confidence":3},)" +
                R"({"id":)" + std::to_string(k1) + R"(,"objectiveId":)" + std::to_string(b) +
                R"(,"title":"K1","startValue":0.0,"target":2.5,"current":0.0,"unit":"","confidence":2}]},)" +
                R"({"id":)" + std::to_string(a) + R"(,"title":"A","krs":[]}])");
}

// --- project reports ---

using Reports = ScrumDb;

// data is JSON text inside a JSON string, so it is escaped once by dump: {"v":1} is sent as
// "{\"v\":1}". Days are escaped too, unlike in sprint_json. extra must begin with a comma here as
// well.
std::string report_json(int64_t project, const std::string& from, const std::string& to, const std::string& data,
                        const std::string& extra = "") {
  return R"({"report":{"projectId":)" + std::to_string(project) + R"(,"periodFrom":)" + Json(from).dump() +
         R"(,"periodTo":)" + Json(to).dump() + R"(,"title":"Resumo","data":)" + Json(data).dump() + extra + "}}";
}

// The row with a reversed period and the data "{" must get the period message, which fixes the
// order of the checks. The data may be any single JSON value, 42 and null included, but nothing
// may follow it. A no-break space in front is refused because JSON does not count it as white
// space.
TEST_F(Reports, PeriodThenDataChecks) {
  int64_t p = project();
  struct Case {
    const char* from;
    const char* to;
    const char* data;
    const char* want;  // nullptr: accepted
  } cases[] = {
      {"2026-03-01", "2026-03-01", "{}", nullptr},
      {"2026-03-01", "2026-02-28", "{}", "período inválido"},
      {"2026-3-01", "2026-03-31", "{}", "período inválido"},
      {"2026/03/01", "2026/03/31", "{}", "período inválido"},
      {"2026-03-01T10:00", "2026-03-31", "{}", "período inválido"},
      {"", "2026-03-31", "{}", "período inválido"},
      {"2026-13-45", "2026-13-45", "{}", "período inválido"},
      {"2028-02-29", "2028-02-29", "{}", nullptr},
      {"2026-03-01", "2026-02-01", "{", "período inválido"},
      {"2026-03-01", "2026-03-31", "[]", nullptr},
      {"2026-03-01", "2026-03-31", "42", nullptr},
      {"2026-03-01", "2026-03-31", "null", nullptr},
      {"2026-03-01", "2026-03-31", " \r\n\t{\"v\": 1,\n \"totals\": {}}\n ", nullptr},
      {"2026-03-01", "2026-03-31", "", "resumo inválido"},
      {"2026-03-01", "2026-03-31", "{", "resumo inválido"},
      {"2026-03-01", "2026-03-31", "{} x", "resumo inválido"},
      {"2026-03-01", "2026-03-31", "{}{}", "resumo inválido"},
      {"2026-03-01", "2026-03-31", "\xC2\xA0{}", "resumo inválido"},
  };
  // Counts the accepted rows as the loop goes, so cases can be added without adjusting a number;
  // the table above yields 6. A refused row that still got stored would make the count differ.
  int64_t stored = 0;
  for (const auto& c : cases) {
    Answer a = send("report_save", report_json(p, c.from, c.to, c.data));
    if (c.want) {
      EXPECT_EQ(a.text, c.want) << c.from << " " << c.to << " " << c.data;
    } else {
      EXPECT_TRUE(a.ok) << c.from << " " << c.to << " " << c.data << " → " << a.text;
      ++stored;
    }
  }
  EXPECT_EQ(count("SELECT count(*) FROM project_reports"), stored);
  // The snapshot is kept exactly as sent.
  EXPECT_EQ(count("SELECT count(*) FROM project_reports WHERE data = ' \r\n\t{\"v\": 1,\n \"totals\": {}}\n '"), 1);
}

// A report is a snapshot: once created, its project, creation time, period and data are fixed, and
// an edit reaches the title and the note.
TEST_F(Reports, CreateAuditsAndEditChangesOnlyTitleAndNote) {
  int64_t p = project();
  int64_t r =
      ok_id("report_save", report_json(p, "2026-03-01", "2026-03-31", R"({"v":1})", R"(,"note":"  comentário  ")"));
  EXPECT_EQ(audit(), "report.create {\"id\":" + std::to_string(r) + ",\"project\":" + std::to_string(p) + "}\n");

  // Every fixed field is sent with a different value. Project 777 does not exist, yet no foreign
  // key error follows, because the value is never written.
  const std::string edit =
      R"({"report":{"id":)" + std::to_string(r) +
      R"(,"projectId":777,"createdAt":"ontem",)"
      R"("periodFrom":"2025-01-01","periodTo":"2025-01-31","title":"   ","data":"[1]","note":" nova "}})";
  EXPECT_EQ(ok_id("report_save", edit), r);
  // The blank title is trimmed to an empty one, which is allowed here, while the note keeps its
  // spaces. Sprint goals, in contrast, are trimmed.
  EXPECT_EQ(
      text("SELECT project_id || '|' || period_from || '|' || period_to || '|' || title || '|' || data || '|' || note "
           "FROM project_reports"),
      std::to_string(p) + R"(|2026-03-01|2026-03-31||{"v":1}| nova )");
  EXPECT_EQ(count("SELECT count(*) FROM audit_log"), 1) << "editing writes no audit entry";
  // An edit is still checked.
  EXPECT_EQ(err("report_save",
                R"({"report":{"id":)" + std::to_string(r) +
                    R"(,"projectId":1,"periodFrom":"2026-03-31","periodTo":"2026-03-01","title":"x","data":"{}"}})"),
            "período inválido");
  EXPECT_EQ(err("report_save", R"({"report":{"id":999,"projectId":)" + std::to_string(p) +
                                   R"(,"periodFrom":"2026-03-01","periodTo":"2026-03-31","title":"x","data":"{}"}})"),
            "resumo não encontrado");
  // The two refused edits carried the title x; it must not have reached the row.
  EXPECT_EQ(text("SELECT title || '|' || note FROM project_reports"), "| nova ");
}

// No project is created here, so project 1 does not exist. The first two cases still get the
// reader's message, because a malformed record never reaches the table.
TEST_F(Reports, ReaderAndForeignKey) {
  EXPECT_EQ(
      err("report_save",
          R"({"report":{"projectId":1,"periodFrom":"2026-03-01","periodTo":"2026-03-31","title":"x","data":{}}})"),
      "`report.data` precisa ser um texto");
  EXPECT_EQ(
      err("report_save", R"({"report":{"projectId":1,"periodFrom":"2026-03-01","periodTo":"2026-03-31","data":"{}"}})"),
      "`report.title` é obrigatório");
  // A well-formed report for an unknown project fails on insert. The count below includes the
  // audit log, since a failed create must not be recorded as one.
  EXPECT_EQ(err("report_save", report_json(4242, "2026-03-01", "2026-03-31", "{}")), "FOREIGN KEY constraint failed");
  EXPECT_EQ(count("SELECT count(*) FROM project_reports") + count("SELECT count(*) FROM audit_log"), 0);
}

// Newest means by creation time, not by period or id. Velho is inserted last and has the highest
// id, and still comes at the end because of its date.
TEST_F(Reports, ListNewestFirstAndDelete) {
  int64_t p = project();
  EXPECT_EQ(ok("reports_list", R"({"projectId":)" + std::to_string(p) + "}"), "[]");
  EXPECT_EQ(ok("reports_list", R"({"projectId":777})"), "[]");
  int64_t a = ok_id("report_save", report_json(p, "2026-01-01", "2026-01-31", "{}"));
  int64_t b = ok_id("report_save", report_json(p, "2026-02-01", "2026-02-28", "{}"));
  int64_t older =
      insert("INSERT INTO project_reports (project_id, created_at, period_from, period_to, title, data) VALUES (" +
             std::to_string(p) + ", '2000-01-01T00:00:00.000Z', '2000-01-01', '2000-01-31', 'Velho', '0')");
  // The two reports created by command carry the clock's time, which may or may not differ.
  // Forcing one shared moment makes the tie certain and the order by id testable.
  exec("UPDATE project_reports SET created_at = '2026-06-01T12:00:00.000Z' WHERE id IN (" + std::to_string(a) + ", " +
       std::to_string(b) + ")");
  auto list = json_parse(ok("reports_list", R"({"projectId":)" + std::to_string(p) + "}"));
  ASSERT_TRUE(list.ok());
  ASSERT_EQ(list->size(), 3u);
  EXPECT_EQ((*list)[0]["id"], b) << "same millisecond: higher id first";
  EXPECT_EQ((*list)[1]["id"], a);
  EXPECT_EQ((*list)[2]["id"], older);
  // Parsing and dumping sorts the keys alphabetically, so this line checks names and values but
  // says nothing about the order in which they were sent.
  EXPECT_EQ((*list)[2].dump(), R"({"createdAt":"2000-01-01T00:00:00.000Z","data":"0","id":)" + std::to_string(older) +
                                   R"(,"note":"","periodFrom":"2000-01-01","periodTo":"2000-01-31","projectId":)" +
                                   std::to_string(p) + R"(,"title":"Velho"})");
  // Written with every key, in record order.
  EXPECT_EQ(ok("reports_list", R"({"projectId":)" + std::to_string(p) + "}")
                .find(R"([{"id":)" + std::to_string(b) + R"(,"projectId":)" + std::to_string(p) +
                      R"(,"createdAt":"2026-06-01T12:00:00.000Z","periodFrom":"2026-02-01","periodTo":"2026-02-28",)"
                      R"("title":"Resumo","data":"{}","note":""},)"),
            0u);

  // The second delete finds nothing and gives the same answer. The count of 2 shows that the other
  // reports were left alone.
  EXPECT_EQ(ok("report_delete", R"({"id":)" + std::to_string(a) + "}"), "null");
  EXPECT_EQ(ok("report_delete", R"({"id":)" + std::to_string(a) + "}"), "null");
  EXPECT_EQ(count("SELECT count(*) FROM project_reports"), 2);
}

}  // namespace
