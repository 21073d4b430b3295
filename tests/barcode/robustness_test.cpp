// Odd codes and odd scales: whatever comes in, the count bytes announce exactly the columns that
// follow, and every column is a whole bar or a whole space.

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "barcode/jantpl.h"
#include "tests/barcode/bit_image_reader.h"
#include "tests/barcode/standard_tables.h"

namespace {

using JANTPL::testing::columnsAsModules;
using JANTPL::testing::headerCount;
using JANTPL::testing::kFullBar;
using JANTPL::testing::kShortBar;

constexpr float kInfinity = std::numeric_limits<float>::infinity();

struct ScaleCase {
  const char* name;
  float scale;
  // Is 95 times the whole part of the scale while that fits the two count bytes: 95 * 689 = 65,455
  // fits, 95 * 690 = 65,550 does not and gives 0.
  std::size_t columns13;  // announced columns for a 13-byte code
  // With 67 modules the limit lies higher: 67 * 978 = 65,526 fits and 67 * 979 = 65,593 does not.
  // Scales 690 to 978 therefore work for 8 bytes but not for 13.
  std::size_t columns8;   // and for an 8-byte one
};

void PrintTo(const ScaleCase& c, std::ostream* os) { *os << c.name; }

// A fractional scale counts its whole part, NaN and anything below 1 count 0, and a count past
// 65,535 gives no columns at all.
const ScaleCase kScales[] = {
    {"Zero", 0.0f, 0, 0},
    {"NegativeZero", -0.0f, 0, 0},
    {"Half", 0.5f, 0, 0},
    {"JustBelowOne", std::nextafter(1.0f, 0.0f), 0, 0},
    {"One", 1.0f, 95, 67},
    {"OnePointNine", 1.9f, 95, 67},
    {"TwoAndAHalf", 2.5f, 190, 134},
    {"MinusOne", -1.0f, 0, 0},
    {"MinusHalf", -0.5f, 0, 0},
    {"Widest13", 689.0f, 65455, 46163},
    {"Widest13Fraction", 689.9f, 65455, 46163},
    {"Past13", 690.0f, 0, 46230},
    {"Widest8", 978.0f, 0, 65526},
    {"Past8", 979.0f, 0, 0},
    {"CountLimit", 65535.0f, 0, 0},
    {"PastCountLimit", 65536.0f, 0, 0},
    {"Huge", 1e30f, 0, 0},
    {"Max", FLT_MAX, 0, 0},
    {"MinusMax", -FLT_MAX, 0, 0},
    {"NaN", std::numeric_limits<float>::quiet_NaN(), 0, 0},
    {"NegativeNaN", -std::numeric_limits<float>::quiet_NaN(), 0, 0},
    {"Infinity", kInfinity, 0, 0},
    {"MinusInfinity", -kInfinity, 0, 0},
    {"SmallestNormal", FLT_MIN, 0, 0},
    {"Denormal", std::numeric_limits<float>::denorm_min(), 0, 0},
    {"LargestDenormal", std::nextafter(FLT_MIN, 0.0f), 0, 0},
    {"MinusDenormal", -std::numeric_limits<float>::denorm_min(), 0, 0},
};

// The parentheses pick the constructor that repeats a byte; with braces the two arguments would be
// taken as a list of characters. The count also lets a code consist of NUL bytes.
std::string bytes(std::size_t count, char byte) { return std::string(count, byte); }

// Codes of every odd shape; the non-digits among them read as 0.
const std::vector<std::string> kOddCodes = {
    "",
    "4",
    "490941128831",
    "4909411288310",
    "49094112883100",
    "49259162",
    "49259162     ",
    bytes(13, '\0'),
    bytes(13, '\xFF'),
    bytes(8, '\x80'),
    bytes(8, '\0'),
    "\x81\x40\x81\x40\x81\x40\x81\x40\x81\x40\x81\x40 ",
    bytes(1000, '9'),
};

// Checks the invariant a printer relies on and returns the announced count.
std::size_t expectWellFormed(const std::string& image, const std::string& code, float scale,
                             const std::array<unsigned char, 3>& dark) {
  EXPECT_GE(image.size(), 5u);
  // An ASSERT macro cannot be used in a function that returns a value, so the failure is recorded
  // above and the function leaves by hand before the header is read.
  if (image.size() < 5) return 0;
  EXPECT_EQ(image.substr(0, 3), "\x1B\x2A\x21");
  const std::size_t count = headerCount(image);
  // Ties the announced count to the bytes that follow: 95 columns need 5 + 285 = 290 bytes, and a
  // count of 0 leaves the header alone.
  EXPECT_EQ(image.size(), 5 + 3 * count);
  EXPECT_EQ(count, JANTPL::columnCount(code, scale));
  const std::string modules = JANTPL::modulePattern(code);
  if (count > 0) {
    EXPECT_FALSE(modules.empty());
    // An empty pattern would make the remainder and the division below divide by zero.
    if (modules.empty()) return count;
    EXPECT_EQ(count % modules.size(), 0u);
    // The columns per module are worked out from the image's own count, not from the scale: 65,455
    // / 95 = 689. This way fractional scales need no rounding rule here.
    EXPECT_EQ(columnsAsModules(image, dark, count / modules.size()), modules);
  }
  return count;
}

class ScaleTest : public ::testing::TestWithParam<ScaleCase> {};

TEST_P(ScaleTest, CountMatchesColumnsForEveryCode) {
  const ScaleCase& s = GetParam();
  for (const std::string& code : kOddCodes) {
    SCOPED_TRACE("code length " + std::to_string(code.size()));
    // Only the length in bytes decides, not the content: "49259162" with five blanks has 13 bytes
    // and takes the 13-byte count.
    const std::size_t expected = code.size() == 13 ? s.columns13 : code.size() == 8 ? s.columns8 : 0;
    EXPECT_EQ(expectWellFormed(JANTPL::janBitImage(code, s.scale), code, s.scale, kFullBar), expected);
    EXPECT_EQ(expectWellFormed(JANTPL::janBitImageShort(code, s.scale), code, s.scale, kShortBar), expected);
  }
}

INSTANTIATE_TEST_SUITE_P(Jan, ScaleTest, ::testing::ValuesIn(kScales),
                         [](const auto& info) { return std::string(info.param.name); });

struct FractionCase {
  float scale;
  float whole;  // the scale that gives the same image
};

// 0.99999994f is the largest float below 1, so it still counts as 0.
const FractionCase kFractions[] = {
    {1.9f, 1.0f},   {2.5f, 2.0f},
    {3.999f, 3.0f}, {689.9f, 689.0f},
    {0.5f, 0.0f},   {0.99999994f, 0.0f},
    {-0.5f, 0.0f},  {-1.0f, 0.0f},
    {-0.0f, 0.0f},  {std::numeric_limits<float>::quiet_NaN(), 0.0f},
};

// The scale has to lose its fraction before it is multiplied by the modules. At 2.5 a 13-digit
// code has 95 * 2 = 190 columns; multiplying first would give 237.
TEST(JanOddBytes, FractionalScaleActsAsItsWholePart) {
  for (const FractionCase& f : kFractions) {
    for (const char* code : {"4909411288310", "49259162"}) {
      EXPECT_EQ(JANTPL::janBitImage(code, f.scale), JANTPL::janBitImage(code, f.whole))
          << code << " " << f.scale;
      EXPECT_EQ(JANTPL::janBitImageShort(code, f.scale), JANTPL::janBitImageShort(code, f.whole))
          << code << " " << f.scale;
    }
  }
}

// "0000000000000" and "00000000" put together from the standard's tables.
std::string zeroCode(std::size_t digitsPerHalf) {
  // A leading 0 selects AAAAAA, and the 8-digit code has its left half in set A as well, so one
  // rule builds both: 6 digits per half give 95 modules, 4 give 67.
  std::string modules = "101";
  for (std::size_t i = 0; i < digitsPerHalf; ++i) modules += JANTPL::testing::kStandardSetA[0];
  modules += "01010";
  for (std::size_t i = 0; i < digitsPerHalf; ++i) modules += JANTPL::testing::kStandardSetC[0];
  return modules + "101";
}

TEST(JanOddBytes, EveryNonDigitEncodesAsZero) {
  const std::string zeros13 = zeroCode(6);
  const std::string zeros8 = zeroCode(4);
  // The counter is an int because a one-byte type could never reach 256 and the loop would not
  // end.
  for (int b = 0; b < 256; ++b) {
    const char byte = static_cast<char>(b);
    if (byte >= '0' && byte <= '9') continue;
    // With thirteen equal bytes the leading one is a non-digit too, so this also shows that it
    // selects the parity row of 0.
    EXPECT_EQ(JANTPL::modulePattern(bytes(13, byte)), zeros13) << "byte " << b;
    EXPECT_EQ(JANTPL::modulePattern(bytes(8, byte)), zeros8) << "byte " << b;
    EXPECT_EQ(columnsAsModules(JANTPL::janBitImage(bytes(13, byte), 1), kFullBar), zeros13) << "byte " << b;
  }
}

TEST(JanOddBytes, NonDigitAtAnyPositionReadsAsZero) {
  for (const std::string code : {"4909411288310", "49259162"}) {
    // Position 0 of the 13-digit code matters most: reading its 4 as 0 changes the row from ABAABB
    // to AAAAAA and with it the left half.
    for (std::size_t at = 0; at < code.size(); ++at) {
      std::string zeroed = code;
      zeroed[at] = '0';
      // The slash and the colon are the neighbours of '0' and '9'. The last two bytes are negative
      // where char is signed, which a check on the upper bound alone would let through.
      for (char odd : {'\0', ' ', '/', ':', 'A', '\x81', '\xFF'}) {
        std::string odded = code;
        odded[at] = odd;
        EXPECT_EQ(JANTPL::janBitImage(odded, 1), JANTPL::janBitImage(zeroed, 1)) << code << " at " << at;
      }
    }
  }
}

TEST(JanOddBytes, DigitAtStaysInRangeForAnyPosition) {
  const std::string text = "0123456789";
  std::mt19937 random(12345);
  for (int i = 0; i < 20000; ++i) {
    // Random bits reach NaN, infinities, denormals and both signs, which a range of ordinary
    // numbers would miss. The cast to 32 bits is required, as bit_cast needs equal sizes and the
    // generator's result type may be wider.
    const float position = std::bit_cast<float>(static_cast<std::uint32_t>(random()));
    const float digit = JANTPL::digitAt(text, position);
    // A NaN result fails as well, since its comparisons are false.
    EXPECT_TRUE(digit >= 0.0f && digit <= 9.0f && digit == std::floor(digit)) << position;
  }
}

// Random byte strings of random lengths, with scales of random bits and a few of every width.
TEST(JanOddBytes, RandomCodesAndScalesStayWellFormed) {
  // The fixed seed makes each run see the same codes and scales, so a failure can be repeated.
  std::mt19937 random(2024);
  const std::vector<float> someScales = {1.0f, 2.0f, 7.5f, 689.0f, 690.0f};
  for (int i = 0; i < 3000; ++i) {
    // Two rounds in three get a length that can be encoded; the third gets 0 to 39 bytes.
    const std::size_t length = (i % 3 == 0) ? 13 : (i % 3 == 1) ? 8 : random() % 40;
    std::string code(length, '\0');
    // About one byte in five may be any value, the others are digits.
    for (char& byte : code) byte = static_cast<char>(random() % 5 == 0 ? random() : '0' + random() % 10);
    // Lengths repeat every three rounds and scales every two, so each kind of length meets both
    // kinds of scale. The fixed list is needed because many random bit patterns give a scale below
    // 1 or far too large, and so an empty image.
    const float scale = (i % 2 == 0) ? std::bit_cast<float>(static_cast<std::uint32_t>(random()))
                                     : someScales[random() % someScales.size()];
    expectWellFormed(JANTPL::janBitImage(code, scale), code, scale, kFullBar);
    expectWellFormed(JANTPL::janBitImageShort(code, scale), code, scale, kShortBar);
    const std::string check = JANTPL::checkDigit(code);
    // Holds for lengths that have no check digit too, for which the answer is "0".
    EXPECT_TRUE(check.size() == 1 && check[0] >= '0' && check[0] <= '9');
  }
}

}  // namespace
