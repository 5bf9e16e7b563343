// Calendar days: what is a day, read and written back.
#include "common/days.h"

#include <gtest/gtest.h>

#include "common/text.h"

namespace {

TEST(Days, OnlyDaysTheCalendarHasAreRead) {
  struct Case {
    const char* text;
    bool day;
  } cases[] = {
      {"2024-02-29", true},  {"2023-02-29", false}, {"2024-02-30", false},       {"2026-02-31", false},
      {"1900-02-29", false}, {"2000-02-29", true},  {"2025-04-30", true},        {"2025-04-31", false},
      {"2025-12-31", true},  {"2025-01-01", true},  {"2026-13-45", false},       {"2026-00-10", false},
      {"2026-01-00", false}, {"0000-01-01", true},  {"9999-12-31", true},        {"22027-02-03", false},
      {"2026-1-05", false},  {"05/03/2026", false}, {"2026-03-05T10:00", false}, {"", false},
      {"2026-03-0a", false}, {"2026/03/05", false}, {"-026-03-05", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(day_read(c.text).has_value(), c.day) << c.text;
    EXPECT_EQ(date_ymd_check(c.text), c.day) << c.text;
    if (c.day) {
      EXPECT_EQ(day_write(*day_read(c.text)), c.text);
    }
  }
  // The shape alone still passes what the calendar lacks, for the one reader that carries it on.
  EXPECT_TRUE(date_ymd_shape("2026-02-31"));
  EXPECT_TRUE(date_ymd_shape("2026-13-45"));
  EXPECT_FALSE(date_ymd_shape("2026-2-01"));
}

TEST(Days, DistancesAcrossMonthEndsLeapDaysAndYears) {
  struct Case {
    const char* from;
    const char* to;
    int days;
  } cases[] = {
      {"2024-02-28", "2024-03-01", 2},   {"2023-02-28", "2023-03-01", 1},   {"2100-02-28", "2100-03-01", 1},
      {"2000-02-28", "2000-03-01", 2},   {"2024-12-31", "2025-01-01", 1},   {"2025-01-31", "2025-02-01", 1},
      {"2024-01-01", "2025-01-01", 366}, {"2025-01-01", "2026-01-01", 365}, {"2025-03-10", "2025-03-03", -7},
  };
  for (const auto& c : cases) EXPECT_EQ((*day_read(c.to) - *day_read(c.from)).count(), c.days) << c.from << " " << c.to;
  // Written back on the far side of a boundary, and clamped where the form ends.
  using std::chrono::days;
  EXPECT_EQ(day_write(*day_read("2024-02-28") + days{1}), "2024-02-29");
  EXPECT_EQ(day_write(*day_read("2024-12-31") + days{1}), "2025-01-01");
  EXPECT_EQ(day_write(*day_read("2025-03-01") - days{1}), "2025-02-28");
  EXPECT_EQ(day_write(*day_read("0000-01-01") - days{1}), "0000-01-01");
  EXPECT_EQ(day_write(*day_read("9999-12-31") + days{1}), "9999-12-31");
}

}  // namespace
