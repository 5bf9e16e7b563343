// Time entries, the one timer, the weekly-timesheet cell, hourly rates and billing of hours, on a
// live database through the command dispatcher.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "business/hours.h"
#include "fixtures/live.h"

namespace {

using std::string;
using std::to_string;

// Drives the hours commands on a live database and checks their answers against the rows they
// leave behind. Projects, companies and documents are set up by plain SQL, while entries mostly
// come in through `save` and `start`, which send `hours_save` and `hours_start`. A test then reads
// the answer's JSON text, the columns of `time_entries` or the minutes booked on a task. At most
// one timer runs at a time, across all scopes, so a second `start` in a test also ends the first.
// Times are passed in as text, which keeps the results independent of the real clock.
struct Hours : LiveApp {
  int64_t project_id = 0, task_id = 0, other_project = 0, org_project = 0, org_task = 0;

  // The base set-up has to come first, because the inserts below need its open database. None of
  // these projects has a client or an hourly rate yet, and several tests count on that.
  void SetUp() override {
    LiveApp::SetUp();
    project_id = project("personal", "Site");
    other_project = project("personal", "Loja");
    org_project = project("org:acme", "Portal");
    task_id = task(project_id, "Layout");
    org_task = task(org_project, "API");
  }

  // The name goes into the SQL literal as it is, so it must not contain an apostrophe. The same
  // holds for the other insert helpers.
  int64_t project(const string& scope, const string& name) {
    return insert("INSERT INTO projects (scope, name) VALUES ('" + scope + "', '" + name + "')");
  }
  int64_t task(int64_t project, const string& title) {
    return insert("INSERT INTO tasks (project_id, title, ord) VALUES (" + to_string(project) + ", '" + title + "', 1)");
  }
  int64_t company(const string& scope, const string& name) {
    return insert("INSERT INTO companies (scope, name) VALUES ('" + scope + "', '" + name + "')");
  }
  // The status is written directly, so a document can begin in a state such as `enviada` without
  // passing through the earlier ones. The number is the one that messages show padded to four
  // digits.
  int64_t document(const string& scope, const string& kind, int number, const string& status) {
    return insert("INSERT INTO documents (scope, kind, number, title, status, issued_at) VALUES ('" + scope + "', '" +
                  kind + "', " + to_string(number) + ", 'Doc', '" + status + "', '2025-03-01')");
  }
  // A hand-made entry of the personal scope; `extra` adds or replaces keys.
  int64_t save(const string& extra = "") {
    // `extra` comes after the default keys, and when a key appears twice the later value wins.
    // `save(R"("title":"Um")")` therefore sends two titles and stores "Um".
    return ok_id("hours_save", R"({"entry":{"scope":"personal","title":"Revisão","day":"2025-03-10","minutes":30,)"
                               R"("billable":true)" +
                                   (extra.empty() ? "" : "," + extra) + "}}");
  }
  // Returns the raw JSON answer, not an id, so tests that need the new entry's id ask `last_id`
  // straight afterwards.
  string start(const string& now, const string& extra = "") {
    return ok("hours_start", R"({"now":")" + now + R"(","entry":{"scope":"personal","title":"Cronômetro",)"
                                                   R"("billable":true)" +
                                 (extra.empty() ? "" : "," + extra) + "}}");
  }
  // Values come back as text, with an SQL null as the word NULL, so numbers are compared as
  // strings such as "45".
  string col(const string& column, int64_t id) {
    return text("SELECT " + column + " FROM time_entries WHERE id = " + to_string(id));
  }
  // A non-null `running_since` is what marks an entry as running; there is no separate flag.
  int64_t running() { return count("SELECT COUNT(*) FROM time_entries WHERE running_since IS NOT NULL"); }
  int64_t spent(int64_t task) { return count("SELECT spent_min FROM tasks WHERE id = " + to_string(task)); }
  int64_t last_id() { return count("SELECT MAX(id) FROM time_entries"); }
};

// --- the timer ---

TEST_F(Hours, TimerStopBooksFlooredClampedMinutesOntoItsTask) {
  // Twenty seconds floor to 0 and are raised to 1; 90 minutes and 59 seconds give 90; 25 hours are
  // 1500 minutes, cut to 1440. A clock 30 seconds behind the start still books 1, but two minutes
  // behind books 0.
  struct Case {
    string now;
    int64_t minutes;  // 0: the clock stands behind the start, so nothing is booked
  } cases[] = {
      {"2025-03-10T09:00:20", 1}, {"2025-03-10T10:30:59", 90}, {"2025-03-11T10:00:00", 1440},
      {"2025-03-10T08:59:30", 1}, {"2025-03-10T08:58:00", 0},  {"2025-03-09T23:00:00", 0},
  };
  // The cases share one task, so its total grows from stop to stop: 1, 91, 1531, 1532, and then
  // stays at 1532 for the two that book nothing.
  int64_t booked = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.now);
    start("2025-03-10T09:00:00", R"("taskId":)" + to_string(task_id));
    const int64_t id = last_id();
    const string stopped = ok("hours_stop", R"({"now":")" + c.now + R"("})");
    // The comma closing the pattern matters: without it, an id of 1 would also match 12, and 1
    // minute would match 1440.
    EXPECT_NE(stopped.find(R"("id":)" + to_string(id) + ","), string::npos) << stopped;
    EXPECT_NE(stopped.find(R"("minutes":)" + to_string(c.minutes) + ","), string::npos) << stopped;
    EXPECT_NE(stopped.find(R"("runningSince":null)"), string::npos) << stopped;
    EXPECT_EQ(running(), 0);
    booked += c.minutes;
    EXPECT_EQ(spent(task_id), booked);
  }
  // Stopping with no timer running is not an error; the answer is null, as it is for
  // `hours_running`.
  EXPECT_EQ(ok("hours_stop", R"({"now":"2025-03-12T09:00:00"})"), "null");
  EXPECT_EQ(ok("hours_running"), "null");
}

TEST_F(Hours, StartingBooksTheTimerOfAnotherScopeAndAnswersTheNewEntry) {
  start("2025-03-10T09:00:00", R"("taskId":)" + to_string(task_id));
  const int64_t first = last_id();
  // The request names a task but no project, and also carries a day, a start, minutes and billing
  // keys that a new timer must not take over.
  const string answer = ok("hours_start", R"({"now":"2025-03-10T09:45:10","entry":{"scope":"org:acme",)"
                                          R"("title":" API ","taskId":)" +
                                              to_string(org_task) +
                                              R"(,"billable":true,"day":"2020-01-01","start":"01:00","minutes":99,)"
                                              R"("runningSince":"x","billed":true,"documentId":5}})");
  // The new timer's `now` is also the stop time of the old one: 09:00:00 to 09:45:10 floors to 45
  // minutes, booked on the old entry's task although the new entry is in another scope.
  EXPECT_EQ(col("minutes", first), "45");
  EXPECT_EQ(col("running_since", first), "NULL");
  EXPECT_EQ(spent(task_id), 45);
  const int64_t second = last_id();
  // The whole answer is compared, so key order counts too. Day and start come from `now`, not from
  // the 2020 values sent; the project comes from the task, the title is trimmed, and the rate is 0
  // because none has been set.
  EXPECT_EQ(answer, R"({"id":)" + to_string(second) + R"(,"scope":"org:acme","companyId":null,"projectId":)" +
                        to_string(org_project) + R"(,"taskId":)" + to_string(org_task) +
                        R"(,"title":"API","day":"2025-03-10","start":"09:45","minutes":0,"billable":true,"rate":0,)"
                        R"("runningSince":"2025-03-10T09:45:10","source":"timer","company":null,"project":"Portal",)"
                        R"("task":"API","documentId":null,"document":null,"billed":false})");
  EXPECT_EQ(ok("hours_running"), answer);
  EXPECT_EQ(running(), 1);
  // The database itself holds one running row at most.
  EXPECT_FALSE(sql_exec(conn(), "INSERT INTO time_entries (scope, title, day, running_since, source) VALUES "
                                "('personal', 'x', '2025-03-10', '2025-03-10T10:00:00', 'timer')")
                   .ok());
}

// The clock set back (a wrong time zone fixed, a dead battery) never traps the running timer.
TEST_F(Hours, StartWithTheClockBeforeTheRunningTimerStopsItBookingNothing) {
  start("2025-03-10T09:00:00", R"("taskId":)" + to_string(task_id));
  const int64_t first = last_id();
  const string answer = ok(
      "hours_start", R"({"now":"2025-03-10T08:50:00","entry":{"scope":"org:acme","title":"Outro","billable":true}})");
  // The new start is ten minutes before the running one. The old entry is still closed, with 0
  // minutes, instead of making the command fail.
  EXPECT_EQ(col("running_since", first), "NULL");
  EXPECT_EQ(col("minutes", first), "0");
  EXPECT_EQ(col("title", first), "Cronômetro");
  EXPECT_EQ(spent(task_id), 0);
  // Exactly one row was added: the stopped entry stays in place and is not replaced.
  EXPECT_EQ(last_id(), first + 1);
  EXPECT_NE(answer.find(R"("runningSince":"2025-03-10T08:50:00")"), string::npos) << answer;
  EXPECT_EQ(running(), 1);
  // Its duration is then typed by hand like any entry's.
  ok("hours_save", R"({"entry":{"id":)" + to_string(first) +
                       R"(,"scope":"personal","title":"Cronômetro","day":"2025-03-10","minutes":25,"billable":true}})");
  EXPECT_EQ(col("minutes", first), "25");
  // Typing the duration does not turn the entry into a manual one. The weekly cell relies on this,
  // since it replaces manual entries and leaves timer entries alone.
  EXPECT_EQ(col("source", first), "timer");
}

TEST_F(Hours, StartRefusesANowOfTheWrongShapeOrThatNamesNoMoment) {
  // Three kinds of refusal share one message: a wrong shape (a space for the T, no seconds, a
  // trailing Z), a part out of range (hour 24, minute or second 60, month 13, day 32), and a day
  // the calendar lacks, such as 31 February. 29 February 2024 passes because it is a leap year.
  struct Case {
    string now;
    bool ok;
  } cases[] = {
      {"2025-03-10 09:00:00", false}, {"2025-03-10T09:00", false},    {"2025-03-10T24:00:00", false},
      {"2025-03-10T09:60:00", false}, {"2025-03-10T09:00:00Z", false}, {"2025-13-10T09:00:00", false},
      {"2025-01-32T09:00:00", false}, {"2025-01-01T10:00:60", false}, {"2025-02-31T10:00:00", false},
      {"2024-02-29T23:59:59", true},  {"2025-03-10T23:59:59", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.now);
    // Empties the table so that a timer accepted in one case is not there to be stopped by the
    // next.
    exec("DELETE FROM time_entries");
    const int64_t before = count("SELECT COUNT(*) FROM time_entries");
    Answer a = send("hours_start", R"({"now":")" + c.now + R"(","entry":{"scope":"personal","title":"T"}})");
    EXPECT_EQ(a.ok, c.ok) << a.text;
    if (!c.ok) {
      EXPECT_EQ(a.text, "hora no formato AAAA-MM-DDTHH:MM:SS");
      EXPECT_EQ(count("SELECT COUNT(*) FROM time_entries"), before);
    }
  }
  // Stopping applies the same format rule: the hour needs two digits.
  EXPECT_EQ(err("hours_stop", R"({"now":"2025-03-10T9:00:00"})"), "hora no formato AAAA-MM-DDTHH:MM:SS");
}

TEST_F(Hours, AStoredTimeThatNamesNoMomentIsAFailureNotZeroMinutes) {
  // Written by SQL because `hours_start` would refuse month 13. It stands for a stored value whose
  // elapsed time cannot be worked out.
  exec("INSERT INTO time_entries (scope, title, day, start, running_since, source, task_id) VALUES "
       "('personal', 'x', '2025-13-10', '09:00', '2025-13-10T09:00:00', 'timer', " +
       to_string(task_id) + ")");
  EXPECT_NE(err("hours_stop", R"({"now":"2025-03-10T10:00:00"})"), "null");
  // The failed stop leaves everything as it was: the timer still runs and no minutes reach the
  // task.
  EXPECT_EQ(running(), 1);
  EXPECT_EQ(spent(task_id), 0);
}

// --- entries by hand ---

TEST_F(Hours, EntryChecksComeInOrderAndWriteNothing) {
  const int64_t org_company = company("org:acme", "Acme");
  // The text has 204 characters with its spaces but 200 without them, and it is refused, so length
  // is measured before trimming. Emptiness is judged after it: three spaces count as no title.
  const string long_title = "  " + string(200, 'a') + "  ";
  // Each `extra` spoils an otherwise valid entry. The limits are tested one step outside: minutes
  // run from 1 to 1440, so 0 and 1441 fail, and a rate fails at -1 and at 100000001. A task,
  // project or client must exist and also fit the entry: the task must be in the given project,
  // the other two in the entry's scope.
  struct Case {
    string extra;
    string message;
  } cases[] = {
      {R"("scope":"org:")", "escopo inválido"},
      {R"("title":"   ")", "diga o que foi feito"},
      {R"("title":")" + long_title + R"(")", "descrição longa demais (até 200 caracteres)"},
      {R"("taskId":999)", "tarefa não encontrada"},
      {R"("taskId":)" + to_string(task_id) + R"(,"projectId":)" + to_string(other_project), "a tarefa é de outro projeto"},
      {R"("projectId":999)", "projeto não encontrado"},
      {R"("projectId":)" + to_string(org_project), "o projeto é de outro escopo"},
      {R"("companyId":999)", "cliente não encontrado"},
      {R"("companyId":)" + to_string(org_company), "o cliente é de outro escopo"},
      {R"("rate":-1)", "valor por hora inválido"},
      {R"("rate":100000001)", "valor por hora inválido"},
      {R"("day":"2025-3-10")", "data no formato AAAA-MM-DD"},
      {R"("start":"7:30")", "início no formato HH:MM"},
      {R"("start":"24:00")", "início no formato HH:MM"},
      {R"("minutes":0)", "a duração vai de 1 minuto a 24 horas"},
      {R"("minutes":1441)", "a duração vai de 1 minuto a 24 horas"},
      {R"("id":999)", "registro de horas não encontrado"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.extra);
    EXPECT_EQ(err("hours_save", R"({"entry":{"scope":"personal","title":"Revisão","day":"2025-03-10","minutes":30,)" +
                                    c.extra + "}}"),
              c.message);
  }
  // One count after the loop is enough, because a row written by any of the cases would still be
  // here.
  EXPECT_EQ(count("SELECT COUNT(*) FROM time_entries"), 0);
}

TEST_F(Hours, SaveTakesTheTasksProjectTrimsAndKeepsWhatItShould) {
  // No project is sent, so it has to come from the task. A null start is allowed and means a
  // duration without a time of day.
  const int64_t id = save(R"("title":"  Ajustes  ","taskId":)" + to_string(task_id) + R"(,"start":null,"rate":0)");
  EXPECT_EQ(col("project_id", id), to_string(project_id));
  EXPECT_EQ(col("title", id), "Ajustes");
  EXPECT_EQ(col("start", id), "NULL");
  EXPECT_EQ(col("rate", id), "0");
  EXPECT_EQ(col("source", id), "manual");
  // Without billable the entry is not billable; output-only keys change nothing.
  const int64_t plain = ok_id("hours_save", R"({"entry":{"scope":"personal","title":"x","day":"2025-03-10",)"
                                            R"("minutes":5,"source":"timer","documentId":1,"billed":true}})");
  EXPECT_EQ(col("billable", plain), "0");
  EXPECT_EQ(col("source", plain), "manual");
  EXPECT_EQ(col("document_id", plain), "NULL");
  // An edit keeps the source of a timer entry and refuses another scope.
  start("2025-03-10T09:00:00");
  const int64_t timed = last_id();
  // A running entry has no final duration yet, so editing has to wait until the timer is stopped.
  EXPECT_EQ(err("hours_save", R"({"entry":{"id":)" + to_string(timed) +
                                  R"(,"scope":"personal","title":"x","day":"2025-03-10","minutes":5}})"),
            "pare o cronômetro antes de editar");
  ok("hours_stop", R"({"now":"2025-03-10T09:10:00"})");
  ok_id("hours_save", R"({"entry":{"id":)" + to_string(timed) +
                          R"(,"scope":"personal","title":"Editado","day":"2025-03-10","minutes":25}})");
  // The stop booked 10 minutes, 09:00 to 09:10, and the edit then replaced them with 25 while the
  // source stayed as it was.
  EXPECT_EQ(col("source", timed) + " " + col("minutes", timed), "timer 25");
  EXPECT_EQ(err("hours_save", R"({"entry":{"id":)" + to_string(timed) +
                                  R"(,"scope":"org:acme","title":"x","day":"2025-03-10","minutes":5}})"),
            "o registro não muda de escopo");
}

TEST_F(Hours, TheEntryReaderRefusesWrongTypes) {
  // Output-only keys still have their type checked: `billed` may be sent and is ignored, but not
  // as null. The last case is the array form, whose 19 values follow the key order of an answer;
  // it has a twentieth, which is refused.
  const string cases[] = {
      R"({"scope":"personal","title":"x","day":"2025-03-10","minutes":1.5})",
      R"({"scope":"personal","title":"x","day":"2025-03-10","minutes":5,"billable":1})",
      R"({"scope":"personal","title":null,"day":"2025-03-10","minutes":5})",
      R"({"scope":"personal","title":"x","day":"2025-03-10","minutes":5,"billed":null})",
      R"([null,"personal",null,null,null,"x","2025-03-10",null,5,false,null,null,"",null,null,null,null,null,false,1])",
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c);
    // Only the refusal matters here, so the message is not compared.
    err("hours_save", R"({"entry":)" + c + "}");
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM time_entries"), 0);
  // The array form with trailing values left off.
  const int64_t id = ok_id("hours_save", R"({"entry":[null,"personal",null,null,null,"x","2025-03-10",null,5,true]})");
  EXPECT_EQ(col("billable", id), "1");
}

TEST_F(Hours, RatesAreResolvedWhenAnEntryIsSavedOrStarted) {
  const int64_t client = company("personal", "Cliente");
  // A project rate of 0 is a rate that has been set, not a missing one, so it has to win over the
  // client's 15000 below.
  ok("hours_rate_set", R"({"kind":"project","id":)" + to_string(project_id) + R"(,"rate":0})");
  ok("hours_rate_set", R"({"kind":"company","id":)" + to_string(client) + R"(,"rate":15000})");
  const string both = R"("projectId":)" + to_string(project_id) + R"(,"companyId":)" + to_string(client);
  const int64_t first = save(both);
  EXPECT_EQ(col("rate", first), "0");
  // Null removes the project's rate, and only then does the lookup go on to the client's.
  ok("hours_rate_set", R"({"kind":"project","id":)" + to_string(project_id) + R"(,"rate":null})");
  const int64_t second = save(both);
  EXPECT_EQ(col("rate", second), "15000");
  // The rate is copied into the entry when it is saved, so changing a project's rate later leaves
  // earlier entries as they were.
  EXPECT_EQ(col("rate", first), "0");
  EXPECT_EQ(col("rate", save()), "0");
  // A rate in the entry itself comes before both lookups. With no rate, project or client, as in
  // the line above, the result is 0.
  EXPECT_EQ(col("rate", save(R"("rate":700,)" + both)), "700");
  start("2025-03-10T09:00:00", both);
  EXPECT_EQ(col("rate", last_id()), "15000");
}

TEST_F(Hours, AnEntryOnAProjectWithoutAClientTakesTheProjectsClientAndItsRate) {
  const int64_t client = company("personal", "Estúdio Ipê");
  const int64_t other = company("personal", "Café Serra");
  ok("hours_rate_set", R"({"kind":"company","id":)" + to_string(client) + R"(,"rate":18000})");
  ok("hours_rate_set", R"({"kind":"company","id":)" + to_string(other) + R"(,"rate":9000})");
  const string on_site = R"("projectId":)" + to_string(project_id);
  const string on_shop = R"("projectId":)" + to_string(other_project);

  // Before any entry names a client, the project has none.
  const int64_t before = save(on_site);
  EXPECT_EQ(col("company_id", before), "NULL");
  EXPECT_EQ(col("rate", before), "0");

  // This entry ties the project to the client. From here on, an entry that names only the project
  // finds both the client and the 18000 rate.
  save(on_site + R"(,"companyId":)" + to_string(client));
  struct Case {
    const char* name;
    string extra;
    string company;
    string rate;
  };
  // The second case does more than check its own row: it gives the other project its first client,
  // which the two-client check further down needs.
  const Case cases[] = {
      {"the chat's entry: project alone", on_site, to_string(client), "18000"},
      {"a client given stays", on_shop + R"(,"companyId":)" + to_string(other), to_string(other), "9000"},
      {"a rate given stays", on_site + R"(,"rate":500)", to_string(client), "500"},
      {"no project, no client", "", "NULL", "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int64_t id = save(c.extra);
    EXPECT_EQ(col("company_id", id), c.company);
    EXPECT_EQ(col("rate", id), c.rate);
  }
  // The earlier entry saved again (an edit) picks the client up too.
  save(R"("id":)" + to_string(before) + "," + on_site);
  EXPECT_EQ(col("company_id", before), to_string(client));
  // The edit sent no rate, so it was looked up again and the stored 0 gave way to the client's
  // 18000.
  EXPECT_EQ(col("rate", before), "18000");

  start("2025-03-10T09:00:00", on_site);
  EXPECT_EQ(col("company_id", last_id()), to_string(client));
  EXPECT_EQ(col("rate", last_id()), "18000");

  // A project whose entries name two clients has no one client: nothing is guessed.
  save(on_shop + R"(,"companyId":)" + to_string(client));
  // The table above already saved an entry for the other client on this project, so the one just
  // saved brings it to two. With no single client to take, the rate falls back to 0 as well.
  const int64_t shared = save(on_shop);
  EXPECT_EQ(col("company_id", shared), "NULL");
  EXPECT_EQ(col("rate", shared), "0");

  // A model applied for a client names the project's client before any hours do.
  const int64_t fresh = project("personal", "Identidade");
  insert(
      "INSERT INTO biz_model_uses (scope, model_key, model_name, data, project_id, company_id) VALUES "
      "('personal', 'p:x', 'Modelo', '{}', " +
      to_string(fresh) + ", " + to_string(other) + ")");
  // This project has no entries at all; the client, and through it the 9000 rate, can only come
  // from the model row.
  const int64_t modelled = save(R"("projectId":)" + to_string(fresh));
  EXPECT_EQ(col("company_id", modelled), to_string(other));
  EXPECT_EQ(col("rate", modelled), "9000");
}

// --- editing, deleting and billing ---

TEST_F(Hours, BilledEntriesAreLockedAndTheRunningOneDeletesWithoutBooking) {
  document("personal", "recibo", 1, "rascunho");
  document("personal", "recibo", 2, "rascunho");
  const int64_t third = document("personal", "recibo", 3, "rascunho");
  const int64_t id = save();
  ok("hours_bill", R"({"ids":[)" + to_string(id) + R"(],"document":)" + to_string(third) + "}");
  // The message names the document by its kind and its number in four digits, so 3 becomes 0003.
  const string locked = "estas horas já estão no Recibo nº 0003: cancele ou apague o documento para mudar";
  EXPECT_EQ(err("hours_save", R"({"entry":{"id":)" + to_string(id) +
                                  R"(,"scope":"personal","title":"x","day":"2025-03-10","minutes":5}})"),
            locked);
  EXPECT_EQ(err("hours_delete", R"({"id":)" + to_string(id) + "}"), locked);
  // The two refused changes leave no trace in the audit log: the only line is the billing, with
  // the document's id and the number of entries.
  EXPECT_EQ(audit(), "hours.bill {\"document\":" + to_string(third) + ",\"entries\":1}\n");

  start("2025-03-10T09:00:00", R"("taskId":)" + to_string(task_id));
  // Deleting the running entry drops its time: nothing goes to the task, and the later stop finds
  // no timer.
  EXPECT_EQ(ok("hours_delete", R"({"id":)" + to_string(last_id()) + "}"), "null");
  EXPECT_EQ(running(), 0);
  EXPECT_EQ(spent(task_id), 0);
  EXPECT_EQ(ok("hours_stop", R"({"now":"2025-03-10T10:00:00"})"), "null");
}

TEST_F(Hours, BillingChecksInOrderAndAttachesAllOrNone) {
  const int64_t draft = document("personal", "recibo", 1, "rascunho");
  const int64_t sent = document("personal", "proposta", 1, "enviada");
  const int64_t contract = document("personal", "contrato", 1, "rascunho");
  const int64_t org_doc = document("org:acme", "recibo", 1, "rascunho");
  const int64_t a = save(R"("title":"Um")"), b = save(R"("title":"Dois")");
  const int64_t free_entry = save(R"("title":"Grátis","billable":false)");
  start("2025-03-10T09:00:00", R"("title":"Rodando")");
  const int64_t run = last_id();
  // Builds the JSON list for the command, so `ids({a, b})` becomes something like [1,2].
  auto ids = [](std::vector<int64_t> v) {
    string s = "[";
    for (size_t i = 0; i < v.size(); ++i) s += (i ? "," : "") + to_string(v[i]);
    return s + "]";
  };
  // The order of checks shows where two things are wrong: an empty list is reported before
  // document 999 is missed. The document's existence and draft status come next, then the entries
  // in turn. In `{a, b, run}` the first two are fine, so the failure on the third has to undo
  // them. In `{a, a}` the second `a` is refused because the first has just been attached.
  struct Case {
    string ids;
    int64_t doc;
    string message;
  } cases[] = {
      {"[]", 999, "escolha as horas"},
      {ids({a}), 999, "documento não encontrado"},
      {ids({a}), sent, "as horas entram só em documento em rascunho"},
      {ids({a, 999}), draft, "registro de horas não encontrado"},
      {ids({a}), org_doc, "as horas e o documento precisam ser do mesmo escopo"},
      {ids({a, b, run}), draft, "\"Rodando\" ainda está rodando: pare o cronômetro antes"},
      {ids({a, a}), draft, "\"Um\" já está no Recibo nº 0001"},
      {ids({b, free_entry}), draft, "\"Grátis\" está como não cobrável"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ids);
    EXPECT_EQ(err("hours_bill", R"({"ids":)" + c.ids + R"(,"document":)" + to_string(c.doc) + "}"), c.message);
    EXPECT_EQ(count("SELECT COUNT(*) FROM time_entries WHERE document_id IS NOT NULL"), 0);
  }
  // A fractional id is refused when the arguments are read, so document 1 plays no part.
  err("hours_bill", R"({"ids":[1.5],"document":1})");
  // No refused billing may appear in the audit log.
  EXPECT_EQ(audit(), "");
  // Any kind of document will do as long as it is a draft: a contract takes hours just as a
  // receipt does.
  ok("hours_bill", R"({"ids":)" + ids({a, b}) + R"(,"document":)" + to_string(contract) + "}");
  EXPECT_EQ(col("document_id", a) + col("document_id", b), to_string(contract) + to_string(contract));
}

TEST_F(Hours, CancelledOrDeletedDocumentsReleaseTheirHours) {
  const int64_t receipt = document("personal", "recibo", 3, "rascunho");
  const int64_t refused = document("personal", "proposta", 1, "rascunho");
  const int64_t a = save(R"("title":"A")"), b = save(R"("title":"B")"), c = save(R"("title":"C")");
  save(R"("title":"Não cobrável","billable":false)");
  ok("hours_bill", R"({"ids":[)" + to_string(a) + "," + to_string(b) + R"(],"document":)" + to_string(receipt) + "}");
  ok("hours_bill", R"({"ids":[)" + to_string(c) + R"(],"document":)" + to_string(refused) + "}");
  exec("UPDATE documents SET status = 'recusada' WHERE id = " + to_string(refused));
  // Nothing is left to bill: A and B are on the receipt, and the fourth entry is not billable. C
  // stays on the refused proposal, because `recusada` does not release hours.
  EXPECT_EQ(ok("hours_unbilled", R"({"scope":"personal"})"), "[]");
  const string listed = ok("hours_list", R"({"scope":"personal","from":"2025-03-10","to":"2025-03-10"})");
  EXPECT_NE(listed.find(R"("document":"Recibo nº 0003","billed":true)"), string::npos) << listed;

  exec("UPDATE documents SET status = 'emitido' WHERE id = " + to_string(receipt));
  exec("UPDATE documents SET status = 'cancelado' WHERE id = " + to_string(receipt));
  string unbilled = ok("hours_unbilled", R"({"scope":"personal"})");
  EXPECT_NE(unbilled.find(R"("title":"A")"), string::npos) << unbilled;
  // Cancelling does not clear the stored link: `documentId` still holds the receipt, while
  // `document` and `billed` are worked out from the document's status.
  EXPECT_NE(unbilled.find(R"("documentId":)" + to_string(receipt) + R"(,"document":null,"billed":false)"),
            string::npos)
      << unbilled;
  EXPECT_EQ(unbilled.find("\"C\""), string::npos);

  const int64_t next = document("personal", "recibo", 4, "rascunho");
  ok("hours_bill", R"({"ids":[)" + to_string(a) + R"(],"document":)" + to_string(next) + "}");
  // Billing a released entry again overwrites the old link with the new document.
  EXPECT_EQ(col("document_id", a), to_string(next));
  exec("DELETE FROM documents WHERE id = " + to_string(next));
  unbilled = ok("hours_unbilled", R"({"scope":"personal"})");
  EXPECT_NE(unbilled.find(R"("title":"A",)"), string::npos);
  // The document was deleted by plain SQL, so it is the database that clears the link, and no
  // command has to do it.
  EXPECT_EQ(col("document_id", a), "NULL");
}

// --- the weekly timesheet ---

TEST_F(Hours, ACellReplacesOnlyTheHandTypedTime) {
  // The object is left open on purpose; the calls below add its closing brace, so do not close it
  // here.
  const string row = R"({"scope":"personal","title":"Suporte","billable":true,"projectId":)" + to_string(project_id);
  auto cell_entries = [&] {
    return column("SELECT source || ':' || minutes FROM time_entries WHERE title = 'Suporte' AND day = "
                  "'2025-03-10' ORDER BY id");
  };
  // Every case starts from the same 90 minutes in the cell: 60 from the timer and 30 typed by
  // hand.
  auto reset = [&] {
    exec("DELETE FROM time_entries");
    exec("INSERT INTO time_entries (scope, project_id, title, day, start, minutes, source) VALUES "
         "('personal', " + to_string(project_id) + ", 'Suporte', '2025-03-10', '09:00', 60, 'timer'), "
         "('personal', " + to_string(project_id) + ", 'Suporte', '2025-03-10', NULL, 30, 'manual')");
  };
  // `minutes` is the total wanted for the day, not an amount to add. For 120 the timer's 60 stay
  // and the manual 30 become 60; for 60 nothing is left to type, so the manual entry goes. 45 is
  // below the timer's 60 and is refused.
  struct Case {
    int64_t minutes;
    std::vector<string> after;  // empty with a message: refused, the cell unchanged
    string message;
  } cases[] = {
      {120, {"timer:60", "manual:60"}, ""},
      {60, {"timer:60"}, ""},
      {45, {}, "este dia tem 1h00 do cronômetro ou já faturadas; para baixar, edite os registros na aba Hoje"},
      {-5, {}, "um dia tem no máximo 24 horas"},
      {1441, {}, "um dia tem no máximo 24 horas"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.minutes);
    reset();
    const string args = R"({"row":)" + row + R"(},"day":"2025-03-10","minutes":)" + to_string(c.minutes) + "}";
    if (c.message.empty()) {
      EXPECT_EQ(ok("hours_cell", args), "null");
      EXPECT_EQ(cell_entries(), c.after);
    } else {
      EXPECT_EQ(err("hours_cell", args), c.message);
      // A refusal must leave the manual 30 in place as well as the timer's 60.
      EXPECT_EQ(cell_entries(), (std::vector<string>{"timer:60", "manual:30"}));
    }
  }
  reset();
  EXPECT_EQ(err("hours_cell", R"({"row":)" + row + R"(},"day":"2024-1-05","minutes":10})"),
            "data no formato AAAA-MM-DD");
  // The running entry has the row's title and project, so it belongs to this cell, whose total is
  // not yet known.
  start("2025-03-10T11:00:00", R"("title":"Suporte","projectId":)" + to_string(project_id));
  EXPECT_EQ(err("hours_cell", R"({"row":)" + row + R"(},"day":"2025-03-10","minutes":200})"),
            "o cronômetro está rodando nesta linha: pare antes de mudar o dia");
}

TEST_F(Hours, ACellKeepsTheFirstRateAndUndoesItsDeletionsOnFailure) {
  // The later start is inserted first, so the order of ids and the order of the day disagree.
  exec("INSERT INTO time_entries (scope, title, day, start, minutes, rate, billable) VALUES "
       "('personal', 'Aula', '2025-03-11', '14:00', 30, 200, 1), ('personal', 'Aula', '2025-03-11', '09:00', 30, 100, 1)");
  const string row = R"({"scope":"personal","title":" Aula ","billable":true,"rate":999})";
  ok("hours_cell", R"({"row":)" + row + R"(,"day":"2025-03-11","minutes":90})");
  // The two entries become one of 90 minutes at rate 100, that of the 09:00 entry, not that of the
  // lower id nor the row's 999. They were found although the row's title has spaces around it.
  EXPECT_EQ(column("SELECT minutes || '@' || rate FROM time_entries"), (std::vector<string>{"90@100"}));
  // A fresh cell takes the row's rate; none leaves it to the lookup.
  ok("hours_cell", R"({"row":)" + row + R"(,"day":"2025-03-12","minutes":15})");
  EXPECT_EQ(text("SELECT rate FROM time_entries WHERE day = '2025-03-12'"), "999");
  // Zero empties a cell; an invalid row fails only once it has something to write, undoing the deletions.
  ok("hours_cell", R"({"row":)" + row + R"(,"day":"2025-03-12","minutes":0})");
  EXPECT_EQ(count("SELECT COUNT(*) FROM time_entries WHERE day = '2025-03-12'"), 0);
  EXPECT_EQ(ok("hours_cell", R"({"row":{"scope":"bad scope","title":"x"},"day":"2025-03-12","minutes":0})"), "null");
  // Put in by SQL because `hours_save` refuses an empty title. The row below matches it, so its
  // deletion comes before the new entry is refused; the final count of 1 shows that the deletion
  // was undone.
  exec("INSERT INTO time_entries (scope, title, day, minutes, billable) VALUES ('personal', '', '2025-03-13', 20, 0)");
  EXPECT_EQ(err("hours_cell", R"({"row":{"scope":"personal","title":""},"day":"2025-03-13","minutes":40})"),
            "diga o que foi feito");
  EXPECT_EQ(count("SELECT COUNT(*) FROM time_entries WHERE day = '2025-03-13'"), 1);
}

// --- lists ---

TEST_F(Hours, ListsOrderByDayThenStartWithDurationsLast) {
  // Entries without a start go after the timed ones of their day, and two of them keep the order
  // in which they were saved, which is why they are mixed in here.
  save(R"("title":"sem início 1")");
  save(R"("title":"tarde","start":"13:30")");
  save(R"("title":"sem início 2")");
  save(R"("title":"manhã","start":"08:00")");
  save(R"("title":"ontem","day":"2025-03-09")");
  save(R"("title":"outro escopo","scope":"org:acme")");
  // SQLite itself unpacks the answer, so the titles are compared in the order the command returned
  // them. The answer sits inside an SQL literal and must hold no apostrophe.
  EXPECT_EQ(column("SELECT value->>'title' FROM json_each('" +
                   ok("hours_list", R"({"scope":"personal","from":"2025-03-09","to":"2025-03-10"})") + "')"),
            (std::vector<string>{"ontem", "manhã", "tarde", "sem início 1", "sem início 2"}));
  // A range whose end comes before its start gives an empty list, not an error.
  EXPECT_EQ(ok("hours_list", R"({"scope":"personal","from":"2025-03-11","to":"2025-03-01"})"), "[]");
}

TEST_F(Hours, TheEntryQueryRefusesAParameterMismatchAndAStrayColumnType) {
  save();
  // Three placeholders with one value, then one placeholder with two values: both must be errors
  // and not run with whatever was bound.
  auto fewer = entries_query(conn(), "t.scope = ?1 AND t.day BETWEEN ?2 AND ?3", {string("personal")});
  EXPECT_FALSE(fewer.ok());
  auto more = entries_query(conn(), "t.id = ?1", {int64_t{1}, int64_t{2}});
  EXPECT_FALSE(more.ok());
  auto right = entries_query(conn(), "t.id = ?1", {int64_t{1}});
  ASSERT_TRUE(right.ok()) << right.error();
  EXPECT_EQ(right->size(), 1u);
  // A row the reader cannot take fails the list instead of showing a made-up value.
  exec("UPDATE time_entries SET title = x'41'");
  EXPECT_NE(err("hours_list", R"({"scope":"personal","from":"2025-03-01","to":"2025-03-31"})"), "[]");
}

// --- rates ---

TEST_F(Hours, RateListsLeaveArchivedProjectsOutAndSortByName) {
  const int64_t beta = company("personal", "beta");
  const int64_t alfa = company("personal", "Alfa");
  company("personal", "Ágil");
  company("org:acme", "Fora");
  ok("hours_rate_set", R"({"kind":"company","id":)" + to_string(beta) + R"(,"rate":12000})");
  // There are two ways to be archived, this command and the `arquivado` status set below, and both
  // keep a project out of the list. A paused one stays in.
  ok("project_archive", R"({"id":)" + to_string(other_project) + R"(,"archived":true})");
  const int64_t old = project("personal", "Antigo");
  exec("UPDATE projects SET status = 'arquivado' WHERE id = " + to_string(old));
  const int64_t paused = project("personal", "pausado");
  exec("UPDATE projects SET status = 'pausado' WHERE id = " + to_string(paused));
  // One hundred million is the highest rate accepted; one more is refused.
  ok("hours_rate_set", R"({"kind":"project","id":)" + to_string(paused) + R"(,"rate":100000000})");
  // Sorting ignores case for plain letters, so "beta" follows "Alfa" and "pausado" precedes
  // "Site", but "Ágil" comes last because its accented letter sorts after them. It was inserted
  // right after "Alfa", hence `alfa + 1`. A rate that was never set shows as null, not 0.
  EXPECT_EQ(ok("hours_rates", R"({"scope":"personal"})"),
            R"({"companies":[{"id":)" + to_string(alfa) + R"(,"name":"Alfa","rate":null},{"id":)" + to_string(beta) +
                R"(,"name":"beta","rate":12000},{"id":)" + to_string(alfa + 1) +
                R"(,"name":"Ágil","rate":null}],"projects":[{"id":)" + to_string(paused) +
                R"(,"name":"pausado","rate":100000000},{"id":)" + to_string(project_id) +
                R"(,"name":"Site","rate":null}]})");
  // An unknown scope is not an error; it simply has no rows.
  EXPECT_EQ(ok("hours_rates", R"({"scope":"org:none"})"), R"({"companies":[],"projects":[]})");
}

TEST_F(Hours, RateSetChecksKindThenRowThenRate) {
  const int64_t client = company("personal", "Cliente");
  // The second case has both a missing row and a bad rate, and the row is reported. The kind is
  // case-sensitive, so "Company" is refused.
  struct Case {
    string args;
    string message;
  } cases[] = {
      {R"({"kind":"Company","id":1,"rate":1})", "tipo de valor inválido"},
      {R"({"kind":"company","id":999,"rate":-1})", "não encontrado"},
      {R"({"kind":"project","id":999})", "não encontrado"},
      {R"({"kind":"company","id":)" + to_string(client) + R"(,"rate":-1})", "valor por hora inválido"},
      {R"({"kind":"company","id":)" + to_string(client) + R"(,"rate":100000001})", "valor por hora inválido"},
  };
  for (const auto& c : cases) EXPECT_EQ(err("hours_rate_set", c.args), c.message) << c.args;
  // Leaving out the rate means the same as null: it removes the rate, and succeeds even when there
  // was none to remove.
  EXPECT_EQ(ok("hours_rate_set", R"({"kind":"company","id":)" + to_string(client) + "}"), "null");
  EXPECT_EQ(count("SELECT COUNT(*) FROM company_rates"), 0);
  ok("hours_rate_set", R"({"kind":"company","id":)" + to_string(client) + R"(,"rate":5})");
  ok("hours_rate_set", R"({"kind":"company","id":)" + to_string(client) + R"(,"rate":6})");
  // Setting a rate twice replaces the first value.
  EXPECT_EQ(text("SELECT rate FROM company_rates"), "6");
  EXPECT_EQ(audit(), "");
}

}  // namespace
