// Briefings over one busy client among many: the client holds 3,000 opportunities, 10,000
// interactions, 2,000 documents with four installments each (half paid, the open ones reminded),
// 20,000 time entries over 24 months on 40 projects with 20,000 tasks; 500 other companies of the
// same scope hold 100,000 rows more (47,000 opportunities among them), so that the scope has 50,000,
// 2,000 of them with a follow-up in the week. briefing_gather and briefing_meetings run through the
// dispatcher beside their statements alone through the bare SQLite API, measured in the same run
// on the same connection (goal: within 2×).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "bare_sql.h"
#include "bench_app.h"
#include "business/briefing.h"
#include "common/sql.h"
#include "db.h"
#include "lib/gate.h"

namespace {

// Fills a database once with one very active company among 500 quieter ones, then times two
// briefing commands through the dispatcher and their statements as plain SQL. The Data constructor
// does the inserting in one transaction, and data() builds it on first use, so the four benchmarks
// share one connection and the same rows, and loading stays outside the timed loops. Rows are
// derived from loop indexes by modulus, with no randomness, so each run loads the same data. Later
// inserts use the ids of earlier ones, so companies and projects must go in before the rows that
// point at them.
constexpr int client_opps = 3000;
constexpr int client_interactions = 10000;
constexpr int client_documents = 2000;  // four installments each
constexpr int client_entries = 20000;
constexpr int client_projects = 40;
constexpr int client_tasks = 20000;
constexpr int others = 500;
constexpr int other_opps = 47000;
constexpr int other_interactions = 15000;
constexpr int other_documents = 5000;  // two installments each
constexpr int other_entries = 8000;
constexpr int week_meetings = 2000;
const std::string scope = "personal";
// Lies after the last day span_day can give (2025-02-28) and before the week that starts on
// 2025-03-10, so the history is past and the week's meetings are still ahead.
const std::string today = "2025-03-05";
const std::string from = "2025-03-10", to = "2025-03-16";
// add_opp indexes this list with i % 10, and kinds and statuses are read with % 7 and % 6; a
// change in a list's length must go with its modulus.
const char* const stages[] = {"identificado", "qualificado", "contato",    "conversa", "reuniao",
                              "diagnostico",  "proposta",    "negociacao", "ganho",    "perdido"};
const char* const kinds[] = {"ligacao", "whatsapp", "email", "reuniao", "visita", "nota", "estagio"};
const char* const statuses[] = {"aceita", "enviada", "assinado", "rascunho", "recusada", "emitido"};

// Day `i` of the 24 months before 2025-03 (28-day months keep it simple), AAAA-MM-DD.
std::string span_day(int i) {
  // The offset of 2 makes month 0 March 2023, and % 24 folds index 672 back to 2023-03-01, after
  // 671 gives 2025-02-28. For i = 300, 300 / 28 is 10 with 20 left over, which gives January 2024
  // and day 21: 2024-01-21.
  const int month = (i / 28) % 24, d = i % 28 + 1;
  const int y = 2023 + (2 + month) / 12, m = (2 + month) % 12 + 1;
  char out[11];
  std::snprintf(out, sizeof out, "%04d-%02d-%02d", y, m, d);
  return out;
}

struct Data : BenchApp {
  int64_t client = 0;
  size_t week = 0;

  Data() : BenchApp("briefing", 'b') {
    // One transaction holds the whole load; without it SQLite would commit after each insert, and
    // loading would take far longer.
    sqlite3* c = conn();
    (void)sql_exec(c, "BEGIN");
    Stmt co(c, "INSERT INTO companies (scope, name, phone) VALUES (?1, ?2, '(11) 3333-0000')");
    Stmt ct(c, "INSERT INTO contacts (company_id, name, phone, decides) VALUES (?1, ?2, '', ?3)");
    // The bound is inclusive: row 0 becomes the busy client and rows 1 to 500 the others, each
    // with one contact.
    for (int i = 0; i <= others; ++i) {
      (void)co.reset().bind(1, scope).bind(2, "Empresa " + std::to_string(i)).run().ok();
      const int64_t id = sqlite3_last_insert_rowid(c);
      (void)ct.reset().bind(1, id).bind(2, "Pessoa").bind(3, int64_t{i % 2}).run().ok();
      if (i == 0) client = id;
    }
    // Relies on the companies having consecutive ids right after the client's, so nothing else may
    // insert into companies between those rows.
    auto company_of = [&](int i) { return client + 1 + i % others; };

    Stmt opp(c,
             "INSERT INTO opportunities (company_id, title, value, monthly, stage, chance, stage_at, follow_up_at, "
             "follow_up) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)");
    // An index divisible by 25 gets a day from 10 to 16 March, the exact range of from and to: i =
    // 25 gives 2025-03-11T09:00. Such an index is also divisible by 5, so its stage is entry 0 or
    // 5, never 'ganho' or 'perdido', and its follow-up text is blank. Remaining multiples of 3 get
    // a day no later than 2024-12-12, and the rest get none.
    auto add_opp = [&](int64_t company, int i) {
      std::optional<std::string> follow;
      // Every 25th opportunity meets in the week; others had their follow-up long ago.
      if (i % 25 == 0)
        follow = "2025-03-1" + std::to_string(i / 25 % 7) + "T" + (i % 2 ? "09:00" : "15:30");
      else if (i % 3 == 0)
        follow = span_day(i % 600);
      (void)opp.reset()
          .bind(1, company)
          .bind(2, "Oportunidade " + std::to_string(i))
          .bind(3, int64_t{15000 * (i % 40)})
          .bind(4, int64_t{i % 4 == 0})
          .bind(5, stages[i % 10])
          .bind(6, int64_t{i % 101})
          .bind(7, span_day(i % 672))
          .bind(8, follow)
          .bind(9, i % 5 ? "Ligar de volta" : "   ")
          .run()
          .ok();
    };
    for (int i = 0; i < client_opps; ++i) add_opp(client, i);
    // Continues the client's numbering instead of restarting, so indexes 0 to 49,999 each occur
    // once and exactly 2,000 are divisible by 25, 120 of them the client's.
    for (int i = client_opps; i < client_opps + other_opps; ++i) add_opp(company_of(i), i);

    Stmt note(c, "INSERT INTO interactions (company_id, kind, text, at) VALUES (?1, ?2, ?3, ?4)");
    // Even indexes store a bare date and odd ones a date with a time, so both forms occur in the
    // column.
    auto add_note = [&](int64_t company, int i) {
      (void)note.reset()
          .bind(1, company)
          .bind(2, kinds[i % 7])
          .bind(3, "Conversa número " + std::to_string(i) + " sobre o andamento do projeto e os próximos passos.")
          .bind(4, span_day(i % 672) + (i % 2 ? "T10:00" : ""))
          .run()
          .ok();
    };
    for (int i = 0; i < client_interactions; ++i) add_note(client, i);
    for (int i = 0; i < other_interactions; ++i) add_note(company_of(i), i);

    Stmt doc(c,
             "INSERT INTO documents (scope, kind, number, title, status, company_id, items, issued_at, sent_at, "
             "closed_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)");
    Stmt tx(c,
            "INSERT INTO transactions (scope, kind, description, amount, due, paid_at) "
            "VALUES (?1, 'in', 'Parcela', 50000, ?2, ?3)");
    Stmt inst(c, "INSERT INTO installments (document_id, n, due, amount, finance_tx) VALUES (?1, ?2, ?3, 50000, ?4)");
    Stmt ev(c, "INSERT INTO charge_events (tx_id, tone, channel, at) VALUES (?1, ?2, ?3, ?4)");
    // Shared by the client's and the others' documents, so numbers run from 1 to 7,000 without
    // repeating within the scope.
    int number = 0;
    // Issue days stop at index 599, so the sent and closed days one and two later stay below 672
    // and cannot wrap to before the issue.
    auto add_doc = [&](int64_t company, int i, int parts) {
      const std::string issued = span_day(i % 600);
      (void)doc.reset()
          .bind(1, scope)
          .bind(2, i % 3 ? "proposta" : "contrato")
          .bind(3, int64_t{++number})
          .bind(4, "Documento " + std::to_string(i))
          .bind(5, statuses[i % 6])
          .bind(6, company)
          .bind(7, "[{\"name\":\"Serviço\",\"qty\":2,\"value\":100000}]")
          .bind(8, issued)
          .bind(9, i % 2 ? std::optional<std::string>(span_day(i % 600 + 1)) : std::nullopt)
          .bind(10, i % 4 ? std::optional<std::string>(span_day(i % 600 + 2)) : std::nullopt)
          .run()
          .ok();
      // Must be read before the loop below, whose inserts change the connection's last row id.
      const int64_t d = sqlite3_last_insert_rowid(c);
      for (int n = 1; n <= parts; ++n) {
        const std::string due = span_day((i + n * 30) % 672);
        // Odd installments are paid on their due day and even ones stay open with one reminder,
        // which leaves half open whether parts is 4 or 2.
        const bool paid = n % 2 == 1;
        (void)tx.reset()
            .bind(1, scope)
            .bind(2, due)
            .bind(3, paid ? std::optional<std::string>(due) : std::nullopt)
            .run()
            .ok();
        // Taken before the installment insert replaces it; both the installment and the reminder
        // point at this transaction.
        const int64_t t = sqlite3_last_insert_rowid(c);
        (void)inst.reset().bind(1, d).bind(2, int64_t{n}).bind(3, due).bind(4, t).run().ok();
        if (!paid) (void)ev.reset().bind(1, t).bind(2, "lembrete").bind(3, "whatsapp").bind(4, due).run().ok();
      }
    };
    for (int i = 0; i < client_documents; ++i) add_doc(client, i, 4);
    for (int i = 0; i < other_documents; ++i) add_doc(company_of(i), i, 2);

    Stmt project(c, "INSERT INTO projects (scope, name) VALUES (?1, ?2)");
    Stmt task(c, "INSERT INTO tasks (project_id, title, ord, done_at) VALUES (?1, 'Tarefa', ?2, ?3)");
    // Tasks and time entries reach the 40 projects by adding 0 to 39 to this id, so the projects
    // must have consecutive ids.
    int64_t first_project = 0;
    for (int p = 0; p < client_projects; ++p) {
      (void)project.reset().bind(1, scope).bind(2, "Projeto " + std::to_string(p)).run().ok();
      if (p == 0) first_project = sqlite3_last_insert_rowid(c);
    }
    // Each project gets 500 tasks. As 40 is even, t and its project offset share parity: projects
    // at odd offsets have all tasks done, those at even offsets none.
    for (int t = 0; t < client_tasks; ++t)
      (void)task.reset()
          .bind(1, first_project + t % client_projects)
          .bind(2, double(t))
          .bind(3, t % 2 ? std::optional<std::string>(span_day(t % 672) + "T12:00:00") : std::nullopt)
          .run()
          .ok();

    Stmt entry(c,
               "INSERT INTO time_entries (scope, company_id, project_id, title, day, minutes) "
               "VALUES (?1, ?2, ?3, 'Trabalho', ?4, ?5)");
    // The project rows carry no company, so these entries are what ties the projects to the
    // client. Minutes run from 30 to 119.
    for (int e = 0; e < client_entries; ++e)
      (void)entry.reset()
          .bind(1, scope)
          .bind(2, client)
          .bind(3, first_project + e % client_projects)
          .bind(4, span_day(e % 672))
          .bind(5, int64_t{30 + e % 90})
          .run()
          .ok();
    // Sixteen entries for each other company, without a project.
    for (int e = 0; e < other_entries; ++e)
      (void)entry.reset()
          .bind(1, scope)
          .bind(2, company_of(e))
          .bind(3, nullptr)
          .bind(4, span_day(e % 672))
          .bind(5, int64_t{60})
          .run()
          .ok();
    (void)sql_exec(c, "COMMIT");

    // Runs after the commit and outside any timing. Counting the quoted key gives the number of
    // meetings as long as the answer writes it once per meeting.
    const std::string answer = send("briefing_meetings", meetings_args()).text;
    for (size_t at = answer.find("\"opportunityId\""); at != std::string::npos;
         at = answer.find("\"opportunityId\"", at + 1))
      ++week;
  }

  std::string gather_args() const { return json_write(Json{{"company", client}, {"today", today}}); }
  std::string meetings_args() const { return json_write(Json{{"scope", scope}, {"from", from}, {"to", to}}); }
};

// A function-local static is built on the first call, so whichever benchmark runs first loads the
// data before its loop starts.
Data& data() {
  static Data d;
  return d;
}

void BM_BriefingGather(benchmark::State& state) {
  auto& d = data();
  const std::string args = d.gather_args();
  for (auto _ : state) benchmark::DoNotOptimize(d.send("briefing_gather", args));
}
BENCHMARK(BM_BriefingGather)->Unit(benchmark::kMillisecond)->Iterations(10);

// One iteration runs the full set of dossier statements, each with the client's id as its only
// parameter, to match the work of one briefing_gather call.
void BM_BriefingGatherBareSql(benchmark::State& state) {
  auto& d = data();
  for (auto _ : state)
    for (std::string_view sql : dossier_statements())
      benchmark::DoNotOptimize(bare_sql::query(d.conn(), std::string(sql), {d.client}));
}
BENCHMARK(BM_BriefingGatherBareSql)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_BriefingMeetingsWeek(benchmark::State& state) {
  auto& d = data();
  const std::string args = d.meetings_args();
  for (auto _ : state) benchmark::DoNotOptimize(d.send("briefing_meetings", args));
  // Shows how many meetings the timed answer holds, so a change in time can be told from a change
  // in the amount of data.
  state.counters["meetings"] = static_cast<double>(d.week);
}
BENCHMARK(BM_BriefingMeetingsWeek)->Unit(benchmark::kMillisecond)->Iterations(10);

// Binds scope, from and to in that order as ?1 to ?3, the same values meetings_args sends by name.
void BM_BriefingMeetingsWeekBareSql(benchmark::State& state) {
  auto& d = data();
  const std::string sql(briefing_meetings_select);
  for (auto _ : state) benchmark::DoNotOptimize(bare_sql::query(d.conn(), sql, {scope, from, to}));
}
BENCHMARK(BM_BriefingMeetingsWeekBareSql)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
