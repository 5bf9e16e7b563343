#pragma once
// The baselines the benchmarks stand their commands beside: a statement prepared, bound and read
// with the SQLite C API alone, as a bare caller would, with nothing built from its rows.
#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace bare_sql {

// A value bound to ?1, ?2, ... in order.
using Value = std::variant<std::nullptr_t, int64_t, double, std::string>;

// Steps through every row and touches every column as its stored kind, the least any reader does.
inline size_t read_all(sqlite3_stmt* s) {
  size_t bytes = 0;
  while (sqlite3_step(s) == SQLITE_ROW) {
    for (int c = 0, n = sqlite3_column_count(s); c < n; ++c) {
      switch (sqlite3_column_type(s, c)) {
        case SQLITE_INTEGER:
          bytes += static_cast<size_t>(sqlite3_column_int64(s, c) & 1);
          break;
        case SQLITE_FLOAT:
          bytes += sqlite3_column_double(s, c) > 0;
          break;
        case SQLITE_TEXT:
          bytes += static_cast<size_t>(sqlite3_column_bytes(s, c)) + (sqlite3_column_text(s, c) != nullptr);
          break;
        default:
          break;
      }
    }
  }
  return bytes;
}

// Binds `params` from ?1 on to a prepared statement (after a reset when it ran before).
inline void bind(sqlite3_stmt* s, const std::vector<Value>& params) {
  sqlite3_reset(s);
  for (size_t i = 0; i < params.size(); ++i) {
    const int n = static_cast<int>(i + 1);
    if (auto v = std::get_if<int64_t>(&params[i]))
      sqlite3_bind_int64(s, n, *v);
    else if (auto d = std::get_if<double>(&params[i]))
      sqlite3_bind_double(s, n, *d);
    else if (auto t = std::get_if<std::string>(&params[i]))
      sqlite3_bind_text(s, n, t->c_str(), -1, SQLITE_TRANSIENT);
    else
      sqlite3_bind_null(s, n);
  }
}

// Prepares `sql` and binds `params`; the caller finalizes.
inline sqlite3_stmt* prepare(sqlite3* conn, const std::string& sql, const std::vector<Value>& params) {
  sqlite3_stmt* s = nullptr;
  sqlite3_prepare_v2(conn, sql.c_str(), -1, &s, nullptr);
  bind(s, params);
  return s;
}

// Prepares, binds and reads the statement once.
inline size_t query(sqlite3* conn, const std::string& sql, const std::vector<Value>& params) {
  sqlite3_stmt* s = prepare(conn, sql, params);
  size_t out = read_all(s);
  sqlite3_finalize(s);
  return out;
}

inline void write(sqlite3* conn, const std::string& sql, const std::vector<Value>& params) {
  sqlite3_stmt* s = prepare(conn, sql, params);
  sqlite3_step(s);
  sqlite3_finalize(s);
}

}  // namespace bare_sql
