#pragma once
// The app lock's secrets: Argon2id hashes of the password and the recovery codes, authenticator
// codes (TOTP) and their base32 text; the random source and the hasher are in common/crypto.h.
// Nothing here logs or keeps a secret; callers own the texts they pass in.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/crypto.h"
#include "common/result.h"
#include "security/config.h"

// A fresh 16-byte salt and the hash of `password`, both as lower-case hex: (pw_salt, pw_hash).
Result<std::pair<std::string, std::string>> sec_password_hash(std::string_view password);

// True only when `password` hashes with the stored salt to the stored 32-byte hash; every
// malformed or missing value answers false. The comparison runs over the whole hash.
bool sec_password_verify(const Config& c, std::string_view password);

// One fresh salt for the whole list and each code's hash of its normalised text, as lower-case
// hex: (code_salt, hashes in the list's order).
Result<std::pair<std::string, std::vector<std::string>>> sec_codes_hash(const std::vector<std::string>& codes);

// Ten (or `n`) new plain recovery codes "XXXX-XXXX" over "ABCDEFGHJKLMNPQRSTUVWXYZ23456789".
Result<std::vector<std::string>> sec_recovery_codes_make(size_t n);

// Bytes from hex digits of either case; none for an odd length or a character that is not one.
std::optional<std::string> hex_decode(std::string_view hex);

// Equal length and equal bytes, looking at every byte whatever the first difference.
bool bytes_equal_ct(std::string_view a, std::string_view b);

// RFC 4648 base32, upper case, without "=".
std::string base32_encode(std::string_view bytes);
// Letters of either case and 2 to 7; "=" and blanks anywhere are skipped; leftover bits under
// a byte are dropped. None when another character occurs.
std::optional<std::string> base32_decode(std::string_view text);

// The six-digit code (HMAC-SHA1, 30 s steps from 1970) of `secret` at time step `step`.
uint32_t sec_totp_code(std::string_view secret, uint64_t step);

// Judges a typed authenticator code at `now` (seconds since 1970): only its ASCII digits count
// and there must be exactly six; the steps before, at and after now are tried in that order,
// each only when later than `last_step`. The matching step, or none.
std::optional<uint64_t> sec_totp_verify(std::string_view secret, std::string_view typed, uint64_t now,
                                        uint64_t last_step);

// The account name the phone shows: `name` trimmed, only letters, digits and spaces kept, at
// most 40 of them; "Quorvelle" when nothing is left.
std::string sec_totp_label(std::string_view name);

// The otpauth address that carries `secret_b32` to the phone under `label`.
std::string sec_totp_uri(std::string_view label, std::string_view secret_b32);
