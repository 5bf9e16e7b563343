#pragma once
// Calendar days on the proleptic Gregorian calendar of <chrono>. A day is written "AAAA-MM-DD";
// every day a user or a file gives is read by day_read, so one rule decides what is a day.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

// The day `text` names: exactly ten bytes AAAA-MM-DD of ASCII digits, a month 01 to 12 and a day
// that month has in that year. None for anything else (2024-02-30, 2024-13-01, 2024-1-01).
std::optional<std::chrono::sys_days> day_read(std::string_view text);

// `day` as "AAAA-MM-DD". Years outside 0000-9999 do not fit the form: they give "0000-01-01"
// below it and "9999-12-31" above it, so a range bound built from one still sorts right.
std::string day_write(std::chrono::sys_days day);
