#pragma once
// The version files of the backup folder: which names belong to a set, their order newest first,
// the version list of the page and of the sync, and the thinning after each write.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "business/cloud/file.h"
#include "common/json.h"
#include "common/result.h"
#include "db.h"

// "quorvelle-" + set + "-": what every version file of the set begins with.
std::string backup_set_prefix(std::string_view set);

// The path's file name is valid UTF-8, begins with the set's prefix and ends with ".qbak" (case
// counts), so a ".qbak.part" still being written belongs to no set.
bool backup_name_in_set(std::string_view set, const std::filesystem::path& path);

// The folder's entries that belong to the set, in listing order; unreadable entries are skipped.
std::vector<std::filesystem::path> backup_set_files(const std::filesystem::path& folder, std::string_view set);

// The stamp between the prefix and ".qbak" of an entry of the set (empty for prefix + ".qbak"), or
// none for a name of another set or form.
std::optional<std::string> backup_stamp_in_set(std::string_view prefix, const std::filesystem::path& entry);

// The time stamp of a version's name from the text `backup_stamp_in_set` gives: that text, or its
// last 15 characters where a writer's tag and "-" stand before them.
std::string backup_stamp_trailing(std::string_view between);

struct BackupVersion {
  std::string file;
  uint64_t bytes = 0;
  bool own_set = false;
  std::optional<Meta> meta;
};

OJson backup_version_json(const BackupVersion& v);

// Newest first by the last 20 bytes of the file name (stamp and ".qbak"), whatever the set;
// stable, so equal keys keep the listing's order.
void backup_versions_order(std::vector<BackupVersion>& versions);

// Ascending by folder, then by the stamp at the end of the name (the last 20 bytes), then by the
// whole name; the restore walks the list from its end.
void backup_paths_order(std::vector<std::filesystem::path>& paths);

// The folder's backup files that pass the frame check, newest first, with their Meta when the
// file is of `set` and opens under `key`. A folder that cannot be listed gives none. Never fails.
std::vector<BackupVersion> cloud_versions_scan(const std::filesystem::path& folder, std::string_view set,
                                               const std::optional<std::string>& key);

// Thins the set's versions as of the stamp `now` (each version's stamp the one its name ends with): every version younger than two days, then the
// newest of each day to 30 days, of each week to 183 days and of each month to 731 days; older
// ones go. Names in `keep`, other sets' files and anything not named as a version stay. Deletion
// failures are ignored.
void cloud_versions_prune(const std::filesystem::path& folder, std::string_view set, std::string_view now,
                          const std::set<std::string>& keep);

struct LatestVersion {
  std::string file;
  std::string hash;
  std::string device;
  std::string device_id;
};

// The newest version of the set whose Meta opens under the key, or none: of those no other one
// builds on, the newest by the UTC seconds of its write.
std::optional<LatestVersion> cloud_latest_version(const std::filesystem::path& folder, std::string_view set,
                                                  std::string_view key);

// `cloud_versions`: the versions of the backup folder, [] before set-up; the lock is held only
// while the record is read.
Result<OJson> cloud_versions(AppDb& db);
