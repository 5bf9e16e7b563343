#pragma once
// One SQL value with its stored kind, as the backup browsing and the two-computer merge read and
// write whole rows. Two values are equal when their kinds are equal and so is their content: a
// NaN equals nothing, 0.0 equals -0.0, the integer 1 never equals the real 1.0 nor the text "1".
#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <vector>

struct SqlValue {
  int type = SQLITE_NULL;  // SQLITE_NULL, SQLITE_INTEGER, SQLITE_FLOAT, SQLITE_TEXT or SQLITE_BLOB
  int64_t i = 0;
  double d = 0;
  std::string s;  // text or blob bytes
  bool operator==(const SqlValue&) const = default;
};

// A row: one value per column of its table, in column order.
using SqlRow = std::vector<SqlValue>;

// The value of column `col` of the current row of `s`, with its stored kind.
inline SqlValue sql_value_read(sqlite3_stmt* s, int col) {
  SqlValue v;
  v.type = sqlite3_column_type(s, col);
  switch (v.type) {
    case SQLITE_INTEGER:
      v.i = sqlite3_column_int64(s, col);
      break;
    case SQLITE_FLOAT:
      v.d = sqlite3_column_double(s, col);
      break;
    case SQLITE_TEXT:
    case SQLITE_BLOB: {
      const void* p =
          v.type == SQLITE_TEXT ? static_cast<const void*>(sqlite3_column_text(s, col)) : sqlite3_column_blob(s, col);
      v.s.assign(static_cast<const char*>(p ? p : ""), static_cast<size_t>(sqlite3_column_bytes(s, col)));
      break;
    }
    default:
      v.type = SQLITE_NULL;
      break;
  }
  return v;
}
