#include "services/code_page_932.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <sstream>
#include <string>

#include "services/screen.h"
#include "tests/support/iconv_text.h"

namespace regiscan {
namespace {

std::string hex(const char* prefix, unsigned v) {
  std::ostringstream s;
  s << prefix << std::hex << std::uppercase << v;
  return s.str();
}

// glibc's single code point for `bytes` in CP932, or nothing when it refuses them.
std::optional<char32_t> glibcCodePoint(testing::IconvText& decode, const std::string& bytes) {
  std::optional<std::string> utf32 = decode(bytes);
  if (!utf32 || utf32->empty()) return std::nullopt;
  if (utf32->size() != 4) {
    ADD_FAILURE() << "iconv reads " << bytes.size() << " bytes as " << utf32->size() / 4 << " characters";
    return std::nullopt;
  }
  char32_t c = 0;
  std::memcpy(&c, utf32->data(), 4);
  return c;
}

// Every one-byte code and every code of two bytes reads as the code point glibc reads it as, and
// a code glibc does not map reads as nothing; a "pair" whose first byte is no lead byte is no code.
TEST(CodePage932, EveryCodeReadsAsGlibcReadsIt) {
  testing::IconvText decode("UTF-32LE", "CP932");
  int wrong = 0;
  int mapped = 0;
  for (unsigned code = 0; code <= 0xFFFF; ++code) {
    std::optional<char32_t> expected;
    if (code <= 0xFF) {
      expected = glibcCodePoint(decode, std::string(1, static_cast<char>(code)));
    } else if (isLeadByte(static_cast<std::uint8_t>(code >> 8))) {
      expected = glibcCodePoint(decode, {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)});
    }
    std::optional<char32_t> got = cp932CodePoint(static_cast<std::uint16_t>(code));
    mapped += got.has_value();
    if (got != expected && ++wrong <= 10)
      ADD_FAILURE() << "code " << hex("0x", code) << " reads as " << (got ? hex("U+", *got) : "nothing")
                    << ", glibc " << (expected ? hex("U+", *expected) : "nothing");
  }
  EXPECT_EQ(wrong, 0);
  // ASCII, the half-width katakana and the two-byte codes, the user-defined area among them.
  EXPECT_GT(mapped, 128 + 63 + 7000);
}

// Every code point is written as the code glibc writes it as, and one glibc refuses (or, for the
// tag characters U+E0000 to U+E007F, drops) has no code.
TEST(CodePage932, EveryCodePointIsWrittenAsGlibcWritesIt) {
  testing::IconvText encode("CP932", "UTF-32LE");
  int wrong = 0;
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    std::string utf32(4, '\0');
    std::memcpy(utf32.data(), &c, 4);
    std::optional<std::string> sjis = encode(utf32);
    std::optional<std::uint16_t> expected;
    if (sjis && sjis->size() == 1) expected = static_cast<std::uint8_t>((*sjis)[0]);
    if (sjis && sjis->size() == 2)
      expected = static_cast<std::uint16_t>(static_cast<std::uint8_t>((*sjis)[0]) << 8 |
                                            static_cast<std::uint8_t>((*sjis)[1]));
    std::optional<std::uint16_t> got = cp932Code(c);
    if (got != expected && ++wrong <= 10)
      ADD_FAILURE() << hex("U+", c) << " is written as " << (got ? hex("0x", *got) : "nothing") << ", glibc "
                    << (expected ? hex("0x", *expected) : "nothing");
  }
  EXPECT_EQ(wrong, 0);
}

}  // namespace
}  // namespace regiscan
