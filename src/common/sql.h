#pragma once
// A thin layer over the SQLite C API: owned connections, prepared statements with bound
// parameters, and batches. Every failure is the library's own error text.
#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"

struct ConnClose {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
// An open connection owned by its holder; closed when dropped.
using Conn = std::unique_ptr<sqlite3, ConnClose>;

// The connection's latest error text.
std::string sql_error(sqlite3* db);

// Runs a batch of statements in text order.
Result<void> sql_exec(sqlite3* db, std::string_view sql);

// An SQL string literal: single quotes around it, each quote inside doubled.
std::string sql_quote(std::string_view text);

// Runs `work` inside a savepoint (a transaction of its own when none is open, nested in the
// caller's otherwise) and releases it only when the work succeeded; any failure rolls back every
// write of the work and leaves the caller's transaction open.
template <class T, class F>
Result<T> sql_atomically(sqlite3* db, F&& work) {
  if (auto begun = sql_exec(db, "SAVEPOINT quorvelle_work"); !begun) return std::move(begun).take_error();
  Result<T> r = work();
  if (r) {
    auto released = sql_exec(db, "RELEASE quorvelle_work");
    if (released) return r;
    r = std::move(released).take_error();
  }
  (void)sql_exec(db, "ROLLBACK TO quorvelle_work");
  (void)sql_exec(db, "RELEASE quorvelle_work");
  return r;
}

// One prepared statement. Parameters are numbered from 1 as in "?1".
class Stmt {
 public:
  // Prepares `sql`; on failure ok() is false and error() holds the library's text.
  Stmt(sqlite3* db, std::string_view sql);
  ~Stmt();
  Stmt(const Stmt&) = delete;
  Stmt& operator=(const Stmt&) = delete;

  bool ok() const { return stmt_ != nullptr; }
  const std::string& error() const { return error_; }

  Stmt& bind(int i, int64_t v);
  Stmt& bind(int i, std::string_view v);
  Stmt& bind(int i, const char* v) { return bind(i, std::string_view(v)); }
  Stmt& bind(int i, const std::string& v) { return bind(i, std::string_view(v)); }
  Stmt& bind(int i, double v);
  Stmt& bind(int i, std::nullptr_t);
  template <class T>
  Stmt& bind(int i, const std::optional<T>& v) {
    return v ? bind(i, *v) : bind(i, nullptr);
  }

  // Next row: true with a row, false when done; a failure is recorded in error() and answered false.
  bool step();
  // Runs a statement that gives no rows; the library's text on failure.
  Result<void> run();
  bool failed() const { return !error_.empty(); }
  // How many parameters the statement takes (the largest ?N); 0 when it did not prepare.
  int param_count() const { return stmt_ ? sqlite3_bind_parameter_count(stmt_) : 0; }
  Stmt& reset();

  int64_t int64(int col) const { return sqlite3_column_int64(stmt_, col); }
  double real(int col) const { return sqlite3_column_double(stmt_, col); }
  std::string text(int col) const;
  bool is_null(int col) const { return sqlite3_column_type(stmt_, col) == SQLITE_NULL; }
  // The stored kind of a column of the current row: SQLITE_INTEGER, SQLITE_TEXT, SQLITE_NULL, ...
  int kind(int col) const { return sqlite3_column_type(stmt_, col); }
  std::optional<std::string> opt_text(int col) const;
  std::optional<int64_t> opt_int64(int col) const;

 private:
  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
  std::string error_;
};
