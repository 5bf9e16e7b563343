// The data-out commands over a large database: 100,000 tasks in 200 projects, 50,000 transactions,
// 5,000 companies with 5,000 opportunities and 20,000 interactions. The full export stands beside
// the bare SELECT * of every table it writes plus a plain write of the same bytes; the calendar
// beside its three bare queries, alone and with the same plain write of its file; all measured in
// the same run on the same file (goal: within 2×).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "bare_sql.h"
#include "bench_app.h"
#include "db.h"
#include "extras.h"
#include "pick.h"

namespace fs = std::filesystem;

namespace {

// Fills a database, runs one export to learn which tables and files it produces, and then times
// the export and the calendar file against bare reads and plain writes. sample() keeps the names
// and bytes of that first export in memory, and the export's baseline replays them, so both sides
// deal with the same amount of data. The commands write to paths recorded beforehand through
// dialog_path_record(), while the baselines write directly under the fixture's directory. Folders
// are created and removed with the clock stopped.
constexpr int projects = 200;
constexpr int tasks_per_project = 500;
constexpr int transactions = 50000;
constexpr int companies = 5000;
// Divided evenly in fill(): 20,000 over 5,000 companies is four each. The division is between
// integers, so a total that is not a multiple of the companies would lose its remainder.
constexpr int interactions = 20000;

struct Data : BenchApp {
  // The files of one export, to write again as the baseline's plain write.
  std::vector<std::pair<std::string, std::string>> files;
  // Names of the exported tables, taken from the files in the export's csv folder, so the bare
  // reads follow whatever the command wrote.
  std::vector<std::string> tables;
  // Shared by granted() and the bare export. It only goes up, so a folder name is not used twice.
  int runs = 0;

  // The order matters: sample() exports what fill() has just put in.
  Data() : BenchApp("export", 'e') {
    fill();
    sample();
  }

  // Everything goes in as one transaction, which spares a commit per row. The remainders spread
  // dates, states and empty fields so that the calendar queries have rows both to keep and to
  // leave out.
  void fill() {
    (void)sql_exec(conn(), "BEGIN");
    Stmt project(conn(), "INSERT INTO projects (scope, name) VALUES ('personal', ?1)");
    Stmt column(conn(), "INSERT INTO board_columns (project_id, name, ord, done) VALUES (?1, ?2, ?3, ?4)");
    Stmt task(conn(),
              "INSERT INTO tasks (project_id, column_id, title, notes, due, sched_start, sched_min, labels, ord) "
              "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)");
    for (int p = 0; p < projects; ++p) {
      (void)project.reset().bind(1, "Projeto " + std::to_string(p)).run().ok();
      const int64_t pid = sqlite3_last_insert_rowid(conn());
      // Holds the ids of the project's three columns. The third is marked done, and the calendar
      // query skips the tasks in it.
      int64_t cols[3];
      for (int c = 0; c < 3; ++c) {
        (void)column.reset()
            .bind(1, pid)
            .bind(2, c == 2 ? "Feito" : "Coluna " + std::to_string(c))
            .bind(3, int64_t{c + 1})
            .bind(4, int64_t{c == 2 ? 1 : 0})
            .run()
            .ok();
        cols[c] = sqlite3_last_insert_rowid(conn());
      }
      for (int t = 0; t < tasks_per_project; ++t) {
        char due[16], start[20];
        std::snprintf(due, sizeof due, "2025-%02d-%02d", 1 + t % 12, 1 + t % 28);
        std::snprintf(start, sizeof start, "2025-%02d-%02dT%02d:30", 1 + t % 12, 1 + t % 28, 8 + t % 10);
        // Tasks with t divisible by 3 get a due date and those divisible by 7 a start with 45
        // minutes. Task 7 is in the second column and reaches the calendar through its start; task
        // 14 starts at 2025-03-15T12:30 but is in the done column, so it is left out; task 1 has
        // neither date.
        task.reset()
            .bind(1, pid)
            .bind(2, cols[t % 3])
            .bind(3, "Tarefa " + std::to_string(t) + " do projeto " + std::to_string(p))
            .bind(4, t % 4 ? std::string() : "uma nota\ncom duas linhas")
            .bind(5, t % 3 ? std::optional<std::string>(due) : std::nullopt)
            .bind(6, t % 7 ? std::optional<std::string>() : std::optional<std::string>(start))
            .bind(7, t % 7 ? std::optional<int64_t>() : std::optional<int64_t>(45))
            .bind(8, t % 5 ? "[]" : "[\"urgente\",\"cliente\"]")
            .bind(9, int64_t{t});
        (void)task.run().ok();
      }
    }
    Stmt tx(
        conn(),
        "INSERT INTO transactions (scope, kind, description, amount, due, paid_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
    // Odd transactions are paid on their due date and even ones are unpaid, which leaves 25,000
    // for the calendar query. One in three is income.
    for (int i = 0; i < transactions; ++i) {
      char due[16];
      std::snprintf(due, sizeof due, "2025-%02d-%02d", 1 + i % 12, 1 + i % 28);
      (void)tx.reset()
          .bind(1, "personal")
          .bind(2, i % 3 ? "out" : "in")
          .bind(3, "Lançamento " + std::to_string(i))
          .bind(4, int64_t{100 + i})
          .bind(5, std::string(due))
          .bind(6, i % 2 ? std::optional<std::string>(due) : std::nullopt)
          .run()
          .ok();
    }
    Stmt company(conn(), "INSERT INTO companies (scope, name, city) VALUES ('personal', ?1, 'Recife')");
    Stmt opp(conn(),
             "INSERT INTO opportunities (company_id, title, value, stage, stage_at, follow_up_at, follow_up) "
             "VALUES (?1, ?2, 1000, ?3, '2025-01-01', ?4, 'ligar')");
    Stmt note(conn(), "INSERT INTO interactions (company_id, kind, text, at) VALUES (?1, 'nota', ?2, '2025-02-01')");
    // One opportunity in five is ganho, so 4,000 of the 5,000 follow-ups are still open for the
    // calendar. Half of the follow-ups carry a time and half only a date.
    for (int c = 0; c < companies; ++c) {
      (void)company.reset().bind(1, "Empresa " + std::to_string(c)).run().ok();
      const int64_t id = sqlite3_last_insert_rowid(conn());
      (void)opp.reset()
          .bind(1, id)
          .bind(2, "Negócio " + std::to_string(c))
          .bind(3, c % 5 ? "proposta" : "ganho")
          .bind(4, c % 2 ? "2025-03-10T10:00" : "2025-03-11")
          .run()
          .ok();
      for (int k = 0; k < interactions / companies; ++k)
        (void)note.reset().bind(1, id).bind(2, "Conversa " + std::to_string(k)).run().ok();
    }
    (void)sql_exec(conn(), "COMMIT");
    (void)sql_exec(conn(), "ANALYZE");
  }

  // The folder a new export goes into, granted as the folder dialog would.
  fs::path granted() {
    // A new folder per call means that an export does not meet files from an earlier one.
    fs::path out = dir / ("saida-" + std::to_string(++runs));
    fs::create_directories(out);
    dialog_path_record(out.string(), DialogKind::Folder);
    return out;
  }

  // One export kept: the tables it wrote and every file's bytes.
  void sample() {
    const fs::path out = granted();
    Answer a = send("extras_export_all", json_write(Json{{"dir", out.string()}, {"day", "2025-03-10"}}));
    if (!a.ok) return;
    for (const auto& entry : fs::recursive_directory_iterator(out)) {
      if (!entry.is_regular_file()) continue;
      std::ifstream in(entry.path(), std::ios::binary);
      // The name is kept relative to the export folder, subfolders included, so the baseline can
      // rebuild the same tree elsewhere. Binary mode and the stream-buffer iterator keep the bytes
      // exactly as written.
      files.emplace_back(fs::relative(entry.path(), out).string(), std::string(std::istreambuf_iterator<char>(in), {}));
      // A file csv/tasks.csv yields the table name tasks. Files outside a folder named csv are
      // kept for their bytes alone.
      if (entry.path().parent_path().filename() == "csv") tables.push_back(entry.path().stem().string());
    }
    // The bytes are in memory by now, so the folder is no longer needed.
    fs::remove_all(out);
  }
};

Data& data() {
  static Data d;
  return d;
}

void BM_ExportAll(benchmark::State& state) {
  auto& d = data();
  for (auto _ : state) {
    // The folder, its grant and the arguments are prepared off the clock, and so is the clean-up
    // after the command; only the export itself is measured.
    state.PauseTiming();
    const fs::path out = d.granted();
    const std::string args = json_write(Json{{"dir", out.string()}, {"day", "2025-03-10"}});
    state.ResumeTiming();
    benchmark::DoNotOptimize(d.send("extras_export_all", args));
    state.PauseTiming();
    fs::remove_all(out);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_ExportAll)->Unit(benchmark::kMillisecond);

// Every exported table read bare, then the same bytes written as plain files.
void BM_ExportAllBareSqlAndWrite(benchmark::State& state) {
  auto& d = data();
  for (auto _ : state) {
    state.PauseTiming();
    const fs::path out = d.dir / ("bare-" + std::to_string(++d.runs));
    // fopen does not create folders, so the tree must exist before the timed writes begin.
    for (const auto& file : d.files) fs::create_directories((out / file.first).parent_path());
    state.ResumeTiming();
    size_t read = 0;
    // A table name cannot be a bound parameter, so it is put into the text in double quotes.
    for (const auto& t : d.tables) read += bare_sql::query(d.conn(), "SELECT * FROM \"" + t + "\"", {});
    benchmark::DoNotOptimize(read);
    for (const auto& [name, bytes] : d.files) {
      std::FILE* f = std::fopen((out / name).c_str(), "wb");
      if (!f) {
        state.SkipWithError(("não foi possível gravar " + name).c_str());
        break;
      }
      std::fwrite(bytes.data(), 1, bytes.size(), f);
      std::fclose(f);
    }
    state.PauseTiming();
    fs::remove_all(out);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_ExportAllBareSqlAndWrite)->Unit(benchmark::kMillisecond);

void BM_IcsSave(benchmark::State& state) {
  auto& d = data();
  const fs::path file = d.dir / "agenda.ics";
  for (auto _ : state) {
    state.PauseTiming();
    // The path is recorded again before each save, off the clock. The file name stays the same
    // from pass to pass.
    dialog_path_record(file.string(), DialogKind::Save);
    // With a fixed stamp the arguments do not vary between passes.
    const std::string args = json_write(Json{{"path", file.string()}, {"stamp", "20250310T120000Z"}});
    state.ResumeTiming();
    benchmark::DoNotOptimize(d.send("extras_ics_save", args));
  }
}
BENCHMARK(BM_IcsSave)->Unit(benchmark::kMillisecond);

// The three queries the calendar file is made from.
const char* const ics_queries[] = {
    "SELECT t.id, t.title, t.due, t.sched_start, t.sched_min, p.name FROM tasks t "
    "JOIN projects p ON p.id = t.project_id LEFT JOIN board_columns bc ON bc.id = t.column_id "
    "WHERE p.archived_at IS NULL AND COALESCE(bc.done, 0) = 0 AND (t.due IS NOT NULL OR t.sched_start IS NOT NULL)",
    "SELECT o.id, co.name, o.title, o.follow_up_at, o.follow_up FROM opportunities o "
    "JOIN companies co ON co.id = o.company_id "
    "WHERE o.follow_up_at IS NOT NULL AND o.stage NOT IN ('ganho', 'perdido')",
    "SELECT id, kind, description, amount, due FROM transactions WHERE paid_at IS NULL",
};

void BM_IcsSaveBareSql(benchmark::State& state) {
  auto& d = data();
  for (auto _ : state) {
    size_t read = 0;
    // Reads the rows without formatting or writing anything, which shows how much of the
    // calendar's time is the queries alone.
    for (const char* q : ics_queries) read += bare_sql::query(d.conn(), q, {});
    benchmark::DoNotOptimize(read);
  }
}
BENCHMARK(BM_IcsSaveBareSql)->Unit(benchmark::kMillisecond);

// The same three queries, then the bytes one save wrote put down as a plain file, as the export's
// baseline does: the command's answer is that file.
void BM_IcsSaveBareSqlAndWrite(benchmark::State& state) {
  auto& d = data();
  // Two files, so the baseline's writes do not touch the one the command saved.
  const fs::path saved = d.dir / "agenda-modelo.ics", plain = d.dir / "agenda-simples.ics";
  dialog_path_record(saved.string(), DialogKind::Save);
  // One real save before the loop supplies the bytes to replay. If it fails there is nothing to
  // compare with, so the benchmark reports the error and ends before timing anything.
  if (!d.send("extras_ics_save", json_write(Json{{"path", saved.string()}, {"stamp", "20250310T120000Z"}})).ok) {
    state.SkipWithError("a agenda não foi gravada");
    return;
  }
  std::ifstream in(saved, std::ios::binary);
  const std::string bytes(std::istreambuf_iterator<char>(in), {});
  for (auto _ : state) {
    size_t read = 0;
    for (const char* q : ics_queries) read += bare_sql::query(d.conn(), q, {});
    benchmark::DoNotOptimize(read);
    // Mode wb truncates the file, so each pass writes it whole again and it does not grow.
    std::FILE* f = std::fopen(plain.c_str(), "wb");
    if (!f) {
      state.SkipWithError("não foi possível gravar a agenda");
      break;
    }
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  // Reports the size of the file beside the time, so the cost of the write can be judged against
  // it.
  state.counters["bytes"] = static_cast<double>(bytes.size());
}
BENCHMARK(BM_IcsSaveBareSqlAndWrite)->Unit(benchmark::kMillisecond);

}  // namespace
