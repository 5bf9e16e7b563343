#pragma once
// The strict reader of stored records. The JSON library's own tree lets a later duplicate key win
// and forgets how a number was written, so stored text is first read through its SAX interface
// into a small tree that keeps both, with the nesting bounded. Records then read from that tree
// through a field table (`JsonShape`): as an object (keys exact, unknown keys skipped whatever
// they hold, a record's key given twice fails) or as an array of values in table order (no more
// values than fields); a value of the wrong type fails, and integers take only literals without
// fraction or exponent that fit the field.
#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "common/json.h"
#include "common/result.h"
#include "common/text.h"

struct JsonNode {
  enum class Kind : uint8_t { null, boolean, negative, non_negative, floating, text, array, object };
  Kind kind = Kind::null;
  bool b = false;
  int64_t i = 0;   // negative
  uint64_t u = 0;  // non_negative
  double d = 0;    // floating
  std::string s;
  std::vector<std::string> keys;  // object: member names, in text order, repeats kept
  std::vector<JsonNode> items;    // array elements, or object member values beside `keys`
};

// One JSON value with nothing after it but blanks, tabs, line feeds and carriage returns, nested
// at most json_max_depth deep. Fails with the reader's message.
Result<JsonNode> json_strict_parse(std::string_view text);

// The node as a free JSON value (a repeated key inside it: the later one).
Json json_node_value(const JsonNode& n);

// --- reading records from the tree ---

// "tipo inválido: <kind>, esperado <expected>" into `err`; false.
bool json_wrong(std::string& err, const JsonNode& n, std::string_view expected);

bool json_read(const JsonNode& n, std::string& out, std::string& err);
bool json_read(const JsonNode& n, int64_t& out, std::string& err);
bool json_read(const JsonNode& n, uint64_t& out, std::string& err);
bool json_read(const JsonNode& n, uint32_t& out, std::string& err);
bool json_read(const JsonNode& n, bool& out, std::string& err);
// Any value at all.
bool json_read(const JsonNode& n, Json& out, std::string& err);

// null reads as none.
template <class T>
bool json_read(const JsonNode& n, std::optional<T>& out, std::string& err) {
  if (n.kind == JsonNode::Kind::null) {
    out.reset();
    return true;
  }
  T v{};
  if (!json_read(n, v, err)) return false;
  out = std::move(v);
  return true;
}

// Field tables of the records: `keys` in declared order, `members` the pointers to the fields in
// that order, and optionally:
// - `required`, the fields that must be given (in the array form: the array must reach each);
// - `object_only` true: the array form is refused;
// - `any_repeat_fails` true: an unknown key given twice fails as well;
// - `blank()`, the record that missing fields are taken from (else a default-made one).
template <class R>
struct JsonShape;

template <class R>
concept JsonShaped = requires {
  JsonShape<R>::keys;
};

template <class R>
concept JsonShapeRequires = requires {
  JsonShape<R>::required;
};

namespace json_strict_detail {

template <class R>
constexpr bool object_only() {
  if constexpr (requires { JsonShape<R>::object_only; })
    return JsonShape<R>::object_only;
  else
    return false;
}

template <class R>
constexpr bool any_repeat_fails() {
  if constexpr (requires { JsonShape<R>::any_repeat_fails; })
    return JsonShape<R>::any_repeat_fails;
  else
    return false;
}

template <class R>
R blank() {
  if constexpr (requires { JsonShape<R>::blank(); })
    return JsonShape<R>::blank();
  else
    return R{};
}

}  // namespace json_strict_detail

template <JsonShaped R>
bool json_read(const JsonNode& n, R& out, std::string& err);

template <class T>
bool json_read(const JsonNode& n, std::vector<T>& out, std::string& err) {
  if (n.kind != JsonNode::Kind::array) return json_wrong(err, n, "a sequence");
  std::vector<T> items;
  items.reserve(n.items.size());
  for (const JsonNode& item : n.items) {
    T v{};
    if (!json_read(item, v, err)) return false;
    items.push_back(std::move(v));
  }
  out = std::move(items);
  return true;
}

namespace json_strict_detail {

// Reads `v` into field `i` of the record.
template <class R>
bool read_field(R& r, size_t i, const JsonNode& v, std::string& err) {
  return [&]<size_t... I>(std::index_sequence<I...>) {
    bool ok = true;
    ((I == i ? (ok = json_read(v, r.*std::get<I>(JsonShape<R>::members), err), 0) : 0), ...);
    return ok;
  }
  (std::make_index_sequence<JsonShape<R>::keys.size()>{});
}

}  // namespace json_strict_detail

template <JsonShaped R>
bool json_read(const JsonNode& n, R& out, std::string& err) {
  constexpr auto& keys = JsonShape<R>::keys;
  constexpr size_t count = JsonShape<R>::keys.size();
  out = json_strict_detail::blank<R>();
  std::array<bool, count> seen{};
  if (n.kind == JsonNode::Kind::array && !json_strict_detail::object_only<R>()) {
    if (n.items.size() > count) {
      err = "lista longa demais: " + std::to_string(n.items.size()) + " valores, esperado no máximo " +
            std::to_string(count);
      return false;
    }
    for (size_t i = 0; i < n.items.size(); ++i) {
      seen[i] = true;
      if (!json_strict_detail::read_field(out, i, n.items[i], err)) return false;
    }
  } else if (n.kind == JsonNode::Kind::object) {
    for (size_t m = 0; m < n.keys.size(); ++m) {
      size_t f = 0;
      while (f < count && !same_name(keys[f], n.keys[m])) ++f;
      if constexpr (json_strict_detail::any_repeat_fails<R>()) {
        for (size_t e = 0; e < m; ++e)
          if (same_name(n.keys[e], n.keys[m])) {
            err = "campo repetido: " + n.keys[m];
            return false;
          }
      }
      if (f == count) continue;  // unknown: skipped with its value
      if (seen[f]) {
        err = "campo repetido: " + n.keys[m];
        return false;
      }
      seen[f] = true;
      if (!json_strict_detail::read_field(out, f, n.items[m], err)) return false;
    }
  } else {
    return json_wrong(err, n, "an object");
  }
  if constexpr (JsonShapeRequires<R>) {
    for (size_t f = 0; f < count; ++f)
      if (JsonShape<R>::required[f] && !seen[f]) {
        err = "campo ausente: " + std::string(keys[f]);
        return false;
      }
  }
  return true;
}

// A whole record from stored text: the strict parse, then the field table.
template <JsonShaped R>
Result<R> json_record_parse(std::string_view text) {
  auto tree = json_strict_parse(text);
  if (!tree) return std::move(tree).take_error();
  R out{};
  std::string err;
  if (!json_read(*tree, out, err)) return fail(err);
  return out;
}
