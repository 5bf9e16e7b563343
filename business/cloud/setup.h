#pragma once
// Starting a backup set (new data key, password and recovery-key wraps, the record) and changing
// its password.
#include <string>

#include "common/json.h"
#include "common/result.h"
#include "db.h"

// `cloud_setup`: a new set backing up into the chosen folder ("Quorvelle" itself, else its
// "Quorvelle" sub-folder), off until turned on; answers the recovery key, shown once.
Result<Json> cloud_setup(AppDb& db, const std::string& folder, const std::string& password);

// `cloud_password`: a new password once `current` opens a wrap (password or recovery key). With no
// other computer syncing with this one, the backups move to a new set under a new data key, so a
// keyring that held the old key (a lost or stolen computer's) opens no version written from now
// on; the versions of before keep opening with the old password or the old recovery key. Answers
// the new recovery key; null when another computer syncs with this one, whose keyring must keep
// opening the set, and only the password's wrap changes.
Result<Json> cloud_password(AppDb& db, const std::string& current, const std::string& new_password);
