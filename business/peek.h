#pragma once
// Browsing one cloud backup version read-only beside the live data: the one open view of the
// process (its decrypted plain copy "consulta-….db" in `tmp`), the browsing connection (the copy
// as `main`, the live file attached as `now`, query-only, never the AppDb connection), the five
// kinds of records with their comparison against the live rows, the lists, and bringing a deleted
// task, company (with its contacts) or transaction back into the live data.
//
// Locks: the open lock serialises cloud_peek_open and only it takes it; the view lock guards the
// view and is held only to read, replace or take it out. Open lock first, view lock inside. The
// app lock's hook calls peek_close while it holds the database and lock-state mutexes, so the
// view lock comes after those two and nothing here waits for them while holding it.
#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "business/sync/value.h"
#include "common/json.h"
#include "common/result.h"
#include "common/sql.h"
#include "db.h"

inline constexpr std::string_view peek_none_open = "nenhuma versão aberta para consulta";

// One kind of record that can be browsed; the key is also its table.
struct PeekKind {
  std::string_view key;
  std::vector<std::string_view> compared;
  bool can_bring = false;
  bool newest_first = false;
  std::string select;  // id, title, sub, body, ord of every row, with "{s}" for the schema
};

// The five kinds in tab order: projects, tasks, companies, documents, transactions.
const std::vector<PeekKind>& peek_kinds();

// The kind of a key, or "tipo inválido".
Result<const PeekKind*> peek_kind_find(std::string_view key);

// The kind's select over `schema` ("main": the version, "now": the live data).
std::string peek_kind_select(const PeekKind& kind, std::string_view schema);

// The column names of `table` in `schema`, in table order; empty on any failure.
std::vector<std::string> peek_table_columns(sqlite3* conn, std::string_view schema, std::string_view table);

// The comparison rows of a kind on the browsing connection: id, title, sub, body, ord and st
// ("deleted": no live row with that id and created_at; "changed": one of the compared columns
// present on both sides differs, nulls compared safely; "same" otherwise).
std::string peek_compare_sql(sqlite3* conn, const PeekKind& kind);

struct PeekKindCount {
  std::string kind;
  int64_t total = 0;
  int64_t deleted = 0;
  int64_t changed = 0;
};
OJson peek_kind_count_json(const PeekKindCount& c);

// The three counts of a kind; 0, 0, 0 when its query fails (a version's table lacks a column).
PeekKindCount peek_kind_count(sqlite3* conn, const PeekKind& kind);
// One count per kind, in tab order.
std::vector<PeekKindCount> peek_tab_counts(sqlite3* conn);

// A new browsing connection: `copy` as main (plain), `live` attached as `now` with the process's
// database key, then query-only. The database's text on failure.
Result<Conn> peek_connect(const std::filesystem::path& copy, const std::filesystem::path& live);

// Closes the open view (its copy deleted) when `token` is none or is the view's token; otherwise,
// or with nothing open, changes nothing. Never fails.
void peek_close(const std::optional<std::string>& token);

// The open view's copy, or peek_none_open.
Result<std::filesystem::path> peek_copy_path();

struct PeekStatus {
  std::string file;
  std::string at;
};
// The open view's file and time, or none.
std::optional<PeekStatus> peek_status();

using RowMap = std::map<std::string, SqlValue>;

// The map's values under `names`, in that order; NULL for a name the map lacks.
std::vector<SqlValue> peek_row_values(const std::vector<std::string>& names, const RowMap& row);

// On the live connection with the version attached as `peek`: copies the version's row `id` of
// `table` into the live table (columns both have; `overrides` on top), repairing references
// whose targets are gone (a task's column to its project's first, others to null, a required one
// refused with the deletion notice) and taking a new id when the live table holds `id`. The new
// row's id, or the failure.
Result<int64_t> peek_row_copy(sqlite3* conn, std::string_view table, int64_t id, const RowMap& overrides);

// What peek_row_copy reads of a table's make-up, kept for the next rows of the same table within
// one copy, where the schema cannot change: a company brings its contacts one by one.
struct PeekTableShape {
  struct Fk {
    std::string from, table, to;
  };
  std::vector<std::string> cols;  // in the live table and the version both
  bool read_rest = false;         // required and fks below are read
  std::vector<std::string> required;
  std::vector<Fk> fks;
};
using PeekShapes = std::map<std::string, PeekTableShape, std::less<>>;
Result<int64_t> peek_row_copy(sqlite3* conn, std::string_view table, int64_t id, const RowMap& overrides,
                              PeekShapes& shapes);

// --- the commands ---

// `cloud_peek_open`: opens the version `file` of the backup folder for browsing, closing any
// open view first; answers {token, file, at, device, tabs}.
Result<OJson> cloud_peek_open(AppDb& db, const std::string& file);
// `cloud_peek_tabs`: the counts of the open view, without the database lock.
Result<OJson> cloud_peek_tabs(AppDb& db);
// `cloud_peek_list`: at most 300 records of a kind, deleted first, then changed, then the same;
// `filter` "deleted" or "changed" keeps those, anything else all; `q` searches the three texts.
Result<OJson> cloud_peek_list(AppDb& db, const std::string& kind, const std::string& filter, const std::string& q);
// `cloud_peek_bring`: brings a deleted record (a company with its contacts) back in one
// transaction; audit "cloud.peek_bring" {file, id, kind, newId}. Answers the live id.
Result<Json> cloud_peek_bring(AppDb& db, const std::string& kind, int64_t id);
// `cloud_peek_close`: peek_close with the token; null.
Result<void> cloud_peek_close(const std::optional<std::string>& token);
