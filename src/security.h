#pragma once
// The app lock: the live state the command gate reads, its start-up, and the `sec_` commands.
//
// Every command below takes the database lock and then the `Sec` lock ("banco ocupado" /
// "trava ocupada" when either is broken), reads the stored configuration afresh, and changes the
// live state only after its write succeeded. `sec_codes_new` and `sec_setup_cancel` take only the
// `Sec` lock. Secrets are never logged; the only ones answered are those the user must see once
// (a new authenticator key, new recovery codes).
#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/json.h"
#include "common/poison.h"
#include "common/result.h"
#include "platform/consent.h"
#include "platform/session_lock.h"
#include "security/config.h"

struct sqlite3;
struct App;
struct AppDb;

// What a set-up in progress has gathered; lives only in memory.
struct SecSetup {
  std::vector<std::string> codes;                               // plain recovery codes
  std::optional<std::pair<std::string, std::string>> password;  // pw_salt, pw_hash
  std::optional<std::string> totp_secret;                       // the offered secret, raw bytes
  bool totp_ok = false;
  bool hello_ok = false;
};

// Empties a set-up, overwriting its secrets first.
void sec_setup_clear(SecSetup& s);

struct Sec {
  PoisonMutex lock;
  // All below guarded by lock.
  SecSetup setup;
  std::string tag;  // 8 lower-case hex digits naming this data folder in the vault
  bool locked = false;
  UnlockStage stage = UnlockStage::Password;
  bool windows_locked = false;  // the session was locked at the monitor's last check
  // The stored configuration could not be read at the last try: the gate counts the app as
  // locked until a read succeeds again.
  bool unreadable = false;
  // Seconds since 1970; unix_now_secs when unset. Lets tests move time without sleeping.
  std::function<uint64_t()> clock;
};

// The data folder's tag: the first four bytes of the SHA-256 of its path text, in hex.
std::string sec_folder_tag(const std::filesystem::path& data_dir);

// Builds the live state at start-up (the caller holds the database lock): the folder's tag, no
// set-up, the password step, locked exactly when the lock is on. When the configuration cannot
// be read the app starts locked.
void sec_state_load(Sec& sec, sqlite3* conn, const std::filesystem::path& data_dir);

// Reads the `locked` flag under the mutex; a poisoned mutex or an unreadable configuration
// counts as locked.
bool sec_is_locked(Sec& sec);

// The vault account of the authenticator secret: "seguranca.totp.<tag>".
std::string sec_totp_entry(const std::string& tag);

// Whether the biometric check can be used here: the consent layer answers (fprintd on Linux).
bool sec_hello_available();

// Replaces the consent layer (platform/consent.h) for every later command: the scripted one in
// tests. The system's verifier until then.
void sec_consent_set(platform::ConsentVerifier verifier);

// Ends a biometric prompt being shown as not verified; nothing when none is shown. The page going
// back to the password step does this, so that the reader is not left waiting for a finger.
void sec_hello_cancel();

// Replaces the session-lock watch the monitor asks (platform/session_lock.h): the scripted one in
// tests. The system's watch until then.
void sec_session_watch_set(platform::SessionLockWatch watch);

// Sets what `sec_lock` calls to close the open backup view. Set at start-up, before commands run.
void sec_backup_view_closer_set(std::function<void()> close);

// Sets how the status learns whether the cloud backup is on (the lock screen says it keeps
// running only then). Set at start-up, before commands run; until then the status says off.
void sec_cloud_backup_reader_set(std::function<bool(sqlite3*)> read);

// --- commands ---

// `sec_status`: the lock as the page sees it. Writes nothing.
Result<SecStatus> sec_status(AppDb& db, Sec& sec);
// `sec_unlock_password`: the first step; unlocks at once without a second factor.
Result<SecStatus> sec_unlock_password(AppDb& db, Sec& sec, const std::string& password);
// `sec_unlock_code`: the authenticator step after the password.
Result<SecStatus> sec_unlock_code(AppDb& db, Sec& sec, const std::string& code);
// `sec_unlock_recovery`: a recovery code in place of the second factor; spends it.
Result<SecStatus> sec_unlock_recovery(AppDb& db, Sec& sec, const std::string& code);
// `sec_back`: back to the password step.
Result<SecStatus> sec_back(AppDb& db, Sec& sec);
// `sec_lock`: locks the app (reason "parado" logs the idle minutes); needs the lock on.
Result<SecStatus> sec_lock(AppDb& db, Sec& sec, const std::string& reason);
// `sec_totp_new`: offers a new authenticator secret {secret, uri} to the set-up in progress.
Result<OJson> sec_totp_new(AppDb& db, Sec& sec, const std::string& name);
// `sec_totp_check`: whether `code` is right for the offered secret; remembered in the set-up.
Result<bool> sec_totp_check(AppDb& db, Sec& sec, const std::string& code);
// `sec_codes_new`: ten plain recovery codes for the set-up in progress.
Result<std::vector<std::string>> sec_codes_new(Sec& sec);
// `sec_codes_regen`: replaces the stored recovery codes; answers the new plain codes once.
Result<std::vector<std::string>> sec_codes_regen(AppDb& db, Sec& sec, const std::string& password);
// `sec_setup_password`: starts a fresh set-up with this password.
Result<void> sec_setup_password(AppDb& db, Sec& sec, const std::string& password);
// `sec_setup_finish`: turns the lock on with what the set-up gathered.
Result<SecStatus> sec_setup_finish(AppDb& db, Sec& sec, const std::string& confirm,
                                   const std::optional<int64_t>& idle_min);
// `sec_setup_cancel`: drops an unfinished set-up.
Result<void> sec_setup_cancel(Sec& sec);
// `sec_change_password`.
Result<void> sec_change_password(AppDb& db, Sec& sec, const std::string& old_password, const std::string& new_password);
// `sec_totp_save`: makes the offered secret the authenticator of a running lock.
Result<SecStatus> sec_totp_save(AppDb& db, Sec& sec, const std::string& password, const std::string& code);
// `sec_disable`: turns the lock off, keeping the log.
Result<SecStatus> sec_disable(AppDb& db, Sec& sec, const std::string& password);
// `sec_prefs`: idle minutes (1 to 480, none for no idle locking) and locking with the session.
Result<SecStatus> sec_prefs(AppDb& db, Sec& sec, const std::optional<uint64_t>& idle_min, bool lock_with_windows);

// `sec_hello_check`: whether the person passed the biometric check; remembered in the set-up.
// The database is not touched. Runs as a task: it waits for the prompt without any lock.
Result<bool> sec_hello_check(Sec& sec);
// `sec_hello_set`: turns the biometric factor on (password and a passed check) or off (the
// password only; without the authenticator the recovery codes go too).
Result<SecStatus> sec_hello_set(AppDb& db, Sec& sec, const std::string& password, bool on);
// `sec_unlock_hello`: the biometric second unlock step. A refused check is a wrong attempt; a
// platform failure is not.
Result<SecStatus> sec_unlock_hello(AppDb& db, Sec& sec);

// One check of the session-lock monitor with the session seen locked or not: takes the database
// lock and then `Sec` (a broken one skips the check), keeps `windows_locked`, and on the change to
// locked, with the app unlocked, the lock on and `lock_with_windows` set, locks the app, logs
// "Travado" / "sessão bloqueada", closes the backup view and sends `seguranca-travou` to every
// page.
void sec_monitor_check(App& app, bool session_locked);

// Starts the detached session-lock monitor: a check every 3 s, the first 3 s after the start.
// Fatal when no thread can start.
void sec_thread_start(App app);

// Shows a desktop notice through the shell's notice service. While the app or the session is
// locked the notice only says there is something new. Failures are logged, never reported.
// Takes only the Sec lock, briefly; callable from any thread.
void notify_send(App& app, const std::string& title, const std::string& body);
