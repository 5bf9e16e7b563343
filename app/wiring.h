#pragma once
// The composition root's wiring: what the lower floors are handed because they may not include
// the floors above them. Only app/ and the test binaries, which are wired as the program is,
// include this.
#include "common/result.h"
#include "lib/setup.h"

// Registers the command sets of the core and of the business modules with the gate and hands the
// core its road to the external AI providers and the app lock its closer of the backup view.
// Called once, before any call is served.
void floors_wire();

// The set-up hook of the program (Process::subsystems_start): the test seams of the external
// providers and of the lead-site fetch and the load of the providers' guard, then the background
// threads of the business modules (the cloud backup timer, the start-up sync pass, the automation
// runner). Requires the state objects registered in `p.app`.
Result<void> subsystems_start(Process& p, bool test_mode);
