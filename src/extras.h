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

// This computer's name for sync pairings and cloud backups: COMPUTERNAME, else HOSTNAME (when
// set and valid UTF-8, unchanged, possibly empty), else the host name the system reports,
// else "este computador".
std::string device_name();

// The folder `tmp` beside `path` (its parent joined with "tmp"), or the system's temporary
// folder when the path has no parent. Pure path arithmetic: creates nothing.
std::filesystem::path path_tmp_sibling(const std::filesystem::path& path);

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

// `extras_prefs_set`: checks the limit, normalises the hosts, stores the record and hands the
// limit and hosts to the guard, all under the database lock; nothing changes when a step fails.
Result<OJson> extras_prefs_set(AppDb& db, Prefs prefs);
