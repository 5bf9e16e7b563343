#pragma once
// Verifying a cloud backup version and bringing one back into the live database: from the backup
// folder with this computer's key, or from any backup file picked in the open dialog with the
// password or the recovery key. A restore keeps this computer's own settings (the app lock, the
// notes folder, the cloud record, ...) and never loses the data it replaces: the swap installs
// the version's data together with those settings in one commit, after a complete
// "pre-restauracao" copy of the live data.
#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "business/cloud/config.h"
#include "common/json.h"
#include "common/result.h"
#include "common/sql.h"
#include "db.h"

// A plain (decrypted) copy opened as the verification, the restores and the sync pass read it.
Result<Conn> cloud_plain_open(const std::filesystem::path& path);

// Whether a decrypted copy looks like a database of this program at a schema this build knows:
// only then are this computer's settings written into it before a swap. Anything else goes to the
// core's checks as it came, to be refused with their own texts.
bool copy_takes_settings(sqlite3* copy);

// The restore core, shared with the two-computer join. First takes the data folder's lock alone
// for the whole call (db_swap_begin: data_lock_busy while another program has the folder open,
// before anything is decrypted or written). Decrypts `file` under `key` into a
// "restaurar-" copy in `tmp`, reads this computer's settings from `conn` (a failure stops here,
// nothing changed), writes them and the record to store (`config`, or the current one; an empty
// set takes the file's, `lastHash` emptied) into the copy, then replaces the live data with it
// (db_restore_from_file: checks, safety copy, online copy, migrations) and writes the same values
// again. The copy is gone on every way out. Requires db_lock held. Gives the safety copy's name.
Result<std::string> cloud_restore_file(sqlite3* conn, const std::filesystem::path& file, std::string_view key,
                                       const std::filesystem::path& tmp, const std::filesystem::path& backups,
                                       uint64_t keep, std::optional<cloud::Config> config);

// Stores `data_key` as the set's key and then takes the data folder's lock alone (db_swap_begin)
// for the swap that follows: the keyring, which may take its time, is never waited for while the
// lock keeps other programs from starting. A refusal (data_lock_busy) comes before the keyring is
// reached when it can, and otherwise puts the set's earlier key back (or none), so it changes
// nothing. A keyring failure fails it with the keyring's text.
Result<DataSwap> cloud_key_store_then_swap(sqlite3* conn, std::string_view set, std::string_view data_key);

// `cloud_verify`: the version `file` of the backup folder opens with this computer's key, holds a
// sound database and the counts its Meta names; answers that Meta. The lock is held only while
// the record is read; the "conferir-" copy is gone on every way out; nothing is stored.
Result<OJson> cloud_verify(AppDb& db, const std::string& file);

// `cloud_restore`: restores the version `file` of the backup folder with this computer's key;
// audit "cloud.restore" {file, safety}. Answers the safety copy's name.
Result<Json> cloud_restore(AppDb& db, const std::string& file);

// `cloud_restore_from`: restores a backup file that the open dialog granted, with its password or
// recovery key, and points this computer's backups at its set and folder with the wraps of the
// set's newest file there (on, every 4 hours and on close). Stores the set's key first; audit
// "cloud.restore_from" {file, safety}. Answers the safety copy's name.
Result<Json> cloud_restore_from(AppDb& db, const std::string& path, const std::string& secret);

// Test seam: runs on the live connection right before a restore reads this computer's settings
// (none: nothing runs).
void cloud_restore_before_settings_read(std::function<void(sqlite3*)> hook);
