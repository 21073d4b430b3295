// A pass of the scan cycle makes no heap allocation once its item has been scanned before: the
// bars, the price and the label are kept, the tone queue and the screen's lists keep their room.

#include <gtest/gtest.h>

#include <array>
#include <bitset>

#include "services/machine.h"
#include "show/catalogue.h"
#include "show/show.h"
#include "tests/barcode/allocation_counter.h"

namespace regiscan {
namespace {

using JANTPL::testing::heapAllocations;

constexpr int kPasses = 3000;

// Notes the allocations made since the previous pass was on view, and ends the show after the last.
class AllocationWatch : public KeySource, public ShowObserver {
 public:
  std::optional<KeyResult> poll() override { return armed_ ? KeyResult("k") : KeyResult(); }
  void passShown(const PassRecord& r) override {
    long now = heapAllocations.load();
    if (r.pass > 1) {
      madeSince[static_cast<std::size_t>(r.pass)] = now - last_;
      itemSeenBefore[static_cast<std::size_t>(r.pass)] = seen_[static_cast<std::size_t>(r.itemIndex)];
    }
    seen_[static_cast<std::size_t>(r.itemIndex)] = true;
    last_ = now;
    armed_ = r.pass == kPasses;
  }
  std::array<long, kPasses + 1> madeSince{};
  std::bitset<kPasses + 1> itemSeenBefore;

 private:
  std::bitset<kCatalogueSize> seen_;
  long last_ = 0;
  bool armed_ = false;
};

TEST(ScanCycle, APassOfAKnownItemAllocatesNothing) {
  for (const char* switches : {"", "/s", "/f /2"}) {
    AllocationWatch watch;
    Machine m(watch);
    m.openScreen();
    EXPECT_THROW(runShow(m, switches, &watch), ProgramEnd);
    int checked = 0;
    for (int pass = 2; pass <= kPasses; ++pass) {
      if (!watch.itemSeenBefore[static_cast<std::size_t>(pass)]) continue;
      ++checked;
      EXPECT_EQ(watch.madeSince[static_cast<std::size_t>(pass)], 0) << "pass " << pass << " " << switches;
    }
    EXPECT_GT(checked, kPasses - 100) << switches;
  }
}

// The counter sees the allocations a first sight of an item makes.
TEST(ScanCycle, TheFirstPassesAllocate) {
  AllocationWatch watch;
  Machine m(watch);
  m.openScreen();
  EXPECT_THROW(runShow(m, "/s", &watch), ProgramEnd);
  long firstSights = 0;
  for (int pass = 2; pass <= kPasses; ++pass) {
    if (!watch.itemSeenBefore[static_cast<std::size_t>(pass)])
      firstSights += watch.madeSince[static_cast<std::size_t>(pass)];
  }
  EXPECT_GT(firstSights, 0);
}

}  // namespace
}  // namespace regiscan
