#include "platform/terminal/locale_charset.h"

#include <gtest/gtest.h>

#include <string>

namespace regiscan::terminal {
namespace {

struct CharacterCase {
  const char* codeset;
  const char* utf8;
  int columns;
  const char* expected;  // from the charsets' own tables (JIS X 0208 row and cell plus 0x8080)
};

// EUC-JP: 円 is JIS X 0208 row 17 cell 63 (B1 DF), ★ row 1 cell 90 (A1 FA), half-width katakana
// follow SS2 (8E); the yen sign and the overline are JIS X 0201's 5C and 7E. Latin-1 has the yen
// sign at A5 and the degree sign at B0, which fills two columns with a blank after it.
TEST(LocaleCharset, CharactersKeepTheirColumns) {
  for (const CharacterCase& c :
       {CharacterCase{"EUC-JP", "\u5186", 2, "\xB1\xDF"}, CharacterCase{"EUC-JP", "\u2605", 2, "\xA1\xFA"},
        CharacterCase{"EUC-JP", "\uFF71", 1, "\x8E\xB1"}, CharacterCase{"EUC-JP", "\u00A5", 1, "\x5C"},
        CharacterCase{"EUC-JP", "\u203E", 1, "\x7E"}, CharacterCase{"ISO-8859-1", "\u00A5", 1, "\xA5"},
        CharacterCase{"ISO-8859-1", "\u00B0", 2, "\xB0 "}, CharacterCase{"ISO-8859-1", "\u5186", 2, "? "},
        CharacterCase{"ISO-8859-1", "\uFF71", 1, "?"}}) {
    LocaleCharset charset(c.codeset);
    EXPECT_EQ(charset.character(c.utf8, c.columns), c.expected) << c.codeset << " " << c.utf8;
  }
}

TEST(LocaleCharset, AFrameIsConvertedCellByCell) {
  CellFrame frame{};
  frame[0] = textCell("\x5C", Charset::locale);      // the yen sign
  frame[1] = textCell("\x89\x7E", Charset::locale);  // 円, two columns
  frame[2] = trailOf(frame[1]);
  LocaleCharset charset("ISO-8859-1");
  charset.convert(frame);
  EXPECT_EQ(frame[0].text(), "\xA5");
  EXPECT_EQ(frame[1].text(), "? ");
  EXPECT_EQ(frame[2].text(), "");
  EXPECT_EQ(frame[3].text(), " ");
}

TEST(LocaleCharset, NamesTheCharsetsTheyAre) {
  EXPECT_TRUE(isUtf8Codeset("UTF-8"));
  EXPECT_TRUE(isUtf8Codeset("utf8"));
  EXPECT_FALSE(isUtf8Codeset("EUC-JP"));
  EXPECT_THROW(LocaleCharset("no-such-charset"), std::runtime_error);
}

}  // namespace
}  // namespace regiscan::terminal
