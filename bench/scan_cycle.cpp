// Passes of the scan cycle on the headless machine, in process: what a pass costs with nothing
// watching (the goal is a microsecond or less), silent and beeping.
#include <benchmark/benchmark.h>

#include "services/machine.h"
#include "show/show.h"

namespace {

using namespace regiscan;

// Quiet until pass `passes` is on view, then a key at its last poll, as --passes does.
class KeyAfter : public KeySource, public ShowObserver {
 public:
  explicit KeyAfter(int passes) : passes_(passes) { setQuiet(true); }
  std::optional<KeyResult> poll() override {
    setQuiet(true);
    return KeyResult{" "};
  }
  void passShown(const PassRecord& r) override {
    if (r.pass == passes_) setQuiet(false);
  }

 private:
  int passes_;
};

void runPasses(benchmark::State& state, const char* switches) {
  const int passes = static_cast<int>(state.range(0));
  for (auto _ : state) {
    KeyAfter keys(passes);
    Machine m(keys);
    m.openScreen();
    try {
      runShow(m, switches, &keys);
    } catch (const ProgramEnd&) {
    }
    benchmark::DoNotOptimize(m.now());
  }
  state.SetItemsProcessed(state.iterations() * passes);
}

void BM_SilentPasses(benchmark::State& state) { runPasses(state, "/s"); }
BENCHMARK(BM_SilentPasses)->Arg(100'000)->Unit(benchmark::kMillisecond);

void BM_BeepingPasses(benchmark::State& state) { runPasses(state, ""); }
BENCHMARK(BM_BeepingPasses)->Arg(100'000)->Unit(benchmark::kMillisecond);

}  // namespace
