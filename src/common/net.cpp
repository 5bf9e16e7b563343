/*
 * Extracts parts of parsed URLs and classifies IP addresses. Address text goes through inet_pton,
 * so a host name is refused, never looked up. ip_parse yields the bytes that ip_is_public tests
 * against reserved blocks by their leading bits; they stay in network order, leftmost byte first.
 */
#include "common/net.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <initializer_list>

std::string url_part(CURLU* u, CURLUPart part, unsigned flags) {
  char* out = nullptr;
  if (curl_url_get(u, part, &out, flags) != CURLUE_OK || !out) return {};
  // curl_url_get allocates the text, so it is copied here and then released with curl_free.
  std::string s(out);
  curl_free(out);
  return s;
}

bool loopback_literal(std::string host) {
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);
    in6_addr a6{};
    return inet_pton(AF_INET6, host.c_str(), &a6) == 1 && IN6_IS_ADDR_LOOPBACK(&a6);
  }
  in_addr a4{};
  return inet_pton(AF_INET, host.c_str(), &a4) == 1 && (ntohl(a4.s_addr) >> 24) == 127;
}

std::string IpAddress::text() const {
  char buf[INET6_ADDRSTRLEN] = {};
  inet_ntop(v6 ? AF_INET6 : AF_INET, bytes.data(), buf, sizeof buf);
  return buf;
}

std::optional<IpAddress> ip_parse(std::string_view text) {
  std::string s(text);
  IpAddress ip;
  if (inet_pton(AF_INET, s.c_str(), ip.bytes.data()) == 1) return ip;
  ip.v6 = true;
  if (inet_pton(AF_INET6, s.c_str(), ip.bytes.data()) == 1) return ip;
  return std::nullopt;
}

namespace {

// Whether the first `bits` bits of `a` equal those of `prefix`.
bool in_block(const uint8_t* a, std::initializer_list<uint8_t> prefix, unsigned bits) {
  // Compares byte by byte, masking the last partial one. For {172, 16} with 12 bits, 172 must
  // match whole, then the mask is 0xf0: 172.31 gives 16 and matches, 172.32 gives 32 and does not.
  // The prefix must list enough bytes to cover `bits`.
  unsigned i = 0;
  for (uint8_t p : prefix) {
    if (bits == 0) break;
    unsigned take = bits >= 8 ? 8 : bits;
    uint8_t mask = uint8_t(0xff << (8 - take));
    if ((a[i] & mask) != (p & mask)) return false;
    bits -= take;
    ++i;
  }
  return true;
}

bool v4_public(const uint8_t* a) {
  struct Block {
    std::initializer_list<uint8_t> prefix;
    unsigned bits;
  };
  static const Block blocks[] = {
      {{0}, 8},       {{10}, 8},        {{100, 64}, 10}, {{127}, 8},           {{169, 254}, 16},    {{172, 16}, 12},
      {{192, 0}, 16}, {{192, 168}, 16}, {{198, 18}, 15}, {{198, 51, 100}, 24}, {{203, 0, 113}, 24}, {{224}, 4},
      {{240}, 4},
  };
  for (const auto& b : blocks)
    if (in_block(a, b.prefix, b.bits)) return false;
  return true;
}

}  // namespace

bool ip_is_public(const IpAddress& ip) {
  const uint8_t* a = ip.bytes.data();
  if (!ip.v6) return v4_public(a);
  static const uint8_t mapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
  if (std::equal(mapped, mapped + 12, a)) return v4_public(a + 12);
  bool zero_head = std::all_of(a, a + 15, [](uint8_t b) { return b == 0; });
  if (zero_head && (a[15] == 0 || a[15] == 1)) return false;  // :: and ::1
  if (in_block(a, {0xfc}, 7) || in_block(a, {0xfe, 0x80}, 9) || in_block(a, {0xff}, 8) ||
      in_block(a, {0x00, 0x64, 0xff, 0x9b}, 32) || in_block(a, {0x20, 0x01, 0x0d, 0xb8}, 32))
    return false;
  return true;
}
