#pragma once
// The beeper's sound: the tone timeline rendered as 48 kHz mono 16-bit PCM on the machine clock.

#include <cstdint>
#include <deque>
#include <vector>

#include "services/tones.h"

namespace regiscan {

inline constexpr int kSampleRate = 48'000;
// 48,000 samples a second over 2,457,600 machine ticks a second: 5 samples every 256 ticks.
constexpr std::int64_t sampleAtTick(MachineTicks t) { return t * 5 / 256; }
constexpr MachineTicks tickAtSample(std::int64_t s) { return s * 256 / 5; }

// Renders the timeline incrementally: a square wave at each tone's pitch, consecutive tones
// joined with their phase kept, a short ramp wherever the sound starts or stops.
class SoundRenderer : public ToneSink {
 public:
  void toneQueued(const ToneEvent& tone) override;
  void tonesCut(MachineTicks at) override;
  // Appends the samples from where the last call stopped up to (not including) machine time `t`.
  void renderUntil(MachineTicks t, std::vector<std::int16_t>& out);
  // Where nothing sounds from the last sample rendered up to machine time `t` (no ramp running, no
  // queued tone sounding before `t`), moves on to `t` as renderUntil would, without the samples,
  // and returns true; otherwise moves nothing and returns false.
  bool skipSilenceUntil(MachineTicks t);
  // Samples rendered so far.
  std::int64_t samplesRendered() const { return next_; }
  // The machine time at which the last queued sound, with its ramp, is over.
  MachineTicks soundEnd() const;

 private:
  double level(std::int64_t sample);
  std::deque<ToneEvent> tones_;
  std::int64_t next_ = 0;
  double phase_ = 0.0;
  double gain_ = 0.0;  // the ramp's present gain, 0 to 1
  double lastPitch_ = 0.0;
};

}  // namespace regiscan
