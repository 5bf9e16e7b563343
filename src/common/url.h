#pragma once
// Links built from the user's text: percent-encoding and the WhatsApp chat link.
#include <string>
#include <string_view>

#include "common/result.h"

// Each UTF-8 byte of `text` kept when it is an ASCII letter or digit or one of "-._~", otherwise
// "%" and two upper-case hexadecimal digits (a space is %20, "ç" is %C3%A7).
std::string url_percent_encode(std::string_view text);

// The link goes to the desktop's opener as one argument, which the system caps at 128 KiB; half
// of that leaves the opener's own hand-overs room.
inline constexpr size_t whatsapp_link_max = 65536;

// A wa.me link that opens a chat with `phone` with `text` already typed. People type Brazilian
// numbers without the country code, so a bare area code and number gains "55" (phone_br_national
// decides what is one); a service or short number, a number that cannot be dialled from it, or a
// message whose link would pass whatsapp_link_max bytes, is refused with a message the user can
// act on.
Result<std::string> whatsapp_url_build(std::string_view phone, std::string_view text);
