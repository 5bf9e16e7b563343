#pragma once
// WHEN / IF / THEN automations.
#include "lib/app.h"

// One pass of the runner; emits `automacoes-rodaram` when it has notices.
void auto_run_pass(const App& app);

// Starts the detached runner: first pass after 20 s, then one every 60 s.
void auto_thread_start(App app);
