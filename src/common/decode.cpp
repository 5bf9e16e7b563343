/*
 * Holds the parts of the decoder that need no template: the texts of the reasons and the readers
 * of leaf values and text pairs. A reader that fails returns a reason about its own value; each
 * enclosing reader then puts its key or index in front through at or at_index, so the place grows
 * from the innermost value outwards. Nothing is kept between calls.
 */
#include "common/decode.h"

#include <cmath>

namespace decode {

// Joins `key` to a place already in backquotes, with a dot unless that place starts with an index.
// at_index(2, "`name` é obrigatório") gives "`[2].name` é obrigatório", and at("columns", …) on
// that gives "`columns[2].name` é obrigatório".
std::string at(std::string_view key, std::string_view reason) {
  if (!reason.empty() && reason[0] == '`') {
    const size_t close = reason.find('`', 1);
    if (close != std::string_view::npos) {
      const std::string_view inner = reason.substr(1, close - 1);
      const bool index = !inner.empty() && inner[0] == '[';
      return "`" + std::string(key) + (index ? "" : ".") + std::string(inner) + "`" +
             std::string(reason.substr(close + 1));
    }
  }
  return "`" + std::string(key) + "` " + std::string(reason);
}

std::string at_index(size_t i, std::string_view reason) { return at("[" + std::to_string(i) + "]", reason); }

std::string invalid_type(const Json&, std::string_view expected) { return "precisa ser " + std::string(expected); }

std::string integer_wrong(const Json& v, bool is_unsigned) {
  if (v.is_number_float()) {
    const double d = v.get<double>();
    // Numbers beyond 64 bits arrive as floating point: say they are too big, not fractional.
    if (std::isfinite(d) && std::fabs(d) >= 9.2e18) return "é um número grande demais";
    return "precisa ser um número inteiro, sem casas decimais";
  }
  return is_unsigned ? "precisa ser um número inteiro não negativo" : "precisa ser um número inteiro";
}

std::string integer_out_of_range(const Json& v, std::string_view low, std::string_view high, bool wide) {
  // The unsigned test comes before the int64_t read because is_number_integer also holds for
  // unsigned values, and one above the int64_t maximum could read as negative.
  const bool negative = v.is_number_integer() && !v.is_number_unsigned() && v.get<int64_t>() < 0;
  // A `low` of "0" marks an unsigned target: for uint8_t, -5 ends here, while 300 reaches the last
  // line as "de 0 a 255".
  if (negative && low == "0") return "não pode ser negativo";
  if (wide) return negative ? "é um número negativo grande demais" : "é um número grande demais";
  return "precisa ser um número inteiro de " + std::string(low) + " a " + std::string(high);
}

std::string invalid_length(size_t low, size_t high) {
  if (low == high) return "precisa ser uma lista de " + std::to_string(high) + (high == 1 ? " item" : " itens");
  return "precisa ser uma lista de " + std::to_string(low) + " a " + std::to_string(high) + " itens";
}

std::string missing_field(std::string_view key) { return "`" + std::string(key) + "` é obrigatório"; }

Result<std::string> read_value(const Json& v, Tag<std::string>) {
  if (!v.is_string()) return fail(invalid_type(v, "um texto"));
  return v.get<std::string>();
}

Result<bool> read_value(const Json& v, Tag<bool>) {
  if (!v.is_boolean()) return fail(invalid_type(v, "verdadeiro ou falso"));
  return v.get<bool>();
}

Result<double> read_value(const Json& v, Tag<double>) {
  if (!v.is_number()) return fail(invalid_type(v, "um número"));
  return v.get<double>();
}

Result<Json> read_value(const Json& v, Tag<Json>) { return v; }

Result<std::pair<std::string, std::string>> read_value(const Json& v, Tag<std::pair<std::string, std::string>>) {
  if (!v.is_array()) return fail(invalid_type(v, "um par de textos"));
  // The size is settled before v[0] and v[1] are touched.
  if (v.size() != 2) return fail(invalid_length(2, 2));
  auto a = read<std::string>(v[0]);
  if (!a) return fail(at_index(0, a.error()));
  auto b = read<std::string>(v[1]);
  if (!b) return fail(at_index(1, b.error()));
  return std::make_pair(std::move(*a), std::move(*b));
}

}  // namespace decode
