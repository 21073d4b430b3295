// toHalfWidth of a catalogue item text, the conversion the scan cycle makes twice per item.
#include "services/half_width.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "show/catalogue.h"

namespace {

void BM_ToHalfWidthItemText(benchmark::State& state) {
  regiscan::Catalogue catalogue;
  regiscan::loadCatalogue(catalogue);
  // Row 28 has the most marks and symbols of the catalogue.
  const std::string& text = catalogue.itemTexts[28];
  for (auto _ : state) {
    std::string half = regiscan::toHalfWidth(text);
    benchmark::DoNotOptimize(half);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_ToHalfWidthItemText);

void BM_ToHalfWidthWholeCatalogue(benchmark::State& state) {
  regiscan::Catalogue catalogue;
  regiscan::loadCatalogue(catalogue);
  for (auto _ : state) {
    for (int k = 1; k <= catalogue.itemCount; ++k) {
      std::string half = regiscan::toHalfWidth(catalogue.itemTexts[k]);
      benchmark::DoNotOptimize(half);
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * catalogue.itemCount);
}
BENCHMARK(BM_ToHalfWidthWholeCatalogue);

}  // namespace
