#pragma once
// Standard Base64 (RFC 4648, "+" and "/", "=" padding) for stored keys and records.
#include <optional>
#include <string>
#include <string_view>

// The padded text of `bytes`.
std::string base64_encode(std::string_view bytes);

// The bytes of canonical padded text only: no white space or line breaks, no missing or extra
// padding, no stray bits in the last symbol. None for anything else.
std::optional<std::string> base64_decode(std::string_view text);
