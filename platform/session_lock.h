#pragma once
// Whether the desktop session this process runs in is locked now (the screen locker is up, the
// user switched away).
//
// On Linux the answer is logind's `LockedHint` of this process's session, read over the system
// bus; where logind cannot answer, the screen saver's `GetActive` on the session bus. With
// neither service the session counts as unlocked: a desktop without them never locks the app by
// itself. The bus addresses are the usual ones (DBUS_SYSTEM_BUS_ADDRESS and
// DBUS_SESSION_BUS_ADDRESS when set), so tests point them at private buses.
#include <atomic>
#include <functional>
#include <memory>

namespace platform {

// Answers locked (true) or not. Never fails; blocks at most a few seconds on a bus that hangs.
using SessionLockWatch = std::function<bool()>;

// The system's watch. Keeps its own bus connections, made again after one closes; callable from
// any thread, calls are serialised.
SessionLockWatch session_lock_system();

// A watch for unit tests: answers `locked` and counts the checks.
struct SessionLockScript {
  std::atomic<bool> locked = false;
  std::atomic<int> checks = 0;
  SessionLockWatch watch() {
    return [this] {
      ++checks;
      return locked.load();
    };
  }
};

}  // namespace platform
