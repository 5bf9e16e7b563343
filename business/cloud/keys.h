#pragma once
// The keys of the cloud backups: one random 32-byte data key per backup set, kept in the system
// keyring, and carried in every backup wrapped twice, under the backup password and under the
// recovery key. Plain functions without state; none of them logs or keeps a secret.
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"

// Associated data of every key wrap. Changing it makes every existing backup file unreadable,
// with the password and with the recovery key alike.
inline constexpr std::string_view cloud_wrap_label = "quorvelle-wrap";
static_assert(cloud_wrap_label.size() == 14);

inline constexpr size_t cloud_key_len = 32;

// Argon2id (the app lock's setting) of the secret's bytes exactly as typed with a 16-byte salt:
// 32 bytes, or the hasher's text.
Result<std::string> key_derive(std::string_view secret, std::string_view salt);

// AES-256-GCM under `key` with a fresh 12-byte nonce: nonce + ciphertext + 16-byte tag, or
// "falha ao cifrar".
Result<std::string> aead_seal(std::string_view key, std::string_view plain, std::string_view ad);

// The plaintext of sealed data, or none: too short, another key, other associated data or any
// byte changed. Never says why.
std::optional<std::string> aead_open(std::string_view key, std::string_view sealed, std::string_view ad);

// Whether the `length` bytes of sealed data that follow in `fd` open as aead_open would open
// them, read a piece at a time so that none of it is held whole. False on a read error too.
bool aead_check_fd(std::string_view key, int fd, uint64_t length, std::string_view ad);

// Base64 of salt (16) + sealed data key (60): 104 characters, fresh salt and nonce each time.
Result<std::string> key_wrap(std::string_view data_key, std::string_view secret);

// The 32-byte data key of a wrapped text, or none for whatever does not fit.
std::optional<std::string> key_unwrap(std::string_view wrapped, std::string_view secret);

// 8 groups of 4 symbols over "23456789ABCDEFGHJKMNPQRSTUVWXYZ" joined by "-" (39 characters).
Result<std::string> recovery_key_new();

// What a new backup set is made of: its id, a new data key and recovery key, and the key wrapped
// under the password and under the recovery key.
struct CloudNewSet {
  std::string set, key, recovery, wrap_pw, wrap_rk;
};
Result<CloudNewSet> cloud_new_set(std::string_view password);

// The data key from the typed secret: as the password exactly as typed, then as a recovery key in
// any case, with or without its dashes and blanks. None when neither opens.
std::optional<std::string> cloud_key_unlock(std::string_view wrap_pw, std::string_view wrap_rk,
                                            std::string_view secret);

// The set's data key from the keyring (account "cloud-" + set); none for an empty set, a missing
// entry or a value that is not Base64 of 32 bytes; the keyring's own error text otherwise.
Result<std::optional<std::string>> cloud_key_load(std::string_view set);

// Stores the data key as Base64 under "cloud-" + set, replacing an earlier one.
Result<void> cloud_key_store(std::string_view set, std::string_view data_key);
