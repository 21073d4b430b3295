// The encoders build their modules in place: one heap allocation, the result, and none at all for a
// result that fits in the string itself.

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

#include "barcode/jantpl.h"
#include "tests/barcode/allocation_counter.h"

namespace {

using JANTPL::testing::allocationsOf;

struct AllocationCase {
  const char* name;
  std::function<std::string()> call;
  long allocations;  // at the most
};

void PrintTo(const AllocationCase& c, std::ostream* os) { *os << c.name; }

const AllocationCase kAllocationCases[] = {
    {"BitImage13", [] { return JANTPL::janBitImage("4909411288310", 1); }, 1},
    {"BitImage13Scale689", [] { return JANTPL::janBitImage("4909411288310", 689); }, 1},
    {"BitImage8", [] { return JANTPL::janBitImage("49259162", 1); }, 1},
    {"BitImageShort13", [] { return JANTPL::janBitImageShort("4909411288310", 1); }, 1},
    {"BitImageShort8", [] { return JANTPL::janBitImageShort("49259162", 3); }, 1},
    {"BitImageWrongLength", [] { return JANTPL::janBitImage("490941128831", 1); }, 0},
    {"BitImageScaleZero", [] { return JANTPL::janBitImage("4909411288310", 0); }, 0},
    {"BitImageOverflow", [] { return JANTPL::janBitImage("4909411288310", 690); }, 0},
    {"CheckDigit", [] { return JANTPL::checkDigit("4909411288310"); }, 0},
    {"ModulePattern", [] { return JANTPL::modulePattern("4909411288310"); }, 1},
};

class AllocationTest : public ::testing::TestWithParam<AllocationCase> {};

TEST_P(AllocationTest, AtMost) {
  std::string result;
  const long made = allocationsOf([&] { result = GetParam().call(); });
  EXPECT_LE(made, GetParam().allocations);
  EXPECT_FALSE(result.empty());  // the call really ran
}

INSTANTIATE_TEST_SUITE_P(Jan, AllocationTest, ::testing::ValuesIn(kAllocationCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The counter itself counts: a string too long to be held in place allocates once.
TEST(JanAllocationCounter, SeesAnAllocation) {
  std::string held;
  EXPECT_EQ(allocationsOf([&] { held.assign(1000, 'x'); }), 1);
  EXPECT_EQ(held.size(), 1000u);
}

}  // namespace
