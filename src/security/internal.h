#pragma once
// What the `sec_` command files share: the two locks, the fresh read of the record, the status,
// the wrong-attempt count and the last step of an unlock. Not for other modules.
#include <functional>
#include <string>

#include "db.h"
#include "security.h"

namespace sec_detail {

// Both locks of a command, the database's first; released in the other order.
struct Held {
  PoisonMutex::Guard db;
  PoisonMutex::Guard sec;
  sqlite3* conn;
};

// What closes the open backup view when the app locks (none until the start-up sets it).
std::function<void()>& backup_view_closer();

// The app lock's clock: `sec.clock` when a test set one.
uint64_t now_of(const Sec& sec);

// "banco ocupado", "banco indisponível" or "trava ocupada" when a lock cannot be had.
Result<Held> lock_both(AppDb& db, Sec& sec);
Result<PoisonMutex::Guard> lock_sec(Sec& sec);

// Reads the record for a command holding both locks. While it cannot be read the gate counts
// the app as locked; once it reads again, a lock that is off cannot keep the app locked.
Result<Config> read_config(sqlite3* conn, Sec& sec);

// The status of the record and the live state; availability asked of the consent layer.
SecStatus status_of(const Config& c, const Sec& sec);

uint64_t wait_left(const Config& c, uint64_t now);
// "muitas tentativas erradas: espere N s" while a wait runs.
Result<void> wait_test(const Config& c, uint64_t now);

// Counts a wrong attempt of `label`, sets the back-off, logs and stores it (a failed store is
// ignored: the attempt is still refused). Answers the message for the user.
std::string attempt_failed(sqlite3* conn, Config& c, const std::string& label, uint64_t now);

// The password gate of the commands that change a running lock: refused while locked and during
// a wait, a wrong password counted as an attempt labelled "Senha".
Result<void> password_check(sqlite3* conn, Config& c, const Sec& sec, const std::string& password);

// "o Quorvelle está travado" when the lock is on and the app locked.
Result<void> refuse_if_locked(const Config& c, const Sec& sec);

// The last step of every unlock: the count cleared and the unlock logged, then the live state,
// only once the record is stored.
Result<void> unlock_done(sqlite3* conn, Config& c, Sec& sec, std::string how);

// "o Quorvelle já está destravado" / "digite a senha primeiro" unless the second step is due.
Result<void> second_step_due(const Sec& sec);

}  // namespace sec_detail
