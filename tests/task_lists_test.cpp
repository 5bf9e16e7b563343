// Task writes and the cross-project task lists, on a real encrypted database through the command
// dispatcher.
#include <gtest/gtest.h>

#include <algorithm>

#include "tasks.h"
#include "tasks_fixture.h"

namespace {

// --- task writes ---

TEST_F(Work, TaskChecksComeBeforeAnyWrite) {
  project();
  // The holder sits in the very place that the saves below ask for. If a save freed the place
  // before finishing its checks, the holder would lose it and the last expectation would fail.
  int64_t holder = task(1, R"("focusDay":"2025-03-10","focusSlot":2)");
  // Two rows carry two faults each and so fix the order of the checks: an empty title is reported
  // before a bad due, and quadrant 0 before slot 20. The rows also mark limits: energy 0 and 4 and
  // points -1 and 101 lie just outside. A prio must be text that parses as a JSON object, so
  // "null", "7" and a quoted "{}" are all refused.
  struct Case {
    const char* fields;
    const char* want;
  } cases[] = {
      {R"("title":" \t\u00a0")", "dê um título à tarefa"},
      {R"("title":"","due":"2025/01/01")", "dê um título à tarefa"},
      {R"("due":"2025/01/01")", "prazo no formato AAAA-MM-DD"},
      {R"("due":"2025-01-1")", "prazo no formato AAAA-MM-DD"},
      {R"("quadrant":5)", "quadrante inválido"},
      {R"("quadrant":0,"focusSlot":20)", "quadrante inválido"},
      {R"("focusDay":"2025-0a-10","focusSlot":2)", "lugar no foco inválido"},
      {R"("focusSlot":20)", "lugar no foco inválido"},
      {R"("focusDay":"2025-03-10","focusSlot":-1)", "lugar no foco inválido"},
      {R"("gtdList":"Next")", "lista do GTD desconhecida"},
      {R"("gtdList":" next")", "lista do GTD desconhecida"},
      {R"("energy":0)", "energia ou data de espera inválida"},
      {R"("energy":4)", "energia ou data de espera inválida"},
      {R"("waitingSince":"2025-01-0x")", "energia ou data de espera inválida"},
      {R"("points":101)", "pontos entre 0 e 100"},
      {R"("points":-1)", "pontos entre 0 e 100"},
      {R"("prio":"[]")", "priorização inválida"},
      {R"("prio":"7")", "priorização inválida"},
      {R"("prio":"palavras soltas")", "priorização inválida"},
      {R"("prio":"{} x")", "priorização inválida"},
      {R"("prio":"\"{}\"")", "priorização inválida"},
      {R"("prio":"null")", "priorização inválida"},
  };
  for (const auto& c : cases) {
    // The case's fields come last, so a key they repeat, such as title or focusSlot, takes the
    // place of the valid value given before it.
    std::string args =
        std::string(R"({"task":{"projectId":1,"title":"T","focusDay":"2025-03-10","focusSlot":2,)") + c.fields + "}}";
    EXPECT_EQ(err("task_save", args), c.want) << c.fields;
  }
  // The one row left is the holder, so no refused save inserted a task.
  EXPECT_EQ(count("SELECT count(*) FROM tasks"), 1);
  EXPECT_EQ(task_field(holder, "focus_day || '/' || focus_slot"), "2025-03-10/2");
}

TEST_F(Work, TaskValuesAreStoredNormalised) {
  project();
  // Shows what a save does to a value it accepts. Priority is clamped to 0..4, so 9 becomes 4 and
  // -3 becomes 0. A due date is held only to its length and hyphens, so "abcd-ef-gh" passes. A
  // focus day and slot count only as a pair: either one alone stores NULL in both. Labels are
  // trimmed and blank ones dropped, but duplicates stay.
  struct Case {
    const char* fields;
    // An SQL expression evaluated on the saved row, so that one case can check several columns.
    // NULL joined with || gives NULL, hence the coalesce calls where a column may be empty.
    const char* column;
    // Joined values have no separator: "2025-01-0119" is the day 2025-01-01 and slot 19, and
    // "10034" is points 100, energy 3 and quadrant 4. A context of "@@" becomes an empty string,
    // but a blank one becomes NULL. In the last case the spent time, the block, the completion
    // time and the order sent by the caller are ignored.
    const char* want;
  } cases[] = {
      {R"("title":"  Ligar  ")", "title", "Ligar"},
      {R"("due":"abcd-ef-gh")", "due", "abcd-ef-gh"},
      {R"("focusSlot":19,"focusDay":"2025-01-01")", "focus_day || focus_slot", "2025-01-0119"},
      {R"("focusDay":"2025-01-01")", "coalesce(focus_day, 'NULL') || coalesce(focus_slot, 'NULL')", "NULLNULL"},
      {R"("focusSlot":3)", "coalesce(focus_day, 'NULL') || coalesce(focus_slot, 'NULL')", "NULLNULL"},
      {R"("points":100,"energy":3,"quadrant":4)", "points || energy || quadrant", "10034"},
      {R"("priority":9)", "priority", "4"},
      {R"("priority":-3)", "priority", "0"},
      {R"("prio":"   ")", "prio", "NULL"},
      {R"("prio":" {} ")", "prio", " {} "},
      {R"("context":"  @Casa ")", "context", "casa"},
      {R"("context":"@@ÁGUA")", "context", "água"},
      {R"("context":"@@")", "context", ""},
      {R"("context":"  ")", "context", "NULL"},
      {R"("waitingFor":"  ")", "waiting_for", "NULL"},
      {R"("waitingFor":" Ana ","waitingSince":"2025-02-03")", "waiting_for || waiting_since", "Ana2025-02-03"},
      {R"("labels":[" a ",""," \u3000","a"])", "labels", R"(["a","a"])"},
      {R"("gtdList":"someday","milestone":true)", "gtd_list || milestone", "someday1"},
      {R"("estimateMin":-5,"notePath":"x.md","notes":" n ")", "estimate_min || note_path || notes", "-5x.md n "},
      {R"("spentMin":99,"schedStart":"2025-01-01T10:00","schedMin":30,"doneAt":"x","ord":9)",
       "spent_min || coalesce(sched_start, 'NULL') || coalesce(sched_min, 'NULL') || coalesce(done_at, 'NULL') || ord",
       "0NULLNULLNULL1.0"},
  };
  for (const auto& c : cases) {
    // Each case starts from an empty table, so the new task is the first of its column and the
    // last case can expect ord 1.0 whatever ran before.
    exec("DELETE FROM tasks");
    int64_t id = task(1, c.fields);
    EXPECT_EQ(task_field(id, c.column), c.want) << c.fields;
  }
}

TEST_F(Work, FocusPlaceIsTakenFromAnotherTaskOfTheProjectOnly) {
  project("Um");
  project("Dois");
  int64_t a = task(1, R"("focusDay":"2025-03-10","focusSlot":0)");
  // The same day and slot in another project is a separate place, so this task must still hold it
  // after the save below.
  int64_t other = task(2, R"("focusDay":"2025-03-10","focusSlot":0)");
  int64_t b = task(1);
  ok("task_save",
     R"({"task":{"id":)" + std::to_string(b) + R"(,"projectId":1,"title":"B","focusDay":"2025-03-10","focusSlot":0}})");
  // The task that loses its place loses day and slot together, which keeps the rule that the two
  // are set as a pair.
  EXPECT_EQ(task_field(a, "coalesce(focus_day, 'NULL') || coalesce(focus_slot, 'NULL')"), "NULLNULL");
  EXPECT_EQ(task_field(b, "focus_day || focus_slot"), "2025-03-100");
  EXPECT_EQ(task_field(other, "focus_day || focus_slot"), "2025-03-100");
  // Saving the holder again keeps its own place; a day without a slot frees nothing.
  ok("task_save",
     R"({"task":{"id":)" + std::to_string(b) + R"(,"projectId":1,"title":"B","focusDay":"2025-03-10","focusSlot":0}})");
  EXPECT_EQ(task_field(b, "focus_day || focus_slot"), "2025-03-100");
  task(1, R"("focusDay":"2025-03-10")");
  EXPECT_EQ(task_field(b, "focus_day || focus_slot"), "2025-03-100");
}

TEST_F(Work, NewTasksGoToTheEndOfTheirColumn) {
  project();
  // An empty column starts at 1. The column is a real number, so it reads as "1.0".
  EXPECT_EQ(task_field(task(1), "ord"), "1.0");
  exec("UPDATE tasks SET ord = 2.5");
  // The new order is the largest in the column plus one: 2.5 + 1 = 3.5.
  EXPECT_EQ(task_field(task(1), "ord"), "3.5");
  // Column 2 is still empty, so its count starts again at 1 and takes no notice of the orders in
  // column 1.
  EXPECT_EQ(task_field(task(1, R"("columnId":2)"), "ord"), "1.0");
}

TEST_F(Work, CompletionTimeFollowsTheColumn) {
  project();
  // Column 3 is the done column of a new project, so a task created there gets its completion time
  // at once.
  int64_t id = task(1, R"("columnId":3)");
  const std::string done_at = task_field(id, "done_at");
  EXPECT_NE(done_at, "NULL");
  // In LIKE an underscore matches exactly one character, so this fixes the form of the time: date,
  // T, time with three decimals, and Z.
  EXPECT_EQ(count("SELECT count(*) FROM tasks WHERE done_at LIKE '____-__-__T__:__:__.___Z'"), 1);
  // The three columns with an id are kept and the one without is inserted. It becomes column 4,
  // the target of the next move.
  ok("columns_save", R"({"projectId":1,"columns":[{"id":1,"name":"A fazer","done":false},
      {"id":2,"name":"Fazendo","done":false},{"id":3,"name":"Feito","done":true},{"name":"Arquivo","done":true}]})");
  EXPECT_EQ(ok("task_move", R"({"id":1,"columnId":4,"ord":1})"), "null");
  EXPECT_EQ(task_field(id, "done_at"), done_at) << "a move between done columns keeps the first time";
  // Leaving the done columns clears the completion time, and an order between two whole numbers is
  // stored as given.
  ok("task_move", R"({"id":1,"columnId":2,"ord":1.5})");
  EXPECT_EQ(task_field(id, "coalesce(done_at, 'NULL') || '/' || ord || '/' || column_id"), "NULL/1.5/2");
  // Entering a done column through task_save sets the time again, just as a move does.
  ok("task_save", R"({"task":{"id":1,"projectId":1,"columnId":3,"title":"T"}})");
  EXPECT_NE(task_field(id, "done_at"), "NULL");
}

TEST_F(Work, SavingOrMovingOneTaskWritesNoOtherRow) {
  project();
  // Two finished tasks share the column that the third one will enter. A command that renumbered
  // or restamped the whole column would touch them and show up in the log.
  int64_t done1 = task(1, R"("columnId":3)");
  int64_t done2 = task(1, R"("columnId":3)");
  int64_t open = task(1);
  exec("CREATE TEMP TABLE touched (id INTEGER)");
  // The trigger fires once for each updated row, even if its values stay the same. A temporary
  // trigger belongs to the connection that created it, so it counts the commands because they run
  // on that same connection.
  exec("CREATE TEMP TRIGGER count_writes AFTER UPDATE ON tasks BEGIN INSERT INTO touched VALUES (NEW.id); END");
  ok("task_move", R"({"id":)" + std::to_string(open) + R"(,"columnId":2,"ord":3})");
  ok("task_save", R"({"task":{"id":)" + std::to_string(open) + R"(,"projectId":1,"columnId":2,"title":"X"}})");
  ok("task_move", R"({"id":)" + std::to_string(open) + R"(,"columnId":3,"ord":3})");
  EXPECT_EQ(text("SELECT group_concat(DISTINCT id) FROM touched"), std::to_string(open));
  // Three commands give three rows. Setting done_at in a second UPDATE after the last move would
  // make it four.
  EXPECT_EQ(count("SELECT count(*) FROM touched"), 3) << "one write each, the completion time included";
  (void)done1;
  (void)done2;
}

TEST_F(Work, ColumnOfTheSaveIsResolvedAndAMoveIsChecked) {
  project("Um");
  // Columns are numbered across projects: "Um" has 1 to 3 and "Dois" has 4 to 6, so column 5 below
  // exists but belongs to the other project.
  project("Dois");
  int64_t id = task(1, R"("columnId":2)");
  // A save never fails over its column here: null and the foreign column 5 both end in column 1. A
  // move with the same column 5 is refused instead.
  ok("task_save", R"({"task":{"id":1,"projectId":1,"columnId":null,"title":"T"}})");
  EXPECT_EQ(task_field(id, "column_id"), "1");
  ok("task_save", R"({"task":{"id":1,"projectId":1,"columnId":5,"title":"T"}})");
  EXPECT_EQ(task_field(id, "column_id"), "1");
  ok("task_move", R"({"id":1,"columnId":2,"ord":4})");
  EXPECT_EQ(err("task_move", R"({"id":1,"columnId":5,"ord":9})"), "coluna de outro projeto");
  EXPECT_EQ(err("task_move", R"({"id":1,"columnId":50,"ord":9})"), "coluna de outro projeto");
  // Both refused moves asked for order 9, so 2/4.0 shows that neither the column nor the order was
  // written.
  EXPECT_EQ(task_field(id, "column_id || '/' || ord"), "2/4.0");
  EXPECT_EQ(err("task_move", R"({"id":99,"columnId":1,"ord":1})"), "tarefa não encontrada");
  EXPECT_EQ(err("task_save", R"({"task":{"projectId":77,"title":"Órfã"}})"), "projeto não encontrado");
  // The sprint has no message of its own. The foreign key in the database stops the insert, and
  // its text reaches the caller unchanged.
  EXPECT_EQ(err("task_save", R"({"task":{"projectId":1,"title":"S","sprintId":4}})"), "FOREIGN KEY constraint failed");
}

TEST_F(Work, UpdateOfATaskThatDoesNotExistFailsAndChangesNothing) {
  project("Um");
  project("Dois");
  int64_t holder = task(1, R"("focusDay":"2025-03-10","focusSlot":1)");
  // Without columns in project 2, a refused save that created some along the way would be noticed
  // by the count at the end.
  exec("DELETE FROM board_columns WHERE project_id = 2");
  // The whole board answer is kept as text, so any change to project 1 shows in a single
  // comparison.
  const std::string before = ok("board_get", R"({"projectId":1})");
  // Task 50 does not exist, yet the save asks for the holder's focus place. Freeing that place
  // must not outlast the failure.
  EXPECT_EQ(
      err("task_save", R"({"task":{"id":50,"projectId":1,"title":"Perdida","focusDay":"2025-03-10","focusSlot":1}})"),
      "tarefa não encontrada");
  // This id exists, but under project 1. An update has to match both id and project, so a save
  // cannot carry a task over to another project.
  EXPECT_EQ(err("task_save", R"({"task":{"id":)" + std::to_string(holder) +
                                 R"(,"projectId":2,"title":"Outro projeto","focusDay":"2025-03-10","focusSlot":1}})"),
            "tarefa não encontrada");
  EXPECT_EQ(ok("board_get", R"({"projectId":1})"), before);
  EXPECT_EQ(task_field(holder, "focus_day || focus_slot"), "2025-03-101");
  EXPECT_EQ(count("SELECT count(*) FROM board_columns WHERE project_id = 2"), 0);
  // The log holds just the setup, so failed saves leave no audit line either.
  EXPECT_EQ(audit(), "project.create {\"id\":1}\nproject.create {\"id\":2}\ntask.create {\"id\":1,\"project\":1}\n");
}

TEST_F(Work, OnlyANewTaskIsAudited) {
  project();
  // A save answers with the task's id, for a new task and for an existing one alike.
  EXPECT_EQ(ok("task_save", R"({"task":{"projectId":1,"title":"Nova"}})"), "1");
  EXPECT_EQ(ok("task_save", R"({"task":{"id":1,"projectId":1,"title":"Mudada"}})"), "1");
  ok("task_move", R"({"id":1,"columnId":2,"ord":1})");
  EXPECT_EQ(ok("task_delete", R"({"id":1})"), "null");
  // Deleting a task that is already gone succeeds and is audited again, which is why the log below
  // has two delete lines.
  EXPECT_EQ(ok("task_delete", R"({"id":1})"), "null");
  EXPECT_EQ(audit(),
            "project.create {\"id\":1}\ntask.create {\"id\":1,\"project\":1}\ntask.delete {\"id\":1}\n"
            "task.delete {\"id\":1}\n");
  EXPECT_EQ(count("SELECT count(*) FROM tasks"), 0);
}

TEST_F(Work, TaskWritesCalledByOtherModulesUseTheCallersTransaction) {
  project();
  // SQLite refuses a BEGIN inside an open transaction, so task_upsert and task_remove must work
  // without starting their own.
  exec("BEGIN");
  // The braces give every member a defined start value, so only the project and the title need to
  // be set.
  Task t{};
  t.project_id = 1;
  t.title = "Da recomendação";
  auto id = task_upsert(conn(), t);
  ASSERT_TRUE(id.ok()) << id.error();
  // Autocommit 0 means the caller's transaction is still open. A COMMIT inside task_upsert would
  // have turned it back to 1.
  EXPECT_EQ(sqlite3_get_autocommit(conn()), 0);
  EXPECT_TRUE(task_remove(conn(), *id).ok());
  // Removing an unknown id is not an error, which matches the repeated task_delete above.
  EXPECT_TRUE(task_remove(conn(), 12345).ok());
  exec("COMMIT");
  EXPECT_EQ(count("SELECT count(*) FROM tasks"), 0);
  // The functions write no audit lines themselves. Those appear only when the same work comes in
  // as a command.
  EXPECT_EQ(audit(), "project.create {\"id\":1}\n");
}

TEST_F(Work, LoggedTime) {
  project();
  int64_t id = task(1);
  // The known start makes the sum checkable, 30 + 25 = 55, and the old date shows that logging
  // time also renews updated_at.
  exec("UPDATE tasks SET spent_min = 30, updated_at = '2000-01-01'");
  EXPECT_EQ(ok("task_log_time", R"({"id":1,"minutes":25})"), "55");
  EXPECT_NE(task_field(id, "updated_at"), "2000-01-01");
  // 600 is the largest step accepted at once: 55 + 600 = 655. The total itself may go beyond it.
  EXPECT_EQ(ok("task_log_time", R"({"id":1,"minutes":600})"), "655");
  for (const char* m : {"0", "601", "-5"})
    EXPECT_EQ(err("task_log_time", std::string(R"({"id":1,"minutes":)") + m + "}"), "minutos fora do intervalo");
  EXPECT_EQ(err("task_log_time", R"({"id":2,"minutes":5})"), "tarefa não encontrada");
  // Still 655, so the refused amounts added nothing.
  EXPECT_EQ(task_field(id, "spent_min"), "655");
}

TEST_F(Work, CalendarBlocks) {
  project();
  int64_t id = task(1);
  // A block needs a real day and time in exactly this form: month 13, 24:00, 23:60, a space for
  // the T and added seconds all fail. Minutes default to 60 and run from 5 to 720, and a block may
  // pass midnight, as 23:59 with 60 minutes does. Without a start the block is cleared and the
  // minutes are not checked, so 4 is accepted there and refused with a start.
  struct Case {
    const char* args;
    const char* want;  // the stored start/minutes, or the message
    bool ok;
  } cases[] = {
      {R"({"id":1,"start":"2025-03-10T23:59"})", "2025-03-10T23:59/60", true},
      {R"({"id":1,"start":"2024-02-29T00:00","minutes":5})", "2024-02-29T00:00/5", true},
      {R"({"id":1,"start":"2025-13-40T00:00","minutes":5})", "horário no formato AAAA-MM-DDTHH:MM", false},
      {R"({"id":1,"start":"2025-03-10T08:00","minutes":720})", "2025-03-10T08:00/720", true},
      {R"({"id":1,"start":null,"minutes":4})", "NULL/NULL", true},
      {R"({"id":1,"minutes":30})", "NULL/NULL", true},
      {R"({"id":1,"start":"2025-03-10T24:00"})", "horário no formato AAAA-MM-DDTHH:MM", false},
      {R"({"id":1,"start":"2025-03-10T23:60"})", "horário no formato AAAA-MM-DDTHH:MM", false},
      {R"({"id":1,"start":"2025-03-10 09:00"})", "horário no formato AAAA-MM-DDTHH:MM", false},
      {R"({"id":1,"start":"2025-03-10T9:00"})", "horário no formato AAAA-MM-DDTHH:MM", false},
      {R"({"id":1,"start":"2025-03-10T09:00:00"})", "horário no formato AAAA-MM-DDTHH:MM", false},
      {R"({"id":1,"start":""})", "horário no formato AAAA-MM-DDTHH:MM", false},
      {R"({"id":1,"start":"2025-03-10T09:00","minutes":4})", "duração entre 5 minutos e 12 horas", false},
      {R"({"id":1,"start":"2025-03-10T09:00","minutes":721})", "duração entre 5 minutos e 12 horas", false},
  };
  for (const auto& c : cases) {
    // The marker values tell the outcomes apart: a clearing call must turn them into NULL, and a
    // refused call must leave them exactly as they are.
    exec("UPDATE tasks SET sched_start = 'antes', sched_min = 1");
    if (c.ok) {
      EXPECT_EQ(ok("task_schedule", c.args), "null");
      EXPECT_EQ(task_field(id, "coalesce(sched_start, 'NULL') || '/' || coalesce(sched_min, 'NULL')"), c.want)
          << c.args;
    } else {
      EXPECT_EQ(err("task_schedule", c.args), c.want) << c.args;
      EXPECT_EQ(task_field(id, "sched_start || '/' || sched_min"), "antes/1");
    }
  }
  // An unknown task is silently accepted here, unlike in task_log_time, which reports it.
  EXPECT_EQ(ok("task_schedule", R"({"id":9,"start":"2025-03-10T09:00"})"), "null");
  // A fraction is refused while the arguments are read, with a message that names the argument,
  // and is not rounded.
  EXPECT_EQ(err("task_schedule", R"({"id":1,"minutes":1.5})"),
            "`minutes` precisa ser um número inteiro, sem casas decimais");
}

// --- task lists ---

struct Lists : Work {
  // Both projects start out unarchived. Tests that need the second one archived first add tasks to
  // it and then call project_archive, and they rely on its id being 2.
  int64_t active = 0, archived = 0;
  void SetUp() override {
    // This override replaces the base SetUp, so it has to call it before project() can use what
    // the base prepares.
    Work::SetUp();
    active = project("Ativo");
    archived = project("Arquivado");
    // Column 2 is "Fazendo" of the active project. Without a colour it lets the tests check that
    // columnColor comes out as null.
    exec("UPDATE board_columns SET color = NULL WHERE id = 2");
  }
  // The ids of the listed tasks, in answer order.
  std::string ids(const std::string& answer) {
    std::string out;
    for (const auto& e : Json::parse(answer))
      out += (out.empty() ? "" : ",") + std::to_string(e["task"]["id"].get<int64_t>());
    return out;
  }
  // For answers whose order is not under test. The ids are sorted as numbers, so 10 comes after 9,
  // and an expected list can be written in the order the tasks were created.
  std::string sorted_ids(const std::string& answer) {
    std::vector<int64_t> v;
    for (const auto& e : Json::parse(answer)) v.push_back(e["task"]["id"].get<int64_t>());
    std::sort(v.begin(), v.end());
    std::string out;
    for (auto i : v) out += (out.empty() ? "" : ",") + std::to_string(i);
    return out;
  }
};

TEST_F(Lists, CalendarRangeByDueDayOrBlock) {
  // This due date is the last day of the range and the next task's block is on the first, so both
  // ends count as inside.
  int64_t due_end = task(active, R"("due":"2025-03-07")");
  int64_t block_start = task(active);
  ok("task_schedule", R"({"id":)" + std::to_string(block_start) + R"(,"start":"2025-03-01T08:00"})");
  int64_t done = task(active, R"("due":"2025-03-03","columnId":3)");
  // The due date lies outside the range but the block lies inside, and one of the two is enough.
  int64_t both = task(active, R"("due":"2025-02-01")");
  ok("task_schedule", R"({"id":)" + std::to_string(both) + R"(,"start":"2025-03-05T10:00"})");
  // Matches by due date and by block, yet must be listed once.
  int64_t twice = task(active, R"("due":"2025-03-04")");
  ok("task_schedule", R"({"id":)" + std::to_string(twice) + R"(,"start":"2025-03-04T10:00"})");
  int64_t after = task(active, R"("due":"2025-03-08")");
  // Midnight on 8 March is the first moment after a range that ends on 7 March, so this block must
  // stay out of the first answer.
  int64_t block_after = task(active);
  ok("task_schedule", R"({"id":)" + std::to_string(block_after) + R"(,"start":"2025-03-08T00:00"})");
  task(archived, R"("due":"2025-03-03")");
  // The task of this project is due inside the range, so only the archiving keeps it out.
  ok("project_archive", R"({"id":2,"archived":true})");

  const std::string answer = ok("calendar_range", R"({"from":"2025-03-01","to":"2025-03-07"})");
  EXPECT_EQ(sorted_ids(answer), std::to_string(due_end) + "," + std::to_string(block_start) + "," +
                                    std::to_string(done) + "," + std::to_string(both) + "," + std::to_string(twice));
  for (const auto& e : Json::parse(answer)) {
    EXPECT_EQ(e["project"], "Ativo");
    // Done comes from the task's column: only the task in column 3 reports true.
    EXPECT_EQ(e["done"].get<bool>(), e["task"]["id"] == done);
    if (e["task"]["id"] == done) {
      EXPECT_EQ(e["column"], "Feito");
      EXPECT_EQ(e["columnColor"], "#1D6B45");
    }
  }
  EXPECT_EQ(sorted_ids(ok("calendar_range", R"({"from":"2025-03-04","to":"2025-03-04"})")), std::to_string(twice));
  // A range that runs backwards is valid input and matches nothing.
  EXPECT_EQ(ok("calendar_range", R"({"from":"2025-03-07","to":"2025-03-01"})"), "[]");
  EXPECT_EQ(sorted_ids(ok("calendar_range", R"({"from":"2025-03-08","to":"2025-03-09"})")),
            std::to_string(after) + "," + std::to_string(block_after));
  // The dates must be real and exactly in form: a one-digit month, a trailing space, slashes and
  // 30 February are all refused.
  for (const char* args : {R"({"from":"2025-3-1","to":"2025-03-07"})", R"({"from":"2025-03-01","to":"2025-03-07 "})",
                           R"({"from":"2025/03/01","to":"2025-03-07"})", R"({"from":"2025-02-30","to":"2025-02-30"})"})
    EXPECT_EQ(err("calendar_range", args), "datas no formato AAAA-MM-DD") << args;
  EXPECT_EQ(err("calendar_range", R"({"to":"2025-03-07"})"),
            "`from` é obrigatório");
}

TEST_F(Lists, CalendarRangeAnswersTheFullRecord) {
  exec("UPDATE board_columns SET color = NULL WHERE id = 1");
  task(active, R"("due":"2025-03-07")");
  // The creation time changes from run to run, so a fixed value is needed before the whole text
  // can be compared.
  exec("UPDATE tasks SET created_at = 'c'");
  // Pins the order of the keys and the form of empty values: unset fields are written as null and
  // not left out, labels and checklist are arrays rather than text, and ord keeps its decimal.
  EXPECT_EQ(ok("calendar_range", R"({"from":"2025-03-07","to":"2025-03-07"})"),
            R"([{"task":{"id":1,"projectId":1,"columnId":1,"title":"Tarefa","notes":"","priority":0,)"
            R"("due":"2025-03-07","estimateMin":null,"labels":[],"checklist":[],"notePath":null,"ord":1.0,)"
            R"("doneAt":null,"createdAt":"c","quadrant":null,"focusDay":null,"focusSlot":null,"spentMin":0,)"
            R"("schedStart":null,"schedMin":null,"milestone":false,"gtdList":null,"context":null,"energy":null,)"
            R"("waitingFor":null,"waitingSince":null,"points":null,"sprintId":null,"krId":null,"scopeId":null,)"
            R"("prio":null},"project":"Ativo","column":"A fazer","columnColor":null,"done":false}])");
}

TEST_F(Lists, UnscheduledTasksAreOpenOnesWithoutABlockInUrgencyOrder) {
  ok("project_archive", R"({"id":2,"archived":true})");
  // Created before the task with the earlier due date, so neither creation order nor priority
  // alone gives the expected list. The due date decides first, then the higher priority, and tasks
  // without a due date come last.
  int64_t later_urgent = task(active, R"("due":"2025-01-06","priority":4)");
  int64_t earlier_low = task(active, R"("due":"2025-01-05","priority":1)");
  int64_t same_day_high = task(active, R"("due":"2025-01-06","priority":3,"columnId":2)");
  int64_t none_low = task(active, R"("priority":1)");
  int64_t none_high = task(active, R"("priority":4)");
  int64_t loose = task(active, R"("priority":2)");
  // A save would put the task in the first column, so the missing column is set directly. Such a
  // task counts as open.
  exec("UPDATE tasks SET column_id = NULL WHERE id = " + std::to_string(loose));
  task(active, R"("columnId":3)");
  int64_t blocked = task(active);
  ok("task_schedule", R"({"id":)" + std::to_string(blocked) + R"(,"start":"2025-01-01T10:00"})");
  task(archived, R"("due":"2025-01-01")");
  exec("UPDATE tasks SET done_at = 'x' WHERE id = " + std::to_string(none_low));  // a done_at outside a done column

  // By date: 5 January, then 6 January with priority 4 before 3. Then the undated ones by
  // priority: 4, 2, 1. The last has a done_at but stays listed, because the column decides what is
  // open.
  const std::string answer = ok("calendar_unscheduled");
  EXPECT_EQ(ids(answer), std::to_string(earlier_low) + "," + std::to_string(later_urgent) + "," +
                             std::to_string(same_day_high) + "," + std::to_string(none_high) + "," +
                             std::to_string(loose) + "," + std::to_string(none_low));
  for (const auto& e : Json::parse(answer))
    if (e["task"]["id"] == loose) {
      // A task without a column gets an empty column name but a null colour.
      EXPECT_EQ(e["column"], "");
      EXPECT_TRUE(e["columnColor"].is_null());
      EXPECT_EQ(e["done"], false);
    } else if (e["task"]["id"] == same_day_high) {
      EXPECT_EQ(e["column"], "Fazendo");
      EXPECT_TRUE(e["columnColor"].is_null());
    }
  EXPECT_EQ(ok("calendar_unscheduled", R"({"limit":0})"), "[]");
  // A negative limit gives nothing here, while in tasks_open it lifts the limit.
  EXPECT_EQ(ok("calendar_unscheduled", R"({"limit":-1})"), "[]");
  EXPECT_EQ(ids(ok("calendar_unscheduled", R"({"limit":3})")),
            std::to_string(earlier_low) + "," + std::to_string(later_urgent) + "," + std::to_string(same_day_high));
}

TEST_F(Lists, OpenTasksInUrgencyOrderIncludingBlockedOnes) {
  int64_t none = task(active);
  int64_t blocked = task(active, R"("due":"2025-01-02")");
  // A block takes a task out of calendar_unscheduled, but tasks_open must keep it.
  ok("task_schedule", R"({"id":)" + std::to_string(blocked) + R"(,"start":"2025-01-01T10:00"})");
  int64_t first = task(active, R"("due":"2025-01-01")");
  task(active, R"("due":"2024-01-01","columnId":3)");
  // A project of another scope. Called without a scope, the list covers all of them.
  int64_t other_scope = ok_id("project_save", R"({"scope":"org:acme","name":"Cliente"})");
  int64_t client = task(other_scope, R"("due":"2025-01-03")");
  task(archived, R"("due":"2024-01-01")");
  ok("project_archive", R"({"id":2,"archived":true})");
  int64_t loose = task(active, R"("priority":3)");
  exec("UPDATE tasks SET column_id = NULL WHERE id = " + std::to_string(loose));

  const std::string answer = ok("tasks_open");
  // The dated tasks come first, 1 to 3 January, then the undated ones with priority 3 before 0.
  EXPECT_EQ(ids(answer), std::to_string(first) + "," + std::to_string(blocked) + "," + std::to_string(client) + "," +
                             std::to_string(loose) + "," + std::to_string(none));
  const Json rows = Json::parse(answer);
  // The text [{"task":{"id": has 15 characters, and the digits of the id follow. Comparing the raw
  // answer checks that task and id are the first keys, which parsed JSON would not show.
  EXPECT_EQ(answer.substr(0, 15 + std::to_string(first).size()), R"([{"task":{"id":)" + std::to_string(first));
  EXPECT_EQ(rows[2]["project"], "Cliente");
  EXPECT_EQ(rows[3]["column"], "");
  EXPECT_EQ(rows[4]["column"], "A fazer");
  EXPECT_EQ(ok("tasks_open", R"({"limit":0})"), "[]");
  EXPECT_EQ(ids(ok("tasks_open", R"({"limit":2})")), std::to_string(first) + "," + std::to_string(blocked));
  // With -1 all five open tasks come back.
  EXPECT_EQ(Json::parse(ok("tasks_open", R"({"limit":-1})")).size(), 5u);
}

// The home's task widgets read one scope: a scope given keeps the tasks of that scope's projects.
TEST_F(Lists, OpenAndCalendarListsOfOneScope) {
  int64_t mine = task(active, R"("due":"2025-03-04")");
  int64_t org = ok_id("project_save", R"({"scope":"org:acme","name":"Cliente"})");
  int64_t client = task(org, R"("due":"2025-03-04")");
  int64_t block = task(org);
  ok("task_schedule", R"({"id":)" + std::to_string(block) + R"(,"start":"2025-03-04T09:00"})");
  // In creation order, which is ascending by id, as sorted_ids returns them.
  const std::string all = std::to_string(mine) + "," + std::to_string(client) + "," + std::to_string(block);
  // A null pointer leaves the argument out and the text "null" sends a JSON null. Both mean every
  // scope. A well-formed scope without projects gives an empty list and no error.
  struct Case {
    const char* scope;
    std::string want;
  } cases[] = {
      {nullptr, all},
      {"null", all},
      {R"("personal")", std::to_string(mine)},
      {R"("org:acme")", std::to_string(client) + "," + std::to_string(block)},
      {R"("org:outra")", ""},
  };
  for (const auto& c : cases) {
    // The test for null must come first, since joining a null pointer to a std::string is
    // undefined.
    const std::string scope = c.scope ? std::string(R"(,"scope":)") + c.scope : "";
    EXPECT_EQ(sorted_ids(ok("tasks_open", "{\"limit\":10" + scope + "}")), c.want) << scope;
    EXPECT_EQ(sorted_ids(ok("calendar_range", R"({"from":"2025-03-04","to":"2025-03-04")" + scope + "}")), c.want)
        << scope;
  }
  // An organisation scope needs a name after the colon. Only the form is checked, as "org:outra"
  // above is accepted.
  EXPECT_EQ(err("tasks_open", R"({"scope":"org:"})"), "escopo inválido");
  EXPECT_EQ(err("calendar_range", R"({"from":"2025-03-04","to":"2025-03-04","scope":"qualquer"})"), "escopo inválido");
}

TEST_F(Lists, RowLimitsOfTheTwoLists) {
  // One statement makes 600 open tasks, more than the cap of 500. They have no block, so both
  // lists draw on the same rows.
  exec(
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 600) "
      "INSERT INTO tasks (project_id, column_id, title, ord) SELECT 1, 1, 'T' || i, i FROM n");
  // A missing or null limit means 50, and 10000 is cut to 500.
  struct Case {
    const char* args;
    size_t want;
  } cases[] = {
      {"{}", 50}, {R"({"limit":null})", 50}, {R"({"limit":7})", 7}, {R"({"limit":10000})", 500}, {R"({"limit":0})", 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Json::parse(ok("tasks_open", c.args)).size(), c.want) << c.args;
    EXPECT_EQ(Json::parse(ok("calendar_unscheduled", c.args)).size(), c.want) << c.args;
  }
  // A negative limit goes past the cap as well, so all 600 rows come back.
  EXPECT_EQ(Json::parse(ok("tasks_open", R"({"limit":-3})")).size(), 600u);
  EXPECT_EQ(ok("calendar_unscheduled", R"({"limit":-3})"), "[]");
}

TEST_F(Lists, SharedQueryKeepsItsArchivedFilterAndChecksItsParameters) {
  task(active, R"("due":"2025-01-01")");
  task(archived, R"("due":"2025-01-01")");
  ok("project_archive", R"({"id":2,"archived":true})");
  // AND binds tighter than OR, so "1 OR 1" joined to the archived filter without parentheses would
  // let every row through. One row shows that the condition is kept as a unit.
  auto rows = tasks_query_where(conn(), "1 OR 1", {});
  ASSERT_TRUE(rows.ok()) << rows.error();
  EXPECT_EQ(rows->size(), 1u);
  // The number of values must match the parameters of the condition. Too few and too many both
  // give SQLite's range error; an unbound parameter would otherwise count as NULL and quietly
  // match nothing.
  EXPECT_EQ(tasks_query_where(conn(), "t.due = ?1", {}).error(), "column index out of range");
  EXPECT_EQ(tasks_query_where(conn(), "t.due = ?1", {std::string("a"), int64_t{1}}).error(),
            "column index out of range");
  EXPECT_EQ(tasks_query_where(conn(), "t.due = ?1", {std::string("2025-01-01")})->size(), 1u);
  // A condition that does not compile comes back as a failed result.
  EXPECT_FALSE(tasks_query_where(conn(), "t.nada = 1", {}).ok());
}

}  // namespace

// calendar_range reads every row into one record: nothing of a full row may stay in the next,
// emptier one, nor of a row left out as unreadable; the text is the listing's, byte for byte.
TEST_F(Lists, CalendarRangeAnswersTheListingsTextWithNothingCarriedFromRowToRow) {
  // The full row sorts first by its due date, so any notes, labels, checklist or estimate left in
  // the shared record would appear in the rows after it.
  task(active, R"("title":"Cheia","notes":"notas","due":"2025-03-04","labels":["a","b"],"checklist":[{"text":"x"}],)"
               R"("estimateMin":30,"ord":1)");
  // Has a label of its own and shares its day with the empty row, which follows it by order. Its
  // label must not turn up there once this row is skipped.
  const int64_t bad = task(active, R"("title":"Ilegível","labels":["c"],"due":"2025-03-05","ord":2)");
  task(active, R"("title":"Vazia","due":"2025-03-05","ord":3,"columnId":3)");
  const int64_t old = task(active, R"("title":"Rótulos à moda antiga","due":"2025-03-06","ord":4)");
  // SQLite keeps text that it cannot convert even in an integer column, so this value makes the
  // row unreadable as a task.
  exec("UPDATE tasks SET focus_slot = 'x' WHERE id = " + std::to_string(bad));
  // Stored text with an escape and extra spaces, which the answer must not copy as it is: it is
  // parsed and written again as ["ç","d"] and [1].
  exec("UPDATE tasks SET labels = '[\"\\u00e7\", \"d\"]', checklist = ' [1] ' WHERE id = " + std::to_string(old));
  std::string expected;
  {
    // The lock lives only inside this block. It has to be released before ok() sends the command,
    // which needs the same database.
    auto g = db_lock(*app.db);
    ASSERT_TRUE(g.ok());
    auto rows = calendar_tasks_load(g->conn(), "2025-03-01", "2025-03-31");
    ASSERT_TRUE(rows.ok()) << rows.error();
    // Four tasks are in the range, but the unreadable one is left out without failing the query.
    ASSERT_EQ(rows->size(), 3u);
    write_json(Listing<CalendarTask>{std::move(*rows)}, expected);
  }
  EXPECT_EQ(ok("calendar_range", R"({"from":"2025-03-01","to":"2025-03-31"})"), expected);
  // The empty row, found by its due date: empty notes, a null estimate and empty lists, with
  // nothing from the two rows before it.
  EXPECT_NE(
      expected.find(R"("notes":"","priority":0,"due":"2025-03-05","estimateMin":null,"labels":[],"checklist":[],)"),
      std::string::npos);
  EXPECT_NE(expected.find(R"("labels":["ç","d"],"checklist":[1])"), std::string::npos);
  EXPECT_NE(expected.find(R"("columnColor":"#1D6B45","done":true})"), std::string::npos);
}
