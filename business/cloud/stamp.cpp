/*
 * Turns the local clock into text stamps and reads stamps back as plain counts. stamp_to_secs
 * takes the compact form that stamp_compact makes, by fixed positions, and leaves the first 8
 * characters to date_to_days. No time zone is applied on the way back, so the counts serve to
 * compare local stamps with one another.
 */
#include "business/cloud/stamp.h"

#include <sqlite3.h>

#include <charconv>
#include <chrono>

#include "common/sql.h"

namespace {

// A decimal integer with an optional sign, every character used.
std::optional<int64_t> number(std::string_view text) {
  // from_chars takes a leading "-" but no "+", so the plus is dropped by hand; "+-5" is then
  // refused below.
  const bool signed_plus = !text.empty() && text[0] == '+';
  if (signed_plus) text.remove_prefix(1);
  if (text.empty() || (signed_plus && text[0] == '-')) return std::nullopt;
  int64_t v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return v;
}

}  // namespace

std::string local_now_stamp() {
  sqlite3* raw = nullptr;
  if (sqlite3_open_v2(":memory:", &raw, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    // A failed open can still hand back a handle, which has to be closed.
    sqlite3_close(raw);
    return "";
  }
  Conn conn(raw);
  Stmt q(conn.get(), "SELECT strftime('%Y-%m-%dT%H:%M:%S', 'now', 'localtime')");
  if (!q.ok() || !q.step() || q.is_null(0)) return "";
  return q.text(0);
}

std::string stamp_compact(std::string_view stamp) {
  std::string out;
  for (char c : stamp) {
    if (c == '-' || c == ':') continue;
    out += c == 'T' ? '-' : c;
  }
  return out;
}

std::optional<int64_t> date_to_days(std::string_view text) {
  using namespace std::chrono;
  if (text.size() < 8) return std::nullopt;
  auto y = number(text.substr(0, 4)), m = number(text.substr(4, 2)), d = number(text.substr(6, 2));
  if (!y || !m || !d) return std::nullopt;
  // Months and days out of range are carried on from the year's January and the month's first.
  const year_month first = year{static_cast<int>(*y)} / January + months{*m - 1};
  // 20261301 gives 1 January 2027, and a day of 00 the last day of the month before.
  return (sys_days{first / 1} + days{*d - 1}).time_since_epoch().count();
}

std::optional<int64_t> stamp_to_secs(std::string_view compact) {
  if (compact.size() < 15) return std::nullopt;
  auto days = date_to_days(compact);
  auto h = number(compact.substr(9, 2)), mi = number(compact.substr(11, 2)), s = number(compact.substr(13, 2));
  if (!days || !h || !mi || !s) return std::nullopt;
  // 19700102-000130 gives 86400 + 90 = 86490. The character at position 8 is not looked at.
  return *days * 86400 + *h * 3600 + *mi * 60 + *s;
}
