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

// What the cloud timer (every 300 s) and the closing of the main window do: with two-computer sync
// on, a sync pass (timer or closing mode), which writes the backup itself; otherwise the cloud
// backup when it is due. Failures are logged, never returned.
void unattended_backup(const App& app, bool on_close);

// The set-up hook of the program (Process::subsystems_start): the test seams of the external
// providers and of the lead-site fetch and the load of the providers' guard, then the background
// threads of the business modules (the timer of `unattended_backup`, handed to the window as
// `App::backup_auto` too, the start-up sync pass, the automation
// runner). Requires the state objects registered in `p.app`.
Result<void> subsystems_start(Process& p, bool test_mode);

// The clearing hook of the program (Process::leftovers_clear): the map scraper's half download
// and the work folders of searches killed midway.
void leftovers_clear(const std::filesystem::path& data_dir);

// The stopping hook of the program (Process::stopping): a map search's scraper is killed and
// reaped and its work folder deleted, and a browsed backup version is closed, so its decrypted
// copy does not outlive the program.
void subsystems_stop();
