/*
 * Checks the encoder's tables, its module patterns and its printer images against the number sets
 * typed in standard_tables.h. The table tests come first in the chain: they pin the library's
 * digit and parity tables to the standard. The case table then runs each code through both image
 * functions, reads the bytes back with columnsAsModules and compares the resulting string of ones
 * and zeros with runs built from the standard sets and with modulePattern. The remaining tests
 * cover the byte values of the first columns, the choice of left sets by leading digit, and codes
 * of a length that yields a header alone.
 */
#include <gtest/gtest.h>

#include <array>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "barcode/jantpl.h"
#include "tests/barcode/bit_image_reader.h"
#include "tests/barcode/standard_tables.h"

namespace {

using JANTPL::testing::columnsAsModules;
using JANTPL::testing::kFullBar;
using JANTPL::testing::kShortBar;
using JANTPL::testing::kStandardParity;
using JANTPL::testing::kStandardSetA;
using JANTPL::testing::kStandardSetB;
using JANTPL::testing::kStandardSetC;

// The header with a count of 0 and no columns. The explicit length 5 is needed because the last
// two bytes are NUL: built from the literal alone, the string would stop after three bytes.
const std::string kEmptyImage("\x1B\x2A\x21\x00\x00", 5);

// The library keeps the three sets in one table, A at 0 to 9, B at 10 to 19 and C at 20 to 29.
// Digit 0 is thus found at 0, 10 and 20, as 0001101, 0100111 and 1110010.
TEST(JanTables, DigitPatternsAreTheStandardSets) {
  for (std::size_t d = 0; d < 10; ++d) {
    EXPECT_EQ(JANTPL::digitPatterns[d], kStandardSetA[d]) << "set A, digit " << d;
    EXPECT_EQ(JANTPL::digitPatterns[10 + d], kStandardSetB[d]) << "set B, digit " << d;
    EXPECT_EQ(JANTPL::digitPatterns[20 + d], kStandardSetC[d]) << "set C, digit " << d;
  }
}

TEST(JanTables, ParityRowsAreTheStandardRows) {
  for (std::size_t d = 0; d < 10; ++d) {
    std::string row(kStandardParity[d]);
    // The library writes set A as 0 and set B as 1, so the row for digit 4, ABAABB, has to become
    // 010011 before the two can be compared.
    for (char& set : row) set = set == 'A' ? '0' : '1';
    EXPECT_EQ(JANTPL::parityRows[d], row) << "leading digit " << d;
  }
  // The guards complete the module counts used throughout: 3 + 6*7 + 5 + 6*7 + 3 = 95 for 13
  // digits and 3 + 4*7 + 5 + 4*7 + 3 = 67 for 8.
  EXPECT_EQ(JANTPL::kEdgeGuard, "101");
  EXPECT_EQ(JANTPL::kCentreGuard, "01010");
}

// Modules from a 1-based module position on.
struct ModuleRun {
  std::size_t first;
  std::string_view modules;
};

struct EncoderCase {
  const char* name;
  std::string code;
  // Must be a whole number of at least 1 here, since the tests cast it to the number of columns
  // per module when they read the image back.
  float scale;
  // Bytes in the whole image: 5 for the header and 3 for each column. At scale 3 a 13-digit code
  // has 95 * 3 = 285 columns, so 5 + 855 = 860.
  std::size_t length;
  // The last two bytes are the column count, low byte first: 285 is 0x011D and so stands as 0x1D,
  // 0x01.
  std::array<unsigned char, 5> header;
  // Need not cover the whole code; modules left out here are compared only with modulePattern.
  std::vector<ModuleRun> runs;
};

void PrintTo(const EncoderCase& c, std::ostream* os) { *os << c.name; }

// Short names for the tables below. They hold the standard's patterns, not the library's, so the
// expected runs do not depend on the code being tested.
const auto& A = kStandardSetA;
const auto& B = kStandardSetB;
const auto& C = kStandardSetC;

// Leading digit 4 is row ABAABB; the left digits 9 0 9 4 1 1 thus use sets A B A A B B.
const std::vector<ModuleRun> k4909411288310 = {
    {1, "101"}, {4, A[9]},  {11, B[0]}, {18, A[9]}, {25, A[4]}, {32, B[1]}, {39, B[1]},  {46, "01010"},
    {51, C[2]}, {58, C[8]}, {65, C[8]}, {72, C[3]}, {79, C[1]}, {86, C[0]}, {93, "101"},
};

// Copies k4909411288310 while it is being initialised, so that vector has to stay defined above
// this table.
const EncoderCase kEncoderCases[] = {
    {"Jan13", "4909411288310", 1, 290, {0x1B, 0x2A, 0x21, 0x5F, 0x00}, k4909411288310},
    {"Jan13Scale2", "4909411288310", 2, 575, {0x1B, 0x2A, 0x21, 0xBE, 0x00}, k4909411288310},
    {"Jan13Scale3", "4909411288310", 3, 860, {0x1B, 0x2A, 0x21, 0x1D, 0x01}, k4909411288310},
    {"Jan8",
     "49259162",
     1,
     206,
     {0x1B, 0x2A, 0x21, 0x43, 0x00},
     {{1, "101"},
      {4, A[4]},
      {11, A[9]},
      {18, A[2]},
      {25, A[5]},
      {32, "01010"},
      {37, C[9]},
      {44, C[1]},
      {51, C[6]},
      {58, C[2]},
      {65, "101"}}},
    {"Jan8Scale2", "49259162", 2, 407, {0x1B, 0x2A, 0x21, 0x86, 0x00}, {{32, "01010"}, {65, "101"}}},
    {"Jan8Scale3", "49259162", 3, 608, {0x1B, 0x2A, 0x21, 0xC9, 0x00}, {{32, "01010"}, {65, "101"}}},
    // Leading digit 0: all six left digits in set A.
    {"LeadingZero",
     "0210571300700",
     1,
     290,
     {0x1B, 0x2A, 0x21, 0x5F, 0x00},
     {{4, A[2]},
      {11, A[1]},
      {18, A[0]},
      {25, A[5]},
      {32, A[7]},
      {39, A[1]},
      {46, "01010"},
      {51, C[3]},
      {58, C[0]},
      {65, C[0]},
      {72, C[7]},
      {79, C[0]},
      {86, C[0]}}},
    {"LeadingZeroScale2",
     "0210571300700",
     2,
     575,
     {0x1B, 0x2A, 0x21, 0xBE, 0x00},
     {{4, A[2]}, {46, "01010"}}},
    // Thirteen bytes, so a 13-digit code whose five blanks read as 0.
    {"Jan8WithFiveBlanks",
     "49259162     ",
     1,
     290,
     {0x1B, 0x2A, 0x21, 0x5F, 0x00},
     {{1, "101"},
      {4, A[9]},
      {11, B[2]},
      {18, A[5]},
      {25, A[9]},
      {32, B[1]},
      {39, B[6]},
      {46, "01010"},
      {51, C[2]},
      {58, C[0]},
      {65, C[0]},
      {72, C[0]},
      {79, C[0]},
      {86, C[0]},
      {93, "101"}}},
    // The check digit would be 9; the 5 is encoded as it stands.
    {"WrongCheckDigitKept",
     "4989138052025",
     1,
     290,
     {0x1B, 0x2A, 0x21, 0x5F, 0x00},
     {{4, A[9]},
      {11, B[8]},
      {18, A[9]},
      {25, A[1]},
      {32, B[3]},
      {39, B[8]},
      {79, C[2]},
      {86, C[5]},
      {93, "101"}}},
};

class EncoderTest : public ::testing::TestWithParam<EncoderCase> {};

TEST_P(EncoderTest, LengthHeaderAndModules) {
  const EncoderCase& c = GetParam();
  const std::string image = JANTPL::janBitImage(c.code, c.scale);
  // Stops the test on a wrong length, because the header loop below indexes the image without a
  // check of its own.
  ASSERT_EQ(image.size(), c.length);
  for (std::size_t i = 0; i < c.header.size(); ++i) {
    EXPECT_EQ(static_cast<unsigned char>(image[i]), c.header[i]) << "header byte " << i;
  }
  const auto perModule = static_cast<std::size_t>(c.scale);
  const std::string modules = columnsAsModules(image, kFullBar, perModule);
  // Run positions count from 1 and substr from 0, hence the minus 1. The scale has already been
  // divided out by columnsAsModules, so the same runs serve scales 1, 2 and 3.
  for (const ModuleRun& run : c.runs) {
    EXPECT_EQ(modules.substr(run.first - 1, run.modules.size()), run.modules) << "from module " << run.first;
  }
  EXPECT_EQ(modules, JANTPL::modulePattern(c.code));
}

// Each image is read with its own bar bytes, FF FF FF or 00 7E 00. Once bars are reduced to '1',
// the two strings must be equal, as must the five header bytes.
TEST_P(EncoderTest, ShortTwinDiffersOnlyInItsBars) {
  const EncoderCase& c = GetParam();
  const std::string image = JANTPL::janBitImage(c.code, c.scale);
  const std::string shortImage = JANTPL::janBitImageShort(c.code, c.scale);
  ASSERT_EQ(shortImage.size(), image.size());
  EXPECT_EQ(shortImage.substr(0, 5), image.substr(0, 5));
  const auto perModule = static_cast<std::size_t>(c.scale);
  EXPECT_EQ(columnsAsModules(shortImage, kShortBar, perModule), columnsAsModules(image, kFullBar, perModule));
  // The scan cycle looks only at a column's first byte, and finds every short bar light.
  for (std::size_t at = 5; at < shortImage.size(); at += 3) EXPECT_EQ(shortImage[at], '\0') << "byte " << at;
}

INSTANTIATE_TEST_SUITE_P(Jan, EncoderTest, ::testing::ValuesIn(kEncoderCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(JanEncoder, FirstColumnsAreBarThenSpace) {
  const std::string image = JANTPL::janBitImage("4909411288310", 1);
  ASSERT_GE(image.size(), 11u);
  // The edge guard starts 1, 0, so at scale 1 bytes 5 to 7 are a bar and 8 to 10 a space. The
  // length 6 keeps the NUL bytes in the expected string.
  EXPECT_EQ(image.substr(5, 6), std::string("\xFF\xFF\xFF\x00\x00\x00", 6));
  const std::string shortImage = JANTPL::janBitImageShort("4909411288310", 1);
  ASSERT_GE(shortImage.size(), 11u);
  EXPECT_EQ(shortImage.substr(5, 6), std::string("\x00\x7E\x00\x00\x00\x00", 6));
}

// The leading digit is never drawn itself; it shows only in the sets of the next six. With 4 in
// front, 1 to 6 take sets A B A A B B, and 7 8 9 0 1 2 follow in set C whatever the leading digit
// is.
TEST(JanEncoder, LeadingDigitChoosesTheLeftSets) {
  for (int lead = 0; lead < 10; ++lead) {
    const std::string code = std::to_string(lead) + "123456789012";
    std::string expected = "101";
    for (std::size_t i = 0; i < 6; ++i) {
      const int digit = code[i + 1] - '0';
      expected += kStandardParity[lead][i] == 'A' ? A[digit] : B[digit];
    }
    expected += "01010";
    for (std::size_t i = 7; i < 13; ++i) expected += C[code[i] - '0'];
    expected += "101";
    EXPECT_EQ(JANTPL::modulePattern(code), expected) << code;
    EXPECT_EQ(columnsAsModules(JANTPL::janBitImage(code, 1), kFullBar), expected) << code;
  }
}

// Anything but 13 or 8 bytes, blanks counted, is no code at all.
const char* const kWrongLengths[] = {
    "",
    "4",
    "4925916",
    "490941128831",
    "49094112883100",
    " 4909411288310",
    "4909411288310 ",
    " 49259162",
    "49259162 ",
    "4909411288310\x81\x40",
};

class WrongLengthTest : public ::testing::TestWithParam<const char*> {};

// Blanks are not trimmed before the length is judged, so a valid code with one blank in front has
// 14 bytes and yields nothing. checkDigit differs here: it does drop outer blanks.
TEST_P(WrongLengthTest, GivesTheEmptyImage) {
  for (float scale : {1.0f, 3.0f}) {
    EXPECT_EQ(JANTPL::janBitImage(GetParam(), scale), kEmptyImage) << "scale " << scale;
    EXPECT_EQ(JANTPL::janBitImageShort(GetParam(), scale), kEmptyImage) << "scale " << scale;
    EXPECT_EQ(JANTPL::columnCount(GetParam(), scale), 0u);
  }
  EXPECT_EQ(JANTPL::modulePattern(GetParam()), "");
}

INSTANTIATE_TEST_SUITE_P(Jan, WrongLengthTest, ::testing::ValuesIn(kWrongLengths));

}  // namespace
