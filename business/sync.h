#pragma once
// Two-computer sync.
#include "common/json.h"
#include "common/result.h"
#include "db.h"
#include "lib/app.h"

// One sync pass outside any command; emits `sync-changed` when it pulled, merged or found this
// computer removed. Failures stay inside.
void sync_background_run(const App& app);

// Starts the detached thread that runs one pass at start-up and ends.
void sync_thread_start(App app);

// `sync_status`: two-computer sync as the page sees it; off until a pairing can exist.
// Fails only when the database lock cannot be taken.
Result<OJson> sync_status(AppDb& db);
