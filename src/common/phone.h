#pragma once
// Brazilian phone numbers as people write them: the one rule of the back end for what a number
// is, where it can chat, how it is shown and how two numbers are matched.
#include <optional>
#include <string>
#include <string_view>

// Whether `two` (two ASCII digits) is an area code (DDD) of the national numbering plan.
bool phone_area_code(std::string_view two);

// The national number (area code and subscriber, 10 or 11 digits) of the ASCII digits of a
// Brazilian number, written with or without the country code 55 and the trunk zeros. None when
// it is short, too long or its first two digits are no area code, so service numbers (0800,
// 0300, 0500, 0900) and emergency numbers answer none: they are phones, never chats.
std::optional<std::string> phone_br_national(std::string_view digits);

// A national number shown as "(DD) NNNNN-NNNN" or "(DD) NNNN-NNNN"; none as for
// phone_br_national.
std::optional<std::string> phone_br_written(std::string_view digits);

// The matching key of a number: its last 8 ASCII digits, empty with fewer. So a number with the
// country code, the area code and a ninth digit and the same line with the area code alone match.
std::string phone_key(std::string_view text);
