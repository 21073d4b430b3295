/*
 * Pins how formatAmount lays out a number: digits grouped in threes by commas, right-aligned in 23
 * columns, or written in full behind a percent sign when too wide. One table of 32-bit integers
 * goes through both the integer and the double overload. Two tables of doubles then cover rounding
 * and the width limit.
 */
#include "services/amount_format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

namespace regiscan {
namespace {

// Spaces and figure together make 23 characters: 1029 is 18 spaces plus the 5 of "1,029".
struct WholeCase {
  std::int32_t value;
  int leadingSpaces;
  const char* figure;
};

class AmountWhole : public ::testing::TestWithParam<WholeCase> {};

// Both overloads give the same field for a whole number.
TEST_P(AmountWhole, RightAlignedIn23Columns) {
  const WholeCase& c = GetParam();
  const std::string expected = std::string(static_cast<std::size_t>(c.leadingSpaces), ' ') + c.figure;
  // Checks the table row first, so a miscounted leadingSpaces stops here and is not taken for a
  // formatting difference.
  ASSERT_EQ(expected.size(), 23u);
  EXPECT_EQ(formatAmount(c.value), expected);
  // A double holds any 32-bit integer exactly, so no rounding enters this comparison.
  EXPECT_EQ(formatAmount(static_cast<double>(c.value)), expected);
}

// The rows sit on both sides of each new comma, as 999 and 1000 do. The minimum is its own case
// because its magnitude, 2147483648, does not fit in an int32_t.
INSTANTIATE_TEST_SUITE_P(
    Examples, AmountWhole,
    ::testing::Values(WholeCase{0, 22, "0"}, WholeCase{48, 21, "48"}, WholeCase{102, 20, "102"},
                      WholeCase{971, 20, "971"}, WholeCase{1029, 18, "1,029"}, WholeCase{2000, 18, "2,000"},
                      WholeCase{102999, 16, "102,999"}, WholeCase{1234567, 14, "1,234,567"},
                      WholeCase{2147483647, 10, "2,147,483,647"}, WholeCase{-5, 21, "-5"},
                      WholeCase{-1000, 17, "-1,000"}, WholeCase{999, 20, "999"}, WholeCase{1000, 18, "1,000"},
                      WholeCase{-999, 19, "-999"}, WholeCase{999999, 16, "999,999"},
                      WholeCase{1000000, 14, "1,000,000"},
                      WholeCase{std::numeric_limits<std::int32_t>::min(), 9, "-2,147,483,648"}));

// Here expected is the complete result, with its padding or its percent sign.
struct DoubleCase {
  double value;
  std::string expected;
};

class AmountDouble : public ::testing::TestWithParam<DoubleCase> {};

TEST_P(AmountDouble, Formats) { EXPECT_EQ(formatAmount(GetParam().value), GetParam().expected); }

// The figure must have at most 23 characters: the subtraction is unsigned and would wrap to a huge
// count. Wider results are therefore spelled out in the Width table.
std::string padded(const std::string& figure) { return std::string(23 - figure.size(), ' ') + figure; }

// Halves round away from zero, so 2.5 gives 3 and -2.5 gives -3. A value that rounds to zero loses
// its sign, as -0.4 does, and 999.5 gains a comma only through rounding.
INSTANTIATE_TEST_SUITE_P(Fractions, AmountDouble,
                         ::testing::Values(DoubleCase{2.5, padded("3")}, DoubleCase{-2.5, padded("-3")},
                                           DoubleCase{0.5, padded("1")}, DoubleCase{-0.5, padded("-1")},
                                           DoubleCase{1.4999999999999998, padded("1")},
                                           DoubleCase{999.5, padded("1,000")}, DoubleCase{-0.4, padded("0")},
                                           DoubleCase{-0.0, padded("0")},
                                           DoubleCase{1029.49, padded("1,029")},
                                           DoubleCase{2300000000.0, padded("2,300,000,000")}));

// 18 digits fill the field exactly; a 19-digit figure is 2 columns too wide, a negative 18-digit one 1.
INSTANTIATE_TEST_SUITE_P(
    Width, AmountDouble,
    ::testing::Values(DoubleCase{1e17, "100,000,000,000,000,000"},
                      DoubleCase{-1e17, "%-100,000,000,000,000,000"},
                      DoubleCase{1e18, "%1,000,000,000,000,000,000"},
                      DoubleCase{-1e20, "%-100,000,000,000,000,000,000"},
                      // 2^100 = 1267650600228229401496703205376: far more than 4 columns too wide.
                      DoubleCase{std::ldexp(1.0, 100), "%1,267,650,600,228,229,401,496,703,205,376"}));

}  // namespace
}  // namespace regiscan
