// The bar-code library per call: the scan cycle asks for one bit image per item.

#include <benchmark/benchmark.h>

#include <string>
#include <string_view>

#include "barcode/jantpl.h"
#include "tests/barcode/allocation_counter.h"

namespace {

using JANTPL::testing::heapAllocations;

// Reports the heap allocations of each call next to its time.
template <typename Call>
void measure(benchmark::State& state, Call call) {
  // The count is read just outside the loop and its growth divided by the iterations: 1000 calls
  // with 1000 allocations report 1.
  const long before = heapAllocations.load();
  for (auto _ : state) {
    auto result = call();
    benchmark::DoNotOptimize(result);
  }
  state.counters["allocs/call"] = benchmark::Counter(static_cast<double>(heapAllocations.load() - before),
                                                     benchmark::Counter::kAvgIterations);
}

using Encoder = std::string (*)(std::string_view, float);

// `code` is already a std::string on entry, so building it from the literal is not counted as an
// allocation of the encoder.
void bitImage(benchmark::State& state, Encoder encoder, const std::string& code, float scale) {
  measure(state, [&] { return encoder(code, scale); });
}
BENCHMARK_CAPTURE(bitImage, janBitImage13, &JANTPL::janBitImage, "4909411288310", 1.0f);
BENCHMARK_CAPTURE(bitImage, janBitImage8, &JANTPL::janBitImage, "49259162", 1.0f);
BENCHMARK_CAPTURE(bitImage, janBitImageShort13, &JANTPL::janBitImageShort, "4909411288310", 1.0f);
// Three columns a module make 95 × 3 = 285 columns and 5 + 3 × 285 = 860 bytes, against 290 at
// scale 1.
BENCHMARK_CAPTURE(bitImage, janBitImage13Scale3, &JANTPL::janBitImage, "4909411288310", 3.0f);

void checkDigit13(benchmark::State& state) {
  // Only the first 12 digits are weighed: they sum to 110, which gives "0", the code's own last
  // digit.
  const std::string code = "4909411288310";
  measure(state, [&] { return JANTPL::checkDigit(code); });
}
BENCHMARK(checkDigit13);

}  // namespace
