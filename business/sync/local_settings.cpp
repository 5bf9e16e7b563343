/*
 * Replaces the local settings of `main` key by key with those of `l`, then refills the notes-index
 * tables one after another. The keys are gathered in memory first, because setting_is_local
 * decides in C++ which ones count and so that no read of the table is open while its rows change.
 * A failure leaves the earlier steps in place for the caller's rollback to undo.
 */
#include "business/sync/local_settings.h"

#include <string>
#include <vector>

#include "common/sql.h"

namespace {

// The name a"b becomes "a""b".
std::string ident_quote(std::string_view name) {
  std::string out = "\"";
  for (char ch : name) {
    if (ch == '"') out += '"';
    out += ch;
  }
  return out + "\"";
}

// The local keys of `schema`.settings, in the order the table gives them.
Result<std::vector<std::string>> local_keys(sqlite3* conn, const char* sql) {
  Stmt s(conn, sql);
  if (!s.ok()) return fail(s.error());
  std::vector<std::string> keys;
  while (s.step()) {
    if (s.kind(0) != SQLITE_TEXT) continue;
    std::string key = s.text(0);
    if (setting_is_local(key)) keys.push_back(std::move(key));
  }
  if (s.failed()) return fail(s.error());
  return keys;
}

Result<void> run_each(sqlite3* conn, const char* sql, const std::vector<std::string>& keys) {
  Stmt s(conn, sql);
  if (!s.ok()) return fail(s.error());
  for (const auto& key : keys) TRY(s.reset().bind(1, key).run());
  return {};
}

}  // namespace

Result<void> settings_merge(sqlite3* conn) {
  auto theirs = local_keys(conn, "SELECT key FROM main.settings");
  if (!theirs) return std::move(theirs).take_error();
  TRY(run_each(conn, "DELETE FROM main.settings WHERE key = ?1", *theirs));
  auto mine = local_keys(conn, "SELECT key FROM l.settings");
  if (!mine) return std::move(mine).take_error();
  // SELECT * fills the columns by position, so both settings tables need the same columns in the
  // same order.
  TRY(run_each(conn, "INSERT INTO main.settings SELECT * FROM l.settings WHERE key = ?1", *mine));

  for (std::string_view table : notes_index_tables) {
    Stmt has(conn, "SELECT count(*) FROM main.sqlite_master WHERE type = 'table' AND name = ?1");
    if (!has.ok()) return fail(has.error());
    has.bind(1, table);
    if (!has.step()) return fail(has.failed() ? has.error() : sql_error(conn));
    if (has.int64(0) == 0) continue;
    // SELECT * would leave out the rowid and the entries would be numbered afresh, so this table
    // names its columns.
    if (table == "chunks_fts") {
      TRY(sql_exec(conn,
                   "DELETE FROM main.chunks_fts; INSERT INTO main.chunks_fts (rowid, title, heading, text) "
                   "SELECT rowid, title, heading, text FROM l.chunks_fts;"));
    } else {
      const std::string t = ident_quote(table);
      TRY(sql_exec(conn, "DELETE FROM main." + t + "; INSERT INTO main." + t + " SELECT * FROM l." + t + ";"));
    }
  }
  return {};
}
