#include "common/text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The ASCII words are skipped eight bytes at a time: a bad or good sequence must be seen wherever
// it falls against those words, including the last bytes.
TEST(Text, Utf8ValidWhereverTheSequenceFalls) {
  struct Case {
    const char* seq;
    bool valid;
  };
  const Case cases[] = {
      {"\xC3\xA7", true},           // ç
      {"\xE2\x82\xAC", true},       // €
      {"\xF0\x9F\x98\x80", true},   // emoji
      {"\xC3", false},              // cut short
      {"\xC0\xAF", false},          // overlong
      {"\xED\xA0\x80", false},      // surrogate
      {"\xF4\x90\x80\x80", false},  // beyond U+10FFFF
      {"\x80", false},              // lone continuation
      {"\xFF", false},
  };
  for (const auto& c : cases)
    for (size_t before : {0, 1, 7, 8, 9, 15, 16}) {
      for (size_t after : {0, 1, 8}) {
        const std::string text = std::string(before, 'a') + c.seq + std::string(after, 'b');
        EXPECT_EQ(utf8_valid(text), c.valid) << "before " << before << " after " << after << " seq " << c.seq;
      }
    }
  EXPECT_TRUE(utf8_valid(""));
  EXPECT_TRUE(utf8_valid(std::string(64, 'x')));
}

}  // namespace
