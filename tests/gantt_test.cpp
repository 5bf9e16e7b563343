// The Gantt schedule: planned starts and task dependencies, on a real encrypted database migrated
// to the latest schema and through the command dispatcher.
#include "gantt.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "fixtures/live.h"

namespace {

// Projects and tasks go straight in by SQL, so a test has its data without running any command,
// while dependencies and plans go through the dispatcher and get the whole path from arguments to
// answer.
struct GanttDb : LiveApp {
  int64_t project() { return insert("INSERT INTO projects (scope, name) VALUES ('personal', 'P')"); }
  // The title passes through `sql_quote` because it becomes part of the statement's text. `ord` is
  // 1 for every task, so it sets no order among them.
  int64_t task(int64_t p, const std::string& title) {
    return insert("INSERT INTO tasks (project_id, title, ord) VALUES (" + std::to_string(p) + ", " + sql_quote(title) +
                  ", 1)");
  }
  // `dep(a, b)` reads "a waits for b", and the row and the plan keep that order. The whole answer
  // comes back, not just its text, because many tests expect a refusal.
  Answer dep(int64_t task, int64_t on) {
    return send("gantt_dep_add", R"({"task":)" + std::to_string(task) + R"(,"on":)" + std::to_string(on) + "}");
  }
  std::string plan(int64_t p) { return ok("gantt_plan", R"({"projectId":)" + std::to_string(p) + "}"); }
};

// The same words answer a direct circle and one that closes through several tasks.
const char* const circle = "isso faria um círculo: uma tarefa ficaria esperando a si mesma";

using GanttDeps = GanttDb;

TEST_F(GanttDeps, ACircleIsRefusedAShortcutIsNot) {
  int64_t p = project();
  int64_t a = task(p, "A"), b = task(p, "B"), c = task(p, "C"), d = task(p, "D");
  // The refusals below exist only if this row was stored, so a failure here ends the test.
  ASSERT_TRUE(dep(a, b).ok);
  EXPECT_EQ(dep(b, a).text, circle);
  ASSERT_TRUE(dep(b, c).ok);
  // The stored rows lead a → b → c, so c waiting for a closes a circle of three. Looking only for
  // the reversed pair (a, c) would miss it.
  EXPECT_EQ(dep(c, a).text, circle);
  EXPECT_EQ(dep(c, b).text, circle);
  // a already reaches c through b. A second path in the same direction closes nothing, so it is
  // accepted.
  Answer shortcut = dep(a, c);
  EXPECT_TRUE(shortcut.ok) << shortcut.text;
  EXPECT_EQ(shortcut.text, "null");
  EXPECT_TRUE(dep(d, a).ok);
  // From d the rows lead d → a → b → c, so the task that would wait is found at the end of the
  // walk.
  EXPECT_EQ(dep(c, d).text, circle);
  // The exact text fixes the order of the pairs, by task and then by what it waits for: (a, c)
  // comes before (b, c) although it was added later.
  EXPECT_EQ(plan(p), R"({"starts":[],"deps":[[)" + std::to_string(a) + "," + std::to_string(b) + "],[" +
                         std::to_string(a) + "," + std::to_string(c) + "],[" + std::to_string(b) + "," +
                         std::to_string(c) + "],[" + std::to_string(d) + "," + std::to_string(a) + "]]}");
  // Eight calls were made: a-b, b-c, a-c and d-a were accepted, the other four refused.
  EXPECT_EQ(count("SELECT count(*) FROM audit_log WHERE action = 'gantt.dep'"), 4) << "refusals write nothing";
}

TEST_F(GanttDeps, CheckWalkEndsOnDataThatAlreadyHoldsACircle) {
  int64_t p = project();
  int64_t a = task(p, "A"), b = task(p, "B"), c = task(p, "C"), x = task(p, "X");
  // Written behind the operation's back: a circle B → C → B.
  exec("INSERT INTO task_deps VALUES (" + std::to_string(b) + ", " + std::to_string(c) + "), (" + std::to_string(c) +
       ", " + std::to_string(b) + ")");
  // The walk from b goes to c and back to b and never meets a. It ends only if tasks already seen
  // are not walked again.
  EXPECT_TRUE(dep(a, b).ok);
  EXPECT_EQ(dep(b, a).text, circle);
  // x is outside the circle that c belongs to, so nothing leads back to it and the old circle does
  // not block the new row.
  EXPECT_TRUE(dep(x, c).ok);
}

// The pairs fix the order of the checks: a task on itself first, then existence, then the project.
// 999 on 999 gets the first message although no such task exists.
TEST_F(GanttDeps, RefusalsInOrder) {
  int64_t p = project(), q = project();
  int64_t a = task(p, "A"), other = task(q, "Outro");
  struct Case {
    int64_t task, on;
    const char* want;
  } cases[] = {
      {999, 999, "uma tarefa não depende dela mesma"},
      {a, a, "uma tarefa não depende dela mesma"},
      {998, 999, "tarefa não encontrada"},
      {a, 999, "tarefa não encontrada"},
      {999, a, "tarefa não encontrada"},
      {a, other, "as duas tarefas precisam ser do mesmo projeto"},
  };
  for (const auto& c : cases) EXPECT_EQ(dep(c.task, c.on).text, c.want) << c.task << " " << c.on;
  // Neither count can be negative, so a sum of 0 means both tables are empty.
  EXPECT_EQ(count("SELECT count(*) FROM task_deps") + count("SELECT count(*) FROM audit_log"), 0);
  // These two are refused while the arguments are decoded, before any of the checks above.
  EXPECT_EQ(err("gantt_dep_add", R"({"task":1.5,"on":2})"),
            "`task` precisa ser um número inteiro, sem casas decimais");
  EXPECT_EQ(err("gantt_dep_add", R"({"task":1})"),
            "`on` é obrigatório");
}

// Repeating a pair is not an error. The second call leaves the table as it was but is still
// logged.
TEST_F(GanttDeps, TheSamePairTwiceStoresOneRowAndTwoAuditEntries) {
  int64_t p = project();
  int64_t a = task(p, "A"), b = task(p, "B");
  EXPECT_TRUE(dep(a, b).ok);
  EXPECT_TRUE(dep(a, b).ok);
  EXPECT_EQ(count("SELECT count(*) FROM task_deps"), 1);
  // The logged keys are in alphabetical order, `on` before `task`, although the call sends `task`
  // first.
  const std::string entry = "gantt.dep {\"on\":" + std::to_string(b) + ",\"task\":" + std::to_string(a) + "}\n";
  EXPECT_EQ(audit(), entry + entry);
}

TEST_F(GanttDeps, RemoveAndCascades) {
  int64_t p = project();
  int64_t a = task(p, "A"), b = task(p, "B"), c = task(p, "C");
  ASSERT_TRUE(dep(a, b).ok);
  ASSERT_TRUE(dep(b, c).ok);
  // Only (a, b) is stored, so the reversed pair matches no row. That still answers null, and the
  // count below stays at 2.
  EXPECT_EQ(ok("gantt_dep_remove", R"({"task":)" + std::to_string(b) + R"(,"on":)" + std::to_string(a) + "}"), "null");
  // Removal does not ask whether the tasks exist.
  EXPECT_EQ(ok("gantt_dep_remove", R"({"task":999,"on":998})"), "null");
  EXPECT_EQ(count("SELECT count(*) FROM task_deps"), 2);
  EXPECT_EQ(ok("gantt_dep_remove", R"({"task":)" + std::to_string(a) + R"(,"on":)" + std::to_string(b) + "}"), "null");
  EXPECT_EQ(count("SELECT count(*) FROM task_deps"), 1);
  EXPECT_EQ(count("SELECT count(*) FROM audit_log WHERE action <> 'gantt.dep'"), 0) << "removing writes no audit entry";

  // Deleting a task removes its start and every dependency it takes part in.
  ASSERT_TRUE(dep(a, b).ok);
  // This gives b a row in `task_plan`, so the final count also proves that the start goes away. b
  // is then on both sides of a dependency: a waits for it and it waits for c.
  ok("gantt_start", R"({"task":)" + std::to_string(b) + R"(,"day":"2026-03-01"})");
  // Plain SQL deletes the task, so the clean-up has to come from the schema and not from a
  // command.
  exec("DELETE FROM tasks WHERE id = " + std::to_string(b));
  EXPECT_EQ(count("SELECT count(*) FROM task_deps") + count("SELECT count(*) FROM task_plan"), 0);
}

using GanttStarts = GanttDb;

// The day's shape is checked before the task is looked up: task 999 with "2026-3-5" gets the date
// message. The day must also exist: February 29 is accepted in 2028, a leap year, and refused in
// 2026. With no day there is no shape to check, and the task lookup answers.
TEST_F(GanttStarts, DayShapeThenTask) {
  int64_t p = project();
  int64_t t = task(p, "T");
  const std::string T = std::to_string(t);
  struct Case {
    std::string args;
    const char* want;  // nullptr: accepted
  } cases[] = {
      {R"({"task":)" + T + R"(,"day":"2028-02-29"})", nullptr},
      {R"({"task":)" + T + R"(,"day":"2026-13-45"})", "data no formato AAAA-MM-DD"},
      {R"({"task":)" + T + R"(,"day":"2026-02-29"})", "data no formato AAAA-MM-DD"},
      {R"({"task":)" + T + R"(,"day":"2026-3-5"})", "data no formato AAAA-MM-DD"},
      {R"({"task":)" + T + R"(,"day":"2026/03/05"})", "data no formato AAAA-MM-DD"},
      {R"({"task":)" + T + R"(,"day":""})", "data no formato AAAA-MM-DD"},
      {R"({"task":)" + T + R"(,"day":" 2026-03-05"})", "data no formato AAAA-MM-DD"},
      {R"({"task":999,"day":"2026-3-5"})", "data no formato AAAA-MM-DD"},
      {R"({"task":999,"day":"2026-03-05"})", "tarefa não encontrada"},
      {R"({"task":999})", "tarefa não encontrada"},
      {R"({"task":)" + T + R"(,"day":20260305})",
       "`day` precisa ser um texto"},
  };
  for (const auto& c : cases) {
    Answer a = send("gantt_start", c.args);
    if (c.want)
      EXPECT_EQ(a.text, c.want) << c.args;
    else
      EXPECT_EQ(a.text, "null") << c.args;
  }
  // This joins every row of the table, so one entry proves that no refused call changed the day or
  // added a row.
  EXPECT_EQ(text("SELECT group_concat(task_id || '=' || start_day) FROM task_plan"), T + "=2028-02-29");
}

TEST_F(GanttStarts, SetTwiceKeepsOneRowAndClearingHidesTheTask) {
  int64_t p = project();
  int64_t a = task(p, "A"), b = task(p, "B");
  ok("gantt_start", R"({"task":)" + std::to_string(a) + R"(,"day":"2026-03-01"})");
  ok("gantt_start", R"({"task":)" + std::to_string(a) + R"(,"day":"2026-03-09"})");
  ok("gantt_start", R"({"task":)" + std::to_string(b) + R"(,"day":"2026-03-02"})");
  EXPECT_EQ(count("SELECT count(*) FROM task_plan WHERE task_id = " + std::to_string(a)), 1);
  auto before = json_parse(plan(p));
  ASSERT_TRUE(before.ok());
  EXPECT_EQ((*before)["starts"].size(), 2u);
  // The pair is searched for, not read at an index, so the order of the starts stays open. It must
  // hold the second day, 2026-03-09.
  EXPECT_NE(std::find((*before)["starts"].begin(), (*before)["starts"].end(), Json::array({a, "2026-03-09"})),
            (*before)["starts"].end());

  // An explicit null and an absent `day` both clear the start.
  ok("gantt_start", R"({"task":)" + std::to_string(a) + R"(,"day":null})");
  ok("gantt_start", R"({"task":)" + std::to_string(b) + "}");
  EXPECT_EQ(plan(p), R"({"starts":[],"deps":[]})");
  EXPECT_EQ(count("SELECT count(*) FROM task_plan WHERE start_day IS NULL"), 2) << "the rows stay, with no day";
  // Five start calls were accepted and none left an audit entry, unlike adding a dependency.
  EXPECT_EQ(audit(), "");
}

TEST_F(GanttStarts, PlanListsOnlyTheProjectsOwnRows) {
  int64_t p = project(), q = project();
  int64_t a = task(p, "A"), b = task(p, "B"), x = task(q, "X");
  ok("gantt_start", R"({"task":)" + std::to_string(x) + R"(,"day":"2026-04-01"})");
  ok("gantt_start", R"({"task":)" + std::to_string(a) + R"(,"day":"2026-04-02"})");
  ASSERT_TRUE(dep(b, a).ok);
  // A dependency across projects, written behind the operation's back, shows under the waiting
  // task's project only.
  exec("INSERT INTO task_deps VALUES (" + std::to_string(x) + ", " + std::to_string(a) + ")");
  EXPECT_EQ(plan(p), R"({"starts":[[)" + std::to_string(a) + R"(,"2026-04-02"]],"deps":[[)" + std::to_string(b) + "," +
                         std::to_string(a) + "]]}");
  EXPECT_EQ(plan(q), R"({"starts":[[)" + std::to_string(x) + R"(,"2026-04-01"]],"deps":[[)" + std::to_string(x) + "," +
                         std::to_string(a) + "]]}");
  // An unknown project gives an empty plan, not an error.
  EXPECT_EQ(plan(4242), R"({"starts":[],"deps":[]})");
}

TEST_F(GanttStarts, BrokenLockAnswersBancoIndisponivel) {
  try {
    // The guard has to live inside the try block: the exception destroys it while it holds the
    // lock, and that leaves the lock broken for the calls below.
    auto g = db.lock.lock();
    throw std::runtime_error("falha com o banco na mão");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(err("gantt_plan", R"({"projectId":1})"), "banco indisponível");
  // "x" is no day, and the next call puts a task on itself, yet both hear about the database: the
  // lock is taken before those checks.
  EXPECT_EQ(err("gantt_start", R"({"task":1,"day":"x"})"), "banco indisponível");
  EXPECT_EQ(err("gantt_dep_add", R"({"task":1,"on":1})"), "banco indisponível");
  EXPECT_EQ(err("gantt_dep_remove", R"({"task":1,"on":2})"), "banco indisponível");
}

TEST_F(GanttDeps, TaskProjectOfAMissingTaskIsNotFound) {
  int64_t p = project();
  int64_t t = task(p, "T");
  // t is the newest task, so t + 1 belongs to none.
  EXPECT_EQ(task_project_get(conn(), t + 1).error(), "tarefa não encontrada");
  EXPECT_EQ(*task_project_get(conn(), t), p);
}

}  // namespace

// The answer is written straight to text; it must be the very text of the record's JSON tree.
TEST(GanttPlanText, SameBytesAsTheTree) {
  // The cases cover empty lists, one list filled, negative ids, quotes, a backslash, control
  // characters and an accented letter. 9007199254740993 is 2^53 + 1, which a double cannot hold,
  // so a detour through floating point would change its digits.
  struct Case {
    const char* name;
    GanttPlan plan;
  } cases[] = {
      {"empty", {}},
      {"starts only", {{{7, "2026-04-01"}}, {}}},
      {"both, with a text that needs escaping",
       {{{1, "2026-04-01"}, {-3, "a\"b\\c\n\x01"}, {9007199254740993, "é"}}, {{1, 2}, {1, 3}, {4, -1}}}},
  };
  for (const auto& c : cases) {
    // The text starts as "x" to prove that `write_json` appends and keeps what the caller already
    // had.
    std::string out = "x";
    write_json(c.plan, out);
    EXPECT_EQ(out, "x" + json_write(OJson(c.plan))) << c.name;
  }
}
