#pragma once
// Writing a cloud backup: the clean copy of the live database, its counts, the sealed file under
// a ".part" name renamed into the backup folder, the outcome in the record, then the thinning.
#include <sqlite3.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "business/cloud/file.h"
#include "common/json.h"
#include "common/result.h"
#include "db.h"

struct BackupWritten {
  std::optional<std::string> file;  // none: an automatic write found nothing changed
  std::string at;
};

OJson backup_written_json(const BackupWritten& w);

// The bytes of an unencrypted copy of the live database without the cloud record and the sync
// state, made in `tmp` as "nuvem-…db" and deleted again before this returns.
Result<std::string> cloud_snapshot_make(sqlite3* conn, const std::filesystem::path& tmp);

// A Meta with the schema and the counts of the live database; a query that fails counts 0.
Meta backup_counts_read(sqlite3* conn);

// One backup of the set under the data key. The caller holds the database lock. An automatic
// write (not `manual`) whose copy hashes as the last one written writes no file. The outcome is
// stored in the record; "backup na nuvem não configurado" leaves the record alone.
Result<BackupWritten> cloud_backup_write(sqlite3* conn, const std::filesystem::path& tmp, std::string_view key,
                                         bool manual);

// `cloud_backup_now`: one backup at once, always written, with the audit entry "cloud.backup".
Result<OJson> cloud_backup_now(AppDb& db);
