#pragma once
// What the files of the bots module share and no other module needs.
#include <string>
#include <vector>

#include "common/result.h"
#include "common/rows.h"
#include "common/sql.h"

namespace bots_detail {

// Runs a listing: rows that `read` cannot read are left out, and an error while stepping ends
// the list with the rows read so far. Only a statement that did not prepare fails.
template <class T, class Read>
Result<std::vector<T>> rows_walk(Stmt& s, Read&& read) {
  if (!s.ok()) return fail(s.error());
  std::vector<T> out;
  while (s.step()) {
    RowReader r(s);
    T row = read(r);
    if (r.ok()) out.push_back(std::move(row));
  }
  return out;
}

// Reads `text` as a JSON array of texts into `out`; false (and `out` untouched) for any other
// JSON or text that is not JSON.
bool texts_parse(const std::string& text, std::vector<std::string>& out);

// Appends `items` written by `one` as a JSON array.
template <class L, class F>
void array_json(const L& items, std::string& out, F&& one) {
  out += '[';
  bool first = true;
  for (const auto& item : items) {
    if (!first) out += ',';
    first = false;
    one(item, out);
  }
  out += ']';
}

}  // namespace bots_detail
