#pragma once
// The files of a sync set in the shared folder besides the versions: one sealed device file per
// computer ("quorvelle-<set>-dev-<id>.qdev": who it is, whether it holds the turn, its heartbeat,
// whom it removed, which version its data last matched) and the pairing file
// ("quorvelle-<set>-pair.qpair"). Each computer writes only its own device file and reads all.
#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "common/json.h"
#include "common/result.h"

struct Device {
  std::string id;
  std::string name;
  std::string paired_at;
  bool open = false;
  int64_t heartbeat = 0;
  bool released = false;
  std::vector<std::string> revoked;
  std::string base_file;

  bool operator==(const Device&) const = default;
};

struct PairFile {
  std::string set;
  int64_t expires = 0;
  std::string by;
  std::string wrap;

  bool operator==(const PairFile&) const = default;
};

// Compact JSON in field order.
std::string device_json(const Device& d);
std::string pair_file_json(const PairFile& p);

// An object only; every key optional, a key given twice fails, other keys are skipped.
Result<Device> device_parse(std::string_view text);
// An object only; every key required, a key given twice fails, other keys are skipped.
Result<PairFile> pair_file_parse(std::string_view text);

// The whole of a small file of the shared folder, or none: only a regular file (links followed) of
// at most `max` bytes. The file is opened without waiting and its type checked on the opened
// descriptor, so a FIFO or device put in its place, even between a look and the open, is refused
// at once instead of holding the caller (and the database lock) until someone writes to it.
std::optional<std::string> sync_folder_file_read(const std::filesystem::path& path, size_t max);

// "quorvelle-" + set + "-dev-" + id + ".qdev".
std::string sync_device_file_name(std::string_view set, std::string_view id);
// "quorvelle-" + set + "-pair.qpair".
std::string sync_pair_file_name(std::string_view set);

// Every device file of the set that opens under the key, by `pairedAt` and then `id`. Files that
// are not regular, do not decode, open or read are left out; a folder that cannot be listed gives
// none. Never fails.
std::vector<Device> sync_devices_list(const std::filesystem::path& folder, std::string_view set, std::string_view key);

// Seals the record under the key with the set as associated data and writes it as Base64 under
// its name through a ".part" sibling.
Result<void> sync_device_write(const std::filesystem::path& folder, std::string_view set, std::string_view key,
                               const Device& d);

// The ids that count as removed: those named by a computer that is not named itself.
std::set<std::string> sync_revoked_ids(const std::vector<Device>& devices);

// The devices of the list that are not removed, in list order.
std::vector<Device> sync_active_devices(const std::vector<Device>& devices);

// Another active computer whose announced version is not (yet) a regular file in the folder.
// With the data key, a file still short of its full length (the cloud client delivering it in
// place) counts as not there yet too.
std::optional<Device> sync_arriving_device(const std::vector<Device>& devices, std::string_view me,
                                           const std::filesystem::path& folder, std::string_view key = {});

// The version files the thinning must spare: every device's `baseFile` and this computer's own.
std::set<std::string> sync_base_files_in_use(sqlite3* conn, const std::filesystem::path& folder, std::string_view set,
                                             std::string_view key);
