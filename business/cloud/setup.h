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

// `cloud_password`: a new password once `current` opens a wrap (password or recovery key) and
// agrees with this computer's key; then one backup at once when the folder is there.
Result<void> cloud_password(AppDb& db, const std::string& current, const std::string& new_password);
