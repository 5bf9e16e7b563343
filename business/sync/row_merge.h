#pragma once
// The decision rules of the three-way merge for one table: rows of the base, this computer (local)
// and the other computer (remote) matched by key text, every change that can be taken without doubt
// written into `main` (which starts as the remote copy), rows that both changed merged column by
// column, and every disagreement kept as a Conflict with the side the result now holds.
#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "business/sync/catalogue.h"
#include "business/sync/state.h"
#include "common/json.h"
#include "common/result.h"

// A local row, new or brought back, that took the next free number of its series because the
// other computer had issued the same one meanwhile.
struct MergeRenumbered {
  std::string table;
  int64_t id = 0;
  int64_t from = 0;
  int64_t to = 0;
  bool operator==(const MergeRenumbered&) const = default;
};

struct MergeOutcome {
  // "table: message" for each local row the result refused; each is also a conflict for the review
  std::vector<std::string> skipped;
  std::vector<Conflict> conflicts;
  uint64_t inserted = 0;
  uint64_t updated = 0;
  uint64_t deleted = 0;
  uint64_t remapped = 0;
  uint64_t restored = 0;
  std::vector<MergeRenumbered> renumbered;
  // the other computer's rows yielded: `skipped`, `renumbered` and the moved ids are about its rows
  bool theirs_yielded = false;
};

// The detail of the merge's audit entry: `from` the other computer, `auto` the changes merged
// without the user, and every count and list of the outcome.
Json merge_outcome_audit(const MergeOutcome& o, std::string_view from);

// Rows by key text, in the order they came.
struct RowIndex {
  std::vector<std::pair<std::string, SqlRow>> rows;
  std::unordered_map<std::string, size_t> at;

  const SqlRow* find(const std::string& key) const {
    auto it = at.find(key);
    return it == at.end() ? nullptr : &rows[it->second].second;
  }
};

// A disagreement for the review: each side's row (null where that side has none) and which of them
// the result holds.
Conflict conflict_make(const SyncTable& t, const std::string& key, const SqlRow* local, const SqlRow* remote,
                       bool local_kept, std::vector<std::string> clash = {});

// null, an integer, a number (a NaN or an infinity is null), a string, or {"blob": Base64}.
Json sql_value_json(const SqlValue& v);

// The values as one compact JSON array; empty text when it cannot be written.
std::string merge_key_text(const SqlRow& values);
// The same text appended to `out`, of the values whose place `left_out` (if given) does not mark.
void merge_key_text_append(std::string& out, const SqlRow& values, const std::vector<bool>* left_out);

// With a key, a key met again replaces the earlier row; without one, identical rows are told apart
// by "#1", "#2", ... after the key text.
RowIndex merge_rows_by_key(const SyncTable& t, std::vector<SqlRow> rows);

// The column of a table's numbered series (a document's number), whose values a merge may move.
std::optional<size_t> merge_number_column(const SyncTable& t);

// The local row is newer: the table has `updated_at`, both rows hold text there and the local text
// sorts after the remote one, byte by byte.
bool merge_local_newer(const SyncTable& t, const SqlRow& local, const SqlRow& remote);

// For the settings table, the rows whose key is local to a computer are left out.
std::vector<SqlRow> merge_drop_local_settings(bool is_settings, std::vector<SqlRow> rows);

// Merges one table into `main`, adding to `out`; gives the local rows by key text. Fails with the
// database's text when a write fails for any reason but a constraint. A local row that the result
// refuses (a new row, one this computer changed and the other deleted, or a changed one whose new
// values the other computer took meanwhile) takes the next free number of its series when its
// number is what clashes; otherwise it goes to `skipped` and becomes a conflict whose chosen side
// is "remote", the result holding the other computer's row or none. With `base_kept`, the base rows
// by key text are left there.
Result<RowIndex> merge_table(sqlite3* conn, const SyncTable& t, std::vector<SqlRow> base, std::vector<SqlRow> local,
                             std::vector<SqlRow> remote, MergeOutcome& out, RowIndex* base_kept = nullptr);
