/*
 * Keeps worked hours in SQLite: a timer, typed entries, day totals of a grid, hourly rates and the
 * tie from hours to a document. The command bodies at the end take db_lock first; the helpers
 * above them work on a bare connection and take no lock. Input passes entry_check, which may also
 * change the entry, and then gets its rate before it is stored, so each row keeps its own rate.
 * Entries are read back through one SELECT whose column order entry_row_read depends on. An entry
 * is billed while its document exists and is not cancelled, and this state, worked out on each
 * read, blocks edits and deletion.
 */
#include "business/hours.h"

#include <cmath>

#include "common/sql.h"
#include "common/text.h"
#include "lib/orgs.h"
#include "lib/settings.h"

namespace {

constexpr int64_t max_rate = 100'000'000;  // cents per hour: one million reais
constexpr size_t max_title_chars = 200;

// entry_row_read takes these columns by position, 0 to 18, so a change here must be made there
// too. The LEFT JOINs keep entries that have no client, project, task or document. Number 7 of a
// 'recibo' gives "Recibo nº 0007"; a kind outside the three makes the whole label NULL, because ||
// with NULL is NULL. The last column is 0 when the document is gone or cancelled.
constexpr std::string_view entry_select =
    "SELECT t.id, t.scope, t.company_id, t.project_id, t.task_id, t.title, t.day, t.start, t.minutes, "
    "t.billable, t.rate, t.running_since, t.source, c.name, p.name, k.title, t.document_id, "
    "CASE d.kind WHEN 'recibo' THEN 'Recibo' WHEN 'proposta' THEN 'Proposta' WHEN 'contrato' THEN 'Contrato' END "
    "|| ' nº ' || printf('%04d', d.number), (d.id IS NOT NULL AND d.status <> 'cancelado') "
    "FROM time_entries t LEFT JOIN companies c ON c.id = t.company_id LEFT JOIN projects p ON p.id = t.project_id "
    "LEFT JOIN tasks k ON k.id = t.task_id LEFT JOIN documents d ON d.id = t.document_id";

// '99:99' sorts after any real HH:MM, so entries without a start come last in their day; the id
// makes the order of equals stable.
constexpr std::string_view entry_order = " ORDER BY t.day, COALESCE(t.start, '99:99'), t.id";

// Reads s[from] to s[from + n - 1] without a bounds check, so callers test the length first.
bool digits(std::string_view s, size_t from, size_t n) {
  for (size_t i = from; i < from + n; ++i)
    if (s[i] < '0' || s[i] > '9') return false;
  return true;
}

// Needs two digits at `at`, already checked by digits: "07" gives 7.
int two(std::string_view s, size_t at) { return (s[at] - '0') * 10 + (s[at + 1] - '0'); }

// Takes the zero-based column and reports it counted from one.
std::string column_fault(int col) {
  return "coluna " + std::to_string(col + 1) + " da consulta de horas com tipo inesperado";
}

// SQLite can hold a value of another type than its column declares, and reading it as the wanted
// type would convert it silently; this lets the caller refuse it instead.
bool is_kind(const Stmt& row, int col, int kind, bool nullable) {
  const int k = row.kind(col);
  return k == kind || (nullable && k == SQLITE_NULL);
}

// `sql` takes the id as ?1. A query that fails answers with the database's words, and only a query
// that ran and found no row answers with `missing`. `scope_out` may be null; otherwise it receives
// the first column, and only on success.
Result<void> row_check(sqlite3* conn, std::string_view sql, int64_t id, std::string_view missing,
                       std::optional<std::string>* scope_out) {
  Stmt s(conn, sql);
  if (!s.ok()) return fail(s.error());
  if (!s.bind(1, id).step()) {
    if (s.failed()) return fail(s.error());
    return fail(std::string(missing));
  }
  if (scope_out) *scope_out = s.opt_text(0);
  return {};
}

// No row gives an empty optional, not 0, so rate_lookup can tell "no rate set" from a rate set to
// zero.
Result<std::optional<int64_t>> one_rate(sqlite3* conn, std::string_view sql, int64_t id) {
  Stmt s(conn, sql);
  if (!s.ok()) return fail(s.error());
  if (s.bind(1, id).step()) return std::optional<int64_t>(s.int64(0));
  if (s.failed()) return fail(s.error());
  return std::optional<int64_t>();
}

}  // namespace

// --- records ---

void entry_to_json(const Entry& e, std::string& out) {
  // The keys are literal text, each carrying the comma before it, so a new key must go between the
  // first and the closing one to keep the JSON valid.
  out += "{\"id\":";
  value_json(out, e.id);
  out += ",\"scope\":";
  text_json(out, e.scope);
  out += ",\"companyId\":";
  value_json(out, e.company_id);
  out += ",\"projectId\":";
  value_json(out, e.project_id);
  out += ",\"taskId\":";
  value_json(out, e.task_id);
  out += ",\"title\":";
  text_json(out, e.title);
  out += ",\"day\":";
  text_json(out, e.day);
  out += ",\"start\":";
  value_json(out, e.start);
  out += ",\"minutes\":";
  number_json(out, e.minutes);
  out += e.billable ? ",\"billable\":true" : ",\"billable\":false";
  out += ",\"rate\":";
  value_json(out, e.rate);
  out += ",\"runningSince\":";
  value_json(out, e.running_since);
  out += ",\"source\":";
  text_json(out, e.source);
  out += ",\"company\":";
  value_json(out, e.company);
  out += ",\"project\":";
  value_json(out, e.project);
  out += ",\"task\":";
  value_json(out, e.task);
  out += ",\"documentId\":";
  value_json(out, e.document_id);
  out += ",\"document\":";
  value_json(out, e.document);
  out += e.billed ? ",\"billed\":true}" : ",\"billed\":false}";
}

void write_json(const Entry& e, std::string& out) { entry_to_json(e, out); }

// Absence is written as null, so the reader can tell "no timer" from an entry.
void write_json(const std::optional<Entry>& e, std::string& out) {
  if (e)
    entry_to_json(*e, out);
  else
    out += "null";
}

void write_json(const EntryList& l, std::string& out) {
  // An estimate of 300 bytes an entry: 100 entries reserve 30,000 bytes at once. A longer entry
  // only makes the string grow again.
  out.reserve(out.size() + l.rows.size() * 300);
  out += '[';
  for (size_t i = 0; i < l.rows.size(); ++i) {
    if (i) out += ',';
    entry_to_json(l.rows[i], out);
  }
  out += ']';
}

namespace {
void rate_rows_json(const std::vector<RateRow>& rows, std::string& out) {
  out += '[';
  for (size_t i = 0; i < rows.size(); ++i) {
    if (i) out += ',';
    out += "{\"id\":";
    number_json(out, rows[i].id);
    out += ",\"name\":";
    text_json(out, rows[i].name);
    out += ",\"rate\":";
    value_json(out, rows[i].rate);
    out += '}';
  }
  out += ']';
}
}  // namespace

void write_json(const Rates& r, std::string& out) {
  out += "{\"companies\":";
  rate_rows_json(r.companies, out);
  out += ",\"projects\":";
  rate_rows_json(r.projects, out);
  out += '}';
}

// --- shapes ---

bool timer_now_check(std::string_view now) {
  // The length comes first because digits and two index without checking bounds.
  if (now.size() != 19) return false;
  if (!digits(now, 0, 4) || now[4] != '-' || !digits(now, 5, 2) || now[7] != '-' || !digits(now, 8, 2) ||
      now[10] != 'T' || !digits(now, 11, 2) || now[13] != ':' || !digits(now, 14, 2) || now[16] != ':' ||
      !digits(now, 17, 2))
    return false;
  // Hours and minutes are limited here but seconds are not: "T10:20:60" passes. hours_start_body
  // and timer_stop catch such a time through julianday, which gives NULL for it.
  return date_ymd_check(now.substr(0, 10)) && two(now, 11) <= 23 && two(now, 14) <= 59;
}

// Accepts "00:00" to "23:59" with both digits of the hour: "9:30" fails on length and "24:00" on
// range.
bool entry_start_check(std::string_view start) {
  if (start.size() != 5 || !digits(start, 0, 2) || start[2] != ':' || !digits(start, 3, 2)) return false;
  return two(start, 0) <= 23 && two(start, 3) <= 59;
}

// --- operations ---

Result<Entry> entry_row_read(const Stmt& row) {
  // Positions of integer (I) and text (T) columns; nullable ones may also be NULL.
  static constexpr struct {
    // The SQLite type code the column must have, compared by is_kind.
    int kind;
    bool nullable;
  } cols[17] = {{SQLITE_INTEGER, false}, {SQLITE_TEXT, false},    {SQLITE_INTEGER, true},  {SQLITE_INTEGER, true},
                {SQLITE_INTEGER, true},  {SQLITE_TEXT, false},    {SQLITE_TEXT, false},    {SQLITE_TEXT, true},
                {SQLITE_INTEGER, false}, {SQLITE_INTEGER, false}, {SQLITE_INTEGER, false}, {SQLITE_TEXT, true},
                {SQLITE_TEXT, false},    {SQLITE_TEXT, true},     {SQLITE_TEXT, true},     {SQLITE_TEXT, true},
                {SQLITE_INTEGER, true}};
  // All types are tested before any value is taken, so a bad column fails the read with its
  // position instead of giving a converted value.
  for (int i = 0; i < 17; ++i)
    if (!is_kind(row, i, cols[i].kind, cols[i].nullable)) return fail(column_fault(i));
  // Columns 17 and 18 are computed, not stored. The label is NULL for an entry with no document,
  // so NULL has to pass here.
  if (!is_kind(row, 17, SQLITE_TEXT, true)) return fail(column_fault(17));
  if (!is_kind(row, 18, SQLITE_INTEGER, true)) return fail(column_fault(18));
  Entry e{};
  e.id = row.int64(0);
  e.scope = row.text(1);
  e.company_id = row.opt_int64(2);
  e.project_id = row.opt_int64(3);
  e.task_id = row.opt_int64(4);
  e.title = row.text(5);
  e.day = row.text(6);
  e.start = row.opt_text(7);
  e.minutes = row.int64(8);
  e.billable = row.int64(9) == 1;
  e.rate = row.int64(10);
  e.running_since = row.opt_text(11);
  e.source = row.text(12);
  e.company = row.opt_text(13);
  e.project = row.opt_text(14);
  e.task = row.opt_text(15);
  e.document_id = row.opt_int64(16);
  // A NULL flag counts as not billed.
  e.billed = !row.is_null(18) && row.int64(18) != 0;
  // The label is filled only while the entry is billed. After its document is cancelled,
  // document_id still names it but `document` stays empty.
  if (e.billed) e.document = row.opt_text(17);
  return e;
}

// `condition` becomes part of the SQL, so it must be fixed text with its values as ?1, ?2 and so
// on in `params`. It may use the aliases of entry_select, as hours_unbilled_body does with `d`.
// One unreadable row fails the whole list rather than being left out.
Result<std::vector<Entry>> entries_query(sqlite3* conn, std::string_view condition,
                                         const std::vector<SqlParam>& params) {
  std::string sql(entry_select);
  sql += " WHERE ";
  sql += condition;
  sql += entry_order;
  Stmt s(conn, sql);
  if (!s.ok()) return fail(s.error());
  // SQLite reads an unbound parameter as NULL, so a missing value would quietly match nothing; a
  // wrong count is made an error instead.
  if (s.param_count() != static_cast<int>(params.size()))
    return fail("a consulta de horas espera " + std::to_string(s.param_count()) + " parâmetros e recebeu " +
                std::to_string(params.size()));
  for (size_t i = 0; i < params.size(); ++i) {
    const int n = static_cast<int>(i + 1);
    // Each value is bound with its own type, params[0] to ?1; a nullptr becomes NULL, which
    // hours_cell_body needs for its IS tests.
    std::visit([&](const auto& v) { s.bind(n, v); }, params[i]);
  }
  std::vector<Entry> out;
  while (s.step()) {
    auto e = entry_row_read(s);
    if (!e) return std::move(e).take_error();
    out.push_back(std::move(*e));
  }
  if (s.failed()) return fail(s.error());
  return out;
}

namespace {
// The entry query by id, prepared once for callers that read many entries.
std::string entry_by_id_sql() { return std::string(entry_select) + " WHERE t.id = ?1" + std::string(entry_order); }

// The reset lets one prepared statement serve many ids, as in the loop of hours_bill_body. A step
// that gives no row is either a failure or an unknown id, and failed() tells them apart.
Result<Entry> entry_read_by_id(Stmt& s, int64_t id) {
  if (!s.ok()) return fail(s.error());
  if (!s.reset().bind(1, id).step()) return fail(s.failed() ? s.error() : "registro de horas não encontrado");
  return entry_row_read(s);
}
}  // namespace

Result<Entry> entry_get(sqlite3* conn, int64_t id) {
  Stmt s(conn, entry_by_id_sql());
  return entry_read_by_id(s, id);
}

// The gate for changing or deleting a stored entry. A read error passes through unchanged, and
// cancelling or deleting the document opens the entry again, since `billed` is worked out on each
// read.
Result<Entry> entry_editable_get(sqlite3* conn, int64_t id) {
  auto e = entry_get(conn, id);
  if (e && e->billed)
    return fail("estas horas já estão no " + e->document.value_or("documento") +
                ": cancele ou apague o documento para mudar");
  return e;
}

// Changes `entry` as well as checking it: the project is taken from the task and the title is
// trimmed. Day, start and minutes are not looked at; entry_save checks those, and the timer makes
// its own. A missing rate is accepted, for the caller to look up.
Result<void> entry_check(sqlite3* conn, Entry& entry) {
  if (!scope_key_check(entry.scope)) return fail("escopo inválido");
  std::string title = trim_unicode_space(entry.title);
  if (title.empty()) return fail("diga o que foi feito");
  if (char_count(entry.title) > max_title_chars) return fail("descrição longa demais (até 200 caracteres)");
  if (entry.task_id) {
    Stmt s(conn, "SELECT project_id FROM tasks WHERE id = ?1");
    if (!s.ok()) return fail(s.error());
    if (!s.bind(1, *entry.task_id).step()) {
      if (s.failed()) return fail(s.error());
      return fail("tarefa não encontrada");
    }
    const std::optional<int64_t> task_project = s.opt_int64(0);
    // Both sides are optionals, so a project given together with a task that has none is refused
    // too.
    if (entry.project_id && entry.project_id != task_project) return fail("a tarefa é de outro projeto");
    // The task decides the project. This comes before the project check below, so a project taken
    // from a task has its scope tested like one that was given.
    entry.project_id = task_project;
  }
  if (entry.project_id) {
    std::optional<std::string> scope;
    TRY(row_check(conn, "SELECT scope FROM projects WHERE id = ?1", *entry.project_id, "projeto não encontrado",
                  &scope));
    // The scope read is optional, so a NULL one equals no entry's scope and is refused.
    if (scope != entry.scope) return fail("o projeto é de outro escopo");
  }
  if (entry.company_id) {
    std::optional<std::string> scope;
    TRY(row_check(conn, "SELECT scope FROM companies WHERE id = ?1", *entry.company_id, "cliente não encontrado",
                  &scope));
    if (scope != entry.scope) return fail("o cliente é de outro escopo");
  }
  if (entry.rate && (*entry.rate < 0 || *entry.rate > max_rate)) return fail("valor por hora inválido");
  // Moved in last, so a refused entry keeps the title it came with.
  entry.title = std::move(title);
  return {};
}

// Fills a missing client only when the project points to exactly one. It must run after
// entry_check, which may supply the project, and before the rate lookup, which may need the
// client. With no client or several it succeeds and leaves the entry as it was.
Result<void> project_client_fill(sqlite3* conn, Entry& entry) {
  if (entry.company_id || !entry.project_id) return {};
  // The clients a table links to the project, up to two (two already say there is no one client);
  // a client of another scope never counts.
  auto named = [&](std::string_view table) -> Result<std::vector<int64_t>> {
    // `table` is joined into the SQL and comes only from the two literals below. DISTINCT makes
    // ten rows of one client count as one, and the inner join drops rows without a client.
    Stmt s(conn, "SELECT DISTINCT x.company_id FROM " + std::string(table) +
                     " x JOIN companies c ON c.id = x.company_id WHERE x.project_id = ?1 AND c.scope = ?2 LIMIT 2");
    if (!s.ok()) return fail(s.error());
    s.bind(1, *entry.project_id).bind(2, entry.scope);
    std::vector<int64_t> ids;
    while (s.step()) ids.push_back(s.int64(0));
    if (s.failed()) return fail(s.error());
    return ids;
  };
  auto ids = named("biz_model_uses");
  if (!ids) return std::move(ids).take_error();
  // The earlier entries are asked only when the first table names nobody. If it names clients 4
  // and 9, the list is not empty, the entries are not consulted, and two ids leave the client
  // blank.
  if (ids->empty()) {
    ids = named("time_entries");
    if (!ids) return std::move(ids).take_error();
  }
  if (ids->size() == 1) entry.company_id = ids->front();
  return {};
}

// The project's rate wins over the client's, and 0 is the answer when neither is set. What counts
// is that a rate exists, not its value: a project at 0 with a client at 15000 gives 0.
Result<int64_t> rate_lookup(sqlite3* conn, std::optional<int64_t> company_id, std::optional<int64_t> project_id) {
  if (project_id) {
    auto r = one_rate(conn, "SELECT rate FROM project_rates WHERE project_id = ?1", *project_id);
    if (!r) return std::move(r).take_error();
    if (*r) return **r;
  }
  if (company_id) {
    auto r = one_rate(conn, "SELECT rate FROM company_rates WHERE company_id = ?1", *company_id);
    if (!r) return std::move(r).take_error();
    if (*r) return **r;
  }
  return int64_t{0};
}

// Takes its own copy because entry_check alters it. The check runs here even if the caller ran it,
// since hours_cell_body comes straight here. With an id it updates that row, without one it
// inserts, and it returns the id either way.
Result<int64_t> entry_save(sqlite3* conn, Entry entry) {
  TRY(entry_check(conn, entry));
  if (!date_ymd_check(entry.day)) return fail("data no formato AAAA-MM-DD");
  if (entry.start && !entry_start_check(*entry.start)) return fail("início no formato HH:MM");
  if (entry.minutes < 1 || entry.minutes > 1440) return fail("a duração vai de 1 minuto a 24 horas");
  int64_t rate = 0;
  // The rate is written into the row, so later changes to the rate tables leave stored entries
  // alone. An edit that gives no rate looks it up anew instead of keeping the stored one.
  if (entry.rate) {
    rate = *entry.rate;
  } else {
    auto looked = rate_lookup(conn, entry.company_id, entry.project_id);
    if (!looked) return std::move(looked).take_error();
    rate = *looked;
  }
  // These tests look at the stored row, not at what was sent, so a caller cannot get round them by
  // leaving out the running or billed state.
  if (entry.id) {
    auto stored = entry_editable_get(conn, *entry.id);
    if (!stored) return std::move(stored).take_error();
    if (stored->running_since) return fail("pare o cronômetro antes de editar");
    if (stored->scope != entry.scope) return fail("o registro não muda de escopo");
    // Scope and source are not in the SET list: an edited timer entry stays 'timer', and
    // hours_cell_body goes on counting it as locked.
    Stmt s(conn,
           "UPDATE time_entries SET company_id = ?1, project_id = ?2, task_id = ?3, title = ?4, day = ?5, "
           "start = ?6, minutes = ?7, billable = ?8, rate = ?9 WHERE id = ?10");
    TRY(s.bind(1, entry.company_id)
            .bind(2, entry.project_id)
            .bind(3, entry.task_id)
            .bind(4, entry.title)
            .bind(5, entry.day)
            .bind(6, entry.start)
            .bind(7, entry.minutes)
            .bind(8, int64_t{entry.billable ? 1 : 0})
            .bind(9, rate)
            .bind(10, *entry.id)
            .run());
    return *entry.id;
  }
  Stmt s(conn,
         "INSERT INTO time_entries (scope, company_id, project_id, task_id, title, day, start, minutes, billable, "
         "rate, source) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, 'manual')");
  TRY(s.bind(1, entry.scope)
          .bind(2, entry.company_id)
          .bind(3, entry.project_id)
          .bind(4, entry.task_id)
          .bind(5, entry.title)
          .bind(6, entry.day)
          .bind(7, entry.start)
          .bind(8, entry.minutes)
          .bind(9, int64_t{entry.billable ? 1 : 0})
          .bind(10, rate)
          .run());
  // This value belongs to the connection, so it must be read before any other insert on it.
  return sqlite3_last_insert_rowid(conn);
}

// Ends the running timer, or gives none when nothing runs. It writes both the entry and its task's
// total, so callers wrap it in sql_atomically; otherwise a failure on the second write would leave
// the two disagreeing.
Result<std::optional<int64_t>> timer_stop(sqlite3* conn, std::string_view now) {
  Stmt running(conn, "SELECT id, running_since, task_id FROM time_entries WHERE running_since IS NOT NULL");
  if (!running.ok()) return fail(running.error());
  if (!running.step()) {
    if (running.failed()) return fail(running.error());
    return std::optional<int64_t>();
  }
  const int64_t id = running.int64(0);
  const std::string since = running.text(1);
  const std::optional<int64_t> task_id = running.opt_int64(2);

  // julianday counts days, so the difference times 1440 is minutes: 09:00:00 to 10:30:45 gives
  // about 90.75.
  Stmt elapsed(conn, "SELECT (julianday(?1) - julianday(?2)) * 1440.0");
  if (!elapsed.ok()) return fail(elapsed.error());
  if (!elapsed.bind(1, now).bind(2, since).step()) {
    if (elapsed.failed()) return fail(elapsed.error());
    return fail("o banco não calculou o tempo do cronômetro");
  }
  // A NULL here means one of the two times names no real moment; booking 0 would lose the time.
  if (elapsed.is_null(0))
    return fail("o banco não calculou o tempo do cronômetro (NULL) entre " + text_in_message(since) + " e " +
                text_in_message(now));
  const double minutes_real = elapsed.real(0);
  // With the clock more than a minute behind the start, how long the timer ran cannot be known:
  // the stop is still taken, booking nothing, so the user is never left with a timer that only a
  // deletion ends. The entry keeps 0 minutes for the user to fill in by hand.
  int64_t minutes = 0;
  if (minutes_real >= -1.0) {
    // Whole minutes, rounded down and kept within 1 to 1440: 90.75 books 90, 0.5 books 1, 1500
    // books 1440. A clock half a minute behind gives -0.5, floored to -1, and also books 1.
    minutes = minutes_real >= 1440.0 ? 1440 : static_cast<int64_t>(std::floor(minutes_real));
    if (minutes < 1) minutes = 1;
  }

  // running_since is cleared in the same statement that stores the minutes, so the entry cannot be
  // seen as stopped without its time.
  Stmt stop(conn, "UPDATE time_entries SET minutes = ?1, running_since = NULL WHERE id = ?2");
  TRY(stop.bind(1, minutes).bind(2, id).run());
  if (task_id && minutes > 0) {
    // The timer books up to a whole day, past the hand-logged limit of task_time_add.
    Stmt add(conn,
             "UPDATE tasks SET spent_min = spent_min + ?1, updated_at = strftime('%Y-%m-%dT%H:%M:%fZ', 'now') "
             "WHERE id = ?2");
    TRY(add.bind(1, minutes).bind(2, *task_id).run());
  }
  return std::optional<int64_t>(id);
}

// `sql` must select id, name and rate in this order and take the scope as ?1. A NULL rate is
// allowed and means none is set.
Result<std::vector<RateRow>> rate_list_query(sqlite3* conn, std::string_view scope, std::string_view sql) {
  Stmt s(conn, sql);
  if (!s.ok()) return fail(s.error());
  s.bind(1, scope);
  std::vector<RateRow> out;
  while (s.step()) {
    if (s.kind(0) != SQLITE_INTEGER) return fail(column_fault(0));
    if (s.kind(1) != SQLITE_TEXT) return fail(column_fault(1));
    if (!is_kind(s, 2, SQLITE_INTEGER, true)) return fail(column_fault(2));
    out.push_back(RateRow{s.int64(0), s.text(1), s.opt_int64(2)});
  }
  if (s.failed()) return fail(s.error());
  return out;
}

// --- command bodies ---

Result<EntryList> hours_list_body(AppDb& db, const std::string& scope, const std::string& from, const std::string& to) {
  auto g = db_lock(db);
  if (!g) return std::move(g).take_error();
  // Both ends are included. Days are compared as text, which follows the calendar for AAAA-MM-DD;
  // a `from` later than `to` gives an empty list.
  auto rows = entries_query(g->conn(), "t.scope = ?1 AND t.day BETWEEN ?2 AND ?3", {scope, from, to});
  if (!rows) return std::move(rows).take_error();
  return EntryList{std::move(*rows)};
}

Result<EntryList> hours_unbilled_body(AppDb& db, const std::string& scope) {
  auto g = db_lock(db);
  if (!g) return std::move(g).take_error();
  // Hours of a cancelled or deleted document count as unbilled again. The test on minutes leaves
  // out a timer that was stopped with the clock behind its start and still holds 0.
  auto rows = entries_query(g->conn(),
                            "t.scope = ?1 AND t.billable = 1 AND t.running_since IS NULL AND t.minutes > 0 AND "
                            "(d.id IS NULL OR d.status = 'cancelado')",
                            {scope});
  if (!rows) return std::move(rows).take_error();
  return EntryList{std::move(*rows)};
}

Result<std::optional<Entry>> hours_running_body(AppDb& db) {
  auto g = db_lock(db);
  if (!g) return std::move(g).take_error();
  // No scope in the condition: the timer is one for the whole ledger, whichever scope it was
  // started in.
  auto rows = entries_query(g->conn(), "t.running_since IS NOT NULL", {});
  if (!rows) return std::move(rows).take_error();
  if (rows->empty()) return std::optional<Entry>();
  return std::optional<Entry>(std::move(rows->back()));
}

Result<Entry> hours_start_body(AppDb& db, const Entry& given, const std::string& now) {
  auto g = db_lock(db);
  if (!g) return std::move(g).take_error();
  sqlite3* conn = g->conn();
  // Every check of the input runs before the transaction, so a refused start leaves the timer
  // already running untouched.
  if (!timer_now_check(now)) return fail("hora no formato AAAA-MM-DDTHH:MM:SS");
  {
    // A time of the right shape that names no moment (month 13, second 60) would leave a timer
    // that no stop can reckon.
    Stmt real(conn, "SELECT julianday(?1) IS NOT NULL");
    if (!real.ok()) return fail(real.error());
    if (!real.bind(1, now).step()) return fail(real.failed() ? real.error() : "hora no formato AAAA-MM-DDTHH:MM:SS");
    if (real.int64(0) != 1) return fail("hora no formato AAAA-MM-DDTHH:MM:SS");
  }
  Entry entry = given;
  TRY(entry_check(conn, entry));
  TRY(project_client_fill(conn, entry));
  int64_t rate = 0;
  if (entry.rate) {
    rate = *entry.rate;
  } else {
    auto looked = rate_lookup(conn, entry.company_id, entry.project_id);
    if (!looked) return std::move(looked).take_error();
    rate = *looked;
  }
  // Stopping the old timer and inserting the new one succeed or fail together; if the insert
  // fails, the old timer is running again.
  auto id = sql_atomically<int64_t>(conn, [&]() -> Result<int64_t> {
    auto stopped = timer_stop(conn, now);
    if (!stopped) return std::move(stopped).take_error();
    Stmt s(conn,
           "INSERT INTO time_entries (scope, company_id, project_id, task_id, title, day, start, minutes, "
           "running_since, billable, rate, source) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, 0, ?8, ?9, ?10, 'timer')");
    // Day and start are cut from `now`: its first ten characters and the five after the "T", so
    // "T14:07:30" gives "14:07". The entry stays on the day it began, even when it is stopped
    // after midnight.
    TRY(s.bind(1, entry.scope)
            .bind(2, entry.company_id)
            .bind(3, entry.project_id)
            .bind(4, entry.task_id)
            .bind(5, entry.title)
            .bind(6, std::string_view(now).substr(0, 10))
            .bind(7, std::string_view(now).substr(11, 5))
            .bind(8, now)
            .bind(9, int64_t{entry.billable ? 1 : 0})
            .bind(10, rate)
            .run());
    return sqlite3_last_insert_rowid(conn);
  });
  if (!id) return std::move(id).take_error();
  // Read back through the joins, so the answer carries the names of client, project and task.
  return entry_get(conn, *id);
}

Result<std::optional<Entry>> hours_stop_body(AppDb& db, const std::string& now) {
  auto g = db_lock(db);
  if (!g) return std::move(g).take_error();
  sqlite3* conn = g->conn();
  if (!timer_now_check(now)) return fail("hora no formato AAAA-MM-DDTHH:MM:SS");
  // Only the shape of `now` was checked above. A time that names no real moment fails inside
  // timer_stop, and the timer goes on running.
  auto stopped = sql_atomically<std::optional<int64_t>>(conn, [&] { return timer_stop(conn, now); });
  if (!stopped) return std::move(stopped).take_error();
  // Stopping when nothing runs is a success with no entry, not an error.
  if (!*stopped) return std::optional<Entry>();
  auto e = entry_get(conn, **stopped);
  if (!e) return std::move(e).take_error();
  return std::optional<Entry>(std::move(*e));
}

Result<int64_t> hours_save_body(AppDb& db, const Entry& given) {
  auto g = db_lock(db);
  if (!g) return std::move(g).take_error();
  Entry entry = given;
  // The order matters: the check may supply the project, the project may supply the client, and
  // entry_save may take its rate from that client.
  TRY(entry_check(g->conn(), entry));
  TRY(project_client_fill(g->conn(), entry));
  return entry_save(g->conn(), std::move(entry));
}

Result<void> hours_delete_body(AppDb& db, int64_t id) {
  auto g = db_lock(db);
  if (!g) return std::move(g).take_error();
  // An unknown id fails here, so the DELETE is reached only for an entry that exists and is not
  // billed.
  auto e = entry_editable_get(g->conn(), id);
  if (!e) return std::move(e).take_error();
  Stmt s(g->conn(), "DELETE FROM time_entries WHERE id = ?1");
  return s.bind(1, id).run();
}

// Makes the day's total for one grid row equal to `minutes`. Timer and billed entries are kept as
// a floor, and the manual ones are replaced by a single entry for the rest. With 60 from the timer
// and manual entries of 30 and 15, asking for 120 deletes both and inserts 60; asking for 60 only
// deletes; asking for 45 is refused.
Result<void> hours_cell_body(AppDb& db, const Entry& row, const std::string& day, int64_t minutes) {
  auto g = db_lock(db);
  if (!g) return std::move(g).take_error();
  sqlite3* conn = g->conn();
  if (!date_ymd_check(day)) return fail("data no formato AAAA-MM-DD");
  if (minutes < 0 || minutes > 1440) return fail("um dia tem no máximo 24 horas");
  const std::string title = trim_unicode_space(row.title);
  auto null_or = [](const std::optional<int64_t>& v) -> SqlParam {
    if (v) return *v;
    return nullptr;
  };
  // One transaction, so the deleted manual entries come back if entry_save refuses the new one.
  return sql_atomically<void>(conn, [&]() -> Result<void> {
    // IS matches NULL with NULL, where = would not, so a row without client, project or task finds
    // its own entries.
    auto cell = entries_query(conn,
                              "t.scope = ?1 AND t.company_id IS ?2 AND t.project_id IS ?3 AND t.task_id IS ?4 AND "
                              "t.title = ?5 AND t.billable = ?6 AND t.day = ?7",
                              {row.scope, null_or(row.company_id), null_or(row.project_id), null_or(row.task_id), title,
                               int64_t{row.billable ? 1 : 0}, day});
    if (!cell) return std::move(cell).take_error();
    int64_t locked = 0;
    for (const Entry& e : *cell) {
      // A running entry still holds 0 minutes, so the total of the day could not be right yet.
      if (e.running_since) return fail("o cronômetro está rodando nesta linha: pare antes de mudar o dia");
      if (e.source == "timer" || e.billed) locked += e.minutes;
    }
    if (minutes < locked)
      return fail("este dia tem " + hours_text(locked) +
                  " do cronômetro ou já faturadas; para baixar, edite os registros na aba Hoje");
    Stmt del(conn, "DELETE FROM time_entries WHERE id = ?1");
    if (!del.ok()) return fail(del.error());
    for (const Entry& e : *cell) {
      if (e.source != "manual" || e.billed) continue;
      TRY(del.reset().bind(1, *e.id).run());
    }
    if (minutes > locked) {
      // Has no id, so entry_save inserts it. The client is not filled in from the project here: it
      // is part of what identifies the row, and filling it would put the entry in another one.
      Entry fresh{};
      fresh.scope = row.scope;
      fresh.company_id = row.company_id;
      fresh.project_id = row.project_id;
      fresh.task_id = row.task_id;
      fresh.title = row.title;
      fresh.billable = row.billable;
      fresh.day = day;
      fresh.minutes = minutes - locked;
      // `cell` was read before the deletion, so the rate of its first entry is still at hand and
      // the day keeps it. An empty day uses the row's rate, and if that is missing too entry_save
      // looks one up.
      fresh.rate = cell->empty() ? row.rate : cell->front().rate;
      auto saved = entry_save(conn, fresh);
      if (!saved) return std::move(saved).take_error();
    }
    return {};
  });
}

// Attaches all the given entries to a draft document or none of them: the first one refused rolls
// back those already attached.
Result<void> hours_bill_body(AppDb& db, const std::vector<int64_t>& ids, int64_t document) {
  auto g = db_lock(db);
  if (!g) return std::move(g).take_error();
  sqlite3* conn = g->conn();
  if (ids.empty()) return fail("escolha as horas");
  std::string doc_scope, doc_status;
  {
    Stmt s(conn, "SELECT scope, status FROM documents WHERE id = ?1");
    if (!s.ok()) return fail(s.error());
    if (!s.bind(1, document).step()) return fail(s.failed() ? s.error() : "documento não encontrado");
    doc_scope = s.text(0);
    doc_status = s.text(1);
  }
  if (doc_status != "rascunho") return fail("as horas entram só em documento em rascunho");
  TRY(sql_atomically<void>(conn, [&]() -> Result<void> {
    Stmt read(conn, entry_by_id_sql());
    Stmt attach(conn, "UPDATE time_entries SET document_id = ?1 WHERE id = ?2");
    if (!attach.ok()) return fail(attach.error());
    for (int64_t id : ids) {
      // Each entry is read after the earlier ones were attached, so an id listed twice is found
      // billed the second time and fails the call.
      auto e = entry_read_by_id(read, id);
      if (!e) return std::move(e).take_error();
      if (e->scope != doc_scope) return fail("as horas e o documento precisam ser do mesmo escopo");
      const std::string quoted = "\"" + text_in_message(e->title) + "\"";
      if (e->running_since) return fail(quoted + " ainda está rodando: pare o cronômetro antes");
      if (e->billed) return fail(quoted + " já está no " + e->document.value_or(""));
      if (!e->billable) return fail(quoted + " está como não cobrável");
      // Replaces the link to a cancelled document, if the entry had one.
      TRY(attach.reset().bind(1, document).bind(2, id).run());
    }
    return {};
  }));
  // Written after the transaction has ended, so if it fails the call reports an error while the
  // hours stay attached.
  return audit_write(conn, "hours.bill", Json{{"document", document}, {"entries", ids.size()}});
}

Result<Rates> hours_rates_body(AppDb& db, const std::string& scope) {
  auto g = db_lock(db);
  if (!g) return std::move(g).take_error();
  // The LEFT JOIN lists clients with no rate too. NOCASE folds only ASCII letters, so a name
  // starting with an accented letter sorts after "Z".
  auto companies = rate_list_query(g->conn(), scope,
                                   "SELECT c.id, c.name, r.rate FROM companies c LEFT JOIN company_rates r ON "
                                   "r.company_id = c.id WHERE c.scope = ?1 ORDER BY c.name COLLATE NOCASE");
  if (!companies) return std::move(companies).take_error();
  // Archiving sets archived_at and leaves status alone, so both mark an archived project.
  auto projects = rate_list_query(g->conn(), scope,
                                  "SELECT p.id, p.name, r.rate FROM projects p LEFT JOIN project_rates r ON "
                                  "r.project_id = p.id WHERE p.scope = ?1 AND p.status <> 'arquivado' AND "
                                  "p.archived_at IS NULL ORDER BY p.name COLLATE NOCASE");
  if (!projects) return std::move(projects).take_error();
  return Rates{std::move(*companies), std::move(*projects)};
}

// A rate sets or replaces, none removes, and 0 is a stored rate of its own: on a project it stops
// rate_lookup from going on to the client. Entries already saved keep the rate they have.
Result<void> hours_rate_set_body(AppDb& db, const std::string& kind, int64_t id, const std::optional<int64_t>& rate) {
  auto g = db_lock(db);
  if (!g) return std::move(g).take_error();
  sqlite3* conn = g->conn();
  // Table and column names come only from this fixed pair, never from the argument.
  struct Target {
    // `checked` is the table the id must exist in, `rates` the table written, and `key` the id
    // column of `rates`.
    std::string_view checked, rates, key;
  };
  static constexpr Target company{"companies", "company_rates", "company_id"};
  static constexpr Target project{"projects", "project_rates", "project_id"};
  const Target* t = kind == "company" ? &company : kind == "project" ? &project : nullptr;
  if (!t) return fail("tipo de valor inválido");
  TRY(row_check(conn, "SELECT id FROM " + std::string(t->checked) + " WHERE id = ?1", id, "não encontrado", nullptr));
  if (rate) {
    if (*rate < 0 || *rate > max_rate) return fail("valor por hora inválido");
    // Needs `key` to be unique in the rates table, as ON CONFLICT requires. Setting 12000 over
    // 15000 leaves one row with 12000.
    Stmt s(conn, "INSERT INTO " + std::string(t->rates) + " (" + std::string(t->key) + ", rate) VALUES (?1, ?2) " +
                     "ON CONFLICT(" + std::string(t->key) + ") DO UPDATE SET rate = excluded.rate");
    return s.bind(1, id).bind(2, *rate).run();
  }
  // Removing a rate that was not set deletes nothing and still succeeds.
  Stmt s(conn, "DELETE FROM " + std::string(t->rates) + " WHERE " + std::string(t->key) + " = ?1");
  return s.bind(1, id).run();
}
