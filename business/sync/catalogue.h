#pragma once
// The tables that take part in the two-computer merge, read from the database's own schema each
// time (only the notes index is left out by name), and the three row writes into `main` built
// from a table's entry and a row. Nothing here opens, attaches, locks or begins a transaction.
#include <sqlite3.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "business/sync/value.h"
#include "common/result.h"

struct SyncForeignKey {
  std::string parent;         // the referenced table, as the reference writes it
  size_t column = 0;          // the referencing column of this table
  std::string parent_column;  // empty when the reference names no column
};

struct SyncTable {
  std::string name;
  std::vector<std::string> columns;  // in the table's own order
  std::vector<size_t> key;           // primary-key columns in key order; empty without a key
  bool rowid_key = false;            // one INTEGER key column, so the key is the rowid
  std::optional<size_t> updated_col;
  std::vector<SyncForeignKey> foreign_keys;
};

// The name in double quotes, each double quote inside doubled. Every table and column name the
// sync writes into SQL goes through here.
std::string sql_ident_quote(std::string_view name);

// Every table of `main` in name order but SQLite's own, the notes index (and its full-text
// storage tables) and virtual tables. The database's text on failure, never a partial list.
Result<std::vector<SyncTable>> sync_table_catalogue(sqlite3* conn);

// The merge's own record of where the records it took in were made; it merges that table itself,
// so the catalogue leaves it out.
inline constexpr std::string_view sync_origins_table = "sync_origins";

// The row's values at the key positions, in key order; the whole row for a table without a key.
SqlRow row_key_values(const std::vector<size_t>& key, const SqlRow& row);

// "{col} IS ? AND ..." over the key columns (every column without a key); IS so nulls match.
std::string row_key_where(const SyncTable& t);

// Deletes one row with the row's key (one of several identical keyless rows). No match is no fault.
Result<void> row_delete_main(sqlite3* conn, const SyncTable& t, const SqlRow& row);
// Inserts the row with every column, its key included.
Result<void> row_insert_main(sqlite3* conn, const SyncTable& t, const SqlRow& row);
// Overwrites every column of the rows that have the row's key. No match is no fault.
Result<void> row_update_main(sqlite3* conn, const SyncTable& t, const SqlRow& row);

// Binds the value to parameter `i` with its own kind; SQLite's result code.
int sql_value_bind(sqlite3_stmt* s, int i, const SqlValue& v);
// Prepares `sql`, binds `params` from ?1 on and runs it once; the database's text on failure.
Result<void> sql_run_values(sqlite3* conn, const std::string& sql, const SqlRow& params);
