#pragma once
// The cloud backup configuration of this computer (setting "cloud.backup"), the two path checks of
// the cloud commands, the detection of cloud-synced folders and the commands `cloud_detect`,
// `cloud_status` and `cloud_set`.
#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "common/json.h"
#include "common/result.h"
#include "db.h"

namespace cloud {

// The security settings own the plain name `Config`; this one lives in the namespace.
struct Config {
  bool enabled = false;
  std::string folder;
  int64_t every_hours = 0;
  bool on_close = false;
  std::string set;
  std::string wrap_pw;
  std::string wrap_rk;
  std::string password_at;
  std::string last_at;
  std::string last_file;
  std::string last_hash;
  std::string last_error;

  bool operator==(const Config&) const = default;
};

}  // namespace cloud

// The record from its stored text (an object, or an array of up to twelve values in field
// order); one wrongly typed key fails the whole of it.
Result<cloud::Config> cloud_config_parse(std::string_view text);

// The stored record; a missing row, a database error or a value that does not read give the
// default record. Never fails.
cloud::Config cloud_config_read(sqlite3* conn);

// Stores all twelve fields; the database's message on failure.
Result<void> cloud_config_write(sqlite3* conn, const cloud::Config& c);

// A folder the user chose: trimmed; "escolha a pasta" when empty or not a full path (one that
// begins with "/"), "a pasta não existe" when it is not an existing folder.
Result<std::filesystem::path> cloud_folder_check(std::string_view text);

// A backup file named by the page inside the backup folder: "nome de arquivo inválido" for a
// separator, "..", fewer than 5 bytes or another ending than ".qbak"; "versão não encontrada na
// pasta" when nothing but a folder (or nothing) has that name.
Result<std::filesystem::path> cloud_version_path(const std::filesystem::path& folder, std::string_view name);

// `cloud_detect`: the cloud-synced folders found here, as [{name, path}], in a fixed order.
Result<OJson> cloud_detect();

// `cloud_status`: the backup as the page sees it; the lock is held only for the settings read.
Result<OJson> cloud_status(AppDb& db);

// `cloud_set`: turns automatic backups on or off, sets their frequency (1, 4 or 24 hours), the
// backup on close and, unless `folder` is none, the folder.
Result<void> cloud_set(AppDb& db, bool enabled, int64_t every_hours, bool on_close,
                       const std::optional<std::string>& folder);
