#pragma once
// Two-computer sync.
#include "lib/app.h"

// One sync pass outside any command; emits `sync-changed` when it pulled, merged or found this
// computer removed. Failures stay inside.
void sync_background_run(const App& app);

// Starts the detached thread that runs one pass at start-up and ends.
void sync_thread_start(App app);
