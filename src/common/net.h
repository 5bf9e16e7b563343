#pragma once
// Small helpers over libcurl's URL handles, shared by every outside call.
#include <curl/curl.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// One part of a parsed URL (scheme, host, path, …), empty when it is absent.
std::string url_part(CURLU* u, CURLUPart part, unsigned flags = 0);

// True when `host` is an IPv4 address in 127.0.0.0/8 or the IPv6 loopback, written as a literal
// (IPv6 in brackets). Names such as "localhost" are not literals and answer false.
bool loopback_literal(std::string host);

// An IPv4 or IPv6 address; an IPv4 one keeps its four bytes first.
struct IpAddress {
  bool v6 = false;
  std::array<uint8_t, 16> bytes{};
  // Dotted quad, or the IPv6 text without brackets.
  std::string text() const;
};

// Reads an address literal (IPv6 without brackets); none for anything else.
std::optional<IpAddress> ip_parse(std::string_view text);

// True when the address is a public one: not in 0.0.0.0/8, 10.0.0.0/8, 100.64.0.0/10,
// 127.0.0.0/8, 169.254.0.0/16, 172.16.0.0/12, 192.0.0.0/16, 192.168.0.0/16, 198.18.0.0/15,
// 198.51.100.0/24, 203.0.113.0/24, 224.0.0.0/4 or 240.0.0.0/4; for IPv6 not ::, ::1, fc00::/7,
// fe80::/9, ff00::/8, 64:ff9b::/32 or 2001:db8::/32, and an IPv4-mapped address (::ffff:0:0/96)
// judged by its IPv4 part.
bool ip_is_public(const IpAddress& ip);
