/*
 * Checks toHalfWidth, which turns two-byte Shift-JIS codes into their one-byte forms and leaves
 * the rest as they are. A table of named cases feeds one parameterised test with whole texts,
 * syllabaries and broken byte sequences. Separate tests then sweep the 0x81 row, where the symbols
 * lie, against a list of expected forms, and try codes outside that range. Readable inputs are
 * written in UTF-8 and converted first; raw bytes serve where the exact code matters.
 */
#include "services/half_width.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>

#include "services/code_page_932.h"

namespace regiscan {
namespace {

// Lets a case hold readable text. Malformed input, such as 0x83 followed by 0x7F, has no UTF-8
// spelling and has to be written as bytes instead.
std::string sjis(const char* utf8) { return utf8ToSjis(utf8); }

struct Case {
  // Becomes the suffix of the test's name, so it must be unique in the table and hold only
  // letters, digits and underscores.
  const char* name;
  std::string input;     // Shift-JIS
  // A hex escape takes in every hex digit after it, so a literal is split where one follows:
  // "\x5C" "102" is four bytes.
  std::string expected;  // Shift-JIS
};

// GoogleTest finds this by its name and argument types and prints the case's name instead of a
// dump of the object's bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class HalfWidthCase : public ::testing::TestWithParam<Case> {};

TEST_P(HalfWidthCase, ConvertsAsExpected) {
  const Case& c = GetParam();
  EXPECT_EQ(toHalfWidth(c.input), c.expected);
}

// Built byte by byte because the string starts with 0x00, which would end a C string literal at
// once.
std::string allOneByteCodes() {
  std::string s;
  // An int counter, since an eight-bit one would wrap from 0xFF to 0 and never leave the loop.
  for (int b = 0x00; b <= 0xFF; ++b) {
    // Skips the lead bytes, which would pair with the byte after them. 0x80, 0xA0 and 0xFD to 0xFF
    // stay in, giving 256 - 31 - 29 = 196 bytes.
    if ((b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC)) continue;
    s.push_back(static_cast<char>(b));
  }
  return s;
}

// Expected bytes are written from the JIS X 0201 and JIS X 0208 code charts: ﾚ 0xDA, ﾓ 0xD3, ﾝ 0xDD,
// ｾ 0xBE, ｸ 0xB8, ﾄ 0xC4, ﾊ 0xCA, ﾟ 0xDF, ｶ 0xB6; ハ 0x836E, パ 0x8370, ガ 0x834B, ゜ 0x814B.
INSTANTIATE_TEST_SUITE_P(
    Texts, HalfWidthCase,
    ::testing::Values(
        Case{"catalogue_row_1",
             "\x83\x8C\x83\x82\x83\x93\x83\x5A\x83\x8C\x83\x4E\x83\x67"
             "\x81\x40\x81\x40\x81\x40\x81\x40\x81\x40\x81\x40\x81\x40\x81\x40\x81\x40"
             "\x81\x8F\x82\x50\x82\x4F\x82\x51",
             "\xDA\xD3\xDD\xBE\xDA\xB8\xC4         \x5C"
             "102"},
        Case{"ha_and_separate_mark", "\x83\x6E\x81\x4B", "\xCA\xDF"},
        Case{"pa_loses_its_mark", "\x83\x70", "\xCA"}, Case{"ga_loses_its_mark", "\x83\x4B", "\xB6"},
        Case{"fullwidth_backslash_stays", "\x81\x5F", "\x81\x5F"},
        Case{"kanji_stay", sjis("漢字"), sjis("漢字")}, Case{"yen_sign_becomes_5c", "\x81\x8F", "\x5C"},
        Case{"lone_trailing_lead_byte", "\x82\x60\x83", "A\x83"},
        Case{"lone_trailing_lead_byte_alone", "\x81", "\x81"},
        Case{"lead_with_invalid_second_byte_stays_a_pair", "\x83\x7F\x82\x20\x81\x41",
             "\x83\x7F\x82\x20\xA4"},
        Case{"small_a_and_full_size_ka_ke", sjis("ァヵヶ"), "\xA7\xB6\xB9"}, Case{"empty", "", ""},
        Case{"one_byte_codes_unchanged", allOneByteCodes(), allOneByteCodes()},
        Case{"fullwidth_digits_and_latin",
             sjis("０１２３４５６７８９ＡＢＣＤＥＦＧＨＩＪＫＬＭＮＯＰＱＲＳＴＵＶＷＸＹＺ"
                  "ａｂｃｄｅｆｇｈｉｊｋｌｍｎｏｐｑｒｓｔｕｖｗｘｙｚ"),
             "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"},
        // 0x824E, 0x8259, 0x825F, 0x827A, 0x8280, 0x829B, 0x829E and 0x82F2 lie just outside the
        // digit, letter and hiragana runs of the 0x82 row.
        Case{"edges_of_the_0x82_runs_stay",
             "\x82\x4E\x82\x59\x82\x5F\x82\x7A\x82\x80\x82\x9B\x82\x9E\x82\xF2",
             "\x82\x4E\x82\x59\x82\x5F\x82\x7A\x82\x80\x82\x9B\x82\x9E\x82\xF2"},
        Case{
            "katakana_syllabary",
            sjis(
                "ァアィイゥウェエォオカガキギクグケゲコゴサザシジスズセゼソゾタダチヂッツヅテデトド"
                "ナニヌネノハバパヒビピフブプヘベペホボポマミムメモャヤュユョヨラリルレロヮワヰヱヲンヴヵヶ"),
            sjis("ｧｱｨｲｩｳｪｴｫｵｶｶｷｷｸｸｹｹｺｺｻｻｼｼｽｽｾｾｿｿﾀﾀﾁﾁｯﾂﾂﾃﾃﾄﾄ"
                 "ﾅﾆﾇﾈﾉﾊﾊﾊﾋﾋﾋﾌﾌﾌﾍﾍﾍﾎﾎﾎﾏﾐﾑﾒﾓｬﾔｭﾕｮﾖﾗﾘﾙﾚﾛﾜﾜｲｴｦﾝｳｶｹ")},
        Case{"hiragana_syllabary",
             sjis("ぁあぃいぅうぇえぉおかがきぎくぐけげこごさざしじすずせぜそぞただちぢっつづてでとど"
                  "なにぬねのはばぱひびぴふぶぷへべぺほぼぽまみむめもゃやゅゆょよらりるれろゎわゐゑをん"),
             sjis("ｧｱｨｲｩｳｪｴｫｵｶｶｷｷｸｸｹｹｺｺｻｻｼｼｽｽｾｾｿｿﾀﾀﾁﾁｯﾂﾂﾃﾃﾄﾄ"
                  "ﾅﾆﾇﾈﾉﾊﾊﾊﾋﾋﾋﾌﾌﾌﾍﾍﾍﾎﾎﾎﾏﾐﾑﾒﾓｬﾔｭﾕｮﾖﾗﾘﾙﾚﾛﾜﾜｲｴｦﾝ")},
        // み is the last hiragana that lines up with its katakana; む to ん sit one code lower.
        Case{"hiragana_either_side_of_the_shift", sjis("みむめもん"), sjis("ﾐﾑﾒﾓﾝ")},
        Case{"katakana_either_side_of_the_gap", "\x83\x7E\x83\x80", "\xD0\xD1"},
        Case{"past_the_katakana_block_stays", "\x83\x97\x83\x9F", "\x83\x97\x83\x9F"},
        Case{"mixed_text", sjis("ＢＩＧ３６５ロクシ゛ヨウ（ａ）"), "BIG365\xDB\xB8\xBC\xDE\xD6\xB3(a)"}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// The symbols 0x8140..0x8197 that have a one-byte form.
struct SymbolForm {
  std::uint8_t secondByte;
  std::uint8_t oneByte;
};
// Pairs the second byte after 0x81 with the expected single byte: {0x40, 0x20} says 0x8140, the
// full-width space, becomes an ordinary space. A second byte left out, such as 0x5F, is expected
// to stay two bytes.
constexpr std::array<SymbolForm, 41> kSymbolForms = {{
    {0x40, 0x20}, {0x41, 0xA4}, {0x42, 0xA1}, {0x43, 0x2C}, {0x44, 0x2E}, {0x45, 0xA5}, {0x46, 0x3A},
    {0x47, 0x3B}, {0x48, 0x3F}, {0x49, 0x21}, {0x4A, 0xDE}, {0x4B, 0xDF}, {0x4D, 0x60}, {0x4F, 0x5E},
    {0x50, 0x7E}, {0x51, 0x5F}, {0x5B, 0xB0}, {0x5E, 0x2F}, {0x62, 0x7C}, {0x66, 0x27}, {0x68, 0x22},
    {0x69, 0x28}, {0x6A, 0x29}, {0x6D, 0x5B}, {0x6E, 0x5D}, {0x6F, 0x7B}, {0x70, 0x7D}, {0x75, 0xA2},
    {0x76, 0xA3}, {0x7B, 0x2B}, {0x7C, 0x2D}, {0x81, 0x3D}, {0x83, 0x3C}, {0x84, 0x3E}, {0x8F, 0x5C},
    {0x90, 0x24}, {0x93, 0x25}, {0x94, 0x23}, {0x95, 0x26}, {0x96, 0x2A}, {0x97, 0x40},
}};

TEST(HalfWidthSymbols, EveryCodeOfTheSymbolRangeHasItsListedFormOrStaysTwoBytes) {
  int converted = 0;
  for (int second = 0x40; second <= 0x97; ++second) {
    const std::string symbol = {'\x81', static_cast<char>(second)};
    std::string expected = symbol;
    for (const SymbolForm& form : kSymbolForms) {
      if (form.secondByte == second) expected = std::string(1, static_cast<char>(form.oneByte));
    }
    // Counts what the table expects, not what the function returned, so a repeated second byte or
    // one outside 0x40 to 0x97 brings the total below 41.
    if (expected.size() == 1) ++converted;
    EXPECT_EQ(toHalfWidth(symbol), expected) << std::hex << "0x81" << second;
  }
  EXPECT_EQ(converted, 41);
}

TEST(HalfWidthSymbols, CodesPastTheSymbolRangeStay) {
  // 0x3F lies just below the symbol range and 0x98 just above it; 0xFC is the highest second byte
  // Shift-JIS uses.
  for (int second : {0x3F, 0x98, 0x99, 0x9F, 0xFC}) {
    const std::string symbol = {'\x81', static_cast<char>(second)};
    EXPECT_EQ(toHalfWidth(symbol), symbol) << std::hex << second;
  }
}

TEST(HalfWidthSymbols, NoMarkedQuotesDashesOrWaveDash) {
  // ‘ “ ～ ― ‐ ＼ have no one-byte form; only the yen sign becomes 0x5C.
  for (const char* utf8 : {"‘", "“", "―", "‐", "＼"}) EXPECT_EQ(toHalfWidth(sjis(utf8)), sjis(utf8)) << utf8;
  // Given as bytes because conversion tables disagree on whether 0x8160 is U+301C or U+FF5E.
  EXPECT_EQ(toHalfWidth("\x81\x60"), "\x81\x60");
}

}  // namespace
}  // namespace regiscan
