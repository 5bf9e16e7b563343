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

// The answer for a wait on another connection's writer that ran out (SQLITE_BUSY after the busy
// time-out); sql_error and every failure of this layer give it in place of the library's text.
inline constexpr std::string_view sql_busy_message = "banco ocupado por outro processo do Quorvelle; tente de novo";
// The answer for a write that found the disk (or the database's page limit) full, in place of
// the library's "database or disk is full".
inline constexpr std::string_view sql_full_message =
    "o disco está cheio: libere espaço no disco e tente de novo (nada desta ação foi gravado)";

// The text for a result code of the library with no connection to ask: the answers above for a
// busy or full database, Portuguese ones for a disk that fails or a file that does not open
// (sql_error names the database's file in them), otherwise the library's own text.
std::string sql_code_text(int rc);

// Begins a transaction that takes the write lock at once (BEGIN IMMEDIATE). A deferred one that
// has read cannot wait for another connection's writer: its first write fails at once. This one
// waits the busy time-out at its begin, so every transaction that may write begins here.
Result<void> sql_begin(sqlite3* db);

// A savepoint `name`, nested in the caller's transaction when one is open; the outermost one is
// a transaction begun with sql_begin instead (a SAVEPOINT outside any transaction would begin a
// deferred one). Rolled back when dropped open without commit().
class SqlSavepoint {
 public:
  SqlSavepoint(sqlite3* db, std::string_view name) : db_(db), name_(name) {}
  ~SqlSavepoint();
  SqlSavepoint(const SqlSavepoint&) = delete;
  SqlSavepoint& operator=(const SqlSavepoint&) = delete;

  Result<void> begin();
  // Commits the outermost one, releases a nested one. On failure it stays open (and is rolled
  // back when dropped).
  Result<void> commit();

 private:
  sqlite3* db_;
  std::string name_;
  bool outermost_ = false;
  bool open_ = false;
};

// Runs `work` inside a savepoint (a transaction of its own when none is open, nested in the
// caller's otherwise) and keeps it only when the work succeeded; any failure rolls back every
// write of the work and leaves the caller's transaction open.
template <class T, class F>
Result<T> sql_atomically(sqlite3* db, F&& work) {
  SqlSavepoint sp(db, "quorvelle_work");
  if (auto begun = sp.begin(); !begun) return std::move(begun).take_error();
  Result<T> r = work();
  if (r) {
    auto kept = sp.commit();
    if (kept) return r;
    r = std::move(kept).take_error();
  }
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
  // The text of a column of the current row without a copy; valid until the next step or reset.
  std::string_view text_view(int col) const {
    auto p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, col));
    return p ? std::string_view(p, static_cast<size_t>(sqlite3_column_bytes(stmt_, col))) : std::string_view();
  }
  // The same for a column that holds text, none for any other kind.
  std::optional<std::string_view> text_only(int col) const {
    if (sqlite3_column_type(stmt_, col) != SQLITE_TEXT) return std::nullopt;
    return text_view(col);
  }
  // An integer column's value, none for any other kind.
  std::optional<int64_t> integer_only(int col) const {
    if (sqlite3_column_type(stmt_, col) != SQLITE_INTEGER) return std::nullopt;
    return sqlite3_column_int64(stmt_, col);
  }
  bool is_null(int col) const { return sqlite3_column_type(stmt_, col) == SQLITE_NULL; }
  // The stored kind of a column of the current row: SQLITE_INTEGER, SQLITE_TEXT, SQLITE_NULL, ...
  int kind(int col) const { return sqlite3_column_type(stmt_, col); }
  std::optional<std::string> opt_text(int col) const;
  std::optional<int64_t> opt_int64(int col) const;
  // How many columns a row has, and a column's name as the query gives it.
  int columns() const { return stmt_ ? sqlite3_column_count(stmt_) : 0; }
  const char* name(int col) const { return sqlite3_column_name(stmt_, col); }

 private:
  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
  std::string error_;
};
