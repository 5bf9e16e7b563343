#pragma once
// Helpers of the extras module that other subsystems share. They hold no state.
#include <filesystem>

#include "common/json.h"
#include "common/result.h"
#include "common/text.h"
#include "db.h"
#include <string>
#include <string_view>

// This computer's name for sync pairings and cloud backups: COMPUTERNAME, else HOSTNAME (when
// set and valid UTF-8, unchanged, possibly empty), else the host name the system reports,
// else "este computador".
std::string device_name();

// The folder `tmp` beside `path` (its parent joined with "tmp"), or the system's temporary
// folder when the path has no parent. Pure path arithmetic: creates nothing.
std::filesystem::path path_tmp_sibling(const std::filesystem::path& path);

// `extras_prefs`: the preferences with the external-AI guard's month and count. Until the
// preferences can be saved it answers their defaults.
Result<Json> extras_prefs(AppDb& db);
