#pragma once
// Small text helpers shared by every module.
#include <string_view>

// Byte-for-byte equality that looks at the bytes only when the lengths agree.
inline bool same_name(std::string_view a, std::string_view b) { return a.size() == b.size() && a == b; }
