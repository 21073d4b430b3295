// The live sound's cost per second of wall time at a speed: the register's beeps played back to
// back, fed every 4 ms as a host feeds it, into a device that takes its samples at once.

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

#include "platform/common/device_sound.h"
#include "platform/common/pacer.h"
#include "services/tones.h"

namespace {

using namespace regiscan;

class DiscardingDevice : public AudioDevice {
 public:
  std::size_t queuedSamples() override { return 0; }
  void queue(const std::int16_t*, std::size_t count) override { taken += count; }
  void clear() override {}
  std::size_t taken = 0;
};

void liveSoundSecond(benchmark::State& state) {
  const double speed = static_cast<double>(state.range(0)) / 1000.0;
  for (auto _ : state) {
    auto owned = std::make_unique<DiscardingDevice>();
    DiscardingDevice& device = *owned;
    DeviceSound feed(std::move(owned), speed);
    ToneService tones;
    tones.addSink(&feed);
    const Pacer::Wall start{};
    Pacer pacer(speed, 0, start);
    MachineTicks queuedUntil = 0;
    for (Pacer::Wall wall = start; wall < start + std::chrono::seconds(1);
         wall += std::chrono::milliseconds(4)) {
      MachineTicks now = pacer.machineAt(wall);
      while (queuedUntil <= now + kToneClockCount) {
        queuedUntil = tones.playTone(792, 2.0f, std::max(now, queuedUntil));
        queuedUntil = tones.playTone(660, 2.0f, queuedUntil);
        queuedUntil = tones.silentFrom(queuedUntil);
      }
      feed.keepUp(now, pacer, wall);
    }
    benchmark::DoNotOptimize(device.taken);
  }
}
// Speeds in thousandths: the slowest, the machine's own pace, twice, the fastest still heard, the fastest.
BENCHMARK(liveSoundSecond)
    ->Arg(1)
    ->Arg(1000)
    ->Arg(2000)
    ->Arg(30000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond);

}  // namespace
