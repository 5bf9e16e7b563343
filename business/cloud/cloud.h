#pragma once
// Encrypted cloud backups: keys (cloud/keys.h), the backup file (cloud/file.h), temporary
// database copies (cloud/temp.h), the configuration and its commands (cloud/config.h).
#include "business/cloud/config.h"
#include "business/cloud/file.h"
#include "business/cloud/keys.h"
#include "business/cloud/temp.h"
#include "lib/app.h"

// Timer mode: writes a cloud backup when one is due; on close: when the backup on close is on.
// With two-computer sync on, runs a sync pass instead. Failures stay inside.
void cloud_backup_auto(const App& app, bool on_close);

// Starts the detached timer thread: every 300 s, `cloud_backup_auto` in timer mode.
void cloud_thread_start(App app);
