/*
 * Checks how a number is read from Shift-JIS text and how a price is taken from an item's text.
 * The numericValue cases compare doubles exactly and cover blanks, signs, exponents, full-width
 * digits and the ends of the double range. The itemPrice cases add the search for the yen sign, a
 * cut to six bytes and the narrowing to single precision. In both, text without a number gives 0
 * and a value too large throws FatalError.
 */
#include "show/item_price.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "services/code_page_932.h"
#include "services/numeric.h"

namespace regiscan {
namespace {

// The name becomes part of the test's name, so it must be unique in its suite and hold just
// letters, digits and underscores. The text is a std::string so that cases can be built with up to
// a million zeros.
struct NumberCase {
  const char* name;
  std::string text;  // Shift-JIS
  double expected;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// NumberCase. Failures then show the case name instead of the object's raw bytes.
void PrintTo(const NumberCase& c, std::ostream* os) { *os << c.name; }

class NumericValue : public ::testing::TestWithParam<NumberCase> {};

TEST_P(NumericValue, Reads) {
  const NumberCase& c = GetParam();
  double value = numericValue(c.text);
  // Bit for bit: the expected values are the compiler's own correctly rounded decimal literals.
  EXPECT_EQ(value, c.expected);
  // -0.0 == 0.0 holds, so the comparison above can't tell them apart; "-0" must keep its sign,
  // while "-" alone must give a positive zero.
  EXPECT_EQ(std::signbit(value), std::signbit(c.expected));
}

INSTANTIATE_TEST_SUITE_P(
    Texts, NumericValue,
    ::testing::Values(
        NumberCase{"digits", "102", 102.0}, NumberCase{"two_digits", "78", 78.0},
        NumberCase{"empty", "", 0.0}, NumberCase{"digits_then_kana", "48\xB1", 48.0},
        NumberCase{"digits_then_twobyte_kana", "48\x83\x41", 48.0},
        NumberCase{"kana_first",
                   "\xB1"
                   "12",
                   0.0},
        NumberCase{"letter_first", "x12", 0.0}, NumberCase{"blank_inside", "1 2", 12.0},
        NumberCase{"blanks_everywhere", " \t\r\n- 1 . 5 e 1 ", -15.0},
        NumberCase{"leading_blanks", "   7", 7.0}, NumberCase{"plus", "+7", 7.0},
        NumberCase{"minus", "-3.5", -3.5}, NumberCase{"minus_zero", "-0", -0.0},
        NumberCase{"sign_alone", "-", 0.0}, NumberCase{"point_alone", ".", 0.0},
        NumberCase{"two_signs", "+-5", 0.0}, NumberCase{"second_point_stops", "1.2.3", 1.2},
        NumberCase{"leading_point", ".5", 0.5}, NumberCase{"trailing_point", "5.", 5.0},
        NumberCase{"minus_leading_point", "-.25", -0.25}, NumberCase{"exponent_e", "1E3", 1000.0},
        NumberCase{"exponent_small_e_plus", "1e+3", 1000.0}, NumberCase{"exponent_d_minus", "2D-2", 0.02},
        NumberCase{"exponent_small_d", "2d2", 200.0}, NumberCase{"exponent_without_digits", "1E", 1.0},
        NumberCase{"exponent_sign_without_digits", "1E+x", 1.0}, NumberCase{"exponent_first", "E5", 0.0},
        NumberCase{"exponent_long", "1E0000000000000000003", 1000.0}, NumberCase{"decimal_tenth", "0.1", 0.1},
        NumberCase{"many_digits", "123456789012345678901234567890", 123456789012345678901234567890.0},
        NumberCase{"tie_to_even", "9007199254740993", 9007199254740992.0},
        NumberCase{"above_tie", "9007199254740993.0000000001", 9007199254740994.0},
        NumberCase{"underflow_is_zero", "1E-400", 0.0}, NumberCase{"subnormal", "4.9E-324", 4.9e-324},
        NumberCase{"largest_double", "1.7976931348623157E308", 1.7976931348623157e308},
        NumberCase{"fullwidth_digits", "\x82\x50\x82\x4F\x82\x51", 102.0},
        NumberCase{"fullwidth_after_ascii", "1\x82\x51", 12.0},
        NumberCase{"fullwidth_then_kanji",
                   "\x82\x58\x8A\xBF"
                   "1",
                   9.0},
        NumberCase{"fullwidth_zero_and_nine", "\x82\x4F\x82\x58", 9.0},
        NumberCase{"fullwidth_letter_is_no_digit", "\x82\x60", 0.0},
        NumberCase{"lone_lead_byte", "5\x82", 5.0},
        // A long run of zeros moves the first digit as far as a long exponent does; both count in full.
        NumberCase{"long_fraction_large_exponent", "0." + std::string(100000, '0') + "1E100001", 1.0},
        NumberCase{"long_whole_seven_digit_exponent", "1" + std::string(1000000, '0') + "E-1000001", 0.1},
        NumberCase{"long_whole_below_range", "1" + std::string(100000, '0') + "E-1000000", 0.0},
        NumberCase{"ideographic_space_stops",
                   "1\x81\x40"
                   "2",
                   1.0}),
    [](const ::testing::TestParamInfo<NumberCase>& info) { return std::string(info.param.name); });

// The two ends of the range differ: 1E-400 quietly becomes 0 in the table above, but 1E400 is a
// fatal error.
TEST(NumericValue, BeyondTheDoubleRangeIsOverflow) {
  try {
    numericValue("1E400");
    ADD_FAILURE() << "no fatal error";
  } catch (const FatalError& e) {
    EXPECT_STREQ(e.what(), "Overflow");
  }
  // Overflow needs no exponent: 400 nines are nearly 10^400, and the largest double is about 1.8 x
  // 10^308.
  EXPECT_THROW(numericValue(std::string(400, '9')), FatalError);
  // 10^-100001 times 10^1000000, whatever the length of the fraction.
  EXPECT_THROW(numericValue("0." + std::string(100000, '0') + "1E1000000"), FatalError);
}

struct PriceCase {
  const char* name;
  const char* utf8;  // the item text, converted to code page 932
  float expected;
};

void PrintTo(const PriceCase& c, std::ostream* os) { *os << c.name; }

class ItemPrice : public ::testing::TestWithParam<PriceCase> {};

// The text is converted first because itemPrice works on code page 932 bytes, not on UTF-8.
TEST_P(ItemPrice, Reads) { EXPECT_EQ(itemPrice(utf8ToSjis(GetParam().utf8)), GetParam().expected); }

// The six-byte limit applies to half-width forms: "１２３４５６７８" keeps six digits, though each takes
// two bytes in code page 932. Without a yen sign the cut starts at the beginning of the text, so
// leading digits still count and leading kana give 0. With two yen signs the first one decides.
// 1E-40 would fit a single as a subnormal, yet the expected price is 0.
INSTANTIATE_TEST_SUITE_P(
    Texts, ItemPrice,
    ::testing::Values(PriceCase{"catalogue_row_1", "レモンセレクト　　　　　　　　　￥１０２", 102.0f},
                      PriceCase{"catalogue_row_10", "モヤシ　　　　　　　　　　　　　　￥４８", 48.0f},
                      PriceCase{"no_yen_kana_first", "レモンセレクト", 0.0f},
                      PriceCase{"no_yen_digits_first", "１２３４５６７８", 123456.0f},
                      PriceCase{"at_most_six_bytes", "ア￥１２３４５６７８", 123456.0f},
                      PriceCase{"first_yen_sign", "ア￥１２￥３４", 12.0f},
                      PriceCase{"yen_at_the_end", "ア￥", 0.0f}, PriceCase{"empty", "", 0.0f},
                      PriceCase{"exponent_after_half_width", "￥１６Ｅ７", 1.6e8f},
                      PriceCase{"stored_as_single", "￥３．３", 3.3f},
                      PriceCase{"below_the_single_range", "￥１Ｅ－４０", 0.0f}),
    [](const ::testing::TestParamInfo<PriceCase>& info) { return std::string(info.param.name); });

// A one-byte yen sign, 0x5C, marks the price as the full-width one does. "16777217" is cut to
// "167772" before it is read, so the result is a smaller number and not a rounded one.
TEST(ItemPrice, OneByteYenSignAndDigits) {
  EXPECT_EQ(itemPrice("\xB1\x5C"
                      "980"),
            980.0f);
  EXPECT_EQ(itemPrice("\x5C"
                      "16777217"),
            167772.0f);  // the cut takes six bytes
  EXPECT_EQ(itemPrice("\x5C"
                      "1D9"),
            1e9f);
}

// 1E39 is an ordinary double, but the largest single is about 3.4 x 10^38, so the error comes from
// the narrower type of the price.
TEST(ItemPrice, BeyondTheSingleRangeIsOverflow) {
  EXPECT_THROW(itemPrice("\x5C"
                         "1E39"),
               FatalError);
}

}  // namespace
}  // namespace regiscan
