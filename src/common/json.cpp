#include "common/json.h"

#include <vector>

namespace {

// One pass over the text outside strings: bounds the nesting and finds bare "-0" number tokens,
// which the reader would otherwise turn into the integer 0. Gives the offsets of those tokens.
Result<std::vector<size_t>> json_scan(std::string_view text) {
  std::vector<size_t> negative_zeros;
  int depth = 0;
  bool in_string = false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (in_string) {
      if (c == '\\') ++i;
      else if (c == '"') in_string = false;
      continue;
    }
    if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > json_max_depth) return fail("JSON aninhado demais (mais de 128 níveis)");
    } else if (c == ']' || c == '}') {
      --depth;
    } else if (c == '-' && i + 1 < text.size() && text[i + 1] == '0') {
      char next = i + 2 < text.size() ? text[i + 2] : ' ';
      bool longer = (next >= '0' && next <= '9') || next == '.' || next == 'e' || next == 'E';
      if (!longer) negative_zeros.push_back(i);
    }
  }
  return negative_zeros;
}

}  // namespace

Result<Json> json_parse(std::string_view text) {
  auto scan = json_scan(text);
  if (!scan) return std::move(scan).take_error();
  try {
    if (scan->empty()) return Json::parse(text);
    std::string fixed;
    size_t from = 0;
    for (size_t at : *scan) {
      fixed.append(text.substr(from, at + 2 - from));
      fixed += ".0";
      from = at + 2;
    }
    fixed.append(text.substr(from));
    return Json::parse(fixed);
  } catch (const Json::exception& e) {
    return fail(e.what());
  }
}

std::string json_write(const Json& v) { return v.dump(-1, ' ', false, Json::error_handler_t::replace); }
std::string json_write(const OJson& v) { return v.dump(-1, ' ', false, OJson::error_handler_t::replace); }
