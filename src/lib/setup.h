#pragma once
// Process set-up shared by every front door: data folder, start-up facts, state objects and the
// background threads.
#include <filesystem>
#include <memory>

#include "common/result.h"
#include "db.h"
#include "lib/app.h"
#include "security.h"

// The state objects of one process; they live until it ends.
struct Process {
  AppMode mode;
  AppDb db;
  Sec sec;
  App app;
};

// The data folder: $XDG_DATA_HOME (default ~/.local/share) joined with "dev.quorvelle.app".
std::filesystem::path data_dir_resolve(bool test_mode);

// Reads the fresh-install marker `welcome.pending` of `data_dir`: its presence marks a fresh
// install; a JSON string `model` inside names a local model to install. Never fails.
AppMode app_mode_read(const std::filesystem::path& data_dir, bool test_mode);

// Prepares everything the commands rely on and registers the state objects in `p.app`. A start
// that finds no database file and creates it counts as a fresh install (`fresh_install`), as the
// marker does.
// An error ends the process with status 101.
Result<void> setup_app(Process& p, bool test_mode);

// Starts the timer threads: cloud-backup timer, start-up sync pass, automation runner.
void background_threads_start(const App& app);
