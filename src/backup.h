#pragma once
// Local backups: labelled, complete copies of the live database in the `backups` folder of the
// data folder, made by the database itself (VACUUM INTO) so each copy is encrypted with the same
// key as the connection it was made from.
//
// A copy is named "quorvelle-" + stamp + "-" + label + ".db", the stamp being the database's own
// local time "AAAAMMDD-HHMMSS"; when that name is taken, "-2", "-3", … go before ".db". Sorting
// the names in descending byte order therefore lists the newest copy first whatever its label.
// After each copy the oldest copies beyond the retention number are deleted, whatever their label.
#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "common/json.h"
#include "common/result.h"
#include "db.h"

// One copy as the commands return it.
struct BackupFile {
  std::string name;       // file name inside the backups folder
  std::string path;       // full path
  uint64_t bytes = 0;     // size of the file
  uint64_t modified = 0;  // last write, whole seconds since 1970 UTC; 0 when earlier or unknown
};
void to_json(OJson& j, const BackupFile& b);

// Age of the newest copy from which the start-up makes an "auto" copy.
inline constexpr uint64_t backup_auto_age_secs = 86400;

// Copies the database of `conn` into `folder` (created owner-only with its parents when
// missing) under `label`, encrypted like `conn` (plain when `conn` is plain). The copy is written
// under the target name + "." + process id + ".part", flushed, and renamed when complete, so a
// listed copy is never partial. Then prunes the folder to the first `keep` entries of
// backup_files_list (0 counts as 1) and returns the new copy's record. Fails with the system's
// text (folder, rename, or the new copy itself pruned because later-stamped copies fill the
// retention) or the library's (stamp, copy; nothing is pruned then). Requires exclusive use of
// `conn` (db_lock held, or set-up).
Result<BackupFile> db_backup(sqlite3* conn, const std::filesystem::path& folder, std::string_view label, uint64_t keep);

// db_backup without the pruning, for a caller that must prune later (the restore prunes only
// once its source has been read in full). Same failures, less the pruning's.
Result<BackupFile> db_backup_unpruned(sqlite3* conn, const std::filesystem::path& folder, std::string_view label);

// Deletes every entry of backup_files_list(folder) after the first `keep` (0 counts as 1),
// except the files at the paths of `spared`. A file that cannot be deleted stays. Never fails.
void backups_prune(const std::filesystem::path& folder, uint64_t keep,
                   const std::vector<std::filesystem::path>& spared = {});

// What interrupted copies and restores leave in `folder`: the ".part" files of copies and the
// restore's ".restaurando-<pid>.db" with its "-wal" and "-shm", except those of another process
// that still runs. Deletes them (regular files only) and returns how many went. Never fails.
size_t backups_leftovers_remove(const std::filesystem::path& folder);

// Encrypts in place with `key` every copy of backup_files_list(folder) that is a regular,
// non-empty file readable without a key, in the list's order; links, folders and other entries
// are left alone. Returns the names encrypted. The first failure stops it with
// "cifrar o backup {name}: {text}".
Result<std::vector<std::string>> backups_encrypt_plain(const std::filesystem::path& folder, const std::string& key);

// The label of a copy's name ("quorvelle-" + stamp + "-" + label [+ "-" n] + ".db"), or empty
// when the name is not of that form.
std::string backup_label_of(std::string_view name);

// Every entry of `folder` whose name begins with "quorvelle-" and ends with ".db" (folders of such
// a name too), read from the entry itself without following links, sorted by name in descending
// byte order (a name that is a prefix of another comes after it). A missing or unreadable folder
// gives an empty list. Never fails.
std::vector<BackupFile> backup_files_list(const std::filesystem::path& folder);

// The retention number from the setting `backup.keep`: a JSON integer n ≥ 0 gives n bounded to
// 1..100; anything else (absent, negative, fraction, exponent, text, unreadable) gives 10.
// Requires db_lock held by the caller.
uint64_t backup_keep_get(sqlite3* conn);

// The daily rule: true when `now` minus the `modified` of the list's first entry (0 for an empty
// list; a time after `now` counts as no difference) is at least backup_auto_age_secs.
bool backup_auto_due(const std::vector<BackupFile>& list, uint64_t now);

// `backup_now`: a "manual" copy of the live database with the configured retention, and the
// audit entry `backup.create` {"file": name}. When the entry cannot be written the copy stays and
// the failure is the answer. Takes db_lock for the whole copy.
Result<BackupFile> backup_now(AppDb& db);

// `backups_list`: backup_files_list of the backups folder. Takes no lock.
Result<std::vector<BackupFile>> backups_list(AppDb& db);
