/*
 * Checks the loaded item table against data typed in by hand: the exact Shift-JIS bytes of four
 * item texts, and the code, blank count and price of the 31 rows. The table is loaded once and
 * shared read-only by the tests. Its rows count from 1, while kRows counts from 0. The row test
 * also sends each text through toHalfWidth and itemPrice, so a change in either of them can fail
 * here too.
 */
#include "show/catalogue.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "services/half_width.h"
#include "show/item_price.h"

namespace regiscan {
namespace {

// Turns pairs of hex digits into bytes, so "838C" gives 0x83 and 0x8C; an odd last digit is
// dropped. Blanks must be gone beforehand: stoi skips leading white space, so a pair such as " 8"
// would quietly become 0x08.
std::string fromHex(std::string_view hex) {
  std::string bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes.push_back(static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
  }
  return bytes;
}

const Catalogue& catalogue() {
  static const Catalogue loaded = [] {
    Catalogue c;
    loadCatalogue(c);
    return c;
  }();
  return loaded;
}

// Item texts of four rows, coded by hand from the JIS X 0208 chart (row 5 katakana 0x8340 on, row 1
// symbols 0x8140 on, full-width digits 0x824F on).
struct Fixture {
  int row;
  const char* hex;
};

constexpr std::array<Fixture, 4> kFixtures = {{
    // レモンセレクト, nine ideographic spaces, ￥１０２
    {1,
     "838C 8382 8393 835A 838C 834E 8367 "
     "8140 8140 8140 8140 8140 8140 8140 8140 8140 "
     "818F 8250 824F 8251"},
    // キヤンハ゜スコ゛ウセイノリ, three ideographic spaces, ￥１２０
    {2,
     "834C 8384 8393 836E 814B 8358 8352 814A 8345 835A 8343 836D 838A "
     "8140 8140 8140 "
     "818F 8250 8251 824F"},
    // コーヒー　キ゛ユウニユウ, four ideographic spaces, ￥１０２
    {13,
     "8352 815B 8371 815B 8140 834C 814A 8386 8345 836A 8386 8345 "
     "8140 8140 8140 8140 "
     "818F 8250 824F 8251"},
    // ク゛レーフ゜フルーツ（ルヒ゛ー, one ideographic space, ￥１９８
    {28,
     "834E 814A 838C 815B 8374 814B 8374 838B 815B 8363 8169 838B 8371 814A 815B "
     "8140 "
     "818F 8250 8258 8257"},
}};

std::string withoutSpaces(std::string_view s) {
  std::string out;
  for (char c : s) {
    if (c != ' ') out.push_back(c);
  }
  return out;
}

TEST(Catalogue, ItemTextsMatchHandCodedBytes) {
  for (const Fixture& f : kFixtures) {
    EXPECT_EQ(catalogue().itemTexts[f.row], fromHex(withoutSpaces(f.hex))) << "row " << f.row;
  }
}

struct Row {
  const char* code;
  int blanks;  // ideographic spaces between the name and the yen sign
  int price;
};

// Codes, blanks and prices of rows 1 to 31.
constexpr std::array<Row, kCatalogueRows> kRows = {{
    {"4909411288310", 9, 102},  {"49259162", 3, 120},       {"4987244250018", 5, 128},
    {"4902102010511", 7, 102},  {"4902777141343", 4, 105},  {"4901340248113", 7, 78},
    {"0210571300700", 12, 70},  {"0220329203801", 13, 380}, {"4901480000008", 10, 112},
    {"4962120000024", 14, 48},  {"4902570002575", 5, 102},  {"4901085089378", 10, 102},
    {"4901085085561", 4, 102},  {"4901085094822", 10, 102}, {"4901085095423", 8, 102},
    {"4901085089330", 6, 295},  {"4902105002049", 5, 143},  {"4901002004392", 12, 168},
    {"4901071206024", 5, 138},  {"4989138052025", 2, 488},  {"4989138052124", 3, 488},
    {"4989138056740", 3, 488},  {"4989138056641", 4, 488},  {"4901411110417", 1, 213},
    {"4901880110620", 1, 213},  {"4901306076934", 2, 98},   {"4901306076927", 2, 98},
    {"0210192101984", 1, 198},  {"4901777022119", 9, 194},  {"4901777022133", 7, 194},
    {"4902125219007", 12, 980},
}};

const std::string kIdeographicSpace = "\x81\x40";
const std::string kFullWidthYen = "\x81\x8F";

TEST(Catalogue, EveryRow) {
  const Catalogue& c = catalogue();
  ASSERT_EQ(c.itemCount, 31);
  int sum = 0;
  for (int k = 1; k <= c.itemCount; ++k) {
    SCOPED_TRACE("row " + std::to_string(k));
    // kRows begins with row 1, hence k - 1; the assertion on itemCount keeps the index inside the
    // array.
    const Row& row = kRows[static_cast<std::size_t>(k - 1)];
    EXPECT_EQ(c.itemCodes[k], row.code);

    const std::string& text = c.itemTexts[k];
    // The offsets below need all 40 bytes, 20 characters of two bytes each; the assertion ends the
    // test before a shorter text could make substr throw.
    ASSERT_EQ(text.size(), 40u);
    EXPECT_NE(text.substr(0, 2), kIdeographicSpace);
    const std::size_t priceDigits = row.price >= 100 ? 3 : 2;
    // The yen sign and the price close the text: three digits put the sign at 40 - 8 = 32, two
    // digits at 34.
    const std::size_t yenAt = 40 - 2 * (priceDigits + 1);
    EXPECT_EQ(text.substr(yenAt, 2), kFullWidthYen);
    for (int b = 1; b <= row.blanks; ++b) {
      EXPECT_EQ(text.substr(yenAt - 2 * static_cast<std::size_t>(b), 2), kIdeographicSpace);
    }
    // One place further left must be part of the name, which makes the blank count exact. In row 1
    // the nine blanks fill bytes 14 to 31, so bytes 12 and 13 are tested.
    EXPECT_NE(text.substr(yenAt - 2 * static_cast<std::size_t>(row.blanks + 1), 2), kIdeographicSpace);

    const std::string half = toHalfWidth(text);
    ASSERT_EQ(half.size(), 20u);
    EXPECT_EQ(half.find('\x5C'), priceDigits == 3 ? 16u : 17u);  // byte 17 or 18 counted from 1
    EXPECT_EQ(half.substr(20 - priceDigits), std::to_string(row.price));

    EXPECT_EQ(itemPrice(text), static_cast<float>(row.price));
    sum += static_cast<int>(itemPrice(text));
  }
  EXPECT_EQ(sum, 6639);
}

TEST(Catalogue, Row2CodeIsEightDigitsWithoutItsPadding) { EXPECT_EQ(catalogue().itemCodes[2], "49259162"); }

TEST(Catalogue, InnerBlanksOfNamesStay) {
  // Rows 13 and 20 to 23 have a space between two words of the name.
  for (int k : {13, 20, 21, 22, 23}) {
    const std::string half = toHalfWidth(catalogue().itemTexts[k]);
    std::size_t firstBlank = half.find(' ');
    ASSERT_NE(firstBlank, std::string::npos);
    // If the inner blank were lost, the first blank found would belong to the padding before the
    // yen sign, which is at least two blanks long in these rows, and this check would fail.
    EXPECT_NE(half[firstBlank + 1], ' ') << "row " << k;
  }
}

TEST(Catalogue, UnusedPositionsStayEmpty) {
  const Catalogue& c = catalogue();
  EXPECT_TRUE(c.itemCodes[0].empty());
  EXPECT_TRUE(c.itemTexts[0].empty());
  for (int k = 32; k < kCatalogueSize; ++k) {
    EXPECT_TRUE(c.itemCodes[k].empty()) << k;
    EXPECT_TRUE(c.itemTexts[k].empty()) << k;
  }
}

}  // namespace
}  // namespace regiscan
