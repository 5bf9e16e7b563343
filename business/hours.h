#pragma once
// Time tracking: entries of working time per scope and day, the one timer of the whole database
// (a running row of `time_entries`), the weekly-timesheet cell, hourly rates of companies and
// projects, and the attachment of billable entries to a draft document.
//
// Operations that take a `sqlite3*` run on the connection they are handed: the caller holds
// db_lock, and a caller inside its own transaction gets the writes inside it. They validate before
// their first write and answer one Portuguese message, or the database's own text with no lead-in.
//
// Command bodies take db_lock first ("banco indisponível" when it is poisoned). hours_start,
// hours_stop, hours_cell and hours_bill run their writes atomically; only hours_bill writes an
// audit entry ("hours.bill", after its commit).
#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "common/decode.h"
#include "common/json.h"
#include "common/result.h"
#include "db.h"

// --- records ---

// One time entry. The page may send every key; only id, scope, companyId, projectId, taskId,
// title, day, start, minutes, billable and rate are ever taken from it, the rest is written by
// the system from the entry query.
struct Entry {
  std::optional<int64_t> id;
  std::string scope;
  std::optional<int64_t> company_id;
  std::optional<int64_t> project_id;
  std::optional<int64_t> task_id;
  std::string title;
  std::string day;
  std::optional<std::string> start;
  int64_t minutes;
  bool billable;
  std::optional<int64_t> rate;  // none on input: resolved from the rate tables
  std::optional<std::string> running_since;
  std::string source;
  std::optional<std::string> company;
  std::optional<std::string> project;
  std::optional<std::string> task;
  std::optional<int64_t> document_id;
  std::optional<std::string> document;
  bool billed;
};

// Every key may be absent; scope, title, day, minutes, billable, source and billed refuse null.
template <>
struct decode::Record<Entry> {
  static constexpr std::string_view name = "Entry";
  static constexpr auto fields = std::make_tuple(
      field("id", &Entry::id, Rule::optional_defaulted), field("scope", &Entry::scope, Rule::defaulted),
      field("companyId", &Entry::company_id, Rule::optional_defaulted),
      field("projectId", &Entry::project_id, Rule::optional_defaulted),
      field("taskId", &Entry::task_id, Rule::optional_defaulted), field("title", &Entry::title, Rule::defaulted),
      field("day", &Entry::day, Rule::defaulted), field("start", &Entry::start, Rule::optional_defaulted),
      field("minutes", &Entry::minutes, Rule::defaulted), field("billable", &Entry::billable, Rule::defaulted),
      field("rate", &Entry::rate, Rule::optional_defaulted),
      field("runningSince", &Entry::running_since, Rule::optional_defaulted),
      field("source", &Entry::source, Rule::defaulted), field("company", &Entry::company, Rule::optional_defaulted),
      field("project", &Entry::project, Rule::optional_defaulted),
      field("task", &Entry::task, Rule::optional_defaulted),
      field("documentId", &Entry::document_id, Rule::optional_defaulted),
      field("document", &Entry::document, Rule::optional_defaulted),
      field("billed", &Entry::billed, Rule::defaulted));
};

// All nineteen keys in record order, null for none.
void entry_to_json(const Entry& e, std::string& out);
void write_json(const Entry& e, std::string& out);
void write_json(const std::optional<Entry>& e, std::string& out);

struct EntryList {
  std::vector<Entry> rows;
};
void write_json(const EntryList& l, std::string& out);

// One company or project with its rate; none when it has no row in its rates table.
struct RateRow {
  int64_t id;
  std::string name;
  std::optional<int64_t> rate;
};

struct Rates {
  std::vector<RateRow> companies;
  std::vector<RateRow> projects;
};
void write_json(const Rates& r, std::string& out);

// --- shapes ---

// Exactly AAAA-MM-DDTHH:MM:SS with digits where the letters stand, hour at most 23 and minute at
// most 59; the date is tested for digits only, the seconds for two digits.
bool timer_now_check(std::string_view now);

// Exactly HH:MM, hour at most 23 and minute at most 59.
bool entry_start_check(std::string_view start);

// --- operations (take no lock) ---

// A bound value of an entry query condition.
using SqlParam = std::variant<std::nullptr_t, int64_t, std::string>;

// The entry query with " WHERE " + `condition` and the fixed order (day, start with none last,
// id); `params` bind ?1.. in order and must match the statement's placeholders in number.
Result<std::vector<Entry>> entries_query(sqlite3* conn, std::string_view condition,
                                         const std::vector<SqlParam>& params);

// The current row of a statement over the entry query's nineteen columns. A column of an
// unexpected type fails.
Result<Entry> entry_row_read(const Stmt& row);

// "registro de horas não encontrado" when no row has the id.
Result<Entry> entry_get(sqlite3* conn, int64_t id);

// entry_get, refused when a live document holds the entry ("estas horas já estão no Recibo nº
// 0003: cancele ou apague o documento para mudar").
Result<Entry> entry_editable_get(sqlite3* conn, int64_t id);

// Validates the entry and normalises it in place: the task's project, the trimmed title.
Result<void> entry_check(sqlite3* conn, Entry& entry);

// For an entry on a project that names no client, the project's client: the one company that a
// model applied to the project, else the entries already on it, name; none when they name none or
// more than one. Whichever door an entry comes through, its project's client and rate follow it.
Result<void> project_client_fill(sqlite3* conn, Entry& entry);

// The project's rate when it has a row (0 included), else the company's, else 0.
Result<int64_t> rate_lookup(sqlite3* conn, std::optional<int64_t> company_id, std::optional<int64_t> project_id);

// Creates (no id) or updates one entry made by hand; answers its id. Opens no transaction.
Result<int64_t> entry_save(sqlite3* conn, Entry entry);

// Stops and books the running timer at `now`, adding its minutes to its task; answers the id of
// the entry stopped, none when nothing ran. With `now` more than a minute before the start the
// timer still stops, booking 0 minutes and nothing to the task. Opens no transaction: callers
// run it inside theirs.
Result<std::optional<int64_t>> timer_stop(sqlite3* conn, std::string_view now);

// The scope's companies or projects with their rates, by `sql` (one fixed statement of this
// module) with the scope bound as ?1.
Result<std::vector<RateRow>> rate_list_query(sqlite3* conn, std::string_view scope, std::string_view sql);

// --- command bodies ---

Result<EntryList> hours_list_body(AppDb& db, const std::string& scope, const std::string& from, const std::string& to);
Result<EntryList> hours_unbilled_body(AppDb& db, const std::string& scope);
Result<std::optional<Entry>> hours_running_body(AppDb& db);
Result<Entry> hours_start_body(AppDb& db, const Entry& entry, const std::string& now);
Result<std::optional<Entry>> hours_stop_body(AppDb& db, const std::string& now);
Result<int64_t> hours_save_body(AppDb& db, const Entry& entry);
Result<void> hours_delete_body(AppDb& db, int64_t id);
Result<void> hours_cell_body(AppDb& db, const Entry& row, const std::string& day, int64_t minutes);
Result<void> hours_bill_body(AppDb& db, const std::vector<int64_t>& ids, int64_t document);
Result<Rates> hours_rates_body(AppDb& db, const std::string& scope);
Result<void> hours_rate_set_body(AppDb& db, const std::string& kind, int64_t id, const std::optional<int64_t>& rate);
