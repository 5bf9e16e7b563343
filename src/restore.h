#pragma once
// Restore: replaces the whole content of the live database, in place, with the content of a
// database file. The live connection stays open and valid; a "pre-restauracao" copy of the data
// it held comes first, and the migrations bring an older source up to the current schema.
#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"
#include "db.h"

// Restores `source` (plain, or encrypted with `key`) into `live`, which must be encrypted with
// `key` (plain when none). In order: the data folder's lock is taken alone (db_swap_begin; while
// another program has the folder open, data_lock_busy and nothing done), the source must open
// (db_open_probe's messages), pass its integrity check ("o arquivo não é um banco válido",
// "backup corrompido: {first line}"), be at most at this build's schema ("backup de uma versão
// mais nova do Quorvelle (esquema {}); atualize o app") and hold a schema of this program: a
// version above 0 and the first script's tables ("o backup está vazio ou não é do Quorvelle: nada
// foi restaurado"); nothing is written before these pass. Then the source is copied into a
// private temporary file of `folder` (".restaurando-<pid>.db", encrypted with `key`), a safety
// copy of `live` is made (label "pre-restauracao"), the temporary copy replaces the live content
// through the online backup (all or nothing), and db_migrate runs. Only then is the folder pruned
// to keep + 1 copies, never deleting `source` or the safety copy, and the lock is let go (back to
// this process's share). Returns the safety copy's file name. Writes no audit entry. The temporary file and its
// "-wal"/"-shm" are deleted whatever the outcome. Requires exclusive use of `live` for the whole
// call (db_lock held by the caller).
Result<std::string> db_restore_from_file(sqlite3* live, const std::filesystem::path& source,
                                         const std::filesystem::path& folder, uint64_t keep,
                                         const std::optional<std::string>& key);

// The path of the local copy `name` inside `folder`. The name must be a bare file name of the
// copies' pattern ("quorvelle-*.db", at least 10 bytes, no "/", "\", ".." or NUL), else
// "nome de backup inválido"; anything at that path but a regular file (nothing, a link, a folder,
// a FIFO) gives "backup não encontrado: {name}". Touches nothing but the one entry it looks up.
Result<std::filesystem::path> backup_path_resolve(const std::filesystem::path& folder, std::string_view name);

// `backup_restore`: restores the local copy `name` (as backups_list gives it) with the held key
// and the configured retention, keeping this computer's settings (settings_local_read before the
// swap, settings_local_restore after it: the app lock, the notes folder, ...), then writes
// `backup.restore` {"from": name, "safety": safety copy} into the restored database. A bad name
// fails before the lock is taken, and local settings that cannot be read fail before anything is
// written. When they cannot be written back, or the audit entry fails, the restore stays done and
// the failure is the answer (the former naming the safety copy that undoes it). The data folder's
// lock is held alone from before the settings are read until the audit entry is written; while
// another program has the folder open it fails with data_lock_busy. Gives the safety copy's name.
Result<std::string> backup_restore(AppDb& db, const std::string& name);
