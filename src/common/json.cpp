#include "common/json.h"

#include <unicode/utf8.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "common/text.h"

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
      if (c == '\\')
        ++i;
      else if (c == '"')
        in_string = false;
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

Result<Json> json_parse_whole(std::string_view text) {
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
  } catch (const Json::parse_error& e) {
    // The reader's own message is English and quotes what it last read, perhaps a whole huge text.
    return fail("JSON inválido perto do caractere " + std::to_string(e.byte));
  } catch (const Json::exception&) {
    return fail("JSON inválido");
  }
}

}  // namespace

Result<Json> json_parse(std::string_view text) {
  try {
    return json_parse_whole(text);
  } catch (const std::bad_alloc&) {
    // A huge text can need more memory than there is; that is the caller's failure, not a crash.
    return fail("memória insuficiente para ler a resposta");
  }
}

std::string json_write(const Json& v) { return v.dump(-1, ' ', false, Json::error_handler_t::replace); }
std::string json_write(const OJson& v) { return v.dump(-1, ' ', false, OJson::error_handler_t::replace); }

namespace {

// Whether none of eight bytes is a control character, a quote, a backslash or past ASCII: such
// words are copied as they stand, and most stored text is made of them.
bool word_plain(uint64_t w) {
  constexpr uint64_t ones = 0x0101010101010101ULL, highs = 0x8080808080808080ULL;
  auto has_zero = [](uint64_t x) { return (x - ones) & ~x & highs; };
  const uint64_t below_space = (w - ones * 0x20) & ~w & highs;
  return ((w & highs) | below_space | has_zero(w ^ (ones * '"')) | has_zero(w ^ (ones * '\\'))) == 0;
}

}  // namespace

bool text_json_utf8(std::string& out, std::string_view s) {
  const size_t start = out.size();
  out += '"';
  const auto* p = reinterpret_cast<const uint8_t*>(s.data());
  const auto n = static_cast<int32_t>(s.size());
  int32_t run = 0;  // first byte not yet copied
  for (int32_t i = 0; i < n;) {
    if (uint64_t w; i + 8 <= n) {
      std::memcpy(&w, p + i, 8);
      if (word_plain(w)) {
        i += 8;
        continue;
      }
    }
    const uint8_t c = p[i];
    if (c >= 0x80) {
      int32_t next = i;
      UChar32 cp;
      U8_NEXT(p, next, n, cp);
      if (cp < 0) {
        out.resize(start);
        return false;
      }
      i = next;
      continue;
    }
    if (c >= 0x20 && c != '"' && c != '\\') {
      ++i;
      continue;
    }
    out.append(s.data() + run, static_cast<size_t>(i - run));
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case 0x08:
        out += "\\b";
        break;
      case 0x09:
        out += "\\t";
        break;
      case 0x0a:
        out += "\\n";
        break;
      case 0x0c:
        out += "\\f";
        break;
      case 0x0d:
        out += "\\r";
        break;
      default: {
        char buf[8];
        std::snprintf(buf, sizeof buf, "\\u%04x", c);
        out += buf;
      }
    }
    run = ++i;
  }
  out.append(s.data() + run, static_cast<size_t>(n - run));
  out += '"';
  return true;
}

void text_json(std::string& out, std::string_view s) {
  if (!text_json_utf8(out, s)) out += json_write(OJson(std::string(s)));
}

void number_json(std::string& out, int64_t v) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

void number_json(std::string& out, double v) {
  if (!std::isfinite(v)) {
    out += "null";
    return;
  }
  char buf[64];
  char* end = nlohmann::detail::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, end);
}

void value_json(std::string& out, const std::optional<int64_t>& v) {
  if (v)
    number_json(out, *v);
  else
    out += "null";
}
void value_json(std::string& out, const std::optional<std::string>& v) {
  if (v)
    text_json(out, *v);
  else
    out += "null";
}
