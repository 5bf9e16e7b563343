#pragma once
// Encrypted cloud backups: keys (cloud/keys.h), the backup file (cloud/file.h), temporary
// database copies (cloud/temp.h), the configuration and its commands (cloud/config.h), time
// stamps (cloud/stamp.h), set-up and password (cloud/setup.h), the writer (cloud/writer.h), the
// version list with its thinning (cloud/versions.h) and verifying and restoring (cloud/restore.h).
#include "business/cloud/config.h"
#include "business/cloud/file.h"
#include "business/cloud/keys.h"
#include "business/cloud/restore.h"
#include "business/cloud/setup.h"
#include "business/cloud/stamp.h"
#include "business/cloud/temp.h"
#include "business/cloud/versions.h"
#include "business/cloud/writer.h"
#include "lib/app.h"

// Timer mode: writes a cloud backup when one is due (`lastAt` older than the interval, or empty);
// on close: when the backup on close is on. Only with backups enabled. Failures are logged and
// stored in the record, never returned. With two-computer sync on, the wiring runs a sync pass
// instead (app/wiring.h).
void cloud_backup_auto(const App& app, bool on_close);
