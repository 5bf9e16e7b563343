#pragma once
// The credential vault: secret texts kept outside the database and outside any file of ours, one
// entry per account name, under the service `dev.quorvelle.app`.
//
// By default the entries live in the user's Secret Service keyring (gnome-keyring, KeePassXC, …)
// reached over the session D-Bus. Each entry is an item of the default collection with the label
// "Quorvelle: <account>" and the attributes `service` = `dev.quorvelle.app` and `account` = the
// account name; it is found by those two attributes alone, whatever program wrote it. The calls
// never show a prompt: a keyring that would need one to be unlocked or created is an error.
//
// Messages: the vault's own error text is returned as is (the Secret Service's text, or one of
// ours for a locked keyring, a missing default keyring, a secret that is not UTF-8 text, a timeout).
// When there is no session bus, or no Secret Service on it, the text says so and what to do, and
// the library's text follows after ": ". Callers put their lead-in around it, naming the vault as
// `platform::names::vault`.
//
// Every call is a plain blocking call that holds nothing between calls and may be made from any
// thread. Account names are not checked here beyond being usable as a key: the callers' own rules
// on names come first.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"

namespace platform {

inline constexpr std::string_view vault_service = "dev.quorvelle.app";

// The secret stored under `account`, exactly as stored, or none when there is no such entry (not
// an error). Fails when `account` is empty or holds a NUL, when the vault cannot be reached or is
// locked, or when the stored secret is not UTF-8 text without NUL (which is never an absence).
Result<std::optional<std::string>> vault_read(std::string_view account);

// Stores `secret` under `account`, replacing any earlier secret of that account. The secret is
// kept byte for byte (callers trim it first). Fails on an empty account or one holding a NUL, on a
// secret that is not UTF-8 text without NUL, when the vault cannot be reached, when there is no
// default keyring, or when it is locked.
Result<void> vault_store(std::string_view account, std::string_view secret);

// Deletes every entry of `account`; an account without an entry counts as deleted. Fails on an
// empty account or one holding a NUL, when the vault cannot be reached, or when an entry of the
// account is locked (nothing is deleted then).
Result<void> vault_delete(std::string_view account);

// Puts `prefix` before every account name this process reads, stores or deletes from now on
// ("teste." keeps the test mode's entries apart from the real ones). Empty by default.
void vault_accounts_prefix(std::string_view prefix);

// Switches the whole process to an in-memory vault that starts empty, for tests: nothing reaches
// the keyring or any file, and the entries vanish with the process. Calling it again empties it.
void vault_use_memory();

// Switches the whole process back to the Secret Service, the default.
void vault_use_system();

// While the in-memory vault is in use, makes every later call fail with `message` (a vault that
// is unreachable or locked), until called with none. Lets callers test their error paths.
void vault_memory_fail_with(std::optional<std::string> message);

// While the in-memory vault is in use, runs `hook` (none: nothing) at the start of every later
// read, store and delete, before the call is answered: a keyring that takes its time, for tests
// of what callers hold while they wait for it. vault_use_memory and vault_use_system clear it.
void vault_memory_before_each(std::function<void()> hook);

}  // namespace platform
