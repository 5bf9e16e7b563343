// Shape Up cycles and their scopes on the hill, and the user's board templates, on a real
// encrypted database migrated to the latest schema and through the command dispatcher.
#include "shape.h"

#include <gtest/gtest.h>

#include "fixtures/live.h"

namespace {

// Fixture shared by the three suites below through aliases. save_cycle and close return the raw
// Answer, so a test can check a refusal text, while cycle and scope expect success and return the
// new row's id.
struct ShapeDb : LiveApp {
  // Inserts straight into the table, so each call makes another project; two calls in one test
  // give two distinct ids.
  int64_t project() { return insert("INSERT INTO projects (scope, name) VALUES ('personal', 'P')"); }

  // extra is pasted as raw JSON inside the cycle object after startDay, so it must begin with a
  // comma, as in ,"id":3. Name and start pass through Json, which escapes tabs and quotes, so
  // malformed values reach the command unchanged.
  Answer save_cycle(int64_t p, const std::string& name, int64_t weeks, const std::string& start,
                    const std::string& extra = "") {
    return send("cycle_save", R"({"cycle":{"projectId":)" + std::to_string(p) + R"(,"name":)" + Json(name).dump() +
                                  R"(,"appetiteWeeks":)" + std::to_string(weeks) + R"(,"startDay":)" +
                                  Json(start).dump() + extra + "}}");
  }
  // A refusal is recorded as a failure but doesn't stop the test. The id is then 0, since
  // std::stoll would throw on an error text.
  int64_t cycle(int64_t p, const std::string& name = "Ciclo", const std::string& start = "2026-03-02") {
    Answer a = save_cycle(p, name, 6, start);
    EXPECT_TRUE(a.ok) << a.text;
    return a.ok ? std::stoll(a.text) : 0;
  }
  Answer close(int64_t c, const std::string& day) {
    return send("cycle_close", R"({"id":)" + std::to_string(c) + R"(,"day":)" + Json(day).dump() + "}");
  }
  // extra follows the same rule as in save_cycle: raw JSON with a leading comma. ok_id turns the
  // answer into the scope's id.
  int64_t scope(int64_t c, const std::string& title, const std::string& extra = "") {
    return ok_id("scope_save",
                 R"({"scope":{"cycleId":)" + std::to_string(c) + R"(,"title":)" + Json(title).dump() + extra + "}}");
  }
};

// --- cycles ---

using Cycles = ShapeDb;

// The first case breaks name, appetite and start at once and gets the name's message, which fixes
// the order of the checks. Appetite runs from 1 to 12 inclusive: 0, 13 and -1 are refused. The
// start must be a real calendar day written exactly, so 2026-02-30 and a date with a space on
// either side fail, while the leap day 2028-02-29 passes.
TEST_F(Cycles, SaveChecksNameThenStartAndAppetite) {
  int64_t p = project();
  struct Case {
    const char* name;
    int64_t weeks;
    const char* start;
    const char* want;  // nullptr: accepted (each accepted cycle is closed before the next case)
  } cases[] = {
      {"  ", 0, "bad", "dê um nome ao ciclo"},
      {"C", 0, "2026-03-02", "início ou apetite inválido"},
      {"C", 13, "2026-03-02", "início ou apetite inválido"},
      {"C", -1, "2026-03-02", "início ou apetite inválido"},
      {"C", 6, "2026-2-3", "início ou apetite inválido"},
      {"C", 6, "2026/02/03", "início ou apetite inválido"},
      {"C", 6, " 2026-02-03", "início ou apetite inválido"},
      {"C", 6, "2026-02-03 ", "início ou apetite inválido"},
      {"C", 1, "2026-03-02", nullptr},
      {"C", 12, "2026-03-02", nullptr},
      {"C", 6, "2026-02-30", "início ou apetite inválido"},
      {"C", 6, "2028-02-29", nullptr},
  };
  // Counts the accepted cases, three in this table: 1 week, 12 weeks and the leap day.
  int64_t stored = 0;
  for (const auto& c : cases) {
    Answer a = save_cycle(p, c.name, c.weeks, c.start);
    if (c.want) {
      EXPECT_EQ(a.text, c.want) << c.name << " " << c.weeks << " " << c.start;
    } else {
      // Must be an ASSERT, because the next lines parse the answer as an id.
      ASSERT_TRUE(a.ok) << c.weeks << " " << c.start << " → " << a.text;
      ++stored;
      // A project can have only one open cycle, so without this close the next accepted case would
      // be refused for the wrong reason.
      EXPECT_TRUE(close(std::stoll(a.text), "2026-12-31").ok);
    }
  }
  // Equal counts show that no refused case left a row behind.
  EXPECT_EQ(count("SELECT count(*) FROM cycles"), stored);
}

// Outer spaces and tabs go from both name and bet, but spaces inside them stay. A bet that isn't
// sent is stored as empty text.
TEST_F(Cycles, NameAndBetTrimmedBetDefaultsEmpty) {
  int64_t p = project();
  Answer a = save_cycle(p, " \t Ciclo 1 ", 6, "2026-03-02", R"(,"bet":"  Novo checkout  ")");
  ASSERT_TRUE(a.ok) << a.text;
  // The last field is 1 while closed_at is NULL, so it also shows that a new cycle starts open.
  EXPECT_EQ(text("SELECT name || '|' || bet || '|' || appetite_weeks || '|' || start_day || '|' || (closed_at IS NULL) "
                 "FROM cycles"),
            "Ciclo 1|Novo checkout|6|2026-03-02|1");
  // Needed before the second cycle: the project may not have two open at once.
  ASSERT_TRUE(close(std::stoll(a.text), "2026-04-10").ok);
  int64_t c2 = cycle(p, "Sem aposta");
  // The brackets tell empty text from NULL: joining NULL with || gives NULL, not [].
  EXPECT_EQ(text("SELECT '[' || bet || ']' FROM cycles WHERE id = " + std::to_string(c2)), "[]");
  // Neither saving nor closing a cycle writes an audit entry.
  EXPECT_EQ(count("SELECT count(*) FROM audit_log"), 0);
}

// The limit on open cycles applies to new cycles and is counted per project: project q accepts one
// while p is still busy. Updates go through whether the edited cycle is open or closed.
TEST_F(Cycles, OneOpenCyclePerProject) {
  int64_t p = project(), q = project();
  int64_t first = cycle(p, "Primeiro");
  EXPECT_EQ(save_cycle(p, "Segundo", 6, "2026-05-04").text, "encerre o ciclo atual antes de começar outro");
  EXPECT_TRUE(save_cycle(q, "Noutro projeto", 6, "2026-05-04").ok);
  // Updating the open one is always possible.
  EXPECT_EQ(save_cycle(p, "Primeiro editado", 4, "2026-03-09", ",\"id\":" + std::to_string(first)).text,
            std::to_string(first));
  ASSERT_TRUE(close(first, "2026-04-10").ok);
  // Once the first cycle is closed the project is free again, and the new cycle gets a row of its
  // own.
  int64_t second = cycle(p, "Segundo", "2026-05-04");
  EXPECT_NE(second, first);
  // A closed one too; neither closedAt in the record closes or reopens anything.
  EXPECT_TRUE(
      save_cycle(p, "Primeiro de novo", 4, "2026-03-09", ",\"closedAt\":null,\"id\":" + std::to_string(first)).ok);
  // The record claims a closing day for the open cycle, and the listing below still shows it as
  // open. Closing goes through cycle_close alone.
  EXPECT_TRUE(
      save_cycle(p, "Segundo", 6, "2026-05-04", ",\"closedAt\":\"2026-05-05\",\"id\":" + std::to_string(second)).ok);
  // COALESCE is needed because || with a NULL closed_at would turn the whole entry to NULL, and
  // group_concat skips NULLs, so the open cycle would vanish from the text.
  EXPECT_EQ(
      text("SELECT group_concat(name || '=' || COALESCE(closed_at, 'aberto'), ';') FROM cycles WHERE project_id = " +
           std::to_string(p)),
      "Primeiro de novo=2026-04-10;Segundo=aberto");
}

// An update must match both the id and the project. Sending c's id with project q gets the same
// answer as id 999, so a cycle can't be moved to another project by editing it.
TEST_F(Cycles, EditOfAMissingOrForeignCycleIsNotFoundAndChangesNothing) {
  int64_t p = project(), q = project();
  int64_t c = cycle(p, "Meu");
  EXPECT_EQ(save_cycle(q, "Tomado", 2, "2027-01-04", ",\"id\":" + std::to_string(c)).text, "ciclo não encontrado");
  EXPECT_EQ(save_cycle(p, "Fantasma", 2, "2027-01-04", ",\"id\":999").text, "ciclo não encontrado");
  EXPECT_EQ(text("SELECT project_id || '|' || name || '|' || appetite_weeks || '|' || start_day FROM cycles"),
            std::to_string(p) + "|Meu|6|2026-03-02");
  // Still one row: an unmatched id isn't turned into an insert.
  EXPECT_EQ(count("SELECT count(*) FROM cycles"), 1);
}

// A missing, fractional or null field is refused while the record is read, with the field's path
// in the message. The array form holds id, project, name, bet, appetite, start and an optional
// closing day, so 5 items are too few and 8 too many. The unknown project passes the reader and
// the save checks, and is stopped by SQLite's foreign key, whose own message comes back.
TEST_F(Cycles, ReaderRulesAndForeignKey) {
  struct Case {
    const char* name;
    const char* args;
    const char* want;
  } cases[] = {
      {"no appetite", R"({"cycle":{"projectId":1,"name":"C","startDay":"2026-03-02"}})",
       "`cycle.appetiteWeeks` é obrigatório"},
      {"fractional appetite", R"({"cycle":{"projectId":1,"name":"C","appetiteWeeks":6.5,"startDay":"2026-03-02"}})",
       "`cycle.appetiteWeeks` precisa ser um número inteiro, sem casas decimais"},
      {"null bet", R"({"cycle":{"projectId":1,"name":"C","bet":null,"appetiteWeeks":6,"startDay":"2026-03-02"}})",
       "`cycle.bet` precisa ser um texto"},
      {"array without start", R"({"cycle":[null,1,"C","",6]})",
       "`cycle` precisa ser uma lista de 6 a 7 itens"},
      {"array too long", R"({"cycle":[null,1,"C","",6,"2026-03-02",null,1]})",
       "`cycle` precisa ser uma lista de 6 a 7 itens"},
      {"no project", R"({"cycle":{"projectId":4242,"name":"C","appetiteWeeks":6,"startDay":"2026-03-02"}})",
       "FOREIGN KEY constraint failed"},
  };
  for (const auto& c : cases) EXPECT_EQ(err("cycle_save", c.args), c.want) << c.name;
  // With a real project the six-item array is accepted, its closing day simply left off.
  int64_t p = project();
  EXPECT_TRUE(send("cycle_save", R"({"cycle":[null,)" + std::to_string(p) + R"(,"Array","",6,"2026-03-02"]})").ok);
}

// The day's format is checked before the cycle is looked up: id 999 with 2026-3-1 gets the format
// message, and only a well-formed day brings out the missing cycle. An unknown id and a closed
// cycle share one answer.
TEST_F(Cycles, CloseOnceMalformedDayFirst) {
  int64_t p = project();
  int64_t c = cycle(p, "C", "2026-03-02");
  EXPECT_EQ(close(999, "2026-3-1").text, "data no formato AAAA-MM-DD");
  EXPECT_EQ(close(c, "").text, "data no formato AAAA-MM-DD");
  EXPECT_EQ(close(999, "2026-04-10").text, "ciclo não encontrado ou já encerrado");
  // A closing day before the start is accepted.
  EXPECT_EQ(close(c, "2026-01-01").text, "null");
  EXPECT_EQ(close(c, "2026-04-10").text, "ciclo não encontrado ou já encerrado");
  // The refused second close didn't overwrite the first closing day.
  EXPECT_EQ(text("SELECT closed_at FROM cycles"), "2026-01-01");
}

// The cycle with the latest start is inserted first, so it has the smallest id and must still come
// last. B and A share a start day and fall back to id order.
TEST_F(Cycles, ListByStartDayThenId) {
  int64_t p = project();
  EXPECT_EQ(ok("cycles_list", R"({"projectId":)" + std::to_string(p) + "}"), "[]");
  const std::string P = std::to_string(p);
  // Plain SQL is used because the save command would refuse a second open cycle in this project,
  // and both Tarde and A are open.
  int64_t late = insert("INSERT INTO cycles (project_id, name, start_day, closed_at) VALUES (" + P +
                        ", 'Tarde', '2026-09-01', NULL)");
  int64_t b = insert("INSERT INTO cycles (project_id, name, bet, appetite_weeks, start_day, closed_at) VALUES (" + P +
                     ", 'B', 'aposta', 2, '2026-01-05', '2026-01-19')");
  // Bet and appetite are left out, so the list shows the column defaults: empty text and 6 weeks.
  int64_t a = insert("INSERT INTO cycles (project_id, name, start_day) VALUES (" + P + ", 'A', '2026-01-05')");
  EXPECT_EQ(ok("cycles_list", R"({"projectId":)" + P + "}"),
            R"([{"id":)" + std::to_string(b) + R"(,"projectId":)" + P +
                R"(,"name":"B","bet":"aposta","appetiteWeeks":2,"startDay":"2026-01-05","closedAt":"2026-01-19"},)" +
                R"({"id":)" + std::to_string(a) + R"(,"projectId":)" + P +
                R"(,"name":"A","bet":"","appetiteWeeks":6,"startDay":"2026-01-05","closedAt":null},)" + R"({"id":)" +
                std::to_string(late) + R"(,"projectId":)" + P +
                R"(,"name":"Tarde","bet":"","appetiteWeeks":6,"startDay":"2026-09-01","closedAt":null}])");
}

// --- scopes ---

using Scopes = ShapeDb;

// A new position is the largest one in use plus one, not a count of rows. With Três gone the
// largest is 2, so Quatro takes 3. After Um goes too, two scopes remain at 2 and 3, and Cinco gets
// 4, where a count would have given 3 again.
TEST_F(Scopes, PositionsAreOneMoreThanTheLargest) {
  int64_t c = cycle(project());
  int64_t s1 = scope(c, "Um"), s2 = scope(c, "Dois"), s3 = scope(c, "Três");
  EXPECT_EQ(text("SELECT group_concat(title || '@' || ord, ';') FROM scopes"), "Um@1.0;Dois@2.0;Três@3.0");
  ok("scope_delete", R"({"id":)" + std::to_string(s3) + "}");
  int64_t s4 = scope(c, "Quatro");
  EXPECT_EQ(text("SELECT ord FROM scopes WHERE id = " + std::to_string(s4)), "3.0");
  ok("scope_delete", R"({"id":)" + std::to_string(s1) + "}");
  int64_t s5 = scope(c, "Cinco");
  EXPECT_EQ(text("SELECT ord FROM scopes WHERE id = " + std::to_string(s5)), "4.0");
  // Finding the text at position 0 means the list begins with it. The match stops before the
  // hillAt value, which depends on the day of the run.
  EXPECT_EQ(ok("scopes_list", R"({"cycleId":)" + std::to_string(c) + "}")
                .find(R"([{"id":)" + std::to_string(s2) + R"(,"cycleId":)" + std::to_string(c) +
                      R"(,"title":"Dois","hill":0,"hillAt":")"),
            0u);
  // An unknown cycle gives an empty list, not an error.
  EXPECT_EQ(ok("scopes_list", R"({"cycleId":999})"), "[]");
}

// The hill of 80 and the 2020 date sent with a new scope are ignored: it starts at 0 with the
// current day.
TEST_F(Scopes, NewScopeStartsAtTheFootOfTheHillToday) {
  int64_t c = cycle(project());
  int64_t s = scope(c, "  Pagamento  ", R"(,"hill":80,"hillAt":"2020-01-01")");
  EXPECT_EQ(text("SELECT title || '|' || hill FROM scopes WHERE id = " + std::to_string(s)), "Pagamento|0");
  // SQLite's 'now' is in UTC, so the stored day is compared with the UTC date.
  EXPECT_EQ(count("SELECT count(*) FROM scopes WHERE hill_at = strftime('%Y-%m-%d', 'now')"), 1);
  // In the raw string \t is a JSON escape, so the title arrives as a single tab and is blank once
  // trimmed.
  EXPECT_EQ(err("scope_save", R"({"scope":{"cycleId":)" + std::to_string(c) + R"(,"title":"\t"}})"),
            "dê um nome à frente");
  EXPECT_EQ(err("scope_save", R"({"scope":{"cycleId":4242,"title":"X"}})"), "FOREIGN KEY constraint failed");
  EXPECT_EQ(err("scope_save", R"({"scope":{"title":"X"}})"),
            "`scope.cycleId` é obrigatório");
  EXPECT_EQ(err("scope_save", R"({"scope":"X"})"),
            "`scope` precisa ser um objeto");
  // A closed cycle still takes new scopes.
  ASSERT_TRUE(close(c, "2026-04-10").ok);
  // A larger id than the earlier scope's shows that a new row was made.
  EXPECT_GT(scope(c, "Depois"), s);
}

TEST_F(Scopes, RenameChangesOnlyTheTitle) {
  int64_t p = project();
  int64_t c = cycle(p);
  // Inserted by SQL because the project already has an open cycle and the save command would
  // refuse this one.
  int64_t other = insert("INSERT INTO cycles (project_id, name, start_day) VALUES (" + std::to_string(p) +
                         ", 'Outro', '2026-01-01')");
  int64_t s = scope(c, "Antes");
  // Gives the scope a hill and day unlike those of a new one, so a rename that reset them would
  // show up below.
  ok("scope_move", R"({"id":)" + std::to_string(s) + R"(,"hill":40,"day":"2026-03-10"})");
  // Sends another cycle, hill and day along with the title. Only the trimmed title is stored;
  // cycle, hill 40, its day and the position stay.
  EXPECT_EQ(ok_id("scope_save", R"({"scope":{"id":)" + std::to_string(s) + R"(,"cycleId":)" + std::to_string(other) +
                                    R"(,"title":" Depois ","hill":90,"hillAt":"2026-01-01"}})"),
            s);
  EXPECT_EQ(text("SELECT cycle_id || '|' || title || '|' || hill || '|' || hill_at || '|' || ord FROM scopes"),
            std::to_string(c) + "|Depois|40|2026-03-10|1.0");
  EXPECT_EQ(err("scope_save", R"({"scope":{"id":999,"cycleId":)" + std::to_string(c) + R"(,"title":"Fantasma"}})"),
            "frente não encontrada");
  // The unknown id was refused, not inserted as a new scope.
  EXPECT_EQ(count("SELECT count(*) FROM scopes"), 1);
}

// Both ends of 0 to 100 are accepted. A malformed day shares the hill's message even when the hill
// is fine, as with 50 and 2026-7-1. An id that matches no scope is answered with null like a
// successful move. Of the moves on the real scope the last one repeats hill 0 and changes only the
// day, from the 12th to the 13th.
TEST_F(Scopes, MoveChecksHillAndDay) {
  int64_t c = cycle(project());
  int64_t s = scope(c, "Frente");
  const std::string S = std::to_string(s);
  struct Case {
    std::string args;
    const char* want;  // nullptr: accepted
  } cases[] = {
      {R"({"id":)" + S + R"(,"hill":101,"day":"2026-03-10"})", "posição no morro entre 0 e 100"},
      {R"({"id":)" + S + R"(,"hill":-1,"day":"2026-03-10"})", "posição no morro entre 0 e 100"},
      {R"({"id":)" + S + R"(,"hill":50,"day":"2026-7-1"})", "posição no morro entre 0 e 100"},
      {R"({"id":)" + S + R"(,"hill":50.5,"day":"2026-03-10"})",
       "`hill` precisa ser um número inteiro, sem casas decimais"},
      {R"({"id":)" + S + R"(,"hill":100,"day":"2026-03-11"})", nullptr},
      {R"({"id":)" + S + R"(,"hill":0,"day":"2026-03-12"})", nullptr},
      {R"({"id":)" + S + R"(,"hill":0,"day":"2026-03-13"})", nullptr},
      {R"({"id":999,"hill":30,"day":"2026-03-14"})", nullptr},
  };
  for (const auto& c : cases) {
    Answer a = send("scope_move", c.args);
    if (c.want)
      EXPECT_EQ(a.text, c.want) << c.args;
    else
      EXPECT_EQ(a.text, "null") << c.args;
  }
  // The day is stored even when the hill stays where it was.
  EXPECT_EQ(text("SELECT hill || '|' || hill_at FROM scopes"), "0|2026-03-13");
}

TEST_F(Scopes, DeleteKeepsTheTasksWithNoScope) {
  int64_t p = project();
  int64_t c = cycle(p);
  int64_t s = scope(c, "Frente"), keep = scope(c, "Outra");
  // Two tasks go to the scope that is deleted and one to the scope that stays, so the count of 2
  // below also proves that the other scope's task wasn't detached.
  for (int64_t sc : {s, s, keep})
    exec("INSERT INTO tasks (project_id, title, ord, scope_id) VALUES (" + std::to_string(p) + ", 'T', 1, " +
         std::to_string(sc) + ")");
  EXPECT_EQ(ok("scope_delete", R"({"id":)" + std::to_string(s) + "}"), "null");
  EXPECT_EQ(count("SELECT count(*) FROM tasks"), 3);
  EXPECT_EQ(count("SELECT count(*) FROM tasks WHERE scope_id IS NULL"), 2);
  // Deleting an id that doesn't exist is answered like a real delete.
  EXPECT_EQ(ok("scope_delete", R"({"id":999})"), "null");
  EXPECT_EQ(count("SELECT count(*) FROM scopes"), 1);
}

// Deleting a scope and detaching its tasks succeed or fail together, both when the command owns
// the transaction and when the caller has already opened one.
TEST_F(Scopes, AFailedDeleteLeavesTheTasksAttached) {
  int64_t p = project();
  int64_t s = scope(cycle(p), "Frente");
  exec("INSERT INTO tasks (project_id, title, ord, scope_id) VALUES (" + std::to_string(p) + ", 'T', 1, " +
       std::to_string(s) + ")");
  // Makes the scope's own DELETE fail with a known message, so any change already made to the
  // tasks has to be undone.
  exec("CREATE TEMP TRIGGER keep_scopes BEFORE DELETE ON scopes BEGIN SELECT RAISE(ABORT, 'frente presa'); END");
  EXPECT_EQ(err("scope_delete", R"({"id":)" + std::to_string(s) + "}"), "frente presa");
  EXPECT_EQ(text("SELECT scope_id FROM tasks"), std::to_string(s));
  // Autocommit is on only outside a transaction, so this shows that the failed command left none
  // open.
  EXPECT_TRUE(sqlite3_get_autocommit(conn()));
  // Must go first, or the direct scope_remove below would be aborted too.
  exec("DROP TRIGGER keep_scopes");
  // scope_remove has to work inside a transaction it didn't start, and must not commit it. The
  // ROLLBACK then brings the scope back, which the final count confirms.
  exec("BEGIN");
  ASSERT_TRUE(scope_remove(conn(), s).ok());
  EXPECT_FALSE(sqlite3_get_autocommit(conn())) << "the caller's transaction is still open";
  exec("ROLLBACK");
  EXPECT_EQ(count("SELECT count(*) FROM scopes"), 1);
}

// --- board templates ---

using Templates = ShapeDb;

// data is itself JSON text but travels as a string, so it is quoted and escaped again here. extra
// needs its leading comma.
std::string template_json(const std::string& name, const std::string& data, const std::string& extra = "") {
  return R"({"template":{"name":)" + Json(name).dump() + R"(,"data":)" + Json(data).dump() + extra + "}}";
}

// A blank name is reported before bad data. The data must parse to an object with both columns and
// methods as arrays. The seventh case lacks its closing brace, so it fails as JSON and not for its
// fields.
TEST_F(Templates, SaveChecksNameThenData) {
  struct Case {
    const char* name;
    const char* data;
    const char* want;  // nullptr: accepted
  } cases[] = {
      {"   ", "nada", "dê um nome ao modelo"},
      {"M", "[]", "modelo inválido"},
      {"M", "{}", "modelo inválido"},
      {"M", R"({"columns":[]})", "modelo inválido"},
      {"M", R"({"columns":{},"methods":[]})", "modelo inválido"},
      {"M", R"({"columns":[],"methods":"kanban"})", "modelo inválido"},
      {"M", R"({"columns":[],"methods":[])", "modelo inválido"},
      {"M", "", "modelo inválido"},
      {"M", R"({"columns":[],"methods":[]})", nullptr},
  };
  for (const auto& c : cases) {
    Answer a = send("template_save", template_json(c.name, c.data));
    if (c.want)
      EXPECT_EQ(a.text, c.want) << c.name << " " << c.data;
    else
      EXPECT_TRUE(a.ok) << c.data << " → " << a.text;
  }
  EXPECT_EQ(count("SELECT count(*) FROM user_templates"), 1);
  // The same content sent as an object is refused by the reader: data has to be a string.
  EXPECT_EQ(err("template_save", R"({"template":{"name":"M","data":{"columns":[],"methods":[]}}})"),
            "`template.data` precisa ser um texto");
  EXPECT_EQ(count("SELECT count(*) FROM audit_log"), 0);
}

TEST_F(Templates, StoredTrimmedDataByteForByteAndListed) {
  // The uneven spacing, the unknown key and 1.50 would not survive parsing and writing again,
  // which gives 1.5 and its own spacing. Equality below shows that the text is checked but stored
  // untouched.
  const std::string data =
      R"({ "columns": [{"id":null,"name":"Briefing","color":"#8A93B4","wip":null,"done":false}],)"
      R"( "methods": ["kanban","foco","lista"], "focusRule": "mit3", "reviewDay": 5, "tasks": ["Publicar"], "extra": 1.50 })";
  int64_t t = ok_id("template_save",
                    template_json("  Site para cliente ", data, R"(,"about":"\n Para sites \t","createdAt":"ontem")"));
  EXPECT_EQ(text("SELECT data FROM user_templates"), data);
  auto list = ok("templates_list", "{}");
  // Read back because the creation time is set on saving; the createdAt sent by the caller is
  // ignored.
  auto created = text("SELECT created_at FROM user_templates");
  EXPECT_EQ(list, R"([{"id":)" + std::to_string(t) + R"(,"name":"Site para cliente","about":"Para sites","data":)" +
                      Json(data).dump() + R"(,"createdAt":")" + created + R"("}])");
  EXPECT_NE(created, "ontem");

  // Saving with an id replaces name, about and data, and answers the id again when nothing differs;
  // an id that matches no row (a template deleted meanwhile) is refused and stores nothing.
  const std::string again = template_json("Novo", R"({"columns":[],"methods":[]})", ",\"id\":" + std::to_string(t));
  EXPECT_EQ(ok_id("template_save", again), t);
  EXPECT_EQ(ok_id("template_save", again), t);
  // About was not sent this time, so it is replaced by empty text; the creation time stays.
  EXPECT_EQ(text("SELECT name || '|' || about || '|' || data || '|' || created_at FROM user_templates"),
            "Novo||{\"columns\":[],\"methods\":[]}|" + created);
  // Comparing whole lists shows that the refused save neither added a row nor touched the existing
  // one.
  const std::string before = ok("templates_list", "{}");
  EXPECT_EQ(err("template_save", template_json("X", R"({"columns":[],"methods":[]})", ",\"id\":999")),
            "modelo não encontrado");
  EXPECT_EQ(ok("templates_list", "{}"), before);

  EXPECT_EQ(ok("template_delete", R"({"id":)" + std::to_string(t) + "}"), "null");
  EXPECT_EQ(ok("template_delete", R"({"id":)" + std::to_string(t) + "}"), "null");
  EXPECT_EQ(ok("templates_list", "{}"), "[]");
}

// Letters A to Z sort without regard to case, so abacate precedes Abelha. Á isn't folded to A: its
// UTF-8 bytes are above all ASCII letters, which puts Ábaco after Zebra.
TEST_F(Templates, ListIgnoresOnlyAsciiLetterCase) {
  for (const char* name : {"Ábaco", "banana", "abacate", "Abelha", "Zebra"})
    ok_id("template_save", template_json(name, R"({"columns":[],"methods":[]})"));
  auto list = json_parse(ok("templates_list", "{}"));
  // Must stop the test here, since the loop dereferences the parsed value.
  ASSERT_TRUE(list.ok());
  std::string names;
  for (const auto& t : *list) names += t["name"].get<std::string>() + ";";
  EXPECT_EQ(names, "abacate;Abelha;banana;Zebra;Ábaco;");
}

}  // namespace
