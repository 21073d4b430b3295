#include "services/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace regiscan {
namespace {

// The lengths of the well-formed byte sequences of the Unicode standard (its table 3-7), by first byte.
int standardLength(unsigned b) {
  if (b <= 0x7F) return 1;
  if (b >= 0xC2 && b <= 0xDF) return 2;
  if (b >= 0xE0 && b <= 0xEF) return 3;
  if (b >= 0xF0 && b <= 0xF4) return 4;
  return 0;
}

TEST(Utf8Length, EveryFirstByte) {
  for (unsigned b = 0; b <= 0xFF; ++b)
    EXPECT_EQ(utf8Length(static_cast<unsigned char>(b)), standardLength(b)) << "byte " << b;
}

struct DecodeCase {
  std::string bytes;
  char32_t codePoint;  // 0 for malformed
  std::size_t length;
  bool valid;
};

class Utf8Decoding : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(Utf8Decoding, ReadsTheFirstCharacter) {
  const DecodeCase& c = GetParam();
  Utf8Char got = utf8Decode(c.bytes);
  EXPECT_EQ(got.valid, c.valid);
  EXPECT_EQ(got.length, c.length);
  EXPECT_EQ(static_cast<unsigned>(got.codePoint), static_cast<unsigned>(c.codePoint));
  // A well-formed character is written back as the same bytes.
  if (c.valid) {
    EXPECT_EQ(utf8Of(got.codePoint), c.bytes.substr(0, c.length));
  }
}

INSTANTIATE_TEST_SUITE_P(
    WellFormed, Utf8Decoding,
    ::testing::Values(
        DecodeCase{std::string(1, '\0'), 0, 1, true}, DecodeCase{"A", 0x41, 1, true},
        DecodeCase{"\x7F", 0x7F, 1, true}, DecodeCase{"\xC2\x80", 0x80, 2, true},
        DecodeCase{"\xC2\xA5z", 0xA5, 2, true}, DecodeCase{"\xDF\xBF", 0x7FF, 2, true},
        DecodeCase{"\xE0\xA0\x80", 0x800, 3, true}, DecodeCase{"\xE3\x81\x82", 0x3042, 3, true},
        DecodeCase{"\xED\x9F\xBF", 0xD7FF, 3, true}, DecodeCase{"\xEE\x80\x80", 0xE000, 3, true},
        DecodeCase{"\xEF\xBF\xBF", 0xFFFF, 3, true}, DecodeCase{"\xF0\x90\x80\x80", 0x10000, 4, true},
        DecodeCase{"\xF0\x9F\x98\x80", 0x1F600, 4, true}, DecodeCase{"\xF4\x8F\xBF\xBF", 0x10FFFF, 4, true}));

// Each malformed start is one byte long, whatever follows it.
INSTANTIATE_TEST_SUITE_P(Malformed, Utf8Decoding,
                         ::testing::Values(DecodeCase{"", 0, 0, false}, DecodeCase{"\x80", 0, 1, false},
                                           DecodeCase{"\xBF\x41", 0, 1, false},
                                           DecodeCase{"\xC0\x80", 0, 1, false},          // overlong U+0000
                                           DecodeCase{"\xC1\xBF", 0, 1, false},          // overlong U+007F
                                           DecodeCase{"\xE0\x82\xA5", 0, 1, false},      // overlong U+00A5
                                           DecodeCase{"\xF0\x8F\xBF\xBF", 0, 1, false},  // overlong U+FFFF
                                           DecodeCase{"\xED\xA0\x80", 0, 1, false},      // surrogate U+D800
                                           DecodeCase{"\xED\xBF\xBF", 0, 1, false},      // surrogate U+DFFF
                                           DecodeCase{"\xF4\x90\x80\x80", 0, 1, false},  // U+110000
                                           DecodeCase{"\xF5\x80\x80\x80", 0, 1, false},
                                           DecodeCase{"\xFF", 0, 1, false},
                                           DecodeCase{"\xE3\x81", 0, 1, false},        // cut short
                                           DecodeCase{"\xE3\x81\x41", 0, 1, false},    // broken by ASCII
                                           DecodeCase{"\xC3\xC3\xA9", 0, 1, false}));  // broken by a lead

}  // namespace
}  // namespace regiscan
