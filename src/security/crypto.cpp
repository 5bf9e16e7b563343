/*
 * Makes and checks the secrets of the app lock. Passwords and recovery codes go through Argon2id
 * with a random salt and leave as hex for the Config record; a password check decodes that hex,
 * hashes again and compares in constant time. Authenticator secrets have a base32 form for the
 * address sent to the phone, and typed codes are compared with those computed for the time steps
 * around now. No state is kept here, so the caller must store what comes back, a matched step
 * included.
 */
#include "security/crypto.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "common/crypto.h"
#include "common/text.h"

namespace {

constexpr size_t argon2_out = 32;
constexpr size_t salt_len = 16;

constexpr char base32_alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
// Has 32 characters, without I, O, 0 and 1, so five random bits pick one and each is equally
// likely.
constexpr char code_alphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

Result<std::pair<std::string, std::string>> sec_password_hash(std::string_view password) {
  auto salt = random_bytes(salt_len);
  if (!salt) return std::move(salt).take_error();
  auto hash = argon2id(password, *salt);
  if (!hash) return std::move(hash).take_error();
  auto pair = std::make_pair(hex_lower(*salt), hex_lower(*hash));
  OPENSSL_cleanse(hash->data(), hash->size());
  return pair;
}

bool sec_password_verify(const Config& c, std::string_view password) {
  auto salt = hex_decode(c.pw_salt);
  auto stored = hex_decode(c.pw_hash);
  if (!salt || !stored) return false;
  auto hash = argon2id(password, *salt);
  if (!hash) return false;
  // An empty pw_hash decodes to zero bytes rather than none and gets past the test above; the
  // length check rejects it here.
  const bool same = stored->size() == argon2_out && bytes_equal_ct(*stored, *hash);
  OPENSSL_cleanse(hash->data(), hash->size());
  return same;
}

Result<std::pair<std::string, std::vector<std::string>>> sec_codes_hash(const std::vector<std::string>& codes) {
  auto salt = random_bytes(salt_len);
  if (!salt) return std::move(salt).take_error();
  std::vector<std::string> hashes;
  for (const auto& code : codes) {
    // The hash is of the normalised text, so a typed code must go through code_normalize too
    // before it is compared. The shared salt lets one Argon2id run serve for the whole list.
    std::string plain = code_normalize(code);
    auto hash = argon2id(plain, *salt);
    OPENSSL_cleanse(plain.data(), plain.size());
    if (!hash) return std::move(hash).take_error();
    hashes.push_back(hex_lower(*hash));
  }
  return std::make_pair(hex_lower(*salt), std::move(hashes));
}

Result<std::vector<std::string>> sec_recovery_codes_make(size_t n) {
  std::vector<std::string> codes;
  for (size_t k = 0; k < n; ++k) {
    auto raw = random_bytes(8);
    if (!raw) return std::move(raw).take_error();
    std::string code;
    for (size_t i = 0; i < raw->size(); ++i) {
      if (i == 4) code += '-';
      code += code_alphabet[static_cast<unsigned char>((*raw)[i]) & 31];
    }
    OPENSSL_cleanse(raw->data(), raw->size());
    codes.push_back(std::move(code));
  }
  return codes;
}

std::optional<std::string> hex_decode(std::string_view hex) {
  if (hex.size() % 2) return std::nullopt;
  std::string out;
  out.reserve(hex.size() / 2);
  for (size_t i = 0; i < hex.size(); i += 2) {
    int hi = hex_digit(hex[i]), lo = hex_digit(hex[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out += static_cast<char>(hi * 16 + lo);
  }
  return out;
}

bool bytes_equal_ct(std::string_view a, std::string_view b) {
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

std::string base32_encode(std::string_view bytes) {
  std::string out;
  uint32_t buffer = 0;
  int bits = 0;
  for (unsigned char b : bytes) {
    buffer = (buffer << 8) | b;
    bits += 8;
    while (bits >= 5) {
      // Bits already written stay in buffer and are masked off. Byte 0x66 gives 12, M; its last
      // three bits, 110, are padded below to 11000, 24, so the text is MY.
      out += base32_alphabet[(buffer >> (bits - 5)) & 31];
      bits -= 5;
    }
  }
  if (bits > 0) out += base32_alphabet[(buffer << (5 - bits)) & 31];
  return out;
}

std::optional<std::string> base32_decode(std::string_view text) {
  std::string out;
  uint32_t buffer = 0;
  int bits = 0;
  for (char ch : text) {
    int v;
    if (ch >= 'A' && ch <= 'Z')
      v = ch - 'A';
    else if (ch >= 'a' && ch <= 'z')
      v = ch - 'a';
    else if (ch >= '2' && ch <= '7')
      v = ch - '2' + 26;
    else if (ch == '=' || ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r' || ch == '\f' || ch == '\v')
      continue;
    else
      return std::nullopt;
    buffer = (buffer << 5) | uint32_t(v);
    bits += 5;
    // MY brings 10 bits: the top eight are 0x66 again, and the last two never fill a byte.
    if (bits >= 8) {
      out += static_cast<char>((buffer >> (bits - 8)) & 0xff);
      bits -= 8;
    }
  }
  return out;
}

uint32_t sec_totp_code(std::string_view secret, uint64_t step) {
  unsigned char msg[8];
  for (int i = 7; i >= 0; --i) {
    msg[i] = static_cast<unsigned char>(step & 0xff);
    step >>= 8;
  }
  unsigned char mac[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  HMAC(EVP_sha1(), secret.data(), static_cast<int>(secret.size()), msg, sizeof msg, mac, &len);
  // SHA-1 gives 20 bytes, so mac[19] is the last. Its low four bits choose an offset from 0 to 15,
  // which keeps offset + 3 inside the digest.
  unsigned offset = mac[19] & 0x0f;
  uint32_t n = (uint32_t(mac[offset] & 0x7f) << 24) | (uint32_t(mac[offset + 1]) << 16) |
               (uint32_t(mac[offset + 2]) << 8) | uint32_t(mac[offset + 3]);
  OPENSSL_cleanse(mac, sizeof mac);
  return n % 1000000;
}

std::optional<uint64_t> sec_totp_verify(std::string_view secret, std::string_view typed, uint64_t now,
                                        uint64_t last_step) {
  std::string digits = text_digits_only(typed);
  if (digits.size() != 6) return std::nullopt;
  uint32_t want = uint32_t(std::stoul(digits));
  // At now 59, t is 1 and the candidates are steps 0, 1 and 2. The caller must keep the returned
  // step as last_step, or the same code would match again while its step is in this window.
  uint64_t t = now / 30;
  for (uint64_t s : {t == 0 ? 0 : t - 1, t, t + 1}) {
    if (s <= last_step) continue;
    if (sec_totp_code(secret, s) == want) return s;
  }
  return std::nullopt;
}

std::string sec_totp_label(std::string_view name) {
  std::string trimmed = trim_unicode_space(name);
  std::string label;
  size_t kept = 0;
  int32_t i = 0, n = static_cast<int32_t>(trimmed.size());
  while (i < n && kept < 40) {
    int32_t start = i;
    UChar32 c;
    U8_NEXT(trimmed.data(), i, n, c);
    if (c < 0) continue;
    if (c == 0x20 || u_isalnum(c)) {
      // Copies the character's whole byte range, while kept counts characters: an accented letter
      // of two bytes uses up one of the 40.
      label.append(trimmed, size_t(start), size_t(i - start));
      ++kept;
    }
  }
  return label.empty() ? std::string("Quorvelle") : label;
}

std::string sec_totp_uri(std::string_view label, std::string_view secret_b32) {
  std::string out = "otpauth://totp/Quorvelle:";
  for (char c : label) {
    if (c == ' ')
      out += "%20";
    else
      out += c;
  }
  out += "?secret=";
  out += secret_b32;
  // These values restate what the code above computes, SHA-1, modulo 1000000 and now / 30, and
  // must change together with it.
  out += "&issuer=Quorvelle&algorithm=SHA1&digits=6&period=30";
  return out;
}
