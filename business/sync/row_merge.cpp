#include "business/sync/row_merge.h"

#include <array>
#include <cmath>
#include <future>
#include <optional>
#include <string_view>
#include <system_error>

#include "common/base64.h"
#include "lib/settings.h"

namespace {

bool values_equal(const SqlRow& a, const SqlRow& b) { return a == b; }

std::vector<Json> row_json_list(const SqlRow& row) {
  std::vector<Json> out;
  out.reserve(row.size());
  for (const auto& v : row) out.push_back(sql_value_json(v));
  return out;
}

// Numbered series whose numbers both computers issue on their own: a new row of this computer
// that repeats a number the other computer issued meanwhile takes the next free one.
struct NumberSeries {
  std::string_view table;
  std::array<std::string_view, 2> scope;  // the columns the numbers count within; "" unused
  std::string_view number;
};
constexpr std::array<NumberSeries, 2> number_series = {{
    {"documents", {"scope", "kind"}, "number"},
    {"client_reports", {"scope", ""}, "number"},
}};

std::optional<size_t> column_at(const SyncTable& t, std::string_view name) {
  for (size_t i = 0; i < t.columns.size(); ++i)
    if (t.columns[i] == name) return i;
  return std::nullopt;
}

// The last statement broke a constraint (a unique index): the row cannot go in as it is, but the
// database is sound and the merge goes on.
bool refused_by_constraint(sqlite3* conn) { return (sqlite3_errcode(conn) & 0xff) == SQLITE_CONSTRAINT; }

using RowWrite = Result<void> (*)(sqlite3*, const SyncTable&, const SqlRow&);

// Writes (inserts or updates) a local row refused because its number is taken, with the series'
// next free number. None when the table has no series or the number is not taken after all
// (nothing tried); else the row as written, or the message of the second refusal.
std::optional<Result<SqlRow>> write_renumbered(sqlite3* conn, const SyncTable& t, SqlRow row, RowWrite write,
                                               MergeOutcome& out) {
  const NumberSeries* series = nullptr;
  for (const auto& s : number_series)
    if (s.table == t.name) series = &s;
  if (!series) return std::nullopt;
  auto number = column_at(t, series->number);
  if (!number || row[*number].type != SQLITE_INTEGER || t.key.size() != 1) return std::nullopt;
  std::string where;
  SqlRow params;
  for (std::string_view c : series->scope) {
    if (c.empty()) continue;
    auto at = column_at(t, c);
    if (!at) return std::nullopt;
    where += (where.empty() ? "" : " AND ") + sql_ident_quote(c) + " IS ?";
    params.push_back(row[*at]);
  }
  const std::string table = "main." + sql_ident_quote(t.name);
  const std::string num = sql_ident_quote(series->number);
  auto scalar = [&](const std::string& sql, const SqlRow& p) -> std::optional<int64_t> {
    sqlite3_stmt* s = nullptr;
    std::optional<int64_t> v;
    if (sqlite3_prepare_v2(conn, sql.c_str(), -1, &s, nullptr) == SQLITE_OK) {
      int i = 1;
      for (const auto& x : p) sql_value_bind(s, i++, x);
      if (sqlite3_step(s) == SQLITE_ROW) v = sqlite3_column_int64(s, 0);
    }
    sqlite3_finalize(s);
    return v;
  };
  // Taken by another row: an update's own row holds its old number, not this one.
  const std::string key_col = sql_ident_quote(t.columns[t.key[0]]);
  SqlRow taken_params = params;
  taken_params.push_back(row[*number]);
  taken_params.push_back(row[t.key[0]]);
  auto taken =
      scalar("SELECT count(*) FROM " + table + " WHERE " + where + " AND " + num + " IS ? AND " + key_col + " IS NOT ?",
             taken_params);
  if (!taken || *taken == 0) return std::nullopt;
  auto next = scalar("SELECT coalesce(max(" + num + "), 0) + 1 FROM " + table + " WHERE " + where, params);
  if (!next) return std::nullopt;
  const int64_t from = row[*number].i;
  row[*number].i = *next;
  auto again = write(conn, t, row);
  if (!again) return Result<SqlRow>(fail(again.error()));
  const SqlValue& id = row[t.key[0]];
  out.renumbered.push_back({t.name, id.type == SQLITE_INTEGER ? id.i : 0, from, *next});
  return Result<SqlRow>(std::move(row));
}

// Writes a local row that the result lacks. Gives the row as written (its number may have moved),
// or none when the result refused it: then it is listed as skipped and kept for the review.
std::optional<SqlRow> insert_or_keep(sqlite3* conn, const SyncTable& t, const std::string& key, const SqlRow& l,
                                     MergeOutcome& out) {
  auto ins = row_insert_main(conn, t, l);
  if (ins) return l;
  std::string refusal = ins.error();
  if (auto again = write_renumbered(conn, t, l, row_insert_main, out)) {
    if (*again) return std::move(**again);
    refusal = again->error();
  }
  out.skipped.push_back(t.name + ": " + refusal);
  out.conflicts.push_back(conflict_make(t, key, &l, nullptr, false));
  return std::nullopt;
}

// Writes this computer's version over the remote row. A version the result refuses for its number
// takes the next free one; refused for another constraint (a name the other computer took
// meanwhile), the remote row stays, the refusal is listed as skipped and the local row waits in
// the review. Any other failure stops the merge. True when the local version went in.
Result<bool> update_or_keep(sqlite3* conn, const SyncTable& t, const std::string& key, const SqlRow& l, const SqlRow& r,
                            MergeOutcome& out) {
  auto up = row_update_main(conn, t, l);
  if (up) return true;
  if (!refused_by_constraint(conn)) return fail(up.error());
  std::string refusal = up.error();
  if (auto again = write_renumbered(conn, t, l, row_update_main, out)) {
    if (*again) return true;
    refusal = again->error();
  }
  out.skipped.push_back(t.name + ": " + refusal);
  out.conflicts.push_back(conflict_make(t, key, &l, &r, false));
  return false;
}

// Both computers changed the row: each column one of them changed takes that change; a column
// both changed differently keeps the remote value unless the local row is newer.
Result<void> column_merge(sqlite3* conn, const SyncTable& t, const std::string& key, const SqlRow& b, const SqlRow& l,
                          const SqlRow& r, MergeOutcome& out) {
  SqlRow merged = r;
  std::vector<std::string> clash;
  for (size_t i = 0; i < t.columns.size(); ++i) {
    if (t.updated_col && *t.updated_col == i) continue;
    if (l[i] == r[i] || l[i] == b[i]) continue;
    if (r[i] == b[i])
      merged[i] = l[i];
    else
      clash.push_back(t.columns[i]);
  }
  const bool newer = merge_local_newer(t, l, r);
  if (t.updated_col && newer) merged[*t.updated_col] = l[*t.updated_col];
  if (newer && !clash.empty())
    for (size_t i = 0; i < t.columns.size(); ++i)
      if (!(l[i] == b[i]) && !(l[i] == r[i]) && !(b[i] == r[i])) merged[i] = l[i];
  auto written = update_or_keep(conn, t, key, merged, r, out);
  if (!written) return std::move(written).take_error();
  if (!*written) return {};
  if (!clash.empty()) out.conflicts.push_back(conflict_make(t, key, &l, &r, newer, std::move(clash)));
  ++out.updated;
  return {};
}

}  // namespace

Conflict conflict_make(const SyncTable& t, const std::string& key, const SqlRow* local, const SqlRow* remote,
                       bool local_kept, std::vector<std::string> clash) {
  Conflict c;
  c.table = t.name;
  c.key = key;
  c.cols = t.columns;
  if (local) c.local = row_json_list(*local);
  if (remote) c.remote = row_json_list(*remote);
  c.chosen = local_kept ? "local" : "remote";
  c.clash = std::move(clash);
  return c;
}

std::optional<size_t> merge_number_column(const SyncTable& t) {
  for (const auto& s : number_series)
    if (s.table == t.name) return column_at(t, s.number);
  return std::nullopt;
}

Json merge_outcome_audit(const MergeOutcome& o, std::string_view from) {
  Json renumbered = Json::array();
  for (const auto& r : o.renumbered)
    renumbered.push_back(Json{{"table", r.table}, {"id", r.id}, {"from", r.from}, {"to", r.to}});
  Json j{{"from", from},           {"auto", o.inserted + o.updated + o.deleted},
         {"inserted", o.inserted}, {"updated", o.updated},
         {"deleted", o.deleted},   {"remapped", o.remapped},
         {"restored", o.restored}, {"renumbered", renumbered},
         {"skipped", o.skipped},   {"conflicts", o.conflicts.size()}};
  if (o.theirs_yielded) j["yielded"] = "other";
  return j;
}

Json sql_value_json(const SqlValue& v) {
  switch (v.type) {
    case SQLITE_INTEGER:
      return v.i;
    case SQLITE_FLOAT:
      if (!std::isfinite(v.d)) return nullptr;
      return v.d;
    case SQLITE_TEXT:
      return v.s;
    case SQLITE_BLOB:
      return Json{{"blob", base64_encode(v.s)}};
    default:
      return nullptr;
  }
}

namespace {

// One value as json_write gives its sql_value_json.
void value_text_append(std::string& out, const SqlValue& v) {
  switch (v.type) {
    case SQLITE_INTEGER:
      number_json(out, v.i);
      break;
    case SQLITE_FLOAT:
      number_json(out, v.d);
      break;
    case SQLITE_TEXT:
      text_json(out, v.s);
      break;
    case SQLITE_BLOB:
      out += "{\"blob\":";
      text_json(out, base64_encode(v.s));
      out += '}';
      break;
    default:
      out += "null";
  }
}

}  // namespace

void merge_key_text_append(std::string& out, const SqlRow& values, const std::vector<bool>* left_out) {
  // Written straight to text, byte for byte what json_write gives for the array of sql_value_json.
  out += '[';
  bool first = true;
  for (size_t i = 0; i < values.size(); ++i) {
    if (left_out && (*left_out)[i]) continue;
    if (!first) out += ',';
    first = false;
    value_text_append(out, values[i]);
  }
  out += ']';
}

std::string merge_key_text(const SqlRow& values) {
  std::string out;
  merge_key_text_append(out, values, nullptr);
  return out;
}

RowIndex merge_rows_by_key(const SyncTable& t, std::vector<SqlRow> rows) {
  RowIndex idx;
  idx.rows.reserve(rows.size());
  idx.at.reserve(rows.size());
  for (auto& row : rows) {
    // The key's values as merge_key_text writes them, without copying them out of the row.
    std::string key;
    if (t.key.empty()) {
      merge_key_text_append(key, row, nullptr);
    } else {
      key += '[';
      for (size_t i = 0; i < t.key.size(); ++i) {
        if (i) key += ',';
        value_text_append(key, row[t.key[i]]);
      }
      key += ']';
    }
    auto [it, fresh] = idx.at.try_emplace(key, idx.rows.size());
    if (!fresh) {
      if (!t.key.empty()) {
        idx.rows[it->second].second = std::move(row);
        continue;
      }
      const std::string plain = key;
      for (uint64_t n = 1;; ++n) {
        key = plain + "#" + std::to_string(n);
        if (!idx.at.contains(key)) break;
      }
      idx.at.emplace(key, idx.rows.size());
    }
    idx.rows.emplace_back(std::move(key), std::move(row));
  }
  return idx;
}

bool merge_local_newer(const SyncTable& t, const SqlRow& local, const SqlRow& remote) {
  if (!t.updated_col) return false;
  const SqlValue& l = local[*t.updated_col];
  const SqlValue& r = remote[*t.updated_col];
  if (l.type != SQLITE_TEXT || r.type != SQLITE_TEXT) return false;
  return l.s > r.s;  // std::string compares bytes as unsigned char, a prefix sorting first
}

std::vector<SqlRow> merge_drop_local_settings(bool is_settings, std::vector<SqlRow> rows) {
  if (!is_settings) return rows;
  std::erase_if(rows,
                [](const SqlRow& r) { return !r.empty() && r[0].type == SQLITE_TEXT && setting_is_local(r[0].s); });
  return rows;
}

Result<RowIndex> merge_table(sqlite3* conn, const SyncTable& t, std::vector<SqlRow> base, std::vector<SqlRow> local,
                             std::vector<SqlRow> remote, MergeOutcome& out, RowIndex* base_kept) {
  const bool settings = t.name == "settings";
  auto by_key = [&t, settings](std::vector<SqlRow> rows) {
    return merge_rows_by_key(t, merge_drop_local_settings(settings, std::move(rows)));
  };
  // A large table's three sides are indexed at once, two of them on threads of their own.
  std::future<RowIndex> base_indexed, local_indexed;
  // The rows move in the thread, so a side whose thread is not to be had is still here for below.
  if (base.size() + local.size() + remote.size() >= 20000) {
    try {
      base_indexed = std::async(std::launch::async, [&] { return by_key(std::move(base)); });
    } catch (const std::system_error&) {
    }
    try {
      local_indexed = std::async(std::launch::async, [&] { return by_key(std::move(local)); });
    } catch (const std::system_error&) {
    }
  }
  const RowIndex R = by_key(std::move(remote));
  RowIndex B = base_indexed.valid() ? base_indexed.get() : by_key(std::move(base));
  RowIndex L = local_indexed.valid() ? local_indexed.get() : by_key(std::move(local));

  for (const auto& [k, l] : L.rows) {
    const SqlRow* b = B.find(k);
    const SqlRow* r = R.find(k);
    if (b && r) {
      if (values_equal(l, *b) || values_equal(l, *r)) continue;
      if (values_equal(*r, *b)) {
        auto written = update_or_keep(conn, t, k, l, *r, out);
        if (!written) return std::move(written).take_error();
        if (*written) ++out.updated;
      } else {
        TRY(column_merge(conn, t, k, *b, l, *r, out));
      }
    } else if (b) {
      if (values_equal(l, *b)) continue;
      if (auto written = insert_or_keep(conn, t, k, l, out))
        out.conflicts.push_back(conflict_make(t, k, &*written, nullptr, true));
    } else if (r) {
      if (values_equal(l, *r)) continue;
      bool newer = merge_local_newer(t, l, *r);
      if (newer) {
        auto written = update_or_keep(conn, t, k, l, *r, out);
        if (!written) return std::move(written).take_error();
        if (!*written) continue;  // kept for the review already
      }
      out.conflicts.push_back(conflict_make(t, k, &l, r, newer));
    } else if (insert_or_keep(conn, t, k, l, out)) {
      ++out.inserted;
    }
  }

  for (const auto& [k, b] : B.rows) {
    if (L.find(k)) continue;
    const SqlRow* r = R.find(k);
    if (!r) continue;
    if (values_equal(*r, b)) {
      TRY(row_delete_main(conn, t, *r));
      ++out.deleted;
    } else {
      out.conflicts.push_back(conflict_make(t, k, nullptr, r, false));
    }
  }
  if (base_kept) *base_kept = std::move(B);
  return L;
}
