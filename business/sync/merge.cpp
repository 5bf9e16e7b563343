#include "business/sync/merge.h"

#include <algorithm>
#include <map>
#include <set>
#include <system_error>
#include <unordered_map>
#include <unordered_set>

#include "business/cloud/temp.h"
#include "business/sync/local_settings.h"
#include "common/files.h"
#include "common/sql.h"

namespace fs = std::filesystem;

namespace {

constexpr std::string_view versions_differ =
    "os dois computadores estão em versões diferentes do Quorvelle; atualize nos dois e tente de novo";

Result<Conn> file_open(const fs::path& path) {
  sqlite3* raw = nullptr;
  const int rc = sqlite3_open_v2(
      path.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, nullptr);
  Conn conn(raw);
  if (rc != SQLITE_OK) return fail(raw ? sql_error(raw) : std::string(sqlite3_errstr(rc)));
  return conn;
}

Result<std::vector<SqlRow>> table_rows(sqlite3* conn, std::string_view schema, const SyncTable& t) {
  std::string sql = "SELECT ";
  for (size_t i = 0; i < t.columns.size(); ++i) sql += (i ? ", " : "") + sql_ident_quote(t.columns[i]);
  sql += " FROM " + std::string(schema) + "." + sql_ident_quote(t.name);
  sqlite3_stmt* s = nullptr;
  if (sqlite3_prepare_v2(conn, sql.c_str(), -1, &s, nullptr) != SQLITE_OK) {
    std::string e = sql_error(conn);
    sqlite3_finalize(s);
    return fail(e);
  }
  std::vector<SqlRow> rows;
  const int n = sqlite3_column_count(s);
  int rc;
  while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
    SqlRow row;
    row.reserve(static_cast<size_t>(n));
    for (int c = 0; c < n; ++c) row.push_back(sql_value_read(s, c));
    rows.push_back(std::move(row));
  }
  sqlite3_finalize(s);
  if (rc != SQLITE_DONE) return fail(sql_error(conn));
  return rows;
}

std::unordered_set<int64_t> int_keys(const std::vector<SqlRow>& rows, size_t pos, int64_t& top, bool& any) {
  std::unordered_set<int64_t> out;
  out.reserve(rows.size());
  for (const auto& r : rows)
    if (r[pos].type == SQLITE_INTEGER) {
      out.insert(r[pos].i);
      if (!any || r[pos].i > top) top = r[pos].i;
      any = true;
    }
  return out;
}

using IdMap = std::unordered_map<int64_t, int64_t>;

// The key column is also a reference to a parent's key (a client's rate, a task's schedule): the
// row belongs to its parent and follows the parent's ids only.
bool key_is_reference(const SyncTable& t) {
  if (!t.rowid_key) return false;
  for (const auto& fk : t.foreign_keys)
    if (fk.column == t.key[0]) return true;
  return false;
}

struct Loaded {
  std::vector<SqlRow> base, local, remote;
};

// New local ids that the other computer used too move above every id either uses; the local rows
// that refer to them follow. Only the loaded local rows change.
void ids_remap(const std::vector<SyncTable>& cat, std::vector<Loaded>& rows, MergeOutcome& out) {
  std::map<std::string, IdMap> maps;
  for (size_t n = 0; n < cat.size(); ++n) {
    const SyncTable& t = cat[n];
    if (!t.rowid_key || key_is_reference(t)) continue;
    const size_t k = t.key[0];
    int64_t top = 0, unused = 0;
    bool any = false, unused_any = false;
    const auto base = int_keys(rows[n].base, k, unused, unused_any);
    const auto local = int_keys(rows[n].local, k, top, any), remote = int_keys(rows[n].remote, k, top, any);
    std::vector<int64_t> clashing;
    for (int64_t id : local)
      if (!base.contains(id) && remote.contains(id)) clashing.push_back(id);
    if (clashing.empty()) continue;
    std::sort(clashing.begin(), clashing.end());
    IdMap m;
    for (size_t i = 0; i < clashing.size(); ++i) m[clashing[i]] = top + 1 + static_cast<int64_t>(i);
    out.remapped += m.size();
    maps.emplace(t.name, std::move(m));
  }
  if (maps.empty()) return;

  std::map<std::string, std::string> key_column;
  for (const auto& t : cat)
    if (t.rowid_key) key_column[t.name] = t.columns[t.key[0]];

  for (size_t n = 0; n < cat.size(); ++n) {
    const SyncTable& t = cat[n];
    const IdMap* own = nullptr;
    if (auto it = maps.find(t.name); it != maps.end()) own = &it->second;
    std::vector<std::pair<size_t, const IdMap*>> pairs;
    for (const auto& fk : t.foreign_keys) {
      auto pm = maps.find(fk.parent);
      if (pm == maps.end()) continue;
      auto kc = key_column.find(fk.parent);
      if (!fk.parent_column.empty() && (kc == key_column.end() || kc->second != fk.parent_column)) continue;
      pairs.emplace_back(fk.column, &pm->second);
    }
    if (!own && pairs.empty()) continue;
    for (auto& row : rows[n].local) {
      if (own) {
        SqlValue& v = row[t.key[0]];
        if (v.type == SQLITE_INTEGER)
          if (auto it = own->find(v.i); it != own->end()) v.i = it->second;
      }
      for (const auto& [col, m] : pairs) {
        SqlValue& v = row[col];
        if (v.type == SQLITE_INTEGER)
          if (auto it = m->find(v.i); it != m->end()) v.i = it->second;
      }
    }
  }
}

std::optional<std::string> fk_from_column(sqlite3* conn, const std::string& child, int64_t id) {
  Stmt s(conn, "PRAGMA main.foreign_key_list(" + sql_ident_quote(child) + ")");
  if (!s.ok()) return std::nullopt;
  while (s.step())
    if (s.kind(0) == SQLITE_INTEGER && s.int64(0) == id && s.kind(3) == SQLITE_TEXT) return s.text(3);
  return std::nullopt;
}

struct Violation {
  std::string table;
  int64_t rowid;
  std::string parent;
  int64_t fkid;
};

// Parents that a row of the result refers to but the result lacks come back from the local rows,
// sweep after sweep (a parent's own parent in the next), at most eight.
Result<void> parents_repair(sqlite3* conn, const std::vector<SyncTable>& cat,
                            const std::map<std::string, RowIndex>& saved, MergeOutcome& out) {
  std::map<std::string, const SyncTable*> by_name;
  for (const auto& t : cat) by_name[t.name] = &t;
  for (int sweep = 0; sweep < 8; ++sweep) {
    std::vector<Violation> found;
    {
      Stmt s(conn, "PRAGMA main.foreign_key_check");
      if (!s.ok()) return fail(s.error());
      while (s.step()) {
        if (s.kind(0) != SQLITE_TEXT || s.kind(2) != SQLITE_TEXT || s.kind(3) != SQLITE_INTEGER) continue;
        if (s.kind(1) != SQLITE_INTEGER) continue;
        found.push_back({s.text(0), s.int64(1), s.text(2), s.int64(3)});
      }
    }
    if (found.empty()) return {};
    int repairs = 0;
    for (const auto& v : found) {
      auto parent = by_name.find(v.parent);
      if (parent == by_name.end()) continue;
      auto col = fk_from_column(conn, v.table, v.fkid);
      if (!col) continue;
      Stmt q(conn, "SELECT " + sql_ident_quote(*col) + " FROM main." + sql_ident_quote(v.table) + " WHERE rowid = ?1");
      if (!q.ok()) return fail(q.error());
      if (q.param_count() != 1) return fail("bind or column index out of range");
      q.bind(1, v.rowid);
      SqlValue value;
      if (q.step()) {
        if (q.kind(0) == SQLITE_INTEGER) {
          value.type = SQLITE_INTEGER;
          value.i = q.int64(0);
        } else if (q.kind(0) == SQLITE_TEXT) {
          value.type = SQLITE_TEXT;
          value.s = q.text(0);
        } else if (!q.is_null(0)) {
          continue;
        }
      } else if (q.failed()) {
        return fail(q.error());
      }
      const SyncTable& p = *parent->second;
      if (p.key.size() != 1) continue;
      auto rows = saved.find(p.name);
      if (rows == saved.end()) continue;
      const SqlRow* row = rows->second.find(merge_key_text({value}));
      if (!row) continue;
      if (row_insert_main(conn, p, *row)) {
        ++out.restored;
        ++repairs;
      }
    }
    if (repairs == 0) return {};
  }
  return {};
}

}  // namespace

Result<int64_t> db_file_user_version(const fs::path& path) {
  auto conn = file_open(path);
  if (!conn) return std::move(conn).take_error();
  Stmt s(conn->get(), "PRAGMA user_version");
  if (!s.ok()) return fail(s.error());
  if (!s.step()) return fail(s.failed() ? s.error() : sql_error(conn->get()));
  return s.int64(0);
}

Result<MergeOutcome> sync_merge(const fs::path& base, const fs::path& local, const fs::path& remote,
                                const fs::path& result) {
  int64_t versions[3];
  const fs::path* inputs[3] = {&base, &local, &remote};
  for (int i = 0; i < 3; ++i) {
    auto v = db_file_user_version(*inputs[i]);
    if (!v) return std::move(v).take_error();
    versions[i] = *v;
  }
  if (versions[0] != versions[1] || versions[1] != versions[2]) return fail(std::string(versions_differ));

  // A cut-short earlier merge may have left a journal beside the file, which must not be played
  // back onto the new copy.
  db_sidecars_remove(result);
  std::error_code ec;
  if (!fs::copy_file(remote, result, fs::copy_options::overwrite_existing, ec)) return fail(ec.message());
  auto opened = file_open(result);
  if (!opened) return std::move(opened).take_error();
  sqlite3* conn = opened->get();

  TRY(sql_exec(conn, "PRAGMA foreign_keys = OFF;"));
  for (auto [path, alias] : {std::pair{&base, "b"}, std::pair{&local, "l"}}) {
    Stmt a(conn, std::string("ATTACH DATABASE ?1 AS ") + alias);
    if (!a.ok()) return fail(a.error());
    TRY(a.bind(1, path->string()).run());
  }
  auto catalogue = sync_table_catalogue(conn);
  if (!catalogue) return std::move(catalogue).take_error();
  const std::vector<SyncTable>& cat = *catalogue;

  std::vector<Loaded> rows(cat.size());
  for (size_t n = 0; n < cat.size(); ++n) {
    auto b = table_rows(conn, "b", cat[n]);
    if (!b) return std::move(b).take_error();
    auto l = table_rows(conn, "l", cat[n]);
    if (!l) return std::move(l).take_error();
    auto r = table_rows(conn, "main", cat[n]);
    if (!r) return std::move(r).take_error();
    rows[n] = {std::move(*b), std::move(*l), std::move(*r)};
  }

  MergeOutcome out;
  ids_remap(cat, rows, out);

  TRY(sql_exec(conn, "BEGIN"));
  std::map<std::string, RowIndex> saved;
  for (size_t n = 0; n < cat.size(); ++n) {
    auto l =
        merge_table(conn, cat[n], std::move(rows[n].base), std::move(rows[n].local), std::move(rows[n].remote), out);
    if (!l) return std::move(l).take_error();
    saved.emplace(cat[n].name, std::move(*l));
  }
  TRY(settings_merge(conn));
  TRY(parents_repair(conn, cat, saved, out));
  test_crash_point("merge-rows-written");
  TRY(sql_exec(conn, "COMMIT"));
  TRY(sql_exec(conn, "DETACH DATABASE b; DETACH DATABASE l;"));

  Stmt check(conn, "PRAGMA integrity_check");
  if (!check.ok()) return fail(check.error());
  if (!check.step()) return fail(check.failed() ? check.error() : sql_error(conn));
  const std::string verdict = check.is_null(0) ? "" : check.text(0);
  if (verdict != "ok") return fail("a junção deu um banco com problema: " + verdict);
  return out;
}
