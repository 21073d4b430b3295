#include "platform/common/queued_sound.h"

#include <algorithm>
#include <cmath>

namespace regiscan {

namespace {

// A cut sound dies away over 2 ms, as the renderer lets any sound stop.
constexpr std::int64_t kRampSamples = kSampleRate / 500;
// How far the queue may stray from the depth the wall clock asks before silence is added or dropped:
// more than a device's block, so that its steps do not trigger it where it cannot tell how much of
// the block has played.
constexpr std::int64_t kDepthTolerance = kSampleRate / 100;
// Output samples kept for taking back: more than the queue ever holds.
constexpr std::size_t kHistorySamples = kSampleRate;

double rampGain(std::int64_t samplesAfterCut) {
  if (samplesAfterCut >= kRampSamples) return 0.0;
  return 1.0 - static_cast<double>(samplesAfterCut + 1) / static_cast<double>(kRampSamples);
}

std::int16_t scaled(std::int16_t v, double gain) { return static_cast<std::int16_t>(std::lround(v * gain)); }

}  // namespace

QueuedSound::QueuedSound(SampleQueue& queue, double speed)
    : queue_(queue), speed_(speed > 0.0 ? speed : 1.0) {}

void QueuedSound::toneQueued(const ToneEvent& tone) {
  // Played this fast the tone is beyond what the samples can carry, and beyond hearing: a square
  // wave sampled so would only alias.
  if (tone.pitchHz() * speed_ >= kSampleRate / 2.0) return;
  renderer_.toneQueued(tone);
}

void QueuedSound::feed(MachineTicks until, std::int64_t wantQueued) {
  if (stopped_) return;
  render(until);
  Output out = playOut();
  if (wantQueued >= 0) fitDepth(out, wantQueued);
  if (out.samples.empty() || queue_.queuedSamples() + out.samples.size() > kMostQueued) return;
  queue_.queue(out.samples.data(), out.samples.size());
  queued_ += static_cast<std::int64_t>(out.samples.size());
  remember(out.samples, out.sources);
}

void QueuedSound::render(MachineTicks until) {
  std::int64_t first = machineSamples_;
  // Silence is neither counted out nor stored sample by sample: played fast, a second of wall time
  // is many seconds of machine samples. What is skipped stays silence past the end of rendered_.
  if (!renderer_.skipSilenceUntil(until)) {
    rendered_.resize(static_cast<std::size_t>(machineSamples_ - machineBase_), 0);
    renderer_.renderUntil(until, rendered_);
  }
  machineSamples_ = renderer_.samplesRendered();
  // The renderer's own ramp out of a cut that was already taken back follows the ramp given then.
  for (std::int64_t m = std::max(first, muteFrom_); m < std::min(storedUntil(), muteBelow_); ++m) {
    auto& v = rendered_[static_cast<std::size_t>(m - machineBase_)];
    v = scaled(v, rampGain(m - cutAt_));
  }
}

QueuedSound::Output QueuedSound::playOut() {
  Output out;
  std::int64_t stored = storedUntil();
  for (;;) {
    auto m = static_cast<std::int64_t>(std::floor(position_));
    if (m >= machineSamples_) break;
    out.samples.push_back(m < stored ? rendered_[static_cast<std::size_t>(m - machineBase_)] : 0);
    out.sources.push_back(m);
    position_ += speed_;
  }
  auto consumed = std::min(static_cast<std::int64_t>(std::floor(position_)), machineSamples_) - machineBase_;
  rendered_.erase(rendered_.begin(),
                  rendered_.begin() + std::min(consumed, static_cast<std::int64_t>(rendered_.size())));
  machineBase_ += consumed;
  return out;
}

void QueuedSound::fitDepth(Output& out, std::int64_t wantQueued) {
  std::vector<std::int16_t>& samples = out.samples;
  if (samples.empty()) return;
  // Only the silence before the first sound is stretched or shortened: a tone that starts out of
  // silence starts where the wall clock asks (a device opened at the first tone has the whole
  // silence before it to queue), and what sounds is queued as it is.
  auto silent = static_cast<std::size_t>(
      std::find_if(samples.begin(), samples.end(), [](std::int16_t v) { return v != 0; }) - samples.begin());
  if (silent == 0) return;
  std::int64_t excess = static_cast<std::int64_t>(queue_.queuedSamples() + samples.size()) - wantQueued;
  if (excess > kDepthTolerance) {
    auto drop =
        static_cast<std::ptrdiff_t>(std::min<std::int64_t>(excess, static_cast<std::int64_t>(silent)));
    samples.erase(samples.begin(), samples.begin() + drop);
    out.sources.erase(out.sources.begin(), out.sources.begin() + drop);
  } else if (excess < -kDepthTolerance) {
    auto add = static_cast<std::size_t>(-excess);
    samples.insert(samples.begin(), add, 0);
    out.sources.insert(out.sources.begin(), add, out.sources.front());
  }
}

void QueuedSound::finish() { feed(std::max(renderedUntil(), renderer_.soundEnd()), -1); }

void QueuedSound::remember(const std::vector<std::int16_t>& out, const std::vector<std::int64_t>& sources) {
  history_.insert(history_.end(), out.begin(), out.end());
  historySource_.insert(historySource_.end(), sources.begin(), sources.end());
  if (history_.size() > 2 * kHistorySamples) {
    auto drop = static_cast<std::ptrdiff_t>(history_.size() - kHistorySamples);
    history_.erase(history_.begin(), history_.begin() + drop);
    historySource_.erase(historySource_.begin(), historySource_.begin() + drop);
    historyBase_ += drop;
  }
}

void QueuedSound::fadeOut() {
  if (stopped_) return;
  stopped_ = true;
  queue_.hold();
  std::int64_t firstQueued = queued_ - static_cast<std::int64_t>(queue_.queuedSamples());
  queue_.clear();
  if (firstQueued >= historyBase_) {
    auto from = static_cast<std::size_t>(firstQueued - historyBase_);
    std::vector<std::int16_t> ramp;
    for (std::size_t i = from; i < history_.size() && static_cast<std::int64_t>(ramp.size()) < kRampSamples;
         ++i) {
      ramp.push_back(scaled(history_[i], rampGain(static_cast<std::int64_t>(ramp.size()))));
    }
    if (!ramp.empty()) queue_.queue(ramp.data(), ramp.size());
  }
  queue_.release();
}

void QueuedSound::tonesCut(MachineTicks at) {
  renderer_.tonesCut(at);
  if (stopped_) return;
  std::int64_t cut = sampleAtTick(at);
  if (cut >= machineSamples_) return;  // nothing rendered past the cut: the renderer ramps it itself

  cutAt_ = cut;
  muteFrom_ = machineSamples_;
  muteBelow_ = machineSamples_ + kRampSamples;
  for (std::int64_t m = std::max(cut, machineBase_); m < storedUntil(); ++m) {
    auto& v = rendered_[static_cast<std::size_t>(m - machineBase_)];
    v = scaled(v, rampGain(m - cut));
  }

  queue_.hold();
  std::int64_t firstQueued = queued_ - static_cast<std::int64_t>(queue_.queuedSamples());
  if (firstQueued >= historyBase_) {
    auto from = static_cast<std::size_t>(firstQueued - historyBase_);
    for (std::size_t i = from; i < history_.size(); ++i) {
      if (historySource_[i] >= cut) history_[i] = scaled(history_[i], rampGain(historySource_[i] - cut));
    }
    queue_.clear();
    if (from < history_.size()) queue_.queue(history_.data() + from, history_.size() - from);
  }
  queue_.release();
}

}  // namespace regiscan
