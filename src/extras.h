#pragma once
// Helpers of the extras module that other subsystems share. They hold no state.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/decode.h"
#include "common/json.h"
#include "common/result.h"
#include "common/text.h"
#include "db.h"
#include "lib/app.h"

// This computer's name for sync pairings and cloud backups: COMPUTERNAME, else HOSTNAME (when
// set and valid UTF-8, unchanged, possibly empty), else the host name the system reports,
// else "este computador".
std::string device_name();

// `text` unchanged when it holds a character that is not white space; none otherwise.
std::optional<std::string> text_if_not_blank(const std::optional<std::string>& text);

// The preferences that belong to no single screen (setting `extras.prefs`). Every key may be
// absent, so the switches carry their "on" default here rather than the reader's false.
struct Prefs {
  bool notify = true;
  bool notifyFollowups = true;
  bool notifyTasks = true;
  bool notifyBlocks = true;
  bool notifyMoney = true;
  std::optional<int64_t> aiMonthlyLimit;
  std::vector<std::string> aiAllowHosts;
  std::optional<int64_t> captureProject;
};

template <>
struct decode::Record<Prefs> {
  static constexpr std::string_view name = "Prefs";
  static constexpr auto fields =
      std::make_tuple(field("notify", &Prefs::notify, Rule::defaulted),
                      field("notifyFollowups", &Prefs::notifyFollowups, Rule::defaulted),
                      field("notifyTasks", &Prefs::notifyTasks, Rule::defaulted),
                      field("notifyBlocks", &Prefs::notifyBlocks, Rule::defaulted),
                      field("notifyMoney", &Prefs::notifyMoney, Rule::defaulted),
                      field("aiMonthlyLimit", &Prefs::aiMonthlyLimit, Rule::optional_defaulted),
                      field("aiAllowHosts", &Prefs::aiAllowHosts, Rule::defaulted),
                      field("captureProject", &Prefs::captureProject, Rule::optional_defaulted));
};

// All eight keys in the record's own order, the two integers null when absent.
OJson prefs_json(const Prefs& p);

// The only reader of `extras.prefs`: an absent setting, or one that does not read as Prefs,
// gives the defaults; only a database error fails. Requires db_lock held by the caller.
Result<Prefs> extras_prefs_read(sqlite3* conn);

// `extras_prefs`: the preferences with the external-AI guard's month and count.
Result<Json> extras_prefs(AppDb& db);

// One stored value as JSON: INTEGER and REAL as numbers (a non-finite REAL as null), NULL and
// BLOB as null, TEXT as a string, except a text that after leading white space begins with "{"
// or "[" and parses whole as JSON, which is that JSON value.
Json export_value_json(Stmt& s, int col);

// Every row of `s` (parameters bound) as an object of column name to export_value_json, in the
// order the store yields them; the database's message when a step fails.
Result<Json> export_rows(sqlite3* conn, Stmt& s);

// Exported JSON text: two spaces of indentation, members in byte order, invalid UTF-8 as U+FFFD,
// no line end after the last bracket.
std::string export_json_pretty(const Json& v);

// --- the full export ---

// The tables the full export writes, of every table name in name order: all but SQLite's own
// ("sqlite_"), the notes index's passages and vectors ("chunks", "chunk_") and full-text tables
// (any name holding "_fts"). Order kept.
std::vector<std::string> export_table_names(std::vector<std::string> names);

// One CSV cell of an exported value: null empty, a string its text, anything else its compact JSON;
// quoted, inner quotes doubled, when it holds a line feed, carriage return, quote, comma or
// semicolon. A string that begins with "=", "+", "-", "@", a tab or a carriage return (or with a
// "'" before one of these or another "'") gets a leading "'", so a spreadsheet reads it as text and
// runs no formula; the page's table reader takes it off again.
std::string csv_cell(const Json& v);

// A project's Markdown file name without ".md": letters and digits of any script, spaces, "-" and
// "_" kept, every other character "-"; trimmed of spaces, cut to 80 characters; "sem-nome" when
// nothing is left. `name` must be UTF-8.
std::string export_file_slug(std::string_view name);

// `extras_export_all`: a new folder "quorvelle-exportacao-<day>" (or "-1" to "-99" after it) inside
// `dir`, a folder just granted by the folder dialog, holding quorvelle.json, csv/, markdown/ and
// LEIA-ME.txt. This computer's own settings (setting_is_local) stay out. Answers {folder, tables,
// rows, projects}. A failure part-way leaves what was written.
Result<OJson> extras_export_all(AppDb& db, const std::string& dir, const std::string& day);

// `extras_company_export`: everything the CRM holds about company `id`, as one JSON file at a
// path just granted by the save dialog.
Result<Json> extras_company_export(AppDb& db, int64_t id, const std::string& path);

// `extras_company_anonymize`: removes the personal and free-text data of company `id`, its
// contacts, history and opportunities, and of the prospecting leads that point to it, in one
// transaction, keeping values, scores and dates.
Result<Json> extras_company_anonymize(AppDb& db, int64_t id);

// --- the calendar file ---

// "AAAA-MM-DDTHH:MM" plus `minutes`, kept within the start's day: "AAAA-MM-DDTHH:MM".
std::string ics_block_end(std::string_view start, int64_t minutes);
// The day after "AAAA-MM-DD" as "AAAAMMDD".
std::string ics_next_day(std::string_view day);
// The digits of a date-time as "AAAAMMDDTHHMM00", in floating local time.
std::string ics_compact_time(std::string_view at);
// Backslash, ";", "," and line breaks (LF, CR LF, a lone CR: each one "\n") escaped for a text value.
std::string ics_escape(std::string_view text);
// One content line folded with CR LF and a space into lines of at most 75 octets, the space
// included, never inside a UTF-8 character.
std::string ics_fold(std::string_view line);

// `extras_ics_save`: the time blocks, due dates, follow-ups and unpaid bills as one iCalendar file
// at a path just granted by the save dialog; answers how many events it holds.
Result<Json> extras_ics_save(AppDb& db, const std::string& path, const std::string& stamp);

// `extras_capture_open`: asks the shell for the capture window; null, also where there is none.
Result<Json> extras_capture_open(App& app);

// `extras_prefs_set`: checks the limit, normalises the hosts, stores the record and hands the
// limit and hosts to the guard, all under the database lock; nothing changes when a step fails.
Result<OJson> extras_prefs_set(AppDb& db, Prefs prefs);
