// Character-run readers for the contact extraction, and the lead-site address check.
#include "common/text.h"

#include <unicode/utf8.h>

#include "business/prospect.h"

namespace {

bool ascii_alnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// Stops at the first byte that does not belong, so the result may be empty. As only ASCII bytes
// are accepted, the cut never falls inside a UTF-8 sequence.
template <class Belongs>
std::string leading_run(std::string_view text, Belongs belongs) {
  size_t i = 0;
  while (i < text.size() && belongs(text[i])) ++i;  // a byte past ASCII never belongs
  return std::string(text.substr(0, i));
}

bool starts_with(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

bool ends_with(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// The host of a 172. address is private when its second label is a number from 16 to 31.
bool private_172(std::string_view host) {
  if (!starts_with(host, "172.")) return false;
  std::string_view label = host.substr(4);
  label = label.substr(0, label.find('.'));
  if (label.empty() || label.size() > 3) return false;
  int n = 0;
  for (char c : label) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + (c - '0');
  }
  return n <= 255 && n >= 16 && n <= 31;
}

}  // namespace

std::string text_take_handle(std::string_view text) {
  return leading_run(text, [](char c) { return ascii_alnum(c) || c == '_' || c == '.'; });
}

std::string text_take_domain(std::string_view text) {
  return leading_run(text, [](char c) { return ascii_alnum(c) || c == '-' || c == '.'; });
}

// A plus is accepted anywhere in the run and then removed, but a space ends it: "+5511" gives
// "5511", "+55 11" only "55".
std::string text_take_phone_digits(std::string_view text) {
  std::string run = leading_run(text, [](char c) { return c == '+' || (c >= '0' && c <= '9'); });
  std::erase(run, '+');
  return run;
}

// Reads from the back, so characters collected in reverse come out in reading order. A value that
// is no valid code point, such as a surrogate, is skipped.
std::string text_from_reversed_chars(const std::vector<char32_t>& chars) {
  std::string out;
  out.reserve(chars.size());
  for (auto it = chars.rbegin(); it != chars.rend(); ++it) {
    uint8_t buf[U8_MAX_LENGTH];
    int32_t n = 0;
    UBool error = false;
    U8_APPEND(buf, n, U8_MAX_LENGTH, static_cast<UChar32>(*it), error);
    if (!error) out.append(reinterpret_cast<const char*>(buf), static_cast<size_t>(n));
  }
  return out;
}

// Returns the trimmed address with its path and letter case kept; the lower-case host is only for
// the checks.
std::optional<std::string> site_url_normalize(std::string_view text) {
  std::string candidate = trim_unicode_space(text);
  if (candidate.empty()) return std::nullopt;
  if (!starts_with(candidate, "http://") && !starts_with(candidate, "https://")) {
    if (!bytes_contain('.', candidate) || bytes_contain(' ', candidate)) return std::nullopt;
    candidate = "https://" + candidate;
  }
  std::string_view rest = candidate;
  rest.remove_prefix(rest.find("://") + 3);
  rest = rest.substr(0, rest.find("://"));
  rest = rest.substr(0, rest.find_first_of("/?#"));
  rest = rest.substr(0, rest.find(':'));
  const std::string host = lower_full(rest);
  if (host == "localhost" || ends_with(host, ".local")) return std::nullopt;
  for (std::string_view local : {"127.", "10.", "0.", "192.168.", "169.254."})
    if (starts_with(host, local)) return std::nullopt;
  // An IPv6 host such as "[::1]" was cut at its first colon to "[", which the bracket test
  // catches.
  if (private_172(host) || bytes_contain('[', host) || !bytes_contain('.', host)) return std::nullopt;
  return candidate;
}
