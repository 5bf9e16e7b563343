// Cloud backup keys and the shared Base64 codec: the envelope, wrapping under the password and the
// recovery key, and the data key in the vault (the in-memory one here; the system keyring in
// cloud_file_test.cpp's child run).
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "ai.h"
#include "business/cloud/keys.h"
#include "common/base64.h"
#include "platform/vault.h"

namespace {

// Thirty-two bytes, the length that loading from the vault insists on.
const std::string data_key(32, '\x5a');

TEST(Base64, EncodesPaddedAndDecodesOnlyCanonicalText) {
  // Lengths 0 to 4 and 32 cover each remainder modulo 3, and so each kind of padding. The explicit
  // 4 is needed because the literal starts with a NUL.
  for (std::string bytes : {std::string(), std::string("f"), std::string("fo"), std::string("foo"),
                            std::string("\x00\xff\x10\x80", 4), std::string(32, '\x01')})
    EXPECT_EQ(base64_decode(base64_encode(bytes)), bytes) << base64_encode(bytes);
  EXPECT_EQ(base64_encode("f"), "Zg==");
  EXPECT_EQ(base64_encode("fo"), "Zm8=");
  EXPECT_EQ(base64_encode("\xfb\xff"), "+/8=");
  // 32 bytes make ten full groups of three and one of two, so 11 * 4 = 44 characters.
  EXPECT_EQ(base64_encode(std::string(32, '\x01')).size(), 44u);

  struct Case {
    const char* why;
    std::string text;
  };
  // Stray bits are those the padding discards. "f" is Zg==, where g is 100000; in Zh== the h is
  // 100001, so a dropped bit is set. Accepting it would give one value two spellings.
  const Case refused[] = {
      {"missing padding", "Zg"},
      {"missing one pad", "Zg="},
      {"extra padding", "Zg==="},
      {"padding where a byte belongs", "Zm8=Zm8="},
      {"stray bits in the last symbol", "Zh=="},
      {"stray bits before one pad", "Zm9="},
      {"line break", "Zm9v\nZm9v"},
      {"trailing line break", "Zm9v\n"},
      {"leading blank", " Zm9v"},
      {"trailing blank", "Zm9v "},
      {"url alphabet", "-_8="},
      {"letters outside ASCII", "não"},
      {"a byte outside ASCII", "Zm\xc3\xa3"},
      {"lone symbol", "Z"},
      {"padding only", "===="},
  };
  for (const auto& c : refused) EXPECT_EQ(base64_decode(c.text), std::nullopt) << c.why;
}

TEST(CloudKeys, SealOpensOnlyWithTheSameKeyAndAssociatedData) {
  auto sealed = aead_seal(data_key, "conteúdo", "ad");
  ASSERT_TRUE(sealed.ok()) << sealed.error();
  // The nonce of 12 bytes, the text and the tag of 16. The accented letter takes two bytes in
  // UTF-8, so this is 12 + 9 + 16 = 37.
  EXPECT_EQ(sealed->size(), 12 + std::string("conteúdo").size() + 16);
  EXPECT_EQ(aead_open(data_key, *sealed, "ad"), "conteúdo");
  auto again = aead_seal(data_key, "conteúdo", "ad");
  EXPECT_NE(sealed->substr(0, 12), again->substr(0, 12)) << "a fresh nonce each time";

  std::string flipped = *sealed;
  // Offsets 0 to 11 are the nonce, so this changes the second byte of the encrypted text.
  flipped[13] ^= 1;
  EXPECT_EQ(aead_open(data_key, flipped, "ad"), std::nullopt);
  EXPECT_EQ(aead_open(data_key, *sealed, "outro"), std::nullopt);
  EXPECT_EQ(aead_open(std::string(32, 'x'), *sealed, "ad"), std::nullopt);
  EXPECT_EQ(aead_open(data_key, sealed->substr(0, 27), "ad"), std::nullopt);

  auto empty = aead_seal(data_key, "", "ad");
  ASSERT_EQ(empty->size(), 28u);
  // Sealed empty text opens to an empty string, which callers must tell apart from the nullopt of
  // a failure.
  EXPECT_EQ(aead_open(data_key, *empty, "ad"), "");
}

TEST(CloudKeys, WrapsUnwrapOnlyWithTheExactPassword) {
  auto a = key_wrap(data_key, "Senha Forte");
  auto b = key_wrap(data_key, "Senha Forte");
  ASSERT_TRUE(a.ok() && b.ok());
  // 104 characters with two pads are 76 bytes: 16 of salt and the sealed key of 12 + 32 + 16 = 60.
  EXPECT_EQ(a->size(), 104u);
  EXPECT_EQ(a->substr(102), "==");
  EXPECT_NE(*a, *b);
  EXPECT_EQ(key_unwrap(*a, "Senha Forte"), data_key);
  EXPECT_EQ(key_unwrap(*b, "Senha Forte"), data_key);

  std::string changed = *a;
  // Another Base64 letter keeps the text decodable, so the refusal comes from the sealed key and
  // not from the codec.
  changed[50] = changed[50] == 'A' ? 'B' : 'A';
  struct Case {
    const char* why;
    std::string wrapped, secret;
  };
  // The cuts at 100 and 24 characters are multiples of four, so they still decode and must be
  // refused for what they lack.
  const Case none[] = {
      {"one character changed", changed, "Senha Forte"},
      {"cut short", a->substr(0, 100), "Senha Forte"},
      {"cut to the salt", a->substr(0, 24), "Senha Forte"},
      {"other letter case", *a, "senha forte"},
      {"trailing blank", *a, "Senha Forte "},
      {"not Base64", "***", "Senha Forte"},
      {"empty", "", "Senha Forte"},
  };
  for (const auto& c : none) EXPECT_EQ(key_unwrap(c.wrapped, c.secret), std::nullopt) << c.why;
}

TEST(CloudKeys, RecoveryKeysUseTheAlphabetInEightGroupsOfFour) {
  // Thirty-one symbols: 0, 1, I, L and O are left out.
  const std::string alphabet = "23456789ABCDEFGHJKMNPQRSTUVWXYZ";
  std::set<std::string> seen;
  for (int i = 0; i < 20; ++i) {
    auto k = recovery_key_new();
    ASSERT_TRUE(k.ok());
    // Eight groups of four and seven dashes: 32 + 7 = 39. The dashes fall at 4, 9, 14 and so on,
    // where p % 5 is 4.
    ASSERT_EQ(k->size(), 39u) << *k;
    for (size_t p = 0; p < k->size(); ++p) {
      if (p % 5 == 4)
        EXPECT_EQ((*k)[p], '-') << *k;
      else
        EXPECT_NE(alphabet.find((*k)[p]), std::string::npos) << *k;
    }
    seen.insert(*k);
  }
  EXPECT_EQ(seen.size(), 20u);
}

TEST(CloudKeys, UnlockTakesThePasswordExactlyAndTheRecoveryKeyAnyHowTyped) {
  const std::string rk = "ABCD-EFGH-JKMN-PQRS-TUVW-XYZ2-3456-789A";
  auto wrap_pw = key_wrap(data_key, "Senha Forte");
  auto wrap_rk = key_wrap(data_key, rk);
  ASSERT_TRUE(wrap_pw.ok() && wrap_rk.ok());
  struct Case {
    const char* why;
    std::string typed;
    bool opens;
  };
  // Case, blanks and dashes are ignored only for the recovery key. The number of symbols still
  // counts, so 33 or 31 of them open nothing.
  const Case cases[] = {
      {"the password", "Senha Forte", true},
      {"the password in lower case", "senha forte", false},
      {"the recovery key as shown", rk, true},
      {"lower case, blanks, no dashes", "abcd efgh jkmn pqrs tuvw xyz2 3456 789a", true},
      {"run together", "abcdefghjkmnpqrstuvwxyz23456789a", true},
      {"one symbol too many", rk + "B", false},
      {"one symbol too few", rk.substr(0, 38), false},
      {"nothing", "", false},
  };
  for (const auto& c : cases) {
    auto key = cloud_key_unlock(*wrap_pw, *wrap_rk, c.typed);
    EXPECT_EQ(key.has_value(), c.opens) << c.why;
    if (key) {
      EXPECT_EQ(*key, data_key) << c.why;
    }
  }
  EXPECT_EQ(cloud_key_unlock(*wrap_pw, "", rk), std::nullopt) << "without a recovery wrap only the password opens";
}

TEST(CloudKeys, TheVaultHoldsTheKeyAsBase64UnderTheSet) {
  platform::vault_use_memory();
  auto none = cloud_key_load("0123456789abcdef");
  ASSERT_TRUE(none.ok());
  EXPECT_EQ(*none, std::nullopt);

  ASSERT_TRUE(cloud_key_store("0123456789abcdef", data_key).ok());
  // Reads the entry directly, which fixes its name, "cloud-" before the set, and its stored form.
  auto stored = credential_read("cloud-0123456789abcdef");
  ASSERT_TRUE(stored.ok() && stored->has_value());
  EXPECT_EQ(**stored, base64_encode(data_key));
  EXPECT_EQ(*cloud_key_load("0123456789abcdef"), data_key);

  const std::string b64 = base64_encode(data_key);
  struct Case {
    const char* why;
    std::string value;
  };
  // The wraps of 31 and 33 bytes also encode to 44 characters, so checking the text's length is
  // not enough; the decoded length must be 32.
  const Case unreadable[] = {
      {"43 characters", b64.substr(0, 43)},
      {"45 characters", b64 + "A"},
      {"31 bytes", base64_encode(std::string(31, 'k'))},
      {"33 bytes", base64_encode(std::string(33, 'k'))},
      {"not Base64", "não é base64"},
  };
  for (const auto& c : unreadable) {
    // Stores through the general credential call, since cloud_key_store would encode the value and
    // could not leave a broken one.
    ASSERT_TRUE(credential_store("cloud-ruim", c.value).ok()) << c.why;
    auto got = cloud_key_load("ruim");
    // A value that cannot be read counts as no key and not as an error; errors are kept for a
    // vault that fails or a name it refuses.
    ASSERT_TRUE(got.ok()) << c.why;
    EXPECT_EQ(*got, std::nullopt) << c.why;
  }

  // From here until it is cleared, a call that reaches the vault reports this message, so the
  // empty set's clean result shows that the vault was not asked.
  platform::vault_memory_fail_with("chaveiro trancado");
  auto empty_set = cloud_key_load("");
  EXPECT_TRUE(empty_set.ok() && !empty_set->has_value()) << "an empty set never asks the vault";
  EXPECT_EQ(cloud_key_load("0123456789abcdef").error(), "chaveiro trancado");
  EXPECT_EQ(cloud_key_store("0123456789abcdef", data_key).error(), "chaveiro trancado");
  platform::vault_memory_fail_with(std::nullopt);

  // With the prefix "cloud-" the entry's name comes to 41 characters. The name's refusal reaches
  // the caller as an error, for loading as for storing.
  EXPECT_EQ(cloud_key_load(std::string(35, 'a')).error(), "provedor inválido");
  EXPECT_EQ(cloud_key_store("a b", data_key).error(), "provedor inválido");
  // The vault is shared by the whole process, so the entries stored here are dropped before other
  // tests run.
  platform::vault_use_memory();
}

}  // namespace
