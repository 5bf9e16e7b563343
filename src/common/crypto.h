#pragma once
// Random bytes and the one Argon2id setting that the app lock and the backup keys share.
#include <cstddef>
#include <string>
#include <string_view>

#include "common/result.h"

// The SHA-256 digest of `bytes` as 64 lower-case hexadecimal digits: how a database image is
// named between the computers.
std::string sha256_hex(std::string_view bytes);

// `n` bytes from the system's random source. Fails only when it cannot be read.
Result<std::string> random_bytes(size_t n);

// The 32-byte Argon2id hash (version 19, 19,456 KiB, 2 passes, 1 lane, no secret key or
// associated data) of `secret` exactly as given, with the raw `salt`. Fails with the hasher's own
// text (an empty salt, for one).
Result<std::string> argon2id(std::string_view secret, std::string_view salt);
