#pragma once
// App-lock state as the command gate sees it.
#include <filesystem>
#include <string>

struct sqlite3;

#include "common/json.h"
#include "common/result.h"
#include "common/poison.h"

struct App;
struct AppDb;

struct Sec {
  PoisonMutex lock;
  bool locked = false;  // guarded by lock
  bool windows_locked = false;  // the session was locked at the monitor's last check; guarded by lock
  Json config;                  // the stored `security` record; guarded by lock
};

// Builds the lock state from the stored `security` setting (null when absent or unreadable):
// locked exactly when the lock is enabled.
void sec_state_init(Sec& sec, const Json& security);

// The same from the live database; the caller holds the database lock.
void sec_state_load(Sec& sec, sqlite3* conn, const std::filesystem::path& data_dir);

// `sec_status`: the lock as the page sees it. Until the lock can be set up it reports the
// enabled flag and the locked state only, every second factor off and the log empty.
Result<OJson> sec_status(AppDb& db, Sec& sec);

// Reads the `locked` flag under the mutex; a poisoned mutex counts as locked.
bool sec_is_locked(Sec& sec);

// Starts the detached session-lock monitor: a check every 3 s. Fatal when no thread can start.
void sec_thread_start(App app);

// Shows a desktop notice through the shell's notice service. While the app or the session is
// locked the notice only says there is something new. Failures are logged, never reported.
// Takes only the Sec lock, briefly; callable from any thread.
void notify_send(App& app, const std::string& title, const std::string& body);
