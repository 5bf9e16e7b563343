/*
 * Makes, wraps and recovers the data key of a backup set, and seals or opens data under it with
 * AES-256-GCM through OpenSSL. A new set starts from random bytes; its data key is wrapped twice,
 * each time under a key that Argon2id derives from a secret and a fresh salt. Unlocking runs the
 * same path backwards: decode the text, derive again with the stored salt, open the seal. The
 * keyring functions bypass the wraps and handle the data key itself. No state is kept between
 * calls, and key material held in local buffers is wiped at several points on the way out.
 */
#include "business/cloud/keys.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>

#include "ai.h"
#include "common/base64.h"
#include "common/crypto.h"
#include "common/text.h"

namespace {

constexpr size_t salt_len = 16;
constexpr size_t nonce_len = 12;
constexpr size_t tag_len = 16;
// 16 + 12 + 32 + 16 = 76 bytes. key_unwrap refuses anything shorter before it cuts the salt off
// the front.
constexpr size_t wrapped_len = salt_len + nonce_len + cloud_key_len + tag_len;
constexpr char recovery_alphabet[] = "23456789ABCDEFGHJKMNPQRSTUVWXYZ";
static_assert(sizeof recovery_alphabet - 1 == 31);

using Ctx = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

const unsigned char* bytes(std::string_view s) { return reinterpret_cast<const unsigned char*>(s.data()); }

// The cipher takes lengths as int: a whole database copy goes through in slices.
constexpr size_t slice = size_t(1) << 30;

template <class Update>
bool update_all(EVP_CIPHER_CTX* ctx, Update update, unsigned char* out, std::string_view in) {
  // 2.5 GiB goes through as 1, 1 and 0.5 GiB. GCM gives out exactly as many bytes as it takes in,
  // so input and output share the offset `at`, and any other count is a failure. Empty input makes
  // no call and succeeds.
  for (size_t at = 0; at < in.size(); at += slice) {
    int len = static_cast<int>(std::min(slice, in.size() - at)), n = 0;
    if (update(ctx, out + at, &n, bytes(in) + at, len) != 1 || n != len) return false;
  }
  return true;
}

// Wipes a key text when it leaves scope.
struct Wipe {
  // A reference, so the guard must be declared after the string it wipes: it is then destroyed
  // first, while the string still exists.
  std::string& s;
  ~Wipe() { OPENSSL_cleanse(s.data(), s.size()); }
};

}  // namespace

Result<std::string> key_derive(std::string_view secret, std::string_view salt) { return argon2id(secret, salt); }

Result<std::string> aead_seal(std::string_view key, std::string_view plain, std::string_view ad) {
  const std::string failed = "falha ao cifrar";
  if (key.size() != cloud_key_len) return fail(failed);
  auto nonce = random_bytes(nonce_len);
  if (!nonce) return fail(failed);
  std::string out = *nonce;
  // The full size is set before `body` is taken, because a later resize could move the buffer. A
  // 32-byte key gives 12 + 32 + 16 = 60 bytes.
  out.resize(nonce_len + plain.size() + tag_len);
  auto* body = reinterpret_cast<unsigned char*>(out.data() + nonce_len);
  Ctx ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
  int n = 0, tail = 0;
  // The order is fixed: key and nonce, associated data (null output), text, final, and only then
  // the tag, which does not exist earlier.
  if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, bytes(key), bytes(*nonce)) != 1 ||
      (!ad.empty() && EVP_EncryptUpdate(ctx.get(), nullptr, &n, bytes(ad), static_cast<int>(ad.size())) != 1) ||
      !update_all(ctx.get(), EVP_EncryptUpdate, body, plain) ||
      EVP_EncryptFinal_ex(ctx.get(), body + plain.size(), &tail) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, tag_len, body + plain.size()) != 1)
    return fail(failed);
  return out;
}

std::optional<std::string> aead_open(std::string_view key, std::string_view sealed, std::string_view ad) {
  // Without the length check the subtraction below would wrap around. Exactly 28 bytes is allowed:
  // an empty plaintext whose tag is still checked.
  if (key.size() != cloud_key_len || sealed.size() < nonce_len + tag_len) return std::nullopt;
  std::string_view nonce = sealed.substr(0, nonce_len);
  std::string_view body = sealed.substr(nonce_len, sealed.size() - nonce_len - tag_len);
  std::string tag(sealed.substr(sealed.size() - tag_len));
  std::string out(body.size(), '\0');
  auto* plain = reinterpret_cast<unsigned char*>(out.data());
  Ctx ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
  int n = 0, tail = 0;
  if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, bytes(key), bytes(nonce)) != 1 ||
      (!ad.empty() && EVP_DecryptUpdate(ctx.get(), nullptr, &n, bytes(ad), static_cast<int>(ad.size())) != 1) ||
      !update_all(ctx.get(), EVP_DecryptUpdate, plain, body) ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, tag_len, tag.data()) != 1 ||
      EVP_DecryptFinal_ex(ctx.get(), plain + body.size(), &tail) != 1) {
    // The updates have already written plaintext by the time the final call compares the tag, so
    // unauthenticated bytes are wiped, not returned.
    OPENSSL_cleanse(out.data(), out.size());
    return std::nullopt;
  }
  return out;
}

namespace {

// One read may return less than asked, so it repeats until `n` bytes are in. An interrupted call
// is retried; end of file before that counts as failure.
bool read_exact(int fd, char* to, size_t n) {
  while (n > 0) {
    ssize_t r = ::read(fd, to, n);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    to += r;
    n -= static_cast<size_t>(r);
  }
  return true;
}

}  // namespace

// `fd` must stand at the nonce. It is only read forwards, in the order nonce, body, tag, and
// whatever follows the `length` bytes is not looked at.
bool aead_check_fd(std::string_view key, int fd, uint64_t length, std::string_view ad) {
  if (key.size() != cloud_key_len || length < nonce_len + tag_len) return false;
  std::string nonce(nonce_len, '\0'), tag(tag_len, '\0');
  if (!read_exact(fd, nonce.data(), nonce_len)) return false;
  Ctx ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
  int n = 0;
  if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, bytes(key), bytes(nonce)) != 1 ||
      (!ad.empty() && EVP_DecryptUpdate(ctx.get(), nullptr, &n, bytes(ad), static_cast<int>(ad.size())) != 1))
    return false;
  constexpr size_t piece = 1 << 20;
  std::string in(piece, '\0'), out(piece, '\0');
  Wipe wipe{out};
  // A length of 2,500,028 leaves 2,500,000 body bytes, read as 1,048,576, 1,048,576 and 402,848.
  // Each piece overwrites the one before in `out`.
  for (uint64_t left = length - nonce_len - tag_len; left > 0;) {
    const size_t take = static_cast<size_t>(std::min<uint64_t>(left, piece));
    if (!read_exact(fd, in.data(), take) ||
        EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &n,
                          bytes(std::string_view(in).substr(0, take)), static_cast<int>(take)) != 1)
      return false;
    left -= take;
  }
  // Only this final comparison vouches for the pieces decrypted above; until it passes, none of
  // them counts as genuine.
  return read_exact(fd, tag.data(), tag_len) &&
         EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, tag_len, tag.data()) == 1 &&
         EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &n) == 1;
}

Result<std::string> key_wrap(std::string_view data_key, std::string_view secret) {
  auto salt = random_bytes(salt_len);
  if (!salt) return std::move(salt).take_error();
  auto kek = key_derive(secret, *salt);
  if (!kek) return std::move(kek).take_error();
  Wipe wipe{*kek};
  auto sealed = aead_seal(*kek, data_key, cloud_wrap_label);
  if (!sealed) return std::move(sealed).take_error();
  // The salt goes in front unsealed, since key_unwrap needs it to derive the key that opens the
  // rest.
  return base64_encode(*salt + *sealed);
}

std::optional<std::string> key_unwrap(std::string_view wrapped, std::string_view secret) {
  auto raw = base64_decode(wrapped);
  if (!raw || raw->size() < wrapped_len) return std::nullopt;
  auto kek = key_derive(secret, std::string_view(*raw).substr(0, salt_len));
  if (!kek) return std::nullopt;
  Wipe wipe{*kek};
  auto key = aead_open(*kek, std::string_view(*raw).substr(salt_len), cloud_wrap_label);
  // The tag proves only that the secret fits; the length is checked separately so that callers get
  // a key of 32 bytes or none.
  if (!key || key->size() != cloud_key_len) {
    if (key) OPENSSL_cleanse(key->data(), key->size());
    return std::nullopt;
  }
  return key;
}

Result<std::string> recovery_key_new() {
  auto raw = random_bytes(32);
  if (!raw) return std::move(raw).take_error();
  std::string out;
  for (size_t i = 0; i < raw->size(); ++i) {
    if (i > 0 && i % 4 == 0) out += '-';
    // One symbol per random byte: 200 % 31 = 14 gives 'G'. The cast matters, as a byte above 127
    // could otherwise be negative and index before the alphabet.
    out += recovery_alphabet[static_cast<unsigned char>((*raw)[i]) % 31];
  }
  OPENSSL_cleanse(raw->data(), raw->size());
  return out;
}

std::optional<std::string> cloud_key_unlock(std::string_view wrap_pw, std::string_view wrap_rk,
                                            std::string_view secret) {
  // Tried untouched first, because a password may itself contain dashes, blanks or lower case that
  // normalizing would change.
  if (auto key = key_unwrap(wrap_pw, secret)) return key;
  std::string plain = code_normalize(secret);
  std::string grouped;
  // The dashes are part of the secret that was derived from, so the grouping must match
  // recovery_key_new exactly: ABCDEFGH becomes ABCD-EFGH.
  for (size_t i = 0; i < plain.size(); ++i) {
    if (i > 0 && i % 4 == 0) grouped += '-';
    grouped += plain[i];
  }
  auto key = key_unwrap(wrap_rk, grouped);
  OPENSSL_cleanse(plain.data(), plain.size());
  OPENSSL_cleanse(grouped.data(), grouped.size());
  return key;
}

Result<std::optional<std::string>> cloud_key_load(std::string_view set) {
  if (set.empty()) return std::optional<std::string>{};
  auto stored = credential_read("cloud-" + std::string(set));
  if (!stored) return std::move(stored).take_error();
  if (!*stored) return std::optional<std::string>{};
  auto key = base64_decode(**stored);
  OPENSSL_cleanse((*stored)->data(), (*stored)->size());
  // An unusable entry reads as no key, not as an error, so a caller can tell it from a keyring
  // that failed.
  if (!key || key->size() != cloud_key_len) return std::optional<std::string>{};
  return key;
}

Result<void> cloud_key_store(std::string_view set, std::string_view data_key) {
  std::string text = base64_encode(data_key);
  // The result is held until the Base64 copy of the key is wiped, whether or not storing worked.
  auto r = credential_store("cloud-" + std::string(set), text);
  OPENSSL_cleanse(text.data(), text.size());
  return r;
}

// Nothing is stored here: the caller receives the plain data key and recovery key along with both
// wraps.
Result<CloudNewSet> cloud_new_set(std::string_view password) {
  auto key = random_bytes(cloud_key_len);
  if (!key) return std::move(key).take_error();
  auto recovery = recovery_key_new();
  if (!recovery) return std::move(recovery).take_error();
  auto set_bytes = random_bytes(8);
  if (!set_bytes) return std::move(set_bytes).take_error();
  auto wrap_pw = key_wrap(*key, password);
  if (!wrap_pw) return std::move(wrap_pw).take_error();
  auto wrap_rk = key_wrap(*key, *recovery);
  if (!wrap_rk) return std::move(wrap_rk).take_error();
  // The key and the recovery key are moved out only now, after both wraps have read them. The 8
  // random bytes become a set id of 16 hex digits.
  return CloudNewSet{hex_lower(*set_bytes), std::move(*key), std::move(*recovery), std::move(*wrap_pw),
                     std::move(*wrap_rk)};
}
