/*
 * Converts between ten-byte text and sys_days: digits and dashes are checked by hand, and <chrono>
 * decides which days exist.
 */
#include "common/days.h"

#include <cstdio>

using namespace std::chrono;

std::optional<sys_days> day_read(std::string_view text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  int parts[3] = {0, 0, 0};
  const size_t starts[3] = {0, 5, 8}, lengths[3] = {4, 2, 2};
  for (int p = 0; p < 3; ++p)
    for (size_t i = starts[p]; i < starts[p] + lengths[p]; ++i) {
      if (text[i] < '0' || text[i] > '9') return std::nullopt;
      parts[p] = parts[p] * 10 + (text[i] - '0');
    }
  const year_month_day ymd{year{parts[0]}, month{static_cast<unsigned>(parts[1])},
                           day{static_cast<unsigned>(parts[2])}};
  // Digits alone do not make a day: 2023-02-29 gets this far and stops here, as 2023 is no leap
  // year.
  if (!ymd.ok()) return std::nullopt;
  return sys_days{ymd};
}

std::string day_write(sys_days d) {
  const year_month_day ymd{d};
  const int y = static_cast<int>(ymd.year());
  // Outside these bounds %04d would print a sign or a fifth digit.
  if (y < 0) return "0000-01-01";
  if (y > 9999) return "9999-12-31";
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", y, static_cast<unsigned>(ymd.month()),
                static_cast<unsigned>(ymd.day()));
  return buf;
}
