#pragma once
// JSON at the command boundary. `Json` keeps object members sorted by key bytes (maps, free
// values, stored settings); `OJson` keeps insertion order (records, written in field order).
#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"

using Json = nlohmann::json;
using OJson = nlohmann::ordered_json;

// An absent optional is written as null; the member is always present.
namespace nlohmann {
template <class T>
struct adl_serializer<std::optional<T>> {
  template <class J>
  static void to_json(J& j, const std::optional<T>& v) {
    if (v) j = *v;
    else j = nullptr;
  }
};
}  // namespace nlohmann

// Deepest nesting of arrays and objects accepted from outside.
inline constexpr int json_max_depth = 128;

// Parses JSON text that comes from outside (the page, the harness, files). Later duplicate keys
// replace earlier ones, a bare `-0` reads as the floating-point -0.0 (not an integer), numbers
// beyond 64 bits read as floating point, and nesting deeper than json_max_depth is refused.
// Fails with "JSON inválido perto do caractere N" (N counted in bytes from 1), never the reader's
// own English nor what it last read.
Result<Json> json_parse(std::string_view text);

// Compact JSON text: no blanks, UTF-8 unescaped (invalid bytes become U+FFFD), control
// characters escaped, non-finite numbers as null.
std::string json_write(const Json& v);
// An answer already written as JSON text (by the rules of json_write), handed on as it is.
struct JsonText {
  std::string text;
};
std::string json_write(const OJson& v);

// Writers that append compact JSON straight to text, byte for byte what json_write gives for the
// same value, for answers too large to build as a tree first. A text that is not UTF-8 is left
// to json_write (U+FFFD for each bad sequence); a non-finite number is null; none is null.
void text_json(std::string& out, std::string_view s);
// The same for UTF-8 text; for any other, false with `out` left as it was.
bool text_json_utf8(std::string& out, std::string_view s);
void number_json(std::string& out, int64_t v);
void number_json(std::string& out, double v);
void value_json(std::string& out, const std::optional<int64_t>& v);
void value_json(std::string& out, const std::optional<std::string>& v);
