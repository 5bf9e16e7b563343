#pragma once
// Local time stamps of the cloud backups: "AAAA-MM-DDTHH:MM:SS" in the record, the compact
// "AAAAMMDD-HHMMSS" in file names, and the day and second counts that the schedule and the
// thinning compare.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The local time now as SQLite writes it ("%Y-%m-%dT%H:%M:%S"); empty when it cannot be read.
std::string local_now_stamp();

// Drops every "-" and ":" and turns "T" into "-": 2026-03-01T09:05:00 gives 20260301-090500.
std::string stamp_compact(std::string_view stamp);

// Days from 1970-01-01 of the date in the first 8 characters (year, month, day, each a signed
// decimal number; months and days are carried through as they are). None when it does not read.
std::optional<int64_t> date_to_days(std::string_view text);

// Seconds from 1970-01-01 of a compact stamp read as a clock time (local seconds); none when a
// part does not read or the text is shorter than 15 characters.
std::optional<int64_t> stamp_to_secs(std::string_view compact);
