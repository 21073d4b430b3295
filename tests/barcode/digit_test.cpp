#include <gtest/gtest.h>

#include <cstdio>
#include <limits>
#include <ostream>
#include <string>

#include "barcode/jantpl.h"

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInfinity = std::numeric_limits<float>::infinity();

// The text with every byte outside printable ASCII as \xNN, for readable test names.
std::string printable(const std::string& text) {
  std::string out;
  for (unsigned char byte : text) {
    if (byte >= 0x20 && byte < 0x7F) {
      out += static_cast<char>(byte);
    } else {
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
      out += escaped;
    }
  }
  return out;
}

struct DigitCase {
  std::string text;
  float position;
  float digit;
  float inverted;
};

void PrintTo(const DigitCase& c, std::ostream* os) {
  *os << '"' << printable(c.text) << "\" at " << c.position;
}

// Text positions count bytes from 1; a position that is not whole rounds half to even.
const DigitCase kDigitCases[] = {
    {"4909411288310", 1, 4, 4},
    {"4909411288310", 2, 9, 9},
    {"4909411288310", 12, 1, 0},
    {"4909411288310", 13, 0, 1},
    {"4909411288310", 14, 0, 1},  // beyond the end
    {"4 9", 2, 0, 1},             // a blank
    {"001011", 3, 1, 0},
    {"001011", 1, 0, 1},
    {"7", 1, 7, 7},
    {"2", 1, 2, 2},
    {"0123456789", 10, 9, 9},
    {"a", 1, 0, 1},
    {"/", 1, 0, 1},  // the bytes either side of "0".."9"
    {":", 1, 0, 1},
    {std::string(1, '\0'), 1, 0, 1},
    {"\xFF", 1, 0, 1},
    {"\x82\x4F", 1, 0, 1},  // a full-width digit is no digit
    {"", 1, 0, 1},
    {"123", 0, 0, 1},
    {"123", -1, 0, 1},
    {"123", 0.5f, 0, 1},  // rounds to 0
    {"123", 0.51f, 1, 0},
    {"123", 1.5f, 2, 2},  // ties to even
    {"123", 2.5f, 2, 2},
    {"123", 3.4f, 3, 3},
    {"123", 3.5f, 0, 1},  // rounds to 4, past the end
    {"1234", 3.5f, 4, 4},
    {"123", kNaN, 0, 1},
    {"123", kInfinity, 0, 1},
    {"123", -kInfinity, 0, 1},
    {"123", 1e30f, 0, 1},
    {"123", std::numeric_limits<float>::denorm_min(), 0, 1},
};

class DigitAtTest : public ::testing::TestWithParam<DigitCase> {};

TEST_P(DigitAtTest, ReadsOneByte) {
  const DigitCase& c = GetParam();
  EXPECT_EQ(JANTPL::digitAt(c.text, c.position), c.digit);
  EXPECT_EQ(JANTPL::invertedDigitAt(c.text, c.position), c.inverted);
}

INSTANTIATE_TEST_SUITE_P(Jan, DigitAtTest, ::testing::ValuesIn(kDigitCases));

struct CheckDigitCase {
  std::string code;
  std::string check;
};

void PrintTo(const CheckDigitCase& c, std::ostream* os) { *os << '"' << printable(c.code) << '"'; }

const CheckDigitCase kCheckDigitCases[] = {
    {"490941128831", "0"},
    {"4909411288310", "0"},  // the code's own check digit is left out
    {"49259162", "2"},
    {"4925916", "2"},
    {"4989138052025", "9"},  // its own last digit 5 is neither used nor compared
    {"498913805202", "9"},
    {"123456789012", "8"},
    {" 4909411288310", "0"},
    {"49259162   ", "2"},
    {"\x81\x40"
     "4925916"
     "\x81\x40",
     "2"},
    {"  \x81\x40 49259162 \x81\x40\x81\x40", "2"},
    {"\x81\x40\x81\x40"
     "4989138052025",
     "9"},
    {"49094112883x", "3"},  // a non-digit counts as 0
    {"49094112883x5", "3"},
    {"", "0"},
    {"   ", "0"},
    {"\x81\x40", "0"},
    {"7", "0"},
    {"1234", "0"},
    {"49259", "0"},
    {"49094112883", "0"},  // eleven digits
    {"492591623", "0"},
    {"12345678901234", "0"},
    {"4909\x81\x40"
     "4112883",
     "6"},  // an inner full-width blank stays, two bytes that count as 0
    {"\x81"
     "490941128831",
     "1"},  // half a full-width blank is no blank
    {"@490941128831", "1"},
};

class CheckDigitTest : public ::testing::TestWithParam<CheckDigitCase> {};

TEST_P(CheckDigitTest, Modulo10) { EXPECT_EQ(JANTPL::checkDigit(GetParam().code), GetParam().check); }

INSTANTIATE_TEST_SUITE_P(Jan, CheckDigitTest, ::testing::ValuesIn(kCheckDigitCases));

}  // namespace
