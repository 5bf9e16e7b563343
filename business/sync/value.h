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
