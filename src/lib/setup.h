#pragma once
// Process set-up shared by every front door: data folder, start-up facts, state objects, the
// core's background thread, and the hook through which the higher floors start their own work.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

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
  // What the higher floors start once the core is ready (their test seams and guards, their
  // background threads), set by the composition root before a door runs; unset, nothing more
  // starts. A failure fails the set-up.
  std::function<Result<void>(Process& p, bool test_mode)> subsystems_start;
  // What the higher floors clear from the data folder after a start killed midway, run before
  // anything writes (a half file may hold the space the database needs); unset, nothing.
  std::function<void(const std::filesystem::path& data_dir)> leftovers_clear;
  // Where the door tells the person of a wait during the set-up (standard error for `call`,
  // `repl` and `serve`); unset, the start waits without a word.
  std::function<void(const std::string& text)> say;
  // What the higher floors end when the program stops cleanly (the child processes they run);
  // each door calls it before it ends. Unset, nothing.
  std::function<void()> stopping;
};

// What a start says while another program holds the data folder (data_lock_wait at most).
inline constexpr char data_lock_waiting[] = "esperando outro processo do Quorvelle…";

// The data folder: $XDG_DATA_HOME (default ~/.local/share) joined with "dev.quorvelle.app".
std::filesystem::path data_dir_resolve(bool test_mode);

// Reads the fresh-install marker `welcome.pending` of `data_dir`: its presence marks a fresh
// install; a JSON string `model` inside names a local model to install. Never fails.
AppMode app_mode_read(const std::filesystem::path& data_dir, bool test_mode);

// Prepares everything the commands rely on, registers the state objects in `p.app`, starts the
// app lock's thread and then `p.subsystems_start`. A start that finds no database file and
// creates it counts as a fresh install (`fresh_install`), as the marker does. Another program
// holding the data folder alone, or creating its database and key at the same moment, is waited
// for (`say` told data_lock_waiting) up to data_lock_wait; then the start fails with
// data_lock_swap_waited or data_lock_setup_waited. Starts on a database that exists never wait for
// one another. An error ends the process with status 101.
Result<void> setup_app(Process& p, bool test_mode);
