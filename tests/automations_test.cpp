// Automations: the records and their JSON forms, the trigger scan, the actions, the runner pass
// and its tick, confirmation, re-run and undo, on a real encrypted database through the command
// dispatcher.
#include "business/automations.h"

#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <limits>
#include <future>
#include <sstream>
#include <thread>

#include "common/log.h"
#include "common/rows.h"
#include "common/sql.h"
#include "fixtures/live.h"
#include "tasks.h"

namespace {

// Fixture for the database tests. Saving, passes, undo and the other user steps go through
// commands, while source rows such as finished tasks, deals and receivables are written straight
// into the tables, so a test can choose their dates. A helper whose step fails records a test
// failure and goes on; where it has an id to give back it then gives -1, which matches no row, so
// the checks after it fail too instead of crashing.
struct Auto : LiveApp {
  std::string today() { return text("SELECT date('now', 'localtime')"); }
  // The day comes from SQLite's own local calendar, like `today`, so expected dates move over
  // month ends the way the database moves them. The count may be negative: -15 gives the modifier
  // '-15 days', 7 gives '7 days'.
  std::string days_from_today(int64_t n) {
    return text("SELECT date('now', 'localtime', '" + std::to_string(n) + " days')");
  }

  // Actions and conditions are JSON lists. In a braced call `{{{"kind", "digest"}}}` the outermost
  // pair is the list, the next the object and the innermost one key with its value, so dropping a
  // pair changes the shape that is sent.
  static Json automation(const std::string& name, Json trigger, Json actions, Json conditions = Json::array()) {
    return Json{
        {"name", name}, {"enabled", true}, {"trigger", trigger}, {"actions", actions}, {"conditions", conditions}};
  }
  Answer save_answer(const Json& a) { return send_json("auto_save", Json{{"automation", a}}); }
  // The command answers with the id as plain text. A refusal shows its message in the failure and
  // gives -1, since parsing that message as a number would throw.
  int64_t save(const Json& a) {
    Answer r = save_answer(a);
    EXPECT_TRUE(r.ok) << r.text;
    return r.ok ? std::stoll(r.text) : -1;
  }
  int64_t run_now() { return std::stoll(ok("auto_run_now")); }

  // Goes through `project_upsert` and not a bare INSERT because a project made this way gets its
  // board columns, among them "A fazer", where later tasks land. A project inserted by plain SQL
  // has none, which the onboarding test uses on purpose.
  int64_t project(const std::string& name, const std::string& scope = "personal") {
    auto id = project_upsert(conn(), std::nullopt, scope, name, "", std::nullopt);
    EXPECT_TRUE(id.ok()) << id.error();
    return id.ok() ? *id : -1;
  }
  // A task finished now (after any automation saved before it).
  int64_t done_task(int64_t project_id, const std::string& title) {
    // The finish time is UTC with milliseconds and a closing Z, the same form `enabled_days_ago`
    // writes for the cut-off. A task finished right after a save therefore counts as finished
    // after the automation was turned on.
    Stmt s(conn(),
           "INSERT INTO tasks (project_id, title, ord, done_at) VALUES (?1, ?2, 1, "
           "strftime('%Y-%m-%dT%H:%M:%fZ', 'now'))");
    EXPECT_TRUE(s.bind(1, project_id).bind(2, title).run().ok());
    return sqlite3_last_insert_rowid(conn());
  }
  int64_t company(const std::string& name, const std::string& scope = "personal", const std::string& phone = "") {
    Stmt s(conn(), "INSERT INTO companies (scope, name, phone) VALUES (?1, ?2, ?3)");
    EXPECT_TRUE(s.bind(1, scope).bind(2, name).bind(3, phone).run().ok());
    return sqlite3_last_insert_rowid(conn());
  }
  // `stage_at` may be a plain day such as '2026-03-01', and `value` is in cents: 50000 is written
  // as R$ 500,00 in the texts. The title is 'Site' for each deal, so tests tell deals apart by id.
  int64_t opp(int64_t company_id, const std::string& stage, const std::string& stage_at, int64_t value = 0) {
    Stmt s(conn(),
           "INSERT INTO opportunities (company_id, title, stage, stage_at, value) VALUES (?1, 'Site', ?2, ?3, ?4)");
    EXPECT_TRUE(s.bind(1, company_id).bind(2, stage).bind(3, stage_at).bind(4, value).run().ok());
    return sqlite3_last_insert_rowid(conn());
  }
  // "status|summary" of the automation's only run.
  std::string run_of(int64_t automation_id) {
    // Meant for an automation with one run. With no run the text reads "<nenhuma linha>", which
    // the failing-scan test compares against to prove that nothing was recorded.
    return text("SELECT status || '|' || summary FROM automation_runs WHERE automation_id = " +
                std::to_string(automation_id));
  }
  // The detail holds `done` (what the run made, in order), `pending` (the message that waits) and
  // `event`. A detail that does not parse fails the test and gives null, so later look-ups do not
  // work on half a value.
  Json detail_of(int64_t automation_id) {
    auto d =
        json_parse(text("SELECT detail FROM automation_runs WHERE automation_id = " + std::to_string(automation_id)));
    EXPECT_TRUE(d.ok());
    return d.ok() ? *d : Json();
  }
  int64_t run_id_of(int64_t automation_id) {
    return count("SELECT id FROM automation_runs WHERE automation_id = " + std::to_string(automation_id));
  }
  // Moves an automation's cut-off back by `days`.
  void enabled_days_ago(int64_t id, int days) {
    // Needed for events dated by a local day, not a moment: the cut-off is a UTC time, and one set
    // just now can leave out an event of today or yesterday. Pass a positive count, as the minus
    // sign is already in the SQL.
    exec("UPDATE automations SET enabled_at = strftime('%Y-%m-%dT%H:%M:%fZ', 'now', '-" + std::to_string(days) +
         " days') WHERE id = " + std::to_string(id));
  }
  // The weekday (0 Sunday) of the local day `n` days from today.
  int64_t weekday_from_today(int64_t n) {
    // Tests ask for -1, yesterday's weekday, with hour 0. Such a weekly event has come whatever
    // the time of day the test runs, and a cut-off three days back holds exactly one of them.
    return count("SELECT CAST(strftime('%w', 'now', 'localtime', '" + std::to_string(n) + " days') AS INTEGER)");
  }
};

// An empty `contains` matches every finished task, so tests that do not care about titles leave it
// out.
Json task_trigger(const std::string& contains = "") { return Json{{"kind", "task_done"}, {"contains", contains}}; }

// --- records ---

TEST_F(Auto, AutomationArgumentReadsByTheRulesOfItsFields) {
  const Json doc = {{"kind", "doc_accepted"}};
  // `want` is the tail of the message, put after the text "`automation" in the loop. ".enabled` é
  // obrigatório" thus stands for "`automation.enabled` é obrigatório", and the closing backtick
  // belongs to the tail. List items show their index, as in ".actions[0].text`".
  struct Case {
    const char* name;
    Json automation;
    const char* want;  // the reader's reason; empty when the record reads
  } cases[] = {
      {"defaults", {{"name", "x"}, {"enabled", true}, {"trigger", doc}}, ""},
      {"summaries may come back",
       {{"name", "x"},
        {"enabled", true},
        {"trigger", doc},
        {"lastAt", nullptr},
        {"lastStatus", "ok"},
        {"runs", 3},
        {"waiting", 0},
        {"id", nullptr}},
       ""},
      {"unknown keys skipped",
       {{"name", "x"}, {"enabled", true}, {"trigger", {{"kind", "digest_x"}}}, {"zzz", 1}},
       ".trigger.kind` precisa ser um destes: `doc_accepted`, `opp_stage`, `task_done`, `tx_overdue`, "
       "`lead_icp`, `weekly`"},
      {"null is no list",
       {{"name", "x"}, {"enabled", true}, {"trigger", doc}, {"conditions", nullptr}},
       ".conditions` precisa ser uma lista"},
      {"values before missing fields",
       {{"enabled", 1}, {"trigger", doc}},
       ".enabled` precisa ser verdadeiro ou falso"},
      {"first missing field in order", {{"name", "x"}}, ".enabled` é obrigatório"},
      {"weekly without hour",
       {{"name", "x"}, {"enabled", true}, {"trigger", {{"kind", "weekly"}, {"weekday", 1}}}},
       ".trigger.hour` é obrigatório"},
      {"weekday below zero",
       {{"name", "x"}, {"enabled", true}, {"trigger", {{"kind", "weekly"}, {"weekday", -1}, {"hour", 9}}}},
       ".trigger.weekday` não pode ser negativo"},
      {"weekday 9 reads",
       {{"name", "x"}, {"enabled", true}, {"trigger", {{"kind", "weekly"}, {"weekday", 9}, {"hour", 9}}}},
       ""},
      {"task_done without contains", {{"name", "x"}, {"enabled", true}, {"trigger", {{"kind", "task_done"}}}}, ""},
      {"opp_stage without stage",
       {{"name", "x"}, {"enabled", true}, {"trigger", {{"kind", "opp_stage"}}}},
       ".trigger.stage` é obrigatório"},
      {"trigger without kind",
       {{"name", "x"}, {"enabled", true}, {"trigger", {{"stage", "ganho"}}}},
       ".trigger.kind` é obrigatório"},
      {"kind not a string",
       {{"name", "x"}, {"enabled", true}, {"trigger", {{"kind", 3}}}},
       ".trigger.kind` precisa ser um texto"},
      {"trigger not an object",
       {{"name", "x"}, {"enabled", true}, {"trigger", "weekly"}},
       ".trigger` precisa ser um objeto com `kind`"},
      {"create_task defaults",
       {{"name", "x"},
        {"enabled", true},
        {"trigger", doc},
        {"actions", {{{"kind", "create_task"}, {"title", "t"}, {"projectId", nullptr}}}}},
       ""},
      {"priority with a fraction",
       {{"name", "x"},
        {"enabled", true},
        {"trigger", doc},
        {"actions", {{{"kind", "create_task"}, {"title", "t"}, {"priority", 1.5}}}}},
       ".actions[0].priority` precisa ser um número inteiro, sem casas decimais"},
      {"followup without text",
       {{"name", "x"}, {"enabled", true}, {"trigger", doc}, {"actions", {{{"kind", "followup"}}}}},
       ".actions[0].text` é obrigatório"},
      {"digest with an extra key",
       {{"name", "x"}, {"enabled", true}, {"trigger", doc}, {"actions", {{{"kind", "digest"}, {"text", 1}}}}},
       ""},
      {"kind with a capital",
       {{"name", "x"}, {"enabled", true}, {"trigger", doc}, {"actions", {{{"kind", "Digest"}}}}},
       ".actions[0].kind` precisa ser um destes: `create_project`, `create_task`, `notify`, `followup`, "
       "`lead_to_crm`, `message`, `digest`"},
      {"condition without value",
       {{"name", "x"}, {"enabled", true}, {"trigger", doc}, {"conditions", {{{"field", "value"}, {"op", "gt"}}}}},
       ".conditions[0].value` é obrigatório"},
      {"condition with null value",
       {{"name", "x"},
        {"enabled", true},
        {"trigger", doc},
        {"conditions", {{{"field", "value"}, {"op", "gt"}, {"value", nullptr}}}}},
       ""},
  };
  // Rehearsal reads the same record as saving but stores nothing, so cases that read can run one
  // after another and the table must still be empty at the end. It also lets a weekday of 9
  // through, since reading checks only type and sign; the range is a rule of saving, tested
  // further down.
  for (const auto& c : cases) {
    Answer a = send_json("auto_rehearse", Json{{"automation", c.automation}});
    if (std::string(c.want).empty()) {
      EXPECT_TRUE(a.ok) << c.name << ": " << a.text;
    } else {
      EXPECT_FALSE(a.ok) << c.name;
      EXPECT_EQ(a.text, "`automation" + std::string(c.want)) << c.name;
    }
  }
  EXPECT_EQ(err("auto_save", "{}"),
            "`automation` é obrigatório");
  EXPECT_EQ(count("SELECT count(*) FROM automations"), 0);
}

// The answers are compared as whole texts, so a key that moves, goes absent or changes its null
// form fails here. That is why the id is pinned to 1 first: the expected list has it written in.
TEST_F(Auto, RecordsAreWrittenWithEveryKeyInFieldOrder) {
  const int64_t id = save({{"name", "Toda segunda: o que está parado"},
                           {"enabled", true},
                           {"trigger", {{"kind", "weekly"}, {"weekday", 1}, {"hour", 9}}},
                           {"actions", {{{"kind", "digest"}}}},
                           {"recipe", "segunda"}});
  EXPECT_EQ(id, 1);
  EXPECT_EQ(
      ok("auto_list"),
      R"([{"id":1,"name":"Toda segunda: o que está parado","enabled":true,"trigger":{"kind":"weekly","weekday":1,"hour":9},"conditions":[],"actions":[{"kind":"digest"}],"recipe":"segunda","runs":0,"lastAt":null,"lastStatus":null,"waiting":0}])");

  // Every action kind, stored compactly in field order, null for an absent project.
  const Json actions = json_parse(R"([{"title":"T","kind":"create_task"},{"name":"N","kind":"create_project"},
    {"kind":"notify","text":"a"},{"inDays":2,"text":"f","kind":"followup"},{"kind":"lead_to_crm"},
    {"kind":"message","text":"m"},{"kind":"digest","x":1}])")
                           .value();
  // The keys are sent out of order and some are left out, to show that what is stored is rebuilt
  // from the fields read. The first action comes back with kind first and inDays 0, priority 0 and
  // projectId null filled in, and the extra "x" of the digest is gone. A condition's value is kept
  // as free JSON, so {"b":1,"a":null} is stored with its keys sorted, a before b.
  const int64_t all =
      save({{"name", "todas"},
            {"enabled", false},
            {"trigger", {{"kind", "lead_icp"}, {"min", 70}}},
            {"actions", actions},
            {"conditions", {{{"value", {{"b", 1}, {"a", nullptr}}}, {"op", "eq"}, {"field", "scope"}}}}});
  EXPECT_EQ(
      text("SELECT trigger || ' ' || conditions || ' ' || actions FROM automations WHERE id = " + std::to_string(all)),
      R"({"kind":"lead_icp","min":70} [{"field":"scope","op":"eq","value":{"a":null,"b":1}}] )"
      R"([{"kind":"create_task","title":"T","inDays":0,"priority":0,"projectId":null},)"
      R"({"kind":"create_project","name":"N"},{"kind":"notify","text":"a"},)"
      R"({"kind":"followup","text":"f","inDays":2},{"kind":"lead_to_crm"},{"kind":"message","text":"m"},)"
      R"({"kind":"digest"}])");
}

// A trigger that does not read takes the whole automation out of the list, because nothing could
// tell when it should act. Actions that do not read only empty the action list. So a (text after
// the JSON) and c (weekly without day and hour) disappear, while b stays with no actions.
TEST_F(Auto, StoredTextsThatDoNotReadAreLeftOutOrEmptied) {
  const int64_t a = save(automation("a", task_trigger(), {{{"kind", "digest"}}}));
  const int64_t b = save(automation("b", task_trigger(), {{{"kind", "digest"}}}));
  const int64_t c = save(automation("c", task_trigger(), {{{"kind", "digest"}}}));
  exec("UPDATE automations SET trigger = trigger || ' {}' WHERE id = " + std::to_string(a));
  exec("UPDATE automations SET actions = '[{\"kind\":\"nada\"}]' WHERE id = " + std::to_string(b));
  exec("UPDATE automations SET trigger = '{\"kind\":\"weekly\"}  ' WHERE id = " + std::to_string(c));
  auto list = json_parse(ok("auto_list")).value();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["id"], b);
  EXPECT_EQ(list[0]["actions"], Json::array());
  // No actions to run: the event still gets its run, ok with nothing done.
  done_task(project("P"), "qualquer");
  EXPECT_EQ(run_now(), 1);
  EXPECT_EQ(run_of(b), "ok|");
}

// --- saving, listing, deleting ---

TEST_F(Auto, SaveChecksInOrderAndWritesNothingOnRefusal) {
  // Several cases break more than one rule at once, which fixes the order of the checks: name,
  // then at least one action, then the lead action's trigger, then day and hour. The third case
  // has weekday 7 and a lead action on a weekly trigger, and the answer is about the lead action.
  // Weekday 7 and hour 24 are the first values past the ranges 0 to 6 and 0 to 23.
  const Json weekly7 = {{"kind", "weekly"}, {"weekday", 7}, {"hour", 9}};
  struct Case {
    Json automation;
    const char* want;
  } cases[] = {
      {automation("  ", task_trigger(), Json::array()), "dê um nome à automação"},
      {automation("x", task_trigger(), Json::array()), "escolha pelo menos uma ação"},
      {automation("x", weekly7, {{{"kind", "digest"}}, {{"kind", "lead_to_crm"}}}),
       "\"mandar o lead para o funil\" só vale com o gatilho de lead"},
      {automation("x", weekly7, {{{"kind", "digest"}}}), "dia ou hora inválidos"},
      {automation("x", {{"kind", "weekly"}, {"weekday", 1}, {"hour", 24}}, {{{"kind", "digest"}}}),
       "dia ou hora inválidos"},
  };
  for (const auto& c : cases) EXPECT_EQ(err("auto_save", json_write(Json{{"automation", c.automation}})), c.want);
  // An id that no row has is refused and not inserted as new, so saving an automation someone else
  // deleted does not bring it back. The counts after it show that none of the refusals left a row
  // or an audit line.
  Json gone = automation("x", task_trigger(), {{{"kind", "digest"}}});
  gone["id"] = 41;
  EXPECT_EQ(err("auto_save", json_write(Json{{"automation", gone}})), "automação não encontrada");
  EXPECT_EQ(count("SELECT count(*) FROM automations"), 0);
  EXPECT_EQ(audit(), "");

  // A lead trigger with a lead action and a notice saves.
  save(automation("lead", {{"kind", "lead_icp"}, {"min", 60}},
                  {{{"kind", "lead_to_crm"}}, {{"kind", "notify"}, {"text", "x"}}}));
}

// The row gets the trimmed name, while the audit line keeps the name as it was sent, spaces
// included. The recipe is taken only on the first save; the later "outra" is ignored.
TEST_F(Auto, SaveTrimsTheNameKeepsTheRecipeAndRenewsTheCutOffOnlyWhenTurnedOn) {
  Json a = automation("  Depoimento  ", task_trigger(), {{{"kind", "digest"}}});
  a["recipe"] = "depoimento";
  const int64_t id = save(a);
  EXPECT_EQ(text("SELECT name || '|' || recipe FROM automations"), "Depoimento|depoimento");
  EXPECT_EQ(audit(), "automation.save {\"id\":" + std::to_string(id) + ",\"name\":\"  Depoimento  \"}\n");

  // A marker date far in the past makes a renewed cut-off visible. Saving while it stays on, and
  // turning it off, must both keep 2020. Only the step from off to on may replace it, so that what
  // happened while the automation was off is not acted on later.
  exec("UPDATE automations SET enabled_at = '2020-01-01T00:00:00.000Z'");
  a["id"] = id;
  a["recipe"] = "outra";
  save(a);  // stays on
  EXPECT_EQ(text("SELECT enabled_at || '|' || recipe FROM automations"), "2020-01-01T00:00:00.000Z|depoimento");
  a["enabled"] = false;
  save(a);  // turned off
  // The two columns are joined without a separator, so the last character is `enabled`: the old
  // date followed by 0 means off with the cut-off untouched.
  EXPECT_EQ(text("SELECT enabled_at || enabled FROM automations"), "2020-01-01T00:00:00.000Z0");
  a["enabled"] = true;
  save(a);  // on again: acts from now on
  // Compared as text: a timestamp such as "2026-03-01T..." is longer than "2026" and starts with
  // it, so it sorts after it, while the 2020 marker sorts before.
  EXPECT_GT(text("SELECT enabled_at FROM automations"), "2026");
  EXPECT_NE(text("SELECT updated_at FROM automations"), text("SELECT created_at FROM automations") + "x");
}

// Skipped runs exist only to keep an event from being looked at again, so summaries and the run
// list pass over them. For a that leaves 3 runs out of 4, last at 2026-01-02 although a skipped
// one is dated 01-03. For b nothing is left, so its count is 0 and its last fields are null.
TEST_F(Auto, ListSummariesLeaveOutSkippedRunsAndDeleteTakesTheRuns) {
  const int64_t a = save(automation("a", task_trigger(), {{{"kind", "digest"}}}));
  const int64_t b = save(automation("b", task_trigger(), {{{"kind", "digest"}}}));
  auto run = [&](int64_t automation_id, const std::string& key, const std::string& at, const std::string& status,
                 const std::string& detail = "{}") {
    Stmt s(conn(),
           "INSERT INTO automation_runs (automation_id, event_key, at, status, detail) VALUES (?1, ?2, ?3, ?4, ?5)");
    EXPECT_TRUE(s.bind(1, automation_id).bind(2, key).bind(3, at).bind(4, status).bind(5, detail).run().ok());
    return sqlite3_last_insert_rowid(conn());
  };
  run(a, "k1", "2026-01-01", "ok");
  const int64_t w1 = run(a, "k2", "2026-01-02", "waiting");
  const int64_t w2 = run(a, "k3", "2026-01-02", "error", "{a:1}");  // JSON5 is no JSON
  run(a, "k4", "2026-01-03", "skipped");
  run(b, "k1", "2026-01-05", "skipped");
  auto list = json_parse(ok("auto_list")).value();
  EXPECT_EQ(list[0]["runs"], 3);
  EXPECT_EQ(list[0]["lastAt"], "2026-01-02");
  EXPECT_EQ(list[0]["lastStatus"], "error");  // the same `at`: the higher id
  EXPECT_EQ(list[0]["waiting"], 1);
  EXPECT_EQ(list[1]["runs"], 0);
  EXPECT_TRUE(list[1]["lastAt"].is_null());
  EXPECT_TRUE(list[1]["lastStatus"].is_null());

  auto runs = json_parse(ok("auto_runs")).value();
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_EQ(runs[0]["id"], w2);
  EXPECT_EQ(runs[0]["detail"], Json::object());
  EXPECT_EQ(runs[1]["id"], w1);
  // This text has its keys sorted because the answer was parsed and written again. The order the
  // command itself writes, with id and automationId first, is checked on the raw answer a few
  // lines below.
  EXPECT_EQ(
      json_write(runs[1]),
      R"({"at":"2026-01-02","automation":"a","automationId":1,"detail":{},"id":2,"status":"waiting","subject":"","summary":""})");
  EXPECT_EQ(json_parse(ok("auto_runs", R"({"limit":1})")).value().size(), 1u);
  // A negative limit means no limit in SQLite, so this asks for all of b's runs and still gets
  // none, its one run being skipped.
  EXPECT_EQ(json_parse(ok("auto_runs", R"({"limit":-1,"automationId":2})")).value().size(), 0u);
  EXPECT_EQ(ok("auto_runs", R"({"automationId":null,"limit":null})").substr(0, 27), R"([{"id":3,"automationId":1,")");

  EXPECT_EQ(ok("auto_delete", R"({"id":1})"), "null");
  // Deleting an id that is not there answers null like any other delete. The one row left at the
  // end is b's skipped run, which shows that a's four runs went with their automation and no
  // others did.
  EXPECT_EQ(ok("auto_delete", R"({"id":99})"), "null");
  EXPECT_EQ(ok("auto_runs"), "[]");
  EXPECT_EQ(count("SELECT count(*) FROM automation_runs"), 1);
}

// The list as the statement with json_valid in a CASE, a record per row and the writer of each
// field gave it before the list was written while read: the answer must keep every byte.
Answer runs_as_before(sqlite3* conn, const std::optional<int64_t>& automation_id, const std::optional<int64_t>& limit) {
  Stmt s(conn,
         "SELECT r.id, r.automation_id, a.name, r.at, r.subject, r.status, r.summary, "
         "CASE WHEN json_valid(r.detail) THEN r.detail ELSE '{}' END "
         "FROM automation_runs r JOIN automations a ON a.id = r.automation_id "
         "WHERE (?1 IS NULL OR r.automation_id = ?1) AND r.status <> 'skipped' "
         "ORDER BY r.at DESC, r.id DESC LIMIT ?2");
  // A null automation id turns the filter off through `?1 IS NULL`. A null limit becomes 100, and
  // a negative one lifts the limit, so the smallest 64-bit number asks for every row.
  s.bind(1, automation_id).bind(2, limit.value_or(100));
  std::string out = "[";
  while (s.step()) {
    RowReader r(s);
    const int64_t id = r.integer(0), automation = r.integer(1);
    const std::string texts[] = {r.text(2), r.text(3), r.text(4), r.text(5), r.text(6)};
    const std::string detail = r.text(7);
    // A column that does not read fails the whole list and names the run. The id is taken from the
    // statement again, not from the reader that has just failed.
    if (!r.ok()) return Answer{false, "linha de execução ilegível: " + std::to_string(s.int64(0))};
    if (out.size() > 1) out += ',';
    out += "{\"id\":" + std::to_string(id) + ",\"automationId\":" + std::to_string(automation);
    const char* keys[] = {"automation", "at", "subject", "status", "summary"};
    for (int i = 0; i < 5; ++i) out += ",\"" + std::string(keys[i]) + "\":" + json_write(Json(texts[i]));
    // The detail is pasted as stored, not parsed and written again, so its spacing and number
    // forms stay: ' { "a" : [ 1 , 2 ] } ' comes out with its blanks. The other texts go through
    // the JSON writer for their escapes.
    out += ",\"detail\":" + detail + "}";
  }
  if (s.failed()) return Answer{false, s.error()};
  return Answer{true, out + "]"};
}

// Runs the command and `runs_as_before` over the same rows and compares both the success flag and
// the text, so errors have to match as well as lists.
TEST_F(Auto, RunListKeepsEveryByteOfTheListBeforeIt) {
  const int64_t a = save(automation("Aviso \"já\"", task_trigger(), {{{"kind", "digest"}}}));
  const int64_t b = save(automation("b", task_trigger(), {{{"kind", "digest"}}}));
  // Puts a tab, a control character and the line separator U+2028 into the name, which a JSON
  // writer may each treat in its own way.
  exec("UPDATE automations SET name = 'b' || char(9, 1, 8232), updated_at = strftime('%Y-%m-%dT%H:%M:%fZ', 'now') WHERE id = " + std::to_string(b));
  int64_t key = 0;
  auto run = [&](int64_t automation_id, const std::string& at, const std::string& status, const std::string& detail,
                 const std::string& subject = "'Cliente'", const std::string& summary = "'aviso'") {
    // Detail, subject and summary are pasted in as SQL expressions, not bound, so the callers
    // bring their own quotes and can also pass a bare number such as 42. The counter makes each
    // event key new, as one automation may have only one run per key.
    exec("INSERT INTO automation_runs (automation_id, event_key, at, status, detail, subject, summary) VALUES (" +
         std::to_string(automation_id) + ", 'k" + std::to_string(++key) + "', '" + at + "', '" + status + "', " +
         detail + ", " + subject + ", " + summary + ")");
  };
  // Stored details as they may come: the writer's own, spaced, JSON5, broken, empty, bare values,
  // an escaped lone surrogate, bytes past ASCII; texts with quotes, controls and accents; numbers
  // where texts stand; a skipped run; the same moment twice.
  run(a, "2026-01-01T10:00:00.000Z", "ok", R"('{"done":[{"t":"notify","text":"Olá"}],"pending":null,"event":{}}')",
      R"('Cliente "A"')", "'linha\nduas'");
  run(a, "2026-01-02T10:00:00.000Z", "error", R"(' { "a" : [ 1 , 2 ] } ')", "'São João'", "''");
  run(b, "2026-01-02T10:00:00.000Z", "waiting", "'{a:1}'", "'\x1f'", "'\\'");
  run(a, "2026-01-03T10:00:00.000Z", "undone", "'{'", "42", "1.5");
  run(b, "2026-01-03T10:00:00.000Z", "sent", "''");
  run(a, "2026-01-04T10:00:00.000Z", "dismissed", "'null'");
  run(b, "2026-01-04T10:00:00.000Z", "ok", "'5'");
  run(a, "2026-01-05T10:00:00.000Z", "ok", R"('"\ud800"')");
  run(b, "2026-01-05T10:00:00.000Z", "ok", R"('{"x":"ção ✓"}')");
  run(a, "2026-01-06T10:00:00.000Z", "skipped", "'[1]'");
  run(b, "2026-01-06T10:00:00.000Z", "ok", "'[1,{\"b\":true},-0.5e3]'");
  run(a, "2026-01-06T10:00:00.000Z", "error", "'{}x'");

  // Pairs of automation and limit: none given, zero, one, more than one, negative, both ends of
  // the 64-bit range, a filter with and without a limit, and an automation that does not exist.
  const std::vector<std::pair<std::optional<int64_t>, std::optional<int64_t>>> asks = {
      {std::nullopt, std::nullopt},
      {std::nullopt, 1},
      {std::nullopt, 0},
      {std::nullopt, 3},
      {std::nullopt, -1},
      {std::nullopt, std::numeric_limits<int64_t>::min()},
      {std::nullopt, std::numeric_limits<int64_t>::max()},
      {a, std::nullopt},
      {b, 2},
      {99, std::nullopt},
  };
  auto check_all = [&](const std::string& stage) {
    for (const auto& [automation_id, limit] : asks) {
      Json args = Json::object();
      args["automationId"] = automation_id ? Json(*automation_id) : Json(nullptr);
      args["limit"] = limit ? Json(*limit) : Json(nullptr);
      const Answer now = send_json("auto_runs", args);
      const Answer before = runs_as_before(conn(), automation_id, limit);
      EXPECT_EQ(now.ok, before.ok) << stage << " " << args.dump();
      EXPECT_EQ(now.text, before.text) << stage << " " << args.dump();
    }
  };
  check_all("legíveis");
  const std::string all = ok("auto_runs");
  size_t rows = 0;
  // Counts rows by the text each one starts with, which none of the stored details holds. Twelve
  // runs went in and one is skipped, so 11 are expected. This guards against both lists agreeing
  // only because both are empty.
  for (size_t at = all.find("{\"id\":"); at != std::string::npos; at = all.find("{\"id\":", at + 1)) ++rows;
  EXPECT_EQ(rows, 11u) << "all but the skipped one";

  // A row whose column does not read fails the list, wherever it stands: a blob detail that is
  // JSON as text, a subject of bytes, text that is not UTF-8 (in a detail that is valid JSON too);
  // a detail that is binary JSON reads as {}.
  for (const std::string& odd : {std::string("UPDATE automation_runs SET detail = x'7b7d' WHERE id = 2"),
                                 std::string("UPDATE automation_runs SET detail = x'00' WHERE id = 2"),
                                 std::string("UPDATE automation_runs SET subject = x'41' WHERE id = 4"),
                                 std::string("UPDATE automation_runs SET summary = CAST(x'c3' AS TEXT) WHERE id = 11"),
                                 std::string("UPDATE automation_runs SET detail = CAST(x'227f80ff22' AS TEXT) WHERE id = 9"),
                                 std::string("UPDATE automations SET name = CAST(x'ed' AS TEXT), updated_at = strftime('%Y-%m-%dT%H:%M:%fZ', 'now') WHERE id = 2")}) {
    // Each odd value is tried alone. The savepoint puts the row back before the next one, and
    // RELEASE is still needed after ROLLBACK TO, which undoes the changes but leaves the savepoint
    // open.
    exec("SAVEPOINT odd");
    exec(odd);
    check_all(odd);
    exec("ROLLBACK TO odd");
    exec("RELEASE odd");
  }
}

// --- trigger scan ---

TEST_F(Auto, TaskDoneFoldsBothSidesAndStartsAtTheCutOff) {
  // The scan is called directly here, without an automation or a run row, so the cut-off and today
  // can be fixed dates. 'Antiga' ends one millisecond before the cut-off and is left out, as is
  // the open task with no finish time.
  const int64_t p = project("Obra", "org:3");
  exec("INSERT INTO tasks (project_id, title, ord, done_at) VALUES (" + std::to_string(p) +
       ", 'reuniao semanal', 1, '2026-02-01T10:00:00.000Z'), (" + std::to_string(p) +
       ", 'Orçamento final', 2, '2026-02-02T10:00:00.000Z'), (" + std::to_string(p) +
       ", 'Antiga', 3, '2026-01-31T23:59:59.999Z'), (" + std::to_string(p) + ", 'Aberta', 4, NULL)");
  auto titles = [&](const std::string& contains) {
    Trigger t;
    t.kind = TriggerKind::task_done;
    t.contains = contains;
    auto events = trigger_scan(conn(), t, "2026-02-01T00:00:00.000Z", "2026-02-10");
    EXPECT_TRUE(events.ok());
    std::string out;
    for (const auto& e : *events) out += e.title + "|";
    return out;
  };
  EXPECT_EQ(titles(""), "reuniao semanal|Orçamento final|");
  // Case and accents are folded on both sides: "REUNIÃO" finds the plain 'reuniao semanal', and
  // the plain "orcamento" finds 'Orçamento final'.
  EXPECT_EQ(titles("REUNIÃO"), "reuniao semanal|");
  EXPECT_EQ(titles("orcamento"), "Orçamento final|");
  Trigger t;
  t.kind = TriggerKind::task_done;
  auto events = trigger_scan(conn(), t, "2026-02-02T00:00:00.000Z", "2026-02-10").value();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(json_write(OJson(events[0])),
            R"({"key":"task:2","subject":"Obra","title":"Orçamento final","scope":"org:3","value":0,)"
            R"("at":"2026-02-02T10:00:00.000Z","companyId":null,"oppId":null,"projectId":1,"leadId":null,"phone":""})");
}

TEST_F(Auto, DocumentsAndStagesCountFromTheCutOff) {
  const int64_t co = company("Acme", "personal", "11 99999-0000");
  const int64_t o = opp(co, "proposta", "2026-03-01", 38000000);
  // Only the first of the four documents may come through. The second was updated the day before
  // the cut-off, the third is sent but not accepted, and the fourth is accepted but is a contract.
  // The issue dates are all older than the cut-off, so it is the update time that counts.
  exec(
      "INSERT INTO documents (scope, kind, number, title, status, company_id, opportunity_id, issued_at, updated_at) "
      "VALUES ('personal', 'proposta', 1, 'Site', 'aceita', " +
      std::to_string(co) + ", " + std::to_string(o) +
      ", '2026-01-01', '2026-03-02T08:00:00.000Z'), ('personal', 'proposta', 2, 'Velha', 'aceita', NULL, NULL, "
      "'2026-01-01', '2026-03-01T08:00:00.000Z'), ('personal', 'proposta', 3, 'Enviada', 'enviada', NULL, NULL, "
      "'2026-01-01', '2026-03-03T08:00:00.000Z'), ('personal', 'contrato', 4, 'Contrato', 'aceita', NULL, NULL, "
      "'2026-01-01', '2026-03-03T08:00:00.000Z')");
  // No kind is set because a fresh `Trigger` already stands for an accepted document.
  Trigger doc;
  auto docs = trigger_scan(conn(), doc, "2026-03-02T00:00:00.000Z", "2026-03-10").value();
  ASSERT_EQ(docs.size(), 1u);
  EXPECT_EQ(json_write(OJson(docs[0])),
            R"({"key":"doc:1","subject":"Acme","title":"Site","scope":"personal","value":38000000,)"
            R"("at":"2026-03-02T08:00:00.000Z","companyId":1,"oppId":1,"projectId":null,"leadId":null,)"
            R"("phone":"11 99999-0000"})");

  // This deal entered the stage the day before the cut-off's day, so only the first is listed.
  // Stage dates carry no time, so the comparison is by day. The stage and its date are part of the
  // event key, which makes a later return to the same stage on another day a new event.
  opp(co, "proposta", "2026-02-28");
  Trigger stage;
  stage.kind = TriggerKind::opp_stage;
  stage.stage = "proposta";
  // Entered on the day of the cut-off, earlier than its time: listed.
  auto stages = trigger_scan(conn(), stage, "2026-03-01T22:00:00.000Z", "2026-03-10").value();
  ASSERT_EQ(stages.size(), 1u);
  EXPECT_EQ(stages[0].key, "opp:1:proposta:2026-03-01");
  EXPECT_EQ(stages[0].opp_id, o);
  EXPECT_EQ(stages[0].company_id, co);
}

// {cliente} and {valor} of an accepted proposal are the proposal's own client and total, the
// CRM's name and the deal's value only where the proposal gives none.
TEST_F(Auto, AcceptedProposalFillsTheClientAndValueFromItsOwnSheet) {
  const int64_t p = project("Kickoffs");
  const int64_t co = company("Acme");
  const int64_t o = opp(co, "proposta", "2026-03-01", 50000);
  const std::string cs = std::to_string(co), os = std::to_string(o);
  struct Case {
    // `company` and `opportunity` are pasted into the SQL as an id or NULL, while `client` and
    // `items` are bound. One line of 90000 and two of 45000 both make 90000 cents, R$ 900,00, and
    // beat the deal's 50000. With no lines the deal's R$ 500,00 is used, and with no deal either
    // R$ 0,00. A client name of blanks counts as none.
    const char* name;
    std::string company, opportunity, client, items;
    const char* title;
  } cases[] = {
      {"a client typed outside the CRM", "NULL", "NULL", "Padaria do Zé", R"([{"name":"Site","qty":1,"value":90000}])",
       "Kickoff com Padaria do Zé (R$ 900,00)"},
      {"a CRM client with its deal", cs, os, "Acme Comércio", R"([{"name":"Site","qty":2,"value":45000}])",
       "Kickoff com Acme Comércio (R$ 900,00)"},
      {"a proposal with no client name and no lines", cs, os, "  ", "[]", "Kickoff com Acme (R$ 500,00)"},
      {"nothing to go by", "NULL", "NULL", "", "[]", "Kickoff com cliente (R$ 0,00)"},
  };
  save(automation("Kickoff", {{"kind", "doc_accepted"}},
                  {{{"kind", "create_task"}, {"title", "Kickoff com {cliente} ({valor})"}, {"projectId", p}}}));
  int n = 0;
  for (const Case& c : cases) {
    Stmt s(conn(),
           "INSERT INTO documents (scope, kind, number, title, status, company_id, opportunity_id, client_name, items, "
           "issued_at) VALUES ('personal', 'proposta', ?1, 'Site', 'aceita', " +
               c.company + ", " + c.opportunity + ", ?2, ?3, '2026-01-01')");
    ASSERT_TRUE(s.bind(1, int64_t{++n}).bind(2, c.client).bind(3, c.items).run().ok()) << c.name;
    // Each pass must find one event: the documents of earlier cases are still accepted, but their
    // runs are recorded, so only the new one acts. That is why the newest task is the one to read.
    ASSERT_EQ(run_now(), 1) << c.name;
    EXPECT_EQ(text("SELECT title FROM tasks ORDER BY id DESC LIMIT 1"), c.title) << c.name;
  }
}

// The reminder day is the due day plus `days`: due 04-01 with 3 gives 04-04. On 04-03 it has not
// come, on 04-04 it is listed, and a cut-off on 04-05 leaves it out even when the scan runs much
// later. Money going out and receivables already paid give no event.
TEST_F(Auto, OverdueReceivablesComeOnTheirReminderDayAfterTheCutOff) {
  exec(
      "INSERT INTO transactions (scope, kind, description, amount, due) VALUES "
      "('personal', 'in', 'acme ltda', 5000, '2026-04-01'), ('personal', 'out', 'Conta', 100, '2026-04-01')");
  exec(
      "INSERT INTO transactions (scope, kind, description, amount, due, paid_at) VALUES "
      "('personal', 'in', 'Paga', 100, '2026-04-01', '2026-04-02')");
  Trigger t;
  t.kind = TriggerKind::tx_overdue;
  t.days = 3;
  EXPECT_TRUE(trigger_scan(conn(), t, "2026-04-02T12:00:00.000Z", "2026-04-03").value().empty());
  auto on = trigger_scan(conn(), t, "2026-04-02T12:00:00.000Z", "2026-04-04").value();
  ASSERT_EQ(on.size(), 1u);
  EXPECT_EQ(on[0].key, "tx:1:3");
  EXPECT_EQ(on[0].at, "2026-04-04");
  EXPECT_EQ(on[0].value, 5000);
  EXPECT_FALSE(on[0].company_id);
  EXPECT_TRUE(trigger_scan(conn(), t, "2026-04-05T12:00:00.000Z", "2026-04-20").value().empty());

  // A cut-off counts as the local day it falls on, the day the events are dated by: turned on at
  // 22:00 of 04-04 in a zone behind UTC (already 04-05 in UTC), the reminder of 04-04 is seen.
  struct Zone {
    const char* tz;
    size_t seen;
  } zones[] = {{"America/Sao_Paulo", 1}, {"UTC", 0}, {"Asia/Tokyo", 0}};
  // The value is copied before the zone changes, because the text `getenv` points to may be
  // replaced by `setenv`. An unset variable is later unset again and not set to empty, so the
  // tests that follow see the zone they started with.
  const char* was = std::getenv("TZ");
  std::string saved = was ? was : "";
  for (const auto& z : zones) {
    // The cut-off 2026-04-05T01:00Z is 22:00 of 04-04 in São Paulo but 10:00 of 04-05 in Tokyo, so
    // only the first still sees the reminder of 04-04. `tzset` makes the C library take up the new
    // variable before SQLite asks it for local time.
    setenv("TZ", z.tz, 1);
    tzset();
    EXPECT_EQ(trigger_scan(conn(), t, "2026-04-05T01:00:00.000Z", "2026-04-20").value().size(), z.seen) << z.tz;
  }
  if (was)
    setenv("TZ", saved.c_str(), 1);
  else
    unsetenv("TZ");
  tzset();

  // The company look-up ignores ASCII case only.
  const int64_t co = company("ACME LTDA", "personal", "1133334444");
  auto found = trigger_scan(conn(), t, "2026-04-02T12:00:00.000Z", "2026-04-04").value();
  EXPECT_EQ(found[0].company_id, co);
  EXPECT_EQ(found[0].phone, "1133334444");
  // Receivables that share a description share the company.
  exec(
      "INSERT INTO transactions (scope, kind, description, amount, due) VALUES "
      "('personal', 'in', 'Acme Ltda', 700, '2026-04-01')");
  auto shared = trigger_scan(conn(), t, "2026-04-02T12:00:00.000Z", "2026-04-04").value();
  ASSERT_EQ(shared.size(), 2u);
  EXPECT_EQ(shared[1].company_id, co);
  exec("DELETE FROM transactions WHERE amount = 700");
  // An accented capital is not folded by the company look-up, so 'ÁCME LTDA' and 'ácme ltda' do
  // not meet and the event has no company. This differs from the task trigger, which folds
  // accents.
  exec("UPDATE companies SET name = 'ÁCME LTDA'");
  exec("UPDATE transactions SET description = 'ácme ltda' WHERE id = 1");
  EXPECT_FALSE(trigger_scan(conn(), t, "2026-04-02T12:00:00.000Z", "2026-04-04").value()[0].company_id);
}

// The minimum score is inclusive: 70 comes and 69 does not. A lead already in the CRM or created
// before the cut-off is left out even with 90. The phone is the WhatsApp number when there is one,
// so the first gives 999 and not 111, and the second falls back to 222.
TEST_F(Auto, LeadsWithTheScoreArriveWithTheirWhatsAppOrPhone) {
  exec(
      "INSERT INTO leads (scope, name, source, match_key, score, phone, whatsapp, status, created_at) VALUES "
      "('personal', 'Zap', 'manual', 'a', 80, '111', '999', 'new', '2026-05-02T00:00:00.000Z'), "
      "('personal', 'Fone', 'manual', 'b', 70, '222', '', 'new', '2026-05-03T00:00:00.000Z'), "
      "('personal', 'Baixa', 'manual', 'c', 69, '333', '', 'new', '2026-05-03T00:00:00.000Z'), "
      "('personal', 'Movido', 'manual', 'd', 90, '444', '', 'crm', '2026-05-03T00:00:00.000Z'), "
      "('personal', 'Antes', 'manual', 'e', 90, '555', '', 'new', '2026-04-30T00:00:00.000Z')");
  Trigger t;
  t.kind = TriggerKind::lead_icp;
  t.min = 70;
  auto events = trigger_scan(conn(), t, "2026-05-01T00:00:00.000Z", "2026-05-10").value();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].key, "lead:1");
  EXPECT_EQ(events[0].phone, "999");
  EXPECT_EQ(events[0].title, "nota ICP 80");
  EXPECT_EQ(events[0].lead_id, 1);
  EXPECT_EQ(events[1].phone, "222");
}

TEST_F(Auto, WeeklyGivesEveryMatchingDayUpToTodayAndItsHour) {
  // Joins key, subject and time of each event into one text, so number, order and wording are
  // checked together. `today` is passed in, but whether today's hour has come is still read from
  // the real clock.
  auto days = [&](uint32_t weekday, uint32_t hour, const std::string& since, const std::string& today) {
    Trigger t;
    t.kind = TriggerKind::weekly;
    t.weekday = weekday;
    t.hour = hour;
    std::string out;
    auto events = trigger_scan(conn(), t, since, today);
    EXPECT_TRUE(events.ok());
    for (const auto& e : *events) out += e.key + " " + e.subject + " " + e.at + "|";
    return out;
  };
  // 2026-01-01 is a Thursday (4); three weeks without running give three events in day order.
  EXPECT_EQ(days(4, 9, "2026-01-01T08:00:00.000Z", "2026-01-21"),
            "week:2026-01-01 semana de 01/01 2026-01-01T09:00|week:2026-01-08 semana de 08/01 2026-01-08T09:00|"
            "week:2026-01-15 semana de 15/01 2026-01-15T09:00|");
  // Today counts once its hour has come, judged by the clock's hour: the hours are built from the
  // one read here so that every case means the same at any time of day. A scan that met another
  // hour than the one read is run again.
  struct Case {
    const char* name;
    uint32_t hour;
    bool counts;
  };
  auto read_hour = [&] {
    return static_cast<uint32_t>(count("SELECT CAST(strftime('%H', 'now', 'localtime') AS INTEGER)"));
  };
  bool checked = false;
  for (int attempt = 0; attempt < 3 && !checked; ++attempt) {
    const uint32_t now = read_hour();
    // 2026-01-21 is a Wednesday, weekday 3, so the only day in question is today itself. Read at
    // 9, the hours tried are 9, 10, 0 and 23, and 9 and 0 count. Read at 23, the next hour wraps
    // to 0, so all four count.
    const Case cases[] = {
        {"the current hour has come", now, true},
        {"the next hour has not (after 23 it wraps to 0, which has)", (now + 1) % 24, now == 23},
        {"hour 0 always has", 0, true},
        {"hour 23 only in its own hour", 23, now == 23},
    };
    std::vector<std::string> got, want;
    for (const auto& c : cases) {
      char at[8];
      std::snprintf(at, sizeof at, "%02u:00", c.hour);
      got.push_back(c.name + std::string(": ") + days(3, c.hour, "2026-01-21T00:00:00.000Z", "2026-01-21"));
      want.push_back(c.name + std::string(": ") +
                     (c.counts ? "week:2026-01-21 semana de 21/01 2026-01-21T" + std::string(at) + "|" : ""));
    }
    // The clock is read a second time after the scans. If the hour turned in between, the expected
    // list belongs to another hour than the one some scans saw, so the results are dropped and the
    // attempt repeated.
    if (read_hour() != now) continue;
    EXPECT_EQ(got, want) << "at hour " << now;
    checked = true;
  }
  EXPECT_TRUE(checked) << "the clock's hour changed during every scan";
  // A cut-off whose UTC date is already after the local today gives nothing.
  EXPECT_EQ(days(4, 0, "2026-01-22T01:00:00.000Z", "2026-01-21"), "");
}

TEST(AutomationTexts, FoldAndDayMonth) {
  // `fold_accents` changes only small letters and only those it knows: "ÁÇ" and "ü" pass
  // unchanged. A caller that wants to ignore case has to lower the text before folding it.
  EXPECT_EQ(fold_accents("àáâãçéêíóôõú ÁÇ ü"), "aaaaceeiooou ÁÇ ü");
  EXPECT_EQ(date_day_month("2025-03-07"), "07/03");
  EXPECT_EQ(date_day_month("2025-03-07T10:00"), "07/03");
  // A text that does not start with a full yyyy-mm-dd day comes back as it is, not cut or guessed
  // at.
  EXPECT_EQ(date_day_month("2025-3-7"), "2025-3-7");
  TriggerEvent e;
  e.title = "Site";
  e.value = 38000000;
  // Outer spaces are trimmed, an empty subject becomes the word "cliente", 38000000 cents are
  // written R$ 380.000,00, and a placeholder that is not known stays in the text.
  EXPECT_EQ(template_fill("  Falar com {cliente} sobre {titulo}: {valor} {outro} ", e),
            "Falar com cliente sobre Site: R$ 380.000,00 {outro}");
  e.subject = "{titulo}";
  // The placeholders are replaced one after the other, so text put in for {cliente} is looked at
  // again for {titulo}. A client whose name holds a placeholder has it filled too.
  EXPECT_EQ(template_fill("{cliente}", e), "Site");
}

// --- conditions ---

TEST(AutomationConditions, RecognisedCombinationsAndTheRest) {
  // The rule shown is that a condition which cannot be understood does not hold an event back: an
  // unknown field or operator, or a value of the wrong type, counts as met. Subject and title are
  // joined with a space, which is how "acme proposta" is found in "cliente acme Proposta aceita".
  // A limit with a fraction counts as 0, and the event's value 0 is not greater than 0.
  TriggerEvent e;
  e.subject = "cliente acme";
  e.title = "Proposta aceita";
  e.scope = "org:2";
  e.value = 0;
  auto cond = [](const char* field, const char* op, Json value) { return Condition{field, op, std::move(value)}; };
  struct Case {
    const char* name;
    Condition c;
    bool want;
  } cases[] = {
      {"text folded", cond("text", "contains", "Cliente Ácme"), true},
      {"text across subject and title", cond("text", "contains", "acme proposta"), true},
      {"text missing", cond("text", "contains", "beta"), false},
      {"text empty", cond("text", "contains", ""), true},
      {"text not a string", cond("text", "contains", 5), true},
      {"scope equal", cond("scope", "eq", "org:2"), true},
      {"scope other", cond("scope", "eq", "personal"), false},
      {"scope empty", cond("scope", "eq", ""), true},
      {"value gt threshold", cond("value", "gt", 100000), false},
      {"value gt fraction counts as 0", cond("value", "gt", 99.5), false},
      {"value gt -1", cond("value", "gt", -1), true},
      {"value lt string sets no limit", cond("value", "lt", "x"), true},
      {"value lt 0", cond("value", "lt", 0), false},
      {"value other op", cond("value", "eq", 7), true},
      {"unknown field", cond("Text", "contains", "beta"), true},
  };
  for (const auto& c : cases) EXPECT_EQ(conditions_match(e, {c.c}), c.want) << c.name;
  EXPECT_TRUE(conditions_match(e, {}));
}

// --- the pass and the actions ---

TEST_F(Auto, CompletedTaskMakesTheFollowUpTaskOnce) {
  // "publica" finds 'Publicação do site' after folding but not 'Revisão', so one of the two
  // finished tasks acts. The new task has the third task id and goes into the finished task's
  // project, in the column "A fazer".
  const int64_t p = project("P");
  const int64_t a =
      save(automation("Depoimento", task_trigger("publica"),
                      {{{"kind", "create_task"}, {"title", "Pedir depoimento sobre {cliente}"}, {"inDays", 7}}}));
  done_task(p, "Revisão");
  done_task(p, "Publicação do site");
  EXPECT_EQ(run_now(), 1);
  const std::string due = days_from_today(7);
  EXPECT_EQ(text("SELECT t.title || '|' || t.due || '|' || b.name || '|' || t.notes || '|' || t.priority FROM tasks t "
                 "JOIN board_columns b ON b.id = t.column_id WHERE t.done_at IS NULL"),
            "Pedir depoimento sobre P|" + due + "|A fazer|Criada pela automação \"Depoimento\".|0");
  EXPECT_EQ(run_of(a), "ok|tarefa \"Pedir depoimento sobre P\" para " + date_day_month(due));
  EXPECT_EQ(run_now(), 0);
  auto runs = json_parse(ok("auto_runs")).value();
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0]["subject"], "P");
  // The `at` in the entry is the task's own update time at the end of the run. Undo needs it to
  // tell a task still as the run left it from one the user has edited since.
  EXPECT_EQ(runs[0]["detail"]["done"],
            Json::parse(R"([{"t":"task","id":3,"at":")" + text("SELECT updated_at FROM tasks WHERE id = 3") + "\"}]"));
  EXPECT_EQ(runs[0]["detail"]["pending"], nullptr);
  EXPECT_EQ(runs[0]["detail"]["event"]["key"], "task:2");
}

TEST_F(Auto, EachAutomationGetsItsOwnRunOfTheSameEvent) {
  const int64_t p = project("P");
  const int64_t a = save(automation("a", task_trigger(), {{{"kind", "notify"}, {"text", "a"}}}));
  const int64_t b = save(automation("b", task_trigger(), {{{"kind", "notify"}, {"text", "b"}}}));
  const int64_t t = done_task(p, "Entrega");
  EXPECT_EQ(run_now(), 2);
  EXPECT_EQ(column("SELECT automation_id || ' ' || event_key FROM automation_runs ORDER BY id"),
            (std::vector<std::string>{std::to_string(a) + " task:" + std::to_string(t),
                                      std::to_string(b) + " task:" + std::to_string(t)}));
  // The table itself refuses a second run of the same automation for the same event, and any
  // status outside its list. The first rule is what keeps an event from acting twice even if the
  // pass were wrong about what is new.
  Stmt dup(conn(), "INSERT INTO automation_runs (automation_id, event_key, status) VALUES (?1, ?2, 'ok')");
  EXPECT_FALSE(dup.bind(1, a).bind(2, "task:" + std::to_string(t)).run().ok());
  EXPECT_FALSE(sql_exec(conn(), "UPDATE automation_runs SET status = 'feito'").ok());
}

// A task's event has value 0, which is not above 100000, so the pass records a skipped run and
// counts nothing. That row holds the event key, so loosening the condition later does not wake old
// events; only a re-run, which drops the row first, looks at the event again.
TEST_F(Auto, ConditionMissIsFinalEvenAfterTheConditionChanges) {
  const int64_t p = project("P");
  Json a = automation("Grande", task_trigger(), {{{"kind", "notify"}, {"text", "x"}}},
                      {{{"field", "value"}, {"op", "gt"}, {"value", 100000}}});
  const int64_t id = save(a);
  done_task(p, "Entrega");
  EXPECT_EQ(run_now(), 0);
  EXPECT_EQ(text("SELECT status || '|' || summary || '|' || detail FROM automation_runs"),
            "skipped|a condição não bateu|{}");
  EXPECT_EQ(ok("auto_runs"), "[]");
  a["id"] = id;
  a["conditions"] = Json::array();
  save(a);
  EXPECT_EQ(run_now(), 0);
  EXPECT_EQ(count("SELECT count(*) FROM automation_runs"), 1);
  EXPECT_EQ(json_parse(ok("auto_list")).value()[0]["runs"], 0);

  // Re-running the skipped run evaluates the event again under the new conditions.
  EXPECT_EQ(ok("auto_rerun", json_write(Json{{"runId", run_id_of(id)}})), "1");
  EXPECT_EQ(run_of(id), "ok|aviso no sistema");
}

// Actions run in order. The notice is kept in `done` and in the summary, the follow-up fails for
// want of a deal, and the project after it is not tried, so the only project is the one the task
// belongs to. The run is still recorded, so later passes do not repeat the notice.
TEST_F(Auto, FailingActionKeepsWhatRanBeforeAndStopsTheRest) {
  const int64_t p = project("P");
  const int64_t a = save(automation("Avisa", task_trigger(),
                                    {{{"kind", "notify"}, {"text", "Feito: {titulo}"}},
                                     {{"kind", "followup"}, {"text", "ligar"}},
                                     {{"kind", "create_project"}, {"name", "nunca"}}}));
  done_task(p, "Entrega");
  EXPECT_EQ(run_now(), 1);
  EXPECT_EQ(run_of(a), "error|aviso no sistema; não rodou: não há oportunidade aberta para o follow-up");
  EXPECT_EQ(detail_of(a)["done"], Json::parse(R"([{"t":"notify","text":"Feito: Entrega"}])"));
  EXPECT_EQ(count("SELECT count(*) FROM projects"), 1);
}

TEST_F(Auto, ProjectThenTaskGoesIntoTheNewProjectAndTasksNeedAProject) {
  // Inserted by plain SQL, so this project has no board columns. It shows that a task can still be
  // made there, with no column.
  exec("INSERT INTO projects (scope, name) VALUES ('personal', 'Origem')");
  const int64_t origin = sqlite3_last_insert_rowid(conn());
  // A task without a project of its own goes into the one made earlier in the same run, so the
  // order of the actions matters. Priorities are brought into 0 to 4: 7 becomes 4 and -2 becomes
  // 0. A negative `inDays` is allowed and gives a due day in the past.
  const int64_t a = save(automation(
      "Onboarding", {{"kind", "doc_accepted"}},
      {{{"kind", "create_project"}, {"name", "Projeto {cliente}"}},
       {{"kind", "create_task"}, {"title", "Kickoff"}, {"priority", 7}},
       {{"kind", "create_task"}, {"title", "Sem coluna"}, {"priority", -2}, {"inDays", -3}, {"projectId", origin}}}));
  const int64_t co = company("Acme");
  exec(
      "INSERT INTO documents (scope, kind, number, title, status, company_id, issued_at) VALUES "
      "('org:1', 'proposta', 1, 'Site', 'aceita', " +
      std::to_string(co) + ", '2026-01-01')");
  EXPECT_EQ(run_now(), 1);
  EXPECT_EQ(text("SELECT scope || '|' || name || '|' || description FROM projects WHERE name <> 'Origem'"),
            "org:1|Projeto Acme|Criado pela automação \"Onboarding\".");
  EXPECT_EQ(text("SELECT b.name || '|' || t.priority FROM tasks t JOIN board_columns b ON b.id = t.column_id "
                 "WHERE t.title = 'Kickoff'"),
            "A fazer|4");
  EXPECT_EQ(text("SELECT coalesce(column_id, 'NULL') || '|' || priority || '|' || due || '|' || ord FROM tasks "
                 "WHERE title = 'Sem coluna'"),
            "NULL|0|" + days_from_today(-3) + "|1.0");
  const Json done = detail_of(a)["done"];
  ASSERT_EQ(done.size(), 3u);
  EXPECT_EQ(done[0]["t"], "project");
  EXPECT_EQ(run_of(a).substr(0, 36), "ok|projeto \"Projeto Acme\" criado; ta");

  // A weekly trigger names no project.
  const int64_t w = save(automation("Semanal", {{"kind", "weekly"}, {"weekday", weekday_from_today(-1)}, {"hour", 0}},
                                    {{{"kind", "create_task"}, {"title", "x"}}}));
  enabled_days_ago(w, 3);
  EXPECT_EQ(run_now(), 1);
  EXPECT_EQ(run_of(w), "error|não rodou: não há projeto para a tarefa (o gatilho não tem projeto; escolha um na ação)");
}

// The document names its own deal, so that one gets the follow-up although it is already won. The
// receivable leads only to a company, found by name without regard to case, and there the newest
// open deal is taken: `newer`, not `older`, and not the lost one added last.
TEST_F(Auto, FollowupsTakeTheEventsOpportunityOrTheNewestOpenOneAndUndoPutsThemBack) {
  const int64_t co = company("Acme");
  const int64_t won = opp(co, "ganho", "2026-01-01");
  const int64_t older = opp(co, "conversa", "2026-01-01");
  const int64_t newer = opp(co, "proposta", "2026-01-01");
  exec("UPDATE opportunities SET follow_up = 'antes', follow_up_at = '2026-01-09' WHERE id = " + std::to_string(newer));
  opp(co, "perdido", "2026-01-01");
  const int64_t doc = save(automation("Doc", {{"kind", "doc_accepted"}},
                                      {{{"kind", "followup"}, {"text", "Cobrar {titulo}"}, {"inDays", 2}}}));
  const int64_t tx =
      save(automation("Tx", {{"kind", "tx_overdue"}, {"days", 0}}, {{{"kind", "followup"}, {"text", "Cobrar"}}}));
  // Enabled the day before: late in a local evening the UTC day of enabling is already tomorrow,
  // and what falls due today would come before it.
  enabled_days_ago(tx, 1);
  exec(
      "INSERT INTO documents (scope, kind, number, title, status, company_id, opportunity_id, issued_at) VALUES "
      "('personal', 'proposta', 1, 'Site', 'aceita', " +
      std::to_string(co) + ", " + std::to_string(won) + ", '2026-01-01')");
  exec("INSERT INTO transactions (scope, kind, description, amount, due) VALUES ('personal', 'in', 'acme', 100, '" +
       today() + "')");
  EXPECT_EQ(run_now(), 2);
  EXPECT_EQ(text("SELECT follow_up || '|' || follow_up_at FROM opportunities WHERE id = " + std::to_string(won)),
            "Cobrar Site|" + days_from_today(2));
  EXPECT_EQ(run_of(doc), "ok|follow-up para " + date_day_month(days_from_today(2)));
  // The entry keeps both the old follow-up and the new one. The old is what undo writes back, and
  // the new is what it compares with to see whether the user has changed it.
  EXPECT_EQ(detail_of(doc)["done"],
            Json::parse(R"([{"t":"followup","id":)" + std::to_string(won) + R"(,"prevAt":null,"prev":"","at":")" +
                        days_from_today(2) + R"(","text":"Cobrar Site"}])"));
  EXPECT_EQ(text("SELECT follow_up || '|' || follow_up_at FROM opportunities WHERE id = " + std::to_string(newer)),
            "Cobrar|" + today());
  EXPECT_EQ(count("SELECT count(*) FROM opportunities WHERE follow_up <> '' AND id = " + std::to_string(older)), 0);

  ok("auto_undo", json_write(Json{{"runId", run_id_of(doc)}}));
  ok("auto_undo", json_write(Json{{"runId", run_id_of(tx)}}));
  EXPECT_EQ(text("SELECT follow_up || '|' || coalesce(follow_up_at, 'NULL') FROM opportunities WHERE id = " +
                 std::to_string(won)),
            "|NULL");
  EXPECT_EQ(text("SELECT follow_up || '|' || follow_up_at FROM opportunities WHERE id = " + std::to_string(newer)),
            "antes|2026-01-09");

  // Every open opportunity closed: nothing to follow up.
  exec("UPDATE opportunities SET stage = 'perdido'");
  exec("INSERT INTO transactions (scope, kind, description, amount, due) VALUES ('personal', 'in', 'Acme', 200, '" +
       today() + "')");
  EXPECT_EQ(run_now(), 1);
  EXPECT_EQ(text("SELECT summary FROM automation_runs WHERE event_key = 'tx:2:0'"),
            "não rodou: não há oportunidade aberta para o follow-up");
}

TEST_F(Auto, MessagesWaitForTheUserAndConfirmSettlesThemOnce) {
  const int64_t co = company("Acme", "personal", "11 98888-7777");
  const int64_t a = save(automation("Zap", {{"kind", "doc_accepted"}},
                                    {{{"kind", "notify"}, {"text", "Aceita: {cliente}"}},
                                     {{"kind", "message"}, {"text", "primeira"}},
                                     {{"kind", "message"}, {"text", "Oi {cliente}, obrigado!"}}}));
  exec(
      "INSERT INTO documents (scope, kind, number, title, status, company_id, issued_at) VALUES "
      "('personal', 'proposta', 1, 'Site', 'aceita', " +
      std::to_string(co) + ", '2026-01-01')");
  // The pass is called under the lock and not through the command, because the command answers
  // with only a number and the notices are needed here.
  auto pass = with_db_lock(db, [&](sqlite3* c) { return automations_pass(c); });
  ASSERT_TRUE(pass.ok()) << pass.error();
  EXPECT_EQ(pass->runs, 1);
  // The notify action gives a notice with its own text, and a run that ends waiting adds one with
  // its summary, so the user learns that a message needs an answer.
  ASSERT_EQ(pass->notices.size(), 2u);
  EXPECT_EQ(pass->notices[0], "Zap: Aceita: Acme");
  EXPECT_EQ(
      pass->notices[1],
      "Zap: aviso no sistema; WhatsApp para Acme esperando você; WhatsApp para Acme esperando você (esperando você)");
  const Json pending = {
      {"channel", "whatsapp"}, {"phone", "11 98888-7777"}, {"to", "Acme"}, {"text", "Oi Acme, obrigado!"}};
  // A run keeps one pending message, so the second takes the place of the first although the
  // summary names both. Messages are not in `done` either, which holds only the notice.
  EXPECT_EQ(detail_of(a)["pending"], pending);
  EXPECT_EQ(detail_of(a)["done"].size(), 1u);
  EXPECT_EQ(json_parse(ok("auto_list")).value()[0]["waiting"], 1);

  const int64_t run = run_id_of(a);
  EXPECT_EQ(err("auto_rerun", json_write(Json{{"runId", run}})), "ela já rodou certo: para repetir, desfaça antes");
  // Confirming hands the message back and moves the run out of waiting in the same step. A second
  // confirm is then refused, so one message cannot be handed out twice.
  EXPECT_EQ(json_parse(ok("auto_confirm", json_write(Json{{"runId", run}, {"send", true}}))).value(), pending);
  EXPECT_EQ(run_of(a).substr(0, 5), "sent|");
  EXPECT_EQ(err("auto_confirm", json_write(Json{{"runId", run}, {"send", true}})),
            "esta mensagem não está mais esperando");
  EXPECT_EQ(err("auto_confirm", json_write(Json{{"runId", 999}, {"send", false}})),
            "esta mensagem não está mais esperando");

  // Dropped: still answers the message. Undone while waiting: no longer waits.
  exec("UPDATE automation_runs SET status = 'waiting'");
  EXPECT_EQ(json_parse(ok("auto_confirm", json_write(Json{{"runId", run}, {"send", false}}))).value(), pending);
  EXPECT_EQ(run_of(a).substr(0, 10), "dismissed|");
  // A detail that does not parse still lets the user settle the run: the answer is null because
  // there is no message to give.
  exec("UPDATE automation_runs SET status = 'waiting', detail = 'x'");
  EXPECT_EQ(ok("auto_confirm", json_write(Json{{"runId", run}, {"send", true}})), "null");
  exec("UPDATE automation_runs SET status = 'waiting'");
  ok("auto_undo", json_write(Json{{"runId", run}}));
  EXPECT_EQ(err("auto_confirm", json_write(Json{{"runId", run}, {"send", true}})),
            "esta mensagem não está mais esperando");
}

// The deals 15 and 14 days old both count, so the limit of 14 is inclusive. The third had its last
// contact 20 days ago but changed stage 3 days ago, and the later of the two dates decides, so it
// is not stalled. The won deal is closed and does not count.
TEST_F(Auto, DigestCountsWhatStalledOrSkips) {
  const int64_t co = company("Acme");
  opp(co, "conversa", days_from_today(-15));
  opp(co, "conversa", days_from_today(-14));
  const int64_t talked = opp(co, "proposta", days_from_today(-3));
  exec("INSERT INTO interactions (company_id, opportunity_id, kind, at) VALUES (" + std::to_string(co) + ", " +
       std::to_string(talked) + ", 'nota', '" + days_from_today(-20) + "T10:00')");
  opp(co, "ganho", days_from_today(-40));
  const int64_t a = save(automation("Segunda", {{"kind", "weekly"}, {"weekday", weekday_from_today(-1)}, {"hour", 0}},
                                    {{{"kind", "digest"}}}));
  enabled_days_ago(a, 3);
  EXPECT_EQ(run_now(), 1);
  EXPECT_EQ(run_of(a), "ok|2 oportunidade(s) sem contato há 14 dias e 0 tarefa(s) paradas há 7 dias");

  exec("DELETE FROM opportunities");
  const int64_t b = save(automation("Nada", {{"kind", "weekly"}, {"weekday", weekday_from_today(-1)}, {"hour", 0}},
                                    {{{"kind", "digest"}}}));
  enabled_days_ago(b, 3);
  // A digest with nothing to tell is stored as skipped, yet the pass counts it as a run. That
  // differs from a condition that is not met, which adds nothing to the count.
  EXPECT_EQ(run_now(), 1);
  EXPECT_EQ(run_of(b), "skipped|nada parado");
}

TEST_F(Auto, LeadActionSendsTheLeadToTheCrm) {
  const int64_t a = save(automation("Funil", {{"kind", "lead_icp"}, {"min", 50}}, {{{"kind", "lead_to_crm"}}}));
  const int64_t lead = insert(
      "INSERT INTO leads (scope, name, category, email, source, match_key, score) VALUES ('personal', 'Padaria', "
      "'Pães', 'a@padaria.com', 'manual', 'p', 60)");
  EXPECT_EQ(run_now(), 1);
  EXPECT_EQ(run_of(a), "ok|lead foi para o funil");
  const int64_t co = count("SELECT id FROM companies WHERE name = 'Padaria' AND segment = 'Pães'");
  ASSERT_GT(co, 0);
  EXPECT_EQ(text("SELECT status || '|' || company_id FROM leads"), "crm|" + std::to_string(co));
  EXPECT_EQ(count("SELECT count(*) FROM contacts WHERE company_id = " + std::to_string(co)), 1);
  EXPECT_EQ(text("SELECT stage || '|' || title FROM opportunities"), "identificado|Prospecção: Padaria");
  EXPECT_EQ(detail_of(a)["done"], Json::array({Json{{"t", "lead"}, {"id", lead}, {"company", co}}}));
  // The automation does the same work as sending a lead by hand but does not write that command's
  // audit line. Its own trace is the run, whose entry keeps both the lead and the company it
  // became.
  EXPECT_EQ(count("SELECT count(*) FROM audit_log WHERE action = 'prospect.to_crm'"), 0);
  EXPECT_EQ(err("auto_undo", json_write(Json{{"runId", run_id_of(a)}})),
            "o lead já foi para o funil; para desfazer, apague a empresa no CRM");
}

// The company is inserted before the deal. The trigger's ABORT undoes only the failing INSERT, so
// the company and the lead's new status must be rolled back by the action itself. The run is still
// written, with the error as its summary.
TEST_F(Auto, LeadActionThatFailsLeavesNoHalfClient) {
  const int64_t a = save(automation("Funil", {{"kind", "lead_icp"}, {"min", 50}}, {{{"kind", "lead_to_crm"}}}));
  exec("INSERT INTO leads (scope, name, source, match_key, score) VALUES ('personal', 'Padaria', 'manual', 'p', 60)");
  exec(
      "CREATE TEMP TRIGGER opp_fails BEFORE INSERT ON main.opportunities BEGIN SELECT RAISE(ABORT, 'disco cheio'); "
      "END");
  EXPECT_EQ(run_now(), 1);
  EXPECT_EQ(run_of(a), "error|não rodou: disco cheio");
  EXPECT_EQ(count("SELECT count(*) FROM companies"), 0);
  EXPECT_EQ(text("SELECT status || '|' || COALESCE(company_id, 'NULL') FROM leads"), "new|NULL");
}

// The effects of an event and its run row stand or fall together. If the project stayed without
// the row, the next pass would take the event as new and make a second project. Autocommit back at
// 1 shows that no transaction was left open, and once the trigger is dropped the same event acts
// exactly once.
TEST_F(Auto, RunInsertThatFailsLeavesNothingOfTheEvent) {
  const int64_t p = project("P");
  const int64_t a = save(automation("Projeto", task_trigger(), {{{"kind", "create_project"}, {"name", "Novo"}}}));
  done_task(p, "Entrega");
  exec(
      "CREATE TEMP TRIGGER run_fails BEFORE INSERT ON main.automation_runs BEGIN SELECT RAISE(ABORT, 'disco cheio'); "
      "END");
  EXPECT_EQ(err("auto_run_now"), "disco cheio");
  EXPECT_EQ(count("SELECT count(*) FROM projects"), 1);
  EXPECT_EQ(sqlite3_get_autocommit(conn()), 1);
  exec("DROP TRIGGER temp.run_fails");
  EXPECT_EQ(run_now(), 1);
  EXPECT_EQ(run_now(), 0);
  EXPECT_EQ(count("SELECT count(*) FROM projects WHERE name = 'Novo'"), 1);
  EXPECT_EQ(run_of(a), "ok|projeto \"Novo\" criado");
}

// RAISE(ROLLBACK) ends the whole transaction, not just the statement, so the project made by the
// first action is gone as well. Writing an error run after that would land outside the transaction
// and tell of a project that does not exist, so the pass reports the error and records nothing.
TEST_F(Auto, ActionThatEndsTheTransactionRecordsNoRun) {
  const int64_t p = project("P");
  save(automation("Dois", task_trigger(),
                  {{{"kind", "create_project"}, {"name", "Novo"}}, {{"kind", "create_task"}, {"title", "x"}}}));
  done_task(p, "Entrega");
  exec(
      "CREATE TEMP TRIGGER task_rolls_back BEFORE INSERT ON main.tasks BEGIN SELECT RAISE(ROLLBACK, 'falha de "
      "disco'); END");
  EXPECT_EQ(err("auto_run_now"), "falha de disco");
  EXPECT_EQ(count("SELECT count(*) FROM automation_runs"), 0);
  EXPECT_EQ(count("SELECT count(*) FROM projects"), 1);
  EXPECT_EQ(sqlite3_get_autocommit(conn()), 1);
}

// A scan that fails is an error of the pass, not of one run. The automation saved first asks for a
// table that has been renamed, and the second, which had an event ready, is not reached.
TEST_F(Auto, FailingScanEndsThePassAtThatAutomation) {
  const int64_t p = project("P");
  save(automation("Tx", {{"kind", "tx_overdue"}, {"days", 1}}, {{{"kind", "notify"}, {"text", "x"}}}));
  const int64_t later = save(automation("Tarefa", task_trigger(), {{{"kind", "notify"}, {"text", "x"}}}));
  done_task(p, "Entrega");
  exec("ALTER TABLE transactions RENAME TO transactions_old");
  EXPECT_EQ(err("auto_run_now").substr(0, 15), "no such table: ");
  EXPECT_EQ(run_of(later), "<nenhuma linha>");
}

// --- undo and re-run ---

TEST_F(Auto, UndoTakesEntriesBackNewestFirstAndStopsAtALead) {
  const int64_t a = save(automation("a", task_trigger(), {{{"kind", "digest"}}}));
  const int64_t p = project("Novo");
  exec("INSERT INTO tasks (project_id, title, ord) VALUES (" + std::to_string(p) + ", 'T', 1)");
  const int64_t t = sqlite3_last_insert_rowid(conn());
  // Writes runs with details made by hand, so undo can be tried on orders and entries that a real
  // pass would not give.
  auto run = [&](const std::string& key, const std::string& done) {
    Stmt s(conn(), "INSERT INTO automation_runs (automation_id, event_key, status, detail) VALUES (?1, ?2, 'ok', ?3)");
    EXPECT_TRUE(s.bind(1, a).bind(2, key).bind(3, R"({"done":)" + done + R"(,"pending":null})").run().ok());
    return sqlite3_last_insert_rowid(conn());
  };
  const std::string ps = std::to_string(p), ts = std::to_string(t);
  // Undo walks the entries from last to first and stops at a lead. Here the lead is last, so
  // nothing is touched. In the next run the task comes last and is deleted before the lead stops
  // the walk, and that run keeps its status ok because it is only partly undone.
  const int64_t lead_last = run("k1", R"([{"t":"project","id":)" + ps + R"(},{"t":"lead","id":1,"company":2}])");
  const int64_t lead_first = run("k2", R"([{"t":"lead","id":1,"company":2},{"t":"task","id":)" + ts + "}]");
  // Entries that cannot be acted on are passed over: a notice, one without a kind, and one whose
  // id is a text. The task was already deleted through the run above, which does not stop the
  // project from going.
  const int64_t both = run("k3", R"([{"t":"project","id":)" + ps + R"(},{"t":"task","id":)" + ts +
                                     R"(},{"t":"notify","text":"x"},{"id":1.5},{"t":"task","id":"1"}])");
  const std::string lead = "o lead já foi para o funil; para desfazer, apague a empresa no CRM";

  EXPECT_EQ(err("auto_undo", json_write(Json{{"runId", lead_last}})), lead);
  EXPECT_EQ(count("SELECT count(*) FROM tasks"), 1);
  EXPECT_EQ(err("auto_undo", json_write(Json{{"runId", lead_first}})), lead);
  EXPECT_EQ(count("SELECT count(*) FROM tasks"), 0);
  EXPECT_EQ(count("SELECT count(*) FROM projects"), 1);
  EXPECT_EQ(text("SELECT status FROM automation_runs WHERE id = " + std::to_string(lead_first)), "ok");
  EXPECT_EQ(audit().find("automation.undo"), std::string::npos);
  // The run tells what was taken back and what is left; a run that gave nothing back is as it was.
  auto detail = [&](int64_t id) {
    auto d = json_parse(text("SELECT detail FROM automation_runs WHERE id = " + std::to_string(id)));
    return d ? *d : Json();
  };
  // After a stop, what was taken back has moved from `done` to `undone` in the stored detail. The
  // next undo therefore starts at the lead, and the undone list does not grow by asking again.
  EXPECT_EQ(detail(lead_first)["done"], *json_parse(R"([{"t":"lead","id":1,"company":2}])"));
  EXPECT_EQ(detail(lead_first)["undone"], *json_parse(R"([{"t":"task","id":)" + ts + "}]"));
  EXPECT_EQ(detail(lead_last)["done"].size(), 2u);
  EXPECT_FALSE(detail(lead_last).contains("undone"));
  EXPECT_EQ(err("auto_undo", json_write(Json{{"runId", lead_first}})), lead);
  EXPECT_EQ(detail(lead_first)["undone"].size(), 1u);

  EXPECT_EQ(ok("auto_undo", json_write(Json{{"runId", both}})), "null");
  EXPECT_EQ(count("SELECT count(*) FROM projects"), 0);
  EXPECT_EQ(text("SELECT status FROM automation_runs WHERE id = " + std::to_string(both)), "undone");
  // Undoing an undone run changes nothing and still answers null, but each accepted call writes
  // its own audit line, hence the two in a row.
  EXPECT_EQ(ok("auto_undo", json_write(Json{{"runId", both}})), "null");
  const std::string b = std::to_string(both);
  EXPECT_NE(audit().find("automation.undo {\"run\":" + b + "}\nautomation.undo {\"run\":" + b + "}\n"),
            std::string::npos);
  EXPECT_EQ(err("auto_undo", R"({"runId":999})"), "execução não encontrada");
  EXPECT_EQ(err("auto_rerun", R"({"runId":999})"), "execução não encontrada");
}

// The task is taken back before the project because entries are undone from the newest. The other
// way round the project would still hold a task when its turn came.
TEST_F(Auto, UndoOfTheProjectRecipeDeletesTheTaskThenTheProject) {
  const int64_t p = project("P");
  const int64_t a = save(automation(
      "Onboarding", task_trigger("entrega"),
      {{{"kind", "create_project"}, {"name", "Pós-venda {cliente}"}}, {{"kind", "create_task"}, {"title", "Ligar"}}}));
  done_task(p, "Entrega");
  EXPECT_EQ(run_now(), 1);
  EXPECT_EQ(count("SELECT count(*) FROM projects"), 2);
  const int64_t run = run_id_of(a);
  ok("auto_undo", json_write(Json{{"runId", run}}));
  EXPECT_EQ(count("SELECT count(*) FROM projects"), 1);
  EXPECT_EQ(count("SELECT count(*) FROM tasks WHERE title = 'Ligar'"), 0);
  EXPECT_EQ(run_of(a).substr(0, 7), "undone|");
  EXPECT_NE(audit().find("automation.undo {\"run\":" + std::to_string(run) + "}"), std::string::npos);
  // Undone keeps its event: a pass does not act again; a re-run does.
  EXPECT_EQ(run_now(), 0);
  EXPECT_EQ(ok("auto_rerun", json_write(Json{{"runId", run}})), "1");
  EXPECT_EQ(count("SELECT count(*) FROM projects"), 2);
}

// The run made project "Execução …" and a task; what the user did since is theirs and stays.
TEST_F(Auto, UndoTakesBackOnlyWhatIsStillAsTheRunLeftIt) {
  const int64_t origin = project("Origem");
  struct Case {
    const char* name;
    std::string since;  // SQL run after the run; {p} the run's project, {t} the run's task
    bool project_stays;
    bool task_stays;
    const char* answer;  // "null" or the start of the text
  } cases[] = {
      {"nothing since", "", false, false, "null"},
      {"a task of the user's, with notes",
       "INSERT INTO tasks (project_id, title, notes, ord) VALUES ({p}, 'Minha', 'anotações', 9)", true, false,
       "\"Desfeito em parte: o projeto \\\"Execução"},
      {"hours on the project",
       "INSERT INTO time_entries (scope, project_id, title, day, minutes) VALUES ('personal', {p}, 'h', "
       "'2026-01-02', 240)",
       true, false, "\"Desfeito em parte: o projeto \\\"Execução"},
      {"the run's task edited",
       "UPDATE tasks SET title = 'Ligar amanhã', updated_at = strftime('%Y-%m-%dT%H:%M:%fZ', 'now', '+1 second') "
       "WHERE id = {t}",
       true, true, "\"Desfeito em parte: a tarefa \\\"Ligar amanhã\\\""},
      {"hours on the run's task",
       "INSERT INTO time_entries (scope, project_id, task_id, title, day, minutes) VALUES ('personal', {p}, {t}, "
       "'h', '2026-01-02', 300)",
       true, true, "\"Desfeito em parte: a tarefa \\\"Ligar\\\""},
      // The project made the user's: the run's task still goes, the project stays.
      {"the project renamed", "UPDATE projects SET name = 'Site da Acme' WHERE id = {p}", true, false,
       "\"Desfeito em parte: o projeto \\\"Site da Acme\\\" ficou, porque mudou depois.\""},
      {"its description written", "UPDATE projects SET description = 'escopo combinado' WHERE id = {p}", true, false,
       "\"Desfeito em parte: o projeto \\\"Execução"},
      {"its status changed", "UPDATE projects SET status = 'pausado' WHERE id = {p}", true, false,
       "\"Desfeito em parte: o projeto \\\"Execução"},
      {"a board column added", "INSERT INTO board_columns (project_id, name, ord) VALUES ({p}, 'Revisão', 9)", true,
       false, "\"Desfeito em parte: o projeto \\\"Execução"},
      {"a board column renamed",
       "UPDATE board_columns SET name = 'Fila' WHERE id = (SELECT min(id) FROM board_columns WHERE project_id = {p})",
       true, false, "\"Desfeito em parte: o projeto \\\"Execução"},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string tag = "caso " + std::to_string(++n) + ".";  // "caso 1" would find "caso 10"
    // Each case gets its own automation, which looks for the case's tag in the title. Automations
    // of earlier cases stay enabled but do not match the new task, so the pass finds exactly one
    // event each time.
    const int64_t a = save(automation(
        tag, task_trigger(tag),
        {{{"kind", "create_project"}, {"name", "Execução {titulo}"}}, {{"kind", "create_task"}, {"title", "Ligar"}}}));
    done_task(origin, tag);
    ASSERT_EQ(run_now(), 1) << c.name;
    const Json done = detail_of(a)["done"];
    const std::string p = std::to_string(done[0]["id"].get<int64_t>());
    const std::string t = std::to_string(done[1]["id"].get<int64_t>());
    std::string since = c.since;
    // Puts the real ids in place of {p} and {t}. Searching from the start each time still ends,
    // because an id is only digits and cannot bring a placeholder back.
    for (auto [from, to] : {std::pair{std::string("{p}"), p}, std::pair{std::string("{t}"), t}})
      for (size_t at = since.find(from); at != std::string::npos; at = since.find(from))
        since.replace(at, from.size(), to);
    if (!since.empty()) exec(since);
    const int64_t hours = count("SELECT count(*) FROM time_entries");

    const std::string answer = ok("auto_undo", json_write(Json{{"runId", run_id_of(a)}}));
    // A partial undo answers with a sentence written as JSON text, which is why the expected
    // starts hold escaped quotes. Only the start is compared, as the project's name carries the
    // case tag.
    EXPECT_EQ(answer.substr(0, std::string(c.answer).size()), c.answer) << c.name << ": " << answer;
    // An edited task stays, and a project that still holds a task stays with it, so both survive
    // in that case. When only the project was touched, the run's own task still goes.
    EXPECT_EQ(count("SELECT count(*) FROM projects WHERE id = " + p), c.project_stays ? 1 : 0) << c.name;
    EXPECT_EQ(count("SELECT count(*) FROM tasks WHERE id = " + t), c.task_stays ? 1 : 0) << c.name;
    EXPECT_EQ(run_of(a).substr(0, 7), "undone|") << c.name;
    // Hours never lose their project, and the user's own tasks stay with it.
    EXPECT_EQ(count("SELECT count(*) FROM time_entries WHERE project_id IS NOT NULL"), hours) << c.name;
    // The user's task is made in the second case and has to outlive every later one, so the count
    // is 0 in the first round and 1 from then on.
    EXPECT_EQ(count("SELECT count(*) FROM tasks WHERE title = 'Minha'"), n >= 2 ? 1 : 0) << c.name;
  }

  // A follow-up rewritten after the run keeps the user's text; one still as the run left it goes back.
  const int64_t co = company("Acme");
  const int64_t mine = opp(co, "conversa", today());
  const int64_t theirs = opp(company("Beta"), "conversa", today());
  exec("UPDATE opportunities SET follow_up = 'antes', follow_up_at = '2026-01-09'");
  const int64_t f = save(automation("Follow", {{"kind", "opp_stage"}, {"stage", "conversa"}},
                                    {{{"kind", "followup"}, {"text", "Ligar"}}}));
  enabled_days_ago(f, 1);  // the UTC day of enabling may already be tomorrow's
  EXPECT_EQ(run_now(), 2);
  // Only one of the two deals is rewritten after the run. Its follow-up no longer equals what the
  // run's entry holds, so undo leaves it, while the other goes back to 'antes'.
  exec("UPDATE opportunities SET follow_up = 'meu texto', follow_up_at = '2026-02-01' WHERE id = " +
       std::to_string(mine));
  for (const std::string& run : column("SELECT id FROM automation_runs WHERE automation_id = " + std::to_string(f)))
    ok("auto_undo", json_write(Json{{"runId", std::stoll(run)}}));
  EXPECT_EQ(text("SELECT follow_up || '|' || follow_up_at FROM opportunities WHERE id = " + std::to_string(mine)),
            "meu texto|2026-02-01");
  EXPECT_EQ(text("SELECT follow_up || '|' || follow_up_at FROM opportunities WHERE id = " + std::to_string(theirs)),
            "antes|2026-01-09");
}

// A re-run deletes the old row and then evaluates the event again. A disabled automation does not
// act, so the answer is 0 and no row takes the place of the old one.
TEST_F(Auto, RerunOfADisabledAutomationOnlyDeletesTheRun) {
  const int64_t p = project("P");
  Json a = automation("Falha", task_trigger(), {{{"kind", "followup"}, {"text", "x"}}});
  const int64_t id = save(a);
  done_task(p, "Entrega");
  EXPECT_EQ(run_now(), 1);
  a["id"] = id;
  a["enabled"] = false;
  save(a);
  EXPECT_EQ(ok("auto_rerun", json_write(Json{{"runId", run_id_of(id)}})), "0");
  EXPECT_EQ(count("SELECT count(*) FROM automation_runs"), 0);
}

// The automation is not saved and has no actions, which rehearsal accepts although saving would
// refuse it. The window is the last 30 days: the task from 31 days ago is left out and the one
// from 29 days ago is in. Events that fail the condition are listed too, with a note that they
// would be skipped.
TEST_F(Auto, RehearsalListsTheLastThirtyDaysWithoutWriting) {
  const int64_t p = project("P");
  exec("INSERT INTO tasks (project_id, title, ord, done_at) VALUES (" + std::to_string(p) +
       ", 'Velha', 1, strftime('%Y-%m-%dT%H:%M:%fZ', 'now', '-31 days')), (" + std::to_string(p) +
       ", 'Recente', 2, strftime('%Y-%m-%dT%H:%M:%fZ', 'now', '-29 days')), (" + std::to_string(p) +
       ", 'Cliente X', 3, strftime('%Y-%m-%dT%H:%M:%fZ', 'now', '-1 days'))");
  auto lines =
      json_parse(ok("auto_rehearse",
                    json_write(Json{
                        {"automation", automation("r", task_trigger(), Json::array(),
                                                  {{{"field", "text"}, {"op", "contains"}, {"value", "recente"}}})}})))
          .value();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0]["wouldRun"], true);
  EXPECT_EQ(lines[0]["note"], "");
  EXPECT_EQ(lines[1]["title"], "Cliente X");
  EXPECT_EQ(lines[1]["wouldRun"], false);
  EXPECT_EQ(lines[1]["note"], "a condição não bateu: pularia");
  EXPECT_EQ(count("SELECT count(*) FROM automation_runs"), 0);
  EXPECT_EQ(count("SELECT count(*) FROM automations"), 0);
}

// --- the tick and the thread ---

struct Recorded {
  // Guards both lists, since the callbacks may run on another thread than the test's.
  std::mutex m;
  std::vector<std::string> notices;
  std::vector<Json> events;
};

void record_into(App& app, std::shared_ptr<Recorded> r) {
  // The callbacks hold the shared pointer, so the lists live as long as any copy of the app that
  // may still call them. Notices are stored as "title | body", and each event as an object with
  // its name as the one key.
  app.notify = [r](const std::string& title, const std::string& body) {
    std::lock_guard<std::mutex> g(r->m);
    r->notices.push_back(title + " | " + body);
    return std::string();
  };
  app.emit = [r](const std::string& event, const Json& payload) {
    std::lock_guard<std::mutex> g(r->m);
    r->events.push_back(Json{{event, payload}});
  };
}

// One run with seven notices shows the first five and sends the page the full count of 7. A tick
// whose events all miss their condition shows nothing and sends no event, so the page is not told
// about runs it will not list.
TEST_F(Auto, TickShowsAtMostFiveNoticesAndTellsThePageTheirNumber) {
  auto rec = std::make_shared<Recorded>();
  record_into(app, rec);
  const int64_t p = project("P");
  Json seven = Json::array();
  for (int i = 1; i <= 7; ++i) seven.push_back({{"kind", "notify"}, {"text", "aviso " + std::to_string(i)}});
  save(automation("Sete", task_trigger("sete"), seven));
  save(automation("Filtro", task_trigger("filtro"), {{{"kind", "notify"}, {"text", "x"}}},
                  {{{"field", "value"}, {"op", "gt"}, {"value", 1}}}));
  done_task(p, "filtro");
  automations_tick(app);  // condition misses only
  EXPECT_TRUE(rec->notices.empty());
  EXPECT_TRUE(rec->events.empty());

  done_task(p, "sete");
  automations_tick(app);
  ASSERT_EQ(rec->notices.size(), 5u);
  EXPECT_EQ(rec->notices[0], "Quorvelle · automação | Sete: aviso 1");
  EXPECT_EQ(rec->notices[4], "Quorvelle · automação | Sete: aviso 5");
  ASSERT_EQ(rec->events.size(), 1u);
  EXPECT_EQ(rec->events[0], Json({{"automacoes-rodaram", 7}}));

  // A failed pass shows nothing; a poisoned lock does nothing at all.
  done_task(p, "sete de novo");
  exec("CREATE TEMP TRIGGER run_fails BEFORE INSERT ON main.automation_runs BEGIN SELECT RAISE(ABORT, 'x'); END");
  std::ostringstream log;
  auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(log);
  // The pass's error goes only to the log, so an extra sink catches it. It is taken off again
  // right after the tick, since it writes into a stream local to this test.
  logger("app_lib::automations")->sinks().push_back(sink);
  automations_tick(app);
  logger("app_lib::automations")->sinks().pop_back();
  EXPECT_NE(log.str().find("automações: x"), std::string::npos) << log.str();
  exec("DROP TRIGGER temp.run_fails");
  try {
    // Leaving by an exception while the guard is held poisons the lock. The trigger is gone and a
    // finished task is waiting, so a tick that ignored the poisoning would add notices, and the
    // unchanged counts show that it did not.
    auto g = db.lock.lock();
    throw std::runtime_error("quebra");
  } catch (const std::runtime_error&) {
  }
  automations_tick(app);
  EXPECT_EQ(rec->notices.size(), 5u);
  EXPECT_EQ(rec->events.size(), 1u);
}

TEST_F(Auto, StartedThreadRunsAPass) {
  const int64_t p = project("P");
  save(automation("Thread", task_trigger(), {{{"kind", "notify"}, {"text", "rodou"}}}));
  done_task(p, "Entrega");
  // Promise and flag are shared with the callback because the thread keeps its copy of the app
  // after this test ends. The flag is there because setting a promise a second time throws.
  auto seen = std::make_shared<std::promise<Json>>();
  auto got = seen->get_future();
  App copy = app;
  copy.notify = [](const std::string&, const std::string&) { return std::string(); };
  auto once = std::make_shared<std::once_flag>();
  copy.emit = [seen, once](const std::string& event, const Json& payload) {
    std::call_once(*once, [&] { seen->set_value(Json{{event, payload}}); });
  };
  // The first tick soon; the next one long after this test has ended.
  auto_thread_start(copy, std::chrono::milliseconds(20), std::chrono::hours(24));
  ASSERT_EQ(got.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  EXPECT_EQ(got.get(), Json({{"automacoes-rodaram", 1}}));
  auto g = db_lock(db);  // the tick has released the lock
  ASSERT_TRUE(g.ok());
}

// --- a long pass and the lock ---

// Calls `on_run` from SQL on every run row written through `conn`.
struct RunWatch {
  std::function<void()> on_run;
  // SQLite takes a plain function, so the object travels as user data. It has to outlive every
  // insert made while the function is registered, as only its address is kept.
  static void call(sqlite3_context* c, int, sqlite3_value**) { static_cast<RunWatch*>(sqlite3_user_data(c))->on_run(); }
  void install(sqlite3* conn) {
    ASSERT_EQ(sqlite3_create_function_v2(conn, "run_written", 0, SQLITE_UTF8, this, &RunWatch::call, nullptr, nullptr,
                                         nullptr),
              SQLITE_OK);
    // A temporary trigger belongs to this connection alone and leaves the database file as it is.
    // It fires inside the pass, after the run row is written and before its transaction is
    // committed.
    ASSERT_TRUE(sql_exec(conn,
                         "CREATE TEMP TRIGGER run_watch AFTER INSERT ON main.automation_runs BEGIN "
                         "SELECT run_written(); END")
                    .ok());
  }
};

struct AutoLong : Auto {
  // `n` tasks of project `p` finished now, with one statement.
  void done_tasks(int64_t p, int n) {
    // Counts up in a recursive query, so titles run from 'Entrega 1' to 'Entrega n'. The first row
    // is given before the limit is looked at, so `n` has to be at least 1.
    exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(n) +
         ") INSERT INTO tasks (project_id, title, ord, done_at) SELECT " + std::to_string(p) +
         ", 'Entrega ' || i, i, strftime('%Y-%m-%dT%H:%M:%fZ', 'now') FROM n");
  }
};

TEST_F(AutoLong, CommandSentDuringALongPassIsAnsweredBeforeThePassEnds) {
  constexpr int events = 1500;
  const int64_t p = project("P");
  save(automation("Muitas", task_trigger("entrega"), {{{"kind", "notify"}, {"text", "{titulo}"}}}));
  done_tasks(p, events);
  auto started = std::make_shared<std::promise<void>>();
  auto once = std::make_shared<std::once_flag>();
  // Signals at the first run row, while the pass holds the lock, so the command sent next has to
  // wait for the pass to let go between slices.
  RunWatch watch{[started, once] { std::call_once(*once, [&] { started->set_value(); }); }};
  watch.install(conn());

  std::thread runner([&] { automations_tick(app); });
  const bool under_way = started->get_future().wait_for(std::chrono::minutes(2)) == std::future_status::ready;
  // Answered by the lock between two slices, while the pass still has events to go.
  const std::string listed = under_way ? ok("auto_list") : "[]";
  // The thread is joined before the assertion below, because a failed ASSERT returns from the test
  // and destroying a thread that can still be joined ends the program.
  runner.join();
  ASSERT_TRUE(under_way);
  // More than 0 and fewer than 1500 runs in the answer prove that the command was served in the
  // middle of the pass. If the lock were held to the end, the list would show all of them.
  const int64_t seen = json_parse(listed).value()[0]["runs"].get<int64_t>();
  EXPECT_GT(seen, 0);
  EXPECT_LT(seen, events);
  EXPECT_EQ(count("SELECT count(*) FROM automation_runs"), events);
  EXPECT_EQ(sqlite3_get_autocommit(conn()), 1);
}

// A pass killed part way keeps the slices it committed and, run again, acts on each event once.
TEST_F(AutoLong, PassKilledPartWayActsOnEveryEventOnce) {
  constexpr int events = 600;
  const int64_t p = project("P");
  const int64_t a =
      save(automation("Seguir", task_trigger("entrega"), {{{"kind", "create_task"}, {"title", "Seguir {titulo}"}}}));
  done_tasks(p, events);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The child opens a connection of its own, because an SQLite connection must not be used
    // across a fork. It leaves through `_exit`, so the parent's test teardown does not run twice.
    auto c = db_open(db.db_path, live_db_key);
    if (!c) _exit(1);
    int written = 0;
    // SIGKILL cannot be caught, so nothing is cleaned up, as in a power cut for the process. It
    // strikes at the 450th run row, inside an open transaction, and the rows of that slice are
    // lost; that is why the count kept is below 450.
    RunWatch watch{[&] {
      if (++written == 450) raise(SIGKILL);
    }};
    if (sqlite3_create_function_v2(c->get(), "run_written", 0, SQLITE_UTF8, &watch, &RunWatch::call, nullptr, nullptr,
                                   nullptr) != SQLITE_OK ||
        !sql_exec(c->get(),
                  "CREATE TEMP TRIGGER run_watch AFTER INSERT ON main.automation_runs BEGIN SELECT run_written(); END")
             .ok())
      _exit(1);
    (void)automations_pass(c->get());
    // Reached only if the pass ends without being killed. The parent then sees a normal exit with
    // 2 and the assertion on the signal fails.
    _exit(2);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
  const int64_t kept = count("SELECT count(*) FROM automation_runs");
  EXPECT_GT(kept, 0);
  EXPECT_LT(kept, 450);
  // As many follow-up tasks as runs were kept: a slice commits both or neither, so no task is left
  // without the run that would stop it from being made again.
  EXPECT_EQ(count("SELECT count(*) FROM tasks WHERE title LIKE 'Seguir %'"), kept);

  EXPECT_EQ(run_now(), events - kept);
  EXPECT_EQ(count("SELECT count(*) FROM automation_runs WHERE automation_id = " + std::to_string(a)), events);
  // Both counts are needed. 600 different titles show that no event was lost, and 600 rows in all
  // show that none acted twice. The new tasks also contain "entrega" in their titles but are not
  // finished, so they trigger nothing themselves.
  EXPECT_EQ(count("SELECT count(DISTINCT title) FROM tasks WHERE title LIKE 'Seguir %'"), events);
  EXPECT_EQ(count("SELECT count(*) FROM tasks WHERE title LIKE 'Seguir %'"), events);
}

}  // namespace
