/*
 * Checks, normalizes, compares and formats UTF-8 text, mostly as stateless functions that take a
 * view and return a new string. Work that needs Unicode tables goes to ICU, and several functions
 * answer pure ASCII input without it. Validation and lossy repair share one decoder of single
 * sequences, while the case functions build on the same root-locale lower-casing for ASCII. Search
 * folding starts from that lower case too, then drops accents and punctuation. The remaining
 * functions format money, durations and hex, or filter ASCII characters byte by byte.
 */
#include "common/text.h"

#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstring>

#include "common/days.h"

namespace {

// Length of the well-formed UTF-8 sequence at s[i], or 0 when none starts there.
size_t utf8_sequence(std::string_view s, size_t i) {
  auto at = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  // The bounds test comes first, so a sequence cut off by the end of the text fails here, and the
  // later reads of s[i + 1] happen only after it has passed.
  auto cont = [&](size_t k) { return k < s.size() && (at(k) & 0xC0) == 0x80; };
  unsigned char c = at(i);
  if (c < 0x80) return 1;
  // 0x80 to 0xBF only continue a sequence, and 0xC0 and 0xC1 could only start overlong forms of
  // ASCII.
  if (c < 0xC2) return 0;
  if (c < 0xE0) return cont(i + 1) ? 2 : 0;
  if (c < 0xF0) {
    if (!cont(i + 1) || !cont(i + 2)) return 0;
    if (c == 0xE0 && at(i + 1) < 0xA0) return 0;   // overlong
    if (c == 0xED && at(i + 1) >= 0xA0) return 0;  // surrogate
    return 3;
  }
  if (c < 0xF5) {
    if (!cont(i + 1) || !cont(i + 2) || !cont(i + 3)) return 0;
    if (c == 0xF0 && at(i + 1) < 0x90) return 0;   // overlong
    if (c == 0xF4 && at(i + 1) >= 0x90) return 0;  // beyond U+10FFFF
    return 4;
  }
  return 0;
}

}  // namespace

bool utf8_valid(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    // Every stored text is checked when read, and most are ASCII: eight bytes at a time.
    if (uint64_t word; i + 8 <= text.size()) {
      // Copied rather than read through a cast pointer, since the text may start at any alignment.
      // The mask tests the top bit of all eight bytes at once, so byte order does not matter.
      std::memcpy(&word, text.data() + i, 8);
      if ((word & 0x8080808080808080ULL) == 0) {
        i += 8;
        continue;
      }
    }
    // Reached for a word holding a non-ASCII byte and for the last seven bytes or fewer. `i`
    // always stands at the start of a sequence here, so skipping words never splits a character.
    size_t n = utf8_sequence(text, i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::string utf8_lossy(std::string_view text) {
  if (utf8_valid(text)) return std::string(text);
  std::string out;
  out.reserve(text.size() + 8);
  for (size_t i = 0; i < text.size();) {
    size_t n = utf8_sequence(text, i);
    if (n == 0) {
      out += "\xEF\xBF\xBD";
      // Only one byte is skipped, so decoding resumes at the very next one and a good character
      // after a broken one survives. E2 82 41 gives two U+FFFD and then "A".
      ++i;
    } else {
      out.append(text.substr(i, n));
      i += n;
    }
  }
  return out;
}

std::string lower_full(std::string_view text) {
  bool ascii = std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (ascii) {
    std::string out(text);
    for (auto& c : out)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return out;
  }
  auto u = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  // The root locale keeps the result independent of the user's language; under Turkish rules "I"
  // would become a dotless i.
  u.toLower(icu::Locale::getRoot());
  std::string out;
  u.toUTF8String(out);
  return out;
}

std::string case_fold(std::string_view text) {
  bool ascii = std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  // For ASCII, case folding and lower-casing give the same bytes.
  if (ascii) return lower_full(text);
  auto u = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  u.foldCase(U_FOLD_CASE_DEFAULT);
  std::string out;
  u.toUTF8String(out);
  return out;
}

namespace {

bool all_ascii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// `u` in the form `n` gives; unchanged when ICU cannot load it.
icu::UnicodeString normalized(const icu::UnicodeString& u, const icu::Normalizer2* (*instance)(UErrorCode&)) {
  // ICU functions do nothing when handed an error that is already set, so this must start as
  // success.
  UErrorCode err = U_ZERO_ERROR;
  // ICU owns this shared instance; it must not be deleted.
  const icu::Normalizer2* n = instance(err);
  if (U_FAILURE(err)) return u;
  icu::UnicodeString out = n->normalize(u, err);
  return U_FAILURE(err) ? u : out;
}

icu::UnicodeString unicode_of(std::string_view text) {
  return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

std::string utf8_of(const icu::UnicodeString& u) {
  std::string out;
  u.toUTF8String(out);
  return out;
}

}  // namespace

std::string nfc(std::string_view text) {
  // ASCII text is already in normal form C, so it needs no conversion.
  if (all_ascii(text)) return std::string(text);
  return utf8_of(normalized(unicode_of(text), &icu::Normalizer2::getNFCInstance));
}

std::string caseless(std::string_view text) {
  if (all_ascii(text)) return lower_full(text);
  // Decomposing first makes "É" and "E" plus U+0301 the same sequence before folding. Both fold to
  // "e" plus U+0301 and are composed to "é" at the end.
  icu::UnicodeString u = normalized(unicode_of(text), &icu::Normalizer2::getNFDInstance);
  u.foldCase(U_FOLD_CASE_DEFAULT);
  return utf8_of(normalized(u, &icu::Normalizer2::getNFCInstance));
}

size_t char_count(std::string_view text) {
  size_t n = 0;
  // Adds 1 for each byte that is not 10xxxxxx: "ção" has five bytes, two of them continuations,
  // and counts 3.
  for (unsigned char c : text) n += (c & 0xC0) != 0x80;
  return n;
}

std::string money_text(int64_t cents) {
  // Unsigned, so that the most negative amount has an absolute value too.
  const uint64_t abs = cents < 0 ? 0 - static_cast<uint64_t>(cents) : static_cast<uint64_t>(cents);
  const std::string whole = std::to_string(abs / 100);
  std::string out = cents < 0 ? "-R$ " : "R$ ";
  for (size_t i = 0; i < whole.size(); ++i) {
    // A dot goes in where a multiple of three digits remains. For 1234567 cents, `whole` is
    // "12345" and the dot comes at i = 2, giving "R$ 12.345,67". Testing `i` keeps "123" from
    // starting with one.
    if (i && (whole.size() - i) % 3 == 0) out += '.';
    out += whole[i];
  }
  const auto rest = static_cast<unsigned>(abs % 100);
  out += ',';
  out += static_cast<char>('0' + rest / 10);
  out += static_cast<char>('0' + rest % 10);
  return out;
}

bool date_ymd_check(std::string_view d) { return day_read(d).has_value(); }

// Checks no ranges, so 2024-13-99 passes.
bool date_ymd_shape(std::string_view d) {
  if (d.size() != 10) return false;
  for (size_t i = 0; i < d.size(); ++i) {
    if (i == 4 || i == 7) {
      if (d[i] != '-') return false;
    } else if (d[i] < '0' || d[i] > '9') {
      return false;
    }
  }
  return true;
}

std::string trim_unicode_space(std::string_view text) {
  const auto* s = reinterpret_cast<const uint8_t*>(text.data());
  const auto len = static_cast<int32_t>(text.size());
  int32_t begin = 0;
  while (begin < len) {
    int32_t next = begin;
    UChar32 c;
    U8_NEXT(s, next, len, c);
    // U8_NEXT sets `c` negative on ill-formed bytes, which end the trimming and stay in the
    // result. `begin` moves only after a character proves to be white space.
    if (c < 0 || !u_isUWhiteSpace(c)) break;
    begin = next;
  }
  int32_t end = len;
  // Stops at `begin`, so text made only of white space yields an empty string.
  while (end > begin) {
    int32_t prev = end;
    UChar32 c;
    U8_PREV(s, begin, prev, c);
    if (c < 0 || !u_isUWhiteSpace(c)) break;
    end = prev;
  }
  return std::string(text.substr(static_cast<size_t>(begin), static_cast<size_t>(end - begin)));
}

std::string text_take_chars(std::string_view text, size_t n) {
  size_t taken = 0, i = 0;
  for (; i < text.size(); ++i) {
    // A character starts at every byte that is not a continuation byte.
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && taken++ == n) break;
  }
  // `i` is the start of character n + 1, or the end of the text, so the cut never splits a
  // character. With n = 2, "ção" stops at byte 4 and gives "çã"; n = 0 gives an empty string.
  return std::string(text.substr(0, i));
}

std::string text_in_message(std::string_view text) {
  std::string out = text_take_chars(text, message_quote_max);
  // A shorter byte length means something was cut; text of exactly message_quote_max characters
  // gets no ellipsis.
  if (out.size() < text.size()) out += "…";
  return out;
}

std::string text_fold(std::string_view text) {
  // U+00E0 to U+00FC; an empty entry falls through to the general rules.
  static constexpr const char* latin[29] = {"a", "a", "a", "a", "a", "",  "",  "c", "e", "e", "e", "e", "i", "i", "i",
                                            "i", "",  "",  "o", "o", "o", "o", "o", "",  "",  "u", "u", "u", "u"};
  // Lower-casing first lets the table and the ASCII test below cover small letters only.
  const std::string lower = lower_full(text);
  const auto* s = reinterpret_cast<const uint8_t*>(lower.data());
  const auto len = static_cast<int32_t>(lower.size());
  std::string out;
  out.reserve(lower.size());
  bool gap = false;  // a separator waits to be written before the next kept character
  auto keep = [&](const char* bytes, size_t n) {
    // Writing the space late collapses a run of separators into one and leaves none at either end:
    // "  São -- Paulo!" becomes "sao paulo".
    if (gap && !out.empty()) out += ' ';
    gap = false;
    out.append(bytes, n);
  };
  for (int32_t i = 0; i < len;) {
    const int32_t start = i;
    UChar32 c;
    U8_NEXT(s, i, len, c);
    if (c >= 0xE0 && c <= 0xFC && *latin[c - 0xE0]) {
      // Each non-empty table entry is a single ASCII letter, hence the length 1.
      keep(latin[c - 0xE0], 1);
    } else if (c >= 0 && c < 0x80) {
      if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
        keep(lower.data() + start, 1);
      else
        gap = true;
    } else if (c > 0) {
      const auto type = u_charType(c);
      // Letters of other scripts and numbers such as "²" keep their own bytes. A combining accent
      // is neither, so it becomes a separator.
      if (u_hasBinaryProperty(c, UCHAR_ALPHABETIC) || type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER ||
          type == U_OTHER_NUMBER)
        keep(lower.data() + start, static_cast<size_t>(i - start));
      else
        gap = true;
    } else {
      gap = true;
    }
  }
  return out;
}

bool bytes_contain(char b, std::string_view bytes) {
  // Short sets are scanned in place. This branch also takes the empty view, whose data pointer may
  // be null and so must not reach memchr.
  if (bytes.size() <= 15) {
    for (char c : bytes)
      if (c == b) return true;
    return false;
  }
  return std::memchr(bytes.data(), b, bytes.size()) != nullptr;
}

std::string hex_lower(std::string_view bytes) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  // Unsigned, because a negative char shifted right would index before the table.
  for (unsigned char b : bytes) {
    out += digits[b >> 4];
    out += digits[b & 0x0f];
  }
  return out;
}

std::string text_digits_only(std::string_view text) {
  std::string out;
  for (char c : text)
    if (c >= '0' && c <= '9') out += c;
  return out;
}

std::string code_normalize(std::string_view text) {
  std::string out;
  for (char c : text) {
    // Explicit ASCII ranges keep the result independent of the C locale: "ab-12 ç" gives "AB12".
    if (c >= 'a' && c <= 'z')
      out += static_cast<char>(c - 'a' + 'A');
    else if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
      out += c;
  }
  return out;
}

std::string hours_text(int64_t minutes) {
  // 125 minutes leave 5, padded to "2h05". Hours do not roll over into days: 1500 gives "25h00".
  const int64_t m = minutes % 60;
  return std::to_string(minutes / 60) + "h" + (m < 10 ? "0" : "") + std::to_string(m);
}
