#pragma once
// The settings store and the audit log.
//
// Each preference is one row of `settings`: a key and one JSON value kept as compact JSON text
// with object members in ascending byte order of their keys. The audit log appends (action,
// detail) rows, the detail a JSON value written the same way, so other modules can query it with
// the database's JSON functions.
//
// The four routines work on a connection whose db_lock the caller already holds: they take no
// lock and never open a transaction, so they may run inside a caller's transaction. Their
// failures are the database's own message text.
#include <sqlite3.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/json.h"
#include "common/result.h"
#include "db.h"

// The stored value of `key`, or none when there is no row or when its text is not one JSON value
// followed by nothing but white space (such a row counts as absent, never as an error).
Result<std::optional<Json>> setting_get(sqlite3* conn, std::string_view key);

// Inserts or replaces the value of `key`. A replaced row gets the current time in `updated_at`.
Result<void> setting_put(sqlite3* conn, std::string_view key, const Json& value);

// The content of the value of `key` when it is a JSON string; empty text when the key is absent,
// unreadable or holds another JSON type.
Result<std::string> setting_get_text(sqlite3* conn, std::string_view key);

// Appends one audit entry; `at` is the time of the insert. The detail is stored as JSON text.
Result<void> audit_write(sqlite3* conn, std::string_view action, const Json& detail);

// The settings that belong to this computer, never merged, restored or exported with the data:
// keys beginning "sync." or "ai.", and "cloud.backup", "vault.path", "vault.sensitive",
// "backup.auto", "backup.keep", "prospect.gmapsPath", "extras.prefs", "shortcuts", "seed.done" and
// "security" (the app lock: a restored copy must never bring back an older password or a lock
// that is off).
bool setting_is_local(std::string_view key);

// This computer's settings as stored: (key, value text) for every local key, read before a
// database swap. Fails with the database's text.
using LocalSettings = std::vector<std::pair<std::string, std::string>>;
Result<LocalSettings> settings_local_read(sqlite3* conn);

// Puts `kept` back after a database swap, in one savepoint: every local key present that is not
// in `kept` is deleted, then each pair is written (a replaced row gets the current `updated_at`).
// All or nothing; fails with the database's text.
Result<void> settings_local_restore(sqlite3* conn, const LocalSettings& kept);

// `settings_all`: every stored preference whose value reads as JSON, as one object keyed by the
// setting keys. The `security` record is never included: it holds the app lock's password hash,
// which the page must not see. Takes db_lock.
Result<Json> settings_all(AppDb& db);

// `setting_set`: stores one preference from the fixed allow-list of twenty keys (compared exactly,
// letter case included) and writes the audit entry `setting.set` with {key} (never the value).
// Any other key fails with "configuração desconhecida: {key}" before anything is read or
// written. A new `vault.path` (absent before, or different as a JSON value) empties the notes
// index before it is stored; an equal one leaves the index alone. The values are not checked.
// When the audit entry fails the value stays stored and the failure is still the answer.
Result<void> setting_set(AppDb& db, const std::string& key, const Json& value);
