/*
 * Reads the layout of the main schema's tables from SQLite and builds the statements that delete,
 * insert or update one row of them. sync_table_catalogue describes the tables; the row functions
 * take such a description and a row whose values stand in the order of its columns. Names are
 * quoted into the SQL text, while values are bound by run_row. A table without a primary key is
 * matched by its whole row, and row_key_values and row_key_where have to agree on that and on the
 * key's order.
 */
#include "business/sync/catalogue.h"

#include <algorithm>
#include <utility>

#include "business/sync/local_settings.h"
#include "common/sql.h"

namespace {

bool ascii_iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

std::string ascii_upper(std::string text) {
  for (char& ch : text)
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
  return text;
}

bool notes_index_table(std::string_view name) {
  for (std::string_view t : notes_index_tables) {
    if (name == t) return true;
    // A longer name matches only when an underscore follows the listed one: for an entry "abc",
    // "abc_data" matches and "abcd" does not.
    if (name.size() > t.size() && name.starts_with(t) && name[t.size()] == '_') return true;
  }
  return false;
}

// Owns one statement for the length of a scope. A failed prepare leaves `s` null with the reason
// in `error`, and finalizing null does nothing. Copying is off because two owners would finalize
// the same statement twice.
struct Prepared {
  sqlite3_stmt* s = nullptr;
  std::string error;
  Prepared(sqlite3* conn, const std::string& sql) {
    if (sqlite3_prepare_v2(conn, sql.c_str(), static_cast<int>(sql.size()), &s, nullptr) != SQLITE_OK)
      error = sql_error(conn);
  }
  ~Prepared() { sqlite3_finalize(s); }
  Prepared(const Prepared&) = delete;
  Prepared& operator=(const Prepared&) = delete;
};

std::string joined(const std::vector<std::string>& parts, std::string_view sep) {
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i) out += sep;
    out += parts[i];
  }
  return out;
}

// `skip` is set for a virtual table; the description returned with it is empty and must not be
// used.
Result<SyncTable> table_read(sqlite3* conn, const std::string& name, bool& skip) {
  skip = false;
  std::string create;
  {
    Stmt s(conn, "SELECT sql FROM main.sqlite_master WHERE name = ?1");
    if (!s.ok()) return fail(s.error());
    s.bind(1, name);
    if (!s.step() || s.kind(0) != SQLITE_TEXT) return fail(s.failed() ? s.error() : "no CREATE statement for " + name);
    create = ascii_upper(s.text(0));
  }
  if (create.starts_with("CREATE VIRTUAL")) {
    skip = true;
    return SyncTable{};
  }
  SyncTable t;
  t.name = name;
  std::vector<std::pair<int64_t, size_t>> places;
  std::vector<bool> integer;
  {
    Stmt s(conn, "PRAGMA main.table_info(" + sql_ident_quote(name) + ")");
    if (!s.ok()) return fail(s.error());
    while (s.step()) {
      // table_info gives the name in column 1, the declared type in 2, and in 5 the column's place
      // in the primary key, counted from 1, or 0 outside it.
      if (s.kind(1) != SQLITE_TEXT || s.kind(5) != SQLITE_INTEGER) continue;
      const size_t pos = t.columns.size();
      t.columns.push_back(s.text(1));
      const std::string type = s.kind(2) == SQLITE_TEXT ? s.text(2) : "";
      integer.push_back(ascii_iequals(type, "integer"));
      if (s.int64(5) > 0) places.emplace_back(s.int64(5), pos);
    }
  }
  // The key follows its declared order, not the table's: columns a, b with PRIMARY KEY (b, a) give
  // the pairs (2, 0) and (1, 1), sorted to the positions 1, 0.
  std::stable_sort(places.begin(), places.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [place, pos] : places) t.key.push_back(pos);
  // SQLite makes a single key column the rowid itself only when its type is exactly INTEGER, in
  // any case, and the table is not WITHOUT ROWID; a key declared INT does not count.
  t.rowid_key = t.key.size() == 1 && integer[t.key[0]] && create.find("WITHOUT ROWID") == std::string::npos;
  {
    Stmt s(conn, "PRAGMA main.foreign_key_list(" + sql_ident_quote(name) + ")");
    if (!s.ok()) return fail(s.error());
    while (s.step()) {
      if (s.kind(2) != SQLITE_TEXT || s.kind(3) != SQLITE_TEXT) continue;
      const std::string from = s.text(3);
      auto at = std::find(t.columns.begin(), t.columns.end(), from);
      if (at == t.columns.end()) continue;
      SyncForeignKey fk;
      fk.parent = s.text(2);
      fk.column = static_cast<size_t>(at - t.columns.begin());
      // SQLite reports NULL here when the constraint names no parent column and so means the
      // parent's primary key; that is kept as an empty text.
      fk.parent_column = s.kind(4) == SQLITE_TEXT ? s.text(4) : "";
      t.foreign_keys.push_back(std::move(fk));
    }
  }
  for (size_t i = 0; i < t.columns.size(); ++i)
    if (t.columns[i] == "updated_at") {
      t.updated_col = i;
      break;
    }
  return t;
}

Result<void> run_row(sqlite3* conn, const std::string& sql, const SqlRow& first, const SqlRow& second = {}) {
  Prepared p(conn, sql);
  if (!p.s) return fail(p.error);
  int i = 1;
  // Parameters are numbered from 1 straight through both rows, so an update passes its SET values
  // first and its WHERE values second.
  for (const auto* part : {&first, &second})
    for (const auto& v : *part)
      if (sql_value_bind(p.s, i++, v) != SQLITE_OK) return fail(sql_error(conn));
  const int rc = sqlite3_step(p.s);
  // The statement is stepped once; a row it returns is no error and is ignored.
  if (rc != SQLITE_DONE && rc != SQLITE_ROW) return fail(sql_error(conn));
  return {};
}

}  // namespace

std::string sql_ident_quote(std::string_view name) {
  std::string out = "\"";
  for (char ch : name) {
    // A quote inside the name is doubled, so a"b becomes "a""b" and cannot end the identifier
    // early.
    if (ch == '"') out += '"';
    out += ch;
  }
  return out + "\"";
}

Result<std::vector<SyncTable>> sync_table_catalogue(sqlite3* conn) {
  std::vector<std::string> names;
  {
    Stmt s(conn, "SELECT name FROM main.sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' ORDER BY name");
    if (!s.ok()) return fail(s.error());
    while (s.step())
      if (s.kind(0) == SQLITE_TEXT) names.push_back(s.text(0));
  }
  std::vector<SyncTable> out;
  for (const auto& name : names) {
    if (notes_index_table(name) || name == sync_origins_table) continue;
    bool skip = false;
    auto t = table_read(conn, name, skip);
    if (!t) return std::move(t).take_error();
    if (!skip) out.push_back(std::move(*t));
  }
  return out;
}

SqlRow row_key_values(const std::vector<size_t>& key, const SqlRow& row) {
  if (key.empty()) return row;
  SqlRow out;
  out.reserve(key.size());
  for (size_t pos : key) out.push_back(row[pos]);
  return out;
}

std::string row_key_where(const SyncTable& t) {
  std::vector<std::string> parts;
  // IS matches NULL with NULL, where = would match nothing; a row compared by all its columns
  // could otherwise not be found once one of them is NULL.
  if (t.key.empty())
    for (const auto& c : t.columns) parts.push_back(sql_ident_quote(c) + " IS ?");
  else
    for (size_t pos : t.key) parts.push_back(sql_ident_quote(t.columns[pos]) + " IS ?");
  return joined(parts, " AND ");
}

Result<void> row_delete_main(sqlite3* conn, const SyncTable& t, const SqlRow& row) {
  const std::string q = sql_ident_quote(t.name);
  // The inner SELECT picks one rowid, so where a table without a key holds identical rows, one of
  // them goes and the others stay.
  return run_row(conn,
                 "DELETE FROM main." + q + " WHERE rowid = (SELECT rowid FROM main." + q + " WHERE " +
                     row_key_where(t) + " LIMIT 1)",
                 row_key_values(t.key, row));
}

Result<void> row_insert_main(sqlite3* conn, const SyncTable& t, const SqlRow& row) {
  std::vector<std::string> cols, marks;
  for (const auto& c : t.columns) {
    cols.push_back(sql_ident_quote(c));
    marks.emplace_back("?");
  }
  return run_row(conn,
                 "INSERT INTO main." + sql_ident_quote(t.name) + " (" + joined(cols, ", ") + ") VALUES (" +
                     joined(marks, ", ") + ")",
                 row);
}

Result<void> row_update_main(sqlite3* conn, const SyncTable& t, const SqlRow& row) {
  std::vector<std::string> sets;
  for (const auto& c : t.columns) sets.push_back(sql_ident_quote(c) + " = ?");
  // SET and WHERE take the key from the same row, so an update never changes a row's key.
  return run_row(conn,
                 "UPDATE main." + sql_ident_quote(t.name) + " SET " + joined(sets, ", ") + " WHERE " + row_key_where(t),
                 row, row_key_values(t.key, row));
}

int sql_value_bind(sqlite3_stmt* s, int i, const SqlValue& v) {
  switch (v.type) {
    case SQLITE_INTEGER:
      return sqlite3_bind_int64(s, i, v.i);
    case SQLITE_FLOAT:
      return sqlite3_bind_double(s, i, v.d);
    case SQLITE_TEXT:
      // SQLITE_TRANSIENT has SQLite copy the bytes before returning, so `v` need not outlive the
      // call. The explicit size keeps zero bytes inside a text.
      return sqlite3_bind_text64(s, i, v.s.data(), v.s.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    case SQLITE_BLOB:
      return sqlite3_bind_blob64(s, i, v.s.data(), v.s.size(), SQLITE_TRANSIENT);
    default:
      return sqlite3_bind_null(s, i);
  }
}

Result<void> sql_run_values(sqlite3* conn, const std::string& sql, const SqlRow& params) {
  return run_row(conn, sql, params);
}
