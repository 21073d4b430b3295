/*
 * Checks numeric helpers against tabulated values, the C library and 64-bit integer arithmetic:
 * rounding to 16 and 32 bits, floors in single and double, and the sum of an integer and a single.
 * The tests share no state, so their order does not matter. The amount-due and random-scaling
 * tests build on floorDouble and floorSingle, so a broken floor shows up there as well. Several
 * expected values include single-precision rounding errors, and more precise arithmetic would make
 * those cases fail.
 */
#include "services/numeric.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

namespace regiscan {
namespace {

struct RoundCase {
  double value;
  std::int32_t expected;
};

class RoundHalfEven : public ::testing::TestWithParam<RoundCase> {};

TEST_P(RoundHalfEven, BothWidths) {
  const RoundCase& c = GetParam();
  EXPECT_EQ(roundToInt32(c.value), c.expected);
  EXPECT_EQ(roundToInt16(c.value), c.expected);
}

// 0.49999999999999994 is the double just below 0.5: adding 0.5 and taking the floor would round
// the sum up and give 1 instead of 0. -32768.5 is a tie that goes to the even -32768, so it is
// still in range for 16 bits.
INSTANTIATE_TEST_SUITE_P(
    Ties, RoundHalfEven,
    ::testing::Values(RoundCase{0.5, 0}, RoundCase{1.5, 2}, RoundCase{2.5, 2}, RoundCase{3.5, 4},
                      RoundCase{-0.5, 0}, RoundCase{-1.5, -2}, RoundCase{-2.5, -2}, RoundCase{-3.5, -4},
                      RoundCase{0.49999999999999994, 0}, RoundCase{0.5000000000000001, 1},
                      RoundCase{-0.5000000000000001, -1}, RoundCase{2.4, 2}, RoundCase{2.6, 3},
                      RoundCase{-2.6, -3}, RoundCase{-1e-300, 0}, RoundCase{32767.4, 32767},
                      RoundCase{-32768.4, -32768}, RoundCase{-32768.5, -32768}, RoundCase{39.0, 39}));

// A normal return is recorded with ADD_FAILURE, which does not stop the caller's loop, so the
// remaining values are still tried.
void expectOverflow(auto convert, double value) {
  try {
    convert(value);
    ADD_FAILURE() << "no fatal error for " << value;
  } catch (const FatalError& e) {
    EXPECT_STREQ(e.what(), "Overflow") << value;
  }
}

TEST(RoundToInt16, OutOfRangeIsOverflow) {
  auto convert = [](double v) { return roundToInt16(v); };
  // The range is judged after rounding: 32767.5 is a tie that goes to the even 32768 and
  // overflows. NaN compares false with both limits, so a check that only looks for values beyond
  // them would let it pass.
  for (double v : {32767.5, 32768.0, -32768.6, -32769.0, 1e300, std::numeric_limits<double>::infinity(),
                   -std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()}) {
    expectOverflow(convert, v);
  }
}

TEST(RoundToInt32, RangeEdges) {
  EXPECT_EQ(roundToInt32(2147483647.4), 2147483647);
  EXPECT_EQ(roundToInt32(-2147483648.5), std::numeric_limits<std::int32_t>::min());
  EXPECT_EQ(roundToInt32(16777217.0), 16777217);
  auto convert = [](double v) { return roundToInt32(v); };
  for (double v :
       {2147483647.5, 2147483648.0, -2147483648.6, -2147483649.0, std::numeric_limits<double>::quiet_NaN()}) {
    expectOverflow(convert, v);
  }
}

TEST(Floor, KeepsTheOperandsType) {
  EXPECT_EQ(floorSingle(-0.5f), -1.0f);
  EXPECT_EQ(floorSingle(-3.0f), -3.0f);
  EXPECT_EQ(floorSingle(-3.25f), -4.0f);
  EXPECT_EQ(floorSingle(2.75f), 2.0f);
  EXPECT_EQ(floorSingle(33.0f), 33.0f);
  EXPECT_EQ(floorDouble(-0.5), -1.0);
  EXPECT_EQ(floorDouble(-3.0), -3.0);
  // The nearest single to this value is 1030, and -1e-300 becomes zero as a single, so both lines
  // fail if the double floor narrows its operand.
  EXPECT_EQ(floorDouble(1029.9999999999998), 1029.0);
  EXPECT_EQ(floorDouble(-1e-300), -1.0);
}

// The single floor is worked out without the library: it must give std::floor's bits for every
// kind of value, the edges of the fraction-holding range, the signed zeros and the non-numbers.
TEST(Floor, SingleGivesTheLibrarysBits) {
  const float inf = std::numeric_limits<float>::infinity();
  // 8388607.5 is the largest single with a fraction; from 8388608, which is 2^23, neighbouring
  // singles are at least 1 apart. 3e9 and 1e38 lie beyond int32, where a floor made by converting
  // to int32 and back would break.
  const float values[] = {0.0f,        -0.0f,        0.5f,        -0.5f,         1e-45f,         -1e-45f,
                          0.99999994f, -0.99999994f, 8388607.5f,  -8388607.5f,   8388608.0f,     -8388608.0f,
                          8388609.0f,  -8388609.0f,  16777216.0f, 2147483520.0f, -2147483648.0f, 3e9f,
                          -3e9f,       1e38f,        -1e38f,      inf,           -inf,           1999.9999f};
  for (float v : values) {
    float mine = floorSingle(v);
    float library = std::floor(v);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(mine), std::bit_cast<std::uint32_t>(library)) << v;
  }
  EXPECT_TRUE(std::isnan(floorSingle(std::numeric_limits<float>::quiet_NaN())));
  // Every single from -2^16 to 2^16 in steps of 2^-7 (exact steps: 2^24 values in all).
  int differing = 0;
  for (std::int32_t k = -(1 << 23); k < (1 << 23); ++k) {
    float v = static_cast<float>(k) / 128.0f;
    if (std::bit_cast<std::uint32_t>(floorSingle(v)) != std::bit_cast<std::uint32_t>(std::floor(v)))
      ++differing;
  }
  EXPECT_EQ(differing, 0);
}

// The money received (the amount due when it is a whole multiple of 1,000 yen, else the next
// multiple above it) and the change follow from these amounts.
struct TaxCase {
  std::int32_t total;
  std::int32_t amountDue;
};

class AmountDue : public ::testing::TestWithParam<TaxCase> {};

constexpr double kTaxFactor = 1.0299999713897705078125;  // 8,640,266 / 2^23

TEST_P(AmountDue, FloorOfTotalTimesTaxFactor) {
  const TaxCase& c = GetParam();
  double due = floorDouble(static_cast<double>(c.total) * kTaxFactor);
  EXPECT_EQ(due, c.amountDue);
  EXPECT_EQ(static_cast<std::int64_t>(due), (static_cast<std::int64_t>(c.total) * 8640266) >> 23);
}

INSTANTIATE_TEST_SUITE_P(Examples, AmountDue,
                         ::testing::Values(TaxCase{0, 0}, TaxCase{48, 49}, TaxCase{100, 102},
                                           TaxCase{102, 105}, TaxCase{1000, 1029}, TaxCase{2345, 2415},
                                           TaxCase{9999, 10298}, TaxCase{12345, 12715},
                                           TaxCase{100000, 102999}));

TEST(AmountDue, TaxFactorIsTheSingle103Widened) {
  EXPECT_EQ(static_cast<double>(1.03f), kTaxFactor);
  EXPECT_EQ(kTaxFactor * 8388608.0, 8640266.0);
}

TEST(AmountDue, OneLessThanExactOnlyForMultiplesOf100) {
  // The factor falls short of 1.03 by 0.24 / 2^23, which pulls a whole product, such as 100 *
  // 1.03, just under its integer. Other products lie at least 0.01 above an integer and keep their
  // floor while the shortfall stays under 0.01. The bound is the first total where that ends:
  // 349,567 * 1.03 is 360,054.01, and the shortfall there is slightly more than 0.01.
  for (std::int64_t total = 1; total < 349567; ++total) {
    double due = floorDouble(static_cast<double>(static_cast<std::int32_t>(total)) * kTaxFactor);
    std::int64_t exact = total * 103 / 100;
    ASSERT_EQ(static_cast<std::int64_t>(due), total % 100 == 0 ? exact - 1 : exact) << total;
    ASSERT_EQ(static_cast<std::int64_t>(due), (total * 8640266) >> 23) << total;
  }
}

TEST(RunningTotal, SingleAdditionBelow2To24ThenDouble) {
  // 16,777,217 lies halfway between the singles 16,777,216 and 16,777,218 and goes to the even one.
  EXPECT_EQ(addInt32AndSingle(16777112, 105.0f), 16777216.0);
  EXPECT_EQ(addInt32AndSingle(16777113, 105.0f), 16777218.0);
  EXPECT_EQ(addInt32AndSingle(16777115, 105.0f), 16777220.0);
  EXPECT_EQ(addInt32AndSingle(16777215, 0.5f), 16777216.0);
  EXPECT_EQ(addInt32AndSingle(100, 0.25f), 100.25);
  // From 2^24 on the sum is a double and exact again.
  EXPECT_EQ(addInt32AndSingle(16777216, 105.0f), 16777321.0);
  EXPECT_EQ(addInt32AndSingle(2147483000, 647.0f), 2147483647.0);
  // The magnitude of the integer operand, not of the sum, picks the precision: -16,777,216 - 1
  // stays exact as a double, while -16,777,215 - 2 has the same true sum and is rounded as a
  // single.
  EXPECT_EQ(addInt32AndSingle(-16777216, -1.0f), -16777217.0);
  EXPECT_EQ(addInt32AndSingle(-16777215, -2.0f), -16777216.0);
  EXPECT_EQ(addInt32AndSingle(-16777112, -105.0f), -16777216.0);
}

TEST(RandomScaling, WorkedExampleRoundsUpToTheEvenSingle) {
  float r = 13765920.0f / 16777216.0f;
  EXPECT_EQ(static_cast<double>(r), 0.8205127716064453);
  float scaled = r * 39.0f;
  EXPECT_EQ(static_cast<double>(scaled), 31.999998092651367);
  // The product is 32 - 2^-19, the single just below 32. Adding 1 gives a value halfway between
  // two singles, and the tie goes to 33, so the floor is 33 where exact arithmetic gives 32.
  EXPECT_EQ(floorSingle(scaled + 1.0f), 33.0f);
}

// How often single-precision scaling floor(r * m + a) of the generator's values r = k / 2^24 differs
// from exact arithmetic, and the range the single results keep to.
struct Scaling {
  const char* name;
  float multiplier;
  float addend;
  int differing;
  int low;
  int high;
};

class RandomScalingAllValues : public ::testing::TestWithParam<Scaling> {};

TEST_P(RandomScalingAllValues, CountsWhereSingleRoundingDiffers) {
  const Scaling& s = GetParam();
  constexpr std::int64_t kSpan = std::int64_t{1} << 24;
  const auto m = static_cast<std::int64_t>(s.multiplier);
  const auto a = static_cast<std::int64_t>(s.addend);
  int differing = 0;
  float lowest = std::numeric_limits<float>::max();
  float highest = std::numeric_limits<float>::lowest();
  for (std::int64_t k = 0; k < kSpan; ++k) {
    float r = static_cast<float>(k) / 16777216.0f;  // exact: k has at most 24 bits
    float product = r * s.multiplier;
    float single = floorSingle(product + s.addend);
    // The exact result scaled by 2^24, so the shift yields its floor. For k = 13,765,920 in the
    // column case that is 32, against 33 in single.
    std::int64_t exact = (k * m + a * kSpan) >> 24;
    if (static_cast<std::int64_t>(single) != exact) ++differing;
    lowest = std::min(lowest, single);
    highest = std::max(highest, single);
  }
  EXPECT_EQ(differing, s.differing);
  EXPECT_EQ(lowest, static_cast<float>(s.low));
  EXPECT_EQ(highest, static_cast<float>(s.high));
}

// notice and pause add 0, so their differences come from the product alone. In column the largest
// r is 1 - 2^-24 and the sum stays just below 40, so the highest draw is 39.
INSTANTIATE_TEST_SUITE_P(
    Draws, RandomScalingAllValues,
    ::testing::Values(Scaling{"column", 39.0f, 1.0f, 6, 1, 39}, Scaling{"row", 14.0f, 2.0f, 6, 2, 15},
                      Scaling{"item", 31.0f, 1.0f, 15, 1, 31}, Scaling{"notice", 10.0f, 0.0f, 2, 0, 9},
                      Scaling{"pause", 2000.0f, 0.0f, 675, 0, 1999}),
    [](const ::testing::TestParamInfo<Scaling>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace regiscan
