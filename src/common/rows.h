#pragma once
// Query rows read into records. A record that has a field table (decode::Record<T>) reads a row
// by it: column i of the row fills the member of field i, so a statement that selects its columns
// in the table's order needs no reader of its own.
#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "common/decode.h"
#include "common/result.h"
#include "common/sql.h"
#include "common/text.h"

// Reads the current row column by column as a record wants it; any column of the wrong kind
// (or text that is not UTF-8) marks the row unreadable, so the listing leaves it out.
class RowReader {
 public:
  explicit RowReader(const Stmt& s) : s_(s) {}
  bool ok() const { return ok_; }
  // The first fault of the row: the storage class found, the column's index and its name.
  const std::string& fault() const { return fault_; }

  std::string text(int c) {
    if (s_.kind(c) != SQLITE_TEXT) {
      bad(c);
      return {};
    }
    std::string t = s_.text(c);
    if (!utf8_valid(t)) bad(c, "invalid UTF-8 text");
    return t;
  }
  std::optional<std::string> opt_text(int c) {
    if (s_.kind(c) == SQLITE_NULL) return std::nullopt;
    return text(c);
  }
  int64_t integer(int c) {
    if (s_.kind(c) != SQLITE_INTEGER) {
      bad(c);
      return 0;
    }
    return s_.int64(c);
  }
  std::optional<int64_t> opt_integer(int c) {
    if (s_.kind(c) == SQLITE_NULL) return std::nullopt;
    return integer(c);
  }

  // Column `c` as a member of type M: text, an integer, a flag (the integer 1 is true, any other
  // integer false), or none for NULL where M is optional.
  template <class M>
  M read(int c) {
    if constexpr (std::is_same_v<M, std::string>)
      return text(c);
    else if constexpr (std::is_same_v<M, std::optional<std::string>>)
      return opt_text(c);
    else if constexpr (std::is_same_v<M, int64_t>)
      return integer(c);
    else if constexpr (std::is_same_v<M, std::optional<int64_t>>)
      return opt_integer(c);
    else if constexpr (std::is_same_v<M, bool>)
      return integer(c) == 1;
    else
      static_assert(!sizeof(M), "no column reader for this member type");
  }

 private:
  void bad(int c, const char* what = nullptr) {
    if (ok_) {
      static constexpr const char* kinds[] = {"null", "integer", "real", "text", "blob", "null"};
      const int k = s_.kind(c);
      const char* name = s_.name(c);
      fault_ = what ? what : std::string("Invalid column type ") + kinds[k >= 1 && k <= 5 ? k : 0];
      fault_ += " at index: " + std::to_string(c) + ", name: " + (name ? name : "");
    }
    ok_ = false;
  }

  const Stmt& s_;
  bool ok_ = true;
  std::string fault_;
};

// The current row as a T by its field table: column i into the member of field i.
template <decode::IsRecord T>
T row_read(RowReader& r) {
  T out{};
  decode::for_each_field<T>([&](auto i, const auto& f) {
    using M = std::remove_cvref_t<decltype(out.*(f.member))>;
    out.*(f.member) = r.read<M>(static_cast<int>(i()));
  });
  return out;
}

// Runs a statement whose rows `read` turns into records, leaving out the rows it cannot read; a
// failure while stepping is the answer, never a shortened list.
template <class T, class Read>
Result<std::vector<T>> rows_load(Stmt& s, Read&& read) {
  if (!s.ok()) return fail(s.error());
  std::vector<T> out;
  while (s.step()) {
    RowReader r(s);
    T row = read(r);
    if (r.ok()) out.push_back(std::move(row));
  }
  if (s.failed()) return fail(s.error());
  return out;
}

// The same, each row read by T's field table (row_read).
template <decode::IsRecord T>
Result<std::vector<T>> rows_load(Stmt& s) {
  return rows_load<T>(s, row_read<T>);
}

// Each row read by `read` and handed to `each` as it is read, none kept: the first row that does
// not read ends the walk with its fault, the rows before it already handed on.
template <class T, class Read, class Each>
Result<void> rows_walk_strict(Stmt& s, Read&& read, Each&& each) {
  if (!s.ok()) return fail(s.error());
  while (s.step()) {
    RowReader r(s);
    T row = read(r);
    if (!r.ok()) return fail(r.fault());
    each(std::move(row));
  }
  if (s.failed()) return fail(s.error());
  return {};
}

// The same, but strict: the first row that does not read fails the whole load with its fault.
template <class T, class Read>
Result<std::vector<T>> rows_load_strict(Stmt& s, Read&& read) {
  std::vector<T> out;
  auto walked = rows_walk_strict<T>(s, read, [&](T&& row) { out.push_back(std::move(row)); });
  if (!walked) return std::move(walked).take_error();
  return out;
}

template <decode::IsRecord T>
Result<std::vector<T>> rows_load_strict(Stmt& s) {
  return rows_load_strict<T>(s, row_read<T>);
}

// The strict rows handed one at a time to `each` (taking a const T&) as they are read, none kept.
template <decode::IsRecord T, class Each>
Result<void> rows_each_strict(Stmt& s, Each&& each) {
  return rows_walk_strict<T>(s, row_read<T>, each);
}

// A row exists for the statement's bound parameters; the database's text on failure.
inline Result<bool> row_exists(Stmt& s) {
  if (!s.ok()) return fail(s.error());
  const bool found = s.step();
  if (s.failed()) return fail(s.error());
  return found;
}
