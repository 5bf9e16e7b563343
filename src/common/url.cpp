/*
 * Builds a WhatsApp chat link from a typed phone number and message. The number is reduced to
 * digits, given or checked for its country code, and joined to the percent-encoded text; each
 * refusal returns a message instead of a link.
 */
#include "common/url.h"

#include "common/phone.h"
#include "common/text.h"

std::string url_percent_encode(std::string_view text) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  // Room for the worst case, where every byte becomes three.
  out.reserve(text.size() * 3);
  for (char ch : text) {
    const auto b = static_cast<unsigned char>(ch);
    if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '-' || b == '.' ||
        b == '_' || b == '~') {
      out += ch;
    } else {
      out += '%';
      out += hex[b >> 4];
      out += hex[b & 0x0F];
    }
  }
  return out;
}

Result<std::string> whatsapp_url_build(std::string_view phone, std::string_view text) {
  std::string digits = text_digits_only(phone);
  const size_t lead = digits.find_first_not_of('0');
  // Drops leading zeros, as in a typed "011"; a number of zeros alone becomes empty.
  digits.erase(0, lead == std::string::npos ? digits.size() : lead);
  // A number written with "+" carries its own country code: only a Brazilian one gains "55".
  const bool international = trim_unicode_space(phone).starts_with('+');
  if (!international || digits.starts_with("55")) {
    auto national = phone_br_national(digits);
    // After "+55" the national part must account for all the other digits: 11 + 2 = 13 passes,
    // while a leftover digit is refused.
    if (!national || (international && national->size() + 2 != digits.size()))
      return fail("telefone sem DDD ou incompleto; corrija o número para abrir no WhatsApp");
    digits = "55" + *national;
  } else if (digits.size() < 8 || digits.size() > 15) {  // E.164: at most 15 digits
    return fail("telefone sem DDD ou incompleto; corrija o número para abrir no WhatsApp");
  }
  std::string link = "https://wa.me/" + digits + "?text=" + url_percent_encode(trim_unicode_space(text));
  // Measured after encoding, which can triple the message's bytes.
  if (link.size() > whatsapp_link_max)
    return fail("a mensagem ficou longa demais para abrir no WhatsApp; encurte o texto");
  return link;
}
