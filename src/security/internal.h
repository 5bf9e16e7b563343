#pragma once
// What the `sec_` command files share: the two locks, the fresh read of the record, the status,
// the wrong-attempt count and the last step of an unlock. Not for other modules.
#include <functional>
#include <string>
#include <utility>

#include "db.h"
#include "security.h"

namespace sec_detail {

// The database's write turn (an IMMEDIATE transaction) around the read-change-write of the
// record, so that processes sharing the data folder take turns: each waits (the busy time-out)
// for the one before and reads what it stored. Ended by commit(); a turn dropped without it
// commits what was written all the same (a refused attempt is counted), and gives up quietly.
// Inside a transaction the caller already holds it owns nothing.
class Turn {
 public:
  Turn() = default;
  Turn(Turn&& other) noexcept : conn_(std::exchange(other.conn_, nullptr)) {}
  Turn& operator=(Turn&&) = delete;
  ~Turn();
  // "banco ocupado por outro processo do Quorvelle; tente de novo" when the wait runs out.
  static Result<Turn> begin(sqlite3* conn);
  // Makes the writes durable before the command changes the live state or answers; a failed
  // commit undoes them and is the answer.
  Result<void> commit();

 private:
  explicit Turn(sqlite3* conn) : conn_(conn) {}
  sqlite3* conn_ = nullptr;  // none once ended, or when the turn was the caller's
};

// Both locks of a command, the database's first; released in the other order, after the turn.
struct Held {
  PoisonMutex::Guard db;
  PoisonMutex::Guard sec;
  sqlite3* conn;
  Turn turn;
};

// What closes the open backup view when the app locks (none until the start-up sets it).
std::function<void()>& backup_view_closer();

// Whether the cloud backup is on, read from the open database (none until the start-up sets it).
std::function<bool(sqlite3*)>& cloud_backup_reader();

// Starts asking the consent layer whether a prompt can be shown, in the background, so that the
// first status has its answer (see sec_hello_available).
void hello_learn();

// The app lock's clock: `sec.clock` when a test set one.
uint64_t now_of(const Sec& sec);

// "banco ocupado", "banco indisponível" or "trava ocupada" when a lock cannot be had.
Result<Held> lock_both(AppDb& db, Sec& sec);
// Both locks and the write turn: for every command that may change the record.
Result<Held> lock_turn(AppDb& db, Sec& sec);
Result<PoisonMutex::Guard> lock_sec(Sec& sec);

// Reads the record for a command holding both locks. While it cannot be read the gate counts
// the app as locked; once it reads again, a lock that is off cannot keep the app locked.
Result<Config> read_config(sqlite3* conn, Sec& sec);

// The status of the record and the live state; availability asked of the consent layer, the cloud
// backup's state read from `conn`.
SecStatus status_of(sqlite3* conn, const Config& c, const Sec& sec);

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
// only once the record is stored and the turn committed.
Result<void> unlock_done(Held& held, Config& c, Sec& sec, std::string how);

// "o Quorvelle já está destravado" / "digite a senha primeiro" unless the second step is due.
Result<void> second_step_due(const Sec& sec);

}  // namespace sec_detail
