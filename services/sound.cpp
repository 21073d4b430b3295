/*
 * Turns queued tones into PCM samples. Tones arrive through the sink callbacks and wait in a
 * queue; renderUntil moves the sample counter forward and asks level for each value, which drops
 * finished tones and advances phase and gain. Because level changes that state, samples must be
 * taken once each and in order. skipSilenceUntil may jump the counter only while the gain is zero.
 */
#include "services/sound.h"

#include <algorithm>
#include <cmath>

namespace regiscan {

namespace {

constexpr double kAmplitude = 0.25 * 32767.0;
// Sound starts and stops over 2 ms, so the beeper never clicks on or off.
constexpr double kRampStep = 1.0 / (0.002 * kSampleRate);

}  // namespace

void SoundRenderer::toneQueued(const ToneEvent& tone) { tones_.push_back(tone); }

void SoundRenderer::tonesCut(MachineTicks at) {
  std::erase_if(tones_, [at](const ToneEvent& t) { return t.start >= at; });
  for (auto& t : tones_) t.end = std::min(t.end, at);
}

MachineTicks SoundRenderer::soundEnd() const {
  MachineTicks end = tones_.empty() ? 0 : tones_.back().end;
  // The ramp out takes 1 / kRampStep, about 96 samples, after the last tone's end; the extra
  // sample covers a fraction lost in the integer conversion.
  return end + tickAtSample(static_cast<std::int64_t>(1.0 / kRampStep) + 1);
}

double SoundRenderer::level(std::int64_t sample) {
  MachineTicks t = tickAtSample(sample);
  while (!tones_.empty() && tones_.front().end <= t) tones_.pop_front();
  double pitch = 0.0;
  if (!tones_.empty() && tones_.front().start <= t) pitch = tones_.front().pitchHz();
  if (pitch > 0.0) {
    gain_ = std::min(1.0, gain_ + kRampStep);
    lastPitch_ = pitch;
  } else if (gain_ > 0.0) {
    // Ramp out on the last pitch so the end of a tone does not click.
    gain_ = std::max(0.0, gain_ - kRampStep);
    pitch = lastPitch_;
  } else {
    return 0.0;
  }
  phase_ += pitch / kSampleRate;
  phase_ -= std::floor(phase_);
  double value = (phase_ < 0.5 ? 1.0 : -1.0) * gain_;
  // The next sound then begins at the start of its wave, and skipSilenceUntil can jump without
  // adjusting the phase.
  if (gain_ == 0.0) phase_ = 0.0;
  return value;
}

void SoundRenderer::renderUntil(MachineTicks t, std::vector<std::int16_t>& out) {
  std::int64_t last = sampleAtTick(t);
  if (last <= next_) return;
  out.reserve(out.size() + static_cast<std::size_t>(last - next_));
  for (; next_ < last; ++next_) {
    out.push_back(static_cast<std::int16_t>(std::lround(level(next_) * kAmplitude)));
  }
}

bool SoundRenderer::skipSilenceUntil(MachineTicks t) {
  std::int64_t last = sampleAtTick(t);
  if (last <= next_) return true;
  if (gain_ > 0.0) return false;
  MachineTicks from = tickAtSample(next_);
  for (const ToneEvent& tone : tones_) {
    // Tones already over at the next sample may still be queued, since only level removes them.
    if (tone.divisor != 0 && tone.end > from && tone.start < t) return false;
  }
  next_ = last;
  return true;
}

}  // namespace regiscan
