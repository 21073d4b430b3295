#pragma once
// The beeper played live, the lowest of the live sound's three layers (queued_sound, then
// device_sound, then on_demand_sound): the sound renderer's samples fed to an audio device's queue
// as machine time passes, kept in step with the wall clock, and cut where the machine cuts its
// tones.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "services/sound.h"

namespace regiscan {

// An audio device's queue: it plays queued 48 kHz mono samples in order and plays silence when
// the queue runs dry.
class SampleQueue {
 public:
  virtual ~SampleQueue() = default;
  // Samples queued and not yet taken by the device.
  virtual std::size_t queuedSamples() = 0;
  virtual void queue(const std::int16_t* samples, std::size_t count) = 0;
  // Drops every queued sample not yet taken.
  virtual void clear() = 0;
  // Keeps the device from taking samples until release(), so what is queued can be replaced whole.
  virtual void hold() {}
  virtual void release() {}
};

// Feeds a SampleQueue from the machine's tones. Samples are rendered on the machine clock and
// played at `speed` machine seconds per wall second (at other speeds than 1 the pitch follows,
// like a tape played faster; a tone that would be heard above half the sample rate is not heard).
// Rendered sound is queued as it is: only where the sound is silent are samples dropped or added
// to keep the queue as deep as the wall clock asks, so tones keep their lengths and follow each
// other without a gap. The queue never holds more than kMostQueued samples: a device that does not
// take its samples is not fed beyond them.
class QueuedSound : public ToneSink {
 public:
  static constexpr std::size_t kMostQueued = kSampleRate;

  QueuedSound(SampleQueue& queue, double speed);

  void toneQueued(const ToneEvent& tone) override;
  // Cuts the sound at `at`: samples already queued from there on are taken back, with the same
  // short ramp as a cut that had not been rendered yet.
  void tonesCut(MachineTicks at) override;

  // Queues the sound up to machine time `until`; `wantQueued` is how many samples the queue should
  // then hold for the sound of `until` to be heard at its wall time.
  void feed(MachineTicks until, std::int64_t wantQueued);
  // Queues the rest of the sound, up to the end of the last tone's ramp.
  void finish();
  // Ends the sound at once: what is queued dies away over the 2 ms of a cut, the rest is dropped.
  void fadeOut();
  // Machine time up to which sound has been rendered.
  MachineTicks renderedUntil() const { return tickAtSample(machineSamples_); }
  // Samples handed to the queue so far, silence added for the wall clock included.
  std::int64_t samplesQueued() const { return queued_; }

 private:
  // Output samples, each with the machine sample it plays.
  struct Output {
    std::vector<std::int16_t> samples;
    std::vector<std::int64_t> sources;
  };
  // Renders the machine samples up to `until`.
  void render(MachineTicks until);
  // The output samples of what is rendered, taken off rendered_.
  Output playOut();
  // Drops or adds samples of the silence `out` begins with, if any, so the queue comes as deep as
  // `wantQueued`.
  void fitDepth(Output& out, std::int64_t wantQueued);
  // The machine sample after the last one stored in rendered_.
  std::int64_t storedUntil() const { return machineBase_ + static_cast<std::int64_t>(rendered_.size()); }
  void remember(const std::vector<std::int16_t>& out, const std::vector<std::int64_t>& sources);

  SampleQueue& queue_;
  double speed_;
  SoundRenderer renderer_;
  // Machine-rate samples from machineBase_ on, not yet played out; those from its end up to
  // machineSamples_ are silence.
  std::vector<std::int16_t> rendered_;
  std::int64_t machineBase_ = 0;
  std::int64_t machineSamples_ = 0;  // machine samples rendered so far
  double position_ = 0.0;            // the machine sample the next output sample plays
  // Machine samples from muteFrom_ to muteBelow_ are the renderer's ramp out of a cut at cutAt_
  // that was taken back from the queue.
  std::int64_t cutAt_ = 0;
  std::int64_t muteFrom_ = 0;
  std::int64_t muteBelow_ = 0;
  std::int64_t queued_ = 0;
  // The last output samples and the machine sample each played, for taking back after a cut.
  std::vector<std::int16_t> history_;
  std::vector<std::int64_t> historySource_;
  std::int64_t historyBase_ = 0;  // output index of history_[0]
  bool stopped_ = false;          // faded out: nothing more is queued
};

}  // namespace regiscan
