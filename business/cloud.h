#pragma once
// Encrypted cloud backups.
#include "common/json.h"
#include "common/result.h"
#include "db.h"
#include "lib/app.h"

// Timer mode: writes a cloud backup when one is due; on close: when the backup on close is on.
// With two-computer sync on, runs a sync pass instead. Failures stay inside.
void cloud_backup_auto(const App& app, bool on_close);

// Starts the detached timer thread: every 300 s, `cloud_backup_auto` in timer mode.
void cloud_thread_start(App app);

// `cloud_status`: the cloud backup as the page sees it; off until it can be set up.
Result<OJson> cloud_status(AppDb& db);
