// Every catalogue code against the modules that zint, an independent encoder, gives for it
// (tests/data/zint_modules.txt, made by scripts/make-zint-fixture).

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "barcode/jantpl.h"
#include "tests/barcode/bit_image_reader.h"
#include "tests/barcode/standard_tables.h"

namespace {

using JANTPL::testing::columnsAsModules;
using JANTPL::testing::kFullBar;
using JANTPL::testing::kShortBar;

struct ZintLine {
  std::string code;     // as the catalogue holds it
  std::string encoded;  // what zint encoded: the code, or it with the check digit zint expects
  std::string modules;
};

// Each line holds three fields parted by blanks; empty lines and those starting with # are
// skipped. A file that cannot be opened gives an empty list, which HoldsEveryCatalogueCode reports
// as a mismatch.
std::vector<ZintLine> readFixture() {
  std::ifstream in(REGISCAN_TEST_DATA "/zint_modules.txt");
  std::vector<ZintLine> lines;
  std::string text;
  while (std::getline(in, text)) {
    if (text.empty() || text[0] == '#') continue;
    std::istringstream fields(text);
    ZintLine line;
    fields >> line.code >> line.encoded >> line.modules;
    lines.push_back(line);
  }
  return lines;
}

// Reads the file on the first call and hands out the same list afterwards, so the tests must not
// depend on who calls first.
const std::vector<ZintLine>& fixture() {
  static const std::vector<ZintLine> lines = readFixture();
  return lines;
}

// The catalogue's codes, rows 1 to 31.
const std::vector<std::string> kCatalogueCodes = {
    "4909411288310", "49259162",      "4987244250018", "4902102010511", "4902777141343", "4901340248113",
    "0210571300700", "0220329203801", "4901480000008", "4962120000024", "4902570002575", "4901085089378",
    "4901085085561", "4901085094822", "4901085095423", "4901085089330", "4902105002049", "4901002004392",
    "4901071206024", "4989138052025", "4989138052124", "4989138056740", "4989138056641", "4901411110417",
    "4901880110620", "4901306076934", "4901306076927", "0210192101984", "4901777022119", "4901777022133",
    "4902125219007",
};

// Rows 20 to 23 and 25 end in a digit that is not their check digit.
const std::set<std::string> kWrongCheckDigit = {
    "4989138052025", "4989138052124", "4989138056740", "4989138056641", "4901880110620",
};

// The last digit of a 13-digit code: modules 86 to 92, just before the end guard 93 to 95.
constexpr std::size_t kLastDigitFirst = 85;
// Offset from 0, like the one above: module 93 is at 92, which is 85 plus the seven modules of the
// last digit.
constexpr std::size_t kEndGuardFirst = 92;

TEST(JanZintFixture, HoldsEveryCatalogueCode) {
  std::vector<std::string> codes;
  for (const ZintLine& line : fixture()) codes.push_back(line.code);
  // Compares order and number as well as content, so the fixture has to be made again when the
  // catalogue list changes.
  EXPECT_EQ(codes, kCatalogueCodes);
  for (const ZintLine& line : fixture()) {
    EXPECT_EQ(line.modules.size(), line.code.size() == 13 ? 95u : 67u) << line.code;
    EXPECT_EQ(line.encoded.size(), line.code.size()) << line.code;
    // A differing encoded code and membership in kWrongCheckDigit must go together, in both
    // directions. The next check allows the difference in the last digit only.
    EXPECT_EQ(line.encoded != line.code, kWrongCheckDigit.contains(line.code)) << line.code;
    EXPECT_EQ(line.encoded.substr(0, line.encoded.size() - 1), line.code.substr(0, line.code.size() - 1));
  }
}

TEST(JanZintFixture, CheckDigitAgreesWithZint) {
  for (const ZintLine& line : fixture()) {
    // checkDigit leaves the code's own last digit out, so it can be given the wrong codes as they
    // are: 4989138052025 yields 9, not 5.
    EXPECT_EQ(JANTPL::checkDigit(line.code), line.encoded.substr(line.encoded.size() - 1)) << line.code;
  }
}

TEST(JanZintFixture, ModulesOfCorrectCodesMatchZint) {
  for (const ZintLine& line : fixture()) {
    // A code with a wrong check digit has no matching modules in the fixture, as zint encoded
    // another last digit; the next test takes those.
    if (line.encoded != line.code) continue;
    EXPECT_EQ(JANTPL::modulePattern(line.code), line.modules) << line.code;
    EXPECT_EQ(columnsAsModules(JANTPL::janBitImage(line.code, 1), kFullBar), line.modules) << line.code;
    EXPECT_EQ(columnsAsModules(JANTPL::janBitImageShort(line.code, 1), kShortBar), line.modules) << line.code;
  }
}

TEST(JanZintFixture, WrongCheckDigitChangesOnlyTheLastDigit) {
  for (const ZintLine& line : fixture()) {
    if (line.encoded == line.code) continue;
    const std::string ours = JANTPL::modulePattern(line.code);
    // All codes in question have 13 digits. Stopping here keeps the offsets below within the
    // pattern, since substr throws when it starts past the end.
    ASSERT_EQ(ours.size(), 95u) << line.code;
    EXPECT_EQ(ours.substr(0, kLastDigitFirst), line.modules.substr(0, kLastDigitFirst)) << line.code;
    // The ten patterns of set C all differ, so another last digit must show in these seven
    // modules. The next check then requires the pattern of the digit the catalogue holds, which
    // proves that it is not corrected.
    EXPECT_NE(ours.substr(kLastDigitFirst, 7), line.modules.substr(kLastDigitFirst, 7)) << line.code;
    EXPECT_EQ(ours.substr(kLastDigitFirst, 7), JANTPL::testing::kStandardSetC[line.code.back() - '0'])
        << line.code;
    EXPECT_EQ(ours.substr(kEndGuardFirst), "101") << line.code;
    EXPECT_EQ(ours.substr(kEndGuardFirst), line.modules.substr(kEndGuardFirst)) << line.code;
    EXPECT_EQ(columnsAsModules(JANTPL::janBitImage(line.code, 1), kFullBar), ours) << line.code;
  }
}

}  // namespace
