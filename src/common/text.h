#pragma once
// Small text helpers shared by every module.
#include <cstdint>
#include <string>
#include <string_view>

// Byte-for-byte equality that looks at the bytes only when the lengths agree.
inline bool same_name(std::string_view a, std::string_view b) { return a.size() == b.size() && a == b; }

// True when `text` is well-formed UTF-8 (no overlong forms, no surrogates, nothing past U+10FFFF).
bool utf8_valid(std::string_view text);
// `text` with every ill-formed sequence replaced by U+FFFD.
std::string utf8_lossy(std::string_view text);
// Full Unicode lower case (root locale, no language rules). `text` must be UTF-8.
std::string lower_full(std::string_view text);
// Unicode default case folding (ß as ss, final sigma as sigma): two texts that differ only in
// letter case fold to the same text. `text` must be UTF-8.
std::string case_fold(std::string_view text);
// `text` in Unicode normal form C: a letter followed by its accent as a mark of its own (as a Mac
// writes file names) becomes the same bytes as the accented letter typed here. UTF-8 in and out.
std::string nfc(std::string_view text);
// `text` with letter case and normal form both left out of a comparison: the normal form C of the
// case folding of its decomposed form. `text` must be UTF-8.
std::string caseless(std::string_view text);

// `text` made comparable whatever its case, accents, punctuation and spacing: full lower case; the
// accented Latin-1 letters of Portuguese to their plain letter (å, æ, ð, ñ, ø are kept); other
// letters and numbers kept; everything else a separator; words joined by one space, none at the
// ends. A letter with a combining accent keeps its letter and the accent separates ("pe rola").
std::string text_fold(std::string_view text);

// True when byte `b` occurs in `bytes`.
bool bytes_contain(char b, std::string_view bytes);

// `text` without the Unicode White_Space characters at either end.
std::string trim_unicode_space(std::string_view text);

// Characters (Unicode scalar values) of UTF-8 `text`: every byte that does not continue a
// sequence. Exact for well-formed text, which is all a command ever receives.
size_t char_count(std::string_view text);

// The first `n` characters (Unicode scalar values) of UTF-8 `text`; all of it when shorter.
std::string text_take_chars(std::string_view text, size_t n);

// How many characters of a value a message repeats.
inline constexpr size_t message_quote_max = 200;
// `text` as a message repeats it: its first message_quote_max characters, then "…" when it is
// longer, so that a huge argument never makes a huge message. Every message that repeats a value
// it was given quotes it through here.
std::string text_in_message(std::string_view text);

// True when `d` is a day the calendar has, written AAAA-MM-DD (day_read of common/days.h):
// 2024-02-29 passes, 2023-02-29, 2024-02-31 and 2024-13-01 do not. Every day argument is tested by it.
bool date_ymd_check(std::string_view d);
// True when `d` only has that shape: ten bytes, ASCII digits with "-" as the fifth and eighth byte.
// For the one reader that carries a day past its month's end into the next month on purpose.
bool date_ymd_shape(std::string_view d);

// An amount in cents as the user reads it: "R$ 1.234,56", thousands grouped with "." and the cents
// after ","; a negative amount gets a leading "-" ("-R$ 0,05").
std::string money_text(int64_t cents);

// Each byte as two lower-case hexadecimal digits, high half first ("00ff10").
std::string hex_lower(std::string_view bytes);

// Only the ASCII digits 0 to 9 of `text`, in order; everything else is dropped.
std::string text_digits_only(std::string_view text);

// Only the ASCII letters and digits of `text`, in order, letters upper-cased; everything else
// (dashes, blanks, letters outside ASCII) is dropped. For codes the user types back.
std::string code_normalize(std::string_view text);

// A duration for the user: the whole hours, "h", and the minutes left over as two digits ("2h05",
// "0h45").
std::string hours_text(int64_t minutes);
