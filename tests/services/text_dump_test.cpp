/*
 * Checks the conversions between code page 932 bytes and UTF-8, then the screen dump built from
 * such text. Single characters are tested first, whole strings next. The last test writes bytes to
 * a Screen at chosen cursor positions and reads them back by row and as one text. A code with no
 * mapping reads as "?" towards UTF-8, while the opposite direction throws.
 */
#include "services/text_dump.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>

#include "services/code_page_932.h"
#include "services/screen.h"

namespace regiscan {
namespace {

// The code is a std::string because one case is a lone NUL byte, which a C string would treat as
// its end.
struct CharCase {
  std::string sjis;
  const char* utf8;
};

class SjisChar : public ::testing::TestWithParam<CharCase> {};

TEST_P(SjisChar, ToUtf8) { EXPECT_EQ(sjisCharToUtf8(GetParam().sjis), GetParam().utf8); }

// One-byte codes by the JIS X 0201 chart; two-byte codes by the code page 932 table.
INSTANTIATE_TEST_SUITE_P(OneByte, SjisChar,
                         ::testing::Values(CharCase{"A", "A"}, CharCase{" ", " "}, CharCase{"~", "\u203E"},
                                           CharCase{"\\", "\u00A5"}, CharCase{"[", "["}, CharCase{"}", "}"},
                                           CharCase{"\xA1", "\uFF61"}, CharCase{"\xB1", "\uFF71"},
                                           CharCase{"\xDD", "\uFF9D"}, CharCase{"\xDF", "\uFF9F"},
                                           CharCase{std::string(1, '\0'), "?"}, CharCase{"\x1F", "?"},
                                           CharCase{"\x0A", "?"}, CharCase{"\x7F", "?"},
                                           CharCase{"\x80", "?"}, CharCase{"\xA0", "?"},
                                           CharCase{"\xFD", "?"}, CharCase{"\xFF", "?"}));

// The last three cases have a valid lead byte but no character: 0x7F and 0x20 are no trail bytes,
// and 0x85 0x40 is unassigned.
INSTANTIATE_TEST_SUITE_P(TwoByte, SjisChar,
                         ::testing::Values(CharCase{"\x81\x40", "\u3000"}, CharCase{"\x83\x41", "\u30A2"},
                                           CharCase{"\x81\x8F", "\uFFE5"}, CharCase{"\x81\x7C", "\uFF0D"},
                                           CharCase{"\x81\x5B", "\u30FC"}, CharCase{"\x82\x4F", "\uFF10"},
                                           CharCase{"\x82\xA0", "\u3042"}, CharCase{"\x88\x9F", "\u4E9C"},
                                           CharCase{"\x8A\xBF", "\u6F22"}, CharCase{"\x81\x7F", "?"},
                                           CharCase{"\x85\x40", "?"}, CharCase{"\x83\x20", "?"}));

TEST(SjisToUtf8, WholeTexts) {
  EXPECT_EQ(sjisToUtf8(""), "");
  // 0x5C is a yen sign when it stands alone; 0x83 then takes 0x41, so that byte must not come out
  // as "A".
  EXPECT_EQ(sjisToUtf8("\xB1\x5C\x83\x41z"), "\uFF71\u00A5\u30A2z");
  EXPECT_EQ(sjisToUtf8("ab\x83"), "ab?");
  // A lead byte takes the next byte whatever it is: 0x83 0x20 is one unmapped character, not "?" and " ".
  EXPECT_EQ(sjisToUtf8("\x83\x20\x41"), "?A");
}

TEST(Utf8ToSjis, CatalogueCharacters) {
  EXPECT_EQ(utf8ToSjis(""), "");
  EXPECT_EQ(utf8ToSjis("　゛゜ー（－￥"), "\x81\x40\x81\x4A\x81\x4B\x81\x5B\x81\x69\x81\x7C\x81\x8F");
  EXPECT_EQ(utf8ToSjis("０９ＢＧＩアンッ"),
            "\x82\x4F\x82\x58\x82\x61\x82\x66\x82\x68\x83\x41\x83\x93\x83\x62");
  // ASCII and half-width katakana take one byte each, unlike the full-width forms above.
  EXPECT_EQ(utf8ToSjis("A ｱﾟ"), "A \xB1\xDF");
}

TEST(Utf8ToSjis, TextWithoutCodePage932FormThrows) {
  EXPECT_THROW(utf8ToSjis("\U0001F600"), std::runtime_error);
  EXPECT_THROW(utf8ToSjis("\xC3"), std::runtime_error);  // cut-off UTF-8 sequence
}

TEST(TextPlaneDump, RowsAsUtf8WithoutTrailingBlanks) {
  Screen screen;
  screen.openScreen();
  screen.setCursor(3, 5, std::nullopt);
  // The literal is split because a hex escape takes every hex digit after it: "\x5C102" would be
  // one oversized escape.
  screen.writeText(
      "\xDA\xD3\xDD   \x5C"
      "102",
      false);
  // Column 79 is the last place where a two-byte character fits on the 80-column row.
  screen.setCursor(24, 79, std::nullopt);
  screen.writeText("\x83\x41", false);
  screen.setCursor(25, 1, std::nullopt);
  screen.writeText(utf8ToSjis("合計　"), false);

  EXPECT_EQ(textRowUtf8(screen, 1), "");
  EXPECT_EQ(textRowUtf8(screen, 3),
            "    \uFF9A\uFF93\uFF9D   \u00A5"
            "102");
  EXPECT_EQ(textRowUtf8(screen, 24), std::string(78, ' ') + "\u30A2");
  // Only ASCII spaces count as trailing blanks.
  EXPECT_EQ(textRowUtf8(screen, 25), "合計\u3000");

  // Every row ends in a newline, blank ones too: 2 empty rows, row 3, 20 empty rows, then rows 24
  // and 25 make 25 lines.
  const std::string expected = "\n\n    \uFF9A\uFF93\uFF9D   \u00A5102\n" + std::string(20, '\n') +
                               std::string(78, ' ') + "\u30A2\n合計\u3000\n";
  EXPECT_EQ(textPlaneDump(screen), expected);
}

}  // namespace
}  // namespace regiscan
