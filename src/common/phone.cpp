/*
 * Reduces digits to area code plus subscriber number, from which the written form is cut; the
 * matching key is taken separately, from the end of the text's digits, with no check of the area
 * code.
 */
#include "common/phone.h"

#include <algorithm>
#include <array>

#include "common/text.h"

namespace {

// The area codes of the national numbering plan, in order.
constexpr std::array<std::string_view, 67> area_codes = {
    "11", "12", "13", "14", "15", "16", "17", "18", "19", "21", "22", "24", "27", "28", "31", "32", "33",
    "34", "35", "37", "38", "41", "42", "43", "44", "45", "46", "47", "48", "49", "51", "53", "54", "55",
    "61", "62", "63", "64", "65", "66", "67", "68", "69", "71", "73", "74", "75", "77", "79", "81", "82",
    "83", "84", "85", "86", "87", "88", "89", "91", "92", "93", "94", "95", "96", "97", "98", "99",
};

}  // namespace

// Binary search, so the table must stay in ascending order.
bool phone_area_code(std::string_view two) { return std::binary_search(area_codes.begin(), area_codes.end(), two); }

std::optional<std::string> phone_br_national(std::string_view digits) {
  const size_t lead = digits.find_first_not_of('0');
  std::string_view d = lead == std::string_view::npos ? std::string_view{} : digits.substr(lead);
  // Only 12 or 13 digits can carry the country code: 5511987654321 loses its 55, while a 10 or 11
  // digit number starting with 55 keeps it as area code.
  if ((d.size() == 12 || d.size() == 13) && d.starts_with("55")) d.remove_prefix(2);
  if ((d.size() != 10 && d.size() != 11) || !phone_area_code(d.substr(0, 2))) return std::nullopt;
  return std::string(d);
}

std::optional<std::string> phone_br_written(std::string_view digits) {
  auto national = phone_br_national(digits);
  if (!national) return std::nullopt;
  const std::string& d = *national;
  // Leaves out the two area digits and the last four: 11 digits give 5, 10 give 4.
  const size_t middle = d.size() - 6;
  return "(" + d.substr(0, 2) + ") " + d.substr(2, middle) + "-" + d.substr(2 + middle);
}

std::string phone_key(std::string_view text) {
  std::string digits = text_digits_only(text);
  if (digits.size() < 8) return {};
  return digits.substr(digits.size() - 8);
}
