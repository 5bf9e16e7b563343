// The routine digest of a bot with every permission over a large workspace: 100,000
// transactions, 10,000 companies with 20,000 opportunities and 60,000 interactions, 50,000 leads,
// 200 campaigns with 20,000 spend entries and 20,000 touches, 5,000 posts, 5,000 documents with
// installments, 50,000 tasks in 300 projects and 100,000 audit entries. It stands beside the same
// statements run and stepped with nothing built from their rows (goal: within 2×, and within 1 s,
// since it holds the database lock throughout).
//
// A whole bot run over the same workspace plus 10,000 stored runs, against a fake local AI server
// that answers at once (every recommendation grounded, so no corrective exchange), stands beside
// the bare digest, store and read-back; the fake's two exchanges (the model list and the chat)
// are measured alone, to be taken off the run's time (goal: the run less the exchanges within 2×
// the bare SQL).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "ai_local.h"
#include "bare_sql.h"
#include "bench_app.h"
#include "business/bots/bots.h"
#include "db.h"
#include "lib/settings.h"
#include "platform/vault.h"
#include "tests/fakes/fake_ollama.h"

namespace {

// A fixed day keeps every row inside the same query windows whenever the benchmark runs. day_of()
// spells the same date in its SQL, so the two must change together, or the filled rows shift away
// from the windows asked about.
const std::string today = "2025-03-10";

// A day `offset` days from 2025-03-10 (negative: before), by the database.
std::string day_of(sqlite3* conn, int offset) {
  // The offset goes in as an SQLite date modifier: -29 becomes "-29 days", and a positive number
  // needs no sign. Month lengths are thus left to SQLite.
  Stmt s(conn, "SELECT date('2025-03-10', ?1)");
  s.bind(1, std::to_string(offset) + " days");
  s.step();
  return s.text(0);
}

// The base opens the database before fill() runs in the constructor body, so conn() is usable
// there. Rows refer to each other by computed ids rather than ids read back, so the tables must
// start empty with ids counting from 1, and the order of inserts matters.
struct Data : BenchApp {
  std::vector<std::string> days;  // days[i] = today - 200 + i
  Data() : BenchApp("digest", 'd') { fill(); }

  // Valid offsets are -200 to 100, with no bounds check: day(0) is days[200] and day(100) is the
  // last of the 301 entries. A new loop with a wider spread needs a wider range in fill().
  const std::string& day(int offset) { return days[static_cast<size_t>(200 + offset)]; }

  void fill() {
    // The table has to be complete before the loops below, which call day() for nearly every row.
    // Looking dates up here costs 301 queries in total instead of one for each date bound.
    for (int i = -200; i <= 100; ++i) days.push_back(day_of(conn(), i));
    (void)sql_exec(conn(), "BEGIN");
    (void)sql_exec(conn(), "INSERT INTO organizations (id, name) VALUES ('acme', 'Acme'), ('beta', 'Beta')");
    // Indexing with i % 3 spreads rows evenly over the three scopes. The parts after "org:" are
    // the ids of the two organizations inserted above.
    const char* scopes[] = {"personal", "org:acme", "org:beta"};
    Stmt tx(
        conn(),
        "INSERT INTO transactions (scope, kind, description, amount, due, paid_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
    // Due dates run from 180 days back to 19 days ahead. Rows with i % 4 == 0 stay unpaid, and
    // 24,500 of those 25,000 are due by the 14-day horizon, so the digest's list of 40 is picked
    // from a large set. Unpaid rows have an even i, so they are all "out".
    for (int i = 0; i < 100000; ++i) {
      const int offset = -180 + i % 200;
      tx.reset()
          .bind(1, scopes[i % 3])
          .bind(2, i % 2 ? "in" : "out")
          .bind(3, "Lançamento " + std::to_string(i))
          .bind(4, int64_t{1000 + i % 50000})
          .bind(5, day(offset));
      // An unpaid row leaves parameter 6 unbound and needs it to be NULL. SQLite's own reset keeps
      // old bindings, so this and the other conditional binds below depend on Stmt::reset()
      // clearing them; otherwise a row would inherit the date of the one before.
      if (i % 4) tx.bind(6, day(offset));
      (void)tx.run().ok();
    }
    Stmt co(conn(), "INSERT INTO companies (scope, name, source, legal_basis, created_at) VALUES (?1, ?2, ?3, ?4, ?5)");
    Stmt ct(conn(), "INSERT INTO contacts (company_id, name) VALUES (?1, ?2)");
    // One company in five has an empty source, and one in seven (1,429) has a legal basis of a
    // single space, which counts as blank only because the query trims it.
    for (int i = 0; i < 10000; ++i) {
      co.reset()
          .bind(1, scopes[i % 3])
          .bind(2, "Empresa " + std::to_string(i))
          .bind(3, i % 5 ? "indicação" : "")
          .bind(4, i % 7 ? "contrato" : " ")
          .bind(5, day(-(i % 100)) + "T10:00:00.000Z");
      (void)co.run().ok();
      // The contact's company is i + 1, the id the insert just above should have received, so each
      // company has exactly one contact.
      ct.reset().bind(1, int64_t{i + 1}).bind(2, "Pessoa " + std::to_string(i));
      (void)ct.run().ok();
    }
    // Order matters: the last two entries are the closed stages, and the loop below tells them
    // apart by index (i % 10 >= 8).
    const char* stages[] = {"identificado", "qualificado", "contato",    "conversa", "reuniao",
                            "diagnostico",  "proposta",    "negociacao", "ganho",    "perdido"};
    Stmt opp(conn(),
             "INSERT INTO opportunities (company_id, title, value, monthly, stage, chance, stage_at, follow_up_at, "
             "closed_at) VALUES (?1, ?2, ?3, ?4, ?5, 50, ?6, ?7, ?8)");
    // Each company gets two opportunities, i and i + 10000, which share a stage because 10000 is a
    // multiple of 10. That leaves 16,000 open and 4,000 closed.
    for (int i = 0; i < 20000; ++i) {
      const char* stage = stages[i % 10];
      const bool closed = i % 10 >= 8;
      opp.reset()
          .bind(1, int64_t{1 + i % 10000})
          .bind(2, "Projeto " + std::to_string(i))
          .bind(3, int64_t{10000 * (1 + i % 30)})
          .bind(4, int64_t{i % 4 == 0})
          .bind(5, stage)
          .bind(6, day(-(i % 60)));
      if (i % 3 == 0) opp.bind(7, day(-5 + i % 20) + "T10:00");
      // Closing days reach 39 days back. Closed rows have i % 40 of 8, 9, 18, 19, 28, 29, 38 or
      // 39, and only the last two fall outside the 30-day window, so 3,000 of the 4,000 count.
      if (closed) opp.bind(8, day(-(i % 40)));
      (void)opp.run().ok();
    }
    Stmt inter(conn(),
               "INSERT INTO interactions (company_id, opportunity_id, kind, text, at) VALUES (?1, ?2, ?3, 'x', ?4)");
    for (int i = 0; i < 60000; ++i) {
      // The company is derived from the opportunity with the formula used when that was inserted,
      // so the two agree: i = 12345 gives opportunity 12346 and company 2346. Each opportunity
      // gets three interactions with the same i % 5, so one in five has only "estagio" rows and
      // its last contact comes out NULL.
      const int64_t o = 1 + i % 20000;
      inter.reset()
          .bind(1, int64_t{1 + (o - 1) % 10000})
          .bind(2, o)
          .bind(3, i % 5 ? "ligacao" : "estagio")
          .bind(4, day(-(i % 90)));
      (void)inter.run().ok();
    }
    Stmt lead(conn(),
              "INSERT INTO leads (scope, name, category, city, score, criteria, status, source, match_key, phone) "
              "VALUES (?1, ?2, 'Padaria', 'Recife', ?3, ?4, ?5, 'manual', ?2, ?6)");
    // Three leads in four (37,500) are "new", with scores cycling from 0 to 100, so the top-ten
    // query has many equal scores to order. The name doubles as match_key, which makes the key
    // different for each row.
    for (int i = 0; i < 50000; ++i) {
      lead.reset()
          .bind(1, scopes[i % 3])
          .bind(2, "Lead " + std::to_string(i))
          .bind(3, int64_t{i % 101})
          .bind(4, R"([{"label":"tem site","state":"yes"},{"label":"instagram","state":"no"}])")
          .bind(5, i % 4 ? "new" : "crm")
          .bind(6, i % 2 ? "81 9999" : "");
      (void)lead.run().ok();
    }
    Stmt camp(conn(),
              "INSERT INTO mkt_campaigns (scope, name, slug, channel, paid) VALUES (?1, ?2, ?3, 'anúncios', ?4)");
    for (int i = 0; i < 200; ++i) {
      camp.reset()
          .bind(1, scopes[i % 3])
          .bind(2, "Campanha " + std::to_string(i))
          .bind(3, "c" + std::to_string(i))
          .bind(4, int64_t{i % 4 != 0});
      (void)camp.run().ok();
    }
    Stmt spend(conn(), "INSERT INTO mkt_spend (campaign_id, day, amount) VALUES (?1, ?2, ?3)");
    Stmt touch(conn(), "INSERT INTO mkt_touches (company_id, channel, campaign_id, at) VALUES (?1, 'ads', ?2, ?3)");
    // Each campaign gets 100 spend entries over the last 60 days. Each company gets two touches,
    // from the same campaign since 10000 is a multiple of 200, but on different days: company 1
    // was touched today and 10 days ago, so its first touch is the older, higher-numbered row.
    for (int i = 0; i < 20000; ++i) {
      spend.reset().bind(1, int64_t{1 + i % 200}).bind(2, day(-(i % 60))).bind(3, int64_t{500 + i % 3000});
      (void)spend.run().ok();
      touch.reset().bind(1, int64_t{1 + i % 10000}).bind(2, int64_t{1 + i % 200}).bind(3, day(-(i % 90)));
      (void)touch.run().ok();
    }
    Stmt post(conn(),
              "INSERT INTO social_posts (scope, title, status, scheduled_at, published_at, networks, metrics) "
              "VALUES (?1, ?2, ?3, ?4, ?5, '[\"instagram\"]', ?6)");
    const char* post_statuses[] = {"ideia", "rascunho", "aprovacao", "agendado", "publicado"};
    // The first two statuses stay unscheduled, giving the 2,000 rows that the idea and draft count
    // looks for. The rest are scheduled from 100 days back to 29 ahead, so both the 14-day horizon
    // and the 30-day look-back cut through the data.
    for (int i = 0; i < 5000; ++i) {
      const char* status = post_statuses[i % 5];
      post.reset().bind(1, scopes[i % 3]).bind(2, "Post " + std::to_string(i)).bind(3, status);
      if (i % 5 >= 2) post.bind(4, day(-100 + i % 130) + "T10:00");
      if (i % 5 == 4)
        post.bind(5, day(-100 + i % 130) + "T10:00").bind(6, i % 2 ? R"({"alcance":1200})" : "{}");
      else
        post.bind(6, "{}");
      (void)post.run().ok();
    }
    Stmt doc(conn(),
             "INSERT INTO documents (scope, kind, number, title, status, company_id, issued_at, sent_at, closed_at) "
             "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)");
    Stmt inst(conn(), "INSERT INTO installments (document_id, n, amount, due) VALUES (?1, 1, 1000, ?2)");
    const char* doc_statuses[] = {"rascunho", "enviada", "aceita", "assinado", "recusada"};
    // Drafts (i % 5 == 0) have no sent date, so the query falls back to issued_at for them. Only
    // signed ones (i % 5 == 3) get a closing date, up to 89 days back, so some miss the 60-day
    // limit on signed documents.
    for (int i = 0; i < 5000; ++i) {
      doc.reset()
          .bind(1, scopes[i % 3])
          .bind(2, i % 2 ? "proposta" : "contrato")
          .bind(3, int64_t{i + 1})
          .bind(4, "Documento " + std::to_string(i))
          .bind(5, doc_statuses[i % 5])
          .bind(6, int64_t{1 + i % 10000})
          .bind(7, day(-(i % 200)));
      if (i % 5) doc.bind(8, day(-(i % 150)));
      if (i % 5 == 3) doc.bind(9, day(-(i % 90)));
      (void)doc.run().ok();
      // Two documents in three get one installment, tied by the expected id i + 1. The others make
      // the installment count return 0.
      if (i % 3) {
        inst.reset().bind(1, int64_t{i + 1}).bind(2, day(i % 60));
        (void)inst.run().ok();
      }
    }
    Stmt proj(conn(), "INSERT INTO projects (scope, name) VALUES (?1, ?2)");
    Stmt col(conn(), "INSERT INTO board_columns (project_id, name, ord, done) VALUES (?1, ?2, ?3, ?4)");
    for (int p = 0; p < 300; ++p) {
      proj.reset().bind(1, scopes[p % 3]).bind(2, "Projeto " + std::to_string(p));
      (void)proj.run().ok();
      // The project id must be read before the first column is inserted, because each insert
      // replaces the connection's last row id.
      const int64_t pid = sqlite3_last_insert_rowid(conn());
      // Three columns for each project, inserted in order, give project P the column ids 3P - 2 to
      // 3P. The task loop computes ids from this, so a change in the number or order of columns
      // must be made there too.
      for (int c = 0; c < 3; ++c) {
        col.reset()
            .bind(1, pid)
            .bind(2, c == 0   ? "A fazer"
                     : c == 1 ? "Fazendo"
                              : "Feito")
            .bind(3, double(c))
            .bind(4, int64_t{c == 2});
        (void)col.run().ok();
      }
    }
    Stmt task(conn(),
              "INSERT INTO tasks (project_id, column_id, title, priority, due, estimate_min, updated_at, gtd_list, "
              "waiting_since) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)");
    // The column id follows from the project: i = 5 gives project 6 and column 5 * 3 + 1 + 2 = 18,
    // its done column. As 300 is a multiple of 3, all tasks of a project share one column, and a
    // third of the projects hold only finished tasks, which the digest's task queries must filter
    // out.
    for (int i = 0; i < 50000; ++i) {
      const int64_t pid = 1 + i % 300;
      task.reset()
          .bind(1, pid)
          .bind(2, (pid - 1) * 3 + 1 + i % 3)
          .bind(3, "Tarefa " + std::to_string(i))
          .bind(4, int64_t{i % 5})
          .bind(7, day(-(i % 60)) + "T10:00:00.000Z");
      if (i % 4) task.bind(5, day(-30 + i % 120));
      if (i % 3) task.bind(6, int64_t{30});
      if (i % 50 == 0) task.bind(8, "waiting").bind(9, day(-(i % 20)));
      (void)task.run().ok();
    }
    Stmt audit(conn(), "INSERT INTO audit_log (at, action, detail) VALUES (?1, ?2, ?3)");
    // The count of external use wants the first two actions, an odd i and the last 30 days. That
    // keeps 10 rows in every 90, or 11,114 in total, while the remaining rows are there to be read
    // and rejected.
    for (int i = 0; i < 100000; ++i) {
      audit.reset()
          .bind(1, day(-(i % 90)) + "T12:00:00.000Z")
          .bind(2, i % 3 == 0   ? "bot.run"
                   : i % 3 == 1 ? "chat.answer"
                                : "task.save")
          .bind(3, i % 2 ? R"({"external":true})" : R"({"external":false})");
      (void)audit.run().ok();
    }
    // No ANALYZE: the program never gathers statistics, and with them the planner walks
    // (scope, due) and (scope, status, score) indexes here and reads rows in random order, plans no
    // user's database gets.
    (void)sql_exec(conn(), "COMMIT");
  }
};

// The workspace is built on the first call, before the timed loop of whichever benchmark asks
// first, and then shared by the others. What the run benchmarks store therefore stays visible to
// those that follow.
Data& data() {
  static Data d;
  return d;
}

Bot every_permission() {
  Bot b{};
  b.id = 1;
  b.name = "Todos";
  b.role = "tudo";
  // The flags are positional, one for each area. Any flag left off would drop that area's
  // statements from the digest and make the comparison with the bare SQL uneven.
  b.perms = BotPerms{true, true, true, true, true, true, true, true, true, true, true};
  return b;
}

void BM_BotDigest(benchmark::State& state) {
  auto& d = data();
  const Bot bot = every_permission();
  AppStateFacts facts{};
  facts.backup_age_days = 3;
  for (auto _ : state) {
    auto r = bot_digest(d.conn(), bot, today, facts);
    // A failure is printed and the loop goes on, so the timing means something only when nothing
    // appears on stderr.
    if (!r) std::fprintf(stderr, "bot_digest falhou: %s\n", r.error().c_str());
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_BotDigest)->Unit(benchmark::kMillisecond);

// The digest's statements with the same parameters, stepped and read, with no text built; the
// number of rows read.
size_t bare_digest(Data& d) {
  using bare_sql::query;
  // Shared by the task list and the task count so both use one definition of open. COALESCE keeps
  // a task without a column, for which the left join gives a NULL done flag.
  const std::string tasks_from =
      "FROM tasks t JOIN projects p ON p.id = t.project_id LEFT JOIN board_columns b ON b.id = t.column_id\n"
      "                  WHERE COALESCE(b.done, 0) = 0 AND p.archived_at IS NULL";
  {
    // Both ends of the marketing window count, so -29 to today is 30 days; the posts look back
    // from -30. These come from the prepared table, not from a query.
    const std::string horizon = d.day(14), start = d.day(-29), since = d.day(-30);
    size_t n = 0;
    // Finanças
    n += query(d.conn(),
               "SELECT scope, kind, description, amount, due, CAST(julianday(?2) - julianday(due) AS INTEGER) FROM "
               "transactions\n       WHERE paid_at IS NULL AND due <= ?1 ORDER BY due LIMIT 40",
               {horizon, today});
    n += query(d.conn(),
               "SELECT kind, amount, paid_at IS NOT NULL FROM transactions WHERE substr(COALESCE(paid_at, due), 1, 7) "
               "= ?1",
               {today.substr(0, 7)});
    // Vendas
    n += query(d.conn(),
               "SELECT stage, COUNT(*), COALESCE(SUM(value), 0) FROM opportunities WHERE stage NOT IN ('ganho', "
               "'perdido') GROUP BY stage",
               {});
    // SQLite comparisons yield 0 or 1, so SUM counts the matches. Over no rows SUM is NULL, which
    // COALESCE turns into 0.
    n += query(d.conn(),
               "SELECT COALESCE(SUM(stage = 'ganho'), 0), COALESCE(SUM(stage = 'perdido'), 0) FROM opportunities "
               "WHERE closed_at >= date(?1, '-30 days')",
               {today});
    // Overdue follow-ups come first, then deals more than 14 days in their stage, then the highest
    // value. The IS NOT NULL test makes a missing follow-up sort as 0, together with those not yet
    // due. The last-contact subquery leaves out "estagio" rows.
    n += query(d.conn(),
               "SELECT o.id, o.title, co.name, co.scope, o.stage, o.value, o.monthly, o.chance, o.stage_at,\n"
               "              CAST(julianday(?1) - julianday(o.stage_at) AS INTEGER),\n"
               "              o.follow_up_at, o.follow_up,\n"
               "              (SELECT MAX(substr(i.at, 1, 10)) FROM interactions i WHERE i.opportunity_id = o.id AND "
               "i.kind != 'estagio')\n"
               "       FROM opportunities o JOIN companies co ON co.id = o.company_id\n"
               "       WHERE o.stage NOT IN ('ganho', 'perdido')\n"
               "       ORDER BY (o.follow_up_at IS NOT NULL AND substr(o.follow_up_at, 1, 10) < ?1) DESC,\n"
               "                (julianday(?1) - julianday(o.stage_at) > ?2) DESC, o.value DESC\n"
               "       LIMIT 25",
               {today, int64_t{14}});
    // Prospecção
    n += query(d.conn(), "SELECT COALESCE(SUM(status = 'new'), 0), COALESCE(SUM(status = 'crm'), 0) FROM leads", {});
    n += query(d.conn(),
               "SELECT id, scope, name, category, city, score, criteria, whatsapp != '', phone != '', email != '', "
               "substr(created_at, 1, 10)\n"
               "       FROM leads WHERE status = 'new' AND dup_of IS NULL ORDER BY score DESC, created_at LIMIT 10",
               {});
    // Marketing and Social
    n += query(d.conn(), "SELECT date(?1, ?2)", {today, std::string("-29 days")});
    // The ids are gathered and this statement finalized before the spend loop. Its rows are not
    // added to n.
    sqlite3_stmt* camps = bare_sql::prepare(
        d.conn(), "SELECT id, scope, name, channel, paid FROM mkt_campaigns WHERE archived = 0 ORDER BY name", {});
    std::vector<int64_t> ids;
    while (sqlite3_step(camps) == SQLITE_ROW) ids.push_back(sqlite3_column_int64(camps, 0));
    sqlite3_finalize(camps);
    // Prepared once and bound again for each of the 200 campaigns, so the loop pays for steps and
    // not for parsing.
    sqlite3_stmt* spend = bare_sql::prepare(
        d.conn(), "SELECT COALESCE(SUM(amount), 0) FROM mkt_spend WHERE campaign_id = ?1 AND day BETWEEN ?2 AND ?3",
        {});
    for (int64_t id : ids) {
      bare_sql::bind(spend, {id, start, today});
      n += bare_sql::read_all(spend);
    }
    sqlite3_finalize(spend);
    // Each company is credited to the campaign of its earliest touch, with the lower id winning on
    // equal times. A company without touches has a NULL first_at, which BETWEEN rejects.
    n += query(d.conn(),
               "SELECT campaign, COUNT(*) FROM (SELECT (SELECT t.campaign_id FROM mkt_touches t WHERE t.company_id = "
               "co.id ORDER BY t.at, t.id LIMIT 1) AS campaign, (SELECT MIN(t.at) FROM mkt_touches t WHERE "
               "t.company_id = co.id) AS first_at FROM companies co)\n"
               "       WHERE first_at BETWEEN ?1 AND ?2 GROUP BY campaign",
               {start, today});
    // A won deal goes to the earliest touch on or before its closing day, and to the earliest
    // later one only when there is none. Company 9 closed a deal 8 days ago and was touched 18 and
    // 8 days ago, so the touch from 18 days ago wins.
    n += query(
        d.conn(),
        "SELECT campaign, COUNT(DISTINCT company_id), COALESCE(SUM(value), 0) FROM (\n"
        "         SELECT o.company_id, o.value, (SELECT t.campaign_id FROM mkt_touches t WHERE t.company_id = "
        "o.company_id\n"
        "                ORDER BY (t.at <= substr(o.closed_at, 1, 10)) DESC, t.at, t.id LIMIT 1) AS campaign\n"
        "         FROM opportunities o WHERE o.stage = 'ganho' AND substr(o.closed_at, 1, 10) BETWEEN ?1 AND ?2)\n"
        "       GROUP BY campaign",
        {start, today});
    // Every company here has touches, so the count is 0; the statement is kept for the cost of
    // finding that out.
    n += query(d.conn(),
               "SELECT COUNT(*) FROM companies co WHERE substr(co.created_at, 1, 10) BETWEEN ?1 AND ?2 AND NOT "
               "EXISTS (SELECT 1 FROM mkt_touches t WHERE t.company_id = co.id) AND trim(co.source) = ''",
               {start, today});
    n += query(d.conn(), "SELECT date(?1, ?2)", {today, std::string("-30 days")});
    // Two kinds of post share the limit of 30: unpublished ones scheduled up to the horizon,
    // including those already late, and those published since the look-back day.
    n += query(d.conn(),
               "SELECT id, scope, title, status, scheduled_at, published_at, networks, metrics FROM social_posts\n"
               "       WHERE (status != 'publicado' AND scheduled_at IS NOT NULL AND substr(scheduled_at, 1, 10) <= "
               "?1)\n"
               "          OR (status = 'publicado' AND substr(COALESCE(published_at, scheduled_at), 1, 10) >= ?2)\n"
               "       ORDER BY COALESCE(scheduled_at, published_at) LIMIT 30",
               {horizon, since});
    n += query(d.conn(),
               "SELECT COUNT(*) FROM social_posts WHERE status IN ('ideia', 'rascunho') AND scheduled_at IS NULL", {});
    // Documentos and Jurídico
    n +=
        query(d.conn(),
              "SELECT d.id, d.scope, d.kind, d.number, d.title, d.status, COALESCE(NULLIF(d.client_name, ''), co.name, "
              "'sem cliente'), d.issued_at, d.sent_at,\n"
              "              date(COALESCE(d.sent_at, d.issued_at), '+' || d.valid_days || ' days'),\n"
              "              CAST(julianday(?1) - julianday(COALESCE(d.sent_at, d.issued_at)) AS INTEGER),\n"
              "              (SELECT COUNT(*) FROM installments i WHERE i.document_id = d.id)\n"
              "       FROM documents d LEFT JOIN companies co ON co.id = d.company_id\n"
              "       WHERE d.kind IN ('proposta', 'contrato') AND d.status IN ('rascunho', 'enviada', 'aceita', "
              "'assinado')\n"
              "         AND (d.status != 'assinado' OR d.closed_at >= date(?1, '-60 days'))\n"
              "       ORDER BY d.issued_at DESC LIMIT 25",
              {today});
    // The inner join leaves out companies without contacts. Grouping by id keeps companies with
    // the same name apart.
    n += query(d.conn(),
               "SELECT co.name, COUNT(ct.id) FROM companies co JOIN contacts ct ON ct.company_id = co.id\n"
               "       WHERE trim(co.legal_basis) = '' GROUP BY co.id ORDER BY co.name LIMIT 5",
               {});
    // Segurança
    n += query(d.conn(),
               "SELECT COUNT(*) FROM audit_log WHERE action IN ('chat.answer', 'bot.run') AND substr(at, 1, 10) >= "
               "date(?1, '-30 days') AND json_extract(detail, '$.external') = 1",
               {today});
    // Tarefas (the bot reads other areas, so the short form)
    n += query(d.conn(),
               "SELECT t.title, t.due, t.priority, p.name, COALESCE(b.name, ''), t.estimate_min IS NULL, "
               "t.updated_at, CAST(julianday(?2) - julianday(t.due) AS INTEGER)\n       " +
                   tasks_from +
                   " AND (t.due <= ?1 OR t.priority >= 3)\n       ORDER BY t.due IS NULL, t.due, t.priority DESC "
                   "LIMIT 40",
               {horizon, today});
    n += query(d.conn(), "SELECT name FROM projects WHERE archived_at IS NULL ORDER BY name", {});
    n += query(d.conn(), "SELECT COUNT(*) " + tasks_from, {});
    // The scope names the lines show.
    for (const char* id : {"acme", "beta"})
      n += query(d.conn(), "SELECT name FROM organizations WHERE id = ?1", {std::string(id)});
    return n;
  }
}

void BM_BotDigestBareSql(benchmark::State& state) {
  auto& d = data();
  for (auto _ : state) benchmark::DoNotOptimize(bare_digest(d));
}
BENCHMARK(BM_BotDigestBareSql)->Unit(benchmark::kMillisecond);

// --- the whole run ---

constexpr std::string_view run_reply =
    R"({"resumo":"Cobrar o Lançamento 1 e ver a Empresa 3.","recomendacoes":[)"
    R"({"titulo":"Cobrar o Lançamento 1","porque":"venceu","fato":"[Finanças] Lançamento 1","prioridade":"alta"},)"
    R"({"titulo":"Ligar para a Empresa 3","porque":"parada","fato":"[CRM] Empresa 3"},)"
    R"({"titulo":"Ver o Lançamento 2","porque":"vence logo"}]})";

struct RunData {
  Data& d;
  fakes::FakeOllama fake;
  int64_t bot_id = 0;

  RunData() : d(data()) {
    // The vault, the test switch and the server address are all set up before any run benchmark's
    // loop starts. The final 1 makes setenv replace a value already in the environment, so the run
    // talks to the fake.
    bench_vault_use_memory();
    local_ai_test_seams_allow(true);
    setenv("QUORVELLE_TEST_OLLAMA_URL", fake.url().c_str(), 1);
    (void)setting_put(d.conn(), "ai.localModel", Json("llama3.2:3b"));
    const Bot all = every_permission();
    // No id is passed, so a new bot is stored and its id returned. The rows below use that id, not
    // the 1 set in every_permission().
    bot_id = bot_upsert(d.conn(), std::nullopt, all.name, all.role, "Olhe tudo.", all.perms).value();
    (void)sql_exec(d.conn(), "BEGIN");
    Stmt run(d.conn(),
             "INSERT INTO bot_runs (bot_id, kind, question, answer, provider, model, reads, created_at) VALUES (?1, "
             "'routine', '', 'Resposta guardada.', 'ollama', 'llama3.2:3b', '[\"Finanças\"]', ?2)");
    Stmt rec(d.conn(),
             "INSERT INTO bot_recs (bot_id, run_id, title, why, fact, inference, priority) VALUES (?1, ?2, ?3, "
             "'porque', 'fato', '', 2)");
    // Creation times cycle through 200 days, so 50 runs share each timestamp and the latest 500 of
    // these rows cover ten days. Ties are what make the r.id part of the read-back's ordering
    // matter.
    for (int i = 0; i < 10000; ++i) {
      run.reset().bind(1, bot_id).bind(2, d.day(-(i % 200)) + "T08:00:00.000Z");
      (void)run.run().ok();
      // Read before the recommendations are inserted, since they would replace the last row id and
      // the second one would point to the wrong run.
      const int64_t id = sqlite3_last_insert_rowid(d.conn());
      for (int k = 0; k < 2; ++k) {
        rec.reset().bind(1, bot_id).bind(2, id).bind(3, "Recomendação " + std::to_string(k));
        (void)rec.run().ok();
      }
    }
    (void)sql_exec(d.conn(), "COMMIT");
  }
};

// The RunData constructor calls data(), so the workspace is finished first and, as statics are
// destroyed in reverse order, outlives the reference held here.
RunData& run_data() {
  static RunData r;
  return r;
}

void BM_BotRun(benchmark::State& state) {
  auto& r = run_data();
  for (auto _ : state) {
    // One reply is queued for each run, before the call that will ask for it. A run that made a
    // second chat exchange would find no reply of its own.
    r.fake.push_chat_text(std::string(run_reply));
    auto run = bot_run_body(r.d.db, r.bot_id, std::nullopt, today, {}, false);
    if (!run) std::fprintf(stderr, "bot_run falhou: %s\n", run.error().c_str());
    benchmark::DoNotOptimize(run);
  }
}
BENCHMARK(BM_BotRun)->Unit(benchmark::kMillisecond);

// The two exchanges of a run with the fake alone: the model list and a chat of the same size.
void BM_BotRunFakeExchanges(benchmark::State& state) {
  auto& r = run_data();
  // The digest and messages are built once, outside the timed loop, so only the exchanges are
  // measured. The digest's text is what gives the chat request its realistic size.
  auto digest = bot_digest(r.d.conn(), every_permission(), today, AppStateFacts{});
  const Json messages =
      bot_messages_build(every_permission(), "", digest ? digest->data : "", std::nullopt, {}, {}, {});
  for (auto _ : state) {
    r.fake.push_chat_text(std::string(run_reply));
    benchmark::DoNotOptimize(ollama_models());
    benchmark::DoNotOptimize(ollama_chat("llama3.2:3b", messages, true));
  }
}
BENCHMARK(BM_BotRunFakeExchanges)->Unit(benchmark::kMillisecond);

// The digest's statements, then the store of one run with two recommendations and its audit
// entry, then the read-back of the latest 500 runs with their recommendations, all bare.
void BM_BotRunBareSql(benchmark::State& state) {
  auto& r = run_data();
  sqlite3* conn = r.d.conn();
  for (auto _ : state) {
    size_t n = bare_digest(r.d);
    // The savepoint groups the run and its two recommendations into one unit of work, so they do
    // not each pay for a commit. The audit entry is written after the release, on its own.
    sqlite3_exec(conn, "SAVEPOINT bare", nullptr, nullptr, nullptr);
    sqlite3_stmt* run = bare_sql::prepare(
        conn,
        "INSERT INTO bot_runs (bot_id, kind, question, answer, provider, model, reads) VALUES (?1, 'routine', '', "
        "'Resposta.', 'ollama', 'llama3.2:3b', '[]')",
        {r.bot_id});
    sqlite3_step(run);
    sqlite3_finalize(run);
    // Taken before the recommendations are inserted, for they need the run's id and their own
    // inserts would overwrite it.
    const int64_t id = sqlite3_last_insert_rowid(conn);
    sqlite3_stmt* rec = bare_sql::prepare(
        conn,
        "INSERT INTO bot_recs (bot_id, run_id, title, why, fact, inference, priority) VALUES (?1, ?2, ?3, 'p', "
        "'f', '', 2)",
        {});
    for (const char* title : {"Cobrar o Lançamento 1", "Ligar para a Empresa 3"}) {
      bare_sql::bind(rec, {r.bot_id, id, std::string(title)});
      sqlite3_step(rec);
    }
    sqlite3_finalize(rec);
    sqlite3_exec(conn, "RELEASE bare", nullptr, nullptr, nullptr);
    n += bare_sql::query(conn, "INSERT INTO audit_log (action, detail) VALUES ('bot.run', ?1)",
                         {std::string(R"({"bot":"custom-7","external":false})")});
    std::vector<int64_t> ids;
    // Each iteration leaves one more run and two more recommendations in the tables, but the limit
    // keeps the read-back at 500 runs however many iterations there are.
    sqlite3_stmt* runs = bare_sql::prepare(
        conn,
        "SELECT r.id, r.bot_id, b.name, r.kind, r.question, r.answer, r.provider, r.model, r.reads, r.created_at "
        "FROM bot_runs r JOIN bots b ON b.id = r.bot_id ORDER BY r.created_at DESC, r.id DESC LIMIT 500",
        {});
    while (sqlite3_step(runs) == SQLITE_ROW) ids.push_back(sqlite3_column_int64(runs, 0));
    sqlite3_finalize(runs);
    // The column list is the application's own constant, so both sides read the same fields. It
    // can name only the aliases x and b, which must stay as they are here. One execution for each
    // run makes 500 lookups.
    sqlite3_stmt* recs = bare_sql::prepare(conn,
                                           "SELECT " + std::string(REC_COLUMNS) +
                                               " FROM bot_recs x JOIN bots b ON b.id = x.bot_id WHERE x.run_id = ?1 "
                                               "ORDER BY x.id",
                                           {});
    for (int64_t run_id : ids) {
      bare_sql::bind(recs, {run_id});
      n += bare_sql::read_all(recs);
    }
    sqlite3_finalize(recs);
    benchmark::DoNotOptimize(n);
  }
}
BENCHMARK(BM_BotRunBareSql)->Unit(benchmark::kMillisecond);

}  // namespace
