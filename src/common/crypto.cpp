/*
 * Stateless wrappers over OpenSSL's digest and random source and the Argon2 library, turning each
 * library's status code into an empty string or a failed Result.
 */
#include "common/crypto.h"

#include <argon2.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include "common/text.h"

namespace {

// Changing any of these four gives a different hash for the same secret and salt, so results kept
// from before would no longer match.
constexpr uint32_t argon2_passes = 2;
constexpr uint32_t argon2_memory_kib = 19456;
constexpr uint32_t argon2_lanes = 1;
constexpr size_t argon2_out = 32;

}  // namespace

std::string sha256_hex(std::string_view bytes) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  // Failure gives an empty text, distinct from a digest, which has 64 digits.
  if (EVP_Digest(bytes.data(), bytes.size(), out, &len, EVP_sha256(), nullptr) != 1) return "";
  return hex_lower(std::string_view(reinterpret_cast<const char*>(out), len));
}

Result<std::string> random_bytes(size_t n) {
  std::string out(n, '\0');
  if (n > 0 && RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), static_cast<int>(n)) != 1)
    return fail("não foi possível obter números aleatórios do sistema");
  return out;
}

Result<std::string> argon2id(std::string_view secret, std::string_view salt) {
  std::string out(argon2_out, '\0');
  int rc = argon2_hash(argon2_passes, argon2_memory_kib, argon2_lanes, secret.data(), secret.size(), salt.data(),
                       salt.size(), out.data(), out.size(), nullptr, 0, Argon2_id, ARGON2_VERSION_13);
  if (rc != ARGON2_OK) return fail(argon2_error_message(rc));
  return out;
}
