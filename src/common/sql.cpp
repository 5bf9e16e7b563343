/*
 * Wraps SQLite calls so that a failure comes back as text for the user. Result codes pass through
 * code_message first, and SQLite's own wording serves for the rest. sql_exec also carries the
 * transaction statements that SqlSavepoint issues on begin, commit and destruction. Stmt keeps its
 * latest error, which step() records and run() turns into a Result.
 */
#include "common/sql.h"

namespace {

// The database file of `db`, for a message that says where; empty when it has none.
std::string file_of(sqlite3* db) {
  const char* f = db ? sqlite3_db_filename(db, "main") : nullptr;
  // The name is null or empty for an in-memory or temporary database; the message then omits the
  // place.
  return f && *f ? std::string(" em ") + f : std::string();
}

// The library's codes whose own text would reach the user in English and leave them guessing;
// with `db`, the disk's failures name the database's file.
std::optional<std::string> code_message(int rc, sqlite3* db = nullptr) {
  // The low byte is the primary code: the extended SQLITE_IOERR_READ, 266, masks to 10,
  // SQLITE_IOERR.
  switch (rc & 0xff) {
    case SQLITE_BUSY:
      return std::string(sql_busy_message);
    case SQLITE_FULL:
      return std::string(sql_full_message);
    case SQLITE_IOERR:
      return "o disco falhou ao ler ou gravar o banco de dados" + file_of(db) + "; tente de novo";
    case SQLITE_CANTOPEN:
      return "não deu para abrir o arquivo do banco de dados" + file_of(db) +
             ": confira se a pasta de dados existe e pode ser gravada";
    case SQLITE_READONLY:
      return "o banco de dados" + file_of(db) + " só pode ser lido agora: confira as permissões da pasta de dados";
    default:
      return std::nullopt;
  }
}

}  // namespace

std::string sql_code_text(int rc) { return code_message(rc).value_or(sqlite3_errstr(rc)); }

std::string sql_error(sqlite3* db) {
  if (db)
    if (auto m = code_message(sqlite3_extended_errcode(db), db)) return *m;
  const char* m = db ? sqlite3_errmsg(db) : nullptr;
  return m ? m : "erro desconhecido do banco";
}

Result<void> sql_exec(sqlite3* db, std::string_view sql) {
  // sqlite3_exec needs NUL-terminated text, which a view does not promise.
  std::string text(sql);
  char* err = nullptr;
  if (int rc = sqlite3_exec(db, text.c_str(), nullptr, nullptr, &err); rc != SQLITE_OK) {
    // Copies the text out before sqlite3_free releases `err`.
    std::string msg = code_message(rc, db).value_or(err ? err : sql_error(db));
    sqlite3_free(err);
    return fail(msg);
  }
  return {};
}

Result<void> sql_begin(sqlite3* db) { return sql_exec(db, "BEGIN IMMEDIATE"); }

SqlSavepoint::~SqlSavepoint() {
  if (!open_) return;
  // ROLLBACK TO undoes the writes but leaves the savepoint on the stack, so the nested case must
  // also release it.
  if (outermost_) {
    (void)sql_exec(db_, "ROLLBACK");
  } else {
    (void)sql_exec(db_, "ROLLBACK TO " + name_);
    (void)sql_exec(db_, "RELEASE " + name_);
  }
}

Result<void> SqlSavepoint::begin() {
  // Autocommit is on only while no transaction is open, so nonzero means this one is outermost.
  outermost_ = sqlite3_get_autocommit(db_) != 0;
  TRY(outermost_ ? sql_begin(db_) : sql_exec(db_, "SAVEPOINT " + name_));
  // Set only after success, so a failed begin leaves the destructor nothing to undo.
  open_ = true;
  return {};
}

Result<void> SqlSavepoint::commit() {
  TRY(sql_exec(db_, outermost_ ? "COMMIT" : "RELEASE " + name_));
  open_ = false;
  return {};
}

std::string sql_quote(std::string_view text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') out += '\'';
    out += c;
  }
  return out + "'";
}

Stmt::Stmt(sqlite3* db, std::string_view sql) : db_(db) {
  if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &stmt_, nullptr) != SQLITE_OK) {
    error_ = sql_error(db);
    sqlite3_finalize(stmt_);
    stmt_ = nullptr;
  }
}

Stmt::~Stmt() { sqlite3_finalize(stmt_); }

Stmt& Stmt::bind(int i, int64_t v) {
  if (stmt_) sqlite3_bind_int64(stmt_, i, v);
  return *this;
}
Stmt& Stmt::bind(int i, std::string_view v) {
  // SQLITE_TRANSIENT makes SQLite copy the bytes, so the viewed text may be gone before the step.
  if (stmt_) sqlite3_bind_text(stmt_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
  return *this;
}
Stmt& Stmt::bind(int i, double v) {
  if (stmt_) sqlite3_bind_double(stmt_, i, v);
  return *this;
}
Stmt& Stmt::bind(int i, std::nullptr_t) {
  if (stmt_) sqlite3_bind_null(stmt_, i);
  return *this;
}

bool Stmt::step() {
  if (!stmt_) return false;
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  // Both the end of the rows and a failure answer false; failed() tells them apart after the loop.
  if (rc != SQLITE_DONE) error_ = sql_error(db_);
  return false;
}

Result<void> Stmt::run() {
  if (!stmt_) return fail(error_);
  while (step()) {
  }
  if (failed()) return fail(error_);
  return {};
}

Stmt& Stmt::reset() {
  if (stmt_) {
    sqlite3_reset(stmt_);
    // sqlite3_reset keeps the bound values; clearing them makes a parameter that is not bound
    // again NULL.
    sqlite3_clear_bindings(stmt_);
  }
  error_.clear();
  return *this;
}

std::string Stmt::text(int col) const {
  auto p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, col));
  // The byte count is asked after the text, since sqlite3_column_text may convert the value;
  // building by length keeps embedded NULs.
  return p ? std::string(p, static_cast<size_t>(sqlite3_column_bytes(stmt_, col))) : std::string();
}

std::optional<std::string> Stmt::opt_text(int col) const {
  if (is_null(col)) return std::nullopt;
  return text(col);
}

std::optional<int64_t> Stmt::opt_int64(int col) const {
  if (is_null(col)) return std::nullopt;
  return int64(col);
}
