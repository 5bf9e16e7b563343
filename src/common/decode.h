#pragma once
// Decoding of command arguments and of the records that travel whole under one key.
//
// Texts, integers, booleans, lists, optionals, free JSON values and records are read from a
// JSON value by one rule set; a failure is one Portuguese reason that says what the value must be
// ("precisa ser um texto"), and names the place inside the value where the fault lies
// ("`columns[2].name` é obrigatório"); `at` puts the caller's own key in front. Never the
// reader's own words nor the value given. Decoding is pure: no state, no lock, nothing left behind.
//
// A record is declared once, as data:
//
//   struct Column { std::optional<int64_t> id; std::string name; ... };
//   template <> struct decode::Record<Column> {
//     static constexpr std::string_view name = "Column";
//     static constexpr auto fields = std::make_tuple(
//         field("id", &Column::id, Rule::optional), field("name", &Column::name), ...);
//   };
//
// and then read with decode::read<Column>(json). Member defaults are the type's own (empty
// text, 0, false, empty list, null, none): keep record members free of other initialisers.
#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "common/json.h"
#include "common/result.h"
#include "common/text.h"

namespace decode {

// How a record field behaves when its key is absent, its value null, or the array form ends
// before it. `optional` and `optional_defaulted` fields are std::optional members.
enum class Rule { required, optional, defaulted, optional_defaulted };

template <class R, class M>
struct Field {
  std::string_view key;
  M R::*member;
  Rule rule;
};

template <class R, class M>
constexpr Field<R, M> field(std::string_view key, M R::*member, Rule rule = Rule::required) {
  return Field<R, M>{key, member, rule};
}

// Specialised for each record type (see the header comment).
template <class T>
struct Record;

template <class T>
concept IsRecord = requires { Record<T>::name; Record<T>::fields; };

// The reasons. A reason that names a place begins with it between backquotes; `at` puts `key`
// in front of that place ("`a` é obrigatório" under `tx` reads "`tx.a` é obrigatório"), or
// makes `key` the place of a reason that names none ("precisa ser um texto").
std::string at(std::string_view key, std::string_view reason);
std::string at_index(size_t i, std::string_view reason);
// "precisa ser " + `expected` ("um texto", "uma lista").
std::string invalid_type(const Json& v, std::string_view expected);
std::string integer_wrong(const Json& v, bool is_unsigned);
std::string integer_out_of_range(const Json& v, std::string_view low, std::string_view high, bool wide);
// A record in its array form with a count outside `low`..`high`.
std::string invalid_length(size_t low, size_t high);
std::string missing_field(std::string_view key);

template <class T>
struct Tag {};

template <class T>
Result<T> read(const Json& v);

// --- scalar readers ---
Result<std::string> read_value(const Json& v, Tag<std::string>);
Result<bool> read_value(const Json& v, Tag<bool>);
Result<double> read_value(const Json& v, Tag<double>);
Result<Json> read_value(const Json& v, Tag<Json>);

template <class I>
  requires(std::is_integral_v<I> && !std::is_same_v<I, bool>)
Result<I> read_value(const Json& v, Tag<I>) {
  constexpr bool wide = sizeof(I) == 8;
  auto out_of_range = [&v] {
    return fail(integer_out_of_range(v, std::to_string(std::numeric_limits<I>::min()),
                                     std::to_string(std::numeric_limits<I>::max()), wide));
  };
  if (v.is_number_unsigned()) {
    auto u = v.get<uint64_t>();
    if (u > static_cast<uint64_t>(std::numeric_limits<I>::max())) return out_of_range();
    return static_cast<I>(u);
  }
  if (v.is_number_integer()) {
    auto i = v.get<int64_t>();
    if constexpr (std::is_unsigned_v<I>) {
      if (i < 0 || static_cast<uint64_t>(i) > std::numeric_limits<I>::max()) return out_of_range();
    } else {
      if (i < std::numeric_limits<I>::min() || i > std::numeric_limits<I>::max()) return out_of_range();
    }
    return static_cast<I>(i);
  }
  return fail(integer_wrong(v, std::is_unsigned_v<I>));
}

template <class T>
Result<std::optional<T>> read_value(const Json& v, Tag<std::optional<T>>) {
  if (v.is_null()) return std::optional<T>{};
  auto r = read<T>(v);
  if (!r) return std::move(r).take_error();
  return std::optional<T>(std::move(*r));
}

template <class T>
Result<std::vector<T>> read_value(const Json& v, Tag<std::vector<T>>) {
  if (!v.is_array()) return fail(invalid_type(v, "uma lista"));
  std::vector<T> out;
  out.reserve(v.size());
  for (size_t i = 0; i < v.size(); ++i) {
    auto r = read<T>(v[i]);
    if (!r) return fail(at_index(i, r.error()));
    out.push_back(std::move(*r));
  }
  return out;
}

// A pair of texts travels as a JSON array of exactly two texts.
Result<std::pair<std::string, std::string>> read_value(const Json& v, Tag<std::pair<std::string, std::string>>);

// --- records ---
// The count of leading fields the array form must give: up to the last required or optional one.
template <class T>
constexpr size_t record_array_min() {
  size_t need = 0, i = 0;
  std::apply(
      [&](const auto&... f) {
        ((++i, need = (f.rule == Rule::required || f.rule == Rule::optional) ? i : need), ...);
      },
      Record<T>::fields);
  return need;
}

template <class T, class F, size_t... I>
void for_each_field(F&& f, std::index_sequence<I...>) {
  (f(std::integral_constant<size_t, I>{}, std::get<I>(Record<T>::fields)), ...);
}

template <class T, class F>
void for_each_field(F&& f) {
  constexpr size_t n = std::tuple_size_v<std::remove_const_t<decltype(Record<T>::fields)>>;
  for_each_field<T>(std::forward<F>(f), std::make_index_sequence<n>{});
}

template <class T>
  requires IsRecord<T>
Result<T> read_value(const Json& v, Tag<T>) {
  constexpr size_t n = std::tuple_size_v<std::remove_const_t<decltype(Record<T>::fields)>>;
  T out{};
  std::string err;
  if (v.is_object()) {
    // Keys in ascending byte order (the order the tree holds them); the first bad value wins.
    std::array<bool, n> seen{};
    for (auto it = v.begin(); it != v.end() && err.empty(); ++it) {
      const std::string& key = it.key();
      for_each_field<T>([&](auto i, const auto& f) {
        if (seen[i] || f.key != key) return;
        seen[i] = true;
        using M = std::remove_cvref_t<decltype(out.*(f.member))>;
        auto r = read<M>(it.value());
        if (r) out.*(f.member) = std::move(*r);
        else err = at(f.key, r.error());
      });
    }
    if (!err.empty()) return fail(err);
    for_each_field<T>([&](auto i, const auto& f) {
      if (err.empty() && !seen[i] && f.rule == Rule::required) err = missing_field(f.key);
    });
    if (!err.empty()) return fail(err);
    return out;
  }
  if (v.is_array()) {
    const size_t len = v.size();
    for_each_field<T>([&](auto i, const auto& f) {
      if (!err.empty()) return;
      if (i < len) {
        using M = std::remove_cvref_t<decltype(out.*(f.member))>;
        auto r = read<M>(v[i]);
        if (r) out.*(f.member) = std::move(*r);
        else err = at(f.key, r.error());
      } else if (f.rule == Rule::required || f.rule == Rule::optional) {
        err = invalid_length(record_array_min<T>(), n);
      }
    });
    if (!err.empty()) return fail(err);
    if (len > n) return fail(invalid_length(record_array_min<T>(), n));
    return out;
  }
  return fail(invalid_type(v, "um objeto"));
}

// A record whose owner has not declared its fields yet: any object or array is kept whole.
template <class T>
concept IsPendingRecord = requires(T t) {
  T::record_name;
  t.raw;
};

template <class T>
  requires IsPendingRecord<T>
Result<T> read_value(const Json& v, Tag<T>) {
  if (v.is_object() || v.is_array()) return T{v};
  return fail(invalid_type(v, "um objeto"));
}

template <class T>
Result<T> read(const Json& v) {
  return read_value(v, Tag<T>{});
}


}  // namespace decode
