#pragma once
// Shape Up cycles with their scopes on the hill, and the user's board templates.
//
// A project has at most one open cycle (closed_at none); closed cycles stay as history. A scope
// here is always a front of a cycle on the hill chart (0 to 50 up, 50 to 100 down), never the
// ownership scope text of business records. Templates belong to the user across scopes.
//
// The operations work on a connection whose db_lock the caller holds, check all of their
// arguments before the first write (a refused call changes nothing) and answer a database failure
// with the database's own text. None writes the audit log. The command bodies at the end take
// db_lock themselves ("banco indisponível") and run one operation each.
//
// Days are texts AAAA-MM-DD tested by shape only (ten bytes, ASCII digits, "-" as the fifth and
// eighth byte, no trimming); names and titles are trimmed of Unicode white space at both ends.
#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/decode.h"
#include "common/json.h"
#include "common/result.h"
#include "db.h"

// --- records ---

// A Shape Up cycle. `closed_at` is read but never written by a save.
struct Cycle {
  std::optional<int64_t> id;  // none: a new cycle
  int64_t project_id;
  std::string name;
  std::string bet;
  int64_t appetite_weeks;
  std::string start_day;
  std::optional<std::string> closed_at;
};

template <>
struct decode::Record<Cycle> {
  static constexpr std::string_view name = "Cycle";
  static constexpr auto fields = std::make_tuple(
      field("id", &Cycle::id, Rule::optional), field("projectId", &Cycle::project_id), field("name", &Cycle::name),
      field("bet", &Cycle::bet, Rule::defaulted), field("appetiteWeeks", &Cycle::appetite_weeks),
      field("startDay", &Cycle::start_day), field("closedAt", &Cycle::closed_at, Rule::optional_defaulted));
};
void to_json(OJson& j, const Cycle& c);

// A scope of a cycle (JSON record "Scope"). `hill` and `hill_at` are read but never written by a
// save: a new scope starts at 0 on the current UTC day by the table's defaults.
struct CycleScope {
  std::optional<int64_t> id;  // none: a new scope
  int64_t cycle_id;
  std::string title;
  int64_t hill;
  std::optional<std::string> hill_at;
};

template <>
struct decode::Record<CycleScope> {
  static constexpr std::string_view name = "Scope";
  static constexpr auto fields =
      std::make_tuple(field("id", &CycleScope::id, Rule::optional), field("cycleId", &CycleScope::cycle_id),
                      field("title", &CycleScope::title), field("hill", &CycleScope::hill, Rule::defaulted),
                      field("hillAt", &CycleScope::hill_at, Rule::optional_defaulted));
};
void to_json(OJson& j, const CycleScope& s);

// A board template the user saved from a project. `data` is the template's JSON text, kept
// byte for byte as sent.
struct UserTemplate {
  std::optional<int64_t> id;
  std::string name;
  std::string about;
  std::string data;
  std::optional<std::string> created_at;  // set by the database; ignored on input
};

template <>
struct decode::Record<UserTemplate> {
  static constexpr std::string_view name = "UserTemplate";
  static constexpr auto fields =
      std::make_tuple(field("id", &UserTemplate::id, Rule::optional), field("name", &UserTemplate::name),
                      field("about", &UserTemplate::about, Rule::defaulted), field("data", &UserTemplate::data),
                      field("createdAt", &UserTemplate::created_at, Rule::optional_defaulted));
};
void to_json(OJson& j, const UserTemplate& t);

// --- cycles ---

// Creates (no id) or edits a cycle; gives its id. Checks in order: a blank name, "dê um nome ao
// ciclo"; a start day without the day shape or an appetite outside 1 to 12 weeks, "início ou
// apetite inválido". An edit changes name, bet, appetite and start day of the cycle with that id
// in that project, open or closed, and fails with "ciclo não encontrado" when there is none. A
// new cycle is refused with "encerre o ciclo atual antes de começar outro" while the project has
// an open one. Never closes or reopens a cycle.
Result<int64_t> cycle_upsert(sqlite3* conn, const Cycle& cycle);

// Closes an open cycle on `day` (not compared with any other day). "data no formato AAAA-MM-DD"
// for a malformed day; "ciclo não encontrado ou já encerrado" when no open cycle has the id.
Result<void> cycle_finish(sqlite3* conn, int64_t id, std::string_view day);

// The project's cycles, open and closed, by start day, then id. Rows that cannot be read are
// left out; a failure while stepping ends the list with the rows read so far.
Result<std::vector<Cycle>> cycles_load(sqlite3* conn, int64_t project_id);

// --- scopes ---

// Renames (with an id) or appends a scope at the end of its cycle (open or closed); gives its id.
// A blank title fails with "dê um nome à frente"; an id that names no scope fails with "frente não
// encontrada". A rename never moves a scope to another cycle.
Result<int64_t> scope_upsert(sqlite3* conn, const CycleScope& scope);

// Places the scope on the hill at `hill` on `day`. A hill outside 0 to 100 or a malformed day
// fails with "posição no morro entre 0 e 100". An unknown id changes nothing and is no error.
Result<void> scope_hill_set(sqlite3* conn, int64_t id, int64_t hill, std::string_view day);

// Detaches the scope's tasks (they stay, with no scope) and deletes it, in one savepoint: a
// transaction of its own, or nested in the caller's. A failure leaves both as they were. An
// unknown id changes nothing.
Result<void> scope_remove(sqlite3* conn, int64_t id);

// The cycle's scopes in position order, then id. Rows that cannot be read are left out; a
// failure while stepping ends the list with the rows read so far.
Result<std::vector<CycleScope>> scopes_load(sqlite3* conn, int64_t cycle_id);

// --- board templates ---

// Every template, by name without regard to ASCII letter case (SQLite's NOCASE), then id. Rows
// that cannot be read are left out.
Result<std::vector<UserTemplate>> user_templates_load(sqlite3* conn);

// Creates (no id) or replaces name, about and data of a template; gives its id. Checks in order:
// a blank name, "dê um nome ao modelo"; `data` that does not parse as JSON, or lacks the array
// members `columns` and `methods`, "modelo inválido"; an id that names no row, "modelo não
// encontrado" (nothing changes). Name and about are stored trimmed, data as received.
Result<int64_t> user_template_upsert(sqlite3* conn, const UserTemplate& t);

// Deletes a template; an unknown id is no error.
Result<void> user_template_remove(sqlite3* conn, int64_t id);

// --- command bodies ---

Result<std::vector<Cycle>> cycles_list_body(AppDb& db, int64_t project_id);
Result<int64_t> cycle_save_body(AppDb& db, const Cycle& cycle);
Result<void> cycle_close_body(AppDb& db, int64_t id, const std::string& day);
Result<std::vector<CycleScope>> scopes_list_body(AppDb& db, int64_t cycle_id);
Result<int64_t> scope_save_body(AppDb& db, const CycleScope& scope);
Result<void> scope_move_body(AppDb& db, int64_t id, int64_t hill, const std::string& day);
Result<void> scope_delete_body(AppDb& db, int64_t id);

Result<std::vector<UserTemplate>> templates_list_body(AppDb& db);
Result<int64_t> template_save_body(AppDb& db, const UserTemplate& t);
Result<void> template_delete_body(AppDb& db, int64_t id);
