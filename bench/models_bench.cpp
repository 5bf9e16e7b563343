// Business models on a full database, each command through the dispatcher beside its bare SQL,
// measured in the same run on the same connection (goal: within 2×):
// - the list of a scope of 2,000 models of about 20 KB of contents, beside its statement plus
//   one parse of each stored text;
// - applying a model of 300 tasks into a database of 100,000 tasks, beside the same rows inserted
//   in one transaction;
// - the statistics of a scope of 2,000 uses, 2,000 projects, 50,000 tasks and 200,000 time
//   entries, beside one statement that gives the same figures;
// - a model from a project of 300 tasks in that database, beside its three reads stepped bare.
#include <benchmark/benchmark.h>

#include <string>

#include "bare_sql.h"
#include "bench_app.h"
#include "business/models.h"
#include "db.h"

namespace {

constexpr int models = 2000;
// A target for the compact JSON text of one package; 2,000 of them make about 40 MB of stored
// contents.
constexpr size_t contents_bytes = 20000;
// A namespace-scope string that Data's constructor reads. This is sound because data() is first
// called from a running benchmark, after the initialisation of this file's globals.
const std::string scope = "org:agencia";

// A package of eight stages of ten tasks with its texts, grown to about `bytes` of compact text.
Json package(int n, size_t bytes) {
  Json stages = Json::array();
  for (int s = 0; s < 8; ++s) {
    Json tasks = Json::array();
    // Minutes run from 0 to 270 within a stage, 1,350 in all, so the eight stages plan 10,800
    // minutes.
    for (int t = 0; t < 10; ++t)
      tasks.push_back({{"title", "Tarefa " + std::to_string(t) + " da etapa " + std::to_string(s)}, {"min", 30 * t}});
    stages.push_back({{"name", "Etapa " + std::to_string(s + 1)}, {"tasks", tasks}});
  }
  Json d = {{"area", "design"},
            {"name", "Modelo " + std::to_string(n)},
            {"about", "Identidade visual completa"},
            {"kind", "fechado"},
            {"weeks", 6},
            {"months", 0},
            {"payDay", 5},
            {"validDays", 15},
            {"pay", {{{"pct", 50}, {"when", "inicio"}}, {{"pct", 50}, {"when", "fim"}}}},
            {"stages", stages},
            {"extras", Json::array()},
            {"contract", "Contrato de prestação de serviços entre {{marca.nome}} e {{cliente.nome}}."}};
  // The proposal is the padding. The loop below adds a short phrase until the rest of the package
  // and this text together reach `bytes`. The key, the quotes and the escaped line breaks are not
  // counted, so the result ends slightly above the target. If the rest were already larger,
  // nothing would be added.
  std::string proposal = "**Proposta** para {{cliente.nome}}.\n\n";
  while (json_write(d).size() + proposal.size() < bytes) proposal += "Escopo: {{escopo}}. Prazo: {{prazo}}. Ação. ";
  // Stored after the loop, because the loop adds proposal.size() to the size of d; with the text
  // already inside d it would count twice.
  d["proposal"] = proposal;
  return d;
}

// The database of the list benchmarks, kept apart from Work so that applied models and their tasks
// don't change what the list reads.
struct Data : BenchApp {
  Data() : BenchApp("models", 'm') {
    (void)sql_exec(conn(), "BEGIN");
    Stmt insert(conn(),
                "INSERT INTO biz_models (scope, area, name, origin, data) VALUES (?1, 'design', ?2, 'zero', ?3)");
    // Names go in from the highest number down and alternate in case, \"Modelo 2000\" then
    // \"modelo 1999\", so insertion order is not the answer's order and the NOCASE sort has work
    // to do.
    for (int i = 0; i < models; ++i)
      (void)insert.reset()
          .bind(1, scope)
          .bind(2, (i % 2 ? "modelo " : "Modelo ") + std::to_string(models - i))
          .bind(3, json_write(package(i, contents_bytes)))
          .run()
          .ok();
    (void)sql_exec(conn(), "COMMIT");
  }
};

Data& data() {
  static Data d;
  return d;
}

void BM_ModelsList(benchmark::State& state) {
  auto& d = data();
  // Serialised before the loop, so the timing starts at the dispatcher.
  const std::string args = json_write(Json{{"scope", scope}});
  size_t bytes = 0;
  for (auto _ : state) bytes = d.send("models_list", args).text.size();
  // Millions of bytes, not mebibytes, taken from the last pass.
  state.counters["answer_mb"] = static_cast<double>(bytes) / 1e6;
}
BENCHMARK(BM_ModelsList)->Unit(benchmark::kMillisecond);

// The list's statement read bare, and each stored text parsed once.
void BM_ModelsListBareSqlAndParse(benchmark::State& state) {
  // Shares the database with BM_ModelsList, so both sides read the same rows.
  auto& d = data();
  const std::string sql =
      "SELECT id, scope, area, name, origin, data, created_at, updated_at FROM biz_models WHERE scope = ?1 "
      "ORDER BY name COLLATE NOCASE, id";
  for (auto _ : state) {
    // Preparing and finalizing happen inside the loop, so their cost is part of the baseline.
    sqlite3_stmt* s = bare_sql::prepare(d.conn(), sql, {scope});
    size_t n = 0;
    while (sqlite3_step(s) == SQLITE_ROW) {
      // Asking for the length of all eight columns makes the baseline touch each value of the row,
      // not just the contents.
      for (int c = 0; c < 8; ++c) n += static_cast<size_t>(sqlite3_column_bytes(s, c));
      // Column 5 is data. The pointer belongs to SQLite and stays valid until the next step or
      // finalize, so the text is parsed here through a view, without a copy.
      auto text = reinterpret_cast<const char*>(sqlite3_column_text(s, 5));
      auto parsed = json_parse(std::string_view(text, static_cast<size_t>(sqlite3_column_bytes(s, 5))));
      n += parsed ? parsed->size() : 0;
    }
    sqlite3_finalize(s);
    benchmark::DoNotOptimize(n);
  }
}
BENCHMARK(BM_ModelsListBareSqlAndParse)->Unit(benchmark::kMillisecond);

// --- applying and statistics ---

constexpr int stats_projects = 2000;
// 2,000 projects of 25 tasks make 50,000, and the filler tasks bring the table to 100,000. The
// entries come to 2,000 × 100 = 200,000.
constexpr int tasks_per_project = 25;
constexpr int entries_per_project = 100;
constexpr int filler_tasks = 50000;
// The bare inserts and their literal planned minutes depend on this count: 300 tasks of 60 minutes
// are the 18000 written there.
constexpr int apply_tasks = 300;
const std::string stats_scope = "org:estudio";
// Different from stats_scope on purpose: the apply benchmarks leave uses behind, and the
// statistics filter uses by scope, so their figures don't move however many passes ran before.
const std::string apply_scope = "personal";

// One database for applying, for the statistics and for the model from a project. It also keeps
// the company id that the bare inserts reuse and the ready argument text for model_apply.
struct Work : BenchApp {
  int64_t company = 0;
  std::string apply_args;

  Work() : BenchApp("models-apply", 'a') {
    (void)sql_exec(conn(), "BEGIN");
    Stmt project(conn(), "INSERT INTO projects (scope, name) VALUES (?1, ?2)");
    Stmt column(conn(), "INSERT INTO board_columns (project_id, name, ord, done) VALUES (?1, ?2, ?3, ?4)");
    Stmt task(conn(), "INSERT INTO tasks (project_id, column_id, title, ord) VALUES (?1, ?2, 'Tarefa', ?3)");
    Stmt entry(
        conn(),
        "INSERT INTO time_entries (scope, project_id, title, day, minutes) VALUES (?1, ?2, 'x', '2026-01-05', ?3)");
    Stmt use(conn(),
             "INSERT INTO biz_model_uses (scope, model_key, model_name, data, project_id, planned_min) "
             "VALUES (?1, ?2, 'Modelo', '{}', ?3, ?4)");
    for (int p = 0; p < stats_projects; ++p) {
      (void)project.reset().bind(1, stats_scope).bind(2, "Projeto " + std::to_string(p)).run().ok();
      // Each rowid has to be read before the next insert on this connection, which replaces it.
      const int64_t pid = sqlite3_last_insert_rowid(conn());
      (void)column.reset().bind(1, pid).bind(2, "A fazer").bind(3, 1.0).bind(4, int64_t{0}).run().ok();
      const int64_t open = sqlite3_last_insert_rowid(conn());
      (void)column.reset().bind(1, pid).bind(2, "Feito").bind(3, 2.0).bind(4, int64_t{1}).run().ok();
      const int64_t done = sqlite3_last_insert_rowid(conn());
      // Two projects in five still have an open task.
      for (int t = 0; t < tasks_per_project; ++t)
        (void)task.reset().bind(1, pid).bind(2, t == 0 && p % 5 < 2 ? open : done).bind(3, double(t + 1)).run().ok();
      // Entries last 1 to 60 minutes, shifted by project so that totals differ. Project 0 gets one
      // full cycle of 1,830 minutes plus 1 to 40, another 820, for 2,650 in all.
      for (int e = 0; e < entries_per_project; ++e)
        (void)entry.reset().bind(1, stats_scope).bind(2, pid).bind(3, int64_t{1 + (p + e) % 60}).run().ok();
      // Twenty keys with 100 uses each: 14 start with \"p:\" and 6 with \"u:\". As 20 is a
      // multiple of 5, the uses of a key are all finished or all unfinished. \"p:pacote-0\" has
      // none finished, so its averages are null; \"p:pacote-2\" has 100 finished, with a planned
      // average of 737.
      const std::string key = p % 20 < 14 ? "p:pacote-" + std::to_string(p % 20) : "u:" + std::to_string(p % 20);
      (void)use.reset().bind(1, stats_scope).bind(2, key).bind(3, pid).bind(4, int64_t{600 + p % 300}).run().ok();
    }
    (void)project.reset().bind(1, apply_scope).bind(2, "Outros").run().ok();
    // The filler project sits in the scope that models are applied into. Its tasks have no board
    // column, and they make the tasks table large before the timed inserts.
    const int64_t filler = sqlite3_last_insert_rowid(conn());
    for (int t = 0; t < filler_tasks; ++t)
      (void)task.reset().bind(1, filler).bind(2, nullptr).bind(3, double(t + 1)).run().ok();
    (void)sql_exec(conn(), "COMMIT");

    // The answer's text is read as the new company's id. std::stoll throws if it doesn't start
    // with a number, so a save answered with an error message stops the setup.
    company = std::stoll(send("crm_company_save", R"({"company":{"scope":"personal","name":"Acme"}})").text);
    Json tasks = Json::array();
    // Thirty tasks in a row share a stage: task 0 is in \"Etapa 1\" and task 299 in \"Etapa 10\".
    for (int t = 0; t < apply_tasks; ++t)
      tasks.push_back({{"title", "Tarefa " + std::to_string(t)},
                       {"stage", "Etapa " + std::to_string(t / 30 + 1)},
                       {"estimateMin", 60},
                       {"due", "2026-03-10"}});
    // One item of 1,800,000, used by both the proposal and the contract; the contract's single
    // installment is for the same amount.
    Json items = Json::array({{{"name", "Projeto"}, {"qty", 1.0}, {"value", 1800000}}});
    Json input = {
        {"scope", apply_scope},
        {"modelKey", "p:design-site"},
        {"modelName", "Site"},
        {"data", package(0, contents_bytes)},
        {"companyId", company},
        {"projectName", "Site novo"},
        {"tasks", tasks},
        {"rate", 15000},
        {"proposal", {{"kind", "proposta"}, {"title", "Proposta"}, {"items", items}, {"issuedAt", "2026-02-03"}}},
        {"contract",
         {{"kind", "contrato"},
          {"title", "Contrato"},
          {"items", items},
          {"issuedAt", "2026-02-03"},
          {"installments", Json::array({{{"due", "2026-03-01"}, {"amount", 1800000}}})}}},
        {"today", "2026-02-03"}};
    // Kept as text, so a timed pass doesn't build or serialise the input.
    apply_args = json_write(Json{{"input", input}});
  }
};

// Whichever benchmark runs first pays for the setup, outside its timed loop. The rows that later
// benchmarks add stay in this database.
Work& work() {
  static Work w;
  return w;
}

void BM_ModelApply300(benchmark::State& state) {
  auto& w = work();
  for (auto _ : state) {
    // An error answer marks the run as failed, so a quick refusal isn't reported as a fast
    // application.
    Answer a = w.send("model_apply", w.apply_args);
    if (!a.ok) state.SkipWithError(a.text.c_str());
  }
}
// Each pass leaves its rows in the database, so the count is fixed rather than chosen from the
// speed. Both sides then add the same 40 × 300 = 12,000 tasks per run; otherwise the faster one
// would grow the tables more.
BENCHMARK(BM_ModelApply300)->Unit(benchmark::kMillisecond)->Iterations(40);

// The rows an application writes, inserted bare in one transaction.
void BM_ModelApply300BareInserts(benchmark::State& state) {
  auto& w = work();
  sqlite3* c = w.conn();
  // The package is serialised before the loop, so the baseline times the writes and not the making
  // of the text.
  const std::string data = json_write(package(0, contents_bytes));
  const std::string items = R"([{"name":"Projeto","qty":1.0,"value":1800000}])";
  const std::vector<bare_sql::Value> none;
  for (auto _ : state) {
    // IMMEDIATE takes the write lock at the start instead of at the first insert.
    sqlite3_exec(c, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    bare_sql::write(c, "INSERT INTO audit_log (action, detail) VALUES ('model_apply', '{\"model\":\"p:design-site\"}')",
                    none);
    bare_sql::write(c, "INSERT INTO projects (scope, name, description) VALUES (?1, 'Site novo', '')", {apply_scope});
    const int64_t pid = sqlite3_last_insert_rowid(c);
    sqlite3_stmt* col = bare_sql::prepare(
        c, "INSERT INTO board_columns (project_id, name, ord, color, wip, done) VALUES (?1, ?2, ?3, ?4, ?5, ?6)", {});
    // Zero means no column yet. The first pass of the loop stores the id of \"A fazer\", where all
    // the tasks go; the later columns leave it alone.
    int64_t todo = 0;
    // Values follow the statement's order: project, name, ord, color, wip, done. Just \"Fazendo\"
    // has a wip limit, and just \"Feito\" counts as done.
    const std::vector<std::vector<bare_sql::Value>> columns = {
        {pid, std::string("A fazer"), 1.0, std::string("#8A93B4"), nullptr, int64_t{0}},
        {pid, std::string("Fazendo"), 2.0, std::string("#E0A800"), int64_t{3}, int64_t{0}},
        {pid, std::string("Feito"), 3.0, std::string("#1D6B45"), nullptr, int64_t{1}}};
    for (const auto& row : columns) {
      bare_sql::bind(col, row);
      sqlite3_step(col);
      if (!todo) todo = sqlite3_last_insert_rowid(c);
    }
    sqlite3_finalize(col);
    // Prepared once and bound again for each of the 300 rows, so parsing the statement is paid for
    // a single time per pass.
    sqlite3_stmt* task = bare_sql::prepare(c,
                                           "INSERT INTO tasks (project_id, column_id, title, due, estimate_min, "
                                           "labels, ord) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)",
                                           {});
    for (int t = 0; t < apply_tasks; ++t) {
      // Labels are a JSON array written by hand, such as [\"Etapa 1\"] for tasks 0 to 29. The
      // stage names need no escaping.
      bare_sql::bind(task, {pid, todo, "Tarefa " + std::to_string(t), std::string("2026-03-10"), int64_t{60},
                            "[\"Etapa " + std::to_string(t / 30 + 1) + "\"]", double(t + 1)});
      sqlite3_step(task);
    }
    sqlite3_finalize(task);
    bare_sql::write(c, "INSERT INTO project_rates (project_id, rate) VALUES (?1, 15000)", {pid});
    // The new opportunity goes to the end, one above the highest ord; COALESCE makes it 1 in an
    // empty table.
    bare_sql::write(c,
                    "INSERT INTO opportunities (company_id, title, value, stage, chance, stage_at, ord) "
                    "VALUES (?1, 'Site novo', 1800000, 'diagnostico', 45, '2026-02-03', "
                    "(SELECT COALESCE(MAX(ord), 0) + 1 FROM opportunities))",
                    {w.company});
    const int64_t opp = sqlite3_last_insert_rowid(c);
    bare_sql::write(c,
                    "INSERT INTO interactions (company_id, opportunity_id, kind, text, at) "
                    "VALUES (?1, ?2, 'estagio', 'Oportunidade criada em Diagnóstico', '2026-02-03')",
                    {w.company, opp});
    int64_t docs[2] = {0, 0};
    // The proposal comes first, then the contract. Numbers run separately for each scope and kind,
    // so the first of either gets 1, and a scope with two contracts gives its next contract number
    // 3.
    for (int d = 0; d < 2; ++d) {
      const std::string kind = d ? "contrato" : "proposta";
      bare_sql::write(
          c,
          "INSERT INTO documents (scope, kind, number, title, company_id, opportunity_id, items, issued_at) "
          "VALUES (?1, ?2, (SELECT COALESCE(MAX(number), 0) + 1 FROM documents WHERE scope = ?1 AND kind = ?2), "
          "'Documento', ?3, ?4, ?5, '2026-02-03')",
          {apply_scope, kind, w.company, opp, items});
      docs[d] = sqlite3_last_insert_rowid(c);
    }
    // docs[1] is the contract, the document that carries the installment.
    bare_sql::write(
        c,
        "INSERT INTO installments (document_id, n, description, due, amount) VALUES (?1, 1, '', '2026-03-01', 1800000)",
        {docs[1]});
    // Written last, because it needs the ids of the project and of both documents.
    bare_sql::write(
        c,
        "INSERT INTO biz_model_uses (scope, model_key, model_name, data, project_id, proposal_id, "
        "contract_id, company_id, planned_min) VALUES (?1, 'p:design-site', 'Site', ?2, ?3, ?4, ?5, ?6, 18000)",
        {apply_scope, data, pid, docs[0], docs[1], w.company});
    // The commit is inside the timed loop, so the baseline pays for making the rows durable too.
    sqlite3_exec(c, "COMMIT", nullptr, nullptr, nullptr);
  }
}
BENCHMARK(BM_ModelApply300BareInserts)->Unit(benchmark::kMillisecond)->Iterations(40);

void BM_ModelStats(benchmark::State& state) {
  auto& w = work();
  const std::string args = json_write(Json{{"scope", stats_scope}});
  for (auto _ : state) benchmark::DoNotOptimize(w.send("model_stats", args));
}
BENCHMARK(BM_ModelStats)->Unit(benchmark::kMillisecond);

// The same figures from one grouped statement.
void BM_ModelStatsBareSql(benchmark::State& state) {
  auto& w = work();
  // A use counts as finished (f) when its project has stopped minutes above zero, at least one
  // task, and no task that is outside a column or in one not marked done. The averages take
  // finished uses alone and divide as integers, dropping the fraction. With none finished, NULLIF
  // turns the division into NULL instead of a division by zero.
  const std::string sql = R"(
WITH spent AS (SELECT project_id, SUM(minutes) AS minutes FROM time_entries
               WHERE running_since IS NULL GROUP BY project_id),
used AS (
  SELECT u.model_key AS k, u.planned_min AS planned, COALESCE(s.minutes, 0) AS real,
    COALESCE(s.minutes, 0) > 0 AND u.project_id IS NOT NULL
    AND EXISTS (SELECT 1 FROM tasks t WHERE t.project_id = u.project_id)
    AND NOT EXISTS (SELECT 1 FROM tasks t LEFT JOIN board_columns c ON c.id = t.column_id
                    WHERE t.project_id = u.project_id AND (c.id IS NULL OR c.done = 0)) AS f
  FROM biz_model_uses u LEFT JOIN spent s ON s.project_id = u.project_id WHERE u.scope = ?1)
SELECT k, COUNT(*), SUM(f), SUM(CASE WHEN f THEN planned END) / NULLIF(SUM(f), 0),
  SUM(CASE WHEN f THEN real END) / NULLIF(SUM(f), 0)
FROM used GROUP BY k ORDER BY k)";
  // A baseline that gave other figures would measure nothing.
  OJson figures = OJson::array();
  sqlite3_stmt* s = bare_sql::prepare(w.conn(), sql, {stats_scope});
  while (sqlite3_step(s) == SQLITE_ROW) {
    // Keeps NULL as a JSON null; sqlite3_column_int64 alone would turn it into 0, and the
    // comparison below would fail for keys with no finished use.
    auto avg = [&](int c) {
      return sqlite3_column_type(s, c) == SQLITE_NULL ? OJson() : OJson(sqlite3_column_int64(s, c));
    };
    figures.push_back({{"modelKey", reinterpret_cast<const char*>(sqlite3_column_text(s, 0))},
                       {"uses", sqlite3_column_int64(s, 1)},
                       {"finished", sqlite3_column_int64(s, 2)},
                       {"plannedAvgMin", avg(3)},
                       {"realAvgMin", avg(4)}});
  }
  sqlite3_finalize(s);
  // The texts are compared whole, so the key names, their order, the order of the groups and the
  // rounding all have to agree. This happens once, before the timed loop.
  if (json_write(figures) != w.send("model_stats", json_write(Json{{"scope", stats_scope}})).text)
    state.SkipWithError("the bare statement gives other figures");
  for (auto _ : state) benchmark::DoNotOptimize(bare_sql::query(w.conn(), sql, {stats_scope}));
}
BENCHMARK(BM_ModelStatsBareSql)->Unit(benchmark::kMillisecond);

// --- a model from a project ---

constexpr int from_tasks = 300;
// Must divide from_tasks for the stages to be equal: 300 over 10 gives 30 tasks each.
constexpr int from_stages = 10;

struct FromProject {
  int64_t project = 0;
  std::string args;
};

// A project applied from a model of ten stages, its 300 tasks spread over the board with a few
// stopped entries each, in the database of the statistics.
FromProject& from_project() {
  // Filled once, on the first call, in one transaction on the connection of work(). Its rows are
  // in the personal scope, so the figures of stats_scope stay the same.
  static FromProject f = [] {
    auto& w = work();
    FromProject out;
    (void)sql_exec(w.conn(), "BEGIN");
    Stmt project(w.conn(), "INSERT INTO projects (scope, name) VALUES ('personal', 'Site grande')");
    (void)project.run().ok();
    out.project = sqlite3_last_insert_rowid(w.conn());
    Stmt column(w.conn(), "INSERT INTO board_columns (project_id, name, ord, done) VALUES (?1, ?2, ?3, 0)");
    int64_t columns[3] = {0, 0, 0};
    // Columns get ord 3, 2 and 1, so on the board \"Coluna 2\" comes first although it was
    // inserted last.
    for (int c = 0; c < 3; ++c) {
      (void)column.reset()
          .bind(1, out.project)
          .bind(2, "Coluna " + std::to_string(c))
          .bind(3, double(3 - c))
          .run()
          .ok();
      columns[c] = sqlite3_last_insert_rowid(w.conn());
    }
    Stmt task(w.conn(),
              "INSERT INTO tasks (project_id, column_id, title, labels, estimate_min, spent_min, ord) "
              "VALUES (?1, ?2, ?3, ?4, 60, ?5, ?6)");
    Stmt entry(w.conn(),
               "INSERT INTO time_entries (scope, project_id, task_id, title, day, minutes) "
               "VALUES ('personal', ?1, ?2, 'x', '2026-01-05', ?3)");
    for (int t = 0; t < from_tasks; ++t) {
      // Stages alternate from task to task, so the tasks of one stage are not neighbours by id.
      const std::string stage = "Etapa " + std::to_string(t % from_stages + 1);
      (void)task.reset()
          .bind(1, out.project)
          .bind(2, t % 7 ? std::optional<int64_t>(columns[t % 3]) : std::nullopt)
          .bind(3, "Tarefa " + std::to_string(t))
          .bind(4, json_write(Json::array({stage})))
          .bind(5, int64_t{t % 4 ? 0 : 25})
          .bind(6, double(from_tasks - t))
          .run()
          .ok();
      const int64_t id = sqlite3_last_insert_rowid(w.conn());
      // Tasks with t % 4 = 0 have 25 in spent_min and no entries; the others have 0 there and one
      // to three entries. Task 3 gets 15 + 16 + 17 = 48 minutes, and the project has 450 entries.
      for (int e = 0; e < t % 4; ++e)
        (void)entry.reset().bind(1, out.project).bind(2, id).bind(3, int64_t{15 + e}).run().ok();
    }
    // The use stores a full package of about 20 KB, so reading the last use includes a text of
    // realistic size.
    Json snapshot = package(0, contents_bytes);
    Stmt use(w.conn(),
             "INSERT INTO biz_model_uses (scope, model_key, model_name, data, project_id) "
             "VALUES ('personal', 'p:design-site', 'Site', ?1, ?2)");
    (void)use.bind(1, json_write(snapshot)).bind(2, out.project).run().ok();
    (void)sql_exec(w.conn(), "COMMIT");
    out.args = json_write(Json{{"project", out.project}});
    return out;
  }();
  return f;
}

void BM_ModelFromProject300(benchmark::State& state) {
  auto& f = from_project();
  auto& w = work();
  for (auto _ : state) {
    Answer a = w.send("model_from_project", f.args);
    // As with applying, an error answer must not pass for a measured result.
    if (!a.ok) state.SkipWithError(a.text.c_str());
  }
}
BENCHMARK(BM_ModelFromProject300)->Unit(benchmark::kMillisecond);

// The project, its tasks with their stopped minutes in board order, and its last use, bare.
void BM_ModelFromProject300BareSql(benchmark::State& state) {
  auto& f = from_project();
  auto& w = work();
  // Tasks without a column sort first, since IS NOT NULL is 0 for them; then come columns by ord
  // and tasks by ord. As ord falls while t rises, the first row is \"Tarefa 294\", and the first
  // one in a column is \"Tarefa 299\". The spent part is limited to this project's tasks, so it
  // need not total the entries of the other projects.
  const std::string tasks_sql = R"(
WITH spent AS (
  SELECT task_id, SUM(minutes) AS minutes FROM time_entries
  WHERE running_since IS NULL AND task_id IN (SELECT id FROM tasks WHERE project_id = ?1)
  GROUP BY task_id)
SELECT t.title, t.labels, t.estimate_min, t.spent_min, COALESCE(s.minutes, 0)
FROM tasks t
LEFT JOIN board_columns c ON c.id = t.column_id
LEFT JOIN spent s ON s.task_id = t.id
WHERE t.project_id = ?1
ORDER BY c.id IS NOT NULL, c.ord, t.ord, t.id)";
  // A baseline over other rows would measure nothing.
  sqlite3_stmt* s = bare_sql::prepare(w.conn(), tasks_sql, {f.project});
  // The left joins keep tasks that have no column or no entries, and spent has at most one row per
  // task, so the count must be exactly from_tasks.
  int rows = 0;
  while (sqlite3_step(s) == SQLITE_ROW) ++rows;
  sqlite3_finalize(s);
  if (rows != from_tasks) state.SkipWithError("the bare statement gives other rows");
  for (auto _ : state) {
    size_t n = bare_sql::query(w.conn(), "SELECT name, scope FROM projects WHERE id = ?1", {f.project});
    n += bare_sql::query(w.conn(), tasks_sql, {f.project});
    // The highest id is the latest use, so a project with several uses still gives one stored
    // text.
    n += bare_sql::query(w.conn(), "SELECT data FROM biz_model_uses WHERE project_id = ?1 ORDER BY id DESC LIMIT 1",
                         {f.project});
    benchmark::DoNotOptimize(n);
  }
}
BENCHMARK(BM_ModelFromProject300BareSql)->Unit(benchmark::kMillisecond);

}  // namespace
